// Damaged databases through the whole of KESTRL4A and KESTRL4B: backup
// warning, census, browser left at once with Esc, the closing sequence. A
// run must end as the screenless rebuild of the same store does (whose
// result is checked in full by damaged_run): with the same files, or with an
// error of status 1 that names the damaged file and leaves the files as they
// were. The browser must wait for the Esc only when there are names, and
// show each with the uses the headers' counts give it. Never may a run wait
// for a key it was not given. Each file cut at every length, every header
// byte set to every value, whole count fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "damaged_run.h"
#include "header_damage.h"
#include "driver/program.h"
#include "platform/fatal.h"
#include "platform/input.h"
#include "platform/memory_console.h"
#include "testkit/testkit.h"
#include "variant_a.h"
#include "variant_b.h"

namespace k4::damaged {
namespace {

// Four names, three individuals, two marriages.
DatabaseFiles Database() {
  testkit::DatabaseSpec description;
  description.names = {"WALKER", "baker", "Walker", "o'hara"};
  description.individuals = {{.slots = {{1, 1}, {3, 2}}}, {.slots = {{24, 4}}, .status = 'D'}, {.slots = {{9, 3}, {10, 3}}}};
  description.marriages = {{.slots = {{1, 2}, {5, 4}}}, {.slots = {{2, 7}}}};
  const testkit::DatabaseBytes bytes = testkit::BuildDatabaseBytes(description);
  return DatabaseFiles{bytes.names, bytes.individuals, bytes.marriages};
}

struct ProgramResult {
  bool waitedForKey = false;  // the script ran out: the program wanted more
  int status = -1;
  std::string message;
  std::size_t keysLeft = 0;  // 0 when the browser took the Esc, 1 when it never waited
  // Column 1 of the page shown when the Esc was read (the fixtures have at
  // most 20 names), each cell's trailing blanks dropped, empty cells left out.
  std::vector<std::string> browserCells;
  std::map<std::string, ByteString> files;
};

// The script's keyboard, looking at the screen as the browser reads Esc.
class KeyboardAtEsc : public Keyboard {
 public:
  KeyboardAtEsc(ScriptedKeyboard& script, const VideoAdapter& video, std::vector<std::string>& cells)
      : script_(script), video_(video), cells_(cells) {}
  int PollKey() override {
    const int key = script_.PollKey();
    if (key == keys::kEsc) {
      for (int row = 1; row <= 20; ++row) {
        std::string cell = video_.RowText(video_.visiblePage(), row).substr(0, 20);
        cell.erase(cell.find_last_not_of(' ') + 1);
        if (!cell.empty()) cells_.push_back(cell);
      }
    }
    return key;
  }
  void WaitForInput() override { script_.WaitForInput(); }

