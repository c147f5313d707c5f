// Whole host text files: the edits and ignore files the user writes, the
// review and edits files the tool keeps.
#pragma once

#include <string>

namespace k4 {

// A whole host file as text; FileError when it cannot be read.
std::string ReadTextFile(const std::string& path);
// Writes a whole host file, replacing it; FileError when it cannot be
// written.
void WriteTextFile(const std::string& path, const std::string& text);

}  // namespace k4
