// The frame every companion window shares: a dialog of its own (no parent) with its caption and client
// size, which exists from start-up and reaches the main window.
#pragma once

#include <QDialog>
#include <QString>

namespace app {

class TTesselyn1;

// A companion window: caption, client size, and whether the border is fixed.
class TCompanionWindow : public QDialog {
 public:
  TCompanionWindow(TTesselyn1* main, const QString& caption, int width, int height, bool fixedBorder = false);
  TTesselyn1* Main() const { return main_; }

 private:
  TTesselyn1* main_;
};

}  // namespace app
