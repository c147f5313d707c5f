// Deciding what a new text does: the neighbour scan of the sorted table.
#include <gtest/gtest.h>

#include "fixture.h"

namespace k4::test {
namespace {

// The table counts positions from 1 and the vector from 0, hence the + 1. Uses rise from 2 and
// name numbers fall from 40, so with at most five entries a decision that returned a name number
// instead of a position could not match an expected target.
MemoryNameTable TableOf(const std::vector<std::string>& texts) {
  MemoryNameTable table(static_cast<int>(texts.size()));
  for (std::size_t k = 0; k < texts.size(); ++k) {
    // Name numbers differ from positions, as after the first sort.
    table.WriteNameEntry(static_cast<int>(k) + 1,
                         {texts[k], static_cast<std::int16_t>(k + 2), static_cast<std::int16_t>(40 - k), 0, 0});
  }
  return table;
}

// One edit and its expected decision. Both cur and target are positions counted from 1, and target
// is 0 for outcomes other than a merge.
struct ClassifyCase {
  const char* what;
  std::vector<std::string> table;
  int cur;
  std::string newText;
  EditOutcome outcome;
  int target;  // merge only
};

// Must stay above kCases, which copies it: objects in one source file are initialized in the order
// of their definitions.
const std::vector<std::string> kSorted = {"Adams", "Baker", "Jones", "Smith", "Taylor"};

// The scan leaves cur in the direction of the new text. From Jones at 3, "taylor" passes Smith,
// which is smaller, and meets its equal at 5, a merge. From Adams at 1 in the first out-of-order
// table, "Smith" stops at Zulu, which is greater, so the Smith at 4 is not found and the result is
// a rename. The split literals are needed because a hex escape takes in all hex digits that
// follow: in "\x81" "ber" the b and e would join the number.
const std::vector<ClassifyCase> kCases = {
    {"own text, other case", kSorted, 4, "smith", EditOutcome::kCaseCorrection, 0},
    {"own text, same case", kSorted, 4, "Smith", EditOutcome::kCaseCorrection, 0},
    {"case correction beside an equal entry", {"Adams", "Smith", "SMITH", "Taylor"}, 2, "SMITH",
     EditOutcome::kCaseCorrection, 0},
    {"case correction beside an equal entry above", {"Adams", "Smith", "SMITH", "Taylor"}, 3, "smith",
     EditOutcome::kCaseCorrection, 0},
    {"merge downward past a smaller entry", kSorted, 3, "taylor", EditOutcome::kMerge, 5},
    {"merge with the next entry", kSorted, 3, "SMITH", EditOutcome::kMerge, 4},
    {"merge upward to the first entry", kSorted, 3, "ADAMS", EditOutcome::kMerge, 1},
    {"merge upward in other case", kSorted, 4, "baKer", EditOutcome::kMerge, 2},
    {"last entry beyond every other", kSorted, 5, "Zed", EditOutcome::kRenameInPlace, 0},
    {"first entry before every other", kSorted, 1, "Aaron", EditOutcome::kRenameInPlace, 0},
    {"rename between two entries going down", kSorted, 3, "Kelly", EditOutcome::kRenameInPlace, 0},
    {"rename between two entries going up", kSorted, 3, "Brown", EditOutcome::kRenameInPlace, 0},
    {"a prefix sorts before the longer text", kSorted, 2, "Jon", EditOutcome::kRenameInPlace, 0},
    {"a longer text sorts after its prefix", kSorted, 4, "Jonesy", EditOutcome::kRenameInPlace, 0},
    {"a middle entry renamed beyond the last", kSorted, 2, "Zed", EditOutcome::kRenameInPlace, 0},
    {"a middle entry renamed before the first", kSorted, 4, "Aa", EditOutcome::kRenameInPlace, 0},
    {"single entry", {"Adams"}, 1, "Baker", EditOutcome::kRenameInPlace, 0},
    // Bytes of 128 and more compare unsigned, after Z, and keep their case.
    {"accented letter after Z", kSorted, 5, "\x81" "ber", EditOutcome::kRenameInPlace, 0},
    {"accented capital is another letter", {"Adams", "\x81" "ber", "\x9A" "ber"}, 1, "\x9A" "BER",
     EditOutcome::kMerge, 3},
    {"accented small is not the capital", {"Adams", "\x81" "ber", "\x9A" "ber"}, 1, "\x81" "BER",
     EditOutcome::kMerge, 2},
    // An empty text sorts before every other.
    {"empty text, no empty entry", kSorted, 3, "", EditOutcome::kNoChange, 0},
    {"empty text on the first entry", kSorted, 1, "", EditOutcome::kNoChange, 0},
    {"empty text merges with an empty entry above", {"", "Adams", "Baker"}, 3, "",
     EditOutcome::kMerge, 1},
    {"empty text on an empty entry", {"", "Adams"}, 1, "", EditOutcome::kCaseCorrection, 0},
    // After an earlier rename in place the table is out of order; the scan
    // still stops at the first entry on the far side of the new text.
    {"out of order: stop at a greater entry", {"Adams", "Zulu", "Carter", "Smith"}, 1, "Smith",
     EditOutcome::kRenameInPlace, 0},
    {"out of order: stop at a smaller entry", {"Adams", "Baker", "Aaron", "Smith"}, 4, "Adams",
     EditOutcome::kRenameInPlace, 0},
    {"out of order: equal entry before the stop", {"Adams", "Zulu", "Carter", "Smith"}, 4, "adams",
     EditOutcome::kMerge, 1},
};

TEST(ClassifyNewText, TableOfCases) {
  for (const ClassifyCase& c : kCases) {
    MemoryNameTable table = TableOf(c.table);
    const EditDecision d = ClassifyNewText(table, c.cur, c.newText);
    EXPECT_EQ(d.outcome, c.outcome) << c.what;
    // Outcomes other than a merge must report position 0, so a stale target cannot pass unnoticed.
    EXPECT_EQ(d.targetPosition, c.outcome == EditOutcome::kMerge ? c.target : 0) << c.what;
  }
}

// Classifying must be free of side effects, since the decision is made before anything is applied.
// A second table built from the same texts serves as the reference for texts, uses and numbers.
TEST(ClassifyNewText, LeavesTheTableAsItWas) {
  for (const ClassifyCase& c : kCases) {
    MemoryNameTable table = TableOf(c.table);
    const MemoryNameTable before = TableOf(c.table);
    ClassifyNewText(table, c.cur, c.newText);
    EXPECT_EQ(table.texts, before.texts) << c.what;
    EXPECT_EQ(table.uses, before.uses) << c.what;
    EXPECT_EQ(table.numbers, before.numbers) << c.what;
  }
}

TEST(ClassifyNewText, WorkFileTableDecidesAlike) {
  auto memory = MakeMemoryFileServices();
  for (const ClassifyCase& c : kCases) {
    // The cases share one memory file system, so the work file of the previous case is removed
    // first. The table that used it ended with the last turn of the loop.
    if (memory->Exists(kDir + "NAME2.NEW")) memory->Delete(kDir + "NAME2.NEW");
    WorkFileNameTable table(*memory, kDir, static_cast<int>(c.table.size()));
    // Uses and name numbers are 1 throughout here, so the expected decisions have to follow from
    // the texts and positions alone.
    for (std::size_t k = 0; k < c.table.size(); ++k) table.WriteNameEntry(static_cast<int>(k) + 1, {c.table[k], 1, 1, 0, 0});
    const EditDecision d = ClassifyNewText(table, c.cur, c.newText);
    EXPECT_EQ(d.outcome, c.outcome) << c.what;
    EXPECT_EQ(d.targetPosition, c.outcome == EditOutcome::kMerge ? c.target : 0) << c.what;
  }
}

}  // namespace
}  // namespace k4::test
