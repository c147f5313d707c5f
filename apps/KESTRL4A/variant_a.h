// KESTRL4A's choices: the name table in memory, the in-memory sort and the
// new name file written beside the old one and swapped in.
#pragma once

#include <memory>

#include "driver/program.h"

namespace k4 {

class Kestrl4aVariant : public ProgramVariant {
 public:
  NameTable& CreateNameTable(FileServices& files, const std::string& directory, int n) override;
  void GatherInformation(GatherSteps& steps) override;
  void SortNameTable(FileServices& files, const std::string& directory, ProgressSink& progress) override;
  void AfterFirstSort(Speaker& speaker) override;
  std::string NewNameLabel() const override;
  void WriteNameFile(FileServices& files, const std::string& directory,
                     const std::array<std::uint8_t, kHeaderLength>& header,
                     WriteProgress& progress) override;

 private:
  std::unique_ptr<MemoryNameTable> table_;
};

}  // namespace k4
