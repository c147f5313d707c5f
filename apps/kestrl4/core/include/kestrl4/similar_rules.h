// The rules by which kestrl4 similar calls two names probably one name, on
// their texts as the browser shows them. Each pair is judged on its own:
// nothing is joined through a third name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editcore/editcore.h"

namespace k4 {

enum class SimilarKind {
  kSame,     // the same text as the browser shows it (identical, or differing only in letter case)
  kSpacing,  // equal once blanks, punctuation and researchers' marks are dropped
  kSpelling  // one insertion, deletion, substitution or transposition apart; both of 5 letters
             // or more, with the same first letter and the same consonants (one Soundex code);
             // and, where both are well used, the one far rarer than the other
};
const char* KindWord(SimilarKind kind);  // same, spacing, spelling

// What the rules look at of one name, made once.
struct NameForm {
  std::string key;       // the sort key of the shown text
  std::string squeezed;  // the key without blanks, punctuation and marks
  std::string marks;     // the researchers' marks it carries: "?", "(...)", "[...]", in order
  int letters = 0;       // the letters of `squeezed`
  std::string soundex;   // the Soundex code of `squeezed`
  std::uint32_t slots = 0;  // individual slots in bits 0-23, marriage slots in bits 24-28
  int uses = 0;
  int spellingUses = 0;  // of every name that shows this text; FormOf takes the name's own
};
NameForm FormOf(std::string_view shown, const NameUseSplit& split);

// American Soundex: the first letter, then up to three digits of the
// consonants that follow (B F P V 1, C G J K Q S X Z 2, D T 3, L 4, M N 5,
// R 6), a digit not repeated where only H or W stands between, zeros to
// fill. Bytes that are no letter are passed over; the accented letters of
// the code page count as vowels but for C cedilla (2) and N tilde (5).
// Empty for a text with no letter.
std::string SoundexCode(std::string_view key);

// Whether a and b are one insertion, deletion, substitution or swap of two
// neighbouring bytes apart (and not equal).
bool OneEditApart(std::string_view a, std::string_view b);

// Names of different kinds (a surname and a given name, a place and a
// person) are used in different slots: two names whose slots do not
// overlap, the more used of them with at least this many uses, are never
// suggested as one. A slip of the pen lands in a slot of its kind, where the
// name meant is used too.
constexpr int kUsesToTellKinds = 3;

// Two spellings one letter apart that are both well used are two names a
// family really bears (Maria and Mario, Erica and Erika, Irving and
// Irvine), not a slip of the pen, which is rare beside the name it was
// meant for: such a pair is suggested only when the one spelling has this
// many times the uses of the other, or neither has as many as
// kUsesToTellKinds (too few uses to tell anything).
constexpr int kSlipRarerBy = 5;

struct Likeness {
  SimilarKind kind;
  bool marked;  // the two carry different researchers' marks: shown, never offered as a merge
};
// How a and b are alike, or nothing when no rule holds (or the slot rule
// tells them apart). Names of no text are like nothing.
std::optional<Likeness> Compare(const NameForm& a, const NameForm& b);

}  // namespace k4
