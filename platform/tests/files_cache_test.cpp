// The host services keep a block of each file that is read in a pass. Long
// seeded walks of mixed operations run on the host and on memory side by
// side: every read, and every file at the end, must be the same, so the
// block never shows bytes the file no longer holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/memory_files.h"
#include "host_dir.h"

namespace k4 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A scratch directory with the database directory DB in it.
class TempDir : public hosttest::TempDir {
 public:
  TempDir() : hosttest::TempDir("k4cache-") { fs::create_directory(path() + "/DB"); }
};

const char* const kNames[] = {"C:\\DB\\NAME2.DAT", "C:\\DB\\NAME2.NEW", "C:\\DB\\NAME2.OLD"};
constexpr int kLengths[] = {7, 21, 25, 92};

// The same operations on both services; what each read gives (or that it
// failed) must agree.
class Twin {
 public:
  explicit Twin(const std::string& root)
      : host_(MakeHostFileServices([root](const char* name) -> const char* {
          return std::string(name) == "KESTRL4_DRIVE_C" ? root.c_str() : nullptr;
        })),
        memory_(MakeMemoryFileServices()) {}

  struct Pair {
    FileHandle host, memory;
  };
  FileServices& host() { return *host_; }
  MemoryFileServices& memory() { return *memory_; }

  Pair Open(const std::string& name, int length) {
    return {host_->OpenRecords(name, length), memory_->OpenRecords(name, length)};
  }
  Pair OpenBytes(const std::string& name) { return {host_->OpenBytes(name), memory_->OpenBytes(name)}; }
  void Close(Pair h) {
    host_->Close(h.host);
    memory_->Close(h.memory);
  }
  void Read(Pair h, int n, std::size_t length) {
    Bytes a(length, 0xAA), b(length, 0x55);
    host_->ReadRecord(h.host, n, a);
    memory_->ReadRecord(h.memory, n, b);
    ASSERT_EQ(a, b) << "record " << n << " of length " << length;
  }
  // false once the file has ended (both must say so).
  bool ReadBytes(Pair h, std::size_t count) {
    Bytes a(count), b(count);
    bool hostEnded = false, memoryEnded = false;
    try {
      host_->ReadBytes(h.host, a);
    } catch (const FileError&) {
      hostEnded = true;
    }
    try {
      memory_->ReadBytes(h.memory, b);
    } catch (const FileError&) {
      memoryEnded = true;
    }
    EXPECT_EQ(hostEnded, memoryEnded);
    if (!hostEnded) {
      EXPECT_EQ(a, b);
    }
    return !hostEnded && !memoryEnded;
  }
  void Write(Pair h, int n, const Bytes& bytes) {
    host_->WriteRecord(h.host, n, bytes);
    memory_->WriteRecord(h.memory, n, bytes);
  }
  bool Exists(const std::string& name) {
    const bool a = host_->Exists(name);
    EXPECT_EQ(a, memory_->Exists(name)) << name;
    return a;
  }
  template <typename Op>
  void Both(Op op) {
    op(*host_);
    op(*memory_);
  }

 private:
  std::unique_ptr<FileServices> host_;
  std::unique_ptr<MemoryFileServices> memory_;
};

