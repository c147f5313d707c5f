// The rules every file services backend keeps, run against the host (in a
// temporary folder reached through drive C:) and against memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/memory_files.h"
#include "host_dir.h"

namespace k4 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the tests on real files in a temporary folder. The member order matters: dir is built
// before files and destroyed after it, so the services let go of their files while the folder
// object still exists.
struct HostBackend {
  hosttest::TempDir dir{"k4files-"};
  std::unique_ptr<FileServices> files;
  HostBackend() {
    // Dos() puts each test file under C:\DB\, so this folder has to be there before the first file
    // is made.
    std::filesystem::create_directory(dir.path() + "/DB");
    // The lambda keeps its own copy of the path, so the pointer from c_str() stays valid as long
    // as the services hold the lambda. Any other variable gives nullptr, which leaves C: as the
    // one drive mapped.
    files = MakeHostFileServices([root = dir.path()](const char* name) -> const char* {
      return std::string(name) == "KESTRL4_DRIVE_C" ? root.c_str() : nullptr;
    });
  }
  // The file part is taken as spelt by the caller, so an expected error must name the file in the
  // same case as the services report it.
  std::string ExpectedHostPath(const std::string& file) const {
    return (std::filesystem::path(dir.path()) / "DB" / file).string();
  }
  // Asked of a helper instead of written out, because the wording for a missing file depends on
  // the host system.
  const std::string missing = hosttest::MissingFileReason();
};

// Offers the same three members as HostBackend (files, ExpectedHostPath and missing), so the
// fixture and tests use either one without a branch. A new backend needs these three too.
struct MemoryBackend {
  std::unique_ptr<FileServices> files = MakeMemoryFileServices();
  std::string ExpectedHostPath(const std::string&) const { return "memory"; }
  const std::string missing = "No such file or directory";
};

// The backend is a member and gtest builds a new fixture for each test, so no file or handle
// carries over from one test to the next. The tests write this-> because the base class depends on
// the template parameter.
template <typename Backend>
class FileServicesTest : public ::testing::Test {
 protected:
  static std::string Dos(const std::string& file) { return "C:\\DB\\" + file; }
  FileServices& files() { return *backend_.files; }

  // A whole file written as records of the given length.
  void Put(const std::string& file, int length, const std::vector<Bytes>& records) {
    // Emptying first keeps the tail of a longer earlier file from surviving. With no records at
    // all, this leaves a file of 0 bytes.
    files().CreateEmpty(Dos(file));
    const FileHandle h = files().OpenRecords(Dos(file), length);
    // Record numbers start at 1, so records[0] becomes record 1 at offset 0.
    for (std::size_t i = 0; i < records.size(); ++i) files().WriteRecord(h, static_cast<int>(i + 1), records[i]);
    files().Close(h);
  }
  Bytes Read(const std::string& file, int length, int n) {
    // Filled with 0xAA so that a byte ReadRecord fails to set shows up as 0xAA and cannot pass for
    // a zero read beyond the end.
    Bytes out(static_cast<std::size_t>(length), 0xAA);
    const FileHandle h = files().OpenRecords(Dos(file), length);
    files().ReadRecord(h, n, out);
    files().Close(h);
    return out;
  }
  // Changes one record in place and leaves the rest of the file alone. The file must exist
  // already, since OpenRecords fails on a missing one.
  void Write(const std::string& file, int length, int n, const Bytes& bytes) {
    const FileHandle h = files().OpenRecords(Dos(file), length);
    files().WriteRecord(h, n, bytes);
    files().Close(h);
  }
  // Expects the call to fail with a FileError of the given operation and name.
  void ExpectError(const std::function<void()>& call, const std::string& operation, const std::string& file,
                   const std::string& reason) {
    // Only a FileError is caught; an exception of another type leaves this helper and gtest
    // reports it as a failure of the test.
    try {
      call();
      ADD_FAILURE() << "no error for " << operation << " " << file;
    } catch (const FileError& e) {
      EXPECT_EQ(e.operation(), operation);
      // For an operation on two names, the file passed in must be the one the error blames: the
      // source when it is missing, the target when it is in the way.
      EXPECT_EQ(e.dosName(), Dos(file));
      EXPECT_EQ(e.hostPath(), backend_.ExpectedHostPath(file));
      EXPECT_EQ(e.reason(), reason);
      EXPECT_EQ(e.status(), 1);
      EXPECT_NE(std::string(e.what()).find(Dos(file)), std::string::npos) << e.what();
    }
  }

