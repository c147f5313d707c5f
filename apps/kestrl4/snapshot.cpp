#include "snapshot.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <span>

#include "alongside.h"
#include "ordering/ordering.h"

namespace k4 {
namespace {

FileBytes ReadWhole(FileServices& files, const std::string& dosName) {
  const std::int64_t size = files.Size(dosName);
  FileBytes bytes(static_cast<std::size_t>(size));
  const FileHandle h = files.OpenBytes(dosName);
  try {
    if (!bytes.empty()) files.ReadBytes(h, bytes);
  } catch (...) {
    files.Close(h);
    throw;
  }
  files.Close(h);
  return bytes;
}

SlotMap MapOf(const std::vector<FieldSpec>& layout) {
  SlotMap map;
  for (const FieldSpec& field : layout) {
    if (field.role == FieldRole::kNameSlot) map.slots.push_back(field.offset);
    if (field.role == FieldRole::kStatus) map.status = field.offset;
  }
  return map;
}

// The text field of a name record: 17 bytes from the third, up to the
// first NUL.
std::string_view FieldText(const std::uint8_t* record) {
  const char* field = reinterpret_cast<const char*>(record) + 2;
  const void* nul = std::memchr(field, 0, 17);
  return {field, nul == nullptr ? 17 : static_cast<std::size_t>(static_cast<const char*>(nul) - field)};
}

// A file as the snapshot's passes read it: whole in memory, or read a run
// of records at a time by each pass itself, so that the passes read their
// parts of one file at once and each run is still in the cache when it is
// looked at.
struct RecordFile {
  std::size_t length = 0;                 // of a record; record k begins at byte k * length
  std::size_t size = 0;                   // of the file
  const std::uint8_t* whole = nullptr;    // the file's bytes, when it is read whole
  // Else: fills `out` with the bytes from `offset`, all of them; may be
  // called from several threads at once.
  std::function<void(std::size_t offset, std::span<std::uint8_t> out)> read;
};

// Calls each(records, count) for the records first..last that the file
// holds, in order, a run at a time; a last record the file holds in part
// is made whole with zero bytes, as the programs read it.
void VisitRecords(const RecordFile& file, int first, int last,
                  const std::function<void(const std::uint8_t*, std::size_t)>& each) {
  if (first > last || file.length == 0) return;
  const std::size_t length = file.length;
  const auto from = static_cast<std::size_t>(first);
  const std::size_t held = file.size / length;  // records wholly in the file, the header's room included
  const std::size_t to = std::min(static_cast<std::size_t>(last) + 1, held);  // one past the last whole one
  if (from < to) {
    if (file.whole != nullptr) {
      each(file.whole + from * length, to - from);
    } else {
      // Runs of about 32 KB: small enough to stay in the cache, large
      // enough that the system calls cost little.
      const std::size_t run = std::max<std::size_t>(1, (std::size_t{32} << 10) / length);
      std::vector<std::uint8_t> buffer(run * length);
      for (std::size_t k = from; k < to; k += run) {
        const std::size_t count = std::min(run, to - k);
        file.read(k * length, std::span(buffer).first(count * length));
        each(buffer.data(), count);
      }
    }
  }
  const std::size_t partial = std::max(from, to);
  if (partial > static_cast<std::size_t>(last) || partial * length >= file.size) return;
  std::vector<std::uint8_t> padded(length);
  const std::size_t bytes = file.size - partial * length;
  if (file.whole != nullptr) {
    std::copy_n(file.whole + partial * length, bytes, padded.begin());
  } else {
    file.read(partial * length, std::span(padded).first(bytes));
  }
  each(padded.data(), 1);
}

// The uses of records of a file, counted into uses[n] (n 1..N) by one pass
// over their slots. uses is indexed by a slot's 16 bits as they stand, so
// that no test of the range sits in the loop: the numbers outside 1..N land
// in entries no one reads but the test for them. An empty slot (0) lands in
// an entry of its own for each slot place, beyond every 16-bit number, so
// that the many empty slots do not queue on one counter. The table is made
// by the first count, on the thread that counts.
class UseCount {
 public:
  explicit UseCount(const SlotMap& map) : map_(map) {}

