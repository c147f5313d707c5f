// The sample database against the file layouts, read back here with offsets
// of their own so that a wrong use of the layout shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dbfiles/records.h"
#include "demo.h"

namespace k4 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte offsets of the 24 two-byte slots in a 92-byte individual record. The gaps are other fields:
// after the slot at 8, which ends at byte 9, come the status byte at 10 and a four-byte text at
// 11, so the next slot starts at 15.
constexpr int kIndividualSlotOffsets[24] = {0,  2,  4,  6,  8,  15, 17, 19, 21, 27, 29, 31,
                                            33, 39, 41, 43, 45, 51, 53, 55, 57, 62, 67, 72};
constexpr int kMarriageSlotOffsets[5] = {10, 12, 14, 16, 21};
constexpr int kIndividualStatus = 10;
constexpr int kMarriageStatus = 27;

// Joins two bytes low byte first and restores the sign, so FF FF reads as 65535 and comes back as
// -1. The range checks can then see a negative link or slot. Reading past the end throws through
// at().
int Int16At(const Bytes& file, std::size_t at) {
  const int value = file.at(at) | (file.at(at + 1) << 8);
  return value >= 32768 ? value - 65536 : value;
}
// The header takes the room of record 0, so items count from 1 with no adjustment: name 3 starts
// at byte 63. RecordAt(count + 1) is therefore also the expected file size.
std::size_t RecordAt(int n, int length) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(length); }

// The 17-byte text lies between the left link at offset 0 and the right link at 19. A text of the
// full 17 bytes has no NUL, so the length must end the loop as well. The index is unchecked: n
// must be a record within the file.
std::string NameAt(const Bytes& name2, int n) {
  const std::size_t at = RecordAt(n, 21) + 2;
  std::string text;
  for (std::size_t i = at; i < at + 17 && name2[i] != 0; ++i) text += static_cast<char>(name2[i]);
  return text;
}
// Folds only ASCII a to z; bytes from 0x80 up stay as they are.
std::string Key(std::string text) {
  for (char& c : text) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}
// Compares bytes as unsigned, since where char is signed 0x9A would otherwise sort before 'A'. A
// key that is the start of another comes first.
bool KeyLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}

// The slots of record n of either file, with its status byte.
struct Slots {
  // In the order of the offset table, with zeros and negative values kept for the caller to judge.
  std::vector<int> values;
  bool deleted;
};
// Reads the slots of a deleted record too; leaving it out is up to the caller, as LiveUses does.
Slots IndividualSlots(const Bytes& indiv2, int n) {
  Slots slots{{}, indiv2[RecordAt(n, 92) + kIndividualStatus] == 'D'};
  for (int offset : kIndividualSlotOffsets) slots.values.push_back(Int16At(indiv2, RecordAt(n, 92) + static_cast<std::size_t>(offset)));
  return slots;
}
Slots MarriageSlots(const Bytes& marr2, int n) {
  Slots slots{{}, marr2[RecordAt(n, 28) + kMarriageStatus] == 'D'};
  for (int offset : kMarriageSlotOffsets) slots.values.push_back(Int16At(marr2, RecordAt(n, 28) + static_cast<std::size_t>(offset)));
  return slots;
}

DemoOptions Sized(int names, int individuals, int marriages, std::uint64_t seed = 1) {
  DemoOptions options;
  options.names = names;
  options.individuals = individuals;
  options.marriages = marriages;
  options.seed = seed;
  return options;
}

// Sizes from empty to the largest a database can hold.
const DemoOptions kSizes[] = {DemoOptions{}, Sized(0, 0, 0), Sized(1, 1, 1), Sized(2, 0, 3),
                              Sized(17, 5, 3, 99), Sized(0, 12, 12), Sized(3000, 200, 50, 5),
                              Sized(32767, 32767, 32767)};

// Each TEST_P of this suite runs once for every entry of kSizes and makes its own database, so no
// state passes between them.
class DemoSizes : public testing::TestWithParam<DemoOptions> {};

