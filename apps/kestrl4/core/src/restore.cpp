#include "kestrl4/restore.h"

#include <string_view>

#include "kestrl4/writer.h"

namespace k4 {
namespace {

constexpr const char* kDatabaseFiles[] = {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"};
// The note is written beside first and renamed: a note under its name is whole.
constexpr const char* kJournalBeside = "KESTRL4.RSN";

std::string Text(const FileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
FileBytes Bytes(std::string_view text) { return FileBytes(text.begin(), text.end()); }

}  // namespace

std::string RestoreCopyName(const std::string& databaseFile) {
  return databaseFile.substr(0, databaseFile.find('.')) + ".K4R";
}

void RestoreBackup(FileServices& files, const std::string& directory, const CheckedBackup& backup,
                   const std::function<void()>& beforeReplacing) {
  std::vector<ManifestFile> note;
  for (const char* name : kDatabaseFiles) {
    const FileBytes& bytes = backup.bytes.at(name);
    WriteFlushedFile(files, directory + RestoreCopyName(name), bytes);
    note.push_back(Describe(name, bytes, true));
  }
  files.FlushDirectory(directory + kJournalBeside);
  if (beforeReplacing) beforeReplacing();
  // From here on the restore is finished by the next start, whatever happens.
  WriteFlushedFile(files, directory + kJournalBeside, Bytes(ManifestText(note)));
  files.Replace(directory + kJournalBeside, directory + kRestoreJournalName);
  files.FlushDirectory(directory + kRestoreJournalName);
  for (const char* name : kDatabaseFiles) files.Replace(directory + RestoreCopyName(name), directory + name);
  files.FlushDirectory(directory + kRestoreJournalName);
  files.Delete(directory + kRestoreJournalName);
  files.FlushDirectory(directory + kRestoreJournalName);
}

void RestoreDatabase(FileServices& files, const std::string& directory, const std::string& folder,
                     const FolderMaker& makeFolder, std::time_t when, const std::string& listCommand,
                     std::ostream& out, std::ostream& notes) {
  const std::string from = files.HostPath(folder.substr(0, folder.size() - 1));
  BeginWriting(files, directory, "kestrl4 restore", notes);
  const DatabaseIdentity identity = IdentifyDatabase(files, directory);
  const CheckedBackup backup = CheckBackup(files, folder);
  std::string problem = backup.problem;
  for (const char* name : kDatabaseFiles) {
    if (problem.empty() && !backup.Holds(name)) problem = std::string("it lacks ") + name;
  }
  if (!problem.empty()) {
    throw ProgramEnd(1, "error: cannot restore from " + from + ": " + problem + "; nothing was changed ('" +
                            listCommand + "' lists the backups)");
  }
  const Backup before = BackUpDatabase(files, directory, when, makeFolder, true);
  out << "Backed up the current state to " << files.HostPath(before.folder.substr(0, before.folder.size() - 1))
      << "/\n";
  RestoreBackup(files, directory, backup, [&] { RequireUnchanged(files, directory, identity); });
  out << "Restored NAME2.DAT, INDIV2.DAT and MARR2.DAT from " << from << "/\n";
}

std::string FinishInterruptedRestore(FileServices& files, const std::string& directory) {
  const auto clearCopies = [&] {
    int cleared = 0;
    for (const std::string& name : {RestoreCopyName(kDatabaseFiles[0]), RestoreCopyName(kDatabaseFiles[1]),
                                   RestoreCopyName(kDatabaseFiles[2]), std::string(kJournalBeside)}) {
      if (!files.Exists(directory + name)) continue;
      files.Delete(directory + name);
      ++cleared;
    }
    if (cleared != 0) files.FlushDirectory(directory + kRestoreJournalName);
    return cleared;
  };
  if (!files.Exists(directory + kRestoreJournalName)) {
    if (clearCopies() == 0) return "";
    return "A restore had been cut short before it changed the database, which is as it was; "
           "its copies are cleared away.";
  }
  std::string problem;
  const std::vector<ManifestFile> note =
      ParseManifest(Text(ReadWholeFile(files, directory + kRestoreJournalName)), problem);
  if (!problem.empty() || note.size() != std::size(kDatabaseFiles)) {
    throw FileError("finish the restore noted in", directory + kRestoreJournalName,
                    files.HostPath(directory + kRestoreJournalName),
                    "the note is damaged; the database files may come from two states: restore a backup again");
  }
  // Each file is either still beside, whole (flushed before the note was
  // made), or already in its place.
  int moved = 0;
  for (const ManifestFile& f : note) {
    const std::string copy = directory + RestoreCopyName(f.name);
    if (files.Exists(copy)) {
      files.Replace(copy, directory + f.name);
      ++moved;
    }
    const FileBytes now = ReadWholeFile(files, directory + f.name);
    if (static_cast<std::int64_t>(now.size()) != f.size || ChecksumOf(now) != f.checksum) {
      throw FileError("finish the restore of", directory + f.name, files.HostPath(directory + f.name),
                      "the file is neither the restored one nor its copy; restore a backup again");
    }
  }
  files.FlushDirectory(directory + kRestoreJournalName);
  files.Delete(directory + kRestoreJournalName);
  files.FlushDirectory(directory + kRestoreJournalName);
  return "A restore had been cut short after it began to replace the files; it is finished now (" +
         std::to_string(moved) + (moved == 1 ? " file" : " files") + " put in place).";
}

}  // namespace k4
