// kestrl4 apply against the programs themselves: the same edits made once
// by the tool and once by KESTRL4A or KESTRL4B through its browser (keys
// chosen by reading the screen, as a user would) must leave the same bytes
// in every file; and an edits file with a bad line changes nothing.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <regex>

#include "apply.h"
#include "demo.h"
#include "driver/program.h"
#include "platform/fatal.h"
#include "platform/input.h"
#include "platform/memory_console.h"
#include "platform/memory_files.h"
#include "name_index.h"
#include "similar.h"
#include "variant_a.h"
#include "variant_b.h"

namespace k4 {
namespace {

const std::string kDir = "C:\\TVR\\DATA\\";
constexpr char kHighlight = 0x4E;

// One edit as the user makes it in the browser: find the highlighted name
// showing `text`, then Enter and type `typed` then Enter, or Ctrl-F10.
struct BrowserEdit {
  std::string text;
  bool remove = false;
  std::string typed;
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
    if (cell.rfind(edit.text, 0) == 0 && std::regex_match(cell.substr(edit.text.size()), count)) {
      if (edit.remove) {
        pending_.push_back(keys::kCtrlF10);
      } else {
        pending_.push_back(keys::kEnter);
        for (const char c : edit.typed) pending_.push_back(static_cast<unsigned char>(c));
        pending_.push_back(keys::kEnter);
      }
      ++next_;
      homed_ = false;
      return;
    }
    // From the first name: down the columns, then on to the next page.
    if (!homed_) {
      homed_ = true;
      last_.clear();
      pending_.push_back(keys::kHome);
      return;
    }
    const std::string where = std::to_string(row) + "," + std::to_string(col) + video_.RowText(0, 1);
    const bool stuck = where == last_;
    last_ = where;
    if (stuck && lastKey_ == keys::kPgDn) throw std::logic_error("the browser never shows " + edit.text);
    lastKey_ = stuck ? keys::kPgDn : keys::kDown;
    pending_.push_back(lastKey_);
  }

  const VideoAdapter& video_;
  std::vector<BrowserEdit> edits_;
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
  const std::string commented = FormatSimilar(snapshot, FindSimilarNames(snapshot), "edits",
                                              [&](const auto& tries) { return PredictMerges(files, kDir, program, tries); });
  std::string rows;
  for (std::size_t at = 0; (at = commented.find("# merge,", at)) != std::string::npos; ++at) {
    rows += commented.substr(at + 2, commented.find('\n', at) - at - 1);
  }
  NameIndex index(static_cast<int>(snapshot.names.size()));
  for (const NameRow& row : snapshot.names) index.Set(row.number, row.shown);
  std::vector<CsvProblem> problems;
  int merges = 0;
  for (const EditRequest& row : ParseEdits(rows, problems)) {
    const int number = index.Find(row.name).number, target = index.Find(row.target).number;
    if (number == 0 || target == 0) continue;
    const NameRow& from = snapshot.names[static_cast<std::size_t>(number - 1)];
    if (!unique(from) || ++merges > 8) continue;
    const std::string typed = snapshot.names[static_cast<std::size_t>(target - 1)].shown;
    add(EditAction::kMerge, from.shown, row.target, merges % 2 == 0, number);
    plan.browser.back().typed = typed;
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
  const NameRow& gone2 = pick();
  add(EditAction::kDelete, gone2.shown, "", true, gone2.number);
  return plan;
}

class ApplyMatchesTheProgram : public testing::TestWithParam<std::tuple<ProgramChoice, int>> {};

TEST_P(ApplyMatchesTheProgram, SameBytesInEveryFile) {
  const auto [program, seed] = GetParam();
  DemoOptions options;
  options.names = 260;
  options.individuals = 220;
  options.marriages = 90;
  options.seed = static_cast<std::uint64_t>(seed);
  auto byTool = DemoFiles(options);
  auto byProgram = DemoFiles(options);
  const EditPlan plan = PlanEdits(*byTool, program, options.seed);

  const EditsRun run = RunEdits(*byTool, kDir, program, plan.requests, true, nullptr);
  for (const CsvProblem& p : run.problems) ADD_FAILURE() << "line " << p.line << ": " << p.message;
  ASSERT_EQ(run.reports.size(), plan.requests.size());
  RunInBrowser(*byProgram, program, plan.browser);

  // Every file, by name and bytes: NAME2.OLD after KESTRL4A, no work file
  // or sort file after KESTRL4B.
  ASSERT_EQ(byTool->files().size(), byProgram->files().size());
  for (const auto& [name, bytes] : byProgram->files()) {
    const auto mine = byTool->GetFile(name);
    ASSERT_TRUE(mine.has_value()) << name;
    EXPECT_TRUE(*mine == bytes) << name << " differs";
  }
  // The edits did something: the outcomes the plan asked for.
  int merges = 0, deletes = 0, renames = 0, cases = 0;
  for (const EditReport& r : run.reports) {
    merges += r.outcome == EditOutcome::kMerge;
    deletes += r.outcome == EditOutcome::kDelete;
    renames += r.outcome == EditOutcome::kRenameInPlace;
    cases += r.outcome == EditOutcome::kCaseCorrection;
  }
  EXPECT_GE(merges, 2);
  EXPECT_EQ(deletes, 2);
  EXPECT_GE(renames, 2);
  EXPECT_EQ(cases, 1);
  EXPECT_EQ(run.reports.back().outcome, EditOutcome::kDelete);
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
