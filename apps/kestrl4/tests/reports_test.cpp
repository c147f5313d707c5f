// list, check and similar on small databases built by the test kit: the use
// counts against the census itself, the output forms, each kind of damage
// that check reports, and the groups that similar finds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "check.h"
#include "csv.h"
#include "demo.h"
#include "editcore/editcore.h"
#include "list.h"
#include "platform/cp437.h"
#include "platform/faulty_files.h"
#include "platform/memory_files.h"
#include "similar.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

using testkit::DatabaseSpec;

// The braces fill DatabaseFiles in the order names, individuals, marriages, so a change to the
// order of its members must be followed here.
DatabaseFiles FilesOf(const DatabaseSpec& description) {
  const testkit::DatabaseBytes bytes = testkit::BuildDatabaseBytes(description);
  return {bytes.names, bytes.individuals, bytes.marriages};
}

// The map goes from slot number to name number: {{1, 1}, {24, 1}} puts name 1 in slots 1 and 24.
// Only the status 'D' takes a record out of the counts; the blank used by default leaves it in.
testkit::IndividualSpec Person(std::map<int, std::int16_t> slots, char status = ' ') {
  return {.slots = std::move(slots), .status = status};
}
testkit::MarriageSpec Couple(std::map<int, std::int16_t> slots, char status = ' ') {
  return {.slots = std::move(slots), .status = status};
}

// Both sides start from the same demo bytes, once as files in memory for the census and once
// directly for the snapshot. The total and the individuals' share are compared for every name; the
// marriage count has no comparison of its own here.
TEST(Snapshot, UsesAreTheCensusCountsSplitByFile) {
  for (const std::uint64_t seed : {1u, 2u, 3u}) {
    DemoOptions options;
    options.names = 500;
    options.individuals = 400;
    options.marriages = 200;
    options.seed = seed;
    const DemoDatabase demo = MakeDemoDatabase(options);
    auto memory = MakeMemoryFileServices();
    memory->SetFile("C:\\D\\NAME2.DAT", demo.name2);
    memory->SetFile("C:\\D\\INDIV2.DAT", demo.indiv2);
    memory->SetFile("C:\\D\\MARR2.DAT", demo.marr2);
    std::vector<std::int16_t> individualUses;
    CensusOptions census;
    // The census fills this vector through the pointer, so it must outlive the call of RunCensus.
    // It is indexed by name number itself, unlike snapshot.names, where name k stands at k - 1.
    census.individualUses = &individualUses;
    const Census expected = RunCensus(*memory, "C:\\D\\", [](int n) { return std::make_unique<MemoryNameTable>(n); },
                                      census);
    const Snapshot snapshot = TakeSnapshot({demo.name2, demo.indiv2, demo.marr2});
    ASSERT_EQ(snapshot.names.size(), 500u);
    for (int k = 1; k <= 500; ++k) {
      const NameEntry entry = expected.table->ReadNameEntry(k);
      const NameRow& row = snapshot.names[static_cast<std::size_t>(k - 1)];
      EXPECT_EQ(row.capitalised, entry.text) << k;
      EXPECT_EQ(row.uses(), entry.uses) << k;
      EXPECT_EQ(row.individualUses, individualUses[static_cast<std::size_t>(k)]) << k;
    }
  }
}

TEST(Snapshot, DeletedRecordsAndSlotsOutOfRangeAreNotCounted) {
  DatabaseSpec db;
  db.names = {"SMITH", "JONES"};
  // Name 1 gets its two uses from slots 1 and 24 of the first person. The second person is
  // deleted, so its use of name 2 is lost. The small 'd' of the third does not delete: slot 4
  // counts for name 2, while 3 lies above the two names there are and -1 below 1. Of the marriages
  // only the first counts, which leaves name 1 with none.
  db.individuals = {Person({{1, 1}, {24, 1}}), Person({{1, 2}}, 'D'), Person({{2, 3}, {3, -1}, {4, 2}}, 'd')};
  db.marriages = {Couple({{5, 2}}), Couple({{1, 1}}, 'D')};
  const Snapshot s = TakeSnapshot(FilesOf(db));
  EXPECT_EQ(s.names[0].individualUses, 2);
  EXPECT_EQ(s.names[0].marriageUses, 0);
  EXPECT_EQ(s.names[1].individualUses, 1);
  EXPECT_EQ(s.names[1].marriageUses, 1);
  EXPECT_EQ(s.names[0].stored, "SMITH");
  EXPECT_EQ(s.names[0].capitalised, "Smith");
}

