// The two programs on the largest database (32767 names, individuals and
// marriages): the backup warning, the directory on the command line, one
// merge of the most used name, Esc. The console is in memory, the files are
// the host's (or memory with --files memory). Each phase is timed from the
// moment its window goes up to the moment it comes down; the floor is the
// three files read once and NAME2.DAT written once with stdio.
//
// The last three lines are for scripts:
//   kestrl4a/floor R
//   kestrl4b/floor R
//   kestrl4b memory growth K KiB
// K is KESTRL4B's peak resident memory at 32767 names less that at 100, each
// measured in a fresh child process.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dbfiles/records.h"
#include "sample/demo.h"
#include "driver/program.h"
#include "ordering/ordering.h"
#include "platform/fatal.h"
#include "platform/memory_console.h"
#include "platform/memory_files.h"
#include "variant_a.h"
#include "variant_b.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr int kLargest = 32767;
const char* const kDosDirectory = "C:\\TVR\\DATA";

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::unique_ptr<ProgramVariant> MakeVariant(char program) {
  if (program == 'a') return std::make_unique<Kestrl4aVariant>();
  return std::make_unique<Kestrl4bVariant>();
}

// The keys of one run: F1 at the warning, the browser moved to the most used
// name, Enter, the text of its neighbour in the sorted table (which makes the
// edit a merge), Enter, Esc.
struct Script {
  std::vector<int> keys;
  std::string summary;
  int from = 0, into = 0;  // name numbers of the merge
  int moved = 0;           // references that move
};

// The use count of every name by the census rules: slots 1 to N of live
// records.
std::vector<int> UseCounts(const DemoDatabase& db, int names) {
  std::vector<int> uses(static_cast<std::size_t>(names) + 1, 0);
  auto add = [&](int v) {
    if (v >= 1 && v <= names) ++uses[static_cast<std::size_t>(v)];
  };
  const int individuals = ParseRecordCount(std::span(db.indiv2).first(kHeaderLength), "INDIV2.DAT");
  IndividualRecord person;
  for (int i = 1; i <= individuals; ++i) {
    DecodeRecord(IndividualLayout(), std::span(db.indiv2).subspan(static_cast<std::size_t>(i) * kIndividualRecordLength, kIndividualRecordLength), person);
    for (int s = 1; s <= kIndividualNameSlots && !person.deleted(); ++s) add(person.slot(s));
  }
  const int marriages = ParseRecordCount(std::span(db.marr2).first(kHeaderLength), "MARR2.DAT");
  MarriageRecord couple;
  for (int m = 1; m <= marriages; ++m) {
    DecodeRecord(MarriageLayout(), std::span(db.marr2).subspan(static_cast<std::size_t>(m) * kMarriageRecordLength, kMarriageRecordLength), couple);
    for (int s = 1; s <= kMarriageNameSlots && !couple.deleted(); ++s) add(couple.slot(s));
  }
  return uses;
}

