// KESTRL4A: the name table in memory.
#include <iostream>

#include "driver/program.h"
#include "platform/terminal.h"
#include "variant_a.h"

int main(int argc, char** argv) {
  if (k4::PrintInfoOption(argc, argv, "kestrl4a", KESTRL4_VERSION, std::cout)) return 0;
  k4::Kestrl4aVariant variant;
  return k4::RunOnTerminal(argc, argv, [&](k4::Machine& m) { k4::RunProgram(m, variant); });
}
