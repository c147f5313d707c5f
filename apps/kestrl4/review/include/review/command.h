// kestrl4 review DIR: the command line, the review's files, the terminal.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace k4 {

int RunReviewCommand(std::span<const std::string> arguments, std::ostream& out);

}  // namespace k4
