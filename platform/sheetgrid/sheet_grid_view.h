// The sheet grid on screen: draws a TSheetGridData, laying out only the cells the viewport shows, so a
// sheet of a million cells scrolls as quickly as a small one. Fixed rows and columns stay in place
// while the rest scrolls; merged areas are drawn as one cell; comments are marked by a red corner;
// pictures are drawn in their cells. Double-click, F2 or typing edits a cell that is not read-only.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <functional>
#include <memory>
#include <vector>

#include "platform/sheetgrid/sheet_grid.h"

class QFontMetrics;
class QLineEdit;

namespace sheetgrid {

class TSheetGrid : public QAbstractScrollArea {
 public:
  explicit TSheetGrid(QWidget* parent = nullptr);
  ~TSheetGrid() override;

  // The grid's data (owned by the grid).
  TSheetGridData& GridData() { return *data_; }
  const TSheetGridData& GridData() const { return *data_; }

  // The cell under a viewport position; false outside every cell.
  bool CellAt(const QPoint& pos, int& col, int& row) const;
  // Where a cell is drawn in the viewport now (empty when it is scrolled out of sight).
  QRect CellRect(int col, int row) const;

  int Col() const { return col_; }
  int Row() const { return row_; }
  // Makes a cell the current one and scrolls it into view: the base cell of a merged area stands for
  // the whole area, and a hidden row or column gives way to the next one shown.
  void SetCurrent(int col, int row);
  void ScrollTo(int col, int row);
  // The current cell and the scrolled position, to be put back after the grid showed other data for a
  // while: RestoreView takes up the data as it is now, then goes back there.
  struct TViewPlace {
    int Col = 0, Row = 0, X = 0, Y = 0;
  };
  TViewPlace ViewPlace() const;
  void RestoreView(const TViewPlace& place);

  // Starts editing the current cell (nothing for a read-only cell); the editor's text is written
  // back by Enter or when the editor loses the focus, dropped by Escape.
  void EditCurrent(const QString& startText = QString(), bool replace = false);
  bool Editing() const { return editor_ != nullptr; }
  void CommitEdit();
  void CancelEdit();
  // Told after the user changed a cell's text (column, row).
  std::function<void(int, int)> OnCellEdited;

  // Opens or closes the group of outline node `index` (a click on its box does the same).
  void ToggleNode(int index);

  // When set, empty cells of row 0 show column letters and those of column 0 row numbers, as a
  // sheet's headings (the grid's row and column 0 being the margin), fixed or not.
  bool ShowHeadings = false;
  static QString ColumnLetters(int col);

  // How a cell's text is fitted into its width, as a spreadsheet draws it: a number in the General
  // format is rounded to the width, another number or a date that does not fit shows "#" marks, and
  // text runs on into empty neighbours (it is never cut here).
  enum class TTextFit : uint8_t { Text, GeneralNumber, Number };
  // A cell's kind as far as fitting goes: numbers and dates are the texts of right-aligned, unrotated,
  // unwrapped cells that read as numbers ("3.141592654", "1.5E-10": General) or begin like one
  // ("1,234.50", "2020-01-01", "(12)", "$5", "50%").
  static TTextFit FitKindOf(const QString& text, const TCellStyle& style);
  // The fit of the cell at (col, row) showing `text`: a cell read from a workbook as a number is a
  // number whatever its alignment or format (a long date never runs on or is cut: it shows "#" marks);
  // any other cell as FitKindOf says.
  TTextFit CellFitKind(int col, int row, const QString& text, const TCellStyle& style) const;
  // The text drawn for a cell whose text room is `width` pixels in font metrics `fm`.
  static QString FitCellText(const QString& text, TTextFit kind, int width, const QFontMetrics& fm);
  // The decimal separator of the numbers the grids show (the user's, set once at start; "." until
  // then): General numbers are read and rounded to their width with it.
  static void SetDecimalSeparator(QChar separator);
  static QChar DecimalSeparator();

  // Cells laid out by the last paint (a measure of the work a paint does).
  int LastLaidOutCells() const { return laidOut_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void DataChanged();
  void SyncWithData();
  // SyncWithData without asking for a paint.
  void SyncState();
  void UpdateScrollBars();
  // Text of the last column runs on right of the grid: the scrolled width takes the widest seen so
  // far (pixels past the last column) while the columns keep their total width.
  void NoteOverhang(int overhang);
  // Height of the fixed rows and width of the fixed columns, in pixels.
  int FixedHeight() const;
  int FixedWidth() const;
  // Content position (pixels from the grid's origin) of a viewport point, and back.
  int64_t ContentY(int viewportY) const;
  int64_t ContentX(int viewportX) const;
  int ViewY(int row) const;
  int ViewX(int col) const;
  // Text that runs on into empty neighbours is drawn after the cells it runs over.
  struct TSpill {
    QRect Rect;
    QString Text;
    QFont Font;
    QColor Color;
    int Flags;
  };
  void PaintCell(QPainter& p, int col, int row, const QRect& rect, std::vector<TSpill>* spills = nullptr);
  // The room a text that does not fit its cells (one cell or a merged area) may take: their rectangle
  // widened over the empty neighbours on the side its alignment runs to (`needed` pixels at most); a
  // right-aligned text takes on its right what its left lacks.
  QRect SpillRect(const TMergeArea& cells, const QRect& rect, TTextAlign align, int needed) const;
  // The nearest row (column) from `row` (`col`) on in the direction `step` (+1 or -1) that takes room
  // on screen, not before `first`; the other direction when there is none that way.
  int ShownRow(int row, int step, int first) const;
  int ShownCol(int col, int step, int first) const;
  // SetCurrent with the direction of the move; the keys (`keys`) stay out of the fixed rows and columns.
  void MoveCurrent(int col, int row, int colStep, int rowStep, bool keys = false);
  QImage PictureImage(const TCellPicture& pic);

  std::unique_ptr<TSheetGridData> data_;
  int col_ = 0, row_ = 0;
  QLineEdit* editor_ = nullptr;
  int editCol_ = -1, editRow_ = -1;
  int laidOut_ = 0;
  uint64_t seenVersion_ = 0;
  bool updatePending_ = false;
  QHash<quint64, QImage> pictureCache_;
  uint64_t pictureCacheVersion_ = 0;
  int overhang_ = 0;
  int64_t overhangWidth_ = -1;
};

}  // namespace sheetgrid
