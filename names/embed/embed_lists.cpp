// Writes a C++ source that holds the known-name lists: for each list file
// given, its name lines (comment lines dropped) as string pieces short
// enough for any compiler, in an array named after the role.
//   embed_lists OUT.cpp surnames=FILE given=FILE places=FILE
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: embed_lists OUT.cpp ROLE=FILE...\n";
    return 2;
  }
  std::ostringstream out;
  out << "// Made by embed_lists from the lists in names/data; do not edit.\n"
         "#include \"lists.h\"\n\nnamespace k4::known_lists {\n";
  for (int a = 2; a < argc; ++a) {
    const std::string arg = argv[a];
    const auto eq = arg.find('=');
    if (eq == std::string::npos) {
      std::cerr << "embed_lists: " << arg << " is no ROLE=FILE\n";
      return 2;
    }
    std::ifstream in(arg.substr(eq + 1));
    if (!in) {
      std::cerr << "embed_lists: cannot read " << arg.substr(eq + 1) << "\n";
      return 1;
    }
    out << "const std::string_view k" << arg.substr(0, eq) << "[] = {\n";
    std::string line, piece;
    int pieces = 0;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      if (line.find_first_of("\"\\") != std::string::npos) {
        std::cerr << "embed_lists: a name with a quote or backslash: " << line << "\n";
        return 2;
      }
      piece += line + "\\n";
      if (piece.size() > 3000) {
        out << "    \"" << piece << "\",\n";
        piece.clear();
        ++pieces;
      }
    }
    if (!piece.empty() || pieces == 0) out << "    \"" << piece << "\",\n";
    out << "};\nconst std::span<const std::string_view> " << arg.substr(0, eq) << "Pieces() { return k" << arg.substr(0, eq)
        << "; }\n";
  }
  out << "}  // namespace k4::known_lists\n";
  std::ofstream file(argv[1]);
  file << out.str();
  if (!file) {
    std::cerr << "embed_lists: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
