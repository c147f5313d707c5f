// The CSV of the tool's input and output files (RFC 4180: a field holding a
// comma, a double quote or a line break is quoted, its quotes doubled), and
// name texts between the database's CP437 and the UTF-8 of those files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k4 {

// One field, quoted when it must be.
std::string CsvField(std::string_view text);
// A field of an edits file: quoted also when it begins or ends with a
// blank, which apply refuses outside quotes.
std::string EditsField(std::string_view text);

// One row of a file that the user wrote: its line number and its fields.
struct CsvRow {
  int line = 0;
  std::vector<std::string> fields;
  std::vector<bool> quoted;  // of each field: whether it was written in quotes
};
struct CsvProblem {
  int line = 0;
  std::string message;
};
// The rows of a whole file; blank lines and lines whose first character is
// "#" are skipped, "\r\n" ends a line as well as "\n". A quoted field that is
// not closed on its line is a problem of that line.
std::vector<CsvRow> ParseCsv(std::string_view text, std::vector<CsvProblem>& problems);

// UTF-8 text as CP437 bytes, each character by the glyph that shows it; none
// when a character has no CP437 glyph or the UTF-8 is malformed.
std::optional<std::string> Utf8ToCp437(std::string_view utf8);

}  // namespace k4
