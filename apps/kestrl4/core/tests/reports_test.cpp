// The snapshot, list and check on small databases built by the test kit:
// uses and slots, the output forms, and each kind of damage that check
// reports with its severity.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "kestrl4/check.h"
#include "kestrl4/csv.h"
#include "sample/demo.h"
#include "editcore/editcore.h"
#include "kestrl4/list.h"
#include "platform/cp437.h"
#include "platform/faulty_files.h"
#include "platform/memory_files.h"
#include "kestrl4/similar.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

using testkit::DatabaseSpec;

// Describes databases as DatabaseSpec values, turns them into the bytes of the three files and
// checks what the snapshot, list and check functions make of them. Nearly all of it runs on bytes
// alone; the test of a missing file goes through file services held in memory. The check tests
// start from SoundDatabase, which yields no finding, so whatever is reported after one change
// comes from that change. Kinds reduces a report to comparable strings for the table of damages.
DatabaseFiles FilesOf(const DatabaseSpec& description) {
  const testkit::DatabaseBytes bytes = testkit::BuildDatabaseBytes(description);
  return {bytes.names, bytes.individuals, bytes.marriages};
}

// The map goes from slot number to name number. A status of 'D' makes the record deleted; a blank
// or a small 'd' leaves it live.
testkit::IndividualSpec Person(std::map<int, std::int16_t> slots, char status = ' ') {
  return {.slots = std::move(slots), .status = status};
}
testkit::MarriageSpec Couple(std::map<int, std::int16_t> slots, char status = ' ') {
  return {.slots = std::move(slots), .status = status};
}

// Every slot that holds a name is a use, not every record: the first individual carries name 1 in
// slots 1 and 24 and so gives it two uses.
TEST(Snapshot, UsesAndSlotsOfLiveRecordsOnlyAndNamesInRangeOnly) {
  DatabaseSpec db;
  db.names = {"SMITH", "JONES", "PARIS"};
  // With three names, 4 is one past the end and -1 lies below the range; neither may be counted or
  // disturb slot 4 of the same record, which holds name 2.
  db.individuals = {Person({{1, 1}, {24, 1}}), Person({{1, 2}}, 'D'), Person({{2, 4}, {3, -1}, {4, 2}}, 'd')};
  db.marriages = {Couple({{5, 2}}), Couple({{1, 1}}, 'D'), Couple({{1, 0}, {3, 1}})};
  const Snapshot s = TakeSnapshot(FilesOf(db));
  ASSERT_EQ(s.names.size(), 3u);
  EXPECT_EQ(s.names[0].split.individualUses, 2);
  EXPECT_EQ(s.names[0].split.marriageUses, 1);
  EXPECT_EQ(SlotsText(s.names[0].split), "ind 1,24; marr 3");
  EXPECT_EQ(s.names[1].split.individualUses, 1);  // the 'd' record is live, the 'D' one is not
  EXPECT_EQ(s.names[1].split.marriageUses, 1);
  EXPECT_EQ(SlotsText(s.names[1].split), "ind 4; marr 5");
  EXPECT_EQ(SlotsText(s.names[2].split), "none");
  EXPECT_EQ(s.names[0].stored, "SMITH");
  EXPECT_EQ(s.names[0].shown, "Smith");
}

// The snapshot throws on a negative name count, whereas CheckDatabase reports one as a finding, as
// the table of damages below shows.
TEST(Snapshot, ANegativeNameCountCannotBeRead) {
  for (const char* count : {"-1", "-3", "- 2", "-32768"}) {
    DatabaseSpec db;
    db.names = {"SMITH"};
    db.nameFile.countText = count;
    EXPECT_THROW(TakeSnapshot(FilesOf(db)), UnreadableDatabase) << count;
  }
}

TEST(Snapshot, AShortNameFileStillShowsTheNamesItHolds) {
  DatabaseSpec db;
  db.names = {"SMITH", "JONES"};
  db.nameFile.countText = "4";
  // Name 4 is within the header's count but has no record in the file, so its use has no row to go
  // to and must not spoil the count for name 1.
  db.individuals = {Person({{1, 1}, {2, 4}})};
  const Snapshot s = TakeSnapshot(FilesOf(db));
  EXPECT_EQ(s.nameCount, 4);
  EXPECT_EQ(s.namesPresent, 2);
  ASSERT_EQ(s.names.size(), 2u);
  EXPECT_EQ(s.names[0].uses(), 1);
}

