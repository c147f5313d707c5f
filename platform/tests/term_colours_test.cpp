// The adapter's colours on 16-, 8- and no-colour terminals.
#include <cstdint>

#include <gtest/gtest.h>

#include "platform/termkeys.h"

namespace k4 {
namespace {

TEST(TermColours, DosToAnsiSwapsRedAndBlue) {
  // DOS: black blue green cyan red magenta brown white, then the bright ones.
  // ANSI: black red green yellow blue magenta cyan white.
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int dos = 0; dos < 16; ++dos) EXPECT_EQ(AnsiColour(dos), ansi[dos]) << "DOS colour " << dos;
}

TEST(TermColours, AttributesOnEachKindOfTerminal) {
  struct Case {
    std::uint8_t attr;
    int colours;
    TermColour want;
    const char* what;
  };
  const Case cases[] = {
      {0x07, 256, {7, 0, false, false, false}, "plain 7 on 0"},
      {0x17, 256, {7, 4, false, false, false}, "normal 7 on 1: white on ANSI blue"},
      {0x4E, 16, {11, 1, false, false, false}, "highlight 14 on 4: bright yellow on red"},
      {0x9E, 16, {11, 4, false, true, false}, "blinking yellow on blue"},
      {0x4E, 8, {3, 1, true, false, false}, "8 colours: yellow is brown, bold"},
      {0x08, 8, {0, 0, true, false, false}, "8 colours: dark grey is bold black"},
      {0x1F, 8, {7, 4, true, false, false}, "8 colours: bright white on blue"},
      {0xF1, 8, {4, 7, false, true, false}, "background 7 with blink bit"},
      {0x07, 2, {-1, -1, false, false, false}, "no colour: plain"},
      {0x70, -1, {-1, -1, false, false, true}, "no colour: coloured background reversed"},
      {0x0F, 0, {-1, -1, true, false, false}, "no colour: bright is bold"},
  };
  for (const Case& c : cases) EXPECT_EQ(TermColourFor(c.attr, c.colours), c.want) << c.what;
}

}  // namespace
}  // namespace k4
