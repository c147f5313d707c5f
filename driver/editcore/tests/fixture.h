// Small database images for the edit core's tests, built byte by byte here
// (not through the record code under test), and a file-services wrapper
// that logs every record transfer and can make one of them fail.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editcore/editcore.h"
#include "platform/fatal.h"
#include "platform/forwarding_files.h"
#include "platform/memory_files.h"
#include "testkit/testkit.h"

namespace k4::test {

inline const std::string kDir = "C:\\TVR\\DATA\\";

// Offsets of the name slots and the status byte, as the file layouts give them.
constexpr std::array<int, 24> kIndividualSlotOffsets = {0,  2,  4,  6,  8,  15, 17, 19,
                                                        21, 27, 29, 31, 33, 39, 41, 43,
                                                        45, 51, 53, 55, 57, 62, 67, 72};
constexpr int kIndividualStatusOffset = 10;
constexpr std::array<int, 5> kMarriageSlotOffsets = {10, 12, 14, 16, 21};
constexpr int kMarriageStatusOffset = 27;

// A record as the tests describe it: the status byte and the slots that hold
// something (slot number 1-based, value); every other slot holds 0 and every
// carried byte the test kit's filler.
struct Rec {
  char status = ' ';
  std::map<int, std::int16_t> slots;
};

inline std::vector<testkit::IndividualSpec> Individuals(const std::vector<Rec>& recs) {
  std::vector<testkit::IndividualSpec> out;
  for (const Rec& r : recs) out.push_back({.slots = r.slots, .status = r.status, .raw = {}});
  return out;
}
inline std::vector<testkit::MarriageSpec> Marriages(const std::vector<Rec>& recs) {
  std::vector<testkit::MarriageSpec> out;
  for (const Rec& r : recs) out.push_back({.slots = r.slots, .status = r.status, .raw = {}});
  return out;
}

// A whole database put into memory under kDir.
inline void PutDatabase(MemoryFileServices& memory, const std::vector<testkit::NameSpec>& names,
                        const std::vector<Rec>& individuals, const std::vector<Rec>& marriages) {
  testkit::DatabaseSpec db;
  db.names = names;
  db.individuals = Individuals(individuals);
  db.marriages = Marriages(marriages);
  testkit::WriteDatabase(db, memory, kDir);
}

// A raw 17-byte name field from a string holding any bytes (NUL included),
// padded with NUL.
inline testkit::NameSpec RawName(const std::string& bytes) {
  testkit::Bytes field(bytes.begin(), bytes.end());
  field.resize(17, 0);
  return testkit::NameSpec::RawField(field, 3, -1);
}

inline void PutInt16(ByteString& bytes, std::size_t offset, std::int16_t value) {
  const auto u = static_cast<std::uint16_t>(value);
  bytes[offset] = static_cast<std::uint8_t>(u & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(u >> 8);
}

// Expected bytes after a rewrite: slot `slot` of data record n set to value.
inline void SetIndividualSlot(ByteString& file, int n, int slot, std::int16_t value) {
  PutInt16(file, static_cast<std::size_t>(n) * 92 + kIndividualSlotOffsets[slot - 1], value);
}
inline void SetMarriageSlot(ByteString& file, int n, int slot, std::int16_t value) {
  PutInt16(file, static_cast<std::size_t>(n) * 28 + kMarriageSlotOffsets[slot - 1], value);
}

// File services over memory that log each transfer as "read INDIV2.DAT 3"
// (record numbers as the file sees them, the header being record 1), and can
// fail any one operation.
class ObservedFiles : public ForwardingFileServices {
 public:
  ObservedFiles(MemoryFileServices& inner, std::vector<std::string>& log)
      : ForwardingFileServices(inner), inner_(inner), log_(log) {}

  // Throws FileError from the operation for which it returns true.
  std::function<bool(const std::string& op, const std::string& file, int n)> failWhen;

  FileHandle OpenRecords(const std::string& name, int length) override {
    Note("open", name, length);
    return Remember(inner_.OpenRecords(name, length), name);
  }
  FileHandle OpenOrCreateRecords(const std::string& name, int length) override {
    Note("create-open", name, length);
    return Remember(inner_.OpenOrCreateRecords(name, length), name);
  }
  void ReadRecord(FileHandle h, int n, std::span<std::uint8_t> out) override {
    Note("read", names_[h], n);
    inner_.ReadRecord(h, n, out);
  }
  void WriteRecord(FileHandle h, int n, std::span<const std::uint8_t> bytes) override {
    Note("write", names_[h], n);
    inner_.WriteRecord(h, n, bytes);
  }
  FileHandle OpenBytes(const std::string& name) override {
    Note("open-bytes", name, 0);
    return Remember(inner_.OpenBytes(name), name);
  }
  void ReadBytes(FileHandle h, std::span<std::uint8_t> out) override {
    Note("bytes", names_[h], static_cast<int>(out.size()));
    inner_.ReadBytes(h, out);
  }
  void Close(FileHandle h) override {
    Note("close", names_[h], 0);
    inner_.Close(h);
  }

  static std::string BaseName(const std::string& dosName) {
    const auto cut = dosName.find_last_of("\\/");
    return cut == std::string::npos ? dosName : dosName.substr(cut + 1);
  }

 private:
  FileHandle Remember(FileHandle h, const std::string& name) {
    names_[h] = BaseName(name);
    return h;
  }
  void Note(const std::string& op, const std::string& name, int n) {
    const std::string base = BaseName(name);
    if (failWhen && failWhen(op, base, n)) throw FileError(op, name, name, "injected fault");
    if (op == "read" || op == "write" || op == "bytes" || op == "open-bytes")
      log_.push_back(op + " " + base + (op == "open-bytes" ? "" : " " + std::to_string(n)));
  }

  MemoryFileServices& inner_;
  std::vector<std::string>& log_;
  std::map<FileHandle, std::string> names_;
};

// Progress that logs into the same list as the files.
class LoggedSteps : public ProgressSink {
 public:
  LoggedSteps(std::vector<std::string>& log, std::string label) : log_(log), label_(std::move(label)) {}
  void Step(double i, int n) override {
    log_.push_back(label_ + " " + std::to_string(static_cast<int>(i)) + "/" + std::to_string(n));
  }

 private:
  std::vector<std::string>& log_;
  std::string label_;
};

class LoggedRewrite : public RewriteProgress {
 public:
  explicit LoggedRewrite(std::vector<std::string>& log) : log_(log) {}
  void Start() override { log_.push_back("start"); }
  void IndividualStep(int i, int n) override {
    log_.push_back("indiv " + std::to_string(i) + "/" + std::to_string(n));
  }
  void MarriageStep(int m, int n) override {
    log_.push_back("marr " + std::to_string(m) + "/" + std::to_string(n));
  }
  void Remaining(int left) override {
    log_.push_back("left " + std::to_string(left));
    remaining.push_back(left);
  }
  void BetweenPasses() override { log_.push_back("between"); }
  void AfterMarriageRecord() override { log_.push_back("after"); }

  std::vector<int> remaining;

 private:
  std::vector<std::string>& log_;
};

}  // namespace k4::test
