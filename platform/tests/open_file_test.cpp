// The scoped guard of a file handle: every way out of a scope gives the
// handle back, a failing explicit close is reported, and nothing the guard
// does on the way out replaces the error already on its way.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fatal.h"
#include "platform/faulty_files.h"
#include "platform/memory_files.h"
#include "platform/open_file.h"

namespace k4 {
namespace {

constexpr const char* kDat = "C:\\DB\\NAME2.DAT";

struct OpenFileTest : ::testing::Test {
  OpenFileTest() { memory.SetFile(kDat, ByteString(42, 'n')); }
  int Closes() const {
    int closes = 0;
    for (const std::string& line : faulty.log()) closes += line.rfind("Close ", 0) == 0 ? 1 : 0;
    return closes;
  }
  MemoryFileServices memory;
  FaultyFileServices faulty{memory};
};

struct Failure {
  const char* what;
  bool readFails;  // the read after the open is made to fail
  std::size_t read;
};

TEST_F(OpenFileTest, AnExceptionHalfWayThroughAPassLeavesNoHandleOpen) {
  const std::vector<Failure> failures = {
      {"a read past the end", false, 50},
      {"a read that fails", true, 21},
      {"an error of the pass itself", false, 0},
  };
  for (const Failure& c : failures) {
    SCOPED_TRACE(c.what);
    faulty.ClearLog();
    if (c.readFails) faulty.Arm(faulty.operations() + 2, FaultKind::kIoError);
    EXPECT_ANY_THROW({
      OpenFile file(faulty, faulty.OpenBytes(kDat));
      ByteString out(c.read);
      if (c.read == 0) throw std::runtime_error("the pass gave up");
      faulty.ReadBytes(file.get(), out);
    });
    faulty.Disarm();
    EXPECT_EQ(memory.openHandles(), 0);
    EXPECT_EQ(Closes(), 1);
  }
}

TEST_F(OpenFileTest, AnExplicitCloseClosesOnceAndTheDestructorNoMore) {
  {
    OpenFile file(faulty, faulty.OpenBytes(kDat));
    file.Close();
    EXPECT_EQ(memory.openHandles(), 0);
  }
  EXPECT_EQ(Closes(), 1);
}

TEST_F(OpenFileTest, AFailingExplicitCloseReportsItsErrorAndTheDestructorDoesNotThrow) {
  for (const FaultRepeat repeat : {FaultRepeat::kOnce, FaultRepeat::kFromThenOn}) {
    SCOPED_TRACE(repeat == FaultRepeat::kOnce ? "the close fails once" : "every close fails");
    MemoryFileServices files;
    files.SetFile(kDat, ByteString(42, 'n'));
    FaultyFileServices failing(files);
    EXPECT_NO_THROW({
      OpenFile file(failing, failing.OpenBytes(kDat));
      failing.Arm(failing.operations() + 1, FaultKind::kIoError, repeat);
      try {
        file.Close();
        ADD_FAILURE() << "the failing close reported nothing";
      } catch (const FileError& e) {
        EXPECT_EQ(e.operation(), "close");
        EXPECT_EQ(e.dosName(), kDat);
      }
    });
    // The destructor tried once more: where that close went through, no
    // handle is left open.
    EXPECT_EQ(failing.operations(), 3);
    EXPECT_EQ(files.openHandles(), repeat == FaultRepeat::kOnce ? 0 : 1);
  }
}

TEST_F(OpenFileTest, OnTheWayOutTheFirstErrorIsTheOneReported) {
  faulty.Arm(2, FaultKind::kIoError, FaultRepeat::kFromThenOn);  // the read and the close after it
  try {
    OpenFile file(faulty, faulty.OpenBytes(kDat));
    ByteString out(21);
    faulty.ReadBytes(file.get(), out);
    ADD_FAILURE() << "the read did not fail";
  } catch (const FileError& e) {
    EXPECT_EQ(e.operation(), "read");
  }
  EXPECT_EQ(faulty.log(), (std::vector<std::string>{"OpenBytes " + std::string(kDat),
                                                    "ReadBytes " + std::string(kDat) + " 21",
                                                    "Close " + std::string(kDat)}));
}

}  // namespace
}  // namespace k4
