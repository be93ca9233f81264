// Dialogs, the shell "open" verb and style files behind one interface, so windows can be driven by
// tests: the program installs QtUiService, tests install ScriptedUiService.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

namespace ui {

enum class MsgKind { Information, Warning, Error, Confirmation };

enum class MsgButton { None = 0, Ok = 1, Yes = 2, No = 4, Cancel = 8 };
using MsgButtons = int;  // OR of MsgButton values
inline MsgButtons operator|(MsgButton a, MsgButton b) { return static_cast<int>(a) | static_cast<int>(b); }

// What a file dialog starts with. `filters` are Qt filter strings ("Tables (*.cds)"); `filterIndex`
// is 1-based like the program's remembered filter indexes (0 means "the first").
struct FileDialogRequest {
  QString title;
  QString initialDir;
  QString fileName;
  QStringList filters;
  int filterIndex = 1;
  bool confirmOverwrite = true;  // save dialogs only
  bool multiSelect = false;      // open dialogs only: several files may be chosen
  QString defaultSuffix;         // save dialogs only: added to a name typed without one ("jpg")
};

struct FileDialogResult {
  bool accepted = false;
  QString path;         // the file chosen (the first, when several were)
  int filterIndex = 1;  // 1-based index of the filter chosen
  QStringList paths{};  // every file chosen, in the dialog's order, when several may be

  // The files chosen: paths, or the one path.
  QStringList Files() const {
    if (!paths.isEmpty()) return paths;
    return path.isEmpty() ? QStringList() : QStringList{path};
  }
};

class UiService {
 public:
  virtual ~UiService() = default;
  // Shows a message and returns the button pressed (Cancel/No/Ok when the box is closed otherwise).
  virtual MsgButton MessageBox(QWidget* parent, MsgKind kind, const QString& title, const QString& text,
                               MsgButtons buttons) = 0;
  virtual FileDialogResult OpenFile(QWidget* parent, const FileDialogRequest& request) = 0;
  virtual FileDialogResult SaveFile(QWidget* parent, const FileDialogRequest& request) = 0;
  // Returns the chosen folder without a trailing "/", empty when cancelled.
  virtual QString SelectFolder(QWidget* parent, const QString& title, const QString& initialDir) = 0;
  // The shell "open" verb: starts the program associated with the file (or the program itself) in
  // workDir without waiting. Returns false when nothing could be started (the caller tells the user);
  // when the desktop's opener starts but then finds no program for the file, the service tells the
  // user itself.
  virtual bool ShellOpen(const QString& path, const QStringList& args, const QString& workDir) = 0;
};

// What the user is told when nothing could open a file or address with the shell.
QString ShellOpenFailureText(const QString& path);

// What the shell "open" verb opens for a path: a web or mail address (http, https, mailto) as that
// address, anything else as the local file it names (relative to the current folder).
QUrl ShellOpenUrl(const QString& path);

// The service every window uses. Never null: a QtUiService is created on first use.
UiService& Ui();
// Installs a service (tests); returns the previous one. Passing null restores the Qt service.
std::unique_ptr<UiService> SetUi(std::unique_ptr<UiService> service);

// Convenience forms of the message boxes the windows use.
void ShowMessage(QWidget* parent, const QString& text);          // warning box, OK
bool AskYesNo(QWidget* parent, const QString& text);             // warning box, Yes/No
MsgButton AskYesNoCancel(QWidget* parent, const QString& text);  // confirmation, Yes/No/Cancel

// Raised when a style file cannot be read.
class EStyleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Loads a style sheet file and makes it the style of every window. Throws EStyleError when the file
// is missing or unreadable; the current look then stays as it was.
void SetStyleFromFile(const QString& path);
// The file last applied with SetStyleFromFile (empty before the first).
QString CurrentStyleFile();

}  // namespace ui
