// A run of everything that reads a database, without a screen: the census,
// both sorts, the tree links and the new name file, over whatever bytes the
// three files hold. A damaged database must end such a run with an error that
// names the file, or let it finish as a sound rebuild; these runs say which
// happened and, for a finished run, every way in which the result is not
// sound. Used by the damaged-database tests and the database fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory_files.h"

namespace k4::damaged {

inline const std::string kDir = "C:\\TVR\\DATA\\";

// KESTRL4A's store, sort and writer (memory, NAME2.NEW swapped in) or
// KESTRL4B's (work file, runs through NAME2.XXX and NAME2.XXY, in place).
enum class Store { kMemory, kWorkFile };
std::string StoreName(Store store);

struct RunResult {
  bool ended = false;     // a ProgramEnd (or FileError) ended the run
  std::string message;    // its message
  std::string errorFile;  // the DOS name of a FileError, else empty
  // What is wrong with the outcome: a broken invariant of a finished run, an
  // error that names no database file, a database file changed by a run
  // that ended early. Empty when all is well.
  std::vector<std::string> faults;
};

// The closing sequence on the database in files under kDir: census (with the
// record counts read in the store's program order), sort, tree, write. No
// exception but ProgramEnd is caught; anything else goes to the caller.
RunResult RunRebuild(MemoryFileServices& files, Store store);

// The three database files' bytes, put in a fresh memory directory; a file
// that is absent (missing = true) is not created.
struct DatabaseFiles {
  ByteString names, individuals, marriages;
  bool namesMissing = false, individualsMissing = false, marriagesMissing = false;
};
void PutDatabase(MemoryFileServices& files, const DatabaseFiles& db);

// One line for a failed check: the store, what ended the run and the faults.
std::string Describe(Store store, const RunResult& result);

}  // namespace k4::damaged