  void Count(const RecordFile& file, int first, int last) {
    const std::size_t slots = map_.slots.size();
    if (uses_.empty()) uses_.assign(kEmptyBins + slots, 0);
    const int* offsets = map_.slots.data();
    const std::size_t length = file.length;
    const int status = map_.status;
    std::uint32_t* uses = uses_.data();
    VisitRecords(file, first, last, [&](const std::uint8_t* records, std::size_t count) {
      for (const std::uint8_t* record = records; record != records + count * length; record += length) {
        if (record[status] == 'D') continue;
        for (std::size_t s = 0; s < slots; ++s) {
          const std::uint8_t* slot = record + offsets[s];
          const std::uint32_t n = static_cast<std::uint32_t>(slot[0] | (slot[1] << 8));
          // Without a branch: whether a slot is empty follows no pattern
          // the processor could guess.
          const std::uint32_t empty = 0u - static_cast<std::uint32_t>(n == 0);
          ++uses[n | (empty & (kEmptyBins + static_cast<std::uint32_t>(s)))];
        }
      }
    });
  }
  std::uint32_t Uses(int n) const { return uses_.empty() ? 0 : uses_[static_cast<std::size_t>(n)]; }
  // Whether some slot counted was outside 0..nameCount: read as an unsigned
  // number, a negative slot exceeds the count as well.
  bool Outside(int nameCount) const {
    return !uses_.empty() && std::any_of(uses_.begin() + std::max(nameCount, 0) + 1, uses_.begin() + kEmptyBins,
                                         [](std::uint32_t n) { return n != 0; });
  }

 private:
  static constexpr std::uint32_t kEmptyBins = 1u << 16;
  const SlotMap& map_;
  std::vector<std::uint32_t> uses_;
};

// The in-order walk of the tree from name 1; empty as soon as a link leads
// outside the names present or to a name met before, or when some name is
// never met. links[k] holds name k's left and right link.
std::vector<std::int16_t> WalkTree(const std::vector<std::array<std::int16_t, 2>>& links) {
  const int present = static_cast<int>(links.size()) - 1;
  if (present <= 0) return {};
  std::vector<std::int16_t> order(static_cast<std::size_t>(present));
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(present) + 1);
  // A walk that meets each name once never holds more than all of them.
  std::vector<int> stack(static_cast<std::size_t>(present));
  std::size_t depth = 0, walked = 0;
  // Enters `to`, or says the walk has failed (-1); 0 is no name.
  const auto enter = [&](int to) -> int {
    if (to == 0) return 0;
    if (static_cast<unsigned>(to - 1) >= static_cast<unsigned>(present) || seen[static_cast<std::size_t>(to)] != 0) {
      return -1;
    }
    seen[static_cast<std::size_t>(to)] = 1;
    return to;
  };
  int current = enter(1);
  while (current != 0 || depth != 0) {
    while (current > 0) {
      stack[depth++] = current;
      current = enter(links[static_cast<std::size_t>(current)][0]);
    }
    if (current < 0) return {};
    current = stack[--depth];
    order[walked++] = static_cast<std::int16_t>(current);
    current = enter(links[static_cast<std::size_t>(current)][1]);
    if (current < 0) return {};
  }
  if (walked != static_cast<std::size_t>(present)) return {};
  return order;
}

}  // namespace

std::string DatabaseDirectory(const std::string& hostDirectory) {
  std::string directory = hostDirectory.empty() ? "." : hostDirectory;
  if (directory.size() >= 2 && directory[1] == ':' && std::isalpha(static_cast<unsigned char>(directory[0]))) {
    directory = "./" + directory;
  }
  if (directory.back() != '/' && directory.back() != '\\') directory += '\\';
  return directory;
}

DatabaseFiles ReadDatabaseFiles(FileServices& files, const std::string& directory) {
  DatabaseFiles db;
  db.names = ReadWhole(files, directory + "NAME2.DAT");
  db.individuals = ReadWhole(files, directory + "INDIV2.DAT");
  db.marriages = ReadWhole(files, directory + "MARR2.DAT");
  return db;
}

std::int16_t HeaderCount(const FileBytes& file, const std::string& fileName) {
  // Must precede first(), which is undefined on a span shorter than the count asked for.
  if (file.size() < static_cast<std::size_t>(kHeaderLength)) {
    throw UnreadableDatabase(fileName + " has no header record: it holds " + std::to_string(file.size()) +
                             " bytes, fewer than 21");
  }
  try {
    return ParseRecordCount(std::span(file).first(kHeaderLength), fileName);
  } catch (const ProgramEnd& end) {
    throw UnreadableDatabase(end.what());
  }
}

const SlotMap& IndividualSlots() {
  static const SlotMap map = MapOf(IndividualLayout());
  return map;
}
const SlotMap& MarriageSlots() {
  static const SlotMap map = MapOf(MarriageLayout());
  return map;
}

