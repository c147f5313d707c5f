// Damaged headers through the companion tool's commands that read a
// database, each run in process as main runs it, on the database in a host
// directory: list, check, similar and apply --dry-run with a one-line file
// of edits. (backup and restore copy the files without reading them.) Each must report on the counts the rules read from the headers,
// or refuse with exit status 2 and a message that names the file it cannot
// take; none may end on an exception of its own (main's internal error,
// status 70), and none may change a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "damaged_run.h"
#include "header_damage.h"
#include "platform/fatal.h"
#include "testkit/testkit.h"

namespace k4::damaged {
namespace {

namespace fs = std::filesystem;

struct CommandRun {
  bool internalError = false;  // an exception that is no ProgramEnd
  int status = 0;
  std::string out, message;
};

CommandRun RunInProcess(std::string_view command, const std::vector<std::string>& arguments) {
  CommandRun run;
  std::ostringstream out;
  try {
    run.status = RunCommand(command, arguments, out);
  } catch (const ProgramEnd& end) {
    run.status = end.status();
    run.message = end.what();
  } catch (const std::exception& error) {
    run.internalError = true;
    run.message = error.what();
  }
  run.out = out.str();
  return run;
}

// What the rules read from the headers of a database whose files all hold
// a whole header.
struct Counts {
  bool readable = true;  // every count fits 16 bits
  int names = 0, individuals = 0, marriages = 0;
  int namesHeld = 0;     // whole name records after the header
  Outcome outcome() const { return Outcome{"", names, individuals, marriages}; }
};
Counts CountsOf(const DatabaseFiles& db) {
  Counts c;
  int* counts[] = {&c.names, &c.individuals, &c.marriages};
  for (int f = 0; f < 3; ++f) {
    const ByteString& bytes = db.*kFiles[f].bytes;
    const std::int64_t count = RuleRecordCount(std::span(bytes).first(kHeaderLength));
    c.readable = c.readable && FitsSixteenBits(count);
    *counts[f] = static_cast<int>(count);
  }
  c.namesHeld = static_cast<int>(db.names.size() / kNameRecordLength) - 1;
  return c;
}

// The number and the uses of each row of list's CSV (the fixture's names
// need no quotes).
std::vector<std::pair<int, int>> CsvRows(const std::string& csv) {
  std::vector<std::pair<int, int>> rows;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    if (fields.size() < 4) {
      rows.emplace_back(-1, -1);
      continue;
    }
    rows.emplace_back(std::stoi(fields[0]), std::stoi(fields[3]));
  }
  return rows;
}

// The last line of check's text report: whether it begins "Sound", and the
// three counts after its semicolon (a count of -1000000 where none is read).
struct CheckSummary {
  bool sound = false;
  int names = -1000000, individuals = -1000000, marriages = -1000000;
};
CheckSummary SummaryOf(const std::string& report) {
  CheckSummary summary;
  const std::size_t start = report.rfind('\n', report.size() >= 2 ? report.size() - 2 : 0);
  const std::string last = report.substr(start == std::string::npos ? 0 : start + 1);
  summary.sound = last.rfind("Sound", 0) == 0;
  const std::size_t counts = last.rfind("; ");
  if (counts != std::string::npos) {
    std::istringstream in(last.substr(counts + 2));
    std::string word;
    in >> summary.names >> word >> summary.individuals >> word >> summary.marriages;
  }
  return summary;
}

class ToolSweep {
 public:
  ToolSweep() : dir_(fs::path(temp_.path()) / "db"), edits_(fs::path(temp_.path()) / "edits.csv") {
    fs::create_directory(dir_);
    std::ofstream(edits_) << "delete,#1,\n";
  }

