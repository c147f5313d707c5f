// Backups of a database: the three files copied into a new folder
// DIR/kestrl4-backup-YYYYMMDD-HHMMSS/ (local time; "-2", "-3", ... added
// when that folder exists), each flushed, and last of all a manifest that
// gives each file's size, checksum and header count. A folder without a
// manifest that matches its files is no backup (one cut short by a kill,
// a full disk or a power cut) and is never restored. Directories and
// folders are named as the file services take them, ending with a
// separator.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editcore/session.h"
#include "kestrl4/snapshot.h"
#include "kestrl4/whole_files.h"
#include "platform/files.h"

namespace k4 {

std::string BackupFolderName(std::time_t when);

// The manifest of a backup folder, written once every file in it is on the
// disk; and the copy of the edits file that apply keeps in the backup it
// made before writing: the edits that followed that backup.
constexpr const char* kManifestName = "kestrl4-backup.txt";
constexpr const char* kKeptEditsName = "edits.csv";
// The journal of a writer's session that has not ended (kJournalFileName:
// its renames, which the next start takes up) is part of the database's
// state while it is there, so it is backed up with the three files and put
// back with them.

// Makes the folder dosFolder; false when one of that name exists. The file
// services know files only: on the host this is HostFolderMaker, for files
// in memory (which need no folders) a test's own.
using FolderMaker = std::function<bool(const std::string& dosFolder)>;
FolderMaker HostFolderMaker(FileServices& files);

// One file as the manifest gives it. count: the header's record count, or
// -1 for a file without one (the edits, a header too short to read).
struct ManifestFile {
  std::string name;
  std::int64_t size = 0;
  std::string checksum;
  int count = -1;
};
std::string ManifestText(const std::vector<ManifestFile>& files);
// The files of a manifest; a manifest that is not whole (cut short, or not
// one of ours) gives none and the problem.
std::vector<ManifestFile> ParseManifest(std::string_view text, std::string& problem);
ManifestFile Describe(const std::string& name, const FileBytes& bytes, bool hasHeader);

struct Backup {
  std::string folder;
  std::vector<std::string> copied;  // the database files copied
};

// The database files as a writer read them (bytes present: db holds all
// three; else those of `present`), copied into a new backup folder of the
// database directory, with keptEdits as kKeptEditsName when given, then the
// manifest; a session journal in the directory goes with them. Every file
// and the folder are flushed before the manifest is put
// in place, and it before this returns.
Backup MakeBackup(FileServices& files, const std::string& directory, const DatabaseFiles& db, std::time_t when,
                  const FolderMaker& makeFolder, const std::optional<std::string>& keptEdits = std::nullopt);
// Reads the three files and backs them up; a missing one is a FileError
// ("back up", "the file is missing") unless allowMissing, when it is left
// out.
Backup BackUpDatabase(FileServices& files, const std::string& directory, std::time_t when,
                      const FolderMaker& makeFolder, bool allowMissing = false);

// A backup folder read and checked against its manifest: `problem` is empty
// when the manifest is whole and every file it names is there with its size
// and checksum; then `bytes` holds the files.
struct CheckedBackup {
  std::string folder;
  std::vector<ManifestFile> files;
  std::map<std::string, FileBytes> bytes;
  std::string problem;
  bool Holds(const std::string& name) const { return bytes.count(name) != 0; }
};
CheckedBackup CheckBackup(FileServices& files, const std::string& folder);

// A backup folder of a database directory, as restore lists it.
struct BackupEntry {
  std::string folder;
  std::string name;                  // the folder's own name
  std::string time;                  // "2024-05-01 14:03:59", the local time its name holds
  std::string problem;               // why it cannot be restored; empty when it can
  int edits = -1;                    // made by apply: the edit rows of its kept edits file; else -1
};
// The backup folders in the host directory, newest first (by the time in
// the name, then by the number added to it), each checked.
std::vector<BackupEntry> ListBackups(FileServices& files, const std::string& directory);

// The backup folder that BACKUP names: a bare name is a folder of the
// database directory, anything with a separator a path. FileError when
// there is no such folder.
std::string FindBackup(FileServices& files, const std::string& directory, const std::string& backup);

}  // namespace k4
