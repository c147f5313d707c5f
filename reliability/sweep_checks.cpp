// The checks of what a stopped run leaves, and of the second run over it.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "editcore/session.h"
#include "ordering/ordering.h"
#include "platform/fatal.h"
#include "sweep_support.h"

namespace k4::sweep {

namespace {

// The operation word a failed call of each method is reported with.
std::string VerbOf(const std::string& method) {
  // Built once, on the first call. Several methods share one word, since the table speaks of the
  // kind of operation: a failed Replace is expected to be reported as "rename", a failed Identify
  // as "stat".
  static const std::map<std::string, std::string> verbs = {
      {"OpenRecords", "open"}, {"OpenOrCreateRecords", "open"},
      {"OpenBytes", "open"},   {"ReadRecord", "read"},
      {"ReadBytes", "read"},   {"WriteRecord", "write"},
      {"Flush", "flush"},      {"FlushDirectory", "flush"},
      {"Close", "close"},      {"CreateEmpty", "create"},
      {"Delete", "delete"},    {"Rename", "rename"},
      {"Replace", "rename"},   {"KeepCopy", "link"},
      {"Exists", "stat"},      {"Size", "stat"},
      {"Identify", "stat"},    {"FreeSpace", "stat"},
      {"LockDatabase", "lock"}, {"UnlockDatabase", "unlock"},
      {"LockHolderOf", "read"}};
  auto it = verbs.find(method);
  // A method that is not in the table gives "?", which CheckFatalEnd then compares with the
  // reported operation like any other word.
  return it == verbs.end() ? "?" : it->second;
}

// Splits at white space, so a run of blanks gives no empty word and an empty line gives an empty
// list. CheckFatalEnd relies on that to tell that no operation failed.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more,
            const std::string& where = "") {
  for (const std::string& f : more) to.push_back(where.empty() ? f : where + ": " + f);
}

int NameCountOf(const FileSet& files) {
  const auto names = Find(files, "NAME2.DAT");
  // The header takes the room of one name record, so a file of four record lengths holds three
  // names. The division drops an incomplete record at the end.
  return names ? static_cast<int>(names->size() / kNameRecordLength) - 1 : 0;
}

// The name record a short write of NAME2.DAT tore, or 0.
int TornNameRecord(const std::string& failedOperation, FaultKind kind) {
  // Records are counted from 1, so 0 matches none of them in CheckNameRecordsMixed and no torn
  // record is let through for the other kinds of fault.
  if (kind != FaultKind::kShortWrite) return 0;
  std::istringstream in(failedOperation);
  std::string method, name, record;
  in >> method >> name >> record;
  // The name is searched for rather than compared, so a path in front of it does no harm. The
  // third word must begin with a number for a WriteRecord, because std::stoi throws otherwise.
  if (method != "WriteRecord" || name.find("NAME2.DAT") == std::string::npos) return 0;
  return std::stoi(record);
}

// Whether a journal in the files tells of a complete work file, which the
// next start writes into NAME2.DAT before anything else.
bool RedoWasDue(const FileSet& files) {
  // Without a journal there is nothing to finish, and the copy into memory is spared. With one,
  // ReadJournal itself judges it, so this check needs no knowledge of the journal's format.
  if (!files.count(kJournalFileName)) return false;
  auto memory = MakeMemoryFileServices();
  PutFiles(*memory, files);
  return ReadJournal(*memory, kDir).workFileComplete;
}

}  // namespace

