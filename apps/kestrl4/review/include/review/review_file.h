// The review file: the decisions of a review as they are made, kept in the
// database's directory beside the backups, so that a review cut short (Ctrl-C,
// a closed terminal, a crash) is taken up where it stopped. It holds what
// it was made of (the database's bytes, the ignore file's and the program,
// as a fingerprint), the group shown, and the decisions in order; a group
// is known by the number of the target similar gave it.
#pragma once

#include <optional>
#include <string>

#include "review/session.h"
#include "kestrl4/snapshot.h"

namespace k4 {

constexpr const char* kReviewFileName = "kestrl4-review.json";
std::string ReviewFilePath(const std::string& givenDirectory);

// What a review is made of, for telling whether a saved review still fits:
// the database's bytes and the program. (The ignore file is not: a review
// keeps the pairs it began with, so that marks saved part-way, or added
// by hand, do not change its groups under it.)
std::string ReviewFingerprint(const DatabaseFiles& files, const std::string& program);

// Writes the file whole beside itself and renames it into place, so that a
// crash leaves the old file or the new one. A failure is a FileError.
void SaveReview(const std::string& path, const std::string& fingerprint, const Review& review, int shownGroup);

// A review file as read, before its groups are found again.
struct SavedReview {
  IgnoredPairs ignored;  // the pairs marked as different when it began
  int shownTarget = 0;   // the group shown, by its target
  std::vector<std::pair<int, GroupChoice>> decisions;  // by the target of their group, in order
};
enum class ReviewFileState { kNone, kFits, kStale };
// kFits when the file is a review of `fingerprint` whose every name number
// is one of the nameCount names; kStale for any other file (another
// database, damaged, not ours), kNone when there is none.
ReviewFileState ReadReviewFile(const std::string& path, const std::string& fingerprint, int nameCount,
                               SavedReview& saved);

struct ResumedReview {
  int shownGroup = 0;
  int dropped = 0;  // decisions about groups, or names of groups, the review does not have
};
// Makes the saved decisions again in `review` (found with saved.ignored).
ResumedReview Replay(const SavedReview& saved, Review& review);

}  // namespace k4
