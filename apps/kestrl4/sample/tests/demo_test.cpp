// The sample database against the file layouts, read back here with offsets
// of their own so that a wrong use of the layout shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dbfiles/records.h"
#include "sample/demo.h"
#include "sample/demo_listed.h"

namespace k4 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte offsets of the 24 name numbers in a 92-byte individual record, two bytes each. The gaps
// hold other fields: the status byte is at 10 and the first text at 11 to 14, so the sixth slot
// starts at 15. The order here gives the slot positions 0 to 23 that later tests count by.
constexpr int kIndividualSlotOffsets[24] = {0,  2,  4,  6,  8,  15, 17, 19, 21, 27, 29, 31,
                                            33, 39, 41, 43, 45, 51, 53, 55, 57, 62, 67, 72};
// The same for a 28-byte marriage record, whose status is its last byte. Tests that number the
// slots of both files together count these five as 24 to 28.
constexpr int kMarriageSlotOffsets[5] = {10, 12, 14, 16, 21};
constexpr int kIndividualStatus = 10;
constexpr int kMarriageStatus = 27;

// Reads the low byte first and folds 32768 and up to negative: FF FF is 65535 and comes out as -1,
// so a check against 0 catches it. at() throws past the end of the file instead of reading stray
// memory.
int Int16At(const Bytes& file, std::size_t at) {
  const int value = file.at(at) | (file.at(at + 1) << 8);
  return value >= 32768 ? value - 65536 : value;
}
// Record 0 is the header, so item n starts at n times the record length: name 3 is at byte 63 of
// NAME2.DAT. A file of count items therefore ends at RecordAt(count + 1, length).
std::size_t RecordAt(int n, int length) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(length); }

// A name record is 21 bytes: a two-byte link, 17 bytes of text and a second link at 19. Reading
// stops at a NUL or after 17 bytes, because a name that fills the field has no NUL.
std::string NameAt(const Bytes& name2, int n) {
  const std::size_t at = RecordAt(n, 21) + 2;
  std::string text;
  for (std::size_t i = at; i < at + 17 && name2[i] != 0; ++i) text += static_cast<char>(name2[i]);
  return text;
}
// Capitals for ASCII letters only; bytes from 0x80 up pass unchanged. The name tree is checked in
// the order of this key, where "Smith" and "SMITH" are equal.
std::string Key(std::string text) {
  for (char& c : text) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}
// Bytes compare as unsigned, so CP437 letters come after all of ASCII even where char is signed. A
// text that begins another one sorts before it.
bool KeyLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}

// The slots of record n of either file, with its status byte.
struct Slots {
  // One number per slot in the order of the offset table, 0 for an empty slot, so an index here is
  // a slot position.
  std::vector<int> values;
  // A deleted record can still hold name numbers, so code that counts live uses must look at this
  // first.
  bool deleted;
};
// Records count from 1; n = 0 would read the header as if it were a record.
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

// Each TEST_P of this suite runs once for every entry of kSizes and builds its own database from
// it.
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
    // The header is as long as one record: 3000 names make 3001 * 21 = 63021 bytes. This is an
    // ASSERT because the header bytes are read next.
    ASSERT_EQ(f.file.size(), RecordAt(f.count + 1, f.length));
    const std::string digits = std::to_string(f.count);
    // Bytes 1 to 10 of the header hold the count as decimal text, right-aligned in blanks: 3000 is
    // six blanks and four digits.
    const std::string field(f.file.begin() + 1, f.file.begin() + 11);
    EXPECT_EQ(field, std::string(10 - digits.size(), ' ') + digits);
    // The shared parser must read the same count. 21 bytes is the shortest header of the three, so
    // one span length fits each file.
    EXPECT_EQ(ParseRecordCount(std::span(f.file).first(21), "demo"), f.count);
  }
}

