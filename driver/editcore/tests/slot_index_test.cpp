// The index of where each name is used rewrites the very bytes the full
// passes write: the same merges and deletes made both ways on two copies of
// random databases, with counts of uses that are right, too small, zero and
// overtaken inside one record.
#include <gtest/gtest.h>

#include <random>

#include "editcore/slot_index.h"
#include "fixture.h"

namespace k4::test {
namespace {

// A database of `names` names whose records use names 0..names+1 (one past
// the end, and some negative numbers), a few of them deleted, each record
// with several slots holding one name.
void PutRandomDatabase(MemoryFileServices& memory, std::mt19937& random, int names) {
  std::vector<testkit::NameSpec> texts;
  for (int k = 1; k <= names; ++k) texts.emplace_back("N" + std::to_string(k));
  const auto records = [&](int count, int slots) {
    std::vector<Rec> out;
    for (int r = 0; r < count; ++r) {
      Rec rec;
      rec.status = random() % 8 == 0 ? 'D' : ' ';
      for (int s = 1; s <= slots; ++s) {
        if (random() % 3 != 0) continue;
        const int pick = static_cast<int>(random() % static_cast<unsigned>(names + 3)) - 1;  // -1 .. names+1
        rec.slots[s] = static_cast<std::int16_t>(pick);
      }
      out.push_back(rec);
    }
    return out;
  };
  PutDatabase(memory, texts, records(60, kIndividualNameSlots), records(30, kMarriageNameSlots));
}

TEST(SlotIndex, RewritesWhatTheFullPassesRewriteStepAfterStep) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    const int names = 6;
    auto byPasses = MakeMemoryFileServices(), byIndex = MakeMemoryFileServices();
    PutRandomDatabase(*byPasses, random, names);
    *byIndex = *byPasses;
    SlotIndex index(*byIndex, kDir, 60, 30);
    NullRewriteProgress quiet;
    for (int step = 0; step < 25; ++step) {
      const auto from = static_cast<std::int16_t>(1 + random() % names);
      const auto to = static_cast<std::int16_t>(random() % 4 == 0 ? 0 : 1 + random() % names);  // 0: a delete
      if (from == to) continue;
      // The count the table holds: mostly right, sometimes short or none.
      int actual = 0;
      for (int i = 1; i <= 60; ++i) {
        const auto rec = testkit::RecordOf(*byPasses->GetFile(kDir + "INDIV2.DAT"), kIndividualRecordLength, i);
        if (rec[kIndividualStatusOffset] == 'D') continue;
        for (const int offset : kIndividualSlotOffsets) actual += DecodeInt16(rec, offset + 1) == from;
      }
      for (int m = 1; m <= 30; ++m) {
        const auto rec = testkit::RecordOf(*byPasses->GetFile(kDir + "MARR2.DAT"), kMarriageRecordLength, m);
        if (rec[kMarriageStatusOffset] == 'D') continue;
        for (const int offset : kMarriageSlotOffsets) actual += DecodeInt16(rec, offset + 1) == from;
      }
      const int choice = static_cast<int>(random() % 6);
      const auto uses = static_cast<std::int16_t>(choice == 0 ? 0 : choice == 1 ? actual / 2 : choice == 2 ? actual + 3 : actual);
      const int passes = RewriteReferences(*byPasses, kDir, 60, 30, from, to, uses, quiet);
      const int indexed = index.Rewrite(*byIndex, kDir, from, to, uses);
      ASSERT_EQ(indexed, passes) << "seed " << seed << " step " << step;
      ASSERT_EQ(byIndex->files(), byPasses->files()) << "seed " << seed << " step " << step;
    }
  }
}

}  // namespace
}  // namespace k4::test