TEST(Snapshot, AMissingFileIsNamedAndNoHandleIsLeftOpen) {
  DatabaseSpec db;
  db.names = {"SMITH"};
  auto memory = MakeMemoryFileServices();
  testkit::WriteDatabase(db, *memory, "C:\\D\\");
  memory->Delete("C:\\D\\MARR2.DAT");
  try {
    ReadDatabaseFiles(*memory, "C:\\D\\");
    // Reached only if nothing was thrown; without it the test would pass when the missing file
    // goes unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.dosName(), "C:\\D\\MARR2.DAT");
  }
  // Checked after the catch, so that handles opened before the failure must have been closed on
  // the way out.
  EXPECT_EQ(memory->openHandles(), 0);
}

TEST(List, CsvAndJsonCarryEveryTextInUtf8) {
  DatabaseSpec db;
  // Byte 0x82 is é in code page 437 and must come out as the two bytes C3 A9. The second name
  // holds both a comma and quotes, so its CSV field has to be quoted and its inner quotes doubled.
  db.names = {"H\x82LENE", "SMITH, \"JR\"", "ABBOT"};
  db.individuals = {Person({{1, 1}, {2, 2}}), Person({{1, 2}})};
  db.marriages = {Couple({{1, 3}})};
  const Snapshot s = TakeSnapshot(FilesOf(db));
  EXPECT_EQ(ListNames(s, "csv", "number"),
            "number,stored,capitalised,uses,individual_uses,marriage_uses\r\n"
            "1,H\xC3\xA9LENE,H\xC3\xA9lene,1,1,0\r\n"
            "2,\"SMITH, \"\"JR\"\"\",\"Smith, \"\"Jr\"\"\",2,2,0\r\n"
            "3,ABBOT,Abbot,1,0,1\r\n");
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
    // The second field keeps the line from being blank when the text is empty; a blank line would
    // give no row at all.
    const auto back = ParseCsv(CsvField(text) + ",x\n", none);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].fields[0], text);
  }
}

TEST(Csv, EveryNameByteSurvivesUtf8AndBack) {
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    // Utf8ToCp437 gives an optional, and an empty one never equals a string, so a byte that fails
    // to convert fails here too.
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(byte)), byte) << b;
  }
  EXPECT_FALSE(Utf8ToCp437("\xE2\x82\xAC").has_value());  // the euro sign has no CP437 glyph
  EXPECT_FALSE(Utf8ToCp437("\xFF").has_value());          // not UTF-8
}

// The kinds of the faults and notes check finds, as "kind file record".
std::multiset<std::string> Kinds(const CheckReport& report) {
  // A multiset, because one record can have the same fault in two slots and both must be counted;
  // the order of the findings does not matter.
  std::multiset<std::string> kinds;
  for (const Finding& f : report.findings) kinds.insert(f.kind + " " + f.file + " " + std::to_string(f.record));
  return kinds;
}

// A sound database: names 1..5 linked as the programs link them (root 1 =
// CARR; ABLE < BAKER < CARR < DAVIS < EVANS), every name used.
DatabaseSpec SoundDatabase() {
  DatabaseSpec db;
  // The two numbers are the left and right links, given as name numbers, with 0 for no link. CARR
  // leads to BAKER (3) and EVANS (5), BAKER on to ABLE (2) and EVANS to DAVIS (4).
  db.names = {{"CARR", 3, 5}, {"ABLE", 0, 0}, {"BAKER", 2, 0}, {"DAVIS", 0, 0}, {"EVANS", 4, 0}};
  // DAVIS is also in the live third record; the deleted second one would not keep it from being
  // reported as unused.
  db.individuals = {Person({{1, 1}, {2, 2}, {3, 3}}), Person({{1, 4}}, 'D'), Person({{24, 4}})};
  // EVANS is used by this marriage alone, which is why name 5 is missing from the unused names
  // when the count of individuals is negative.
  db.marriages = {Couple({{5, 5}})};
  return db;
}

TEST(Check, ASoundDatabaseHasNoFinding) {
  const CheckReport report = CheckDatabase(FilesOf(SoundDatabase()));
  EXPECT_TRUE(report.findings.empty()) << FormatCheck(report, "text");
  EXPECT_EQ(report.faults, 0);
  // The three individuals include the deleted one: the summary counts records, not live people.
  EXPECT_EQ(FormatCheck(report, "text"),
            "Sound: no faults, 0 warnings, 0 notes; 5 names, 3 individuals, 1 marriage.\n");
}

