// The standard measures similar is compared with, on texts in capitals.
#pragma once

#include <string>

namespace k4::eval {

// Optimal string alignment distance (Damerau-Levenshtein with adjacent
// swaps, no letter edited twice), or bound + 1 when it is more than bound.
int OsaDistance(const std::string& a, const std::string& b, int bound);

// Jaro-Winkler similarity, 0 to 1, prefix scale 0.1 over up to 4 letters.
double JaroWinkler(const std::string& a, const std::string& b);

// The NYSIIS code of a name's letters (the original rules, not truncated).
std::string Nysiis(const std::string& name);

}  // namespace k4::eval
