// The three rules of similar names as edges between spellings (the distinct
// keys), each rule found on its own so that two can run at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "packed_key.h"

namespace k4 {

// Two spellings the rules put together.
struct Join {
  std::uint32_t a, b;
};

// keys: the names' keys in key order; firstPlace[s]: the place there of
// spelling s's first name. Spellings of no text are left alone.
//
// Equal once blanks and punctuation are dropped.
std::vector<Join> SqueezeJoins(const std::vector<PackedKey>& keys, const std::vector<std::uint32_t>& firstPlace);
// Four letters or more, one Soundex code, and at most one edit apart.
std::vector<Join> SoundexJoins(const std::vector<PackedKey>& keys, const std::vector<std::uint32_t>& firstPlace);

// The Soundex code of a text as four bytes in one number, 0 when it holds
// no letter. `used` is set to how many of its bytes made the code, its
// length + 1 when the code is filled up with zeros (its end made it too).
std::uint32_t SoundexOf(std::string_view text, std::size_t& used);

}  // namespace k4