TEST_P(DemoSizes, EverySlotHoldsANameNumberOrZero) {
  const DemoOptions options = GetParam();
  const DemoDatabase db = MakeDemoDatabase(options);
  // A failed ASSERT leaves this lambda only, so the loops below go on to the next record and
  // report one failure for each bad record.
  auto check = [&](const Slots& slots, int n) {
    for (int value : slots.values) {
      ASSERT_GE(value, 0) << "record " << n;
      // With no names at all, as in Sized(0, 12, 12), this together with the lower bound forces
      // every slot to 0.
      ASSERT_LE(value, options.names) << "record " << n;
    }
  };
  for (int n = 1; n <= options.individuals; ++n) check(IndividualSlots(db.indiv2, n), n);
  for (int n = 1; n <= options.marriages; ++n) check(MarriageSlots(db.marr2, n), n);
}

// The links of NAME2.DAT: a search tree over every name, rooted at name 1.
void ExpectSearchTree(const Bytes& name2, int count) {
  // Visits by name number; element 0 stays unused because link 0 means no child.
  std::vector<int> reached(static_cast<std::size_t>(count) + 1, 0);
  std::vector<std::string> inOrder;
  // In-order walk with an explicit stack: a deep tree must not overflow.
  std::vector<int> stack;
  // An empty database starts at 0 with an empty stack, so the walk ends at once and the count of 0
  // still has to match.
  int at = count > 0 ? 1 : 0;
  while (at != 0 || !stack.empty()) {
    while (at != 0) {
      ASSERT_TRUE(at >= 1 && at <= count) << "link " << at;
      // Stops the walk at a second visit. Without it a cycle in the links would loop for ever, and
      // a name with two parents would be counted twice.
      ASSERT_EQ(reached[static_cast<std::size_t>(at)]++, 0) << "name " << at << " reached twice";
      stack.push_back(at);
      // The first link, at offset 0 of the record, leads to the smaller names; go down it as far
      // as it reaches before taking any name.
      at = Int16At(name2, RecordAt(at, 21));
    }
    at = stack.back();
    stack.pop_back();
    inOrder.push_back(Key(NameAt(name2, at)));
    // Once the smaller names are done, the second link at offset 19 leads to the rest. A 0 here
    // sends the outer loop back to the stack.
    at = Int16At(name2, RecordAt(at, 21) + 19);
  }
  // No name is reached twice, so reaching as many as there are means that none is cut off from the
  // root.
  EXPECT_EQ(static_cast<int>(inOrder.size()), count);
  // is_sorted accepts equal neighbours, which the tree needs: names that differ only by letter
  // case have the same key.
  EXPECT_TRUE(std::is_sorted(inOrder.begin(), inOrder.end(), KeyLess));
}

TEST_P(DemoSizes, LinksFormASearchTreeOverEveryNameRootedAtNameOne) {
  ExpectSearchTree(MakeDemoDatabase(GetParam()).name2, GetParam().names);
}

// For a five-letter name the NUL is at byte 5 of the field and the fill runs from byte 6 to 16.
// The first fill byte decides between NUL and blank, and the rest must repeat it.
TEST_P(DemoSizes, NameFieldsEndInOneNulAndOneKindOfFill) {
  const int count = GetParam().names;
  const Bytes name2 = MakeDemoDatabase(GetParam()).name2;
  std::set<std::string> distinct;
  for (int n = 1; n <= count; ++n) {
    const std::size_t field = RecordAt(n, 21) + 2;
    const std::string text = NameAt(name2, n);
    ASSERT_FALSE(text.empty()) << "name " << n;
    // Texts are compared byte for byte here, so two names that differ in case alone count as
    // distinct.
    EXPECT_TRUE(distinct.insert(text).second) << "name " << n << " twice: " << text;
    if (text.size() >= 16) continue;  // no room for fill after the NUL
    const std::uint8_t fill = name2[field + text.size() + 1];
    EXPECT_TRUE(fill == 0 || fill == ' ') << "name " << n;
    for (std::size_t i = field + text.size() + 1; i < field + 17; ++i) ASSERT_EQ(name2[i], fill) << "name " << n;
  }
}

