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

class TGSheet1 : public TCompanionWindow {
 public:
  explicit TGSheet1(TTesselyn1* main);
};

}  // namespace app

// The memo and picture window, the query window and the graphs window are companion windows too.
#include "app/db_memo.h"    // IWYU pragma: export
#include "app/graph_win.h"  // IWYU pragma: export
#include "app/query_win.h"  // IWYU pragma: export