// Gives the files as they should be once the edit noted in the journal is carried through. It
// moves every live slot that still holds the old number and passes over those already moved, so it
// does not matter how far the edit came: with 5 to become 7, slots 7, 5, 5 end as 7, 7, 7. The
// argument is left as it is; the change is made in a copy.
FileSet WithEditFinished(const FileSet& files) {
  if (!files.count(kJournalFileName)) return files;
  auto memory = MakeMemoryFileServices();
  PutFiles(*memory, files);
  const auto edit = ReadJournal(*memory, kDir).editUnderWay;
  if (!edit) return files;
  FileSet finished = files;
  for (const bool individuals : {true, false}) {
    const auto found = finished.find(individuals ? "INDIV2.DAT" : "MARR2.DAT");
    if (found == finished.end()) continue;
    Bytes& file = found->second;
    const int length = individuals ? kIndividualRecordLength : kMarriageRecordLength;
    const SlotOffsets& offsets = individuals ? IndividualSlotOffsets() : MarriageSlotOffsets();
    // Starting at one record length skips the header. The bound keeps an incomplete record at the
    // end from being read past the end of the file.
    for (std::size_t base = length; base + length <= file.size(); base += length) {
      // Slots of a deleted record keep their old number, even where it is the one being replaced.
      if (file[base + offsets.status] == 'D') continue;
      for (const int slot : offsets.slots) {
        const auto at = file.begin() + static_cast<std::ptrdiff_t>(base) + slot;
        // DecodeInt16 counts bytes from 1 and the slot offsets count from 0, hence slot + 1 here
        // but plain slot in the iterator that the new number is copied to.
        if (DecodeInt16(std::span<const std::uint8_t>(file).subspan(base), slot + 1) != edit->from) continue;
        const auto to = EncodeInt16(edit->to);
        std::copy(to.begin(), to.end(), at);
      }
    }
  }
  return finished;
}

// Holds the reported error against the operation that was made to fail, given as its log line: the
// method first, then the file name. For "Flush NAME2.DAT" the outcome must have status 1, the
// operation "flush" and the name "NAME2.DAT".
std::vector<std::string> CheckFatalEnd(const RunOutcome& outcome, const std::string& failedOperation) {
  std::vector<std::string> faults;
  if (outcome.kind != RunOutcome::kFileError) {
    faults.push_back("the run ended otherwise than by a file error: " + outcome.Describe());
    return faults;
  }
  const auto words = Words(failedOperation);
  // With no failed operation on record there is nothing to compare the error with: it came from
  // somewhere other than the planted fault.
  if (words.size() < 2) {
    faults.push_back("a file error, but operation k was never reached: " + outcome.message);
    return faults;
  }
  const std::string verb = VerbOf(words[0]);
  if (outcome.status != 1) faults.push_back("exit status " + std::to_string(outcome.status));
  if (outcome.operation != verb || outcome.dosName != words[1])
    faults.push_back("the error reported (" + outcome.message + ") is not that of the failed " +
                     failedOperation);
  // The fields of the outcome can be right while the text shown to the user is not, so the text is
  // searched for both words separately.
  if (outcome.message.find(words[1]) == std::string::npos || outcome.message.find(verb) == std::string::npos)
    faults.push_back("the message does not name the file and the operation: " + outcome.message);
  return faults;
}

// Works in two passes. The first judges each name slot of a live record and marks its two bytes as
// free to change; the second demands that all unmarked bytes are the same as before. The header,
// the deleted records and the other fields are thereby covered without being named.
std::vector<std::string> CheckRecordFile(const std::string& name, const Bytes& before, const Bytes& after,
                                         int recordLength, const std::vector<FieldSpec>& layout,
                                         const std::vector<SlotEdit>& edits, int nameCount) {
  std::vector<std::string> faults;
  // Both passes use offsets taken from the old file to read the new one, so a file of another size
  // must not get that far.
  if (after.size() != before.size()) {
    faults.push_back(name + ": size " + std::to_string(after.size()) + ", was " +
                     std::to_string(before.size()));
    return faults;
  }
  // The layout must contain a status field, as its offset is used below to find the deleted
  // records.
  int statusOffset = -1;
  for (const FieldSpec& f : layout)
    if (f.role == FieldRole::kStatus) statusOffset = f.offset;
  std::vector<bool> mayChange(before.size(), false);
  const std::size_t records = before.size() / recordLength;
  // Record 1 of the file is the header, so the loop begins at 2. The messages count without it: r
  // = 2 is reported as record 1.
  for (std::size_t r = 2; r <= records; ++r) {
    const std::size_t base = (r - 1) * recordLength;
    // Skipping the record leaves its slots unmarked, so the second pass reports any change in
    // them.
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
      // The run may have stopped between any two edits, so every number the slot passes through is
      // accepted. The edits are followed in order: a slot with 3 and the edits 3 to 5, then 5 to
      // 0, may hold 3, 5 or 0. In the reverse order 0 would not be reached.
      std::set<std::int16_t> allowed{was};
      for (const SlotEdit& e : edits)
        if (allowed.count(e.from)) allowed.insert(e.to);
      // A slot that was out of range from the start may stay so, but one that was in range must
      // not leave it, even if an edit names such a number.
      const bool wasValid = was >= 0 && was <= nameCount;
      if (!allowed.count(is) || (wasValid && (is < 0 || is > nameCount)))
        faults.push_back(name + " record " + std::to_string(r - 1) + " slot " + std::to_string(slot) + ": " +
                         std::to_string(is) + ", was " + std::to_string(was));
    }
  }
  for (std::size_t i = 0; i < before.size(); ++i)
    if (!mayChange[i] && before[i] != after[i]) {
      // One differing byte is enough to show the damage; a shifted file would otherwise give a
      // message for nearly every byte.
      faults.push_back(name + ": byte " + std::to_string(i) + " outside the name slots changed");
      break;
    }
  return faults;
}

