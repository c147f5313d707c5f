/*
 * Measures how alike two names are in three independent ways: an edit distance with a cap, a
 * similarity that reaches 1 for equal names, and a phonetic key on which different spellings can
 * coincide. The functions share no state and do not call one another. The first two compare raw
 * bytes, so case counts, while the key is built from the capitals A to Z alone.
 */
#include "baselines.h"

#include <algorithm>
#include <vector>

namespace k4::eval {

// A result of bound + 1 means only "more than bound". Strings of 32 characters or more get it too,
// even when equal, which keeps the indexes inside d.
int OsaDistance(const std::string& a, const std::string& b, int bound) {
  const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  // Each edit changes the length by at most one, so the gap is a lower bound on the distance.
  if (static_cast<int>(gap) > bound) return bound + 1;
  if (a.size() >= 32 || b.size() >= 32) return bound + 1;  // no name is so long
  int d[33][33];
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
      // Swapping two neighbours costs one edit, but a swapped pair cannot be edited again: CA to
      // ABC costs 3, not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return std::min(d[a.size()][b.size()], bound + 1);
}

// MARTHA and MARHTA: window 2, 6 matches, 2 half swaps, so jaro is (1 + 1 + 5/6) / 3 = 0.944; the
// shared prefix of 3 lifts it to 0.961.
double JaroWinkler(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return a == b ? 1.0 : 0.0;
  const int window = std::max(0, static_cast<int>(std::max(a.size(), b.size())) / 2 - 1);
  std::vector<bool> usedA(a.size()), usedB(b.size());
  int matches = 0;
  for (int i = 0; i < static_cast<int>(a.size()); ++i) {
    const int from = std::max(0, i - window), to = std::min(static_cast<int>(b.size()) - 1, i + window);
    for (int j = from; j <= to; ++j) {
      if (usedB[static_cast<std::size_t>(j)] || a[static_cast<std::size_t>(i)] != b[static_cast<std::size_t>(j)]) continue;
      usedA[static_cast<std::size_t>(i)] = usedB[static_cast<std::size_t>(j)] = true;
      ++matches;
      break;
    }
  }
  if (matches == 0) return 0.0;
  int halfSwaps = 0;
  std::size_t k = 0;
  // Both sides have equally many used marks, so k finds a partner for each match before usedB
  // ends.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!usedA[i]) continue;
    while (!usedB[k]) ++k;
    if (a[i] != b[k]) ++halfSwaps;
    ++k;
  }
  const double m = matches;
  const double jaro = (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) + (m - halfSwaps / 2.0) / m) / 3.0;
  int prefix = 0;
  while (prefix < 4 && prefix < static_cast<int>(std::min(a.size(), b.size())) &&
         a[static_cast<std::size_t>(prefix)] == b[static_cast<std::size_t>(prefix)]) {
    ++prefix;
  }
  return jaro + prefix * 0.1 * (1.0 - jaro);
}

namespace {
bool Vowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }
}  // namespace

std::string Nysiis(const std::string& name) {
  std::string s;
  for (const char c : name) {
    if (c >= 'A' && c <= 'Z') s += c;
  }
  if (s.empty()) return s;
  const auto starts = [&](const char* p) { return s.rfind(p, 0) == 0; };
  const auto ends = [&](const std::string& p) { return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0; };
  if (starts("MAC")) s.replace(0, 3, "MCC");
  else if (starts("KN")) s.replace(0, 2, "NN");
  else if (starts("K")) s[0] = 'C';
  else if (starts("PH") || starts("PF")) s.replace(0, 2, "FF");
  else if (starts("SCH")) s.replace(0, 3, "SSS");
  if (ends("EE") || ends("IE")) s.replace(s.size() - 2, 2, "Y");
  else if (ends("DT") || ends("RT") || ends("RD") || ends("NT") || ends("ND")) s.replace(s.size() - 2, 2, "D");
  std::string key(1, s[0]);
  // Neighbours are read from s, not from the recoded key, so a vowel is still recognised after it
  // became A.
  for (std::size_t i = 1; i < s.size(); ++i) {
    std::string piece(1, s[i]);
    const char c = s[i];
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (c == 'E' && next == 'V') {
      piece = "AF";
      ++i;
    } else if (Vowel(c)) {
      piece = "A";
    } else if (c == 'Q') {
      piece = "G";
    } else if (c == 'Z') {
      piece = "S";
    } else if (c == 'M') {
      piece = "N";
    } else if (c == 'K') {
      piece = next == 'N' ? "N" : "C";
    } else if (c == 'S' && next == 'C' && i + 2 < s.size() && s[i + 2] == 'H') {
      piece = "SSS";
      i += 2;
    } else if (c == 'P' && next == 'H') {
      piece = "FF";
      ++i;
    } else if (c == 'H' && (!Vowel(s[i - 1]) || (next != '\0' && !Vowel(next)))) {
      piece = std::string(1, s[i - 1]);
    } else if (c == 'W' && Vowel(s[i - 1])) {
      piece = std::string(1, s[i - 1]);
    }
    // Repeats collapse here: SCHMIDT becomes SSSMID, then SNAD.
    for (const char p : piece) {
      if (key.back() != p) key += p;
    }
  }
  // The order matters: JONES gives JANAS, loses S, then the A this exposes, and ends as JAN.
  if (key.size() > 1 && key.back() == 'S') key.pop_back();
  if (key.size() > 2 && key.compare(key.size() - 2, 2, "AY") == 0) key.replace(key.size() - 2, 2, "Y");
  if (key.size() > 1 && key.back() == 'A') key.pop_back();
  return key;
}

}  // namespace k4::eval