  // Runs every command on db; damagedFile is the file whose damage may
  // make a command refuse the database ("" when none may).
  void Check(const DatabaseFiles& db, const std::string& damagedFile, const std::string& what) {
    Put(db);
    const Counts counts = CountsOf(db);
    const std::string dir = dir_.string();
    // A refusal: status 2 and a message naming `file`.
    const auto refused = [&](const CommandRun& run, const std::string& file) {
      EXPECT_EQ(run.status, 2) << run.message;
      EXPECT_NE(run.message.find(file), std::string::npos) << "the refusal does not name " << file << ": "
                                                           << run.message;
    };
    const bool namesLoad = counts.names >= 0 && counts.names <= counts.namesHeld;
    // ... and none is held past the count, which the programs refuse.
    const bool namesWhole = namesLoad && counts.namesHeld == counts.names;
    {
      SCOPED_TRACE(what + ", kestrl4 list");
      const CommandRun run = Checked("list", {dir, "--format", "csv"});
      if (!counts.readable) {
        refused(run, damagedFile);
      } else if (!namesLoad && run.status != 0) {
        refused(run, "NAME2.DAT");
      } else {
        // Names 1 to N, each with the uses the census must count.
        EXPECT_EQ(run.status, 0) << run.message;
        const ExpectedNames expected = ExpectedCensus(db, counts.outcome());
        std::vector<std::pair<int, int>> wanted;
        for (int k = 1; k <= counts.names; ++k) wanted.emplace_back(k, expected.uses[static_cast<std::size_t>(k)]);
        std::vector<std::pair<int, int>> rows = CsvRows(run.out);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, wanted) << run.out;
      }
    }
    {
      SCOPED_TRACE(what + ", kestrl4 check");
      const CommandRun run = Checked("check", {dir});
      if (!counts.readable) {
        refused(run, damagedFile);
      } else if (run.status != 0 && run.status != 1) {
        ADD_FAILURE() << "status " << run.status << ": " << run.message;
      } else {
        // The summary, the last line: "Sound: no faults, ...; N names, I
        // individuals, M marriages." or "F faults, ...; ...".
        const CheckSummary summary = SummaryOf(run.out);
        EXPECT_EQ(summary.names, counts.names) << run.out;
        EXPECT_EQ(summary.individuals, counts.individuals) << run.out;
        EXPECT_EQ(summary.marriages, counts.marriages) << run.out;
        EXPECT_EQ(run.status, summary.sound ? 0 : 1) << run.out;
        if (!namesWhole) {
          EXPECT_EQ(run.status, 1) << "no fault for a name file that the programs cannot load or refuse";
        }
      }
    }
    {
      SCOPED_TRACE(what + ", kestrl4 similar");
      const CommandRun run = Checked("similar", {dir});
      if (!counts.readable) {
        refused(run, damagedFile);
      } else if (counts.names < 0 && run.status != 0) {
        refused(run, "NAME2.DAT");
      } else {
        EXPECT_EQ(run.status, 0) << run.message;
      }
    }
    {
      SCOPED_TRACE(what + ", kestrl4 uses");
      const CommandRun run = Checked("uses", {dir, "#1", "--limit", "2"});
      if (!counts.readable) {
        refused(run, damagedFile);
      } else if (!namesLoad && run.status != 0) {
        refused(run, "NAME2.DAT");
      } else if (counts.names < 1) {
        EXPECT_EQ(run.status, 2) << run.message;  // there is no name #1
      } else {
        EXPECT_EQ(run.status, 0) << run.message;
      }
    }
    {
      SCOPED_TRACE(what + ", kestrl4 apply --dry-run");
      const CommandRun run = Checked("apply", {dir, edits_.string(), "--dry-run"});
      if (!counts.readable) {
        refused(run, damagedFile);
      } else if (!namesWhole) {
        refused(run, "NAME2.DAT");
      } else if (counts.names == 0) {
        refused(run, edits_.string());  // there is no name #1 to delete
      } else {
        EXPECT_EQ(run.status, 0) << run.message;
        EXPECT_EQ(run.out.rfind("Dry run as KESTRL4A", 0), 0u) << run.out;
      }
    }
    EXPECT_EQ(Listing(), Expected(db)) << what << ": a command changed the database directory";
  }

 private:
  CommandRun Checked(std::string_view command, const std::vector<std::string>& arguments) {
    CommandRun run = RunInProcess(command, arguments);
    EXPECT_FALSE(run.internalError) << "internal error: " << run.message;
    return run;
  }

  // Writes the files that differ from those the last case left.
  void Put(const DatabaseFiles& db) {
    const ByteString* now[] = {&db.names, &db.individuals, &db.marriages};
    for (int f = 0; f < 3; ++f) {
      if (written_[f] == *now[f]) continue;
      testkit::WriteHostFile((dir_ / kFiles[f].name).string(), *now[f]);
      written_[f] = *now[f];
    }
  }
  std::map<std::string, ByteString> Listing() const {
    std::map<std::string, ByteString> files;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      files[entry.path().filename().string()] =
          entry.is_regular_file() ? testkit::ReadHostFile(entry.path().string()) : ByteString{};
    }
    return files;
  }
  static std::map<std::string, ByteString> Expected(const DatabaseFiles& db) {
    return {{"NAME2.DAT", db.names}, {"INDIV2.DAT", db.individuals}, {"MARR2.DAT", db.marriages}};
  }

  testkit::TempDir temp_;
  fs::path dir_, edits_;
  ByteString written_[3];
};

class ToolOnEveryHeaderByte : public testing::TestWithParam<HeaderPart> {};

// Every byte of each header set to every value.
TEST_P(ToolOnEveryHeaderByte, SetToEveryValue) {
  const HeaderPart& part = GetParam();
  ToolSweep sweep;
  const int cases = SweepEveryValue(part, SmallDatabase(), [&](const DatabaseFiles& db, int offset, int value) {
    sweep.Check(db, part.countField() ? part.file->name : "", part.Describe(offset, value));
  });
  if (!HasFailure()) {
    EXPECT_EQ(cases, static_cast<int>(part.offsets().size()) * 256);
  }
}
INSTANTIATE_TEST_SUITE_P(DamagedTool, ToolOnEveryHeaderByte, testing::ValuesIn(kHeaderParts), HeaderPartName);

// Whole count fields in each header.
TEST(DamagedTool, WholeCountFields) {
  ToolSweep sweep;
  for (const CountField& field : CountFields()) {
    for (const FileOf& file : kFiles) {
      DatabaseFiles db = SmallDatabase();
      PutCountField(db, file, field);
      sweep.Check(db, file.name, std::string(file.name) + " counting \"" + field.text + "\"");
    }
  }
}

}  // namespace
}  // namespace k4::damaged
