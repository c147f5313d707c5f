// kestrl4 apply against the programs themselves: the same edits made once
// by the tool and once by KESTRL4A or KESTRL4B through its browser (keys
// chosen by reading the screen, as a user would) must leave the same bytes
// in every file; and an edits file with a bad line changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <regex>

#include "kestrl4/apply.h"
#include "sample/demo.h"
#include "driver/program.h"
#include "platform/fatal.h"
#include "platform/input.h"
#include "platform/memory_console.h"
#include "platform/memory_files.h"
#include "kestrl4/name_index.h"
#include "kestrl4/similar.h"
#include "variant_a.h"
#include "variant_b.h"

namespace k4 {
namespace {

const std::string kDir = "C:\\TVR\\DATA\\";
constexpr char kHighlight = 0x4E;

// One edit as the user makes it in the browser: find the highlighted name
// showing `text` (passing over the first `occurrence` names that show it),
// then Enter and type `typed` then Enter, or Ctrl-F10.
struct BrowserEdit {
  std::string text;
  bool remove = false;
  std::string typed;
  int occurrence = 0;
};

// A keyboard that reads the screen to decide its next key: F1 at the backup
// warning, arrows until the wanted name is highlighted, the edit, and Esc
// after the last one.
class UserAtKeyboard : public Keyboard {
 public:
  UserAtKeyboard(const VideoAdapter& video, std::vector<BrowserEdit> edits)
      : video_(video), edits_(std::move(edits)) {
    pending_.push_back(keys::kF1);
  }
  int PollKey() override {
    if (pending_.empty()) Decide();
    if (pending_.empty()) return 0;
    const int key = pending_.front();
    pending_.pop_front();
    return key;
  }
  void WaitForInput() override {
    if (pending_.empty() && done_) throw std::logic_error("the program waits for a key after Esc");
  }
  bool done() const { return done_; }

 private:
  // The highlighted cell on the browser page: its place and its text.
  std::string Highlighted(int& row, int& col) const {
    for (row = 1; row <= 20; ++row) {
      const std::string attrs = video_.RowAttrs(0, row);
      const std::size_t start = attrs.find(kHighlight);
      if (start == std::string::npos) continue;
      std::size_t end = start;
      while (end < attrs.size() && attrs[end] == kHighlight) ++end;
      col = static_cast<int>(start);
      return video_.RowText(0, row).substr(start, end - start);
    }
    throw std::logic_error("no highlighted name on the browser page");
  }

  void Decide() {
    if (done_) return;
    if (next_ == edits_.size()) {
      pending_.push_back(keys::kEsc);
      done_ = true;
      return;
    }
    int row = 0, col = 0;
    const std::string cell = Highlighted(row, col);
    const BrowserEdit& edit = edits_[next_];
    static const std::regex count("^[ -][0-9]+ $");
    const bool showsText = cell.rfind(edit.text, 0) == 0 && std::regex_match(cell.substr(edit.text.size()), count);
    // A Down that does not move (the last name of a page) leaves the name
    // passed over highlighted: it is neither passed again nor edited.
    if (showsText && homed_ && passed_ < edit.occurrence && where_ != Where(row, col)) {
      ++passed_;
      where_ = Where(row, col);
    } else if (showsText && homed_ && passed_ == edit.occurrence && where_ != Where(row, col)) {
      if (edit.remove) {
        pending_.push_back(keys::kCtrlF10);
      } else {
        pending_.push_back(keys::kEnter);
        for (const char c : edit.typed) pending_.push_back(static_cast<unsigned char>(c));
        pending_.push_back(keys::kEnter);
      }
      ++next_;
      homed_ = false;
      passed_ = 0;
      where_.clear();
      return;
    }
    // From the first name: down the columns, then on to the next page.
    if (!homed_) {
      homed_ = true;
      last_.clear();
      pending_.push_back(keys::kHome);
      return;
    }
    const std::string where = Where(row, col);
    const bool stuck = where == last_;
    last_ = where;
    if (stuck && lastKey_ == keys::kPgDn) throw std::logic_error("the browser never shows " + edit.text);
    lastKey_ = stuck ? keys::kPgDn : keys::kDown;
    pending_.push_back(lastKey_);
  }

  // A place on the browser's pages: the cell and the page's first row.
  std::string Where(int row, int col) const {
    return std::to_string(row) + "," + std::to_string(col) + video_.RowText(0, 1);
  }

