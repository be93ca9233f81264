/*
 * Builds the formatting panel and moves settings between its controls and a sheet grid. ReadFrom
 * copies the grid's size, the focused column's width and row's height, the focused cell's fill and
 * the font of cell (1, 1) into the controls. ApplyTo goes the other way: it resizes the grid, then
 * styles the cells of the checked scope. The colours to apply live in backColor_ and textColor_,
 * apart from the colour box, and ColorPanelChange carries a new box colour into one of them.
 * SelectCell has to keep RowLabel current, because ApplyTo takes its row from there and its column
 * from the grid.
 */
#include "app/excel_grid_panel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/sheetgrid/sheet_grid.h"
#include "platform/sheetgrid/sheet_grid_view.h"

namespace app {

namespace {

// ReadFrom selects a font only on an exact match with one of these names, and ApplyTo writes the
// selected name into the cells as it stands here.
const char* const kFontNames[] = {"Arial",       "Arial Black",     "Botang",   "Book Antiqua",
                                  "Calibri",     "Comic Sans MS",   "Courier",  "Courier New",
                                  "Impact",      "Modern",          "MS Serif", "MS San Serif",
                                  "Papyrus",     "Times New Roman", "Script",   "Segove UI",
                                  "Small Fonts", "System",          "Tahoma",   "Verdana"};

// The range has to be set before the value: a new QSpinBox ends at 99, so a start value of 100
// would be cut to 99.
QSpinBox* MakeSpin(QWidget* parent, const QString& name, int max, int value) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(0, max);
  s->setValue(value);
  return s;
}

// Keeps the alpha byte in front: opaque sea green (2E, 8B, 57) becomes 0xFF2E8B57. ReadFrom turns
// such a value back with QColor::fromRgba.
sheetgrid::TUIColor ToArgb(const QColor& c) { return static_cast<sheetgrid::TUIColor>(c.rgba()); }

}  // namespace

// color_ stays an invalid QColor until the first SetColor; paintEvent shows that as white.
TColorPanel::TColorPanel(QWidget* parent) : QWidget(parent) {
  setFixedSize(150, 150);
  setCursor(Qt::PointingHandCursor);
}

// OnChange runs even if the colour is the same as before, so a caller that only wants to show a
// colour has to take the callback off first, as ReadFrom does.
void TColorPanel::SetColor(const QColor& c) {
  color_ = c;
  update();
  if (OnChange) OnChange();
}

void TColorPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), color_.isValid() ? color_ : QColor(Qt::white));
  p.setPen(palette().color(QPalette::WindowText));
  // A one-pixel pen draws the right and bottom edges just outside the rectangle, so it is made one
  // pixel smaller to keep the whole frame within the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TColorPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A cancelled dialog returns an invalid colour; the box then keeps its colour and OnChange does
  // not run.
  const QColor c = QColorDialog::getColor(color_, this, QString(), QColorDialog::ShowAlphaChannel);
  if (c.isValid()) SetColor(c);
}

