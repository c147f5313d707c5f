// Backups of a database: the three files copied into a new folder
// DIR/kestrl4-backup-YYYYMMDD-HHMMSS/ (local time; "-2", "-3", ... added
// when that folder exists), and put back again. A database directory is
// given as the user gives it, a DOS name or a host path (see HostDirectory);
// the folders are host paths.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace k4 {

std::string BackupFolderName(std::time_t when);

struct Backup {
  std::filesystem::path folder;
  std::vector<std::string> copied;  // the file names copied, as spelt in the database
};

// Copies NAME2.DAT, INDIV2.DAT and MARR2.DAT of the database directory
// (found without regard to case) into a new backup folder there. A missing file
// is a FileError unless allowMissing, when it is left out.
Backup MakeBackup(FileServices& files, const std::string& databaseDirectory, std::time_t when,
                  bool allowMissing = false);

// The copy of the edits file that apply keeps in the backup folder it made
// before writing: the edits that followed that backup.
constexpr const char* kKeptEditsName = "edits.csv";
// Copies the host file `edits` into the backup folder as kKeptEditsName.
void KeepEditsFile(const Backup& backup, const std::string& edits);

// A backup folder of a database directory, as restore lists it.
struct BackupEntry {
  std::filesystem::path folder;
  std::string time;                  // "2024-05-01 14:03:59", the local time its name holds
  std::vector<std::string> missing;  // the database files it lacks
  int edits = -1;                    // made by apply: the edit rows of its kept edits file; else -1
};
// The backup folders in the database directory, newest first (by the time
// in the name, then by the number added to it).
std::vector<BackupEntry> ListBackups(FileServices& files, const std::string& databaseDirectory);

// Puts the three files of a backup folder back in place of the database's,
// each copied beside its file and renamed over it. The caller backs up the
// current state first.
void RestoreBackup(FileServices& files, const std::string& databaseDirectory, const std::filesystem::path& folder);

// The backup folder that BACKUP names: the path as given, else a folder of
// that name in the database directory; FileError when neither holds the
// three files.
std::filesystem::path FindBackup(FileServices& files, const std::string& databaseDirectory, const std::string& backup);

}  // namespace k4
