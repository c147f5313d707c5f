// The scenarios of the sweeps and the runs made over them.
#include "sweep_support.h"

#include "driver/program.h"
#include "platform/fatal.h"
#include "platform/input.h"
#include "platform/memory_console.h"
#include "variant_a.h"
#include "variant_b.h"

namespace k4::sweep {

using testkit::IndividualSpec;
using testkit::MarriageSpec;

// Builds fixed databases with the key scripts that edit them, plays those scripts through either
// program over files held in memory, and turns the way each run ends into a RunOutcome. A Scenario
// goes through FilesOf into a fresh store, RunProgramOn plays its keys there, and FilesIn takes
// the result out by bare name. MakeBaseline does this without a fault and keeps the files before
// and after, while RunWithFault puts a wrapper that fails operation k between program and store.
// Scenarios and CachedBaseline keep what they made until the process ends, so callers share it
// read-only.
std::string ProgramName(Program p) { return p == Program::kA ? "KESTRL4A" : "KESTRL4B"; }

namespace {

IndividualSpec Person(std::map<int, std::int16_t> slots, char status = ' ') {
  return IndividualSpec{.slots = std::move(slots), .status = status};
}
MarriageSpec Couple(std::map<int, std::int16_t> slots, char status = ' ') {
  return MarriageSpec{.slots = std::move(slots), .status = status};
}

// Braces append a list of different keys in order; a key and a count append that one key
// repeatedly. A single key therefore still needs braces.
void Add(std::vector<int>& keys, std::initializer_list<int> more) { keys.insert(keys.end(), more); }
void Add(std::vector<int>& keys, int key, int times) { keys.insert(keys.end(), times, key); }
// Going through unsigned char keeps a byte above 127 a positive key code where plain char is
// signed.
void Type(std::vector<int>& keys, const std::string& text) {
  for (unsigned char c : text) keys.push_back(c);
}

std::unique_ptr<ProgramVariant> MakeVariant(Program p) {
  if (p == Program::kA) return std::make_unique<Kestrl4aVariant>();
  return std::make_unique<Kestrl4bVariant>();
}

}  // namespace

// The keys carry no names to select by, only moves, so each move depends on where the one before
// it stopped. The cursor starts at place 1 and goes 1+5=6, 6-3=3, 3+1=4, 4-3=1. A merged or
// deleted name keeps its place in this count: JONES is still at 4 after GREEN at 3 is deleted.
// Changing a name or a step means working out all later moves again.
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
  // Edits hold name numbers, not places: slots with 4 (SMYTHE) are to become 1 (SMITH).
  s.edits.push_back({4, 1});
  // Delete GREEN at place 3.
  Add(s.keys, keys::kUp, 3);
  Add(s.keys, {keys::kCtrlF10});
  s.edits.push_back({6, 0});
  // Rename JONES in place (JOHNSON sorts between GREEN and JONES).
  Add(s.keys, {keys::kDown, keys::kEnter});
  Type(s.keys, "Johnson");
  Add(s.keys, {keys::kEnter});
  // The last 2 says that both slot edits, the merge and the delete, are already made when this
  // text takes effect.
  s.texts.push_back({2, "Johnson", 2});
  // Case correction of BLACK at place 1.
  Add(s.keys, keys::kUp, 3);
  Add(s.keys, {keys::kEnter});
  Type(s.keys, "BLACK");
  Add(s.keys, {keys::kEnter, keys::kEsc});
  s.texts.push_back({7, "BLACK", 2});
  // Smythe and Green stay in the list, since a merge or delete changes the slots that refer to a
  // name and leaves its record in the name file.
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
  // Turns a sorted place into a name number. It undoes the 17k step because 17*25 = 425 = 8*53+1.
  // For place 30, 29*25 = 725 leaves 36, and name 36 has 17*36 = 612, which leaves 29: "NAME29".
  // Place 1 gives 0, which stands for name 53.
  const auto at = [](int place) {
    const int k = (place - 1) * 25 % kNames;
    return static_cast<std::int16_t>(k == 0 ? kNames : k);
  };
  for (int k = 1; k <= kNames; ++k) {
    const int digits = 17 * k % kNames;
    // Both digits are always written, so that text order is the same as number order.
    s.db.names.push_back(testkit::NameSpec("NAME" + std::string(1, static_cast<char>('0' + digits / 10)) +
                                           static_cast<char>('0' + digits % 10)));
  }
  // These come to names 36, 11, 13, 21 and 53.
  const std::int16_t merged = at(30), target = at(29), deleted = at(10), renamed = at(40), first = at(1);
  // The merged name appears beside its own target, twice in one record and in a deleted record, so
  // that a merge has to deal with each of these cases.
  s.db.individuals = {Person({{1, merged}, {2, target}}),
                      Person({{3, deleted}}),
                      Person({{24, merged}, {23, renamed}}),
                      Person({{1, first}}, 'D'),
                      Person({{5, at(53)}, {6, deleted}}),
                      Person({{7, merged}}, 'D'),
                      Person({{8, at(2)}}),
                      Person({{9, merged}, {10, merged}})};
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
  s.texts = {{renamed, "Name39x", 2}, {first, "NAME00", 2}};
  // Expects the capitalised form of each loaded name, "NAME07" becoming "Name07"; the two names
  // the script retypes are then overwritten, at number minus 1 because names count from 1.
  for (const auto& name : s.db.names) s.expectedNames.push_back("Name" + name.text.substr(4));
  s.expectedNames[renamed - 1] = "Name39x";
  s.expectedNames[first - 1] = "NAME00";
  return s;
}

