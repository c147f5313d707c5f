// The file of pairs of names a user has marked as different names, which
// similar and review never put together again: one pair a line, NAME,OTHER
// or ACTION,NAME,OTHER (the form of an edits row), each name its shown text
// or "#n" as in an edits file.
#pragma once

#include <string>

#include "kestrl4/similar.h"
#include "kestrl4/snapshot.h"

namespace k4 {

// The file a database's marks are kept in when no other is named: in its
// directory, beside the backups.
constexpr const char* kIgnoreFileName = "kestrl4-ignore.csv";
std::string DefaultIgnoreFile(const std::string& givenDirectory);

// The pairs of the file at host path `path`; a line that names no pair
// ends the run with status 2, naming the file and the line. In the file
// kept beside the database (`kept`), a pair of which a name is no longer
// there (merged away since) is passed over: it can never be suggested.
IgnoredPairs ReadIgnoredPairs(const Snapshot& snapshot, const std::string& path, bool kept = false);

// Lines for the pairs, each name by its text where that names it alone,
// else by number.
std::string IgnoreRows(const Snapshot& snapshot, const IgnoredPairs& pairs);

// Adds the lines of the pairs to the file (made, with a line that says what
// it holds, when there is none). A failure is a FileError naming it.
void AppendIgnoredPairs(const Snapshot& snapshot, const IgnoredPairs& pairs, const std::string& path);

}  // namespace k4
