// A review of similar's groups, one group at a time: what the user has
// decided of each, in the order decided (so that the last can be taken
// back), and the edits that those decisions make. No screen: the screen
// and the review file work on it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "kestrl4/similar.h"
#include "kestrl4/snapshot.h"

namespace k4 {

enum class GroupStatus { kOpen, kAccepted, kSkipped };
const char* StatusWord(GroupStatus status);  // open, accepted, skipped

// What the user has made of one group.
struct GroupChoice {
  GroupStatus status = GroupStatus::kOpen;
  int target = 0;          // the name number the group merges into
  std::set<int> merged;          // the variants whose merge rows are kept
  std::map<int, int> different;  // a name marked as not the target it was then shown with -> that target
  bool operator==(const GroupChoice&) const = default;
};

// One decision: the group (its place in the review) and what it now is.
struct Decision {
  int group = 0;
  GroupChoice choice;
};

struct ReviewCounts {
  int accepted = 0, skipped = 0, different = 0;
  int merges = 0, movedUses = 0;  // of the accepted groups' merges
};

class Review {
 public:
  // groups: as FindSimilarNames gave them with `ignored`, which also keeps
  // apart the names of a group given another target.
  // evidence: as FindSimilarNames weighed it, for a group given another target.
  Review(const Snapshot& snapshot, std::vector<SimilarGroup> groups, IgnoredPairs ignored,
         SimilarEvidence evidence = {});

  int size() const { return static_cast<int>(groups_.size()); }
  const Snapshot& snapshot() const { return snapshot_; }
  const IgnoredPairs& ignored() const { return ignored_; }
  // The group as similar found it.
  const SimilarGroup& Found(int g) const { return groups_[static_cast<std::size_t>(g)]; }

  // Where a group stands: its last decision, else as first shown.
  const GroupChoice& Choice(int g) const;
  // A group as first shown with `target` (0: similar's): the merges of
  // names that show the target's text, or differ from it in spacing only,
  // kept; spellings left for the user to choose, being as often two names
  // as one; nothing marked different.
  GroupChoice Initial(int g, int target = 0) const;
  // The choice with another target: the group as first shown with it,
  // keeping its status and the names marked different.
  GroupChoice Retargeted(int g, const GroupChoice& choice, int target) const;
  // The group as a choice shows it: its target, and every other name of
  // the group not marked different, judged against that target.
  SimilarGroup Arranged(int g, const GroupChoice& choice) const;

  // Records a decision; Undo takes back the last one and gives its group
  // (-1 when none is left).
  void Decide(int g, GroupChoice choice);
  int Undo();
  const std::vector<Decision>& decisions() const { return decisions_; }

  ReviewCounts Counts() const;
  // Every pair marked as different names, across the groups.
  IgnoredPairs Different() const;

  // The accepted groups' merges as an edits file for apply: group by group
  // (in the review's order), of each group the names that show the
  // target's text first, the nearest to the target in the program's table
  // first (`position`, see NearestFirst), then the rest in the group's
  // order; every row under a comment that says what it merges.
  std::string EditsText(const std::vector<int>& position, const std::string& heading) const;

  // The first group after `from`, going round, with a name whose shown text
  // holds `text` without regard to letter case; -1 when none has.
  int Find(const std::string& text, int from) const;

 private:
  const Snapshot& snapshot_;
  std::vector<SimilarGroup> groups_;
  IgnoredPairs ignored_;
  SimilarEvidence evidence_;
  std::vector<GroupChoice> initial_;
  std::vector<Decision> decisions_;
  std::vector<int> last_;  // by group: its last decision in decisions_, or -1
  mutable std::map<std::pair<int, int>, SimilarGroup> retargeted_;  // by group and target
};

}  // namespace k4
