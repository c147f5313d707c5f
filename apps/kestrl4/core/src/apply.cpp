/*
 * Reads the user's edits file into checked requests and carries them out on a database's names as
 * the edit popup would, reporting what each edit did. ParseEdits handles the text alone;
 * EditSession needs the database. It counts, sorts and indexes the names first, then makes the
 * edits in file order, so each edit is judged against the table the earlier ones left. Positions
 * are taken once after the first sort and serve every edit, while the index of shown texts follows
 * each rename. Only a finishing run sorts again, links the tree and writes the name file.
 */
#include "kestrl4/apply.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "editcore/slot_index.h"
#include "kestrl4/name_index.h"
#include "ordering/ordering.h"
#include "platform/ascii.h"
#include "platform/cp437.h"

namespace k4 {
namespace {

// True for a blank or tab at either end. An empty field has none, and is tested first because
// front() and back() need at least one character.
bool HasBlanksAround(const std::string& field) {
  return !field.empty() && (field.front() == ' ' || field.front() == '\t' || field.back() == ' ' ||
                            field.back() == '\t');
}

// Progress of one pass: its label goes up with the first step.
class PassProgress : public ProgressSink {
 public:
  // A null bar is allowed and makes every step a no-op, so callers need not test for one.
  PassProgress(BarProgress* bar, std::string label) : bar_(bar), label_(std::move(label)) {}
  void Step(double i, int n) override {
    if (bar_ == nullptr) return;
    // The label waits for the first step, so a pass that takes no steps leaves the previous label
    // on the bar.
    if (!started_) bar_->Pass(label_);
    started_ = true;
    bar_->Step(i, n);
  }

 private:
  BarProgress* bar_;
  std::string label_;
  bool started_ = false;
};

// The final write's progress, on the bar when there is one.
class WriteBar : public WriteProgress {
 public:
  // Holds the sink by reference, so the sink must outlive it; Close keeps both on its own stack
  // for the length of the write.
  explicit WriteBar(ProgressSink& sink) : sink_(sink) {}
  void Step(double i, int n) override { sink_.Step(i, n); }
  void LoopDone() override {}

 private:
  ProgressSink& sink_;
};

// One pass over one database, used for a single call of Positions, Predict or Run. The census has
// to come first, then the sort, then the index: each reads what the one before it put in the
// table.
class EditSession {
 public:
  // With the defaults there is no writer's session, nothing to take up from an earlier run, and no
  // pair of names marked as different.
  EditSession(FileServices& files, std::string directory, ProgramChoice program, BarProgress* progress,
              SessionUse use = {}, MarkedDifferent different = nullptr)
      : files_(files),
        directory_(std::move(directory)),
        variant_(MakeVariant(program)),
        progress_(progress),
        use_(use),
        different_(std::move(different)) {}

  // The result is indexed by name number, with element 0 unused: a result whose element 5 is 2
  // says that name 5 stands second after the sort.
  std::vector<int> Positions() {
    Census();
    Sort("Alphabetizing the names");
    Index();
    return positionOf_;
  }

  // Makes the edits in first without writing the name file, then asks what typing each text over
  // its name would do. The tries are only classified, never carried out, so they do not affect one
  // another. The result has one element for each try, in the same order: the number of the name it
  // would merge into, or 0 when it would not merge.
  MergePrediction Predict(const std::vector<EditRequest>& first,
                          const std::vector<std::pair<std::int16_t, std::string>>& tries) {
    MergePrediction prediction;
    prediction.problems = Run(first, false).problems;
    for (const auto& [number, text] : tries) {
      // A number outside 1 to the table's size has no position; it is caught here, before it can
      // index positionOf_, and is not classified.
      const int cur = number >= 1 && number <= Table().size() ? positionOf_[static_cast<std::size_t>(number)] : 0;
      const EditDecision decision = cur == 0 ? EditDecision{} : ClassifyNewText(Table(), cur, text);
      prediction.into.push_back(decision.outcome == EditOutcome::kMerge
                                    ? Table().ReadNameEntry(decision.targetPosition).number
                                    : std::int16_t{0});
    }
    return prediction;
  }

