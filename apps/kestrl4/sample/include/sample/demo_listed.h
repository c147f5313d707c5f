// The names of a sample database taken from a list of real names (surnames
// from a census, given names from a register of births, places) instead of
// generated ones, stored as the old DOS program stored them, with the few
// slips in typing that a real file collects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sample/demo_names.h"
#include "sample/random.h"

namespace k4 {

// One name of the list, already as the database holds it: in capitals,
// CP437, at most 17 bytes.
struct ListedName {
  NameKind kind;
  std::string text;
};

// One typing variant is added for every this many listed names.
constexpr int kListedNamesPerVariant = 25;

// The names of a UTF-8 text of lines "kind,name", kind being surname, given,
// place or other; blank lines and lines starting with '#' are skipped, and
// blanks around the kind and the name are dropped. Each name is stored in
// capitals: a to z become A to Z, an accented letter becomes CP437's capital
// where CP437 has one, else CP437's small letter, else the plain capital
// (a Polish L with a stroke becomes L); curly apostrophes become straight
// ones. The first 17 characters are kept, and a name met again (as stored)
// is dropped, whatever its kind. Any other character, a line without a
// comma, an unknown kind, an empty name or bytes that are not UTF-8 throw
// ProgramEnd (status 2) naming `source` and the line.
std::vector<ListedName> ParseNameList(std::string_view text, const std::string& source);

// At most count names: the list's first names, in its order (most common
// first within each kind), and one typing variant for every 25 of them (a
// change of case, a blank or punctuation mark added or dropped, or a
// one-letter slip, within 17 characters), each of the kind of the name it was
// typed for and drawn mostly from the most common names. Fewer than count
// when the list runs out. Within each kind the first twentieth of the names are the frequent
// ones (rank 0) and the last quarter, with the variants, the rare ones
// (rank 2).
std::vector<DemoName> MakeListedDemoNames(const std::vector<ListedName>& list, int count, DemoRandom& random);

}  // namespace k4
