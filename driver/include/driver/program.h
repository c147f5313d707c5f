// The main program of KESTRL4A and KESTRL4B: every phase of a run in its one
// fixed order, from the backup warning to the final write. The two programs
// differ only in the objects their ProgramVariant hands over; the choice of
// variant is made once, in each program's main.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "editcore/variant.h"
#include "platform/machine.h"

namespace k4 {

// Everything in which KESTRL4A and KESTRL4B differ at the level of the main
// program: the screen-free choice of store, census order, sort and writer,
// and two things of the screen and the speaker.
class ProgramVariant {
 public:
  virtual ~ProgramVariant() = default;

  // The store, the order of the start-up reads, the sort and the final
  // write, kept by the variant for the whole run.
  virtual NameFileVariant& nameFile() = 0;
  // What follows the first sort, before the browser opens.
  virtual void AfterFirstSort(Speaker& speaker) = 0;
  // The label on row 14 of the edit popup; the new text is typed after it.
  virtual std::string NewNameLabel() const = 0;
  // The program's name, as the database lock tells other writers of it.
  virtual std::string programName() const = 0;
};

// The whole run. Never returns: it ends by throwing ProgramEnd, with status 0
// after the final write or a refused backup warning. Once the directory is
// chosen the run holds the database lock to its end (another writer holding
// it ends the run, status 1, before anything is read), finishes what an
// earlier run left half done, and refuses to open the browser without room
// on the disk for the closing sequence. What it found of an earlier run is
// the message of the normal end.
[[noreturn]] void RunProgram(Machine& m, ProgramVariant& variant);

// What the command line asks before the screen starts, and the exit
// status to end with. `--help` or `--version` as the only argument: the
// usage or the version of the named program on out, and 0. Any other
// argument that starts with "-" is no DOS directory: a line naming it and
// the usage on err, and 2. Otherwise none: the arguments are the command
// tail.
std::optional<int> AnswerOptions(int argc, const char* const* argv, const std::string& programName,
                                 const std::string& version, std::ostream& out, std::ostream& err);

}  // namespace k4
