// The read-only reports as first written, plain and slow, kept to check
// that the fast ones give the same bytes on every database: the snapshot,
// the capitalisation, list, check and similar with their formats.
#pragma once

#include <string>
#include <vector>

#include "check.h"
#include "similar.h"
#include "snapshot.h"

namespace k4::reference {

void CapitaliseName(std::string& name);
Snapshot TakeSnapshot(const DatabaseFiles& files);
std::string ListNames(const Snapshot& snapshot, const std::string& format, const std::string& order);
CheckReport CheckDatabase(const DatabaseFiles& files);
std::string FormatCheck(const CheckReport& report, const std::string& format);
std::vector<SimilarGroup> FindSimilarNames(const Snapshot& snapshot, const IgnoredPairs& ignored = {});
// Without a merge predictor: the edits name the group's target.
std::string FormatSimilar(const Snapshot& snapshot, const std::vector<SimilarGroup>& groups,
                          const std::string& format);

}  // namespace k4::reference
