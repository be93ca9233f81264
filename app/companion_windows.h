// Companion windows whose content is built with their own features; each exists from start-up with
// its caption and size.
#pragma once

#include <QDialog>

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

class TEMailSet1 : public TCompanionWindow {
 public:
  explicit TEMailSet1(TTesselyn1* main);
};

class TEMailAddr1 : public TCompanionWindow {
 public:
  explicit TEMailAddr1(TTesselyn1* main);
};

class TInqry1 : public TCompanionWindow {
 public:
  explicit TInqry1(TTesselyn1* main);
  QString INQFILSTRG;  // filter text left on OK
  QString INQORDSTRG;  // sort fields left on OK
};

class TGSheet1 : public TCompanionWindow {
 public:
  explicit TGSheet1(TTesselyn1* main);
};

class TGraphs1 : public TCompanionWindow {
 public:
  explicit TGraphs1(TTesselyn1* main);
};

}  // namespace app

// The memo and picture window is a companion window too.
#include "app/db_memo.h"  // IWYU pragma: export