class ReadCacheWalk : public ::testing::TestWithParam<unsigned> {
 protected:
  Bytes Random(std::size_t size) {
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng_() & 0xFF);
    return bytes;
  }
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::string AnyName() { return kNames[Pick(0, 2)]; }
  int AnyLength() { return kLengths[Pick(0, 3)]; }
  // Records of the file as it stands, through the memory twin.
  int RecordsIn(const std::string& name, int length) {
    return static_cast<int>(twin_.memory().Size(name) / length);
  }
  // A name that exists on both sides, made with some records when missing.
  std::string Existing() {
    const std::string name = AnyName();
    if (!twin_.Exists(name)) {
      twin_.Both([&](FileServices& f) { f.CreateEmpty(name); });
      const int length = AnyLength();
      const auto h = twin_.Open(name, length);
      const int records = Pick(0, 3000);
      for (int n = 1; n <= records; ++n) twin_.Write(h, n, Random(static_cast<std::size_t>(length)));
      twin_.Close(h);
    }
    return name;
  }

  void Scan() {
    const std::string name = Existing();
    const int length = AnyLength();
    const auto h = twin_.Open(name, length);
    // Short records written across the records of the pass, before, over
    // and after the one just read.
    const auto across = twin_.Open(name, 7);
    const int records = RecordsIn(name, length);
    const int first = Pick(1, records + 3);
    const int last = first + Pick(0, 700);
    for (int n = first; n <= last && !HasFatalFailure(); ++n) {
      twin_.Read(h, n, static_cast<std::size_t>(length));
      // Now and then a record of the pass is changed while it runs.
      if (Pick(0, 30) == 0) twin_.Write(h, Pick(std::max(1, n - 5), n + 5), Random(static_cast<std::size_t>(length)));
      if (Pick(0, 30) == 0) {
        const int at = (n - 1) * length / 7 + Pick(-3, 3);
        twin_.Write(across, std::max(1, at), Random(7));
      }
      if (Pick(0, 20) == 0) twin_.Read(h, std::max(1, n - Pick(1, 40)), static_cast<std::size_t>(length));
    }
    twin_.Close(across);
    twin_.Close(h);
  }
  void Scatter() {
    const std::string name = Existing();
    const int length = AnyLength();
    const auto h = twin_.Open(name, length);
    const int records = RecordsIn(name, length);
    for (int k = 0; k < 20 && !HasFatalFailure(); ++k) twin_.Read(h, Pick(1, records + 50), static_cast<std::size_t>(length));
    twin_.Close(h);
  }
  void WriteSome() {
    const std::string name = Existing();
    const int length = AnyLength();
    const auto h = twin_.Open(name, length);
    const int records = RecordsIn(name, length);
    for (int k = Pick(1, 5); k > 0; --k) {
      // Inside, just at the end, or well past it (a gap of zero bytes).
      const int n = Pick(0, 2) == 0 ? records + 1 : Pick(1, records + (Pick(0, 3) == 0 ? 2000 : 2));
      twin_.Write(h, n, Random(static_cast<std::size_t>(length)));
    }
    twin_.Close(h);
  }
  void ByteRun() {
    const std::string name = Existing();
    const auto h = twin_.OpenBytes(name);
    for (int k = Pick(1, 400); k > 0 && twin_.ReadBytes(h, static_cast<std::size_t>(Pick(1, 120)));) --k;
    twin_.Close(h);
  }
  // Two handles of one file: a pass through one while the other writes.
  void TwoHandles() {
    const std::string name = Existing();
    const int length = AnyLength();
    const auto reader = twin_.Open(name, length);
    const auto writer = twin_.Open(name, length);
    const int records = RecordsIn(name, length);
    for (int n = 1; n <= std::min(records + 2, 600) && !HasFatalFailure(); ++n) {
      twin_.Read(reader, n, static_cast<std::size_t>(length));
      if (Pick(0, 10) == 0) twin_.Write(writer, Pick(1, records + 2), Random(static_cast<std::size_t>(length)));
    }
    twin_.Close(reader);
    twin_.Close(writer);
  }
  void ChangeNames() {
    const std::string from = Existing();
    const std::string to = AnyName();
    if (from == to) return;
    switch (Pick(0, 3)) {
      case 0:
        twin_.Both([&](FileServices& f) { f.Replace(from, to); });
        break;
      case 1:
        twin_.Both([&](FileServices& f) { f.KeepCopy(from, to); });
        break;
      case 2:
        if (!twin_.Exists(to)) twin_.Both([&](FileServices& f) { f.Rename(from, to); });
        break;
      default:
        twin_.Both([&](FileServices& f) { f.CreateEmpty(from); });
    }
  }
  void Delete() {
    const std::string name = Existing();
    twin_.Both([&](FileServices& f) { f.Delete(name); });
  }

  TempDir dir_;
  Twin twin_{dir_.path()};
  std::mt19937 rng_{GetParam()};
};

TEST_P(ReadCacheWalk, HostReadsAgreeWithMemoryThroughWritesEmptyingsAndRenames) {
  for (int step = 0; step < 400 && !HasFailure(); ++step) {
    switch (Pick(0, 9)) {
      case 0: case 1: case 2: Scan(); break;
      case 3: Scatter(); break;
      case 4: case 5: WriteSome(); break;
      case 6: ByteRun(); break;
      case 7: TwoHandles(); break;
      case 8: ChangeNames(); break;
      default: if (Pick(0, 3) == 0) Delete(); else Scan();
    }
  }
  for (const char* name : kNames) {
    if (!twin_.Exists(name)) continue;
    std::ifstream in(twin_.host().HostPath(name), std::ios::binary);
    const Bytes onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, twin_.memory().GetFile(name).value_or(Bytes{})) << name;
  }
}

// The block starts where a pass went on from its first record; a write that
// begins before it and runs into it must show in the next read.
TEST(ReadCacheTest, AWriteRunningIntoTheStartOfTheBlockIsSeen) {
  TempDir dir;
  Twin twin(dir.path());
  twin.Both([](FileServices& f) { f.CreateEmpty(kNames[0]); });
  const auto tens = twin.Open(kNames[0], 10);
  for (int n = 1; n <= 100; ++n) twin.Write(tens, n, Bytes(10, static_cast<std::uint8_t>(n)));
  twin.Read(tens, 5, 10);
  twin.Read(tens, 6, 10);  // goes on from record 5: bytes 50 onwards are kept
  const auto sevens = twin.Open(kNames[0], 7);
  twin.Write(sevens, 7, Bytes(7, 0xE7));  // bytes 42 to 48: before the block
  twin.Write(sevens, 8, Bytes(7, 0xE8));  // bytes 49 to 55: into it
  twin.Read(tens, 6, 10);
  twin.Read(tens, 7, 10);
  twin.Close(sevens);
  twin.Close(tens);
}

// A handle kept open across the emptying of its file, and a second handle
// opened after it, read what the file holds now.
TEST(ReadCacheTest, AFileEmptiedWhileAHandleIsOpenReadsEmptyThroughIt) {
  TempDir dir;
  Twin twin(dir.path());
  twin.Both([](FileServices& f) { f.CreateEmpty(kNames[1]); });
  const auto before = twin.Open(kNames[1], 25);
  for (int n = 1; n <= 50; ++n) twin.Write(before, n, Bytes(25, static_cast<std::uint8_t>(n)));
  for (int n = 1; n <= 10; ++n) twin.Read(before, n, 25);
  twin.Both([](FileServices& f) { f.CreateEmpty(kNames[1]); });
  const auto after = twin.Open(kNames[1], 25);
  twin.Write(after, 2, Bytes(25, 0xEE));
  for (int n = 1; n <= 12; ++n) {
    twin.Read(before, n, 25);
    twin.Read(after, n, 25);
  }
  twin.Close(after);
  twin.Close(before);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReadCacheWalk, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
}  // namespace k4