  const VideoAdapter& video_;
  std::vector<BrowserEdit> edits_;
  int passed_ = 0;     // names showing the text passed over so far
  std::string where_;  // the place of the last one passed over
  std::size_t next_ = 0;
  std::deque<int> pending_;
  bool done_ = false, homed_ = false;
  std::string last_;
  int lastKey_ = 0;
};

std::unique_ptr<MemoryFileServices> DemoFiles(const DemoOptions& options) {
  const DemoDatabase db = MakeDemoDatabase(options);
  auto files = MakeMemoryFileServices();
  files->SetFile(kDir + "NAME2.DAT", db.name2);
  files->SetFile(kDir + "INDIV2.DAT", db.indiv2);
  files->SetFile(kDir + "MARR2.DAT", db.marr2);
  return files;
}

// The program's run with the edits made in its browser.
void RunInBrowser(MemoryFileServices& files, ProgramChoice program, const std::vector<BrowserEdit>& edits) {
  TestConsole console;
  UserAtKeyboard keyboard(console.video, edits);
  Machine machine{files, console.video, keyboard, console.mouse, console.speaker, kDir};
  Kestrl4aVariant a;
  Kestrl4bVariant b;
  ProgramVariant& variant = program == ProgramChoice::kA ? static_cast<ProgramVariant&>(a) : b;
  try {
    RunProgram(machine, variant);
  } catch (const ProgramEnd& end) {
    ASSERT_EQ(end.status(), 0) << end.what();
  }
  EXPECT_TRUE(keyboard.done());
}

Snapshot SnapshotOf(MemoryFileServices& files) { return TakeSnapshot(ReadDatabaseFiles(files, kDir)); }

// similar's trial of its edit rows, on copies of the files.
EditsTrial TrialOn(const MemoryFileServices& files, ProgramChoice program) {
  EditsTrial trial;
  trial.positions = [&files, program] {
    MemoryFileServices copy = files;
    return FirstSortPositions(copy, kDir, program);
  };
  trial.predict = [&files, program](const auto& first, const auto& tries) {
    MemoryFileServices copy = files;
    return PredictMerges(copy, kDir, program, first, tries);
  };
  return trial;
}

// A mixed list of edits for a database: the merge rows that similar
// proposes, renames (one of them edited again under its new text), a case
// correction, deletes and an empty text; each both as the tool's request and
// as the browser edit. Names the browser shows more than once are left out.
struct EditPlan {
  std::vector<EditRequest> requests;
  std::vector<BrowserEdit> browser;
};
EditPlan PlanEdits(MemoryFileServices& files, ProgramChoice program, std::uint64_t seed) {
  const Snapshot snapshot = SnapshotOf(files);
  std::map<std::string, int> shown;
  for (const NameRow& row : snapshot.names) ++shown[row.shown];
  const auto unique = [&](const NameRow& row) { return shown[row.shown] == 1; };
  EditPlan plan;
  int line = 0;
  const auto add = [&](EditAction action, const std::string& name, const std::string& text, bool byNumber,
                       int number) {
    EditRequest request;
    request.line = ++line;
    request.action = action;
    request.name = byNumber ? "#" + std::to_string(number) : name;
    if (action == EditAction::kEdit) request.newText = text;
    if (action == EditAction::kMerge) request.target = text;
    plan.requests.push_back(request);
    plan.browser.push_back({name, action == EditAction::kDelete, text});
  };
  // similar's merge rows, with the targets the program really merges into.
  // Every merge row is written as a comment for review: these are taken as
  // a user who accepts them all would, by removing the "# ".
  const EditsTrial trial = TrialOn(files, program);
  const std::string commented = FormatSimilar(snapshot, FindSimilarNames(snapshot), "edits", &trial);
  std::string rows;
  for (std::size_t at = 0; (at = commented.find("# merge,", at)) != std::string::npos; ++at) {
    rows += commented.substr(at + 2, commented.find('\n', at) - at - 1);
  }
  NameIndex index(static_cast<int>(snapshot.names.size()));
  for (const NameRow& row : snapshot.names) index.Set(row.number, row.shown);
  std::vector<CsvProblem> problems;
  int merges = 0;
  std::vector<const NameRow*> mergedAway;  // entries left with their text and no uses
  for (const EditRequest& row : ParseEdits(rows, problems)) {
    const int number = index.Find(row.name).number, target = index.Find(row.target).number;
    if (number == 0 || target == 0) continue;
    const NameRow& from = snapshot.names[static_cast<std::size_t>(number - 1)];
    // A target of a text shown twice is the one left once the merges of
    // that text, which the next test makes, are made: left out here.
    if (!unique(from) || !unique(snapshot.names[static_cast<std::size_t>(target - 1)]) || ++merges > 8) continue;
    const std::string typed = snapshot.names[static_cast<std::size_t>(target - 1)].shown;
    add(EditAction::kMerge, from.shown, row.target, merges % 2 == 0, number);
    plan.browser.back().typed = typed;
    mergedAway.push_back(&from);
  }
  EXPECT_TRUE(problems.empty());
  EXPECT_GE(merges, 2) << "the sample database should hold names worth merging";
  // Others on names chosen at random among those shown once and not touched yet.
  std::mt19937_64 random(seed);
  std::set<std::string> touched;
  for (const BrowserEdit& e : plan.browser) touched.insert(e.text);
  const auto pick = [&]() -> const NameRow& {
    for (;;) {
      const NameRow& row = snapshot.names[random() % snapshot.names.size()];
      if (unique(row) && touched.insert(row.shown).second && !row.shown.empty()) return row;
    }
  };
  const NameRow& renamed = pick();
  add(EditAction::kEdit, renamed.shown, "Zz Renamed", false, renamed.number);
  add(EditAction::kEdit, "Zz Renamed", "Aa Again", false, renamed.number);  // found under its new text
  const NameRow& upper = pick();
  std::string capitals = SortKey(upper.shown);
  add(EditAction::kEdit, upper.shown, capitals, true, upper.number);
  const NameRow& gone = pick();
  add(EditAction::kDelete, gone.shown, "", false, gone.number);
  const NameRow& empty = pick();
  add(EditAction::kEdit, empty.shown, "", false, empty.number);
  const NameRow& moved = pick();
  add(EditAction::kEdit, moved.shown, std::string("M") + static_cast<char>(0x81) + "ller", false, moved.number);
  // A merge into an entry merged away before (its text is still there, with
  // no uses), the delete of another such entry, a rename and then a merge
  // under the new text, and the merge of a name no record uses. Each merge
  // is into the name next to it in the table, which the neighbour scan
  // reaches past nothing that an earlier rename left out of order.
  MemoryFileServices copy = files;
  const std::vector<int> position = FirstSortPositions(copy, kDir, program);
  std::map<int, const NameRow*> atPosition;
  for (const NameRow& row : snapshot.names) atPosition[position[static_cast<std::size_t>(row.number)]] = &row;
  const auto neighbourOf = [&](const NameRow& row) -> const NameRow* {
    for (const int step : {-1, 1}) {
      const auto next = atPosition.find(position[static_cast<std::size_t>(row.number)] + step);
      if (next == atPosition.end()) continue;
      const NameRow& near = *next->second;
      if (unique(near) && !near.shown.empty() && touched.insert(near.shown).second) return &near;
    }
    return nullptr;
  };
  int extraMerges = 0;
  if (mergedAway.size() >= 2) {
    if (const NameRow* into = neighbourOf(*mergedAway[0])) {
      add(EditAction::kMerge, into->shown, mergedAway[0]->shown, false, into->number);
      ++extraMerges;
    }
    add(EditAction::kDelete, mergedAway[1]->shown, "", false, mergedAway[1]->number);
  }
  // The name renamed is one with a name just before it; the unused one any.
  for (const bool unused : {false, true}) {
    for (const NameRow& row : snapshot.names) {
      if ((row.uses() == 0) != unused || !unique(row) || row.shown.empty() || touched.count(row.shown) != 0) continue;
      const NameRow* into = neighbourOf(row);
      if (into == nullptr) continue;
      const bool before = position[static_cast<std::size_t>(into->number)] < position[static_cast<std::size_t>(row.number)];
      if (!unused && !before) {
        touched.erase(into->shown);  // still free for another
        continue;
      }
      touched.insert(row.shown);
      if (unused) {
        add(EditAction::kMerge, row.shown, into->shown, true, row.number);
      } else {
        // Renamed to a text past every other, the scan runs back to the name before it.
        add(EditAction::kEdit, row.shown, "\xFE\xFE Moved", false, row.number);
        add(EditAction::kMerge, "\xFE\xFE Moved", into->shown, false, row.number);
      }
      ++extraMerges;
      break;
    }
  }
  EXPECT_GE(extraMerges, 3);
  const NameRow& gone2 = pick();
  add(EditAction::kDelete, gone2.shown, "", true, gone2.number);
  return plan;
}

// A sample database of the given size, for the tool and the program alike.
DemoOptions Sample(int names, int individuals, int marriages, int seed) {
  DemoOptions options;
  options.names = names;
  options.individuals = individuals;
  options.marriages = marriages;
  options.seed = static_cast<std::uint64_t>(seed);
  return options;
}

// Every file, by name and bytes: NAME2.OLD after KESTRL4A, no work file or
// sort file after KESTRL4B.
void ExpectSameFiles(const MemoryFileServices& byTool, const MemoryFileServices& byProgram) {
  ASSERT_EQ(byTool.files().size(), byProgram.files().size());
  for (const auto& [name, bytes] : byProgram.files()) {
    const auto mine = byTool.GetFile(name);
    ASSERT_TRUE(mine.has_value()) << name;
    EXPECT_TRUE(*mine == bytes) << name << " differs";
  }
}

class ApplyMatchesTheProgram : public testing::TestWithParam<std::tuple<ProgramChoice, int>> {};

TEST_P(ApplyMatchesTheProgram, SameBytesInEveryFile) {
  const auto [program, seed] = GetParam();
  const DemoOptions options = Sample(260, 220, 90, seed);
  auto byTool = DemoFiles(options);
  auto byProgram = DemoFiles(options);
  const EditPlan plan = PlanEdits(*byTool, program, options.seed);

  const EditsRun run = RunEdits(*byTool, kDir, program, plan.requests, true, nullptr);
  for (const CsvProblem& p : run.problems) ADD_FAILURE() << "line " << p.line << ": " << p.message;
  ASSERT_EQ(run.reports.size(), plan.requests.size());
  RunInBrowser(*byProgram, program, plan.browser);

  ExpectSameFiles(*byTool, *byProgram);
  // The edits did something: the outcomes the plan asked for.
  int merges = 0, deletes = 0, renames = 0, cases = 0;
  for (const EditReport& r : run.reports) {
    merges += r.outcome == EditOutcome::kMerge;
    deletes += r.outcome == EditOutcome::kDelete;
    renames += r.outcome == EditOutcome::kRenameInPlace;
    cases += r.outcome == EditOutcome::kCaseCorrection;
  }
  EXPECT_GE(merges, 4);
  EXPECT_EQ(deletes, 3);
  EXPECT_GE(renames, 2);
  EXPECT_EQ(cases, 1);
  EXPECT_EQ(run.reports.back().outcome, EditOutcome::kDelete);
}

// Names that show the same text, merged by apply in two edits, against the
// program given the same two edits in its browser: a text no name has, then
// the target's text, for every such row similar makes, the nearest first.
TEST_P(ApplyMatchesTheProgram, MergesOfNamesThatShowOneTextInTwoEdits) {
  const auto [program, seed] = GetParam();
  const DemoOptions options = Sample(400, 300, 120, seed);
  auto byTool = DemoFiles(options);
  auto byProgram = DemoFiles(options);
  const Snapshot snapshot = SnapshotOf(*byTool);
  const EditsTrial trial = TrialOn(*byTool, program);
  const std::string rows = FormatSimilar(snapshot, FindSimilarNames(snapshot), "edits", &trial);
  std::string active;
  for (std::size_t at = 0; (at = rows.find("\nmerge,", at)) != std::string::npos; ++at) {
    active += rows.substr(at + 1, rows.find('\n', at + 1) - at);
  }
  std::vector<CsvProblem> problems;
  const std::vector<EditRequest> edits = ParseEdits(active, problems);
  ASSERT_TRUE(problems.empty());
  ASSERT_GE(edits.size(), 3u) << "the sample database should hold names stored more than once";

  const EditsRun run = RunEdits(*byTool, kDir, program, edits, true, nullptr);
  for (const CsvProblem& p : run.problems) ADD_FAILURE() << "line " << p.line << ": " << p.message;
  ASSERT_EQ(run.reports.size(), 2 * edits.size());

  // The same two edits in the browser, each name found by its text and,
  // among the names that show it, by its place in the table.
  MemoryFileServices copy = *byProgram;
  const std::vector<int> position = FirstSortPositions(copy, kDir, program);
  std::map<int, std::string> shownNow;
  for (const NameRow& row : snapshot.names) shownNow[row.number] = row.shown;
  std::vector<BrowserEdit> browser;
  for (const EditReport& r : run.reports) {
    ASSERT_NE(r.step, 0);
    const std::string text = shownNow[r.number];
    int before = 0;
    for (const auto& [number, shown] : shownNow) {
      before += shown == text && position[static_cast<std::size_t>(number)] < position[static_cast<std::size_t>(r.number)];
    }
    if (r.step == 1) {
      EXPECT_EQ(r.outcome, EditOutcome::kRenameInPlace);
      EXPECT_TRUE(r.newText.front() == '!' || r.newText.front() == '~' || r.newText.front() == '\xFE') << r.newText;
      EXPECT_EQ(std::count_if(shownNow.begin(), shownNow.end(),
                              [&](const auto& named) { return SortKey(named.second) == SortKey(r.newText); }),
                0)
          << "the leftover text " << r.newText << " is a name's already";
    } else {
      EXPECT_EQ(r.outcome, EditOutcome::kMerge);
    }
    browser.push_back({text, false, r.newText, before});
    if (r.step == 1) shownNow[r.number] = r.newText;  // the merge leaves the entry its text
  }
  RunInBrowser(*byProgram, program, browser);
  ExpectSameFiles(*byTool, *byProgram);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ApplyMatchesTheProgram,
                         testing::Combine(testing::Values(ProgramChoice::kA, ProgramChoice::kB),
                                          testing::Values(1, 2, 3)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == ProgramChoice::kA ? "KESTRL4A" : "KESTRL4B") +
                                  "_seed" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace k4
