// check as first written.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "ordering/ordering.h"
#include "platform/cp437.h"
#include "reference.h"

namespace k4::reference {
namespace {

// Ties a file to the wording and record length its findings use. The item is a singular noun,
// since Plural adds the "s".
struct FileShape {
  const char* name;
  const char* item;  // what one record is
  int recordLength;
};
constexpr FileShape kNames{"NAME2.DAT", "name", kNameRecordLength};
constexpr FileShape kIndividuals{"INDIV2.DAT", "individual", kIndividualRecordLength};
constexpr FileShape kMarriages{"MARR2.DAT", "marriage", kMarriageRecordLength};

// Only exactly 1 drops the "s": "0 notes", "1 note", "2 notes". The word must form its plural with
// a plain "s".
std::string Plural(long n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Collects findings into a report owned by the caller, which must outlive the checker. Findings
// stay in the order they are added, and both output formats print them in that order.
class Checker {
 public:
  explicit Checker(CheckReport& report) : report_(report) {}

  // Raises the matching count together with storing the finding, so the totals in the summary
  // agree with the list. Record 0 stands for the header.
  void Add(Severity severity, std::string kind, std::string file, int record, std::string detail) {
    (severity == Severity::kFault ? report_.faults : report_.notes)++;
    report_.findings.push_back({severity, std::move(kind), std::move(file), record, std::move(detail)});
  }

  // The header count against the file's size.
  void Size(const FileBytes& file, const FileShape& shape, int count) {
    const auto length = static_cast<std::size_t>(shape.recordLength);
    // Record 0 is the header and takes a full record length, so it comes off first. With records
    // of 10 bytes, a file of 47 leaves 37 of data: 3 whole records and 7 bytes over. A file
    // shorter than its header counts as no data instead of wrapping round.
    const std::size_t data = file.size() < length ? 0 : file.size() - length;
    const std::size_t whole = data / length;
    const std::size_t partial = data % length;
    // Must come before the cast below, which would turn a negative count into a huge unsigned one.
    if (count < 0) {
      Add(Severity::kFault, "count", shape.name, 0, "the header counts " + std::to_string(count) + " records");
      return;
    }
    const auto counted = static_cast<std::size_t>(count);
    // With 3 whole records and 7 bytes over, a count of 5 reports record 4 as the first missing
    // and mentions the 7 bytes in the same finding. A count of 3 reports only the partial record
    // 4.
    if (whole < counted) {
      std::string detail = "the header counts " + Plural(count, shape.item) + ", the file holds " +
                           std::to_string(whole) + (partial ? " and " + Plural(static_cast<long>(partial), "byte") +
                                                                  " of the next"
                                                            : "");
      Add(Severity::kFault, "missing-records", shape.name, static_cast<int>(whole) + 1, detail);
    } else if (partial != 0) {
      Add(Severity::kFault, "partial-record", shape.name, static_cast<int>(whole) + 1,
          "the file ends in " + Plural(static_cast<long>(partial), "byte") + " of a record");
    }
    // Stands apart from the chain above because both can hold: with 3 whole records, 7 bytes over
    // and a count of 2, the file gets a partial-record fault and a note of 1 extra record from
    // number 3.
    if (whole > counted) {
      Add(Severity::kNote, "extra-records", shape.name, count + 1,
          Plural(static_cast<long>(whole - counted), "record") + " beyond the header's count of " +
              std::to_string(count) + " (the programs never read them)");
    }
  }

  // Every name slot of a live record holds 0..N.
  void Slots(const FileBytes& file, const FileShape& shape, const SlotMap& map, int count, int nameCount) {
    const auto length = static_cast<std::size_t>(shape.recordLength);
    for (int i = 1; i <= count; ++i) {
      const std::size_t start = static_cast<std::size_t>(i) * length;
      if (start + length > file.size()) break;  // reported by Size; a partial record reads as zeros
      const std::uint8_t* record = file.data() + start;
      if (record[map.status] == 'D') continue;
      for (std::size_t s = 0; s < map.slots.size(); ++s) {
        const int offset = map.slots[s];
        // Low byte first. The cast brings back the sign: bytes FF FF make 65535, which becomes -1
        // and fails the range test.
        const auto n = static_cast<std::int16_t>(record[offset] | (record[offset + 1] << 8));
        if (n < 0 || n > nameCount) {
          Add(Severity::kFault, "slot-range", shape.name, i,
              "name slot " + std::to_string(s + 1) + " holds " + std::to_string(n) +
                  ", not a name number from 0 to " + std::to_string(nameCount));
        }
      }
    }
  }

 private:
  CheckReport& report_;
};

// Findings carry UTF-8, which the JSON output needs: dump throws on a string that is not valid
// UTF-8.
std::string Shown(const std::string& cp437) { return Cp437ToUtf8(cp437); }
std::string Named(int number, const std::string& text) { return "#" + std::to_string(number) + " " + Shown(text); }

struct TreeNode {
  std::int16_t left = 0, right = 0;
  std::string text;
};

// Decodes the nodes, then checks the root, the order and the reach of the tree. It needs present
// to be at most nameCount and the file to hold that many whole records after the header. Names
// past present keep an empty node without links.
void CheckTree(Checker& checker, const FileBytes& file, int nameCount, int present) {
  std::vector<TreeNode> nodes(static_cast<std::size_t>(nameCount) + 1);
  std::vector<int> parents(nodes.size());
  for (int k = 1; k <= present; ++k) {
    const auto record = std::span(file).subspan(static_cast<std::size_t>(k) * kNameRecordLength, kNameRecordLength);
    TreeNode& node = nodes[static_cast<std::size_t>(k)];
    node.text = NameFieldText(record.subspan(2, 17));
    // These offsets count from 1, while subspan counts from 0: the links lie at bytes 0 and 19, on
    // either side of the 17 bytes of text.
    const std::int16_t links[2] = {DecodeInt16(record, 1), DecodeInt16(record, 20)};
    for (int side = 0; side < 2; ++side) {
      const std::int16_t link = links[side];
      // A link that fails is left as 0 in the node, so the walk takes it for no child, and the
      // links that remain can index the vectors without another test.
      if (link < 0 || link > nameCount) {
        checker.Add(Severity::kFault, "link-range", kNames.name, k,
                    std::string(side == 0 ? "left" : "right") + " link " + std::to_string(link) +
                        " is not a name number from 0 to " + std::to_string(nameCount));
        continue;
      }
      (side == 0 ? node.left : node.right) = link;
      if (link != 0) ++parents[static_cast<std::size_t>(link)];
    }
  }
  // Without names the vectors hold only the unused entry 0, and the uses of entry 1 below would
  // run past their end.
  if (nameCount == 0) return;
  if (parents[1] != 0) {
    checker.Add(Severity::kFault, "root", kNames.name, 1, "the root, name 1, is the child of another name");
  }
  for (int k = 2; k <= present; ++k) {
    const TreeNode& node = nodes[static_cast<std::size_t>(k)];
    // A name with neither parent nor children is left to the unreached check. So are two names
    // that link only to each other, since both have a parent.
    if (parents[static_cast<std::size_t>(k)] == 0 && (node.left != 0 || node.right != 0)) {
      checker.Add(Severity::kFault, "root", kNames.name, k,
                  "name " + std::to_string(k) + " heads a tree of its own; the root must be name 1");
    }
  }

  // In-order walk from name 1; a name met again is reported and not entered.
  std::vector<bool> seen(nodes.size());
  std::vector<int> stack;
  std::string previousKey;
  int previous = 0;  // the name walked last; 0 before the first
  // Marks a name as it is entered, so no name is stacked twice and the walk ends even on a cycle.
  // If 1 links left to 2 and 2 links left to 1, the second link is reported and gives 0, as if
  // there were no child.
  const auto enter = [&](int from, const char* side, int to) -> int {
    if (to == 0) return 0;
    if (seen[static_cast<std::size_t>(to)]) {
      checker.Add(Severity::kFault, "reached-twice", kNames.name, to,
                  "name " + std::to_string(to) + " is reached again through the " + side + " link of name " +
                      std::to_string(from));
      return 0;
    }
    seen[static_cast<std::size_t>(to)] = true;
    return to;
  };
  seen[1] = true;
  int current = 1;
  while (current != 0 || !stack.empty()) {
    while (current != 0) {
      stack.push_back(current);
      current = enter(current, "left", nodes[static_cast<std::size_t>(current)].left);
    }
    current = stack.back();
    stack.pop_back();
    std::string key = SortKey(nodes[static_cast<std::size_t>(current)].text);
    // Equal keys pass here; CheckNames reports those.
    if (previous != 0 && CompareKeys(previousKey, key) > 0) {
      checker.Add(Severity::kFault, "order", kNames.name, current,
                  Named(current, nodes[static_cast<std::size_t>(current)].text) + " follows " +
                      Named(previous, nodes[static_cast<std::size_t>(previous)].text) +
                      " in the tree but sorts before it");
    }
    // The key moves on even after a fault, so each name is compared with its neighbour alone. Keys
    // A, M, C, D give one fault, at C, because D rightly follows C.
    previousKey = std::move(key);
    previous = current;
    current = enter(current, "right", nodes[static_cast<std::size_t>(current)].right);
  }
  for (int k = 1; k <= present; ++k) {
    if (!seen[static_cast<std::size_t>(k)]) {
      checker.Add(Severity::kFault, "unreached", kNames.name, k,
                  Named(k, nodes[static_cast<std::size_t>(k)].text) + " cannot be reached from the root");
    }
  }
}

// Relies on snapshot.names being in number order, with name n at index n - 1. The numbers within a
// group then ascend, and the finding is filed under the lowest.
void CheckNames(Checker& checker, const Snapshot& snapshot) {
  std::unordered_map<std::string, std::vector<int>> byKey;
  byKey.reserve(snapshot.names.size());
  for (const NameRow& row : snapshot.names) byKey[SortKey(row.capitalised)].push_back(row.number);
  std::vector<std::vector<int>> equal;
  for (auto& [key, numbers] : byKey) {
    if (numbers.size() > 1) equal.push_back(std::move(numbers));
  }
  // The map yields its groups in no fixed order, so they are sorted to keep the report the same
  // from run to run. No number is in two groups, so the first number decides: {2, 9} comes before
  // {5, 6}.
  std::sort(equal.begin(), equal.end());
  for (const std::vector<int>& numbers : equal) {
    std::string list;
    for (const int n : numbers) {
      list += (list.empty() ? "" : ", ") + Named(n, snapshot.names[static_cast<std::size_t>(n - 1)].capitalised);
    }
    checker.Add(Severity::kFault, "equal-keys", kNames.name, numbers.front(),
                "names " + list + " have the same key and differ only in letter case");
  }
  for (const NameRow& row : snapshot.names) {
    if (row.uses() == 0) {
      checker.Add(Severity::kNote, "unused", kNames.name, row.number, Named(row.number, row.capitalised) +
                                                                          " is used by no record");
    }
  }
}

}  // namespace

CheckReport CheckDatabase(const DatabaseFiles& files) {
  // The qualifier matters: the argument's type belongs to k4, so a plain call would find
  // k4::TakeSnapshot as well.
  const Snapshot snapshot = reference::TakeSnapshot(files);
  CheckReport report;
  report.names = snapshot.nameCount;
  report.individuals = snapshot.individualCount;
  report.marriages = snapshot.marriageCount;
  Checker checker(report);
  checker.Size(files.names, kNames, snapshot.nameCount);
  checker.Size(files.individuals, kIndividuals, snapshot.individualCount);
  checker.Size(files.marriages, kMarriages, snapshot.marriageCount);
  // Size has already reported a negative count. The later checks take it as 0, since CheckTree
  // sizes its vectors from it and any slot other than 0 is then out of range.
  const int nameCount = std::max<int>(snapshot.nameCount, 0);
  checker.Slots(files.individuals, kIndividuals, IndividualSlots(), snapshot.individualCount, nameCount);
  checker.Slots(files.marriages, kMarriages, MarriageSlots(), snapshot.marriageCount, nameCount);
  CheckTree(checker, files.names, nameCount, snapshot.namesPresent);
  CheckNames(checker, snapshot);
  return report;
}

std::string CheckSummary(const CheckReport& report) {
  std::string summary = report.faults == 0 ? "Sound: no faults" : Plural(report.faults, "fault");
  summary += ", " + Plural(report.notes, "note") + "; " + Plural(report.names, "name") + ", " +
             Plural(report.individuals, "individual") + ", " + Plural(report.marriages, "marriage") + ".";
  return summary;
}

// Any format other than "json" gives the text form.
std::string FormatCheck(const CheckReport& report, const std::string& format) {
  if (format == "json") {
    // The ordered type keeps keys as written here, so the bytes stay stable. Starting from array()
    // makes a report without findings print [] and not null.
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const Finding& f : report.findings) {
      findings.push_back({{"severity", f.severity == Severity::kFault ? "fault" : "note"},
                          {"kind", f.kind},
                          {"file", f.file},
                          {"record", f.record},
                          {"detail", f.detail}});
    }
    nlohmann::ordered_json whole = {
        {"findings", findings},
        {"summary",
         {{"faults", report.faults}, {"notes", report.notes}, {"names", report.names},
          {"individuals", report.individuals}, {"marriages", report.marriages}}}};
    return whole.dump(2) + "\n";
  }
  std::string out;
  for (const Finding& f : report.findings) {
    std::string kind = f.kind;
    // Pads to 15, the length of "missing-records", and never cuts a longer kind. The file column
    // below is a fixed 11, one more than "INDIV2.DAT".
    kind.resize(std::max<std::size_t>(kind.size(), 15), ' ');
    std::string file = f.file;
    file.resize(11, ' ');
    std::string record = std::to_string(f.record);
    // Aligns the number to the right. The test keeps the unsigned subtraction from wrapping round
    // on a number longer than 6 digits.
    if (record.size() < 6) record.insert(0, 6 - record.size(), ' ');
    out += (f.severity == Severity::kFault ? "fault  " : "note   ") + kind + "  " + file + record + "  " +
           f.detail + "\n";
  }
  out += reference::CheckSummary(report) + "\n";
  return out;
}

}  // namespace k4::reference
