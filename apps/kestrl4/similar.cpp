/*
 * Finds names in a database snapshot that look like spellings of one another, groups them, and
 * writes the groups as text, CSV or lines for an edit list. FindSimilarNames gives each row a
 * form, lets CandidatePairs pick the pairs worth a look, and has Compare judge them. It then goes
 * through the names from the most used down, so that each becomes a target or joins one. The
 * groups point into the snapshot's rows, so the snapshot must outlive them unchanged, and
 * FormatSimilar must get that same snapshot.
 */
#include "similar.h"

#include <algorithm>
#include <unordered_map>

#include "apply.h"
#include "csv.h"
#include "ordering/ordering.h"
#include "platform/cp437.h"
#include "report_text.h"

namespace k4 {
namespace {

// The order of SimilarKind's enumerators is the order of nearness: a lower value wins when a
// variant has several targets, and is listed first in its group.
int KindRank(const Likeness& likeness) { return static_cast<int>(likeness.kind); }

// Every pair of names that one of the rules might join meets in a bucket
// here: names of one key, names of one squeezed text, and, for the spelling
// rule, the squeezed texts with one byte dropped (two texts one edit apart
// always share one of those, each counting itself too).
std::vector<std::pair<int, int>> CandidatePairs(const std::vector<NameForm>& forms) {
  // The first letter of a bucket's text (K, S or D) keeps the three rules apart, so a key that
  // happens to equal another name's shortened text does not meet it.
  std::unordered_map<std::string, std::vector<int>> buckets;
  buckets.reserve(forms.size() * 8);
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const NameForm& form = forms[i];
    // A name that no record uses gets no pair, so it can be neither target nor variant.
    if (form.key.empty() || form.uses == 0) continue;
    const int index = static_cast<int>(i);
    buckets["K" + form.key].push_back(index);
    if (form.squeezed.empty()) continue;
    buckets["S" + form.squeezed].push_back(index);
    // Short names stop here: with fewer than five letters, one edit would join too many unrelated
    // names.
    if (form.letters < 5) continue;
    // The undropped text lets an added letter match: SMITH as it is meets SMITHE without its E. A
    // changed letter meets through two drops: SMITH and SMYTH both give SMTH.
    buckets["D" + form.squeezed].push_back(index);
    for (std::size_t d = 0; d < form.squeezed.size(); ++d) {
      std::string dropped = "D" + form.squeezed;
      // Position d + 1, because the rule letter stands at 0.
      dropped.erase(d + 1, 1);
      std::vector<int>& bucket = buckets[dropped];
      // Dropping either L of MILLER gives MILER. Names are added in rising index order, so looking
      // at the last entry is enough to keep this one from being paired with itself.
      if (bucket.empty() || bucket.back() != index) bucket.push_back(index);  // a doubled letter drops alike
    }
  }
  std::vector<std::pair<int, int>> pairs;
  for (const auto& [text, names] : buckets) {
    for (std::size_t a = 0; a < names.size(); ++a) {
      for (std::size_t b = a + 1; b < names.size(); ++b) pairs.emplace_back(names[a], names[b]);
    }
  }
  // One pair can meet in several buckets, and the map's order is unspecified. Sorting brings
  // repeats together for unique and makes the result the same on every run.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

struct Neighbour {
  int index;
  Likeness likeness;
};

}  // namespace

std::vector<SimilarGroup> FindSimilarNames(const Snapshot& snapshot, const IgnoredPairs& ignored) {
  std::vector<NameForm> forms;
  forms.reserve(snapshot.names.size());
  // forms[i] belongs to snapshot.names[i]; the indices below are used for both.
  for (const NameRow& row : snapshot.names) forms.push_back(FormOf(row.shown, row.split));

  std::vector<std::vector<Neighbour>> neighbours(forms.size());
  for (const auto& [a, b] : CandidatePairs(forms)) {
    const int numberA = snapshot.names[static_cast<std::size_t>(a)].number;
    const int numberB = snapshot.names[static_cast<std::size_t>(b)].number;
    // Ignored pairs are looked up with the smaller number first, so they must be stored that way
    // round.
    if (ignored.count({std::min(numberA, numberB), std::max(numberA, numberB)}) != 0) continue;
    // Sharing a bucket only makes a pair possible; Compare decides, and gives nothing when the two
    // are not alike.
    const auto likeness = Compare(forms[static_cast<std::size_t>(a)], forms[static_cast<std::size_t>(b)]);
    if (!likeness) continue;
    neighbours[static_cast<std::size_t>(a)].push_back({b, *likeness});
    neighbours[static_cast<std::size_t>(b)].push_back({a, *likeness});
  }

  // The names with neighbours, the most used spelling first (the uses of
  // all the names that show it), and within it the most used name: each
  // becomes a target unless a target met before it is its neighbour, when
  // it joins the nearest such target (the more used of equally near ones).
  // A variant is never a target, so nothing joins a group through another
  // variant.
  std::unordered_map<std::string, int> spellingUses;
  // Two entries of one key with 7 and 5 uses both rank by 12, ahead of a single entry with 10;
  // between the two, the one with 7 comes first.
  for (const NameForm& form : forms) spellingUses[form.key] += form.uses;
  const auto usesOf = [&](int i) {
    const NameForm& form = forms[static_cast<std::size_t>(i)];
    return std::pair(spellingUses[form.key], form.uses);
  };
  std::vector<int> order;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (!neighbours[i].empty()) order.push_back(static_cast<int>(i));
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return usesOf(a) > usesOf(b); });
  // The place in the order settles ties between targets; -1 marks names without neighbours.
  std::vector<int> rank(forms.size(), -1);  // place in `order`
  for (std::size_t r = 0; r < order.size(); ++r) rank[static_cast<std::size_t>(order[r])] = static_cast<int>(r);
  std::vector<int> groupOf(forms.size(), -1);  // for a target, its group
  std::vector<SimilarGroup> groups;
  // Say A has 10 uses, B 5 and C 2, where B is like both but A and C are not alike. A becomes a
  // target and B joins it. C's one neighbour is no target, so C starts a group of its own, which
  // is removed later as empty.
  for (const int name : order) {
    const Neighbour* best = nullptr;
    for (const Neighbour& n : neighbours[static_cast<std::size_t>(name)]) {
      // -1 stands for a variant and also for a name not reached yet, so a name can join only a
      // target more used than itself or equal to it.
      if (groupOf[static_cast<std::size_t>(n.index)] < 0) continue;  // not a target
      if (best == nullptr || KindRank(n.likeness) < KindRank(best->likeness) ||
          (KindRank(n.likeness) == KindRank(best->likeness) &&
           rank[static_cast<std::size_t>(n.index)] < rank[static_cast<std::size_t>(best->index)])) {
        best = &n;
      }
    }
    const NameRow* row = &snapshot.names[static_cast<std::size_t>(name)];
    if (best == nullptr) {
      groupOf[static_cast<std::size_t>(name)] = static_cast<int>(groups.size());
      groups.push_back({row, {}, 0});
      continue;
    }
    SimilarGroup& group = groups[static_cast<std::size_t>(groupOf[static_cast<std::size_t>(best->index)])];
    // A merge is offered only if the texts differ by more than case, no researcher's mark would be
    // lost, and the target's text can be typed. Note gives the reason for each refusal, so the two
    // must change together.
    const bool moves =
        best->likeness.kind != SimilarKind::kSame && !best->likeness.marked && WhyUntypeable(group.target->shown).empty();
    group.variants.push_back({row, best->likeness, moves});
    // Counts just the uses that a merge would move; variants that are only shown add nothing.
    if (moves) group.movedUses += row->uses();
  }

  // Targets that nothing joined go. The group numbers in groupOf no longer fit after this, so they
  // must not be used below.
  groups.erase(std::remove_if(groups.begin(), groups.end(), [](const SimilarGroup& g) { return g.variants.empty(); }),
               groups.end());
  for (SimilarGroup& group : groups) {
    std::stable_sort(group.variants.begin(), group.variants.end(), [](const SimilarVariant& a, const SimilarVariant& b) {
      if (KindRank(a.likeness) != KindRank(b.likeness)) return KindRank(a.likeness) < KindRank(b.likeness);
      return a.row->uses() > b.row->uses();
    });
  }
  // The groups where merging moves most come first. Ties keep the order in which the targets were
  // met.
  std::stable_sort(groups.begin(), groups.end(), [](const SimilarGroup& a, const SimilarGroup& b) {
    if (a.movedUses != b.movedUses) return a.movedUses > b.movedUses;
    return a.target->uses() > b.target->uses();
  });
  return groups;
}