NameText CapitalisedText(const NameRow& row) {
  NameText text = row.stored;
  text.resize(CapitaliseNameText(text.data(), text.size()));
  return text;
}

void CapitaliseNames(Snapshot& snapshot) {
  for (NameRow& row : snapshot.names) row.capitalised = CapitalisedText(row);
}

std::string_view KeyText(const NameRow& row) { return KeyText(row.stored.view()); }

std::string_view KeyText(std::string_view stored) {
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  return stored;
}

namespace {

// The three files, NAME2.DAT, INDIV2.DAT and MARR2.DAT, as the passes read them.
struct RecordFiles {
  RecordFile names, individuals, marriages;
};

// The snapshot of files whose header counts are read.
Snapshot SnapshotOf(Snapshot s, const RecordFiles& files, SnapshotParts parts, SideThreads& side) {
  const bool capitalise = parts.capitalised;
  const int n = std::max<int>(s.nameCount, 0);
  const std::size_t whole = files.names.size / kNameRecordLength;  // the header included
  s.namesPresent = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), whole - 1));
  // The individuals, the longest pass, are counted in pieces when there
  // are threads for them.
  const std::size_t threads = side.Count();
  const std::size_t pieces = threads >= 3 ? threads - 2 : 1;
  std::vector<UseCount> individuals(pieces, UseCount(IndividualSlots()));
  const auto countIndividuals = [&](std::size_t k) {
    const auto count = static_cast<std::size_t>(std::max<int>(s.individualCount, 0));
    individuals[k].Count(files.individuals, static_cast<int>(count * k / pieces) + 1,
                         static_cast<int>(count * (k + 1) / pieces));
  };
  UseCount marriages(MarriageSlots());
  // The names' rows are made in a table of their own, handed over at the
  // end: the snapshot's members share a cache line, which threads writing
  // there row by row would pass to and fro.
  const int present = s.namesPresent;
  const auto readNames = [&] {
    // Each row made where it is filled, in one pass over the table.
    std::vector<NameRow> names;
    names.reserve(static_cast<std::size_t>(present));
    VisitRecords(files.names, 1, present, [&](const std::uint8_t* records, std::size_t count) {
      for (const std::uint8_t* record = records; record != records + count * kNameRecordLength;
           record += kNameRecordLength) {
        NameRow& row = names.emplace_back();
        row.number = static_cast<std::int16_t>(names.size());
        row.stored.assign(FieldText(record));
        if (capitalise) row.capitalised = CapitalisedText(row);
      }
    });
    s.names = std::move(names);
  };
  const auto walkTree = [&] {
    if (!parts.treeOrder) return;
    // The links gathered into a small table, so that the walk runs there
    // rather than all over the file.
    std::vector<std::array<std::int16_t, 2>> links(1);
    links.reserve(static_cast<std::size_t>(present) + 1);
    VisitRecords(files.names, 1, present, [&](const std::uint8_t* records, std::size_t count) {
      for (const std::uint8_t* record = records; record != records + count * kNameRecordLength;
           record += kNameRecordLength) {
        links.push_back({static_cast<std::int16_t>(record[0] | (record[1] << 8)),
                         static_cast<std::int16_t>(record[19] | (record[20] << 8))});
      }
    });
    s.treeOrder = WalkTree(links);
  };
  // The tree is walked from the file's links, apart from the names' rows.
  // On two threads it goes with the individuals when the capitalisation
  // makes the names' side the longer one; with more, the names, the
  // marriages and the tree, and the pieces of the individuals each have one.
  std::vector<std::function<void()>> tasks;
  if (threads >= 3) {
    tasks.push_back(readNames);
    tasks.push_back([&] {
      marriages.Count(files.marriages, 1, s.marriageCount);
      walkTree();
    });
    for (std::size_t k = 0; k < pieces; ++k) tasks.push_back([&, k] { countIndividuals(k); });
  } else {
    tasks.push_back([&] {
      readNames();
      marriages.Count(files.marriages, 1, s.marriageCount);
      if (!capitalise) walkTree();
    });
    tasks.push_back([&] {
      countIndividuals(0);
      if (capitalise) walkTree();
    });
  }
  // The caller's passes last: they are the shorter ones.
  const NameTexts texts = [&](int first, int last, const std::function<void(int, std::string_view)>& each) {
    int number = first;
    VisitRecords(files.names, first, last, [&](const std::uint8_t* records, std::size_t count) {
      for (const std::uint8_t* record = records; record != records + count * kNameRecordLength;
           record += kNameRecordLength) {
        each(number++, FieldText(record));
      }
    });
  };
  if (parts.alongside) {
    for (std::function<void()>& task : parts.alongside(present, texts)) tasks.push_back(std::move(task));
  }
  side.Run(tasks);
  for (NameRow& row : s.names) {
    std::uint32_t uses = 0;
    for (const UseCount& piece : individuals) uses += piece.Uses(row.number);
    row.individualUses = static_cast<int>(uses);
    row.marriageUses = static_cast<int>(marriages.Uses(row.number));
  }
  s.individualSlotsOutside = std::any_of(individuals.begin(), individuals.end(),
                                        [&](const UseCount& piece) { return piece.Outside(s.nameCount); });
  s.marriageSlotsOutside = marriages.Outside(s.nameCount);
  return s;
}

