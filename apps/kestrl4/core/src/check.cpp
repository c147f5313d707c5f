/*
 * Checks the three record files of a name database and formats what it finds. CheckWith reads the
 * header counts, compares them with the file sizes, tests the name slots, then takes a snapshot
 * and examines the name tree and the texts. Each step writes through one Checker into one shared
 * report, so findings appear in the order of the steps. A negative name count ends the run before
 * slots are read or a snapshot is taken. CheckSummary and FormatCheck only read the finished
 * report.
 */
#include "kestrl4/check.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "editcore/editcore.h"
#include "ordering/ordering.h"
#include "platform/cp437.h"
#include "kestrl4/report_text.h"
#include "kestrl4/text_file.h"

namespace k4 {
namespace {

// The record length in bytes also stands for the header's length: Size subtracts one such length
// and Slots finds record 1 at that offset.
struct FileShape {
  const char* name;
  const char* item;  // what one record is
  int recordLength;
};
constexpr FileShape kNames{kNameFileName, "name", kNameRecordLength};
constexpr FileShape kIndividuals{kIndividualFileName, "individual", kIndividualRecordLength};
constexpr FileShape kMarriages{kMarriageFileName, "marriage", kMarriageRecordLength};

// Holds the report by reference, so the report must outlive the checker.
class Checker {
 public:
  explicit Checker(CheckReport& report) : report_(report) {}

  // Appends the finding and raises its tally together, which keeps the totals in step with the
  // list. Record 0 marks a finding about the header itself.
  void Add(Severity severity, std::string kind, std::string file, int record, std::string detail) {
    // The conditional yields the counter itself, not a copy, so the increment lands in the report.
    ++(severity == Severity::kFault ? report_.faults : severity == Severity::kWarning ? report_.warnings : report_.notes);
    report_.findings.push_back({severity, std::move(kind), std::move(file), record, std::move(detail)});
  }

  // The header count against the file's size.
  void Size(const FileBytes& file, const FileShape& shape, int count) {
    const auto length = static_cast<std::size_t>(shape.recordLength);
    // A file shorter than its header counts as holding no data; a plain subtraction would wrap
    // round to a huge unsigned number. With a length of 10, a file of 35 bytes has 25 bytes of
    // data: 2 whole records and 5 bytes of a third.
    const std::size_t data = file.size() < length ? 0 : file.size() - length;
    const std::size_t whole = data / length;
    const std::size_t partial = data % length;
    // Must come before the cast below, which would turn -1 into an enormous count.
    if (count < 0) {
      Add(Severity::kFault, "count", shape.name, 0, "the header counts " + std::to_string(count) + " records");
      return;
    }
    const auto counted = static_cast<std::size_t>(count);
    // With 5 counted and 3 whole, the finding names record 4, the first one missing. Leftover
    // bytes are mentioned in the same finding, so the next branch need not report them again.
    if (whole < counted) {
      std::string detail = "the header counts " + Counted(count, shape.item) + ", the file holds " +
                           std::to_string(whole) +
                           (partial ? " and " + Counted(static_cast<long long>(partial), "byte") + " of the next" : "");
      Add(Severity::kFault, "missing-records", shape.name, static_cast<int>(whole) + 1, detail);
    } else if (partial != 0) {
      // Reached only when the counted records are all whole, so the leftover bytes lie beyond
      // them.
      Add(Severity::kFault, "partial-record", shape.name, static_cast<int>(whole) + 1,
          "the file ends in " + Counted(static_cast<long long>(partial), "byte") + " of a record");
    }
    // Compares addresses, not contents: a caller must pass kNames itself, as a copy of it would
    // get the note as well.
    if (whole > counted && &shape != &kNames) {  // names past the count: UncountedNames
      Add(Severity::kNote, "extra-records", shape.name, count + 1,
          Counted(static_cast<long long>(whole - counted), "record") + " beyond the header's count of " +
              std::to_string(count) + " (the programs never read them)");
    }
  }

