/*
 * Resolves a reference, either # with a number or a name's text, to entry numbers. Set files each
 * number under the sort key of its text, and the lookups read those buckets. Find hands texts to
 * Matches while Matches hands number references to Find, so the two do not call each other in a
 * circle.
 */
#include "kestrl4/name_index.h"

#include <algorithm>
#include <charconv>

#include "ordering/ordering.h"
#include "platform/cp437.h"

namespace k4 {

// The extra slot lets numbers from 1 index directly; a negative count is taken as 0. set_ takes
// its size from shown_, so shown_ must be declared first.
NameIndex::NameIndex(int count)
    : shown_(static_cast<std::size_t>(std::max(count, 0)) + 1), set_(shown_.size(), false) {}

void NameIndex::Set(int number, const std::string& shown) {
  const auto at = static_cast<std::size_t>(number);
  std::string& old = shown_[at];
  // The old key comes from the old text, so the number must leave its bucket before that text is
  // overwritten. The flag tells a name set to an empty text from one not yet set.
  if (set_[at]) {
    std::vector<int>& list = byKey_[SortKey(old)];
    list.erase(std::remove(list.begin(), list.end(), number), list.end());
  }
  set_[at] = true;
  old = shown;
  std::vector<int>& list = byKey_[SortKey(shown)];
  list.insert(std::lower_bound(list.begin(), list.end(), number), number);
}

// A lone # counts as text.
bool IsNumberReference(std::string_view reference) { return reference.size() > 1 && reference[0] == '#'; }

bool IsValidNumberReference(std::string_view reference) {
  return IsNumberReference(reference) &&
         std::all_of(reference.begin() + 1, reference.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<int> NameIndex::Matches(std::string_view reference) const {
  if (IsNumberReference(reference)) {
    const NameLookup found = Find(reference);
    return found.number == 0 ? std::vector<int>{} : std::vector<int>{found.number};
  }
  const auto bucket = byKey_.find(SortKey(std::string(reference)));
  if (bucket == byKey_.end()) return {};
  // Entries with exactly the typed text win over those that merely share its key.
  std::vector<int> exact;
  for (const int number : bucket->second) {
    if (Shown(number) == reference) exact.push_back(number);
  }
  return exact.empty() ? bucket->second : exact;
}

NameLookup NameIndex::Find(std::string_view reference) const {
  NameLookup found;
  const std::string range = "(the names are #1 to #" + std::to_string(count()) + ")";
  if (IsNumberReference(reference)) {
    if (!IsValidNumberReference(reference)) {
      found.problem = "'" + Cp437ToUtf8(reference) + "' is no name number: # and digits";
      return found;
    }
    int number = 0;
    // Leading zeros pass, so #007 finds 7, while #0 and a number too big for an int are refused.
    const auto [end, error] = std::from_chars(reference.data() + 1, reference.data() + reference.size(), number);
    if (error != std::errc() || end != reference.data() + reference.size() || number < 1 || number > count()) {
      found.problem = "there is no name " + std::string(reference) + " " + range;
      return found;
    }
    found.number = number;
    return found;
  }
  const std::vector<int> matches = Matches(reference);
  if (matches.size() == 1) {
    found.number = matches.front();
    return found;
  }
  const std::string text = "'" + Cp437ToUtf8(reference) + "'";
  if (matches.empty()) {
    found.problem = "no name is " + text;
    return found;
  }
  std::string list;
  for (const int n : matches) list += (list.empty() ? "#" : ", #") + std::to_string(n);
  found.problem = text + " names " + std::to_string(matches.size()) + " entries (" + list + "): give one by number";
  return found;
}

}  // namespace k4
