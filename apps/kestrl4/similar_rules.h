// The rules of similar names as edges between names. Each name is read
// once, on its own (so that the names can be shared out between threads),
// into what the rules look at; the rules then find their joins from that
// alone: equal keys and equal squeezed texts meet in one hash table, and
// the Soundex rule tests pairs only within a bucket of one code.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "packed_key.h"
#include "snapshot.h"

namespace k4 {

// Two names a rule puts together: their indices in the snapshot.
struct Join {
  std::uint32_t a, b;
};

// What the rules look at of each name, by the name's index in the snapshot.
struct NameKeys {
  static constexpr std::uint16_t kNoCode = 0xFFFF;
  explicit NameKeys(std::size_t names)
      : keys(names), squeezed(names), hashes(names), sets(names), uses(names), codes(names), lengths(names) {}
  std::vector<PackedKey> keys;        // of the text less its trailing blanks (KeyText)
  std::vector<PackedKey> squeezed;    // the key without blanks and punctuation (see SqueezeJoins)
  std::vector<std::uint64_t> hashes;  // of `squeezed`
  std::vector<std::uint64_t> sets;    // the bytes of the key, for names with a Soundex code
  std::vector<int> uses;              // the name's uses
  std::vector<std::uint16_t> codes;   // the Soundex code as a bucket number; kNoCode under four letters
  std::vector<std::uint8_t> lengths;  // of the key; 0 for a name of no text, which no rule joins
};

// Fills in names begin..end-1 of `keys`; calls for ranges that do not
// overlap may run at once.
void ReadNameKeys(const Snapshot& snapshot, std::size_t begin, std::size_t end, NameKeys& keys);

// Equal keys (letter case only), and keys equal once blanks and
// punctuation are dropped: the names of one squeezed text joined. A key
// made of nothing but blanks and punctuation stands for itself, so that
// only an equal key meets it.
std::vector<Join> SqueezeJoins(const NameKeys& keys);

// The uses of each name's spelling: of all the names of its key. Names of
// one key have one squeezed text, so each such name but one is met in the
// joins of SqueezeJoins, all with the same name.
std::vector<int> SpellingUses(const NameKeys& keys, const std::vector<Join>& squeezeJoins);

// Four letters or more, one Soundex code, and at most one edit apart: the
// names put into buckets of one code, whose pairs are then tested a few
// buckets at a time by as many threads as call TestPairs.
class SoundexBuckets {
 public:
  explicit SoundexBuckets(const NameKeys& keys);
  // Adds to `joins` the pairs of the buckets no other call has taken, until
  // none are left.
  void TestPairs(std::vector<Join>& joins);

 private:
  static constexpr std::size_t kBucketsTaken = 32;
  // The names bucket after bucket, by length within one: the lengths and
  // byte sets, which most tests read alone, apart from the keys.
  std::vector<std::uint32_t> start_;  // where each bucket begins; one more for the end
  std::vector<std::uint32_t> lengths_, ids_;
  std::vector<std::uint64_t> sets_;
  std::vector<PackedKey> keys_;
  std::atomic<std::size_t> next_{0};  // the first bucket not yet taken
};

// The Soundex code of a text as four bytes in one number, 0 when it holds
// no letter. Letters a to z count as A to Z.
std::uint32_t SoundexOf(std::string_view text);

// The Soundex code of a key as four bytes in one number (0 when the key
// holds no letter), and the number of letters A to Z it holds.
std::uint32_t PackedSoundex(std::string_view key, int& letters);

}  // namespace k4