 private:
  ScriptedKeyboard& script_;
  const VideoAdapter& video_;
  std::vector<std::string>& cells_;
};

ProgramResult RunWholeProgram(const DatabaseFiles& db, Store store) {
  const auto files = MakeMemoryFileServices();
  PutDatabase(*files, db);
  TestConsole console;
  console.keyboard.Key(keys::kF1).Key(keys::kEsc);
  std::unique_ptr<ProgramVariant> variant;
  if (store == Store::kMemory) {
    variant = std::make_unique<Kestrl4aVariant>();
  } else {
    variant = std::make_unique<Kestrl4bVariant>();
  }
  ProgramResult result;
  KeyboardAtEsc keyboard(console.keyboard, console.video, result.browserCells);
  Machine machine{*files, console.video, keyboard, console.mouse, console.speaker, kDir};
  try {
    RunProgram(machine, *variant);
  } catch (const ProgramEnd& end) {
    result.status = end.status();
    result.message = end.what();
  } catch (const ScriptExhausted&) {
    result.waitedForKey = true;
  }
  result.keysLeft = console.keyboard.remaining();
  result.files = files->files();
  return result;
}

std::map<std::string, ByteString> RebuiltFiles(const DatabaseFiles& db, Store store, RunResult& result) {
  const auto files = MakeMemoryFileServices();
  PutDatabase(*files, db);
  result = RunRebuild(*files, store);
  return files->files();
}

// What a run that ended early must leave: the files as they were, but for
// a work file begun by KESTRL4B before the error.
void CheckUnchanged(const ProgramResult& run, const DatabaseFiles& db, Store store) {
  const auto fresh = MakeMemoryFileServices();
  PutDatabase(*fresh, db);
  auto left = run.files;
  if (store == Store::kWorkFile) left.erase(MemoryFileServices::Key(kDir + "NAME2.NEW"));
  EXPECT_EQ(left, fresh->files());
}

// The sort key of the rules: a to z as capitals, bytes compared unsigned,
// a beginning before the longer text (std::string's own order).
std::string KeyOf(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The browser waits for a key only when there is a name to show, and then
// shows every name (there are fewer than 21) in key order, each with the
// uses the census must count: the text, a blank or a minus sign, the digits.
void CheckBrowser(const ProgramResult& run, const DatabaseFiles& db, const Outcome& predicted) {
  EXPECT_EQ(run.keysLeft, predicted.names >= 1 ? 0u : 1u)
      << (predicted.names >= 1 ? "the browser never waited for Esc" : "the browser waited with no names");
  const ExpectedNames expected = ExpectedCensus(db, predicted);
  std::vector<std::pair<std::string, std::string>> cells;  // key, cell
  for (int k = 1; k <= predicted.names; ++k) {
    const int uses = expected.uses[static_cast<std::size_t>(k)];
    const std::string& text = expected.texts[static_cast<std::size_t>(k)];
    cells.emplace_back(KeyOf(text), text + (uses < 0 ? "-" : " ") + std::to_string(uses < 0 ? -uses : uses));
  }
  // Names of one key may come in either order.
  std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ASSERT_EQ(run.browserCells.size(), cells.size());
  std::vector<std::string> shown = run.browserCells, wanted;
  for (const auto& cell : cells) wanted.push_back(cell.second);
  std::sort(shown.begin(), shown.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(shown, wanted);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    bool found = false;
    for (std::size_t j = i; j < cells.size() && cells[j].first == cells[i].first; ++j) {
      found = found || run.browserCells[i] == cells[j].second;
    }
    EXPECT_TRUE(found) << "row " << i + 1 << " shows \"" << run.browserCells[i] << "\", not a name of key "
                       << cells[i].first;
  }
}

void CheckProgram(const DatabaseFiles& db, const char* damagedFile, const std::string& what) {
  for (const Store store : {Store::kMemory, Store::kWorkFile}) {
    SCOPED_TRACE(what + ", " + StoreName(store));
    RunResult rebuild;
    const auto rebuilt = RebuiltFiles(db, store, rebuild);
    ASSERT_TRUE(rebuild.faults.empty()) << Describe(store, rebuild);
    const ProgramResult run = RunWholeProgram(db, store);
    ASSERT_FALSE(run.waitedForKey);
    if (rebuild.ended) {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.message.find(damagedFile), std::string::npos) << run.message;
      EXPECT_EQ(run.message, rebuild.message);
      CheckUnchanged(run, db, store);
    } else {
      EXPECT_EQ(run.status, 0) << run.message;
      EXPECT_EQ(run.files, rebuilt);
      CheckBrowser(run, db, PredictOutcome(db, store));
    }
  }
}

TEST(DamagedProgram, EachFileCutAtEveryLength) {
  const DatabaseFiles whole = Database();
  for (const auto& file : kFiles) {
    for (std::size_t length = 0; length <= (whole.*file.bytes).size(); ++length) {
      DatabaseFiles db = whole;
      (db.*file.bytes).resize(length);
      CheckProgram(db, file.name, std::string(file.name) + " cut to " + std::to_string(length));
      if (HasFatalFailure()) return;
    }
  }
}

// The rebuilds the header sweep compares with, one for each store and set
// of counts. A header byte changes nothing else, so finished runs on the
// same counts leave the same files but for the header that NAME2.DAT keeps
// and NAME2.OLD, which is the old name file whole.
class RebuildsByCount {
 public:
  // The files a finished run of the store must leave on db.
  std::map<std::string, ByteString> For(const DatabaseFiles& db, Store store, const Outcome& predicted) {
    const auto key = std::tuple(store, predicted.names, predicted.individuals, predicted.marriages);
    auto found = done_.find(key);
    if (found == done_.end()) {
      RunResult rebuild;
      found = done_.emplace(key, RebuiltFiles(db, store, rebuild)).first;
      EXPECT_TRUE(rebuild.faults.empty()) << Describe(store, rebuild);
    }
    std::map<std::string, ByteString> files = found->second;
    ByteString& names = files[MemoryFileServices::Key(kDir + "NAME2.DAT")];
    std::copy_n(db.names.begin(), kHeaderLength, names.begin());
    if (store == Store::kMemory) files[MemoryFileServices::Key(kDir + "NAME2.OLD")] = db.names;
    files[MemoryFileServices::Key(kDir + "INDIV2.DAT")] = db.individuals;
    files[MemoryFileServices::Key(kDir + "MARR2.DAT")] = db.marriages;
    return files;
  }
  std::size_t size() const { return done_.size(); }