Scenario RenameThenMergeScenario() {
  Scenario s;
  s.label = "RenameThenMerge";
  // Sorted: 1 ADAMS (3), 2 JOHN (1), 3 JOHNSON (2), 4 ZED (4).
  s.db.names = {{"JOHN", 0, 0}, {"JOHNSON", 0, 0}, {"ADAMS", 0, 0}, {"ZED", 0, 0}};
  s.db.individuals = {Person({{1, 1}, {2, 2}}), Person({{3, 2}}), Person({{1, 3}, {2, 4}}), Person({{24, 2}}),
                      Person({{5, 1}})};
  s.db.marriages = {Couple({{1, 2}, {2, 1}}), Couple({{3, 4}}), Couple({{5, 2}})};
  Add(s.keys, {keys::kDown, keys::kEnter});  // JOHN at place 2: "Johnny" in place
  Type(s.keys, "Johnny");
  Add(s.keys, {keys::kEnter});
  // The 0 puts this rename before the merge, so a slot moved from name 2 to name 1 may show
  // "Johnny". The rename of ZED below has 1 because it follows the merge.
  s.texts.push_back({1, "Johnny", 0});
  Add(s.keys, {keys::kDown, keys::kEnter});  // JOHNSON at place 3 into "Johnny"
  Type(s.keys, "Johnny");
  Add(s.keys, {keys::kEnter});
  s.edits.push_back({2, 1});
  Add(s.keys, {keys::kDown, keys::kEnter});  // ZED at place 4: "Zedd" in place
  Type(s.keys, "Zedd");
  Add(s.keys, {keys::kEnter, keys::kEsc});
  s.texts.push_back({4, "Zedd", 1});
  s.expectedNames = {"Johnny", "Johnson", "Adams", "Zedd"};
  return s;
}

const std::vector<Scenario>& Scenarios() {
  // Callers pick a scenario by its index here, and the two-writer test expects RenameThenMerge at
  // 4, so a new scenario belongs at the end.
  static const std::vector<Scenario> all = {EditingScenario(), SortingScenario(), LeftoversScenario(),
                                             EmptyScenario(), RenameThenMergeScenario()};
  return all;
}

