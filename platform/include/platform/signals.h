// The signals that end a run (terminal hang-up, termination, interrupt,
// quit) held back while a step runs that must not stop half-way, such as
// the final write of the name file: a signal that comes meanwhile waits and
// takes effect, as it would have, once the hold ends. Nothing holds a kill
// -9 or a power cut; recovery at the next start covers those.
#pragma once

namespace k4 {

class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  bool held_ = false;  // whether this hold blocked them (an outer one may have)
  unsigned long saved_[16] = {};  // the signal mask found, as the host keeps it
};

}  // namespace k4
