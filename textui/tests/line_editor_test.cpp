/*
 * Feeds scripted keys to the line editor and key readers of textui.h, then reads back the text,
 * cursor, cell attributes and tones they leave. Keys are queued before the call, because the
 * editor blocks until Enter and a script that runs dry throws. The cursor must be placed first
 * too, since EditLine takes its origin from it. One table of cases covers the editing keys; the
 * tests after it cover what a final result cannot show, such as cursor shapes during the edit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textui/textui.h"
#include "ui_fixture.h"

namespace k4 {
namespace {

using namespace keys;
using testing::Text;

// Column 20 leaves a cell to the left for checking stray output, and 16 characters from it stay on
// one row.
constexpr int kRow = 10, kCol = 20;
// The low byte is zero, so this is no typed character and the editor answers with a beep.
constexpr int kF5 = 0x3F00;

// One editing run. The result has its trailing blanks removed but the cursor stays put, so offset
// may lie past the result: Del, Del, End on ABCD makes "CD" and two blanks, with the cursor at 3.
struct EditCase {
  const char* what;
  std::string start;
  int maxLen;
  std::vector<int> keys;  // Enter is added at the end
  std::string result;
  int offset;  // the cursor offset when Enter came
  int beeps;
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.what; }
};

// Gives the key codes of a text, followed by keys that have no character.
std::vector<int> Typed(const std::string& text, std::vector<int> after = {}) {
  std::vector<int> keys;
  // Unsigned, so that a byte of 0x80 or more does not become a negative key code where char is
  // signed.
  for (unsigned char c : text) keys.push_back(c);
  keys.insert(keys.end(), after.begin(), after.end());
  return keys;
}

class LineEditorTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditorTest, EditsAsTheKeysSay) {
  const EditCase& c = GetParam();
  testing::UiMachine ui;
  for (int key : c.keys) ui.keyboard.Key(key);
  ui.keyboard.Key(kEnter);
  ui.video.SetColours(15, 1);
  ui.video.SetCursor(kRow, kCol);
  std::string text = c.start;
  // Any value but 0 would do; it shows that EditLine itself stores the 0.
  std::int16_t status = 99;
  EditLine(ui.m, text, status, static_cast<std::int16_t>(c.maxLen));
  EXPECT_EQ(text, c.result);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ui.video.cursorRow(), kRow);
  EXPECT_EQ(ui.video.cursorCol(), kCol + c.offset);
  // The editor hides the cursor while it reprints, and must show it again before it waits for a
  // key.
  EXPECT_TRUE(ui.video.cursorVisible());
  EXPECT_EQ(static_cast<int>(ui.console.speaker.tones().size()), c.beeps);
  for (const auto& tone : ui.console.speaker.tones()) EXPECT_EQ(tone, std::make_pair(999, 55));
  // Enter is the last key queued, so nothing may be left over.
  EXPECT_EQ(ui.keyboard.remaining(), 0u);
  // Shown from the origin in the caller's colours, the cell left of it untouched.
  EXPECT_EQ(Text(ui.video, 0, kRow, kCol, static_cast<int>(c.result.size())), c.result);
  // Still grey on black, whereas cells the editor prints get 1 * 16 + 15 = 0x1F.
  EXPECT_EQ(ui.video.At(0, kRow, kCol - 1).attr, 0x07);
  // With an empty text nothing may have been printed, so the origin cell need not have the new
  // colours.
  if (!c.result.empty()) {
    EXPECT_EQ(ui.video.At(0, kRow, kCol).attr, 0x1F);
  }
}

// With a full text, the limit beeps by cursor offset, not by length: x typed at offset 3 of 16
// letters pushes out the P silently, while a letter typed at offset 16 is cut off again and beeps.
// Ctrl+Left from inside a word goes to the start of the word before: in "XY AB CD" from offset 7
// to 3. The names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorTest,
    ::testing::Values(
        EditCase{"type_into_empty", "", 16, Typed("ABC"), "ABC", 3, 0},
        EditCase{"sixteenth_character_moves_to_offset_16", "", 16, Typed("ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKLMNOP",
                 16, 0},
        EditCase{"seventeenth_character_beeps", "", 16, Typed("ABCDEFGHIJKLMNOPQ"), "ABCDEFGHIJKLMNOP", 16, 1},
        EditCase{"insert_into_full_text_drops_the_last", "ABCDEFGHIJKLMNOP", 16,
                 {kRight, kRight, kRight, 'x'}, "ABCxDEFGHIJKLMNO", 4, 0},
        EditCase{"short_max_length", "", 3, Typed("ABCD"), "ABC", 3, 1},
        EditCase{"start_text_at_offset_0", "NAME", 16, Typed("x"), "xNAME", 1, 0},
        EditCase{"backspace_and_left_at_start_do_nothing", "AB", 16, {kBackspace, kLeft}, "AB", 0, 0},
        EditCase{"backspace_removes_before_cursor", "ABCD", 16, {kEnd, kBackspace}, "ABD", 2, 0},
        EditCase{"backspace_then_type", "ABCD", 16, {kEnd, kBackspace, 'x'}, "ABxD", 3, 0},
        EditCase{"del_removes_under_cursor", "ABCD", 16, {kRight, kDel}, "ACD", 1, 0},
        EditCase{"del_at_end_changes_nothing", "", 16, Typed("AB", {kDel}), "AB", 2, 0},
        EditCase{"del_on_empty", "", 16, {kDel}, "", 0, 0},
        EditCase{"end_on_five_letters_then_right", "HELLO", 16, {kEnd, kRight}, "HELLO", 4, 0},
        EditCase{"end_on_empty", "", 16, {kEnd}, "", 0, 0},
        EditCase{"home", "HELLO", 16, {kEnd, kHome, 'x'}, "xHELLO", 1, 0},
        EditCase{"right_stops_on_last_character", "ABC", 16, {kRight, kRight, kRight, kRight}, "ABC", 2, 0},
        EditCase{"blank_filled_reachable_by_end", "ABCD", 16, {kDel, kDel, kEnd}, "CD", 3, 0},
        EditCase{"ctrl_right_after_last_does_nothing", "", 16, Typed("AB", {kCtrlRight}), "AB", 2, 0},
        EditCase{"ctrl_right_word_by_word", "AB CD EF", 16, {kCtrlRight, kCtrlRight}, "AB CD EF", 6, 0},
        EditCase{"ctrl_right_to_last_character", "AB CD EF", 16, {kCtrlRight, kCtrlRight, kCtrlRight}, "AB CD EF",
                 7, 0},
        EditCase{"ctrl_right_over_several_blanks", "AB   CD", 16, {kCtrlRight}, "AB   CD", 5, 0},
        EditCase{"ctrl_left_from_d_to_a", "AB CD", 16, {kEnd, kCtrlLeft}, "AB CD", 0, 0},
        EditCase{"ctrl_left_from_inside_word", "XY AB CD", 16, {kEnd, kCtrlLeft}, "XY AB CD", 3, 0},
        EditCase{"ctrl_left_from_blank", "XY AB CD", 16, {kEnd, kLeft, kLeft, kCtrlLeft}, "XY AB CD", 3, 0},
        EditCase{"ctrl_left_to_a_word_at_offset_2", "A BC DE", 16, {kEnd, kCtrlLeft}, "A BC DE", 2, 0},
        EditCase{"ctrl_left_within_first_word", "ABC", 16, {kEnd, kCtrlLeft}, "ABC", 0, 0},
        EditCase{"ctrl_left_after_the_end", "", 16, Typed("XY AB", {kCtrlLeft}), "XY AB", 0, 0},
        EditCase{"trailing_blanks_removed_leading_kept", "  AB  ", 16, {}, "  AB", 0, 0},
        EditCase{"all_blank_comes_back_empty", "    ", 16, {}, "", 0, 0},
        EditCase{"unlisted_keys_beep", "AB", 16, {kEsc, kTab, kUp, kDown, kF1, kF5, kPgUp, kCtrlC, 0x8500}, "AB", 0,
                 9},
        // Alt+X, Alt+1, keypad 5, and a key or character with no PC code.
        EditCase{"keys_of_no_character_beep", "AB", 16, {0x2D00, 0x7800, kKeypad5, kUnmapped}, "AB", 0, 4},
        EditCase{"high_characters_typed_like_letters", "", 16, {0x82, 0xE1, 0xFF, ' ', 'a'}, "\x82\xE1\xFF a", 5,
                 0},
        EditCase{"overwrite_replaces", "ABCD", 16, {kIns, 'x', 'y'}, "xyCD", 2, 0},
        EditCase{"overwrite_on_last", "ABCD", 16, {kIns, kEnd, 'y'}, "ABCy", 4, 0},
        // Past the end overwriting stores nothing, though the cursor moves on.
        EditCase{"overwrite_past_the_end_stores_nothing", "AB", 16, {kIns, kEnd, 'x', 'y', 'z'}, "Ax", 4, 0},
        EditCase{"insert_after_overwrite_past_the_end_appends", "AB", 16, {kIns, kEnd, 'x', 'y', kIns, 'z'},
                 "Axz", 4, 0},
        EditCase{"overwrite_at_max_length_beeps", "ABC", 3, {kIns, kEnd, 'x', 'y'}, "ABx", 3, 1},
        EditCase{"ins_twice_is_insert_again", "AB", 16, {kIns, kIns, 'x'}, "xAB", 1, 0}),
    [](const auto& info) { return std::string(info.param.what); });

class EditorFixture : public ::testing::Test {
 protected:
  // Sets the cursor anew on each call, so a second edit in one test starts from the same origin.
  // The keys, Enter included, must already be queued.
  std::string Edit(std::string text, int maxLen = 16) {
    ui.video.SetCursor(kRow, kCol);
    std::int16_t status = 5;
    EditLine(ui.m, text, status, static_cast<std::int16_t>(maxLen));
    return text;
  }
  testing::UiMachine ui;
};

TEST_F(EditorFixture, CursorShapeFollowsTheMode) {
  struct Shapes : ScreenObserver {
    explicit Shapes(VideoAdapter& v) : video(v) {}
    void ScreenChanged() override {
      // Looks only while the cursor is visible and drops repeats, leaving one entry for each
      // change of mode.
      if (video.cursorVisible() && (seen.empty() || seen.back() != video.cursorStart())) {
        seen.push_back(video.cursorStart());
      }
    }
    VideoAdapter& video;
    std::vector<int> seen;
  } shapes(ui.video);
  ui.video.SetObserver(&shapes);
  // The a goes in before x, then b overwrites x: "axy" becomes "aby".
  ui.keyboard.Keys({'a', kIns, 'b', kIns, kEnter});
  EXPECT_EQ(Edit("xy"), "aby");
  // The machine outlives the local observer, and the second edit below must not add to the list.
  ui.video.SetObserver(nullptr);
  EXPECT_EQ(shapes.seen, (std::vector<int>{6, 1, 6}));
  EXPECT_EQ(ui.video.cursorStop(), 7);

  ui.keyboard.Keys({kIns, kEnter});
  Edit("x");
  EXPECT_EQ(ui.video.cursorStart(), 1);  // left in the shape of the last mode
  EXPECT_EQ(ui.video.cursorStop(), 7);
}

// Del appends a blank for each character removed, so "CDE" plus two blanks is reprinted over all
// five old cells.
TEST_F(EditorFixture, BlankFillingCoversTheCellsTheTextNoLongerFills) {
  ui.keyboard.Keys({kHome, kDel, kDel, kEnter});
  EXPECT_EQ(Edit("ABCDE"), "CDE");
  EXPECT_EQ(Text(ui.video, 0, kRow, kCol, 6), "CDE   ");
}

// Each Esc beeps and the loop goes on; the exception comes from waiting for a third key.
TEST_F(EditorFixture, OnlyEnterLeavesTheEditor) {
  ui.keyboard.Keys({kEsc, kEsc});
  EXPECT_THROW(Edit("AB"), ScriptExhausted);
  EXPECT_EQ(ui.console.speaker.tones().size(), 2u);
}

TEST(KeyReaderTest, PollKeyNeverWaitsAndWaitKeyNeverReturnsZero) {
  testing::UiMachine ui;
  EXPECT_EQ(PollKey(ui.m), 0);
  EXPECT_EQ(ui.keyboard.waits(), 0);
  // WaitKey waits once after each empty poll, so three idle polls make three waits.
  ui.keyboard.Idle(3).Key('k');
  EXPECT_EQ(WaitKey(ui.m), 'k');
  EXPECT_EQ(ui.keyboard.waits(), 3);
  EXPECT_THROW(WaitKey(ui.m), ScriptExhausted);
}

TEST(KeyReaderTest, ScanCodesFrom128MakeNegativeKeyCodes) {
  testing::UiMachine ui;
  ui.keyboard.Keys({0x8500, keys::kCtrlRight, 0xE1});
  // 0x8500 is 34048, which as a signed 16-bit value is -31488. Codes below 0x8000 stay positive,
  // the character 0xE1 among them.
  EXPECT_EQ(PollKey(ui.m), 0x8500 - 0x10000);
  EXPECT_EQ(PollKey(ui.m), 29696);
  EXPECT_EQ(PollKey(ui.m), 225);
}

TEST(EditorBeepTest, IsOneTimerTickAt999Hertz) {
  testing::UiMachine ui;
  EditorBeep(ui.m);
  ASSERT_EQ(ui.console.speaker.tones().size(), 1u);
  EXPECT_EQ(ui.console.speaker.tones()[0], std::make_pair(999, 55));
  EXPECT_EQ(ui.console.speaker.beeps(), 0);
}

TEST(PrintAtTest, PrintsAtThePositionOnTheActivePage) {
  testing::UiMachine ui;
  ui.video.SetActivePage(2);
  ui.video.SetColours(14, 4);
  // Columns 70 to 80 hold eleven characters, so the B wraps to row 8 and the line break then moves
  // the cursor to row 9.
  PrintAt(ui.m, 7, 70, "0123456789AB", true);
  EXPECT_EQ(Text(ui.video, 2, 7, 70, 11), "0123456789A");
  EXPECT_EQ(Text(ui.video, 2, 8, 1, 2), "B ");
  EXPECT_EQ(ui.video.At(2, 8, 1).attr, 0x4E);
  EXPECT_EQ(ui.video.cursorRow(), 9);
  EXPECT_EQ(ui.video.cursorCol(), 1);
  // Page 0 must stay blank, as the text belongs to page 2.
  EXPECT_EQ(ui.video.RowText(0, 7), std::string(80, ' '));
}

}  // namespace
}  // namespace k4
