// Program entry: creates the application and the main window, then runs the message loop.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Tesselyn1"));
  window.resize(1024, 700);
  window.show();
  return app.exec();
}
