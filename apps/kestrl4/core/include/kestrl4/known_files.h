// The known names the tool weighs for a database: the lists compiled in,
// and a user's own list of names (one a line, UTF-8).
#pragma once

#include <string>

#include "names/known_names.h"

namespace k4 {

// The user's list kept in a database's directory when no other is named.
constexpr const char* kKnownNamesFileName = "kestrl4-known-names.txt";

// The compiled-in lists and, when `userFile` is given, its names (a file
// that cannot be read is a FileError naming it); else the names of
// DIR/kestrl4-known-names.txt when there is one.
KnownNames KnownNamesFor(const std::string& givenDirectory, const std::string& userFile);

}  // namespace k4
