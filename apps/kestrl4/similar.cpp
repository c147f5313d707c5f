#include "similar.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "apply.h"
#include "cli.h"
#include "commands.h"
#include "csv.h"
#include "report_buffer.h"
#include "similar_groups.h"
#include "similar_rules.h"
#include "ordering/ordering.h"
#include "platform/cp437.h"
#include "tool_args.h"

namespace k4 {
namespace {

std::string Number(int n) { return "#" + std::to_string(n); }
std::string Uses(int n) { return std::to_string(n) + (n == 1 ? " use" : " uses"); }

// The merge rows of the groups, for apply; names the programs cannot merge
// by typing become comments.
std::string EditRows(const Snapshot& snapshot, const std::vector<SimilarGroup>& groups,
                     const MergePredictor& predict) {
  // A text that names one entry only is written as it is; any other by number.
  std::unordered_map<std::string, int> shown;
  for (const NameRow& row : snapshot.names) ++shown[row.capitalised];
  const auto field = [&](const NameRow& row) {
    return shown[row.capitalised] == 1 ? CsvField(Cp437ToUtf8(row.capitalised)) : Number(row.number);
  };
  const auto named = [](const NameRow& row) { return Number(row.number) + " " + Cp437ToUtf8(row.capitalised); };
  // What each merge would really do, asked all at once.
  std::vector<std::pair<std::int16_t, std::string>> tries;
  for (const SimilarGroup& group : groups) {
    for (std::size_t k = 1; k < group.names.size(); ++k) tries.emplace_back(group.names[k]->number, group.names.front()->capitalised);
  }
  const std::vector<std::int16_t> into = predict ? predict(tries) : std::vector<std::int16_t>();
  std::size_t next = 0;
  std::string out;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const NameRow& target = *groups[g].names.front();
    const std::string targetKey = SortKey(target.capitalised);
    out += "# group " + std::to_string(g + 1) + ": " + Uses(groups[g].movedUses) + " into " + named(target) + "\n";
    const bool typeable = target.capitalised.size() <= 16 &&
                          std::all_of(target.capitalised.begin(), target.capitalised.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 32; });
    for (std::size_t k = 1; k < groups[g].names.size(); ++k, ++next) {
      const NameRow& row = *groups[g].names[k];
      if (SortKey(row.capitalised) == targetKey) {
        out += "# " + named(row) + " differs in letter case only: typing the one over the other is a case "
               "correction, never a merge\n";
        continue;
      }
      if (!typeable) {
        out += "# " + named(row) + ": the target's text cannot be typed in the edit popup (at most 16 "
               "characters from the keyboard)\n";
        continue;
      }
      const int really = into.empty() ? target.number : into[next];
      if (really == 0) {
        out += "# " + named(row) + ": typing the target's text over it would not merge it\n";
      } else if (really != target.number) {
        const NameRow& nearest = snapshot.names[static_cast<std::size_t>(really - 1)];
        out += "# the programs merge " + named(row) + " into " + named(nearest) + ", the nearest of that spelling\n";
        out += "merge," + field(row) + "," + field(nearest) + "\n";
      } else {
        out += "merge," + field(row) + "," + field(target) + "\n";
      }
    }
  }
  return out;
}

}  // namespace

std::string SoundexCode(const std::string& key) {
  const std::uint32_t code = SoundexOf(key);
  if (code == 0) return "";
  return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
          static_cast<char>(code)};
}

bool WithinOneEdit(const std::string& a, const std::string& b) {
  const std::string& shorter = a.size() <= b.size() ? a : b;
  const std::string& longer = a.size() <= b.size() ? b : a;
  if (longer.size() - shorter.size() > 1) return false;
  std::size_t p = 0;
  while (p < shorter.size() && shorter[p] == longer[p]) ++p;
  if (p == shorter.size()) return true;  // equal, or one letter added at the end
  const std::size_t skip = shorter.size() == longer.size() ? 1 : 0;
  return std::equal(shorter.begin() + static_cast<std::ptrdiff_t>(p + skip), shorter.end(),
                    longer.begin() + static_cast<std::ptrdiff_t>(p + 1));
}

std::vector<SimilarGroup> FindSimilarNames(const Snapshot& snapshot, const IgnoredPairs& ignored) {
  SideThreads side;
  return FindSimilarNames(snapshot, ignored, side);
}

std::vector<SimilarGroup> FindSimilarNames(const Snapshot& snapshot, const IgnoredPairs& ignored, SideThreads& side) {
  return ignored.empty() ? GroupSimilarNames(snapshot, side) : GroupSimilarNamesApart(snapshot, ignored);
}

