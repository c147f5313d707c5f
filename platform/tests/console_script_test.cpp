/*
 * Runs scripted console parts without a terminal and checks what a program would see through them.
 * Keys, mouse events and idle steps are queued in one script; PollKey moves along it, passing
 * mouse events to the MouseDriver, until it meets a key, an idle step or the end. The tests
 * therefore mix polls with direct driver calls, to see at which poll an event arrives. The
 * recording speaker and the wiring of a Machine are checked too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "platform/fatal.h"
#include "platform/memory_console.h"
#include "platform/memory_files.h"

namespace k4 {
namespace {

// Only ax is set before the call; the driver answers in the same registers, so a test reads
// whichever field it needs.
MouseRegisters Query(MouseDriver& mouse, int function) {
  MouseRegisters r;
  r.ax = static_cast<std::int16_t>(function);
  mouse.Call(r);
  return r;
}

TEST(ScriptedKeyboardTest, KeysComeInOrderWithMouseEventsAppliedOnTheWay) {
  MouseDriver mouse(true);
  ScriptedKeyboard keyboard(mouse);
  keyboard.Key('a').Motion(0, 9).Buttons(true, false).Key(keys::kDown).Type("xy");
  EXPECT_EQ(keyboard.PollKey(), 'a');
  EXPECT_EQ(Query(mouse, 11).dx, 0);  // not yet: the motion follows the key
  EXPECT_EQ(keyboard.PollKey(), keys::kDown);
  EXPECT_EQ(Query(mouse, 11).dx, 9);
  EXPECT_EQ(Query(mouse, 3).bx, 1);
  EXPECT_EQ(keyboard.PollKey(), 'x');
  EXPECT_EQ(keyboard.PollKey(), 'y');
  EXPECT_EQ(keyboard.remaining(), 0u);
  EXPECT_EQ(keyboard.PollKey(), 0);
  EXPECT_EQ(keyboard.polls(), 5);
}

// Idle(2) makes two polls answer 0: the first applies the motion before it, the second applies
// nothing, and the third applies the buttons and gives Enter.
TEST(ScriptedKeyboardTest, MouseEventsAloneAndIdleStepsGiveNoKey) {
  MouseDriver mouse(true);
  ScriptedKeyboard keyboard(mouse);
  keyboard.Motion(4, 0).Idle(2).Buttons(false, true).Key(keys::kEnter);
  EXPECT_EQ(keyboard.PollKey(), 0);
  EXPECT_EQ(Query(mouse, 11).cx, 4);
  EXPECT_EQ(keyboard.PollKey(), 0);
  EXPECT_EQ(Query(mouse, 3).bx, 0);
  EXPECT_EQ(keyboard.PollKey(), keys::kEnter);
  EXPECT_EQ(Query(mouse, 3).bx, 2);
}

// Where char is signed, 0x82 widened directly would be -126; the key code has to be 130.
TEST(ScriptedKeyboardTest, TypedBytesAboveTheAsciiRangeArePositiveCodes) {
  MouseDriver mouse(false);
  ScriptedKeyboard keyboard(mouse);
  keyboard.Type("\x82\xE1");
  EXPECT_EQ(keyboard.PollKey(), 0x82);
  EXPECT_EQ(keyboard.PollKey(), 0xE1);
}

// A wait with a key still queued returns and leaves the key; the failing wait is counted too,
// hence 2. As ScriptExhausted is no ProgramEnd, a handler for a program's end cannot swallow it.
TEST(ScriptedKeyboardTest, WaitingAfterTheScriptRanOutFailsClearly) {
  static_assert(!std::is_base_of_v<ProgramEnd, ScriptExhausted>);
  MouseDriver mouse(true);
  ScriptedKeyboard keyboard(mouse);
  keyboard.Key('q');
  EXPECT_NO_THROW(keyboard.WaitForInput());
  EXPECT_EQ(keyboard.PollKey(), 'q');
  try {
    keyboard.WaitForInput();
    FAIL() << "no ScriptExhausted";
  } catch (const ScriptExhausted& e) {
    EXPECT_NE(std::string(e.what()).find("scripted keys ran out while the program waited"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(keyboard.waits(), 2);
}

TEST(RecordingSpeakerTest, RecordsTonesAndBeeps) {
  RecordingSpeaker speaker;
  speaker.Tone(999, 55);
  speaker.Beep();
  speaker.Tone(440, 100);
  ASSERT_EQ(speaker.tones().size(), 2u);
  EXPECT_EQ(speaker.tones()[0], std::make_pair(999, 55));
  EXPECT_EQ(speaker.tones()[1], std::make_pair(440, 100));
  EXPECT_EQ(speaker.beeps(), 1);
  speaker.Clear();
  EXPECT_TRUE(speaker.tones().empty());
  EXPECT_EQ(speaker.beeps(), 0);
}

TEST(TestConsoleTest, MachineRefersToTheConsoleParts) {
  auto files = MakeMemoryFileServices();
  TestConsole console;
  Machine machine = console.MachineFor(*files, "C:\\TVR\\");
  EXPECT_EQ(&machine.video, &console.video);
  EXPECT_EQ(&machine.keyboard, &console.keyboard);
  EXPECT_EQ(&machine.mouse, &console.mouse);
  EXPECT_EQ(&machine.speaker, &console.speaker);
  EXPECT_EQ(&machine.files, files.get());
  EXPECT_EQ(machine.commandTail, "C:\\TVR\\");
  EXPECT_TRUE(console.mouse.installed());
  // Mouse events in the keyboard's script reach this console's driver.
  console.keyboard.Motion(0, 5);
  machine.keyboard.PollKey();
  EXPECT_EQ(Query(console.mouse, 11).dx, 5);
  EXPECT_FALSE(TestConsole(false).mouse.installed());
}

}  // namespace
}  // namespace k4