// Only the suffix "1" gives the View/Edit names and start colour; any other suffix gives those of
// Create/Edit. The controls have this panel or one of its group boxes as parent, so Qt deletes
// them with it.
TExcelGridPanel::TExcelGridPanel(const QString& suffix, QWidget* parent) : QWidget(parent) {
  const bool view = suffix == QLatin1String("1");
  auto name = [&](const char* base) { return QLatin1String(base) + suffix; };
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(6, 6, 6, 6);
  TitleLabel = new QLabel(QStringLiteral("Set Excel Grid Features"), this);
  TitleLabel->setObjectName(view ? QStringLiteral("Label20") : QStringLiteral("Label8"));
  v->addWidget(TitleLabel);

  auto* sizes = new QGridLayout;
  SpCol = MakeSpin(this, name("SPCOL"), 1000, 8);
  // MakeSpin starts the range at 0; the minimum of 1 keeps ApplyTo from asking for a grid without
  // columns. SpRow gets the same for rows.
  SpCol->setMinimum(1);
  SpRow = MakeSpin(this, name("SPROW"), 1000, 20);
  SpRow->setMinimum(1);
  sizes->addWidget(new QLabel(QStringLiteral("Number of Columns:"), this), 0, 0);
  sizes->addWidget(SpCol, 0, 1);
  sizes->addWidget(new QLabel(QStringLiteral("Number of Row:"), this), 1, 0);
  sizes->addWidget(SpRow, 1, 1);
  v->addLayout(sizes);

  ScopeGroup = new QGroupBox(QStringLiteral(" Select Column, Row or Cell "), this);
  ScopeGroup->setObjectName(name("GRPEXLSLCT"));
  auto* sg = new QGridLayout(ScopeGroup);
  // Radio buttons exclude each other within one parent, so the scope buttons belong to ScopeGroup
  // and the colour buttons to ColorGroup: choosing a colour target leaves the scope as it is.
  RdCol = new QRadioButton(QStringLiteral("Column"), ScopeGroup);
  RdCol->setObjectName(name("RDCOL"));
  RdRow = new QRadioButton(QStringLiteral("Row"), ScopeGroup);
  RdRow->setObjectName(name("RDROW"));
  RdCell = new QRadioButton(QStringLiteral("Cell"), ScopeGroup);
  RdCell->setObjectName(name("RDCELL"));
  RdAll = new QRadioButton(QStringLiteral("All"), ScopeGroup);
  RdAll->setObjectName(name("RDALL"));
  RdAll->setChecked(true);
  SpColSl = MakeSpin(ScopeGroup, name("SPCOLSL"), 500, 100);
  SpRowSl = MakeSpin(ScopeGroup, name("SPROWSL"), 500, 25);
  SpClCl = MakeSpin(ScopeGroup, name("SPCLCL"), 500, 100);
  SpClRw = MakeSpin(ScopeGroup, name("SPCLRW"), 500, 25);
  sg->addWidget(RdCol, 0, 0);
  sg->addWidget(SpColSl, 0, 1);
  sg->addWidget(RdRow, 1, 0);
  sg->addWidget(SpRowSl, 1, 1);
  sg->addWidget(RdCell, 2, 0);
  sg->addWidget(SpClCl, 2, 1);
  sg->addWidget(SpClRw, 2, 2);
  sg->addWidget(RdAll, 3, 0);
  v->addWidget(ScopeGroup);

  auto* colours = new QHBoxLayout;
  ColorPanel = new TColorPanel(this);
  ColorPanel->setObjectName(name("ColorPanel"));
  ColorGroup = new QGroupBox(QStringLiteral(" Color "), this);
  ColorGroup->setObjectName(name("GRPFONTCLR"));
  auto* cg = new QVBoxLayout(ColorGroup);
  RdBack = new QRadioButton(QStringLiteral("Background Color"), ColorGroup);
  RdBack->setObjectName(name("RDBACK"));
  RdBack->setChecked(true);
  RdText = new QRadioButton(QStringLiteral("Text Color"), ColorGroup);
  RdText->setObjectName(name("RDTEXT"));
  cg->addWidget(RdBack);
  cg->addWidget(RdText);
  cg->addWidget(new QLabel(QStringLiteral("Set Opacity to Max ->"), ColorGroup));
  colours->addWidget(ColorGroup);
  colours->addWidget(ColorPanel);
  v->addLayout(colours);

  CmbFont = new QComboBox(this);
  CmbFont->setObjectName(name("CMBGRDFNT"));
  for (const char* f : kFontNames) CmbFont->addItem(QLatin1String(f));
  CmbFont->setCurrentIndex(0);
  SpFntHgt = MakeSpin(this, name("SPFNTHGT"), 400, 25);
  SpFntHgt->setMinimum(1);
  auto* font = new QHBoxLayout;
  font->addWidget(CmbFont, 1);
  font->addWidget(SpFntHgt);
  v->addLayout(font);

  auto* styles = new QGridLayout;
  ChkBold = new QCheckBox(QStringLiteral("Text Bold"), this);
  ChkBold->setObjectName(name("CHKFNTBOLD"));
  ChkItalic = new QCheckBox(QStringLiteral("Text Italic"), this);
  ChkItalic->setObjectName(name("CHKFNTITLC"));
  ChkUnderline = new QCheckBox(QStringLiteral("Text Underline"), this);
  ChkStrikeOut = new QCheckBox(QStringLiteral("Text Strikout"), this);
  ChkUnderline->hide();
  ChkStrikeOut->hide();
  styles->addWidget(ChkBold, 0, 0);
  styles->addWidget(ChkItalic, 0, 1);
  v->addLayout(styles);

  auto* bottom = new QHBoxLayout;
  ApplyBtn = new QPushButton(QStringLiteral("Apply"), this);
  ApplyBtn->setObjectName(view ? QStringLiteral("ApplGrdExl1Btn") : QStringLiteral("ExlGrdOKBtn"));
  ColLabel = new QLabel(QStringLiteral("1"), this);
  ColLabel->setObjectName(view ? QStringLiteral("Label21") : QStringLiteral("Label16"));
  RowLabel = new QLabel(QStringLiteral("1"), this);
  RowLabel->setObjectName(view ? QStringLiteral("Label22") : QStringLiteral("Label17"));
  bottom->addWidget(ApplyBtn);
  bottom->addStretch(1);
  bottom->addWidget(ColLabel);
  bottom->addWidget(RowLabel);
  v->addLayout(bottom);
  v->addStretch(1);

  // The colour box starts sea green on View/Edit and white on Create/Edit; the background colour to
  // apply starts as the box's colour, the text colour black.
  const QColor start = view ? QColor(0x2E, 0x8B, 0x57) : QColor(Qt::white);
  // The colour is set before OnChange is attached, so ColorPanelChange does not run here and
  // backColor_ has to be set by hand.
  ColorPanel->SetColor(start);
  backColor_ = start;
  ColorPanel->OnChange = [this] { ColorPanelChange(); };
}

