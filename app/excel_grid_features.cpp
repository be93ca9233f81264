// The "Set Excel Grid Features" panels of the two sheet grids: Panel3 beside View/Edit's GridExl1 and
// Panel2 beside Create/Edit's GridExl2. Both are TExcelGridPanel; the handlers here read a grid into
// its panel, apply the panel under the formatting style, record the selected cell and put a picture
// into it.
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

#include "app/data_grid.h"
#include "app/excel_grid_panel.h"
#include "app/tesselyn_m.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"

namespace app {

namespace {

// Calls back on GridExl1's clicks and keys (the selected cell) and double-clicks (a picture).
class ViewSheetGridEvents : public QObject {
 public:
  ViewSheetGridEvents(TTesselyn1* main, sheetgrid::TSheetGrid* grid)
      : QObject(grid), main_(main), grid_(grid) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only clicks and keys concern the panel; the main window is not touched for other events (some
    // arrive while the windows are being taken down).
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease &&
        type != QEvent::KeyRelease)
      return QObject::eventFilter(watched, event);
    try {
      if (watched == grid_->viewport()) {
        if (type == QEvent::MouseButtonDblClick) {
          // The double-clicked cell becomes the selected one (the grid's own editing is not started).
          int col = 0, row = 0;
          if (grid_->CellAt(static_cast<QMouseEvent*>(event)->position().toPoint(), col, row))
            grid_->SetCurrent(col, row);
          main_->GridExl1SelectCell(grid_->Col(), grid_->Row());
          main_->GridExl1DblClick();
          return true;
        }
        if (type == QEvent::MouseButtonRelease) main_->GridExl1SelectCell(grid_->Col(), grid_->Row());
      } else if (watched == grid_ && type == QEvent::KeyRelease) {
        main_->GridExl1SelectCell(grid_->Col(), grid_->Row());
      }
    } catch (...) {
      ui::ShowException(std::current_exception());
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TTesselyn1* main_;
  sheetgrid::TSheetGrid* grid_;
};

}  // namespace

void TTesselyn1::ConnectViewSheetGrid() {
  connect(Panel3->ApplyBtn, &QPushButton::clicked, this, ui::Guard([this] { TApplyGrdExl1BtnClick(); }));
  auto* events = new ViewSheetGridEvents(this, GridExl1);
  GridExl1->viewport()->installEventFilter(events);
  GridExl1->installEventFilter(events);
}

// ---- View/Edit ----

void TTesselyn1::ReadExcelGridFeatures() {
  Panel3->ReadFrom(*GridExl1);
  // The selected cell is the grid's own, not one of the sheet shown before.
  Panel3->SelectCell(GridExl1->Col(), GridExl1->Row());
  BindNavigator1->hide();
}

void TTesselyn1::TApplyGrdExl1BtnClick() {
  if (ListBox7->currentRow() < 0 && ListBox7->count() > 1) ListBox7->setCurrentRow(1);
  // View/Edit formats under the "Air" style, which stays the style name afterwards; the chosen style
  // comes back once the grid is formatted.
  STYLE_NAME = QStringLiteral("Air.Style");
  ApplyStyleFileIfExists(STYLE_NAME);
  Panel3->ApplyTo(*GridExl1);
  if (QListWidgetItem* item = ListBox7->currentItem()) ApplyStyleFileIfExists(item->text());
}

void TTesselyn1::GridExl1SelectCell(int ACol, int ARow) { Panel3->SelectCell(ACol, ARow); }

void TTesselyn1::GridExl1DblClick() { PutPictureInCell(*Panel3, *GridExl1); }

// ---- Create/Edit ----

void TTesselyn1::ReadExcelGridFeatures2() {
  Panel2->ReadFrom(*GridExl2);
  Panel2->SelectCell(GridExl2->Col(), GridExl2->Row());
}

void TTesselyn1::ExlGrdOKBtnClick() {
  if (ListBox7->currentRow() < 0 && ListBox7->count() > 1) ListBox7->setCurrentRow(1);
  // The formatting runs under the style STYLE_NAME names; the chosen style comes back afterwards.
  if (!STYLE_NAME.isEmpty()) ApplyStyleFileIfExists(STYLE_NAME);
  const int cols = GridExl2->GridData().TotalColCount(), rows = GridExl2->GridData().RowCount();
  Panel2->ApplyTo(*GridExl2);
  // A smaller grid has lost cells: the formulas' kept results may no longer hold.
  if (GridExl2->GridData().TotalColCount() < cols || GridExl2->GridData().RowCount() < rows)
    GridExl2TextCells.DropFormulaResults();
  if (QListWidgetItem* item = ListBox7->currentItem()) ApplyStyleFileIfExists(item->text());
}

void TTesselyn1::GridExl2SelectCell(int ACol, int ARow) { Panel2->SelectCell(ACol, ARow); }

void TTesselyn1::GridExl2DblClick() { PutPictureInCell(*Panel2, *GridExl2); }

// ---- Pictures ----

void TTesselyn1::PutPictureInCell(TExcelGridPanel& panel, sheetgrid::TSheetGrid& grid) {
  ui::FileDialogRequest request;
  request.filters = {
      QStringLiteral("All Picture Files (*.JPG *.JPE *.JPEG *.J2K *.JP2 *.TIFF *.TIF *.BMP *.ICO "
                     "*.ICNS *.PNG *.PSD *.WMF *.GIF *.TGA)")};
  const ui::FileDialogResult chosen = ui::Ui().OpenFile(this, request);
  if (!chosen.accepted || chosen.path.isEmpty()) return;
  QFile f(chosen.path);
  if (!f.open(QIODevice::ReadOnly)) {
    ui::ShowMessage(this,
                    QStringLiteral("The picture %1 cannot be read: %2").arg(chosen.path, f.errorString()));
    return;
  }
  const QByteArray bytes = f.readAll();
  panel.Picture.assign(bytes.begin(), bytes.end());
  const int col = panel.ColLabel->text().toInt(), row = panel.RowLabel->text().toInt();
  sheetgrid::TSheetGridData& g = grid.GridData();
  if (col < 0 || row < 0 || col >= g.TotalColCount() || row >= g.RowCount()) return;
  const std::pair<int, int> cell{col, row};
  if (std::find(panel.PictureCells.begin(), panel.PictureCells.end(), cell) == panel.PictureCells.end())
    panel.PictureCells.push_back(cell);
  // Every cell that shows the panel's picture shows the one loaded last.
  g.BeginUpdate();
  for (const auto& [c, r] : panel.PictureCells) {
    if (c < g.TotalColCount() && r < g.RowCount()) g.CreateBitmap(c, r, panel.Picture);
  }
  g.EndUpdate();
}

}  // namespace app
