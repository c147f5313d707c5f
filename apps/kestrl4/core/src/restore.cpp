/*
 * Puts the files of a backup back in place of the current database. RestoreDatabase checks the
 * backup, saves the current state and then calls RestoreBackup, which writes copies first and
 * replaces the files together at the end.
 */
#include "kestrl4/restore.h"

#include <string_view>

#include "editcore/replace_set.h"
#include "kestrl4/writer.h"

namespace k4 {
namespace {


}  // namespace

void RestoreBackup(FileServices& files, const std::string& directory, const CheckedBackup& backup,
                   const std::function<void()>& beforeReplacing) {
  std::vector<ReplacedFile> replaced;
  for (const auto& [name, bytes] : backup.bytes) {
    if (name == kKeptEditsName) continue;
    // Each file goes under its replacement name first, so a write that throws here ends the
    // restore before the replacing starts.
    WriteFlushedFile(files, directory + ReplacementCopyName(name), bytes);
    replaced.push_back({name, static_cast<std::int64_t>(bytes.size())});
  }
  // The last chance to stop: if the callback throws, ReplaceTogether is not reached. An empty
  // callback is skipped.
  if (beforeReplacing) beforeReplacing();
  // A journal of the session the backup was taken in goes back with it;
  // one of the files replaced would take its texts to the wrong names.
  std::vector<std::string> dropped;
  if (!backup.Holds(kJournalFileName)) dropped.push_back(kJournalFileName);
  ReplaceTogether(files, directory, replaced, dropped);
}

void RestoreDatabase(FileServices& files, const std::string& directory, const std::string& folder,
                     const FolderMaker& makeFolder, std::time_t when, const std::string& listCommand, std::ostream& out,
                     std::ostream& notes) {
  // The folder's last character is cut off as its separator, so the path must come with one.
  const std::string from = files.HostPath(folder.substr(0, folder.size() - 1));
  const ToolWriter writer = BeginWriting(files, directory, "kestrl4 restore", notes);
  const CheckedBackup backup = CheckBackup(files, folder);
  std::string problem = backup.problem;
  for (const char* name : kDatabaseFileNames) {
    // The first problem found is the one reported, so a missing file does not hide what
    // CheckBackup said.
    if (problem.empty() && !backup.Holds(name)) problem = std::string("it lacks ") + name;
  }
  if (!problem.empty()) {
    throw ProgramEnd(kExitFailed, "error: cannot restore from " + from + ": " + problem + "; nothing was changed ('" +
                            listCommand + "' lists the backups)");
  }
  // Taken only once the backup to restore has passed its checks, so a refused restore does not get
  // this far.
  const Backup before = BackUpDatabase(files, directory, when, makeFolder, true);
  out << "Backed up the current state to " << files.HostPath(before.folder.substr(0, before.folder.size() - 1))
      << "/\n";
  RestoreBackup(files, directory, backup, [&] { writer.session->CheckUnchanged(); });
  out << "Restored NAME2.DAT, INDIV2.DAT and MARR2.DAT from " << from << "/\n";
}

}  // namespace k4
