// A trace of the program's start for the start benchmark (bench/startup). With TESSELYN_START_TRACE=FILE
// in the environment the program writes to FILE the monotonic clock in nanoseconds when the main
// window is first painted ("window N") and when View/Edit's sheet grid first paints a sheet's cells
// ("cells N"), then quits; TESSELYN_START_TRACE_WINDOW_ONLY=1 quits after the window's line. Without
// the variable nothing is watched.
#pragma once

#include <QWidget>

#include "platform/sheetgrid/sheet_grid_view.h"

namespace app {

void InstallStartTrace(QWidget* window, sheetgrid::TSheetGrid* grid);

}  // namespace app
