/*
 * Counts the names whose stored text differs from the text shown, and puts the count and a few
 * examples into a sentence. RecapitalisedTexts gathers both in one pass over the snapshot, and
 * RecapitalisedSentence words them.
 */
#include "kestrl4/recapitalised.h"

#include "platform/cp437.h"

namespace k4 {
namespace {

// The text with each word's first letter a capital and the others small:
// how most names would be typed.
std::string PlainCapitals(const std::string& text) {
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    // Only ASCII letters change, and an apostrophe starts no word: O'NEIL becomes O'neil.
    const bool starts = i == 0 || out[i - 1] == ' ' || out[i - 1] == '-';
    if (starts && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
    if (!starts && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Thousands(long long n) {
  std::string digits = std::to_string(n);
  // Working from the right keeps the places still to come valid: 1234567 becomes 1234,567 and then
  // 1,234,567.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

}  // namespace

Recapitalised RecapitalisedTexts(const Snapshot& snapshot, int examples) {
  Recapitalised changed;
  std::vector<const NameRow*> odd, plain;
  for (const NameRow& row : snapshot.names) {
    ++changed.of;
    if (row.stored == row.shown) continue;
    ++changed.count;
    std::vector<const NameRow*>& kind = row.shown == PlainCapitals(row.stored) ? plain : odd;
    // Each list may have to supply all the examples, so each is filled up to the full limit; the
    // count goes on past it.
    if (static_cast<int>(kind.size()) < examples) kind.push_back(&row);
  }
  // Changes that plain capitals would not explain come first, and the plain ones only fill the
  // places left.
  for (const auto* kind : {&odd, &plain}) {
    for (const NameRow* row : *kind) {
      if (static_cast<int>(changed.examples.size()) < examples) changed.examples.emplace_back(row->stored, row->shown);
    }
  }
  return changed;
}

std::string RecapitalisedSentence(const Recapitalised& changed) {
  if (changed.count == 0) return "";
  std::string out = "A run of the programs, or apply, writes " + Thousands(changed.count) + " of the " +
                    Thousands(changed.of) + " stored names in their own capitalisation";
  for (std::size_t k = 0; k < changed.examples.size(); ++k) {
    out += (k == 0 ? ": " : ", ") + Cp437ToUtf8(changed.examples[k].first) + " becomes " +
           Cp437ToUtf8(changed.examples[k].second);
  }
  return out + ".";
}

}  // namespace k4
