/*
 * Holds the program-wide dialog service and sends the convenience calls through it, so swapping
 * the service redirects them too. It also applies style sheets and decides whether a shell path is
 * an address or a file.
 */
#include "platform/ui/ui_service.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include "platform/ui/qt_ui_service.h"

namespace ui {

namespace {
std::unique_ptr<UiService>& Slot() {
  static std::unique_ptr<UiService> service;
  return service;
}
QString& CurrentStyle() {
  static QString current;
  return current;
}
}  // namespace

UiService& Ui() {
  auto& s = Slot();
  if (!s) s = std::make_unique<QtUiService>();
  return *s;
}

std::unique_ptr<UiService> SetUi(std::unique_ptr<UiService> service) {
  // Ownership of the old service passes to the caller, and references obtained earlier from Ui()
  // last only as long as it does. A null service leaves the slot empty, which makes the next Ui()
  // call build the Qt one.
  auto old = std::move(Slot());
  Slot() = std::move(service);
  return old;
}

void ShowMessage(QWidget* parent, const QString& text) {
  Ui().MessageBox(parent, MsgKind::Warning, QString(), text, static_cast<int>(MsgButton::Ok));
}

bool AskYesNo(QWidget* parent, const QString& text) {
  return Ui().MessageBox(parent, MsgKind::Warning, QString(), text, MsgButton::Yes | MsgButton::No) ==
         MsgButton::Yes;
}

MsgButton AskYesNoCancel(QWidget* parent, const QString& text) {
  return Ui().MessageBox(
      parent, MsgKind::Confirmation, QString(), text,
      static_cast<int>(MsgButton::Yes | MsgButton::No) | static_cast<int>(MsgButton::Cancel));
}

void SetStyleFromFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    throw EStyleError("Cannot open style file " + path.toStdString());
  }
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) throw EStyleError("Cannot read style file " + path.toStdString());
  // Both failure checks come before this point, so an error leaves the style sheet and the
  // remembered path alone. Without a QApplication only the path is recorded.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    app->setStyleSheet(QString::fromUtf8(bytes));
  }
  CurrentStyle() = path;
}

QString CurrentStyleFile() { return CurrentStyle(); }

QString ShellOpenFailureText(const QString& path) {
  return QStringLiteral("No program is set up to open %1.").arg(path);
}

QUrl ShellOpenUrl(const QString& path) {
  // The scheme alone is not enough: "http:" without a host is treated as a file name, as is
  // "notes.txt", which has no scheme.
  QUrl url(path, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() &&
      (((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) ||
       (scheme == QLatin1String("mailto") && !url.path().isEmpty())))
    return url;
  return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

}  // namespace ui
