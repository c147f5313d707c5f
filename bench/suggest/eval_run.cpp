#include "eval_run.h"

#include "kestrl4/similar.h"
#include "kestrl4/snapshot.h"

namespace k4::eval {

std::vector<Shown> RunSimilar(const EvalDatabase& db, const KnownNames& known) {
  (void)known;
  const testkit::DatabaseBytes bytes = testkit::BuildDatabaseBytes(db.spec);
  const DatabaseFiles files{bytes.names, bytes.individuals, bytes.marriages};
  const Snapshot snapshot = TakeSnapshot(files);
  std::vector<Shown> shown;
  for (const SimilarGroup& group : FindSimilarNames(snapshot)) {
    for (const SimilarVariant& v : group.variants) {
      const bool preTicked = v.moves && v.likeness.kind != SimilarKind::kSpelling;
      shown.push_back({v.row->number, group.target->number, KindWord(v.likeness.kind), preTicked,
                       preTicked && v.likeness.kind == SimilarKind::kSame});
    }
  }
  return shown;
}

std::vector<int> UsedNames(const EvalDatabase& db) {
  std::vector<bool> used(db.names.size() + 1, false);
  for (const testkit::IndividualSpec& i : db.spec.individuals) {
    for (const auto& [slot, name] : i.slots) used[static_cast<std::size_t>(name)] = name > 0;
  }
  for (const testkit::MarriageSpec& m : db.spec.marriages) {
    for (const auto& [slot, name] : m.slots) used[static_cast<std::size_t>(name)] = name > 0;
  }
  std::vector<int> out;
  for (std::size_t n = 1; n < used.size(); ++n) {
    if (used[n]) out.push_back(static_cast<int>(n));
  }
  return out;
}

}  // namespace k4::eval
