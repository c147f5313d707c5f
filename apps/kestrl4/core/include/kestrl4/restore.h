// A checked backup put back in place of the database's three files, so that
// a crash at any point leaves the old set or the restored one, never a mix
// (see editcore/replace_set.h: copies beside, flushed, a note, then the
// renames; the next start of a writer finishes what the note says).
#pragma once

#include <ctime>
#include <ostream>
#include <string>

#include "kestrl4/backup.h"
#include "platform/files.h"

namespace k4 {

// Puts back the files of a checked backup (CheckBackup without a problem,
// holding all three, and the session journal if it was backed up with
// them; a journal the database holds now goes), and, before the first rename, calls
// `beforeReplacing` (the writer's check that the files are still those it
// backed up). FileError when a step fails: the database is then as it was,
// or the note is there for the next start to finish.
void RestoreBackup(FileServices& files, const std::string& directory, const CheckedBackup& backup,
                   const std::function<void()>& beforeReplacing = nullptr);

// A whole restore of the backup folder into the database directory: the
// lock, what a writer cut short left finished (said on notes), the backup
// checked (one that does not match its manifest or lacks a file is a
// ProgramEnd, status 1, with nothing changed; listCommand is how the user
// lists the backups), the current state backed up, then put back as
// RestoreBackup does, the files checked to be those backed up before the
// first is replaced.
void RestoreDatabase(FileServices& files, const std::string& directory, const std::string& folder,
                     const FolderMaker& makeFolder, std::time_t when, const std::string& listCommand,
                     std::ostream& out, std::ostream& notes);

}  // namespace k4