  // An edit that cannot be made adds a problem and the pass goes on, so one run finds the problems
  // of all the edits. With finish set, Close runs whatever problems were found; ApplyEditsFile
  // therefore makes a trial with finish false first and refuses the whole file on any problem.
  EditsRun Run(const std::vector<EditRequest>& edits, bool finish) {
    Census();
    Sort("Alphabetizing the names");
    Index();
    // Where each name is used, read once: each merge or delete then reads
    // and writes only the records that hold its name.
    slots_ = std::make_unique<SlotIndex>(files_, directory_, census_.individualCount, census_.marriageCount);
    EditsRun run;
    PassProgress progress(progress_, finish ? "Making the edits" : "Trying the edits");
    for (const EditRequest& edit : edits) {
      // The edit's place in the vector is worked out from its address: the first of three edits is
      // step 1 of 3.
      progress.Step(static_cast<double>(&edit - edits.data() + 1), static_cast<int>(edits.size()));
      std::string problem;
      std::vector<EditReport> reports = Edit(edit, problem);
      if (!problem.empty()) run.problems.push_back({edit.line, std::move(problem)});
      for (EditReport& report : reports) run.reports.push_back(std::move(report));
    }
    if (finish) Close();
    if (progress_ != nullptr) progress_->Finish();
    return run;
  }

 private:
  // Valid only after Census, which fills in the table this dereferences.
  NameTable& Table() { return *census_.table; }

  void Census() {
    PassProgress load(progress_, "Loading the names"), individuals(progress_, "Counting in INDIV2.DAT"),
        marriages(progress_, "Counting in MARR2.DAT");
    CensusOptions options;
    options.load = variant_->loadShowsProgress() ? &load : nullptr;
    options.individuals = &individuals;
    options.marriages = &marriages;
    census_ = RunCensus(files_, directory_, *variant_, options);
    // Texts an interrupted run left behind go into the table before it is sorted, so that the
    // order, the index and every later decision are based on them.
    if (use_.recovery != nullptr) WriterSession::TakeUpTexts(*use_.recovery, Table());
  }

  void Sort(const std::string& label) {
    PassProgress progress(progress_, label);
    variant_->SortNameTable(files_, directory_, progress);
  }

  // Where each name number stands now, and the texts the browser shows.
  void Index() {
    // Turns the sorted table round: an entry numbered 5 found at position 2 gives positionOf_[5] =
    // 2. The extra element lets numbers from 1 to n be used directly, and the loop relies on every
    // entry's number lying in that range.
    const int n = Table().size();
    positionOf_.assign(static_cast<std::size_t>(n) + 1, 0);
    index_ = NameIndex(n);
    for (int p = 1; p <= n; ++p) {
      const NameEntry entry = Table().ReadNameEntry(p);
      positionOf_[static_cast<std::size_t>(entry.number)] = p;
      index_.Set(entry.number, entry.text);
    }
  }

  // The position of a name as the file gives it, or 0 with the problem.
  int Find(const std::string& name, std::string& problem) const {
    // The lookup sees the texts as the earlier edits left them, so a later line can give a name by
    // the text an earlier line gave it.
    const NameLookup found = index_.Find(name);
    problem = found.problem;
    return found.number == 0 ? 0 : positionOf_[static_cast<std::size_t>(found.number)];
  }

  // The form messages use for a name, as in "Smith (#12)". It takes a position, not a name number.
  std::string Shown(int position) {
    const std::int16_t number = Table().ReadNameEntry(position).number;
    return Cp437ToUtf8(index_.Shown(number)) + " (#" + std::to_string(number) + ")";
  }

