// A trace of the program's start for the start benchmark (bench/startup). With TESSELYN_START_TRACE=FILE
// in the environment the program writes to FILE a line "WHAT WALL CPU" (the monotonic clock and the
// process's processor time, in nanoseconds) when the main window is first painted ("window"), when a
// workbook load starts ("load"), when View/Edit's sheet grid first paints a sheet's cells ("cells") and
// when the load has ended with the sheet read and the grid has next drawn it ("loaded"), then quits;
// TESSELYN_START_TRACE_WINDOW_ONLY=1 quits after the window's line. Without the variable nothing is watched.
#pragma once

#include <QWidget>

#include "platform/sheetgrid/sheet_grid_view.h"

namespace app {

void InstallStartTrace(QWidget* window, sheetgrid::TSheetGrid* grid);
// Writes the line `what` when a trace is installed; with `end` it writes it after the grid's next
// paint and then quits: the window calls it when a workbook load starts ("load") and when the sheet
// read is in the grid ("loaded").
void NoteStartTrace(const char* what, bool end);

}  // namespace app
