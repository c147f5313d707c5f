// The rules by which kestrl4 similar calls two names probably one name, on
// their texts as the browser shows them, with the evidence a genealogist
// weighs: where the names are used, whether they are known names, how
// often each is used, whether one record carries both, and the shape of
// the difference. Each pair is judged on its own: nothing is joined
// through a third name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editcore/editcore.h"
#include "names/known_names.h"

namespace k4 {

enum class SimilarKind {
  kSame,     // the same text as the browser shows it (identical, or differing only in letter case)
  kCase,     // differing only in the case of accented letters (JimÉnez, Jiménez)
  kSpacing,  // equal once blanks, punctuation and researchers' marks are dropped
  kAccents,  // equal but for accents, or a "?" standing for an accented letter (Mart?N, Martín)
  kSpelling,  // a slip of typing or copying, on the evidence (see Compare)
  kVariant    // two known names, one with a letter doubled (Philip, Phillip): a variant spelling
};
const char* KindWord(SimilarKind kind);  // same, case, spacing, accents, spelling, variant

// What the rules look at of one name, made once.
struct NameForm {
  std::string shown;     // the text as the browser shows it
  std::string key;       // its sort key
  std::string squeezed;  // the key without blanks, punctuation and marks
  // The researchers' marks it carries, in order: "?" (but one between two
  // letters, which stands for a letter), "(...)", "[...]", and a double
  // quote for a nickname.
  std::string marks;
  std::string lostLetters;  // the squeezed text with each "?" that stands for a letter kept; else empty
  std::string caseKey;      // the key with the accented capitals as small letters
  std::string folded;       // the squeezed letters, accents dropped (FoldedName), or empty
  int letters = 0;          // the letters of `squeezed`
  std::string soundex;      // the Soundex code of `squeezed`
  std::uint32_t slots = 0;  // individual slots in bits 0-23, marriage slots in bits 24-28
  std::uint32_t roles = 0;  // the roles of those slots (see name_roles.h); FormOf takes each slot as one
  const KnownName* known = nullptr;  // its entry among the known names, if any
  int uses = 0;
  int spellingUses = 0;  // of every name that shows this text; FormOf takes the name's own
};
NameForm FormOf(std::string_view shown, const NameUseSplit& split, const KnownNames* known = nullptr);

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

// The uses of the less used at which two spellings are both names a family
// bears rather than a slip beside its name: a slip is rare.
constexpr int kUsesToTellKinds = 3;

// The score from which a spelling is suggested, of 100.
constexpr int kSpellingScoreShown = 50;

struct Likeness {
  SimilarKind kind;
  bool marked;        // the two carry different researchers' marks: shown, never offered as a merge
  bool sure = false;  // certain enough to be ticked when the review opens
  int score = 100;    // how surely the two are one name, 1 to 100
  std::string why;    // the evidence in a few words (names as shown, CP437)
  // 0: the more used of the two is the target; 1: the first one given to
  // Compare must be (the spelt-out or accented spelling); 2: the second.
  int target = 0;
};

// What is known of the pair besides each name.
struct PairFacts {
  bool together = false;  // one live record carries both
};

// How a and b are alike, or nothing when no rule holds. Names of no text
// are like nothing; names whose roles never meet are never alike.
// Spellings: letters (accents dropped) one slip apart (two for names of 8
// letters or more), never names one record carries together, never an
// ending that makes another form of a name, never two known names (but for
// a letter doubled where the one has a third of the other's uses or fewer:
// a variant spelling, ranked after the slips);
// then scored on the shape of the slip, on whether the commoner is a known
// name and the rarer not, on how much rarer it is, and on their length, and
// suggested from kSpellingScoreShown.
std::optional<Likeness> Compare(const NameForm& a, const NameForm& b, const PairFacts& facts = {});

}  // namespace k4
