/*
 * Leaves the first sort silent and labels the new-name prompt.
 */
#include "variant_a.h"

namespace k4 {

void Kestrl4aVariant::AfterFirstSort(Speaker&) {}

std::string Kestrl4aVariant::NewNameLabel() const { return "New Name: "; }

}  // namespace k4