  // The steps an edit took, or none with the problem.
  std::vector<EditReport> Edit(const EditRequest& edit, std::string& problem) {
    // Finds the name, decides the outcome and hands it to Make. An ordinary edit gives one report,
    // and a merge of names with equal sort keys gives two. An empty result comes with a problem,
    // and the table then stands as it did before the edit.
    EditReport report;
    report.line = edit.line;
    const int cur = Find(edit.name, problem);
    if (cur == 0) return {};
    const NameEntry entry = Table().ReadNameEntry(cur);
    report.number = entry.number;
    report.oldText = entry.text;
    std::string typed = edit.newText;
    EditDecision decision;
    // A delete is settled without classifying any text; the typed text is emptied so that the
    // report carries no new text.
    if (edit.action == EditAction::kDelete) {
      decision.outcome = EditOutcome::kDelete;
      typed.clear();
    } else if (edit.action == EditAction::kMerge) {
      const int target = Find(edit.target, problem);
      if (target == 0) return {};
      if (target == cur) {
        problem = "a name cannot be merged into itself";
        return {};
      }
      // A merge is made by typing the target's stored text over the name, so that text must itself
      // be one the popup accepts.
      typed = Table().ReadNameEntry(target).text;
      if (const std::string why = WhyUntypeable(typed); !why.empty()) {
        problem = "the target cannot be typed in the edit popup: " + why;
        return {};
      }
      // Names whose texts give the same sort key cannot be told apart by the typed text, so the
      // name is first moved to a text of its own.
      if (SortKey(typed) == SortKey(entry.text)) return MergeInTwoEdits(report, cur, target, problem);
      decision = ClassifyNewText(Table(), cur, typed);
      // The popup picks the target from the text alone. When several names carry that text it may
      // pick another than the one asked for, so the position has to match too; otherwise the edit
      // is refused, with what would have happened in the message.
      if (decision.outcome != EditOutcome::kMerge || decision.targetPosition != target) {
        problem = "typing '" + Cp437ToUtf8(typed) + "' over " + Shown(cur) + " would " +
                  (decision.outcome == EditOutcome::kMerge ? "merge it into " + Shown(decision.targetPosition)
                   : decision.outcome == EditOutcome::kCaseCorrection ? std::string("be a case correction")
                                                                       : std::string("be a rename in place")) +
                  ", not a merge into " + Shown(target);
        return {};
      }
    } else {
      // A plain edit accepts whatever outcome its text leads to, a merge included; the report
      // tells the user which it was.
      decision = ClassifyNewText(Table(), cur, typed);
    }
    return {Make(report, cur, typed, decision)};
  }

  // Carries out a decided edit of the entry at cur, as the edit popup does;
  // the report of it.
  EditReport Make(EditReport report, int cur, const std::string& typed, const EditDecision& decision) {
    // The entry and its use count are read before ApplyEdit changes them, so the report shows the
    // old text and the references as they were.
    const NameEntry entry = Table().ReadNameEntry(cur);
    report.number = entry.number;
    report.oldText = entry.text;
    report.outcome = decision.outcome;
    report.newText = typed;
    if (decision.outcome == EditOutcome::kMerge) {
      const NameEntry target = Table().ReadNameEntry(decision.targetPosition);
      report.targetNumber = target.number;
      report.targetText = target.text;
    }
    if (decision.outcome == EditOutcome::kMerge || decision.outcome == EditOutcome::kDelete) {
      report.references = entry.uses;
    }
    // Warning reads the outcome, the target's number and the reference count from the report, so
    // those must be filled in by now.
    report.warning = Warning(report, entry);
    EditContext ctx{files_, directory_, census_.individualCount, census_.marriageCount, Table(), slots_.get()};
    // Null when the run has no writer's session, as in the trial on copies in memory.
    ctx.session = use_.session;
    NullRewriteProgress quiet;
    RewriteProgress& rewrite = progress_ != nullptr ? static_cast<RewriteProgress&>(*progress_) : quiet;
    ApplyEdit(ctx, cur, typed, decision, rewrite);
    // Later edits look names up by their new text, so the index follows a change of text at once.
    // The position needs no change: the entry stays where it is until Close sorts again.
    if (decision.outcome == EditOutcome::kCaseCorrection || decision.outcome == EditOutcome::kRenameInPlace) {
      index_.Set(entry.number, typed);
    }
    return report;
  }

