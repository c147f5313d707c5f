// Keys and mouse reports put together from what a terminal delivers, with
// the time each part came. Over a slow link the bytes of one escape
// sequence can arrive apart; a sequence whose next byte comes within the
// escape delay of the last is still one key, while an Esc that nothing
// follows within the delay is the Esc key. Pure logic: the terminal
// backend feeds it what ncursesw reads and the clock, and tests feed it
// bytes and times.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/termkeys.h"

namespace k4 {

// One thing the program is to see: a key code, or a mouse report.
struct TermEvent {
  int key = 0;  // 0 for a mouse report
  std::optional<MouseReport> mouse;
  bool operator==(const TermEvent&) const = default;
};

class TermInputAssembler {
 public:
  using Clock = std::chrono::steady_clock;

  TermInputAssembler(TermKeyDecoder decoder, std::chrono::milliseconds escapeDelay);

  // A character as ncurses read it (no key decoded), arriving at `at`.
  void TakeCharacter(char32_t c, Clock::time_point at);
  // A key ncurses decoded itself (KEY_CODE_YES).
  void TakeCursesKey(int code, Clock::time_point at);
  // Nothing more has come by `now`: a sequence that has waited out the
  // delay is ended as it stands.
  void TakeQuiet(Clock::time_point now);

  // When a held sequence is ended for want of more; none when none is held.
  std::optional<Clock::time_point> deadline() const;
  // The events made so far, oldest first; taking them empties the list.
  std::vector<TermEvent> TakeEvents();

 private:
  void Key(int code) { events_.push_back({code, std::nullopt}); }
  // Ends the held sequence when its time has run out by `at`.
  void ExpireBy(Clock::time_point at);
  // The held sequence ended with nothing more to come.
  void EndHeld();

  TermKeyDecoder decoder_;
  std::chrono::milliseconds delay_;
  std::string held_;  // the escape sequence so far; empty when none
  Clock::time_point last_{};
  std::vector<TermEvent> events_;
};

}  // namespace k4