// Goes from the header count to the file size, then to the links, then to the tree. Each stage
// needs the one before it: the size makes the records readable, and links in range can be used as
// indexes during the walk.
std::vector<std::string> CheckSoundNameFile(const Bytes& file) {
  std::vector<std::string> faults;
  if (file.size() < static_cast<std::size_t>(kHeaderLength)) return {"name file shorter than its header"};
  int n = 0;
  try {
    // A bad header is signalled by throwing ProgramEnd. It is caught so that it becomes a fault in
    // the list and does not end the test.
    n = ParseRecordCount(std::span<const std::uint8_t>(file).first(kHeaderLength), "NAME2.DAT");
  } catch (const ProgramEnd& e) {
    return {std::string("name file header: ") + e.what()};
  }
  // The header counts as one more record, so three names need exactly four record lengths.
  if (file.size() != static_cast<std::size_t>(kNameRecordLength) * (n + 1))
    return {"name file of " + std::to_string(file.size()) + " bytes for " + std::to_string(n) + " names"};
  const auto records = testkit::NameRecordsOf(file);
  for (int k = 1; k <= n; ++k) {
    const auto& r = records[k - 1];
    // A link of 0 stands for no child, so 0 is allowed beside 1 to n.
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
  // Goes down the left links, takes the name on top of the stack, then turns to its right link. If
  // name 1 has left 2 and right 3, the order is 2, 1, 3.
  while ((at != 0 || !stack.empty()) && order.size() <= static_cast<std::size_t>(n)) {
    while (at != 0) {
      if (seen[at]) return {"name " + std::to_string(at) + " is reached twice"};
      // Marked when pushed and not when taken off the stack, so a ring of left links is caught
      // inside the inner loop, which would otherwise never end.
      seen[at] = true;
      stack.push_back(at);
      at = records[at - 1].left;
    }
    at = stack.back();
    stack.pop_back();
    order.push_back(at);
    at = records[at - 1].right;
  }
  // Names that no link leads to are missing from the order, which the range check on the links
  // cannot show.
  if (order.size() != static_cast<std::size_t>(n))
    faults.push_back("the tree from name 1 holds " + std::to_string(order.size()) + " of " +
                     std::to_string(n) + " names");
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::string a = records[order[i - 1] - 1].text(), b = records[order[i] - 1].text();
    // Comparing neighbours is enough to prove the whole order. Equal keys pass, so two names with
    // the same key are no fault.
    if (CompareKeys(SortKey(a), SortKey(b)) > 0) {
      faults.push_back("the tree puts " + a + " before " + b);
      break;
    }
  }
  return faults;
}

