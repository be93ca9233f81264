/*
 * Holds the global pointer to each window and creates and deletes the whole set. The main window
 * comes first because its pointer goes into the constructor of each other window, and it is
 * deleted last so that none of them outlives it. Each pointer is cleared right after its delete,
 * so a null test on one tells whether that window exists.
 */
#include "app/app_windows.h"

#include "app/db_login.h"
#include "app/db_memo.h"
#include "app/email_windows.h"
#include "app/graph_win.h"
#include "app/gsheet.h"
#include "app/help_win.h"
#include "app/qt_graphics.h"
#include "app/query_win.h"
#include "app/tesselyn_m.h"

namespace app {

TTesselyn1* Tesselyn1 = nullptr;
TDbMemo1* DbMemo1 = nullptr;
TEMailSet1* EMailSet1 = nullptr;
THelpWin1* HelpWin1 = nullptr;
TEMailAddr1* EMailAddr1 = nullptr;
TDBLogin1* DBLogin1 = nullptr;
TInqry1* Inqry1 = nullptr;
TGSheet1* GSheet1 = nullptr;
TGraphs1* Graphs1 = nullptr;

void CreateApplicationWindows(const QStringList& args, const QString& rootPath) {
  RegisterQtGraphics();
  Tesselyn1 = new TTesselyn1(args, rootPath);
  DbMemo1 = new TDbMemo1(Tesselyn1);
  EMailSet1 = new TEMailSet1(Tesselyn1);
  HelpWin1 = new THelpWin1(Tesselyn1);
  EMailAddr1 = new TEMailAddr1(Tesselyn1);
  DBLogin1 = new TDBLogin1(Tesselyn1);
  Inqry1 = new TInqry1(Tesselyn1);
  GSheet1 = new TGSheet1(Tesselyn1);
  Graphs1 = new TGraphs1(Tesselyn1);
}

void DestroyApplicationWindows() {
  // Deleting a null pointer does nothing, so a call before creation or a second call is harmless.
  delete Graphs1;
  Graphs1 = nullptr;
  delete GSheet1;
  GSheet1 = nullptr;
  delete Inqry1;
  Inqry1 = nullptr;
  delete DBLogin1;
  DBLogin1 = nullptr;
  delete EMailAddr1;
  EMailAddr1 = nullptr;
  delete HelpWin1;
  HelpWin1 = nullptr;
  delete EMailSet1;
  EMailSet1 = nullptr;
  delete DbMemo1;
  DbMemo1 = nullptr;
  delete Tesselyn1;
  Tesselyn1 = nullptr;
}

}  // namespace app
