// The console in memory, for tests: a keyboard that plays a script of keys
// and mouse events, a speaker that records what it was asked to sound, and
// a bundle of adapter, keyboard, mouse and speaker that gives a Machine.
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/input.h"
#include "platform/machine.h"
#include "platform/video.h"

namespace k4 {

// Thrown when the program waits for input after the script has run out: a
// test that forgot a key fails with this instead of hanging. Not a
// ProgramEnd, so no program code takes it for an ordinary end.
class ScriptExhausted : public std::logic_error {
 public:
  explicit ScriptExhausted(std::size_t consumed);
};

// Plays its script in order. PollKey first hands every mouse event at the
// front of the script to the mouse driver, then returns the key that follows
// (removing it), or 0 when the script is empty or an idle step follows (the
// idle step is used up: one poll that finds nothing). So mouse events
// scripted before a key reach the driver in the same poll as the key.
// WaitForInput returns at once while any of the script is left and throws
// ScriptExhausted when none is.
class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(MouseDriver& mouse) : mouse_(mouse) {}

  // Script building; each returns *this so steps can be chained.
  ScriptedKeyboard& Key(int code);
  ScriptedKeyboard& Keys(std::initializer_list<int> codes);
  ScriptedKeyboard& Type(std::string_view text);  // each byte as its code
  ScriptedKeyboard& Motion(int dxMickeys, int dyMickeys);
  ScriptedKeyboard& Buttons(bool left, bool right);
  ScriptedKeyboard& Wheel(int steps);
  ScriptedKeyboard& Idle(int polls = 1);

  int PollKey() override;
  void WaitForInput() override;

  std::size_t remaining() const { return script_.size(); }
  int polls() const { return polls_; }
  int waits() const { return waits_; }

 private:
  struct Step {
    enum Kind { kKey, kMotion, kButtons, kWheel, kIdle } kind;
    int a = 0, b = 0;
  };
  MouseDriver& mouse_;
  std::deque<Step> script_;
  std::size_t consumed_ = 0;
  int polls_ = 0, waits_ = 0;
};

class RecordingSpeaker : public Speaker {
 public:
  void Tone(int hertz, int milliseconds) override { tones_.emplace_back(hertz, milliseconds); }
  void Beep() override { ++beeps_; }
  const std::vector<std::pair<int, int>>& tones() const { return tones_; }
  int beeps() const { return beeps_; }
  void Clear() {
    tones_.clear();
    beeps_ = 0;
  }

 private:
  std::vector<std::pair<int, int>> tones_;
  int beeps_ = 0;
};

// Everything but the files, in memory. The Machine it gives refers to the
// members, so a TestConsole stays where it was made.
struct TestConsole {
  explicit TestConsole(bool mouseInstalled = true) : mouse(mouseInstalled) {}
  // With an adapter of rows by columns (VideoAdapter(rows, columns)).
  TestConsole(int rows, int columns, bool mouseInstalled = true) : video(rows, columns), mouse(mouseInstalled) {}
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  Machine MachineFor(FileServices& files, std::string commandTail = "") {
    return Machine{files, video, keyboard, mouse, speaker, std::move(commandTail)};
  }

  VideoAdapter video;
  MouseDriver mouse;
  ScriptedKeyboard keyboard{mouse};
  RecordingSpeaker speaker;
};

}  // namespace k4
