// The reference rewrite of a merge or delete: individuals first, then
// marriages, each record read once and written back only when one of its
// name slots changed, stopping as soon as every counted use is found.
#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "editcore/editcore.h"
#include "platform/open_file.h"

namespace k4 {

namespace {

// Replaces oldNumber in the name slots of a live record's bytes, where the
// layout puts them; every other byte stays as read. True when any changed.
bool RewriteSlots(std::span<std::uint8_t> bytes, const SlotOffsets& offsets, std::int16_t oldNumber,
                  std::int16_t newNumber, int& done) {
  if (bytes[static_cast<std::size_t>(offsets.status)] == 'D') return false;
  const auto replacement = EncodeInt16(newNumber);
  bool changed = false;
  for (const int offset : offsets.slots) {
    if (DecodeInt16(bytes, offset + 1) == oldNumber) {
      std::copy(replacement.begin(), replacement.end(), bytes.begin() + offset);
      ++done;
      changed = true;
    }
  }
  return changed;
}

// The two passes; a count below 0 is never reached, so every record is read.
int RewritePasses(FileServices& files, const std::string& directory, int individualCount, int marriageCount,
                  std::int16_t oldNumber, std::int16_t newNumber, int uses, RewriteProgress& progress) {
  int done = 0;
  progress.Start();

  const std::string individuals = directory + kIndividualFileName;
  std::array<std::uint8_t, kIndividualRecordLength> individual{};
  for (int i = 1; i <= individualCount; ++i) {
    // The step is shown before the test, so a finished rewrite still shows
    // one step of the pass it stops in.
    progress.IndividualStep(i, individualCount);
    if (done == uses) break;
    ReadRecordBytes(files, individuals, i, individual);
    if (RewriteSlots(individual, IndividualSlotOffsets(), oldNumber, newNumber, done)) {
      progress.Remaining(uses - done);
      WriteRecordBytes(files, individuals, i, individual);
    }
  }

  progress.BetweenPasses();

  const std::string marriages = directory + kMarriageFileName;
  std::array<std::uint8_t, kMarriageRecordLength> marriage{};
  for (int m = 1; m <= marriageCount; ++m) {
    progress.MarriageStep(m, marriageCount);
    if (done == uses) break;
    ReadRecordBytes(files, marriages, m, marriage);
    if (RewriteSlots(marriage, MarriageSlotOffsets(), oldNumber, newNumber, done)) {
      progress.Remaining(uses - done);
      WriteRecordBytes(files, marriages, m, marriage);
    }
    progress.AfterMarriageRecord();
  }
  return done;
}

}  // namespace

int RewriteReferences(FileServices& files, const std::string& directory, int individualCount,
                      int marriageCount, std::int16_t oldNumber, std::int16_t newNumber,
                      std::int16_t uses, RewriteProgress& progress) {
  return RewritePasses(files, directory, individualCount, marriageCount, oldNumber, newNumber, uses, progress);
}

int RewriteEveryReference(FileServices& files, const std::string& directory, int individualCount,
                          int marriageCount, std::int16_t oldNumber, std::int16_t newNumber) {
  NullRewriteProgress quiet;
  return RewritePasses(files, directory, individualCount, marriageCount, oldNumber, newNumber, -1, quiet);
}

void FlushReferenceFiles(FileServices& files, const std::string& directory) {
  const std::pair<const char*, int> referenceFiles[] = {{kIndividualFileName, kIndividualRecordLength},
                                                        {kMarriageFileName, kMarriageRecordLength}};
  for (const auto& [name, recordLength] : referenceFiles) {
    OpenFile file(files, files.OpenRecords(directory + name, recordLength));
    files.Flush(file.get());
    file.Close();
  }
}

}  // namespace k4
