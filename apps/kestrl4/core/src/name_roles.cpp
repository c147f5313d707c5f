/*
 * Groups name slots into roles, joining slots that enough names have in common. LearnRoles finds
 * the groups with a union-find over its counts, and Of then turns a mask of slots, packed as
 * SlotMask does, into a mask of roles.
 */
#include "kestrl4/name_roles.h"

#include <numeric>

namespace k4 {

std::uint32_t SlotMask(const NameUseSplit& split) {
  return split.individualSlots | split.marriageSlots << kIndividualNameSlots;
}

std::uint32_t NameRoles::Of(std::uint32_t slots) const {
  std::uint32_t roles = 0;
  for (int s = 0; s < kNameSlots; ++s) {
    if (slots >> s & 1) roles |= roleOfSlot[static_cast<std::size_t>(s)];
  }
  return roles;
}

NameRoles SlotsAsRoles() {
  NameRoles roles;
  for (int s = 0; s < kNameSlots; ++s) roles.roleOfSlot[static_cast<std::size_t>(s)] = 1u << s;
  return roles;
}

NameRoles LearnRoles(const Snapshot& snapshot) {
  std::array<int, kNameSlots> names{};
  std::array<std::array<int, kNameSlots>, kNameSlots> shared{};
  for (const NameRow& row : snapshot.names) {
    const std::uint32_t slots = SlotMask(row.split);
    if (slots == 0) continue;
    for (int s = 0; s < kNameSlots; ++s) {
      if (!(slots >> s & 1)) continue;
      ++names[static_cast<std::size_t>(s)];
      for (int t = s + 1; t < kNameSlots; ++t) {
        if (slots >> t & 1) ++shared[static_cast<std::size_t>(s)][static_cast<std::size_t>(t)];
      }
    }
  }
  std::array<int, kNameSlots> root{};
  std::iota(root.begin(), root.end(), 0);
  const auto find = [&](int s) {
    while (root[static_cast<std::size_t>(s)] != s) s = root[static_cast<std::size_t>(s)];
    return s;
  };
  for (int s = 0; s < kNameSlots; ++s) {
    for (int t = s + 1; t < kNameSlots; ++t) {
      const int both = shared[static_cast<std::size_t>(s)][static_cast<std::size_t>(t)];
      const int fewer = std::min(names[static_cast<std::size_t>(s)], names[static_cast<std::size_t>(t)]);
      // With 10 and 40 names, 2 shared ones join the slots (5 * 2 >= 10); with 11 and 40 it takes
      // 3. Joins chain, so two slots of one role need not share names directly.
      if (both >= 2 && 5 * both >= fewer) root[static_cast<std::size_t>(find(t))] = find(s);
    }
  }
  NameRoles roles;
  // The root need not be the lowest slot: if 0 joins 2 and then 1 joins 2, all three get bit 1.
  for (int s = 0; s < kNameSlots; ++s) roles.roleOfSlot[static_cast<std::size_t>(s)] = 1u << find(s);
  return roles;
}

}  // namespace k4
