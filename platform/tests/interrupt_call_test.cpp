/*
 * Raises interrupts through InterruptCall with hand-filled registers and reads the answer from the
 * registers or from the console's in-memory screen. The function number goes in AH, and the other
 * register halves carry values of their own. Window corners in CX and DX count from 0, while the
 * adapter's rows and columns count from 1. The mouse tests feed motion to the console's mouse and
 * read it back through interrupt 0x33.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/machine.h"
#include "platform/memory_console.h"
#include "platform/memory_files.h"

namespace k4 {
namespace {

// The machine is declared last because MachineFor needs the files and the console built before it;
// it is also destroyed before them.
class InterruptCallTest : public ::testing::Test {
 protected:
  std::unique_ptr<MemoryFileServices> files = MakeMemoryFileServices();
  TestConsole console;
  Machine machine = console.MachineFor(*files);
};

TEST_F(InterruptCallTest, VideoStateGivesModeColumnsAndShownPage) {
  RegisterSet regs;
  regs.ax = 0x0F00;
  regs.bx = 0x1234;
  InterruptCall(machine, 0x10, regs);
  // 0x5003 is AH = 0x50, 80 columns, and AL = 3, the mode.
  EXPECT_EQ(regs.ax, 0x5003);
  EXPECT_EQ(regs.bx, 0x0034);  // BH = page 0, BL kept

  console.video.SetVisiblePage(5);
  console.video.SetActivePage(2);
  regs.ax = 0x0F00;
  InterruptCall(machine, 0x10, regs);
  EXPECT_EQ(regs.bx >> 8, 5);  // the page shown, not the page written to
}

// AH is the adapter's width, as far as one byte can tell it.
TEST(InterruptCallVideoStateTest, ColumnsAreTheAdapterWidth) {
  // 300 doesn't fit in AH and has to stop at 255; cutting off the high bits would give 44.
  for (auto [columns, ah] : {std::pair{80, 80}, std::pair{100, 100}, std::pair{132, 132}, std::pair{255, 255},
                             std::pair{300, 255}}) {
    std::unique_ptr<MemoryFileServices> files = MakeMemoryFileServices();
    TestConsole console(30, columns);
    Machine machine = console.MachineFor(*files);
    RegisterSet regs;
    regs.ax = 0x0F00;
    InterruptCall(machine, 0x10, regs);
    EXPECT_EQ(regs.ax >> 8, ah) << columns;
    EXPECT_EQ(regs.ax & 0xFF, 3) << columns;
  }
}

TEST_F(InterruptCallTest, ScrollFunctionsWorkOnTheActivePage) {
  VideoAdapter& video = console.video;
  video.SetActivePage(1);
  for (int row = 1; row <= 4; ++row) {
    video.SetCursor(row, 1);
    video.Print(std::string(4, static_cast<char>('A' + row - 1)));
  }
  // The window covers columns 1 to 3 only, so column 4 keeps its letters and row 1 goes from AAAA
  // to BBBA.
  RegisterSet up;
  up.ax = 0x0601;     // up one line
  up.bx = 0x1E00;     // freed rows in 14 on 1
  up.cx = 0x0000;     // top 1, left 1
  up.dx = 0x0302;     // bottom 4, right 3
  InterruptCall(machine, 0x10, up);
  EXPECT_EQ(video.RowText(1, 1).substr(0, 4), "BBBA");
  EXPECT_EQ(video.RowText(1, 3).substr(0, 4), "DDDC");
  EXPECT_EQ(video.RowText(1, 4).substr(0, 4), "   D");
  EXPECT_EQ(video.At(1, 4, 1).attr, 0x1E);
  EXPECT_EQ(video.RowText(0, 1).substr(0, 4), "    ");

  // Two lines down over all four columns takes BBBA from row 1 to row 3. BX is left at its
  // default, so the freed rows get attribute 0.
  RegisterSet down;
  down.ax = 0x0702;
  down.cx = 0x0000;
  down.dx = 0x0303;
  InterruptCall(machine, 0x10, down);
  EXPECT_EQ(video.RowText(1, 1).substr(0, 4), "    ");
  EXPECT_EQ(video.RowText(1, 3).substr(0, 4), "BBBA");
  EXPECT_EQ(video.At(1, 1, 1).attr, 0x00);

  // A count of 0 in AL blanks the whole window. 0x184F is row 24, column 79 counted from 0, the
  // last cell of 80 by 25.
  RegisterSet blank;
  blank.ax = 0x0700;
  blank.bx = 0x7000;
  blank.cx = 0x0000;
  blank.dx = 0x184F;
  InterruptCall(machine, 0x10, blank);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(video.RowAttrs(1, row), std::string(80, '\x70'));
}

TEST_F(InterruptCallTest, OtherInterruptsAndFunctionsLeaveRegistersAlone) {
  for (auto [interrupt, ax] : {std::pair{0x10, 0x0200}, std::pair{0x10, 0x0E41}, std::pair{0x21, 0x0F00},
                               std::pair{0x16, 0x0000}}) {
    RegisterSet regs{static_cast<std::uint16_t>(ax), 1, 2, 3, 4, 5, 6, 7};
    InterruptCall(machine, interrupt, regs);
    EXPECT_EQ(regs.ax, ax);
    EXPECT_EQ(regs.bx, 1);
    EXPECT_EQ(regs.dx, 3);
    EXPECT_EQ(regs.flags, 7);
  }
  // Function 0x0E with 0x41 in AL would have left an A here had it been carried out.
  EXPECT_EQ(console.video.RowText(0, 1), std::string(80, ' '));
}

TEST_F(InterruptCallTest, MouseInterruptReachesTheDriver) {
  RegisterSet reset;
  InterruptCall(machine, 0x33, reset);
  EXPECT_EQ(reset.ax, 0xFFFF);
  EXPECT_EQ(reset.bx, 2);
  console.mouse.AddMotion(-3, 17);
  RegisterSet motion;
  motion.ax = 11;
  InterruptCall(machine, 0x33, motion);
  // The register is unsigned, so -3 arrives as 0xFFFD and needs the cast.
  EXPECT_EQ(static_cast<std::int16_t>(motion.cx), -3);
  EXPECT_EQ(motion.dx, 17);
}

TEST(InterruptCallNoMouseTest, ResetWithoutDriverGivesZero) {
  auto files = MakeMemoryFileServices();
  TestConsole console(false);
  Machine machine = console.MachineFor(*files);
  RegisterSet reset;
  reset.bx = 9;
  InterruptCall(machine, 0x33, reset);
  EXPECT_EQ(reset.ax, 0);
  // BX keeps its 9, where a present driver puts the button count.
  EXPECT_EQ(reset.bx, 9);
}

}  // namespace
}  // namespace k4
