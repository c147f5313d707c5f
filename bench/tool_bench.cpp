// kestrl4 list, check and similar on the largest database (32767 names,
// individuals and marriages, seed 7, from the sample generator), each run as
// a user runs it: the real kestrl4 binary started as a process, its report
// sent to /dev/null, timed from the start of the process to its end. The
// floor is reading NAME2.DAT, INDIV2.DAT and MARR2.DAT once, whole, in this
// process. Each is the median of 7 runs, the four taken in turn after one
// round that is not counted (it brings the binary and the files into the
// page cache).
//
// Prints the medians, "list/floor R", "check/floor R" and "similar/floor
// R", and whether each command keeps within the bar of 100 ms; then the
// times of apply --dry-run and apply of an edits file of 10,000 rows
// (merges, renames and deletes), each within a bar of 2 s.
// "kestrl4-tool-bench TASK ROUNDS" runs one task (floor, list, check or
// similar) that many times and only that, for a profiler, and prints its
// median, mean and least time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sample/demo.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;
constexpr double kBarSeconds = 0.100;
const char* const kTasks[] = {"floor", "list", "check", "similar"};
constexpr int kTaskCount = 4;

// Starts the binary with a command and its arguments, output to `out`, and
// waits for it. Exit status 1 is a report's findings (check); anything else
// but 0 is a failure.
void RunTool(std::vector<std::string> arguments, const std::string& out = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string tool = KESTRL4_TOOL;
  std::vector<char*> argv = {tool.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string command = arguments.empty() ? "" : arguments[0];
  const std::string dir = arguments.size() > 1 ? arguments[1] : "";
  pid_t pid = 0;
  const int started = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) throw std::runtime_error("cannot start " + tool + ": " + std::strerror(started));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    throw std::runtime_error(std::string("kestrl4 ") + command + " " + dir + " failed (status " +
                             std::to_string(status) + ")");
  }
}
void RunCommand(const char* command, const std::string& dir) { RunTool({command, dir}); }

// Reads the three files once, whole; the number of bytes read.
std::size_t ReadFiles(const std::string& dir, std::vector<char>& buffer) {
  std::size_t total = 0;
  for (const char* file : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
    const std::string path = (fs::path(dir) / file).string();
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    for (;;) {
      const ssize_t got = read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        close(fd);
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
      }
      if (got == 0) break;
      total += static_cast<std::size_t>(got);
    }
    close(fd);
  }
  return total;
}

double Median(std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  const std::size_t n = seconds.size();
  return n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
}

class Bench {
 public:
  explicit Bench(std::string dir) : dir_(std::move(dir)), buffer_(1 << 20) {}

