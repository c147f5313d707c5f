// File services that pass every call on to other services, once each: the
// base of the services that watch, count or fail operations of others. A
// decorator overrides only what it observes, and every operation it does not
// observe still reaches the services it wraps, the write checks and the
// lock included.
#pragma once

#include "platform/files.h"

namespace k4 {

class ForwardingFileServices : public FileServices {
 public:
  explicit ForwardingFileServices(FileServices& inner) : inner_(inner) {}

  FileHandle OpenRecords(const std::string& n, int length) override { return inner_.OpenRecords(n, length); }
  FileHandle OpenOrCreateRecords(const std::string& n, int length) override {
    return inner_.OpenOrCreateRecords(n, length);
  }
  void ReadRecord(FileHandle h, int k, std::span<std::uint8_t> out) override { inner_.ReadRecord(h, k, out); }
  void WriteRecord(FileHandle h, int k, std::span<const std::uint8_t> bytes) override {
    inner_.WriteRecord(h, k, bytes);
  }
  FileHandle OpenBytes(const std::string& n) override { return inner_.OpenBytes(n); }
  void ReadBytes(FileHandle h, std::span<std::uint8_t> out) override { inner_.ReadBytes(h, out); }
  void Flush(FileHandle h) override { inner_.Flush(h); }
  void Close(FileHandle h) override { inner_.Close(h); }
  void CreateEmpty(const std::string& n) override { inner_.CreateEmpty(n); }
  void Delete(const std::string& n) override { inner_.Delete(n); }
  void Rename(const std::string& from, const std::string& to) override { inner_.Rename(from, to); }
  void Replace(const std::string& from, const std::string& to) override { inner_.Replace(from, to); }
  void KeepCopy(const std::string& from, const std::string& to) override { inner_.KeepCopy(from, to); }
  void FlushDirectory(const std::string& n) override { inner_.FlushDirectory(n); }
  void CheckWritable(const std::string& n) override { inner_.CheckWritable(n); }
  void CheckCreatable(const std::string& n) override { inner_.CheckCreatable(n); }
  bool Exists(const std::string& n) override { return inner_.Exists(n); }
  std::int64_t Size(const std::string& n) override { return inner_.Size(n); }
  FileIdentity Identify(const std::string& n) override { return inner_.Identify(n); }
  std::int64_t FreeSpace(const std::string& n) override { return inner_.FreeSpace(n); }
  void LockDatabase(const std::string& dir, const std::string& program) override {
    inner_.LockDatabase(dir, program);
  }
  void UnlockDatabase(const std::string& dir) override { inner_.UnlockDatabase(dir); }
  std::optional<LockHolder> LockHolderOf(const std::string& dir) override { return inner_.LockHolderOf(dir); }
  std::string HostPath(const std::string& n) override { return inner_.HostPath(n); }
  void CloseKept() override { inner_.CloseKept(); }

 protected:
  FileServices& inner() { return inner_; }

 private:
  FileServices& inner_;
};

}  // namespace k4
