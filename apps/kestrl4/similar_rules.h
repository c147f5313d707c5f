// The rules of similar names as edges between names. Each name is read
// once, on its own (so that the names can be shared out between threads),
// into what the rules look at; the rules then find their joins from that
// alone: equal keys and equal squeezed texts meet in one hash table, and
// the Soundex rule tests pairs only within a bucket of one code.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "packed_key.h"
#include "snapshot.h"

namespace k4 {

// Two names a rule puts together: their indices in the snapshot.
struct Join {
  std::uint32_t a, b;
};

// A column of NameKeys: its entries are left as they come, not zeroed as
// a vector's would be, for ReadNameKeys writes every one of them, and the
// zeroing would be one long pass on a single thread.
template <typename T>
class KeyColumn {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit KeyColumn(std::size_t n) : values_(std::allocator<T>().allocate(n), Free{n}), size_(n) {}
  T& operator[](std::size_t i) { return values_.get()[i]; }
  const T& operator[](std::size_t i) const { return values_.get()[i]; }
  std::size_t size() const { return size_; }
  const T* begin() const { return values_.get(); }
  const T* end() const { return values_.get() + size_; }

 private:
  struct Free {
    std::size_t n;
    void operator()(T* values) const { std::allocator<T>().deallocate(values, n); }
  };
  std::unique_ptr<T, Free> values_;
  std::size_t size_;
};

// What the rules look at of each name, by the name's index in the snapshot.
struct NameKeys {
  static constexpr std::uint16_t kNoCode = 0xFFFF;
  explicit NameKeys(std::size_t names)
      : keys(names), squeezed(names), hashes(names), sets(names), uses(names), codes(names), lengths(names) {}
  KeyColumn<PackedKey> keys;        // of the text less its trailing blanks (KeyText)
  KeyColumn<PackedKey> squeezed;    // the key without blanks and punctuation (see SqueezeJoins)
  KeyColumn<std::uint64_t> hashes;  // of `squeezed`
  KeyColumn<std::uint64_t> sets;    // the bytes of the key, for names with a Soundex code; else 0
  KeyColumn<int> uses;              // the name's uses
  KeyColumn<std::uint16_t> codes;   // the Soundex code as a bucket number; kNoCode under four letters
  KeyColumn<std::uint8_t> lengths;  // of the key; 0 for a name of no text, which no rule joins
};

// Fills in every column of names begin..end-1 of `keys` (the keys of a
// name of no text are zero); calls for ranges that do not overlap may run
// at once.
void ReadNameKeys(const Snapshot& snapshot, std::size_t begin, std::size_t end, NameKeys& keys);
// The same for name index i from its stored text alone (as NAME2.DAT holds
// it, up to the first NUL): every column but its uses.
void ReadNameKey(std::size_t i, std::string_view stored, NameKeys& keys);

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
// buckets at a time by as many threads as call TestPairs. The names are
// taken in shares (share k of S: the names from n*k/S to n*(k+1)/S), each
// counted and then put into its buckets on its own, so that threads can
// share the work out; a bucket is put in order of length when its pairs
// are tested.
class SoundexBuckets {
 public:
  SoundexBuckets(const NameKeys& keys, std::size_t shares);
  // The first name of share k; the share ends where share k + 1 begins.
  std::size_t ShareBegin(std::size_t k) const { return keys_.codes.size() * k / shares_; }
  // Counts share k's names by bucket, once their keys are read. Calls for
  // different shares may run at once.
  void CountShare(std::size_t k);
  // Once every share is counted: where each share's names go.
  void Place();
  // Puts share k's names into their buckets, once Place has run. Calls for
  // different shares may run at once.
  void FillShare(std::size_t k);
  // Once every share is filled: adds to `joins` the pairs of the buckets no
  // other call has taken, until none are left.
  void TestPairs(std::vector<Join>& joins);

 private:
  static constexpr std::size_t kBuckets = 26 * 343;  // a letter and three digits 0 to 6
  static constexpr std::size_t kBucketsTaken = 32;
  // A name as its bucket's tests read it, copied there whole: the tests
  // then read their buckets straight through.
  struct Entry {
    std::uint64_t set;
    PackedKey key;
    std::uint32_t length, name;
  };
  const NameKeys& keys_;
  std::size_t shares_;
  std::vector<std::vector<std::uint32_t>> counts_;  // by share and bucket; then where the share's next goes
  std::vector<std::uint32_t> start_;                // where each bucket begins; one more for the end
  KeyColumn<Entry> entries_{0};                     // the names bucket after bucket, each written once
  std::atomic<std::size_t> next_{0};                // the first bucket not yet taken
};

// The Soundex code of a text as four bytes in one number, 0 when it holds
// no letter. Letters a to z count as A to Z.
std::uint32_t SoundexOf(std::string_view text);

}  // namespace k4