// Services in memory where a file is cut short while it is read, or that
// cannot read on several threads at once.
class CutShortOrSerialFiles : public MemoryFileServices {
 public:
  std::string cut;        // the DOS name of the file cut short
  std::size_t cutAt = 0;  // where its reads at an offset end
  bool atOnce = true;
  // Remembers which handle belongs to the cut file, since ReadAt sees only handles. When the
  // number is later given to another file it is forgotten again; otherwise that file's reads would
  // be cut short too.
  FileHandle OpenBytes(const std::string& dosName) override {
    const FileHandle h = MemoryFileServices::OpenBytes(dosName);
    if (h == cutHandle_ || dosName == cut) cutHandle_ = dosName == cut ? h : 0;  // handles are used again
    return h;
  }
  // The full read is done first and only the count returned is lowered, so the caller sees an
  // early end of file and no error. With cutAt 100, a read of 50 bytes at 80 that got them all
  // returns 20, and one at 100 returns 0.
  std::size_t ReadAt(FileHandle h, std::int64_t offset, std::span<std::uint8_t> out) override {
    const std::size_t got = MemoryFileServices::ReadAt(h, offset, out);
    const auto from = static_cast<std::size_t>(offset);
    return h != cutHandle_ || from + got <= cutAt ? got : from < cutAt ? cutAt - from : 0;
  }
  bool ReadsAtOnce() const override { return atOnce; }

 private:
  // 0 until the cut file is first opened, and again once its number has gone to another file.
  FileHandle cutHandle_ = 0;
};

// The stages build on each other: a missing file, a file cut short, a failing read, then the
// serial way. The same services and the same SideThreads serve them all, so each run after a
// failed one also shows that the failure left both usable.
TEST(Snapshot, ReadStraightFromTheFilesFailsWithTheFileNamedAndLeavesNoneOpen) {
  DemoOptions options;
  options.names = 500;
  options.individuals = 400;  // more than one run of INDIV2.DAT
  options.marriages = 200;
  const DemoDatabase demo = MakeDemoDatabase(options);
  CutShortOrSerialFiles files;
  files.SetFile("C:\\D\\NAME2.DAT", demo.name2);
  files.SetFile("C:\\D\\INDIV2.DAT", demo.indiv2);
  SideThreads side(3);
  // Gives the error as one text, "operation file: reason", so that a single comparison covers all
  // three parts. An exception other than FileError is not caught and fails the test.
  const auto failure = [&](FileServices& services) -> std::string {
    try {
      ReadSnapshot(services, "C:\\D\\", {}, side);
    } catch (const FileError& e) {
      return e.operation() + " " + e.dosName() + ": " + e.reason();
    }
    return "no error";
  };
  // MARR2.DAT has not been set yet, so asking for its size is what fails.
  EXPECT_EQ(failure(files), "stat C:\\D\\MARR2.DAT: No such file or directory");
  files.SetFile("C:\\D\\MARR2.DAT", demo.marr2);
  // Cut in the second half of the individuals, which the second piece reads in one run.
  files.cut = "C:\\D\\INDIV2.DAT";
  // The file loses its last 1000 bytes for reads at an offset, while its size is still reported in
  // full. The expected message therefore names the full size, the byte the run should have
  // reached, and not the place of the cut.
  files.cutAt = demo.indiv2.size() - 1000;
  EXPECT_EQ(failure(files), "read C:\\D\\INDIV2.DAT: file ends before byte " + std::to_string(demo.indiv2.size()));
  EXPECT_EQ(files.openHandles(), 0);
  // The remembered handle needs no reset: OpenBytes drops it when the number is given out again,
  // as no file name equals the empty one.
  files.cut.clear();
  // The first read at an offset fails, on whichever thread it runs.
  FaultyFileServices faulty(files);
  // This run without a fault is there to fill the log, from which the place of the first ReadAt is
  // checked before a fault is aimed at it.
  ReadSnapshot(faulty, "C:\\D\\", {}, side);
  const std::int64_t readsBefore = 9;  // a size, an open and a header read for each file
  ASSERT_EQ(faulty.log()[readsBefore].substr(0, 7), "ReadAt ");
  // The operations are counted over the life of the services, from one. Those done so far, plus
  // the 9 that precede the reads of the next run, plus 1, is its first ReadAt.
  faulty.Arm(faulty.operations() + readsBefore + 1, FaultKind::kIoError);
  // Only the operation is compared, because which file's read comes first can depend on the
  // threads.
  EXPECT_EQ(failure(faulty).substr(0, 5), "read ");
  EXPECT_EQ(files.openHandles(), 0);
  // Services that read in order only: the files are read whole, with the same result.
  const Snapshot whole = TakeSnapshot({demo.name2, demo.indiv2, demo.marr2});
  files.atOnce = false;
  const Snapshot read = ReadSnapshot(files, "C:\\D\\", {}, side);
  ASSERT_EQ(read.names.size(), whole.names.size());
  for (std::size_t k = 0; k < whole.names.size(); ++k) {
    EXPECT_EQ(read.names[k].capitalised, whole.names[k].capitalised);
    EXPECT_EQ(read.names[k].individualUses, whole.names[k].individualUses);
    EXPECT_EQ(read.names[k].marriageUses, whole.names[k].marriageUses);
  }
  EXPECT_EQ(read.treeOrder, whole.treeOrder);
}