// The reference stays good as further baselines are added, because a std::map does not move its
// elements. A baseline that throws while being made is not stored, and an index out of range
// throws from at().
const Baseline& CachedBaseline(Program p, std::size_t scenario) {
  static std::map<std::pair<Program, std::size_t>, Baseline> made;
  auto it = made.find({p, scenario});
  if (it == made.end())
    it = made.emplace(std::make_pair(p, scenario), MakeBaseline(p, Scenarios().at(scenario))).first;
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

// The script stays empty, without even an Esc, so only the F1 that RunProgramOn adds is played.
Scenario EmptyScenario() {
  Scenario s;
  s.label = "NoNames";
  s.db.individuals = {Person({}), Person({{1, 0}}, 'D')};
  s.db.marriages = {Couple({})};
  // The browser has nothing to show and returns at once.
  s.leftovers = {{"NAME2.NEW", Bytes(3 * kWorkRecordLength, 'N')}};
  return s;
}

std::unique_ptr<MemoryFileServices> FilesOf(const Scenario& s) {
  auto memory = MakeMemoryFileServices();
  testkit::WriteDatabase(s.db, *memory, kDir);
  PutFiles(*memory, s.leftovers);
  return memory;
}

std::vector<int> NoEditKeys() { return {keys::kEsc}; }

std::vector<int> RenameFirstKeys(const std::string& text) {
  std::vector<int> script = {keys::kEnter};
  for (const char c : text) script.push_back(static_cast<unsigned char>(c));
  script.push_back(keys::kEnter);
  script.push_back(keys::kEsc);
  return script;
}

FileSet FilesIn(const MemoryFileServices& files) {
  FileSet set;
  const std::string prefix = MemoryFileServices::Key(kDir);
  // A file outside the database directory keeps its whole key instead of being dropped, so a check
  // of the set can still see it.
  for (const auto& [key, bytes] : files.files())
    set[key.rfind(prefix, 0) == 0 ? key.substr(prefix.size()) : key] = bytes;
  return set;
}

void PutFiles(MemoryFileServices& files, const FileSet& set) {
  for (const auto& [name, bytes] : set) files.SetFile(kDir + name, bytes);
}

// Answers a copy, and nullopt for a missing file, which keeps it distinct from a file that is
// there but empty.
std::optional<Bytes> Find(const FileSet& set, const std::string& name) {
  auto it = set.find(name);
  if (it == set.end()) return std::nullopt;
  return it->second;
}

std::string RunOutcome::Describe() const {
  // Indexed by Kind, so the order must follow that enum: kKilled is 2 and gives "killed".
  static const char* const kinds[] = {"normal end", "file error",     "killed",
                                      "other end",  "script ran out", "other exception"};
  return std::string(kinds[kind]) + " (status " + std::to_string(status) + ") " + message;
}

// All keys are queued before the program starts. Every way out that is caught here becomes a kind,
// so a sweep can go on to its next case after a failed run.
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
    // Killed carries no text or status, so status stays -1. It needs its own handler because the
    // one for std::exception does not match it.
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

FaultedRun RunWithFault(Program p, const Scenario& s, std::int64_t k, FaultKind kind, FaultRepeat repeat) {
  auto memory = FilesOf(s);
  // The first action serves a crash and throws out of the program; the second has the store itself
  // cut the power.
  FaultyFileServices faulty(*memory, [] { throw Killed{}; }, [&] { memory->CutPower(); });
  // A killed process does nothing more: every later operation dies as well.
  const bool killed = kind == FaultKind::kCrash || kind == FaultKind::kPowerCut;
  // For a crash or power cut the caller's `repeat` is ignored. Otherwise cleanup during unwinding
  // could still change files that a dead process would leave alone.
  faulty.Arm(k, kind, killed ? FaultRepeat::kFromThenOn : repeat);
  FaultedRun run;
  run.outcome = RunProgramOn(p, faulty, s.keys);
  // k counts from 1, so operation 1 is log()[0]. A run that ended before operation k leaves the
  // name empty.
  if (static_cast<std::int64_t>(faulty.log().size()) >= k) run.failedOperation = faulty.log()[k - 1];
  // Read from the store, not through the wrapper, so the armed fault cannot hit this step.
  run.files = FilesIn(*memory);
  return run;
}

std::vector<std::string> OperationLog(Program p, const Scenario& s) {
  auto memory = FilesOf(s);
  FaultyFileServices faulty(*memory);
  // Nothing is armed, so the wrapper only records. The outcome is not looked at here; MakeBaseline
  // is what insists on a normal end.
  RunProgramOn(p, faulty, s.keys);
  return faulty.log();
}

Baseline MakeBaseline(Program p, Scenario s) {
  Baseline b{p, std::move(s), {}, {}, 0};
  auto memory = FilesOf(b.scenario);
  // Must be taken before the run, which changes the same store.
  b.before = FilesIn(*memory);
  FaultyFileServices counted(*memory);
  // Only the count is wanted; it gives sweeps their upper limit for k.
  counted.SetLogging(false);
  const RunOutcome out = RunProgramOn(p, counted, b.scenario.keys);
  // Stops at once, since every later comparison with this baseline would mean nothing if the good
  // run had failed.
  if (out.kind != RunOutcome::kNormalEnd)
    throw std::runtime_error(ProgramName(p) + " good run: " + out.Describe());
  b.after = FilesIn(*memory);
  b.operations = counted.operations();
  return b;
}

// As in all the overrides below, the inner call comes first, so the callback sees the files with
// the change made. If the inner call throws, the callback is not reached.
FileHandle WatchedFiles::OpenOrCreateRecords(const std::string& n, int len) {
  const FileHandle h = inner_.OpenOrCreateRecords(n, len);
  after_("OpenOrCreateRecords " + n);
  return h;
}
// The description gives the record number but not the file, as only a handle is known here.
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
// Both names go into the description, the source first, as for Replace and KeepCopy.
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
