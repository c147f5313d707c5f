// The first, plain form of the standard capitalisation, kept to check the
// eight-bytes-at-a-time form against: one rule after another, character by
// character, on a std::string. Tests only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace k4::first_form {

// Whether the characters from index `at`, upper-cased, are exactly `part`
// (the name must hold all of them).
inline bool UpperPartIs(const std::string& s, std::size_t at, std::string_view part) {
  if (at + part.size() > s.size()) return false;
  for (std::size_t k = 0; k < part.size(); ++k) {
    if (AsciiUpper(s[at + k]) != part[k]) return false;
  }
  return true;
}

inline void CapitaliseName(std::string& name) {
  // Every position test uses the length on entry: only the last step
  // shortens the name.
  const std::size_t length = name.size();

  // Base form: capital first letter, the rest small; one- and two-letter
  // names keep their case.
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
  constexpr std::string_view kWordMarks = ",()?][.\"-/";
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

}  // namespace k4::first_form
