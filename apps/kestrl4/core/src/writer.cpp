#include "kestrl4/writer.h"

#include <optional>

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
  }
}

}  // namespace k4