  // Names the file holds past its header's count, which the programs
  // refuse to run on rather than write a name file without them.
  void UncountedNames(const FileBytes& file, int count) {
    const std::int64_t past = NamesPastCount(static_cast<std::int64_t>(file.size()), count);
    if (past == 0) return;
    // A negative count is treated as 0 here, so the finding then names record 1.
    Add(Severity::kFault, "uncounted-names", kNames.name, std::max(count, 0) + 1,
        Counted(static_cast<long long>(past), "name") + " beyond the header's count of " + std::to_string(count) +
            ": KESTRL4A, KESTRL4B and apply refuse the database until bytes 2-11 of the header count them");
  }

  // Every name slot of a live record the file holds names 0..N; a record
  // the file holds only in part is reported by Size.
  template <typename Record>
  void Slots(const FileBytes& file, const FileShape& shape, const std::vector<FieldSpec>& layout, int slots,
             int count, int nameCount) {
    const auto length = static_cast<std::size_t>(shape.recordLength);
    Record record;
    for (int i = 1; i <= count; ++i) {
      // The header takes the place of record 0, so record i begins i lengths into the file.
      const std::size_t start = static_cast<std::size_t>(i) * length;
      // Later records start further on still, so nothing is lost by stopping here. This also keeps
      // subspan within the file when the header counts too many.
      if (start + length > file.size()) break;
      DecodeRecord(layout, std::span(file).subspan(start, length), record);
      if (record.deleted()) continue;
      for (int s = 1; s <= slots; ++s) {
        const std::int16_t n = record.slot(s);
        // The limit is the header's count, not the number of names the file holds, so a slot
        // naming a counted but absent record passes. Zero passes too.
        if (n < 0 || n > nameCount) {
          Add(Severity::kFault, "slot-range", shape.name, i,
              "name slot " + std::to_string(s) + " holds " + std::to_string(n) + ", not a name number from 0 to " +
                  std::to_string(nameCount));
        }
      }
    }
  }

