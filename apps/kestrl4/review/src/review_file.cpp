#include "review/review_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "fnv.h"
#include "platform/fatal.h"

namespace k4 {
namespace {

using nlohmann::json;

GroupStatus StatusOf(const std::string& word) {
  if (word == "accepted") return GroupStatus::kAccepted;
  if (word == "skipped") return GroupStatus::kSkipped;
  return GroupStatus::kOpen;
}

// Whether every name a decision speaks of belongs to its group: a file
// changed by hand must not send the review to names the group lacks.
bool OfGroup(const SimilarGroup& group, const GroupChoice& choice) {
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

[[noreturn]] void Fail(const std::string& operation, const std::string& path) {
  throw FileError(operation, path, path, std::strerror(errno));
}

}  // namespace

std::string ReviewFilePath(const std::string& givenDirectory) {
  return HostDirectory(givenDirectory) + "/" + kReviewFileName;
}

std::string ReviewFingerprint(const DatabaseFiles& files, const std::string& ignoreText, const std::string& program) {
  std::uint64_t hash = kFnvStart;
  const auto add = [&](std::string_view part) {
    hash = Fnv1a(std::to_string(part.size()) + ":", hash);
    hash = Fnv1a(part, hash);
  };
  for (const FileBytes* file : {&files.names, &files.individuals, &files.marriages}) {
    add(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  }
  add(ignoreText);
  add(program);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

void SaveReview(const std::string& path, const std::string& fingerprint, const Review& review, int shownGroup) {
  json decisions = json::array();
  for (const Decision& d : review.decisions()) {
    json different = json::array();
    for (const auto& [name, target] : d.choice.different) different.push_back({name, target});
    decisions.push_back({{"group", review.Found(d.group).target->number},
                         {"status", StatusWord(d.choice.status)},
                         {"target", d.choice.target},
                         {"merged", d.choice.merged},
                         {"different", different}});
  }
  const json file = {{"kestrl4-review", 1},
                     {"fingerprint", fingerprint},
                     {"shown", review.size() == 0 ? 0 : review.Found(shownGroup).target->number},
                     {"decisions", decisions}};
  const std::string beside = path + ".new";
  {
    std::ofstream out(beside, std::ios::binary | std::ios::trunc);
    out << file.dump(1) << '\n';
    out.flush();
    if (!out) Fail("write", beside);
  }
  std::error_code error;
  std::filesystem::rename(beside, path, error);
  if (error) throw FileError("rename " + beside + " to", path, path, error.message());
}

ReviewFileState LoadReview(const std::string& path, const std::string& fingerprint, Review& review,
                           ResumedReview& resumed) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (!std::filesystem::exists(path)) return ReviewFileState::kNone;
    Fail("read", path);
  }
  std::stringstream text;
  text << in.rdbuf();
  const json file = json::parse(text.str(), nullptr, false);
  if (!file.is_object() || file.value("kestrl4-review", 0) != 1 || !file.contains("fingerprint") ||
      file["fingerprint"] != fingerprint) {
    return ReviewFileState::kStale;
  }
  std::map<int, int> groupOf;  // by similar's target
  for (int g = 0; g < review.size(); ++g) groupOf[review.Found(g).target->number] = g;
  // A file this tool did not write, or one damaged by hand, is a stale one:
  // none of it is taken.
  try {
    std::vector<Decision> decisions;
    for (const json& d : file.at("decisions")) {
      const auto found = groupOf.find(d.at("group").get<int>());
      if (found == groupOf.end()) {
        ++resumed.dropped;
        continue;
      }
      Decision decision;
      decision.group = found->second;
      decision.choice.status = StatusOf(d.at("status").get<std::string>());
      decision.choice.target = d.at("target").get<int>();
      decision.choice.merged = d.at("merged").get<std::set<int>>();
      for (const json& pair : d.at("different")) decision.choice.different[pair.at(0).get<int>()] = pair.at(1).get<int>();
      if (!OfGroup(review.Found(decision.group), decision.choice)) return ReviewFileState::kStale;
      decisions.push_back(std::move(decision));
    }
    const auto shown = groupOf.find(file.at("shown").get<int>());
    resumed.shownGroup = shown == groupOf.end() ? 0 : shown->second;
    for (Decision& d : decisions) review.Decide(d.group, std::move(d.choice));
  } catch (const json::exception&) {
    return ReviewFileState::kStale;
  }
  return ReviewFileState::kResumed;
}

}  // namespace k4
