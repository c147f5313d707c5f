// How a fuzz input becomes a database directory, shared by the targets that
// take whole databases so that their corpora are interchangeable.
//
// Byte 1 chooses missing files (only when its top five bits are all set, so
// that most inputs have all three); bytes 2-3 and 4-5 are the sizes of
// NAME2.DAT and INDIV2.DAT (low byte first, taken modulo what is left); the
// rest is NAME2.DAT, INDIV2.DAT, then MARR2.DAT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "damaged_run.h"
#include "dbfiles/records.h"
#include "platform/fatal.h"

namespace k4::fuzzing {

inline std::optional<damaged::DatabaseFiles> SplitInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return std::nullopt;
  damaged::DatabaseFiles db;
  if ((data[0] & 0xF8) == 0xF8) {
    db.namesMissing = (data[0] & 1) != 0;
    db.individualsMissing = (data[0] & 2) != 0;
    db.marriagesMissing = (data[0] & 4) != 0;
  }
  const std::uint8_t* at = data + 5;
  std::size_t left = size - 5;
  const auto take = [&](std::size_t wanted) {
    const std::size_t n = left == 0 ? 0 : wanted % (left + 1);
    ByteString bytes(at, at + n);
    at += n;
    left -= n;
    return bytes;
  };
  db.names = take(data[1] | (data[2] << 8));
  db.individuals = take(data[3] | (data[4] << 8));
  db.marriages = ByteString(at, at + left);
  return db;
}

// Counts far beyond a file's records only repeat reads of zero records past
// its end, each costing an open and a close: the fuzzer's time is better
// spent elsewhere, and such headers are covered by the damaged-database
// tests.
inline bool CountWithinReach(const ByteString& file, int recordLength) {
  if (file.size() < static_cast<std::size_t>(kHeaderLength)) return true;
  try {
    const int count = ParseRecordCount(std::span<const std::uint8_t>(file).first(kHeaderLength), "file");
    return count <= static_cast<int>(file.size() / static_cast<std::size_t>(recordLength)) + 16;
  } catch (const ProgramEnd&) {
    return true;
  }
}
inline bool CountsWithinReach(const damaged::DatabaseFiles& db) {
  return CountWithinReach(db.individuals, kIndividualRecordLength) &&
         CountWithinReach(db.marriages, kMarriageRecordLength);
}

}  // namespace k4::fuzzing
