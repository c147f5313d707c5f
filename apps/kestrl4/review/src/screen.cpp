/*
 * Runs the review on the screen: it shows one group at a time, lets the user change its ticks and
 * target, and records the decisions. Changes are made in a working copy of the group's choice,
 * from which the arranged group and its lines are built anew and then drawn; they reach the Review
 * only when decided, and the file through the context's save call. Selection and scrolling refer
 * to those lines, so they have to be set again after each rebuild. Run goes round from input to
 * handling to drawing until an ending is chosen or Ctrl-C stops it.
 */
#include "review/screen.h"

#include <algorithm>
#include <set>

#include "finish_screen.h"
#include "group_lines.h"
#include "platform/input.h"
#include "kestrl4/report_text.h"
#include "screen_parts.h"
#include "textui/MOUSSUBS.h"
#include "textui/colours.h"
#include "textui/textui.h"

namespace k4 {
namespace {

constexpr Colours kTargetColours{14, 1};
constexpr Colours kMemberColours{15, 1};

const std::vector<std::string> kKeyHelp = {
    "Enter or A  accept the group: its ticked names are merged (none: a skip)",
    "Space       tick or untick the highlighted name (a click does the same)",
    "*           tick every name that can be merged, or untick them all",
    "T           make the highlighted name the group's target",
    "D           mark the highlighted name as a different name, never suggested",
    "            again with this target (the last of a group: on to the next)",
    "S           skip the group: none of it is merged",
    "B or Left   back to the group before",
    "N or Right  on to the next group, deciding nothing",
    "U           undo the last decision (accept, skip or different)",
    "/           find a group by a name",
    "Up, Down    highlight a name",
    "Home, End   highlight the target, the last name",
    "PgUp, PgDn  scroll a long group, as the mouse wheel does",
    "? or F1     this help",
    "Q or Esc    finish: the summary and the dry run, then apply, save or leave",
    "Ctrl-C      stop at once; the decisions are kept as they are made, and",
    "            'kestrl4 review DIR' takes the review up again (in the find",
    "            line press Enter first, in the menu Esc)",
};

// Holds references to the machine, the context and its review, so these must outlive it. The
// layout is taken once, when it is made.
class ReviewScreen {
 public:
  ReviewScreen(Machine& m, ReviewScreenContext& ctx) : m_(m), ctx_(ctx), review_(ctx.review), layout_(m) {}

  ReviewEnd Run() {
    if (m_.mouse.installed()) {
      std::int16_t present = 0;
      MouseReset(m_, present);
      MouseShow(m_);
    }
    m_.video.SetTextMode();
    m_.video.SetCursorVisible(false);
    message_ = ctx_.notice;
    // The upper bound is kept at 0 or more, since without groups it would be -1 and clamp needs
    // bounds in order.
    Show(std::clamp(ctx_.shownGroup, 0, std::max(review_.size() - 1, 0)));
    Draw();
    for (;;) {
      const int key = NextInput();
      if (key == keys::kCtrlC) return End(ReviewEnd::kInterrupted);
      if (key == 'Q' || key == keys::kEsc) {
        // The finish screen works from the decided groups: ticks changed here but not yet accepted
        // are not part of its counts or its trial.
        const auto end = Finish();
        if (end) return End(*end);
        Draw();
        continue;
      }
      Handle(key);
      if (interrupted_) return End(ReviewEnd::kInterrupted);
      Draw();
    }
  }

 private:
  ReviewEnd End(ReviewEnd end) {
    CloseWindow(m_);
    // Run starts from this field, so another run with the same context opens at this group.
    ctx_.shownGroup = g_;
    return end;
  }

  // The next key (letters in capitals), a click turned into a tick, or the
  // wheel turned into scrolling; waits while there is none.
  int NextInput() {
    for (;;) {
      int key = PollKey(m_);
      // Handle and Run test for capitals only: 'd' (100) becomes 'D' (68).
      if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
      if (key != 0) return key;
      std::int16_t count = 0, x = 0, y = 0;
      MouseLeftPress(m_, count, x, y);
      // The row the terminal saw the click on; the driver's own pointer
      // only where the terminal has said nothing (the console in memory).
      const int row = m_.mouse.terminalRow() > 0 ? m_.mouse.terminalRow() : y / 8 + 1;
      // Clicks and the wheel are dealt with here and not returned as keys, so they must be drawn
      // here too.
      if (count > 0 && Click(row)) Draw();
      if (const int wheel = m_.mouse.TakeWheel(); wheel != 0) {
        Scroll(3 * wheel);
        Draw();
      }
      // Waits only when no press was found; after a click it looks again at once, as more may be
      // there.
      if (count == 0) m_.keyboard.WaitForInput();
    }
  }