RecordFile WholeFile(const FileBytes& bytes, int recordLength) {
  RecordFile file;
  file.length = static_cast<std::size_t>(recordLength);
  file.size = bytes.size();
  file.whole = bytes.data();
  return file;
}

}  // namespace

Snapshot TakeSnapshot(const DatabaseFiles& files, SnapshotParts parts) {
  SideThreads side;
  return TakeSnapshot(files, parts, side);
}

Snapshot TakeSnapshot(const DatabaseFiles& files, SnapshotParts parts, SideThreads& side) {
  Snapshot s;
  s.nameCount = HeaderCount(files.names, "NAME2.DAT");
  s.individualCount = HeaderCount(files.individuals, "INDIV2.DAT");
  s.marriageCount = HeaderCount(files.marriages, "MARR2.DAT");
  const RecordFiles records = {WholeFile(files.names, kNameRecordLength),
                               WholeFile(files.individuals, kIndividualRecordLength),
                               WholeFile(files.marriages, kMarriageRecordLength)};
  return SnapshotOf(std::move(s), records, parts, side);
}

Snapshot ReadSnapshot(FileServices& files, const std::string& directory, SnapshotParts parts, SideThreads& side) {
  if (!files.ReadsAtOnce()) return TakeSnapshot(ReadDatabaseFiles(files, directory), parts, side);
  // Each file opened, in the order of ReadDatabaseFiles, and its header read.
  struct Opened {
    const char* name;
    int recordLength;
    std::string dosName;
    std::size_t size = 0;
    FileHandle handle = 0;
    bool open = false;
    FileBytes header;
  };
  Opened opened[3] = {{"NAME2.DAT", kNameRecordLength, directory + "NAME2.DAT", 0, 0, false, {}},
                      {"INDIV2.DAT", kIndividualRecordLength, directory + "INDIV2.DAT", 0, 0, false, {}},
                      {"MARR2.DAT", kMarriageRecordLength, directory + "MARR2.DAT", 0, 0, false, {}}};
  // The handles closed on every way out; a failure to close counts only
  // when nothing failed before it.
  struct CloseAll {
    FileServices& files;
    Opened (&opened)[3];
    void Close() {
      for (Opened& file : opened) {
        if (file.open) {
          file.open = false;
          files.Close(file.handle);
        }
      }
    }
    ~CloseAll() {
      try {
        Close();
      } catch (const FileError&) {
      }
    }
  } closeAll{files, opened};
  for (Opened& file : opened) {
    file.size = static_cast<std::size_t>(files.Size(file.dosName));
    file.handle = files.OpenBytes(file.dosName);
    file.open = true;
    file.header.resize(std::min<std::size_t>(file.size, kHeaderLength));
    if (!file.header.empty()) files.ReadBytes(file.handle, file.header);
  }
  Snapshot s;
  s.nameCount = HeaderCount(opened[0].header, opened[0].name);
  s.individualCount = HeaderCount(opened[1].header, opened[1].name);
  s.marriageCount = HeaderCount(opened[2].header, opened[2].name);
  const auto records = [&](const Opened& file) {
    RecordFile r;
    r.length = static_cast<std::size_t>(file.recordLength);
    r.size = file.size;
    r.read = [&files, &file](std::size_t offset, std::span<std::uint8_t> out) {
      const std::size_t got = files.ReadAt(file.handle, static_cast<std::int64_t>(offset), out);
      if (got < out.size()) {
        throw FileError("read", file.dosName, files.HostPath(file.dosName),
                        "file ends before byte " + std::to_string(offset + out.size()));
      }
    };
    return r;
  };
  Snapshot taken = SnapshotOf(std::move(s), {records(opened[0]), records(opened[1]), records(opened[2])}, parts, side);
  closeAll.Close();
  return taken;
}

}  // namespace k4