  Backend backend_;
};

using Backends = ::testing::Types<HostBackend, MemoryBackend>;
// Gives gtest a readable suffix for each backend in place of a bare index, so a failing test shows
// at once which backend it ran on.
class BackendNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    // Any type but HostBackend is called Memory, so a third backend needs its own case here.
    return std::is_same_v<T, HostBackend> ? "Host" : "Memory";
  }
};
TYPED_TEST_SUITE(FileServicesTest, Backends, BackendNames);

// Makes bytes that count up from first: Filled(3, 254) is 254, 255, 0. Neighbouring bytes differ,
// so a record read from a wrong offset does not compare equal.
Bytes Filled(std::size_t size, std::uint8_t first) {
  Bytes b(size);
  std::iota(b.begin(), b.end(), first);  // wraps through 255 and 0
  return b;
}

TYPED_TEST(FileServicesTest, RecordsWrittenInAnyOrderReadBackByteForByte) {
  // Starting with record 3 makes the first write land at offset 184 of an empty file; records 1
  // and 2 then fill the gap, and 5 opens another for 4.
  const std::vector<int> order = {3, 1, 5, 2, 4};
  this->files().CreateEmpty(this->Dos("INDIV2.DAT"));
  const FileHandle h = this->files().OpenRecords(this->Dos("INDIV2.DAT"), 92);
  // The first bytes run from 251 for record 1 to 255 for record 5, so no two records are alike.
  for (int n : order) this->files().WriteRecord(h, n, Filled(92, static_cast<std::uint8_t>(250 + n)));
  this->files().Close(h);
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(this->Read("INDIV2.DAT", 92, n), Filled(92, static_cast<std::uint8_t>(250 + n)));
  EXPECT_EQ(this->files().Size(this->Dos("INDIV2.DAT")), 5 * 92);
}

TYPED_TEST(FileServicesTest, BytesBeyondTheEndReadAsZero) {
  // The byte at offset k holds k + 1, which makes expected values easy to work out: offset 24
  // holds 25.
  this->Put("MARR2.DAT", 10, {Filled(10, 1), Filled(10, 11), Filled(10, 21)});  // 30 bytes
  Bytes partial = Filled(12, 25);  // bytes 24..29 of the file, then six missing
  std::fill(partial.begin() + 6, partial.end(), 0);
  EXPECT_EQ(this->Read("MARR2.DAT", 12, 3), partial);
  // Record 4 of 12 bytes starts at offset 36, wholly past the 30 bytes; the result is zeros and no
  // error.
  EXPECT_EQ(this->Read("MARR2.DAT", 12, 4), Bytes(12, 0));
  EXPECT_EQ(this->Read("MARR2.DAT", 12, 1000), Bytes(12, 0));
  EXPECT_EQ(this->files().Size(this->Dos("MARR2.DAT")), 30) << "reading must not grow the file";
}

TYPED_TEST(FileServicesTest, WritingBeyondTheEndFillsTheGapWithZeros) {
  this->Put("NAME2.NEW", 21, {});
  // Record 4 starts at 3 * 21 = 63 in an empty file, so bytes 0 to 62 are the gap and the file
  // ends at 84.
  this->Write("NAME2.NEW", 21, 4, Filled(21, 9));
  EXPECT_EQ(this->files().Size(this->Dos("NAME2.NEW")), 4 * 21);
  EXPECT_EQ(this->Read("NAME2.NEW", 21, 2), Bytes(21, 0));
  EXPECT_EQ(this->Read("NAME2.NEW", 21, 4), Filled(21, 9));
}

TYPED_TEST(FileServicesTest, OpenOrCreateKeepsAnExistingFileAndCreatesAMissingOne) {
  this->Put("NAME2.NEW", 4, {Filled(4, 1), Filled(4, 5)});
  FileHandle h = this->files().OpenOrCreateRecords(this->Dos("NAME2.NEW"), 4);
  this->files().Close(h);
  // Record 2 is checked because an open that emptied the file would make it read as zeros.
  EXPECT_EQ(this->Read("NAME2.NEW", 4, 2), Filled(4, 5));
  h = this->files().OpenOrCreateRecords(this->Dos("NAME2.XXX"), 4);
  this->files().Close(h);
  EXPECT_TRUE(this->files().Exists(this->Dos("NAME2.XXX")));
  EXPECT_EQ(this->files().Size(this->Dos("NAME2.XXX")), 0);
}