// GoogleTest needs test names that are unique and made of letters, digits and underscores. The
// four numbers serve as long as no two entries of kSizes agree in all of them.
INSTANTIATE_TEST_SUITE_P(Sizes, DemoSizes, testing::ValuesIn(kSizes), [](const auto& info) {
  const DemoOptions& o = info.param;
  return "names" + std::to_string(o.names) + "_individuals" + std::to_string(o.individuals) + "_marriages" +
         std::to_string(o.marriages) + "_seed" + std::to_string(o.seed);
});

// Checked at the default size and at the largest, since the bytes must depend on the options alone
// and not on anything left from an earlier call.
TEST(DemoSeed, SameSeedGivesTheSameBytesAndAnotherSeedOthers) {
  for (const DemoOptions& options : {DemoOptions{}, Sized(32767, 32767, 32767, 12345)}) {
    const DemoDatabase a = MakeDemoDatabase(options);
    const DemoDatabase b = MakeDemoDatabase(options);
    EXPECT_EQ(a.name2, b.name2);
    EXPECT_EQ(a.indiv2, b.indiv2);
    EXPECT_EQ(a.marr2, b.marr2);
    DemoOptions other = options;
    // Only the seed changes, so any difference in the files comes from it and not from the sizes.
    other.seed += 1;
    const DemoDatabase c = MakeDemoDatabase(other);
    EXPECT_NE(a.name2, c.name2);
    EXPECT_NE(a.indiv2, c.indiv2);
    EXPECT_NE(a.marr2, c.marr2);
  }
}

// What makes the default database worth browsing: the shapes of names and
// records that the programs must handle.
class DemoContents : public testing::Test {
 protected:
  // Built once for the whole suite and shared by its tests, which must therefore only read it: a
  // change made by one would show in the next.
  static void SetUpTestSuite() { db_ = new DemoDatabase(MakeDemoDatabase(options_)); }
  static void TearDownTestSuite() { delete db_; }
  // Element n - 1 is name number n; the fill count below relies on that.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int n = 1; n <= options_.names; ++n) names.push_back(NameAt(db_->name2, n));
    return names;
  }
  // Counts filled slots, not records, so a name that stands twice in one record counts twice. A
  // name used by deleted records alone, or by none, has no entry in the map.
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
  // back() needs a text that is not empty; the database must not hold an empty name for this check
  // to be valid.
  EXPECT_TRUE(has([](const std::string& s) { return s.back() == ' '; }));
  EXPECT_TRUE(has([](const std::string& s) { return s.find('-') != std::string::npos; }));
  EXPECT_TRUE(has([](const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  }));
  for (const char* name : {"MCDONALD", "MACKAY", "O'BRIEN", "DE LA CRUZ", "VAN DER BERG", "ANNE-MARIE",
                           "ISLE OF MAN", "SMITH", "SMYTH", "SMITHE", "JOHNSON", "JONSON", "O'NEIL", "ONEIL",
                           "M\x9A" "LLER", "JOS\x82"}) {
    // These are compared as stored bytes, so letter case and CP437 codes must match exactly.
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  // Both fillings of the name field after its NUL.
  int blankFilled = 0, nulFilled = 0;
  for (int n = 1; n <= options_.names; ++n) {
    const std::size_t field = RecordAt(n, 21) + 2;
    // The last byte of the field is fill only for names of up to 15 characters. At 16 it is the
    // terminating NUL, and at 17 it is text, so both would spoil the count.
    if (names[static_cast<std::size_t>(n - 1)].size() >= 16) continue;
    (db_->name2[field + 16] == ' ' ? blankFilled : nulFilled)++;
  }
  EXPECT_GT(blankFilled, 0);
  EXPECT_GT(nulFilled, blankFilled);
  // Names that differ by case only, which the programs offer to merge.
  std::map<std::string, int> byKey;
  for (const std::string& name : names) ++byKey[Key(name)];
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
      // insert reports false when the number is already in this record; each further use of the
      // same name adds one.
      if (!distinct.insert(value).second) ++repeated;
    }
    // Deleted records count here too, so the average below is over all individuals.
    used += inRecord;
    if (slots.deleted && inRecord > 0) ++deletedWithNames;
    const std::uint8_t status = db_->indiv2[RecordAt(n, 92) + kIndividualStatus];
    EXPECT_TRUE(status == ' ' || status == 'D') << "individual " << n;
  }
  const double average = static_cast<double>(used) / options_.individuals;
  EXPECT_GT(average, 5.0);
  EXPECT_LT(average, 7.5);
  EXPECT_GT(repeated, 0);
  EXPECT_GT(deletedWithNames, 0);
  EXPECT_LT(deletedWithNames, options_.individuals / 10);
  int deletedMarriages = 0, marriageSlots = 0;
  for (int n = 1; n <= options_.marriages; ++n) {
    const Slots slots = MarriageSlots(db_->marr2, n);
    // The flag adds as 0 or 1.
    deletedMarriages += slots.deleted;
    marriageSlots += static_cast<int>(std::count_if(slots.values.begin(), slots.values.end(), [](int v) { return v > 0; }));
    const std::uint8_t status = db_->marr2[RecordAt(n, 28) + kMarriageStatus];
    EXPECT_TRUE(status == ' ' || status == 'D') << "marriage " << n;
  }
  EXPECT_GT(deletedMarriages, 0);
  EXPECT_LT(deletedMarriages, options_.marriages / 10);
  // More filled slots than marriages, so a marriage names more than one entry on average.
  EXPECT_GT(marriageSlots, options_.marriages);
}