TEST(List, CsvAndJsonCarryEveryTextInUtf8) {
  DatabaseSpec db;
  // Byte 82 hex is e acute in CP437 and becomes the two bytes C3 A9 in UTF-8. The second name
  // holds a comma and quotes, so its CSV field must be quoted with the inner quotes doubled.
  db.names = {"H\x82LENE", "SMITH, \"JR\"", "ABBOT"};
  db.individuals = {Person({{1, 1}, {2, 2}}), Person({{1, 2}})};
  db.marriages = {Couple({{1, 3}})};
  const Snapshot s = TakeSnapshot(FilesOf(db));
  EXPECT_EQ(ListNames(s, "csv", "number"),
            "number,stored,capitalised,uses,individual_uses,marriage_uses\r\n"
            "1,H\xC3\xA9LENE,H\xC3\xA9lene,1,1,0\r\n"
            "2,\"SMITH, \"\"JR\"\"\",\"Smith, \"\"Jr\"\"\",2,2,0\r\n"
            "3,ABBOT,Abbot,1,0,1\r\n");
  // In key order the names come as 3, 1, 2, so json[2] is SMITH with both its uses from
  // individuals.
  const nlohmann::json json = nlohmann::json::parse(ListNames(s, "json", "key"));
  ASSERT_EQ(json.size(), 3u);
  EXPECT_EQ(json[0]["capitalised"], "Abbot");  // key order
  EXPECT_EQ(json[1]["stored"], "H\xC3\xA9LENE");
  EXPECT_EQ(json[2]["number"], 2);
  EXPECT_EQ(json[2]["uses"], 2);
  EXPECT_EQ(json[2]["marriage_uses"], 0);
  const std::string byCount = ListNames(s, "text", "count");
  EXPECT_LT(byCount.find("SMITH"), byCount.find("ABBOT"));  // 2 uses before 1
  EXPECT_LT(byCount.find("ABBOT"), byCount.find("H\xC3\xA9LENE"));  // then by key
}

TEST(Csv, FieldsRoundTripAndBadQuotesAreReportedByLine) {
  std::vector<CsvProblem> problems;
  const auto rows = ParseCsv("a,\"b,c\",\"d\"\"e\"\r\n\n# comment\n\"open,x\nlast,,\n", problems);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"a", "b,c", "d\"e"}));
  EXPECT_EQ(rows[1].line, 5);
  EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"last", "", ""}));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, 4);
  for (const std::string text : {"plain", "with,comma", "with \"quote\"", ""}) {
    std::vector<CsvProblem> none;
    // The added ",x" keeps the row of the empty text from being a blank line, which ParseCsv would
    // skip.
    const auto back = ParseCsv(CsvField(text) + ",x\n", none);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].fields[0], text);
  }
}

TEST(Csv, EveryNameByteSurvivesUtf8AndBack) {
  // If two bytes shared one UTF-8 form, one of them could not come back, so this also shows that
  // the 255 forms differ, those of the control codes included.
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(byte)), byte) << b;
  }
  EXPECT_FALSE(Utf8ToCp437("\xE2\x82\xAC").has_value());  // the euro sign has no CP437 glyph
  EXPECT_FALSE(Utf8ToCp437("\xFF").has_value());          // not UTF-8
}

// The kinds of the faults and notes check finds, as "kind file record".
std::multiset<std::string> Kinds(const CheckReport& report) {
  // A multiset, because one record can have the same kind of finding twice, as with two bad slots
  // in one individual; a set would hide the second.
  std::multiset<std::string> kinds;
  for (const Finding& f : report.findings) kinds.insert(f.kind + " " + f.file + " " + std::to_string(f.record));
  return kinds;
}