TYPED_TEST(FileServicesTest, CreateEmptyEmptiesAnExistingFile) {
  this->Put("NAME2.OLD", 8, {Filled(8, 1), Filled(8, 2)});
  this->files().CreateEmpty(this->Dos("NAME2.OLD"));
  EXPECT_EQ(this->files().Size(this->Dos("NAME2.OLD")), 0);
  // The old content must be gone for readers too: record 1 held 1 to 8 before and now reads as
  // zeros.
  EXPECT_EQ(this->Read("NAME2.OLD", 8, 1), Bytes(8, 0));
}

TYPED_TEST(FileServicesTest, AMissingFileIsAnErrorAndIsNotCreated) {
  const std::string kMissing = this->backend_.missing;
  FileServices& f = this->files();
  const std::string name = this->Dos("INDIV2.DAT");
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* operation;
  };
  // The operation is the word the error carries, not the method's name: Replace reports "rename"
  // like Rename, KeepCopy reports "link" and Size "stat".
  const std::vector<Case> cases = {
      {"open records", [&] { f.OpenRecords(name, 92); }, "open"},
      {"open bytes", [&] { f.OpenBytes(name); }, "open"},
      {"delete", [&] { f.Delete(name); }, "delete"},
      {"rename", [&] { f.Rename(name, this->Dos("X.DAT")); }, "rename"},
      {"replace", [&] { f.Replace(name, this->Dos("X.DAT")); }, "rename"},
      {"keep copy", [&] { f.KeepCopy(name, this->Dos("X.DAT")); }, "link"},
      {"size", [&] { f.Size(name); }, "stat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the calls with two names, the error blames the missing source and not X.DAT.
    this->ExpectError(c.call, c.operation, "INDIV2.DAT", kMissing);
    EXPECT_FALSE(f.Exists(name));
    EXPECT_FALSE(f.Exists(this->Dos("X.DAT")));
  }
}

TYPED_TEST(FileServicesTest, ErrorMessageNamesOperationFileAndReason) {
  try {
    this->files().OpenRecords(this->Dos("MARR2.DAT"), 28);
    FAIL() << "opened a missing file";
  } catch (const FileError& e) {
    // The whole text is compared, so a change of wording fails here. In memory it reads: error:
    // cannot open C:\DB\MARR2.DAT (memory): No such file or directory.
    EXPECT_EQ(std::string(e.what()), "error: cannot open C:\\DB\\MARR2.DAT (" +
                                         this->backend_.ExpectedHostPath("MARR2.DAT") +
                                         "): " + this->backend_.missing);
  }
}

TYPED_TEST(FileServicesTest, NamesAreCaseBlindWhateverTheSeparator) {
  this->Put("Name2.Dat", 3, {Filled(3, 40)});
  // The last spelling has a backslash and a slash in a row, which must count as one separator.
  for (const char* spelling : {"C:\\DB\\NAME2.DAT", "c:/db/name2.dat", "C:/DB\\nAmE2.dAt", "C:\\DB\\/name2.DAT"}) {
    SCOPED_TRACE(spelling);
    Bytes out(3);
    const FileHandle h = this->files().OpenRecords(spelling, 3);
    this->files().ReadRecord(h, 1, out);
    this->files().Close(h);
    EXPECT_EQ(out, Filled(3, 40));
  }
}

TYPED_TEST(FileServicesTest, ReadBytesReadsOnAndAFileEndingFirstIsAnError) {
  this->Put("NAME2.DAT", 20, {Filled(20, 0)});
  const FileHandle h = this->files().OpenBytes(this->Dos("NAME2.DAT"));
  Bytes out(8);
  this->files().ReadBytes(h, out);
  EXPECT_EQ(out, Filled(8, 0));
  this->files().ReadBytes(h, out);
  EXPECT_EQ(out, Filled(8, 8));
  // Two reads have used 16 of the 20 bytes. The third needs bytes 16 to 23, so the message gives
  // 24, the end the read asked for, and not the file's size.
  this->ExpectError([&] { this->files().ReadBytes(h, out); }, "read", "NAME2.DAT", "file ends before byte 24");
  this->files().Close(h);
}

