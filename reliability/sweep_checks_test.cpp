// The sweeps' checks themselves: each must see the damage it is there for,
// or a sweep that finds nothing proves nothing.
#include <gtest/gtest.h>

#include <functional>

#include "sweep_support.h"

namespace k4::sweep {
namespace {

using testkit::BuildDatabaseBytes;
using testkit::DatabaseSpec;

// A linked name file of three names: 1 "Mead" is the root, 2 "Abbot" its
// left child, 3 "Zeller" its right.
DatabaseSpec Linked() {
  DatabaseSpec db;
  db.names = {{"Mead", 2, 3}, {"Abbot", 0, 0}, {"Zeller", 0, 0}};
  // Slots are pairs of slot number and name number: person 1 has name 1 in slot 1 and name 2 in
  // slot 2, and the deleted person 2 has name 3. The cases of RecordFileCheck depend on these
  // numbers.
  db.individuals = {{.slots = {{1, 1}, {2, 2}}}, {.slots = {{1, 3}}, .status = 'D'}};
  db.marriages = {{.slots = {{5, 2}}}};
  return db;
}

// Overwrites two bytes in place, encoded as the file format has them. The offset counts from 0 in
// the whole file, and nothing checks it or the value, so links out of range can be planted.
void SetInt16(Bytes& file, std::size_t offset, std::int16_t value) {
  const auto b = EncodeInt16(value);
  file[offset] = b[0];
  file[offset + 1] = b[1];
}

// Offsets into the files of Linked(): name record n starts at 21n.
constexpr std::size_t kName1 = 21, kName2 = 42, kName3 = 63;
// Where name record `name` keeps its left (link 1) or right (link 2) link.
std::size_t LinkOffset(std::size_t name, int link) {
  // Counts the link fields in layout order, so the tests follow the layout if a field moves. The
  // result is an offset into the file, as `name` is where the record starts.
  int seen = 0;
  for (const FieldSpec& f : NameLayout())
    if (f.role == FieldRole::kLink && ++seen == link) return name + static_cast<std::size_t>(f.offset);
  return 0;
}
std::size_t Left(std::size_t name) { return LinkOffset(name, 1); }
std::size_t Right(std::size_t name) { return LinkOffset(name, 2); }
// Unlike LinkOffset this gives the offset within a record; the caller adds the start of the
// record. Slots count from 1 in layout order.
std::size_t SlotOffset(const std::vector<FieldSpec>& layout, int slot) {
  int seen = 0;
  for (const FieldSpec& f : layout)
    if (f.role == FieldRole::kNameSlot && ++seen == slot) return static_cast<std::size_t>(f.offset);
  return 0;
}

struct NameFileCase {
  const char* what;
  std::function<void(Bytes&)> damage;
  bool sound;
};

TEST(SoundNameFile, SeesEveryKindOfBrokenTree) {
  // The cases reach different stages of the check. A link of 4 or -1 fails the range test for 3
  // names; the cycle and the repeated name are met twice in the walk; the name left out gives 2 of
  // 3 names; the tail and the missing record give 85 and 63 bytes where 84 are due.
  const NameFileCase cases[] = {
      {"as built", [](Bytes&) {}, true},
      {"a link out of range", [](Bytes& f) { SetInt16(f, Left(kName2), 4); }, false},
      {"a negative link", [](Bytes& f) { SetInt16(f, Right(kName3), -1); }, false},
      {"a cycle back to the root", [](Bytes& f) { SetInt16(f, Right(kName2), 1); }, false},
      {"a name left out", [](Bytes& f) { SetInt16(f, Right(kName1), 0); }, false},
      {"a name twice", [](Bytes& f) { SetInt16(f, Right(kName1), 2); }, false},
      {"children the wrong way round",
       [](Bytes& f) {
         // Each name is still reached once, but in the order 3, 1, 2, that is Zeller, Mead, Abbot,
         // so only the comparison of keys can see it.
         SetInt16(f, Left(kName1), 3);
         SetInt16(f, Right(kName1), 2);
       },
       false},
      {"a tail after the last record", [](Bytes& f) { f.push_back(0); }, false},
      {"a record missing", [](Bytes& f) { f.resize(f.size() - 21); }, false},
      {"shorter than a header", [](Bytes& f) { f.resize(10); }, false},
  };
  for (const NameFileCase& c : cases) {
    // Built anew for each case, so that no damage carries over to the next.
    Bytes file = BuildDatabaseBytes(Linked()).names;
    c.damage(file);
    EXPECT_EQ(CheckSoundNameFile(file).empty(), c.sound) << c.what;
  }
}

struct RecordCase {
  const char* what;
  std::function<void(Bytes&)> change;
  bool allowed;
};

TEST(RecordFileCheck, AllowsOnlyTheEditsOfTheScript) {
  const std::vector<SlotEdit> edits = {{1, 3}, {3, 0}};  // merge 1 into 3, then delete 3
  // The header fills the first record length, so person n starts at n record lengths.
  const std::size_t person1 = kIndividualRecordLength, person2 = 2 * kIndividualRecordLength;
  const std::size_t slot1 = SlotOffset(IndividualLayout(), 1), slot2 = SlotOffset(IndividualLayout(), 2);
  // Slot 1 of person 1 held 1, which the edits can take to 3 and then 0; slot 2 held 2, which no
  // edit starts from. The deleted person's slot held 3, and 3 to 0 would be allowed in a live
  // record, so that case fails by the record's status alone.
  const RecordCase cases[] = {
      {"unchanged", [](Bytes&) {}, true},
      {"merged", [&](Bytes& f) { SetInt16(f, person1 + slot1, 3); }, true},
      {"merged, then deleted", [&](Bytes& f) { SetInt16(f, person1 + slot1, 0); }, true},
      {"another name", [&](Bytes& f) { SetInt16(f, person1 + slot1, 2); }, false},
      {"a slot no edit concerns", [&](Bytes& f) { SetInt16(f, person1 + slot2, 0); }, false},
      {"out of range", [&](Bytes& f) { SetInt16(f, person1 + slot1, 9); }, false},
      {"a deleted record's slot", [&](Bytes& f) { SetInt16(f, person2 + slot1, 0); }, false},
      {"a byte outside the slots", [&](Bytes& f) { f[person1 + 40] ^= 1; }, false},
      {"the header", [](Bytes& f) { f[3] ^= 1; }, false},
      {"a record appended", [](Bytes& f) { f.resize(f.size() + kIndividualRecordLength); }, false},
  };
  const Bytes before = BuildDatabaseBytes(Linked()).individuals;
  for (const RecordCase& c : cases) {
    Bytes after = before;
    c.change(after);
    EXPECT_EQ(
        CheckRecordFile("INDIV2.DAT", before, after, kIndividualRecordLength, IndividualLayout(), edits, 3)
            .empty(),
        c.allowed)
        << c.what;
  }
}

TEST(NameRecordsMixed, TakesOldNewAndOnlyTheTornRecord) {
  const Bytes before = BuildDatabaseBytes(Linked()).names;
  Bytes rebuilt = before;
  // Flipping a bit in every byte after the header makes each name record differ from its old form
  // throughout, so old, new and torn cannot be confused.
  for (std::size_t i = kName1; i < rebuilt.size(); ++i) rebuilt[i] ^= 0x20;
  Bytes mixed = before;
  // Bytes 42 to 62 are the record of name 2, taken over whole: a file caught between two record
  // writes.
  std::copy(rebuilt.begin() + kName2, rebuilt.begin() + kName3, mixed.begin() + kName2);
  EXPECT_TRUE(CheckNameRecordsMixed(before, rebuilt, mixed, 0).empty());
  Bytes torn = before;
  // The first 10 of 21 bytes are new, just the tear the check builds for itself. It lies in name
  // 3, which is file record 4, so the number 4 alone excuses it.
  std::copy_n(rebuilt.begin() + kName3, 10, torn.begin() + kName3);
  EXPECT_FALSE(CheckNameRecordsMixed(before, rebuilt, torn, 0).empty());
  EXPECT_FALSE(CheckNameRecordsMixed(before, rebuilt, torn, 3).empty()) << "record 3 is name 2";
  EXPECT_TRUE(CheckNameRecordsMixed(before, rebuilt, torn, 4).empty());
  Bytes other = before;
  // A single foreign byte makes a record that is neither old nor new.
  other[kName1 + 5] = '#';
  EXPECT_FALSE(CheckNameRecordsMixed(before, rebuilt, other, 0).empty());
}

TEST(FatalEnd, IsTheErrorOfTheFailedOperation) {
  // Written in the form of the operation log: method, full DOS name, record number.
  const std::string failed = "WriteRecord " + kDir + "MARR2.DAT 3";
  RunOutcome right{RunOutcome::kFileError, 1,
                   "error: cannot write " + kDir + "MARR2.DAT (memory): Input/output error", "write",
                   kDir + "MARR2.DAT"};
  EXPECT_TRUE(CheckFatalEnd(right, failed).empty());
  // Each variant starts from the right outcome and spoils one field, so a check that stopped
  // looking at that field would fail here.
  RunOutcome otherFile = right;
  otherFile.dosName = kDir + "INDIV2.DAT";
  EXPECT_FALSE(CheckFatalEnd(otherFile, failed).empty());
  RunOutcome otherVerb = right;
  otherVerb.operation = "close";
  EXPECT_FALSE(CheckFatalEnd(otherVerb, failed).empty());
  RunOutcome status = right;
  status.status = 0;
  EXPECT_FALSE(CheckFatalEnd(status, failed).empty());
  RunOutcome quiet = right;
  // Operation and file name are still right in their fields; just the text says too little.
  quiet.message = "error";
  EXPECT_FALSE(CheckFatalEnd(quiet, failed).empty());
  for (const auto kind : {RunOutcome::kNormalEnd, RunOutcome::kKilled, RunOutcome::kScriptRanOut}) {
    RunOutcome wrong = right;
    wrong.kind = kind;
    EXPECT_FALSE(CheckFatalEnd(wrong, failed).empty());
  }
}

TEST(KnownFiles, EachProgramItsOwn) {
  // Empty contents will do, since CheckOnlyKnownFiles looks at names alone.
  const FileSet database = {{"NAME2.DAT", {}}, {"INDIV2.DAT", {}}, {"MARR2.DAT", {}}};
  const auto with = [&](const std::string& name) {
    FileSet set = database;
    set[name] = {};
    return set;
  };
  EXPECT_TRUE(CheckOnlyKnownFiles(Program::kA, database, with("NAME2.OLD")).empty());
  EXPECT_TRUE(CheckOnlyKnownFiles(Program::kB, database, with("NAME2.XXY")).empty());
  EXPECT_FALSE(CheckOnlyKnownFiles(Program::kA, database, with("NAME2.XXX")).empty());
  EXPECT_FALSE(CheckOnlyKnownFiles(Program::kB, database, with("NAME2.OLD")).empty());
  EXPECT_FALSE(CheckOnlyKnownFiles(Program::kB, database, with("NAME2.TMP")).empty());
  // The same file fails for this program above; here it is in the set from before the run too, and
  // that excuses it.
  EXPECT_TRUE(CheckOnlyKnownFiles(Program::kA, with("NAME2.XXX"), with("NAME2.XXX")).empty())
      << "a file that was there before may stay";
  FileSet lost = database;
  lost.erase("MARR2.DAT");
  EXPECT_FALSE(CheckOnlyKnownFiles(Program::kA, database, lost).empty());
}

// The second run really runs: over a name file with broken links it writes
// a sound one, and over a missing name file it reports the failure.
TEST(SecondRun, RebuildsTheLinksOrSaysWhy) {
  for (const Program p : {Program::kA, Program::kB}) {
    const Baseline& b = CachedBaseline(p, 0);
    // A copy, because the baseline is a shared reference that other tests use as well.
    FileSet broken = b.before;
    // Link 9 goes into the root record. An empty fault list then means that the written tree is
    // sound, the names are kept and, for Program::kA, NAME2.OLD holds this broken file.
    SetInt16(broken["NAME2.DAT"], Left(kName1), 9);
    EXPECT_TRUE(CheckSecondRun(b, broken).empty()) << ProgramName(p);
    FileSet gone = b.before;
    gone.erase("NAME2.DAT");
    // Whether the run fails or ends normally without the file, CheckSecondRunResult has a fault to
    // give.
    EXPECT_FALSE(CheckSecondRun(b, gone).empty()) << ProgramName(p);
  }
}

}  // namespace
}  // namespace k4::sweep
