/*
 * Keeps the state of a review over groups of similar names and turns the accepted choices into
 * edits text. Decisions form a log in order, and last_ holds for each group the index of its
 * newest entry, or -1 while the group still stands on its initial choice. Choice reads through
 * that index; Counts, Different and EditsText build on it, so they follow each Decide and Undo
 * without totals of their own. Arranged gives the group as a choice shapes it, and both the ticks
 * and the edits are drawn from its result.
 */
#include "review/session.h"

#include <algorithm>

#include "platform/ascii.h"
#include "kestrl4/report_text.h"

namespace k4 {

const char* StatusWord(GroupStatus status) {
  switch (status) {
    case GroupStatus::kAccepted: return "accepted";
    case GroupStatus::kSkipped: return "skipped";
    case GroupStatus::kOpen: break;
  }
  return "open";
}

Review::Review(const Snapshot& snapshot, std::vector<SimilarGroup> groups, IgnoredPairs ignored,
               SimilarEvidence evidence)
    : snapshot_(snapshot),
      groups_(std::move(groups)),
      ignored_(std::move(ignored)),
      evidence_(evidence),
      last_(groups_.size(), -1) {
  // Initial goes through Found and Arranged, so the groups must be in place before this loop.
  initial_.reserve(groups_.size());
  for (int g = 0; g < size(); ++g) initial_.push_back(Initial(g));
}

// The reference points into initial_ or decisions_; a later Decide or Undo may leave it dangling,
// so copy the choice to keep it longer.
const GroupChoice& Review::Choice(int g) const {
  const int last = last_[static_cast<std::size_t>(g)];
  return last < 0 ? initial_[static_cast<std::size_t>(g)] : decisions_[static_cast<std::size_t>(last)].choice;
}

SimilarGroup Review::Arranged(int g, const GroupChoice& choice) const {
  const SimilarGroup& found = Found(g);
  const SimilarGroup* group = &found;
  // Target 0 stands for the target the group was found with. Another target is regrouped once and
  // kept under (group, target), as the result does not depend on the rest of the choice.
  if (choice.target != 0 && choice.target != found.target->number) {
    const auto key = std::pair(g, choice.target);
    auto cached = retargeted_.find(key);
    if (cached == retargeted_.end()) {
      const NameRow& target = snapshot_.names[static_cast<std::size_t>(choice.target - 1)];
      cached = retargeted_.emplace(key, WithTarget(snapshot_, found, target, ignored_, evidence_)).first;
    }
    group = &cached->second;
  }
  // movedUses is summed afresh, since names marked different drop out and must not count.
  SimilarGroup shown{group->target, {}, 0};
  for (const SimilarVariant& v : group->variants) {
    if (choice.different.count(v.row->number) != 0) continue;
    shown.variants.push_back(v);
    if (v.moves) shown.movedUses += v.row->uses();
  }
  return shown;
}

GroupChoice Review::Initial(int g, int target) const {
  GroupChoice choice;
  choice.target = target != 0 ? target : Found(g).target->number;
  for (const SimilarVariant& v : Arranged(g, choice).variants) {
    if (v.moves && v.likeness.sure) choice.merged.insert(v.row->number);
  }
  return choice;
}

// Ticks made for the old target are not carried over: they start again from the sure matches of
// the new one, less the names marked different.
GroupChoice Review::Retargeted(int g, const GroupChoice& choice, int target) const {
  GroupChoice result = Initial(g, target);
  result.status = choice.status;
  result.different = choice.different;
  for (const auto& marked : choice.different) result.merged.erase(marked.first);
  return result;
}

void Review::Decide(int g, GroupChoice choice) {
  last_[static_cast<std::size_t>(g)] = static_cast<int>(decisions_.size());
  decisions_.push_back({g, std::move(choice)});
}

int Review::Undo() {
  if (decisions_.empty()) return -1;
  const int g = decisions_.back().group;
  decisions_.pop_back();
  int& last = last_[static_cast<std::size_t>(g)];
  last = -1;
  // After groups 0, 1, 0 an undo removes entry 2, and the search down from entry 1 finds entry 0
  // for group 0. Only the end of the log goes, so the other groups' indices still hold.
  for (int k = static_cast<int>(decisions_.size()) - 1; k >= 0; --k) {
    if (decisions_[static_cast<std::size_t>(k)].group == g) {
      last = k;
      break;
    }
  }
  return g;
}

ReviewCounts Review::Counts() const {
  ReviewCounts counts;
  for (int g = 0; g < size(); ++g) {
    const GroupChoice& choice = Choice(g);
    counts.different += static_cast<int>(choice.different.size());
    if (choice.status == GroupStatus::kSkipped) ++counts.skipped;
    if (choice.status != GroupStatus::kAccepted) continue;
    ++counts.accepted;
    for (const SimilarVariant& v : Arranged(g, choice).variants) {
      // A tick alone is not enough: the name must also move and not be marked different.
      if (!v.moves || choice.merged.count(v.row->number) == 0) continue;
      ++counts.merges;
      counts.movedUses += v.row->uses();
    }
  }
  return counts;
}

IgnoredPairs Review::Different() const {
  IgnoredPairs pairs;
  for (int g = 0; g < size(); ++g) {
    // Smaller number first, so 6 marked against 5 and 5 against 6 give the same pair.
    for (const auto& [name, target] : Choice(g).different) pairs.insert({std::min(name, target), std::max(name, target)});
  }
  return pairs;
}

std::string Review::EditsText(const std::vector<int>& position, const std::string& heading) const {
  const auto side = [](const NameRow& row) {
    return NamedEntry(row.number, row.shown) + ", " + Counted(row.uses(), "use") + " (" + SlotsText(row.split) + ")";
  };
  const auto ref = [](const NameRow& row) { return "#" + std::to_string(row.number); };
  std::string out = heading;
  for (int g = 0; g < size(); ++g) {
    const GroupChoice& choice = Choice(g);
    if (choice.status != GroupStatus::kAccepted) continue;
    const SimilarGroup group = Arranged(g, choice);
    std::vector<const SimilarVariant*> sameText, rest;
    for (const SimilarVariant& v : group.variants) {
      if (!v.moves || choice.merged.count(v.row->number) == 0) continue;
      (v.likeness.kind == SimilarKind::kSame ? sameText : rest).push_back(&v);
    }
    // An accepted group with nothing to merge leaves no heading behind.
    if (sameText.empty() && rest.empty()) continue;
    NearestFirst(*group.target, sameText, position);
    out += "# group " + std::to_string(g + 1) + ": into " + side(*group.target) + "\n";
    for (const SimilarVariant* v : sameText) {
      out += "# same: " + side(*v->row) + "\nmerge," + ref(*v->row) + "," + ref(*group.target) + "\n";
    }
    for (const SimilarVariant* v : rest) {
      out += std::string("# ") + (v->related ? KindWord(v->likeness.kind) : "chosen") + ": " + side(*v->row) +
             "\nmerge," + ref(*v->row) + "," + ref(*group.target) + "\n";
    }
  }
  return out;
}

int Review::Find(const std::string& text, int from) const {
  if (text.empty() || groups_.empty()) return -1;
  const std::string wanted = AsciiUpper(text);
  const auto holds = [&](const NameRow& row) { return AsciiUpper(row.shown).find(wanted) != std::string::npos; };
  // Starts after `from` and wraps, trying `from` itself last: with two groups and from 1, the
  // order is 0, 1. A `from` of -1 starts at group 0.
  for (int step = 1; step <= size(); ++step) {
    const int g = (from + step) % size();
    const SimilarGroup& group = Found(g);
    if (holds(*group.target)) return g;
    for (const SimilarVariant& v : group.variants) {
      if (holds(*v.row)) return g;
    }
  }
  return -1;
}

}  // namespace k4
