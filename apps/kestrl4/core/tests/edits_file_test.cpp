// What apply reads from an edits file: every problem of the file at once,
// each on its own line, a byte-order mark passed over, and a file that is not
// UTF-8 (a Latin-1 one, say) told for what it is, with the line and the byte.
#include <gtest/gtest.h>

#include "kestrl4/apply.h"

namespace k4 {
namespace {

// Feeds the text of edits files to ParseEdits and compares what comes back: how many edits were
// read and which problems were found. ReadEdits flattens each problem to one string, so a single
// comparison checks line number, wording and order together. One test goes through a table of
// whole files; the other puts each byte value in turn into the same row and asks only whether it
// is told as not UTF-8.
struct Read {
  std::size_t edits;
  std::vector<std::string> problems;  // "line: message"
};

Read ReadEdits(const std::string& text) {
  std::vector<CsvProblem> problems;
  Read read{ParseEdits(text, problems).size(), {}};
  for (const CsvProblem& p : problems) read.problems.push_back(std::to_string(p.line) + ": " + p.message);
  return read;
}

TEST(EditsFile, EveryProblemAtOnceByLine) {
  const struct {
    const char* what;
    // Some literals are split in two because a hex escape takes in every hex digit after it: the
    // "ed" of "edit" would become part of \xBF.
    std::string text;
    std::size_t edits;
    std::vector<std::string> problems;
  } cases[] = {
      {"a byte-order mark", "\xEF\xBB\xBF" "edit,Smith,Smyth\n", 1, {}},
      {"a mark and a header row", "\xEF\xBB\xBF" "action,name,new\r\ndelete,#3,\r\n", 1, {}},
      {"Latin-1", "edit,M\xFCller,Miller\n", 0, {"1: the line is not UTF-8: byte 7 is 0xFC (save the file as UTF-8)"}},
      {"several, and the good lines still read",
       "# fixes\nfrob,Smith,\nedit,Jos\xE9,Jose\ndelete,#4,\nedit,Smith,A text far too long\nmerge,#1\n", 1,
       {"2: 'frob' is no action: edit, merge or delete",
        "3: the line is not UTF-8: byte 9 is 0xE9 (save the file as UTF-8)",
        "5: 'A text far too long' has 19 characters; the edit popup takes at most 16",
        "6: a line has three fields (action,name,new), not 2"}},
      {"blanks outside quotes and a comma in a name; quoted, they belong to the name",
       "  merge ,Smith,Smyth\nmerge,Smith, John,Smyth\nedit,\" Smith\",Smyth\ndelete, Smith,\n", 1,
       {"1: '  merge ' is no action: edit, merge or delete, written with no blanks around it",
        "2: a line has three fields (action,name,new), not 4; a name that holds a comma is quoted: \"Smith, John\"",
        "4: ' Smith' has blanks around it: remove them, or quote the field (\" Smith\") when they belong to the text"}},
      {"a character cut short at the end", "edit,Smith,Sm\xC3", 0,
       {"1: the line is not UTF-8: byte 14 is 0xC3 (save the file as UTF-8)"}},
      {"an overlong NUL", "edit,A\xC0\x80,B\n", 0, {"1: the line is not UTF-8: byte 7 is 0xC0 (save the file as UTF-8)"}},
      {"a surrogate", "edit,A\xED\xA0\x80,B\n", 0, {"1: the line is not UTF-8: byte 7 is 0xED (save the file as UTF-8)"}},
      {"past U+10FFFF", "edit,A\xF4\x90\x80\x80,B\n", 0,
       {"1: the line is not UTF-8: byte 7 is 0xF4 (save the file as UTF-8)"}},
      {"UTF-8 with no glyph in the code page", "edit,A\xE2\x82\xAC,B\n", 0,
       {"1: 'A\xE2\x82\xAC' holds a character that code page 437 lacks"}},
      {"a mark not at the start is a character", "edit,Smith,\xEF\xBB\xBFSmyth\n", 0,
       {"1: '\xEF\xBB\xBFSmyth' holds a character that code page 437 lacks"}},
  };
  for (const auto& c : cases) {
    const Read read = ReadEdits(c.text);
    EXPECT_EQ(read.edits, c.edits) << c.what;
    EXPECT_EQ(read.problems, c.problems) << c.what;
  }
}

TEST(EditsFile, EveryByteAloneIsUtf8OnlyBelow128) {
  for (int b = 1; b < 256; ++b) {
    if (b == '\n' || b == '\r' || b == ',' || b == '"' || b == '#') continue;  // the CSV's own
    // The comma after the byte cannot continue a UTF-8 sequence, so even a valid lead byte such as
    // 0xC3 stands alone here.
    const std::string text = std::string("edit,A") + static_cast<char>(b) + ",B\n";
    const Read read = ReadEdits(text);
    // Only this message counts, since a byte below 128 may be refused on other grounds.
    const bool reportedAsNotUtf8 = !read.problems.empty() && read.problems[0].find("is not UTF-8: byte 7") != std::string::npos;
    EXPECT_EQ(reportedAsNotUtf8, b >= 0x80) << b;
  }
}

}  // namespace
}  // namespace k4
