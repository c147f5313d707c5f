/*
 * Quotes fields for comma-separated output, parses such text back into rows, and converts UTF-8 to
 * code page 437. ParseCsv cuts the text at line feeds before SplitLine sees any quotes, so a
 * quoted field cannot run over a line break. A bad line is added to the problems and parsing goes
 * on, so callers must look at both results.
 */
#include "kestrl4/csv.h"

#include "platform/cp437.h"

namespace k4 {

namespace {

// A quote inside the text is doubled: a"b becomes "a""b".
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
  // Only spaces count here, not tabs. A text with a space at either end is quoted although
  // CsvField would leave it bare.
  const bool blanksAround = !text.empty() && (text.front() == ' ' || text.back() == ' ');
  return blanksAround ? Quoted(text) : CsvField(text);
}

namespace {

// Splits one line; false when a quoted field is left open.
bool SplitLine(std::string_view line, std::vector<std::string>& fields, std::vector<bool>& wasQuoted) {
  // Starts with one empty field, and the two vectors then grow together, so each field has its
  // flag.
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
        // Steps over the second quote of a doubled pair, which would otherwise close the field.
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
    // Skipped lines have already been counted, so line numbers still match the file. Only a "#" in
    // the very first column makes a comment.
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
    // One malformed or unmappable character fails the whole text; no partial result is returned.
    if (IsMalformedUtf8(code, length)) return std::nullopt;
    const auto byte = UnicodeToCp437(code);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    utf8.remove_prefix(length);
  }
  return out;
}

}  // namespace k4
