// kestrl4 check over a whole database from one input (split as fuzz_input.h
// says): it reports on any bytes or refuses them with a message that names
// the file, its counts add up, and both its text and its JSON reports can be
// written (the JSON one read back with a finding for each finding).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "kestrl4/check.h"
#include "fuzz_input.h"
#include "platform/fatal.h"

namespace {

void Require(bool condition, const std::string& what) {
  if (!condition) {
    std::fprintf(stderr, "kestrl4 check: %s\n", what.c_str());
    std::abort();
  }
}

const std::set<std::string> kFiles = {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"};
const std::set<std::string> kKinds = {"count",          "missing-records", "partial-record", "extra-records",
                                      "uncounted-names", "slot-range",      "link-range",     "root",
                                      "reached-twice",   "unreached",       "order",          "same-text",
                                      "unused"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto split = k4::fuzzing::SplitInput(data, size);
  if (!split) return -1;
  const k4::DatabaseFiles files{split->names, split->individuals, split->marriages};
  k4::CheckReport report;
  try {
    report = k4::CheckDatabase(files);
  } catch (const k4::ProgramEnd& refused) {
    const std::string message = refused.what();
    Require(refused.status() == 2, "refused with status " + std::to_string(refused.status()));
    bool named = false;
    for (const std::string& file : kFiles) named = named || message.find(file) != std::string::npos;
    Require(named, "refused without naming the file: " + message);
    return 0;
  }

  int faults = 0, warnings = 0, notes = 0;
  for (const k4::Finding& f : report.findings) {
    ++(f.severity == k4::Severity::kFault ? faults : f.severity == k4::Severity::kWarning ? warnings : notes);
    Require(kFiles.count(f.file) == 1, "a finding in " + f.file);
    Require(kKinds.count(f.kind) == 1, "a finding of kind " + f.kind);
  }
  Require(faults == report.faults && warnings == report.warnings && notes == report.notes,
          "the counts do not add up");

  const std::string text = k4::FormatCheck(report, "text");
  Require(text.find(k4::CheckSummary(report)) != std::string::npos, "the text report has no summary");
  const nlohmann::json json = nlohmann::json::parse(k4::FormatCheck(report, "json"));
  Require(json.at("findings").size() == report.findings.size(), "the JSON report lost findings");
  return 0;
}