// Accepts any mixture of old and new records, as a write in place may stop after any of them.
// Whether the links of such a mixture form a tree is not asked here; CheckSecondRunResult asks it
// of the file the next run writes. The header is record 1 in this count.
std::vector<std::string> CheckNameRecordsMixed(const Bytes& before, const Bytes& rebuilt, const Bytes& after,
                                               int tornRecord) {
  if (after.size() != before.size() || rebuilt.size() != before.size())
    return {"name file of " + std::to_string(after.size()) + " bytes, was " + std::to_string(before.size())};
  const auto record = [](const Bytes& b, int r) {
    return Bytes(b.begin() + (r - 1) * kNameRecordLength, b.begin() + r * kNameRecordLength);
  };
  std::vector<std::string> faults;
  const int records = static_cast<int>(before.size()) / kNameRecordLength;
  for (int r = 1; r <= records; ++r) {
    const Bytes is = record(after, r), was = record(before, r), next = record(rebuilt, r);
    if (is == was || is == next) continue;
    // A torn record has its first half from the new version and the rest from the old one. That is
    // accepted for the one record whose write was cut short, and nowhere else.
    Bytes torn = was;
    std::copy_n(next.begin(), kNameRecordLength / 2, torn.begin());
    if (r == tornRecord && is == torn) continue;
    faults.push_back("name file record " + std::to_string(r) + " is neither the old nor the new one");
  }
  return faults;
}

// Compares names by their position, so a name must keep its number. The links are left out, since
// CheckSoundNameFile judges them.
std::vector<std::string> CheckNamesCapitalisedFrom(const Bytes& loaded, const Bytes& written,
                                                   const std::vector<TextEdit>& texts) {
  const auto was = testkit::NameRecordsOf(loaded), is = testkit::NameRecordsOf(written);
  if (was.size() != is.size()) return {"the name file's record count changed"};
  std::vector<std::string> faults;
  for (std::size_t k = 0; k < was.size(); ++k) {
    std::string expected = was[k].text();
    CapitaliseName(expected);
    // A text typed by the user stands as it was typed, without capitalising. The index k counts
    // from 0 and name numbers from 1, so k = 0 is name 1.
    const bool given = std::any_of(texts.begin(), texts.end(), [&](const TextEdit& t) {
      return t.number == static_cast<std::int16_t>(k + 1) && t.text == is[k].text();
    });
    if (is[k].text() != expected && !given)
      faults.push_back("name " + std::to_string(k + 1) + " written as " + is[k].text() + ", loaded as " +
                       was[k].text());
  }
  return faults;
}

std::vector<std::string> CheckOnlyKnownFiles(Program p, const FileSet& before, const FileSet& files) {
  // The lock file stays in the directory on the host.
  std::set<std::string> known = {"NAME2.DAT",   "INDIV2.DAT",  "MARR2.DAT",
                                  "KESTRL4.JNL", "KESTRL4.JNN", "KESTRL4.LCK"};
  // Each program has its own work files, so one left by the other program counts as unknown unless
  // it was there beforehand.
  if (p == Program::kA) {
    known.insert({"NAME2.K4N", "NAME2.OLD"});
  } else {
    known.insert({"NAME2.NEW", "NAME2.XXX", "NAME2.XXY"});
  }
  std::vector<std::string> faults;
  for (const auto& [name, bytes] : files)
    if (!known.count(name) && !before.count(name)) faults.push_back("unknown file left: " + name);
  // A missing NAME2.DAT is not reported here, because CheckLeftFiles and CheckSecondRunResult do
  // that themselves.
  for (const char* must : {"INDIV2.DAT", "MARR2.DAT"})
    if (!files.count(must)) faults.push_back(std::string(must) + " is gone");
  return faults;
}

// Judges the files as the stopped run left them, before anything is started again. Half-done edits
// still pass here, since each slot is looked at by itself; CheckWholeEdits looks for them after
// the second run.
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
    // This program puts a finished file in place of the old one, so unlike in the other branch a
    // mixture of old and new records is a fault.
    if (*names != oldNames && *names != newNames)
      faults.push_back("NAME2.DAT is neither the old nor the new file");
    const auto kept = Find(files, "NAME2.OLD");
    // Two missing files compare equal, so a NAME2.OLD that did not exist before may still be
    // missing.
    if (kept != Find(b.before, "NAME2.OLD") && kept != oldNames)
      faults.push_back("NAME2.OLD is neither as it was nor the old name file");
  } else {
    Append(faults, CheckNameRecordsMixed(oldNames, newNames, *names, tornNameRecord));
    if (Find(files, "NAME2.OLD") != Find(b.before, "NAME2.OLD")) faults.push_back("NAME2.OLD touched");
  }
  return faults;
}

