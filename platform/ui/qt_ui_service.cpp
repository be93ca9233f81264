/*
 * Turns the service's requests into modal Qt dialogs and desktop launches, then maps what Qt hands
 * back to the service's own types. The file dialogs share the helpers below, which translate in
 * both directions between the 1-based filter index of a request and the filter strings Qt works
 * with. A cancelled file dialog comes back as a default-constructed result, a cancelled folder
 * dialog as an empty string. Only ShellOpen can leave something alive after it returns: a process
 * object that reports a late failure through ShowMessage.
 */
#include "platform/ui/qt_ui_service.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace ui {

namespace {

QMessageBox::Icon IconOf(MsgKind kind) {
  switch (kind) {
    case MsgKind::Information:
      return QMessageBox::Information;
    case MsgKind::Warning:
      return QMessageBox::Warning;
    case MsgKind::Error:
      return QMessageBox::Critical;
    case MsgKind::Confirmation:
      return QMessageBox::Question;
  }
  // Reached only by a value outside the enumerators; the box then shows no icon.
  return QMessageBox::NoIcon;
}

QString JoinFilters(const QStringList& filters) { return filters.join(QStringLiteral(";;")); }

// The list position plus one, so the second filter gives 2. A string that is not in the list, as
// when the request had no filters, gives 1 rather than 0.
int FilterIndexOf(const QStringList& filters, const QString& chosen) {
  const int i = static_cast<int>(filters.indexOf(chosen));
  return i < 0 ? 1 : i + 1;
}

// The way back from FilterIndexOf: index 3 reads list entry 2, while 0 or a negative index reads
// entry 0. An index past the end falls back to the first filter. The empty list has to leave
// early, because first() needs an element.
QString SelectedFilter(const FileDialogRequest& r) {
  if (r.filters.isEmpty()) return {};
  const int i = r.filterIndex < 1 ? 0 : r.filterIndex - 1;
  return r.filters.value(i, r.filters.first());
}

// An absolute file name wins over initialDir; a relative one is joined to it, so "a.cds" with
// "/data" gives "/data/a.cds". Without a file name the result is the bare directory, which may be
// empty.
QString StartPath(const FileDialogRequest& r) {
  if (r.fileName.isEmpty()) return r.initialDir;
  if (QFileInfo(r.fileName).isAbsolute() || r.initialDir.isEmpty()) return r.fileName;
  return QDir(r.initialDir).filePath(r.fileName);
}

}  // namespace

MsgButton QtUiService::MessageBox(QWidget* parent, MsgKind kind, const QString& title, const QString& text,
                                  MsgButtons buttons) {
  QMessageBox box(IconOf(kind), title.isEmpty() ? QApplication::applicationName() : title, text,
                  QMessageBox::NoButton, parent);
  // Messages carry file names and driver texts: what they hold is shown as written, never as markup.
  box.setTextFormat(Qt::PlainText);
  // The buttons form a bit mask: Yes | No is 2 | 4 = 6, which adds those two and skips Ok (1) and
  // Cancel (8).
  if (buttons & static_cast<int>(MsgButton::Yes)) box.addButton(QMessageBox::Yes);
  if (buttons & static_cast<int>(MsgButton::No)) box.addButton(QMessageBox::No);
  if (buttons & static_cast<int>(MsgButton::Ok)) box.addButton(QMessageBox::Ok);
  if (buttons & static_cast<int>(MsgButton::Cancel)) box.addButton(QMessageBox::Cancel);
  if (buttons == 0) box.addButton(QMessageBox::Ok);
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
      return MsgButton::Yes;
    case QMessageBox::No:
      return MsgButton::No;
    case QMessageBox::Ok:
      return MsgButton::Ok;
    case QMessageBox::Cancel:
      return MsgButton::Cancel;
    default:
      break;
  }
  // No button was matched, so the most cautious one offered stands in: a mask of 14 (Yes, No,
  // Cancel) gives Cancel, and 6 (Yes, No) gives No. Ok is the last resort whatever the mask holds.
  if (buttons & static_cast<int>(MsgButton::Cancel)) return MsgButton::Cancel;
  if (buttons & static_cast<int>(MsgButton::No)) return MsgButton::No;
  return MsgButton::Ok;
}