SimilarNamesAlongside::SimilarNamesAlongside(SnapshotParts& parts, SideThreads& side) : side_(side) {
  parts.alongside = [this](int present, const NameTexts& texts) {
    keys_ = std::make_unique<NameKeys>(static_cast<std::size_t>(present));
    // In more shares than threads, so that a thread held up holds up little.
    const std::size_t shares = side_.Count() == 1 ? 1 : 4 * side_.Count();
    std::vector<std::function<void()>> passes;
    for (std::size_t k = 0; k < shares; ++k) {
      const int first = static_cast<int>(static_cast<std::size_t>(present) * k / shares) + 1;
      const int last = static_cast<int>(static_cast<std::size_t>(present) * (k + 1) / shares);
      passes.push_back([this, &texts, first, last] {
        texts(first, last, [this](int number, std::string_view stored) {
          ReadNameKey(static_cast<std::size_t>(number - 1), stored, *keys_);
        });
      });
    }
    return passes;
  };
}

SimilarNamesAlongside::~SimilarNamesAlongside() = default;

std::vector<SimilarGroup> SimilarNamesAlongside::Groups(const Snapshot& snapshot) {
  if (!keys_ || keys_->keys.size() != snapshot.names.size()) {
    throw std::logic_error("similar names asked for before the snapshot was taken");
  }
  std::vector<SimilarGroup> groups = GroupSimilarNames(snapshot, *keys_, side_);
  keys_.reset();
  return groups;
}

std::string ResolveSnapshotName(const Snapshot& snapshot, const std::string& cp437, int& number) {
  if (cp437.size() > 1 && cp437[0] == '#') {
    int n = 0;
    const auto [end, error] = std::from_chars(cp437.data() + 1, cp437.data() + cp437.size(), n);
    if (error != std::errc() || end != cp437.data() + cp437.size()) return "'" + cp437 + "' is no name number";
    if (n < 1 || n > static_cast<int>(snapshot.names.size())) {
      return "there is no name " + cp437 + " (the names are #1 to #" + std::to_string(snapshot.names.size()) + ")";
    }
    number = n;
    return "";
  }
  std::vector<int> exact, sameKey;
  const std::string key = SortKey(cp437);
  for (const NameRow& row : snapshot.names) {
    if (row.capitalised == cp437) exact.push_back(row.number);
    if (SortKey(row.capitalised) == key) sameKey.push_back(row.number);
  }
  const std::vector<int>& found = exact.empty() ? sameKey : exact;
  if (found.size() == 1) {
    number = found.front();
    return "";
  }
  if (found.empty()) return "no name is '" + Cp437ToUtf8(cp437) + "'";
  std::string list;
  for (const int n : found) list += (list.empty() ? "" : ", ") + Number(n);
  return "'" + Cp437ToUtf8(cp437) + "' names " + std::to_string(found.size()) + " entries (" + list +
         "): give one by number";
}

namespace {

// The rows of the groups lie all over the table: they are asked for some
// rows ahead of their turn, from one list of them in report order.
class RowsAhead {
 public:
  RowsAhead(const std::vector<SimilarGroup>& groups, std::size_t first, std::size_t last) {
    for (std::size_t g = first; g < last; ++g) rows_.insert(rows_.end(), groups[g].names.begin(), groups[g].names.end());
    for (std::size_t k = 0; k < kAhead && k < rows_.size(); ++k) __builtin_prefetch(rows_[k]);
  }
  // Called once for each row written.
  void Next() {
    if (next_ + kAhead < rows_.size()) __builtin_prefetch(rows_[next_ + kAhead]);
    ++next_;
  }

