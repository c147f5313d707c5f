// The roles of names, learned from where a database uses them: the files do
// not say which slot holds a surname, a given name or a place, but slots
// that share many names hold names of one role. A slip of the pen lands in
// a slot of the role of the name meant, so names are compared within a
// role, and a name used only in one role is never one with a name used only
// in another.
#pragma once

#include <array>
#include <cstdint>

#include "dbfiles/records.h"
#include "kestrl4/snapshot.h"

namespace k4 {

constexpr int kNameSlots = kIndividualNameSlots + kMarriageNameSlots;

// The slots of a name as one mask: individual slots in bits 0-23, marriage
// slots in bits 24-28.
std::uint32_t SlotMask(const NameUseSplit& split);

struct NameRoles {
  // Each slot's role, as one bit; slots of one role share it.
  std::array<std::uint32_t, kNameSlots> roleOfSlot{};
  // The roles of a name used in `slots` (a SlotMask).
  std::uint32_t Of(std::uint32_t slots) const;
};

// Each slot its own role: for names judged without a database around them.
NameRoles SlotsAsRoles();

// Two slots are of one role when at least a fifth of the names of the one
// with fewer names are used in the other too (and at least two names), and
// so on through such pairs.
NameRoles LearnRoles(const Snapshot& snapshot);

}  // namespace k4
