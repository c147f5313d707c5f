// The rebuild of a possibly damaged database and the checks of its outcome.
// The checks work from the bytes the files held before the run, not from
// what the run itself read, so that a reader that goes wrong cannot hide
// its own mistake.
#include "damaged_run.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>

#include "dbfiles/nametable.h"
#include "dbfiles/records.h"
#include "editcore/editcore.h"
#include "editcore/variant.h"
#include "ordering/ordering.h"
#include "platform/fatal.h"

namespace k4::damaged {
namespace {

// RunRebuild searches the message of an ended run for these names; a message with none of them is
// a fault.
const char* const kDatabaseFiles[] = {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"};

// Satisfies the progress argument of WriteNameFile and shows nothing, as these runs have no
// screen.
class QuietWrite : public WriteProgress {
 public:
  void Step(double, int) override {}
  void LoopDone() override {}
};

// The bytes of record n of a file as a reader sees them: zero beyond the end.
ByteString RecordBytes(const ByteString& file, int recordLength, int n) {
  ByteString record(static_cast<std::size_t>(recordLength), 0);
  // Record numbers start at 1 and record 1 is the header, so name, individual or marriage k is
  // record k + 1, starting k record lengths into the file.
  const std::size_t from = static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(recordLength);
  // The record starts out as zeros and only bytes the file has are copied, so a record cut off by
  // the end keeps its first bytes and has zeros after them.
  for (std::size_t i = 0; i < record.size() && from + i < file.size(); ++i) record[i] = file[from + i];
  return record;
}

// Low byte first. The two bytes are joined unsigned and then reinterpreted, so FD FF becomes FFFD,
// which is -3. The caller must leave room for offset + 1.
std::int16_t Int16At(const ByteString& bytes, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

// Adds to uses rather than setting it, so the individual and marriage files can be counted one
// after the other into the same array. It needs elements 0 to n in uses.
void CountFile(const ByteString& file, int recordLength, int count, const std::vector<FieldSpec>& layout,
               int n, std::vector<std::int16_t>& uses) {
  // The layout must have a status field, as its offset is read in every record below.
  int statusOffset = -1;
  for (const FieldSpec& f : layout)
    if (f.role == FieldRole::kStatus) statusOffset = f.offset;
  // A count of zero or below reads no record, so a negative header count adds no uses.
  for (int i = 1; i <= count; ++i) {
    const ByteString record = RecordBytes(file, recordLength, i + 1);
    // Only a capital D marks a deleted record; one with a small d still counts its names. A record
    // of zeros gets past this test, but its slots hold 0 and add nothing.
    if (record[static_cast<std::size_t>(statusOffset)] == 'D') continue;
    for (const FieldSpec& f : layout) {
      if (f.role != FieldRole::kNameSlot) continue;
      const int number = Int16At(record, static_cast<std::size_t>(f.offset));
      // Slots that hold no name number are passed over: with five names, 0, -3 and 99 all count
      // for nothing. A name that stands in two slots of one record counts twice.
      if (number >= 1 && number <= n) {
        auto& u = uses[static_cast<std::size_t>(number)];
        // The sum is taken unsigned and cut to 16 bits, so a use past 32767 wraps to -32768.
        u = static_cast<std::int16_t>(static_cast<std::uint16_t>(u) + 1u);
      }
    }
  }
}

}  // namespace

ExpectedNames ExpectedCensus(const DatabaseFiles& before, const Outcome& counts) {
  // A header count below 0 gives no names, and the arrays then hold just the unused element 0.
  const int n = std::max(counts.names, 0);
  ExpectedNames e;
  e.texts.resize(static_cast<std::size_t>(n) + 1);
  e.uses.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int k = 1; k <= n; ++k) {
    // Decoded straight from the saved bytes instead of through the name table, which is what makes
    // the result independent of the census it is compared with.
    std::string text = DecodeNameRecord(RecordBytes(before.names, kNameRecordLength, k + 1)).text;
    CapitaliseName(text);
    e.texts[static_cast<std::size_t>(k)] = text;
  }
  CountFile(before.individuals, kIndividualRecordLength, counts.individuals, IndividualLayout(), n, e.uses);
  CountFile(before.marriages, kMarriageRecordLength, counts.marriages, MarriageLayout(), n, e.uses);
  return e;
}

namespace {

// Copies the table out in position order. Rebuild calls it after the sort and again after the
// tree, because the first copy does not hold the links set in between.
std::vector<NameEntry> Entries(NameTable& table) {
  std::vector<NameEntry> entries(1);  // element 0 unused, as positions start at 1
  for (int k = 1; k <= table.size(); ++k) entries.push_back(table.ReadNameEntry(k));
  return entries;
}

// Collects faults into a list owned by the caller, which must outlive the checker. In RunRebuild
// this is the fault list of the result, so faults found before an exception are kept.
class Checker {
 public:
  explicit Checker(std::vector<std::string>& faults) : faults_(faults) {}
  template <typename... Parts>
  void Fault(const Parts&... parts) {
    std::ostringstream line;
    (line << ... << parts);
    faults_.push_back(line.str());
  }
  // Covers the faults of all steps so far, not just the latest one; Rebuild uses it to stop before
  // a step that relies on the earlier ones.
  bool ok() const { return faults_.empty(); }