  // The merge of a name into one that shows the same text: renamed first to
  // a text no name has, on the side of the text from which the second
  // edit's neighbour scan runs to the target, then given the target's text.
  std::vector<EditReport> MergeInTwoEdits(EditReport report, int cur, int target, std::string& problem) {
    // For example, merging one "Smith" into another that stands later in the table first renames
    // it to "!Smith" as step 1, then types "Smith" over that as step 2, which finds the target.
    // Both steps are reported under the same line of the edits file.
    const std::string text = Table().ReadNameEntry(target).text;
    const std::string leftover =
        MergeLeftover(text, target > cur, [this](const std::string& key) { return index_.HasKey(key); });
    // An empty leftover means no free text was found; it is not classified, and the default
    // decision leads to the problem below.
    const EditDecision rename = leftover.empty() ? EditDecision{} : ClassifyNewText(Table(), cur, leftover);
    if (rename.outcome != EditOutcome::kRenameInPlace) {
      problem = "no text can be found to rename " + Shown(cur) + " to before it is merged into " + Shown(target);
      return {};
    }
    // Kept so that the rename can be undone if the second step turns out not to reach the target.
    const std::string before = Table().ReadNameEntry(cur).text;
    report.step = 1;
    EditReport first = Make(report, cur, leftover, rename);
    // This has to be asked after the rename has been made, because the answer depends on the text
    // now standing at cur.
    const EditDecision merge = ClassifyNewText(Table(), cur, text);
    if (merge.outcome != EditOutcome::kMerge || merge.targetPosition != target) {
      // The rename alone is no merge: it is taken back, and the merge is
      // the problem. (Another name of the same text stands between the two:
      // merge the nearer first.)
      NameEntry entry = Table().ReadNameEntry(cur);
      // The entry is read afresh and only its text is put back. The index must be put back as
      // well, or later lines would still find the name under its leftover text.
      entry.text = before;
      Table().WriteNameEntry(cur, entry);
      index_.Set(entry.number, before);
      problem = "typing '" + Cp437ToUtf8(text) + "' over " + Shown(cur) + " would " +
                (merge.outcome == EditOutcome::kMerge ? "merge it into " + Shown(merge.targetPosition)
                                                      : std::string("not merge it")) +
                ", not into " + Shown(target) + ": merge the names of that text that stand between first";
      return {};
    }
    report.step = 2;
    // Make fills in the number and texts again, so this second report shows the leftover as its
    // old text.
    EditReport second = Make(report, cur, text, merge);
    return {first, second};
  }

  // Allowed, as the programs allow it, but of no use: said so that a slip
  // in the file is seen.
  std::string Warning(const EditReport& report, const NameEntry& entry) const {
    // Returns an empty string when there is nothing to say. A warning never stops an edit; it only
    // goes into the report.
    const std::string name = Cp437ToUtf8(entry.text) + " (#" + std::to_string(entry.number) + ")";
    switch (report.outcome) {
      case EditOutcome::kDelete:
        if (report.references == 0) return "no record uses " + name + " (deleted or merged before?): the delete does nothing";
        break;
      case EditOutcome::kMerge:
        // Tested before the reference count, so a merge of two names marked as different gets this
        // warning even when no record uses the first. An empty function means no marks were given.
        if (different_ && different_(report.number, report.targetNumber)) {
          return name + " and " + Cp437ToUtf8(report.targetText) + " (#" + std::to_string(report.targetNumber) +
                 ") are marked as different names";
        }
        if (report.references == 0) return "no record uses " + name + " (merged before?): the merge moves nothing";
        break;
      case EditOutcome::kNoChange:  // the editor's empty text
        return "an empty new text leaves " + name + " as it is: the edit does nothing";
      case EditOutcome::kCaseCorrection:
        // Compares the stored text exactly, capitals included, so a change of case alone gets no
        // warning.
        if (report.newText == entry.text) return name + " shows that text already: the edit does nothing";
        break;
      case EditOutcome::kRenameInPlace:
        break;
    }
    return "";
  }

