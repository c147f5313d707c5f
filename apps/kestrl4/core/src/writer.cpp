#include "kestrl4/writer.h"

#include <optional>

#include "kestrl4/restore.h"
#include "platform/fatal.h"

namespace k4 {
namespace {

constexpr const char* kDatabaseFiles[] = {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"};

std::string Holder(const LockHolder& h) {
  std::string who = h.program.empty() ? "another program" : h.program;
  if (h.processId > 0) who += " (process " + std::to_string(h.processId) + ")";
  if (!h.since.empty()) who += " since " + h.since;
  return who;
}

}  // namespace

void BeginWriting(FileServices& files, const std::string& directory, const std::string& program,
                  std::ostream& notes) {
  files.LockDatabase(directory, program);
  if (const std::string finished = FinishInterruptedRestore(files, directory); !finished.empty()) {
    notes << "kestrl4: " << finished << '\n';
  }
}

DatabaseIdentity IdentifyDatabase(FileServices& files, const std::string& directory) {
  DatabaseIdentity identity;
  for (std::size_t k = 0; k < identity.files.size(); ++k) {
    const std::string name = directory + kDatabaseFiles[k];
    if (files.Exists(name)) identity.files[k] = files.Identify(name);
  }
  return identity;
}

void RequireUnchanged(FileServices& files, const std::string& directory, const DatabaseIdentity& read) {
  for (std::size_t k = 0; k < read.files.size(); ++k) {
    const std::string name = directory + kDatabaseFiles[k];
    const FileIdentity now = files.Exists(name) ? files.Identify(name) : FileIdentity{};
    if (now == read.files[k]) continue;
    throw ProgramEnd(1, "error: " + files.HostPath(name) + " has been " +
                            (now.inode != read.files[k].inode || now.device != read.files[k].device
                                 ? std::string("replaced")
                                 : "changed in size (" + std::to_string(read.files[k].size) + " bytes, now " +
                                       std::to_string(now.size) + ")") +
                            " by another program since it was read; nothing was written");
  }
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
