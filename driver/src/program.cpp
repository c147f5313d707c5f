// RunProgram: the phases of a run, each once, in their fixed order.
#include "driver/program.h"

#include <memory>

#include "driver/browser.h"
#include "driver/screens.h"
#include "editcore/editcore.h"
#include "editcore/session.h"
#include "platform/fatal.h"
#include "platform/input.h"
#include "platform/signals.h"
#include "textui/MOUSSUBS.h"
#include "textui/textui.h"

namespace k4 {

namespace {

// The driver's state for the one run: what the start-up found out, with the
// name table the variant keeps.
struct DriverState {
  DriverState(Machine& machine, ProgramVariant& v) : m(machine), variant(v) {}
  Machine& m;
  ProgramVariant& variant;
  WindowDef phaseWindow = MakePhaseWindow();
  LocationMenu locationMenu = MakeLocationMenu();
  std::string directory;
  Census census;  // its table owned by the variant
  std::unique_ptr<WriterSession> session;
  Recovery recovery;  // what the start found of an earlier run
};

// The lock before anything is read, then what an earlier run left.
void StartSession(DriverState& s) {
  s.session = std::make_unique<WriterSession>(s.m.files, s.directory, s.variant.programName());
  s.recovery = s.session->Recover();
}

// The closing sequence needs room beside the files there now; without it
// the session's edits would be lost at its end, so the browser does not open.
void NeedRoomToClose(DriverState& s) {
  const std::int64_t needed = s.variant.nameFile().SpaceNeeded(s.census.nameCount);
  const std::int64_t free = s.m.files.FreeSpace(s.directory + kNameFileName);
  if (free >= needed) return;
  throw ProgramEnd(1, "error: not enough free space on the disk of " + s.directory + " to write the new name file: " +
                          std::to_string(needed) + " bytes are needed and " + std::to_string(free) +
                          " are free; nothing has been changed. Make room, then run again.");
}

// The record counts and the name load in the variant's order; the window
// comes down as soon as the names are in.
void GatherInformation(DriverState& s) {
  OpenPhaseWindow(s.m, s.phaseWindow, "Gathering information");
  ScreenProgress progress(s.m, true);
  s.census = StartCensus(s.m.files, s.directory, s.variant.nameFile(), &progress, [&] { CloseWindow(s.m); });
  WriterSession::TakeUpTexts(s.recovery, *s.census.table);
}

void CountUses(DriverState& s) {
  ScreenProgress progress(s.m, true);
  OpenPhaseWindow(s.m, s.phaseWindow, "Search each individual and count the names");
  CountIndividualUses(s.m.files, s.directory, s.census.individualCount, *s.census.table, progress);
  ClearProgress(s.m);
  CloseWindow(s.m);

  OpenPhaseWindow(s.m, s.phaseWindow, "Search the marriages and count the names");
  CountMarriageUses(s.m.files, s.directory, s.census.marriageCount, *s.census.table, progress);
  ClearProgress(s.m);
  CloseWindow(s.m);
}

void Alphabetize(DriverState& s) {
  ScreenProgress progress(s.m, false);
  OpenPhaseWindow(s.m, s.phaseWindow, "Alphabetizing the names");
  s.variant.nameFile().SortNameTable(s.m.files, s.directory, progress);
  CloseWindow(s.m);
}

void Browse(DriverState& s) {
  SetColours(s.m, kNormalColours);
  s.m.video.ClearPage();
  EditContext edit{s.m.files, s.directory, s.census.individualCount, s.census.marriageCount, *s.census.table};
  edit.session = s.session.get();
  BrowserContext ctx{s.m, edit, s.variant.NewNameLabel()};
  BrowseNames(ctx);
}

// After Esc in the browser: sorted again, linked, written, and the end.
[[noreturn]] void Close(DriverState& s) {
  // A hang-up or Ctrl-C from here on waits for the new name file.
  EndingSignalsHeld held;
  s.m.video.ClearPage();
  Alphabetize(s);

  OpenPhaseWindow(s.m, s.phaseWindow, "Developing new left and right links");
  BuildNameTree(*s.census.table);
  CloseWindow(s.m);

  OpenPhaseWindow(s.m, s.phaseWindow, "Writing the new NAME2.DAT file");
  WriteScreenProgress progress(s.m);
  s.variant.nameFile().WriteNameFileInSession(s.m.files, s.directory, s.census.header, progress, *s.session);
  std::string note;
  for (const std::string& line : s.recovery.lines) note += (note.empty() ? "" : "\n") + line;
  QuitProgram(s.m, note);
}

}  // namespace

void RunProgram(Machine& m, ProgramVariant& variant) {
  DriverState s(m, variant);

  if (ShowBackupWarning(m, 14, 4) != keys::kF1) QuitProgram(m);

  ShowTitleScreen(m);
  SetColours(m, kNormalColours);
  std::int16_t mousePresent = 0;
  MouseReset(m, mousePresent);  // the answer is not needed: menus poll regardless

  s.directory = ChooseDatabaseDirectory(m, s.locationMenu);
  // A database that cannot take the run's writes is refused now, whole,
  // rather than at the first edit with the session's work lost.
  CheckDatabaseWritable(m.files, s.directory, variant.nameFile());
  StartSession(s);

  GatherInformation(s);
  // As soon as the name count is known, and before the sorts take room.
  NeedRoomToClose(s);
  CountUses(s);

  Alphabetize(s);
  variant.AfterFirstSort(m.speaker);

  Browse(s);
  Close(s);
}

}  // namespace k4