namespace {

std::string Ref(const NameRow& row) { return "#" + std::to_string(row.number); }

// Why a variant is shown but not offered to move, or empty.
std::string Note(const SimilarGroup& group, const SimilarVariant& v) {
  // Tests the same conditions that decide `moves`, so the result is empty just when the variant
  // can move.
  if (v.likeness.kind == SimilarKind::kSame) {
    return v.row->stored == group.target->stored ? "identical text" : "letter case";
  }
  if (v.likeness.marked) return "researcher's mark";
  if (!v.moves) return "target cannot be typed";
  return "";
}

std::string TextGroups(const std::vector<SimilarGroup>& groups) {
  std::string out;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const NameRow& target = *groups[g].target;
    out += "Group " + std::to_string(g + 1) + ": " + Counted(groups[g].movedUses, "use") + " would move into " +
           Cp437ToUtf8(target.shown) + " (" + Ref(target) + ")\n";
    const auto line = [&](const NameRow& row, const std::string& kind, const std::string& note) {
      std::string ref = Ref(row);
      // Right-aligns the reference in 7 columns: "#42" gets four blanks, and a longer one is left
      // as it is.
      ref.insert(0, ref.size() < 7 ? 7 - ref.size() : 0, ' ');
      // The kind must be at most 10 characters long, since the padding is an unsigned subtraction.
      std::string text = "  " + ref + "  " + PaddedName(row.shown, 17) + RightAligned(row.uses(), 7) + "  " + kind +
                         std::string(10 - kind.size(), ' ') + SlotsText(row.split);
      if (!note.empty()) text += "  (" + note + ")";
      return text + "\n";
    };
    out += line(target, "target", "");
    for (const SimilarVariant& v : groups[g].variants) out += line(*v.row, KindWord(v.likeness.kind), Note(groups[g], v));
  }
  out += Counted(static_cast<long long>(groups.size()), "group") + " of similar names.\n";
  return out;
}