 private:
  std::map<std::tuple<Store, int, int, int>, std::map<std::string, ByteString>> done_;
};

// Every byte of each header set to every value, through both whole
// programs: the counts the rules read, then the browser left with Esc (or
// not entered, with no names) and the closing sequence; or, where the rules
// end the run, the screenless rebuild's error with the files untouched.
class EveryHeaderByte : public testing::TestWithParam<HeaderPart> {};

TEST_P(EveryHeaderByte, SetToEveryValue) {
  const HeaderPart& part = GetParam();
  RebuildsByCount rebuilds;
  const int cases = SweepEveryValue(part, Database(), [&](const DatabaseFiles& db, int offset, int value) {
    for (const Store store : {Store::kMemory, Store::kWorkFile}) {
      SCOPED_TRACE(part.Describe(offset, value) + ", " + StoreName(store));
      const Outcome predicted = PredictOutcome(db, store);
      const ProgramResult run = RunWholeProgram(db, store);
      if (run.waitedForKey) {
        ADD_FAILURE() << "the program waited for a key it was not given";
      } else if (!predicted.endsOn.empty()) {
        EXPECT_TRUE(part.countField()) << "a byte outside the count ended the run: " << run.message;
        RunResult rebuild;
        RebuiltFiles(db, store, rebuild);
        EXPECT_TRUE(rebuild.faults.empty()) << Describe(store, rebuild);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.message.find(predicted.endsOn), std::string::npos) << run.message;
        EXPECT_EQ(run.message, rebuild.message);
        CheckUnchanged(run, db, store);
      } else {
        EXPECT_EQ(run.status, 0) << run.message;
        EXPECT_EQ(run.files, rebuilds.For(db, store, predicted));
        CheckBrowser(run, db, predicted);
      }
    }
  });
  if (!HasFailure()) {
    EXPECT_EQ(cases, static_cast<int>(part.offsets().size()) * 256);  // each through both stores
  }
}
INSTANTIATE_TEST_SUITE_P(DamagedProgram, EveryHeaderByte, testing::ValuesIn(kHeaderParts), HeaderPartName);

// Whole count fields in each header through both programs.
TEST(DamagedProgram, WholeCountFields) {
  for (const CountField& field : CountFields()) {
    for (const auto& file : kFiles) {
      DatabaseFiles db = Database();
      PutCountField(db, file, field);
      CheckProgram(db, file.name, std::string(file.name) + " counting \"" + field.text + "\"");
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace k4::damaged
