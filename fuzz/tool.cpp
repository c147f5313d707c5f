// The command line of the companion tool: each command run in process, as
// main runs it, with fuzzed arguments on a small sound database in a host
// directory of its own. A command ends with status 0, 1 or 2 (a refusal
// with a message), never on an exception of its own (main's internal error,
// status 70). The commands that only read (list, check, similar) change no
// file there, nor does a command refused with status 2.
//
// Input: byte 1 chooses the command (modulo their number); then the
// arguments, separated by NUL bytes, up to the first byte 1; what follows
// it is the file "f" (an edits, ignore or names file). In an argument, "@D"
// stands for the database directory, "@F" for the file and "@B" for a
// backup folder of the database. An argument that could reach outside the
// sandbox (a "/", "\", ":" or "..") is not tried, nor a demo with a number
// of four digits or more (it only takes long).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commands/commands.h"
#include "sample/demo.h"
#include "platform/fatal.h"

namespace {

namespace fs = std::filesystem;

struct NamedCommand {
  std::string_view name;
  bool readOnly;
};
const NamedCommand kCommands[] = {
    {"list", true},     {"check", true},    {"similar", true}, {"apply", false},
    {"backup", false},  {"restore", false}, {"demo", false},   {"uses", true},
};

[[noreturn]] void Fail(std::string_view command, const std::string& what) {
  std::fprintf(stderr, "kestrl4 %.*s: %s\n", static_cast<int>(command.size()), command.data(), what.c_str());
  std::abort();
}

struct Entry {
  bool folder = false;
  std::string bytes;
  bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

// Everything under a directory: each folder, and each file with its bytes;
// but the lock file a writer leaves empty behind it, which holds no data.
Tree Snapshot(const fs::path& dir) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const bool emptyLock = entry.path().filename() == "KESTRL4.LCK" && entry.is_regular_file() &&
                           fs::file_size(entry.path()) == 0;
    if (emptyLock) continue;
    Entry& e = tree[fs::relative(entry.path(), dir).string()];
    e.folder = entry.is_directory();
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    e.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return tree;
}

// The sandbox: a fresh directory holding the database "db" with a backup
// folder "db/bk", and the file "f"; put back as it was before each input.
class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "kestrl4-fuzz-tool-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("sandbox", "no temporary directory");
    root_ = pattern;
    k4::DemoOptions options;
    options.names = 24;
    options.individuals = 20;
    options.marriages = 8;
    const k4::DemoDatabase db = k4::MakeDemoDatabase(options);
    k4::WriteDemoDatabase(db, (root_ / "db").string());
    k4::WriteDemoDatabase(db, (root_ / "db" / "bk").string());
    database_ = Snapshot(root_ / "db");
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const { return root_; }

  // The database as made, the file as the input gives it, nothing else.
  void Reset(const std::string& file) {
    for (const auto& entry : fs::directory_iterator(root_)) {
      if (entry.path().filename() != "db") fs::remove_all(entry.path());
    }
    std::ofstream(root_ / "f", std::ios::binary) << file;
    if (Database() == database_) return;
    fs::remove_all(root_ / "db");
    for (const auto& [path, entry] : database_) {
      const fs::path at = root_ / "db" / path;
      if (entry.folder) {
        fs::create_directories(at);
      } else {
        fs::create_directories(at.parent_path());
        std::ofstream(at, std::ios::binary) << entry.bytes;
      }
    }
  }
  Tree Database() const { return Snapshot(root_ / "db"); }

 private:
  fs::path root_;
  Tree database_;
};

bool Safe(const std::string& argument) {
  return argument.find_first_of("/\\:") == std::string::npos && argument.find("..") == std::string::npos &&
         (argument.empty() || argument[0] != '~');
}

void Substitute(std::string& argument, const std::string& mark, const std::string& by) {
  for (std::size_t at = 0; (at = argument.find(mark, at)) != std::string::npos; at += by.size()) {
    argument.replace(at, mark.size(), by);
  }
}

bool LongDemo(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments) {
    int digits = 0;
    for (const char c : a) {
      digits = c >= '0' && c <= '9' ? digits + 1 : 0;
      if (digits >= 4) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  const NamedCommand& command = kCommands[data[0] % std::size(kCommands)];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t fileAt = rest.find('\x01');
  const std::string argumentText = rest.substr(0, fileAt);
  const std::string file = fileAt == std::string::npos ? "" : rest.substr(fileAt + 1);
  std::vector<std::string> arguments;
  if (!argumentText.empty()) {
    std::istringstream split(argumentText);
    for (std::string a; std::getline(split, a, '\0');) {
      Substitute(a, "@D", "db");
      Substitute(a, "@F", "f");
      Substitute(a, "@B", "bk");
      if (!Safe(a)) return -1;
      arguments.push_back(a);
    }
  }
  if (command.name == "demo" && LongDemo(arguments)) return -1;

  static Sandbox sandbox;
  sandbox.Reset(file);
  const Tree before = sandbox.Database();
  const fs::path home = fs::current_path();
  fs::current_path(sandbox.root());
  int status = 0;
  std::string message;
  std::ostringstream out;
  try {
    status = k4::RunCommand(command.name, arguments, out);
  } catch (const k4::ProgramEnd& end) {
    status = end.status();
    message = end.what();
    if (message.empty()) Fail(command.name, "status " + std::to_string(status) + " without a message");
  } catch (const std::exception& error) {
    fs::current_path(home);
    Fail(command.name, std::string("internal error: ") + error.what());
  }
  fs::current_path(home);

  if (status < 0 || status > 2) Fail(command.name, "status " + std::to_string(status));
  if ((command.readOnly || status == 2) && sandbox.Database() != before) {
    Fail(command.name, "the database changed (status " + std::to_string(status) + ": " + message + ")");
  }
  return 0;
}