  void Handle(int key) {
    // A message stays until the next key.
    message_.clear();
    // Without groups shown_ and lines_ are never filled, and the cases below read them. Finishing
    // and Ctrl-C still work, as Run takes them before this.
    if (review_.size() == 0) return;
    const int count = static_cast<int>(shown_.variants.size());
    switch (key) {
      case keys::kEnter:
      case 'A':
        Decide(GroupStatus::kAccepted);
        break;
      case 'S':
        Decide(GroupStatus::kSkipped);
        break;
      case ' ':
        Toggle(selected_);
        break;
      case '*':
        ToggleAll();
        break;
      case 'T':
        Retarget();
        break;
      case 'D':
        MarkDifferent();
        break;
      case 'B':
      case keys::kLeft:
        if (g_ > 0) Show(g_ - 1);
        else message_ = "This is the first group.";
        break;
      case 'N':
      case keys::kRight:
        if (g_ + 1 < review_.size()) Show(g_ + 1);
        else message_ = "This is the last group: Q finishes.";
        break;
      case 'U':
        Undo();
        break;
      case '/':
        FindGroup();
        break;
      case '?':
      case keys::kF1:
        // The help window has already taken the key, so Run would not see the Ctrl-C without this
        // flag.
        if (Help() == keys::kCtrlC) interrupted_ = true;
        break;
      case keys::kUp:
        if (selected_ > 0) Select(selected_ - 1);
        break;
      case keys::kDown:
        if (selected_ < count) Select(selected_ + 1);
        break;
      case keys::kPgUp:
        // One line less than the window, so that a line of the old page stays in sight.
        Scroll(-(layout_.body - 1));
        break;
      case keys::kPgDn:
        Scroll(layout_.body - 1);
        break;
      case keys::kHome:
        Select(0);
        break;
      case keys::kEnd:
        Select(count);
        break;
      default:
        break;
    }
  }

  // Shows group g as it stands.
  void Show(int g) {
    g_ = g;
    // Taken from the Review anew, so changes to the group left behind that were not decided are
    // gone.
    if (review_.size() > 0) working_ = review_.Choice(g);
    Arrange();
    // The first variant, since the target cannot be ticked; the target itself when no variant is
    // left.
    Select(shown_.variants.empty() ? 0 : 1);
    // After Select, which may have scrolled to bring the name into view: a group opens at its top.
    scroll_ = 0;
    // Saved each time a group is shown. Decide and Undo rely on this when they move to a group, so
    // it must come after their change to the Review.
    ctx_.saved(g_);
  }

  // Rebuilds shown_ and lines_ from working_, and must run after each change to it. Selection and
  // scroll are left alone, and may point past the new lines until the caller sets them.
  void Arrange() {
    lines_.clear();
    if (review_.size() == 0) return;
    shown_ = review_.Arranged(g_, working_);
    // As many records under each name as the window has room for.
    int most = 0;
    for (const SimilarVariant& v : shown_.variants) most = std::max(most, ctx_.uses.RecordCount(v.row->number));
    most = std::max(most, ctx_.uses.RecordCount(shown_.target->number));
    // The fewest records shown, kept even when these lines are longer than the window and have to
    // be scrolled.
    lines_ = GroupLines(shown_, working_, ctx_.uses, review_.snapshot(), layout_.inner, kRecordsShown);
    // Tries one record more per name until the lines no longer fit, and keeps the last list that
    // did: if three limits in a row give 14, 18 and 23 lines for a body of 20, the 18 stay. Beyond
    // most there are no more records to add.
    for (int records = kRecordsShown + 1; records <= most; ++records) {
      std::vector<GroupLine> fuller = GroupLines(shown_, working_, ctx_.uses, review_.snapshot(), layout_.inner, records);
      if (static_cast<int>(fuller.size()) > layout_.body) break;
      lines_ = std::move(fuller);
    }
  }

