// A toolbar layout that keeps every button at its natural size and wraps onto another row when the
// window is too narrow, instead of squeezing buttons into slivers.
#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

namespace app {

class TFlowLayout : public QLayout {
 public:
  explicit TFlowLayout(QWidget* parent = nullptr) : QLayout(parent) {}
  ~TFlowLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }

  // Items added after a stretch go to the right end of the row when everything fits on one row.
  void addStretch(int = 0) { stretchAt_ = static_cast<int>(items_.size()); }

  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
  }
  QLayoutItem* takeAt(int index) override {
    if (index < 0 || index >= items_.size()) return nullptr;
    if (stretchAt_ > index) --stretchAt_;
    return items_.takeAt(index);
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return Arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
  }
  QSize sizeHint() const override {
    // One row of everything.
    int w = 0, h = 0;
    for (QLayoutItem* item : items_) {
      if (item->isEmpty()) continue;
      const QSize s = item->sizeHint();
      w += s.width() + spacing();
      h = std::max(h, s.height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
  }
  QSize minimumSize() const override {
    QSize size;
    for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
  }

 private:
  // Lays the items out in rows within rect (when apply); returns the height used.
  int Arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const int gap = std::max(0, spacing());
    // Rows first: which items go on which row.
    QList<QList<QLayoutItem*>> rows(1);
    QList<int> rowHeights(1, 0);
    int x = 0;
    bool afterStretchSeen = false;
    for (int i = 0; i < items_.size(); ++i) {
      QLayoutItem* item = items_.at(i);
      if (item->isEmpty()) continue;
      const QSize s = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
      if (x > 0 && x + s.width() > area.width()) {
        rows.append(QList<QLayoutItem*>());
        rowHeights.append(0);
        x = 0;
      }
      rows.last().append(item);
      rowHeights.last() = std::max(rowHeights.last(), s.height());
      x += s.width() + gap;
      if (i >= stretchAt_) afterStretchSeen = true;
    }
    int y = area.top();
    for (int r = 0; r < rows.size(); ++r) {
      if (apply) {
        int left = area.left();
        // On a single row, the items after the stretch keep to the right end.
        int tailWidth = 0;
        if (rows.size() == 1 && afterStretchSeen && stretchAt_ >= 0) {
          for (int i = stretchAt_; i < items_.size(); ++i) {
            if (!items_.at(i)->isEmpty()) tailWidth += items_.at(i)->sizeHint().width() + gap;
          }
        }
        for (QLayoutItem* item : rows.at(r)) {
          const QSize s = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
          const int index = static_cast<int>(items_.indexOf(item));
          if (tailWidth > 0 && index == FirstVisibleFrom(stretchAt_))
            left = std::max(left, area.right() + 1 - tailWidth + gap);
          item->setGeometry(QRect(QPoint(left, y + (rowHeights.at(r) - s.height()) / 2), s));
          left += s.width() + gap;
        }
      }
      y += rowHeights.at(r) + (r + 1 < rows.size() ? gap : 0);
    }
    return y - area.top() + m.top() + m.bottom();
  }
  int FirstVisibleFrom(int index) const {
    for (int i = std::max(0, index); i < items_.size(); ++i)
      if (!items_.at(i)->isEmpty()) return i;
    return -1;
  }

  QList<QLayoutItem*> items_;
  int stretchAt_ = -1;
};

}  // namespace app
