/*
 * Describes how a variant spelling differs from a target as a slip of the keys or the pen.
 * SlipBetween first looks for one edit with OneSlip, which names its shape from the letters around
 * the first difference, and if the caller allows two slips it then searches for a middle text one
 * edit from both sides. The direction matters: a letter more in the first text is a doubled or
 * inserted one, a letter fewer an undoubled or dropped one. The keyboard and vowel tests know
 * capitals only, so the texts should be folded to A to Z beforehand. SlipWords and NameFormEnding
 * stand apart from that search and keep no state.
 */
#include "kestrl4/similar_slips.h"

#include <cstdlib>

namespace k4 {
namespace {

bool IsVowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'Y'; }

// Where each capital sits on the keyboard: row and column, the rows
// offset by half a key as the keys are.
bool KeyAt(char c, int& row, double& column) {
  static const char* const rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; rows[r][k] != '\0'; ++k) {
      if (rows[r][k] == c) {
        row = r;
        // S is key 1 of row 1, so it sits at 1.5, midway between W at 1 and E at 2 in the row
        // above.
        column = k + 0.5 * r;
        return true;
      }
    }
  }
  return false;
}

bool FirstSound(char a, char b) {
  const auto pair = [&](char x, char y) { return (a == x && b == y) || (a == y && b == x); };
  return pair('C', 'K') || pair('I', 'J') || pair('V', 'W');
}

// One edit between texts that differ: its shape, or kNone.
SlipShape OneSlip(std::string_view v, std::string_view t) {
  // p ends as the length of the common beginning, and the cases below compare only what follows
  // it.
  std::size_t p = 0;
  while (p < v.size() && p < t.size() && v[p] == t[p]) ++p;
  if (v.size() == t.size() + 1) {  // a letter more in the variant, at p
    if (v.substr(p + 1) != t.substr(p)) return SlipShape::kNone;
    const char c = v[p];
    // In a run of equal letters p stops at the end of the run: ANNA against ANA gives p = 2, where
    // v[2] repeats v[1].
    if ((p > 0 && v[p - 1] == c) || (p + 1 < v.size() && v[p + 1] == c)) return SlipShape::kDoubled;
    if (p == 0) return SlipShape::kFirstChanged;
    // Reading v[p - 1] relies on the return for p == 0 just above.
    if (KeyboardNeighbours(c, v[p - 1]) || (p + 1 < v.size() && KeyboardNeighbours(c, v[p + 1]))) {
      return SlipShape::kInserted;
    }
    return p + 1 == v.size() ? SlipShape::kLastLetter : SlipShape::kChanged;
  }
  if (v.size() + 1 == t.size()) {  // a letter of the target left out, at p
    if (v.substr(p) != t.substr(p + 1)) return SlipShape::kNone;
    const char c = t[p];
    if ((p > 0 && t[p - 1] == c) || (p + 1 < t.size() && t[p + 1] == c)) return SlipShape::kUndoubled;
    if (p == 0) return SlipShape::kFirstChanged;
    return p + 1 < t.size() ? SlipShape::kDropped : SlipShape::kLastLetter;
  }
  // Equal texts leave here with kNone; past this point v[p] and t[p] exist and differ.
  if (v.size() != t.size() || p == v.size()) return SlipShape::kNone;
  if (v.substr(p + 1) == t.substr(p + 1)) {  // one letter changed
    if (p == 0) {
      if (FirstSound(v[0], t[0])) return SlipShape::kFirstSound;
      return KeyboardNeighbours(v[0], t[0]) ? SlipShape::kFirstKey : SlipShape::kFirstChanged;
    }
    if (KeyboardNeighbours(v[p], t[p])) return SlipShape::kKeyboard;
    if (IsVowel(v[p]) && IsVowel(t[p])) return SlipShape::kVowel;
    return SlipShape::kChanged;
  }
  // MATRIN against MARTIN stops at p = 2: T and R stand crosswise and the rest, IN, is equal.
  if (p + 1 < v.size() && v[p] == t[p + 1] && v[p + 1] == t[p] && v.substr(p + 2) == t.substr(p + 2)) {
    return SlipShape::kSwapped;
  }
  return SlipShape::kNone;
}

}  // namespace

bool KeyboardNeighbours(char a, char b) {
  int ra = 0, rb = 0;
  double ca = 0, cb = 0;
  if (a == b || !KeyAt(a, ra, ca) || !KeyAt(b, rb, cb)) return false;
  // Keys side by side are exactly 1 apart; the small excess allows for rounding.
  if (ra == rb) return std::abs(ca - cb) < 1.01;
  // Between adjoining rows the distances are 0.5, 1.5 and so on, so 0.76 admits only the nearest
  // keys: S touches W, E, Z and X.
  return std::abs(ra - rb) == 1 && std::abs(ca - cb) < 0.76;
}

