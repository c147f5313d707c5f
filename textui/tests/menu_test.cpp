/*
 * Opens windows in menu mode on an in-memory console and checks which item is chosen, which one
 * stays highlighted, and how often the keyboard is polled and waited on. A test queues its keys,
 * motion and button states beforehand, because OpenWindow runs the whole menu before it returns.
 * The start item goes in through the result field of the WindowDef and the choice comes back in
 * that same field. The window is still up afterwards, so the highlight is read back from the
 * attributes of the shown page.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/fatal.h"
#include "textui/textui.h"
#include "ui_fixture.h"

namespace k4 {
namespace {

using testing::Attrs;
using testing::Repeat;

// Top left corner of the frame. Item i therefore lies on row kTop + i, and its text starts at
// column kLeft + 2, past the border and one blank.
constexpr int kTop = 5, kLeft = 10;
// Each item begins with its own digit, so the hot characters are 1 to 4. The longest item, "3
// Third item", makes the text area 12 columns wide.
const std::vector<std::string>& Locations() {
  static const std::vector<std::string> items = {"1 First", "2 Second", "3 Third item", "4 Fourth"};
  return items;
}

WindowDef MenuDef(int start) {
  WindowDef def;
  def.mode = 2;
  def.edge = 2;
  def.top = kTop;
  def.left = kLeft;
  def.textFg = 7, def.textBg = 1;  // 0x17
  def.highFg = 14, def.highBg = 4;  // 0x4E
  // In menu mode this field is both input and output: OpenWindow reads the start item from it and
  // overwrites it with the choice.
  def.result = static_cast<std::int16_t>(start);
  return def;
}

// The item highlighted on the shown page, 0 when none or several are.
int Highlighted(const VideoAdapter& video, int items, int width) {
  int found = 0;
  for (int i = 1; i <= items; ++i) {
    const std::string attrs = Attrs(video, video.visiblePage(), kTop + i, kLeft + 2, width);
    // The full width must carry a single attribute. A row that is only partly repainted matches
    // neither colour and makes the result 0, so stray cells fail the test too.
    if (attrs == Repeat(width, 0x4E)) {
      if (found != 0) return 0;
      found = i;
    } else if (attrs != Repeat(width, 0x17)) {
      return 0;
    }
  }
  return found;
}

// Length of the longest item, leading blanks included, or 0 for an empty list. It equals the
// highlighted width only while no title or footer is longer.
int Width(const std::vector<std::string>& items) {
  std::size_t w = 0;
  for (const auto& item : items) w = std::max(w, item.size());
  return static_cast<int>(w);
}

struct MenuCase {
  const char* what;
  std::vector<std::string> items;
  int start;
  std::function<void(ScriptedKeyboard&)> script;
  int result;       // the chosen item or -1
  int highlighted;  // the item left highlighted
  // GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes
  // of the struct.
  friend void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.what; }
};

class MenuTest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuTest, ChoosesAndHighlights) {
  const MenuCase& c = GetParam();
  testing::UiMachine ui;
  c.script(ui.keyboard);
  WindowDef def = MenuDef(c.start);
  // Returns only once the menu has ended, so the script has to be complete before this call.
  OpenWindow(ui.m, def, WindowLines{1, c.items}, "", "");
  EXPECT_EQ(def.result, c.result);
  EXPECT_EQ(Highlighted(ui.video, static_cast<int>(c.items.size()), Width(c.items)), c.highlighted);
  EXPECT_EQ(ui.keyboard.remaining(), 0u) << "the menu ended before the script did";
  // A menu ignores the keys it does not take; it never sounds.
  EXPECT_TRUE(ui.console.speaker.tones().empty());
  EXPECT_EQ(ui.console.speaker.beeps(), 0);
}

std::function<void(ScriptedKeyboard&)> Keys(std::initializer_list<int> keys) {
  // The list is copied into a vector that the lambda captures by value, since the array behind an
  // initializer_list is gone by the time the test runs the script.
  std::vector<int> list(keys);
  return [list](ScriptedKeyboard& k) {
    for (int key : list) k.Key(key);
  };
}

using namespace keys;

// A start outside 1 to 4 (here 0, 5 and -1) falls back to item 1, and the arrows stop at either
// end instead of wrapping. Esc gives -1 but leaves the highlight where it was. A hot character is
// the first one in the item, after leading blanks, that no earlier item has taken, ignoring case:
// "Apple" takes A, so "Apricot" gets P. In "A B" the A is taken by "AB", so the blank inside it
// counts.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, MenuTest,
    ::testing::Values(
        MenuCase{"enter_on_first", Locations(), 0, Keys({kEnter}), 1, 1},
        MenuCase{"down_down_enter", Locations(), 1, Keys({kDown, kDown, kEnter}), 3, 3},
        MenuCase{"up_on_first_stays", Locations(), 1, Keys({kUp, kEnter}), 1, 1},
        MenuCase{"down_past_last_stays", Locations(), 3, Keys({kDown, kDown, kDown, kEnter}), 4, 4},
        MenuCase{"up_from_start_item", Locations(), 3, Keys({kUp, kEnter}), 2, 2},
        MenuCase{"esc", Locations(), 2, Keys({kDown, kEsc}), -1, 3},
        MenuCase{"start_on_last", Locations(), 4, Keys({kEnter}), 4, 4},
        MenuCase{"start_out_of_range", Locations(), 5, Keys({kEnter}), 1, 1},
        MenuCase{"start_negative", Locations(), -1, Keys({kEnter}), 1, 1},
        MenuCase{"hot_digit", Locations(), 1, Keys({'3'}), 3, 3},
        MenuCase{"other_keys_ignored", Locations(), 2,
                 Keys({kLeft, kRight, kF1, kF10, kCtrlF10, kHome, kPgDn, kDel, 'x', 'Z', kTab, 0x8500, kEnter}),
                 2, 2},
        // Alt+1 and Alt+C (not the hot characters 1 and C), keypad 5, a key
        // of no PC code.
        MenuCase{"keys_of_no_character_ignored", Locations(), 2, Keys({0x7800, 0x2E00, kKeypad5, kUnmapped, kEnter}),
                 2, 2},
        MenuCase{"apple_apricot_p", {"Apple", "Apricot", "banana"}, 1, Keys({'p'}), 2, 2},
        MenuCase{"apple_apricot_a", {"Apple", "Apricot", "banana"}, 3, Keys({'a'}), 1, 1},
        MenuCase{"lower_case_item", {"Apple", "Apricot", "banana"}, 1, Keys({'B'}), 3, 3},
        MenuCase{"leading_blanks_dropped", {"  x-ray", " yes"}, 1, Keys({'Y'}), 2, 2},
        MenuCase{"blank_is_a_hot_character", {"AB", "A B"}, 1, Keys({' '}), 2, 2},
        MenuCase{"punctuation_counts", {"-one", "-two"}, 2, Keys({'-'}), 1, 1}),
    [](const auto& info) { return std::string(info.param.what); });

// Vertical motion adds up until it reaches 18 units and then moves the highlight by one item: 10 +
// 8 moves, 17 does not. Whatever exceeds the step is thrown away, so 60 followed by 17 still moves
// only once. The left button takes the highlighted item even when Esc arrives with it; with the
// hot key 4 the highlight has already moved, so the result is 4.
INSTANTIATE_TEST_SUITE_P(
    Mouse, MenuTest,
    ::testing::Values(
        MenuCase{"eighteen_down_moves_one", Locations(), 1,
                 [](ScriptedKeyboard& k) { k.Motion(0, 18).Idle().Key(kEnter); }, 2, 2},
        MenuCase{"seventeen_is_not_enough", Locations(), 1,
                 [](ScriptedKeyboard& k) { k.Motion(0, 17).Idle().Key(kEnter); }, 1, 1},
        MenuCase{"motion_accumulates", Locations(), 1,
                 [](ScriptedKeyboard& k) { k.Motion(0, 10).Idle().Motion(0, 8).Idle().Key(kEnter); }, 2, 2},
        MenuCase{"excess_is_dropped", Locations(), 1,
                 [](ScriptedKeyboard& k) { k.Motion(0, 60).Idle().Motion(0, 17).Idle().Key(kEnter); }, 2, 2},
        MenuCase{"up_by_mouse", Locations(), 3,
                 [](ScriptedKeyboard& k) { k.Motion(0, -18).Idle().Key(kEnter); }, 2, 2},
        MenuCase{"opposite_motion_cancels", Locations(), 2,
                 [](ScriptedKeyboard& k) { k.Motion(0, 15).Idle().Motion(0, -15).Idle().Key(kEnter); }, 2, 2},
        MenuCase{"horizontal_ignored", Locations(), 2,
                 [](ScriptedKeyboard& k) { k.Motion(300, 0).Idle().Key(kEnter); }, 2, 2},
        MenuCase{"not_past_the_last_item", Locations(), 4,
                 [](ScriptedKeyboard& k) { k.Motion(0, 18).Idle().Key(kEnter); }, 4, 4},
        MenuCase{"left_button_chooses", Locations(), 1,
                 [](ScriptedKeyboard& k) { k.Key(kDown).Buttons(true, false).Idle(); }, 2, 2},
        MenuCase{"left_button_overrides_esc", Locations(), 3,
                 [](ScriptedKeyboard& k) { k.Buttons(true, false).Key(kEsc); }, 3, 3},
        MenuCase{"left_button_overrides_hot_key_result", Locations(), 1,
                 [](ScriptedKeyboard& k) { k.Buttons(true, false).Key('4'); }, 4, 4},
        MenuCase{"right_button_unused", Locations(), 1,
                 [](ScriptedKeyboard& k) { k.Buttons(false, true).Idle().Buttons(false, false).Key(kEnter); }, 1,
                 1}),
    [](const auto& info) { return std::string(info.param.what); });

class MenuFixture : public ::testing::Test {
 protected:
  WindowDef Run(int start = 1) {
    WindowDef def = MenuDef(start);
    OpenWindow(ui.m, def, WindowLines{1, Locations()}, "", "");
    return def;
  }
  testing::UiMachine ui;
};

TEST_F(MenuFixture, MotionBeforeTheMenuOpensIsDiscarded) {
  // 100 units would be enough to move the highlight, so a result of 1 shows that the menu starts
  // counting from zero.
  ui.console.mouse.AddMotion(0, 100);
  ui.keyboard.Key(keys::kEnter);
  EXPECT_EQ(Run().result, 1);
}

TEST_F(MenuFixture, HoldingTheLeftButtonChoosesTheStartItemAtOnce) {
  ui.console.mouse.SetButtons(true, false);
  EXPECT_EQ(Run(3).result, 3);  // with an empty script: no wait was needed
  EXPECT_EQ(ui.keyboard.waits(), 0);
}

TEST_F(MenuFixture, WaitsForInputInsteadOfPollingAgain) {
  // Four idle polls and two keys make six polls, and each idle poll must be followed by exactly
  // one wait.
  ui.keyboard.Idle(3).Key(keys::kDown).Idle().Key(keys::kEnter);
  EXPECT_EQ(Run().result, 2);
  EXPECT_EQ(ui.keyboard.waits(), 4);
  EXPECT_EQ(ui.keyboard.polls(), 6);
}

TEST_F(MenuFixture, WaitingWithAnEmptyScriptFailsTheTest) {
  // Running out of script throws, so a menu that waits when it should not fails its test instead
  // of hanging.
  EXPECT_THROW(Run(), ScriptExhausted);
}

TEST_F(MenuFixture, MotionTakenInWhilePollingIsCountedBeforeWaiting) {
  // The motion reaches the driver during the keyboard poll of the first
  // pass; the menu must act on it rather than wait for further input.
  ui.keyboard.Motion(0, 20);
  // The exception comes from the wait after the motion was handled. The highlight on item 2 proves
  // that the 20 units were used before that wait.
  EXPECT_THROW(Run(), ScriptExhausted);
  EXPECT_EQ(Highlighted(ui.video, 4, Width(Locations())), 2);
}

TEST_F(MenuFixture, RepaintsOnlyTheTwoItemsWhoseHighlightChanges) {
  // Records every cell of the shown window page that changes once it is up.
  struct Watch : ScreenObserver {
    explicit Watch(VideoAdapter& v) : video(v) {}
    void ScreenChanged() override {
      if (video.visiblePage() != 1) return;
      std::vector<std::string> now;
      // Text and attributes are joined into one string, so a change in either shows up in the same
      // comparison.
      for (int row = 1; row <= kScreenRows; ++row) now.push_back(video.RowText(1, row) + video.RowAttrs(1, row));
      if (!last.empty()) {
        for (int row = 0; row < kScreenRows; ++row) {
          for (std::size_t i = 0; i < now[static_cast<std::size_t>(row)].size(); ++i) {
            if (now[static_cast<std::size_t>(row)][i] != last[static_cast<std::size_t>(row)][i]) {
              // The attributes follow the text in the string, so the remainder maps both halves
              // back to the same column; adding 1 gives 1-based positions.
              changed.insert({row + 1, static_cast<int>(i % kScreenCols) + 1});
            }
          }
        }
      }
      last = now;
    }
    VideoAdapter& video;
    std::vector<std::string> last;
    std::set<std::pair<int, int>> changed;
  } watch(ui.video);
  ui.video.SetObserver(&watch);
  ui.keyboard.Idle(2).Key(keys::kDown).Idle(2).Key(keys::kEnter);
  EXPECT_EQ(Run(2).result, 3);
  // The observer is a local object while the machine belongs to the fixture, so it is detached
  // before it goes out of scope.
  ui.video.SetObserver(nullptr);

  std::set<std::pair<int, int>> expected;
  const int width = Width(Locations());
  for (int item : {2, 3}) {
    // The highlight covers the full 12 columns, 12 to 23, even where an item's own text is
    // shorter.
    for (int col = kLeft + 2; col < kLeft + 2 + width; ++col) expected.insert({kTop + item, col});
  }
  // The first highlight (of item 2) is part of drawing the menu, before the
  // watch's first look; after it, only items 2 and 3 change.
  EXPECT_EQ(watch.changed, expected);
}

TEST(MenuNoMouseTest, WorksByKeyboardAloneWithoutADriver) {
  testing::UiMachine ui(false);
  // Without a driver the scripted motion and button must not disturb the menu; Down from item 1
  // then gives 2.
  ui.keyboard.Motion(0, 50).Buttons(true, false).Idle().Key(keys::kDown).Key(keys::kEnter);
  WindowDef def = MenuDef(1);
  OpenWindow(ui.m, def, WindowLines{1, Locations()}, "", "");
  EXPECT_EQ(def.result, 2);
}

TEST(MenuHintTest, TheProgramsFooterFitsAndShowsInTheBottomBorder) {
  const std::string hint = std::string(" <Character> ") + "\x18 \x19 " + "\x11\xC4\xD9" + " or use mouse ";
  testing::UiMachine ui;
  ui.keyboard.Key('2');
  WindowDef def = MenuDef(1);
  OpenWindow(ui.m, def, WindowLines{1, Locations()}, "", hint);
  EXPECT_EQ(def.result, 2);
  const int width = static_cast<int>(hint.size());  // wider than every item
  // The hint is 34 characters long, so right = 10 + 34 + 3 = 47 and the footer starts at (10 + 47
  // + 1 - 34) / 2 = 12.
  const int right = kLeft + width + 3;
  const int start = (kLeft + right + 1 - width) / 2;
  EXPECT_EQ(testing::Text(ui.video, 1, kTop + 5, start, width), hint);
  // The footer widens the window, and the highlight bar fills that whole width rather than just
  // the item's text.
  EXPECT_EQ(Highlighted(ui.video, 4, width), 2);
}

}  // namespace
}  // namespace k4
