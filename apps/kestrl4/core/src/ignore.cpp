/*
 * Reads and appends a text file of name pairs that are to be kept apart. ReadIgnoredPairs turns
 * each row into two name numbers through an index built from the snapshot, and IgnoreRows does the
 * reverse, writing a text where it identifies one name and a number where it does not.
 */
#include "kestrl4/ignore.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "kestrl4/csv.h"
#include "kestrl4/name_index.h"
#include "platform/cp437.h"
#include "kestrl4/text_file.h"

namespace k4 {
namespace {

NameIndex IndexOf(const Snapshot& snapshot) {
  NameIndex index(static_cast<int>(snapshot.names.size()));
  for (const NameRow& row : snapshot.names) index.Set(row.number, row.shown);
  return index;
}

}  // namespace

std::string DefaultIgnoreFile(const std::string& givenDirectory) {
  return HostDirectory(givenDirectory) + "/" + kIgnoreFileName;
}

IgnoredPairs ReadIgnoredPairs(const Snapshot& snapshot, const std::string& path, bool kept) {
  const std::string text = ReadTextFile(path);
  std::vector<CsvProblem> problems;
  const std::vector<CsvRow> rows = ParseCsv(text, problems);
  // Throws, so the code after a failed test can rely on it: cp437 is dereferenced below without
  // another check.
  const auto fail = [&](int line, const std::string& message) {
    throw ProgramEnd(kExitRefused, path + " line " + std::to_string(line) + ": " + message);
  };
  if (!problems.empty()) fail(problems.front().line, problems.front().message);
  const NameIndex index = IndexOf(snapshot);
  IgnoredPairs pairs;
  for (const CsvRow& row : rows) {
    if (row.fields.size() != 2 && row.fields.size() != 3) fail(row.line, "a pair is NAME,OTHER or ACTION,NAME,OTHER");
    int numbers[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      // Counts from the end of the row, so an ACTION in front is passed over: with three fields, k
      // of 0 and 1 gives fields 1 and 2.
      const std::string& field = row.fields[row.fields.size() - 2 + static_cast<std::size_t>(k)];
      const auto cp437 = Utf8ToCp437(field);
      if (!cp437) fail(row.line, "'" + field + "' holds a character that code page 437 lacks");
      const NameLookup found = index.Find(*cp437);
      // With kept set, a name that matches nothing is let through as 0 and its pair is dropped
      // below. A text that fails but does match names still ends the run.
      if (found.number == 0 && !(kept && index.Matches(*cp437).empty())) fail(row.line, found.problem);
      numbers[k] = found.number;
    }
    if (numbers[0] == 0 || numbers[1] == 0) continue;
    // The smaller number goes first, so A,B and B,A give the same pair.
    pairs.insert({std::min(numbers[0], numbers[1]), std::max(numbers[0], numbers[1])});
  }
  return pairs;
}

std::string IgnoreRows(const Snapshot& snapshot, const IgnoredPairs& pairs) {
  const NameIndex index = IndexOf(snapshot);
  const auto field = [&](int number) {
    const std::string& shown = index.Shown(number);
    // A text that begins with "#" would read as a number or a comment.
    const bool alone = index.Matches(shown) == std::vector<int>{number};
    return alone && !shown.empty() && shown[0] != '#' ? CsvField(Cp437ToUtf8(shown)) : "#" + std::to_string(number);
  };
  std::string out;
  for (const auto& [a, b] : pairs) {
    // A line that begins with "#" is a comment: a number first is quoted.
    std::string first = field(a);
    if (first[0] == '#') first = "\"" + first + "\"";
    out += first + "," + field(b) + "\n";
  }
  return out;
}

void AppendIgnoredPairs(const Snapshot& snapshot, const IgnoredPairs& pairs, const std::string& path) {
  if (pairs.empty()) return;
  // Must be asked before the stream opens, as opening for append creates the file and the heading
  // would then be left out.
  const bool existed = std::filesystem::exists(path);
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!existed) out << "# Pairs of names that are different names: 'kestrl4 similar' and 'review' keep them apart.\n";
  out << IgnoreRows(snapshot, pairs);
  // Pushes buffered output to the file so that a failed write shows in the stream's state before
  // the test below.
  out.flush();
  if (!out) throw FileError("write", path, path, std::strerror(errno));
}

}  // namespace k4