// A sound database: names 1..5 linked as the programs link them (root 1 =
// CARR; ABLE < BAKER < CARR < DAVIS < EVANS), every name used.
DatabaseSpec SoundDatabase() {
  DatabaseSpec db;
  // Each entry is text, left link, right link, with 0 for no link. CARR leads to BAKER (3) and
  // EVANS (5), BAKER to ABLE (2), EVANS to DAVIS (4).
  db.names = {{"CARR", 3, 5}, {"ABLE", 0, 0}, {"BAKER", 2, 0}, {"DAVIS", 0, 0}, {"EVANS", 4, 0}};
  // Name 4 is used only by the third person: the second is deleted and does not count. Removing or
  // changing that third record would add an unused note to every case built on this database.
  db.individuals = {Person({{1, 1}, {2, 2}, {3, 3}}), Person({{1, 4}}, 'D'), Person({{24, 4}})};
  db.marriages = {Couple({{5, 5}})};
  return db;
}

TEST(Check, ASoundDatabaseHasNoFinding) {
  const CheckReport report = CheckDatabase(FilesOf(SoundDatabase()));
  EXPECT_TRUE(report.findings.empty()) << FormatCheck(report, "text");
  EXPECT_EQ(report.faults, 0);
  // The number of individuals includes the deleted one.
  EXPECT_EQ(FormatCheck(report, "text"), "Sound: no faults, 0 notes; 5 names, 3 individuals, 1 marriage.\n");
}

TEST(Check, EachDamageIsFoundWhereItIs) {
  struct Case {
    const char* what;
    std::function<void(DatabaseSpec&)> damage;
    std::multiset<std::string> expected;
  };
  // Each case expects the complete list of findings, so a side effect of a damage would show. The
  // marriage beyond the count holds name 9 of 5, yet gives no slot-range, since records past the
  // count are not examined for slots. In the loop, 3 leads to 2 and 2 back to 3, so 3 is the one
  // reached twice. ZED comes just before BAKER in the tree's order, and the break is reported at
  // the later name, 3; equal keys are reported at the earlier, 4.
  const std::vector<Case> cases = {
      {"short marriage file", [](DatabaseSpec& db) { db.marriageFile.countText = "3"; },
       {"missing-records MARR2.DAT 2"}},
      {"partial record", [](DatabaseSpec& db) { db.individualFile.extra = {1, 2, 3}; },
       {"partial-record INDIV2.DAT 4"}},
      {"record beyond the count", [](DatabaseSpec& db) { db.marriages.push_back(Couple({{1, 9}})); db.marriageFile.countText = "1"; },
       {"extra-records MARR2.DAT 2"}},
      {"slots out of range, a deleted one ignored",
       [](DatabaseSpec& db) {
         // This becomes individual 4. Both -2 and 6 lie outside 1..5, and each slot gives a
         // finding of its own.
         db.individuals.push_back(Person({{3, -2}, {7, 6}}));
         db.individuals.push_back(Person({{1, 99}}, 'D'));
         // The small 'd' does not mark a deletion, so this slot is reported, unlike the 99 in the
         // deleted person above.
         db.marriages.push_back(Couple({{4, 32767}}, 'd'));
       },
       {"slot-range INDIV2.DAT 4", "slot-range INDIV2.DAT 4", "slot-range MARR2.DAT 2"}},
      {"a loop in the tree", [](DatabaseSpec& db) { db.names[1].left = 3; },
       {"reached-twice NAME2.DAT 3"}},
      {"a link out of range", [](DatabaseSpec& db) { db.names[3].right = 6; }, {"link-range NAME2.DAT 4"}},
      {"root not name 1",
       [](DatabaseSpec& db) {
         // The links form a whole tree under name 4: DAVIS over BAKER and EVANS, BAKER over ABLE
         // and CARR. The walk starts at name 1, which has no links of its own, so the other four
         // stay unreached.
         db.names[0] = {"CARR", 0, 0};
         db.names[2] = {"BAKER", 2, 1};
         db.names[3] = {"DAVIS", 3, 5};
         db.names[4] = {"EVANS", 0, 0};
       },
       {"root NAME2.DAT 1", "root NAME2.DAT 4", "unreached NAME2.DAT 2", "unreached NAME2.DAT 3",
        "unreached NAME2.DAT 4", "unreached NAME2.DAT 5"}},
      {"an order that breaks the key", [](DatabaseSpec& db) { db.names[1].text = "ZED"; }, {"order NAME2.DAT 3"}},
      {"equal keys", [](DatabaseSpec& db) { db.names[3].text = "Evans"; }, {"equal-keys NAME2.DAT 4"}},
      {"an unused name", [](DatabaseSpec& db) { db.individuals[0].slots.erase(2); }, {"unused NAME2.DAT 2"}},
  };
  for (const Case& c : cases) {
    // A fresh database for each case, so that the damages do not add up.
    DatabaseSpec db = SoundDatabase();
    c.damage(db);
    const CheckReport report = CheckDatabase(FilesOf(db));
    EXPECT_EQ(Kinds(report), c.expected) << c.what << "\n" << FormatCheck(report, "text");
    int faults = 0;
    // Notes such as unused appear among the findings but must not raise the number of faults.
    for (const Finding& f : report.findings) faults += f.severity == Severity::kFault;
    EXPECT_EQ(report.faults, faults) << c.what;
  }
}

