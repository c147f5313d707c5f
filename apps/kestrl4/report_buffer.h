// The text of a report written into one string, piece by piece, with one
// test of room per row instead of one per piece: the reports run to
// megabytes on the largest databases. A row asks for the most room it can
// take, writes through the pointer it is given, and says where it ended.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace k4 {

// The UTF-8 form of each CP437 byte: at most three bytes.
struct Glyph {
  std::uint8_t length;
  char bytes[3];
};
const Glyph* Cp437Glyphs();  // 256 of them

class ReportBuffer {
 public:
  // A report kept whole, for Take.
  explicit ReportBuffer(std::size_t expected = 0) : capacity_(std::max<std::size_t>(expected, 256)) {
    text_ = std::make_unique_for_overwrite<char[]>(capacity_);
  }
  // A report written to `sink` a block at a time, so that what is written
  // stays in the cache however long the report runs. Finish writes the rest.
  explicit ReportBuffer(std::ostream& sink) : sink_(&sink), capacity_(kBlock) {
    text_ = std::make_unique_for_overwrite<char[]>(capacity_);
  }
  ReportBuffer(const ReportBuffer&) = delete;
  ReportBuffer& operator=(const ReportBuffer&) = delete;

  // Where the next `bytes` (at most) may be written.
  char* Room(std::size_t bytes) {
    if (used_ + bytes > capacity_) MakeRoom(bytes);
    return text_.get() + used_;
  }
  // The end of what was written from the last Room.
  void Done(const char* end) { used_ = static_cast<std::size_t>(end - text_.get()); }

  // A kept report: whatever was written; the buffer is empty after.
  std::string Take() {
    std::string text(text_.get(), used_);
    used_ = 0;
    return text;
  }
  // A written report: sends what is left to the sink.
  void Finish() {
    sink_->write(text_.get(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  void MakeRoom(std::size_t bytes);

  std::ostream* sink_ = nullptr;  // not owned; none for a kept report
  std::size_t capacity_;
  std::unique_ptr<char[]> text_;  // text_[0, used_) is written; the rest is room
  std::size_t used_ = 0;
};

// Room for a name of `length` CP437 bytes shown in UTF-8.
constexpr std::size_t Utf8Room(std::size_t length) { return length * 3 + 8; }

inline char* Put(char* out, std::string_view s) {
  std::memcpy(out, s.data(), s.size());
  return out + s.size();
}

// CP437 text in UTF-8, each byte as the glyph that shows it.
inline char* PutUtf8(char* out, std::string_view cp437) {
  const Glyph* glyphs = Cp437Glyphs();
  for (const char c : cp437) {
    const Glyph& g = glyphs[static_cast<std::uint8_t>(c)];
    std::memcpy(out, g.bytes, 3);
    out += g.length;
  }
  return out;
}

// One CSV field of CP437 text in UTF-8, quoted when it must be. Only a
// comma or a quote asks for quotes: the CP437 line-break bytes are pictures
// in UTF-8. Room: twice Utf8Room of the text, and 2.
inline char* PutCsvUtf8(char* out, std::string_view cp437) {
  if (cp437.find_first_of(",\"") == std::string_view::npos) return PutUtf8(out, cp437);
  *out++ = '"';
  for (const char c : cp437) {
    if (c == '"') *out++ = '"';
    out = PutUtf8(out, std::string_view(&c, 1));
  }
  *out++ = '"';
  return out;
}

// Copies n bytes (at most 24) in a few fixed-size moves, which the compiler
// makes plain loads and stores, where a call of memcpy would cost more than
// the copy.
inline void CopySmall(char* out, const char* from, std::size_t n) {
  if (n >= 8) {
    for (std::size_t at = 0; at + 8 < n; at += 8) std::memcpy(out + at, from + at, 8);
    std::memcpy(out + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, from, 4);
    std::memcpy(out + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = from[i];
  }
}

// CP437 text in UTF-8, then blanks to `width` characters. Room: Utf8Room
// of the wider of the two.
inline char* PutUtf8Padded(char* out, std::string_view cp437, std::size_t width) {
  bool plain = true;  // every byte a printable ASCII character, its own UTF-8
  for (const char c : cp437) plain &= static_cast<unsigned char>(c - 32) < 95;
  if (plain && cp437.size() <= 24 && width <= 24) {
    std::memset(out, ' ', 24);
    CopySmall(out, cp437.data(), cp437.size());
    return out + std::max(cp437.size(), width);
  }
  out = PutUtf8(out, cp437);
  if (cp437.size() < width) {
    std::memset(out, ' ', width - cp437.size());
    out += width - cp437.size();
  }
  return out;
}

// A whole number not below 0, right-aligned in `width` characters (never
// cut). Room: 20 or width, whichever is more.
inline char* PutNumber(char* out, unsigned long value, std::size_t width = 0) {
  if (width <= 8 && value < 10000000ul) {
    // The usual case, written in place: blanks, then the digits from the right.
    std::memset(out, ' ', 8);
    char* digit = out + std::max<std::size_t>(width, value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3
                                                          : value < 10000 ? 4 : value < 100000 ? 5
                                                          : value < 1000000 ? 6 : 7);
    char* const end = digit;
    do {
      *--digit = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    return end;
  }
  char digits[20];
  char* start = digits + sizeof digits;
  do {
    *--start = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  const auto length = static_cast<std::size_t>(digits + sizeof digits - start);
  if (length < width) {
    std::memset(out, ' ', width - length);
    out += width - length;
  }
  std::memcpy(out, start, length);
  return out + length;
}

// "#" and a name number, right-aligned in `width` characters.
inline char* PutNameNumber(char* out, unsigned long number, std::size_t width = 0) {
  char text[32];
  text[0] = '#';
  const auto length = static_cast<std::size_t>(PutNumber(text + 1, number) - text);
  if (length < width) {
    std::memset(out, ' ', width - length);
    out += width - length;
  }
  std::memcpy(out, text, length);
  return out + length;
}

}  // namespace k4
