/*
 * Builds the text of a group's window as one flat list of lines, the target's first and then each
 * variant's in the group's order. Every line carries the number of the name it belongs to, and the
 * first line of each name is its head, so the screen can turn a row into a name and back.
 */
#include "group_lines.h"

#include "kestrl4/report_text.h"
#include "screen_parts.h"

namespace k4 {
namespace {

constexpr int kUnder = 8;  // the indent of what stands under a name

std::string KindText(const SimilarVariant& v) { return v.related ? KindWord(v.likeness.kind) : "apart"; }

void AddName(std::vector<GroupLine>& lines, int member, const NameRow& row, const SimilarVariant* v,
             const GroupChoice& choice, const NameUseIndex& uses, const Snapshot& snapshot, int width, int records) {
  // 13 characters, as are the tick's 4 and the kind's 9 below, so the columns after it line up.
  std::string box = "    target   ";
  if (v != nullptr) {
    // Whether the name can move is asked first: one that cannot shows [-] even if its number is
    // among the merged.
    const char* tick = !v->moves ? "[-] " : choice.merged.count(row.number) != 0 ? "[x] " : "[ ] ";
    box = tick + Fitted(KindText(*v), 9);
  }
  std::string ref = "#" + std::to_string(row.number);
  // Padded to 6, so "#42" gets three spaces. The size is compared first because the subtraction is
  // unsigned and would wrap for a longer number.
  ref.insert(0, ref.size() < 6 ? 6 - ref.size() : 0, ' ');
  // The slots are what tell a surname from a given name or a place: all of
  // them, carried on under the first where they are many.
  const std::string head = box + ref + "  " + Fitted(row.shown, 17) + RightAligned(row.uses(), 6) + "  ";
  // The slots get what the head leaves of the width, and their further lines are indented by the
  // head's length to stand under the first.
  const std::vector<std::string> slots =
      Wrapped(ToScreen(SlotsText(row.split)), width - static_cast<int>(head.size()), 0);
  lines.push_back({head + slots[0], member, true});
  for (std::size_t k = 1; k < slots.size(); ++k) lines.push_back({std::string(head.size(), ' ') + slots[k], member, false});
  const std::string indent(kUnder, ' ');
  if (v != nullptr && v->related && !v->likeness.why.empty()) {
    const std::string evidence = "score " + std::to_string(v->likeness.score) + ": " + v->likeness.why;
    for (const std::string& line : Wrapped(evidence, width - kUnder, 2)) lines.push_back({indent + line, member, false});
  }
  if (v != nullptr) {
    const std::string why = WhyNotMerged(*v);
    if (!why.empty()) {
      for (const std::string& line : Wrapped("(" + why + ")", width - kUnder, 1)) {
        lines.push_back({indent + line, member, false});
      }
    }
  }
  const NameUses carriers = uses.Of(row.number, records);
  for (const NameUse& use : carriers.records) lines.push_back({indent + ToScreen(ShortRecord(use, snapshot)), member, false});
  if (carriers.more > 0) lines.push_back({indent + "and " + std::to_string(carriers.more) + " more", member, false});
}

}  // namespace

std::vector<GroupLine> GroupLines(const SimilarGroup& group, const GroupChoice& choice, const NameUseIndex& uses,
                                  const Snapshot& snapshot, int width, int records) {
  std::vector<GroupLine> lines;
  AddName(lines, 0, *group.target, nullptr, choice, uses, snapshot, width, records);
  for (std::size_t k = 0; k < group.variants.size(); ++k) {
    // Member k + 1 is variants[k], since 0 is taken by the target.
    AddName(lines, static_cast<int>(k) + 1, *group.variants[k].row, &group.variants[k], choice, uses, snapshot, width,
            records);
  }
  return lines;
}

}  // namespace k4
