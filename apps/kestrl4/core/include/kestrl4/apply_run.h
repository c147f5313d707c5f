// A whole run of kestrl4 apply on the file services: the lock, the files
// read once, every edit tried on a copy in memory, then, unless a dry run,
// the backup of what was read and the edits made as the program makes them.
#pragma once

#include <ctime>
#include <ostream>
#include <string>

#include "kestrl4/apply.h"
#include "kestrl4/backup.h"
#include "kestrl4/progress.h"

namespace k4 {

struct ApplyOptions {
  std::string directory;  // as the services take it, ending with a separator
  ProgramChoice program = ProgramChoice::kA;
  std::string editsName;  // the edits file as the user named it
  std::string editsText;  // its text, read once
  bool dryRun = false;
  bool backup = true;
  FolderMaker makeFolder;
  std::time_t when = 0;
  std::string restoreCommand;  // "kestrl4 restore DIR"
  // The file of pairs marked as different names kept beside the database,
  // when there is one: a merge of such a pair is made with a warning.
  std::string ignoreFile;
};

// The exit status of apply; what it found and did before reading (another
// writer's work finished, another program changing the files) goes to
// notes. An edits file with problems is a ProgramEnd, status 2, listing
// them all, with nothing written.
int ApplyEditsFile(FileServices& files, const ApplyOptions& options, BarProgress& bar, std::ostream& out,
                   std::ostream& notes);

}  // namespace k4