  // One run of task t; its time in seconds.
  double Time(int t) {
    const auto start = Clock::now();
    if (t == 0) {
      if (ReadFiles(dir_, buffer_) == 0) throw std::runtime_error("the database files are empty");
    } else {
      RunCommand(kTasks[t], dir_);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

 private:
  std::string dir_;
  std::vector<char> buffer_;
};

void RunOne(Bench& bench, const std::string& task, int rounds) {
  const auto chosen = std::find(std::begin(kTasks), std::end(kTasks), task);
  if (chosen == std::end(kTasks)) throw std::runtime_error("no task " + task + " (floor, list, check, similar)");
  std::vector<double> seconds;
  for (int round = 0; round < rounds; ++round) seconds.push_back(bench.Time(static_cast<int>(chosen - kTasks)));
  double total = 0;
  for (const double s : seconds) total += s;
  std::printf("%s: median %.3f ms, mean %.3f ms, least %.3f ms over %d rounds\n", task.c_str(),
              Median(seconds) * 1e3, total / rounds * 1e3, *std::min_element(seconds.begin(), seconds.end()) * 1e3,
              rounds);
}

void RunAll(Bench& bench) {
  for (int t = 0; t < kTaskCount; ++t) bench.Time(t);
  std::vector<double> seconds[kTaskCount];
  for (int run = 0; run < kRuns; ++run) {
    for (int t = 0; t < kTaskCount; ++t) seconds[t].push_back(bench.Time(t));
  }
  double median[kTaskCount];
  for (int t = 0; t < kTaskCount; ++t) median[t] = Median(seconds[t]);
  std::printf("median of %d runs:\n", kRuns);
  for (int t = 0; t < kTaskCount; ++t) std::printf("  %-8s %8.3f ms\n", kTasks[t], median[t] * 1e3);
  for (int t = 1; t < kTaskCount; ++t) std::printf("%s/floor %.1f\n", kTasks[t], median[t] / median[0]);
  std::string bar = "bar of 100 ms:";
  for (int t = 1; t < kTaskCount; ++t) {
    bar += std::string(t > 1 ? "," : "") + " " + kTasks[t] + (median[t] <= kBarSeconds ? " within" : " over");
  }
  std::printf("%s\n", bar.c_str());
}

// An edits file of kRows rows made from the database as a user might: every
// merge similar suggests, the comments among them taken too, then renames
// and deletes of other names by number.
constexpr int kRows = 10000;
void MakeEditsFile(const std::string& dir, const std::string& path) {
  const std::string suggested = path + ".similar";
  RunTool({"similar", dir, "--format", "edits"}, suggested);
  std::ifstream in(suggested);
  std::ofstream out(path);
  std::string line;
  int rows = 0;
  while (std::getline(in, line) && rows < kRows) {
    if (line.rfind("# merge,", 0) == 0) line.erase(0, 2);
    if (line.rfind("merge,", 0) != 0) continue;
    out << line << '\n';
    ++rows;
  }
  for (int n = 1; rows < kRows; ++n, ++rows) {
    if (n % 2 == 0) out << "edit,#" << n << ",Zq Renamed " << n << '\n';
    else out << "delete,#" << n << ",\n";
  }
  fs::remove(suggested);
}

// apply --dry-run and apply of that file, each on a fresh copy of the
// database, the median of three.
void RunApply(const std::string& dir) {
  const std::string edits = dir + "-edits.csv", copy = dir + "-copy";
  MakeEditsFile(dir, edits);
  const auto timed = [&](std::vector<std::string> arguments) {
    fs::remove_all(copy);
    fs::create_directory(copy);
    for (const char* file : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) fs::copy_file(fs::path(dir) / file, fs::path(copy) / file);
    const auto start = Clock::now();
    RunTool(std::move(arguments));
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> dry, made;
  for (int run = 0; run < 3; ++run) {
    dry.push_back(timed({"apply", copy, edits, "--dry-run"}));
    made.push_back(timed({"apply", copy, edits, "--quiet"}));
  }
  fs::remove_all(copy);
  fs::remove(edits);
  const double d = Median(dry), m = Median(made);
  std::printf("apply of %d rows, median of 3:\n  --dry-run %8.3f ms\n  apply     %8.3f ms\n", kRows, d * 1e3, m * 1e3);
  std::printf("bar of 2 s: apply --dry-run %s, apply %s\n", d <= 2 ? "within" : "over", m <= 2 ? "within" : "over");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 1 && argc != 3) {
    std::fprintf(stderr, "usage: kestrl4-tool-bench [TASK ROUNDS]\n");
    return 2;
  }
  std::string pattern = (fs::temp_directory_path() / "kestrl4-tool-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  int status = 0;
  try {
    k4::DemoOptions options;
    options.names = options.individuals = options.marriages = 32767;
    options.seed = 7;
    k4::WriteDemoDatabase(k4::MakeDemoDatabase(options), dir);
    Bench bench(dir);
    if (argc == 3) RunOne(bench, argv[1], std::max(1, std::atoi(argv[2])));
    else {
      RunAll(bench);
      RunApply(dir);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestrl4-tool-bench: %s\n", error.what());
    status = 1;
  }
  fs::remove_all(dir);
  return status;
}