 private:
  static constexpr std::size_t kAhead = 16;
  std::vector<const NameRow*> rows_;
  std::size_t next_ = 0;
};

// The rows of groups first..last-1, with the heading when first is the
// first group.
void CsvGroups(const std::vector<SimilarGroup>& groups, std::size_t first, std::size_t last, ReportBuffer& out) {
  if (first == 0) out.Done(Put(out.Room(100), "group,number,name,uses,target\r\n"));
  RowsAhead ahead(groups, first, last);
  for (std::size_t g = first; g < last; ++g) {
    const auto target = static_cast<unsigned long>(groups[g].names.front()->number);
    for (const NameRow* row : groups[g].names) {
      ahead.Next();
      const NameText text = CapitalisedText(*row);
      char* p = out.Room(4 * 20 + 2 + 2 * Utf8Room(text.size()) + 8);
      p = PutNumber(p, g + 1);
      *p++ = ',';
      p = PutNumber(p, static_cast<unsigned long>(row->number));
      *p++ = ',';
      p = PutCsvUtf8(p, text);
      *p++ = ',';
      p = PutNumber(p, static_cast<unsigned long>(row->uses()));
      *p++ = ',';
      p = PutNumber(p, target);
      p = Put(p, "\r\n");
      out.Done(p);
    }
  }
}

// Groups first..last-1, with the closing line when last is the end.
void TextGroups(const std::vector<SimilarGroup>& groups, std::size_t first, std::size_t last, ReportBuffer& out) {
  RowsAhead ahead(groups, first, last);
  for (std::size_t g = first; g < last; ++g) {
    const NameRow& target = *groups[g].names.front();
    const NameText targetText = CapitalisedText(target);
    char* p = out.Room(120 + Utf8Room(targetText.size()));
    p = Put(p, "Group ");
    p = PutNumber(p, g + 1);
    p = Put(p, ": ");
    p = PutNumber(p, static_cast<unsigned long>(groups[g].movedUses));
    p = Put(p, groups[g].movedUses == 1 ? " use" : " uses");
    p = Put(p, " would move into ");
    p = PutUtf8(p, targetText);
    p = Put(p, " (");
    p = PutNameNumber(p, static_cast<unsigned long>(target.number));
    p = Put(p, ")\n");
    out.Done(p);
    for (const NameRow* row : groups[g].names) {
      ahead.Next();
      p = out.Room(2 + 24 + 2 + Utf8Room(17) + 20 + 1);
      p = Put(p, "  ");
      p = PutNameNumber(p, static_cast<unsigned long>(row->number), 7);
      p = Put(p, "  ");
      p = PutUtf8Padded(p, CapitalisedText(*row), 17);
      p = PutNumber(p, static_cast<unsigned long>(row->uses()), 7);
      *p++ = '\n';
      out.Done(p);
    }
  }
  if (last != groups.size()) return;
  char* p = out.Room(60);
  p = PutNumber(p, groups.size());
  p = Put(p, groups.size() == 1 ? " group of similar names.\n" : " groups of similar names.\n");
  out.Done(p);
}

void FormatSimilarTo(ReportBuffer& out, const Snapshot& snapshot, const std::vector<SimilarGroup>& groups,
                     const std::string& format, const MergePredictor& predict, SideThreads& side) {
  if (format == "edits") {
    const std::string rows = EditRows(snapshot, groups, predict);
    out.Done(Put(out.Room(rows.size()), rows));
    return;
  }
  // The groups are shared out between the threads by their rows.
  const std::size_t parts = side.Count();
  std::size_t rows = 0;
  for (const SimilarGroup& group : groups) rows += group.names.size();
  std::vector<std::size_t> from(parts + 1, groups.size());  // share k: groups from[k]..from[k+1]-1
  from[0] = 0;
  for (std::size_t g = 0, k = 1, before = 0; g < groups.size() && k < parts; ++g) {
    before += groups[g].names.size();
    if (before * parts >= rows * k) from[k++] = g + 1;
  }
  const auto write = [&](std::size_t first, std::size_t last, ReportBuffer& to) {
    if (format == "csv") {
      CsvGroups(groups, first, last, to);
    } else {
      TextGroups(groups, first, last, to);
    }
  };
  WriteInShares(side, out, from, 200, write);  // room for a group of a few rows
}

}  // namespace

std::string FormatSimilar(const Snapshot& snapshot, const std::vector<SimilarGroup>& groups,
                          const std::string& format, const MergePredictor& predict) {
  std::size_t rows = 0;
  for (const SimilarGroup& group : groups) rows += group.names.size();
  ReportBuffer out(rows * 40 + groups.size() * 60 + 100);
  SideThreads side(HelpersWanted());
  FormatSimilarTo(out, snapshot, groups, format, predict, side);
  return out.Take();
}

