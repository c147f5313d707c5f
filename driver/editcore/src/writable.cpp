// Whether the database can take the run's writes, asked before the first.
#include "editcore/editcore.h"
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
  for (const MadeFile& made : variant.filesMade()) {
    if (made.reused) Check([&] { files.CheckWritable(directory + made.name); });
  }
  for (const MadeFile& made : variant.filesMade()) {
    Check([&] { files.CheckCreatable(directory + made.name); });
  }
}

}  // namespace k4