TYPED_TEST(FileServicesTest, DosRenameRefusesAnExistingName) {
  this->Put("A.DAT", 2, {Filled(2, 1)});
  this->Put("B.DAT", 2, {Filled(2, 7)});
  // The error names the target, which is in the way, and the reads below show that the refusal
  // left both files as they were.
  this->ExpectError([&] { this->files().Rename(this->Dos("A.DAT"), this->Dos("B.DAT")); }, "rename", "B.DAT",
                    "file exists");
  EXPECT_EQ(this->Read("A.DAT", 2, 1), Filled(2, 1));
  EXPECT_EQ(this->Read("B.DAT", 2, 1), Filled(2, 7));
  EXPECT_THROW(this->files().Rename(this->Dos("A.DAT"), this->Dos("b.dat")), FileError) << "case-blind target";

  this->files().Rename(this->Dos("A.DAT"), this->Dos("C.DAT"));
  EXPECT_FALSE(this->files().Exists(this->Dos("A.DAT")));
  EXPECT_EQ(this->Read("C.DAT", 2, 1), Filled(2, 1));
}

TYPED_TEST(FileServicesTest, ReplaceTakesThePlaceOfAnExistingFile) {
  this->Put("NAME2.NEW", 2, {Filled(2, 1), Filled(2, 3)});
  this->Put("NAME2.DAT", 2, {Filled(2, 9)});
  this->Read("NAME2.DAT", 2, 1);  // the old file is open behind the scenes
  this->files().Replace(this->Dos("NAME2.NEW"), this->Dos("NAME2.DAT"));
  EXPECT_FALSE(this->files().Exists(this->Dos("NAME2.NEW")));
  // Two records of 2 bytes came from the new file; the old one had a single record, so 4 shows
  // whose content is there.
  EXPECT_EQ(this->files().Size(this->Dos("NAME2.DAT")), 4);
  EXPECT_EQ(this->Read("NAME2.DAT", 2, 2), Filled(2, 3));
  this->files().Replace(this->Dos("NAME2.DAT"), this->Dos("FRESH.DAT"));  // onto no file at all
  EXPECT_EQ(this->Read("FRESH.DAT", 2, 1), Filled(2, 1));
}

TYPED_TEST(FileServicesTest, AKeptCopyKeepsItsContentWhateverBecomesOfTheOriginal) {
  this->Put("NAME2.DAT", 4, {Filled(4, 1), Filled(4, 5)});
  this->Put("NAME2.OLD", 4, {Filled(4, 99)});  // an earlier copy, replaced
  // KeepCopy takes the place of an existing target, where Rename would refuse it.
  this->files().KeepCopy(this->Dos("NAME2.DAT"), this->Dos("NAME2.OLD"));
  EXPECT_EQ(this->Read("NAME2.OLD", 4, 1), Filled(4, 1));

  // If the two names still shared one content at this point, the write would reach the copy as
  // well; record 2 of the copy must stay 5 to 8.
  this->Write("NAME2.DAT", 4, 2, Filled(4, 50));  // changed in place
  EXPECT_EQ(this->Read("NAME2.DAT", 4, 2), Filled(4, 50));
  EXPECT_EQ(this->Read("NAME2.OLD", 4, 2), Filled(4, 5));

  this->files().CreateEmpty(this->Dos("NAME2.DAT"));  // emptied
  EXPECT_EQ(this->files().Size(this->Dos("NAME2.OLD")), 8);

  this->Put("NAME2.NEW", 4, {Filled(4, 70)});
  // NAME2.OLD now holds 70 to 73. The emptied NAME2.DAT then takes the name NAME2.NEW, so that
  // name has 0 bytes while the copy keeps its four.
  this->files().KeepCopy(this->Dos("NAME2.NEW"), this->Dos("NAME2.OLD"));
  this->files().Replace(this->Dos("NAME2.DAT"), this->Dos("NAME2.NEW"));  // replaced
  EXPECT_EQ(this->Read("NAME2.OLD", 4, 1), Filled(4, 70));
  EXPECT_EQ(this->files().Size(this->Dos("NAME2.NEW")), 0);
}

TYPED_TEST(FileServicesTest, ReplacingAFileByItsKeptCopyLeavesOneName) {
  this->Put("NAME2.DAT", 4, {Filled(4, 1)});
  this->files().KeepCopy(this->Dos("NAME2.DAT"), this->Dos("NAME2.OLD"));
  // Where a copy is a second link to the same file, a POSIX rename between the two names succeeds
  // and does nothing, leaving both. The services must still remove the first name.
  this->files().Replace(this->Dos("NAME2.DAT"), this->Dos("NAME2.OLD"));
  EXPECT_FALSE(this->files().Exists(this->Dos("NAME2.DAT")));
  EXPECT_EQ(this->Read("NAME2.OLD", 4, 1), Filled(4, 1));
}

