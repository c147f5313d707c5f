#include "variant_b.h"

namespace k4 {

// One beep when the names are in order and the browser is about to open.
void Kestrl4bVariant::AfterFirstSort(Speaker& speaker) { speaker.Beep(); }

std::string Kestrl4bVariant::NewNameLabel() const { return ""; }

}  // namespace k4
