// The adapter's 16 colours on a terminal.
#include "platform/termkeys.h"

namespace k4 {

int AnsiColour(int dosColour) {
  const int c = dosColour & 15;
  // Bits blue 1, green 2, red 4 on the PC; red 1, green 2, blue 4 in ANSI.
  return (c & 8) | ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2);
}

TermColour TermColourFor(std::uint8_t attr, int terminalColours) {
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 7;
  TermColour t;
  t.blink = (attr & 0x80) != 0;
  if (terminalColours >= 16) {
    t.fg = AnsiColour(fg);
    t.bg = AnsiColour(bg);
  } else if (terminalColours >= 8) {
    // The bright half is the dark colour drawn bold, as the Linux console
    // shows it.
    t.fg = AnsiColour(fg & 7);
    t.bg = AnsiColour(bg);
    t.bold = fg >= 8;
  } else {
    t.bold = fg >= 8;
    t.reverse = bg != 0;
  }
  return t;
}

}  // namespace k4
