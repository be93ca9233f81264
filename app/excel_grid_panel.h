// The "Set Excel Grid Features" panel beside a sheet grid: the grid's size, the scope (all cells, a
// column, a row or one cell), widths and heights, background and text colours, font name, size, bold
// and italic. Reading a grid fills the panel; applying the panel formats the grid. The View/Edit and
// Create/Edit tabs each have one; the controls carry the tab's names as object names (SPCOL2, RDCELL2,
// ...), the members here are the same for both.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace sheetgrid {
class TSheetGrid;
}

namespace app {

// A colour box with a picker: a click opens the colour dialog; SetColor sets it from code.
class TColorPanel : public QWidget {
 public:
  explicit TColorPanel(QWidget* parent = nullptr);
  QColor Color() const { return color_; }
  // Sets the colour and tells OnChange.
  void SetColor(const QColor& c);
  std::function<void()> OnChange;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QColor color_;
};

class TExcelGridPanel : public QWidget {
 public:
  // suffix: "1" for View/Edit, "2" for Create/Edit (the controls' object names end in it).
  TExcelGridPanel(const QString& suffix, QWidget* parent = nullptr);

  QLabel* TitleLabel;                      // Label20 / Label8
  QSpinBox* SpCol;                         // SPCOL1 / SPCOL2: number of columns
  QSpinBox* SpRow;                         // SPROW1 / SPROW2: number of rows
  QGroupBox* ScopeGroup;                   // GRPEXLSLCT1 / GRPEXLSLCT2
  QRadioButton* RdCol;                     // RDCOL1 / RDCOL2
  QRadioButton* RdRow;                     // RDROW1 / RDROW2
  QRadioButton* RdCell;                    // RDCELL1 / RDCELL2
  QRadioButton* RdAll;                     // RDALL1 / RDALL2
  QSpinBox* SpColSl;                       // SPCOLSL1 / SPCOLSL2: column-scope width
  QSpinBox* SpRowSl;                       // SPROWSL1 / SPROWSL2: column-scope height
  QSpinBox* SpClCl;                        // SPCLCL1 / SPCLCL2: cell-scope width
  QSpinBox* SpClRw;                        // SPCLRW1 / SPCLRW2: cell-scope height
  TColorPanel* ColorPanel;                 // ColorPanel1 / ColorPanel2
  QGroupBox* ColorGroup;                   // GRPFONTCLR1 / GRPFONTCLR2
  QRadioButton* RdBack;                    // RDBACK1 / RDBACK2 "Background Color"
  QRadioButton* RdText;                    // RDTEXT1 / RDTEXT2 "Text Color"
  QComboBox* CmbFont;                      // CMBGRDFNT1 / CMBGRDFNT2
  QSpinBox* SpFntHgt;                      // SPFNTHGT1 / SPFNTHGT2
  QCheckBox* ChkBold;                      // CHKFNTBOLD1 / CHKFNTBOLD2
  QCheckBox* ChkItalic;                    // CHKFNTITLC1 / CHKFNTITLC2
  QCheckBox *ChkUnderline, *ChkStrikeOut;  // hidden, no effect
  QPushButton* ApplyBtn;                   // ApplGrdExl1Btn / ExlGrdOKBtn
  QLabel* ColLabel;                        // Label21 / Label16: column of the last selected cell
  QLabel* RowLabel;                        // Label22 / Label17: row of the last selected cell

  // The colours Apply uses: held as the font colours of the two colour radio buttons.
  QColor BackgroundColor() const { return backColor_; }
  QColor TextColor() const { return textColor_; }

  // Fills the panel from a grid (its size, the focused row's sizes, colour and font of cell (1, 1)).
  void ReadFrom(const sheetgrid::TSheetGrid& grid);
  // Formats the grid as the panel says (the checked scope).
  void ApplyTo(sheetgrid::TSheetGrid& grid) const;
  // Records the selected cell in the two labels.
  void SelectCell(int col, int row);

  // The panel's picture (the one picture every picture cell of the grid shows) and the cells that
  // show it.
  std::vector<uint8_t> Picture;
  std::vector<std::pair<int, int>> PictureCells;

 private:
  // The colour panel changed: the colour goes to whichever colour radio button is checked.
  void ColorPanelChange();

  QColor backColor_;
  QColor textColor_ = Qt::black;
};

}  // namespace app
