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
#include "snapshot.h"

namespace k4 {

constexpr const char* kReviewFileName = "kestrl4-review.json";
std::string ReviewFilePath(const std::string& givenDirectory);

// What a review is made of, for telling whether a saved review still fits.
std::string ReviewFingerprint(const DatabaseFiles& files, const std::string& ignoreText, const std::string& program);

// Writes the file whole beside itself and renames it into place, so that a
// crash leaves the old file or the new one. A failure is a FileError.
void SaveReview(const std::string& path, const std::string& fingerprint, const Review& review, int shownGroup);

struct ResumedReview {
  int shownGroup = 0;
  int dropped = 0;  // decisions about groups the review no longer has
};
enum class ReviewFileState { kNone, kResumed, kStale };
// Replays the saved decisions into `review` when the file's fingerprint is
// `fingerprint`: kStale when it is another's (or no review file at all),
// kNone when there is no file.
ReviewFileState LoadReview(const std::string& path, const std::string& fingerprint, Review& review,
                           ResumedReview& resumed);

}  // namespace k4
