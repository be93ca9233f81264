// The application object: an exception that escapes an event handler is shown in an error box and
// the program goes on, instead of ending the process.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <utility>

namespace ui {

// The message shown for an exception: its what() text, or a fixed text for unknown exceptions.
QString ExceptionMessage(const std::exception_ptr& error);
// Shows the error box for the exception (through the dialog service).
void ShowException(const std::exception_ptr& error);

// Wraps a handler so an exception it raises is shown in the error box right there, instead of
// unwinding through the toolkit's own frames: connect(button, &QPushButton::clicked, Guard([..]{..})).
template <class F>
auto Guard(F handler) {
  return [handler = std::move(handler)](auto&&...) {
    try {
      handler();
    } catch (...) {
      ShowException(std::current_exception());
    }
  };
}

class TessApplication : public QApplication {
 public:
  TessApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace ui
