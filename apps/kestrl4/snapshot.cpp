#include "snapshot.h"

#include <cctype>
#include <cstring>
#include <functional>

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

// The uses of the records 1..count of a file, counted into uses[n]
// (n 1..N) by one pass over their slots. uses is indexed by a slot's 16
// bits as they stand, so that no test of the range sits in the loop: the
// numbers outside 1..N land in entries no one reads but the test for them.
// An empty slot (0) lands in an entry of its own for each slot place,
// beyond every 16-bit number, so that the many empty slots do not queue on
// one counter. Records beyond the end of the file read as zero bytes.
class UseCount {
 public:
  UseCount(const FileBytes& file, int recordLength, const SlotMap& map)
      : file_(file), length_(static_cast<std::size_t>(recordLength)), map_(map),
        uses_(kEmptyBins + map.slots.size()) {}

  // Counts records first..last.
  void Count(int first, int last) {
    const std::size_t slots = map_.slots.size();
    const int* offsets = map_.slots.data();
    std::vector<std::uint8_t> padded(length_);
    for (int i = first; i <= last; ++i) {
      const std::size_t start = static_cast<std::size_t>(i) * length_;
      if (start >= file_.size()) break;  // zero bytes from here on: nothing counts
      const std::uint8_t* record = file_.data() + start;
      if (start + length_ > file_.size()) {
        std::fill(padded.begin(), padded.end(), 0);
        std::copy(file_.begin() + static_cast<std::ptrdiff_t>(start), file_.end(), padded.begin());
        record = padded.data();
      }
      if (record[map_.status] == 'D') continue;
      for (std::size_t s = 0; s < slots; ++s) {
        const std::uint8_t* slot = record + offsets[s];
        const std::uint32_t n = static_cast<std::uint32_t>(slot[0] | (slot[1] << 8));
        ++uses_[n != 0 ? n : kEmptyBins + static_cast<std::uint32_t>(s)];
      }
    }
  }
  void Count(int count) { Count(1, count); }
  std::uint32_t Uses(int n) const { return uses_[static_cast<std::size_t>(n)]; }
  // Whether some slot counted was outside 0..nameCount: read as an unsigned
  // number, a negative slot exceeds the count as well.
  bool Outside(int nameCount) const {
    return std::any_of(uses_.begin() + std::max(nameCount, 0) + 1, uses_.begin() + kEmptyBins,
                       [](std::uint32_t n) { return n != 0; });
  }

 private:
  static constexpr std::uint32_t kEmptyBins = 1u << 16;
  const FileBytes& file_;
  std::size_t length_;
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

std::string_view KeyText(const NameRow& row) {
  std::string_view text = row.stored.view();
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

Snapshot TakeSnapshot(const DatabaseFiles& files, SnapshotParts parts) {
  SideThreads side;
  return TakeSnapshot(files, parts, side);
}

Snapshot TakeSnapshot(const DatabaseFiles& files, SnapshotParts parts, SideThreads& side) {
  const bool capitalise = parts.capitalised;
  Snapshot s;
  s.nameCount = HeaderCount(files.names, "NAME2.DAT");
  s.individualCount = HeaderCount(files.individuals, "INDIV2.DAT");
  s.marriageCount = HeaderCount(files.marriages, "MARR2.DAT");
  const int n = std::max<int>(s.nameCount, 0);
  const std::size_t whole = files.names.size() / kNameRecordLength;  // the header included
  s.namesPresent = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), whole - 1));
  // The individuals, the longest pass, are counted in pieces when there
  // are threads for them.
  const std::size_t threads = side.Count();
  const std::size_t pieces = threads >= 3 ? threads - 2 : 1;
  std::vector<UseCount> individuals(pieces, UseCount(files.individuals, kIndividualRecordLength, IndividualSlots()));
  const auto countIndividuals = [&](std::size_t k) {
    const auto count = static_cast<std::size_t>(std::max<int>(s.individualCount, 0));
    individuals[k].Count(static_cast<int>(count * k / pieces) + 1, static_cast<int>(count * (k + 1) / pieces));
  };
  UseCount marriages(files.marriages, kMarriageRecordLength, MarriageSlots());
  // The names' rows are made in a table of their own, handed over at the
  // end: the snapshot's members share a cache line, which threads writing
  // there row by row would pass to and fro.
  const int present = s.namesPresent;
  const auto readNames = [&] {
    // Each row made where it is filled, in one pass over the table.
    std::vector<NameRow> names;
    names.reserve(static_cast<std::size_t>(present));
    for (int k = 1; k <= present; ++k) {
      const std::uint8_t* record = files.names.data() + static_cast<std::size_t>(k) * kNameRecordLength;
      NameRow& row = names.emplace_back();
      row.number = static_cast<std::int16_t>(k);
      // The text field: 17 bytes from the third, up to the first NUL.
      const char* field = reinterpret_cast<const char*>(record) + 2;
      const void* nul = std::memchr(field, 0, 17);
      row.stored.assign({field, nul == nullptr ? 17 : static_cast<std::size_t>(static_cast<const char*>(nul) - field)});
      if (capitalise) row.capitalised = CapitalisedText(row);
    }
    s.names = std::move(names);
  };
  const auto walkTree = [&] {
    if (!parts.treeOrder) return;
    // The links gathered into a small table, so that the walk runs there
    // rather than all over the file.
    std::vector<std::array<std::int16_t, 2>> links(static_cast<std::size_t>(present) + 1);
    for (int k = 1; k <= present; ++k) {
      const std::uint8_t* record = files.names.data() + static_cast<std::size_t>(k) * kNameRecordLength;
      links[static_cast<std::size_t>(k)] = {static_cast<std::int16_t>(record[0] | (record[1] << 8)),
                                            static_cast<std::int16_t>(record[19] | (record[20] << 8))};
    }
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
      marriages.Count(s.marriageCount);
      walkTree();
    });
    for (std::size_t k = 0; k < pieces; ++k) tasks.push_back([&, k] { countIndividuals(k); });
  } else {
    tasks.push_back([&] {
      readNames();
      marriages.Count(s.marriageCount);
      if (!capitalise) walkTree();
    });
    tasks.push_back([&] {
      countIndividuals(0);
      if (capitalise) walkTree();
    });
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

}  // namespace k4
