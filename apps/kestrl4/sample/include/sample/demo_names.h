// The names of a sample database: name strings as old DOS genealogy files
// hold them, in capitals, with the prefixes, particles, accented letters,
// truncated 17-byte names and near-duplicates that real files collect.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sample/random.h"

namespace k4 {

// What a name stands for decides which name slots refer to it.
enum class NameKind { kSurname, kGiven, kPlace, kOther };
constexpr int kNameKinds = 4;

// Old files kept the first 17 characters of a longer name.
constexpr std::size_t kDemoNameLength = 17;

struct DemoName {
  std::string text;  // 1 to 17 CP437 bytes
  NameKind kind;
  // 0: the family's most frequent names; 1: ordinary names; 2: spelling
  // variants and rare names, used now and then.
  int rank;
  // For a typing variant of a name from a list of real names, the name it
  // was meant to be; empty for every other name.
  std::string typedFor;
};

// count distinct names (as byte strings): first the hand-picked ones, which
// show every shape of name worth seeing in the browser, then names drawn from
// lists and built from parts.
std::vector<DemoName> MakeDemoNames(int count, DemoRandom& random);

// One slip of a clerk's pen: a letter doubled, dropped, swapped or changed,
// or one added at the end.
std::string MisspellName(std::string text, DemoRandom& random);

}  // namespace k4
