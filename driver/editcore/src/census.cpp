// The census: the names loaded from NAME2.DAT in file order, then every name
// slot of the live individuals and marriages counted against them.
#include <array>
#include <span>

#include "editcore/editcore.h"
#include "platform/open_file.h"

namespace k4 {

namespace {

// One counting pass over records 1..count of a file. Only the status byte
// and the name slots matter, so they are taken straight from the record's
// bytes where the layout puts them. Slots outside 1..N name no entry and
// are skipped, as are deleted records.
template <std::size_t kLength>
void CountRecordUses(FileServices& files, const std::string& dosName, const SlotOffsets& offsets,
                     int count, NameTable& table, ProgressSink& progress) {
  std::array<std::uint8_t, kLength> bytes{};
  const int n = table.size();
  for (int i = 1; i <= count; ++i) {
    progress.Step(i, count);
    ReadRecordBytes(files, dosName, i, bytes);
    if (bytes[static_cast<std::size_t>(offsets.status)] == 'D') continue;
    for (const int offset : offsets.slots) {
      const int number = DecodeInt16(bytes, offset + 1);
      if (number >= 1 && number <= n) table.CountNameUse(number);
    }
  }
}

}  // namespace

OpenNameFile OpenNameFileForLoad(FileServices& files, const std::string& directory) {
  OpenNameFile nameFile;
  nameFile.handle = files.OpenBytes(directory + "NAME2.DAT");
  files.ReadBytes(nameFile.handle, nameFile.header);
  nameFile.count = ParseRecordCount(nameFile.header, "NAME2.DAT");
  return nameFile;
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
    table.WriteNameEntry(k, NameEntry{text, 0, static_cast<std::int16_t>(k), 0, 0});
  }
  file.Close();
}

void CountIndividualUses(FileServices& files, const std::string& directory, int count,
                         NameTable& table, ProgressSink& progress) {
  CountRecordUses<kIndividualRecordLength>(files, directory + kIndividualFileName, IndividualSlotOffsets(), count,
                                           table, progress);
}

void CountMarriageUses(FileServices& files, const std::string& directory, int count,
                       NameTable& table, ProgressSink& progress) {
  CountRecordUses<kMarriageRecordLength>(files, directory + kMarriageFileName, MarriageSlotOffsets(), count, table,
                                         progress);
}

Census RunCensus(FileServices& files, const std::string& directory,
                 const NameTableFactory& createTable, const CensusOptions& options) {
  Census census;
  const auto readRecordCounts = [&] {
    census.individualCount = ReadRecordCount(files, directory, "INDIV2.DAT");
    census.marriageCount = ReadRecordCount(files, directory, "MARR2.DAT");
  };
  if (options.order == CountOrder::kRecordCountsFirst) readRecordCounts();
  const OpenNameFile nameFile = OpenNameFileForLoad(files, directory);
  census.header = nameFile.header;
  census.nameCount = nameFile.count;
  census.table = createTable(nameFile.count);
  LoadNames(files, nameFile, *census.table, options.load);
  if (options.order == CountOrder::kNameFileFirst) readRecordCounts();

  NullProgress quiet;
  CountIndividualUses(files, directory, census.individualCount, *census.table,
                      options.individuals != nullptr ? *options.individuals : quiet);
  if (options.individualUses != nullptr) {
    auto& uses = *options.individualUses;
    const int n = census.table->size();
    uses.assign(n > 0 ? n + 1 : 1, 0);
    for (int k = 1; k <= n; ++k) uses[k] = census.table->ReadNameEntry(k).uses;
  }
  CountMarriageUses(files, directory, census.marriageCount, *census.table,
                    options.marriages != nullptr ? *options.marriages : quiet);
  return census;
}

}  // namespace k4
