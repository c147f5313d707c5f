// The review of a database on the console in memory, for the tests of its
// screens: keys and mouse events scripted before it runs, the rows it
// leaves read back.
#pragma once

#include <gtest/gtest.h>

#include "platform/memory_console.h"
#include "platform/memory_files.h"
#include "review/screen.h"
#include "review_fixture.h"

namespace k4::reviewtest {

using keys::kCtrlC;

inline std::vector<std::string> Rows(const VideoAdapter& video) {
  std::vector<std::string> rows;
  for (int row = 1; row <= video.rows(); ++row) {
    std::string text = video.RowText(video.visiblePage(), row);
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

// A trial of the edits as the finishing screen is shown it: a dry run of one
// merge, and `names` names all in use before it, `usedAfter` after it.
inline ReviewTrial TrialOf(int names, int usedAfter) {
  ReviewTrial trial;
  trial.dryRun = "Dry run as KESTRL4A: nothing is written.\nline 3: a merge\n";
  trial.namesBefore = trial.namesAfter = names;
  trial.usedBefore = names;
  trial.usedAfter = usedAfter;
  return trial;
}

// The review of a database on the console in memory; the keys are scripted
// before Run.
struct ReviewOnConsole {
  explicit ReviewOnConsole(DatabaseFiles database = reviewtest::SmallDatabase(), int rows = kScreenRows,
                           int columns = kScreenCols)
      : console(rows, columns),
        files(std::move(database)),
        snapshot(TakeSnapshot(files)),
        review(snapshot, FindSimilarNames(snapshot), {}),
        uses(files, snapshot),
        disk(MakeMemoryFileServices()),
        machine(console.MachineFor(*disk)),
        ctx{review, uses, "/data as KESTRL4A", 0, "", nullptr, nullptr} {
    ctx.saved = [this](int g) { saved.push_back(g); };
    ctx.trial = [this] {
      ++trials;
      return TrialOf(7, 6);
    };
  }
  ScriptedKeyboard& keys() { return console.keyboard; }
  ReviewEnd Run() { return RunReviewScreen(machine, ctx); }
  // Runs until the script is used up, the screen then as it was left.
  std::vector<std::string> RunOut() {
    EXPECT_THROW(Run(), ScriptExhausted);
    return Rows(console.video);
  }
  bool Shows(const std::string& text) const {
    for (const std::string& row : Rows(console.video)) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The pointer moved to a cell, from where the driver puts it at first
  // (column 41, row 13): 8 mickeys to a column, 16 to a row.
  void ClickAt(int row, int col) {
    keys().Motion((col - pointerCol) * 8, (row - pointerRow) * 16).Buttons(true, false).Buttons(false, false).Idle();
    pointerRow = row;
    pointerCol = col;
  }
  int pointerRow = 13, pointerCol = 41;

  TestConsole console;
  DatabaseFiles files;
  Snapshot snapshot;
  Review review;
  NameUseIndex uses;
  std::unique_ptr<MemoryFileServices> disk;
  Machine machine;
  ReviewScreenContext ctx;
  std::vector<int> saved;
  int trials = 0;
};

}  // namespace k4::reviewtest