// Runs the program over a copy in memory, so the caller's files stay as they were. The checks of
// texts and edits are made after a normal end alone, because a run that ended otherwise is already
// reported.
std::vector<std::string> CheckSecondRun(const Baseline& b, const FileSet& files) {
  auto memory = MakeMemoryFileServices();
  PutFiles(*memory, files);
  const RunOutcome out = RunProgramOn(b.program, *memory, NoEditKeys());
  std::vector<std::string> faults = CheckSecondRunResult(b, files, out, FilesIn(*memory));
  if (out.kind == RunOutcome::kNormalEnd) {
    Append(faults, CheckSlotTexts(b, FilesIn(*memory)), "after the second run");
    Append(faults, CheckWholeEdits(b, FilesIn(*memory)), "after the second run");
  }
  return faults;
}

// Compares what the run found with what it left, and takes little from the baseline but the
// program and the typed texts. So it also serves when the other program does the second run, given
// that program's baseline.
std::vector<std::string> CheckSecondRunResult(const Baseline& b, const FileSet& files, const RunOutcome& out,
                                              const FileSet& after) {
  std::vector<std::string> faults;
  if (out.kind != RunOutcome::kNormalEnd) {
    faults.push_back("second run: " + out.Describe());
    return faults;
  }
  // The files the run found are passed as those from before, so a strange file already present is
  // not blamed on this run.
  Append(faults, CheckOnlyKnownFiles(b.program, files, after), "second run");
  // Untouched but for an edit cut short, which the second run finishes whole.
  const FileSet finished = WithEditFinished(files);
  for (const char* unchanged : {"INDIV2.DAT", "MARR2.DAT"})
    if (Find(after, unchanged) != Find(finished, unchanged))
      faults.push_back(Find(finished, unchanged) == Find(files, unchanged)
                           ? std::string("second run changed ") + unchanged
                           : std::string("second run did not leave ") + unchanged +
                                 " as finishing the edit cut short does");
  const auto found = Find(files, "NAME2.DAT");
  const auto written = Find(after, "NAME2.DAT");
  if (!found || !written) {
    faults.push_back("second run: no NAME2.DAT");
    return faults;
  }
  // What was left by the stopped run could be a mixture; what the second run has written must be a
  // complete, ordered tree.
  Append(faults, CheckSoundNameFile(*written), "second run NAME2.DAT");
  Append(faults, CheckNamesCapitalisedFrom(*found, *written, b.scenario.texts), "second run");
  // These names are known to CheckOnlyKnownFiles and so pass it, but after a normal end they must
  // be gone, even if they were there when the run began.
  std::vector<std::string> gone = {"KESTRL4.JNL", "KESTRL4.JNN"};
  if (b.program == Program::kA) gone.push_back("NAME2.K4N");
  if (b.program == Program::kB) gone.insert(gone.end(), {"NAME2.NEW", "NAME2.XXX", "NAME2.XXY"});
  for (const std::string& name : gone)
    if (after.count(name)) faults.push_back("second run left " + name);
  if (b.program == Program::kA) {
    // Unless it first finished KESTRL4B's in-place write from its work file.
    const auto kept = Find(after, "NAME2.OLD");
    // When the journal calls for the redo, the file set aside is the redone one and not the one
    // found. There is then nothing to compare it with byte by byte, so it is asked to be sound
    // instead.
    const bool redone = kept && RedoWasDue(files) && CheckSoundNameFile(*kept).empty();
    if (kept != found && !redone) faults.push_back("second run: NAME2.OLD is not the name file it found");
  } else if (Find(after, "NAME2.OLD") != Find(files, "NAME2.OLD")) {
    faults.push_back("second run touched NAME2.OLD");
  }
  return faults;
}