std::string CsvGroups(const std::vector<SimilarGroup>& groups) {
  std::string out = "group,number,name,kind,uses,slots,target,note\r\n";
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const NameRow& target = *groups[g].target;
    // The target's own row carries its own number in the target column, so every row of a group
    // has the same value there.
    const auto row = [&](const NameRow& name, const std::string& kind, const std::string& note) {
      return std::to_string(g + 1) + "," + std::to_string(name.number) + "," + CsvField(Cp437ToUtf8(name.shown)) + "," +
             kind + "," + std::to_string(name.uses()) + "," + CsvField(SlotsText(name.split)) + "," +
             std::to_string(target.number) + "," + CsvField(note) + "\r\n";
    };
    out += row(target, "target", "");
    for (const SimilarVariant& v : groups[g].variants) out += row(*v.row, KindWord(v.likeness.kind), Note(groups[g], v));
  }
  return out;
}

// Every row a comment: the user reviews each and takes out the "# " of the
// merges to make.
std::string EditRows(const Snapshot& snapshot, const std::vector<SimilarGroup>& groups, const MergePredictor& predict) {
  // A text that names one entry only is written as it is; any other by number.
  std::unordered_map<std::string, int> shown;
  // Counts over the whole snapshot and not just the groups, because a text shared with any other
  // entry would be ambiguous in an edit list.
  for (const NameRow& row : snapshot.names) ++shown[SortKey(row.shown)];
  const auto field = [&](const NameRow& row) {
    return shown[SortKey(row.shown)] == 1 ? CsvField(Cp437ToUtf8(row.shown)) : Ref(row);
  };
  const auto side = [](const NameRow& row) {
    return NamedEntry(row.number, row.shown) + ", " + Counted(row.uses(), "use") + " (" + SlotsText(row.split) + ")";
  };
  // What typing each target's text over its variant would really do, asked
  // all at once.
  std::vector<std::pair<std::int16_t, std::string>> tries;
  for (const SimilarGroup& group : groups) {
    for (const SimilarVariant& v : group.variants) {
      // The answers come back by position, so the loop that writes the rows must go through the
      // same variants in the same order.
      if (v.moves) tries.emplace_back(v.row->number, group.target->shown);
    }
  }
  // Without a predictor the list stays empty, and each merge is taken to reach its target.
  const std::vector<std::int16_t> into = predict && !tries.empty() ? predict(tries) : std::vector<std::int16_t>();
  std::size_t next = 0;
  std::string out;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const SimilarGroup& group = groups[g];
    const NameRow& target = *group.target;
    out += "# group " + std::to_string(g + 1) + ": " + Counted(group.movedUses, "use") + " would move into " +
           NamedEntry(target.number, target.shown) + "\n";
    for (const SimilarVariant& v : group.variants) {
      const NameRow& row = *v.row;
      std::string reason = KindWord(v.likeness.kind);
      if (v.likeness.kind == SimilarKind::kSame) reason += " (" + Note(group, v) + ")";
      out += "# " + reason + ": " + side(row) + "; into " + side(target) + "\n";
      if (v.likeness.kind == SimilarKind::kSame) {
        out += "#   the programs show both as one text: typing it over the one never merges it\n";
        continue;
      }
      if (v.likeness.marked) {
        out += "#   the two differ by a researcher's mark, which a merge would lose: shown, not offered\n";
        continue;
      }
      if (!v.moves) {
        out += "#   the target's text cannot be typed in the edit popup (at most 16 characters)\n";
        continue;
      }
      // Variants that do not move have left the loop by now, so `next` advances once for each pair
      // asked and stays in step with the answers.
      const int really = into.empty() ? target.number : into[next++];
      if (really == 0) {
        out += "#   typing the target's text over it would not merge it\n";
      } else if (really != target.number) {
        // Finds the row by number, which needs the snapshot's names in number order from 1 without
        // gaps.
        const NameRow& nearest = snapshot.names[static_cast<std::size_t>(really - 1)];
        out += "#   the programs merge it into " + NamedEntry(nearest.number, nearest.shown) +
               ", the nearest of that text\n";
        // The entry is given by number, because its text alone would not say which of the entries
        // is meant.
        out += "# merge," + field(row) + "," + Ref(nearest) + "\n";
      } else {
        out += "# merge," + field(row) + "," + field(target) + "\n";
      }
    }
  }
  return out;
}

}  // namespace

// Any format other than "edits" or "csv" gives the text report; `predict` matters to "edits"
// alone.
std::string FormatSimilar(const Snapshot& snapshot, const std::vector<SimilarGroup>& groups, const std::string& format,
                          const MergePredictor& predict) {
  if (format == "edits") return EditRows(snapshot, groups, predict);
  if (format == "csv") return CsvGroups(groups);
  return TextGroups(groups);
}

}  // namespace k4
