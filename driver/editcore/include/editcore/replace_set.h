// The three database files put in place of the database's together, as a
// restore of a backup does it: whatever ends the run, the next start of any
// writer finds either the old set or the new one. The new files are written
// beside the database (NAME2.DAT as NAME2.K4R) and flushed by the caller;
// then a note of the replacement (KESTRL4.RST) is flushed; only then are
// they renamed over the database's files, and the files named to go (an
// earlier session's journal, which belongs to the old set) deleted; last
// the note goes. A writer's first step after taking the lock finishes a
// replacement whose note is there, and clears away the copies of one cut
// short before its note was made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace k4 {

inline constexpr const char* kReplaceNoteName = "KESTRL4.RST";

// The copy that stands beside a database file until it takes its place.
std::string ReplacementCopyName(const std::string& databaseFile);

// One file of the set: the database file (a bare name) and the size its
// flushed copy has.
struct ReplacedFile {
  std::string name;
  std::int64_t size = 0;
};

// Puts the flushed copies of `replaced` in place, and deletes those of
// `dropped` that exist, as one step for any crash (see above). FileError
// when a step fails; from the note on, the next start finishes it.
void ReplaceTogether(FileServices& files, const std::string& directory, const std::vector<ReplacedFile>& replaced,
                     const std::vector<std::string>& dropped);

// Finishes a replacement cut short after its note, or clears the copies of
// one cut short before it; what was found and done, as sentences for the
// user, none when there was nothing. FileError when the note is damaged or
// a file is neither its copy nor in place.
std::vector<std::string> FinishInterruptedReplacement(FileServices& files, const std::string& directory);

}  // namespace k4
