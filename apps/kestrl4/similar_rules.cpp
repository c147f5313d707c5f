/*
 * Reduces a name to a NameForm and judges two such forms against each other. FormOf does the work
 * on the text, so Compare needs only the finished fields. Compare tries its rules from strictest
 * to loosest and returns the first that holds, asking OneEditApart last. No state is kept between
 * calls.
 */
#include "similar_rules.h"

#include "ordering/ordering.h"

namespace k4 {
namespace {

bool IsBlankOrPunctuation(unsigned char c) {
  return c == ' ' || (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// A to Z and the accented letters of the code page, capitals and small.
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 128 && c <= 154) || (c >= 160 && c <= 165); }

}  // namespace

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
      // The first closing bracket of the same sort ends the part, so nesting is not followed:
      // "(A(B)C)" gives the mark "(A(B)" and leaves C in squeezed.
      const std::size_t close = form.key.find(c == '(' ? ')' : ']', i + 1);
      const std::size_t end = close == std::string::npos ? form.key.size() : close + 1;
      form.marks += form.key.substr(i, end - i);
      // The loop's own ++i then lands on end.
      i = end - 1;
    } else if (!IsBlankOrPunctuation(static_cast<unsigned char>(c))) {
      form.squeezed += c;
      if (IsLetter(static_cast<unsigned char>(c))) ++form.letters;
    }
  }
  form.slots = split.individualSlots | split.marriageSlots << kIndividualNameSlots;
  form.uses = split.uses();
  return form;
}

bool OneEditApart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t p = 0;
  while (p < a.size() && a[p] == b[p]) ++p;
  // With MARY and MARRY p is 3, and "Y" equals "Y".
  if (a.size() < b.size()) return a.substr(p) == b.substr(p + 1);  // one byte more in b
  if (p == a.size()) return false;                                 // equal
  if (a.substr(p + 1) == b.substr(p + 1)) return true;             // one byte changed
  return p + 1 < a.size() && a[p] == b[p + 1] && a[p + 1] == b[p] && a.substr(p + 2) == b.substr(p + 2);
}

std::optional<Likeness> Compare(const NameForm& a, const NameForm& b) {
  if (a.key.empty() || b.key.empty()) return std::nullopt;
  // Tested before the keys, so even identical texts are kept apart.
  if (a.uses >= kUsesToTellKinds && b.uses >= kUsesToTellKinds && (a.slots & b.slots) == 0) return std::nullopt;
  const bool marked = a.marks != b.marks;
  // Marks are cut from the key, so equal keys carry equal marks.
  if (a.key == b.key) return Likeness{SimilarKind::kSame, false};
  // Otherwise "?" and "-" would match as spacing, both squeezed to nothing.
  if (a.squeezed.empty() || b.squeezed.empty()) return std::nullopt;
  if (a.squeezed == b.squeezed) return Likeness{SimilarKind::kSpacing, marked};
  if (a.letters >= 5 && b.letters >= 5 && a.squeezed[0] == b.squeezed[0] && OneEditApart(a.squeezed, b.squeezed)) {
    return Likeness{SimilarKind::kSpelling, marked};
  }
  return std::nullopt;
}

}  // namespace k4