FileDialogResult QtUiService::OpenFile(QWidget* parent, const FileDialogRequest& request) {
  // Passed by address below: Qt reads it as the filter to preselect and writes the user's choice
  // back into it.
  QString chosenFilter = SelectedFilter(request);
  if (request.multiSelect) {
    const QStringList paths = QFileDialog::getOpenFileNames(parent, request.title, StartPath(request),
                                                            JoinFilters(request.filters), &chosenFilter);
    if (paths.isEmpty()) return {};
    return {true, paths.first(), FilterIndexOf(request.filters, chosenFilter), paths};
  }
  const QString path = QFileDialog::getOpenFileName(parent, request.title, StartPath(request),
                                                    JoinFilters(request.filters), &chosenFilter);
  if (path.isEmpty()) return {};
  // The paths list stays empty here; Files() then builds its list from the single path.
  return {true, path, FilterIndexOf(request.filters, chosenFilter)};
}

FileDialogResult QtUiService::SaveFile(QWidget* parent, const FileDialogRequest& request) {
  QString chosenFilter = SelectedFilter(request);
  QFileDialog::Options options;
  if (!request.confirmOverwrite) options |= QFileDialog::DontConfirmOverwrite;
  if (!request.defaultSuffix.isEmpty()) {
    // A default suffix needs the dialog object (the static form has none).
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOptions(options);
    dialog.setNameFilters(request.filters);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // The filter first: choosing a filter in a save dialog rewrites the extension of the name shown,
    // and the proposed name keeps its own.
    if (!chosenFilter.isEmpty()) dialog.selectNameFilter(chosenFilter);
    // An existing directory only sets the folder shown. Anything else is split, so "/data/a.jpg"
    // opens "/data" with "a.jpg" proposed.
    const QFileInfo start(StartPath(request));
    if (start.isDir()) {
      dialog.setDirectory(start.absoluteFilePath());
    } else {
      dialog.setDirectory(start.absolutePath());
      dialog.selectFile(start.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return {true, dialog.selectedFiles().first(),
            FilterIndexOf(request.filters, dialog.selectedNameFilter())};
  }
  const QString path = QFileDialog::getSaveFileName(parent, request.title, StartPath(request),
                                                    JoinFilters(request.filters), &chosenFilter, options);
  if (path.isEmpty()) return {};
  return {true, path, FilterIndexOf(request.filters, chosenFilter)};
}

QString QtUiService::SelectFolder(QWidget* parent, const QString& title, const QString& initialDir) {
  // Trailing slashes are chopped only while more than one character remains, so "/data/" becomes
  // "/data" but the root "/" survives. The empty string of a cancelled dialog passes through.
  QString dir = QFileDialog::getExistingDirectory(parent, title, initialDir);
  while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
  return dir;
}

// Tries up to three routes: a direct start for an executable file, the desktop's opener, and
// QDesktopServices when that opener is absent or does not start. The args reach only the first
// route.
bool QtUiService::ShellOpen(const QString& path, const QStringList& args, const QString& workDir) {
  const QFileInfo info(path);
  // A program is started directly with its arguments; any other file goes to its associated program.
  if (info.isFile() && info.isExecutable()) {
    return QProcess::startDetached(info.absoluteFilePath(), args, workDir);
  }
  const QUrl url = ShellOpenUrl(path);
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return QDesktopServices::openUrl(url);
  // The desktop's opener finds the program for the file, and fails when there is none: that comes
  // after the call, so it is watched and the user told. The watch goes once the opener ends.
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the application object, its Qt parent, owns it
  auto* run = new QProcess(QCoreApplication::instance());
  run->setProgram(opener);
  run->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
  // Error output joins standard output, so the readAll in the handler below picks up both.
  run->setProcessChannelMode(QProcess::MergedChannels);
  run->setStandardInputFile(QProcess::nullDevice());
  if (!workDir.isEmpty()) run->setWorkingDirectory(workDir);
  // The path is captured by value because the handler can run after ShellOpen has returned. Exit
  // code 0 ends silently; another code or a crash shows the failure text, with the opener's own
  // output on a new line.
  QObject::connect(run, &QProcess::finished, run, [run, path](int code, QProcess::ExitStatus status) {
    // Deletion is deferred because this runs inside a signal of the same object, whose output is
    // still read below.
    run->deleteLater();
    if (status == QProcess::NormalExit && code == 0) return;
    const QString said = QString::fromLocal8Bit(run->readAll()).trimmed();
    QString text = ShellOpenFailureText(path);
    if (!said.isEmpty()) text += QLatin1Char('\n') + said;
    ShowMessage(QApplication::activeWindow(), text);
  });
  run->start();
  // A process that fails to start never emits finished, so the handler above would not release it;
  // that has to happen here.
  if (!run->waitForStarted()) {
    run->deleteLater();
    return QDesktopServices::openUrl(url);
  }
  return true;
}

}  // namespace ui
