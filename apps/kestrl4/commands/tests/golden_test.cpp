// Every report in every format on small sample databases, against golden
// files read by eye once. A change of a report shows as a diff of its file;
// KESTRL4_UPDATE_GOLDEN=1 writes the files anew, to be read again before
// they are committed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/commands.h"
#include "sample/demo.h"
#include "testkit/testkit.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A database with one fault of each part of the structure, and names of the
// data worth a warning or a note.
testkit::DatabaseSpec DamagedDatabase() {
  testkit::DatabaseSpec db;
  db.names = {{"CARR", 3, 5}, {"ABLE", 0, 0}, {"BAKER", 2, 9}, {"DAVIS", 0, 0}, {"Evans", 4, 0}, {"EVANS", 0, 0}};
  db.individuals = {{.slots = {{1, 1}, {2, 2}, {3, 3}}}, {.slots = {{1, 4}}, .status = 'D'},
                    {.slots = {{24, 5}, {3, -4}}}, {.slots = {{2, 6}}}};
  db.marriages = {{.slots = {{5, 5}, {1, 7}}}};
  db.individualFile.extra = {1, 2, 3};
  return db;
}

struct Report {
  const char* file;                    // the golden file's name
  const char* database;                // demo or damaged
  const char* command;
  std::vector<std::string> options;
};

class Golden : public testing::Test {
 protected:
  void SetUp() override {
    demo_ = fs::path(temp_.path()) / "demo";
    damaged_ = fs::path(temp_.path()) / "damaged";
    DemoOptions options;
    options.names = 90;
    options.individuals = 70;
    options.marriages = 30;
    options.seed = 11;
    WriteDemoDatabase(MakeDemoDatabase(options), demo_.string());
    fs::create_directory(damaged_);
    testkit::WriteDatabase(DamagedDatabase(), damaged_.string());
  }
  testkit::TempDir temp_;
  fs::path demo_, damaged_;
};

TEST_F(Golden, EveryReportInEveryFormat) {
  const Report reports[] = {
      {"list.txt", "demo", "list", {}},
      {"list-number.csv", "demo", "list", {"--format", "csv", "--order", "number"}},
      {"list-count.json", "demo", "list", {"--format", "json", "--order", "count"}},
      {"check.txt", "demo", "check", {}},
      {"check.json", "demo", "check", {"--format", "json"}},
      {"check-damaged.txt", "damaged", "check", {}},
      {"check-damaged.json", "damaged", "check", {"--format", "json"}},
      {"similar.txt", "demo", "similar", {}},
      {"similar.csv", "demo", "similar", {"--format", "csv"}},
      {"similar-a.edits", "demo", "similar", {"--format", "edits"}},
      {"similar-b.edits", "demo", "similar", {"--format", "edits", "--variant", "b"}},
  };
  const fs::path golden = KESTRL4_GOLDEN_DIR;
  const bool update = std::getenv("KESTRL4_UPDATE_GOLDEN") != nullptr;
  for (const Report& report : reports) {
    std::vector<std::string> arguments = {(std::string(report.database) == "demo" ? demo_ : damaged_).string()};
    arguments.insert(arguments.end(), report.options.begin(), report.options.end());
    std::ostringstream out;
    RunCommand(report.command, arguments, out);
    if (update) {
      std::ofstream(golden / report.file, std::ios::binary) << out.str();
      continue;
    }
    EXPECT_EQ(out.str(), ReadFile(golden / report.file)) << report.file;
  }
}

}  // namespace
}  // namespace k4
