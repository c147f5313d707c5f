/*
 * Tests MouseDriver by feeding it raw motion, buttons and wheel steps, then asking for the result
 * through numbered functions in a register set. Motion goes two ways: into counters that function
 * 11 reads and clears, and into a pointer scaled by the mickey ratio and held inside the limits.
 * Functions 3, 5 and 6 give positions rounded down to a multiple of 8, while pointerX and pointerY
 * show the exact pixel. Queries change state, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include "platform/input.h"

namespace k4 {
namespace {

// Narrows the arguments to 16-bit registers and hands back what the driver left in them. The
// driver keeps its state between calls, so even a call whose result is dropped has an effect.
MouseRegisters Call(MouseDriver& mouse, int ax, int bx = 0, int cx = 0, int dx = 0) {
  MouseRegisters r{static_cast<std::int16_t>(ax), static_cast<std::int16_t>(bx),
                   static_cast<std::int16_t>(cx), static_cast<std::int16_t>(dx)};
  mouse.Call(r);
  return r;
}

TEST(MouseDriverTest, WithoutADriverRegistersComeBackAsTheyWentIn) {
  MouseDriver mouse(false);
  // Input comes first, so that a driver wrongly counting it would show up in the queries below.
  mouse.AddMotion(40, 40);
  mouse.SetButtons(true, true);
  const MouseRegisters reset = Call(mouse, 0, 5, 6, 7);
  EXPECT_EQ(reset.ax, 0);
  EXPECT_EQ(reset.bx, 5);
  for (int function : {1, 2, 3, 5, 6, 7, 8, 9, 11, 15}) {
    const MouseRegisters r = Call(mouse, function, 0, 0, 0);
    EXPECT_EQ(r.ax, function);
    EXPECT_EQ(r.bx, 0) << function;
    EXPECT_EQ(r.cx, 0) << function;
    EXPECT_EQ(r.dx, 0) << function;
  }
}

TEST(MouseDriverTest, ResetReportsTwoButtonsAndClearsTheCounters) {
  MouseDriver mouse(true);
  // Motion, a press, a release and a new ratio move the state off its defaults, so the checks
  // after the reset prove something: the pointer, for one, goes to (344, 116) here and must return
  // to (320, 100).
  mouse.AddMotion(24, 32);
  mouse.SetButtons(true, false);
  mouse.SetButtons(false, false);
  Call(mouse, 15, 0, 16, 16);
  const MouseRegisters r = Call(mouse, 0);
  EXPECT_EQ(r.ax, -1);
  EXPECT_EQ(r.bx, 2);
  const MouseRegisters motion = Call(mouse, 11);
  EXPECT_EQ(motion.cx, 0);
  EXPECT_EQ(motion.dx, 0);
  EXPECT_EQ(Call(mouse, 5, 0).bx, 0);
  EXPECT_EQ(Call(mouse, 6, 0).bx, 0);
  EXPECT_EQ(mouse.pointerX(), 320);
  EXPECT_EQ(mouse.pointerY(), 100);
  EXPECT_EQ(mouse.mickeysPer8X(), 8);
  EXPECT_EQ(mouse.mickeysPer8Y(), 16);
  EXPECT_FALSE(mouse.pointerShown());
}

TEST(MouseDriverTest, MotionCountersRunSinceTheLastQuery) {
  MouseDriver mouse(true);
  mouse.AddMotion(5, -3);
  mouse.AddMotion(3, 40);
  MouseRegisters r = Call(mouse, 11);
  EXPECT_EQ(r.cx, 8);
  EXPECT_EQ(r.dx, 37);
  // The query above emptied the counters, so a second one without motion gives 0.
  r = Call(mouse, 11);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.dx, 0);
  mouse.AddMotion(-20, -18);
  r = Call(mouse, 11);
  EXPECT_EQ(r.cx, -20);
  EXPECT_EQ(r.dx, -18);
}

TEST(MouseDriverTest, PointerMovesByMickeysTimesEightOverTheRatio) {
  MouseDriver mouse(true);
  // Defaults: 8 mickeys per 8 pixels across, 16 down: one text cell is 8
  // mickeys across and 16 down.
  mouse.AddMotion(8, 16);
  MouseRegisters r = Call(mouse, 3);
  EXPECT_EQ(mouse.pointerX(), 328);
  EXPECT_EQ(mouse.pointerY(), 108);
  EXPECT_EQ(r.cx, 328);
  EXPECT_EQ(r.dx, 104);  // positions are given on cell boundaries
  // Fractions add up: sixteen single vertical mickeys make 8 pixels.
  for (int i = 0; i < 15; ++i) mouse.AddMotion(0, 1);
  // Fifteen mickeys are 7.5 pixels, of which 7 show; the half is kept and the sixteenth mickey
  // completes the eighth pixel.
  EXPECT_EQ(mouse.pointerY(), 115);
  mouse.AddMotion(0, 1);
  EXPECT_EQ(mouse.pointerY(), 116);
  EXPECT_EQ(Call(mouse, 3).dx, 112);

  // With 32 mickeys across and 4 down per 8 pixels, a motion of (32, 4) is 8 pixels each way.
  Call(mouse, 15, 0, 32, 4);
  mouse.AddMotion(32, 4);
  EXPECT_EQ(mouse.pointerX(), 336);
  EXPECT_EQ(mouse.pointerY(), 124);
}

TEST(MouseDriverTest, LimitsConfineThePointer) {
  MouseDriver mouse(true);
  Call(mouse, 7, 0, 400, 100);  // given the wrong way round: still 100..400
  Call(mouse, 8, 0, 0, 50);
  EXPECT_EQ(mouse.pointerX(), 320);
  // Setting a limit moves the pointer at once: Y was 100 and is pulled to 50 without any motion.
  EXPECT_EQ(mouse.pointerY(), 50);
  mouse.AddMotion(1000, -1000);
  EXPECT_EQ(mouse.pointerX(), 400);
  EXPECT_EQ(mouse.pointerY(), 0);
  mouse.AddMotion(-4000, 0);
  EXPECT_EQ(mouse.pointerX(), 100);
  // The counters still see all the motion.
  const MouseRegisters r = Call(mouse, 11);
  // 1000 - 4000 = -3000, although the pointer itself travelled only from 400 to 100.
  EXPECT_EQ(r.cx, -3000);
  EXPECT_EQ(r.dx, -1000);
}

TEST(MouseDriverTest, ButtonStateAndPressAndReleaseCounts) {
  MouseDriver mouse(true);
  mouse.AddMotion(16, 32);  // to (336, 116)
  mouse.SetButtons(true, false);
  // Bit 0 is the left button and bit 1 the right, so both together read 3.
  EXPECT_EQ(Call(mouse, 3).bx, 1);
  mouse.SetButtons(true, true);
  EXPECT_EQ(Call(mouse, 3).bx, 3);
  mouse.AddMotion(-16, 0);  // to (320, 116)
  mouse.SetButtons(false, true);
  mouse.SetButtons(true, true);
  mouse.SetButtons(true, true);  // no change, no count
  EXPECT_EQ(Call(mouse, 3).bx, 3);

  // The left button went down twice, at X 336 and then at 320; the position given is that of the
  // last press, with Y 116 rounded down to 112.
  MouseRegisters left = Call(mouse, 5, 0);
  EXPECT_EQ(left.ax, 3);  // the present button state
  EXPECT_EQ(left.bx, 2);
  EXPECT_EQ(left.cx, 320);
  EXPECT_EQ(left.dx, 112);
  EXPECT_EQ(Call(mouse, 5, 0).bx, 0);  // counted since the last query

  MouseRegisters right = Call(mouse, 5, 1);
  EXPECT_EQ(right.bx, 1);
  // The right button's press keeps its own place, from before the pointer moved back to 320.
  EXPECT_EQ(right.cx, 336);
  MouseRegisters leftUp = Call(mouse, 6, 0);
  EXPECT_EQ(leftUp.bx, 1);
  EXPECT_EQ(leftUp.cx, 320);
  EXPECT_EQ(Call(mouse, 6, 1).bx, 0);
}

TEST(MouseDriverTest, ShowAndHideKeepACounter) {
  MouseDriver mouse(true);
  EXPECT_FALSE(mouse.pointerShown());
  Call(mouse, 1);
  EXPECT_TRUE(mouse.pointerShown());
  Call(mouse, 1);  // never above "shown"
  Call(mouse, 2);
  // One hide is enough after two shows, because the second show added nothing.
  EXPECT_FALSE(mouse.pointerShown());
  Call(mouse, 2);
  // Hides do add up: two of them need two shows, so after this one the pointer is still hidden.
  Call(mouse, 1);
  EXPECT_FALSE(mouse.pointerShown());
  Call(mouse, 1);
  EXPECT_TRUE(mouse.pointerShown());
}

TEST(MouseDriverTest, SpeedBelowOneMickeyIsTakenAsOne) {
  MouseDriver mouse(true);
  // Both 0 and -5 become 1, which also keeps the ratio usable as a divisor; one mickey then moves
  // 8 pixels.
  Call(mouse, 15, 0, 0, -5);
  EXPECT_EQ(mouse.mickeysPer8X(), 1);
  EXPECT_EQ(mouse.mickeysPer8Y(), 1);
  mouse.AddMotion(1, 1);
  EXPECT_EQ(mouse.pointerX(), 328);
}

// The wheel is counted for our own screens only: none of the DOS services
// reports it, so the programs see a mouse without one.
TEST(MouseDriverTest, TheWheelIsCountedApartFromTheServices) {
  MouseDriver mouse(true);
  Call(mouse, 0);
  mouse.AddWheel(1);
  mouse.AddWheel(1);
  mouse.AddWheel(-3);
  for (int function : {3, 5, 6, 11}) {
    const MouseRegisters r = Call(mouse, function, 0);
    EXPECT_EQ(r.bx, 0) << function;
  }
  // 1 + 1 - 3 = -1, and taking the sum clears it.
  EXPECT_EQ(mouse.TakeWheel(), -1);
  EXPECT_EQ(mouse.TakeWheel(), 0);

  MouseDriver none(false);
  none.AddWheel(2);
  EXPECT_EQ(none.TakeWheel(), 0);
}

// The terminal's cell is kept beside the driver's own pointer, which it
// never moves.
TEST(MouseDriverTest, TheTerminalsCellLeavesTheDriversPointerAlone) {
  MouseDriver mouse(true);
  Call(mouse, 0);
  EXPECT_EQ(mouse.terminalRow(), 0);
  mouse.SetTerminalCell(20, 70);
  EXPECT_EQ(mouse.terminalRow(), 20);
  EXPECT_EQ(mouse.terminalCol(), 70);
  const MouseRegisters at = Call(mouse, 3);
  EXPECT_EQ(at.cx, 320);
  // The pointer is still at Y 100, reported as 96, the multiple of 8 below it.
  EXPECT_EQ(at.dx, 96);
  MouseDriver none(false);
  // Without a driver the cell is not stored, and the row stays 0.
  none.SetTerminalCell(3, 4);
  EXPECT_EQ(none.terminalRow(), 0);
}

}  // namespace
}  // namespace k4