SlipFound SlipBetween(std::string_view variant, std::string_view target, bool two) {
  const SlipShape one = OneSlip(variant, target);
  if (one != SlipShape::kNone || !two) return {one, SlipShape::kNone};
  // Two slips: some text one slip from each.
  const std::size_t gap = variant.size() > target.size() ? variant.size() - target.size() : target.size() - variant.size();
  // One edit alters the length by one at most, so two cannot bridge a gap above 2.
  if (gap > 2 || variant.empty() || target.empty()) return {};
  std::string middle;
  const auto tryMiddle = [&](const std::string& m) -> SlipFound {
    const SlipShape first = OneSlip(variant, m), second = OneSlip(m, target);
    if (first == SlipShape::kNone || second == SlipShape::kNone) return {};
    // Of the two shapes the one declared later in SlipShape is kept, so reordering that enum
    // changes the wording and the score.
    return {SlipShape::kTwoSlips, first > second ? first : second};
  };
  // The middle text is the variant with one of its edits undone: a letter
  // of it dropped, or one letter of the target put in or in its place.
  for (std::size_t i = 0; i < variant.size(); ++i) {
    // The first middle text that works ends the search, so the order of these attempts decides
    // which shape is reported when several would do.
    std::string m(variant);
    m.erase(i, 1);
    if (const SlipFound f = tryMiddle(m); f.shape != SlipShape::kNone) return f;
    for (const char c : target) {
      m = std::string(variant);
      // Where c already stands at i the middle equals the variant, and OneSlip rejects it as no
      // edit.
      m[i] = c;
      if (const SlipFound g = tryMiddle(m); g.shape != SlipShape::kNone) return g;
      m = std::string(variant);
      m.insert(i, 1, c);
      if (const SlipFound g = tryMiddle(m); g.shape != SlipShape::kNone) return g;
    }
    if (i + 1 < variant.size()) {
      m = std::string(variant);
      std::swap(m[i], m[i + 1]);
      if (const SlipFound g = tryMiddle(m); g.shape != SlipShape::kNone) return g;
    }
  }
  // The inserts above go before an existing letter, so putting one after the last needs its own
  // pass.
  for (const char c : target) {
    std::string m = std::string(variant) + c;
    if (const SlipFound g = tryMiddle(m); g.shape != SlipShape::kNone) return g;
  }
  return {};
}

std::string SlipWords(const SlipFound& slip) {
  const auto words = [](SlipShape s) -> std::string {
    switch (s) {
      case SlipShape::kDoubled: return "a letter doubled";
      case SlipShape::kUndoubled: return "a double letter written once";
      case SlipShape::kSwapped: return "two letters swapped";
      case SlipShape::kKeyboard: return "a key's neighbour struck";
      case SlipShape::kDropped: return "a letter left out";
      case SlipShape::kInserted: return "a neighbouring key struck too";
      case SlipShape::kFirstSound: return "a first letter of the same sound";
      case SlipShape::kFirstKey: return "a first key's neighbour struck";
      case SlipShape::kLastLetter: return "a last letter left out or put on";
      case SlipShape::kVowel: return "a vowel changed";
      case SlipShape::kChanged: return "a letter changed";
      case SlipShape::kFirstChanged: return "another first letter";
      case SlipShape::kTwoSlips:
      case SlipShape::kNone: break;
    }
    return "";
  };
  if (slip.shape == SlipShape::kTwoSlips) return "two slips, one of them " + words(slip.second);
  return words(slip.shape);
}

bool NameFormEnding(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  const auto formLetter = [](char c) { return c == 'A' || c == 'E' || c == 'O' || c == 'S'; };
  // The size() - 1 and back() below need at least one letter.
  if (a.empty()) return false;
  if (b.size() == a.size() + 1) {
    // A last letter doubled is a slip, not an ending.
    return b.substr(0, a.size()) == a && b.back() != a.back() && (formLetter(b.back()) || b.back() == 'Y');
  }
  if (b.size() != a.size()) return false;
  // MARIA and MARIE share MARI and end in A and E, so they count as two forms of a name. One of
  // the two endings being a form letter is enough.
  return a.substr(0, a.size() - 1) == b.substr(0, b.size() - 1) && a.back() != b.back() &&
         (formLetter(a.back()) || formLetter(b.back()));
}

}  // namespace k4
