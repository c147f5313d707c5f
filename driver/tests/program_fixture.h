// Whole runs of KESTRL4A and KESTRL4B on the in-memory console and files: a
// database built by the test kit, a script of keys, and what the run left on
// the screen and in the files. A run stops at the program's end or where the
// script runs out (the screen then shows what the program waits on).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/fatal.h"
#include "platform/forwarding_files.h"
#include "platform/memory_console.h"
#include "platform/memory_files.h"
#include "testkit/testkit.h"
#include "variant_a.h"
#include "variant_b.h"

namespace k4::drivertest {

using testkit::Bytes;

inline const std::string kDir = "C:\\TVR\\DATA\\";

enum class Program { kA, kB };
inline std::string ProgramName(Program p) { return p == Program::kA ? "KESTRL4A" : "KESTRL4B"; }
inline void PrintTo(Program p, std::ostream* os) { *os << ProgramName(p); }
inline std::unique_ptr<ProgramVariant> MakeVariant(Program p) {
  if (p == Program::kA) return std::make_unique<Kestrl4aVariant>();
  return std::make_unique<Kestrl4bVariant>();
}
inline std::string ParamName(const testing::TestParamInfo<Program>& info) {
  return ProgramName(info.param);
}

// Attribute bytes of the colour pairs, as the adapter stores them.
constexpr char kPlain = 0x07, kNormal = 0x17, kHighlight = 0x4E, kFrame = 0x0E;

// Every file operation passed on to memory, with the DOS name it concerns
// and the display page shown at that moment.
class LoggingFiles : public ForwardingFileServices {
 public:
  struct Entry {
    std::string op, name;
    int page;
  };
  LoggingFiles(MemoryFileServices& inner, const VideoAdapter& video)
      : ForwardingFileServices(inner), inner_(inner), video_(video) {}
  FileHandle OpenRecords(const std::string& n, int len) override { return Keep(Log("OpenRecords", n), inner_.OpenRecords(n, len)); }
  FileHandle OpenOrCreateRecords(const std::string& n, int len) override {
    return Keep(Log("OpenOrCreateRecords", n), inner_.OpenOrCreateRecords(n, len));
  }
  void ReadRecord(FileHandle h, int k, std::span<std::uint8_t> out) override {
    Log("ReadRecord", names_[h]);
    inner_.ReadRecord(h, k, out);
  }
  void WriteRecord(FileHandle h, int k, std::span<const std::uint8_t> b) override {
    Log("WriteRecord", names_[h]);
    inner_.WriteRecord(h, k, b);
  }
  FileHandle OpenBytes(const std::string& n) override { return Keep(Log("OpenBytes", n), inner_.OpenBytes(n)); }
  void ReadBytes(FileHandle h, std::span<std::uint8_t> out) override {
    Log("ReadBytes", names_[h]);
    inner_.ReadBytes(h, out);
  }
  void Flush(FileHandle h) override { Log("Flush", names_[h]); inner_.Flush(h); }
  void Close(FileHandle h) override { Log("Close", names_[h]); inner_.Close(h); }
  void CreateEmpty(const std::string& n) override { Log("CreateEmpty", n); inner_.CreateEmpty(n); }
  void Delete(const std::string& n) override { Log("Delete", n); inner_.Delete(n); }
  void Rename(const std::string& f, const std::string& t) override { Log("Rename", f + " " + t); inner_.Rename(f, t); }
  void Replace(const std::string& f, const std::string& t) override { Log("Replace", f + " " + t); inner_.Replace(f, t); }
  void KeepCopy(const std::string& f, const std::string& t) override { Log("KeepCopy", f + " " + t); inner_.KeepCopy(f, t); }
  void FlushDirectory(const std::string& n) override { Log("FlushDirectory", n); inner_.FlushDirectory(n); }
  void CheckWritable(const std::string& n) override { Log("CheckWritable", n); inner_.CheckWritable(n); }
  void CheckCreatable(const std::string& n) override { Log("CheckCreatable", n); inner_.CheckCreatable(n); }
  bool Exists(const std::string& n) override { Log("Exists", n); return inner_.Exists(n); }
  std::int64_t Size(const std::string& n) override { Log("Size", n); return inner_.Size(n); }

