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
//
// The merges together move about N * N / 50 records, so NAME2.XXX and
// NAME2.XXY are read and written a block of records at a time, always in
// file order; the bytes that reach the files are the same as record by
// record.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/open_file.h"
#include "ordering/ordering.h"
#include "platform/ascii.h"
#include "shell_sort.h"

namespace k4 {
namespace {

constexpr int kRunLength = 50;
constexpr int kNameFieldLength = kNameTextWidth;
constexpr int kSortRecordLength = kNameFieldLength + 2;

using SortRecord = std::array<std::uint8_t, kSortRecordLength>;

// A sort record as written, and its upper-cased form, which is what the
// comparisons see.
struct Keyed {
  SortRecord raw{};
  SortRecord upper{};
};

// The key's rule applied to raw bytes: a to z become A to Z.
std::uint8_t UpperByte(std::uint8_t c) { return static_cast<std::uint8_t>(AsciiUpper(static_cast<char>(c))); }

void SetUpper(Keyed& r) {
  for (int b = 0; b < kSortRecordLength; ++b) {
    r.upper[b] = UpperByte(r.raw[b]);
  }
}

// std::array compares its unsigned bytes lexicographically.
bool Greater(const Keyed& a, const Keyed& b) { return a.upper > b.upper; }

// The same comparison for a sort record as read from NAME2.XXX, upper-cased
// byte by byte only as far as the first difference: the merges make about
// N * N / 100 of these.
bool Greater(std::span<const std::uint8_t> raw, const Keyed& b) {
  for (int i = 0; i < kSortRecordLength; ++i) {
    const std::uint8_t upper = UpperByte(raw[static_cast<std::size_t>(i)]);
    if (upper != b.upper[static_cast<std::size_t>(i)]) return upper > b.upper[static_cast<std::size_t>(i)];
  }
  return false;
}

// Records to one read or write of the temporary files: 19 KB of sort
// records, 25 KB of work records; smaller blocks leave the merges bound by
// the cost of each transfer. A power of two, so that a last, partial block
// splits into pieces that each start a whole number of their own lengths
// into the file.
constexpr int kBlockRecords = 1024;
static_assert((kBlockRecords & (kBlockRecords - 1)) == 0);

struct SortFiles {
  std::string work, xxx, xxy;
};

// The `count` records of a file, handed out in file order from record 1, a
// block to each read through a handle whose record is a whole block. The
// last block may run past the end of the file, where the bytes read as 0;
// only the counted records are ever handed out.
class BlockReader {
 public:
  BlockReader(FileServices& files, const std::string& name, int recordLength, int count)
      : files_(files),
        length_(recordLength),
        count_(count),
        file_(files, files.OpenRecords(name, recordLength * kBlockRecords)),
        block_(static_cast<std::size_t>(recordLength) * kBlockRecords) {}

  // The next record, valid until the next call; there must be one left.
  std::span<const std::uint8_t> Next() {
    const int inBlock = taken_ % kBlockRecords;
    if (inBlock == 0) files_.ReadRecord(file_.get(), taken_ / kBlockRecords + 1, block_);
    ++taken_;
    return std::span<const std::uint8_t>(block_).subspan(static_cast<std::size_t>(inBlock * length_),
                                                         static_cast<std::size_t>(length_));
  }
  bool AtEnd() const { return taken_ == count_; }
  void Close() { file_.Close(); }

 private:
  FileServices& files_;
  int length_;
  int count_;
  int taken_ = 0;
  OpenFile file_;
  std::vector<std::uint8_t> block_;
};

// Records written in file order from record 1 on, a block to each write
// through a handle whose record is a whole block. A last, partial block
// cannot go that way (the file would grow by the rest of the block): it goes
// in pieces as its count's binary digits give, largest first, each piece one
// record of a handle opened with the piece's length. Every piece starts a
// whole number of its own lengths into the file, since the whole blocks and
// the larger pieces before it are multiples of it.
class BlockWriter {
 public:
  BlockWriter(FileServices& files, const std::string& name, int recordLength)
      : files_(files),
        name_(name),
        length_(recordLength),
        file_(files, files.OpenOrCreateRecords(name, recordLength * kBlockRecords)),
        block_(static_cast<std::size_t>(recordLength) * kBlockRecords) {}

  void Put(std::span<const std::uint8_t> record) {
    std::copy(record.begin(), record.end(), block_.begin() + held_ * length_);
    if (++held_ == kBlockRecords) {
      files_.WriteRecord(file_.get(), ++blocks_, block_);
      held_ = 0;
    }
  }

  // Writes the partial block and closes the file.
  void Close() {
    int done = 0;  // records of the partial block written
    for (int piece = kBlockRecords / 2; piece > 0; piece /= 2) {
      if ((held_ & piece) == 0) continue;
      const int before = blocks_ * kBlockRecords + done;  // records in the file before the piece
      OpenFile part(files_, files_.OpenRecords(name_, length_ * piece));
      files_.WriteRecord(part.get(), before / piece + 1,
                         std::span<const std::uint8_t>(block_).subspan(
                             static_cast<std::size_t>(done * length_), static_cast<std::size_t>(piece * length_)));
      part.Close();
      done += piece;
    }
    held_ = 0;
    file_.Close();
  }

 private:
  FileServices& files_;
  std::string name_;
  int length_;
  OpenFile file_;
  std::vector<std::uint8_t> block_;
  int held_ = 0;    // records in block_ not yet written
  int blocks_ = 0;  // whole blocks written
};

// Positions 1 to n of the run buffer; element 0 is unused.
using RunBuffer = std::array<Keyed, kRunLength + 1>;

void WriteFirstRun(FileServices& files, const SortFiles& names, const RunBuffer& run, int n) {
  // A longer NAME2.XXX left by a failed run must not keep its tail.
  files.CreateEmpty(names.xxx);
  BlockWriter out(files, names.xxx, kSortRecordLength);
  for (int p = 1; p <= n; ++p) out.Put(run[p].raw);
  out.Close();
}

// Merges the `merged` records of NAME2.XXX with the run into NAME2.XXY, one
// record after the other; on equal records NAME2.XXX, the earlier runs,
// goes first. NAME2.XXY then becomes NAME2.XXX.
void MergeRun(FileServices& files, const SortFiles& names, int merged, const RunBuffer& run,
              int n) {
  // Emptied first for the same reason as NAME2.XXX above.
  files.CreateEmpty(names.xxy);
  BlockReader in(files, names.xxx, kSortRecordLength, merged);
  BlockWriter out(files, names.xxy, kSortRecordLength);

  // The next record of NAME2.XXX; empty once all have been taken.
  std::span<const std::uint8_t> current;
  auto readCurrent = [&] { current = in.AtEnd() ? std::span<const std::uint8_t>() : in.Next(); };
  readCurrent();
  int p = 1;  // next run entry
  while (!current.empty() || p <= n) {
    if (!current.empty() && (p > n || !Greater(current, run[p]))) {
      out.Put(current);
      readCurrent();
    } else {
      out.Put(run[p].raw);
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
  BlockWriter out(files, names.xxy, kWorkRecordLength);
  BlockReader in(files, names.xxx, kSortRecordLength, n);
  std::array<std::uint8_t, kWorkRecordLength> record{};
  while (!in.AtEnd()) {
    const int from = DecodeInt16(in.Next(), kNameFieldLength + 1);
    files.ReadRecord(work, from, record);
    out.Put(record);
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

  const SortFiles names{directory + kNewNameFileName, directory + kSortFileNames[0],
                        directory + kSortFileNames[1]};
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
