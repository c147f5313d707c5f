// The video BIOS services, interrupt 10h.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace k4 {

void ScrollWindow(Machine& m, int top, int left, int bottom, int right, int lines, int attr);
void GetVideoState(Machine& m, std::int16_t& mode, std::int16_t& columns, std::int16_t& page);

}  // namespace k4
