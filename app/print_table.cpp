/*
 * Prints an open data set, or failing that the sheet, as a ruled list. The print button opens a
 * window whose title becomes the heading; its OK button picks the source and the printer or PDF
 * file. Each source gives PrintList its column names and a function that feeds it rows one by one,
 * so all the page layout is in one place. Positions are in inches and become device dots only when
 * drawn. OKBtnClick must set printer_, and PrintList painter_ and the two resolutions, before the
 * drawing helpers can work.
 */
#include "app/print_table.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "app/app_windows.h"
#include "app/excel_out.h"
#include "app/help_win.h"
#include "app/tesselyn_m.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scope_exit.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"

namespace app {

TPrntTabl1* PrntTabl1 = nullptr;

namespace {

// The rule under the field names and under every record.
const QString& Rule() {
  static const QString rule = QString(172, QLatin1Char('-'));
  return rule;
}

// Longer values keep their first 50 characters and an ellipsis.
QString Shortened(const QString& text) {
  // A text of exactly 50 characters passes whole; one of 51 becomes 50 characters and the
  // ellipsis.
  if (text.size() <= 50) return text;
  return text.left(50) + QChar(0x2026);
}

bool IsBinaryPrintField(cds::TFieldType t) {
  return t == cds::ftBlob || t == cds::ftGraphic || t == cds::ftTypedBinary;
}

}  // namespace

// The dialog gets no Qt parent, so main_ does not delete it; TPrintBtnClick makes it delete itself
// on closing.
TPrntTabl1::TPrntTabl1(TTesselyn1* main) : QDialog(nullptr), main_(main) {
  auto* v = new QVBoxLayout(this);
  Label7 = new QLabel(QStringLiteral("Print Table by clicking OK."));
  QFont f = Label7->font();
  f.setPixelSize(19);
  Label7->setFont(f);
  Label7->setAlignment(Qt::AlignCenter);
  Label9 = new QLabel;
  Label9->setObjectName(QStringLiteral("Label9"));
  v->addWidget(Label7);
  v->addWidget(Label9);
  auto* pageRow = new QHBoxLayout;
  pageRow->addWidget(new QLabel(QStringLiteral("Print page:")));
  SpinBox1 = new QSpinBox;
  SpinBox1->setMinimum(1);
  SpinBox1->setValue(1);
  pageRow->addWidget(SpinBox1);
  pageRow->addStretch(1);
  v->addLayout(pageRow);
  auto* bar = new QHBoxLayout;
  bar->addStretch(1);
  OKBtn = new QPushButton(QStringLiteral("OK"));
  OKBtn->setToolTip(QStringLiteral("Print Photo"));
  CancelBtn = new QPushButton(QStringLiteral("Cancel"));
  CancelBtn->setToolTip(QStringLiteral("Close Photo Print Window"));
  HelpBtn = new QPushButton(QStringLiteral("Help"));
  HelpBtn->setToolTip(QStringLiteral("Help with Printing Photos"));
  for (QPushButton* b : {OKBtn, CancelBtn, HelpBtn}) bar->addWidget(b);
  v->addLayout(bar);
  connect(OKBtn, &QPushButton::clicked, this, ui::Guard([this] { OKBtnClick(); }));
  connect(CancelBtn, &QPushButton::clicked, this, ui::Guard([this] { CancelBtnClick(); }));
  connect(HelpBtn, &QPushButton::clicked, this, ui::Guard([this] { HelpBtnClick(); }));
}

// The label and font multiplier are read again at each show, before the window appears.
void TPrntTabl1::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TPrntTabl1::FormShow() {
  // A text that is not a number gives 0, and SetFontSize then falls back to its one-pixel minimum.
  MULTPLYFONT = main_->MULTPLYFONT.toInt();
  Label9->setText(main_->Label1->text());
}

void TPrntTabl1::CancelBtnClick() { close(); }

void TPrntTabl1::HelpBtnClick() {
  main_->FRMPRINT_FLG = true;
  if (HelpWin1) HelpWin1->show();
}

// The source is settled first, then the destination, and only then is anything printed, so both
// early returns leave existing files untouched. The page number starts again at 1 with each click.
void TPrntTabl1::OKBtnClick() {
  PageX = 8.3;
  PageY = 10.8;
  PAGENO = 1;
  // The open table or client data set is printed; with neither, the sheet View/Edit shows. With none of
  // them there is nothing to print, which is said before any file is asked for.
  const bool clientData = main_->ClientDataSet1 && main_->ClientDataSet1->Active();
  const bool table = main_->FDTable1 && main_->FDTable1->Active();
  // The sheet counts only when no data set is open. isVisibleTo ignores whether the main window
  // itself is showing.
  const bool sheet = !clientData && !table && main_->GridExl1 && main_->GridExl1->isVisibleTo(main_) &&
                     LastUsedGridRow(main_->GridExl1->GridData()) > 0;
  if (!clientData && !table && !sheet) {
    ui::ShowMessage(
        this, QStringLiteral("There is nothing to print: open a table or a workbook on View/Edit first."));
    return;
  }
  // A path already in OutputFileName wins over the printer and skips the file dialog.
  QString pdf = OutputFileName;
  if (pdf.isEmpty() && QPrinterInfo::defaultPrinter().isNull()) {
    // No printer: the list is printed into a PDF file the user names.
    ui::FileDialogRequest request;
    request.title = QStringLiteral("Print to PDF File");
    request.fileName = windowTitle() + QStringLiteral(".pdf");
    request.filters = {QStringLiteral("PDF Files (*.pdf)")};
    const ui::FileDialogResult chosen = ui::Ui().SaveFile(this, request);
    if (!chosen.accepted || chosen.path.isEmpty()) return;
    pdf = chosen.path;
  }
  QPrinter printer(QPrinter::HighResolution);
  // A PDF is printed into a temporary file beside the one named, which takes that file's place only
  // once the whole list is in it: an older file stays as it was until then, and whatever happens.
  std::optional<rtl::TAtomicFileWriter> file;
  if (!pdf.isEmpty()) {
    file.emplace(pdf.toStdString());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file->TemporaryPath()));
  }
  // printer_ points to a local object here and painter_ to one in PrintList, so the scope exit
  // clears both, also when printing throws.
  printer_ = &printer;
  const rtl::TScopeExit reset([this] {
    printer_ = nullptr;
    painter_ = nullptr;
  });
  if (clientData) PrintClientDataSet();
  if (table) PrintTable();
  if (sheet) PrintSheet();
  // Reached only if nothing threw. PrintList has ended its painter by then, so the PDF is finished
  // before it takes the target's place.
  if (file) file->Commit();
}

