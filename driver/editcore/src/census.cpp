// The census: the names loaded from NAME2.DAT in file order, then every name
// slot of the live individuals and marriages counted against them.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "editcore/editcore.h"
#include "platform/fatal.h"
#include "platform/open_file.h"

namespace k4 {

namespace {

// One counting pass over records 1..count of a file. Only the status byte
// and the name slots matter, so they are taken straight from the record's
// bytes where the layout puts them. Slots outside 1..N name no entry and
// are skipped, as are deleted records. A use counted in the table is the
// same use added to the split, so the two cannot disagree.
template <std::size_t kLength>
void CountRecordUses(FileServices& files, const std::string& dosName, const SlotOffsets& offsets,
                     int count, NameTable& table, ProgressSink& progress, std::vector<NameUseSplit>* split,
                     int NameUseSplit::*uses, std::uint32_t NameUseSplit::*slots) {
  std::array<std::uint8_t, kLength> bytes{};
  const int n = table.size();
  // Element k belongs to name k and element 0 is unused, so four names need five elements. The
  // vector grows but is not cleared, which lets the marriage pass add to what the individual pass
  // left; max keeps a negative size from turning into a huge unsigned one.
  if (split != nullptr && std::ssize(*split) < n + 1) split->resize(static_cast<std::size_t>(std::max(n, 0)) + 1);
  for (int i = 1; i <= count; ++i) {
    progress.Step(i, count);
    ReadRecordBytes(files, dosName, i, bytes);
    // Capital D alone marks a deleted record here; one whose status is a small d is counted.
    if (bytes[static_cast<std::size_t>(offsets.status)] == 'D') continue;
    for (std::size_t s = 0; s < offsets.slots.size(); ++s) {
      // DecodeInt16 takes a position counted from 1 while the offsets count from 0, hence the + 1.
      // The result is signed, so a negative number is dropped by the range test along with 0.
      const int number = DecodeInt16(bytes, offsets.slots[s] + 1);
      if (number < 1 || number > n) continue;
      table.CountNameUse(number);
      if (split == nullptr) continue;
      NameUseSplit& use = (*split)[static_cast<std::size_t>(number)];
      ++(use.*uses);
      // Bit s stands for slot s + 1, so a use in slot 24 sets bit 23. The same slot in a second
      // record sets the same bit again: the mask tells where a name occurs, the count beside it
      // how often.
      use.*slots |= std::uint32_t{1} << s;
    }
  }
}

}  // namespace

OpenNameFile OpenNameFileForLoad(FileServices& files, const std::string& directory) {
  const std::string dosName = directory + kNameFileName;
  OpenNameFile nameFile;
  nameFile.handle = files.OpenBytes(dosName);
  files.ReadBytes(nameFile.handle, nameFile.header);
  nameFile.count = ParseRecordCount(nameFile.header, kNameFileName);
  // Names the header does not count are never loaded, so the new name file
  // would be written without them while the individuals and marriages
  // still refer to them, and the tree rebuilt over the counted names alone
  // would no longer reach them: the run stops before it changes anything.
  const std::int64_t size = files.Size(dosName);
  if (NamesPastCount(size, nameFile.count) > 0) {
    files.Close(nameFile.handle);
    throw FileError("load", dosName, files.HostPath(dosName),
                    "the header counts " + std::to_string(nameFile.count) + " names, but the file holds " +
                        std::to_string(NamesPastCount(size, 0)) +
                        "; the names past the count would be lost, so nothing has been changed");
  }
  return nameFile;
}

std::int64_t NamesPastCount(std::int64_t fileSize, int count) {
  const std::int64_t held = fileSize < kHeaderLength ? 0 : (fileSize - kHeaderLength) / kNameRecordLength;
  return std::max<std::int64_t>(held - std::max(count, 0), 0);
}

void LoadNames(FileServices& files, const OpenNameFile& nameFile, NameTable& table,
               ProgressSink* progress) {
  const int n = nameFile.count;
  OpenFile file(files, nameFile.handle);
  std::array<std::uint8_t, kNameRecordLength> record{};
  for (int k = 1; k <= n; ++k) {
    if (progress != nullptr) progress->Step(k, n);
    files.ReadBytes(file.get(), record);
    std::string text = DecodeNameRecord(record).text;
    CapitaliseName(text);
    // The number is the position in the file, which is what the record slots hold. It is kept in
    // the entry because edits address entries by position but records by number.
    table.WriteNameEntry(k, NameEntry{text, 0, static_cast<std::int16_t>(k), 0, 0});
  }
  file.Close();
}

void CountIndividualUses(FileServices& files, const std::string& directory, int count,
                         NameTable& table, ProgressSink& progress, std::vector<NameUseSplit>* split) {
  CountRecordUses<kIndividualRecordLength>(files, directory + kIndividualFileName, IndividualSlotOffsets(), count,
                                           table, progress, split, &NameUseSplit::individualUses,
                                           &NameUseSplit::individualSlots);
}

void CountMarriageUses(FileServices& files, const std::string& directory, int count,
                       NameTable& table, ProgressSink& progress, std::vector<NameUseSplit>* split) {
  CountRecordUses<kMarriageRecordLength>(files, directory + kMarriageFileName, MarriageSlotOffsets(), count, table,
                                         progress, split, &NameUseSplit::marriageUses, &NameUseSplit::marriageSlots);
}

Census StartCensus(FileServices& files, const std::string& directory, NameFileVariant& variant,
                   ProgressSink* load, const std::function<void()>& afterLoad) {
  Census census;
  const auto readRecordCounts = [&] {
    census.individualCount = ReadRecordCount(files, directory, kIndividualFileName);
    census.marriageCount = ReadRecordCount(files, directory, kMarriageFileName);
  };
  if (variant.countOrder() == CountOrder::kRecordCountsFirst) readRecordCounts();
  const OpenNameFile nameFile = OpenNameFileForLoad(files, directory);
  census.header = nameFile.header;
  census.nameCount = nameFile.count;
  census.table = &variant.CreateNameTable(files, directory, nameFile.count);
  LoadNames(files, nameFile, *census.table, variant.loadShowsProgress() ? load : nullptr);
  if (afterLoad) afterLoad();
  if (variant.countOrder() == CountOrder::kNameFileFirst) readRecordCounts();
  return census;
}

Census RunCensus(FileServices& files, const std::string& directory, NameFileVariant& variant,
                 const CensusOptions& options) {
  Census census = StartCensus(files, directory, variant, options.load);
  NullProgress quiet;
  if (options.split != nullptr) {
    // Old counts are dropped here, once for both passes; clearing inside a pass would lose the
    // individual half when the marriages are counted.
    options.split->assign(static_cast<std::size_t>(std::max(census.table->size(), 0)) + 1, {});
  }
  CountIndividualUses(files, directory, census.individualCount, *census.table,
                      options.individuals != nullptr ? *options.individuals : quiet, options.split);
  CountMarriageUses(files, directory, census.marriageCount, *census.table,
                    options.marriages != nullptr ? *options.marriages : quiet, options.split);
  return census;
}

}  // namespace k4
