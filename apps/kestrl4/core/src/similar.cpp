#include "kestrl4/similar.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "kestrl4/apply.h"
#include "kestrl4/csv.h"
#include "kestrl4/fnv.h"
#include "kestrl4/name_roles.h"
#include "ordering/ordering.h"
#include "platform/cp437.h"
#include "kestrl4/report_text.h"
#include "kestrl4/uses.h"

namespace k4 {
namespace {

int KindRank(const Likeness& likeness) { return static_cast<int>(likeness.kind); }

// A name's entry in a bucket of the rules: the bucket's hash and the name.
struct Entry {
  std::size_t hash;
  int name;
};

// Calls join(a, b) for every two names of one bucket: the entries brought
// together by a counting sort on the hash's remainder, in two passes over
// them.
template <typename Join>
void JoinBuckets(const std::vector<Entry>& entries, const Join& join) {
  std::size_t slots = 1;  // a power of two, so that the remainder is the hash's low bits
  while (slots < entries.size()) slots *= 2;
  const auto slot = [slots](const Entry& e) { return e.hash & (slots - 1); };
  std::vector<std::uint32_t> start(slots + 1, 0);
  for (const Entry& e : entries) ++start[slot(e) + 1];
  for (std::size_t k = 1; k <= slots; ++k) start[k] += start[k - 1];
  std::vector<Entry> sorted(entries.size());
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  for (const Entry& e : entries) sorted[next[slot(e)]++] = e;
  for (std::size_t k = 0; k < slots; ++k) {
    for (std::size_t a = start[k]; a < start[k + 1]; ++a) {
      for (std::size_t b = a + 1; b < start[k + 1]; ++b) {
        if (sorted[a].hash == sorted[b].hash && sorted[a].name != sorted[b].name) join(sorted[a].name, sorted[b].name);
      }
    }
  }
}

// Calls join(a, b) for every pair of names that one of the rules might
// join, some pairs more than once: they meet in a bucket of names of one
// key, of one key but for the case of accented letters, of one squeezed
// text, of one text of letters with accents dropped, or, for the spelling
// rule and a "?" that stands for a letter, of one such text with one letter
// dropped (the "?" left out) (two texts one edit apart always share one
// of those, each counting itself too; so do some two edits apart). A
// bucket is known by a hash of its text: texts that only share a hash make
// pairs that the rules then turn down.
std::size_t Hash(std::string_view text) { return static_cast<std::size_t>(Fnv1a(text)); }

template <typename Join>
void JoinCandidates(const std::vector<NameForm>& forms, const Join& join) {
  const auto hash = Hash;
  std::vector<Entry> exact;
  exact.reserve(forms.size() * 3);
  std::vector<std::vector<Entry>> dropped(256);  // by the first letter of the text, each small enough to sort in the cache
  const auto drop = [&](std::string_view text, int name) {
    dropped[static_cast<unsigned char>(text[0])].push_back({Hash(text), name});
  };
  char text[32];
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const NameForm& form = forms[i];
    if (form.key.empty() || form.uses == 0) continue;
    const int name = static_cast<int>(i);
    exact.push_back({hash(form.key), name});
    if (form.caseKey != form.key) exact.push_back({hash(form.caseKey), name});
    if (form.squeezed.empty()) continue;
    exact.push_back({hash(form.squeezed), name});
    if (!form.lostLetters.empty()) {
      std::string spelt;
      for (const char c : form.lostLetters) {
        if (c != '?') spelt += c;
      }
      if (const std::string folded = FoldedName(spelt); !folded.empty()) {
        drop(folded, name);
      }
    }
    const std::string& folded = form.folded;
    if (folded.size() < 3 || folded.size() >= sizeof text) continue;
    drop(folded, name);
    for (std::size_t d = 0; d < folded.size(); ++d) {
      std::copy(folded.begin(), folded.begin() + static_cast<std::ptrdiff_t>(d), text);
      std::copy(folded.begin() + static_cast<std::ptrdiff_t>(d) + 1, folded.end(), text + d);
      const std::string_view less(text, folded.size() - 1);
      drop(less, name);
    }
  }
  JoinBuckets(exact, join);
  for (const std::vector<Entry>& letter : dropped) JoinBuckets(letter, join);
}

struct Neighbour {
  int index;
  Likeness likeness;
  bool mustLead;  // the neighbour must be the target of the two (the spelt-out or accented spelling)
};

// The surest first, then the nearest kind, then the most used; members no
// rule holds for last.
void SortVariants(std::vector<SimilarVariant>& variants) {
  std::stable_sort(variants.begin(), variants.end(), [](const SimilarVariant& a, const SimilarVariant& b) {
    if (a.related != b.related) return a.related;
    if (a.likeness.score != b.likeness.score) return a.likeness.score > b.likeness.score;
    if (KindRank(a.likeness) != KindRank(b.likeness)) return KindRank(a.likeness) < KindRank(b.likeness);
    return a.row->uses() > b.row->uses();
  });
}

// Each name's form with the evidence around it: its roles, whether the
// lists know it.
std::vector<NameForm> FormsOf(const Snapshot& snapshot, const SimilarEvidence& evidence) {
  const NameRoles roles = LearnRoles(snapshot);
  std::vector<NameForm> forms;
  forms.reserve(snapshot.names.size());
  for (const NameRow& row : snapshot.names) {
    forms.push_back(FormOf(row.shown, row.split, evidence.known));
    forms.back().roles = roles.Of(forms.back().slots);
  }
  return forms;
}

// The uses of each name's spelling: of all the names that show its text.
std::vector<NameForm> SpellingUsesCounted(std::vector<NameForm> forms) {
  struct KeyHash {
    std::size_t operator()(std::string_view key) const { return Hash(key); }
  };
  std::unordered_map<std::string_view, int, KeyHash> spellingUses(forms.size());
  for (const NameForm& form : forms) spellingUses[form.key] += form.uses;
  for (NameForm& form : forms) form.spellingUses = spellingUses[form.key];
  return forms;
}

// The rules on a pair of the database. Whether one record carries both
// tells only against a spelling, so it is asked only of those.
std::optional<Likeness> Judge(const NameForm& a, const NameForm& b, const SimilarEvidence& evidence, int numberA,
                              int numberB) {
  auto likeness = Compare(a, b);
  if (likeness && likeness->kind >= SimilarKind::kSpelling && evidence.records != nullptr &&
      evidence.records->Together(numberA, numberB)) {
    likeness = Compare(a, b, {true});
  }
  return likeness;
}

}  // namespace

