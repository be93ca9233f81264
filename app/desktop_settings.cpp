/*
 * Applies the locale's conventions in a fixed order: the grids' decimal separator is read back
 * from the user settings, so those go first.
 */
#include "app/desktop_settings.h"

#include <clocale>

#include "app/qt_graphics.h"
#include "platform/rtl/format_settings.h"
#include "platform/sheetgrid/sheet_grid_view.h"

namespace app {

void InstallDesktopSettings() {
  std::setlocale(LC_NUMERIC, "C");
  rtl::SetUserFormatSettings(rtl::SystemFormatSettings());
  sheetgrid::TSheetGrid::SetDecimalSeparator(QChar(rtl::UserFormatSettings().DecimalSeparator));
  RegisterQtFontMeasuring();
}

}  // namespace app
