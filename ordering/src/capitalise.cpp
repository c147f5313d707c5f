// The standard capitalisation every loaded name is given: a capital at the
// start of each word, the small words "or" and "of" and the particle "de" in
// lower case, capitals after punctuation and in Mc and Mac names. Only the
// letters A to Z and a to z change; the code page's accented letters
// (128 to 255) stay as they are.
#include <cstddef>
#include <string>

#include "ordering/ordering.h"

namespace k4 {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Up to `count` characters from index `at`, upper-cased; fewer at the end.
std::string UpperPart(const std::string& s, std::size_t at, std::size_t count) {
  return SortKey(s.substr(at, count));
}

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
  const std::string whole = SortKey(name);
  if (length == 3 && (whole == "III" || whole == "USA")) {
    name = whole;
  } else if (length == 2 && whole == "IV") {
    name = whole;
  }

  // Each word after a blank starts with a capital, except the connecting
  // words "or" and "of" inside the name.
  for (std::size_t blank = name.find(' '); blank != std::string::npos; blank = name.find(' ', blank + 1)) {
    const std::size_t p = blank + 1;
    if (p >= length) continue;
    const std::string next = UpperPart(name, p, 3);
    if (next == "OR " || next == "OF ") {
      name[p] = Lower(name[p]);
      name[p + 1] = Lower(name[p + 1]);
    } else {
      name[p] = Upper(name[p]);
    }
  }

  // A word starts after punctuation too.
  for (const char mark : std::string(",()?][.\"-/")) {
    for (std::size_t i = name.find(mark); i != std::string::npos; i = name.find(mark, i + 1)) {
      if (i + 1 < length) name[i + 1] = Upper(name[i + 1]);
    }
  }

  // After an apostrophe: O'Brien, but the possessive 's stays small.
  for (std::size_t i = name.find('\''); i != std::string::npos; i = name.find('\'', i + 1)) {
    if (i + 2 >= length) continue;  // fewer than two characters follow
    if (UpperPart(name, i + 1, 2) == "S ") {
      name[i + 1] = 's';
    } else {
      name[i + 1] = Upper(name[i + 1]);
    }
  }

  // McDonald, MacKay (and so every name beginning with Mac).
  if (length > 2 && UpperPart(name, 0, 2) == "MC") name[2] = Upper(name[2]);
  if (length > 3 && UpperPart(name, 0, 3) == "MAC") name[3] = Upper(name[3]);

  // The particle de at the start: de La Cruz.
  if (length > 3 && UpperPart(name, 0, 3) == "DE ") {
    name[0] = 'd';
    name[1] = 'e';
  }

  while (!name.empty() && name.back() == ' ') name.pop_back();
}

}  // namespace k4