// Looks at the text a slot leads to and not at its number, so it also finds a slot whose number is
// right while the name record behind it has the wrong text.
std::vector<std::string> CheckSlotTexts(const Baseline& b, const FileSet& after) {
  const Bytes& oldNames = b.before.at("NAME2.DAT");
  const auto names = Find(after, "NAME2.DAT");
  if (!names) return {"no NAME2.DAT to show the names"};
  const auto was = testkit::NameRecordsOf(oldNames), is = testkit::NameRecordsOf(*names);
  const int n = static_cast<int>(was.size());
  if (static_cast<int>(is.size()) != n) return {"the name file's record count changed"};
  const auto shown = [&](std::int16_t number) { return number == 0 ? std::string() : is[number - 1].text(); };

  // The texts a slot that held `start` may show: at each moment of the
  // script, the text of the name it holds by then.
  const auto allowed = [&](std::int16_t start) {
    std::map<int, std::set<std::string>> texts;  // name -> what it shows
    for (int k = 1; k <= n; ++k) {
      // The final write capitalises the names, and the run may have stopped before or after it, so
      // both forms are accepted.
      std::string capitalised = was[k - 1].text();
      CapitaliseName(capitalised);
      texts[k] = {was[k - 1].text(), capitalised};
    }
    texts[0] = {""};
    // Numbers are added and never taken out, because an edit may not have reached the file before
    // the stop.
    std::set<std::int16_t> holds{start};
    std::set<std::string> seen = texts[start];
    // Runs one step beyond the last edit, for texts typed after it; the break below then keeps the
    // list of edits from being read past its end.
    for (std::size_t step = 0; step <= b.scenario.edits.size(); ++step) {
      for (const TextEdit& t : b.scenario.texts) {
        if (t.afterEdits != step) continue;
        // The new text replaces the old ones for slots that arrive later. If name 4 is changed
        // from "Ann" to "Anna" and then 3 is merged into 4, a slot that began with 3 may show the
        // texts of 3 or "Anna", but not "Ann".
        texts[t.number] = {t.text};
        if (holds.count(t.number)) seen.insert(t.text);
      }
      if (step == b.scenario.edits.size()) break;
      const SlotEdit& e = b.scenario.edits[step];
      if (holds.count(e.from)) {
        holds.insert(e.to);
        seen.insert(texts[e.to].begin(), texts[e.to].end());
      }
    }
    return seen;
  };

  std::vector<std::string> faults;
  const auto check = [&](const char* file, int recordLength, bool individuals) {
    const Bytes& before = b.before.at(file);
    const auto now = Find(after, file);
    if (!now || now->size() != before.size()) {
      faults.push_back(std::string(file) + " is gone or of another size");
      return;
    }
    const int records = static_cast<int>(before.size()) / recordLength - 1;
    for (int r = 1; r <= records; ++r) {
      const Bytes record = testkit::RecordOf(before, recordLength, r);
      const auto status =
          static_cast<std::size_t>(individuals ? IndividualSlotOffsets().status : MarriageSlotOffsets().status);
      if (record[status] == 'D') continue;
      const auto from = individuals ? testkit::IndividualSlots(before, r) : testkit::MarriageSlots(before, r);
      const auto to = individuals ? testkit::IndividualSlots(*now, r) : testkit::MarriageSlots(*now, r);
      for (std::size_t slot = 0; slot < from.size(); ++slot) {
        // A slot that was empty or out of range at the start has no earlier text to compare with,
        // and its number could not be used as an index.
        if (from[slot] <= 0 || from[slot] > n) continue;
        // Must come before the call of shown, which uses the number as an index unless it is 0.
        if (to[slot] < 0 || to[slot] > n) {
          faults.push_back(std::string(file) + " record " + std::to_string(r) + " slot " + std::to_string(slot + 1) +
                           " holds no name: " + std::to_string(to[slot]));
          continue;
        }
        const std::string text = shown(to[slot]);
        if (!allowed(from[slot]).count(text))
          faults.push_back(std::string(file) + " record " + std::to_string(r) + " slot " + std::to_string(slot + 1) +
                           " shows \"" + text + "\", which it never showed (was \"" + was[from[slot] - 1].text() +
                           "\")");
      }
    }
  };
  check("INDIV2.DAT", kIndividualRecordLength, true);
  check("MARR2.DAT", kMarriageRecordLength, false);
  return faults;
}

