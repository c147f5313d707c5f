#include "variant_b.h"

namespace k4 {

NameTable& Kestrl4bVariant::CreateNameTable(FileServices& files, const std::string& directory, int n) {
  table_ = std::make_unique<WorkFileNameTable>(files, directory, n);
  return *table_;
}

// The record counts first, then the names with a progress step for each.
void Kestrl4bVariant::GatherInformation(GatherSteps& steps) {
  steps.ReadRecordCounts();
  steps.LoadNameFile(true);
  steps.CloseGatherWindow();
}

void Kestrl4bVariant::SortNameTable(FileServices& files, const std::string& directory,
                                    ProgressSink& progress) {
  k4::SortNameTable(files, directory, table_->size(), progress);
}

// One beep when the names are in order and the browser is about to open.
void Kestrl4bVariant::AfterFirstSort(Speaker& speaker) { speaker.Beep(); }

std::string Kestrl4bVariant::NewNameLabel() const { return ""; }

void Kestrl4bVariant::WriteNameFile(FileServices& files, const std::string& directory,
                                    const std::array<std::uint8_t, kHeaderLength>& header,
                                    WriteProgress& progress) {
  WriteNameFileInPlace(files, directory, header, *table_, progress);
}

}  // namespace k4
