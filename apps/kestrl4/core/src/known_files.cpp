/*
 * Builds the known names from the built-in set and adds one user file: the one the caller names,
 * or else the one in the database's directory if it exists.
 */
#include "kestrl4/known_files.h"

#include <filesystem>

#include "kestrl4/snapshot.h"
#include "kestrl4/text_file.h"

namespace k4 {

KnownNames KnownNamesFor(const std::string& givenDirectory, const std::string& userFile) {
  KnownNames known = KnownNames::Builtin();
  std::string path = userFile;
  if (path.empty()) {
    const std::string kept = HostDirectory(givenDirectory) + "/" + kKnownNamesFileName;
    if (std::filesystem::exists(kept)) path = kept;
  }
  if (!path.empty()) known.AddUserText(ReadTextFile(path));
  return known;
}

}  // namespace k4
