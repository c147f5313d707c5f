// The two writers of the new name file. Every name goes back to record
// (name number) + 1 with its new links; the header goes back unchanged as
// record 1, so the file keeps its count and its records.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "open_file.h"
#include "ordering/ordering.h"

namespace k4 {
namespace {

using Header = std::array<std::uint8_t, kHeaderLength>;

// Left link, the name field filled after its NUL with `fill`, right link.
std::array<std::uint8_t, kNameRecordLength> NameRecord(const NameEntry& entry, std::uint8_t fill) {
  std::array<std::uint8_t, kNameRecordLength> record{};
  const auto left = EncodeInt16(entry.left);
  const auto field = MakeNameField(entry.text, fill);
  const auto right = EncodeInt16(entry.right);
  auto out = std::copy(left.begin(), left.end(), record.begin());
  out = std::copy(field.begin(), field.end(), out);
  std::copy(right.begin(), right.end(), out);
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
    files.WriteRecord(h, entry.number + 1, NameRecord(entry, fill));
  }
  progress.LoopDone();
}

}  // namespace

void WriteNameFileInPlace(FileServices& files, const std::string& directory, const Header& header,
                          NameTable& table, WriteProgress& progress) {
  OpenFile out(files, files.OpenRecords(directory + "NAME2.DAT", kNameRecordLength));
  WriteRecords(files, out.get(), header, table, 0, progress);
  // On the disk before the work file, the last copy of the edited names,
  // goes away.
  files.Flush(out.get());
  out.Close();
  // With no names the census never made a work file.
  const std::string work = directory + "NAME2.NEW";
  if (table.size() > 0 || files.Exists(work)) files.Delete(work);
}

void WriteNameFileReplacing(FileServices& files, const std::string& directory,
                            const Header& header, NameTable& table, WriteProgress& progress) {
  const std::string fresh = directory + "NAME2.NEW";
  const std::string current = directory + "NAME2.DAT";
  // A longer NAME2.NEW left by a failed run must not carry its tail into
  // the new name file.
  files.CreateEmpty(fresh);
  OpenFile out(files, files.OpenOrCreateRecords(fresh, kNameRecordLength));
  WriteRecords(files, out.get(), header, table, ' ', progress);
  files.Flush(out.get());
  out.Close();
  // The old file keeps a second name before the new one takes its place in
  // one step, so that a complete NAME2.DAT exists at every moment.
  files.KeepCopy(current, directory + "NAME2.OLD");
  files.Replace(fresh, current);
  files.FlushDirectory(current);
}

}  // namespace k4
