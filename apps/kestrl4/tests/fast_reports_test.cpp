// list, check and similar give the same bytes as the plain code they were
// first written as (tests/reference), on sample databases of every size and
// on damaged copies: names of random bytes, slots and links overwritten,
// files cut short or running on past their counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check.h"
#include "demo.h"
#include "list.h"
#include "packed_key.h"
#include "platform/memory_files.h"
#include "ordering/ordering.h"
#include "random.h"
#include "reference/reference.h"
#include "similar.h"
#include "snapshot.h"

namespace k4 {
namespace {

// Where two reports first part, as a line number and the two lines; empty
// when they are the same.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const std::size_t line = static_cast<std::size_t>(std::count(expected.begin(), expected.begin() +
                                                                   static_cast<std::ptrdiff_t>(at), '\n')) + 1;
  const auto lineAt = [&](const std::string& s) {
    const std::size_t start = s.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = start == std::string::npos || at == 0 ? 0 : start + 1;
    return s.substr(from, s.find('\n', from) - from);
  };
  return "line " + std::to_string(line) + ": expected '" + lineAt(expected) + "', got '" + lineAt(actual) + "'";
}

// Name field pieces that exercise the capitalisation, the key, the UTF-8,
// the CSV quoting and the similar rules.
const char* const kPieces[] = {"SMITH", "smyth", "Mc", "MAC", "de ", "DE ", " or ", " OF ", "'S ", "'", "O'",
                               "III", "USA", "IV", "-", ".", ",", "\"", "(", ")", "?", "[", "]", "/", " ",
                               "  ", "\x82", "\x9A", "\xE1", "\x01", "\n", "\r", "\x7F", "a", "B", "z", "JOHN", "son", "e", "0"};

std::string RandomName(DemoRandom& random) {
  std::string name;
  const int pieces = random.Between(1, 5);
  for (int p = 0; p < pieces; ++p) name += random.Pick(kPieces);
  name.resize(std::min<std::size_t>(name.size(), 17));
  return name;
}

