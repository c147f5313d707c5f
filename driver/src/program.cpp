// RunProgram: the phases of a run, each once, in their fixed order.
#include "driver/program.h"

#include "driver/browser.h"
#include "driver/screens.h"
#include "editcore/editcore.h"
#include "platform/input.h"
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
};

// The record counts and the name load in the variant's order; the window
// comes down as soon as the names are in.
void GatherInformation(DriverState& s) {
  OpenPhaseWindow(s.m, s.phaseWindow, "Gathering information");
  ScreenProgress progress(s.m, true);
  s.census = StartCensus(s.m.files, s.directory, s.variant.nameFile(), &progress, [&] { CloseWindow(s.m); });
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
  BrowserContext ctx{s.m,
                     EditContext{s.m.files, s.directory, s.census.individualCount, s.census.marriageCount,
                                 *s.census.table},
                     s.variant.NewNameLabel()};
  BrowseNames(ctx);
}

// After Esc in the browser: sorted again, linked, written, and the end.
[[noreturn]] void Close(DriverState& s) {
  s.m.video.ClearPage();
  Alphabetize(s);

  OpenPhaseWindow(s.m, s.phaseWindow, "Developing new left and right links");
  BuildNameTree(*s.census.table);
  CloseWindow(s.m);

  OpenPhaseWindow(s.m, s.phaseWindow, "Writing the new NAME2.DAT file");
  WriteScreenProgress progress(s.m);
  s.variant.nameFile().WriteNameFile(s.m.files, s.directory, s.census.header, progress);
  QuitProgram(s.m);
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

  GatherInformation(s);
  CountUses(s);

  Alphabetize(s);
  variant.AfterFirstSort(m.speaker);

  Browse(s);
  Close(s);
}

}  // namespace k4
