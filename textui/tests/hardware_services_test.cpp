/*
 * Checks the video and mouse interrupt services by what they do to a test machine. Each test
 * brings the screen or the mouse driver into a known state, calls a service and compares the
 * cells, the driver's state or the returned values. The scroll tests share a screen on which a
 * letter tells which row a cell came from. The mouse tests feed motion and buttons straight into
 * the driver object and ask for them back through the services. Order matters there, because
 * reading motion or a press count clears it. Machines built with `false` have no mouse driver.
 */
#include <gtest/gtest.h>

#include <string>

#include "textui/BIOSCALL.h"
#include "textui/MOUSSUBS.h"
#include "textui/textui.h"
#include "ui_fixture.h"

namespace k4 {
namespace {

using testing::Attrs;
using testing::Repeat;
using testing::Text;

class BiosCallTest : public ::testing::Test {
 protected:
  // Every row r holds its own letter in every column, in attribute 0x07.
  void SetUp() override {
    for (int row = 1; row <= kScreenRows; ++row) {
      PrintAt(ui.m, row, 1, std::string(80, static_cast<char>('A' + row - 1)));
    }
  }
  // Must use the same formula as SetUp: row 5 gives 'E' and row 8 gives 'H'. It names the original
  // row of a letter, wherever the letter now stands.
  char Letter(int row) const { return static_cast<char>('A' + row - 1); }
  testing::UiMachine ui;
};

TEST_F(BiosCallTest, ScrollUpExample) {
  // top 5, left 10, bottom 20, right 70, 3 lines, attr 31: CH 4, CL 9, DH 19, DL 69.
  ScrollWindow(ui.m, 5, 10, 20, 70, 3, 31);
  VideoAdapter& v = ui.video;
  // Column 9 lies outside the rectangle and keeps E, while columns 10 and 11 show H from row 8,
  // three rows below.
  EXPECT_EQ(Text(v, 0, 5, 9, 3), (std::string{Letter(5), Letter(8), Letter(8)}));
  EXPECT_EQ(Text(v, 0, 5, 70, 2), (std::string{Letter(8), Letter(5)}));
  // Row 17 is the last one with a source inside the rectangle, 17 + 3 = 20. Rows 18 to 20 are
  // therefore blanked.
  EXPECT_EQ(Text(v, 0, 17, 10, 1), std::string(1, Letter(20)));
  for (int row = 18; row <= 20; ++row) {
    // The 63 cells are the 61 of columns 10 to 70 plus one neighbour on each side, which must keep
    // both letter and attribute.
    EXPECT_EQ(Text(v, 0, row, 9, 63), Letter(row) + std::string(61, ' ') + Letter(row));
    EXPECT_EQ(Attrs(v, 0, row, 9, 63), "\x07" + Repeat(61, 31) + "\x07");
  }
  EXPECT_EQ(v.RowText(0, 4), std::string(80, Letter(4)));
  EXPECT_EQ(v.RowText(0, 21), std::string(80, Letter(21)));
}

// A negative count moves rows down: with -2, row 4 receives row 2 and row 6 receives row 4,
// leaving rows 2 and 3 blank. A count of 0 blanks the whole rectangle.
TEST_F(BiosCallTest, ScrollDownAndBlank) {
  ScrollWindow(ui.m, 2, 1, 6, 80, -2, 0x1E);
  EXPECT_EQ(ui.video.RowText(0, 2), std::string(80, ' '));
  EXPECT_EQ(ui.video.RowText(0, 3), std::string(80, ' '));
  EXPECT_EQ(ui.video.RowText(0, 4), std::string(80, Letter(2)));
  EXPECT_EQ(ui.video.RowText(0, 6), std::string(80, Letter(4)));
  EXPECT_EQ(ui.video.RowAttrs(0, 2), Repeat(80, 0x1E));

  ScrollWindow(ui.m, 10, 1, 12, 5, 0, 0x70);
  for (int row = 10; row <= 12; ++row) {
    EXPECT_EQ(Text(ui.video, 0, row, 1, 6), std::string(5, ' ') + Letter(row));
    EXPECT_EQ(Attrs(ui.video, 0, row, 1, 5), Repeat(5, 0x70));
  }
}

// The sign picks the direction before the count is reduced, so -257 means down by 1. The three
// calls use separate bands of rows, so the letters of one are not disturbed by another.
TEST_F(BiosCallTest, LineCountIsTakenModulo256AndAttributeByItsLowByte) {
  ScrollWindow(ui.m, 1, 1, 10, 80, 258, 0x117);  // as 2 lines, attribute 0x17
  EXPECT_EQ(ui.video.RowText(0, 1), std::string(80, Letter(3)));
  EXPECT_EQ(ui.video.RowText(0, 9), std::string(80, ' '));
  EXPECT_EQ(ui.video.RowAttrs(0, 9), Repeat(80, 0x17));
  ScrollWindow(ui.m, 11, 1, 20, 80, -257, 7);  // down 1
  EXPECT_EQ(ui.video.RowText(0, 11), std::string(80, ' '));
  EXPECT_EQ(ui.video.RowText(0, 12), std::string(80, Letter(11)));
  ScrollWindow(ui.m, 21, 1, 25, 80, 256, 7);  // AL = 0: blanked
  EXPECT_EQ(ui.video.RowText(0, 21), std::string(80, ' '));
  EXPECT_EQ(ui.video.RowText(0, 25), std::string(80, ' '));
}

// The values start at -1 so that one left unwritten would show. The default window mode waits for
// no key, so both windows open at once and the visible page goes from 0 to 2.
TEST(GetVideoStateTest, ModeColumnsAndTheWindowDepth) {
  testing::UiMachine ui;
  std::int16_t mode = -1, columns = -1, page = -1;
  GetVideoState(ui.m, mode, columns, page);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(columns, 80);
  EXPECT_EQ(page, 0);
  WindowDef def;
  OpenWindow(ui.m, def, WindowLines{1, {"one"}}, "", "");
  OpenWindow(ui.m, def, WindowLines{1, {"two"}}, "", "");
  GetVideoState(ui.m, mode, columns, page);
  EXPECT_EQ(page, 2);
}

class MouseServicesTest : public ::testing::Test {
 protected:
  testing::UiMachine ui;
  // Refers into `ui` and so has to be declared after it, as members are initialised in the order
  // of declaration.
  MouseDriver& mouse = ui.console.mouse;
};

// Without a driver the registers come back as sent, so the 0 that MouseReset puts in AX becomes
// the answer.
TEST_F(MouseServicesTest, ResetGivesPresence) {
  std::int16_t present = 5;
  MouseReset(ui.m, present);
  EXPECT_EQ(present, -1);
  testing::UiMachine none(false);
  MouseReset(none.m, present);
  EXPECT_EQ(present, 0);
}

// The arguments are capped in place, then scaled in whole numbers: 150 becomes 100 and 100 * 5 / 2
// is 250, while 9 * 5 / 2 is cut to 22. The vertical factor is 8, so 40 gives 320.
TEST_F(MouseServicesTest, SpeedIsCappedAndScaled) {
  struct Case {
    std::int16_t h, v, cappedH, cappedV;
    int ratioX, ratioY;
  } cases[] = {
      {150, 40, 100, 40, 250, 320},
      {3, 1, 3, 1, 7, 8},
      {100, 101, 100, 100, 250, 800},
      {9, 9, 9, 9, 22, 72},
  };
  for (const Case& c : cases) {
    std::int16_t h = c.h, v = c.v;
    MouseSpeed(ui.m, h, v);
    EXPECT_EQ(h, c.cappedH);
    EXPECT_EQ(v, c.cappedV);
    EXPECT_EQ(mouse.mickeysPer8X(), c.ratioX) << c.h;
    EXPECT_EQ(mouse.mickeysPer8Y(), c.ratioY) << c.v;
  }
}

// Reading the buttons clears nothing, and the position stays the same through all four cases.
TEST_F(MouseServicesTest, ButtonsGiveTheStateNow) {
  struct Case {
    bool left, right;
    std::int16_t wantLeft, wantRight;
  } cases[] = {{false, false, 0, 0}, {true, false, -1, 0}, {false, true, 0, -1}, {true, true, -1, -1}};
  mouse.AddMotion(-80, 48);  // from (320, 100) to (240, 124): cell (240, 120)
  for (const Case& c : cases) {
    mouse.SetButtons(c.left, c.right);
    std::int16_t left = 9, right = 9, x = 0, y = 0;
    MouseButtons(ui.m, left, right, x, y);
    EXPECT_EQ(left, c.wantLeft);
    EXPECT_EQ(right, c.wantRight);
    EXPECT_EQ(x, 240);
    EXPECT_EQ(y, 120);
  }
}

// The menu loop depends on this: each reading gives only the motion since the one before.
TEST_F(MouseServicesTest, MotionRestartsAtEachCall) {
  mouse.AddMotion(7, -30);
  std::int16_t h = 0, v = 0;
  MouseMotion(ui.m, h, v);
  EXPECT_EQ(h, 7);
  EXPECT_EQ(v, -30);
  MouseMotion(ui.m, h, v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(v, 0);
}

// The left button goes down twice and up once, the right one only down. Presses and releases are
// counted apart for each button, and a query resets its own count, hence 2 and then 0.
TEST_F(MouseServicesTest, PressAndReleaseQueriesPerButton) {
  mouse.SetButtons(true, false);
  mouse.SetButtons(false, false);
  mouse.SetButtons(true, true);
  std::int16_t count = -1, x = -1, y = -1;
  MouseLeftPress(ui.m, count, x, y);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 96);
  MouseLeftPress(ui.m, count, x, y);
  EXPECT_EQ(count, 0);
  MouseRightPress(ui.m, count, x, y);
  EXPECT_EQ(count, 1);
  MouseLeftRelease(ui.m, count, x, y);
  EXPECT_EQ(count, 1);
  MouseRightRelease(ui.m, count, x, y);
  EXPECT_EQ(count, 0);
}

// The pointer starts outside the new limits and is pulled to their nearest edge, (200, 48). Motion
// far beyond the other corner then stops at the minimum of each axis.
TEST_F(MouseServicesTest, LimitsSetBothAxes) {
  MouseLimits(ui.m, 16, 8, 200, 48);
  EXPECT_EQ(mouse.pointerX(), 200);
  EXPECT_EQ(mouse.pointerY(), 48);
  mouse.AddMotion(-1000, -1000);
  EXPECT_EQ(mouse.pointerX(), 16);
  EXPECT_EQ(mouse.pointerY(), 8);
}

TEST_F(MouseServicesTest, ShowHideAndShape) {
  MouseShow(ui.m);
  EXPECT_TRUE(mouse.pointerShown());
  // Two hot spot bytes and two masks of 32 bytes make 66. Setting a shape must not change whether
  // the pointer is shown.
  MouseCursorShape(ui.m, std::string(66, '\x01'));
  EXPECT_TRUE(mouse.pointerShown());
  MouseHide(ui.m);
  EXPECT_FALSE(mouse.pointerShown());
}

// Motion and buttons are fed in but must not come out, because the services send zeros that return
// unchanged. The variables start at other values to prove they are written.
TEST(MouseServicesNoDriverTest, NoMotionAndNoButtonWithoutADriver) {
  testing::UiMachine ui(false);
  ui.console.mouse.AddMotion(50, 50);
  ui.console.mouse.SetButtons(true, true);
  std::int16_t h = 11, v = 12;
  MouseMotion(ui.m, h, v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(v, 0);
  std::int16_t left = 1, right = 1, x = 1, y = 1;
  MouseButtons(ui.m, left, right, x, y);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 0);
  // Registers come back as they went in: h and v keep their capped values.
  std::int16_t sh = 150, sv = 2;
  MouseSpeed(ui.m, sh, sv);
  EXPECT_EQ(sh, 100);
  EXPECT_EQ(sv, 2);
}

// Function 11 fills CX and DX and leaves the 77 in BX alone. Function 0 then overwrites both AX
// and BX, the latter with the number of buttons.
TEST(MouseCallTest, PassesTheFourRegistersBothWays) {
  testing::UiMachine ui;
  ui.console.mouse.AddMotion(-5, 21);
  std::int16_t ax = 11, bx = 77, cx = 0, dx = 0;
  MouseCall(ui.m, ax, bx, cx, dx);
  EXPECT_EQ(ax, 11);
  EXPECT_EQ(bx, 77);
  EXPECT_EQ(cx, -5);
  EXPECT_EQ(dx, 21);
  ax = 0;
  MouseCall(ui.m, ax, bx, cx, dx);
  EXPECT_EQ(ax, -1);
  EXPECT_EQ(bx, 2);
}

}  // namespace
}  // namespace k4
