#include "kestrl4/similar_rules.h"

#include <algorithm>
#include <cmath>

#include "kestrl4/similar_slips.h"
#include "ordering/ordering.h"
#include "platform/cp437.h"

namespace k4 {
namespace {

bool IsBlankOrPunctuation(unsigned char c) {
  return c == ' ' || (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}
bool IsLetter(char c) { return IsCp437Letter(static_cast<std::uint8_t>(c)); }
bool IsAccented(char c) { return static_cast<unsigned char>(c) >= 128 && IsLetter(c); }

// The small letter of an accented capital of the code page, else the byte.
char SmallAccented(char c) {
  switch (static_cast<unsigned char>(c)) {
    case 0x80: return static_cast<char>(0x87);  // C cedilla
    case 0x8E: return static_cast<char>(0x84);  // A diaeresis
    case 0x8F: return static_cast<char>(0x86);  // A ring
    case 0x90: return static_cast<char>(0x82);  // E acute
    case 0x92: return static_cast<char>(0x91);  // AE
    case 0x99: return static_cast<char>(0x94);  // O diaeresis
    case 0x9A: return static_cast<char>(0x81);  // U diaeresis
    case 0xA5: return static_cast<char>(0xA4);  // N tilde
    default: return c;
  }
}

// The Soundex digit of a letter of a key: 0 for a vowel, -1 for H and W.
int SoundexDigit(unsigned char c) {
  switch (c) {
    case 'B': case 'F': case 'P': case 'V':
      return 1;
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z': case 128: case 135:
      return 2;
    case 'D': case 'T':
      return 3;
    case 'L':
      return 4;
    case 'M': case 'N': case 164: case 165:
      return 5;
    case 'R':
      return 6;
    case 'H': case 'W':
      return -1;
    default:
      return 0;
  }
}

int AccentedLetters(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), IsAccented));
}

// Whether `pattern`, with each "?" for one accented letter, spells `text`.
bool SpeltOut(const std::string& pattern, const std::string& text) {
  if (pattern.empty() || pattern.size() != text.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '?' ? !IsAccented(text[i]) : pattern[i] != text[i]) return false;
  }
  return true;
}

// "a known given name", "no known place", from the lists a name is on.
std::string ListWord(const KnownName* known) {
  if (known == nullptr) return "name";
  if (known->lists & kKnownPlace && !(known->lists & (kKnownSurname | kKnownGiven))) return "place";
  if (known->lists & kKnownGiven && !(known->lists & kKnownSurname)) return "given name";
  if (known->lists & kKnownSurname && !(known->lists & kKnownGiven)) return "surname";
  return "name";
}

std::string UsesWord(int uses) { return std::to_string(uses) + (uses == 1 ? " use" : " uses"); }

// The weight of each shape of slip as evidence that it is one: the slips
// typists and copyists make most, and that rarely turn one real name into
// another, weigh most.
double ShapeWeight(SlipShape shape) {
  switch (shape) {
    case SlipShape::kDoubled:
    case SlipShape::kUndoubled:
    case SlipShape::kSwapped:
      return 2.5;
    case SlipShape::kKeyboard:
    case SlipShape::kDropped:
    case SlipShape::kFirstSound:
      return 1.5;
    case SlipShape::kInserted:
    case SlipShape::kLastLetter:
      return 1.0;
    case SlipShape::kVowel:
      return 0.7;
    case SlipShape::kChanged:
    case SlipShape::kFirstKey:
      return 0.0;
    case SlipShape::kFirstChanged:
      return -1.5;
    case SlipShape::kTwoSlips:
      return -1.0;
    case SlipShape::kNone:
      break;
  }
  return -10.0;
}

