// Escape sequences put together across the gaps of a slow link.
#include "platform/term_input.h"

#include <utility>

#include "platform/input.h"

namespace k4 {

namespace {

constexpr char32_t kEscByte = 0x1B;

}  // namespace

TermInputAssembler::TermInputAssembler(TermKeyDecoder decoder, std::chrono::milliseconds escapeDelay)
    : decoder_(std::move(decoder)), delay_(escapeDelay) {}

void TermInputAssembler::ExpireBy(Clock::time_point at) {
  if (!held_.empty() && at - last_ >= delay_) EndHeld();
}

void TermInputAssembler::EndHeld() {
  // ESC alone is the Esc key; ESC and one more byte is Alt with that key
  // (ESC [ and ESC O too, when nothing followed them); a longer fragment
  // is no key at all.
  if (held_.size() == 1) {
    Key(keys::kEsc);
  } else if (held_.size() == 2) {
    if (const std::optional<int> key = decoder_.FromSequence(held_)) Key(*key);
  }
  held_.clear();
}

void TermInputAssembler::TakeCharacter(char32_t c, Clock::time_point at) {
  ExpireBy(at);
  if (held_.empty()) {
    if (c == kEscByte) {
      held_ = "\x1b";
      last_ = at;
    } else {
      Key(decoder_.FromCharacter(c));
    }
    return;
  }
  if (c >= 0x80) {
    // No sequence goes on with a character beyond ASCII: after a lone ESC
    // it is Alt with that character's key, which the PC lacks.
    if (held_.size() == 1) {
      held_.clear();
      Key(AltKeyCode(c));
      return;
    }
    held_.clear();
    Key(decoder_.FromCharacter(c));
    return;
  }
  if (c == kEscByte) {
    // Esc Esc: the first one was a key. A fragment before an ESC is
    // dropped; either way a new sequence may begin here.
    if (held_.size() == 1) Key(keys::kEsc);
    held_ = "\x1b";
    last_ = at;
    return;
  }
  held_ += static_cast<char>(c);
  last_ = at;
  switch (ScanEscape(held_)) {
    case EscapeScan::kIncomplete:
      return;
    case EscapeScan::kComplete: {
      const std::string sequence = std::move(held_);
      held_.clear();
      if (const std::optional<MouseReport> report = ParseMouseReport(sequence)) {
        events_.push_back({0, report});
      } else if (const std::optional<int> key = decoder_.FromSequence(sequence)) {
        Key(*key);
      }
      return;
    }
    case EscapeScan::kBroken:
      // A control character cannot go on a sequence: what came before it
      // ends as it stands, and the character is a key of its own.
      held_.pop_back();
      EndHeld();
      Key(decoder_.FromCharacter(c));
      return;
  }
}

void TermInputAssembler::TakeCursesKey(int code, Clock::time_point at) {
  ExpireBy(at);
  const std::optional<int> key = decoder_.FromCursesKey(code);
  if (!key) return;  // no key (a resize): whatever is held goes on waiting
  if (held_.size() == 1) {
    // ESC just before a key that ncurses decoded: Alt with that key, as
    // some terminals send it, for which the PC has no code here.
    held_.clear();
    Key(keys::kUnmapped);
    return;
  }
  held_.clear();  // a fragment that the key broke off
  Key(*key);
}

void TermInputAssembler::TakeQuiet(Clock::time_point now) { ExpireBy(now); }

std::optional<TermInputAssembler::Clock::time_point> TermInputAssembler::deadline() const {
  if (held_.empty()) return std::nullopt;
  return last_ + delay_;
}

std::vector<TermEvent> TermInputAssembler::TakeEvents() {
  std::vector<TermEvent> out;
  out.swap(events_);
  return out;
}

}  // namespace k4
