// KESTRL4B's choices: the name table in the work file NAME2.NEW, the sort
// through NAME2.XXX and NAME2.XXY, and NAME2.DAT rewritten in place.
#pragma once

#include <memory>

#include "driver/program.h"

namespace k4 {

class Kestrl4bVariant : public ProgramVariant {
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
  std::unique_ptr<WorkFileNameTable> table_;
};

}  // namespace k4
