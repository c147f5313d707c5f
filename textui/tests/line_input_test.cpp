// Keyboard line input: the editing keys of the line editor on a line of any
// length, given back exactly as typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textui/textui.h"
#include "ui_fixture.h"

namespace k4 {
namespace {

using namespace keys;
using testing::Text;

constexpr int kRow = 21, kCol = 48;

struct InputCase {
  const char* what;
  std::vector<int> keys;  // Enter is added at the end
  std::string line;
  int offset;  // the cursor offset when Enter came
  friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.what; }
};

std::vector<int> Typed(const std::string& text, std::vector<int> after = {}) {
  std::vector<int> keys;
  for (unsigned char c : text) keys.push_back(c);
  keys.insert(keys.end(), after.begin(), after.end());
  return keys;
}

class LineInputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(LineInputTest, EditsAsTheKeysSay) {
  const InputCase& c = GetParam();
  testing::UiMachine ui;
  for (int key : c.keys) ui.keyboard.Key(key);
  ui.keyboard.Key(kEnter);
  ui.video.SetColours(15, 0);
  ui.video.SetCursor(kRow, kCol);
  EXPECT_EQ(ReadLine(ui.m, 255), c.line);
  EXPECT_EQ(ui.keyboard.remaining(), 0u);
  EXPECT_TRUE(ui.console.speaker.tones().empty());
  // The echo holds the line and blanks where a longer one stood; the cell
  // before the origin is not the line's.
  const int width = static_cast<int>(c.line.size());
  EXPECT_EQ(Text(ui.video, 0, kRow, kCol, width + 3), c.line + "   ");
  EXPECT_EQ(Text(ui.video, 0, kRow, kCol - 1, 1), " ");
  if (width > 0) {
    EXPECT_EQ(ui.video.At(0, kRow, kCol).attr, 0x0F);
  }
  EXPECT_EQ(ui.video.cursorRow(), kRow);
  EXPECT_EQ(ui.video.cursorCol(), kCol + c.offset);
  EXPECT_TRUE(ui.video.cursorVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineInputTest,
    ::testing::Values(
        InputCase{"typed", Typed("/x/demo"), "/x/demo", 7},
        InputCase{"left_left_inserts_before_the_last_two", Typed("/x/dmo", {kLeft, kLeft, 'e'}), "/x/demo", 5},
        InputCase{"right_goes_back_to_the_end_and_no_further",
                  Typed("abc", {kLeft, kLeft, kRight, kRight, kRight, 'd'}), "abcd", 4},
        InputCase{"left_at_the_start_does_nothing", Typed("ab", {kHome, kLeft, 'x'}), "xab", 1},
        InputCase{"home_then_end_appends", Typed("bc", {kHome, 'a', kEnd, 'd'}), "abcd", 4},
        InputCase{"end_on_empty", {kEnd, kHome}, "", 0},
        InputCase{"del_takes_the_character_under_the_cursor", Typed("abcd", {kHome, kRight, kDel}), "acd", 1},
        InputCase{"del_at_the_end_does_nothing", Typed("ab", {kDel}), "ab", 2},
        InputCase{"del_everything", Typed("abc", {kHome, kDel, kDel, kDel, kDel}), "", 0},
        InputCase{"backspace_takes_the_character_before", Typed("abcd", {kLeft, kBackspace}), "abd", 2},
        InputCase{"backspace_at_the_start_does_nothing", Typed("ab", {kHome, kBackspace}), "ab", 0},
        InputCase{"backspace_at_the_end", Typed("abc", {kBackspace, kBackspace}), "a", 1},
        InputCase{"overwrite_replaces_then_appends", Typed("abc", {kHome, kIns, 'x', kRight, 'y', 'z'}), "xbyz", 4},
        InputCase{"ins_twice_inserts_again", Typed("ac", {kLeft, kIns, kIns, 'b'}), "abc", 2},
        InputCase{"ctrl_left_from_the_end_to_the_word_before", Typed("ab cd ef", {kCtrlLeft}), "ab cd ef", 3},
        InputCase{"ctrl_left_twice_to_the_start", Typed("ab cd ef", {kCtrlLeft, kCtrlLeft}), "ab cd ef", 0},
        InputCase{"ctrl_right_word_by_word_then_the_end",
                  Typed("ab cd", {kHome, kCtrlRight, kCtrlRight, kCtrlRight, 'x'}), "ab cdx", 6},
        InputCase{"blanks_kept_as_typed", Typed("  a b  "), "  a b  ", 7},
        InputCase{"high_characters_typed_like_letters", {'M', 0x81, 'l', 0xE1}, "M\x81l\xE1", 4},
        InputCase{"other_keys_ignored", Typed("ab", {kEsc, kTab, kUp, kDown, kF1, kPgUp, kUnmapped, 3}), "ab", 2}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(LineInput, RunsOnPastTheLastColumnAndKeepsItsLimit) {
  testing::UiMachine ui;
  const std::string line(40, 'a');
  for (unsigned char c : line + "bcd") ui.keyboard.Key(c);
  ui.keyboard.Keys({kHome, 'z', kEnd, kBackspace, kEnter});
  ui.video.SetCursor(kRow, kCol);
  // 41 characters at most: "c", "d" and the "z" typed at the start find no
  // room; the "b" goes again with Backspace, its cell on the next row blanked.
  EXPECT_EQ(ReadLine(ui.m, 41), line);
  EXPECT_EQ(Text(ui.video, 0, kRow, kCol, 33), line.substr(0, 33));
  EXPECT_EQ(Text(ui.video, 0, kRow + 1, 1, 9), line.substr(0, 7) + "  ");
  EXPECT_EQ(ui.video.cursorRow(), kRow + 1);
  EXPECT_EQ(ui.video.cursorCol(), 8);
}

}  // namespace
}  // namespace k4
