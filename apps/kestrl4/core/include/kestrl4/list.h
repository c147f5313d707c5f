// The listing of kestrl4 list, apart from the command line (the benchmark
// times it).
#pragma once

#include <string>

#include "kestrl4/snapshot.h"

namespace k4 {

// format: text, csv or json; order: key, count or number.
std::string ListNames(const Snapshot& snapshot, const std::string& format, const std::string& order);

}  // namespace k4
