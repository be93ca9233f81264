// Starts the windows in a program folder, shows the main window on one tab for a few seconds and
// quits. Used by screenshot.sh.   usage: show_main_window FOLDER TAB SECONDS [STYLE_INDEX]
// TESS_SHOW_FILE=path opens that file on View/Edit first (and TESS_SHOW_TABLE=n chooses entry n of
// the table list). TESS_SHOW_WINDOW=help|memo|login shows that companion window as well; bars shows
// the graphs window with a bar graph of the first two columns.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTimer>

#include "app/app_windows.h"
#include "app/db_login.h"
#include "app/db_memo.h"
#include "app/graph_win.h"
#include "app/help_win.h"
#include "app/tesselyn_m.h"
#include "platform/ui/exception_box.h"

int main(int argc, char* argv[]) {
  ui::TessApplication application(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  const QString folder = args.value(1, QDir::currentPath());
  const int tab = args.value(2, QStringLiteral("0")).toInt();
  const int seconds = args.value(3, QStringLiteral("8")).toInt();
  app::CreateApplicationWindows({}, folder);
  app::Tesselyn1->show();
  app::Tesselyn1->TabControl1->setCurrentIndex(tab);
  if (args.size() > 4) {
    app::Tesselyn1->ListBox7->setCurrentRow(args.at(4).toInt());
    app::Tesselyn1->ListBox7ItemClick();
  }
  const QString showFile = qEnvironmentVariable("TESS_SHOW_FILE");
  if (!showFile.isEmpty()) {
    try {
      app::Tesselyn1->OpenViewFile(showFile);
      app::Tesselyn1->DATABASE_FILE = showFile;
      app::Tesselyn1->Label1->setText(showFile);
      if (qEnvironmentVariableIsSet("TESS_SHOW_TABLE")) {
        app::Tesselyn1->CMBDATATBL->setCurrentIndex(qEnvironmentVariableIntValue("TESS_SHOW_TABLE"));
      }
    } catch (...) {
      ui::ShowException(std::current_exception());  // as the program does
    }
  }
  const QString window = qEnvironmentVariable("TESS_SHOW_WINDOW");
  if (window == QLatin1String("help")) app::Tesselyn1->THelpBtnClick();
  if (window == QLatin1String("memo")) app::DbMemo1->show();
  if (window == QLatin1String("login")) app::DBLogin1->show();
  if (window == QLatin1String("bars")) {
    // The graphs window with a bar graph of the first two columns.
    app::Graphs1->show();
    app::Graphs1->CMBXAXIS->setCurrentIndex(0);
    app::Graphs1->CMBYAXIS->setCurrentIndex(1);
    app::Graphs1->CMBGRPH->setCurrentIndex(1);
    try {
      app::Graphs1->TGoBtnClick();
    } catch (...) {
      ui::ShowException(std::current_exception());
    }
  }
  QTimer::singleShot(seconds * 1000, &application, &QCoreApplication::quit);
  const int rc = application.exec();
  app::DestroyApplicationWindows();
  return rc;
}
