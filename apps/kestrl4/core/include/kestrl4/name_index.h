// How an edits or ignore file names an entry of the name table: "#" and its
// number, or its text as the browser shows it (exactly, else the one entry
// whose text differs from it only in letter case). One index serves apply,
// whose texts change as it edits, and similar, whose do not.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace k4 {

struct NameLookup {
  int number = 0;       // the name found, or 0
  std::string problem;  // why none was found (names in UTF-8), else empty
};

class NameIndex {
 public:
  // Names 1..count, each with no text until Set.
  explicit NameIndex(int count);
  // Name `number` now shows `shown` (CP437).
  void Set(int number, const std::string& shown);
  const std::string& Shown(int number) const { return shown_[static_cast<std::size_t>(number)]; }
  int count() const { return static_cast<int>(shown_.size()) - 1; }

  // Whether some name has this sort key.
  bool HasKey(const std::string& key) const {
    const auto found = byKey_.find(key);
    return found != byKey_.end() && !found->second.empty();
  }

  // `reference` in CP437: "#n" with n from 1 to count, or a text.
  NameLookup Find(std::string_view reference) const;
  // Every name a text names, by number: those that show it exactly, else
  // those whose text differs from it only in letter case. A "#n" names
  // name n alone (none when out of range).
  std::vector<int> Matches(std::string_view reference) const;

 private:
  std::vector<std::string> shown_;                          // by number; element 0 unused
  std::vector<bool> set_;                                   // by number: whether Set has given it a text
  std::unordered_map<std::string, std::vector<int>> byKey_;  // numbers by sort key, each list ascending
};

// Whether a reference is meant as a name number: "#" and at least one more
// byte. Such a reference must be "#" and digits.
bool IsNumberReference(std::string_view reference);
bool IsValidNumberReference(std::string_view reference);

}  // namespace k4
