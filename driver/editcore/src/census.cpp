// The census: the names loaded from NAME2.DAT in file order, then every name
// slot of the live individuals and marriages counted against them.
#include <span>

#include "editcore/editcore.h"

namespace k4 {

namespace {

constexpr int kNameFieldOffset = 2;  // bytes 3 to 19 of a name record
constexpr int kNameFieldWidth = 17;

// Slots outside 1..N name no entry and are skipped, as are deleted records.
template <typename Record>
void CountSlots(const Record& record, int slotCount, NameTable& table) {
  if (record.deleted()) return;
  const int n = table.size();
  for (int s = 1; s <= slotCount; ++s) {
    const int number = record.slot(s);
    if (number >= 1 && number <= n) table.CountNameUse(number);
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
  std::array<std::uint8_t, kNameRecordLength> record{};
  for (int k = 1; k <= n; ++k) {
    if (progress != nullptr) progress->Step(k, n);
    files.ReadBytes(nameFile.handle, record);
    std::string text =
        NameFieldText(std::span<const std::uint8_t>(record).subspan(kNameFieldOffset, kNameFieldWidth));
    CapitaliseName(text);
    table.WriteNameEntry(k, NameEntry{text, 0, static_cast<std::int16_t>(k), 0, 0});
  }
  files.Close(nameFile.handle);
}

void CountIndividualUses(FileServices& files, const std::string& directory, int count,
                         NameTable& table, ProgressSink& progress) {
  IndividualRecord record;
  for (int i = 1; i <= count; ++i) {
    progress.Step(i, count);
    ReadIndividual(files, directory, i, record);
    CountSlots(record, kIndividualNameSlots, table);
  }
}

void CountMarriageUses(FileServices& files, const std::string& directory, int count,
                       NameTable& table, ProgressSink& progress) {
  MarriageRecord record;
  for (int m = 1; m <= count; ++m) {
    progress.Step(m, count);
    ReadMarriage(files, directory, m, record);
    CountSlots(record, kMarriageNameSlots, table);
  }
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
