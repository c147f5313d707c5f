// KESTRL4A: the name table in memory.
#include <iostream>

#include "driver/program.h"
#include "platform/terminal.h"
#include "variant_a.h"

int main(int argc, char** argv) {
  // A status means the options have already settled the run, so the program ends with it before
  // the terminal is taken up.
  if (const std::optional<int> status =
          k4::AnswerOptions(argc, argv, "kestrl4a", KESTRL4_VERSION, std::cout, std::cerr)) {
    return *status;
  }
  k4::Kestrl4aVariant variant;
  return k4::RunOnTerminal(argc, argv, [&](k4::Machine& m) { k4::RunProgram(m, variant); });
}
