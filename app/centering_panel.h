// A panel that calls back when it is resized (the Options tab keeps its option panel centred in it).
#pragma once

#include <QWidget>
#include <cmath>
#include <functional>

namespace app {

class TCenteringPanel : public QWidget {
 public:
  explicit TCenteringPanel(QWidget* parent = nullptr) : QWidget(parent) {}
  std::function<void()> OnResize;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (OnResize) OnResize();
  }
};

// Rounds a half to the even neighbour, as the window layout arithmetic does.
inline int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace app