  int HeadLine(int member) const {
    for (std::size_t k = 0; k < lines_.size(); ++k) {
      if (lines_[k].member == member && lines_[k].head) return static_cast<int>(k);
    }
    return 0;
  }

  void Select(int member) {
    selected_ = member;
    // The member's lines brought into the window, its own line first.
    const int head = HeadLine(member);
    // A name's lines stand together, so the last one is found by walking on from its head.
    int last = head;
    while (last + 1 < static_cast<int>(lines_.size()) && lines_[static_cast<std::size_t>(last + 1)].member == member) ++last;
    if (head < scroll_) scroll_ = head;
    if (last >= scroll_ + layout_.body) scroll_ = std::min(head, last - layout_.body + 1);
  }

  // Scrolls the window; the highlight stays on a name the window shows.
  void Scroll(int rows) {
    const int most = std::max(static_cast<int>(lines_.size()) - layout_.body, 0);
    scroll_ = std::clamp(scroll_ + rows, 0, most);
    const int head = HeadLine(selected_);
    if (head >= scroll_ && head < scroll_ + layout_.body) return;
    // Starts at the edge the highlight went out by: from the top row downwards when it is above
    // the window, from the bottom row upwards when below, so the nearest name shown gets it. If no
    // name's own line is in the window, the highlight stays where it was.
    const int from = head < scroll_ ? scroll_ : std::min(scroll_ + layout_.body, static_cast<int>(lines_.size())) - 1;
    const int step = head < scroll_ ? 1 : -1;
    for (int k = from; k >= scroll_ && k < scroll_ + layout_.body && k < static_cast<int>(lines_.size()); k += step) {
      if (lines_[static_cast<std::size_t>(k)].head) {
        selected_ = lines_[static_cast<std::size_t>(k)].member;
        return;
      }
    }
  }

  // A click on a row of the window: that name highlighted and ticked or
  // unticked. False when the row holds no name.
  bool Click(int row) {
    const int k = scroll_ + row - 2;
    if (row < 2 || row > 1 + layout_.body || k < 0 || k >= static_cast<int>(lines_.size())) return false;
    selected_ = lines_[static_cast<std::size_t>(k)].member;
    Toggle(selected_);
    return true;
  }

  // Null for the target. The pointer leads into shown_, so it must not be used once Arrange has
  // replaced that.
  const SimilarVariant* SelectedVariant() const {
    return selected_ >= 1 ? &shown_.variants[static_cast<std::size_t>(selected_ - 1)] : nullptr;
  }

  void Toggle(int member) {
    if (member < 1) {
      message_ = "The target is what the others merge into: T makes another name the target.";
      return;
    }
    const SimilarVariant& v = shown_.variants[static_cast<std::size_t>(member - 1)];
    if (!v.moves) {
      message_ = "This name cannot be merged into this target.";
      m_.speaker.Beep();
      return;
    }
    const int number = v.row->number;
    // erase returns 0 when the name was not ticked, and only then is it put in. This changes
    // working_ alone; nothing is decided yet.
    if (!working_.merged.erase(number)) working_.merged.insert(number);
    Rearrange();
  }

  // Ticks every name that can be merged, or unticks them all when all are.
  void ToggleAll() {
    std::set<int> movable;
    for (const SimilarVariant& v : shown_.variants) {
      if (v.moves) movable.insert(v.row->number);
    }
    if (movable.empty()) {
      message_ = "No name of this group can be merged into this target.";
      return;
    }
    // Both sets are sorted by number, as includes requires. With 3 and 8 movable and only 3 ticked
    // the answer is no, so 8 is ticked as well; the next press finds both and unticks them.
    const bool all = std::includes(working_.merged.begin(), working_.merged.end(), movable.begin(), movable.end());
    for (const int number : movable) {
      if (all) working_.merged.erase(number);
      else working_.merged.insert(number);
    }
    message_ = all ? "Every name is unticked." : "Every name that can be merged is ticked.";
    Rearrange();
  }

  // Rebuilds the lines but keeps the user's place as far as it still exists: with the third name
  // highlighted and two variants left, the second is taken. Scroll(0) then brings the old scroll
  // into the new range and the highlight into the window.
  void Rearrange() {
    const int member = selected_, scroll = scroll_;
    Arrange();
    selected_ = std::min(member, static_cast<int>(shown_.variants.size()));
    scroll_ = scroll;
    Scroll(0);
  }

