// The main program of KESTRL4A and KESTRL4B: every phase of a run in its one
// fixed order, from the backup warning to the final write. The two programs
// differ only in the objects their ProgramVariant hands over; the choice of
// variant is made once, in each program's main.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "dbfiles/nametable.h"
#include "dbfiles/records.h"
#include "ordering/ordering.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace k4 {

// The reads of "Gathering information", offered to the variant, which calls
// them in its own order.
class GatherSteps {
 public:
  virtual ~GatherSteps() = default;
  // The record counts of INDIV2.DAT, then MARR2.DAT.
  virtual void ReadRecordCounts() = 0;
  // NAME2.DAT's header and name count, CreateNameTable, then LoadNames,
  // with the progress display for every name when withProgress is set.
  virtual void LoadNameFile(bool withProgress) = 0;
  // Takes down the "Gathering information" window.
  virtual void CloseGatherWindow() = 0;
};

// Everything in which KESTRL4A and KESTRL4B differ at the level of the main
// program.
class ProgramVariant {
 public:
  virtual ~ProgramVariant() = default;

  // CreateNameTable: the store for n entries, owned by the variant for the
  // rest of the run.
  virtual NameTable& CreateNameTable(FileServices& files, const std::string& directory, int n) = 0;
  // The start-up reads inside "Gathering information", which must end with
  // the window taken down.
  virtual void GatherInformation(GatherSteps& steps) = 0;
  // SortNameTable over the store made above; progress draws in the colours
  // in force.
  virtual void SortNameTable(FileServices& files, const std::string& directory,
                             ProgressSink& progress) = 0;
  // What follows the first sort, before the browser opens.
  virtual void AfterFirstSort(Speaker& speaker) = 0;
  // The label on row 14 of the edit popup; the new text is typed after it.
  virtual std::string NewNameLabel() const = 0;
  // WriteNameFile: the new name file from the linked table; its progress
  // takes the phase window down after the loop.
  virtual void WriteNameFile(FileServices& files, const std::string& directory,
                             const std::array<std::uint8_t, kHeaderLength>& header,
                             WriteProgress& progress) = 0;
};

// The whole run. Never returns: it ends by throwing ProgramEnd, with status 0
// after the final write or a refused backup warning.
[[noreturn]] void RunProgram(Machine& m, ProgramVariant& variant);

// `--help` or `--version` as the only argument: prints the usage or the
// version of the named program and answers true (the program then ends with
// status 0). Any other command line is the command tail: answers false.
bool PrintInfoOption(int argc, const char* const* argv, const std::string& programName,
                     const std::string& version, std::ostream& out);

}  // namespace k4
