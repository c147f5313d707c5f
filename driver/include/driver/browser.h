// The name browser, 80 names to a page with a highlight, and the edit popup
// that renames, merges or deletes the highlighted name.
#pragma once

#include <string>

#include "dbfiles/nametable.h"
#include "editcore/editcore.h"
#include "platform/machine.h"

namespace k4 {

struct BrowserContext {
  Machine& machine;
  EditContext edit;          // the files, directory, record counts and table
  std::string newNameLabel;  // row 14 of the popup, typed after
};

// Pages through the table from position 1 until Esc; Enter and Ctrl-F10 run
// EditName on the highlighted name. Returns at once for an empty table.
void BrowseNames(BrowserContext& ctx);

// The edit started by key (Enter, or Ctrl-F10 for a delete) on the entry at
// table position cur, on the next display page; on return the page shown on
// entry is shown and written to again. With no page left the run ends with
// "Error: Windows - not enough video pages".
void EditName(BrowserContext& ctx, int key, int cur);

// What a browser cell shows: the name, then its use count as BASIC prints a
// number (a blank or a minus sign, the digits, a blank).
std::string CellText(const NameEntry& entry);

}  // namespace k4
