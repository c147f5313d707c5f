/*
 * Folds spellings to plain capitals and keeps them in one hash table, where an entry joins the
 * lists a name is on with its best rank. Compiled-in text and a user's text are both cut up by
 * EachLine and end in Add; the user's lines are first trimmed, turned to CP437 and folded, while
 * the compiled-in lines go in as they stand. Find compares exact text, so a spelling must be
 * folded before it is looked up.
 */
#include "names/known_names.h"

#include "lists.h"
#include "platform/cp437.h"

namespace k4 {
namespace {

// The plain letters of the accented letters of the code page, 0x80 to 0xA5.
constexpr const char* kPlain[] = {
    "C", "U", "E", "A", "A", "A", "A", "C", "E", "E", "E", "I", "I", "I", "A", "A",  // 80-8F
    "E", "AE", "AE", "O", "O", "O", "U", "U", "Y", "O", "U", "", "", "", "", "",     // 90-9F
    "A", "I", "O", "U", "N", "N"};                                                   // A0-A5

template <typename Each>
void EachLine(std::string_view text, const Each& each) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// CP437 bytes of a UTF-8 line, or the line itself when it is no UTF-8 the
// code page can show.
std::string AsCp437(std::string_view line) {
  std::string out;
  for (std::size_t at = 0; at < line.size();) {
    std::size_t length = 0;
    const char32_t c = DecodeUtf8(line.substr(at), length);
    const auto byte = c == U'\uFFFD' ? std::nullopt : UnicodeToCp437(c);
    // One character that fails gives back the whole line untouched, so the result never mixes
    // converted and raw bytes.
    if (!byte) return std::string(line);
    out += static_cast<char>(*byte);
    at += length;
  }
  return out;
}

}  // namespace

std::string FoldedName(std::string_view cp437) {
  std::string out;
  for (const char ch : cp437) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || c == ' ' || c == '\'' || c == '-' || c == '.') {
      out += static_cast<char>(c);
    } else if (c >= 0x80 && c <= 0xA5 && *kPlain[c - 0x80] != '\0') {
      // 0x82 takes kPlain[2], an E; 0x9B to 0x9F have empty entries and so end in the refusal
      // below.
      out += kPlain[c - 0x80];
    } else if (c == 0xE1) {
      out += "SS";
    } else {
      return "";
    }
  }
  return out;
}

KnownNames KnownNames::Builtin() {
  KnownNames known;
  known.names_.reserve(50000);
  const auto load = [&](std::span<const std::string_view> pieces, KnownList list, bool ranked) {
    // Counts on across the pieces of one list, so the first name of a second piece ranks just
    // after the last of the first.
    int rank = 0;
    for (const std::string_view piece : pieces) {
      EachLine(piece, [&](std::string_view line) {
        if (!line.empty()) known.Add(line, list, ranked ? ++rank : 0);
      });
    }
  };
  load(known_lists::SurnamesPieces(), kKnownSurname, true);
  load(known_lists::GivenPieces(), kKnownGiven, true);
  load(known_lists::PlacesPieces(), kKnownPlace, false);
  return known;
}

int KnownNames::AddUserText(std::string_view text) {
  int added = 0;
  EachLine(text, [&](std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') return;
    const std::string folded = FoldedName(AsCp437(line));
    if (folded.empty()) return;
    Add(folded, kKnownByUser);
    // Counts lines, not new entries: a name given twice adds 2.
    ++added;
  });
  return added;
}

void KnownNames::Add(std::string_view folded, KnownList list, int rank) {
  auto found = names_.find(folded);
  if (found == names_.end()) found = names_.emplace(std::string(folded), KnownName{}).first;
  KnownName& name = found->second;
  name.lists |= list;
  // The lowest rank above 0 wins: 120 from one list and 15 from another leave 15, and a rank of 0
  // changes nothing.
  if (rank > 0 && (name.rank == 0 || rank < name.rank)) name.rank = rank;
}

const KnownName* KnownNames::Find(std::string_view folded) const {
  const auto found = names_.find(folded);
  return found == names_.end() ? nullptr : &found->second;
}

}  // namespace k4