TEST(Check, AHeaderShorterThanARecordCannotBeRead) {
  DatabaseSpec db = SoundDatabase();
  // The header record at the start of the file gives the count of names; without it nothing can be
  // checked, so an exception is expected instead of a report.
  db.nameFile.cutTo = 20;
  EXPECT_THROW(CheckDatabase(FilesOf(db)), UnreadableDatabase);
}

TEST(Check, JsonHoldsTheFindingsAndTheSummary) {
  DatabaseSpec db = SoundDatabase();
  // Name 40 of 5 in individual 4 is the only finding, as every name keeps its uses from the sound
  // records.
  db.individuals.push_back(Person({{2, 40}}));
  const nlohmann::json json = nlohmann::json::parse(FormatCheck(CheckDatabase(FilesOf(db)), "json"));
  ASSERT_EQ(json["findings"].size(), 1u);
  EXPECT_EQ(json["findings"][0]["kind"], "slot-range");
  EXPECT_EQ(json["findings"][0]["severity"], "fault");
  EXPECT_EQ(json["findings"][0]["record"], 4);
  EXPECT_EQ(json["summary"]["faults"], 1);
  EXPECT_EQ(json["summary"]["individuals"], 4);
}

TEST(Similar, SoundexAndOneEdit) {
  // The codes pick out the special rules. PF at the start counts once (P236); S and C with only H
  // between them count once (A261), but equal digits with a vowel between them count each time
  // (T522, H555). The apostrophe is skipped, short codes are filled with zeros, and a text without
  // letters has no code.
  const std::pair<const char*, const char*> codes[] = {
      {"ROBERT", "R163"}, {"RUPERT", "R163"}, {"TYMCZAK", "T522"}, {"PFISTER", "P236"},
      {"ASHCRAFT", "A261"}, {"HONEYMAN", "H555"}, {"O'BRIEN", "O165"}, {"LEE", "L000"}, {"123", ""}};
  for (const auto& [name, code] : codes) EXPECT_EQ(SoundexCode(name), code) << name;
  // One edit is a letter changed, added or removed, and equal texts pass as well. Two neighbours
  // swapped, as in SIMTH, are two edits.
  const std::tuple<const char*, const char*, bool> edits[] = {
      {"SMITH", "SMYTH", true}, {"SMITH", "SMITHE", true}, {"SMITHE", "SMITH", true}, {"SMITH", "MITH", true},
      {"SMITH", "SMITH", true}, {"SMITH", "SMYTHE", false}, {"SMITH", "SIMTH", false}, {"AB", "ABCD", false}};
  for (const auto& [a, b, close] : edits) EXPECT_EQ(WithinOneEdit(a, b), close) << a << " " << b;
}

// The groups as sets of texts, each group's target first.
std::vector<std::vector<std::string>> Groups(const std::vector<std::string>& names, std::vector<int> uses,
                                             const IgnoredPairs& ignored = {}) {
  DatabaseSpec db;
  for (const std::string& name : names) db.names.emplace_back(name);
  // Each use becomes a person of its own with the name in slot 1, so name k + 1 has exactly
  // uses[k] uses, all from individuals.
  for (std::size_t k = 0; k < uses.size(); ++k) {
    for (int u = 0; u < uses[k]; ++u) db.individuals.push_back(Person({{1, static_cast<std::int16_t>(k + 1)}}));
  }
  const Snapshot snapshot = TakeSnapshot(FilesOf(db));
  std::vector<std::vector<std::string>> out;
  for (const SimilarGroup& g : FindSimilarNames(snapshot, ignored)) {
    out.emplace_back();
    for (const NameRow* row : g.names) out.back().push_back(row->stored);
  }
  return out;
}

