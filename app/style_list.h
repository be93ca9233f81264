// The window styles the user can choose on the Options tab: file names (kept in the Styles folder),
// the text colour that suits each style's backgrounds, and the toolbar font size.
#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>

class QWidget;

namespace app {

inline constexpr int kStyleCount = 36;
inline constexpr QRgb kNoStyleTextColor = 0xFFFFFFFF;  // no entry selected
inline constexpr int kLargeStyleFontSize = 17;
inline constexpr int kNormalStyleFontSize = 13;

struct StyleEntry {
  const char* fileName;
  QRgb textColor;  // ARGB
};

// The list in the order the Options tab shows it.
const StyleEntry& StyleAt(int index);
QStringList StyleFileNames();
// The text colour for a selected index; kNoStyleTextColor for -1 or an index outside the list.
QRgb StyleTextColor(int index);
// Gives a list or grid the text colour of the style at index: the style sheets leave the text of the
// program's lists and grids to the program (styles.cpp).
void SetStyleTextColor(QWidget* w, int index);
// 17 for the three large styles, 13 otherwise; the name is compared exactly after trimming blanks.
int StyleFontSize(const QString& entryText);

}  // namespace app
