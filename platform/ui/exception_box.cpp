#include "platform/ui/exception_box.h"

#include <QTimer>

#include "platform/rtl/abort.h"
#include "platform/ui/ui_service.h"

namespace ui {

QString ExceptionMessage(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? QStringLiteral("An unknown error occurred.") : text;
  } catch (...) {
  }
  return QStringLiteral("An unknown error occurred.");
}

void ShowException(const std::exception_ptr& error) {
  // A cancelled operation has nothing to report.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const rtl::EAbort&) {
    return;
  } catch (...) {
  }
  const QString text = ExceptionMessage(error);
  try {
    Ui().MessageBox(nullptr, MsgKind::Error, QString(), text, static_cast<int>(MsgButton::Ok));
  } catch (...) {
    // A failing error box must not take the program down with it.
  }
}

TessApplication::TessApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TessApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // Show the box after the failing handler has unwound, from the event loop itself.
    std::exception_ptr error = std::current_exception();
    QTimer::singleShot(0, this, [error] { ShowException(error); });
  }
  return false;
}

}  // namespace ui
