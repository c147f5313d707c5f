// The two writers of the new name file. Every name goes back to record
// (name number) + 1 with its new links; the header goes back unchanged as
// record 1, so the file keeps its count and its records.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/open_file.h"
#include "ordering/ordering.h"

namespace k4 {
namespace {

using Header = std::array<std::uint8_t, kHeaderLength>;

// The entry's name record, its name filled after the NUL with `fill`.
std::array<std::uint8_t, kNameRecordLength> RecordOf(const NameEntry& entry, std::uint8_t fill) {
  std::array<std::uint8_t, kNameRecordLength> record{};
  EncodeNameRecord({entry.left, entry.text, entry.right}, fill, record);
  return record;
}

// Header and every entry of the table, in table order, each under its own
// name number.
void WriteRecords(FileServices& files, FileHandle h, const Header& header, NameTable& table,
                  std::uint8_t fill, WriteProgress& progress) {
  files.WriteRecord(h, 1, header);
  const int n = table.size();
  for (int k = 1; k <= n; ++k) {
    progress.Step(k, n);
    const NameEntry entry = table.ReadNameEntry(k);
    files.WriteRecord(h, entry.number + 1, RecordOf(entry, fill));
  }
  progress.LoopDone();
}

// KESTRL4A's new file is written from empty, so its records are put
// together in memory in table order, each at its own place, and go to the
// file in one write: the same bytes as one write per record, since the
// emptied file holds nothing the records do not cover.
void WriteRecordsAtOnce(FileServices& files, FileHandle h, const Header& header, NameTable& table,
                        std::uint8_t fill, WriteProgress& progress) {
  const int n = table.size();
  std::vector<std::uint8_t> image(static_cast<std::size_t>(std::max(n, 0) + 1) * kNameRecordLength, 0);
  std::copy(header.begin(), header.end(), image.begin());
  std::size_t records = 1;  // records of the image written so far (the header)
  auto written = [&] { return std::span<const std::uint8_t>(image).first(records * kNameRecordLength); };
  for (int k = 1; k <= n; ++k) {
    progress.Step(k, n);
    const NameEntry entry = table.ReadNameEntry(k);
    const int number = entry.number + 1;
    const auto record = RecordOf(entry, fill);
    if (number < 1) {
      // No such record: what came before reaches the file, then the
      // services refuse this one as they would have one by one.
      files.WriteRecord(h, 1, written());
      files.WriteRecord(h, number, record);
      continue;
    }
    const auto at = static_cast<std::size_t>(number);
    if (image.size() < at * kNameRecordLength) image.resize(at * kNameRecordLength, 0);
    std::copy(record.begin(), record.end(), image.begin() + static_cast<std::ptrdiff_t>((at - 1) * kNameRecordLength));
    records = std::max(records, at);
  }
  files.WriteRecord(h, 1, written());
  progress.LoopDone();
}

}  // namespace

void WriteNameFileInPlace(FileServices& files, const std::string& directory, const Header& header,
                          NameTable& table, WriteProgress& progress, const std::function<void()>& written) {
  OpenFile out(files, files.OpenRecords(directory + kNameFileName, kNameRecordLength));
  WriteRecords(files, out.get(), header, table, 0, progress);
  // On the disk before the work file, the last copy of the edited names,
  // goes away.
  files.Flush(out.get());
  out.Close();
  if (written) written();
  // With no names the census never made a work file. Its entry's removal
  // reaches the disk too, as the replacing writer's do.
  const std::string work = directory + kNewNameFileName;
  if (table.size() > 0 || files.Exists(work)) {
    files.Delete(work);
    files.FlushDirectory(work);
  }
}

void WriteNameFileReplacing(FileServices& files, const std::string& directory,
                            const Header& header, NameTable& table, WriteProgress& progress) {
  const std::string fresh = directory + kReplacingNameFile;
  const std::string current = directory + kNameFileName;
  // A longer NAME2.K4N left by a failed run must not carry its tail into
  // the new name file.
  files.CreateEmpty(fresh);
  OpenFile out(files, files.OpenOrCreateRecords(fresh, kNameRecordLength));
  WriteRecordsAtOnce(files, out.get(), header, table, ' ', progress);
  files.Flush(out.get());
  out.Close();
  // The old file keeps a second name before the new one takes its place in
  // one step, so that a complete NAME2.DAT exists at every moment.
  files.KeepCopy(current, directory + kOldNameFileName);
  files.Replace(fresh, current);
  files.FlushDirectory(current);
}

}  // namespace k4
