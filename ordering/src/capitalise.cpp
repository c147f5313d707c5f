// The standard capitalisation every loaded name is given: a capital at the
// start of each word, the small words "or" and "of" and the particle "de" in
// lower case, capitals after punctuation and in Mc and Mac names. Only the
// letters A to Z and a to z change; the code page's accented letters
// (128 to 255) stay as they are.
#include <cstddef>
#include <string>
#include <string_view>

#include "ordering/ordering.h"

namespace k4 {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the characters from index `at`, upper-cased, are exactly `part`
// (the name must hold all of them). Compares in place: this runs for every
// name of every run.
bool UpperPartIs(const std::string& s, std::size_t at, std::string_view part) {
  if (at + part.size() > s.size()) return false;
  for (std::size_t k = 0; k < part.size(); ++k) {
    if (Upper(s[at + k]) != part[k]) return false;
  }
  return true;
}

// What a character says about the place after it: nothing, a blank, an
// apostrophe, or punctuation after which a word starts. A table, so that
// the pass over the name makes one test for most characters.
enum : unsigned char { kInWord, kBlank, kApostrophe, kWordMark };
struct CharacterKinds {
  constexpr CharacterKinds() {
    for (const char mark : std::string_view(",()?][.\"-/")) kind[static_cast<unsigned char>(mark)] = kWordMark;
    kind[static_cast<unsigned char>(' ')] = kBlank;
    kind[static_cast<unsigned char>('\'')] = kApostrophe;
  }
  unsigned char kind[256] = {};
};
constexpr CharacterKinds kKinds;

}  // namespace

void CapitaliseName(std::string& name) {
  // Every position test uses the length on entry: only the last step
  // shortens the name.
  const std::size_t length = name.size();

  // Base form: capital first letter, the rest small. One- and two-letter
  // names are often initials or codes and keep their case.
  if (length > 2) {
    name[0] = Upper(name[0]);
    for (std::size_t i = 1; i < length; ++i) name[i] = Lower(name[i]);
  }

  // Names that are a regnal number or a country code as a whole.
  if (length == 3 && (UpperPartIs(name, 0, "III") || UpperPartIs(name, 0, "USA"))) {
    name = SortKey(name);
  } else if (length == 2 && UpperPartIs(name, 0, "IV")) {
    name = SortKey(name);
  }

  // A word starts after a blank, after punctuation and after an apostrophe.
  // One pass over the name does all three: the character before a place
  // says which rule may change it, the rules only change letters, and their
  // tests ignore letter case, so no rule sees what another has done.
  for (std::size_t i = 0; i + 1 < length; ++i) {
    const unsigned char kind = kKinds.kind[static_cast<unsigned char>(name[i])];
    if (kind == kInWord) continue;
    const std::size_t p = i + 1;
    if (kind == kBlank) {
      // Except the connecting words "or" and "of" inside the name.
      if (UpperPartIs(name, p, "OR ") || UpperPartIs(name, p, "OF ")) {
        name[p] = Lower(name[p]);
        name[p + 1] = Lower(name[p + 1]);
      } else {
        name[p] = Upper(name[p]);
      }
    } else if (kind == kApostrophe) {
      // O'Brien, but the possessive 's stays small; fewer than two
      // characters after it change nothing.
      if (p + 1 >= length) continue;
      name[p] = UpperPartIs(name, p, "S ") ? 's' : Upper(name[p]);
    } else {
      name[p] = Upper(name[p]);
    }
  }

  // McDonald, MacKay (and so every name beginning with Mac).
  if (length > 2 && UpperPartIs(name, 0, "MC")) name[2] = Upper(name[2]);
  if (length > 3 && UpperPartIs(name, 0, "MAC")) name[3] = Upper(name[3]);

  // The particle de at the start: de La Cruz.
  if (length > 3 && UpperPartIs(name, 0, "DE ")) {
    name[0] = 'd';
    name[1] = 'e';
  }

  while (!name.empty() && name.back() == ' ') name.pop_back();
}

}  // namespace k4
