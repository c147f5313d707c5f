// kestrl4 review on the largest database (32767 names, individuals and
// marriages, seed 7, from the sample generator), in this process on the
// console in memory, so that what is timed is the review's own work (the
// terminal shows a screen by sending the cells that changed, a few
// thousand bytes at most).
//
// Opening: reading the files, the census, the groups, the index of who
// carries each name, and the first screen drawn; the median of 7.
// A key: the time from a key to its screen drawn, for each kind of key,
// as (the time of a run of 200 such keys - the time of a run of none) /
// 200, the median of 5; "accept" includes writing the review file.
// Then the end: the decisions' edits tried on a copy, as the summary
// shows them, after 200 groups accepted. Bar: 100 ms for each.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "sample/demo.h"
#include "platform/memory_console.h"
#include "platform/memory_files.h"
#include "review/opened.h"
#include "review/screen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double kBarSeconds = 0.100;
constexpr int kKeys = 200;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Seconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The review shown on a fresh console, the keys played, to the end of the script.
void Play(k4::OpenedReview& opened, const std::vector<int>& keys) {
  k4::TestConsole console;
  auto disk = k4::MakeMemoryFileServices();
  k4::Machine machine = console.MachineFor(*disk);
  for (const int key : keys) console.keyboard.Key(key);
  try {
    k4::RunReviewScreen(machine, opened.context());
  } catch (const k4::ScriptExhausted&) {
  }
}

k4::ReviewOptions Fresh(const std::string& dir) {
  k4::ReviewOptions options;
  options.directory = dir;
  options.fresh = true;
  return options;
}

bool Report(const char* what, double seconds) {
  const bool within = seconds < kBarSeconds;
  std::printf("%-34s %8.3f ms  %s\n", what, seconds * 1000, within ? "within 100 ms" : "OVER 100 ms");
  return within;
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "kestrl4-review-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  bool within = true;
  try {
    k4::DemoOptions options;
    options.names = options.individuals = options.marriages = 32767;
    options.seed = 7;
    k4::WriteDemoDatabase(k4::MakeDemoDatabase(options), dir);

    std::vector<double> opening;
    for (int run = 0; run < 7; ++run) {
      opening.push_back(Seconds([&] {
        k4::OpenedReview opened(Fresh(dir));
        Play(opened, {});
      }));
    }
    k4::OpenedReview probe(Fresh(dir));
    std::printf("%d groups\n", probe.context().review.size());
    within = Report("open to the first screen", Median(opening)) && within;

    const struct {
      const char* name;
      std::vector<int> pattern;  // repeated to kKeys keys
    } kinds[] = {
        {"next group (N)", {'n'}},
        {"next and back (N, B)", {'n', 'b'}},
        {"highlight (Down, Up)", {k4::keys::kDown, k4::keys::kUp}},
        {"tick (Space)", {' '}},
        {"another target (T, then back)", {'t', 'n', 'b'}},
        {"accept (Enter), saving the file", {k4::keys::kEnter}},
    };
    for (const auto& kind : kinds) {
      std::vector<int> keys;
      while (static_cast<int>(keys.size()) < kKeys) keys.insert(keys.end(), kind.pattern.begin(), kind.pattern.end());
      keys.resize(kKeys);
      std::vector<double> perKey;
      for (int run = 0; run < 5; ++run) {
        k4::OpenedReview none(Fresh(dir));
        const double base = Seconds([&] { Play(none, {}); });
        k4::OpenedReview played(Fresh(dir));
        perKey.push_back((Seconds([&] { Play(played, keys); }) - base) / kKeys);
      }
      within = Report(kind.name, Median(perKey)) && within;
    }

    k4::OpenedReview accepted(Fresh(dir));
    Play(accepted, std::vector<int>(kKeys, k4::keys::kEnter));
    std::vector<double> trial;
    for (int run = 0; run < 5; ++run) trial.push_back(Seconds([&] { accepted.context().trial(); }));
    std::printf("%-34s %8.3f ms  (the summary, once)\n", "the end: 200 groups' edits tried", Median(trial) * 1000);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestrl4-review-bench: %s\n", error.what());
    fs::remove_all(dir);
    return 1;
  }
  fs::remove_all(dir);
  return within ? 0 : 1;
}
