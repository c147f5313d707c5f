// A run of everything that reads a database, without a screen: the census,
// both sorts, the tree links and the new name file, over whatever bytes the
// three files hold. A damaged database must end such a run with an error that
// names the file, or let it finish as a sound rebuild; these runs say which
// happened and, for a finished run, every way in which the result is not
// sound. Used by the damaged-database tests and the database fuzz target.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/memory_files.h"

namespace k4::damaged {

inline const std::string kDir = "C:\\TVR\\DATA\\";

// KESTRL4A's store, sort and writer (memory, NAME2.K4N swapped in) or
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

// The three database files' bytes, put in a fresh memory directory; a file
// that is absent (missing = true) is not created.
struct DatabaseFiles {
  ByteString names, individuals, marriages;
  bool namesMissing = false, individualsMissing = false, marriagesMissing = false;
};
void PutDatabase(MemoryFileServices& files, const DatabaseFiles& db);

// The record count of a header as the rules read it, worked out apart from
// the reader under test and the other way round: every blank, tab and line
// feed of bytes 2-11 dropped first, then an optional sign, the digits that
// follow and any fraction, to the nearest whole number (halves to even).
// Unbounded: whether it fits 16 bits is the caller's question.
std::int64_t RuleRecordCount(std::span<const std::uint8_t> header21);
bool FitsSixteenBits(std::int64_t count);

// What the rules say a run of the store's program makes of the files. The
// start-up reads come in the program's order (KESTRL4A: NAME2.DAT with its
// names, then INDIV2.DAT and MARR2.DAT; KESTRL4B: INDIV2.DAT and MARR2.DAT
// first); the first file that is missing, holds no whole header, counts
// outside 16 bits or, for NAME2.DAT, ends before its last counted name or
// holds a whole name record past it (a count below 0 counts none), ends the
// run with an error naming it. Any other run finishes on the counts of the
// three headers; records counted beyond the end of INDIV2.DAT or MARR2.DAT
// read as records of zeros.
struct Outcome {
  std::string endsOn;  // "NAME2.DAT", "INDIV2.DAT" or "MARR2.DAT"; empty when the run finishes
  int names = 0, individuals = 0, marriages = 0;  // the header counts, for a run that finishes
  bool operator==(const Outcome&) const = default;
};
Outcome PredictOutcome(const DatabaseFiles& db, Store store);

// What the census must find on the files with the counts of an outcome
// that finishes, worked out from the bytes: for each name number (element 0
// unused) the name as loaded and capitalised, and its uses.
struct ExpectedNames {
  std::vector<std::string> texts;
  std::vector<std::int16_t> uses;
};
ExpectedNames ExpectedCensus(const DatabaseFiles& db, const Outcome& counts);

// The closing sequence on the database in files under kDir: census (with the
// record counts read in the store's program order), sort, tree, write. No
// exception but ProgramEnd is caught; anything else goes to the caller. An
// outcome other than PredictOutcome's is a fault of the result.
RunResult RunRebuild(MemoryFileServices& files, Store store);

// One line for a failed check: the store, what ended the run and the faults.
std::string Describe(Store store, const RunResult& result);

}  // namespace k4::damaged
