// The reference rewrite of a merge or delete: individuals first, then
// marriages, each record read once and written back only when one of its
// name slots changed, stopping as soon as every counted use is found.
#include "editcore/editcore.h"

namespace k4 {

namespace {

// Replaces oldNumber in the slots of a live record; true when any changed.
template <typename Record>
bool RewriteSlots(Record& record, int slotCount, std::int16_t oldNumber, std::int16_t newNumber,
                  std::int16_t& done) {
  if (record.deleted()) return false;
  bool changed = false;
  for (int s = 1; s <= slotCount; ++s) {
    if (record.slot(s) == oldNumber) {
      record.slot(s) = newNumber;
      ++done;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

int RewriteReferences(FileServices& files, const std::string& directory, int individualCount,
                      int marriageCount, std::int16_t oldNumber, std::int16_t newNumber,
                      std::int16_t uses, RewriteProgress& progress) {
  std::int16_t done = 0;
  progress.Start();

  IndividualRecord individual;
  for (int i = 1; i <= individualCount; ++i) {
    // The step is shown before the test, so a finished rewrite still shows
    // one step of the pass it stops in.
    progress.IndividualStep(i, individualCount);
    if (done == uses) break;
    ReadIndividual(files, directory, i, individual);
    if (RewriteSlots(individual, kIndividualNameSlots, oldNumber, newNumber, done)) {
      progress.Remaining(uses - done);
      WriteIndividual(files, directory, i, individual);
    }
  }

  progress.BetweenPasses();

  MarriageRecord marriage;
  for (int m = 1; m <= marriageCount; ++m) {
    progress.MarriageStep(m, marriageCount);
    if (done == uses) break;
    ReadMarriage(files, directory, m, marriage);
    if (RewriteSlots(marriage, kMarriageNameSlots, oldNumber, newNumber, done)) {
      progress.Remaining(uses - done);
      WriteMarriage(files, directory, m, marriage);
    }
    progress.AfterMarriageRecord();
  }
  return done;
}

}  // namespace k4
