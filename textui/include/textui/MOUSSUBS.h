// The mouse driver services, interrupt 33h, one operation per service.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace k4 {

// Offers the mouse through the Machine handed to each call, with no state declared here. Values
// read back arrive in 16-bit references, so callers must supply variables of that type.
void MouseCall(Machine& m, std::int16_t& ax, std::int16_t& bx, std::int16_t& cx, std::int16_t& dx);

void MouseReset(Machine& m, std::int16_t& present);
void MouseShow(Machine& m);
void MouseHide(Machine& m);
void MouseButtons(Machine& m, std::int16_t& left, std::int16_t& right, std::int16_t& x, std::int16_t& y);
void MouseLeftPress(Machine& m, std::int16_t& count, std::int16_t& x, std::int16_t& y);
void MouseRightPress(Machine& m, std::int16_t& count, std::int16_t& x, std::int16_t& y);
void MouseLeftRelease(Machine& m, std::int16_t& count, std::int16_t& x, std::int16_t& y);
void MouseRightRelease(Machine& m, std::int16_t& count, std::int16_t& x, std::int16_t& y);
// Horizontal comes before vertical, unlike ScrollWindow, which takes top before left.
void MouseLimits(Machine& m, std::int16_t xmin, std::int16_t ymin, std::int16_t xmax, std::int16_t ymax);
void MouseCursorShape(Machine& m, const std::string& shape);
void MouseMotion(Machine& m, std::int16_t& horizontal, std::int16_t& vertical);
// Non-const references cannot bind to literals, so both speeds need variables.
void MouseSpeed(Machine& m, std::int16_t& h, std::int16_t& v);

}  // namespace k4