void PutName(std::vector<std::uint8_t>& file, std::size_t k, const std::string& text) {
  const std::size_t at = k * kNameRecordLength + 2;
  for (std::size_t i = 0; i < 17; ++i) file[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
}

void PutInt16(std::vector<std::uint8_t>& file, std::size_t at, std::int16_t value) {
  file[at] = static_cast<std::uint8_t>(value & 0xFF);
  file[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// A damaged copy of a sample database; the kinds of damage drawn by the seed.
DatabaseFiles Damaged(const DemoDatabase& demo, std::uint64_t seed) {
  DemoRandom random(seed);
  DatabaseFiles db{demo.name2, demo.indiv2, demo.marr2};
  const std::size_t names = db.names.size() / kNameRecordLength - 1;
  const std::size_t individuals = db.individuals.size() / kIndividualRecordLength - 1;
  const std::size_t marriages = db.marriages.size() / kMarriageRecordLength - 1;
  const auto n = static_cast<int>(names);
  const bool keepTree = random.Chance(0.3);  // texts out of order in a sound tree
  for (std::size_t changes = names / 4 + 1; changes > 0 && names > 0; --changes) {
    const std::size_t k = 1 + random.Below(names);
    switch (random.Below(keepTree ? 2 : 4)) {
      case 0: PutName(db.names, k, RandomName(random)); break;
      case 1: {  // the text of another name in another letter case: equal keys
        std::string other(reinterpret_cast<const char*>(&db.names[(1 + random.Below(names)) * kNameRecordLength + 2]), 17);
        other.resize(other.find('\0') == std::string::npos ? 17 : other.find('\0'));
        for (char& c : other) c = random.Chance(0.5) && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        PutName(db.names, k, other);
        break;
      }
      default:  // a link anywhere, out of range now and then
        PutInt16(db.names, k * kNameRecordLength + (random.Chance(0.5) ? 0 : 19),
                 static_cast<std::int16_t>(random.Between(-2, n + 2)));
    }
  }
  if (random.Chance(0.5)) {
    for (std::size_t changes = individuals / 10 + 1; changes > 0 && individuals > 0; --changes) {
      const std::size_t record = (1 + random.Below(individuals)) * kIndividualRecordLength;
      const std::size_t slot = IndividualSlots().slots[random.Below(IndividualSlots().slots.size())];
      PutInt16(db.individuals, record + slot, static_cast<std::int16_t>(random.Between(-3, n + 3)));
      if (random.Chance(0.1)) db.individuals[record + IndividualSlots().status] = 'D';
    }
  }
  if (random.Chance(0.3) && marriages > 0) {
    const std::size_t record = (1 + random.Below(marriages)) * kMarriageRecordLength;
    PutInt16(db.marriages, record + MarriageSlots().slots[0], static_cast<std::int16_t>(-1 - random.Below(100)));
  }
  if (random.Chance(0.25)) db.names.resize(db.names.size() - random.Below(3 * kNameRecordLength));
  if (random.Chance(0.25)) db.individuals.resize(db.individuals.size() - random.Below(2 * kIndividualRecordLength));
  if (random.Chance(0.2)) db.marriages.resize(db.marriages.size() + random.Below(2 * kMarriageRecordLength), 7);
  return db;
}

constexpr const char* kDirectory = "DB\\";

// The three files in memory, in kDirectory.
std::unique_ptr<MemoryFileServices> FilesHolding(const DatabaseFiles& db) {
  auto files = MakeMemoryFileServices();
  files->SetFile("DB\\NAME2.DAT", db.names);
  files->SetFile("DB\\INDIV2.DAT", db.individuals);
  files->SetFile("DB\\MARR2.DAT", db.marriages);
  return files;
}

// Every report of every form against the reference.
void ExpectSameReports(const DatabaseFiles& db, const std::string& what) {
  SCOPED_TRACE(what);
  const Snapshot expected = reference::TakeSnapshot(db);
  const Snapshot snapshot = TakeSnapshot(db);
  const auto sameSnapshot = [&](const Snapshot& taken) {
    EXPECT_EQ(taken.nameCount, expected.nameCount);
    EXPECT_EQ(taken.namesPresent, expected.namesPresent);
    if (taken.names.size() != expected.names.size()) return false;
    for (std::size_t i = 0; i < expected.names.size(); ++i) {
      const NameRow &a = expected.names[i], &b = taken.names[i];
      EXPECT_TRUE(a.number == b.number && a.stored == b.stored && a.capitalised == b.capitalised &&
                  a.individualUses == b.individualUses && a.marriageUses == b.marriageUses)
          << "name " << i + 1 << " '" << a.stored << "'";
    }
    return true;
  };
  // The passes shared out between two threads, and between four.
  SideThreads three(3);
  SideThreads none(0);
  ASSERT_TRUE(sameSnapshot(snapshot));
  ASSERT_TRUE(sameSnapshot(TakeSnapshot(db, {}, three)));
  for (const char* format : {"text", "csv", "json"}) {
    for (const char* order : {"key", "count", "number"}) {
      EXPECT_EQ(FirstDifference(reference::ListNames(expected, format, order), ListNames(snapshot, format, order)), "")
          << "list " << format << " " << order;
    }
  }
  const CheckReport expectedReport = reference::CheckDatabase(db);
  const CheckReport report = CheckDatabase(db);
  EXPECT_EQ(report.faults, expectedReport.faults);
  EXPECT_EQ(report.notes, expectedReport.notes);
  for (const char* format : {"text", "json"}) {
    EXPECT_EQ(FirstDifference(reference::FormatCheck(expectedReport, format), FormatCheck(report, format)), "")
        << "check " << format;
  }
  const auto expectedGroups = reference::FindSimilarNames(expected);
  const auto groups = FindSimilarNames(snapshot);
  for (const char* format : {"text", "csv", "edits"}) {
    EXPECT_EQ(FirstDifference(reference::FormatSimilar(expected, expectedGroups, format),
                              FormatSimilar(snapshot, groups, format)),
              "")
        << "similar " << format;
  }
  const std::string expectedText = reference::FormatSimilar(expected, expectedGroups, "text");
  EXPECT_EQ(FirstDifference(expectedText, FormatSimilar(snapshot, FindSimilarNames(snapshot, {}, three), "text")), "")
      << "similar on four threads";
  EXPECT_EQ(FirstDifference(expectedText, FormatSimilar(snapshot, FindSimilarNames(snapshot, {}, none), "text")), "")
      << "similar on this thread alone";
  // Read straight from the files, on four threads and on this one alone,
  // with the names' keys read beside the snapshot's passes.
  const auto files = FilesHolding(db);
  for (SideThreads* side : {&three, &none}) {
    SnapshotParts parts;
    SimilarNamesAlongside alongside(parts, *side);
    const Snapshot read = ReadSnapshot(*files, kDirectory, parts, *side);
    ASSERT_TRUE(sameSnapshot(read));
    EXPECT_EQ(read.treeOrder, snapshot.treeOrder);
    EXPECT_EQ(read.individualSlotsOutside, snapshot.individualSlotsOutside);
    EXPECT_EQ(read.marriageSlotsOutside, snapshot.marriageSlotsOutside);
    EXPECT_EQ(FirstDifference(expectedText, FormatSimilar(read, alongside.Groups(read), "text")), "")
        << "similar from keys read beside the snapshot, on " << side->Count() << " threads";
  }
  EXPECT_EQ(files->openHandles(), 0);
  // Pairs marked apart: each third group's target from its second name.
  IgnoredPairs ignored;
  for (std::size_t g = 0; g < expectedGroups.size(); g += 3) {
    const int x = expectedGroups[g].names[0]->number, y = expectedGroups[g].names[1]->number;
    ignored.insert({std::min(x, y), std::max(x, y)});
  }
  EXPECT_EQ(FirstDifference(reference::FormatSimilar(expected, reference::FindSimilarNames(expected, ignored), "csv"),
                            FormatSimilar(snapshot, FindSimilarNames(snapshot, ignored), "csv")),
            "")
      << "similar with ignored pairs";
}

TEST(FastReports, SameBytesAsTheReferenceOnSampleDatabases) {
  const struct {
    int names, individuals, marriages;
  } sizes[] = {{0, 0, 0}, {1, 1, 0}, {7, 5, 3}, {400, 300, 120}, {3000, 2500, 900}, {32767, 32767, 32767}};
  for (const auto& size : sizes) {
    for (const std::uint64_t seed : {1u, 2u}) {
      DemoOptions options{size.names, size.individuals, size.marriages, seed};
      const DemoDatabase demo = MakeDemoDatabase(options);
      ExpectSameReports({demo.name2, demo.indiv2, demo.marr2}, "sample " + std::to_string(size.names) + " seed " +
                                                                    std::to_string(seed));
      if (size.names > 10000) break;  // one of the largest is enough
    }
  }
}

TEST(FastReports, SameBytesAsTheReferenceOnDamagedDatabases) {
  for (const int names : {3, 60, 2000}) {
    DemoOptions options{names, names, names / 2, 5};
    const DemoDatabase demo = MakeDemoDatabase(options);
    for (std::uint64_t seed = 1; seed <= (names > 1000 ? 6u : 30u); ++seed) {
      const DatabaseFiles db = Damaged(demo, seed * 7919 + static_cast<std::uint64_t>(names));
      std::string unreadable;
      try {
        reference::TakeSnapshot(db);
      } catch (const UnreadableDatabase& e) {
        unreadable = e.what();
      }
      if (!unreadable.empty()) {
        EXPECT_THROW(TakeSnapshot(db), UnreadableDatabase);
        SideThreads three(3);
        EXPECT_THROW(ReadSnapshot(*FilesHolding(db), kDirectory, {}, three), UnreadableDatabase);
        continue;
      }
      ExpectSameReports(db, std::to_string(names) + " names, damage " + std::to_string(seed));
    }
  }
}

TEST(FastReports, PackedKeysOrderAsTheSortKeys) {
  DemoRandom random(3);
  const auto text = [&] {
    std::string t(random.Below(25), ' ');  // a name field, and the longest a packed key holds
    // Mostly letters of both cases and their neighbours, now and then any byte.
    for (char& c : t) c = static_cast<char>(random.Chance(0.8) ? random.Between(0x3F, 0x7F) : random.Between(1, 255));
    return t;
  };
  for (int i = 0; i < 100000; ++i) {
    std::string a = text(), b = random.Chance(0.3) ? a : text();
    if (!b.empty() && random.Chance(0.5)) b[random.Below(b.size())] ^= 0x20;  // the other case, or not a letter
    const int expected = CompareKeys(SortKey(a), SortKey(b));
    const PackedKey x = PackKey(a), y = PackKey(b);
    ASSERT_EQ(x == y, expected == 0) << "'" << a << "' '" << b << "'";
    ASSERT_EQ(x < y, expected < 0) << "'" << a << "' '" << b << "'";
  }
}

TEST(FastReports, CapitalisationIsTheReferenceOnRandomNames) {
  DemoRandom random(11);
  for (int i = 0; i < 200000; ++i) {
    std::string name = RandomName(random);
    if (random.Chance(0.1)) name.resize(random.Below(4));  // the short names keep their case
    std::string expected = name, actual = name;
    reference::CapitaliseName(expected);
    CapitaliseName(actual);
    ASSERT_EQ(actual, expected) << "'" << name << "'";
  }
}

}  // namespace
}  // namespace k4