// The evidence for a spelling, of a variant beside its target.
std::optional<Likeness> JudgeSpelling(const NameForm& v, const NameForm& t, bool marked, int lead) {
  // Two slips only in a long name, where they leave most letters alike.
  const SlipFound slip = SlipBetween(v.folded, t.folded, std::min(v.folded.size(), t.folded.size()) >= 8);
  if (slip.shape == SlipShape::kNone) return std::nullopt;
  if (NameFormEnding(v.folded, t.folded)) return std::nullopt;
  if (v.known != nullptr && t.known != nullptr) {
    // Two names; but one with a letter doubled, the one spelling far rarer
    // than the other here, is one name spelt two ways.
    if (slip.shape != SlipShape::kDoubled && slip.shape != SlipShape::kUndoubled) return std::nullopt;
    if (t.spellingUses < 3 * v.spellingUses) return std::nullopt;
    return Likeness{SimilarKind::kVariant, marked, false, 30, "a variant spelling: both are known names", 0};
  }

  double score = ShapeWeight(slip.shape);
  if (slip.shape == SlipShape::kTwoSlips) score += ShapeWeight(slip.second) / 2;
  std::string why = "a slip: " + SlipWords(slip);
  if (t.known != nullptr) {
    score += 2.5;
    why += "; '" + v.shown + "' is no known " + ListWord(t.known);
  }
  // A slip is rare beside its name; two spellings both well used are
  // names a family bears.
  const int rarer = v.spellingUses, commoner = t.spellingUses;
  if (rarer >= 5 && rarer >= 2 * commoner) return std::nullopt;  // a spelling so used is a name the lists lack
  if (commoner >= 10 * rarer) score += 1.5;
  else if (commoner >= 4 * rarer) score += 1.0;
  else if (commoner >= 2 * rarer) score += 0.5;
  else if (rarer >= 3 * commoner) score -= 0.5;
  if (std::min(rarer, commoner) >= 5) score -= 2.0;
  why += "; " + UsesWord(rarer) + " beside " + std::to_string(commoner) + " in the same role";
  const int letters = static_cast<int>(std::min(v.folded.size(), t.folded.size()));
  if (letters <= 4) score -= 1.5;
  else if (letters <= 6) score -= 0.3;
  else if (letters >= 9) score += 0.5;

  constexpr double kShownFrom = 3.0;  // the score that is kSpellingScoreShown of 100
  const int of100 = static_cast<int>(std::lround(100.0 / (1.0 + std::exp(-(score - kShownFrom)))));
  if (of100 < kSpellingScoreShown) return std::nullopt;
  return Likeness{SimilarKind::kSpelling, marked, false, std::clamp(of100, 1, 99), why, lead};
}

}  // namespace

std::string SoundexCode(std::string_view key) {
  std::string code;
  int last = 0;  // the digit of the letter before, across H and W
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    if (!IsCp437Letter(byte)) continue;
    const int digit = SoundexDigit(byte);
    if (code.empty()) {
      code += c;
    } else if (digit > 0 && digit != last) {
      code += static_cast<char>('0' + digit);
      if (code.size() == 4) break;
    }
    if (digit >= 0) last = digit;
  }
  if (!code.empty()) code.resize(4, '0');
  return code;
}

const char* KindWord(SimilarKind kind) {
  switch (kind) {
    case SimilarKind::kSame:
      return "same";
    case SimilarKind::kCase:
      return "case";
    case SimilarKind::kSpacing:
      return "spacing";
    case SimilarKind::kAccents:
      return "accents";
    case SimilarKind::kSpelling:
      return "spelling";
    case SimilarKind::kVariant:
      break;
  }
  return "variant";
}

NameForm FormOf(std::string_view shown, const NameUseSplit& split, const KnownNames* known) {
  NameForm form;
  form.shown = std::string(shown);
  form.key = SortKey(form.shown);
  // A researcher's mark is a "?" or a part in brackets; an opening bracket
  // that is never closed runs to the end of the name. A double quote marks
  // a nickname: the quote is the mark, the name within it is compared.
  // A "?" between two letters stands for a letter the file could not hold.
  std::string plain;  // the key without marks, for the lists
  bool lost = false;
  for (std::size_t i = 0; i < form.key.size(); ++i) {
    const char c = form.key[i];
    if (c == '?' && i > 0 && i + 1 < form.key.size() && IsLetter(form.key[i - 1]) && IsLetter(form.key[i + 1])) {
      form.lostLetters += c;
      lost = true;
    } else if (c == '?' || c == '"') {
      form.marks += c;
    } else if (c == '(' || c == '[') {
      const std::size_t close = form.key.find(c == '(' ? ')' : ']', i + 1);
      const std::size_t end = close == std::string::npos ? form.key.size() : close + 1;
      form.marks += form.key.substr(i, end - i);
      i = end - 1;
    } else {
      plain += c;
      if (IsBlankOrPunctuation(static_cast<unsigned char>(c))) continue;
      form.squeezed += c;
      form.lostLetters += c;
      if (IsLetter(c)) ++form.letters;
    }
  }
  if (!lost) form.lostLetters.clear();
  form.caseKey = form.key;
  std::transform(form.caseKey.begin(), form.caseKey.end(), form.caseKey.begin(), SmallAccented);
  form.folded = FoldedName(form.squeezed);
  if (form.folded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) form.folded.clear();
  form.soundex = SoundexCode(form.squeezed);
  form.slots = split.individualSlots | split.marriageSlots << kIndividualNameSlots;
  form.roles = form.slots;
  form.uses = split.uses();
  form.spellingUses = form.uses;
  if (known != nullptr && !form.folded.empty()) {
    form.known = known->Find(form.folded);
    if (form.known == nullptr && plain.size() != form.squeezed.size()) {
      while (!plain.empty() && plain.back() == ' ') plain.pop_back();
      form.known = known->Find(FoldedName(plain));
    }
  }
  return form;
}

