// kestrl4, the companion tool of the name programs: a command name, then the
// command's own arguments (the command table is in commands/src/table.cpp).
// Every way a run ends early comes back here to be reported.
#include <iostream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "commands/commands.h"

int main(int argc, char** argv) {
  k4::UseUtf8Output();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    return k4::RunTool(arguments, std::cout);
  } catch (const k4::UsageError& error) {
    std::cerr << "kestrl4: " << error.what() << '\n' << error.hint() << '\n';
    return error.status();
  } catch (const k4::FileError& error) {
    std::cerr << "kestrl4: " << k4::FileErrorMessage(error) << '\n';
    return error.status();
  } catch (const k4::ProgramEnd& end) {
    if (*end.what() != '\0') std::cerr << "kestrl4: " << end.what() << '\n';
    return end.status();
  } catch (const std::exception& error) {
    // A fault of the tool itself, never of the database: said as such.
    std::cerr << "kestrl4: internal error: " << error.what() << '\n';
    return k4::kExitInternal;
  }
}
