// What every command that writes a database does around its writes, and
// what the commands that only read say: one writer at a time (the database
// lock, held from before the first read to the end of the run), what an
// interrupted writer left finished first, and the files checked to be
// those read before anything is written.
#pragma once

#include <array>
#include <ostream>
#include <string>

#include "platform/files.h"

namespace k4 {

// Takes the database lock of the directory for `program` (as its messages
// name it, "kestrl4 apply"), to be held until the services end; another
// writer holding it is DatabaseBusy, status 1, with nothing read. Then
// finishes what a writer cut short left (a restore), saying on `notes` what
// it found and did.
void BeginWriting(FileServices& files, const std::string& directory, const std::string& program,
                  std::ostream& notes);

// The three database files as a writer found them when it read them.
struct DatabaseIdentity {
  std::array<FileIdentity, 3> files;  // NAME2.DAT, INDIV2.DAT, MARR2.DAT; a missing one all 0
};
DatabaseIdentity IdentifyDatabase(FileServices& files, const std::string& directory);
// Before the first write: each file still the one read, of the size read
// (a program that takes no lock, such as the database's own, may have
// replaced or changed one); else ProgramEnd, status 1, nothing written.
void RequireUnchanged(FileServices& files, const std::string& directory, const DatabaseIdentity& read);

// For a command that only reads: a line on `notes` when another program
// holds the lock, since what is read may be half changed.
void WarnIfBeingChanged(FileServices& files, const std::string& directory, std::ostream& notes);

}  // namespace k4