// Stores the box's colour for the checked target and also paints that radio button's caption with
// it, so both chosen colours can be seen although there is one box.
void TExcelGridPanel::ColorPanelChange() {
  QRadioButton* target = RdText->isChecked() ? RdText : RdBack;
  QPalette p = target->palette();
  p.setColor(QPalette::WindowText, ColorPanel->Color());
  target->setPalette(p);
  (target == RdText ? textColor_ : backColor_) = ColorPanel->Color();
}

void TExcelGridPanel::ReadFrom(const sheetgrid::TSheetGrid& grid) {
  const sheetgrid::TSheetGridData& d = grid.GridData();
  // A grid larger than the boxes' usual maximum raises it: an Apply must never cut the grid short.
  SpCol->setMaximum(std::max(SpCol->maximum(), d.TotalColCount()));
  SpRow->setMaximum(std::max(SpRow->maximum(), d.RowCount()));
  // setValue cuts to the maximum, so the maximum has to be raised first: 1200 rows would otherwise
  // show as 1000, and the next Apply would drop 200 rows.
  SpCol->setValue(d.TotalColCount());
  SpRow->setValue(d.RowCount());
  // The widths are the focused column's and the heights the focused row's.
  const int col = grid.Col(), row = grid.Row();
  // A focus outside the grid leaves the size boxes at their former values.
  if (col >= 0 && col < d.TotalColCount()) {
    SpColSl->setValue(d.ColWidths(col));
    SpClCl->setValue(d.ColWidths(col));
  }
  if (row >= 0 && row < d.RowCount()) {
    SpRowSl->setValue(d.RowHeights(row));
    SpClRw->setValue(d.RowHeights(row));
  }
  // The colour box shows the focused cell's fill; reading it chooses no colour to apply.
  if (col >= 0 && col < d.TotalColCount() && row >= 0 && row < d.RowCount()) {
    const sheetgrid::TUIColor fill = d.Colors(col, row);
    // The callback is taken out around SetColor, which would otherwise run ColorPanelChange and
    // replace the colour the user chose with the cell's fill.
    auto change = std::move(ColorPanel->OnChange);
    ColorPanel->SetColor(fill == sheetgrid::kNoColor ? QColor(Qt::white) : QColor::fromRgba(fill));
    ColorPanel->OnChange = std::move(change);
  }
  // Cell (1, 1) exists only from two columns and two rows on. A font missing from the list leaves
  // the selection as it was, and a fractional size loses its fraction: 10.5 shows as 10.
  if (d.TotalColCount() > 1 && d.RowCount() > 1) {
    const int i = CmbFont->findText(QString::fromStdU16String(d.FontNames(1, 1)), Qt::MatchExactly);
    if (i >= 0) CmbFont->setCurrentIndex(i);
    const double size = d.FontSizes(1, 1);
    if (size > 0) SpFntHgt->setValue(static_cast<int>(size));
  }
}

