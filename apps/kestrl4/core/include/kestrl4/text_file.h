// Whole host text files: the edits and ignore files the user writes, the
// review and edits files the tool keeps.
#pragma once

#include <cstddef>
#include <string>

namespace k4 {

// A whole host file as text; FileError when it cannot be read.
std::string ReadTextFile(const std::string& path);
// The same for a file a user names, read once (a pipe cannot be read
// twice) and at most `limit` bytes of it: a longer one (a device that never
// ends, a wrong file) is a ProgramEnd with kExitRefused naming it as `what`.
std::string ReadTextFile(const std::string& path, std::size_t limit, const std::string& what);
// Writes a whole host file, replacing it; FileError when it cannot be
// written.
void WriteTextFile(const std::string& path, const std::string& text);

}  // namespace k4
