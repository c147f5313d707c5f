/*
 * Turns an evaluation database into file images in memory, takes a snapshot of them and runs
 * either the whole similar-name search or one pair comparison on it. Listing the used names skips
 * that set-up and reads the record descriptions directly. Nothing is kept between calls, so each
 * search or comparison builds its own images, snapshot and use index.
 */
#include "eval_run.h"

#include "kestrl4/similar.h"
#include "kestrl4/snapshot.h"
#include "kestrl4/uses.h"
#include "kestrl4/name_roles.h"
#include <cstdio>

namespace k4::eval {

std::vector<Shown> RunSimilar(const EvalDatabase& db, const KnownNames& known) {
  const testkit::DatabaseBytes bytes = testkit::BuildDatabaseBytes(db.records);
  const DatabaseFiles files{bytes.names, bytes.individuals, bytes.marriages};
  const Snapshot snapshot = TakeSnapshot(files);
  std::vector<Shown> shown;
  const NameUseIndex records(files, snapshot);
  for (const SimilarGroup& group : FindSimilarNames(snapshot, {}, {&known, &records})) {
    for (const SimilarVariant& v : group.variants) {
      // A sure likeness of a kind other than kSame is pre-ticked here but gets active = false
      // below.
      const bool preTicked = v.moves && v.likeness.sure;
      shown.push_back({v.row->number, group.target->number, KindWord(v.likeness.kind), preTicked,
                       preTicked && v.likeness.kind == SimilarKind::kSame, std::to_string(v.likeness.score) + " " + v.likeness.why});
    }
  }
  return shown;
}

std::vector<int> UsedNames(const EvalDatabase& db) {
  // Indexed by name number, with element 0 for empty slots: 3 names give elements 0 to 3. Slot
  // values must lie in that range, as the indexing is unchecked.
  std::vector<bool> used(db.names.size() + 1, false);
  for (const testkit::IndividualSpec& i : db.records.individuals) {
    for (const auto& [slot, name] : i.slots) used[static_cast<std::size_t>(name)] = name > 0;
  }
  for (const testkit::MarriageSpec& m : db.records.marriages) {
    for (const auto& [slot, name] : m.slots) used[static_cast<std::size_t>(name)] = name > 0;
  }
  std::vector<int> out;
  // Walking the flags upwards from 1 gives ascending numbers without duplicates, however many
  // slots hold a name.
  for (std::size_t n = 1; n < used.size(); ++n) {
    if (used[n]) out.push_back(static_cast<int>(n));
  }
  return out;
}

}  // namespace k4::eval

namespace k4::eval {

std::string Explain(const EvalDatabase& db, const KnownNames& known, int a, int b) {
  const testkit::DatabaseBytes bytes = testkit::BuildDatabaseBytes(db.records);
  const DatabaseFiles files{bytes.names, bytes.individuals, bytes.marriages};
  const Snapshot snapshot = TakeSnapshot(files);
  const NameUseIndex records(files, snapshot);
  const NameRoles roles = LearnRoles(snapshot);
  // Name numbers start at 1 and rows at 0, so name 1 is row 0; a and b must be existing name
  // numbers.
  const NameRow& ra = snapshot.names[static_cast<std::size_t>(a - 1)];
  const NameRow& rb = snapshot.names[static_cast<std::size_t>(b - 1)];
  NameForm fa = FormOf(ra.shown, ra.split, &known), fb = FormOf(rb.shown, rb.split, &known);
  // The roles must be filled in before Compare receives the forms.
  fa.roles = roles.Of(fa.slots);
  fb.roles = roles.Of(fb.slots);
  const auto l = Compare(fa, fb, {records.Together(a, b)});
  char out[400];
  // Text beyond 399 characters is cut. The temporary string behind c_str() lives until this whole
  // call ends.
  std::snprintf(out, sizeof out, "uses %d/%d roles %x/%x known %d/%d together %d -> %s", fa.uses, fb.uses, fa.roles,
                fb.roles, fa.known != nullptr, fb.known != nullptr, records.Together(a, b),
                l ? (std::string(KindWord(l->kind)) + " " + std::to_string(l->score) + " " + l->why).c_str() : "none");
  return out;
}

}  // namespace k4::eval
