#include "kestrl4/similar_rules.h"

#include <algorithm>

#include "ordering/ordering.h"
#include "platform/cp437.h"

namespace k4 {
namespace {

bool IsBlankOrPunctuation(unsigned char c) {
  return c == ' ' || (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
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
    case SimilarKind::kSpacing:
      return "spacing";
    case SimilarKind::kSpelling:
      break;
  }
  return "spelling";
}

NameForm FormOf(std::string_view shown, const NameUseSplit& split) {
  NameForm form;
  form.key = SortKey(std::string(shown));
  // A researcher's mark is a "?" or a part in brackets; an opening bracket
  // that is never closed runs to the end of the name.
  for (std::size_t i = 0; i < form.key.size(); ++i) {
    const char c = form.key[i];
    if (c == '?') {
      form.marks += c;
    } else if (c == '(' || c == '[') {
      const std::size_t close = form.key.find(c == '(' ? ')' : ']', i + 1);
      const std::size_t end = close == std::string::npos ? form.key.size() : close + 1;
      form.marks += form.key.substr(i, end - i);
      i = end - 1;
    } else if (!IsBlankOrPunctuation(static_cast<unsigned char>(c))) {
      form.squeezed += c;
      if (IsCp437Letter(static_cast<std::uint8_t>(c))) ++form.letters;
    }
  }
  form.soundex = SoundexCode(form.squeezed);
  form.slots = split.individualSlots | split.marriageSlots << kIndividualNameSlots;
  form.uses = split.uses();
  form.spellingUses = form.uses;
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

std::optional<Likeness> Compare(const NameForm& a, const NameForm& b) {
  if (a.key.empty() || b.key.empty()) return std::nullopt;
  if (std::max(a.uses, b.uses) >= kUsesToTellKinds && (a.slots & b.slots) == 0) return std::nullopt;
  const bool marked = a.marks != b.marks;
  if (a.key == b.key) return Likeness{SimilarKind::kSame, false};
  if (a.squeezed.empty() || b.squeezed.empty()) return std::nullopt;
  if (a.squeezed == b.squeezed) return Likeness{SimilarKind::kSpacing, marked};
  const int rarer = std::min(a.spellingUses, b.spellingUses), commoner = std::max(a.spellingUses, b.spellingUses);
  const bool slip = commoner < kUsesToTellKinds || commoner >= kSlipRarerBy * rarer;
  if (slip && a.letters >= 5 && b.letters >= 5 && a.squeezed[0] == b.squeezed[0] && a.soundex == b.soundex &&
      OneEditApart(a.squeezed, b.squeezed)) {
    return Likeness{SimilarKind::kSpelling, marked};
  }
  return std::nullopt;
}

}  // namespace k4