Script MergeMostUsedName(const DemoDatabase& db) {
  const int names = ParseRecordCount(std::span(db.name2).first(kHeaderLength), "NAME2.DAT");
  std::vector<std::string> shown(static_cast<std::size_t>(names) + 1), key(shown.size());
  for (int n = 1; n <= names; ++n) {
    const auto record =
        std::span(db.name2).subspan(static_cast<std::size_t>(n) * kNameRecordLength, kNameRecordLength);
    shown[static_cast<std::size_t>(n)] = DecodeNameRecord(record).text;
    CapitaliseName(shown[static_cast<std::size_t>(n)]);
    key[static_cast<std::size_t>(n)] = SortKey(shown[static_cast<std::size_t>(n)]);
  }
  const std::vector<int> uses = UseCounts(db, names);
  std::vector<int> sorted;
  for (int n = 1; n <= names; ++n) sorted.push_back(n);
  std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
    return CompareKeys(key[static_cast<std::size_t>(a)], key[static_cast<std::size_t>(b)]) < 0;
  });
  std::vector<int> byUse = sorted;
  std::stable_sort(byUse.begin(), byUse.end(), [&](int a, int b) { return uses[static_cast<std::size_t>(a)] > uses[static_cast<std::size_t>(b)]; });
  // A text the line editor takes as typed: printable, at most 16, no blank
  // at either end.
  auto typable = [](const std::string& text) {
    return !text.empty() && text.size() <= 16 && text.front() != ' ' && text.back() != ' ' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c < 127; });
  };
  const long count = static_cast<long>(sorted.size());
  auto keyAt = [&](long at) -> const std::string& { return key[static_cast<std::size_t>(sorted[static_cast<std::size_t>(at)])]; };
  // Whether the key at a sorted place is held by that name alone, so that the
  // name's table position is the same in both programs.
  auto alone = [&](long at) {
    return (at == 0 || keyAt(at - 1) != keyAt(at)) && (at + 1 == count || keyAt(at + 1) != keyAt(at));
  };
  for (int candidate : byUse) {
    const std::size_t c = static_cast<std::size_t>(candidate);
    const long at = std::find(sorted.begin(), sorted.end(), candidate) - sorted.begin();
    if (!alone(at)) continue;
    for (long neighbour : {at + 1, at - 1}) {
      if (neighbour < 0 || neighbour >= count || !alone(neighbour)) continue;
      const std::string& typed = keyAt(neighbour);
      if (!typable(typed)) continue;
      Script script;
      script.keys.push_back(keys::kF1);
      const long offset = at % 80;
      for (long p = 0; p < at / 80; ++p) script.keys.push_back(keys::kPgDn);
      for (long k = 0; k < offset / 20; ++k) script.keys.push_back(keys::kRight);
      for (long k = 0; k < offset % 20; ++k) script.keys.push_back(keys::kDown);
      script.keys.push_back(keys::kEnter);
      for (char ch : typed) script.keys.push_back(static_cast<unsigned char>(ch));
      script.keys.push_back(keys::kEnter);
      script.keys.push_back(keys::kEsc);
      script.summary = "merge of " + shown[c] + " (" + std::to_string(uses[c]) + " uses, position " +
                       std::to_string(at + 1) + ") into " + typed;
      script.from = candidate;
      script.into = sorted[static_cast<std::size_t>(neighbour)];
      script.moved = uses[c];
      return script;
    }
  }
  return Script{{keys::kF1, keys::kEsc}, "no merge (no name fits)"};
}

// The phase windows as they go up and down on the page shown, and the edit
// popup, which also opens on page 1 but has no frame on row 22.
class PhaseClock : public ScreenObserver {
 public:
  struct Span {
    std::string name;
    double start, end;
  };
  PhaseClock(const VideoAdapter& video, Clock::time_point start) : video_(video), start_(start) {}
  void ScreenChanged() override {
    const int page = video_.visiblePage();
    if (page == shown_) return;
    const double now = Since(start_);
    if (page > shown_) {
      const std::string row = video_.RowText(page, 22);
      const auto left = row.find("\xB3 "), right = row.rfind(" \xB3");
      std::string name = "edit popup";
      if (left != std::string::npos && right != std::string::npos && right > left) name = row.substr(left + 2, right - left - 2);
      spans.push_back({name, now, now});
    } else if (!spans.empty()) {
      spans.back().end = now;
    }
    shown_ = page;
  }
  std::vector<Span> spans;

 private:
  const VideoAdapter& video_;
  Clock::time_point start_;
  int shown_ = 0;
};

struct RunResult {
  double seconds = 0;
  std::vector<PhaseClock::Span> spans;
};

