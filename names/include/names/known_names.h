// Names known to be real: surnames, given names and places from public
// lists compiled into the tool (see data/README.md), and any a user adds.
// A spelling that is a known name is less likely a slip of the pen; two
// spellings that are both known names are two names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace k4 {

// The form names are looked up in: the letters of a CP437 text in capitals,
// the accented letters of the code page as their plain letters (the sharp s
// as SS, the ligature as AE), blanks, apostrophes, hyphens and full stops
// kept; any other byte makes the text no name (empty result).
std::string FoldedName(std::string_view cp437);

// The lists a known name is on, as bits.
enum KnownList : std::uint8_t { kKnownSurname = 1, kKnownGiven = 2, kKnownPlace = 4, kKnownByUser = 8 };

struct KnownName {
  std::uint8_t lists = 0;
  // Its place on the most frequent of its lists that are ordered by
  // frequency, from 1; 0 when it is on none of those.
  int rank = 0;
};

class KnownNames {
 public:
  KnownNames() = default;  // knows no name
  // The compiled-in lists.
  static KnownNames Builtin();

  // Adds the names of a user's list: one name a line, in UTF-8 (a line
  // that is no valid UTF-8 is taken as CP437); blank lines and lines that
  // begin with # are passed over. Returns how many lines named a name.
  int AddUserText(std::string_view text);
  void Add(std::string_view folded, KnownList list, int rank = 0);

  // The entry of a name in FoldedName form, or nullptr.
  const KnownName* Find(std::string_view folded) const;
  std::size_t size() const { return names_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, KnownName, Hash, std::equal_to<>> names_;
};

}  // namespace k4