TEST(Check, EachDamageIsFoundWhereItIs) {
  struct Case {
    const char* what;
    std::function<void(DatabaseSpec&)> damage;
    // The complete set of findings, so a side effect of the damage that is not listed fails the
    // case as surely as a missing one.
    std::multiset<std::string> expected;
  };
  // Indexes in the code start at 0 and record numbers in the findings at 1: db.names[3] is name 4.
  const std::vector<Case> cases = {
      {"short marriage file", [](DatabaseSpec& db) { db.marriageFile.countText = "3"; },
       {"missing-records MARR2.DAT 2"}},
      {"partial record", [](DatabaseSpec& db) { db.individualFile.extra = {1, 2, 3}; },
       {"partial-record INDIV2.DAT 4"}},
      {"record beyond the count", [](DatabaseSpec& db) { db.marriages.push_back(Couple({{1, 9}})); db.marriageFile.countText = "1"; },
       {"extra-records MARR2.DAT 2"}},
      // Names past the count, which the programs refuse: what the records
      // and links hold of them is out of range for the count.
      {"names beyond the name count", [](DatabaseSpec& db) { db.nameFile.countText = "3"; },
       {"uncounted-names NAME2.DAT 4", "slot-range INDIV2.DAT 3", "slot-range MARR2.DAT 1",
        "link-range NAME2.DAT 1"}},
      {"a negative name count over names", [](DatabaseSpec& db) { db.nameFile.countText = "-3"; },
       {"count NAME2.DAT 0", "uncounted-names NAME2.DAT 1"}},
      {"slots out of range, a deleted one ignored",
       [](DatabaseSpec& db) {
         // Two bad slots in individual 4 give two findings; 6 is just one past the five names.
         db.individuals.push_back(Person({{3, -2}, {7, 6}}));
         db.individuals.push_back(Person({{1, 99}}, 'D'));
         // The small 'd' leaves this marriage live, so its slot is reported, while the 99 in the
         // deleted individual above is not.
         db.marriages.push_back(Couple({{4, 32767}}, 'd'));
       },
       {"slot-range INDIV2.DAT 4", "slot-range INDIV2.DAT 4", "slot-range MARR2.DAT 2"}},
      {"a loop in the tree", [](DatabaseSpec& db) { db.names[1].left = 3; },
       {"reached-twice NAME2.DAT 3"}},
      {"a link out of range", [](DatabaseSpec& db) { db.names[3].right = 6; }, {"link-range NAME2.DAT 4"}},
      {"root not name 1",
       [](DatabaseSpec& db) {
         db.names[0] = {"CARR", 0, 0};
         db.names[2] = {"BAKER", 2, 1};
         // The tree is whole and in order, but hangs from name 4: DAVIS leads to BAKER and EVANS,
         // BAKER to ABLE and CARR. The walk starts at name 1, which now has no links, so names 2
         // to 5 are all unreached.
         db.names[3] = {"DAVIS", 3, 5};
         db.names[4] = {"EVANS", 0, 0};
       },
       {"root NAME2.DAT 1", "root NAME2.DAT 4", "unreached NAME2.DAT 2", "unreached NAME2.DAT 3",
        "unreached NAME2.DAT 4", "unreached NAME2.DAT 5"}},
      {"an order that breaks the key", [](DatabaseSpec& db) { db.names[1].text = "ZED"; }, {"order NAME2.DAT 3"}},
      // No individual is read, as the programs read none: the names they
      // alone use are used by no record.
      {"a negative count", [](DatabaseSpec& db) { db.individualFile.countText = "-2"; },
       {"count INDIV2.DAT 0", "unused NAME2.DAT 1", "unused NAME2.DAT 2", "unused NAME2.DAT 3",
        "unused NAME2.DAT 4"}},
      {"names that show the same text", [](DatabaseSpec& db) { db.names[3].text = "Evans"; },
       {"same-text NAME2.DAT 4"}},
      {"an unused name", [](DatabaseSpec& db) { db.individuals[0].slots.erase(2); }, {"unused NAME2.DAT 2"}},
      // A link to a name the header counts but the file does not hold.
      {"a link past a short name file",
       [](DatabaseSpec& db) {
         db.nameFile.countText = "7";
         // Link 7 is within the count of 7, so it is not out of range, yet the file ends after
         // name 5. The missing names are reported once, at the first of them, 6.
         db.names[4].right = 7;
       },
       {"missing-records NAME2.DAT 6", "order NAME2.DAT 7"}},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that damages do not add up.
    DatabaseSpec db = SoundDatabase();
    c.damage(db);
    const CheckReport report = CheckDatabase(FilesOf(db));
    EXPECT_EQ(Kinds(report), c.expected) << c.what << "\n" << FormatCheck(report, "text");
    int faults = 0, warnings = 0, notes = 0;
    for (const Finding& f : report.findings) {
      // The conditional picks one of the three counters itself, not its value, and the increment
      // goes to that one. The totals kept in the report must agree with its own list of findings.
      ++(f.severity == Severity::kFault ? faults : f.severity == Severity::kWarning ? warnings : notes);
    }
    EXPECT_EQ(report.faults, faults) << c.what;
    EXPECT_EQ(report.warnings, warnings) << c.what;
    EXPECT_EQ(report.notes, notes) << c.what;
  }
}