// One whole run; the end must be the normal one.
RunResult RunProgramOnce(char program, FileServices& files, const Script& script) {
  TestConsole console;
  for (int key : script.keys) console.keyboard.Key(key);
  const auto variant = MakeVariant(program);
  Machine machine = console.MachineFor(files, kDosDirectory);
  const auto start = Clock::now();
  PhaseClock clock(console.video, start);
  console.video.SetObserver(&clock);
  RunResult result;
  try {
    RunProgram(machine, *variant);
  } catch (const ProgramEnd& end) {
    result.seconds = Since(start);
    console.video.SetObserver(nullptr);
    if (end.status() != 0) throw;
  } catch (const ScriptExhausted&) {
    console.video.SetObserver(nullptr);
    throw ProgramEnd(1, std::string("kestrl4") + program + " waited for a key after the script");
  }
  result.spans = clock.spans;
  return result;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw FileError("write", path.filename().string(), path.string(), std::strerror(errno));
}

// After the run: the merged name has no use left and its target has them.
void CheckMerge(const DemoDatabase& before, const DemoDatabase& after, const Script& script, char program) {
  if (script.from == 0) return;
  const int names = ParseRecordCount(std::span(before.name2).first(kHeaderLength), "NAME2.DAT");
  const auto was = UseCounts(before, names), now = UseCounts(after, names);
  const auto from = static_cast<std::size_t>(script.from), into = static_cast<std::size_t>(script.into);
  if (after.name2.size() != before.name2.size() || now[from] != 0 || now[into] != was[into] + was[from]) {
    throw ProgramEnd(1, std::string("kestrl4") + program + " did not leave the merge in the files");
  }
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh copy of the database where the programs find it as C:\TVR\DATA.
fs::path PutDatabase(const fs::path& drive, const DemoDatabase& db) {
  const fs::path dir = drive / "TVR" / "DATA";
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteFile(dir / "NAME2.DAT", db.name2);
  WriteFile(dir / "INDIV2.DAT", db.indiv2);
  WriteFile(dir / "MARR2.DAT", db.marr2);
  return dir;
}

std::unique_ptr<FileServices> HostFilesOn(const fs::path& drive) {
  const std::string root = drive.string();
  return MakeHostFileServices([root](const char* name) -> const char* {
    return std::strcmp(name, "KESTRL4_DRIVE_C") == 0 ? root.c_str() : nullptr;
  });
}

// The floor: each file read whole through stdio, and the name file written
// once beside it.
double FloorSeconds(const fs::path& dir) {
  const auto start = Clock::now();
  Bytes names;
  for (const char* file : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
    const std::string path = (dir / file).string();
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) throw FileError("open", file, path, std::strerror(errno));
    Bytes bytes;
    std::uint8_t buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(in);
    if (names.empty()) names = std::move(bytes);
  }
  const std::string out = (dir / "FLOOR.DAT").string();
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (f == nullptr || std::fwrite(names.data(), 1, names.size(), f) != names.size() || std::fclose(f) != 0) {
    throw FileError("write", "FLOOR.DAT", out, std::strerror(errno));
  }
  const double seconds = Since(start);
  fs::remove(out);
  return seconds;
}

// Peak resident memory of this process so far, from /proc (KiB).
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Runs program over the database in a fresh process, whose peak memory then
// holds only the program's own.
long ChildPeakKiB(const std::string& self, char program, const fs::path& drive, const Script& script) {
  std::string keys;
  for (int key : script.keys) keys += (keys.empty() ? "" : ",") + std::to_string(key);
  const std::string command = "'" + self + "' --child " + program + " '" + drive.string() + "' " + keys;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw ProgramEnd(1, "cannot start " + self);
  long peak = -1;
  if (std::fscanf(pipe, "%ld", &peak) != 1) peak = -1;
  if (pclose(pipe) != 0 || peak < 0) throw ProgramEnd(1, std::string("the child run of kestrl4") + program + " failed");
  return peak;
}