TEST(Similar, GroupsByEachRuleTargetMostUsedOrderedByUsesMoved) {
  using G = std::vector<std::vector<std::string>>;
  // The last case shows the order of the groups: merging ISLE OF MANN moves 2 uses and merging
  // JONSON only 1, so the ISLE group comes first although its names stand later. In the chain,
  // SMITH and SMYTHE are two edits apart and meet through SMYTH.
  const struct {
    std::vector<std::string> names;
    std::vector<int> uses;
    G expected;
  } cases[] = {
      {{"SMITH", "Smith"}, {1, 3}, {{"Smith", "SMITH"}}},                   // case only
      {{"O'BRIEN", "OBRIEN", "ST. JOHN", "ST JOHN"}, {5, 1, 1, 4}, {{"O'BRIEN", "OBRIEN"}, {"ST JOHN", "ST. JOHN"}}},
      {{"SMITH", "SMYTH", "SMYTHE", "JONES"}, {2, 9, 1, 4}, {{"SMYTH", "SMITH", "SMYTHE"}}},  // a chain
      {{"ABE", "ABY", "LUND", "LUNDE"}, {1, 1, 1, 1}, {{"LUND", "LUNDE"}}},  // three letters: no Soundex rule
      {{"SMITH", "XMITH"}, {1, 1}, {}},                                       // one edit, other code
      // Neighbours in key order: a code filled up with zeros (J500) is not
      // the code of a longer key that begins the same (J520); one made
      // before the key ends (R163) is.
      {{"JOHN", "JOHNS"}, {1, 1}, {}},
      {{"ROBERT", "ROBERTS"}, {2, 1}, {{"ROBERT", "ROBERTS"}}},
      {{"JOHNSON", "JONSON", "ISLE OF MAN", "ISLE OF MANN"}, {1, 1, 9, 2}, {{"ISLE OF MAN", "ISLE OF MANN"}, {"JOHNSON", "JONSON"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Groups(c.names, c.uses), c.expected) << c.names[0];
}

TEST(Similar, IgnoredPairsAreNeverProposed) {
  // SMITH ~ SMITHE ~ SMYTHE, SMITH and SMYTHE two edits apart: the three
  // are one group, SMITH (most used) the target.
  using G = std::vector<std::vector<std::string>>;
  // Ignored pairs are given by name number, so {1, 3} is SMITH and SMYTHE. SMYTHE is still one
  // edit from SMITHE, but being marked apart from the target is enough to keep it out of the
  // group.
  EXPECT_EQ(Groups({"SMITH", "SMITHE", "SMYTHE"}, {5, 1, 2}), (G{{"SMITH", "SMYTHE", "SMITHE"}}));
  // SMYTHE marked apart from SMITH leaves the group without it.
  EXPECT_EQ(Groups({"SMITH", "SMITHE", "SMYTHE"}, {5, 1, 2}, {{1, 3}}), (G{{"SMITH", "SMITHE"}}));
  // Both marked apart from SMITH: the other two form a group of their own.
  EXPECT_EQ(Groups({"SMITH", "SMITHE", "SMYTHE"}, {5, 1, 2}, {{1, 3}, {1, 2}}), (G{{"SMYTHE", "SMITHE"}}));
}

TEST(Similar, EditRowsNameAmbiguousTextsByNumberAndLeaveCaseOnlyPairsAsComments) {
  DatabaseSpec db;
  db.names = {"SMITH", "Smith", "SMYTH", "JONES"};
  // SMITH has three uses and is the target of the group.
  db.individuals = {Person({{1, 1}, {2, 1}, {3, 1}}), Person({{1, 2}}), Person({{1, 3}})};
  const Snapshot snapshot = TakeSnapshot(FilesOf(db));
  const std::string rows = FormatSimilar(snapshot, FindSimilarNames(snapshot), "edits");
  // Names 1 and 2 both capitalise to Smith, so the target has to be written as #1, while Smyth is
  // unique and can be named by its text.
  EXPECT_NE(rows.find("merge,Smyth,#1\n"), std::string::npos) << rows;
  EXPECT_NE(rows.find("# #2 Smith differs in letter case only"), std::string::npos) << rows;
  // A pair that differs only in case must appear as a comment and never as a merge row.
  EXPECT_EQ(rows.find("merge,#2"), std::string::npos) << rows;
}

}  // namespace
}  // namespace k4
