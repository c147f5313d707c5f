// KESTRL4B's choices: below the screen the name table in the work file
// NAME2.NEW, the sort through NAME2.XXX and NAME2.XXY and NAME2.DAT
// rewritten in place; on the screen a beep before the browser and no label
// before the new text.
#pragma once

#include <memory>

#include "driver/program.h"

namespace k4 {

class Kestrl4bVariant : public ProgramVariant {
 public:
  NameFileVariant& nameFile() override { return *nameFile_; }
  void AfterFirstSort(Speaker& speaker) override;
  std::string NewNameLabel() const override;
  std::string programName() const override { return "kestrl4b"; }

 private:
  std::unique_ptr<NameFileVariant> nameFile_ = MakeWorkFileVariant();
};

}  // namespace k4