TEST(Check, AnUnsoundTreeIsSaidOnceToBeRebuiltByAnyRun) {
  const auto times = [](const std::string& text) {
    int n = 0;
    for (std::size_t at = text.find(kTreeRebuilt); at != std::string::npos; at = text.find(kTreeRebuilt, at + 1)) ++n;
    return n;
  };
  DatabaseSpec loops = SoundDatabase();
  loops.names[0] = {"CARR", 0, 0};  // every other name out of the tree
  const CheckReport report = CheckDatabase(FilesOf(loops));
  const std::string text = FormatCheck(report, "text");
  EXPECT_GT(report.faults, 1);
  EXPECT_EQ(times(text), 1) << text;
  // At the end, after every finding, just before the summary.
  const std::size_t said = text.find(kTreeRebuilt);
  // Whatever follows the line that holds the sentence must be the summary and nothing else.
  EXPECT_EQ(text.substr(text.find('\n', said) + 1), CheckSummary(report) + "\n") << text;
  // Other faults, or none, say nothing of the tree.
  DatabaseSpec slots = SoundDatabase();
  // A slot out of range is a fault too, but one that leaves the tree sound.
  slots.individuals.push_back(Person({{3, -2}}));
  EXPECT_EQ(times(FormatCheck(CheckDatabase(FilesOf(slots)), "text")), 0);
  EXPECT_EQ(times(FormatCheck(CheckDatabase(FilesOf(SoundDatabase())), "text")), 0);
}

// The audit's case: a name count of 0 over a file that still holds its
// names is a fault that says what the programs do with it.
TEST(Check, NamesBeyondTheNameCountAreAFaultThatSaysTheProgramsRefuse) {
  DatabaseSpec db = SoundDatabase();
  db.nameFile.countText = "0";
  const CheckReport report = CheckDatabase(FilesOf(db));
  ASSERT_FALSE(report.findings.empty());
  const Finding& f = report.findings.front();
  EXPECT_EQ(f.severity, Severity::kFault);
  EXPECT_EQ(f.kind, "uncounted-names");
  // The finding points at the first name not counted, the count plus one: 1 here, and 4 in the
  // case above where the count is 3.
  EXPECT_EQ(f.record, 1);
  EXPECT_EQ(f.detail, "5 names beyond the header's count of 0: KESTRL4A, KESTRL4B and apply refuse the database "
                      "until bytes 2-11 of the header count them");
}

TEST(Check, AHeaderShorterThanARecordCannotBeRead) {
  DatabaseSpec db = SoundDatabase();
  // Other short files are reported as findings; one cut inside its header leaves no count to check
  // against, so the call throws.
  db.nameFile.cutTo = 20;
  EXPECT_THROW(CheckDatabase(FilesOf(db)), UnreadableDatabase);
}

TEST(Check, JsonHoldsTheFindingsAndTheSummary) {
  DatabaseSpec db = SoundDatabase();
  // This becomes individual 4, whose slot 2 asks for name 40 of 5.
  db.individuals.push_back(Person({{2, 40}}));
  const nlohmann::json json = nlohmann::json::parse(FormatCheck(CheckDatabase(FilesOf(db)), "json"));
  ASSERT_EQ(json["findings"].size(), 1u);
  EXPECT_EQ(json["findings"][0]["kind"], "slot-range");
  EXPECT_EQ(json["findings"][0]["severity"], "fault");
  EXPECT_EQ(json["findings"][0]["record"], 4);
  EXPECT_EQ(json["summary"]["faults"], 1);
  EXPECT_EQ(json["summary"]["individuals"], 4);
}

}  // namespace
}  // namespace k4
