// Damaged databases through the whole of KESTRL4A and KESTRL4B: backup
// warning, census, browser left at once with Esc, the closing sequence. A
// run must end as the screenless rebuild of the same store does (whose
// result is checked in full by damaged_run): with the same files, or with an
// error of status 1 that names the damaged file and leaves the files as they
// were. Never may it wait for a key it was not given.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "damaged_run.h"
#include "driver/program.h"
#include "platform/fatal.h"
#include "platform/input.h"
#include "platform/memory_console.h"
#include "testkit/testkit.h"
#include "variant_a.h"
#include "variant_b.h"

namespace k4::damaged {
namespace {

// Four names, three individuals, two marriages.
DatabaseFiles Database() {
  testkit::DatabaseSpec description;
  description.names = {"WALKER", "baker", "Walker", "o'hara"};
  description.individuals = {{.slots = {{1, 1}, {3, 2}}}, {.slots = {{24, 4}}, .status = 'D'}, {.slots = {{9, 3}, {10, 3}}}};
  description.marriages = {{.slots = {{1, 2}, {5, 4}}}, {.slots = {{2, 7}}}};
  const testkit::DatabaseBytes bytes = testkit::BuildDatabaseBytes(description);
  return DatabaseFiles{bytes.names, bytes.individuals, bytes.marriages};
}

struct ProgramResult {
  bool waitedForKey = false;  // the script ran out: the program wanted more
  int status = -1;
  std::string message;
  std::map<std::string, ByteString> files;
};

ProgramResult RunWholeProgram(const DatabaseFiles& db, Store store) {
  const auto files = MakeMemoryFileServices();
  PutDatabase(*files, db);
  TestConsole console;
  console.keyboard.Key(keys::kF1).Key(keys::kEsc);
  std::unique_ptr<ProgramVariant> variant;
  if (store == Store::kMemory) {
    variant = std::make_unique<Kestrl4aVariant>();
  } else {
    variant = std::make_unique<Kestrl4bVariant>();
  }
  Machine machine = console.MachineFor(*files, kDir);
  ProgramResult result;
  try {
    RunProgram(machine, *variant);
  } catch (const ProgramEnd& end) {
    result.status = end.status();
    result.message = end.what();
  } catch (const ScriptExhausted&) {
    result.waitedForKey = true;
  }
  result.files = files->files();
  return result;
}

std::map<std::string, ByteString> RebuiltFiles(const DatabaseFiles& db, Store store, RunResult& result) {
  const auto files = MakeMemoryFileServices();
  PutDatabase(*files, db);
  result = RunRebuild(*files, store);
  return files->files();
}

void CheckProgram(const DatabaseFiles& db, const char* damagedFile, const std::string& what) {
  for (const Store store : {Store::kMemory, Store::kWorkFile}) {
    SCOPED_TRACE(what + ", " + StoreName(store));
    RunResult rebuild;
    const auto rebuilt = RebuiltFiles(db, store, rebuild);
    ASSERT_TRUE(rebuild.faults.empty()) << Describe(store, rebuild);
    const ProgramResult run = RunWholeProgram(db, store);
    ASSERT_FALSE(run.waitedForKey);
    if (rebuild.ended) {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.message.find(damagedFile), std::string::npos) << run.message;
      EXPECT_EQ(run.message, rebuild.message);
      const auto fresh = MakeMemoryFileServices();
      PutDatabase(*fresh, db);
      // A work file begun by KESTRL4B before the error may stay.
      auto left = run.files;
      if (store == Store::kWorkFile) left.erase(MemoryFileServices::Key(kDir + "NAME2.NEW"));
      EXPECT_EQ(left, fresh->files());
    } else {
      EXPECT_EQ(run.status, 0) << run.message;
      EXPECT_EQ(run.files, rebuilt);
    }
  }
}

const struct {
  const char* name;
  ByteString DatabaseFiles::*bytes;
} kFiles[] = {
    {"NAME2.DAT", &DatabaseFiles::names},
    {"INDIV2.DAT", &DatabaseFiles::individuals},
    {"MARR2.DAT", &DatabaseFiles::marriages},
};

TEST(DamagedProgram, EachFileCutAtEveryLength) {
  const DatabaseFiles whole = Database();
  for (const auto& file : kFiles) {
    for (std::size_t length = 0; length <= (whole.*file.bytes).size(); ++length) {
      DatabaseFiles db = whole;
      (db.*file.bytes).resize(length);
      CheckProgram(db, file.name, std::string(file.name) + " cut to " + std::to_string(length));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(DamagedProgram, EveryHeaderByteChanged) {
  const DatabaseFiles whole = Database();
  for (const auto& file : kFiles) {
    for (int offset = 0; offset < kHeaderLength; ++offset) {
      for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{255}, std::uint8_t{'7'}, std::uint8_t{' '},
                                       std::uint8_t{'D'}}) {
        DatabaseFiles db = whole;
        (db.*file.bytes)[static_cast<std::size_t>(offset)] = value;
        CheckProgram(db, file.name,
                     std::string(file.name) + " byte " + std::to_string(offset + 1) + " set to " +
                         std::to_string(value));
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace k4::damaged
