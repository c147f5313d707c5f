/*
 * Keeps a review's decisions in a JSON file and brings them back into a later review of the same
 * data. SaveReview writes them with a fingerprint of the database files and the program;
 * ReadReviewFile takes a file only when that fingerprint matches. Reading comes before the Review
 * exists, because the saved ignored pairs go into the search for its groups; Replay then puts the
 * decisions into the finished Review.
 */
#include "review/review_file.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "kestrl4/fnv.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "kestrl4/text_file.h"

namespace k4 {
namespace {

using nlohmann::json;

// A word it does not know gives an open group, not an error.
GroupStatus StatusOf(const std::string& word) {
  if (word == "accepted") return GroupStatus::kAccepted;
  if (word == "skipped") return GroupStatus::kSkipped;
  return GroupStatus::kOpen;
}

// Whether every name a decision speaks of belongs to its group.
bool OfGroup(const SimilarGroup& group, const GroupChoice& choice) {
  // The set holds the target as found and all variants, so a decision that made a variant the
  // target still fits.
  std::set<int> members{group.target->number};
  for (const SimilarVariant& v : group.variants) members.insert(v.row->number);
  const auto member = [&](int number) { return members.count(number) != 0; };
  if (!member(choice.target)) return false;
  for (const int n : choice.merged) {
    if (!member(n)) return false;
  }
  for (const auto& [name, target] : choice.different) {
    if (!member(name) || !member(target)) return false;
  }
  return true;
}

}  // namespace

std::string ReviewFilePath(const std::string& givenDirectory) {
  return HostDirectory(givenDirectory) + "/" + kReviewFileName;
}

std::string ReviewFingerprint(const DatabaseFiles& files, const std::string& program) {
  std::uint64_t hash = kFnvStart;
  // Each part goes in behind its length, so bytes that move from one file to the next change the
  // hash: "ab" and "c" give 2:ab1:c, "a" and "bc" give 1:a2:bc.
  const auto add = [&](std::string_view part) {
    hash = Fnv1a(std::to_string(part.size()) + ":", hash);
    hash = Fnv1a(part, hash);
  };
  for (const FileBytes* file : {&files.names, &files.individuals, &files.marriages}) {
    add(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  }
  add(program);
  // 16 hex digits, with leading zeros, and the end mark.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

void SaveReview(const std::string& path, const std::string& fingerprint, const Review& review, int shownGroup) {
  json decisions = json::array();
  for (const Decision& d : review.decisions()) {
    json different = json::array();
    for (const auto& [name, target] : d.choice.different) different.push_back({name, target});
    // The group is known by the target the search found, not by its position or by the target the
    // user chose, which may be another name of the group.
    decisions.push_back({{"group", review.Found(d.group).target->number},
                         {"status", StatusWord(d.choice.status)},
                         {"target", d.choice.target},
                         {"merged", d.choice.merged},
                         {"different", different}});
  }
  json ignored = json::array();
  for (const auto& [a, b] : review.ignored()) ignored.push_back({a, b});
  const json file = {{"kestrl4-review", 1},
                     {"fingerprint", fingerprint},
                     {"ignored", ignored},
                     {"shown", review.size() == 0 ? 0 : review.Found(shownGroup).target->number},
                     {"decisions", decisions}};
  // Written in full under another name and then put in place, so a write that breaks off leaves
  // the former file as it was.
  const std::string beside = path + ".new";
  WriteTextFile(beside, file.dump(1) + "\n");
  ReplaceHostFile(beside, path);
}

ReviewFileState ReadReviewFile(const std::string& path, const std::string& fingerprint, int nameCount,
                               SavedReview& saved) {
  if (!std::filesystem::exists(path)) return ReviewFileState::kNone;
  // With exceptions off, text that is not JSON gives a discarded value; that is no object, so it
  // ends as stale.
  const json file = json::parse(ReadTextFile(path), nullptr, false);
  if (!file.is_object() || file.value("kestrl4-review", 0) != 1 || !file.contains("fingerprint") ||
      file["fingerprint"] != fingerprint) {
    return ReviewFileState::kStale;
  }
  // A file this tool did not write, or one damaged by hand, is a stale
  // one: none of it is taken.
  const auto name = [&](const json& value) {
    // Names are numbered from 1 to nameCount. The throw leaves the nested loops below at once for
    // the handler that answers stale.
    const int number = value.get<int>();
    if (number < 1 || number > nameCount) throw std::out_of_range("no such name");
    return number;
  };
  // Filled apart and moved to the caller only when complete, so a stale answer leaves saved
  // untouched.
  SavedReview read;
  try {
    for (const json& pair : file.at("ignored")) read.ignored.insert({name(pair.at(0)), name(pair.at(1))});
    read.shownTarget = file.at("shown").get<int>();
    for (const json& d : file.at("decisions")) {
      GroupChoice choice;
      choice.status = StatusOf(d.at("status").get<std::string>());
      choice.target = name(d.at("target"));
      for (const json& n : d.at("merged")) choice.merged.insert(name(n));
      for (const json& pair : d.at("different")) choice.different[name(pair.at(0))] = name(pair.at(1));
      // The group's number is not checked against the names here: Replay looks it up among the
      // targets and drops the decision when it finds none.
      read.decisions.emplace_back(d.at("group").get<int>(), std::move(choice));
    }
  } catch (const json::exception&) {
    return ReviewFileState::kStale;
  } catch (const std::out_of_range&) {
    return ReviewFileState::kStale;
  }
  saved = std::move(read);
  return ReviewFileState::kFits;
}

// Matches each saved decision to a group by its found target. One whose group is gone, or that
// names anything outside the group, is dropped whole and counted; the rest are decided in the
// saved order.
ResumedReview Replay(const SavedReview& saved, Review& review) {
  std::map<int, int> groupOf;  // by similar's target
  for (int g = 0; g < review.size(); ++g) groupOf[review.Found(g).target->number] = g;
  ResumedReview resumed;
  for (const auto& [target, choice] : saved.decisions) {
    const auto found = groupOf.find(target);
    if (found == groupOf.end() || !OfGroup(review.Found(found->second), choice)) {
      ++resumed.dropped;
      continue;
    }
    review.Decide(found->second, choice);
  }
  const auto shown = groupOf.find(saved.shownTarget);
  // The target shown last may lead no group now, or be the 0 saved for an empty review: the first
  // group is shown then.
  resumed.shownGroup = shown == groupOf.end() ? 0 : shown->second;
  return resumed;
}

}  // namespace k4