void TPrntTabl1::PrintClientDataSet() { PrintDataSet(*main_->ClientDataSet1); }

void TPrntTabl1::PrintTable() { PrintDataSet(*main_->FDTable1); }

void TPrntTabl1::PrintSheet() {
  // The sheet's columns are named by their headings; each of its rows down to the last one holding a
  // text is a line of the texts the grid shows. Hidden columns are left out, as on the screen.
  const sheetgrid::TSheetGridData& grid = main_->GridExl1->GridData();
  grid.FillAllRows();
  // Row 0 and column 0 are the grid's margin, so the scan starts at 1. Texts in C2 and A5 give
  // lastRow 5 and lastCol 3; blank rows in between are still printed.
  int lastRow = 0, lastCol = 0;
  for (int r = 1; r < grid.RowCount(); ++r)
    for (int c = 1; c < grid.TotalColCount(); ++c)
      if (grid.HasCell(c, r) && !grid.Cells(c, r).empty()) {
        lastRow = std::max(lastRow, r);
        lastCol = std::max(lastCol, c);
      }
  // cols and names grow together, which keeps each value under its heading. With B hidden and
  // lastCol 3, cols is 1, 3 and names is A, C.
  std::vector<int> cols;
  QStringList names;
  for (int c = 1; c <= lastCol; ++c) {
    if (grid.IsHiddenColumn(c)) continue;
    cols.push_back(c);
    names << sheetgrid::TSheetGrid::ColumnLetters(c);
  }
  PrintList(names, [&](const std::function<void(const QStringList&)>& line) {
    for (int r = 1; r <= lastRow; ++r) {
      QStringList texts;
      for (int c : cols) texts << QString::fromStdU16String(grid.Cells(c, r));
      line(texts);
    }
  });
}