 private:
  std::vector<std::string>& faults_;
};

// After the sort: every name number once, keys in order, each entry whole.
void CheckSorted(const std::vector<NameEntry>& entries, const ExpectedNames& e, Checker& check) {
  const int n = static_cast<int>(entries.size()) - 1;
  std::set<int> seen;
  for (int k = 1; k <= n; ++k) {
    const NameEntry& entry = entries[static_cast<std::size_t>(k)];
    // N positions with N different numbers in 1..N make a permutation. The check returns at the
    // first breach because the number is used as an index into the expected arrays just below.
    if (entry.number < 1 || entry.number > n || !seen.insert(entry.number).second) {
      check.Fault("after the sort, position ", k, " holds name number ", entry.number,
                  ", not one of 1..N once each");
      return;
    }
    const auto number = static_cast<std::size_t>(entry.number);
    // Compared by name number, not by position, since the sort moves entries but each must keep
    // its own text and uses.
    if (entry.text != e.texts[number] || entry.uses != e.uses[number]) {
      check.Fault("name ", entry.number, " is \"", entry.text, "\" with ", entry.uses, " uses, not \"",
                  e.texts[number], "\" with ", e.uses[number]);
    }
    if (entry.left != 0 || entry.right != 0) check.Fault("name ", entry.number, " has links before the tree");
    // Equal keys are accepted in either order; only a key greater than its successor is a fault.
    if (k > 1 && CompareKeys(SortKey(entries[static_cast<std::size_t>(k - 1)].text), SortKey(entry.text)) > 0) {
      check.Fault("positions ", k - 1, " and ", k, " are out of key order");
    }
  }
}

// After the tree: rooted at name 1, links in range, an in-order walk that
// visits positions 1 to N once each, in order.
void CheckTree(const std::vector<NameEntry>& entries, Checker& check) {
  const int n = static_cast<int>(entries.size()) - 1;
  if (n <= 0) return;
  // Links hold name numbers while the walk is judged by positions, so each link is translated
  // through this map.
  std::map<int, int> positionOf;  // name number -> position
  for (int k = 1; k <= n; ++k) positionOf[entries[static_cast<std::size_t>(k)].number] = k;
  for (int k = 1; k <= n; ++k) {
    const NameEntry& entry = entries[static_cast<std::size_t>(k)];
    for (const int link : {int{entry.left}, int{entry.right}}) {
      if (link < 0 || link > n) check.Fault("name ", entry.number, " links to ", link, ", outside 0..N");
    }
  }
  // The walk looks up and indexes by links, so it runs only once all of them are known to lie in
  // 0..N.
  if (!check.ok()) return;
  std::vector<int> walk, stack;
  // The root is name number 1 at whatever position the sort gave it.
  int at = positionOf[1];
  // The limits on the walk and the stack end the loops even if links form a cycle; the walk then
  // grows to N + 1 entries and fails the comparison below.
  while ((at != 0 || !stack.empty()) && static_cast<int>(walk.size()) <= n) {
    while (at != 0 && static_cast<int>(stack.size()) <= n) {
      stack.push_back(at);
      const int left = entries[static_cast<std::size_t>(at)].left;
      at = left == 0 ? 0 : positionOf[left];
    }
    if (stack.empty()) break;
    // A position is taken off the stack once its left side is done, and its right side follows.
    // With name 1 at position 2 and children at 1 and 3, the stack gets 2 then 1, and the walk
    // reads 1, 2, 3.
    at = stack.back();
    stack.pop_back();
    walk.push_back(at);
    const int right = entries[static_cast<std::size_t>(at)].right;
    at = right == 0 ? 0 : positionOf[right];
  }
  std::vector<int> inOrder(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) inOrder[static_cast<std::size_t>(k - 1)] = k;
  // One comparison catches a name not reached (walk too short), a name reached twice and a child
  // on the wrong side.
  if (walk != inOrder) check.Fault("the tree's in-order walk does not visit positions 1 to ", n, " in order");
}

// After the write: the new NAME2.DAT, the files left beside it and the
// individual and marriage files untouched.
void CheckWritten(MemoryFileServices& files, Store store, const DatabaseFiles& before,
                  const std::vector<NameEntry>& entries, Checker& check) {
  const int n = static_cast<int>(entries.size()) - 1;
  const std::optional<ByteString> written = files.GetFile(kDir + "NAME2.DAT");
  if (!written) {
    check.Fault("NAME2.DAT is gone");
    return;
  }
  // One record length for the header and one for each of the n names.
  const std::size_t rebuilt = static_cast<std::size_t>(n + 1) * kNameRecordLength;
  // The memory store writes a new file of exactly the rebuilt size. The work-file store writes in
  // place, so an old file with part of a record after its last name keeps its length.
  const std::size_t size = store == Store::kMemory ? rebuilt : std::max(rebuilt, before.names.size());
  if (written->size() != size) check.Fault("NAME2.DAT has ", written->size(), " bytes, not ", size);
  // The comparisons below need the header and all n records to be there.
  if (written->size() < rebuilt) return;
  if (!std::equal(before.names.begin(), before.names.begin() + kHeaderLength, written->begin())) {
    check.Fault("the header of NAME2.DAT changed");
  }
  // A size above the rebuilt one means the old file was the longer, so there are old bytes after
  // the last name to compare with.
  if (store == Store::kWorkFile && size > rebuilt &&
      !std::equal(before.names.begin() + static_cast<std::ptrdiff_t>(rebuilt), before.names.end(),
                  written->begin() + static_cast<std::ptrdiff_t>(rebuilt))) {
    check.Fault("the bytes after the last name record of NAME2.DAT changed");
  }
  for (int k = 1; k <= n; ++k) {
    const NameEntry& entry = entries[static_cast<std::size_t>(k)];
    // The file is in name number order although entries is in sorted order, so the record is found
    // by the entry's number and not by k.
    const NameRecord record = DecodeNameRecord(RecordBytes(*written, kNameRecordLength, entry.number + 1));
    if (record.left != entry.left || record.right != entry.right || record.text != entry.text) {
      check.Fault("name record ", entry.number, " does not hold the name and links of its entry");
    }
  }
  std::set<std::string> expectedFiles = {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"};
  // Only the memory store keeps the old name file beside the new one, so NAME2.OLD after a
  // work-file run counts as a leftover.
  if (store == Store::kMemory) {
    expectedFiles.insert("NAME2.OLD");
    // GetFile gives an empty optional for an absent file, which differs from any bytes, so a
    // missing NAME2.OLD is reported here too.
    if (files.GetFile(kDir + "NAME2.OLD") != before.names) check.Fault("NAME2.OLD is not the old NAME2.DAT");
  }
  for (const auto& [key, bytes] : files.files()) {
    const std::string name = key.substr(key.rfind('\\') + 1);
    if (expectedFiles.count(name) == 0) check.Fault("the run left ", key, " behind");
  }
  if (files.GetFile(kDir + "INDIV2.DAT") != before.individuals) check.Fault("INDIV2.DAT changed");
  if (files.GetFile(kDir + "MARR2.DAT") != before.marriages) check.Fault("MARR2.DAT changed");
  if (files.openHandles() != 0) check.Fault(files.openHandles(), " files are still open");
}

DatabaseFiles Snapshot(const MemoryFileServices& files) {
  DatabaseFiles db;
  const auto take = [&](const char* name, ByteString& bytes, bool& missing) {
    const auto file = files.GetFile(kDir + name);
    // The flag tells an absent file from an empty one, as both leave the bytes empty.
    missing = !file;
    if (file) bytes = *file;
  };
  take("NAME2.DAT", db.names, db.namesMissing);
  take("INDIV2.DAT", db.individuals, db.individualsMissing);
  take("MARR2.DAT", db.marriages, db.marriagesMissing);
  return db;
}

bool SameFiles(const DatabaseFiles& a, const DatabaseFiles& b) {
  return a.names == b.names && a.individuals == b.individuals && a.marriages == b.marriages &&
         a.namesMissing == b.namesMissing && a.individualsMissing == b.individualsMissing &&
         a.marriagesMissing == b.marriagesMissing;
}

// Each stage is checked before the next starts, since a later check relies on what the earlier one
// proved. Exceptions from the stages pass through to RunRebuild.
void Rebuild(MemoryFileServices& files, Store store, const DatabaseFiles& before, const Outcome& predicted,
             Checker& check) {
  const auto variant = store == Store::kMemory ? MakeMemoryVariant() : MakeWorkFileVariant();
  Census census = RunCensus(files, kDir, *variant);
  NameTable& table = *census.table;
  // The expected names are worked out from the predicted counts, so with other counts the
  // comparisons would not match up, and the run stops here.
  if (census.nameCount != predicted.names || census.individualCount != predicted.individuals ||
      census.marriageCount != predicted.marriages) {
    check.Fault("the census read the counts ", census.nameCount, ", ", census.individualCount, ", ",
                census.marriageCount, " where the headers count ", predicted.names, ", ", predicted.individuals,
                ", ", predicted.marriages);
    return;
  }
  const ExpectedNames expected = ExpectedCensus(before, predicted);

  NullProgress quiet;
  variant->SortNameTable(files, kDir, quiet);
  CheckSorted(Entries(table), expected, check);
  // CheckTree needs every name number at exactly one position, which CheckSorted has just
  // established.
  if (!check.ok()) return;

  BuildNameTree(table);
  const std::vector<NameEntry> linked = Entries(table);
  CheckTree(linked, check);
  if (!check.ok()) return;

  QuietWrite progress;
  variant->WriteNameFile(files, kDir, census.header, progress);
  CheckWritten(files, store, before, linked, check);
}

}  // namespace

std::string StoreName(Store store) { return store == Store::kMemory ? "memory store" : "work-file store"; }

// Takes at least 11 bytes, and gives 0 when no digit stands where the number should start.
std::int64_t RuleRecordCount(std::span<const std::uint8_t> header21) {
  std::string kept;
  for (int i = 1; i <= 10; ++i) {
    const auto b = header21[static_cast<std::size_t>(i)];
    // Dropping these first joins split digits: "3 2 7 6 8" becomes 32768. A carriage return is
    // kept and ends the number, so a field that starts with one reads as 0.
    if (b != ' ' && b != '\t' && b != '\n') kept.push_back(static_cast<char>(b));
  }
  std::size_t i = 0;
  const bool negative = !kept.empty() && kept[0] == '-';
  // One sign at most is stepped over. In "--3" the second minus stops the digit loop at once and
  // the value is 0.
  if (!kept.empty() && (kept[0] == '-' || kept[0] == '+')) i = 1;
  std::int64_t value = 0;
  // Ten bytes hold at most ten digits, so the value stays far inside 64 bits.
  for (; i < kept.size() && kept[i] >= '0' && kept[i] <= '9'; ++i) value = value * 10 + (kept[i] - '0');
  if (i < kept.size() && kept[i] == '.') {
    // To the nearest whole number, halves to even: the fraction's digits
    // against "5" followed by zeros.
    std::string fraction;
    for (++i; i < kept.size() && kept[i] >= '0' && kept[i] <= '9'; ++i) fraction.push_back(kept[i]);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    // Trailing zeros are gone, so comparing as text is exact: "51" is above "5", and "4999999" is
    // below it. Thus 2.51 gives 3, 2.5 stays at the even 2, and 3.5 goes up to 4.
    if (fraction > "5" || (fraction == "5" && value % 2 == 1)) ++value;
  }
  // The sign is applied after rounding, so -2.5 gives -2 and -32768.5 gives -32768, which still
  // fits 16 bits.
  return negative ? -value : value;
}

bool FitsSixteenBits(std::int64_t count) { return count >= INT16_MIN && count <= INT16_MAX; }

Outcome PredictOutcome(const DatabaseFiles& db, Store store) {
  Outcome outcome;
  // Each start-up read in turn; false when it ends the run.
  const auto header = [&](const char* name, const ByteString& bytes, bool missing, int& count) {
    // The length is tested before the header is cut out of the bytes below, which needs them all
    // present.
    if (missing || bytes.size() < static_cast<std::size_t>(kHeaderLength)) {
      outcome.endsOn = name;
      return false;
    }
    const std::int64_t value = RuleRecordCount(std::span(bytes).first(kHeaderLength));
    if (!FitsSixteenBits(value)) {
      outcome.endsOn = name;
      return false;
    }
    count = static_cast<int>(value);
    return true;
  };
  const auto names = [&] {
    if (!header("NAME2.DAT", db.names, db.namesMissing, outcome.names)) return false;
    // With a count of 5 the file must hold at least 6 record lengths and fewer than 7; a count
    // below 0 is treated as 0, needing one.
    const auto needed = static_cast<std::size_t>(std::max(outcome.names, 0) + 1) * kNameRecordLength;
    // Short of the counted names, or a whole name record past them.
    const bool fits = db.names.size() >= needed && db.names.size() < needed + kNameRecordLength;
    if (!fits) outcome.endsOn = "NAME2.DAT";
    return fits;
  };
  const auto recordCounts = [&] {
    return header("INDIV2.DAT", db.individuals, db.individualsMissing, outcome.individuals) &&
           header("MARR2.DAT", db.marriages, db.marriagesMissing, outcome.marriages);
  };
  // The && stops at the first failing read, so endsOn names the file that comes first in the
  // store's order. With both NAME2.DAT and INDIV2.DAT damaged, the memory store ends on NAME2.DAT
  // and the work-file store on INDIV2.DAT.
  const bool finishes = store == Store::kMemory ? names() && recordCounts() : recordCounts() && names();
  if (!finishes) {
    // Counts read before the failing file are cleared, so an outcome that ends carries only the
    // file name.
    const std::string endsOn = outcome.endsOn;
    outcome = Outcome{};
    outcome.endsOn = endsOn;
  }
  return outcome;
}

// An absent file is merely not written, so a file already in the directory under that name would
// stay; the directory should be fresh.
void PutDatabase(MemoryFileServices& files, const DatabaseFiles& db) {
  if (!db.namesMissing) files.SetFile(kDir + "NAME2.DAT", db.names);
  if (!db.individualsMissing) files.SetFile(kDir + "INDIV2.DAT", db.individuals);
  if (!db.marriagesMissing) files.SetFile(kDir + "MARR2.DAT", db.marriages);
}

RunResult RunRebuild(MemoryFileServices& files, Store store) {
  RunResult result;
  Checker check(result.faults);
  // Taken before anything runs, as both the prediction and the later comparisons rest on these
  // bytes.
  const DatabaseFiles before = Snapshot(files);
  const Outcome predicted = PredictOutcome(before, store);
  try {
    Rebuild(files, store, before, predicted, check);
  } catch (const FileError& error) {
    result.ended = true;
    result.message = error.what();
    // Set only for a FileError; for any other ProgramEnd it stays empty and the path comparison
    // below is skipped.
    result.errorFile = error.dosName();
  } catch (const ProgramEnd& end) {
    result.ended = true;
    result.message = end.what();
  }
  if (result.ended) {
    const bool named = std::any_of(std::begin(kDatabaseFiles), std::end(kDatabaseFiles), [&](const char* name) {
      return result.message.find(name) != std::string::npos;
    });
    if (!named) check.Fault("the error names no database file");
    // Nothing is written before the census is complete, so a run that ends
    // early must leave the database as it found it.
    if (!SameFiles(Snapshot(files), before)) check.Fault("a database file changed in a run that ended early");
  }
  // Compares how the run ended with the prediction. When both finish there is nothing to add, as
  // Rebuild has already checked the result.
  if (predicted.endsOn.empty() && result.ended) {
    check.Fault("the run ended where the rules let it finish");
  } else if (!predicted.endsOn.empty() && !result.ended) {
    check.Fault("the run finished where the rules end it on ", predicted.endsOn);
  } else if (result.ended) {
    if (result.message.find(predicted.endsOn) == std::string::npos) {
      check.Fault("the error does not name ", predicted.endsOn, ", which ends the run");
    }
    // The message need only contain the file name, but the failed operation must be on the full
    // path under kDir.
    if (!result.errorFile.empty() && result.errorFile != kDir + predicted.endsOn) {
      check.Fault("the failed operation is on ", result.errorFile, ", not on ", predicted.endsOn);
    }
  }
  return result;
}

std::string Describe(Store store, const RunResult& result) {
  std::ostringstream line;
  line << StoreName(store) << ": " << (result.ended ? "ended: " + result.message : std::string("finished"));
  for (const std::string& fault : result.faults) line << "; " << fault;
  return line.str();
}

}  // namespace k4::damaged