bool OneEditApart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t p = 0;
  while (p < a.size() && a[p] == b[p]) ++p;
  if (a.size() < b.size()) return a.substr(p) == b.substr(p + 1);  // one byte more in b
  if (p == a.size()) return false;                                 // equal
  if (a.substr(p + 1) == b.substr(p + 1)) return true;             // one byte changed
  return p + 1 < a.size() && a[p] == b[p + 1] && a[p + 1] == b[p] && a.substr(p + 2) == b.substr(p + 2);
}

std::optional<Likeness> Compare(const NameForm& a, const NameForm& b, const PairFacts& facts) {
  if (a.key.empty() || b.key.empty()) return std::nullopt;
  // A name used only in one role is never one with a name used only in another.
  if (a.roles != 0 && b.roles != 0 && (a.roles & b.roles) == 0) return std::nullopt;
  if (a.key == b.key) return Likeness{SimilarKind::kSame, false, true, 100, "", 0};
  if (a.caseKey == b.caseKey) {
    // The spelling in small letters is the target: the programs' own capitalisation.
    const int target = a.key == a.caseKey ? 1 : 2;
    return Likeness{SimilarKind::kCase, false, true, 100, "accented capitals against small letters", target};
  }
  const bool marked = a.marks != b.marks;
  if (a.squeezed.empty() || b.squeezed.empty()) return std::nullopt;
  if (a.squeezed == b.squeezed) {
    return Likeness{SimilarKind::kSpacing, marked, !marked, marked ? 60 : 97,
                    marked ? "a researcher's mark or a nickname's quote" : "blanks and punctuation only", 0};
  }
  if (SpeltOut(a.lostLetters, b.squeezed) || SpeltOut(b.lostLetters, a.squeezed)) {
    const bool aSpelt = a.lostLetters.empty();
    const NameForm& lost = aSpelt ? b : a;
    const NameForm& spelt = aSpelt ? a : b;
    std::string letters;
    for (std::size_t i = 0; i < lost.lostLetters.size(); ++i) {
      if (lost.lostLetters[i] == '?') letters += spelt.squeezed[i];
    }
    return Likeness{SimilarKind::kAccents, marked, false, 90, "'?' stands for '" + letters + "'", aSpelt ? 1 : 2};
  }
  if (!a.folded.empty() && a.folded == b.folded) {
    const int target = AccentedLetters(a.squeezed) >= AccentedLetters(b.squeezed) ? 1 : 2;
    return Likeness{SimilarKind::kAccents, marked, false, 80, "accents only", target};
  }
  if (facts.together || a.folded.empty() || b.folded.empty()) return std::nullopt;
  // The one no list knows is the variant of a known name, and the known
  // one its target; else the rarer is the variant.
  if ((a.known == nullptr) != (b.known == nullptr)) {
    const bool aVariant = a.known == nullptr;
    return JudgeSpelling(aVariant ? a : b, aVariant ? b : a, marked, aVariant ? 2 : 1);
  }
  const bool aVariant = a.spellingUses < b.spellingUses;
  return JudgeSpelling(aVariant ? a : b, aVariant ? b : a, marked, 0);
}

}  // namespace k4