TEST_P(DemoSizes, FilesHoldHeaderAndOneRecordPerItem) {
  const DemoOptions options = GetParam();
  const DemoDatabase db = MakeDemoDatabase(options);
  const struct {
    const Bytes& file;
    int count;
    int length;
  } files[] = {{db.name2, options.names, 21}, {db.indiv2, options.individuals, 92}, {db.marr2, options.marriages, 28}};
  for (const auto& f : files) {
    // With a count of 0 the file still holds its header, one record long: 21 bytes for the names.
    ASSERT_EQ(f.file.size(), RecordAt(f.count + 1, f.length));
    const std::string digits = std::to_string(f.count);
    // Bytes 1 to 10 hold the count in decimal, set to the right with blanks before it: 3000 is six
    // blanks and four digits.
    const std::string field(f.file.begin() + 1, f.file.begin() + 11);
    EXPECT_EQ(field, std::string(10 - digits.size(), ' ') + digits);
    EXPECT_EQ(ParseRecordCount(std::span(f.file).first(21), "demo"), f.count);
  }
}

TEST_P(DemoSizes, EverySlotHoldsANameNumberOrZero) {
  const DemoOptions options = GetParam();
  const DemoDatabase db = MakeDemoDatabase(options);
  // A failed ASSERT leaves only this lambda, so the loops below go on and report later bad records
  // as well. Deleted records must keep to the range too.
  auto check = [&](const Slots& slots, int n) {
    for (int value : slots.values) {
      ASSERT_GE(value, 0) << "record " << n;
      ASSERT_LE(value, options.names) << "record " << n;
    }
  };
  for (int n = 1; n <= options.individuals; ++n) check(IndividualSlots(db.indiv2, n), n);
  for (int n = 1; n <= options.marriages; ++n) check(MarriageSlots(db.marr2, n), n);
}

TEST_P(DemoSizes, LinksFormASearchTreeOverEveryNameRootedAtNameOne) {
  const int count = GetParam().names;
  const Bytes name2 = MakeDemoDatabase(GetParam()).name2;
  // Indexed by name number, so entry 0 stays unused.
  std::vector<int> reached(static_cast<std::size_t>(count) + 1, 0);
  std::vector<std::string> inOrder;
  // In-order walk with an explicit stack: a deep tree must not overflow.
  std::vector<int> stack;
  int at = count > 0 ? 1 : 0;
  while (at != 0 || !stack.empty()) {
    while (at != 0) {
      // Must come before the link is used as an index into reached and name2.
      ASSERT_TRUE(at >= 1 && at <= count) << "link " << at;
      // The increment yields the old count, so a second visit fails here. Without this a link back
      // to an earlier name would keep the walk from ending.
      ASSERT_EQ(reached[static_cast<std::size_t>(at)]++, 0) << "name " << at << " reached twice";
      stack.push_back(at);
      at = Int16At(name2, RecordAt(at, 21));
    }
    at = stack.back();
    stack.pop_back();
    inOrder.push_back(Key(NameAt(name2, at)));
    at = Int16At(name2, RecordAt(at, 21) + 19);
  }
  // No name is visited twice, so a matching total means that every name was reached. The order
  // check lets equal keys stand side by side, as names differing only by case need.
  EXPECT_EQ(static_cast<int>(inOrder.size()), count);
  EXPECT_TRUE(std::is_sorted(inOrder.begin(), inOrder.end(), KeyLess));
}

TEST_P(DemoSizes, NameFieldsEndInOneNulAndOneKindOfFill) {
  const int count = GetParam().names;
  const Bytes name2 = MakeDemoDatabase(GetParam()).name2;
  std::set<std::string> distinct;
  for (int n = 1; n <= count; ++n) {
    const std::size_t field = RecordAt(n, 21) + 2;
    const std::string text = NameAt(name2, n);
    ASSERT_FALSE(text.empty()) << "name " << n;
    // Compares the exact text, so two names that differ only by case count as distinct.
    EXPECT_TRUE(distinct.insert(text).second) << "name " << n << " twice: " << text;
    if (text.size() >= 16) continue;  // no room for fill after the NUL
    // The first byte after the NUL sets the fill that the rest must match. A text of 5 bytes has
    // its NUL at byte 5 of the field and fill from 6 to 16.
    const std::uint8_t fill = name2[field + text.size() + 1];
    EXPECT_TRUE(fill == 0 || fill == ' ') << "name " << n;
    for (std::size_t i = field + text.size() + 1; i < field + 17; ++i) ASSERT_EQ(name2[i], fill) << "name " << n;
  }
}

