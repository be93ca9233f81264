/*
 * Sets up the shared dialog frame without a Qt parent, so whoever creates a window must delete it.
 */
#include "app/companion_window.h"

namespace app {

TCompanionWindow::TCompanionWindow(TTesselyn1* main, const QString& caption, int width, int height,
                                   bool fixedBorder)
    : QDialog(nullptr), main_(main) {
  setWindowTitle(caption);
  if (fixedBorder) {
    setFixedSize(width, height);
  } else {
    resize(width, height);
  }
}

}  // namespace app