  void Retarget() {
    const SimilarVariant* v = SelectedVariant();
    if (v == nullptr) {
      message_ = "Highlight the name that should be the target, then press T.";
      return;
    }
    // Changes the working copy only, so it counts once the group is accepted.
    working_ = review_.Retargeted(g_, working_, v->row->number);
    message_ = "The target is now " + v->row->shown + "; Enter accepts the group so.";
    Arrange();
    // The new target is member 0 now, and the old member numbers no longer hold.
    Select(0);
  }

  void MarkDifferent() {
    const SimilarVariant* v = SelectedVariant();
    if (v == nullptr) {
      message_ = "Highlight the name that is not the target's, then press D.";
      return;
    }
    // Put together first, while v and shown_ still describe the group before the mark.
    message_ = v->row->shown + " and " + shown_.target->shown + " are marked as different names.";
    working_.different[v->row->number] = shown_.target->number;
    // A name marked as different must not stay ticked for the merge.
    working_.merged.erase(v->row->number);
    // Decided at once, unlike a tick. The whole working copy goes in, so ticks changed before it
    // are recorded with the mark.
    review_.Decide(g_, working_);
    ctx_.saved(g_);
    Rearrange();
    // Nothing left to decide in the group: on to the next.
    if (shown_.variants.empty() && g_ + 1 < review_.size()) {
      const std::string said = message_;
      Show(g_ + 1);
      message_ = said;
    }
  }

  void Decide(GroupStatus status) {
    // Accepting a group with nothing ticked merges nothing: a skip.
    const bool nothing = status == GroupStatus::kAccepted && std::none_of(shown_.variants.begin(), shown_.variants.end(), [&](const SimilarVariant& v) {
      return v.moves && working_.merged.count(v.row->number) != 0;
    });
    if (nothing) status = GroupStatus::kSkipped;
    working_.status = status;
    review_.Decide(g_, working_);
    const bool last = g_ + 1 >= review_.size();
    if (last) {
      // No group follows, so Show, which would save, is not called.
      ctx_.saved(g_);
      Rearrange();
      message_ = std::string("The last group is ") + StatusWord(status) + ": Q finishes the review.";
    } else {
      Show(g_ + 1);
      // g_ is the next group by now, and its index from 0 equals the number from 1 of the one just
      // left: after group 5, g_ is 5.
      if (nothing) message_ = "Nothing was ticked: group " + std::to_string(g_) + " is skipped.";
    }
  }

  void Undo() {
    const int g = review_.Undo();
    if (g < 0) {
      message_ = "There is no decision left to undo.";
      return;
    }
    // Loads the choice as the undo left it into working_ and saves the review without the
    // decision.
    Show(g);
    message_ = "The last decision is undone: group " + std::to_string(g + 1) + " is " +
               StatusWord(review_.Choice(g).status) + " again.";
  }

  void FindGroup() {
    SetColours(m_, kNormalColours);
    PrintAt(m_, layout_.messageRow(), 1, Fitted("Find a name (Enter alone: none): ", layout_.columns));
    // The prompt fills 33 columns, so the typing starts just after it.
    m_.video.SetCursor(layout_.messageRow(), 35);
    std::string text;
    std::int16_t status = 0;
    EditLine(m_, text, status, 16);
    m_.video.SetCursorVisible(false);
    if (text.empty()) return;
    const int g = review_.Find(text, g_);
    if (g < 0) {
      message_ = "No group has a name holding \"" + text + "\".";
      m_.speaker.Beep();
      return;
    }
    Show(g);
  }

  // The key that closed the help.
  int Help() {
    WindowDef def = ReviewWindow(3, 1);
    def.mode = 1;
    WindowLines lines{1, kKeyHelp};
    lines.lines.push_back("");
    lines.lines.push_back("Every decision is kept in the review file in DIR as it is made.");
    OpenWindow(m_, def, lines, " The keys of the review ", " Any key goes back ");
    CloseWindow(m_);
    // The result of this window is the key that closed it, which Handle compares with Ctrl-C.
    return def.result;
  }

  std::optional<ReviewEnd> Finish() {
    CloseWindow(m_);
    const auto end = RunFinishScreen(m_, ctx_);
    // The page's window was closed above, so the next Draw must not close one again.
    windowOpen_ = false;
    return end;
  }