// The seed and all three sizes go into the test name because gtest needs names that are unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Sizes, DemoSizes, testing::ValuesIn(kSizes), [](const auto& info) {
  const DemoOptions& o = info.param;
  return "names" + std::to_string(o.names) + "_individuals" + std::to_string(o.individuals) + "_marriages" +
         std::to_string(o.marriages) + "_seed" + std::to_string(o.seed);
});

TEST(DemoSeed, SameSeedGivesTheSameBytesAndAnotherSeedOthers) {
  for (const DemoOptions& options : {DemoOptions{}, Sized(32767, 32767, 32767, 12345)}) {
    const DemoDatabase a = MakeDemoDatabase(options);
    const DemoDatabase b = MakeDemoDatabase(options);
    EXPECT_EQ(a.name2, b.name2);
    EXPECT_EQ(a.indiv2, b.indiv2);
    EXPECT_EQ(a.marr2, b.marr2);
    DemoOptions other = options;
    other.seed += 1;
    const DemoDatabase c = MakeDemoDatabase(other);
    // Each file is compared by itself, so all three must depend on the seed, even when it moves by
    // just one.
    EXPECT_NE(a.name2, c.name2);
    EXPECT_NE(a.indiv2, c.indiv2);
    EXPECT_NE(a.marr2, c.marr2);
  }
}

// What makes the default database worth browsing: the shapes of names and
// records that the programs must handle.
class DemoContents : public testing::Test {
 protected:
  // Made once and shared by all tests of the fixture, which must therefore only read it;
  // TearDownTestSuite frees it.
  static void SetUpTestSuite() { db_ = new DemoDatabase(MakeDemoDatabase(options_)); }
  static void TearDownTestSuite() { delete db_; }
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int n = 1; n <= options_.names; ++n) names.push_back(NameAt(db_->name2, n));
    return names;
  }
  // Counts references, not records: a name in two slots of one record counts twice. A name that no
  // live record uses has no entry, so the size of the map is the number of names in use.
  static std::map<int, int> LiveUses() {
    std::map<int, int> uses;
    auto count = [&](const Slots& slots) {
      if (slots.deleted) return;
      for (int value : slots.values) if (value > 0) ++uses[value];
    };
    for (int n = 1; n <= options_.individuals; ++n) count(IndividualSlots(db_->indiv2, n));
    for (int n = 1; n <= options_.marriages; ++n) count(MarriageSlots(db_->marr2, n));
    return uses;
  }
  static inline const DemoOptions options_{};
  static inline DemoDatabase* db_ = nullptr;
};

