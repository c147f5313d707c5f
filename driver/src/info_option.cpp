// The two options a program answers before its screen starts.
#include "driver/program.h"

namespace k4 {

bool PrintInfoOption(int argc, const char* const* argv, const std::string& programName,
                     const std::string& version, std::ostream& out) {
  if (argc != 2) return false;
  const std::string arg = argv[1];
  if (arg == "--version") {
    out << programName << ' ' << version << '\n';
    return true;
  }
  if (arg != "--help") return false;
  out << "Usage: " << programName << " [DIRECTORY]\n"
      << "\n"
      << "Corrects, merges and deletes the names of a Tavrel database (NAME2.DAT,\n"
      << "INDIV2.DAT, MARR2.DAT) in an 80 by 25 terminal. Work on a copy.\n"
      << "\n"
      << "DIRECTORY names the database directory the DOS way; without it a menu\n"
      << "asks for it. A name such as C:\\TVR\\DATA is looked up under the host\n"
      << "directory in KESTRL4_DRIVE_C (KESTRL4_DRIVE_A .. KESTRL4_DRIVE_Z for the\n"
      << "other drives); any other name is a host path. Letters are matched\n"
      << "without regard to case; \\ and / both separate directories.\n"
      << "\n"
      << "KESTRL4_MOUSE=0 runs as if no mouse driver were installed.\n"
      << "\n"
      << "  --help     this text\n"
      << "  --version  the version\n";
  return true;
}

}  // namespace k4