// At 600 dots per inch, 0.30 becomes 180.
int TPrntTabl1::Px(double inchX) const { return static_cast<int>(std::lround(inchX * WkXRes)); }
int TPrntTabl1::Py(double inchY) const { return static_cast<int>(std::lround(inchY * WkYRes)); }

// Font sizes are printer dots at 300 per inch, whatever the printer's own resolution.
void TPrntTabl1::SetFontSize(int size) {
  QFont f = painter_->font();
  // Size 30 is a tenth of an inch: 60 pixels at 600 dots per inch. The minimum of 1 is needed
  // because QFont refuses a pixel size of zero.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(size * WkYRes / 300.0))));
  painter_->setFont(f);
}

void TPrntTabl1::PrintTextAt(int x, int y, const QString& text) {
  // The box is measured in the painter's current font, so the size must be set before the call. x
  // and y are the text's top left corner, not its baseline.
  const QFontMetrics m = painter_->fontMetrics();
  painter_->drawText(QRect(x, y, m.horizontalAdvance(text) + 1, m.height()), Qt::AlignLeft | Qt::AlignTop,
                     text);
}

// Leaves PAGENO ready for the next page, PRINT_Y at the list's start and the large title font
// selected, so the caller must set its own size again.
void TPrntTabl1::PrintPageHeader() {
  SetFontSize(MULTPLYFONT * 10);
  const QDateTime now = QDateTime::currentDateTime();
  PrintTextAt(Px(0.30), Py(0.20), QStringLiteral("Date"));
  PrintTextAt(Px(0.90), Py(0.20), QLocale().toString(now.date(), QLocale::ShortFormat));
  PrintTextAt(Px(0.30), Py(0.32), QStringLiteral("Time"));
  PrintTextAt(Px(0.90), Py(0.32), QLocale().toString(now.time(), QLocale::LongFormat));
  PrintTextAt(Px(7.01), Py(0.20), QStringLiteral("Page No"));
  PrintTextAt(Px(7.80), Py(0.20), QString::number(PAGENO));
  ++PAGENO;
  SetFontSize(MULTPLYFONT * 16);
  const QString title = printer_->docName();
  WkTxtWidth = painter_->fontMetrics().horizontalAdvance(title);
  WkTxtHeight = painter_->fontMetrics().height();
  // Centres the title: on a page 4980 dots wide, a title of 980 starts at 2000.
  PrintTextAt(static_cast<int>(std::lround((PageX * WkXRes - WkTxtWidth) / 2)), Py(0.45), title);
  PRINT_Y = 0.70;
}

void TPrntTabl1::PrintDataSet(cds::TDataSet& ds) {
  QStringList names;
  for (int i = 0; i < ds.FieldCount(); ++i) names << QString::fromStdU16String(ds.Fields(i).FieldName());
  PrintList(names, [&](const std::function<void(const QStringList&)>& line) {
    // ForEachViewRecord posts a pending edit, detaches the grid during the walk and returns to the
    // current record afterwards.
    main_->ForEachViewRecord(ds, [&] {
      QStringList texts;
      for (int i = 0; i < ds.FieldCount(); ++i) {
        const cds::TField& f = ds.Fields(i);
        QString text;
        if (!f.IsNull() && !IsBinaryPrintField(f.DataType())) {
          text = QString::fromStdU16String(f.AsString());
          // A memo is cut to its first line, since each value has a single line in the list.
          if (f.DataType() == cds::ftMemo || f.DataType() == cds::ftWideMemo)
            text = text.section(QLatin1Char('\n'), 0, 0);
        }
        // NULL and binary fields add an empty text, so later values keep their columns.
        texts << text;
      }
      line(texts);
    });
  });
}

