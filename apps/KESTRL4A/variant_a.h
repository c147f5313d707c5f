// KESTRL4A's choices: below the screen the name table in memory, the
// in-memory sort and the new name file written beside the old one and
// swapped in; on the screen no beep and the popup's "New Name: " label.
#pragma once

#include <memory>

#include "driver/program.h"

namespace k4 {

class Kestrl4aVariant : public ProgramVariant {
 public:
  NameFileVariant& nameFile() override { return *nameFile_; }
  void AfterFirstSort(Speaker& speaker) override;
  std::string NewNameLabel() const override;
  std::string programName() const override { return "kestrl4a"; }

 private:
  std::unique_ptr<NameFileVariant> nameFile_ = MakeMemoryVariant();
};

}  // namespace k4