int Child(char program, const fs::path& drive, const std::string& keyList) {
  Script script;
  std::stringstream in(keyList);
  for (std::string key; std::getline(in, key, ',');) script.keys.push_back(std::stoi(key));
  const auto files = HostFilesOn(drive);
  RunProgramOnce(program, *files, script);
  std::cout << PeakKiB() << '\n';
  return 0;
}

void PrintRun(char program, const RunResult& run, double floor) {
  std::printf("kestrl4%c  %-44s %9.1f ms\n", program, "whole run", run.seconds * 1000);
  double browser = 0;
  for (std::size_t k = 0; k < run.spans.size(); ++k) {
    const auto& s = run.spans[k];
    std::printf("kestrl4%c    %-42s %9.1f ms\n", program, s.name.c_str(), (s.end - s.start) * 1000);
    // The browser runs from the end of the first sort to the next window.
    if (s.name == "Alphabetizing the names" && browser == 0 && k + 1 < run.spans.size()) {
      std::size_t next = k + 1;
      while (next < run.spans.size() && run.spans[next].name == "edit popup") ++next;
      if (next < run.spans.size()) browser = run.spans[next].start - s.end;
    }
  }
  std::printf("kestrl4%c    %-42s %9.1f ms\n", program, "browser, the edit included", browser * 1000);
  std::printf("kestrl4%c  %-44s %9.1f\n", program, "ratio to the floor", run.seconds / floor);
}

int Bench(const std::string& self, const fs::path& root, bool memoryFiles, int runs, std::uint64_t seed) {
  DemoOptions options;
  options.names = options.individuals = options.marriages = kLargest;
  options.seed = seed;
  auto start = Clock::now();
  const DemoDatabase db = MakeDemoDatabase(options);
  std::printf("database: %d names, %d individuals, %d marriages (seed %llu), made in %.1f ms\n", kLargest,
              kLargest, kLargest, static_cast<unsigned long long>(seed), Since(start) * 1000);
  const Script script = MergeMostUsedName(db);
  std::printf("keys: F1, %s, Esc (%zu keys); files: %s under %s\n", script.summary.c_str(),
              script.keys.size(), memoryFiles ? "memory" : "host", root.string().c_str());

  const fs::path drive = root / "drive";
  double floor = 1e9;
  for (int k = 0; k < 5; ++k) floor = std::min(floor, FloorSeconds(PutDatabase(drive, db)));
  std::printf("floor: three files read, NAME2.DAT written, stdio: %.2f ms (best of 5)\n", floor * 1000);

  double best[2] = {1e9, 1e9};
  for (char program : {'a', 'b'}) {
    RunResult bestRun;
    for (int r = 0; r < runs; ++r) {
      const fs::path dir = PutDatabase(drive, db);
      std::unique_ptr<FileServices> files;
      if (memoryFiles) {
        auto memory = MakeMemoryFileServices();
        memory->SetFile(std::string(kDosDirectory) + "\\NAME2.DAT", db.name2);
        memory->SetFile(std::string(kDosDirectory) + "\\INDIV2.DAT", db.indiv2);
        memory->SetFile(std::string(kDosDirectory) + "\\MARR2.DAT", db.marr2);
        files = std::move(memory);
      } else {
        files = HostFilesOn(drive);
      }
      const RunResult run = RunProgramOnce(program, *files, script);
      DemoDatabase after;
      if (memoryFiles) {
        auto& memory = static_cast<MemoryFileServices&>(*files);
        after.name2 = memory.GetFile(std::string(kDosDirectory) + "\\NAME2.DAT").value_or(Bytes{});
        after.indiv2 = memory.GetFile(std::string(kDosDirectory) + "\\INDIV2.DAT").value_or(Bytes{});
        after.marr2 = memory.GetFile(std::string(kDosDirectory) + "\\MARR2.DAT").value_or(Bytes{});
      } else {
        files.reset();  // closes what the services kept open
        after = {ReadFile(dir / "NAME2.DAT"), ReadFile(dir / "INDIV2.DAT"), ReadFile(dir / "MARR2.DAT")};
      }
      CheckMerge(db, after, script, program);
      if (run.seconds < best[program - 'a']) {
        best[program - 'a'] = run.seconds;
        bestRun = run;
      }
    }
    PrintRun(program, bestRun, floor);
    std::printf("kestrl4%c  the merge is in the files: %d references moved\n", program, script.moved);
  }

  // Memory: the same run at 100 names and at 32767, each in its own process.
  long peak[2][2] = {};
  const int sizes[2] = {100, kLargest};
  for (int s = 0; s < 2; ++s) {
    DemoOptions small = options;
    small.names = sizes[s];
    const DemoDatabase sized = s == 1 ? db : MakeDemoDatabase(small);
    const Script keys = MergeMostUsedName(sized);
    for (char program : {'a', 'b'}) {
      PutDatabase(drive, sized);
      peak[program - 'a'][s] = ChildPeakKiB(self, program, drive, keys);
    }
  }
  for (char program : {'a', 'b'}) {
    std::printf("kestrl4%c  peak memory: %ld KiB at 100 names, %ld KiB at 32767\n", program,
                peak[program - 'a'][0], peak[program - 'a'][1]);
  }
  fs::remove_all(drive);
  std::printf("kestrl4a/floor %.1f\n", best[0] / floor);
  std::printf("kestrl4b/floor %.1f\n", best[1] / floor);
  std::printf("kestrl4b memory growth %ld KiB\n", peak[1][1] - peak[1][0]);
  return 0;
}

