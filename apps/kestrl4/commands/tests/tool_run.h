// The fixture of the tests that run the real tool on a database: a demo
// database of 120 names in a folder of its own, and a shell command run
// with its standard output and error kept.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sample/demo.h"
#include "testkit/testkit.h"

namespace k4 {

// The folders in dir, by name.
inline std::vector<std::filesystem::path> Folders(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> folders;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_directory()) folders.push_back(entry.path());
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

class ToolRun : public testing::Test {
 protected:
  void SetUp() override {
    db_ = std::filesystem::path(temp_.path()) / "db";
    DemoOptions options;
    options.names = 120;
    options.individuals = 100;
    options.marriages = 40;
    WriteDemoDatabase(MakeDemoDatabase(options), db_.string());
  }
  // Runs the shell command with no standard input, its standard output
  // and error kept in out_ and err_: its exit status, or -1 when it did not
  // exit.
  int Capture(const std::string& command) {
    const std::filesystem::path out = std::filesystem::path(temp_.path()) / "out",
                                err = std::filesystem::path(temp_.path()) / "err";
    const std::string line = command + " >" + out.string() + " 2>" + err.string() + " </dev/null";
    const int status = std::system(line.c_str());
    const testkit::Bytes o = testkit::ReadHostFile(out.string()), e = testkit::ReadHostFile(err.string());
    out_.assign(o.begin(), o.end());
    err_.assign(e.begin(), e.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  testkit::TempDir temp_;
  std::filesystem::path db_;
  std::string out_, err_;
};

}  // namespace k4
