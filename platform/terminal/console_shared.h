// What the real terminal's console says and decides the same way on every
// host, whatever draws it.
#pragma once

#include <array>
#include <string>

#include "platform/fatal.h"
#include "platform/video.h"

namespace k4::terminal {

// The message shown while a screen of columns by rows is smaller than the
// adapter.
std::array<std::string, 3> TooSmallLines(int columns, int rows, const VideoAdapter& video);
// How a run ends that was left while the screen was too small.
ProgramEnd TooSmall(const VideoAdapter& video);
// Whether the cursor is the low underline of insert mode (scan lines 6 and
// 7) rather than the block.
bool UnderlineCursor(const VideoAdapter& video);

}  // namespace k4::terminal