constexpr const char* kUsage =
    "Usage: kestrl4-bench [--dir DIR] [--files host|memory] [--runs R] [--seed S]\n"
    "Times KESTRL4A and KESTRL4B end to end on a database of 32767 names, individuals\n"
    "and marriages, phase by phase, against reading the files once with stdio.\n"
    "  --dir DIR     where the database is written (default: the system's temporary folder)\n"
    "  --files KIND  the programs' files on the host (default) or in memory\n"
    "  --runs R      runs of each program, the best counted (default 1)\n"
    "  --seed S      seed of the database (default 1)\n";

}  // namespace
}  // namespace k4

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string self = fs::canonical("/proc/self/exe").string();
  try {
    if (args.size() == 4 && args[0] == "--child") return k4::Child(args[1][0], args[2], args[3]);
    fs::path dir = fs::temp_directory_path();
    bool memoryFiles = false;
    int runs = 1;
    std::uint64_t seed = 1;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      const bool hasValue = i + 1 < args.size();
      if (a == "--help") {
        std::cout << k4::kUsage;
        return 0;
      } else if (a == "--dir" && hasValue) {
        dir = args[++i];
      } else if (a == "--files" && hasValue && (args[i + 1] == "host" || args[i + 1] == "memory")) {
        memoryFiles = args[++i] == "memory";
      } else if (a == "--runs" && hasValue) {
        runs = std::max(1, std::stoi(args[++i]));
      } else if (a == "--seed" && hasValue) {
        seed = std::stoull(args[++i]);
      } else {
        std::cerr << "kestrl4-bench: unknown or incomplete option '" << a << "'\n" << k4::kUsage;
        return 2;
      }
    }
    std::string pattern = (dir / "kestrl4-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::cerr << "kestrl4-bench: cannot make a folder in " << dir << '\n';
      return 1;
    }
    const int status = k4::Bench(self, pattern, memoryFiles, runs, seed);
    fs::remove_all(pattern);
    return status;
  } catch (const k4::ProgramEnd& end) {
    std::cerr << "kestrl4-bench: " << end.what() << '\n';
    return end.status() == 0 ? 1 : end.status();
  } catch (const std::exception& error) {
    std::cerr << "kestrl4-bench: " << error.what() << '\n';
    return 1;
  }
}