TEST_F(DemoContents, AFewNamesAreUnusedAndTheRestUsedByLiveRecords) {
  const std::map<int, int> uses = LiveUses();
  // The map has one key for each name that a live record uses, and slots hold no number above the
  // name count, so the difference is the number of unused names.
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
  // The ranges fit between the slots: the first text takes bytes 11 to 14 and the next slot starts
  // at 15. A text written one byte too long would damage a name number.
  for (int n = 1; n <= options_.individuals; ++n) {
    for (const auto& [offset, width] : texts) {
      for (int i = 0; i < width; ++i) {
        const std::uint8_t c = db_->indiv2[RecordAt(n, 92) + static_cast<std::size_t>(offset + i)];
        // Printable ASCII only: a NUL, a control byte or a CP437 letter in these fields fails.
        ASSERT_TRUE(c >= 32 && c < 127) << "individual " << n << " offset " << offset + i;
      }
    }
  }
}


// A database from a list of real names: the list's names as the old program
// stored them, a few typing variants of them, each used in slots of its kind.
constexpr NameKind kS = NameKind::kSurname, kG = NameKind::kGiven, kP = NameKind::kPlace, kO = NameKind::kOther;
// Keep this in step with kStoredNames, entry by entry and in the same order, because one test
// takes the first ten of that table. The 30 names give 30 / 25 = 1 variant; from 50 names on there
// would be two, and the expected count of one more than the list would fail.
constexpr std::string_view kNamesFile =
    "# a few of each kind, the most common first\n"
    "surname,Smith\ngiven,John\nsurname,Johnson\ngiven,Mary\nplace,London\n"
    "surname,O'Brien\ngiven,Anne-Marie\nplace,Isle of Man\nsurname,McDonald\ngiven,Jos\xC3\xA9\n"
    "place,Newcastle upon Tyne\nsurname,M\xC3\xBCller\ngiven,Elizabeth\nplace,New York\n"
    "surname,Van der Berg\ngiven,Margaret\nother,Farmer\nsurname,St. John\ngiven,William\n"
    "place,Stratford-upon-Avon\nsurname,Williams\ngiven,James\nplace,Glasgow\nsurname,Brown\n"
    "given,Sarah\nsurname,Jones\ngiven,Thomas\nplace,Dublin\nsurname,Taylor\ngiven,Catherine\n";
