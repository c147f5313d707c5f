// The runs of the tool's sweeps and the checks of what they leave.
#include "tool_sweep_support.h"

#include <sstream>
#include <stdexcept>

#include "dbfiles/records.h"
#include "editcore/session.h"
#include "kestrl4/apply_run.h"
#include "kestrl4/restore.h"
#include "platform/fatal.h"

namespace k4::toolsweep {

using testkit::IndividualSpec;
using testkit::MarriageSpec;

namespace {

// A fixed time in place of the clock, so that a repeated run gets the same inputs and operation k
// of a faulted run can be matched with operation k of the good run's log. RunRestore passes a time
// 60 seconds later than the applies do.
constexpr std::time_t kWhen = 1700000000;

// The map goes from slot number to name number, both counted from 1. Status 'D' marks a deleted
// record, which the checks below treat as not live.
IndividualSpec Person(std::map<int, std::int16_t> slots, char status = ' ') {
  return IndividualSpec{.slots = std::move(slots), .status = status};
}
MarriageSpec Couple(std::map<int, std::int16_t> slots, char status = ' ') {
  return MarriageSpec{.slots = std::move(slots), .status = status};
}

// The slots of every live record of one file, as numbers.
struct FileKind {
  const char* name;
  int length;
  // A reference, not a copy, so the offset table must outlive the FileKind that points at it.
  const SlotOffsets& offsets;
};
// 0 gives the individuals and any other number the marriages, the same numbering as the first part
// of a SlotKey.
FileKind Kind(int file) {
  return file == 0 ? FileKind{kIndividualFileName, kIndividualRecordLength, IndividualSlotOffsets()}
                   : FileKind{kMarriageFileName, kMarriageRecordLength, MarriageSlotOffsets()};
}

// Turns each way a run can end into a value, so that a sweep goes on after a killed or failed run.
// The first handler that matches is taken, so the one for std::exception has to stay last.
ToolOutcome Outcome(const std::function<void(std::ostream& out, std::ostream& notes)>& body) {
  ToolOutcome outcome;
  // Declared outside the try block, so that what the run wrote before it threw still reaches the
  // outcome.
  std::ostringstream out, notes;
  try {
    body(out, notes);
    outcome.kind = ToolOutcome::kDone;
    outcome.status = 0;
  } catch (const sweep::Killed&) {
    // The status keeps its default of -1 here, since a killed run returns none.
    outcome.kind = ToolOutcome::kKilled;
  } catch (const ProgramEnd& end) {
    outcome.kind = ToolOutcome::kEnded;
    outcome.status = end.status();
    outcome.message = end.what();
  } catch (const std::exception& error) {
    outcome.kind = ToolOutcome::kOther;
    outcome.message = error.what();
  }
  outcome.out = out.str();
  outcome.notes = notes.str();
  return outcome;
}

}  // namespace

std::string ToolOutcome::Describe() const {
  // Indexed by ToolOutcome::Kind, so the order must follow that enum; a new kind needs its word
  // here at the same place.
  static const char* const kinds[] = {"done", "ended", "killed", "other exception"};
  std::string text = kinds[kind];
  if (kind == kEnded) text += " with status " + std::to_string(status);
  if (!message.empty()) text += ": " + message;
  return text;
}

ToolScenario RenameThenMergeScenario() {
  ToolScenario s;
  // Slots refer to these names by position from 1: JOHN is 1, JOHNSON 2, SMITH 3, BROWN 4, WHITE
  // 5, GREEN 6 and ADAMS 7.
  s.label = "RenameThenMerge";
  s.db.names = {{"JOHN", 0, 0},  {"JOHNSON", 0, 0}, {"SMITH", 0, 0}, {"BROWN", 0, 0},
                {"WHITE", 0, 0}, {"GREEN", 0, 0},   {"ADAMS", 0, 0}};
  // JOHNSON stands in live records at individual 2 slot 1, individual 3 slots 5 and 6, individual
  // 8 slot 24 and marriage 1 slot 2. The merge thus has five references to move in two files, and
  // a cut can fall between them. Individual 5 and marriage 4 are deleted but still hold numbers,
  // and individual 7 has no names.
  s.db.individuals = {Person({{1, 1}, {2, 3}}),
                      Person({{1, 2}, {6, 4}}),
                      Person({{5, 2}, {6, 2}}),
                      Person({{12, 5}, {24, 6}}),
                      Person({{1, 4}, {2, 1}}, 'D'),
                      Person({{3, 6}, {4, 7}}),
                      Person({}),
                      Person({{23, 1}, {24, 2}})};
  s.db.marriages = {Couple({{1, 1}, {2, 2}}), Couple({{3, 4}}), Couple({{5, 5}, {1, 6}}), Couple({{1, 2}}, 'D')};
  // The order matters: the rename of name 1 comes first, and the merge into #1 then has to show
  // the renamed text.
  s.edits = {"edit,John,Johnny", "merge,Johnson,#1", "delete,Brown,", "edit,White,WHITE", "edit,Green,Greene"};
  return s;
}

std::string EditsText(const ToolScenario& s, std::size_t count) {
  std::string text;
  // A count of 0 gives an empty text, the run without edits, and a count beyond the last row gives
  // all rows.
  for (std::size_t k = 0; k < count && k < s.edits.size(); ++k) text += s.edits[k] + "\n";
  return text;
}

FolderMaker MemoryFolders(MemoryFileServices& memory) {
  // The returned function holds a reference to the memory, which must outlive it. It answers false
  // as soon as one file name begins with the folder's key.
  return [&memory](const std::string& folder) {
    const std::string key = MemoryFileServices::Key(folder);
    for (const auto& [name, bytes] : memory.files()) {
      if (name.rfind(key, 0) == 0) return false;
    }
    return true;
  };
}

// The run's file operations go through `files`, which may be a faulty wrapper, while `memory` must
// be the store behind it. The folder test looks straight into the store, so it adds no operation
// to the log.
ToolOutcome RunApply(FileServices& files, MemoryFileServices& memory, ProgramChoice program,
                     const std::string& editsText, bool backup) {
  return RunApplyIn(files, kDir, MemoryFolders(memory), program, editsText, backup);
}

ToolOutcome RunApplyIn(FileServices& files, const std::string& directory, const FolderMaker& folders,
                       ProgramChoice program, const std::string& editsText, bool backup) {
  return Outcome([&](std::ostream& out, std::ostream& notes) {
    ApplyOptions options;
    options.directory = directory;
    options.program = program;
    options.editsName = "edits.csv";
    options.editsText = editsText;
    options.backup = backup;
    options.makeFolder = folders;
    options.when = kWhen;
    options.restoreCommand = "kestrl4 restore " + directory;
    // The progress bar draws into a stream that is thrown away, which keeps it out of the texts
    // the checks search.
    std::ostringstream quiet;
    BarProgress bar(quiet, false);
    const int status = ApplyEditsFile(files, options, bar, out, notes);
    // Outcome records a body that returns as done, so a nonzero status has to be thrown to be seen
    // as an end with that status.
    if (status != 0) throw ProgramEnd(status, "the check after writing failed");
  });
}

ToolOutcome RunReviewApply(FileServices& files, MemoryFileServices& memory, const std::vector<EditRequest>& edits) {
  // What the review read when it began: the files as they are now.
  const DatabaseFiles read = ReadDatabaseFiles(memory, kDir);
  return Outcome([&](std::ostream& out, std::ostream& notes) {
    WriteRequest request;
    request.directory = kDir;
    request.program = ProgramChoice::kA;
    request.edits = edits;
    request.read = &read;
    request.keptEdits = "# the review's edits\n";
    request.makeFolder = MemoryFolders(memory);
    request.when = kWhen;
    request.restoreCommand = "kestrl4 restore " + kDir;
    std::ostringstream quiet;
    BarProgress bar(quiet, false);
    const int status = WriteReviewedEdits(files, memory, request, bar, out, notes);
    if (status != 0) throw ProgramEnd(status, "the check after writing failed");
  });
}

ToolOutcome RunRestore(FileServices& files, MemoryFileServices& memory, const std::string& folderName) {
  return Outcome([&](std::ostream& out, std::ostream& notes) {
    RestoreDatabase(files, kDir, kDir + folderName + "\\", MemoryFolders(memory), kWhen + 60, "kestrl4 restore", out,
                    notes);
  });
}

std::unique_ptr<MemoryFileServices> FreshFiles(const ToolScenario& s) {
  auto memory = MakeMemoryFileServices();
  testkit::WriteDatabase(s.db, *memory, kDir);
  return memory;
}

Faulted RunFaulted(const FileSet& start, const ToolRun& run, std::int64_t k, FaultKind kind, FaultRepeat repeat) {
  auto memory = MakeMemoryFileServices();
  // The starting files go in before the wrapper exists, so operation 1 is the first one of the run
  // itself.
  sweep::PutFiles(*memory, start);
  MemoryFileServices& m = *memory;
  // A kill is an exception here, which Outcome catches, so the memory survives and can be read
  // afterwards. The second function serves the power cut and makes the memory drop what was not
  // flushed.
  FaultyFileServices faulty(
      m, [] { throw sweep::Killed{}; }, [&m] { m.CutPower(); });
  faulty.Arm(k, kind, repeat);
  Faulted result;
  result.outcome = run(faulty, m);
  // k counts from 1 and the log from 0, so k = 1 reads entry 0. A run that ended before operation
  // k has a shorter log, and the text stays empty.
  if (static_cast<std::size_t>(k) <= faulty.log().size())
    result.operation = faulty.log()[static_cast<std::size_t>(k - 1)];
  result.files = sweep::FilesIn(m);
  return result;
}

std::vector<std::string> OperationsOf(const FileSet& start, const ToolRun& run) {
  auto memory = MakeMemoryFileServices();
  sweep::PutFiles(*memory, start);
  FaultyFileServices faulty(*memory);
  const ToolOutcome outcome = run(faulty, *memory);
  // The sweeps take the length of this log as their last k, so a run that stopped early would
  // quietly shorten them; it is an error instead.
  if (outcome.kind != ToolOutcome::kDone) throw std::runtime_error("the good run failed: " + outcome.Describe());
  return faulty.log();
}

// All three database files must be in the set, as at() throws for a missing one;
// CheckAfterNextStart tests for them before it calls this.
std::map<SlotKey, std::string> ShownTexts(const FileSet& files) {
  std::map<SlotKey, std::string> shown;
  const auto names = testkit::NameRecordsOf(files.at("NAME2.DAT"));
  for (int file = 0; file < 2; ++file) {
    const FileKind kind = Kind(file);
    const Bytes& bytes = files.at(kind.name);
    // Record 0 is not a data record, hence the minus one: a file nine record lengths long has
    // records 1 to 8. An empty file gives -1 and the loop does not run.
    const int records = static_cast<int>(bytes.size() / static_cast<std::size_t>(kind.length)) - 1;
    for (int n = 1; n <= records; ++n) {
      const Bytes record = testkit::RecordOf(bytes, kind.length, n);
      if (record[static_cast<std::size_t>(kind.offsets.status)] == 'D') continue;
      for (std::size_t slot = 0; slot < kind.offsets.slots.size(); ++slot) {
        const auto at = static_cast<std::size_t>(kind.offsets.slots[slot]);
        // The low byte comes first: bytes 2 and 1 give 2 + 256 = 258.
        const auto number = static_cast<std::int16_t>(record[at] | record[at + 1] << 8);
        std::string text;
        if (number != 0) {
          // A number without a name record becomes a text of its own rather than a read past the
          // end: with seven names, 9 shows as "#9, no name". The test for at least 1 comes before
          // the cast, which would turn a negative number into a huge one.
          text = number >= 1 && static_cast<std::size_t>(number) <= names.size()
                     ? names[static_cast<std::size_t>(number - 1)].text()
                     : "#" + std::to_string(number) + ", no name";
        }
        shown[{file, n, static_cast<int>(slot + 1)}] = text;
      }
    }
  }
  return shown;
}

SlotNumbers SlotNumbersOf(const FileSet& files) {
  SlotNumbers numbers;
  for (int file = 0; file < 2; ++file) {
    const FileKind kind = Kind(file);
    const Bytes& bytes = files.at(kind.name);
    const int records = static_cast<int>(bytes.size() / static_cast<std::size_t>(kind.length)) - 1;
    for (int n = 1; n <= records; ++n) {
      const auto slots = file == 0 ? testkit::IndividualSlots(bytes, n) : testkit::MarriageSlots(bytes, n);
      if (testkit::RecordOf(bytes, kind.length, n)[static_cast<std::size_t>(kind.offsets.status)] == 'D') continue;
      // Keys are built as in ShownTexts, with slots from 1 and deleted records left out.
      for (std::size_t slot = 0; slot < slots.size(); ++slot) numbers[{file, n, static_cast<int>(slot + 1)}] = slots[slot];
    }
  }
  return numbers;
}

std::vector<SlotNumbers> SlotsAfterEdits(const ToolScenario& s, ProgramChoice program) {
  std::vector<SlotNumbers> states;
  // Each j starts from a fresh database, so states[j] is the result of exactly the first j edits;
  // five edits give six states.
  for (std::size_t j = 0; j <= s.edits.size(); ++j) {
    auto memory = FreshFiles(s);
    const ToolOutcome outcome = RunApply(*memory, *memory, program, EditsText(s, j), false);
    if (outcome.kind != ToolOutcome::kDone) throw std::runtime_error("a good run failed: " + outcome.Describe());
    states.push_back(SlotNumbersOf(sweep::FilesIn(*memory)));
  }
  return states;
}

std::vector<std::string> CheckNoEditHalfDone(const std::vector<SlotNumbers>& states, const NextStart& next) {
  // CheckAfterNextStart already reports a start that did not end normally, so nothing is added
  // here.
  if (next.outcome.kind != ToolOutcome::kDone) return {};
  const SlotNumbers now = SlotNumbersOf(next.files);
  // One more than the number of slots, so the first state compared always becomes the nearest so
  // far.
  std::size_t nearest = 0, fewest = now.size() + 1;
  for (std::size_t j = 0; j < states.size(); ++j) {
    std::size_t differ = 0;
    // A slot the state lacks counts as differing. The whole set must match one state, which
    // catches what the texts cannot: with only some JOHNSON references moved, each slot shows an
    // allowed text, yet the numbers fit no state.
    for (const auto& [key, number] : now) differ += states[j].count(key) == 0 || states[j].at(key) != number ? 1 : 0;
    if (differ == 0) return {};
    if (differ < fewest) {
      fewest = differ;
      nearest = j;
    }
  }
  return {"an edit is half done: the slots are those of no run of the first edits; " + std::to_string(fewest) +
          " differ from those of the first " + std::to_string(nearest)};
}

std::map<SlotKey, std::set<std::string>> AllowedTexts(const ToolScenario& s, ProgramChoice program) {
  std::map<SlotKey, std::set<std::string>> allowed;
  for (std::size_t j = 0; j <= s.edits.size(); ++j) {
    auto memory = FreshFiles(s);
    const ToolOutcome outcome = RunApply(*memory, *memory, program, EditsText(s, j), false);
    if (outcome.kind != ToolOutcome::kDone) throw std::runtime_error("a good run failed: " + outcome.Describe());
    // Equal texts fall together in the set. Slot 1 of individual 2 shows JOHNSON after zero and
    // one edits and the text of name 1 from the merge on, so six runs give it two allowed texts.
    for (const auto& [key, text] : ShownTexts(sweep::FilesIn(*memory))) allowed[key].insert(text);
  }
  return allowed;
}

NextStart StartAgain(const FileSet& left, ProgramChoice program) {
  auto memory = MakeMemoryFileServices();
  sweep::PutFiles(*memory, left);
  NextStart next;
  // Work to finish: renames in a journal, a restore's note or its copies.
  const JournalContents journal = ReadJournal(*memory, kDir);
  next.leftWork = !journal.texts.empty() || journal.workFileComplete;
  for (const char* name : {"KESTRL4.RST", "NAME2.K4R", "INDIV2.K4R", "MARR2.K4R"}) {
    next.leftWork = next.leftWork || left.count(name) != 0;
  }
  next.outcome = RunApply(*memory, *memory, program, "", false);
  next.files = sweep::FilesIn(*memory);
  return next;
}

std::vector<std::string> CheckAfterNextStart(const ToolScenario& s,
                                             const std::map<SlotKey, std::set<std::string>>& allowed,
                                             const NextStart& next) {
  std::vector<std::string> faults;
  if (next.outcome.kind != ToolOutcome::kDone) {
    faults.push_back("the next start: " + next.outcome.Describe());
    return faults;
  }
  if (next.leftWork && next.outcome.notes.empty()) faults.push_back("the next start said nothing of what it found");
  for (const char* name : {"NAME2.DAT", kIndividualFileName, kMarriageFileName}) {
    if (next.files.count(name) == 0) faults.push_back(std::string("no ") + name);
  }
  // The steps below fetch the files with at(), which would throw if one were missing. A start that
  // kept silent about left work also ends the check here.
  if (!faults.empty()) return faults;
  for (const std::string& f : sweep::CheckSoundNameFile(next.files.at("NAME2.DAT"))) faults.push_back(f);
  for (const auto& [key, text] : ShownTexts(next.files)) {
    // Throws if a slot is live now but was live after none of the good runs.
    const auto& texts = allowed.at(key);
    if (texts.count(text) != 0) continue;
    std::string list;
    for (const std::string& t : texts) list += (list.empty() ? "\"" : ", \"") + t + "\"";
    const auto& [file, record, slot] = key;
    faults.push_back(std::string(Kind(file).name) + " record " + std::to_string(record) + " slot " +
                     std::to_string(slot) + " shows \"" + text + "\", neither of " + list);
  }
  // Nothing but the slots of live records may change.
  const testkit::DatabaseBytes before = testkit::BuildDatabaseBytes(s.db);
  for (int file = 0; file < 2; ++file) {
    const FileKind kind = Kind(file);
    // Both are copies, because the slots are blanked in them before they are compared.
    Bytes was = file == 0 ? before.individuals : before.marriages;
    Bytes now = next.files.at(kind.name);
    // The loop below indexes both files with offsets bounded by the old size alone, so equal sizes
    // must be settled first.
    if (was.size() != now.size()) {
      faults.push_back(std::string(kind.name) + " changed in size");
      continue;
    }
    for (std::size_t at = 0; at + static_cast<std::size_t>(kind.length) <= was.size();
         at += static_cast<std::size_t>(kind.length)) {
      // Record 0 and records deleted at the start are not blanked, so a change to any of their
      // bytes is reported. The status byte is not blanked in live records either, so a record
      // newly marked deleted shows up too.
      if (at == 0 || was[at + static_cast<std::size_t>(kind.offsets.status)] == 'D') continue;
      for (const int slot : kind.offsets.slots) {
        // A slot is two bytes; clearing it on both sides leaves only the other bytes to differ.
        was[at + static_cast<std::size_t>(slot)] = was[at + static_cast<std::size_t>(slot) + 1] = 0;
        now[at + static_cast<std::size_t>(slot)] = now[at + static_cast<std::size_t>(slot) + 1] = 0;
      }
    }
    if (was != now) faults.push_back(std::string(kind.name) + ": bytes outside the name slots of live records changed");
  }
  return faults;
}

FileSet DatabaseOf(const FileSet& files) {
  FileSet db;
  for (const char* name : {"NAME2.DAT", kIndividualFileName, kMarriageFileName, kJournalFileName}) {
    // A file that is absent stays absent in the result, so a set with a journal never equals one
    // without.
    if (files.count(name) != 0) db[name] = files.at(name);
  }
  return db;
}

std::vector<std::string> CheckBackupsWhole(const FileSet& files, const std::vector<FileSet>& states) {
  auto memory = MakeMemoryFileServices();
  sweep::PutFiles(*memory, files);
  std::set<std::string> folders;
  for (const auto& [name, bytes] : files) {
    const std::size_t cut = name.find('\\');
    // The folder is the part before the first backslash, and the set keeps it once however many
    // files it holds.
    if (name.rfind("KESTRL4-BACKUP-", 0) == 0 && cut != std::string::npos) folders.insert(name.substr(0, cut));
  }
  std::vector<std::string> faults;
  for (const std::string& folder : folders) {
    const CheckedBackup checked = CheckBackup(*memory, kDir + folder + "\\");
    // A cut run may leave an unfinished backup. That is no fault as long as CheckBackup reports a
    // problem with it.
    if (!checked.problem.empty()) continue;
    FileSet held;
    for (const auto& [name, bytes] : checked.bytes) {
      // The kept edits are no part of the database, and no state from DatabaseOf contains them, so
      // they would spoil the comparison.
      if (name != kKeptEditsName) held[name] = bytes;
    }
    bool matches = false;
    for (const FileSet& state : states) matches = matches || held == DatabaseOf(state);
    if (!matches) faults.push_back("backup " + folder + " passes its check but holds no state the database was in");
  }
  return faults;
}

}  // namespace k4::toolsweep
