// kestrl4 uses on a small database whose every record is known: which
// records carry a name (as the census counts them), the short form of a
// record, the three output forms, the limit, and names given by text, by
// number and not at all.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "sample/demo.h"
#include "kestrl4/uses.h"
#include "known_database.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

using testkit::DatabaseSpec;
using usestest::KnownDatabase;

DatabaseFiles FilesOf(const DatabaseSpec& description) {
  // The three parts are passed by position, in the order names, individuals, marriages; the demo
  // database further down is handed over in the same order.
  const testkit::DatabaseBytes bytes = testkit::BuildDatabaseBytes(description);
  return {bytes.names, bytes.individuals, bytes.marriages};
}

class Uses : public testing::Test {
 protected:
  // googletest builds a new fixture for each TEST_F, so no test sees state left behind by another.
  Uses() : files_(FilesOf(KnownDatabase())), snapshot_(TakeSnapshot(files_)), index_(files_, snapshot_) {}
  std::string Report(std::vector<int> numbers, const std::string& format, int limit = 20) const {
    return FormatUses(snapshot_, index_, numbers, format, limit);
  }
  // Members are initialised in the order declared here, whatever the constructor's list says: the
  // snapshot reads files_, and the index reads both, so this order must stay.
  DatabaseFiles files_;
  Snapshot snapshot_;
  NameUseIndex index_;
};

// Every use the census counts is a slot of a record found here, and no
// other: the same records, the same rule for live records and names.
void ExpectTheCensusUses(const DatabaseFiles& files) {
  const Snapshot snapshot = TakeSnapshot(files);
  const NameUseIndex index(files, snapshot);
  for (const NameRow& row : snapshot.names) {
    // A limit of 0 means no limit, so nothing may be left over in `more` and the list must be as
    // long as RecordCount says.
    const NameUses uses = index.Of(row.number, 0);
    EXPECT_EQ(uses.more, 0);
    EXPECT_EQ(static_cast<int>(uses.records.size()), index.RecordCount(row.number));
    // Uses are counted by slot, not by record: an individual with one name in slots 1 and 7 adds
    // 2. The two kinds are summed apart so that a use filed under the wrong kind can't cancel out
    // in a total.
    int individualUses = 0, marriageUses = 0;
    for (const NameUse& use : uses.records) {
      EXPECT_FALSE(use.slots.empty());
      (use.file == RecordFile::kIndividual ? individualUses : marriageUses) += static_cast<int>(use.slots.size());
    }
    EXPECT_EQ(individualUses, row.split.individualUses) << row.number;
    EXPECT_EQ(marriageUses, row.split.marriageUses) << row.number;
  }
}

TEST_F(Uses, TheRecordsOfANameAreTheUsesTheCensusCounts) {
  ExpectTheCensusUses(files_);
  DemoOptions options;
  options.names = 300;
  options.individuals = 400;
  options.marriages = 150;
  const DemoDatabase demo = MakeDemoDatabase(options);  // with deleted records and unused names
  ExpectTheCensusUses({demo.name2, demo.indiv2, demo.marr2});
}

TEST_F(Uses, EachRecordHoldsItsSlotsAndItsOtherNamesInSlotOrder) {
  const NameUses smith = index_.Of(1, 0);
  // ASSERT rather than EXPECT, because the loop below indexes four records and must not run on a
  // shorter list.
  ASSERT_EQ(smith.records.size(), 4u);  // not the deleted individual 3, nor marriages 3 and 4
  // Pairs of record number and the slots holding name 1. They add up to 1 + 2 + 1 + 1 = 5 uses in
  // 4 records, the totals the reports below print.
  const std::pair<int, std::vector<int>> expected[] = {{1, {1}}, {2, {1, 7}}, {5, {1}}, {6, {1}}};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(smith.records[k].file, RecordFile::kIndividual);
    EXPECT_EQ(smith.records[k].record, expected[k].first);
    EXPECT_EQ(smith.records[k].slots, expected[k].second);
  }
  ASSERT_EQ(smith.records[1].others.size(), 1u);
  EXPECT_EQ(smith.records[1].others[0].slot, 2);
  EXPECT_EQ(smith.records[1].others[0].number, 4);
  EXPECT_TRUE(smith.records[2].others.empty());  // 99 and -2 name nothing

  // Numbers without a name, negative ones included, must give an empty result rather than an
  // error.
  for (const int outside : {0, -1, 10, 32767}) {
    EXPECT_TRUE(index_.Of(outside, 0).records.empty()) << outside;
    EXPECT_EQ(index_.RecordCount(outside), 0) << outside;
  }
  // The limit on both sides of the true count of 4: 3 leaves one over, exactly 4 leaves none, and
  // 5 returns just the four there are.
  const NameUses limited = index_.Of(1, 3);
  EXPECT_EQ(limited.records.size(), 3u);
  EXPECT_EQ(limited.more, 1);
  EXPECT_EQ(index_.Of(1, 4).more, 0);
  EXPECT_EQ(index_.Of(1, 5).records.size(), 4u);
}

