/*
 * Locates a database directory, reads its three files whole and turns them into a Snapshot of
 * counts, name rows and tree links. OpenDatabase checks that the directory holds a database and
 * warns of changes under way before it reads the bytes. TakeSnapshot checks the headers of those
 * bytes, then runs a census over the given files, or over a copy in memory when the name file
 * disagrees with its own count. The remaining functions work on the finished Snapshot: they order
 * its rows, write slots as text, or throw when names are missing or in excess.
 */
#include "kestrl4/snapshot.h"

#include <algorithm>
#include <span>

#include "editcore/editcore.h"
#include "editcore/variant.h"
#include "platform/memory_files.h"
#include "kestrl4/writer.h"
#include "platform/whole_file.h"

namespace k4 {
namespace {

// How many whole records of `length` bytes follow the header.
std::size_t RecordsHeld(const FileBytes& file, int length) {
  const auto size = static_cast<std::size_t>(length);
  // The header takes up one record's length, and a partial record at the end is not counted: three
  // lengths and 5 bytes hold 2 records. The size test keeps the unsigned subtraction from
  // wrapping.
  return file.size() < size ? 0 : (file.size() - size) / size;
}

}  // namespace

std::string HostDirectory(const std::string& given) {
  try {
    const std::string host = MapDosName(given, "find", nullptr);
    return host.empty() ? "." : host;
  } catch (const FileError& error) {
    throw ProgramEnd(kExitRefused, "cannot find the directory " + given + ": " + error.reason());
  }
}

std::string DatabaseDirectory(const std::string& given) {
  std::string directory = HostDirectory(given);
  // Calling back() is valid because HostDirectory returns "." in place of an empty name.
  if (directory.back() != '/') directory += '/';
  return directory;
}

OpenedDatabase OpenDatabase(const std::string& given, std::ostream& notes) {
  OpenedDatabase db{given, DatabaseDirectory(given), MakeHostFileServices(), {}};
  RequireDatabase(*db.files, given);
  WarnIfBeingChanged(*db.files, db.directory, notes);
  db.bytes = ReadDatabaseFiles(*db.files, db.directory);
  return db;
}

void RequireDirectory(FileServices& files, const std::string& given) {
  const std::string host = HostDirectory(given);
  if (!files.Exists(host)) throw NoDatabase(host, "there is no such directory");
}

void RequireDatabase(FileServices& files, const std::string& given) {
  RequireDirectory(files, given);
  const std::string directory = DatabaseDirectory(given);
  std::string names;
  for (const char* name : kDatabaseFileNames) {
    // One of the three files is enough to pass; the names gathered here serve only the message
    // when none exists.
    if (files.Exists(directory + name)) return;
    // This compares pointers, not text: name is a copy of an array element, so it equals element 2
    // only on the last round, giving "A, B and C".
    names += (names.empty() ? "" : name == kDatabaseFileNames[2] ? " and " : ", ") + std::string(name);
  }
  throw NoDatabase(HostDirectory(given), "it holds none of " + names);
}

DatabaseFiles ReadDatabaseFiles(FileServices& files, const std::string& directory) {
  DatabaseFiles db;
  db.names = ReadWholeFile(files, directory + kNameFileName);
  db.individuals = ReadWholeFile(files, directory + kIndividualFileName);
  db.marriages = ReadWholeFile(files, directory + kMarriageFileName);
  return db;
}

std::int16_t HeaderCount(const FileBytes& file, const std::string& fileName) {
  if (file.size() < static_cast<std::size_t>(kHeaderLength)) {
    throw UnreadableDatabase(fileName + " has no header record: it holds " + std::to_string(file.size()) +
                             " bytes, fewer than 21");
  }
  try {
    return ParseRecordCount(std::span(file).first(kHeaderLength), fileName);
  } catch (const ProgramEnd& end) {
    // The parser's own message is kept, but the error becomes an UnreadableDatabase like the one
    // for a short header.
    throw UnreadableDatabase(end.what());
  }
}

// The files are taken by value and moved into the memory services, so a caller who passes an
// lvalue keeps its own bytes.
std::unique_ptr<MemoryFileServices> TrialFiles(DatabaseFiles db, const std::string& memoryDirectory) {
  auto files = MakeMemoryFileServices();
  files->SetFile(memoryDirectory + kNameFileName, std::move(db.names));
  files->SetFile(memoryDirectory + kIndividualFileName, std::move(db.individuals));
  files->SetFile(memoryDirectory + kMarriageFileName, std::move(db.marriages));
  return files;
}

Snapshot TakeSnapshot(const DatabaseFiles& bytes, FileServices& files, const std::string& directory) {
  Snapshot s;
  s.nameCount = HeaderCount(bytes.names, kNameFileName);
  s.individualCount = HeaderCount(bytes.individuals, kIndividualFileName);
  s.marriageCount = HeaderCount(bytes.marriages, kMarriageFileName);
  // A negative count must stop here, as it is cast to an unsigned size below.
  if (s.nameCount < 0) {
    throw UnreadableDatabase("NAME2.DAT's header counts " + std::to_string(s.nameCount) + " names");
  }
  // A count of 100 over 80 whole records gives 80 present, and 80 records over a count of 50 gives
  // 50.
  s.namesPresent = static_cast<int>(std::min<std::size_t>(RecordsHeld(bytes.names, kNameRecordLength),
                                                          static_cast<std::size_t>(s.nameCount)));

  std::vector<NameUseSplit> split;
  CensusOptions options;
  // The census writes through this pointer, and its entries are read below by name number, so
  // entry k belongs to name k.
  options.split = &split;
  const auto variant = MakeMemoryVariant();
  // Declared outside the branch so that the copy still exists when census.table is read in the
  // loop below.
  std::unique_ptr<MemoryFileServices> padded;
  Census census;
  s.namesPastCount = static_cast<int>(NamesPastCount(static_cast<std::int64_t>(bytes.names.size()), s.nameCount));
  // The programs refuse names past the count, so those are counted on a
  // copy cut to the count, as a short file is on one padded to it.
  if (s.namesPresent < s.nameCount || s.namesPastCount > 0) {
    DatabaseFiles copy = bytes;
    // One resize serves both cases, cutting the excess or padding with zero bytes. The added 1 is
    // the header's place, and only the name file is altered.
    copy.names.resize(static_cast<std::size_t>(s.nameCount + 1) * kNameRecordLength);
    padded = TrialFiles(std::move(copy), kTrialDirectory);
    census = RunCensus(*padded, kTrialDirectory, *variant, options);
  } else {
    census = RunCensus(files, directory, *variant, options);
  }

  s.names.resize(static_cast<std::size_t>(s.namesPresent));
  // Links are indexed by the name number itself, with entry 0 for no name, whereas names starts at
  // number 1 in entry 0.
  s.links.resize(static_cast<std::size_t>(s.namesPresent) + 1);
  for (int k = 1; k <= s.namesPresent; ++k) {
    // Record k begins at k lengths because the header fills place 0. The bound namesPresent keeps
    // this within the real bytes, so padded names never become rows.
    const auto record = std::span(bytes.names).subspan(static_cast<std::size_t>(k) * kNameRecordLength,
                                                       kNameRecordLength);
    const NameRecord decoded = DecodeNameRecord(record);
    NameRow& row = s.names[static_cast<std::size_t>(k - 1)];
    row.number = static_cast<std::int16_t>(k);
    row.stored = decoded.text;
    row.shown = census.table->ReadNameEntry(k).text;
    row.split = split[static_cast<std::size_t>(k)];
    s.links[static_cast<std::size_t>(k)] = {decoded.left, decoded.right};
  }
  return s;
}

// For a caller with bytes but no file services: the census reads a copy in memory.
Snapshot TakeSnapshot(const DatabaseFiles& bytes) {
  const auto copy = TrialFiles(bytes, kTrialDirectory);
  return TakeSnapshot(bytes, *copy, kTrialDirectory);
}

std::vector<const NameRow*> InKeyOrder(const Snapshot& snapshot) {
  // Keys are worked out once per row, not at each comparison, and are found again by number - 1,
  // so the rows must still stand in number order.
  std::vector<std::string> keys;
  keys.reserve(snapshot.names.size());
  for (const NameRow& row : snapshot.names) keys.push_back(SortKey(row.shown));
  std::vector<const NameRow*> rows;
  rows.reserve(snapshot.names.size());
  for (const NameRow& row : snapshot.names) rows.push_back(&row);
  // Byte by byte as unsigned values, a prefix first: the string's own
  // order; rows are in number order, which the stable sort keeps.
  std::stable_sort(rows.begin(), rows.end(), [&](const NameRow* a, const NameRow* b) {
    // Names with equal keys stay in ascending number order.
    return keys[static_cast<std::size_t>(a->number - 1)] < keys[static_cast<std::size_t>(b->number - 1)];
  });
  return rows;
}

std::string SlotsText(const NameUseSplit& split) {
  const auto list = [](const char* file, std::uint32_t slots) {
    std::string out;
    for (int s = 1; s <= 32; ++s) {
      // Bit 0 stands for slot 1, so the bits 101 give "ind 1,3".
      if ((slots >> (s - 1) & 1u) == 0) continue;
      out += (out.empty() ? std::string(file) + " " : ",") + std::to_string(s);
    }
    return out;
  };
  const std::string individuals = list("ind", split.individualSlots);
  const std::string marriages = list("marr", split.marriageSlots);
  if (individuals.empty() && marriages.empty()) return "none";
  // At least one of the two is empty here, so joining them yields the other without a separator.
  if (individuals.empty() || marriages.empty()) return individuals + marriages;
  return individuals + "; " + marriages;
}

void RequireNoNamesPastCount(const Snapshot& snapshot, const std::string& consequence) {
  if (snapshot.namesPastCount == 0) return;
  throw UnreadableDatabase("NAME2.DAT holds " + std::to_string(snapshot.namesPastCount) + " names past the " +
                           std::to_string(snapshot.nameCount) + " its header counts; " + consequence);
}

void RequireEveryName(const Snapshot& snapshot, const std::string& consequence) {
  if (snapshot.namesPresent >= snapshot.nameCount) return;
  throw UnreadableDatabase("NAME2.DAT ends after name " + std::to_string(snapshot.namesPresent) + " of the " +
                           std::to_string(snapshot.nameCount) + " its header counts; " + consequence);
}

}  // namespace k4
