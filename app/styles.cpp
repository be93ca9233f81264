// Window styles: applying a style from the list, and the text colours and font sizes that suit it.
#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>

#include "app/copy_convert_tab.h"
#include "app/create_edit_tab.h"
#include "app/style_list.h"
#include "app/tesselyn_m.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "platform/ui/ui_service.h"

namespace app {

namespace {

void SetTextColor(QWidget* w, const QColor& c) {
  // The style sheet polishes a widget the first time it is shown, and gives it back the palette it had
  // when the style sheet last looked at it: polished now, the colour set here is the one it keeps.
  w->ensurePolished();
  QPalette p = w->palette();
  p.setColor(QPalette::Text, c);
  p.setColor(QPalette::WindowText, c);
  w->setPalette(p);
}

void SizeGrid(QTableView* g) {
  g->verticalHeader()->setDefaultSectionSize(30);
  g->horizontalHeader()->setDefaultSectionSize(100);
  for (int c = 0; c < g->horizontalHeader()->count(); ++c) g->setColumnWidth(c, 100);
  for (int r = 0; r < g->verticalHeader()->count(); ++r) g->setRowHeight(r, 30);
}

// The text colour a style's controls take. A style's colour suits the backgrounds of its style sheet:
// while no style sheet is in use (the Styles folder the program started in lacks the file), the default
// look keeps its own text colour, so that a light style colour never draws text on a light background.
QColor ShownStyleTextColor(int index) {
  if (qApp->styleSheet().isEmpty()) return QApplication::palette().color(QPalette::Text);
  return QColor::fromRgba(StyleTextColor(index));
}

}  // namespace

void SetStyleTextColor(QWidget* w, int index) { SetTextColor(w, ShownStyleTextColor(index)); }

void TTesselyn1::ListBox7ItemClick() {
  const QListWidgetItem* item = ListBox7->currentItem();
  if (!item) return;
  // A missing file is reported (the error reaches the error box) and the look stays as it was.
  ui::SetStyleFromFile(STYLE_PATH + item->text());
  ApplyStyleColors();
}

void TTesselyn1::ApplyStyleColors() {
  const int index = ListBox7->currentRow();
  const QColor c = ShownStyleTextColor(index);
  if (index >= 16) {
    // Every cell of the sheet grids takes the colour; columns are 100 wide and rows 30 high. A sheet
    // shown as read stays so: the colours are no change of the user's to ask about.
    const bool sheetUnchanged = sheetShown_ && !SheetChanged();
    const bool designUnchanged = designShown_ && !DesignSheetChanged();
    for (sheetgrid::TSheetGrid* g : {GridExl1, GridExl2}) {
      sheetgrid::TSheetGridData& d = g->GridData();
      d.BeginUpdate();
      for (int col = 0; col < d.TotalColCount(); ++col) {
        for (int row = 0; row < d.RowCount(); ++row) d.SetFontColors(col, row, c.rgba());
        d.SetColWidths(col, 100);
      }
      for (int row = 0; row < d.RowCount(); ++row) d.SetRowHeights(row, 30);
      d.EndUpdate();
      SetTextColor(g, c);
    }
    if (sheetUnchanged) MarkSheetUnchanged();
    if (designUnchanged) MarkDesignUnchanged();
  }
  for (QWidget* g : {static_cast<QWidget*>(Grid1), static_cast<QWidget*>(Grid2), static_cast<QWidget*>(Grid3),
                     static_cast<QWidget*>(Grid4), static_cast<QWidget*>(CreateEdit().StringGrid2)}) {
    SetTextColor(g, c);
  }
  const char* headers[3] = {"Date", "From EMail", "Subject"};
  if (StringGrid4->rowCount() < 1) StringGrid4->setRowCount(1);
  for (int col = 0; col < 3 && col < StringGrid4->columnCount(); ++col) {
    if (!StringGrid4->item(0, col)) StringGrid4->setItem(0, col, new QTableWidgetItem);
    StringGrid4->item(0, col)->setText(QLatin1String(headers[col]));
  }
  for (int row = 0; row < StringGrid4->rowCount(); ++row) {
    for (int col = 0; col < StringGrid4->columnCount(); ++col) {
      if (QTableWidgetItem* it = StringGrid4->item(row, col)) it->setForeground(c);
    }
    StringGrid4->setRowHeight(row, 30);
  }
  SetTextColor(StringGrid4, c);
  for (QTableView* g : {Grid1, Grid2, Grid3, Grid4}) SizeGrid(g);
  for (QListWidget* l :
       {CopyConvert().ListBox1, CopyConvert().ListBox2, CopyConvert().ListBox3, ListBox4, ListBox7})
    SetTextColor(l, c);
  ColorTreeItems(c.rgba());
  SetStyleFontSizes();
}

void TTesselyn1::SetStyleFontSizes() {
  const QListWidgetItem* item = ListBox7->currentItem();
  const int size = item ? StyleFontSize(item->text()) : kNormalStyleFontSize;
  for (QWidget* w : StyleSizedControls()) {
    QFont f = w->font();
    f.setPixelSize(size);
    w->setFont(f);
  }
}

void TTesselyn1::ColorTreeItems(quint32 color) {
  const QColor c = QColor::fromRgba(color);
  CopyConvert().TreeView1->expandAll();
  for (int i = 0; i < CopyConvert().TreeView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = CopyConvert().TreeView1->topLevelItem(i);
    top->setForeground(0, c);
    for (int j = 0; j < top->childCount(); ++j) top->child(j)->setForeground(0, c);
  }
  SetTextColor(CopyConvert().TreeView1, c);
}

bool TTesselyn1::ApplyStyleFileIfExists(const QString& fileName) {
  const QString path = STYLE_PATH + fileName;
  if (!QFileInfo(path).isFile()) return false;
  try {
    ui::SetStyleFromFile(path);
  } catch (const ui::EStyleError&) {
    return false;
  }
  return true;
}

}  // namespace app
