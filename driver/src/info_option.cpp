// What a program answers from its command line before its screen starts.
#include "driver/program.h"

#include "platform/termkeys.h"

namespace k4 {

namespace {

// The escape delay is printed from kDefaultEscapeDelayMs itself, so the text follows a change to
// that constant; the other facts are literal text and must be kept in step by hand.
void PrintUsage(const std::string& programName, std::ostream& out) {
  out << "Usage: " << programName << " [DIRECTORY]\n"
      << "\n"
      << "Corrects, merges and deletes the names of a Tavrel database (NAME2.DAT,\n"
      << "INDIV2.DAT, MARR2.DAT) in an 80 by 25 terminal. Work on a copy.\n"
      << "\n"
      << "DIRECTORY names the database directory the DOS way; without it a menu\n"
      << "asks for it. A name such as C:\\TVR\\DATA is looked up under the host\n"
      << "directory in KESTRL4_DRIVE_C (KESTRL4_DRIVE_A .. KESTRL4_DRIVE_Z for the\n"
      << "other drives); any other name is a host path. Letters are matched\n"
      << "without regard to case; \\ and / both separate directories. As DOS hands\n"
      << "a program the rest of its command line, the arguments are one name,\n"
      << "joined by single blanks: " << programName << " MY DATA opens the directory MY DATA.\n"
      << "\n"
      << "KESTRL4_MOUSE=0 runs as if no mouse driver were installed. ESCDELAY is\n"
      << "how many milliseconds the rest of a key's escape sequence is waited for\n"
      << "(" << kDefaultEscapeDelayMs << " unless set); a slow link may need more.\n"
      << "\n"
      << "  --help     this text\n"
      << "  --version  the version\n";
}

}  // namespace

// Works through the two lone options first, then scans what is left for a leading dash. Nothing
// here touches the screen, only out and err.
std::optional<int> AnswerOptions(int argc, const char* const* argv, const std::string& programName,
                                 const std::string& version, std::ostream& out, std::ostream& err) {
  // argv[0] is the program, so argc 2 means exactly one argument. The std::string makes == compare
  // characters rather than pointers.
  if (argc == 2 && std::string(argv[1]) == "--version") {
    out << programName << ' ' << version << '\n';
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--help") {
    PrintUsage(programName, out);
    return 0;
  }
  // The first offender ends the scan: MY -x -y names only -x.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An empty argument passes as part of the directory name; a lone "-" does not.
    if (arg.empty() || arg[0] != '-') continue;
    // Reached only in company, since alone either option has already returned: --help DATA has
    // argc 3.
    if (arg == "--help" || arg == "--version") {
      err << programName << ": " << arg << " takes no other argument\n";
    } else {
      err << programName << ": unknown option " << arg << "\n";
    }
    err << "Usage: " << programName << " [DIRECTORY]\n"
        << "Try '" << programName << " --help' for more information.\n";
    return 2;
  }
  // No value is not the same as status 0, so test for presence before reading the status.
  return std::nullopt;
}

}  // namespace k4
