/*
 * Looks for structural damage in a database read into memory and reports it as text or JSON.
 * CheckDatabase takes one snapshot and hands it to the checks in turn: file sizes, name slots, the
 * tree, then names with equal keys or no uses. They all add to one CheckReport through a Checker,
 * so findings appear in the order of the checks. The snapshot decides how much work is done:
 * records are searched for bad slots only when it saw some, and the tree is walked link by link
 * only when it has no complete walk to offer. The command turns the number of faults into its exit
 * status.
 */
#include "check.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cli.h"
#include "key_order.h"
#include "ordering/ordering.h"
#include "packed_key.h"
#include "commands.h"
#include "platform/cp437.h"
#include "tool_args.h"

namespace k4 {
namespace {

// What Size and Slots need to know of a file, so that one routine serves all three. `item` goes
// through Plural and must be a word that takes a plain s.
struct FileShape {
  const char* name;
  const char* item;  // what one record is
  int recordLength;
};
constexpr FileShape kNames{"NAME2.DAT", "name", kNameRecordLength};
constexpr FileShape kIndividuals{"INDIV2.DAT", "individual", kIndividualRecordLength};
constexpr FileShape kMarriages{"MARR2.DAT", "marriage", kMarriageRecordLength};

// Only 1 is singular: 0 gives "0 notes", and a negative header count comes out as "-1 names".
std::string Plural(long n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Holds a reference to the report, which must outlive it, and is the one way the checks add to it.
class Checker {
 public:
  explicit Checker(CheckReport& report) : report_(report) {}

  // Raises the count along with the list, so faults and notes together match the number of
  // findings. A record of 0 stands for the header.
  void Add(Severity severity, std::string kind, std::string file, int record, std::string detail) {
    (severity == Severity::kFault ? report_.faults : report_.notes)++;
    report_.findings.push_back({severity, std::move(kind), std::move(file), record, std::move(detail)});
  }

  // The header count against the file's size.
  void Size(const FileBytes& file, const FileShape& shape, int count) {
    // The header takes up the space of one record, so record i starts at i times the length. With
    // a length of 10, a file of 57 bytes has 47 of data: 4 whole records and 7 bytes over. A count
    // of 5 gives missing-records at 5; a count of 4 gives partial-record at 5; a count of 2 gives
    // that and also extra-records at 3.
    const auto length = static_cast<std::size_t>(shape.recordLength);
    const std::size_t data = file.size() < length ? 0 : file.size() - length;
    const std::size_t whole = data / length;
    const std::size_t partial = data % length;
    // Returns at once, because a negative count cast to size_t would become a huge one and be
    // reported as missing records too.
    if (count < 0) {
      Add(Severity::kFault, "count", shape.name, 0, "the header counts " + std::to_string(count) + " records");
      return;
    }
    const auto counted = static_cast<std::size_t>(count);
    // The odd bytes are told as part of this finding, so a cut-off record is not reported a second
    // time as a partial one.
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
    if (whole > counted) {
      Add(Severity::kNote, "extra-records", shape.name, count + 1,
          Plural(static_cast<long>(whole - counted), "record") + " beyond the header's count of " +
              std::to_string(count) + " (the programs never read them)");
    }
  }

  // Every name slot of a live record holds 0..N. A slot's 16 bits read as
  // an unsigned number exceed N both when it is negative and when it is
  // above N, so one test a slot finds the records worth a closer look.
  void Slots(const FileBytes& file, const FileShape& shape, const SlotMap& map, int count, int nameCount) {
    const auto length = static_cast<std::size_t>(shape.recordLength);
    // nameCount must not be negative here, or the limit would turn huge and let every slot pass;
    // CheckDatabase raises it to 0 at least.
    const auto limit = static_cast<unsigned>(nameCount);
    for (int i = 1; i <= count; ++i) {
      const std::size_t start = static_cast<std::size_t>(i) * length;
      if (start + length > file.size()) break;  // reported by Size; a partial record reads as zeros
      const std::uint8_t* record = file.data() + start;
      // A record with status D is not live, and whatever its slots hold is no fault.
      if (record[map.status] == 'D') continue;
      bool outside = false;
      // The low byte comes first. With 300 names, the bytes 2D 01 read as 301 and FF FF as 65535,
      // both above the limit; the second pair is -1 once read as signed below.
      for (const int offset : map.slots) outside |= static_cast<unsigned>(record[offset] | (record[offset + 1] << 8)) > limit;
      if (!outside) continue;
      // Goes over the slots again to name each bad one, numbered from 1 in the message.
      for (std::size_t s = 0; s < map.slots.size(); ++s) {
        const int offset = map.slots[s];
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

// Names are kept in code page 437, but the report is UTF-8; the JSON library throws on a string
// that is not valid UTF-8.
std::string Shown(const std::string& cp437) { return Cp437ToUtf8(cp437); }
std::string Named(int number, const std::string& text) { return "#" + std::to_string(number) + " " + Shown(text); }

// A link of 0 means no child. CheckTree also leaves 0 in place of a link out of range, so its walk
// cannot step outside the table.
struct TreeNode {
  std::int16_t left = 0, right = 0;
  std::string text;
};

// The tree when the snapshot's walk met every name once from name 1 and
// nothing else: no link can be out of range, no name a second root, reached
// twice or never, so only the order of the walk is left to check.
void CheckWalkOrder(Checker& checker, const Snapshot& snapshot) {
  // The keys of the stored texts, made in number order into one table and
  // read from it in the tree's order.
  std::vector<PackedKey> keys(snapshot.names.size());
  // Entry i belongs to name i + 1, hence the - 1 at each lookup by name number.
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = PackKey(snapshot.names[i].stored);
  const std::vector<std::int16_t>& walk = snapshot.treeOrder;
  for (std::size_t i = 1; i < walk.size(); ++i) {
    // The walk jumps about in the key table, so the key needed 16 steps later is fetched ahead;
    // the test keeps the look-ahead inside the walk.
    if (i + 16 < walk.size()) __builtin_prefetch(&keys[static_cast<std::size_t>(walk[i + 16] - 1)]);
    const int previous = walk[i - 1], current = walk[i];
    // Neighbours are enough to prove the whole order. Equal keys pass, as CheckNames reports
    // those.
    if (keys[static_cast<std::size_t>(current - 1)] < keys[static_cast<std::size_t>(previous - 1)]) {
      checker.Add(Severity::kFault, "order", kNames.name, current,
                  Named(current, snapshot.names[static_cast<std::size_t>(current - 1)].stored) + " follows " +
                      Named(previous, snapshot.names[static_cast<std::size_t>(previous - 1)].stored) +
                      " in the tree but sorts before it");
    }
  }
}

// The full check, for a tree that may be damaged in any way. `present` must not exceed nameCount;
// names beyond it keep zero links and an empty text, so links to them can still be followed.
void CheckTree(Checker& checker, const FileBytes& file, int nameCount, int present) {
  // One entry more than there are names, so that a name number is its own index and 0 stays free
  // for "none".
  std::vector<TreeNode> nodes(static_cast<std::size_t>(nameCount) + 1);
  std::vector<int> parents(nodes.size());
  for (int k = 1; k <= present; ++k) {
    const auto record = std::span(file).subspan(static_cast<std::size_t>(k) * kNameRecordLength, kNameRecordLength);
    TreeNode& node = nodes[static_cast<std::size_t>(k)];
    node.text = NameFieldText(record.subspan(2, 17));
    // DecodeInt16 counts positions from 1 and subspan from 0: the left link is bytes 0 and 1, the
    // text bytes 2 to 18, the right link bytes 19 and 20.
    const std::int16_t links[2] = {DecodeInt16(record, 1), DecodeInt16(record, 20)};
    for (int side = 0; side < 2; ++side) {
      const std::int16_t link = links[side];
      if (link < 0 || link > nameCount) {
        checker.Add(Severity::kFault, "link-range", kNames.name, k,
                    std::string(side == 0 ? "left" : "right") + " link " + std::to_string(link) +
                        " is not a name number from 0 to " + std::to_string(nameCount));
        // The link stays 0, so the names below it may be reported as unreached as well.
        continue;
      }
      (side == 0 ? node.left : node.right) = link;
      if (link != 0) ++parents[static_cast<std::size_t>(link)];
    }
  }
  // Without names the tables hold entry 0 alone, and name 1 looked at below would lie outside
  // them.
  if (nameCount == 0) return;
  if (parents[1] != 0) {
    checker.Add(Severity::kFault, "root", kNames.name, 1, "the root, name 1, is the child of another name");
  }
  for (int k = 2; k <= present; ++k) {
    const TreeNode& node = nodes[static_cast<std::size_t>(k)];
    // A name with neither parent nor children is not called a root; the last loop reports it as
    // unreached.
    if (parents[static_cast<std::size_t>(k)] == 0 && (node.left != 0 || node.right != 0)) {
      checker.Add(Severity::kFault, "root", kNames.name, k,
                  "name " + std::to_string(k) + " heads a tree of its own; the root must be name 1");
    }
  }

  // In-order walk from name 1; a name met again is reported and not entered.
  std::vector<bool> seen(nodes.size());
  // A stack of its own in place of recursion, because a tree may be one chain as deep as the
  // number of names.
  std::vector<int> stack;
  std::string previousKey;
  int previous = 0;  // the name walked last; 0 before the first
  // Gives the name to go on with, or 0 to stop there. Marking a name as it is entered makes the
  // walk end even on a loop: if 5 leads left to 2 and 2 leads right to 5, the second arrival at 5
  // is reported and not followed.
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
  // The root is not reached through `enter`, so it is marked by hand; a link back to it then
  // counts as a second visit.
  seen[1] = true;
  int current = 1;
  // `current` heads the part still to descend into, and the stack holds names whose left side is
  // being walked. With 2 on the left of 1 and 3 on its right, the names come out as 2, 1, 3.
  while (current != 0 || !stack.empty()) {
    while (current != 0) {
      stack.push_back(current);
      current = enter(current, "left", nodes[static_cast<std::size_t>(current)].left);
    }
    current = stack.back();
    stack.pop_back();
    std::string key = SortKey(nodes[static_cast<std::size_t>(current)].text);
    if (previous != 0 && CompareKeys(previousKey, key) > 0) {
      checker.Add(Severity::kFault, "order", kNames.name, current,
                  Named(current, nodes[static_cast<std::size_t>(current)].text) + " follows " +
                      Named(previous, nodes[static_cast<std::size_t>(previous)].text) +
                      " in the tree but sorts before it");
    }
    // The comparison goes on from the misplaced name: keys A, Z, B, C give one finding, for B, and
    // none for C.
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

// Reports each group of names with equal keys as one fault, then each name without uses as a note.
void CheckNames(Checker& checker, const Snapshot& snapshot) {
  // Names of equal key lie together in key order, by number.
  const KeyOrder sorted = SortByKey(snapshot);
  std::vector<std::vector<int>> equal;
  // Takes one run of equal keys at a time: for keys a, a, b the first run ends at 2 and is kept,
  // the second holds one name and is dropped. `order` holds indexes from 0, hence the + 1.
  for (std::size_t i = 0; i < sorted.order.size();) {
    std::size_t end = i + 1;
    while (end < sorted.order.size() && sorted.keys[end] == sorted.keys[i]) ++end;
    if (end - i > 1) {
      std::vector<int>& numbers = equal.emplace_back();
      for (std::size_t k = i; k < end; ++k) numbers.push_back(static_cast<int>(sorted.order[k]) + 1);
    }
    i = end;
  }
  // No name is in two groups, so this orders them by their lowest number: 2 and 30 come before 7
  // and 9.
  std::sort(equal.begin(), equal.end());
  for (const std::vector<int>& numbers : equal) {
    std::string list;
    for (const int n : numbers) {
      const NameRow& row = snapshot.names[static_cast<std::size_t>(n - 1)];
      list += (list.empty() ? "" : ", ") + Named(n, CapitalisedText(row));
    }
    checker.Add(Severity::kFault, "equal-keys", kNames.name, numbers.front(),
                "names " + list + " have the same key and differ only in letter case");
  }
  for (const NameRow& row : snapshot.names) {
    if (row.uses() == 0) {
      checker.Add(Severity::kNote, "unused", kNames.name, row.number, Named(row.number, CapitalisedText(row)) +
                                                                          " is used by no record");
    }
  }
}

}  // namespace

CheckReport CheckDatabase(const DatabaseFiles& files) {
  // The report shows few names: their capitalised texts are made as needed.
  const Snapshot snapshot = TakeSnapshot(files, {.capitalised = false});
  CheckReport report;
  report.names = snapshot.nameCount;
  report.individuals = snapshot.individualCount;
  report.marriages = snapshot.marriageCount;
  Checker checker(report);
  checker.Size(files.names, kNames, snapshot.nameCount);
  checker.Size(files.individuals, kIndividuals, snapshot.individualCount);
  checker.Size(files.marriages, kMarriages, snapshot.marriageCount);
  // A negative header count, already reported by Size, is taken as no names, which keeps the table
  // size and the slot limit valid below.
  const int nameCount = std::max<int>(snapshot.nameCount, 0);
  // The snapshot's counts tell whether any slot is out of range; only then
  // is each record looked at.
  if (snapshot.individualSlotsOutside) {
    checker.Slots(files.individuals, kIndividuals, IndividualSlots(), snapshot.individualCount, nameCount);
  }
  if (snapshot.marriageSlotsOutside) {
    checker.Slots(files.marriages, kMarriages, MarriageSlots(), snapshot.marriageCount, nameCount);
  }
  // The walk is also empty when there are no names; CheckTree then returns without a finding.
  if (!snapshot.treeOrder.empty()) {
    CheckWalkOrder(checker, snapshot);
  } else {
    CheckTree(checker, files.names, nameCount, snapshot.namesPresent);
  }
  CheckNames(checker, snapshot);
  return report;
}

// Reads, for example, "Sound: no faults, 1 note; 300 names, 120 individuals, 45 marriages." Notes
// alone leave a database sound.
std::string CheckSummary(const CheckReport& report) {
  std::string summary = report.faults == 0 ? "Sound: no faults" : Plural(report.faults, "fault");
  summary += ", " + Plural(report.notes, "note") + "; " + Plural(report.names, "name") + ", " +
             Plural(report.individuals, "individual") + ", " + Plural(report.marriages, "marriage") + ".";
  return summary;
}

// Any format other than "json" gives text; the command lets only the two names through.
std::string FormatCheck(const CheckReport& report, const std::string& format) {
  if (format == "json") {
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const Finding& f : report.findings) {
      // The library makes an object of a list whose elements are all pairs starting with a string;
      // the ordered type keeps the keys as written here.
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
    // Pads to the width of "missing-records", 15 characters, and never cuts a longer kind.
    kind.resize(std::max<std::size_t>(kind.size(), 15), ' ');
    std::string file = f.file;
    // The longest file name here has 10 characters, so at least one blank parts it from the record
    // number, which is set to the right in 6 places.
    file.resize(11, ' ');
    std::string record = std::to_string(f.record);
    if (record.size() < 6) record.insert(0, 6 - record.size(), ' ');
    out += (f.severity == Severity::kFault ? "fault  " : "note   ") + kind + "  " + file + record + "  " +
           f.detail + "\n";
  }
  out += CheckSummary(report) + "\n";
  return out;
}

namespace {

constexpr std::string_view kCheckUsage =
    "Usage: kestrl4 check DIR [--format text|json]\n"
    "\n"
    "Checks the database in the host directory DIR and reports each finding on a\n"
    "line (severity, kind, file, record, detail), then a summary. Faults: a header\n"
    "count that the file's size does not match (records missing, a partial record\n"
    "at the end), name slots of live records that hold a negative number or one\n"
    "above the name count, tree links out of range, a root other than name 1, a\n"
    "name reached twice or never, a tree order that breaks the sort key, names\n"
    "with equal keys. Notes: names no record uses, records beyond a header's\n"
    "count. Writes nothing.\n"
    "\n"
    "Exit status: 0 when there is no fault, 1 when there is one, 2 when the\n"
    "database cannot be read.\n"
    "\n"
    "Options:\n"
    "  --format F   text (the default) or json\n"
    "  --help       show this help\n";

constexpr OptionSpec kCheckOptions[] = {{"format", true}, {"help", false}};

}  // namespace

int RunCheckCommand(std::span<const std::string> arguments, std::ostream& out) {
  const ParsedArguments parsed = ParseArguments("check", arguments, kCheckOptions);
  if (parsed.has("help")) {
    out << kCheckUsage;
    return 0;
  }
  const std::string directory = OneDirectory("check", parsed);
  const std::string format = ChoiceOption(parsed, "format", {"text", "json"});
  auto files = MakeHostFileServices();
  DatabaseFiles db;
  try {
    db = ReadDatabaseFiles(*files, DatabaseDirectory(directory));
  } catch (const FileError& error) {
    // Only reading is covered by the catch: a database that cannot be read must not end with
    // status 1, which says that it was read and has faults.
    throw UnreadableDatabase(error.what());  // the database cannot be read: status 2
  }
  const CheckReport report = CheckDatabase(db);
  out << FormatCheck(report, format);
  return report.faults == 0 ? 0 : 1;
}

}  // namespace k4