// The same names as NAME2.DAT holds them: capitals, CP437, 17 characters.
const std::pair<std::string, NameKind> kStoredNames[] = {
    {"SMITH", kS}, {"JOHN", kG}, {"JOHNSON", kS}, {"MARY", kG}, {"LONDON", kP},
    {"O'BRIEN", kS}, {"ANNE-MARIE", kG}, {"ISLE OF MAN", kP}, {"MCDONALD", kS}, {"JOS\x90", kG},
    {"NEWCASTLE UPON TY", kP}, {"M\x9A" "LLER", kS}, {"ELIZABETH", kG}, {"NEW YORK", kP},
    {"VAN DER BERG", kS}, {"MARGARET", kG}, {"FARMER", kO}, {"ST. JOHN", kS}, {"WILLIAM", kG},
    {"STRATFORD-UPON-AV", kP}, {"WILLIAMS", kS}, {"JAMES", kG}, {"GLASGOW", kP}, {"BROWN", kS},
    {"SARAH", kG}, {"JONES", kS}, {"THOMAS", kG}, {"DUBLIN", kP}, {"TAYLOR", kS}, {"CATHERINE", kG},
};

// How a name as typed differs from the name meant.
enum class Slip { kSame, kCase, kSpacing, kLetter, kUnrelated };

