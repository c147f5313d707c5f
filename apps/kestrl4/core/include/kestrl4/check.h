// The soundness check of kestrl4 check, also run by apply after it writes.
// Faults are faults of structure: header counts against file sizes (names
// beyond NAME2.DAT's count among them, which the programs refuse), name
// slots out of range, the name tree. Warnings and notes are about the data:
// names that show the same text, names no record uses, individuals and
// marriages beyond a header's count.
#pragma once

#include <string>
#include <vector>

#include "kestrl4/snapshot.h"

namespace k4 {

enum class Severity { kFault, kWarning, kNote };

struct Finding {
  Severity severity = Severity::kFault;
  std::string kind;    // faults: count, missing-records, partial-record, uncounted-names, slot-range, link-range, root,
                       // reached-twice, unreached, order; warning: same-text; notes: extra-records, unused
  std::string file;    // NAME2.DAT, INDIV2.DAT or MARR2.DAT
  int record = 0;      // the name, individual or marriage number; 0 for the file as a whole
  std::string detail;  // names in UTF-8
};

struct CheckReport {
  std::vector<Finding> findings;
  int faults = 0, warnings = 0, notes = 0;
  int names = 0, individuals = 0, marriages = 0;  // the header counts
};

// The check of the files whose bytes are `bytes`, their census run on
// `files` in `directory` (see TakeSnapshot). Throws UnreadableDatabase
// when a header cannot be read.
CheckReport CheckDatabase(const DatabaseFiles& bytes, FileServices& files, const std::string& directory);
// The same on a copy of the bytes in memory.
CheckReport CheckDatabase(const DatabaseFiles& bytes);

// Said once in the text form after faults of the tree links.
constexpr const char* kTreeRebuilt =
    "The tree links are built anew, whole, by any run of the programs (KESTRL4A or KESTRL4B) and by "
    "'kestrl4 apply': the faults of the tree go with the next run.";

// format: text (one finding a line, then, after faults of the tree links,
// kTreeRebuilt, then a summary) or json.
std::string FormatCheck(const CheckReport& report, const std::string& format);
// The summary line of the text form, without the findings.
std::string CheckSummary(const CheckReport& report);
// The word of a severity in every format: fault, warning, note.
std::string SeverityWord(Severity severity);

}  // namespace k4
