#include "sweep_support.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "driver/program.h"
#include "ordering/ordering.h"
#include "platform/fatal.h"
#include "platform/input.h"
#include "platform/memory_console.h"
#include "variant_a.h"
#include "variant_b.h"

namespace k4::sweep {

using testkit::IndividualSpec;
using testkit::MarriageSpec;

std::string ProgramName(Program p) { return p == Program::kA ? "KESTRL4A" : "KESTRL4B"; }

namespace {

IndividualSpec Person(std::map<int, std::int16_t> slots, char status = ' ') {
  return IndividualSpec{.slots = std::move(slots), .status = status};
}
MarriageSpec Couple(std::map<int, std::int16_t> slots, char status = ' ') {
  return MarriageSpec{.slots = std::move(slots), .status = status};
}

void Add(std::vector<int>& keys, std::initializer_list<int> more) { keys.insert(keys.end(), more); }
void Add(std::vector<int>& keys, int key, int times) { keys.insert(keys.end(), times, key); }
void Type(std::vector<int>& keys, const std::string& text) {
  for (unsigned char c : text) keys.push_back(c);
}

std::unique_ptr<ProgramVariant> MakeVariant(Program p) {
  if (p == Program::kA) return std::make_unique<Kestrl4aVariant>();
  return std::make_unique<Kestrl4bVariant>();
}

// The operation word a failed call of each method is reported with.
std::string VerbOf(const std::string& method) {
  static const std::map<std::string, std::string> verbs = {
      {"OpenRecords", "open"},   {"OpenOrCreateRecords", "open"}, {"OpenBytes", "open"},
      {"ReadRecord", "read"},    {"ReadBytes", "read"},           {"WriteRecord", "write"},
      {"Flush", "flush"},        {"FlushDirectory", "flush"},     {"Close", "close"},
      {"CreateEmpty", "create"}, {"Delete", "delete"},            {"Rename", "rename"},
      {"Replace", "rename"},     {"KeepCopy", "link"},            {"Exists", "stat"},
      {"Size", "stat"}};
  auto it = verbs.find(method);
  return it == verbs.end() ? "?" : it->second;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

Scenario EditingScenario() {
  Scenario s;
  s.label = "SevenNames";
  // Name numbers and their places once sorted:
  //   1 SMITH  5      4 SMYTHE 6      7 BLACK 1
  //   2 JONES  4      5 WHITE  7
  //   3 BROWN  2      6 GREEN  3
  // The old links are valid but not those the programs build.
  s.db.names = {{"SMITH", 3, 4}, {"JONES", 0, 0}, {"BROWN", 7, 0}, {"SMYTHE", 0, 5},
                {"WHITE", 0, 0}, {"GREEN", 2, 6}, {"BLACK", 1, 1}};
  s.db.nameFill = ' ';
  s.db.individuals = {Person({{1, 4}}),
                      Person({{5, 4}, {6, 4}}),  // one name twice in a record
                      Person({{12, 1}}),
                      Person({{24, 6}}),
                      Person({{1, 2}, {2, 7}}),
                      Person({{1, 4}, {2, 1}, {3, 6}}, 'D'),  // deleted: never rewritten
                      Person({{3, 6}, {4, 3}}, 'd'),          // small d: live
                      Person({}),
                      Person({{1, 5}}),
                      Person({{23, 4}, {24, 6}})};
  s.db.marriages = {Couple({{1, 4}}), Couple({{5, 6}}, 'D'), Couple({{2, 2}, {3, 4}}),
                    Couple({{4, 7}, {5, 6}})};

  // Merge SMYTHE into SMITH: down to place 6, "Smith".
  Add(s.keys, keys::kDown, 5);
  Add(s.keys, {keys::kEnter});
  Type(s.keys, "Smith");
  Add(s.keys, {keys::kEnter});
  s.edits.push_back({4, 1});
  // Delete GREEN at place 3.
  Add(s.keys, keys::kUp, 3);
  Add(s.keys, {keys::kCtrlF10});
  s.edits.push_back({6, 0});
  // Rename JONES in place (JOHNSON sorts between GREEN and JONES).
  Add(s.keys, {keys::kDown, keys::kEnter});
  Type(s.keys, "Johnson");
  Add(s.keys, {keys::kEnter});
  // Case correction of BLACK at place 1.
  Add(s.keys, keys::kUp, 3);
  Add(s.keys, {keys::kEnter});
  Type(s.keys, "BLACK");
  Add(s.keys, {keys::kEnter, keys::kEsc});
  s.expectedNames = {"Smith", "Johnson", "Brown", "Smythe", "White", "Green", "BLACK"};
  return s;
}

Scenario SortingScenario() {
  Scenario s;
  s.label = "FiftyThreeNames";
  // Name k is "NAME" and the two digits of 17k mod 53, so the names are
  // loaded out of order; place p holds "NAME" p-1, which is name (p-1)*25
  // mod 53 (0 meaning 53).
  constexpr int kNames = 53;
  const auto at = [](int place) {
    const int k = (place - 1) * 25 % kNames;
    return static_cast<std::int16_t>(k == 0 ? kNames : k);
  };
  for (int k = 1; k <= kNames; ++k) {
    const int digits = 17 * k % kNames;
    s.db.names.push_back(testkit::NameSpec("NAME" + std::string(1, static_cast<char>('0' + digits / 10)) +
                                           static_cast<char>('0' + digits % 10)));
  }
  const std::int16_t merged = at(30), target = at(29), deleted = at(10), renamed = at(40), first = at(1);
  s.db.individuals = {Person({{1, merged}, {2, target}}), Person({{3, deleted}}),
                      Person({{24, merged}, {23, renamed}}), Person({{1, first}}, 'D'),
                      Person({{5, at(53)}, {6, deleted}}), Person({{7, merged}}, 'D'),
                      Person({{8, at(2)}}), Person({{9, merged}, {10, merged}})};
  s.db.marriages = {Couple({{1, deleted}}), Couple({{2, merged}}), Couple({{3, first}}, 'D'),
                    Couple({{5, target}})};

  Add(s.keys, keys::kDown, 29);  // place 30, "NAME29", into "NAME28"
  Add(s.keys, {keys::kEnter});
  Type(s.keys, "Name28");
  Add(s.keys, {keys::kEnter});
  s.edits.push_back({merged, target});
  Add(s.keys, keys::kUp, 20);  // place 10: delete
  Add(s.keys, {keys::kCtrlF10});
  s.edits.push_back({deleted, 0});
  Add(s.keys, keys::kDown, 30);  // place 40: "NAME39X" stays before "NAME40"
  Add(s.keys, {keys::kEnter});
  Type(s.keys, "Name39x");
  Add(s.keys, {keys::kEnter});
  Add(s.keys, keys::kUp, 39);  // place 1: case correction
  Add(s.keys, {keys::kEnter});
  Type(s.keys, "NAME00");
  Add(s.keys, {keys::kEnter, keys::kEsc});
  for (const auto& name : s.db.names) s.expectedNames.push_back("Name" + name.text.substr(4));
  s.expectedNames[renamed - 1] = "Name39x";
  s.expectedNames[first - 1] = "NAME00";
  return s;
}

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> all = {EditingScenario(), SortingScenario(), LeftoversScenario()};
  return all;
}

const Baseline& CachedBaseline(Program p, std::size_t scenario) {
  static std::map<std::pair<Program, std::size_t>, Baseline> made;
  auto it = made.find({p, scenario});
  if (it == made.end()) it = made.emplace(std::make_pair(p, scenario), MakeBaseline(p, Scenarios().at(scenario))).first;
  return it->second;
}

Scenario LeftoversScenario() {
  Scenario s = EditingScenario();
  s.label = "Leftovers";
  s.leftovers = {{"NAME2.NEW", Bytes(40 * kWorkRecordLength, 'N')},
                 {"NAME2.OLD", Bytes(30 * kNameRecordLength, 'O')},
                 {"NAME2.XXX", Bytes(60 * 19, 'X')},
                 {"NAME2.XXY", Bytes(60 * kWorkRecordLength, 'Y')}};
  return s;
}

std::unique_ptr<MemoryFileServices> FilesOf(const Scenario& s) {
  auto memory = MakeMemoryFileServices();
  testkit::WriteDatabase(s.db, *memory, kDir);
  PutFiles(*memory, s.leftovers);
  return memory;
}

std::vector<int> NoEditKeys() { return {keys::kEsc}; }

FileSet FilesIn(const MemoryFileServices& files) {
  FileSet set;
  const std::string prefix = MemoryFileServices::Key(kDir);
  for (const auto& [key, bytes] : files.files())
    set[key.rfind(prefix, 0) == 0 ? key.substr(prefix.size()) : key] = bytes;
  return set;
}

void PutFiles(MemoryFileServices& files, const FileSet& set) {
  for (const auto& [name, bytes] : set) files.SetFile(kDir + name, bytes);
}

std::optional<Bytes> Find(const FileSet& set, const std::string& name) {
  auto it = set.find(name);
  if (it == set.end()) return std::nullopt;
  return it->second;
}

std::string RunOutcome::Describe() const {
  static const char* const kinds[] = {"normal end",  "file error",       "killed",
                                      "other end",   "script ran out",   "other exception"};
  return std::string(kinds[kind]) + " (status " + std::to_string(status) + ") " + message;
}

RunOutcome RunProgramOn(Program p, FileServices& files, const std::vector<int>& keys) {
  auto console = std::make_unique<TestConsole>();
  console->keyboard.Key(keys::kF1);
  for (int k : keys) console->keyboard.Key(k);
  const auto variant = MakeVariant(p);
  Machine m = console->MachineFor(files, kDir);
  RunOutcome out;
  try {
    RunProgram(m, *variant);
  } catch (const FileError& e) {
    out = {RunOutcome::kFileError, e.status(), e.what(), e.operation(), e.dosName()};
  } catch (const ProgramEnd& e) {
    out.kind = e.status() == 0 ? RunOutcome::kNormalEnd : RunOutcome::kOtherEnd;
    out.status = e.status();
    out.message = e.what();
  } catch (const Killed&) {
    out.kind = RunOutcome::kKilled;
  } catch (const ScriptExhausted& e) {
    out.kind = RunOutcome::kScriptRanOut;
    out.message = e.what();
  } catch (const std::exception& e) {
    out.kind = RunOutcome::kOtherException;
    out.message = e.what();
  }
  return out;
}

FaultedRun RunWithFault(Program p, const Scenario& s, std::int64_t k, FaultKind kind,
                        FaultRepeat repeat) {
  auto memory = FilesOf(s);
  FaultyFileServices faulty(*memory, [] { throw Killed{}; });
  // A killed process does nothing more: every later operation dies as well.
  faulty.Arm(k, kind, kind == FaultKind::kCrash ? FaultRepeat::kFromThenOn : repeat);
  FaultedRun run;
  run.outcome = RunProgramOn(p, faulty, s.keys);
  if (static_cast<std::int64_t>(faulty.log().size()) >= k) run.failedOperation = faulty.log()[k - 1];
  run.files = FilesIn(*memory);
  return run;
}

std::vector<std::string> OperationLog(Program p, const Scenario& s) {
  auto memory = FilesOf(s);
  FaultyFileServices faulty(*memory);
  RunProgramOn(p, faulty, s.keys);
  return faulty.log();
}

std::vector<std::string> CheckFatalEnd(const RunOutcome& outcome, const std::string& failedOperation) {
  std::vector<std::string> faults;
  if (outcome.kind != RunOutcome::kFileError) {
    faults.push_back("the run ended otherwise than by a file error: " + outcome.Describe());
    return faults;
  }
  const auto words = Words(failedOperation);
  if (words.size() < 2) {
    faults.push_back("a file error, but operation k was never reached: " + outcome.message);
    return faults;
  }
  const std::string verb = VerbOf(words[0]);
  if (outcome.status != 1) faults.push_back("exit status " + std::to_string(outcome.status));
  if (outcome.operation != verb || outcome.dosName != words[1])
    faults.push_back("the error reported (" + outcome.message + ") is not that of the failed " +
                     failedOperation);
  if (outcome.message.find(words[1]) == std::string::npos ||
      outcome.message.find(verb) == std::string::npos)
    faults.push_back("the message does not name the file and the operation: " + outcome.message);
  return faults;
}

std::vector<std::string> CheckRecordFile(const std::string& name, const Bytes& before,
                                         const Bytes& after, int recordLength,
                                         const std::vector<FieldSpec>& layout,
                                         const std::vector<SlotEdit>& edits, int nameCount) {
  std::vector<std::string> faults;
  if (after.size() != before.size()) {
    faults.push_back(name + ": size " + std::to_string(after.size()) + ", was " +
                     std::to_string(before.size()));
    return faults;
  }
  int statusOffset = -1;
  for (const FieldSpec& f : layout)
    if (f.role == FieldRole::kStatus) statusOffset = f.offset;
  std::vector<bool> mayChange(before.size(), false);
  const std::size_t records = before.size() / recordLength;
  for (std::size_t r = 2; r <= records; ++r) {
    const std::size_t base = (r - 1) * recordLength;
    if (before[base + statusOffset] == 'D') continue;
    int slot = 0;
    for (const FieldSpec& f : layout) {
      if (f.role != FieldRole::kNameSlot) continue;
      ++slot;
      const auto at = [&](const Bytes& b) {
        return DecodeInt16(std::span<const std::uint8_t>(b).subspan(base), f.offset + 1);
      };
      const std::int16_t was = at(before), is = at(after);
      mayChange[base + f.offset] = mayChange[base + f.offset + 1] = true;
      std::set<std::int16_t> allowed{was};
      for (const SlotEdit& e : edits)
        if (allowed.count(e.from)) allowed.insert(e.to);
      const bool wasValid = was >= 0 && was <= nameCount;
      if (!allowed.count(is) || (wasValid && (is < 0 || is > nameCount)))
        faults.push_back(name + " record " + std::to_string(r - 1) + " slot " + std::to_string(slot) +
                         ": " + std::to_string(is) + ", was " + std::to_string(was));
    }
  }
  for (std::size_t i = 0; i < before.size(); ++i)
    if (!mayChange[i] && before[i] != after[i]) {
      faults.push_back(name + ": byte " + std::to_string(i) + " outside the name slots changed");
      break;
    }
  return faults;
}

std::vector<std::string> CheckSoundNameFile(const Bytes& file) {
  std::vector<std::string> faults;
  if (file.size() < static_cast<std::size_t>(kHeaderLength)) return {"name file shorter than its header"};
  int n = 0;
  try {
    n = ParseRecordCount(std::span<const std::uint8_t>(file).first(kHeaderLength), "NAME2.DAT");
  } catch (const ProgramEnd& e) {
    return {std::string("name file header: ") + e.what()};
  }
  if (file.size() != static_cast<std::size_t>(kNameRecordLength) * (n + 1))
    return {"name file of " + std::to_string(file.size()) + " bytes for " + std::to_string(n) + " names"};
  const auto records = testkit::NameRecordsOf(file);
  for (int k = 1; k <= n; ++k) {
    const auto& r = records[k - 1];
    if (r.left < 0 || r.left > n || r.right < 0 || r.right > n)
      faults.push_back("name " + std::to_string(k) + ": link out of range");
  }
  if (!faults.empty() || n == 0) return faults;
  // In-order walk from name 1, with an explicit stack; a name met twice
  // means the links are no tree.
  std::vector<bool> seen(n + 1, false);
  std::vector<int> stack;
  std::vector<int> order;
  int at = 1;
  while ((at != 0 || !stack.empty()) && order.size() <= static_cast<std::size_t>(n)) {
    while (at != 0) {
      if (seen[at]) return {"name " + std::to_string(at) + " is reached twice"};
      seen[at] = true;
      stack.push_back(at);
      at = records[at - 1].left;
    }
    at = stack.back();
    stack.pop_back();
    order.push_back(at);
    at = records[at - 1].right;
  }
  if (order.size() != static_cast<std::size_t>(n))
    faults.push_back("the tree from name 1 holds " + std::to_string(order.size()) + " of " +
                     std::to_string(n) + " names");
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::string a = records[order[i - 1] - 1].text(), b = records[order[i] - 1].text();
    if (CompareKeys(SortKey(a), SortKey(b)) > 0) {
      faults.push_back("the tree puts " + a + " before " + b);
      break;
    }
  }
  return faults;
}

std::vector<std::string> CheckNameRecordsMixed(const Bytes& before, const Bytes& rebuilt,
                                               const Bytes& after, int tornRecord) {
  if (after.size() != before.size() || rebuilt.size() != before.size())
    return {"name file of " + std::to_string(after.size()) + " bytes, was " +
            std::to_string(before.size())};
  const auto record = [](const Bytes& b, int r) {
    return Bytes(b.begin() + (r - 1) * kNameRecordLength, b.begin() + r * kNameRecordLength);
  };
  std::vector<std::string> faults;
  const int records = static_cast<int>(before.size()) / kNameRecordLength;
  for (int r = 1; r <= records; ++r) {
    const Bytes is = record(after, r), was = record(before, r), next = record(rebuilt, r);
    if (is == was || is == next) continue;
    Bytes torn = was;
    std::copy_n(next.begin(), kNameRecordLength / 2, torn.begin());
    if (r == tornRecord && is == torn) continue;
    faults.push_back("name file record " + std::to_string(r) + " is neither the old nor the new one");
  }
  return faults;
}

std::vector<std::string> CheckNamesCapitalisedFrom(const Bytes& loaded, const Bytes& written) {
  const auto was = testkit::NameRecordsOf(loaded), is = testkit::NameRecordsOf(written);
  if (was.size() != is.size()) return {"the name file's record count changed"};
  std::vector<std::string> faults;
  for (std::size_t k = 0; k < was.size(); ++k) {
    std::string expected = was[k].text();
    CapitaliseName(expected);
    if (is[k].text() != expected)
      faults.push_back("name " + std::to_string(k + 1) + " written as " + is[k].text() + ", loaded as " +
                       was[k].text());
  }
  return faults;
}

std::vector<std::string> CheckOnlyKnownFiles(Program p, const FileSet& before, const FileSet& files) {
  std::set<std::string> known = {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT", "NAME2.NEW"};
  if (p == Program::kA) {
    known.insert("NAME2.OLD");
  } else {
    known.insert({"NAME2.XXX", "NAME2.XXY"});
  }
  std::vector<std::string> faults;
  for (const auto& [name, bytes] : files)
    if (!known.count(name) && !before.count(name)) faults.push_back("unknown file left: " + name);
  for (const char* must : {"INDIV2.DAT", "MARR2.DAT"})
    if (!files.count(must)) faults.push_back(std::string(must) + " is gone");
  return faults;
}

FileHandle WatchedFiles::OpenOrCreateRecords(const std::string& n, int len) {
  const FileHandle h = inner_.OpenOrCreateRecords(n, len);
  after_("OpenOrCreateRecords " + n);
  return h;
}
void WatchedFiles::WriteRecord(FileHandle h, int k, std::span<const std::uint8_t> b) {
  inner_.WriteRecord(h, k, b);
  after_("WriteRecord " + std::to_string(k));
}
void WatchedFiles::Flush(FileHandle h) {
  inner_.Flush(h);
  after_("Flush");
}
void WatchedFiles::Close(FileHandle h) {
  inner_.Close(h);
  after_("Close");
}
void WatchedFiles::CreateEmpty(const std::string& n) {
  inner_.CreateEmpty(n);
  after_("CreateEmpty " + n);
}
void WatchedFiles::Delete(const std::string& n) {
  inner_.Delete(n);
  after_("Delete " + n);
}
void WatchedFiles::Rename(const std::string& f, const std::string& t) {
  inner_.Rename(f, t);
  after_("Rename " + f + " " + t);
}
void WatchedFiles::Replace(const std::string& f, const std::string& t) {
  inner_.Replace(f, t);
  after_("Replace " + f + " " + t);
}
void WatchedFiles::KeepCopy(const std::string& f, const std::string& t) {
  inner_.KeepCopy(f, t);
  after_("KeepCopy " + f + " " + t);
}
void WatchedFiles::FlushDirectory(const std::string& n) {
  inner_.FlushDirectory(n);
  after_("FlushDirectory " + n);
}

}  // namespace k4::sweep

namespace k4::sweep {

namespace {

void Append(std::vector<std::string>& to, const std::vector<std::string>& more, const std::string& where = "") {
  for (const std::string& f : more) to.push_back(where.empty() ? f : where + ": " + f);
}

int NameCountOf(const FileSet& files) {
  const auto names = Find(files, "NAME2.DAT");
  return names ? static_cast<int>(names->size() / kNameRecordLength) - 1 : 0;
}

// The name record a short write of NAME2.DAT tore, or 0.
int TornNameRecord(const std::string& failedOperation, FaultKind kind) {
  if (kind != FaultKind::kShortWrite) return 0;
  std::istringstream in(failedOperation);
  std::string method, name, record;
  in >> method >> name >> record;
  if (method != "WriteRecord" || name.find("NAME2.DAT") == std::string::npos) return 0;
  return std::stoi(record);
}

}  // namespace

Baseline MakeBaseline(Program p, Scenario s) {
  Baseline b{p, std::move(s), {}, {}, 0};
  auto memory = FilesOf(b.scenario);
  b.before = FilesIn(*memory);
  FaultyFileServices counted(*memory);
  counted.SetLogging(false);
  const RunOutcome out = RunProgramOn(p, counted, b.scenario.keys);
  if (out.kind != RunOutcome::kNormalEnd)
    throw std::runtime_error(ProgramName(p) + " good run: " + out.Describe());
  b.after = FilesIn(*memory);
  b.operations = counted.operations();
  return b;
}

std::vector<std::string> CheckLeftFiles(const Baseline& b, const FileSet& files, int tornNameRecord) {
  std::vector<std::string> faults = CheckOnlyKnownFiles(b.program, b.before, files);
  const int n = NameCountOf(b.before);
  const auto indiv = Find(files, "INDIV2.DAT"), marr = Find(files, "MARR2.DAT");
  if (indiv)
    Append(faults, CheckRecordFile("INDIV2.DAT", b.before.at("INDIV2.DAT"), *indiv, kIndividualRecordLength,
                                   IndividualLayout(), b.scenario.edits, n));
  if (marr)
    Append(faults, CheckRecordFile("MARR2.DAT", b.before.at("MARR2.DAT"), *marr, kMarriageRecordLength,
                                   MarriageLayout(), b.scenario.edits, n));
  const Bytes& oldNames = b.before.at("NAME2.DAT");
  const Bytes& newNames = b.after.at("NAME2.DAT");
  const auto names = Find(files, "NAME2.DAT");
  if (!names) {
    faults.push_back("no NAME2.DAT");
  } else if (b.program == Program::kA) {
    if (*names != oldNames && *names != newNames) faults.push_back("NAME2.DAT is neither the old nor the new file");
    const auto kept = Find(files, "NAME2.OLD");
    if (kept != Find(b.before, "NAME2.OLD") && kept != oldNames)
      faults.push_back("NAME2.OLD is neither as it was nor the old name file");
  } else {
    Append(faults, CheckNameRecordsMixed(oldNames, newNames, *names, tornNameRecord));
    if (Find(files, "NAME2.OLD") != Find(b.before, "NAME2.OLD")) faults.push_back("NAME2.OLD touched");
  }
  return faults;
}

std::vector<std::string> CheckSecondRun(const Baseline& b, const FileSet& files) {
  auto memory = MakeMemoryFileServices();
  PutFiles(*memory, files);
  const RunOutcome out = RunProgramOn(b.program, *memory, NoEditKeys());
  return CheckSecondRunResult(b, files, out, FilesIn(*memory));
}

std::vector<std::string> CheckSecondRunResult(const Baseline& b, const FileSet& files, const RunOutcome& out,
                                              const FileSet& after) {
  std::vector<std::string> faults;
  if (out.kind != RunOutcome::kNormalEnd) {
    faults.push_back("second run: " + out.Describe());
    return faults;
  }
  Append(faults, CheckOnlyKnownFiles(b.program, b.before, after), "second run");
  for (const char* unchanged : {"INDIV2.DAT", "MARR2.DAT"})
    if (Find(after, unchanged) != Find(files, unchanged))
      faults.push_back(std::string("second run changed ") + unchanged);
  const auto found = Find(files, "NAME2.DAT");
  const auto written = Find(after, "NAME2.DAT");
  if (!found || !written) {
    faults.push_back("second run: no NAME2.DAT");
    return faults;
  }
  Append(faults, CheckSoundNameFile(*written), "second run NAME2.DAT");
  Append(faults, CheckNamesCapitalisedFrom(*found, *written), "second run");
  std::vector<std::string> gone = {"NAME2.NEW"};
  if (b.program == Program::kB) gone.insert(gone.end(), {"NAME2.XXX", "NAME2.XXY"});
  for (const std::string& name : gone)
    if (after.count(name)) faults.push_back("second run left " + name);
  if (b.program == Program::kA) {
    if (Find(after, "NAME2.OLD") != found) faults.push_back("second run: NAME2.OLD is not the name file it found");
  } else if (Find(after, "NAME2.OLD") != Find(files, "NAME2.OLD")) {
    faults.push_back("second run touched NAME2.OLD");
  }
  return faults;
}

std::vector<std::string> CheckAftermath(const Baseline& b, const FaultedRun& run, FaultKind kind) {
  std::vector<std::string> faults;
  if (kind == FaultKind::kCrash) {
    if (run.outcome.kind != RunOutcome::kKilled) faults.push_back("not killed: " + run.outcome.Describe());
  } else {
    Append(faults, CheckFatalEnd(run.outcome, run.failedOperation));
  }
  Append(faults, CheckLeftFiles(b, run.files, TornNameRecord(run.failedOperation, kind)));
  Append(faults, CheckSecondRun(b, run.files));
  return faults;
}

}  // namespace k4::sweep
