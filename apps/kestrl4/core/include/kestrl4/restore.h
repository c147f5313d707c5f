// A checked backup put back in place of the database's three files, so that
// a crash at any point leaves the old set or the restored one, never a mix:
// the three are copied beside the database and flushed, then a note of
// the restore (the journal) is flushed, and only then are they renamed over
// the database's files one by one. The next start of a writer finishes a
// restore whose note is there, and clears away the copies of one that had
// not got so far.
#pragma once

#include <ctime>
#include <ostream>
#include <string>

#include "kestrl4/backup.h"
#include "platform/files.h"

namespace k4 {

// The note of a restore under way, in the database directory, and the
// copies beside the files ("NAME2.DAT" beside as "NAME2.K4R").
constexpr const char* kRestoreJournalName = "KESTRL4.RST";
std::string RestoreCopyName(const std::string& databaseFile);

// Puts back the three files of a checked backup (CheckBackup without a
// problem, holding all three), and, before the first rename, calls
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

// For every writer, once it holds the lock and before it reads: finishes a
// restore that was cut short after its note was made, or clears away the
// copies of one cut short before; what it found and did, in a sentence for
// standard error, or empty when there was nothing.
std::string FinishInterruptedRestore(FileServices& files, const std::string& directory);

}  // namespace k4
