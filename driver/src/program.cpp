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

// The driver's state for the one run: what the start-up found out and the
// name table the variant keeps.
struct DriverState {
  DriverState(Machine& machine, ProgramVariant& v) : m(machine), variant(v) {}
  Machine& m;
  ProgramVariant& variant;
  WindowDef phaseWindow = MakePhaseWindow();
  LocationMenu locationMenu = MakeLocationMenu();
  std::string directory;
  std::int16_t individualCount = 0;
  std::int16_t marriageCount = 0;
  std::int16_t nameCount = 0;
  std::array<std::uint8_t, kHeaderLength> nameFileHeader{};
  NameTable* table = nullptr;  // owned by the variant
};

class Gathering : public GatherSteps {
 public:
  explicit Gathering(DriverState& s) : s_(s) {}
  void ReadRecordCounts() override {
    s_.individualCount = ReadRecordCount(s_.m.files, s_.directory, "INDIV2.DAT");
    s_.marriageCount = ReadRecordCount(s_.m.files, s_.directory, "MARR2.DAT");
  }
  void LoadNameFile(bool withProgress) override {
    const OpenNameFile nameFile = OpenNameFileForLoad(s_.m.files, s_.directory);
    s_.nameFileHeader = nameFile.header;
    s_.nameCount = nameFile.count;
    s_.table = &s_.variant.CreateNameTable(s_.m.files, s_.directory, nameFile.count);
    ScreenProgress progress(s_.m, true);
    LoadNames(s_.m.files, nameFile, *s_.table, withProgress ? &progress : nullptr);
  }
  void CloseGatherWindow() override { CloseWindow(s_.m); }

 private:
  DriverState& s_;
};

void CountUses(DriverState& s) {
  ScreenProgress progress(s.m, true);
  OpenPhaseWindow(s.m, s.phaseWindow, "Search each individual and count the names");
  CountIndividualUses(s.m.files, s.directory, s.individualCount, *s.table, progress);
  ClearProgress(s.m);
  CloseWindow(s.m);

  OpenPhaseWindow(s.m, s.phaseWindow, "Search the marriages and count the names");
  CountMarriageUses(s.m.files, s.directory, s.marriageCount, *s.table, progress);
  ClearProgress(s.m);
  CloseWindow(s.m);
}

void Alphabetize(DriverState& s) {
  ScreenProgress progress(s.m, false);
  OpenPhaseWindow(s.m, s.phaseWindow, "Alphabetizing the names");
  s.variant.SortNameTable(s.m.files, s.directory, progress);
  CloseWindow(s.m);
}

void Browse(DriverState& s) {
  SetColours(s.m, kNormalColours);
  s.m.video.ClearPage();
  BrowserContext ctx{s.m,
                     EditContext{s.m.files, s.directory, s.individualCount, s.marriageCount, *s.table},
                     s.variant.NewNameLabel()};
  BrowseNames(ctx);
}

// After Esc in the browser: sorted again, linked, written, and the end.
[[noreturn]] void Close(DriverState& s) {
  s.m.video.ClearPage();
  Alphabetize(s);

  OpenPhaseWindow(s.m, s.phaseWindow, "Developing new left and right links");
  BuildNameTree(*s.table);
  CloseWindow(s.m);

  OpenPhaseWindow(s.m, s.phaseWindow, "Writing the new NAME2.DAT file");
  WriteScreenProgress progress(s.m);
  s.variant.WriteNameFile(s.m.files, s.directory, s.nameFileHeader, progress);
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

  OpenPhaseWindow(m, s.phaseWindow, "Gathering information");
  Gathering gathering(s);
  variant.GatherInformation(gathering);

  CountUses(s);

  Alphabetize(s);
  variant.AfterFirstSort(m.speaker);

  Browse(s);
  Close(s);
}

}  // namespace k4
