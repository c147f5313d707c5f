#include "kestrl4/writer.h"

#include <optional>

#include "editcore/replace_set.h"
#include "platform/fatal.h"

namespace k4 {
namespace {

std::string Holder(const LockHolder& h) {
  std::string who = h.program.empty() ? "another program" : h.program;
  if (h.processId > 0) who += " (process " + std::to_string(h.processId) + ")";
  if (!h.since.empty()) who += " since " + h.since;
  return who;
}

}  // namespace

ToolWriter BeginWriting(FileServices& files, const std::string& directory, const std::string& program,
                        std::ostream& notes) {
  ToolWriter writer;
  writer.session = std::make_unique<WriterSession>(files, directory, program);
  writer.recovery = writer.session->Recover();
  for (const std::string& line : writer.recovery.lines) notes << "kestrl4: " << line << '\n';
  return writer;
}

void WarnIfBeingChanged(FileServices& files, const std::string& directory, std::ostream& notes) {
  std::optional<LockHolder> holder;
  try {
    holder = files.LockHolderOf(directory);
  } catch (const FileError&) {  // a lock that cannot be looked at stops no reader
    return;
  }
  if (holder) {
    notes << "kestrl4: warning: the database is being changed by " << Holder(*holder)
          << "; what is read now may be half changed\n";
    return;
  }
  // A writer that stopped short left work that the next writer finishes
  // (new texts not yet in NAME2.DAT, a merge under way, a restore); until
  // then a reader sees the files as it left them, and should say so.
  try {
    const JournalContents journal = ReadJournal(files, directory);
    const bool journalled = journal.present && (!journal.texts.empty() || journal.editUnderWay ||
                                                journal.workFileComplete);
    if (journalled || files.Exists(directory + kReplaceNoteName)) {
      notes << "kestrl4: warning: the last run that changed the database stopped before it ended; "
               "what is read now is the files as it left them, and the next run of kestrl4a, kestrl4b "
               "or 'kestrl4 apply' finishes its work first\n";
    }
  } catch (const FileError&) {  // a journal that cannot be read is the next writer's to report
  }
}

}  // namespace k4
