// A whole database directory from one input, through the census, the sort,
// the tree and the new name file of either program's store. Every run must
// end with an error that names a database file and leaves the files as they
// were, or finish as a sound rebuild (damaged_run.h says what is checked);
// the two stores must agree on which.
//
// Input: byte 1 chooses missing files (only when its top five bits are all
// set, so that most inputs have all three); bytes 2-3 and 4-5 are the sizes
// of NAME2.DAT and INDIV2.DAT (low byte first, taken modulo what is left);
// the rest is NAME2.DAT, INDIV2.DAT, then MARR2.DAT.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "damaged_run.h"
#include "dbfiles/records.h"
#include "platform/fatal.h"

namespace {

using k4::ByteString;

ByteString Take(const std::uint8_t*& at, std::size_t& left, std::size_t wanted) {
  const std::size_t n = left == 0 ? 0 : wanted % (left + 1);
  ByteString bytes(at, at + n);
  at += n;
  left -= n;
  return bytes;
}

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
  if (size < 5) return -1;
  k4::damaged::DatabaseFiles db;
  if ((data[0] & 0xF8) == 0xF8) {
    db.namesMissing = (data[0] & 1) != 0;
    db.individualsMissing = (data[0] & 2) != 0;
    db.marriagesMissing = (data[0] & 4) != 0;
  }
  const std::size_t nameSize = data[1] | (data[2] << 8);
  const std::size_t individualSize = data[3] | (data[4] << 8);
  const std::uint8_t* at = data + 5;
  std::size_t left = size - 5;
  db.names = Take(at, left, nameSize);
  db.individuals = Take(at, left, individualSize);
  db.marriages = ByteString(at, at + left);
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
