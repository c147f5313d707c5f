// The two choices below the screen: the census, the sort, the tree and the
// final write through each, and the name file and the files beside it that
// each leaves.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "editcore/variant.h"
#include "fixture.h"

namespace k4::test {
namespace {

class QuietWrite : public WriteProgress {
 public:
  void Step(double, int) override {}
  void LoopDone() override {}
};

// A name record as the layout gives it: left link, the 17-byte field (the
// text, one NUL, then fill), right link.
void AppendNameRecord(ByteString& file, const std::string& text, std::int16_t left, std::int16_t right,
                      std::uint8_t fill) {
  const auto put16 = [&](std::int16_t v) {
    file.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) & 0xFF));
    file.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  };
  put16(left);
  ByteString field(text.begin(), text.end());
  field.push_back(0);
  field.resize(17, fill);
  file.insert(file.end(), field.begin(), field.end());
  put16(right);
}

std::set<std::string> FileNames(const MemoryFileServices& memory) {
  std::set<std::string> names;
  for (const auto& [key, bytes] : memory.files()) names.insert(ObservedFiles::BaseName(key));
  return names;
}

struct RebuildCase {
  const char* name;
  std::unique_ptr<NameFileVariant> (*make)();
  std::uint8_t fill;                // after the NUL of a name field
  std::set<std::string> filesLeft;  // in the directory afterwards
  bool sortShowsProgress;
};

// Three names out of order: sorted Adams (2), Baker (3), Carter (1), the
// root name 1 last, so the tree is Carter -> Baker -> Adams down the left.
TEST(NameFileVariant, RebuildsTheNameFileAsItsProgramDoes) {
  const std::vector<RebuildCase> cases = {
      {"memory", MakeMemoryVariant, ' ', {"NAME2.DAT", "NAME2.OLD", "INDIV2.DAT", "MARR2.DAT"}, false},
      {"work file", MakeWorkFileVariant, 0, {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}, true},
  };
  for (const RebuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto memory = MakeMemoryFileServices();
    PutDatabase(*memory, {"CARTER", "ADAMS", "BAKER"}, {{' ', {{1, 1}, {2, 3}}}}, {{' ', {{1, 2}}}});
    const ByteString before = *memory->GetFile(kDir + "NAME2.DAT");

    const auto variant = c.make();
    const Census census = RunCensus(*memory, kDir, *variant);
    std::vector<std::string> log;
    LoggedSteps sortSteps(log, "sort");
    variant->SortNameTable(*memory, kDir, sortSteps);
    std::vector<int> sorted;
    for (int k = 1; k <= 3; ++k) sorted.push_back(census.table->ReadNameEntry(k).number);
    EXPECT_EQ(sorted, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(!log.empty(), c.sortShowsProgress);
    BuildNameTree(*census.table);
    QuietWrite quiet;
    variant->WriteNameFile(*memory, kDir, census.header, quiet);

    ByteString expected(before.begin(), before.begin() + kHeaderLength);
    AppendNameRecord(expected, "Carter", 3, 0, c.fill);
    AppendNameRecord(expected, "Adams", 0, 0, c.fill);
    AppendNameRecord(expected, "Baker", 2, 0, c.fill);
    EXPECT_EQ(*memory->GetFile(kDir + "NAME2.DAT"), expected);
    EXPECT_EQ(FileNames(*memory), c.filesLeft);
    if (c.filesLeft.count("NAME2.OLD") != 0) {
      EXPECT_EQ(*memory->GetFile(kDir + "NAME2.OLD"), before);
    }
    EXPECT_EQ(memory->openHandles(), 0);
  }
}

TEST(NameFileVariant, SortOrWriteBeforeTheTableIsMadeIsRefused) {
  for (const auto make : {MakeMemoryVariant, MakeWorkFileVariant}) {
    auto memory = MakeMemoryFileServices();
    PutDatabase(*memory, {"ADAMS"}, {}, {});
    const auto variant = make();
    NullProgress progress;
    QuietWrite write;
    EXPECT_THROW(variant->SortNameTable(*memory, kDir, progress), std::logic_error);
    EXPECT_THROW(variant->WriteNameFile(*memory, kDir, {}, write), std::logic_error);
    EXPECT_EQ(FileNames(*memory), (std::set<std::string>{"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}));
  }
}

}  // namespace
}  // namespace k4::test
