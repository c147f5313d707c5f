// The two stores of the name table. The memory store reaches its arrays
// directly; the work-file store holds no entry between calls, so that a table
// of any size costs one entry of memory.
#include "dbfiles/nametable.h"

#include <algorithm>

#include "dbfiles/records.h"
#include "platform/open_file.h"

namespace k4 {

namespace {
// A header that counts fewer than no names loads none: its table is empty,
// so that the census, the browser, the sort and the writers all see N = 0.
int EntriesFor(int n) { return std::max(n, 0); }
std::size_t ElementsFor(int n) { return static_cast<std::size_t>(EntriesFor(n)) + 1; }
}  // namespace

MemoryNameTable::MemoryNameTable(int n)
    : uses(ElementsFor(n), 0),
      numbers(ElementsFor(n), 0),
      lefts(ElementsFor(n), 0),
      rights(ElementsFor(n), 0),
      texts(ElementsFor(n)),
      n_(EntriesFor(n)) {}

NameEntry MemoryNameTable::ReadNameEntry(int k) {
  const auto i = static_cast<std::size_t>(k);
  return NameEntry{texts.at(i), uses.at(i), numbers.at(i), lefts.at(i), rights.at(i)};
}

void MemoryNameTable::WriteNameEntry(int k, const NameEntry& entry) {
  const auto i = static_cast<std::size_t>(k);
  texts.at(i) = entry.text;
  uses.at(i) = entry.uses;
  numbers.at(i) = entry.number;
  lefts.at(i) = entry.left;
  rights.at(i) = entry.right;
}

void MemoryNameTable::CountNameUse(int nameNumber) {
  auto& count = uses.at(static_cast<std::size_t>(nameNumber));
  count = static_cast<std::int16_t>(count + 1);
}

std::array<std::uint8_t, kWorkRecordLength> EncodeWorkRecord(const NameEntry& entry) {
  std::array<std::uint8_t, kWorkRecordLength> bytes{};  // NUL after the name
  std::copy_n(entry.text.begin(), std::min<std::size_t>(entry.text.size(), kNameTextWidth), bytes.begin());
  const std::int16_t integers[] = {entry.uses, entry.number, entry.left, entry.right};
  auto at = bytes.begin() + kNameTextWidth;
  for (const std::int16_t value : integers) {
    const auto pair = EncodeInt16(value);
    at = std::copy(pair.begin(), pair.end(), at);
  }
  return bytes;
}

NameEntry DecodeWorkRecord(std::span<const std::uint8_t> bytes) {
  return NameEntry{NameFieldText(bytes.first(kNameTextWidth)), DecodeInt16(bytes, 18), DecodeInt16(bytes, 20),
                   DecodeInt16(bytes, 22), DecodeInt16(bytes, 24)};
}

WorkFileNameTable::WorkFileNameTable(FileServices& files, std::string directory, int n)
    : files_(files), directory_(std::move(directory)), workFile_(directory_ + kNewNameFileName), n_(EntriesFor(n)) {}

NameEntry WorkFileNameTable::ReadNameEntry(int k) {
  std::array<std::uint8_t, kWorkRecordLength> bytes{};
  OpenFile file(files_, files_.OpenOrCreateRecords(workFile_, kWorkRecordLength));
  files_.ReadRecord(file.get(), k, bytes);
  file.Close();
  return DecodeWorkRecord(bytes);
}

void WorkFileNameTable::WriteNameEntry(int k, const NameEntry& entry) {
  const auto bytes = EncodeWorkRecord(entry);
  OpenFile file(files_, files_.OpenOrCreateRecords(workFile_, kWorkRecordLength));
  files_.WriteRecord(file.get(), k, bytes);
  file.Close();
}

void WorkFileNameTable::CountNameUse(int nameNumber) {
  NameEntry entry = ReadNameEntry(nameNumber);
  entry.uses = static_cast<std::int16_t>(entry.uses + 1);
  WriteNameEntry(nameNumber, entry);
}

}  // namespace k4