 private:
  CheckReport& report_;
};

void CheckTree(Checker& checker, const Snapshot& snapshot) {
  // Links may name every name the header counts, those past the end of a
  // short file too: they have no record, so no text and no links.
  const auto names = static_cast<std::size_t>(std::max<int>(snapshot.nameCount, 0)) + 1;
  // Entry 0 is there so that a name's number is its index: a count of 5 gives 6 entries. A name
  // without a record keeps an empty text.
  std::vector<std::string> texts(names);
  std::vector<NameLinks> links(snapshot.links);
  // Only ever lengthens the copy: links the snapshot already holds are kept, and names without a
  // record get default links.
  links.resize(std::max(links.size(), names));
  // Needs each row's number to be no greater than the header's count, since texts ends there.
  for (const NameRow& row : snapshot.names) texts[static_cast<std::size_t>(row.number)] = row.stored;
  const auto named = [&](int k) {
    // With 5 names present, a mention of name 7 is written as "#7 (no record)" and its empty text
    // is not shown.
    const bool held = k >= 1 && k <= snapshot.namesPresent;
    return held ? NamedEntry(k, texts[static_cast<std::size_t>(k)]) : "#" + std::to_string(k) + " (no record)";
  };
  const TreeCheck tree = CheckNameTree(links, texts, snapshot.nameCount, snapshot.namesPresent);
  for (const TreeFault& fault : tree.faults) {
    const std::string side = fault.right ? "right" : "left";
    // The meaning of fault.other changes with the kind: the bad link value for kLinkRange, the
    // name whose link leads here for kReachedTwice, and the earlier name in the tree for kOrder.
    switch (fault.kind) {
      case TreeFaultKind::kLinkRange:
        checker.Add(Severity::kFault, "link-range", kNames.name, fault.name,
                    side + " link " + std::to_string(fault.other) + " is not a name number from 0 to " +
                        std::to_string(snapshot.nameCount));
        break;
      case TreeFaultKind::kRoot:
        // Two cases share this kind: name 1 hangs below another name, or some other name has no
        // parent and so starts a second tree.
        checker.Add(Severity::kFault, "root", kNames.name, fault.name,
                    fault.name == 1 ? "the root, name 1, is the child of another name"
                                    : "name " + std::to_string(fault.name) +
                                          " heads a tree of its own; the root must be name 1");
        break;
      case TreeFaultKind::kReachedTwice:
        checker.Add(Severity::kFault, "reached-twice", kNames.name, fault.name,
                    "name " + std::to_string(fault.name) + " is reached again through the " + side + " link of name " +
                        std::to_string(fault.other));
        break;
      case TreeFaultKind::kOrder:
        checker.Add(Severity::kFault, "order", kNames.name, fault.name,
                    named(fault.name) + " follows " + named(fault.other) + " in the tree but sorts before it");
        break;
      case TreeFaultKind::kUnreached:
        checker.Add(Severity::kFault, "unreached", kNames.name, fault.name,
                    named(fault.name) + " cannot be reached from the root");
        break;
    }
  }
}

// The result is a view into the caller's text and lasts only as long as that text. A text of
// blanks alone becomes empty.
std::string_view WithoutTrailingBlanks(std::string_view stored) {
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  return stored;
}

// How the stored texts of names that show the same text differ.
std::string StoredDifference(const std::vector<const NameRow*>& rows) {
  // Comparing each row with the first is enough, since texts equal to the first are equal to each
  // other.
  bool identical = true, blanksOnly = true;
  for (const NameRow* row : rows) {
    identical = identical && row->stored == rows.front()->stored;
    blanksOnly = blanksOnly && WithoutTrailingBlanks(row->stored) == WithoutTrailingBlanks(rows.front()->stored);
  }
  // Identical texts also pass the blanks test, so this case must be asked first.
  if (identical) return "their stored texts are identical";
  if (blanksOnly) return "their stored texts differ only in trailing blanks";
  return "their stored texts differ in letter case";
}

// Names that show the same text, which lie together in key order; then the
// names nothing uses.
void CheckNames(Checker& checker, const Snapshot& snapshot) {
  const std::vector<const NameRow*> sorted = InKeyOrder(snapshot);
  std::vector<std::vector<const NameRow*>> same;
  // The loop has no step of its own: i jumps to the end of each run. For keys A, B, B, C it visits
  // 0, 1 and 3, and the run from 1 to 3 becomes a group.
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t end = i + 1;
    const std::string key = SortKey(sorted[i]->shown);
    while (end < sorted.size() && SortKey(sorted[end]->shown) == key) ++end;
    // Names whose key is empty are not reported as sharing a text, however many there are.
    if (end - i > 1 && !key.empty()) {
      same.emplace_back(sorted.begin() + static_cast<std::ptrdiff_t>(i), sorted.begin() + static_cast<std::ptrdiff_t>(end));
    }
    i = end;
  }
  // Groups were found in key order; this puts them in order of their first member's number, which
  // is also the record the finding names.
  std::sort(same.begin(), same.end(), [](const auto& a, const auto& b) { return a.front()->number < b.front()->number; });
  for (const auto& rows : same) {
    std::string list;
    for (const NameRow* row : rows) list += (list.empty() ? "" : ", ") + NamedEntry(row->number, row->shown);
    checker.Add(Severity::kWarning, "same-text", kNames.name, rows.front()->number,
                "names " + list + " show the same text: " + StoredDifference(rows));
  }
  for (const NameRow& row : snapshot.names) {
    if (row.uses() == 0) {
      checker.Add(Severity::kNote, "unused", kNames.name, row.number,
                  NamedEntry(row.number, row.shown) + " is used by no record");
    }
  }
}

// The snapshot comes as a function so that it is taken only after the name count has proved
// usable. Both CheckDatabase overloads run the same checks and differ only in how they take it.
CheckReport CheckWith(const DatabaseFiles& files, const std::function<Snapshot()>& takeSnapshot) {
  CheckReport report;
  report.names = HeaderCount(files.names, kNames.name);
  report.individuals = HeaderCount(files.individuals, kIndividuals.name);
  report.marriages = HeaderCount(files.marriages, kMarriages.name);
  Checker checker(report);
  checker.Size(files.names, kNames, report.names);
  checker.UncountedNames(files.names, report.names);
  checker.Size(files.individuals, kIndividuals, report.individuals);
  checker.Size(files.marriages, kMarriages, report.marriages);
  // Size has already recorded the negative count as a fault, so the report returned here is not
  // empty.
  if (report.names < 0) return report;  // no name number can be told from a fault
  checker.Slots<IndividualRecord>(files.individuals, kIndividuals, IndividualLayout(), kIndividualNameSlots,
                                  report.individuals, report.names);
  checker.Slots<MarriageRecord>(files.marriages, kMarriages, MarriageLayout(), kMarriageNameSlots, report.marriages,
                                report.names);
  const Snapshot snapshot = takeSnapshot();
  CheckTree(checker, snapshot);
  CheckNames(checker, snapshot);
  return report;
}

}  // namespace