// Letter case of ASCII and of CP437's pairs of small and capital letters.
std::string CaseFolded(std::string text) {
  const std::pair<unsigned char, unsigned char> pairs[] = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                                                           {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
  for (char& c : text) {
    // The search goes on after a match. That is harmless because no capital in the table is also
    // listed as a small letter, so a byte changes at most once.
    for (const auto& [small, capital] : pairs) if (static_cast<unsigned char>(c) == small) c = static_cast<char>(capital);
  }
  return Key(text);
}
std::string WithoutSpacing(std::string text) {
  // Drops what typists leave out or add between words: "O'NEIL" and "ONEIL" become equal, and "ST.
  // JOHN" becomes "STJOHN".
  std::erase_if(text, [](char c) { return c == ' ' || c == '\'' || c == '-' || c == '.'; });
  return text;
}
// One letter added, dropped or changed, or two neighbours swapped.
bool OneLetterApart(const std::string& a, const std::string& b) {
  // One differing place is a changed letter; two places count only when they are neighbours with
  // their letters exchanged, as in SMITH and SMIHT. Equal texts give false, so the caller tests
  // for those first.
  if (a.size() == b.size()) {
    std::vector<std::size_t> differ;
    for (std::size_t i = 0; i < a.size(); ++i) if (a[i] != b[i]) differ.push_back(i);
    return differ.size() == 1 ||
           (differ.size() == 2 && differ[1] == differ[0] + 1 && a[differ[0]] == b[differ[1]] && a[differ[1]] == b[differ[0]]);
  }
  const std::string& longer = a.size() > b.size() ? a : b;
  const std::string& shorter = a.size() > b.size() ? b : a;
  if (longer.size() != shorter.size() + 1) return false;
  // Leaves out each letter of the longer text in turn: SMITHE without its last letter is SMITH.
  // Any length difference other than one has already been turned away.
  for (std::size_t i = 0; i < longer.size(); ++i) {
    if (longer.substr(0, i) + longer.substr(i + 1) == shorter) return true;
  }
  return false;
}
// The order of the tests matters, since the kinds overlap. "O'NEIL" and "ONEIL" are also one
// letter apart, and so are two texts that differ in the case of one letter; the letter test must
// come last or it would claim both.
Slip SlipBetween(const std::string& typed, const std::string& meant) {
  if (typed == meant) return Slip::kSame;
  if (CaseFolded(typed) == CaseFolded(meant)) return Slip::kCase;
  if (WithoutSpacing(typed) == WithoutSpacing(meant)) return Slip::kSpacing;
  if (OneLetterApart(typed, meant)) return Slip::kLetter;
  return Slip::kUnrelated;
}

// Asks for more names than the list can give, so the whole list and its variants are taken and the
// list sets the size of NAME2.DAT.
DemoOptions ListedSized(std::uint64_t seed) { return Sized(32767, 200, 60, seed); }

TEST(DemoListed, NamesAreTheListsAndAFewVariantsEachInSlotsOfItsKind) {
  const std::vector<ListedName> list = ParseNameList(kNamesFile, "names.csv");
  std::map<std::string, NameKind> kindOf(std::begin(kStoredNames), std::end(kStoredNames));
  std::set<Slip> slips;
  std::map<int, std::set<NameKind>> kindsAt;  // by slot position: individuals' 0-23, marriages' 24-28
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const DemoOptions options = ListedSized(seed);
    const ListedDemoDatabase db = MakeListedDemoDatabase(options, list);
    // The file size gives the number of names, less one record for the header: 672 bytes are 32
    // records, so 31 names.
    const int count = static_cast<int>(db.files.name2.size() / 21) - 1;
    // One variant for every 25 listed names.
    ASSERT_EQ(count, static_cast<int>(std::size(kStoredNames)) + 1) << "seed " << seed;
    ExpectSearchTree(db.files.name2, count);
    std::map<std::string, std::string> variants;  // typed -> meant
    // An empty typedFor marks a name taken from the list itself; only the variants go into the
    // map.
    for (const DemoName& name : db.names) if (!name.typedFor.empty()) variants[name.text] = name.typedFor;
    std::vector<NameKind> kinds(static_cast<std::size_t>(count) + 1);
    std::set<std::string> listedSeen;
    // Each stored name is looked up by its text, so the test does not depend on how names are
    // numbered. A variant takes the kind of the name it stands for.
    for (int n = 1; n <= count; ++n) {
      const std::string text = NameAt(db.files.name2, n);
      if (kindOf.contains(text)) {
        ASSERT_TRUE(listedSeen.insert(text).second) << text;
        kinds[static_cast<std::size_t>(n)] = kindOf[text];
        continue;
      }
      ASSERT_TRUE(variants.contains(text)) << "seed " << seed << ": " << text << " is neither listed nor a variant";
      const std::string& meant = variants[text];
      ASSERT_TRUE(kindOf.contains(meant)) << meant;
      const Slip slip = SlipBetween(text, meant);
      EXPECT_NE(slip, Slip::kUnrelated) << text << " for " << meant;
      slips.insert(slip);
      kinds[static_cast<std::size_t>(n)] = kindOf[meant];
    }
    EXPECT_EQ(listedSeen.size(), std::size(kStoredNames)) << "seed " << seed;
    // Only live records count as use here, while kindsAt also takes in deleted ones: their slots
    // must keep to the kinds as well.
    std::set<int> used;
    for (int r = 1; r <= options.individuals; ++r) {
      const Slots slots = IndividualSlots(db.files.indiv2, r);
      for (std::size_t at = 0; at < slots.values.size(); ++at) {
        const int n = slots.values[at];
        if (n == 0) continue;
        kindsAt[static_cast<int>(at)].insert(kinds[static_cast<std::size_t>(n)]);
        if (!slots.deleted) used.insert(n);
      }
    }
    for (int r = 1; r <= options.marriages; ++r) {
      const Slots slots = MarriageSlots(db.files.marr2, r);
      for (std::size_t at = 0; at < slots.values.size(); ++at) {
        const int n = slots.values[at];
        if (n == 0) continue;
        // Marriage positions follow the 24 individual ones, so the two files do not mix in the
        // map.
        kindsAt[24 + static_cast<int>(at)].insert(kinds[static_cast<std::size_t>(n)]);
        if (!slots.deleted) used.insert(n);
      }
    }
    // A few rare names are left unused, as in the generated databases.
    EXPECT_GE(count - static_cast<int>(used.size()), 1) << "seed " << seed;
    EXPECT_LE(count - static_cast<int>(used.size()), 3) << "seed " << seed;
  }
  // Each seed gives a single variant, so it takes many seeds to meet all three kinds of slip. The
  // equality also rules out a variant that is the same as its name or unrelated to it.
  EXPECT_EQ(slips, (std::set<Slip>{Slip::kCase, Slip::kSpacing, Slip::kLetter}));
  // The map gathers over all seeds and records, so a slot position that changed its kind even once
  // would have two entries.
  for (const auto& [at, kinds] : kindsAt) EXPECT_EQ(kinds.size(), 1u) << "slot position " << at;
  EXPECT_EQ(kindsAt[0], std::set<NameKind>{kS});  // the individual's surname
  EXPECT_EQ(kindsAt[1], std::set<NameKind>{kG});  // and first given name
  EXPECT_GE(kindsAt.size(), 10u);
}

