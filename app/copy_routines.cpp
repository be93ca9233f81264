// Copy / Convert: the Copy button and the copy routines for each pair of side kinds (client data set,
// database table, Excel sheet), with the count shown in the status bar while the copy runs.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "app/copy_convert.h"
#include "app/copy_convert_tab.h"
#include "app/excel_out.h"
#include "app/tesselyn_m.h"
#include "grid_excel/cell_values.h"
#include "grid_excel/grid_export.h"
#include "platform/cds/edit_scope.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scope_exit.h"
#include "platform/sheetgrid/sheet_grid_view.h"

namespace app {

namespace {

bool IsTextTarget(cds::TFieldType t) { return t == cds::ftString || t == cds::ftWideString; }
bool IsMemo(cds::TFieldType t) { return t == cds::ftMemo || t == cds::ftWideMemo; }
bool IsBinaryBlob(cds::TFieldType t) {
  return t == cds::ftBlob || t == cds::ftGraphic || t == cds::ftTypedBinary;
}
QString ComboTable(const QComboBox* combo) {
  return combo->count() > 0 && combo->currentIndex() >= 0 ? combo->currentText() : QString();
}

// The status is refreshed at most this often while a copy runs.
constexpr qint64 kProgressIntervalMs = 100;

QElapsedTimer& ProgressClock() {
  static QElapsedTimer clock;
  return clock;
}

void OpenIfClosed(cds::TDataSet& ds) {
  if (!ds.Active()) ds.Open();
}

}  // namespace

void TCopyConvertTab::CpyCopyBtnClick() {
  if (COPY_RUNNING) return;
  // A sheet is copied from View/Edit's sheet grid: the From side's sheet, read again when View/Edit
  // showed something else there since.
  m_.ReadCopySourceSheetAgainIfGone();
  // A sheet is copied into Create/Edit's sheet grid: the To side's sheet as its file holds it, a
  // changed sheet shown there asked about first (Cancel: no copy).
  if (!m_.ReadCopyTargetSheetAgainIfGone()) return;
  // The To workbook is rewritten: the user says whether it may be. The copy only adds rows below what
  // the To sheet holds and leaves the workbook's other sheets as they are; a conversion asked about its
  // target already.
  if (m_.TOEXL_FLG && !m_.FRMCONVRT_FLG && QFileInfo::exists(Label15->text())) {
    // A file that may not be written is said so at once, not after the question.
    rtl::CheckTargetWritable(Label15->text().toStdString());
    std::u16string message = m_.SheetGridExcelIO2.Options().ExportOverwriteMessage;
    if (const size_t at = message.find(u"%s"); at != std::u16string::npos)
      message.replace(at, 2, Label15->text().toStdU16String());
    const auto& confirm = grid_excel::GridExportServices().Confirm;
    if (!confirm || !confirm(message)) return;
  }
  REC_COUNT = 0;
  SKIPPED_VALUES = 0;
  SKIPPED_RECORDS = 0;
  SKIP_REASON.clear();
  BuildFieldMap();
  m_.EnsureCopyDataSets();
  COPY_RUNNING = true;
  ProgressClock().start();
  // Buttons that would start another copy, conversion or open stay off while this one runs.
  const QList<QPushButton*> buttons = {CpyCopyBtn, ConvertBtn, TOpenFrBtn, TOpenToBtn, CpyAutoBtn, TQryBtn};
  std::vector<bool> enabled;
  for (QPushButton* b : buttons) {
    enabled.push_back(b->isEnabled());
    b->setEnabled(false);
  }
  const rtl::TScopeExit restore([this, &buttons, &enabled] {
    for (qsizetype i = 0; i < buttons.size(); ++i) buttons[i]->setEnabled(enabled[static_cast<size_t>(i)]);
    COPY_RUNNING = false;
  });

  bool done = false;
  if (m_.FRCDS_FLG && m_.TOCDS_FLG)
    done = CopyCdsToCds();
  else if (m_.FRCDS_FLG && m_.TOEXL_FLG)
    done = CopyCdsToExcel();
  else if (m_.FRCDS_FLG)
    done = CopyCdsToTable();
  else if (m_.FREXL_FLG && m_.TOEXL_FLG)
    done = CopyExcelToExcel();
  else if (m_.FREXL_FLG && m_.TOCDS_FLG)
    done = CopyExcelToCds();
  else if (m_.FREXL_FLG)
    done = CopyExcelToTable();
  else if (m_.TOCDS_FLG)
    done = CopyTableToCds();
  else if (m_.TOEXL_FLG)
    done = CopyTableToExcel();
  else
    done = CopyTableToTable();
  if (done) ShowCopyStatus();
}

void TCopyConvertTab::ShowCopyStatus() {
  // The target's table or sheet follows its file, set apart as the source's is.
  const QString toTable = ComboTable(CMBCOPYTOTBL);
  QString text = Label14->text() + QStringLiteral(" - ") + ComboTable(CMBCOPYFRTBL) +
                 QStringLiteral(" Copied ") + QString::number(REC_COUNT) + QStringLiteral(" To: ") +
                 Label15->text() + (toTable.isEmpty() ? QString() : QStringLiteral(" - ") + toTable);
  if (SKIPPED_RECORDS > 0 || SKIPPED_VALUES > 0) {
    text += QStringLiteral(" (%1 records not copied, %2 values left empty: %3)")
                .arg(SKIPPED_RECORDS)
                .arg(SKIPPED_VALUES)
                .arg(SKIP_REASON);
  }
  m_.Label1->setText(text);
}

void TCopyConvertTab::CopyProgress() {
  if (ProgressClock().elapsed() < kProgressIntervalMs) return;
  ProgressClock().restart();
  ShowCopyStatus();
  // Paint and timers go on; clicks and keys wait until the copy ends, so nothing can close the data
  // sets under it.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TCopyConvertTab::CopyDataSets(cds::TDataSet& from, cds::TDataSet& to) {
  OpenIfClosed(from);
  OpenIfClosed(to);
  // The target's file is written once the copy ends, not once per record.
  const cds::TBulkChange bulk(to);
  const size_t pairs = std::min(FRFIELDPOS_ARR.size(), TOFIELDPOS_ARR.size());
  auto noteSkip = [this](int& counter, const std::exception& e) {
    ++counter;
    if (SKIP_REASON.isEmpty()) SKIP_REASON = QString::fromUtf8(e.what());
  };
  for (from.First(); !from.Eof(); from.Next()) {
    try {
      to.Append();
      for (size_t k = 0; k < pairs; ++k) {
        const int fp = FRFIELDPOS_ARR[k], tp = TOFIELDPOS_ARR[k];
        if (fp < 0 || fp >= from.FieldCount() || tp < 0 || tp >= to.FieldCount()) continue;
        cds::TField& f = from.Fields(fp);
        cds::TField& t = to.Fields(tp);
        // A NULL leaves the field as the append left it; an auto-increment target numbers itself.
        if (f.IsNull() || t.ReadOnly()) continue;
        if (IsTextTarget(t.DataType())) {
          std::u16string s = f.AsString();
          if (t.Size() > 0 && s.size() > static_cast<size_t>(t.Size()))
            s.resize(static_cast<size_t>(t.Size()));
          t.SetAsString(s);
          continue;
        }
        try {
          if (IsBinaryBlob(t.DataType()) && IsBinaryBlob(f.DataType()))
            t.SetAsBytes(f.AsBytes());
          else
            t.SetValue(f.Value());
        } catch (const std::exception& e) {
          noteSkip(SKIPPED_VALUES, e);
        }
      }
      to.Post();
      ++REC_COUNT;
    } catch (const std::exception& e) {
      if (to.State() == cds::dsInsert || to.State() == cds::dsEdit) to.Cancel();
      noteSkip(SKIPPED_RECORDS, e);
    }
    CopyProgress();
  }
  return true;
}

bool TCopyConvertTab::CopyTableToTable() {
  CopyDataSets(*m_.FDTable3, *m_.FDTable4);
  m_.FDTable3->Close();
  m_.FDTable4->Close();
  return true;
}

bool TCopyConvertTab::CopyCdsToCds() {
  CopyDataSets(*m_.ClientDataSet3, *m_.ClientDataSet4);
  m_.ClientDataSet3->Close();
  m_.ClientDataSet4->Close();  // bound to its file: writes it
  return true;
}

bool TCopyConvertTab::CopyCdsToTable() {
  CopyDataSets(*m_.ClientDataSet3, *m_.FDTable4);
  m_.ClientDataSet3->Close();
  m_.FDTable4->Close();
  return true;
}

bool TCopyConvertTab::CopyTableToCds() {
  CopyDataSets(*m_.FDTable3, *m_.ClientDataSet4);
  m_.FDTable3->Close();
  m_.ClientDataSet4->SaveToFile();
  m_.ClientDataSet4->Close();
  return true;
}

// Excel sources: grid rows 1 to R - 1, each cell's stored value (not the text the grid shows of it) into
// the mapped To field: a number, date or boolean as itself, into a text field as StoredText gives it (an
// empty cell as an empty text). An empty cell leaves a field of another type as the append left it. The first
// value the To field refuses ends the copy; records posted before stay.
namespace {

void CopyGridRows(TCopyConvertTab& w, const sheetgrid::TSheetGridData& grid, cds::TDataSet& to) {
  OpenIfClosed(to);
  const cds::TBulkChange bulk(to);  // the caller writes the file once the rows are in
  const size_t pairs = std::min(w.FRFIELDPOS_ARR.size(), w.TOFIELDPOS_ARR.size());
  for (int r = 1; r < grid.RowCount(); ++r) {
    to.Append();
    cds::TEditScope edit(to);
    for (size_t k = 0; k < pairs; ++k) {
      const int col = w.FRFIELDPOS_ARR[k] + 1, tp = w.TOFIELDPOS_ARR[k];
      if (tp < 0 || tp >= to.FieldCount() || col < 0 || col >= grid.TotalColCount()) continue;
      cds::TField& t = to.Fields(tp);
      if (t.ReadOnly()) continue;
      const grid_excel::TStoredValue v = grid_excel::StoredValue(grid, col, r);
      if (IsTextTarget(t.DataType()) || IsMemo(t.DataType())) {
        t.SetAsString(grid_excel::StoredText(v));
        continue;
      }
      switch (v.Kind) {
        case grid_excel::TStoredValue::svEmpty:
          break;
        case grid_excel::TStoredValue::svNumber:
          t.SetValue(rtl::Variant::FromDouble(v.Number));
          break;
        case grid_excel::TStoredValue::svDate:
          t.SetValue(rtl::Variant::FromDate(v.Number));
          break;
        case grid_excel::TStoredValue::svBoolean:
          t.SetValue(rtl::Variant::FromBoolean(v.Number != 0));
          break;
        default:
          t.SetAsString(v.Text);
          break;
      }
    }
    edit.Post();
    ++w.REC_COUNT;
    w.CopyProgress();
  }
}

}  // namespace

bool TCopyConvertTab::CopyExcelToCds() {
  try {
    CopyGridRows(*this, m_.GridExl1->GridData(), *m_.ClientDataSet4);
  } catch (...) {
    m_.ClientDataSet4->Close();  // the records posted before are written
    throw;
  }
  m_.ClientDataSet4->SaveToFile();
  m_.ClientDataSet4->Close();
  return true;
}

bool TCopyConvertTab::CopyExcelToTable() {
  try {
    CopyGridRows(*this, m_.GridExl1->GridData(), *m_.FDTable4);
  } catch (...) {
    m_.FDTable4->Close();
    throw;
  }
  m_.FDTable4->Close();
  return true;
}

// Excel targets: the records are appended below everything the sheet holds, each value in the grid
// column of its To field; then the sheet is written back into the workbook, which keeps its other sheets.
// No row of the sheet and nothing in it goes.
namespace {

// The first row below the sheet's last text and below every merged area, note, link and picture, so no
// copied value lands in a cell one of them holds.
int FirstFreeGridRow(const sheetgrid::TSheetGridData& grid) {
  return std::max(LastUsedGridRow(grid), grid.LastObjectRow()) + 1;
}

// The rows the grid grew by for room and the copy left empty go; every row the grid had before stays,
// with whatever it holds.
void TrimGrid(sheetgrid::TSheetGridData& grid, int rowsBefore) {
  grid.SetRowCount(std::max({rowsBefore, LastUsedGridRow(grid) + 1, grid.LastObjectRow() + 1}));
}

}  // namespace

bool TCopyConvertTab::CopyExcelToExcel() {
  const sheetgrid::TSheetGridData& from = m_.GridExl1->GridData();
  sheetgrid::TSheetGridData& to = m_.GridExl2->GridData();
  const int rowsBefore = to.RowCount();
  const int start = FirstFreeGridRow(to);
  m_.GridExl2TextCells.DropFormulaResults();
  const size_t pairs = std::min(FRFIELDPOS_ARR.size(), TOFIELDPOS_ARR.size());
  int row = start;
  to.BeginUpdate();
  for (int r = 1; r < from.RowCount(); ++r, ++row) {
    for (size_t k = 0; k < pairs; ++k) {
      const int fc = FRFIELDPOS_ARR[k] + 1, tc = TOFIELDPOS_ARR[k] + 1;
      if (tc < 1) continue;
      GrowGrid(to, tc, row);
      if (fc < 1 || fc >= from.TotalColCount()) continue;
      // The cell goes with what the sheet holds for it: its value, number format, look and, where it
      // keeps its place, its formula.
      grid_excel::CopyGridCell(from, fc, r, to, tc, row);
      // A text of the source sheet stays a text.
      if (m_.GridExl1TextCells.Contains(fc, r))
        m_.GridExl2TextCells.Mark(tc, row);
      else
        m_.GridExl2TextCells.Unmark(tc, row);
    }
    ++REC_COUNT;
    CopyProgress();
  }
  // Into a sheet that was empty the source's column widths and row heights come along.
  if (start == 1) {
    for (size_t k = 0; k < pairs; ++k) {
      const int fc = FRFIELDPOS_ARR[k] + 1, tc = TOFIELDPOS_ARR[k] + 1;
      if (fc >= 1 && fc < from.TotalColCount() && tc >= 1 && tc < to.TotalColCount())
        to.SetColWidths(tc, from.ColWidths(fc));
    }
    for (int r = 1; r < from.RowCount() && r < to.RowCount(); ++r) to.SetRowHeights(r, from.RowHeights(r));
  }
  // A merged area comes along when each of its columns goes, in order, to neighbouring columns.
  auto targetOf = [&](int fc) {
    for (size_t k = 0; k < pairs; ++k)
      if (FRFIELDPOS_ARR[k] + 1 == fc) return TOFIELDPOS_ARR[k] + 1;
    return -1;
  };
  for (const sheetgrid::TMergeArea& m : from.MergesIn(1, 1, from.TotalColCount() - 1, from.RowCount() - 1)) {
    const int tc = targetOf(m.Col);
    bool together = tc >= 1;
    for (int c = 1; together && c < m.ColSpan; ++c) together = targetOf(m.Col + c) == tc + c;
    if (!together || m.Row < 1) continue;
    const int tr = start - 1 + m.Row;
    GrowGrid(to, tc + m.ColSpan - 1, tr + m.RowSpan - 1);
    to.MergeCells(tc, tr, m.ColSpan, m.RowSpan);
  }
  TrimGrid(to, rowsBefore);
  to.EndUpdate();
  ExportGridToXls(m_.SheetGridExcelIO2, Label15->text(), CMBCOPYTOTBL->currentText(), false,
                  &m_.GridExl2TextCells);
  m_.MarkDesignUnchanged();
  TellFormulasKeptAsValues(&m_, m_.SheetGridExcelIO2, Label15->text());
  return true;
}

namespace {

// The values of text fields are marked in textCells (and other values unmarked), so the export writes
// them as text.
void CopyRecordsToGrid(TCopyConvertTab& w, cds::TDataSet& from, sheetgrid::TSheetGridData& grid,
                       TTextCells& textCells) {
  OpenIfClosed(from);
  textCells.DropFormulaResults();
  const size_t pairs = std::min(w.FRFIELDPOS_ARR.size(), w.TOFIELDPOS_ARR.size());
  const int rowsBefore = grid.RowCount();
  int row = FirstFreeGridRow(grid);
  grid.BeginUpdate();
  for (from.First(); !from.Eof(); from.Next(), ++row) {
    GrowGrid(grid, 1, row);
    try {
      for (size_t k = 0; k < pairs; ++k) {
        const int fp = w.FRFIELDPOS_ARR[k], tc = w.TOFIELDPOS_ARR[k] + 1;
        if (fp < 0 || fp >= from.FieldCount()) continue;
        const cds::TField& f = from.Fields(fp);
        if (tc < 1) continue;
        GrowGrid(grid, tc, row);
        if (f.IsNull()) continue;
        if (f.IsBlob() && IsBinaryBlob(f.DataType())) {
          grid.SetCells(tc, row, std::u16string());
          continue;
        }
        grid.SetCells(tc, row, f.AsString());
        if (HoldsText(f))
          textCells.Mark(tc, row);
        else
          textCells.Unmark(tc, row);
      }
    } catch (const std::exception& e) {
      // The rest of this record's values stay empty; the copy goes on with the next record.
      ++w.SKIPPED_VALUES;
      if (w.SKIP_REASON.isEmpty()) w.SKIP_REASON = QString::fromUtf8(e.what());
    }
    ++w.REC_COUNT;
    w.CopyProgress();
  }
  TrimGrid(grid, rowsBefore);
  grid.EndUpdate();
}

}  // namespace

bool TCopyConvertTab::CopyCdsToExcel() {
  CopyRecordsToGrid(*this, *m_.ClientDataSet3, m_.GridExl2->GridData(), m_.GridExl2TextCells);
  m_.ClientDataSet3->Close();
  ExportGridToXls(m_.SheetGridExcelIO2, Label15->text(), CMBCOPYTOTBL->currentText(), false,
                  &m_.GridExl2TextCells);
  m_.MarkDesignUnchanged();
  return true;
}

bool TCopyConvertTab::CopyTableToExcel() {
  CopyRecordsToGrid(*this, *m_.FDTable3, m_.GridExl2->GridData(), m_.GridExl2TextCells);
  m_.FDTable3->Close();
  ExportGridToXls(m_.SheetGridExcelIO2, Label15->text(), CMBCOPYTOTBL->currentText(), false,
                  &m_.GridExl2TextCells);
  m_.MarkDesignUnchanged();
  return true;
}

}  // namespace app
