// The scripted keyboard of the in-memory console.
#include "platform/memory_console.h"

namespace k4 {

// The count covers mouse and idle steps as well as keys: Type("ab") and then Idle(2) give 4.
ScriptExhausted::ScriptExhausted(std::size_t consumed)
    : std::logic_error("the scripted keys ran out while the program waited for input (after " +
                       std::to_string(consumed) + " scripted steps)") {}

ScriptedKeyboard& ScriptedKeyboard::Key(int code) {
  script_.push_back({Step::kKey, code, 0});
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::Keys(std::initializer_list<int> codes) {
  for (int code : codes) Key(code);
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::Type(std::string_view text) {
  // Through unsigned char, byte 0x84 stays 132; a signed char would make it -124, in the range of
  // extended key codes.
  for (char c : text) Key(static_cast<unsigned char>(c));
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::Motion(int dxMickeys, int dyMickeys) {
  script_.push_back({Step::kMotion, dxMickeys, dyMickeys});
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::Wheel(int steps) {
  script_.push_back({Step::kWheel, steps, 0});
  return *this;
}

// Sets the state of both buttons, so a click takes two steps: Buttons(true, false), then
// Buttons(false, false).
ScriptedKeyboard& ScriptedKeyboard::Buttons(bool left, bool right) {
  script_.push_back({Step::kButtons, left ? 1 : 0, right ? 1 : 0});
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::Idle(int polls) {
  for (int i = 0; i < polls; ++i) script_.push_back({Step::kIdle, 0, 0});
  return *this;
}

// Mouse steps take effect on the way to the next key or idle step, so Motion before Key moves the
// mouse before that key is returned.
int ScriptedKeyboard::PollKey() {
  ++polls_;
  while (!script_.empty()) {
    const Step step = script_.front();
    script_.pop_front();
    ++consumed_;
    switch (step.kind) {
      case Step::kKey:
        return step.a;
      case Step::kIdle:
        return 0;
      case Step::kMotion:
        mouse_.AddMotion(step.a, step.b);
        break;
      case Step::kButtons:
        mouse_.SetButtons(step.a != 0, step.b != 0);
        break;
      case Step::kWheel:
        mouse_.AddWheel(step.a);
        break;
    }
  }
  return 0;
}

void ScriptedKeyboard::WaitForInput() {
  ++waits_;
  // Takes no step itself. With only mouse steps left it returns, the next poll uses them up and
  // gives 0, and the wait after that throws.
  if (script_.empty()) throw ScriptExhausted(consumed_);
}

}  // namespace k4
