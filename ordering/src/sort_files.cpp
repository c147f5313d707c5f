// KESTRL4B's sort. Memory holds one run of 50 entries at most: each run is
// read from the work file, Shell-sorted, and merged with the runs sorted so
// far, which lie in NAME2.XXX; the merge goes to NAME2.XXY, which then takes
// the name NAME2.XXX. A last pass copies the work records in the order of
// NAME2.XXX into a new file that takes the place of the work file.
//
// A sort record is the 17-byte name field as the work file holds it (the
// name followed by NULs) and the work record number it came from, low byte
// first. Records are compared upper-cased over all 19 bytes, the number
// bytes included, so equal names come out ordered by those two bytes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "open_file.h"
#include "ordering/ordering.h"
#include "shell_sort.h"

namespace k4 {
namespace {

constexpr int kRunLength = 50;
constexpr int kSortRecordLength = 19;
constexpr int kNameFieldLength = 17;

using SortRecord = std::array<std::uint8_t, kSortRecordLength>;

// A sort record as written, and its upper-cased form, which is what the
// comparisons see.
struct Keyed {
  SortRecord raw{};
  SortRecord upper{};
};

// The key's rule applied to raw bytes: a to z become A to Z.
void SetUpper(Keyed& r) {
  for (int b = 0; b < kSortRecordLength; ++b) {
    const std::uint8_t c = r.raw[b];
    r.upper[b] = (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - ('a' - 'A')) : c;
  }
}

// std::array compares its unsigned bytes lexicographically.
bool Greater(const Keyed& a, const Keyed& b) { return a.upper > b.upper; }

struct SortFiles {
  std::string work, xxx, xxy;
};

// Positions 1 to n of the run buffer; element 0 is unused.
using RunBuffer = std::array<Keyed, kRunLength + 1>;

void WriteFirstRun(FileServices& files, const SortFiles& names, const RunBuffer& run, int n) {
  // A longer NAME2.XXX left by a failed run must not keep its tail.
  files.CreateEmpty(names.xxx);
  OpenFile out(files, files.OpenOrCreateRecords(names.xxx, kSortRecordLength));
  for (int p = 1; p <= n; ++p) files.WriteRecord(out.get(), p, run[p].raw);
  out.Close();
}

// Merges the `merged` records of NAME2.XXX with the run into NAME2.XXY, one
// record after the other; on equal records NAME2.XXX, the earlier runs,
// goes first. NAME2.XXY then becomes NAME2.XXX.
void MergeRun(FileServices& files, const SortFiles& names, int merged, const RunBuffer& run,
              int n) {
  // Emptied first for the same reason as NAME2.XXX above.
  files.CreateEmpty(names.xxy);
  OpenFile in(files, files.OpenRecords(names.xxx, kSortRecordLength));
  OpenFile out(files, files.OpenOrCreateRecords(names.xxy, kSortRecordLength));

  Keyed current;
  int i = 1;  // next record of NAME2.XXX
  auto readCurrent = [&] {
    if (i <= merged) {
      files.ReadRecord(in.get(), i, current.raw);
      SetUpper(current);
    }
  };
  readCurrent();
  int p = 1;  // next run entry
  int w = 1;  // next record of NAME2.XXY
  while (i <= merged || p <= n) {
    if (i <= merged && (p > n || !Greater(current, run[p]))) {
      files.WriteRecord(out.get(), w++, current.raw);
      ++i;
      readCurrent();
    } else {
      files.WriteRecord(out.get(), w++, run[p].raw);
      ++p;
    }
  }
  out.Close();
  in.Close();
  files.Delete(names.xxx);
  files.Rename(names.xxy, names.xxx);
}

// Record k of the new work file is the work record named by record k of
// NAME2.XXX, copied whole. NAME2.XXY is emptied first: it becomes the work
// file, which must hold exactly N records.
void WriteSortedWorkFile(FileServices& files, const SortFiles& names, FileHandle work, int n) {
  files.CreateEmpty(names.xxy);
  OpenFile out(files, files.OpenOrCreateRecords(names.xxy, kWorkRecordLength));
  OpenFile in(files, files.OpenRecords(names.xxx, kSortRecordLength));
  SortRecord sortRecord{};
  std::array<std::uint8_t, kWorkRecordLength> record{};
  for (int k = 1; k <= n; ++k) {
    files.ReadRecord(in.get(), k, sortRecord);
    const int from = DecodeInt16(sortRecord, kNameFieldLength + 1);
    files.ReadRecord(work, from, record);
    files.WriteRecord(out.get(), k, record);
  }
  out.Close();
  in.Close();
}

}  // namespace

void SortNameTable(FileServices& files, const std::string& directory, int n,
                   ProgressSink& progress) {
  // With no names the census never made a work file; there is nothing to
  // sort and nothing to replace.
  if (n <= 0) return;

  const SortFiles names{directory + "NAME2.NEW", directory + "NAME2.XXX",
                        directory + "NAME2.XXY"};
  OpenFile work(files, files.OpenRecords(names.work, kWorkRecordLength));
  progress.Step(0, n);

  RunBuffer run;
  std::array<std::uint8_t, kWorkRecordLength> record{};
  int merged = 0;
  for (int start = 1; start <= n;) {
    const int end = std::min(start + kRunLength - 1, n);
    const int count = end - start + 1;
    for (int k = start; k <= end; ++k) {
      files.ReadRecord(work.get(), k, record);
      Keyed& entry = run[k - start + 1];
      std::copy_n(record.begin(), kNameFieldLength, entry.raw.begin());
      const auto number = EncodeInt16(static_cast<std::int16_t>(k));
      entry.raw[kNameFieldLength] = number[0];
      entry.raw[kNameFieldLength + 1] = number[1];
      SetUpper(entry);
    }
    progress.Step((start + end) / 2.0, n);

    ShellSort(
        count, [&](int a, int b) { return Greater(run[a], run[b]); },
        [&](int a, int b) { std::swap(run[a], run[b]); });

    if (merged == 0) {
      WriteFirstRun(files, names, run, count);
    } else {
      MergeRun(files, names, merged, run, count);
    }
    progress.Step(end, n);
    merged += count;
    start = end + 1;
  }

  WriteSortedWorkFile(files, names, work.get(), n);
  work.Close();
  files.Delete(names.work);
  files.Delete(names.xxx);
  files.Rename(names.xxy, names.work);
}

}  // namespace k4
