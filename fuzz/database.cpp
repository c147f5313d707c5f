// A whole database directory from one input, through the census, the sort,
// the tree and the new name file of either program's store. Every run must
// end with an error that names a database file and leaves the files as they
// were, or finish as a sound rebuild (damaged_run.h says what is checked);
// the two stores must agree on which. The input is split as fuzz_input.h
// says.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "damaged_run.h"
#include "dbfiles/records.h"
#include "fuzz_input.h"
#include "platform/fatal.h"

namespace {

using k4::ByteString;

// Counts far beyond a file's records only repeat reads of zero records past
// its end, each costing an open and a close: the fuzzer's time is better
// spent elsewhere, and such headers are covered by the damaged-database
// tests.
bool CountWithinReach(const ByteString& file, int recordLength) {
  if (file.size() < static_cast<std::size_t>(k4::kHeaderLength)) return true;
  try {
    const int count = k4::ParseRecordCount(std::span<const std::uint8_t>(file).first(k4::kHeaderLength), "file");
    return count <= static_cast<int>(file.size() / static_cast<std::size_t>(recordLength)) + 16;
  } catch (const k4::ProgramEnd&) {
    return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto split = k4::fuzzing::SplitInput(data, size);
  if (!split) return -1;
  const k4::damaged::DatabaseFiles& db = *split;
  if (!CountWithinReach(db.individuals, k4::kIndividualRecordLength) ||
      !CountWithinReach(db.marriages, k4::kMarriageRecordLength)) {
    return -1;
  }

  bool ended[2] = {};
  for (const auto store : {k4::damaged::Store::kMemory, k4::damaged::Store::kWorkFile}) {
    const auto files = k4::MakeMemoryFileServices();
    k4::damaged::PutDatabase(*files, db);
    const k4::damaged::RunResult result = k4::damaged::RunRebuild(*files, store);
    if (!result.faults.empty()) {
      std::fprintf(stderr, "%s\n", k4::damaged::Describe(store, result).c_str());
      std::abort();
    }
    ended[store == k4::damaged::Store::kMemory ? 0 : 1] = result.ended;
  }
  if (ended[0] != ended[1]) {
    std::fprintf(stderr, "one store ended the run and the other finished it\n");
    std::abort();
  }
  return 0;
}
