// Whether the database can take the run's writes, asked before the first.
#include "editcore/editcore.h"
#include "editcore/session.h"
#include "platform/fatal.h"

namespace k4 {

namespace {

void Check(const std::function<void()>& check) {
  try {
    check();
  } catch (const FileError& e) {
    throw FileError(e.operation(), e.dosName(), e.hostPath(), e.reason() + "; nothing has been changed");
  }
}

}  // namespace

void CheckDatabaseWritable(FileServices& files, const std::string& directory, const NameFileVariant& variant) {
  // In the order the run writes them: the references at the first edit,
  // the name file at the end.
  for (const char* name : {kIndividualFileName, kMarriageFileName, kNameFileName}) {
    Check([&] { files.CheckWritable(directory + name); });
  }
  // Besides the variant's own, every writer's lock and journal.
  const MadeFile everyWriter[] = {{kLockFileName, true}, {kJournalFileName, true}, {kFreshJournalFileName, true}};
  for (const auto& list : {variant.filesMade(), std::span<const MadeFile>(everyWriter)}) {
    for (const MadeFile& made : list) {
      if (made.reused) Check([&] { files.CheckWritable(directory + made.name); });
    }
  }
  for (const auto& list : {variant.filesMade(), std::span<const MadeFile>(everyWriter)}) {
    for (const MadeFile& made : list) Check([&] { files.CheckCreatable(directory + made.name); });
  }
}

}  // namespace k4