  const std::vector<Entry>& log() const { return log_; }
  void Clear() { log_.clear(); }
  // The operations whose name contains `part`.
  std::vector<Entry> On(const std::string& part) const {
    std::vector<Entry> out;
    for (const Entry& e : log_)
      if (e.name.find(part) != std::string::npos) out.push_back(e);
    return out;
  }

 private:
  std::string Log(const std::string& op, const std::string& name) {
    log_.push_back({op, name, video_.visiblePage()});
    return name;
  }
  FileHandle Keep(const std::string& name, FileHandle h) {
    names_[h] = name;
    return h;
  }
  MemoryFileServices& inner_;
  const VideoAdapter& video_;
  std::vector<Entry> log_;
  std::map<FileHandle, std::string> names_;
};

// A copy of one display page: 25 rows of text and of attributes.
struct PageShot {
  int page = 0;
  std::vector<std::string> text, attrs;  // index 0 = row 1
  const std::string& Text(int row) const { return text[row - 1]; }
  const std::string& Attrs(int row) const { return attrs[row - 1]; }
};
inline PageShot Shoot(const VideoAdapter& v, int page) {
  PageShot s;
  s.page = page;
  for (int r = 1; r <= kScreenRows; ++r) {
    s.text.push_back(v.RowText(page, r));
    s.attrs.push_back(v.RowAttrs(page, r));
  }
  return s;
}

// Whenever the page shown changes: the page now shown and the one left.
class PageSwitchRecorder : public ScreenObserver {
 public:
  struct Switch {
    PageShot shown, left;
    int beeps;  // console beeps sounded before the switch
  };
  explicit PageSwitchRecorder(const VideoAdapter& v, const RecordingSpeaker* speaker = nullptr)
      : v_(v), speaker_(speaker), last_(v.visiblePage()) {}
  void ScreenChanged() override {
    const int now = v_.visiblePage();
    if (now == last_) return;
    switches.push_back({Shoot(v_, now), Shoot(v_, last_), speaker_ != nullptr ? speaker_->beeps() : 0});
    last_ = now;
  }
  std::vector<Switch> switches;

 private:
  const VideoAdapter& v_;
  const RecordingSpeaker* speaker_;
  int last_;
};

// Each distinct text of one row of the page shown, in the order shown.
class RowWatcher : public ScreenObserver {
 public:
  RowWatcher(const VideoAdapter& v, int row, int col, int width) : v_(v), row_(row), col_(col), width_(width) {}
  void ScreenChanged() override {
    const std::string now = v_.RowText(v_.visiblePage(), row_).substr(col_ - 1, width_);
    if (seen.empty() || seen.back() != now) seen.push_back(now);
  }
  std::vector<std::string> seen;

 private:
  const VideoAdapter& v_;
  int row_, col_, width_;
};

// Passes every change on to several observers.
class Observers : public ScreenObserver {
 public:
  void Add(ScreenObserver& o) { list_.push_back(&o); }
  void ScreenChanged() override {
    for (ScreenObserver* o : list_) o->ScreenChanged();
  }

