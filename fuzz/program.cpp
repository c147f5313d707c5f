// Both whole programs over one fuzzed database, driven through the in-memory
// console by a fuzzed script of keys and mouse events: the backup warning,
// the location menu, the census, the browser, the edit popup and the closing
// sequence. A run may end (status 0, or 1 with a message) or wait for more
// input than the script holds, never on any other exception. Whatever way
// it ends, every name slot it changed held a name and now holds a name or
// 0, and no other byte of INDIV2.DAT or MARR2.DAT changed. A normal end that
// wrote the name file leaves its header, a sound tree over all its names
// and no work file; where the names' keys are all different, KESTRL4A and
// KESTRL4B, given the same keys, leave the same individuals, marriages and
// names.
//
// Input: byte 1, bit 0 set: no command tail, so that the location menu asks
// for the directory; bytes 2-3, the length of the database part (low byte
// first, taken modulo what is left), split as fuzz_input.h says; the rest is
// the script, a step a byte: below 0x80 that character; 0x80-0xBF the
// extended key of scan code 0x3B + (byte - 0x80) (F1 to F10, the cursor
// keys, Ctrl-F10, ...); 0xC0-0xEF the character 0x80 + (byte - 0xC0);
// 0xF0-0xF7 mouse motion (right, left, down, up; 8 mickeys, or 64 from 0xF4);
// 0xF8-0xFB the buttons (bit 0 left, bit 1 right); 0xFC-0xFF idle polls.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "damaged_run.h"
#include "dbfiles/records.h"
#include "driver/program.h"
#include "fuzz_input.h"
#include "ordering/ordering.h"
#include "platform/fatal.h"
#include "platform/memory_console.h"
#include "variant_a.h"
#include "variant_b.h"

namespace {

using k4::ByteString;
using k4::damaged::DatabaseFiles;
using k4::damaged::kDir;

[[noreturn]] void Fail(const std::string& program, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), what.c_str());
  std::abort();
}

void Script(k4::ScriptedKeyboard& keyboard, std::span<const std::uint8_t> steps) {
  for (const std::uint8_t b : steps) {
    if (b == 0) {
      keyboard.Idle();
    } else if (b < 0x80) {
      keyboard.Key(b);
    } else if (b < 0xC0) {
      keyboard.Key((0x3B + (b - 0x80)) << 8);
    } else if (b < 0xF0) {
      keyboard.Key(0x80 + (b - 0xC0));
    } else if (b < 0xF8) {
      const int step = (b & 4) != 0 ? 64 : 8;
      const int dx[] = {step, -step, 0, 0}, dy[] = {0, 0, step, -step};
      keyboard.Motion(dx[b & 3], dy[b & 3]);
    } else if (b < 0xFC) {
      keyboard.Buttons((b & 1) != 0, (b & 2) != 0);
    } else {
      keyboard.Idle(b - 0xFB);
    }
  }
}

struct Run {
  std::string program;
  int status = -1;  // -1: waited for more input
  std::string message;
  int openHandles = 0;
  std::map<std::string, ByteString> files;
  std::optional<ByteString> File(const std::string& name) const {
    const auto found = files.find(k4::MemoryFileServices::Key(kDir + name));
    if (found == files.end()) return std::nullopt;
    return found->second;
  }
};

Run RunOnce(bool variantA, const DatabaseFiles& db, bool commandTail, std::span<const std::uint8_t> steps) {
  Run run;
  run.program = variantA ? "KESTRL4A" : "KESTRL4B";
  const auto files = k4::MakeMemoryFileServices();
  k4::damaged::PutDatabase(*files, db);
  k4::TestConsole console;
  Script(console.keyboard, steps);
  std::unique_ptr<k4::ProgramVariant> variant;
  if (variantA) {
    variant = std::make_unique<k4::Kestrl4aVariant>();
  } else {
    variant = std::make_unique<k4::Kestrl4bVariant>();
  }
  k4::Machine machine = console.MachineFor(*files, commandTail ? kDir : "");
  try {
    k4::RunProgram(machine, *variant);
    Fail(run.program, "RunProgram returned");
  } catch (const k4::ProgramEnd& end) {
    run.status = end.status();
    run.message = end.what();
  } catch (const k4::ScriptExhausted&) {
  } catch (const std::exception& error) {
    Fail(run.program, std::string("internal error: ") + error.what());
  }
  run.openHandles = files->openHandles();
  run.files = files->files();
  return run;
}

