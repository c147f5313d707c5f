// The edits file of kestrl4 apply, whatever bytes it holds: every line is
// an edit, a problem, blank or a comment, never two of them; each edit is
// whole (a name, "#" and digits when it is a number, a typeable new text
// without trailing blanks, a target for a merge and nothing more for a
// delete); and the edits written back as CSV, as the tool writes its files,
// read again as the same edits with no problem.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestrl4/apply.h"
#include "kestrl4/csv.h"
#include "kestrl4/name_index.h"
#include "platform/cp437.h"

namespace {

void Require(bool condition, const std::string& what) {
  if (!condition) {
    std::fprintf(stderr, "edits file: %s\n", what.c_str());
    std::abort();
  }
}

const char* ActionWord(k4::EditAction action) {
  switch (action) {
    case k4::EditAction::kEdit: return "edit";
    case k4::EditAction::kMerge: return "merge";
    case k4::EditAction::kDelete: return "delete";
  }
  return "";
}

// The CP437 text of a field written back: its glyphs in UTF-8, quoted
// where it must be.
std::string Field(const std::string& cp437) { return k4::CsvField(k4::Cp437ToUtf8(cp437)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<k4::CsvProblem> problems;
  const std::vector<k4::EditRequest> edits = k4::ParseEdits(text, problems);

  int lines = 1;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  std::set<int> problemLines;
  for (const k4::CsvProblem& p : problems) {
    Require(p.line >= 1 && p.line <= lines, "a problem on line " + std::to_string(p.line));
    Require(!p.message.empty(), "a problem without a message");
    problemLines.insert(p.line);
  }
  int last = 0;
  bool holdsNul = false;  // byte 0 reads back as a blank
  for (const k4::EditRequest& e : edits) {
    Require(e.line > last && e.line <= lines, "an edit on line " + std::to_string(e.line));
    Require(problemLines.count(e.line) == 0, "line " + std::to_string(e.line) + " is an edit and a problem");
    last = e.line;
    Require(!e.name.empty(), "an edit without a name");
    Require(!k4::IsNumberReference(e.name) || k4::IsValidNumberReference(e.name), "a name number that is none");
    switch (e.action) {
      case k4::EditAction::kEdit:
        Require(k4::WhyUntypeable(e.newText).empty(), "a new text that cannot be typed");
        Require(e.newText.empty() || e.newText.back() != ' ', "a new text with a trailing blank");
        Require(e.target.empty(), "an edit with a target");
        break;
      case k4::EditAction::kMerge:
        Require(!e.target.empty(), "a merge without a target");
        Require(!k4::IsNumberReference(e.target) || k4::IsValidNumberReference(e.target), "a target number that is none");
        Require(e.newText.empty(), "a merge with a new text");
        break;
      case k4::EditAction::kDelete:
        Require(e.newText.empty() && e.target.empty(), "a delete with a text");
        break;
    }
    for (const std::string* t : {&e.name, &e.newText, &e.target}) holdsNul = holdsNul || t->find('\0') != std::string::npos;
  }
  if (holdsNul) return 0;

  std::string written;
  for (const k4::EditRequest& e : edits) {
    written += std::string(ActionWord(e.action)) + "," + Field(e.name) + "," +
               Field(e.action == k4::EditAction::kMerge ? e.target : e.newText) + "\n";
  }
  std::vector<k4::CsvProblem> again;
  const std::vector<k4::EditRequest> reread = k4::ParseEdits(written, again);
  Require(again.empty(), "the edits written back have problems: " + (again.empty() ? "" : again[0].message));
  Require(reread.size() == edits.size(), "the edits written back are not as many");
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const k4::EditRequest& e = edits[i];
    const k4::EditRequest& r = reread[i];
    Require(r.line == static_cast<int>(i) + 1 && r.action == e.action && r.name == e.name &&
                r.newText == e.newText && r.target == e.target,
            "an edit written back reads as another");
  }
  return 0;
}
