// The colours of the name programs' screens, foreground then background, as
// every screen of theirs (and of the tool's review) draws in them.
#pragma once

#include "platform/machine.h"

namespace k4 {

struct Colours {
  int fg, bg;
};
constexpr Colours kPlainColours{7, 0};
constexpr Colours kNormalColours{7, 1};
constexpr Colours kHighlightColours{14, 4};
constexpr Colours kPopupFrameColours{14, 0};
constexpr int kBlink = 16;

inline void SetColours(Machine& m, Colours c) { m.video.SetColours(c.fg, c.bg); }

}  // namespace k4
