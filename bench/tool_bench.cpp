// The read-only commands of kestrl4 on the largest database (32767 names,
// individuals and marriages, from the sample generator), each run as main
// runs it (its arguments parsed, its own file services, the report written
// to a stream on /dev/null, as when the user sends it to a file), against
// the floor: reading NAME2.DAT, INDIV2.DAT and MARR2.DAT once, whole,
// through the same file services. Each is the best of several rounds, run
// interleaved.
//
// Memory freed by one task is kept for the next (mallopt below): every
// round then finds the heap as the round before left it, as the first task
// of a run does. Otherwise glibc's trimming, set off by the sizes the tasks
// happen to free, hands megabytes back after one task and makes the next
// one (the floor as well) fault them in again, which measures the
// allocator's guesses rather than the commands.
//
// Prints the times, then "list/floor R", "check/floor R" and
// "similar/floor R". "kestrl4-tool-bench TASK ROUNDS" runs one task (floor,
// list, check or similar) that many times and only that, for a profiler,
// and prints its mean and least time.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "demo.h"
#include "snapshot.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 25;

double Time(const std::function<std::size_t()>& work, std::size_t& sink) {
  const auto start = Clock::now();
  sink += work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1024 << 20);
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "kestrl4-tool-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  int status = 0;
  try {
    k4::DemoOptions options;
    options.names = options.individuals = options.marriages = 32767;
    k4::WriteDemoDatabase(k4::MakeDemoDatabase(options), dir.string());
    auto files = k4::MakeHostFileServices();
    const std::string db = k4::DatabaseDirectory(dir.string());

    std::ofstream sinkStream("/dev/null", std::ios::binary);
    const auto run = [&](k4::CommandFunction command) {
      const std::vector<std::string> arguments = {dir.string()};
      const int status = command(arguments, sinkStream);
      sinkStream.flush();
      return static_cast<std::size_t>(status) + 1;
    };
    const std::function<std::size_t()> tasks[] = {
        [&] {
          const k4::DatabaseFiles f = k4::ReadDatabaseFiles(*files, db);
          return f.names.size() + f.individuals.size() + f.marriages.size();
        },
        [&] { return run(k4::RunListCommand); },
        [&] { return run(k4::RunCheckCommand); },
        [&] { return run(k4::RunSimilarCommand); },
    };
    const char* names[] = {"floor", "list", "check", "similar"};
    if (argc == 3) {
      const auto chosen = std::find_if(std::begin(names), std::end(names),
                                       [&](const char* name) { return std::string(name) == argv[1]; });
      if (chosen == std::end(names)) throw std::runtime_error(std::string("no task ") + argv[1]);
      const int rounds = std::max(1, std::atoi(argv[2]));
      std::size_t sink = 0;
      double total = 0;
      double least = 1e9;
      for (int round = 0; round < rounds; ++round) {
        const double seconds = Time(tasks[chosen - names], sink);
        total += seconds;
        least = std::min(least, seconds);
      }
      std::printf("%s %.3f ms a round, the least %.3f ms\n", *chosen, total / rounds * 1e3, least * 1e3);
      fs::remove_all(dir);
      return sink == 0;
    }
    double best[4] = {1e9, 1e9, 1e9, 1e9};
    std::size_t sink = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (int t = 0; t < 4; ++t) best[t] = std::min(best[t], Time(tasks[t], sink));
    }
    for (int t = 0; t < 4; ++t) std::printf("%-8s %8.3f ms\n", names[t], best[t] * 1e3);
    for (int t = 1; t < 4; ++t) std::printf("%s/floor %.1f\n", names[t], best[t] / best[0]);
    if (sink == 0) std::printf("(nothing read)\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestrl4-tool-bench: %s\n", error.what());
    status = 1;
  }
  fs::remove_all(dir);
  return status;
}
