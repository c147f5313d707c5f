// What every command that writes a database does before it reads, and what
// the commands that only read say: one writer at a time (the database lock,
// held from before the first read to the end of the run), and what an
// interrupted writer left finished or taken up first. The session then
// checks, before each write, that the files are those it read.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "editcore/session.h"
#include "platform/files.h"

namespace k4 {

// A writer's session and what its start found.
struct ToolWriter {
  std::unique_ptr<WriterSession> session;
  Recovery recovery;
};
// Takes the database lock of the directory for `program` (as its messages
// name it, "kestrl4 apply"), held until the services end; another writer
// holding it is DatabaseBusy, status 1, with nothing read. Then finishes or
// takes up what a writer cut short left (a restore, a program's or apply's
// renames), saying on `notes` what it found and did.
ToolWriter BeginWriting(FileServices& files, const std::string& directory, const std::string& program,
                        std::ostream& notes);

// For a command that only reads: a line on `notes` when another program
// holds the lock, since what is read may be half changed; else a line when
// a writer that stopped short left work for the next writer to finish.
void WarnIfBeingChanged(FileServices& files, const std::string& directory, std::ostream& notes);

}  // namespace k4
