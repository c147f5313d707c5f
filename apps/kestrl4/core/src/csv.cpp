#include "kestrl4/csv.h"

#include "platform/cp437.h"

namespace k4 {

namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string CsvField(std::string_view text) {
  return text.find_first_of(",\"\r\n") == std::string_view::npos ? std::string(text) : Quoted(text);
}

std::string EditsField(std::string_view text) {
  const bool blanksAround = !text.empty() && (text.front() == ' ' || text.back() == ' ');
  return blanksAround ? Quoted(text) : CsvField(text);
}

namespace {

// Splits one line; false when a quoted field is left open.
bool SplitLine(std::string_view line, std::vector<std::string>& fields, std::vector<bool>& wasQuoted) {
  fields.assign(1, "");
  wasQuoted.assign(1, false);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == ',') {
      fields.emplace_back();
      wasQuoted.push_back(false);
    } else if (c == '"' && fields.back().empty()) {
      quoted = true;
      wasQuoted.back() = true;
    } else {
      fields.back() += c;
    }
  }
  return !quoted;
}

}  // namespace

std::vector<CsvRow> ParseCsv(std::string_view text, std::vector<CsvProblem>& problems) {
  std::vector<CsvRow> rows;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
    CsvRow row;
    row.line = lineNumber;
    if (!SplitLine(line, row.fields, row.quoted)) {
      problems.push_back({lineNumber, "a quoted field is not closed"});
      continue;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    std::size_t length = 0;
    const char32_t code = DecodeUtf8(utf8, length);
    if (code == U'\uFFFD') return std::nullopt;
    const auto byte = UnicodeToCp437(code);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    utf8.remove_prefix(length);
  }
  return out;
}

std::size_t FirstNonUtf8Byte(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    // The length the first byte gives, and the least code point of that length.
    const std::size_t length = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                               : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return i;
    char32_t code = byte & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return i;
      code = code << 6 | (next & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
    i += length;
  }
  return std::string_view::npos;
}

}  // namespace k4
