// The programs' entry: the machine on the real terminal, and the one place
// where a run's end becomes an exit status.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/terminal.h"

namespace k4 {

namespace {

constexpr int kInternalError = 70;

std::string ProgramName(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr) return "kestrl4";
  const char* slash = std::strrchr(argv[0], '/');
  return slash ? slash + 1 : argv[0];
}

std::string CommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

void PrintMessage(const std::string& text) {
  if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

bool MouseWanted(const char* kestrl4Mouse) {
  return kestrl4Mouse == nullptr || std::strcmp(kestrl4Mouse, "0") != 0;
}

int RunOnTerminal(int argc, char** argv, const std::function<void(Machine&)>& program) {
  const std::string name = ProgramName(argc, argv);
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    PrintMessage(name + ": standard input and output must be a terminal (of at least 80 by 25)");
    return 2;
  }
  try {
    // The console is the last made and the first gone: unwinding restores
    // the terminal before any message is printed.
    // The programs use the directory in capitals, as DOS hands it over;
    // the services still open the one spelt as given.
    std::unique_ptr<FileServices> files = MakeHostFileServices(nullptr, nullptr, CommandTail(argc, argv));
    VideoAdapter video;
    const bool mouse = MouseWanted(std::getenv("KESTRL4_MOUSE")) && TerminalConsole::TerminalHasMouse();
    MouseDriver driver(mouse);
    TerminalConsole console(video, driver, name);
    Machine machine{*files, video, console, driver, console, CommandTail(argc, argv)};
    try {
      program(machine);
    } catch (const ProgramEnd& end) {
      // A normal end still closes the files the services kept open; a
      // close that fails ends the run as any failed operation does.
      if (end.status() == 0) files->CloseKept();
      throw;
    }
    files->CloseKept();
    return 0;
  } catch (const ProgramEnd& e) {
    PrintMessage(e.what());
    return e.status();
  } catch (const std::exception& e) {
    PrintMessage(std::string("internal error: ") + e.what());
    return kInternalError;
  } catch (...) {
    PrintMessage("internal error: an unknown exception");
    return kInternalError;
  }
}

}  // namespace k4