TEST(DemoListed, SlotsOfAKindTheListLacksStayEmpty) {
  const std::vector<ListedName> list = ParseNameList(kNamesFile, "names.csv");
  std::vector<ListedName> surnames;
  // Eleven surnames are left, too few for a variant, so every name in the smaller database is a
  // plain surname.
  std::copy_if(list.begin(), list.end(), std::back_inserter(surnames), [](const ListedName& n) { return n.kind == kS; });
  std::set<std::string> surnameTexts;
  for (const auto& [text, kind] : kStoredNames) if (kind == kS) surnameTexts.insert(text);
  const DemoOptions options = ListedSized(3);
  const DemoDatabase full = MakeListedDemoDatabase(options, list).files;
  const DemoDatabase only = MakeListedDemoDatabase(options, surnames).files;
  // Slot positions (individuals' 0-23, marriages' 24-28) that hold surnames
  // when every kind is listed, and those used when only surnames are.
  std::set<std::size_t> surnameSlots, usedSlots;
  // The two databases are compared by slot position, not by content: the same record may hold
  // different names in each. Name numbers from the full database are looked up in its own name
  // file.
  auto visit = [&](const Slots& all, const Slots& some, std::size_t base) {
    for (std::size_t at = 0; at < all.values.size(); ++at) {
      if (all.values[at] > 0 && surnameTexts.contains(NameAt(full.name2, all.values[at]))) surnameSlots.insert(base + at);
      if (some.values[at] != 0) usedSlots.insert(base + at);
    }
  };
  for (int r = 1; r <= options.individuals; ++r) visit(IndividualSlots(full.indiv2, r), IndividualSlots(only.indiv2, r), 0);
  for (int r = 1; r <= options.marriages; ++r) visit(MarriageSlots(full.marr2, r), MarriageSlots(only.marr2, r), 24);
  EXPECT_TRUE(usedSlots.contains(0));
  // Position 1 takes a given name, and with none listed it must stay 0 rather than be filled with
  // a surname.
  EXPECT_FALSE(usedSlots.contains(1));
  // Checked in one direction only: a surname position may happen to stay unused in the smaller
  // database.
  for (const std::size_t at : usedSlots) EXPECT_TRUE(surnameSlots.contains(at)) << "slot position " << at;
}

TEST(DemoListed, NamesCountTakesTheListsFirstNamesAndTheSeedTheBytes) {
  const std::vector<ListedName> list = ParseNameList(kNamesFile, "names.csv");
  DemoOptions options = ListedSized(5);
  options.names = 10;  // too few for a variant
  const ListedDemoDatabase db = MakeListedDemoDatabase(options, list);
  std::set<std::string> names, first;
  for (int n = 1; n <= 10; ++n) names.insert(NameAt(db.files.name2, n));
  for (std::size_t i = 0; i < 10; ++i) first.insert(kStoredNames[i].first);
  // Ten names and the header: 11 * 21 = 231 bytes.
  EXPECT_EQ(db.files.name2.size(), RecordAt(11, 21));
  // Compared as sets, because the list's order need not be the order of the name numbers.
  EXPECT_EQ(names, first);
  options.names = 32767;
  // With the limit raised again the variant is made too, so this equality also covers its random
  // choice.
  const ListedDemoDatabase a = MakeListedDemoDatabase(options, list), b = MakeListedDemoDatabase(options, list);
  EXPECT_EQ(a.files.name2, b.files.name2);
  EXPECT_EQ(a.files.indiv2, b.files.indiv2);
  EXPECT_EQ(a.files.marr2, b.files.marr2);
  options.seed += 1;
  const ListedDemoDatabase c = MakeListedDemoDatabase(options, list);
  EXPECT_NE(a.files.indiv2, c.files.indiv2);
}

}  // namespace
}  // namespace k4
