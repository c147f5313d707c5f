// The name table: every name of NAME2.DAT with its use count, name number and
// tree links, at positions 1 to N. Two stores: five arrays in memory
// (KESTRL4A) and the work file NAME2.NEW of 25-byte records (KESTRL4B).
// Neither checks positions; callers pass 1 to N.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"

namespace k4 {

struct NameEntry {
  std::string text;  // 0 to 17 CP437 bytes
  std::int16_t uses = 0;
  std::int16_t number = 0;
  std::int16_t left = 0;
  std::int16_t right = 0;
  bool operator==(const NameEntry&) const = default;
};

class NameTable {
 public:
  virtual ~NameTable() = default;
  virtual int size() const = 0;  // N; 0 for a count below 0, which holds no names
  virtual NameEntry ReadNameEntry(int k) = 0;
  virtual void WriteNameEntry(int k, const NameEntry& entry) = 0;
  // Raises the use count of the entry at position nameNumber by 1; valid
  // while the table is in load order.
  virtual void CountNameUse(int nameNumber) = 0;
};

// KESTRL4A: five arrays with elements 0 to N (element 0 holds no entry). The
// in-memory sort and the final write reach the arrays directly.
class MemoryNameTable : public NameTable {
 public:
  explicit MemoryNameTable(int n);  // CreateNameTable
  int size() const override { return n_; }
  NameEntry ReadNameEntry(int k) override;
  void WriteNameEntry(int k, const NameEntry& entry) override;
  void CountNameUse(int nameNumber) override;

  std::vector<std::int16_t> uses, numbers, lefts, rights;
  std::vector<std::string> texts;

 private:
  int n_;
};

constexpr int kWorkRecordLength = 25;

// KESTRL4B: the work file directory + "NAME2.NEW", record k = position k.
// Every operation opens the file, transfers one record and closes it; the
// file comes into being with the first WriteNameEntry.
class WorkFileNameTable : public NameTable {
 public:
  WorkFileNameTable(FileServices& files, std::string directory, int n);  // CreateNameTable
  int size() const override { return n_; }
  NameEntry ReadNameEntry(int k) override;
  void WriteNameEntry(int k, const NameEntry& entry) override;
  void CountNameUse(int nameNumber) override;
  std::string workFileName() const { return workFile_; }

 private:
  FileServices& files_;
  std::string directory_;
  std::string workFile_;  // directory_ + "NAME2.NEW", made once: every use count opens it twice
  int n_;
};

// The 25-byte work record of an entry and back.
std::array<std::uint8_t, kWorkRecordLength> EncodeWorkRecord(const NameEntry& entry);
NameEntry DecodeWorkRecord(std::span<const std::uint8_t> bytes);

}  // namespace k4