std::optional<Likeness> JudgePair(const Snapshot& snapshot, int a, int b, const SimilarEvidence& evidence) {
  const std::vector<NameForm> forms = SpellingUsesCounted(FormsOf(snapshot, evidence));
  return Judge(forms[static_cast<std::size_t>(a - 1)], forms[static_cast<std::size_t>(b - 1)], evidence, a, b);
}

bool MergeMoves(const NameRow& target, const Likeness& likeness) {
  return !likeness.marked && WhyUntypeable(target.shown).empty();
}

std::string WhyNotMerged(const SimilarVariant& v) {
  if (!v.related) return "no rule holds between it and this target: not merged into it";
  if (v.likeness.marked) return "the two differ by a researcher's mark, which a merge would lose: shown, not offered";
  if (!v.moves) {
    return "the target's text cannot be typed in the edit popup (at most " + std::to_string(kMostTyped) +
           " characters)";
  }
  return "";
}

SimilarGroup WithTarget(const Snapshot& snapshot, const SimilarGroup& group, const NameRow& target,
                        const IgnoredPairs& ignored, const SimilarEvidence& evidence) {
  const NameRoles roles = LearnRoles(snapshot);
  std::vector<const NameRow*> members{group.target};
  for (const SimilarVariant& v : group.variants) members.push_back(v.row);
  // Each member's form, with the uses of its spelling as FindSimilarNames
  // counts them: of every name that shows its text.
  std::map<std::string, int> spellingUses;
  for (const NameRow* member : members) spellingUses[SortKey(member->shown)] = 0;
  for (const NameRow& other : snapshot.names) {
    if (other.uses() == 0) continue;
    const auto found = spellingUses.find(SortKey(other.shown));
    if (found != spellingUses.end()) found->second += other.uses();
  }
  const auto formOf = [&](const NameRow& row) {
    NameForm form = FormOf(row.shown, row.split, evidence.known);
    form.spellingUses = spellingUses[form.key];
    form.roles = roles.Of(form.slots);
    return form;
  };
  const NameForm targetForm = formOf(target);
  SimilarGroup result{&target, {}, 0};
  for (const NameRow* member : members) {
    if (member == &target) continue;
    const bool apart =
        ignored.count({std::min(member->number, target.number), std::max(member->number, target.number)}) != 0;
    const auto likeness =
        apart ? std::nullopt : Judge(targetForm, formOf(*member), evidence, target.number, member->number);
    SimilarVariant v{member, likeness.value_or(Likeness{SimilarKind::kSpelling, false, false, 0, "", 0}), false,
                     likeness.has_value()};
    v.moves = v.related && MergeMoves(target, v.likeness);
    if (v.moves) result.movedUses += member->uses();
    result.variants.push_back(v);
  }
  SortVariants(result.variants);
  return result;
}

