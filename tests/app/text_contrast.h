// The contrast of text as drawn on screen, measured on a grab of a widget (the WCAG ratio of relative
// luminances, 1 to 21).
#pragma once

#include <QAbstractItemView>
#include <QImage>
#include <QMap>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <vector>

namespace apptest {

inline double Luminance(QRgb c) {
  auto channel = [](int v) {
    const double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

inline double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text drawn in a rectangle of an image: the most common colour is the
// background, the pixel farthest from it is the text.
inline double TextContrast(const QImage& image, const QRect& rect) {
  QMap<QRgb, int> counts;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    if (it.value() > most) {
      most = it.value();
      background = it.key();
    }
  }
  double best = 1;
  for (auto it = counts.begin(); it != counts.end(); ++it)
    best = std::max(best, Contrast(it.key(), background));
  return best;
}

// The text contrast of each shown item of column 0 of a view, as drawn.
inline std::vector<double> ShownContrasts(QAbstractItemView* view) {
  const QImage image = view->grab().toImage();
  std::vector<double> out;
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    QRect r = view->visualRect(view->model()->index(row, 0)).intersected(view->viewport()->rect());
    if (r.isEmpty()) continue;
    r.translate(view->viewport()->pos());
    out.push_back(TextContrast(image, r.intersected(image.rect())));
  }
  return out;
}

}  // namespace apptest