TYPED_TEST(FileServicesTest, AWriteIsSeenByEveryLaterAndEveryOtherHandle) {
  this->Put("INDIV2.DAT", 6, {Filled(6, 0), Filled(6, 6)});
  const FileHandle reader = this->files().OpenRecords(this->Dos("INDIV2.DAT"), 6);
  // Opened under another spelling while the reader is open: the handles differ, yet both must work
  // on the same content without a close or flush between.
  const FileHandle writer = this->files().OpenRecords(this->Dos("indiv2.dat"), 6);
  EXPECT_NE(reader, writer);
  this->files().WriteRecord(writer, 2, Filled(6, 200));
  Bytes out(6);
  this->files().ReadRecord(reader, 2, out);
  EXPECT_EQ(out, Filled(6, 200));
  this->files().Close(writer);
  this->files().Close(reader);
  EXPECT_EQ(this->Read("INDIV2.DAT", 6, 2), Filled(6, 200));
  EXPECT_THROW(this->files().ReadRecord(reader, 1, out), FileError) << "a closed handle";
}

TYPED_TEST(FileServicesTest, NoStaleFileAfterDeleteRenameOrReplace) {
  this->Put("NAME2.XXX", 3, {Filled(3, 1)});
  // This read makes the services open the file, so that a handle kept past the Delete would show
  // up below.
  EXPECT_EQ(this->Read("NAME2.XXX", 3, 1), Filled(3, 1));
  this->files().Delete(this->Dos("NAME2.XXX"));
  EXPECT_THROW(this->files().OpenRecords(this->Dos("NAME2.XXX"), 3), FileError);
  EXPECT_FALSE(this->files().Exists(this->Dos("NAME2.XXX")));
  this->files().CreateEmpty(this->Dos("NAME2.XXX"));
  EXPECT_EQ(this->Read("NAME2.XXX", 3, 1), Bytes(3, 0));

  this->Put("NAME2.XXY", 3, {Filled(3, 10)});
  EXPECT_EQ(this->Read("NAME2.XXY", 3, 1), Filled(3, 10));
  this->files().Rename(this->Dos("NAME2.XXY"), this->Dos("NAME2.ZZZ"));
  EXPECT_THROW(this->files().OpenRecords(this->Dos("NAME2.XXY"), 3), FileError);
  // The old name is used again with new content; it must read 20 to 22 while the renamed file
  // keeps 10 to 12.
  this->Put("NAME2.XXY", 3, {Filled(3, 20)});
  EXPECT_EQ(this->Read("NAME2.XXY", 3, 1), Filled(3, 20));
  EXPECT_EQ(this->Read("NAME2.ZZZ", 3, 1), Filled(3, 10));

  // The target grows to 6 bytes first, so the size of 3 after the Replace shows that nothing of it
  // remains.
  this->Write("NAME2.ZZZ", 3, 2, Filled(3, 30));  // both open behind the scenes
  this->files().Replace(this->Dos("NAME2.XXY"), this->Dos("NAME2.ZZZ"));
  EXPECT_EQ(this->Read("NAME2.ZZZ", 3, 1), Filled(3, 20));
  EXPECT_EQ(this->files().Size(this->Dos("NAME2.ZZZ")), 3);
}

// On a database the user may write, the checks asked before a run pass,
// for files that exist and for those the run will make, and create nothing.
TYPED_TEST(FileServicesTest, TheWriteChecksPassAWritableDatabaseAndMakeNothing) {
  this->Put("NAME2.DAT", 3, {Bytes{1, 2, 3}});
  // One file that exists, one that does not, and the first again in lower case; both checks must
  // pass for each.
  for (const char* file : {"NAME2.DAT", "NAME2.NEW", "name2.dat"}) {
    EXPECT_NO_THROW(this->files().CheckWritable(this->Dos(file))) << file;
    EXPECT_NO_THROW(this->files().CheckCreatable(this->Dos(file))) << file;
  }
  EXPECT_FALSE(this->files().Exists(this->Dos("NAME2.NEW")));
  EXPECT_EQ(this->Read("NAME2.DAT", 3, 1), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace k4
