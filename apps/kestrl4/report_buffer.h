// The text of a report written into one string, piece by piece, with one
// test of room per row instead of one per piece: the reports run to
// megabytes on the largest databases. A row asks for the most room it can
// take, writes through the pointer it is given, and says where it ended.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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
  // A kept report: what has been written so far.
  std::string_view Text() const { return {text_.get(), used_}; }
  // Adds text made elsewhere; a written report sends it on at once.
  void Append(std::string_view text) {
    if (sink_ == nullptr) {
      char* to = Room(text.size());
      std::memcpy(to, text.data(), text.size());
      Done(to + text.size());
      return;
    }
    Finish();
    sink_->write(text.data(), static_cast<std::streamsize>(text.size()));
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

// Whether every byte of a text is a printable ASCII character, its own
// UTF-8: eight bytes at a time for the lengths of name texts.
inline bool PlainAscii(std::string_view text) {
  const std::size_t n = text.size();
  if (n < 8 || n > 24) {
    bool plain = true;
    for (const char c : text) plain &= static_cast<unsigned char>(c - 32) < 95;
    return plain;
  }
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x80 * kOnes;
  const auto bad = [](std::uint64_t x) {
    const std::uint64_t low7 = x & ~kHigh;
    // A high bit in x, or below 32 (no carry into the high bit from + 96),
    // or 127 (a carry from + 1).
    return (x | ~(low7 + 0x60 * kOnes) | (low7 + kOnes)) & kHigh;
  };
  std::uint64_t words[3];
  std::memcpy(&words[0], text.data(), 8);
  std::memcpy(&words[1], text.data() + (n > 16 ? 8 : n - 8), 8);
  std::memcpy(&words[2], text.data() + n - 8, 8);
  return (bad(words[0]) | bad(words[1]) | bad(words[2])) == 0;
}

// CP437 text in UTF-8, then blanks to `width` characters. Room: Utf8Room
// of the wider of the two.
inline char* PutUtf8Padded(char* out, std::string_view cp437, std::size_t width) {
  if (cp437.size() <= 24 && width <= 24 && PlainAscii(cp437)) {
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

// The two digits of each number below 100.
struct DigitPairs {
  constexpr DigitPairs() {
    for (int n = 0; n < 100; ++n) {
      text[2 * n] = static_cast<char>('0' + n / 10);
      text[2 * n + 1] = static_cast<char>('0' + n % 10);
    }
  }
  char text[200] = {};
};
inline constexpr DigitPairs kDigitPairs;

// A whole number not below 0, right-aligned in `width` characters (never
// cut). Room: 20 or width, whichever is more.
inline char* PutNumber(char* out, unsigned long value, std::size_t width = 0) {
  if (width <= 8 && value < 10000000ul) {
    // The usual case, written in place: blanks, then the digits from the
    // right, two at a time.
    std::memset(out, ' ', 8);
    const std::size_t digits = value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : value < 10000 ? 4
                               : value < 100000 ? 5 : value < 1000000 ? 6 : 7;
    char* const end = out + std::max(width, digits);
    char* at = end;
    while (value >= 100) {
      at -= 2;
      std::memcpy(at, kDigitPairs.text + 2 * (value % 100), 2);
      value /= 100;
    }
    if (value >= 10) {
      at -= 2;
      std::memcpy(at, kDigitPairs.text + 2 * value, 2);
    } else {
      *--at = static_cast<char>('0' + value);
    }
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

class SideThreads;

// A report written in shares at once, each by whichever of the command's
// threads takes it: share k is items from[k] up to from[k + 1] - 1, written by
// `write` into the buffer it is given. The first share goes straight into
// `out`; the others are kept whole on the way, each in a buffer of its own
// (room for `roomEach` bytes an item to begin with), and added after it in
// order. A share after the first that holds nothing is left out.
void WriteInShares(SideThreads& side, ReportBuffer& out, const std::vector<std::size_t>& from, std::size_t roomEach,
                   const std::function<void(std::size_t first, std::size_t last, ReportBuffer& to)>& write);

}  // namespace k4
