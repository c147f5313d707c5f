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

#include "damaged_run.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto split = k4::fuzzing::SplitInput(data, size);
  if (!split) return -1;
  const k4::damaged::DatabaseFiles& db = *split;
  if (!k4::fuzzing::CountsWithinReach(db)) return -1;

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
