// The program's windows: created once at start in a fixed order and reached through one global
// reference each.
#pragma once

#include <QString>
#include <QStringList>

namespace app {

class TTesselyn1;
class TDbMemo1;
class TEMailSet1;
class THelpWin1;
class TEMailAddr1;
class TDBLogin1;
class TInqry1;
class TGSheet1;
class TGraphs1;

extern TTesselyn1* Tesselyn1;
extern TDbMemo1* DbMemo1;
extern TEMailSet1* EMailSet1;
extern THelpWin1* HelpWin1;
extern TEMailAddr1* EMailAddr1;
extern TDBLogin1* DBLogin1;
extern TInqry1* Inqry1;
extern TGSheet1* GSheet1;
extern TGraphs1* Graphs1;

// Creates the nine windows in order (main window, memo/picture, e-mail setup, help, address book,
// sign-on, query, Google Sheets, graphs). args: command-line parameters without the program name;
// rootPath: the program folder (the current folder when empty).
void CreateApplicationWindows(const QStringList& args, const QString& rootPath = QString());
// Destroys them in reverse order and clears the references.
void DestroyApplicationWindows();

}  // namespace app