void NearestFirst(const NameRow& target, std::vector<const SimilarVariant*>& sameText, const std::vector<int>& position) {
  const auto at = [&](const NameRow& row) {
    return position.empty() ? static_cast<int>(row.number) : position[static_cast<std::size_t>(row.number)];
  };
  const int from = at(target);
  std::sort(sameText.begin(), sameText.end(), [&](const SimilarVariant* a, const SimilarVariant* b) {
    const int da = at(*a->row) - from, db = at(*b->row) - from;
    if ((da < 0) != (db < 0)) return da < 0;  // those before the target first
    return std::abs(da) < std::abs(db);
  });
}

std::vector<SimilarGroup> FindSimilarNames(const Snapshot& snapshot, const IgnoredPairs& ignored,
                                           const SimilarEvidence& evidence) {
  const std::vector<NameForm> forms = SpellingUsesCounted(FormsOf(snapshot, evidence));

  std::vector<std::vector<Neighbour>> neighbours(forms.size());
  std::vector<bool> leads(forms.size(), false);  // must be the target of some neighbour
  JoinCandidates(forms, [&](int a, int b) {
    std::vector<Neighbour>& ofA = neighbours[static_cast<std::size_t>(a)];
    if (std::any_of(ofA.begin(), ofA.end(), [b](const Neighbour& n) { return n.index == b; })) return;  // met before
    const int numberA = snapshot.names[static_cast<std::size_t>(a)].number;
    const int numberB = snapshot.names[static_cast<std::size_t>(b)].number;
    if (ignored.count({std::min(numberA, numberB), std::max(numberA, numberB)}) != 0) return;
    const auto likeness =
        Judge(forms[static_cast<std::size_t>(a)], forms[static_cast<std::size_t>(b)], evidence, numberA, numberB);
    if (!likeness) return;
    ofA.push_back({b, *likeness, likeness->target == 2});
    neighbours[static_cast<std::size_t>(b)].push_back({a, *likeness, likeness->target == 1});
    if (likeness->target != 0) leads[static_cast<std::size_t>(likeness->target == 1 ? a : b)] = true;
  });

  // The names with neighbours, those that must be the target of one first
  // (a spelt-out or accented spelling), then the most used spelling (the
  // uses of all the names that show it), and within it the most used name:
  // each becomes a target unless a target met before it is its neighbour
  // and may be its target, when it joins the surest such target (then the
  // nearest kind, then the more used). A variant is never a target, so
  // nothing joins a group through another variant.
  const auto usesOf = [&](int i) {  // the uses of its spelling, then its own
    const NameForm& form = forms[static_cast<std::size_t>(i)];
    return std::pair(form.spellingUses, form.uses);
  };
  std::vector<int> order;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (!neighbours[i].empty()) order.push_back(static_cast<int>(i));
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (leads[static_cast<std::size_t>(a)] != leads[static_cast<std::size_t>(b)]) return leads[static_cast<std::size_t>(a)] > leads[static_cast<std::size_t>(b)];
    return usesOf(a) > usesOf(b);
  });
  std::vector<int> rank(forms.size(), -1);  // place in `order`
  for (std::size_t r = 0; r < order.size(); ++r) rank[static_cast<std::size_t>(order[r])] = static_cast<int>(r);
  std::vector<int> groupOf(forms.size(), -1);  // for a target, its group
  std::vector<SimilarGroup> groups;
  for (const int name : order) {
    const Neighbour* best = nullptr;
    for (const Neighbour& n : neighbours[static_cast<std::size_t>(name)]) {
      if (groupOf[static_cast<std::size_t>(n.index)] < 0) continue;  // not a target
      const bool nameLeads = n.likeness.target != 0 && !n.mustLead;
      if (nameLeads) continue;  // this name must be the target of the two
      const auto nearer = [&](const Neighbour& x, const Neighbour& y) {
        if (x.likeness.score != y.likeness.score) return x.likeness.score > y.likeness.score;
        if (KindRank(x.likeness) != KindRank(y.likeness)) return KindRank(x.likeness) < KindRank(y.likeness);
        return rank[static_cast<std::size_t>(x.index)] < rank[static_cast<std::size_t>(y.index)];
      };
      if (best == nullptr || nearer(n, *best)) best = &n;
    }
    const NameRow* row = &snapshot.names[static_cast<std::size_t>(name)];
    if (best == nullptr) {
      groupOf[static_cast<std::size_t>(name)] = static_cast<int>(groups.size());
      groups.push_back({row, {}, 0});
      continue;
    }
    SimilarGroup& group = groups[static_cast<std::size_t>(groupOf[static_cast<std::size_t>(best->index)])];
    const bool moves = MergeMoves(*group.target, best->likeness);
    group.variants.push_back({row, best->likeness, moves});
    if (moves) group.movedUses += row->uses();
  }

  groups.erase(std::remove_if(groups.begin(), groups.end(), [](const SimilarGroup& g) { return g.variants.empty(); }),
               groups.end());
  for (SimilarGroup& group : groups) SortVariants(group.variants);
  const auto surest = [](const SimilarGroup& g) { return g.variants.front().likeness.score; };
  std::stable_sort(groups.begin(), groups.end(), [&](const SimilarGroup& a, const SimilarGroup& b) {
    if (surest(a) != surest(b)) return surest(a) > surest(b);
    if (a.movedUses != b.movedUses) return a.movedUses > b.movedUses;
    return a.target->uses() > b.target->uses();
  });
  return groups;
}