  void DrawStatus() {
    SetColours(m_, kNormalColours);
    const ReviewCounts c = review_.Counts();
    std::string status = "Group " + std::to_string(review_.size() == 0 ? 0 : g_ + 1) + " of " +
                         std::to_string(review_.size()) + " \xB3 " + std::to_string(c.accepted) + " accepted, " +
                         std::to_string(c.skipped) + " skipped, " + std::to_string(c.different) + " different \xB3 " +
                         Counted(c.movedUses, "use") + " would move";
    PrintAt(m_, layout_.statusRow, 1, Fitted(" " + status, layout_.columns));
    PrintAt(m_, layout_.keysRow(), 1,
            Fitted(" Enter accept  Space tick  T target  D different  S skip  B back  N next  U undo", layout_.columns));
    PrintAt(m_, layout_.keysRow() + 1, 1,
            Fitted(" \x18\x19 highlight  * all  PgUp PgDn scroll  / find  ? help  Q finish  ^C stop", layout_.columns));
    SetColours(m_, kHighlightColours);
    PrintAt(m_, layout_.messageRow(), 1, Fitted(message_.empty() ? "" : " " + message_, layout_.columns));
    // The row has just been filled in the highlight colours; with nothing to say it is blanked in
    // the normal ones.
    if (message_.empty()) {
      SetColours(m_, kNormalColours);
      PrintAt(m_, layout_.messageRow(), 1, std::string(static_cast<std::size_t>(layout_.columns), ' '));
    }
  }

  void Draw() {
    // The window of the last drawing goes first, so that they do not pile up.
    if (windowOpen_) CloseWindow(m_);
    SetColours(m_, kNormalColours);
    m_.video.ClearPage();
    DrawStatus();
    std::vector<std::string> texts;
    for (const GroupLine& line : lines_) texts.push_back(line.text);
    if (review_.size() == 0) texts = {"", "  No names in this database are probably one name: there is nothing to review.",
                                      "", "  Q leaves."};
    std::string title = "No groups";
    std::string footer;
    if (review_.size() > 0) {
      title = "Group " + std::to_string(g_ + 1) + ": " + Counted(MovingUses(), "use") + " would move into " +
              shown_.target->shown;
      const GroupChoice& decided = review_.Choice(g_);
      footer = StatusWord(decided.status);
      // The footer gives the status in the Review, and this tells the user that the ticks or
      // target on the screen differ from it.
      if (!(decided == working_)) footer += ", changed: Enter accepts it so";
    }
    ShowPageWindow(m_, texts, scroll_, title, footer);
    windowOpen_ = true;
    // The names in their colours over the window's plain text.
    for (int row = 0; row < layout_.body; ++row) {
      const std::size_t k = static_cast<std::size_t>(scroll_ + row);
      if (k >= lines_.size()) break;
      const GroupLine& line = lines_[k];
      if (!line.head) continue;
      Colours colours = line.member == 0 ? kTargetColours : kMemberColours;
      // Comes last, so the highlight wins over the colours of target and member.
      if (line.member == selected_) colours = kHighlightColours;
      SetColours(m_, colours);
      PrintAt(m_, 2 + row, 3, Fitted(line.text, layout_.inner));
    }
  }

  // Counts the working copy, so the title follows each tick at once, while the status line's
  // figure comes from the Review's counts.
  int MovingUses() const {
    int moving = 0;
    for (const SimilarVariant& v : shown_.variants) {
      if (v.moves && working_.merged.count(v.row->number) != 0) moving += v.row->uses();
    }
    return moving;
  }

  Machine& m_;
  ReviewScreenContext& ctx_;
  Review& review_;
  const ScreenLayout layout_;
  int g_ = 0;
  GroupChoice working_;  // the group as the user is making it, not yet decided
  SimilarGroup shown_;
  std::vector<GroupLine> lines_;
  // selected_ is a member, 0 for the target and k for shown_.variants[k - 1]; scroll_ is the index
  // in lines_ of the window's first row.
  int selected_ = 0, scroll_ = 0;
  std::string message_;
  bool windowOpen_ = false;
  bool interrupted_ = false;  // Ctrl-C in a window of the screen's own
};

}  // namespace

const std::vector<std::string>& ReviewKeyHelp() { return kKeyHelp; }

ReviewEnd RunReviewScreen(Machine& m, ReviewScreenContext& ctx) { return ReviewScreen(m, ctx).Run(); }

}  // namespace k4
