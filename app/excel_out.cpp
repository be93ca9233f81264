#include "app/excel_out.h"

#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <memory>

#include "grid_excel/grid_import.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "platform/sheetgrid/sheet_grid.h"
#include "xls_compact/xls_file.h"

namespace app {

namespace {

std::unique_ptr<xls_compact::TXLSFile> OpenBook(const QString& fileName) {
  auto xls = std::make_unique<xls_compact::TXLSFile>();
  xls->Connect();
  xls->OpenFile(fileName.toStdU16String());
  return xls;
}

// The 1-based position of a sheet by name (case-insensitive, as Excel compares them); 0 when absent.
int SheetIndex(xls_compact::TXLSFile& xls, const QString& name) {
  for (int i = 1; i <= xls.SheetCount(); ++i) {
    xls.SetActiveSheet(i);
    if (QString::fromStdU16String(xls.GetActiveSheetName()).compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return 0;
}

constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxCols = 256;

QString CellText(const rtl::Variant& v) {
  if (v.IsEmptyOrNull()) return QString();
  return QString::fromStdU16String(v.AsString());
}

}  // namespace

namespace {

// .xlsx workbooks are read through the workbook engine; .xls files through the compact engine, which
// keeps numbers as numbers for a sheet written back.
bool IsXlsx(const QString& fileName) {
  return fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
}

}  // namespace

QStringList XlsSheetNames(const QString& fileName) {
  QStringList names;
  if (IsXlsx(fileName)) {
    for (const std::u16string& n : grid_excel::ReadSheetNames(fileName.toStdU16String()).Names)
      names << QString::fromStdU16String(n);
    return names;
  }
  auto xls = OpenBook(fileName);
  for (int i = 1; i <= xls->SheetCount(); ++i) {
    xls->SetActiveSheet(i);
    names << QString::fromStdU16String(xls->GetActiveSheetName());
  }
  return names;
}

void ImportXlsSheet(const QString& fileName, const QString& sheetName, QTableWidget* grid) {
  if (IsXlsx(fileName)) {
    // The sheet's cells as the sheet shows them, sheet cell (1, 1) at grid cell (1, 1).
    sheetgrid::TSheetGridData data;
    grid_excel::TSheetGridExcelImport import(&data);
    import.Import(fileName.toStdU16String(), sheetName.toStdU16String());
    grid->clear();
    grid->setRowCount(data.RowCount());
    grid->setColumnCount(data.TotalColCount());
    for (int r = 1; r < data.RowCount(); ++r) {
      for (int c = 1; c < data.TotalColCount(); ++c) {
        const std::u16string& text = data.Cells(c, r);
        if (!text.empty()) grid->setItem(r, c, new QTableWidgetItem(QString::fromStdU16String(text)));
      }
    }
    return;
  }
  auto xls = OpenBook(fileName);
  if (!sheetName.isEmpty()) {
    const int at = SheetIndex(*xls, sheetName);
    if (at == 0)
      throw rtl::Exception("The workbook " + fileName.toStdString() + " has no sheet " +
                           sheetName.toStdString());
    xls->SetActiveSheet(at);
  }
  const int rows = xls->MaxRow(), cols = xls->MaxCol();
  grid->clear();
  grid->setRowCount(rows + 1);
  grid->setColumnCount(cols + 1);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      const rtl::Variant v = xls->GetCellValue(r, c);
      if (v.IsEmptyOrNull()) continue;
      auto* item = new QTableWidgetItem(CellText(v));
      if (v.Type() != rtl::VarType::String && v.Type() != rtl::VarType::Boolean) {
        try {
          item->setData(kNumberRole, v.AsDouble());
        } catch (const rtl::Exception&) {
        }
      }
      grid->setItem(r, c, item);
    }
  }
}

int LastUsedGridRow(const QTableWidget* grid) {
  for (int r = grid->rowCount() - 1; r >= 1; --r) {
    for (int c = 0; c < grid->columnCount(); ++c) {
      const QTableWidgetItem* item = grid->item(r, c);
      if (item && !item->text().isEmpty()) return r;
    }
  }
  return 0;
}

void ExportGridToXls(const QTableWidget* grid, const QString& fileName, const QString& sheetName,
                     bool replaceFile) {
  // An Excel 97-2003 sheet holds 65,536 rows and 256 columns: a grid that needs more is refused before
  // anything is written.
  const int lastRow = LastUsedGridRow(grid);
  if (lastRow > kXlsMaxRows || grid->columnCount() - 1 > kXlsMaxCols) {
    throw rtl::Exception(
        QStringLiteral("The sheet %1 would need %2 rows and %3 columns; an Excel 97-2003 sheet "
                       "holds at most 65,536 rows and 256 columns. Nothing was written to %4.")
            .arg(sheetName)
            .arg(lastRow)
            .arg(grid->columnCount() - 1)
            .arg(fileName)
            .toStdString());
  }
  std::unique_ptr<xls_compact::TXLSFile> xls;
  const bool exists = !replaceFile && QFileInfo::exists(fileName);
  if (exists) {
    xls = OpenBook(fileName);
    const int at = SheetIndex(*xls, sheetName);
    if (at > 0) {
      xls->SetActiveSheet(at);
      xls->ClearSheet();
    } else {
      xls->InsertAndCopySheets(0, xls->SheetCount() + 1, 1);
      xls->SetActiveSheet(xls->SheetCount());
      xls->SetActiveSheetName(sheetName.toStdU16String());
    }
  } else {
    xls = std::make_unique<xls_compact::TXLSFile>();
    xls->Connect();
    xls->NewFile(1);
    xls->SetActiveSheet(1);
    if (!sheetName.isEmpty()) xls->SetActiveSheetName(sheetName.toStdU16String());
  }
  const int rows = grid->rowCount(), cols = grid->columnCount();
  for (int r = 1; r < rows; ++r) {
    for (int c = 1; c < cols; ++c) {
      const QTableWidgetItem* item = grid->item(r, c);
      if (!item) continue;
      const QVariant number = item->data(kNumberRole);
      if (number.isValid()) {
        xls->SetCellValue(r, c, rtl::Variant::FromDouble(number.toDouble()));
      } else if (!item->text().isEmpty()) {
        xls->SetCellValue(r, c, rtl::Variant::FromString(item->text().toStdU16String()));
      }
    }
  }
  xls->AllowOverwritingFiles = true;
  xls->Save(false, fileName.toStdU16String(), nullptr);
}

}  // namespace app