 private:
  std::vector<ScreenObserver*> list_;
};

// An individual or marriage with the given name slots (slot -> name number).
inline testkit::IndividualSpec Person(std::map<int, std::int16_t> slots, char status = ' ') {
  testkit::IndividualSpec description;
  description.slots = std::move(slots);
  description.status = status;
  return description;
}
inline testkit::MarriageSpec Couple(std::map<int, std::int16_t> slots, char status = ' ') {
  testkit::MarriageSpec description;
  description.slots = std::move(slots);
  description.status = status;
  return description;
}

// The seven names of the edit and final-file tests, with their old links
// (to be replaced). Name numbers and sorted positions:
//   1 SMITH  pos 5, 3 uses      5 WHITE pos 7, 0 uses
//   2 JONES  pos 4, 5 uses      6 GREEN pos 3, 1 use
//   3 BROWN  pos 2, 0 uses      7 BLACK pos 1, 1 use
//   4 SMYTHE pos 6, 7 uses (one per record)
inline testkit::DatabaseSpec SevenNameDatabase() {
  testkit::DatabaseSpec db;
  db.names = {{"SMITH", 3, 4}, {"JONES", 0, 0}, {"BROWN", 7, 0}, {"SMYTHE", 0, 5},
              {"WHITE", 0, 0}, {"GREEN", 2, 6}, {"BLACK", 1, 1}};
  db.individuals = {Person({{1, 4}}),  Person({{5, 4}}), Person({{12, 4}}),
                    Person({{24, 4}}), Person({{2, 4}}), Person({{1, 1}}),
                    Person({{24, 1}}), Person({{1, 4}, {2, 1}, {3, 2}}, 'D'),
                    Person({{1, 2}, {2, 2}}), Person({{3, 6}})};
  db.marriages = {Couple({{1, 4}}), Couple({{5, 4}}, 'd'), Couple({{5, 1}}),
                  Couple({{1, 2}, {2, 2}, {3, 2}}), Couple({{4, 7}})};
  return db;
}

// The database with every live slot holding `from` set to `to`.
inline testkit::DatabaseSpec Rewritten(testkit::DatabaseSpec db, std::int16_t from, std::int16_t to) {
  for (auto& p : db.individuals)
    if (p.status != 'D')
      for (auto& [slot, number] : p.slots)
        if (number == from) number = to;
  for (auto& c : db.marriages)
    if (c.status != 'D')
      for (auto& [slot, number] : c.slots)
        if (number == from) number = to;
  return db;
}

// One run of one program.
class ProgramRun {
 public:
  explicit ProgramRun(Program p) : program(p), memory(MakeMemoryFileServices()), files(*memory, console.video) {
    console.video.SetObserver(&observers);
  }
  ~ProgramRun() { console.video.SetObserver(nullptr); }

  void Database(const testkit::DatabaseSpec& description, const std::string& dir = kDir) {
    testkit::WriteDatabase(description, *memory, dir);
  }
  ScriptedKeyboard& keys() { return console.keyboard; }
  void Watch(ScreenObserver& o) { observers.Add(o); }

  // Runs until the program ends (true) or the script runs out (false).
  bool Run(const std::string& commandTail = kDir) {
    variant = MakeVariant(program);
    Machine m = console.MachineFor(files, commandTail);
    try {
      RunProgram(m, *variant);
    } catch (const ProgramEnd& end) {
      status = end.status();
      message = end.what();
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }

  Bytes File(const std::string& name) const { return testkit::MemoryFile(*memory, kDir + name); }
  bool Has(const std::string& name) const { return memory->GetFile(kDir + name).has_value(); }
  const VideoAdapter& video() const { return console.video; }
  PageShot Shown() const { return Shoot(console.video, console.video.visiblePage()); }

  Program program;
  TestConsole console;
  std::unique_ptr<MemoryFileServices> memory;
  LoggingFiles files;
  Observers observers;
  std::unique_ptr<ProgramVariant> variant;
  std::optional<int> status;
  std::string message;
};

// A text padded with blanks to 80 columns, placed from column col.
inline std::string RowOf(std::initializer_list<std::pair<int, std::string>> pieces, char fill = ' ') {
  std::string row(80, fill);
  for (const auto& [col, text] : pieces) row.replace(col - 1, text.size(), text);
  return row;
}

}  // namespace k4::drivertest
