// Program entry: creates the application and the nine windows, then runs the message loop until the
// main window closes.
#include <QStringList>

#include "app/app_windows.h"
#include "app/desktop_settings.h"
#include "app/start_trace.h"
#include "app/tesselyn_m.h"
#include "platform/ui/exception_box.h"

int main(int argc, char* argv[]) {
  ui::TessApplication application(argc, argv);
  application.setApplicationName(QStringLiteral("Tesselyn1"));
  app::InstallDesktopSettings();
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  int rc = 1;
  try {
    app::CreateApplicationWindows(args);
    app::InstallStartTrace(app::Tesselyn1, app::Tesselyn1->GridExl1);
    app::Tesselyn1->show();
    rc = application.exec();
    // Ended other than by closing the main window: pending edits are still posted and files saved.
    if (app::Tesselyn1 && app::Tesselyn1->isVisible()) app::Tesselyn1->close();
  } catch (...) {
    ui::ShowException(std::current_exception());
  }
  app::DestroyApplicationWindows();
  return rc;
}