std::string SeverityWord(Severity severity) {
  return severity == Severity::kFault ? "fault" : severity == Severity::kWarning ? "warning" : "note";
}

CheckReport CheckDatabase(const DatabaseFiles& bytes, FileServices& files, const std::string& directory) {
  // Capturing by reference is enough, because CheckWith calls the function before it returns and
  // does not keep it.
  return CheckWith(bytes, [&] { return TakeSnapshot(bytes, files, directory); });
}

CheckReport CheckDatabase(const DatabaseFiles& bytes) {
  return CheckWith(bytes, [&] { return TakeSnapshot(bytes); });
}

std::string CheckSummary(const CheckReport& report) {
  // Faults alone decide the opening words: a report with warnings and notes but no faults still
  // begins with "Sound".
  std::string summary = report.faults == 0 ? "Sound: no faults" : Counted(report.faults, "fault");
  summary += ", " + Counted(report.warnings, "warning") + ", " + Counted(report.notes, "note") + "; " +
             Counted(report.names, "name") + ", " + Counted(report.individuals, "individual") + ", " +
             Counted(report.marriages, "marriage") + ".";
  return summary;
}

// Any format other than "json" gives the text form.
std::string FormatCheck(const CheckReport& report, const std::string& format) {
  if (format == "json") {
    // Made an array explicitly so that a report without findings prints [] and not null.
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const Finding& f : report.findings) {
      findings.push_back({{"severity", SeverityWord(f.severity)},
                          {"kind", f.kind},
                          {"file", f.file},
                          {"record", f.record},
                          {"detail", f.detail}});
    }
    const nlohmann::ordered_json whole = {
        {"findings", findings},
        {"summary",
         {{"faults", report.faults}, {"warnings", report.warnings}, {"notes", report.notes}, {"names", report.names},
          {"individuals", report.individuals}, {"marriages", report.marriages}}}};
    return whole.dump(2) + "\n";
  }
  std::string out;
  for (const Finding& f : report.findings) {
    std::string severity = SeverityWord(f.severity), kind = f.kind, file = f.file;
    // resize pads and also cuts. "warning" has 7 letters, so 9 leaves two blanks before the next
    // column.
    severity.resize(9, ' ');
    // Pads but does not cut, so a kind longer than 15 stays whole and pushes its line to the
    // right. "missing-records" fills the 15 exactly.
    kind.resize(std::max<std::size_t>(kind.size(), 15), ' ');
    // A file name longer than 11 characters would be cut here.
    file.resize(11, ' ');
    out += severity + kind + "  " + file + RightAligned(f.record, 6) + "  " + f.detail + "\n";
  }
  // However many links are wrong, one run mends them all: said once.
  const auto treeFault = [](const Finding& f) {
    // These words must match the kinds CheckTree passes to Add; one renamed there alone would no
    // longer bring up the closing line.
    return f.kind == "link-range" || f.kind == "root" || f.kind == "reached-twice" || f.kind == "order" ||
           f.kind == "unreached";
  };
  if (std::any_of(report.findings.begin(), report.findings.end(), treeFault)) out += kTreeRebuilt + std::string("\n");
  out += CheckSummary(report) + "\n";
  return out;
}


}  // namespace k4
