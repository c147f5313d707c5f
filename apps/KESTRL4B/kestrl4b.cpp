// KESTRL4B: the name table in the work file NAME2.NEW.
#include <iostream>

#include "driver/program.h"
#include "platform/terminal.h"
#include "variant_b.h"

int main(int argc, char** argv) {
  if (const std::optional<int> status =
          k4::AnswerOptions(argc, argv, "kestrl4b", KESTRL4_VERSION, std::cout, std::cerr)) {
    return *status;
  }
  k4::Kestrl4bVariant variant;
  return k4::RunOnTerminal(argc, argv, [&](k4::Machine& m) { k4::RunProgram(m, variant); });
}
