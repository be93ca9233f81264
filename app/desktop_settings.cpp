#include "app/desktop_settings.h"

#include <clocale>

#include "app/qt_graphics.h"
#include "platform/rtl/format_settings.h"

namespace app {

void InstallDesktopSettings() {
  std::setlocale(LC_NUMERIC, "C");
  rtl::SetUserFormatSettings(rtl::SystemFormatSettings());
  RegisterQtFontMeasuring();
}

}  // namespace app
