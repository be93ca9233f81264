// View/Edit output: its buttons, Create Text (comma-separated values quoted as RFC 4180 has them,
// every record, the header first), Create HTML and Create Excel (through the sheet grid), and the copy
// of the shown table into the sheet grid.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include "app/copy_convert.h"
#include "app/data_grid.h"
#include "app/excel_grid_panel.h"
#include "app/excel_out.h"
#include "app/tesselyn_m.h"
#include "grid_excel/grid_html.h"
#include "grid_excel/workbook_password.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scope_exit.h"
#include "platform/sheetgrid/sheet_grid.h"
#include "platform/ui/exception_box.h"
#include "platform/ui/ui_service.h"

namespace app {

namespace {

bool IsBinaryOutputField(cds::TFieldType t) {
  return t == cds::ftBlob || t == cds::ftGraphic || t == cds::ftTypedBinary;
}

// One value between double quotes, its own double quotes doubled.
QString Quoted(const QString& text) {
  return QStringLiteral("\"") + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
         QStringLiteral("\"");
}

// The text of a field as output shows it: NULL and binary data give an empty text.
QString OutputText(const cds::TField& f) {
  if (f.IsNull() || IsBinaryOutputField(f.DataType())) return QString();
  return QString::fromStdU16String(f.AsString());
}

// The data set shown on View/Edit: the table when its grid is shown, else the client data set.
cds::TDataSet* ShownDataSet(TTesselyn1& w) {
  if (w.FDTable1 && w.FDTable1->Active() && !w.Grid2->isVisible()) return w.FDTable1.get();
  if (w.ClientDataSet1 && w.ClientDataSet1->Active()) return w.ClientDataSet1.get();
  if (w.FDTable1 && w.FDTable1->Active()) return w.FDTable1.get();
  return nullptr;
}

}  // namespace

void TTesselyn1::ConnectViewOutputs() {
  connect(TQueryBtn, &QPushButton::clicked, this, ui::Guard([this] { TQueryBtnClick(); }));
  connect(TCrtTxTBtn, &QPushButton::clicked, this, ui::Guard([this] { TCrtTxTBtnClick(); }));
  connect(TCrtHTMLBtn, &QPushButton::clicked, this, ui::Guard([this] { TCrtHTMLBtnClick(); }));
  connect(TCrtExlBtn, &QPushButton::clicked, this, ui::Guard([this] { TCrtExlBtnClick(); }));
  connect(TPrintBtn, &QPushButton::clicked, this, ui::Guard([this] { TPrintBtnClick(); }));
  TPrintBtn->setToolTip(QStringLiteral("Print Database, Text or Spread Sheets"));
  TCrtHTMLBtn->setToolTip(QStringLiteral("Create HTML Page from Database or Spread Sheet"));
  TCrtExlBtn->setToolTip(QStringLiteral("Create Excel File"));
  TCrtTxTBtn->setToolTip(QStringLiteral("Create Text File from current Table"));
}

void TTesselyn1::ForEachViewRecord(cds::TDataSet& ds, const std::function<void()>& fn) {
  if (ds.State() == cds::dsEdit || ds.State() == cds::dsInsert) ds.Post();
  TDataSetModel* model = &ds == ClientDataSet1.get() ? BindSourceDB1
                         : &ds == FDTable1.get()     ? BindSourceDB2
                                                     : nullptr;
  TGridLink* link = &ds == ClientDataSet1.get() ? Grid2Link : &ds == FDTable1.get() ? Grid1Link : nullptr;
  if (link) link->CommitEditor();
  if (model) model->SetDataSet(nullptr);
  const int keep = ds.RecNo();
  const rtl::TScopeExit rebind([&ds, model, link, keep] {
    if (keep > 0 && ds.Active()) ds.SetRecNo(keep);
    if (model) model->SetDataSet(&ds);
    if (link) link->FollowDataSet();
  });
  for (ds.First(); !ds.Eof(); ds.Next()) fn();
}

void TTesselyn1::TCrtTxTBtnClick() {
  // Only a table or a client data set is written as text: with neither open (a workbook on View/Edit)
  // the user is told so before choosing a file for nothing.
  if (!ShownDataSet(*this)) {
    ui::ShowMessage(this, QStringLiteral("Open a table on View/Edit before creating a text file."));
    return;
  }
  ui::FileDialogRequest request;
  request.title = QStringLiteral("Create Text File");
  request.fileName = Label1->text() + QStringLiteral(".Txt");
  request.filters = {QStringLiteral("Text Files (*.Txt *.csv)")};
  const ui::FileDialogResult chosen = ui::Ui().SaveFile(this, request);
  if (!chosen.accepted || chosen.path.isEmpty()) return;
  QString file = chosen.path;
  if (FileExtension(file).isEmpty()) file += QStringLiteral(".Txt");
  WriteDelimitedText(file);
}

void TTesselyn1::WriteDelimitedText(const QString& fileName) {
  cds::TDataSet* ds = ShownDataSet(*this);
  if (!ds) {
    ui::ShowMessage(this, QStringLiteral("Open a table on View/Edit before creating a text file."));
    return;
  }
  QString out;
  QStringList values;
  for (const cds::TFieldDef& d : ds->FieldDefs()) values << Quoted(QString::fromStdU16String(d.Name));
  out += values.join(QLatin1Char(',')) + QStringLiteral("\r\n");
  ForEachViewRecord(*ds, [&] {
    values.clear();
    for (int i = 0; i < ds->FieldCount(); ++i) values << Quoted(OutputText(ds->Fields(i)));
    out += values.join(QLatin1Char(',')) + QStringLiteral("\r\n");
  });
  // Written beside the target and put in its place (a file's links and mode stay): a failure leaves an
  // existing file as it was.
  const QByteArray bytes = out.toUtf8();
  rtl::WriteFileAtomic(fileName.toStdString(), bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TTesselyn1::CopyTableToExcelGrid() {
  cds::TDataSet* ds = ShownDataSet(*this);
  sheetgrid::TSheetGridData& g = GridExl1->GridData();
  Grid1->hide();
  Grid2->hide();
  g.BeginUpdate();
  ResetGrid(g, 1, 1);
  ShowChartSheetNote(GridExl1, QString(), false);
  GridExl1TextCells.Clear();
  copySource_ = {};
  if (ds) {
    // The header row and every record, from the grid's first sheet row and column: nothing is lost to
    // the margin. Numbers go out as numbers (the export reads a number's text as its value); the
    // values of text fields and the field names are marked to go out as text.
    const int fields = ds->FieldCount();
    g.SetColumnCount(fields + 1);
    g.SetRowCount(ds->RecordCount() + 2);
    for (int i = 0; i < fields; ++i) {
      g.SetCells(i + 1, 1, ds->Fields(i).FieldName());
      GridExl1TextCells.Mark(i + 1, 1);
    }
    int row = 2;
    ForEachViewRecord(*ds, [&] {
      if (row >= g.RowCount()) g.SetRowCount(row + 1);
      for (int i = 0; i < fields; ++i) {
        const cds::TField& f = ds->Fields(i);
        if (f.IsNull() || IsBinaryOutputField(f.DataType())) continue;
        g.SetCells(i + 1, row, OutputText(f).toStdU16String());
        if (HoldsText(f)) GridExl1TextCells.Mark(i + 1, row);
      }
      ++row;
    });
    g.SetRowCount(row);
  }
  g.EndUpdate();
  GridExl1->show();
  Panel3->show();
  ReadExcelGridFeatures();
}

void TTesselyn1::TCrtHTMLBtnClick() {
  if (Grid1->isVisible() || Grid2->isVisible()) {
    CopyTableToExcelGrid();
    return;
  }
  ui::FileDialogRequest request;
  request.title = QStringLiteral("Create HTML Page");
  request.fileName = Label1->text();
  request.filters = {QStringLiteral("Html Files (*.htm *.html)")};
  const ui::FileDialogResult chosen = ui::Ui().SaveFile(this, request);
  if (!chosen.accepted || chosen.path.isEmpty()) return;
  QString file = chosen.path;
  if (FileExtension(file).isEmpty()) file += QStringLiteral(".Htm");
  // The page is written from the sheet grid's cells, its margin row and column left out.
  grid_excel::TSheetGridHTMLWriter writer(GridExl1->GridData());
  writer.IOOffsetCol = 1;
  writer.IOOffsetRow = 1;
  writer.HTMLExport.Summary = file.toStdU16String();
  writer.SaveToHTML(file.toStdU16String(), false, true);
  // What the page could not show as it should (a picture kept in a form browsers may not show).
  if (!writer.Report.empty()) {
    QStringList lines;
    for (const std::u16string& line : writer.Report) lines << QString::fromStdU16String(line);
    ui::ShowMessage(this, QStringLiteral("%1 was written.\n\n%2").arg(file, lines.join(QLatin1Char('\n'))));
  }
}

void TTesselyn1::TCrtExlBtnClick() {
  if (Grid1->isVisible() || Grid2->isVisible()) {
    CopyTableToExcelGrid();
    return;
  }
  SaveGridAsXls(QStringLiteral("Create Excel File"), QStringLiteral("Sheet1"));
}

bool TTesselyn1::SaveGridAsXls(const QString& title, const QString& sheet) {
  ui::FileDialogRequest request;
  request.title = title;
  request.fileName = ProposedExcelName(Label1->text(), ViewFile());
  request.filters = {QStringLiteral("Excel Files (*.xls)")};
  // The question about an existing file is asked below, about the name actually written.
  request.confirmOverwrite = false;
  const ui::FileDialogResult chosen = ui::Ui().SaveFile(this, request);
  if (!chosen.accepted || chosen.path.isEmpty()) return false;
  const QString file = ExcelTargetName(chosen.path);
  bool replaceFile = false;
  // The question about an existing encrypted workbook and its writing ask its password once.
  const grid_excel::TWorkbookPasswordMemo passwords;
  if (!ConfirmExcelTarget(this, file, sheet, replaceFile)) return false;
  ExportGridToXls(SheetGridExcelIO1, file, sheet, replaceFile, &GridExl1TextCells);
  TellFormulasKeptAsValues(this, SheetGridExcelIO1, file);
  return true;
}

}  // namespace app