namespace {

std::string Ref(const NameRow& row) { return "#" + std::to_string(row.number); }

// Why a variant is shown but not offered to move, or empty.
std::string Note(const SimilarGroup& group, const SimilarVariant& v) {
  if (v.likeness.kind == SimilarKind::kSame) {
    return v.row->stored == group.target->stored ? "identical text" : "letter case";
  }
  if (v.likeness.marked) return "researcher's mark";
  if (!v.moves) return "target cannot be typed";
  return "";
}

// The evidence for a variant in a few words, with its score, in UTF-8; or
// empty for a variant of kind same.
std::string Evidence(const SimilarVariant& v) {
  if (v.likeness.kind == SimilarKind::kSame || !v.related) return "";
  return "score " + std::to_string(v.likeness.score) + ": " + Cp437ToUtf8(v.likeness.why);
}

// The note and the evidence, as one note.
std::string FullNote(const SimilarGroup& group, const SimilarVariant& v) {
  const std::string note = Note(group, v), evidence = Evidence(v);
  if (note.empty() || evidence.empty()) return note + evidence;
  return note + "; " + evidence;
}

std::string TextGroups(const Snapshot& snapshot, const std::vector<SimilarGroup>& groups, const NameUseIndex* uses) {
  std::string out;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const NameRow& target = *groups[g].target;
    out += "Group " + std::to_string(g + 1) + ": " + Counted(groups[g].movedUses, "use") + " would move into " +
           Cp437ToUtf8(target.shown) + " (" + Ref(target) + ")\n";
    const auto line = [&](const NameRow& row, const std::string& kind, const std::string& note) {
      std::string ref = Ref(row);
      ref.insert(0, ref.size() < 7 ? 7 - ref.size() : 0, ' ');
      std::string text = "  " + ref + "  " + PaddedName(row.shown, 17) + RightAligned(row.uses(), 7) + "  " + kind +
                         std::string(10 - kind.size(), ' ') + SlotsText(row.split);
      if (!note.empty()) text += "  (" + note + ")";
      return text + "\n";
    };
    out += line(target, "target", "");
    for (const SimilarVariant& v : groups[g].variants) {
      out += line(*v.row, KindWord(v.likeness.kind), FullNote(groups[g], v));
      if (uses == nullptr) continue;
      const NameUses carriers = uses->Of(v.row->number, kRecordsShown);
      for (const NameUse& use : carriers.records) out += std::string(13, ' ') + ShortRecord(use, snapshot) + "\n";
      if (carriers.more > 0) out += std::string(13, ' ') + "and " + Counted(carriers.more, "record") + " more\n";
    }
  }
  out += Counted(static_cast<long long>(groups.size()), "group") + " of similar names.\n";
  return out;
}