// Finds edits that reached some of their slots and not others, which the checks of single slots
// cannot see. The slots of both files are gathered first, as one edit can touch both.
std::vector<std::string> CheckWholeEdits(const Baseline& b, const FileSet& after) {
  // Every name slot of a live record, file by file, as it was and as it is.
  struct Slot {
    std::int16_t was, is;
  };
  std::vector<Slot> slots;
  std::vector<std::string> where;
  for (const bool individuals : {true, false}) {
    const char* file = individuals ? "INDIV2.DAT" : "MARR2.DAT";
    const int recordLength = individuals ? kIndividualRecordLength : kMarriageRecordLength;
    const Bytes& before = b.before.at(file);
    const auto now = Find(after, file);
    if (!now || now->size() != before.size()) return {std::string(file) + " is gone or of another size"};
    const auto status =
        static_cast<std::size_t>(individuals ? IndividualSlotOffsets().status : MarriageSlotOffsets().status);
    for (int r = 1; r < static_cast<int>(before.size()) / recordLength; ++r) {
      if (testkit::RecordOf(before, recordLength, r)[status] == 'D') continue;
      const auto from = individuals ? testkit::IndividualSlots(before, r) : testkit::MarriageSlots(before, r);
      const auto to = individuals ? testkit::IndividualSlots(*now, r) : testkit::MarriageSlots(*now, r);
      for (std::size_t k = 0; k < from.size(); ++k) {
        slots.push_back({from[k], to[k]});
        where.push_back(std::string(file) + " record " + std::to_string(r) + " slot " + std::to_string(k + 1));
      }
    }
  }
  // The script's edits one after the other, each whole: the slots that hold
  // an edit's old name just before it are the ones it moves, all or none.
  std::vector<std::string> faults;
  // Holds the number each slot would have if all earlier edits had been carried out in full, which
  // tells the slots that the next edit concerns.
  std::vector<std::int16_t> whole(slots.size());
  for (std::size_t k = 0; k < slots.size(); ++k) whole[k] = slots[k].was;
  for (const SlotEdit& e : b.scenario.edits) {
    std::size_t held = 0, moved = 0;
    std::string firstLeft;
    for (std::size_t k = 0; k < slots.size(); ++k) {
      if (whole[k] != e.from) continue;
      ++held;
      // Any other number counts as moved, as a later edit may have taken the slot further. With
      // the edit 5 to 7, three slots now at 7, 7, 5 give held 3 and moved 2, a fault; 7, 7, 7 and
      // 5, 5, 5 both pass.
      if (slots[k].is != e.from) {
        ++moved;
      } else if (firstLeft.empty()) {
        firstLeft = where[k];
      }
      whole[k] = e.to;
    }
    if (moved > 0 && moved < held)
      faults.push_back((e.to == 0 ? "the delete of name " + std::to_string(e.from)
                                  : "the merge of name " + std::to_string(e.from) + " into " + std::to_string(e.to)) +
                       " is half done: " + std::to_string(moved) + " of its " + std::to_string(held) +
                       " slots moved, " + firstLeft + " still holds the old name");
  }
  return faults;
}

// A kill or a power cut gives the program no chance to report, so the outcome must be kKilled; the
// other faults must end in a proper file error. The files are then judged as left, and after that
// by running again over a copy of them.
std::vector<std::string> CheckAftermath(const Baseline& b, const FaultedRun& run, FaultKind kind) {
  std::vector<std::string> faults;
  if (kind == FaultKind::kCrash || kind == FaultKind::kPowerCut) {
    if (run.outcome.kind != RunOutcome::kKilled) faults.push_back("not killed: " + run.outcome.Describe());
  } else {
    Append(faults, CheckFatalEnd(run.outcome, run.failedOperation));
  }
  Append(faults, CheckLeftFiles(b, run.files, TornNameRecord(run.failedOperation, kind)));
  Append(faults, CheckSecondRun(b, run.files));
  return faults;
}

}  // namespace k4::sweep
