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
             // or more and with the same first letter
};
const char* KindWord(SimilarKind kind);  // same, spacing, spelling

// What the rules look at of one name, made once.
struct NameForm {
  std::string key;       // the sort key of the shown text
  std::string squeezed;  // the key without blanks, punctuation and marks
  std::string marks;     // the researchers' marks it carries: "?", "(...)", "[...]", in order
  int letters = 0;       // the letters of `squeezed`
  std::uint32_t slots = 0;  // individual slots in bits 0-23, marriage slots in bits 24-28
  int uses = 0;
};
NameForm FormOf(std::string_view shown, const NameUseSplit& split);

// Whether a and b are one insertion, deletion, substitution or swap of two
// neighbouring bytes apart (and not equal).
bool OneEditApart(std::string_view a, std::string_view b);

// Names of different kinds (a surname and a given name, a place and a
// person) are used in different slots: two names each of at least this many
// uses whose slots do not overlap are never suggested as one.
constexpr int kUsesToTellKinds = 3;

struct Likeness {
  SimilarKind kind;
  bool marked;  // the two carry different researchers' marks: shown, never offered as a merge
};
// How a and b are alike, or nothing when no rule holds (or the slot rule
// tells them apart). Names of no text are like nothing.
std::optional<Likeness> Compare(const NameForm& a, const NameForm& b);

}  // namespace k4
