// The database as the read-only commands see it: the three files read whole,
// once each, and every name with its stored text, its text as the programs
// show it and its uses, all taken by the programs' own census run on a copy
// of the files in memory.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "dbfiles/records.h"
#include "editcore/editcore.h"
#include "ordering/ordering.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/memory_files.h"

namespace k4 {

using FileBytes = std::vector<std::uint8_t>;

// The host directory that a database directory, as the user gives it,
// stands for, the way the programs' file services take it: a DOS name with
// a drive letter ("C:\TVR\DATA") lies under $KESTRL4_DRIVE_C, anything else
// is a host path; "\" and "/" both separate, and each part is found without
// regard to case. The result has "/" only. A drive whose variable is unset
// ends the run with kExitRefused and a message naming the variable.
std::string HostDirectory(const std::string& given);
// The same with a "/" at the end, ready for a file name to be appended.
std::string DatabaseDirectory(const std::string& given);

struct DatabaseFiles {
  FileBytes names, individuals, marriages;  // NAME2.DAT, INDIV2.DAT, MARR2.DAT
  bool operator==(const DatabaseFiles&) const = default;
};

// Reads each file whole, once. A missing or unreadable file is a FileError.
DatabaseFiles ReadDatabaseFiles(FileServices& files, const std::string& directory);

// A directory given for a database that is not there, or holds none of its
// files: one message naming the host directory, kExitFailed.
class NoDatabase : public ProgramEnd {
 public:
  NoDatabase(const std::string& hostDirectory, const std::string& why)
      : ProgramEnd(kExitFailed, "error: no database in " + hostDirectory + ": " + why) {}
};
// The directory DIR as given must be there (NoDatabase when not).
void RequireDirectory(FileServices& files, const std::string& given);
// ... and hold at least one of the database files; one of them missing
// beside the others is for the first read to report, by its name.
void RequireDatabase(FileServices& files, const std::string& given);

// A database as a command that only reads opens it: DIR as the user gave
// it, the host directory it stands for ("/" at the end), the host file
// services and the three files read whole, a line on `notes` first when
// another program holds the lock (what is read may be half changed).
// NoDatabase, or a FileError naming the file that cannot be read.
struct OpenedDatabase {
  std::string given;
  std::string directory;
  std::unique_ptr<FileServices> files;
  DatabaseFiles bytes;
};
OpenedDatabase OpenDatabase(const std::string& given, std::ostream& notes);

// Why a database cannot be read at all (a header under 21 bytes, a count
// that is no 16-bit number); kExitRefused.
class UnreadableDatabase : public ProgramEnd {
 public:
  explicit UnreadableDatabase(const std::string& message) : ProgramEnd(kExitRefused, message) {}
};

// The header count of a file, or UnreadableDatabase naming it.
std::int16_t HeaderCount(const FileBytes& file, const std::string& fileName);

struct NameRow {
  std::int16_t number = 0;
  std::string stored;  // CP437, as in NAME2.DAT
  std::string shown;   // as the browser shows it and a run of the programs writes it
  NameUseSplit split;  // the uses, by file and by slot
  int uses() const { return split.uses(); }
};

struct Snapshot {
  std::int16_t nameCount = 0, individualCount = 0, marriageCount = 0;  // the headers
  int namesPresent = 0;        // name records the file really holds, at most nameCount
  int namesPastCount = 0;      // whole name records past the count, which the programs refuse
  std::vector<NameRow> names;  // names[k - 1] is name k, for k up to namesPresent
  // The tree links of names 1..namesPresent as stored (element 0 unused).
  std::vector<NameLinks> links;
};

// Every name and its uses, as the census of the programs counts them, run
// on `files` in `directory`, whose bytes `bytes` are (as ReadDatabaseFiles
// read them). A name file that holds fewer names than its header counts is
// counted on a copy in memory, the missing names read as empty ones, so
// that a short file still shows what the other records use; one that holds
// more, which the programs refuse, on a copy cut to the count. A name count
// below 0 is UnreadableDatabase; so is one that is no number.
Snapshot TakeSnapshot(const DatabaseFiles& bytes, FileServices& files, const std::string& directory);
// The same on a copy of the bytes in memory.
Snapshot TakeSnapshot(const DatabaseFiles& bytes);

// A command that needs every name the header counts ends, when the name
// file stops short of them, with UnreadableDatabase: "NAME2.DAT ends after
// name N of the M its header counts; " and `consequence`.
void RequireEveryName(const Snapshot& snapshot, const std::string& consequence);
// A command that would write the name file ends, when the file holds names
// past its header's count (which the programs never load and so would drop),
// with UnreadableDatabase: "NAME2.DAT holds N names past the M its header
// counts; " and `consequence`.
void RequireNoNamesPastCount(const Snapshot& snapshot, const std::string& consequence);

// The names in the order the browser lists them: by sort key, names of one
// key by number.
std::vector<const NameRow*> InKeyOrder(const Snapshot& snapshot);

// The three files put into memory under `memoryDirectory`, for a run that
// must leave the disk alone.
inline const std::string kTrialDirectory = "C:\\KESTRL4\\TRIAL\\";
std::unique_ptr<MemoryFileServices> TrialFiles(DatabaseFiles files, const std::string& memoryDirectory);

// The slots a name is used in, as "ind 1,2; marr 3" ("none" for none).
std::string SlotsText(const NameUseSplit& split);

}  // namespace k4