TEST_F(Uses, ShortRecordNamesTheFileTheSlotsAndTheOthers) {
  // The number in brackets is the other name's slot, not its own number: Mary is name 4 but shows
  // as (2). Without other names the semicolon goes too. Each pair keeps its own copy of the
  // record, as the result of Of is gone once the table is built.
  const std::pair<NameUse, std::string> cases[] = {
      {index_.Of(1, 0).records[0], "ind 1: slot 1; John (2), London (6)"},
      {index_.Of(1, 0).records[1], "ind 2: slots 1,7; Mary (2)"},
      {index_.Of(1, 0).records[2], "ind 5: slot 1"},
      {index_.Of(3, 0).records[1], "ind 4: slot 6; Jones (1), Mary (2), Paris (10), K\u00dcln (24)"},
      {index_.Of(9, 0).records[1], "marr 2: slot 3; Smith (2)"},
  };
  for (const auto& [use, text] : cases) EXPECT_EQ(ShortRecord(use, snapshot_), text);
}

TEST_F(Uses, TextReport) {
  // The limit applies to each name separately, while the heading keeps the full totals: Smith has
  // 4 records, so 2 are listed and 2 more announced. A name without uses gets its heading alone.
  EXPECT_EQ(Report({1, 3, 6}, "text", 2),
            "#1 Smith: 5 uses in 4 records (ind 1,7)\n"
            "  ind 1: slot 1; John (2), London (6)\n"
            "  ind 2: slots 1,7; Mary (2)\n"
            "  and 2 more (--limit 0 shows every one)\n"
            "\n"
            "#3 London: 3 uses in 3 records (ind 6; marr 1)\n"
            "  ind 1: slot 6; Smith (1), John (2)\n"
            "  ind 4: slot 6; Jones (1), Mary (2), Paris (10), K\u00dcln (24)\n"
            "  and 1 more (--limit 0 shows every one)\n"
            "\n"
            "#6 Unused: 0 uses\n");
  // Blocks follow the order asked for, 9 before 8, not numeric order. Name 8 also reads Smith, so
  // only its number tells it from name 1.
  EXPECT_EQ(Report({9, 8}, "text", 0),
            "#9 K\u00dcln: 2 uses in 2 records (ind 24; marr 3)\n"
            "  ind 4: slot 24; Jones (1), Mary (2), London (6), Paris (10)\n"
            "  marr 2: slot 3; Smith (2)\n"
            "\n"
            "#8 Smith: 1 use in 1 record (marr 2)\n"
            "  marr 2: slot 2; K\u00dcln (3)\n");
}

TEST_F(Uses, CsvReport) {
  // Fields containing a comma are quoted, so "1,7" stays one column. Smith's fourth record becomes
  // a `more` row with the omitted count in the record column; London's three just fit the limit
  // and need none. Name 6 has no records and so no row.
  EXPECT_EQ(Report({1, 3, 6}, "csv", 3),
            "number,name,file,record,slots,others\r\n"
            "1,Smith,individual,1,1,\"John (2), London (6)\"\r\n"
            "1,Smith,individual,2,\"1,7\",Mary (2)\r\n"
            "1,Smith,individual,5,1,\r\n"
            "1,Smith,more,1,,\r\n"
            "3,London,individual,1,6,\"Smith (1), John (2)\"\r\n"
            "3,London,individual,4,6,\"Jones (1), Mary (2), Paris (10), K\u00dcln (24)\"\r\n"
            "3,London,marriage,1,1,Paris (5)\r\n");
}

TEST_F(Uses, JsonReport) {
  const nlohmann::json json = nlohmann::json::parse(Report({1, 9, 6}, "json", 3));
  ASSERT_EQ(json.size(), 3u);
  const nlohmann::json& smith = json[0];
  EXPECT_EQ(smith["number"], 1);
  EXPECT_EQ(smith["name"], "Smith");
  EXPECT_EQ(smith["stored"], "SMITH");
  // Totals ignore the limit of 3: the 3 records listed and the 1 in `more` make up record_count.
  EXPECT_EQ(smith["uses"], 5);
  EXPECT_EQ(smith["record_count"], 4);
  EXPECT_EQ(smith["more"], 1);
  ASSERT_EQ(smith["records"].size(), 3u);
  EXPECT_EQ(smith["records"][1]["file"], "individual");
  EXPECT_EQ(smith["records"][1]["record"], 2);
  EXPECT_EQ(smith["records"][1]["slots"], nlohmann::json({1, 7}));
  EXPECT_EQ(smith["records"][1]["others"],
            nlohmann::json::parse(R"([{"slot": 2, "number": 4, "name": "Mary"}])"));
  EXPECT_EQ(json[1]["name"], "K\u00dcln");
  EXPECT_EQ(json[1]["stored"], "K\u00dcLN");
  EXPECT_EQ(json[1]["records"][1]["file"], "marriage");
  EXPECT_EQ(json[1]["records"][1]["others"][0]["name"], "Smith");
  // An unused name keeps its entry, with an empty array rather than null or a missing key, and
  // asking for no names still gives a valid empty array.
  EXPECT_EQ(json[2]["records"], nlohmann::json::array());
  EXPECT_EQ(json[2]["more"], 0);
  EXPECT_EQ(nlohmann::json::parse(Report({}, "json")), nlohmann::json::array());
}

}  // namespace
}  // namespace k4
