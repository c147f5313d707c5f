// What a new text does to a name, and carrying it out: the neighbour scan of
// the sorted table decides between a case correction, a rename in place and
// a merge; a merge or delete moves every reference and the use count.
#include "editcore/editcore.h"
#include "editcore/session.h"
#include "editcore/slot_index.h"
#include "platform/cp437.h"
#include "platform/input.h"

namespace k4 {

std::string WhyUntypeable(const std::string& cp437) {
  if (cp437.size() > static_cast<std::size_t>(kMostTyped)) {
    return "'" + Cp437ToUtf8(cp437) + "' has " + std::to_string(cp437.size()) + " characters; the edit popup takes at most " +
           std::to_string(kMostTyped);
  }
  for (const char c : cp437) {
    if (!keys::IsTypedCharacter(static_cast<unsigned char>(c))) {
      return "'" + Cp437ToUtf8(cp437) + "' holds a control character";
    }
  }
  return "";
}

EditDecision ClassifyNewText(NameTable& table, int cur, const std::string& newText) {
  const int n = table.size();
  const std::string u = SortKey(newText);
  const std::string o = SortKey(table.ReadNameEntry(cur).text);
  const int order = CompareKeys(u, o);
  if (order == 0) return {EditOutcome::kCaseCorrection, 0};

  // The scan stops at the first neighbour that is not on the near side of
  // the new text, even when the table is out of order after an earlier
  // rename: an equal entry beyond that point is not looked for.
  if (order > 0) {
    for (int k = cur + 1; k <= n; ++k) {
      const int c = CompareKeys(u, SortKey(table.ReadNameEntry(k).text));
      if (c == 0) return {EditOutcome::kMerge, k};
      if (c < 0) return {EditOutcome::kRenameInPlace, 0};
    }
    return {EditOutcome::kRenameInPlace, 0};
  }
  for (int k = cur - 1; k >= 1; --k) {
    const int c = CompareKeys(u, SortKey(table.ReadNameEntry(k).text));
    if (c == 0) return {EditOutcome::kMerge, k};
    if (c > 0) return {EditOutcome::kRenameInPlace, 0};
  }
  // Past the first entry: a text before every other is a rename in place,
  // but an empty text changes nothing.
  return {newText.empty() ? EditOutcome::kNoChange : EditOutcome::kRenameInPlace, 0};
}

void ApplyEdit(EditContext& ctx, int cur, const std::string& newText, const EditDecision& decision,
               RewriteProgress& progress) {
  switch (decision.outcome) {
    case EditOutcome::kNoChange:
      return;
    case EditOutcome::kCaseCorrection:
    case EditOutcome::kRenameInPlace: {
      // The entry keeps its name number, so no record refers to it anew.
      NameEntry entry = ctx.table.ReadNameEntry(cur);
      entry.text = newText;
      ctx.table.WriteNameEntry(cur, entry);
      if (ctx.session != nullptr) ctx.session->RecordText(entry.number, newText);
      return;
    }
    case EditOutcome::kMerge:
    case EditOutcome::kDelete:
      break;
  }

  const bool merge = decision.outcome == EditOutcome::kMerge;
  NameEntry entry = ctx.table.ReadNameEntry(cur);
  const std::int16_t uses = entry.uses;
  const std::int16_t newNumber =
      merge ? ctx.table.ReadNameEntry(decision.targetPosition).number : std::int16_t{0};
  // The texts every slot may come to show, and the edit itself, are on the
  // disk before any slot moves, so that the next start can finish an edit
  // cut short.
  if (ctx.session != nullptr) {
    const std::string targetText = merge ? ctx.table.ReadNameEntry(decision.targetPosition).text : std::string();
    ctx.session->BeginEdit({entry.number, newNumber, entry.text, targetText});
  }
  if (ctx.index != nullptr) {
    ctx.index->Rewrite(ctx.files, ctx.directory, entry.number, newNumber, uses);
  } else {
    RewriteReferences(ctx.files, ctx.directory, ctx.individualCount, ctx.marriageCount, entry.number, newNumber,
                      uses, progress);
  }

  // The edited entry stays in the table with its text and number; only the
  // uses move (a merge) or go (a delete).
  if (merge) {
    NameEntry target = ctx.table.ReadNameEntry(decision.targetPosition);
    target.uses = static_cast<std::int16_t>(target.uses + uses);
    ctx.table.WriteNameEntry(decision.targetPosition, target);
  }
  entry.uses = 0;
  ctx.table.WriteNameEntry(cur, entry);
  if (ctx.session != nullptr) ctx.session->EditFinished();
}

}  // namespace k4
