#include "variant_a.h"

namespace k4 {

NameTable& Kestrl4aVariant::CreateNameTable(FileServices&, const std::string&, int n) {
  table_ = std::make_unique<MemoryNameTable>(n);
  return *table_;
}

// The names first, quietly; the record counts once the window is down.
void Kestrl4aVariant::GatherInformation(GatherSteps& steps) {
  steps.LoadNameFile(false);
  steps.CloseGatherWindow();
  steps.ReadRecordCounts();
}

void Kestrl4aVariant::SortNameTable(FileServices&, const std::string&, ProgressSink&) {
  k4::SortNameTable(*table_);
}

void Kestrl4aVariant::AfterFirstSort(Speaker&) {}

std::string Kestrl4aVariant::NewNameLabel() const { return "New Name: "; }

void Kestrl4aVariant::WriteNameFile(FileServices& files, const std::string& directory,
                                    const std::array<std::uint8_t, kHeaderLength>& header,
                                    WriteProgress& progress) {
  WriteNameFileReplacing(files, directory, header, *table_, progress);
}

}  // namespace k4