    // Esc in the browser: sorted again, linked, written.
  void Close() {
    // The edits may have changed texts without moving entries, so the table is sorted before the
    // tree is built over it, and the tree is built before the file is written. positionOf_ is not
    // brought up to date after this sort, so no edit may follow.
    Sort("Alphabetizing the names again");
    BuildNameTree(Table());
    PassProgress writing(progress_, "Writing the new NAME2.DAT");
    WriteBar bar(writing);
    // A writer's session, when there is one, has to take the write, since it checks beforehand
    // that the files are still those that were read.
    if (use_.session != nullptr) {
      variant_->WriteNameFileInSession(files_, directory_, census_.header, bar, *use_.session);
    } else {
      variant_->WriteNameFile(files_, directory_, census_.header, bar);
    }
  }

  FileServices& files_;
  std::string directory_;
  std::unique_ptr<NameFileVariant> variant_;
  BarProgress* progress_;
  SessionUse use_;
  MarkedDifferent different_;
  // The type is written with its namespace because the method Census hides it inside this class.
  k4::Census census_;
  // Built in Run only once the census has given the record counts; Positions does without it.
  std::unique_ptr<SlotIndex> slots_;
  std::vector<int> positionOf_;  // by name number
  NameIndex index_{0};           // the texts the browser shows, by name number
};

}  // namespace

// Returns the lines that can be used, in file order, and adds a problem for each one that cannot,
// so a caller must look at problems before using the result. Names are not looked up here; whether
// they exist is found out only when the edits are run.
std::vector<EditRequest> ParseEdits(std::string_view text, std::vector<CsvProblem>& problems) {
  // A byte-order mark, as some editors write one, is no part of the first row.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // A line that is not UTF-8 (a file saved in another code page, say) is
  // reported as such and read as an empty line, so that every other line
  // keeps its number.
  std::string checked;
  checked.reserve(text.size());
  int lineNumber = 1;
  for (std::size_t start = 0; start < text.size();) {
    // A last line without a newline ends at the end of the text; the search then finds nothing and
    // the result is capped at the size.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (const std::size_t bad = FirstNonUtf8Byte(line); bad != std::string_view::npos) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(line[bad])));
      problems.push_back({lineNumber, "the line is not UTF-8: byte " + std::to_string(bad + 1) + " is " + hex +
                                          " (save the file as UTF-8)"});
    } else {
      checked += line;
    }
    // The newline is copied even when the line itself was dropped, which keeps the line numbers of
    // ParseCsv in step with the user's file.
    if (end < text.size()) checked += '\n';
    start = end + 1;
    ++lineNumber;
  }
  std::vector<EditRequest> edits;
  bool first = true;
  for (const CsvRow& row : ParseCsv(checked, problems)) {
    const auto fail = [&](const std::string& message) { problems.push_back({row.line, message}); };
    // Only the first row can be the heading, in capitals or not, as in "Action,Name,New". The same
    // words further down are refused as an unknown action.
    const bool header = first && row.fields.size() == 3 && AsciiLower(row.fields[0]) == "action" &&
                        AsciiLower(row.fields[1]) == "name" && AsciiLower(row.fields[2]) == "new";
    first = false;
    if (header) continue;
    EditRequest edit;
    edit.line = row.line;
    const std::string action = AsciiLower(row.fields[0]);
    if (action == "edit") edit.action = EditAction::kEdit;
    else if (action == "merge") edit.action = EditAction::kMerge;
    else if (action == "delete") edit.action = EditAction::kDelete;
    else {
      fail("'" + row.fields[0] + "' is no action: edit, merge or delete" +
           (HasBlanksAround(row.fields[0]) ? ", written with no blanks around it" : ""));
      continue;
    }
    // A delete may leave out its third field, so "delete,Smith" and "delete,Smith," mean the same.
    const bool deleteWithTwo = edit.action == EditAction::kDelete && row.fields.size() == 2;
    if (row.fields.size() != 3 && !deleteWithTwo) {
      fail("a line has three fields (action,name,new), not " + std::to_string(row.fields.size()) +
           (row.fields.size() > 3 ? "; a name that holds a comma is quoted: \"Smith, John\"" : ""));
      continue;
    }
    // Blanks after a comma are easily typed and would become part of a
    // name or a new text: outside quotes they are refused (but those at the
    // end of a new text, which the editor drops too).
    bool blanks = false;
    // The flag carries the result out of this inner loop, where a continue could not skip the row.
    for (std::size_t k = 1; k < row.fields.size() && !blanks; ++k) {
      const std::string& field = row.fields[k];
      const bool newText = k == 2 && edit.action == EditAction::kEdit;
      // Without quotes, "edit,Smith, Jones" is refused for the blank before Jones, while
      // "edit,Smith,Jones " passes here and loses its last blank further down. A merge target is
      // refused for a blank at either end.
      if (row.quoted[k] || !(newText ? field.starts_with(' ') || field.starts_with('\t') : HasBlanksAround(field))) {
        continue;
      }
      fail("'" + field + "' has blanks around it: remove them, or quote the field (\"" + field +
           "\") when they belong to the text");
      blanks = true;
    }
    if (blanks) continue;
    std::vector<std::string> cp437;
    bool converted = true;
    // The action is left out, so cp437[0] is the name and cp437[1], where there is one, is the new
    // text or target.
    for (std::size_t k = 1; k < row.fields.size(); ++k) {
      const auto text = Utf8ToCp437(row.fields[k]);
      if (!text) {
        fail("'" + row.fields[k] + "' holds a character that code page 437 lacks");
        converted = false;
        break;
      }
      cp437.push_back(*text);
    }
    if (!converted) continue;
    edit.name = cp437[0];
    if (edit.name.empty()) {
      fail("the name is missing");
      continue;
    }
    // A name written as a number reference must be a valid one; a malformed one is refused here
    // and is not looked up as a text instead.
    if (IsNumberReference(edit.name) && !IsValidNumberReference(edit.name)) {
      fail("'" + row.fields[1] + "' is no name number: # and digits");
      continue;
    }
    const std::string third = cp437.size() > 1 ? cp437[1] : "";
    if (edit.action == EditAction::kEdit) {
      edit.newText = third;
      while (!edit.newText.empty() && edit.newText.back() == ' ') edit.newText.pop_back();  // as the editor
      if (const std::string why = WhyUntypeable(edit.newText); !why.empty()) {
        fail(why);
        continue;
      }
    } else if (edit.action == EditAction::kMerge) {
      edit.target = third;
      if (edit.target.empty() || (IsNumberReference(edit.target) && !IsValidNumberReference(edit.target))) {
        fail(edit.target.empty() ? "the target is missing" : "'" + row.fields[2] + "' is no name number");
        continue;
      }
    } else if (!third.empty()) {
      fail("a delete takes no new text");
      continue;
    }
    edits.push_back(std::move(edit));
  }
  // The problems come from three passes (the UTF-8 check, the CSV reader and the rows above), so
  // they are put into line order for the user.
  std::sort(problems.begin(), problems.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  return edits;
}

// Each call starts a session of its own and reads the database again, so nothing a trial worked
// out is carried into the real run.
EditsRun RunEdits(FileServices& files, const std::string& directory, ProgramChoice program,
                  const std::vector<EditRequest>& edits, bool finish, BarProgress* progress, const SessionUse& use,
                  const MarkedDifferent& different) {
  return EditSession(files, directory, program, progress, use, different).Run(edits, finish);
}

namespace {

std::string EditLine(const EditReport& r) {
  const std::string name = Cp437ToUtf8(r.oldText) + " (#" + std::to_string(r.number) + ")";
  const std::string refs = std::to_string(r.references) + (r.references == 1 ? " reference" : " references");
  std::string out = "line " + std::to_string(r.line) + (r.step == 0 ? "" : ", step " + std::to_string(r.step) + " of 2") + ": ";
  switch (r.outcome) {
    case EditOutcome::kDelete:
      return out + "delete " + name + ": " + refs + (r.references == 1 ? " becomes 0" : " become 0");
    case EditOutcome::kMerge:
      return out + name + " -> \"" + Cp437ToUtf8(r.newText) + "\": merge into " + Cp437ToUtf8(r.targetText) +
             " (#" + std::to_string(r.targetNumber) + "), " + refs + (r.references == 1 ? " moves" : " move");
    case EditOutcome::kCaseCorrection:
      return out + name + " -> \"" + Cp437ToUtf8(r.newText) + "\": case correction";
    case EditOutcome::kRenameInPlace:
      return out + name + " -> \"" + Cp437ToUtf8(r.newText) + "\": rename in place";
    case EditOutcome::kNoChange:
      break;
  }
  return out + name + " -> \"" + Cp437ToUtf8(r.newText) + "\": no change";
}

}  // namespace

// The warning goes on a line of its own and repeats the line number, so it can be understood apart
// from the edit's line.
std::string DescribeEdit(const EditReport& r) {
  const std::string line = EditLine(r);
  if (r.warning.empty()) return line;
  return line + "\nwarning: line " + std::to_string(r.line) + ": " + r.warning;
}

std::vector<int> FirstSortPositions(FileServices& files, const std::string& directory, ProgramChoice program) {
  return EditSession(files, directory, program, nullptr).Positions();
}

MergePrediction PredictMerges(FileServices& files, const std::string& directory, ProgramChoice program,
                              const std::vector<EditRequest>& first,
                              const std::vector<std::pair<std::int16_t, std::string>>& tries) {
  return EditSession(files, directory, program, nullptr).Predict(first, tries);
}

// Puts a mark before the target's text, and a number after it when that text is taken: "!Smith",
// then "!Smith 2", up to 99. The key must sort before the target's when the target stands later,
// and after it otherwise. Of the two marks for the second case, the next is tried only when the
// first gives nothing.
std::string MergeLeftover(const std::string& targetText, bool targetAfter,
                          const std::function<bool(const std::string& key)>& taken) {
  const std::string key = SortKey(targetText);
  const std::vector<std::string> marks = targetAfter ? std::vector<std::string>{"!"}
                                                     : std::vector<std::string>{"~", "\xFE"};
  for (const std::string& mark : marks) {
    for (int n = 1; n <= 99; ++n) {
      const std::string suffix = n == 1 ? "" : " " + std::to_string(n);
      // The target's text is shortened to fit between mark and suffix, so the whole never exceeds
      // kMostTyped: with "!" and " 12" it may keep kMostTyped - 4 bytes.
      const std::size_t room = static_cast<std::size_t>(kMostTyped) - mark.size() - suffix.size();
      const std::string text = mark + targetText.substr(0, room) + suffix;
      const std::string candidate = SortKey(text);
      const int side = CompareKeys(candidate, key);
      // A key equal to the target's counts as the wrong side too, since the name would then not
      // have been moved away from it.
      if ((targetAfter ? side >= 0 : side <= 0) || !WhyUntypeable(text).empty()) break;  // this mark will not do
      if (!taken(candidate)) return text;
    }
  }
  // No free text under any mark; MergeInTwoEdits reports this as a problem and leaves the name
  // alone.
  return "";
}

std::string ProgramName(ProgramChoice program) { return program == ProgramChoice::kA ? "KESTRL4A" : "KESTRL4B"; }

std::unique_ptr<NameFileVariant> MakeVariant(ProgramChoice program) {
  return program == ProgramChoice::kA ? MakeMemoryVariant() : MakeWorkFileVariant();
}

}  // namespace k4