std::string CsvGroups(const std::vector<SimilarGroup>& groups) {
  std::string out = "group,number,name,kind,uses,slots,target,note\r\n";
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const NameRow& target = *groups[g].target;
    const auto row = [&](const NameRow& name, const std::string& kind, const std::string& note) {
      return std::to_string(g + 1) + "," + std::to_string(name.number) + "," + CsvField(Cp437ToUtf8(name.shown)) + "," +
             kind + "," + std::to_string(name.uses()) + "," + CsvField(SlotsText(name.split)) + "," +
             std::to_string(target.number) + "," + CsvField(note) + "\r\n";
    };
    out += row(target, "target", "");
    for (const SimilarVariant& v : groups[g].variants) {
      out += row(*v.row, KindWord(v.likeness.kind), FullNote(groups[g], v));
    }
  }
  return out;
}

// The rows for apply: the merges of names that show the same text as rows
// to make, every other as a comment for the user to review.
std::string EditRows(const Snapshot& snapshot, const std::vector<SimilarGroup>& groups, const EditsTrial* trial) {
  // A text that names one entry only is written as it is; any other by number.
  std::unordered_map<std::string, int> shown;
  for (const NameRow& row : snapshot.names) ++shown[SortKey(row.shown)];
  const auto field = [&](const NameRow& row) {
    return shown[SortKey(row.shown)] == 1 ? EditsField(Cp437ToUtf8(row.shown)) : Ref(row);
  };
  const auto side = [](const NameRow& row) {
    return NamedEntry(row.number, row.shown) + ", " + Counted(row.uses(), "use") + " (" + SlotsText(row.split) + ")";
  };

  // The merges of one text, in each group the nearest to the target first:
  // each leaves its entry renamed, out of the way of the next one's scan.
  std::vector<int> position;
  if (trial != nullptr) position = trial->positions();
  std::vector<std::vector<const SimilarVariant*>> sameOrder(groups.size());
  std::vector<EditRequest> merges;
  std::vector<std::pair<std::int16_t, std::string>> tries;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::vector<const SimilarVariant*>& order = sameOrder[g];
    for (const SimilarVariant& v : groups[g].variants) {
      if (v.likeness.kind == SimilarKind::kSame && v.moves) order.push_back(&v);
      else if (v.moves) tries.emplace_back(v.row->number, groups[g].target->shown);
    }
    NearestFirst(*groups[g].target, order, position);
    for (const SimilarVariant* v : order) {
      EditRequest merge;
      merge.line = static_cast<int>(merges.size()) + 1;
      merge.action = EditAction::kMerge;
      merge.name = Ref(*v->row);
      merge.target = Ref(*groups[g].target);
      merges.push_back(merge);
    }
  }
  MergePrediction prediction;
  if (trial != nullptr) prediction = trial->predict(merges, tries);
  std::map<int, std::string> refused;  // by merge line
  for (const CsvProblem& p : prediction.problems) refused[p.line] = p.message;

  std::size_t nextTry = 0;
  int nextMerge = 1;
  std::string out;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const SimilarGroup& group = groups[g];
    const NameRow& target = *group.target;
    // The group's rows first, then its headline: the uses of the rows that
    // the trial found would move.
    std::string body;
    int moved = 0;
    for (const SimilarVariant* v : sameOrder[g]) {
      body += "# same (" + Note(group, *v) + "): " + side(*v->row) + "; into " + side(target) + "\n";
      const auto problem = refused.find(nextMerge++);
      if (problem != refused.end()) {
        body += "#   " + problem->second + "\n# merge," + Ref(*v->row) + "," + Ref(target) + "\n";
      } else {
        body += "merge," + Ref(*v->row) + "," + Ref(target) + "\n";
        moved += v->row->uses();
      }
    }
    for (const SimilarVariant& v : group.variants) {
      if (v.likeness.kind == SimilarKind::kSame && v.moves) continue;  // above
      const NameRow& row = *v.row;
      std::string reason = KindWord(v.likeness.kind);
      if (v.likeness.kind == SimilarKind::kSame) reason += " (" + Note(group, v) + ")";
      body += "# " + reason + ": " + side(row) + "; into " + side(target) + "\n";
      if (const std::string evidence = Evidence(v); !evidence.empty()) body += "#   " + evidence + "\n";
      if (const std::string why = WhyNotMerged(v); !why.empty()) {
        body += "#   " + why + "\n";
        continue;
      }
      const int really = prediction.into.empty() ? target.number : prediction.into[nextTry];
      ++nextTry;
      if (really != 0) moved += row.uses();
      if (really == 0) {
        body += "#   typing the target's text over it would not merge it\n";
      } else if (really != target.number) {
        const NameRow& nearest = snapshot.names[static_cast<std::size_t>(really - 1)];
        body += "#   the programs merge it into " + NamedEntry(nearest.number, nearest.shown) +
               ", the nearest of that text\n";
        body += "# merge," + field(row) + "," + Ref(nearest) + "\n";
      } else {
        body += "# merge," + field(row) + "," + field(target) + "\n";
      }
    }
    out += "# group " + std::to_string(g + 1) + ": " + Counted(moved, "use") + " would move into " +
           NamedEntry(target.number, target.shown) + "\n" + body;
  }
  return out;
}

}  // namespace

std::string FormatSimilar(const Snapshot& snapshot, const std::vector<SimilarGroup>& groups, const std::string& format,
                          const EditsTrial* trial, const NameUseIndex* uses) {
  if (format == "edits") return EditRows(snapshot, groups, trial);
  if (format == "csv") return CsvGroups(groups);
  return TextGroups(snapshot, groups, uses);
}

}  // namespace k4
