// Two of the three rules of similar names as edges (the third, equal keys,
// is the spellings themselves: the distinct keys), each found on its own so
// that the two can run at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "packed_key.h"
#include "snapshot.h"

namespace k4 {

// Two names or spellings a rule puts together.
struct Join {
  std::uint32_t a, b;
};

// Equal once blanks and punctuation are dropped: joins of names (their
// indices in the snapshot), found from the names alone, so that it can run
// while the key order is being made.
std::vector<Join> SqueezeJoins(const Snapshot& snapshot);

// Four letters or more, one Soundex code, and at most one edit apart: the
// spellings put into buckets of one code, whose pairs are then tested a few
// buckets at a time by as many threads as call TestPairs; joins of
// spellings.
class SoundexBuckets {
 public:
  // keys: the names' keys in key order; firstPlace[s]: the place there of
  // spelling s's first name. Spellings of no text are left alone.
  SoundexBuckets(const std::vector<PackedKey>& keys, const std::vector<std::uint32_t>& firstPlace);
  // Adds to `joins` the pairs of the buckets no other call has taken, until
  // none are left.
  void TestPairs(std::vector<Join>& joins);

 private:
  static constexpr std::size_t kBucketsTaken = 32;
  // The spellings bucket after bucket, by length within one: the lengths
  // and byte sets, which most tests read alone, apart from the keys
  // forwards and backwards (for the shared beginning and end).
  std::vector<std::uint32_t> start_;  // where each bucket begins; one more for the end
  std::vector<std::uint32_t> lengths_, ids_;
  std::vector<std::uint64_t> sets_;
  std::vector<PackedKey> forwards_, backwards_;
  std::atomic<std::size_t> next_{0};  // the first bucket not yet taken
};

// The Soundex code of a text as four bytes in one number, 0 when it holds
// no letter.
std::uint32_t SoundexOf(std::string_view text);

// The Soundex code of a key as four bytes in one number (0 when the key
// holds no letter), and the number of letters A to Z it holds.
std::uint32_t PackedSoundex(std::string_view key, int& letters);

}  // namespace k4