TEST_F(DemoContents, NamesShowEveryShapeOfOldDosFiles) {
  const std::vector<std::string> names = Names();
  auto has = [&](auto predicate) { return std::any_of(names.begin(), names.end(), predicate); };
  EXPECT_TRUE(has([](const std::string& s) { return s.size() == 17; }));
  EXPECT_TRUE(has([](const std::string& s) { return s.back() == ' '; }));
  EXPECT_TRUE(has([](const std::string& s) { return s.find('-') != std::string::npos; }));
  EXPECT_TRUE(has([](const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  }));
  for (const char* name : {"MCDONALD", "MACKAY", "O'BRIEN", "DE LA CRUZ", "VAN DER BERG", "ANNE-MARIE",
                           "ISLE OF MAN", "SMITH", "SMYTH", "SMITHE", "JOHNSON", "JONSON", "O'NEIL", "ONEIL",
                           "M\x9A" "LLER", "JOS\x82"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  // Both fillings of the name field after its NUL.
  int blankFilled = 0, nulFilled = 0;
  for (int n = 1; n <= options_.names; ++n) {
    const std::size_t field = RecordAt(n, 21) + 2;
    // With 15 bytes or fewer the NUL falls at byte 15 at the latest, so byte 16, the last of the
    // field, is always fill and alone tells blanks from NULs. Name n is at index n - 1.
    if (names[static_cast<std::size_t>(n - 1)].size() >= 16) continue;
    (db_->name2[field + 16] == ' ' ? blankFilled : nulFilled)++;
  }
  EXPECT_GT(blankFilled, 0);
  EXPECT_GT(nulFilled, blankFilled);
  // Names that differ by case only, which the programs offer to merge.
  std::map<std::string, int> byKey;
  for (const std::string& name : names) ++byKey[Key(name)];
  // At least three keys must each be shared by two or more names.
  EXPECT_GE(std::count_if(byKey.begin(), byKey.end(), [](const auto& kv) { return kv.second > 1; }), 3);
  // Most names are plain capitals, as the database program stored them.
  EXPECT_GT(std::count_if(names.begin(), names.end(), [](const std::string& s) { return s == Key(s); }),
            static_cast<long>(names.size() * 9 / 10));
}

TEST_F(DemoContents, RecordsUseSeveralSlotsAndAFewAreDeleted) {
  int used = 0, deletedWithNames = 0, repeated = 0;
  for (int n = 1; n <= options_.individuals; ++n) {
    const Slots slots = IndividualSlots(db_->indiv2, n);
    std::set<int> distinct;
    int inRecord = 0;
    for (int value : slots.values) {
      if (value == 0) continue;
      ++inRecord;
      // The set is new for each record, so this counts a name repeated within one record, not
      // across records.
      if (!distinct.insert(value).second) ++repeated;
    }
    used += inRecord;
    if (slots.deleted && inRecord > 0) ++deletedWithNames;
    const std::uint8_t status = db_->indiv2[RecordAt(n, 92) + kIndividualStatus];
    EXPECT_TRUE(status == ' ' || status == 'D') << "individual " << n;
  }
  // Taken over all records, deleted ones included, since their slots were added to used as well.
  const double average = static_cast<double>(used) / options_.individuals;
  EXPECT_GT(average, 5.0);
  EXPECT_LT(average, 7.5);
  EXPECT_GT(repeated, 0);
  EXPECT_GT(deletedWithNames, 0);
  EXPECT_LT(deletedWithNames, options_.individuals / 10);
  int deletedMarriages = 0, marriageSlots = 0;
  for (int n = 1; n <= options_.marriages; ++n) {
    const Slots slots = MarriageSlots(db_->marr2, n);
    deletedMarriages += slots.deleted;
    marriageSlots += static_cast<int>(std::count_if(slots.values.begin(), slots.values.end(), [](int v) { return v > 0; }));
    const std::uint8_t status = db_->marr2[RecordAt(n, 28) + kMarriageStatus];
    EXPECT_TRUE(status == ' ' || status == 'D') << "marriage " << n;
  }
  EXPECT_GT(deletedMarriages, 0);
  EXPECT_LT(deletedMarriages, options_.marriages / 10);
  // More filled slots than marriages means more than one name per marriage on average.
  EXPECT_GT(marriageSlots, options_.marriages);
}

TEST_F(DemoContents, AFewNamesAreUnusedAndTheRestUsedByLiveRecords) {
  const std::map<int, int> uses = LiveUses();
  // Holds because slots never go above the number of names, which EverySlotHoldsANameNumberOrZero
  // checks; a larger number would add an entry and hide an unused name.
  const int unused = options_.names - static_cast<int>(uses.size());
  EXPECT_GE(unused, 2);
  EXPECT_LE(unused, options_.names / 20);
  // Some names carry many references, as a family's surname and home do.
  const int most = std::max_element(uses.begin(), uses.end(), [](auto& a, auto& b) { return a.second < b.second; })->second;
  EXPECT_GE(most, 20);
}

TEST_F(DemoContents, CarriedTextFieldsHoldPrintableBytes) {
  // Texts of an individual: offsets and widths of texts 1 to 8.
  const std::pair<int, int> texts[] = {{11, 4}, {23, 4}, {35, 4}, {47, 4}, {59, 3}, {64, 3}, {69, 3}, {80, 10}};
  for (int n = 1; n <= options_.individuals; ++n) {
    for (const auto& [offset, width] : texts) {
      for (int i = 0; i < width; ++i) {
        const std::uint8_t c = db_->indiv2[RecordAt(n, 92) + static_cast<std::size_t>(offset + i)];
        // Accepts 32 to 126 only, so a NUL or a byte from 0x80 up fails, unlike in the name
        // fields, where both occur.
        ASSERT_TRUE(c >= 32 && c < 127) << "individual " << n << " offset " << offset + i;
      }
    }
  }
}

}  // namespace
}  // namespace k4