void TPrntTabl1::PrintList(const QStringList& names,
                           const std::function<void(const std::function<void(const QStringList&)>&)>& rows) {
  // Starting at the page's foot makes the first row draw the header. Without rows no header is
  // drawn.
  double y = PageY;
  double step = 1.0;
  printer_->setDocName(windowTitle());
  QPainter painter;
  if (!painter.begin(printer_)) throw std::runtime_error("The printer cannot be started.");
  painter_ = &painter;
  // The printable width counts as 8.3 inches whatever the paper, so the layout scales with it.
  WkXRes = painter.device()->width() / PageX;
  WkYRes = painter.device()->height() / PageY;
  const double lineStep = 0.15;
  const double right = PageX - 0.65;
  bool firstPage = true;
  const qsizetype count = names.size();
  rows([&](const QStringList& texts) {
    // The limit is 10.2. With the names on one line, the first rule is at 0.91 and each one-line
    // row adds 0.21, so a page takes 45 rows.
    if (y > PageY - 0.6) {
      // QPainter::begin has already opened the first page; a new page here would leave it blank.
      if (!firstPage) printer_->newPage();
      firstPage = false;
      PrintPageHeader();
      SetFontSize(MULTPLYFONT * 11);
      y = PRINT_Y;
      double x = 0.30;
      y += lineStep;
      if (count < 6) step = 1.5;
      for (const QString& name : names) {
        // The step comes before the drawing: with step 1.0 names stand at 1.30 to 7.30, and the
        // eighth, at 8.30, passes the 7.65 margin and wraps to 0.40.
        x += step;
        // A column past the right margin starts a new line, so nothing is printed over another value.
        if (x > right) {
          x = 0.40;
          y += lineStep;
        }
        PrintTextAt(Px(x), Py(y), name);
      }
      y += 0.06;
      PrintTextAt(Px(0.30), Py(y), Rule());
    }
    double x = 0.30;
    y += lineStep;
    // Repeats the heading's steps and wraps exactly, so change both loops together. value(i) gives
    // an empty text when a row is short.
    for (qsizetype i = 0; i < count; ++i) {
      const QString text = Shortened(texts.value(i));
      x += step;
      if (x > right) {
        x = 0.40;
        y += lineStep;
      }
      // A value wider than its column is cut at the next column with an ellipsis.
      const int room = Px(step) - Px(0.05);
      PrintTextAt(Px(x), Py(y), painter.fontMetrics().elidedText(text, Qt::ElideRight, room));
    }
    y += 0.06;
    PrintTextAt(Px(0.30), Py(y), Rule());
  });
  painter.end();
}

void TTesselyn1::TPrintBtnClick() {
  // OKBtnClick looks for an open data set first, so this copy is not what it prints while one is
  // active.
  if (Grid1->isVisible() || Grid2->isVisible()) CopyTableToExcelGrid();
  QString title = Label1->text();
  // "Data/Sales" becomes "Sales", and the window "Sales Report", which is also the page heading
  // and the proposed PDF name.
  const qsizetype slash = title.lastIndexOf(QLatin1Char('/'));
  if (slash >= 0) title = title.mid(slash + 1);
  title = title.trimmed();
  auto* w = new TPrntTabl1(this);
  w->setAttribute(Qt::WA_DeleteOnClose);
  // A newer print window may have replaced this one in the global, so it is cleared only if it
  // still points here.
  connect(w, &QObject::destroyed, this, [w] {
    if (PrntTabl1 == w) PrntTabl1 = nullptr;
  });
  PrntTabl1 = w;
  w->setWindowTitle(title + QStringLiteral(" Report"));
  w->show();
}

}  // namespace app