// Resizes first, so that new cells are formatted too and the bounds check in format works with the
// new size.
void TExcelGridPanel::ApplyTo(sheetgrid::TSheetGrid& grid) const {
  sheetgrid::TSheetGridData& d = grid.GridData();
  d.BeginUpdate();
  d.SetColumnCount(SpCol->value());
  d.SetRowCount(SpRow->value());
  const int r = RowLabel->text().trimmed().toInt();
  const int c = grid.Col();
  uint8_t style = 0;
  if (ChkBold->isChecked()) style |= sheetgrid::fsBold;
  if (ChkItalic->isChecked()) style |= sheetgrid::fsItalic;
  const std::u16string fontName = CmbFont->currentText().toStdU16String();
  const double fontSize = SpFntHgt->value();
  const sheetgrid::TUIColor back = ToArgb(backColor_), text = ToArgb(textColor_);
  auto format = [&](int col, int row, int w, int h) {
    // The recorded row can lie beyond a grid that has just shrunk: with row 30 selected and 20
    // rows left, nothing is formatted.
    if (col < 0 || row < 0 || col >= d.TotalColCount() || row >= d.RowCount()) return;
    // Column 0 goes to width 0 before the formatted column gets its own. With All on three
    // columns, column 0 first receives w and is back at 0 once column 1 is formatted.
    d.SetColWidths(0, 0);
    // Starts from the cell's present style and replaces five fields, so the other fields of the
    // style survive.
    sheetgrid::TCellStyle s = d.Style(col, row);
    s.Color = back;
    s.FontName = fontName;
    s.FontColor = text;
    s.FontSize = fontSize;
    s.FontStyle = style;
    d.SetStyle(col, row, s);
    // A width belongs to the whole column and a height to the whole row, so formatting one cell
    // also resizes its neighbours there.
    d.SetColWidths(col, w);
    d.SetRowHeights(row, h);
  };
  // All takes its sizes from the Cell boxes; Column and Row both take theirs from the Column and
  // Row boxes.
  if (RdAll->isChecked()) {
    for (int col = 0; col < d.TotalColCount(); ++col) {
      for (int row = 0; row < d.RowCount(); ++row) {
        d.SetRowHeights(0, 0);
        format(col, row, SpClCl->value(), SpClRw->value());
      }
    }
  } else if (RdCol->isChecked()) {
    for (int row = 0; row < d.RowCount(); ++row) format(c, row, SpColSl->value(), SpRowSl->value());
  } else if (RdRow->isChecked()) {
    for (int col = 0; col < d.TotalColCount(); ++col) format(col, r, SpColSl->value(), SpRowSl->value());
  } else if (RdCell->isChecked()) {
    format(c, r, SpClCl->value(), SpClRw->value());
  }
  d.EndUpdate();
}

// The labels are the store, not just a display: ApplyTo parses the row back from RowLabel, and
// PutPictureInCell parses both.
void TExcelGridPanel::SelectCell(int col, int row) {
  ColLabel->setText(QString::number(col));
  RowLabel->setText(QString::number(row));
}

}  // namespace app