// The names' count by the rules, 0 when it does not fit or the file is
// missing or holds no header.
int NameCount(const DatabaseFiles& db) {
  if (db.namesMissing || db.names.size() < static_cast<std::size_t>(k4::kHeaderLength)) return 0;
  const std::int64_t count = k4::damaged::RuleRecordCount(std::span(db.names).first(k4::kHeaderLength));
  return k4::damaged::FitsSixteenBits(count) ? std::max<int>(static_cast<int>(count), 0) : 0;
}

// Every slot that changed held a name 1..n and holds a name or 0; deleted
// records and every other byte are as they were; the file keeps its size.
void CheckReferences(const Run& run, const char* name, const ByteString& before, bool missing,
                     const std::vector<k4::FieldSpec>& layout, int recordLength, int n) {
  const auto after = run.File(name);
  if (missing) {
    if (after) Fail(run.program, std::string(name) + " came into being");
    return;
  }
  if (!after || after->size() != before.size()) Fail(run.program, std::string(name) + " changed its size");
  int status = 0;
  for (const k4::FieldSpec& f : layout)
    if (f.role == k4::FieldRole::kStatus) status = f.offset;
  for (std::size_t at = 0; at < before.size(); at += static_cast<std::size_t>(recordLength)) {
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(recordLength), before.size() - at);
    const auto was = std::span(before).subspan(at, length), now = std::span(*after).subspan(at, length);
    if (std::equal(was.begin(), was.end(), now.begin())) continue;
    if (at == 0 || length < static_cast<std::size_t>(recordLength)) {
      Fail(run.program, std::string(name) + ": the header or a part record changed");
    }
    if (was[static_cast<std::size_t>(status)] == 'D') Fail(run.program, std::string(name) + ": a deleted record changed");
    for (const k4::FieldSpec& f : layout) {
      const auto o = static_cast<std::size_t>(f.offset), w = static_cast<std::size_t>(f.width);
      if (std::equal(was.begin() + o, was.begin() + o + w, now.begin() + o)) continue;
      if (f.role != k4::FieldRole::kNameSlot) Fail(run.program, std::string(name) + ": a byte that is no slot changed");
      const int from = k4::DecodeInt16(was, f.offset + 1), to = k4::DecodeInt16(now, f.offset + 1);
      if (from < 1 || from > n || to < 0 || to > n) {
        Fail(run.program, std::string(name) + ": a slot went from " + std::to_string(from) + " to " +
                              std::to_string(to) + " with " + std::to_string(n) + " names");
      }
    }
  }
}

std::vector<k4::NameRecord> NameRecords(const ByteString& file, int n) {
  std::vector<k4::NameRecord> records;
  for (int k = 1; k <= n; ++k) {
    records.push_back(k4::DecodeNameRecord(std::span(file).subspan(static_cast<std::size_t>(k) * k4::kNameRecordLength,
                                                                     k4::kNameRecordLength)));
  }
  return records;
}

bool KeysDistinct(const std::vector<std::string>& texts) {
  std::set<std::string> keys;
  for (const std::string& text : texts) keys.insert(k4::SortKey(text));
  return keys.size() == texts.size();
}

