// The standard capitalisation every loaded name is given: a capital at the
// start of each word, the small words "or" and "of" and the particle "de" in
// lower case, capitals after punctuation and in Mc and Mac names. Only the
// letters A to Z and a to z change; the code page's accented letters
// (128 to 255) stay as they are. One rule after another, character by
// character; a later rule wins where two reach the same letter.
#include <cstddef>
#include <string>
#include <string_view>

#include "ordering/ordering.h"
#include "platform/ascii.h"

namespace k4 {

namespace {

// Whether the characters from index `at`, upper-cased, are exactly `part`
// (the name must hold all of them).
bool UpperPartIs(const std::string& s, std::size_t at, std::string_view part) {
  if (at + part.size() > s.size()) return false;
  for (std::size_t k = 0; k < part.size(); ++k) {
    if (AsciiUpper(s[at + k]) != part[k]) return false;
  }
  return true;
}

// The punctuation marks after which a word starts.
constexpr std::string_view kWordMarks = ",()?][.\"-/";

}  // namespace

void CapitaliseName(std::string& name) {
  // Every position test uses the length on entry: only the last step
  // shortens the name.
  const std::size_t length = name.size();

  // Base form: capital first letter, the rest small; one- and two-letter
  // names are often initials or codes and keep their case.
  if (length > 2) {
    name[0] = AsciiUpper(name[0]);
    for (std::size_t i = 1; i < length; ++i) name[i] = AsciiLower(name[i]);
  }

  // Names that are a regnal number or a country code as a whole.
  if ((length == 3 && (UpperPartIs(name, 0, "III") || UpperPartIs(name, 0, "USA"))) ||
      (length == 2 && UpperPartIs(name, 0, "IV"))) {
    for (char& c : name) c = AsciiUpper(c);
  }

  // The character before a place says which rule may change it.
  for (std::size_t i = 0; i + 1 < length; ++i) {
    const char before = name[i];
    const std::size_t p = i + 1;
    if (before == ' ') {
      // Except the connecting words "or" and "of" inside the name.
      if (UpperPartIs(name, p, "OR ") || UpperPartIs(name, p, "OF ")) {
        name[p] = AsciiLower(name[p]);
        name[p + 1] = AsciiLower(name[p + 1]);
      } else {
        name[p] = AsciiUpper(name[p]);
      }
    } else if (before == '\'') {
      // O'Brien, but the possessive 's stays small; fewer than two
      // characters after it change nothing.
      if (p + 1 >= length) continue;
      name[p] = UpperPartIs(name, p, "S ") ? 's' : AsciiUpper(name[p]);
    } else if (kWordMarks.find(before) != std::string_view::npos) {
      name[p] = AsciiUpper(name[p]);
    }
  }

  // McDonald, MacKay (and so every name beginning with Mac).
  if (length > 2 && UpperPartIs(name, 0, "MC")) name[2] = AsciiUpper(name[2]);
  if (length > 3 && UpperPartIs(name, 0, "MAC")) name[3] = AsciiUpper(name[3]);

  // The particle de at the start: de La Cruz.
  if (length > 3 && UpperPartIs(name, 0, "DE ")) {
    name[0] = 'd';
    name[1] = 'e';
  }

  while (!name.empty() && name.back() == ' ') name.pop_back();
}

}  // namespace k4