namespace {

constexpr std::string_view kSimilarUsage =
    "Usage: kestrl4 similar DIR [--format text|csv|edits] [--ignore FILE]\n"
    "\n"
    "Finds groups of names in the database in the host directory DIR that are\n"
    "probably one name spelt differently: equal but for letter case; equal once\n"
    "blanks and punctuation are dropped; or, for names of four letters or more,\n"
    "the same Soundex code and at most one letter apart. Each group lists its\n"
    "names with number and uses, the most used first as the suggested target;\n"
    "the groups that would move the most uses come first. Writes nothing.\n"
    "\n"
    "Options:\n"
    "  --format F     text (the default), csv (group,number,name,uses,target) or\n"
    "                 edits (merge rows for 'kestrl4 apply', with # comments)\n"
    "  --variant V    a or b: with --format edits, the program whose browser the\n"
    "                 rows are made for (default a)\n"
    "  --ignore FILE  pairs marked as different names, one a line in the form of\n"
    "                 the edits rows (merge,NAME,OTHER) or as NAME,OTHER; such a\n"
    "                 pair is never proposed\n"
    "  --help         show this help\n";

constexpr OptionSpec kSimilarOptions[] = {{"format", true}, {"ignore", true}, {"variant", true}, {"help", false}};

IgnoredPairs ReadIgnoredPairs(const Snapshot& snapshot, const std::string& path) {
  const std::string text = ReadTextFile(path);
  std::vector<CsvProblem> problems;
  const std::vector<CsvRow> rows = ParseCsv(text, problems);
  IgnoredPairs pairs;
  const auto fail = [&](int line, const std::string& message) {
    throw ProgramEnd(2, path + " line " + std::to_string(line) + ": " + message);
  };
  if (!problems.empty()) fail(problems.front().line, problems.front().message);
  for (const CsvRow& row : rows) {
    if (row.fields.size() != 2 && row.fields.size() != 3) fail(row.line, "a pair is NAME,OTHER or ACTION,NAME,OTHER");
    int numbers[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const std::string& field = row.fields[row.fields.size() - 2 + static_cast<std::size_t>(k)];
      const auto cp437 = Utf8ToCp437(field);
      if (!cp437) fail(row.line, "'" + field + "' holds a character that code page 437 lacks");
      const std::string problem = ResolveSnapshotName(snapshot, *cp437, numbers[k]);
      if (!problem.empty()) fail(row.line, problem);
    }
    pairs.insert({std::min(numbers[0], numbers[1]), std::max(numbers[0], numbers[1])});
  }
  return pairs;
}

}  // namespace

int RunSimilarCommand(std::span<const std::string> arguments, std::ostream& out) {
  const ParsedArguments parsed = ParseArguments("similar", arguments, kSimilarOptions);
  if (parsed.has("help")) {
    out << kSimilarUsage;
    return 0;
  }
  const std::string directory = OneDirectory("similar", parsed);
  const std::string format = ChoiceOption(parsed, "format", {"text", "csv", "edits"});
  const ProgramChoice program = ChoiceOption(parsed, "variant", {"a", "b"}) == "a" ? ProgramChoice::kA
                                                                                   : ProgramChoice::kB;
  SideThreads side(HelpersWanted());  // started now, to be ready once the files are read
  auto files = MakeHostFileServices();
  // The edits are checked against the programs run on a copy of the
  // files; the other reports need no more than the snapshot, which the
  // passes then read straight from the files.
  SnapshotParts parts = {.capitalised = false, .treeOrder = false};
  const std::string dosDirectory = DatabaseDirectory(directory);
  // Without pairs marked apart, the names' keys are read from the files
  // beside the snapshot's passes.
  std::optional<SimilarNamesAlongside> alongside;
  if (parsed.options.count("ignore") == 0) alongside.emplace(parts, side);
  DatabaseFiles db;
  Snapshot snapshot;
  if (format == "edits") {
    db = ReadDatabaseFiles(*files, dosDirectory);
    snapshot = TakeSnapshot(db, parts, side);
  } else {
    snapshot = ReadSnapshot(*files, dosDirectory, parts, side);
  }
  // The text and CSV reports make the capitalised texts of the names they
  // show as they write them (a third of the names on a large database);
  // the pairs marked apart and the edits look at every name's.
  const auto ignoreFile = parsed.options.find("ignore");
  if (ignoreFile != parsed.options.end() || format == "edits") CapitaliseNames(snapshot);
  IgnoredPairs ignored;
  if (const auto found = ignoreFile; found != parsed.options.end()) {
    ignored = ReadIgnoredPairs(snapshot, found->second);
  }
  MergePredictor predict;
  if (format == "edits") {
    if (snapshot.namesPresent < snapshot.nameCount) {
      throw UnreadableDatabase("NAME2.DAT ends before the last name its header counts; 'kestrl4 check' tells more");
    }
    // The program's census and first sort, on a copy in memory.
    predict = [&](const std::vector<std::pair<std::int16_t, std::string>>& tries) {
      const auto trial = TrialFiles(std::move(db), kTrialDirectory);
      return PredictMerges(*trial, kTrialDirectory, program, tries);
    };
  }
  const std::vector<SimilarGroup> groups =
      alongside ? alongside->Groups(snapshot) : FindSimilarNames(snapshot, ignored, side);
  ReportBuffer report(out);
  FormatSimilarTo(report, snapshot, groups, format, predict, side);
  report.Finish();
  return 0;
}

}  // namespace k4