// A normal end that changed something wrote the name file: its header, all
// N names with a sound tree, no work file left.
void CheckNameFile(const Run& run, const DatabaseFiles& db, int n, bool variantA) {
  const auto names = run.File("NAME2.DAT");
  const std::size_t size = static_cast<std::size_t>(n + 1) * k4::kNameRecordLength;
  if (!names || names->size() != (variantA ? size : std::max(size, db.names.size()))) {
    Fail(run.program, "NAME2.DAT is not the size of its names");
  }
  if (!std::equal(db.names.begin(), db.names.begin() + k4::kHeaderLength, names->begin())) {
    Fail(run.program, "the header of NAME2.DAT changed");
  }
  if (variantA && run.File("NAME2.OLD") != db.names) Fail(run.program, "NAME2.OLD is not the old NAME2.DAT");
  for (const char* left : {"NAME2.NEW", "NAME2.XXX", "NAME2.XXY"}) {
    if (run.File(left)) Fail(run.program, std::string(left) + " is left behind");
  }
  const std::vector<k4::NameRecord> records = NameRecords(*names, n);
  std::vector<k4::NameLinks> links(1);
  std::vector<std::string> texts(1);
  for (const k4::NameRecord& r : records) {
    links.push_back({r.left, r.right});
    texts.push_back(r.text);
  }
  const k4::TreeCheck tree = k4::CheckNameTree(links, texts, n, n);
  if (!tree.faults.empty()) Fail(run.program, "the new tree is unsound");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return -1;
  const bool commandTail = (data[0] & 1) == 0;
  const std::size_t rest = size - 3;
  const std::size_t dbLength = static_cast<std::size_t>(data[1] | (data[2] << 8)) % (rest + 1);
  const auto split = k4::fuzzing::SplitInput(data + 3, dbLength);
  if (!split || !k4::fuzzing::CountsWithinReach(*split)) return -1;
  const DatabaseFiles& db = *split;
  const std::span<const std::uint8_t> steps(data + 3 + dbLength, rest - dbLength);
  const int n = NameCount(db);

  Run runs[2];
  for (const bool variantA : {true, false}) {
    Run& run = runs[variantA ? 0 : 1];
    run = RunOnce(variantA, db, commandTail, steps);
    if (run.status != -1 && run.status != 0 && run.status != 1) Fail(run.program, "status " + std::to_string(run.status));
    if (run.status == 1 && run.message.empty()) Fail(run.program, "status 1 without a message");
    if (run.status == 0 && run.openHandles != 0) Fail(run.program, "files left open at the end");
    CheckReferences(run, "INDIV2.DAT", db.individuals, db.individualsMissing, k4::IndividualLayout(),
                    k4::kIndividualRecordLength, n);
    CheckReferences(run, "MARR2.DAT", db.marriages, db.marriagesMissing, k4::MarriageLayout(),
                    k4::kMarriageRecordLength, n);
    const auto names = db.namesMissing ? std::nullopt : std::optional<ByteString>(db.names);
    const bool written = run.File("NAME2.DAT") != names || run.File("NAME2.OLD").has_value();
    if (run.status == 0 && written) CheckNameFile(run, db, n, variantA);
  }

  // The same keys on the same names of distinct keys: the same edits.
  const Run& a = runs[0];
  const Run& b = runs[1];
  if (a.status != 0 || b.status != 0 || !a.File("NAME2.OLD") || n == 0) return 0;
  std::vector<std::string> loaded;
  for (const k4::NameRecord& r : NameRecords(db.names, n)) {
    std::string text = r.text;
    k4::CapitaliseName(text);
    loaded.push_back(text);
  }
  if (!KeysDistinct(loaded)) return 0;
  if (a.File("INDIV2.DAT") != b.File("INDIV2.DAT") || a.File("MARR2.DAT") != b.File("MARR2.DAT")) {
    Fail("KESTRL4A and KESTRL4B", "the same keys left different references");
  }
  const auto namesA = NameRecords(*a.File("NAME2.DAT"), n), namesB = NameRecords(*b.File("NAME2.DAT"), n);
  std::vector<std::string> final;
  for (int k = 0; k < n; ++k) {
    if (namesA[k].text != namesB[k].text) Fail("KESTRL4A and KESTRL4B", "the same keys left different names");
    final.push_back(namesA[k].text);
  }
  if (KeysDistinct(final)) {
    for (int k = 0; k < n; ++k) {
      if (namesA[k].left != namesB[k].left || namesA[k].right != namesB[k].right) {
        Fail("KESTRL4A and KESTRL4B", "the same names got different links");
      }
    }
  }
  return 0;
}
