// Workbooks through the workbook engine: the workbook line, then each sheet's line.
#include <map>
#include <ostream>
#include <string>

#include "platform/rtl/unicode.h"
#include "tests/tools/dump/registry.h"
#include "workbook/cells/cell_address.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/sheet.h"
#include "workbook/model/xls_file.h"

namespace {

std::string Field(const std::u16string& text) {
  std::string s = rtl::Utf16ToUtf8(text), out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

const char* KindName(workbook::TSheetType t) {
  switch (t) {
    case workbook::TSheetType::Chart:
      return "chart";
    case workbook::TSheetType::Macro:
      return "macro";
    case workbook::TSheetType::Dialog:
      return "dialog";
    case workbook::TSheetType::Other:
      return "other";
    default:
      return "worksheet";
  }
}

const char* VisibilityName(workbook::TXlsSheetVisible v) {
  switch (v) {
    case workbook::TXlsSheetVisible::Hidden:
      return "hidden";
    case workbook::TXlsSheetVisible::VeryHidden:
      return "veryhidden";
    default:
      return "visible";
  }
}

std::string CellText(int32_t row0, int32_t col0) {
  return rtl::Utf16ToUtf8(workbook::ColumnToLetters(col0 + 1)) + std::to_string(row0 + 1);
}

// The sheet-geometry lines of one sheet: merged ranges, columns and rows that differ from the sheet's
// defaults, outline levels, the first window's zoom, frozen cell and tab selection, the orientation.
void DumpGeometry(workbook::TSheet& sheet, int32_t n, std::ostream& out) {
  const tessdump::Options& o = tessdump::RunOptions();
  if (o.WantsPart("merge")) {
    for (int32_t i = 0; i < sheet.MergedCells.Count(); ++i) {
      const workbook::TXlsCellRange& r = sheet.MergedCells.Item(i);
      out << "merge\t" << n << "\t" << CellText(r.Top, r.Left) << ":" << CellText(r.Bottom, r.Right) << "\n";
    }
  }
  if (o.WantsPart("colwidth")) {
    // Columns whose width is not the one most columns of the sheet have (writers that describe every
    // column would otherwise print them all), and hidden columns.
    std::map<int32_t, int32_t> counts;
    for (int32_t c = 0; c < workbook::TColInfoList::EndPosition; ++c) ++counts[sheet.GetColWidth(c, false)];
    int32_t standard = sheet.GetDefaultColWidth();
    for (const auto& [width, count] : counts)
      if (count > counts[standard]) standard = width;
    for (int32_t c = 0; c < workbook::TColInfoList::EndPosition; ++c) {
      if (!sheet.Columns.HasColInfo(c)) continue;
      const int32_t width = sheet.GetColWidth(c, false);
      const bool hidden = sheet.Columns.GetColHidden(c);
      if (width == standard && !hidden) continue;
      out << "colwidth\t" << n << "\t" << c + 1 << "\t" << width << "\t" << (hidden ? 1 : 0) << "\n";
    }
  }
  const int32_t rows = sheet.Cells.Count();
  if (o.WantsPart("rowheight")) {
    const int32_t standard = sheet.GetDefaultRowHeight();
    for (int32_t r = 0; r < rows; ++r) {
      if (!sheet.Cells.HasRowRecord(r)) continue;
      const int32_t height = sheet.GetRowHeight(r, false);
      const bool hidden = sheet.GetRowHidden(r);
      if (height == standard && !hidden) continue;
      out << "rowheight\t" << n << "\t" << r + 1 << "\t" << height << "\t" << (hidden ? 1 : 0) << "\n";
    }
  }
  if (o.WantsPart("outline")) {
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t level = sheet.Cells.HasRowRecord(r) ? (sheet.Cells.GetRowOptions(r) & 7) : 0;
      if (level > 0) out << "outline\t" << n << "\trow\t" << r + 1 << "\t" << level << "\n";
    }
    for (int32_t c = 0; c < workbook::TColInfoList::EndPosition; ++c) {
      const workbook::TColInfo* info = sheet.Columns.FindColInfo(c);
      if (info && info->OutlineLevel() > 0)
        out << "outline\t" << n << "\tcol\t" << c + 1 << "\t" << info->OutlineLevel() << "\n";
    }
  }
  if (o.WantsPart("view") && sheet.WindowCount() > 0) {
    const workbook::TWindow& w = *sheet.Windows[0];
    const std::string frozen = w.GetFrozen() ? CellText(w.FrozenRows(), w.FrozenCols()) : "-";
    out << "view\t" << n << "\t" << sheet.GetSheetZoom(0) << "\t" << frozen << "\t"
        << (sheet.GetSheetSelected(0) ? 1 : 0) << "\n";
  }
  if (o.WantsPart("page"))
    out << "page\t" << n << "\t" << (sheet.GetPrintLandscape() ? "landscape" : "portrait") << "\n";
}

int DumpWorkbook(const std::string& path, std::ostream& out, std::ostream& err) {
  workbook::TXlsFile xls;
  try {
    xls.Open(path);
  } catch (const rtl::Exception& e) {
    err << "tesselyn-dump: " << path << ": " << e.what() << "\n";
    return 1;
  }
  const int32_t count = xls.SheetCount();
  out << "workbook\t" << xls.FormatName() << "\t" << count << "\t" << xls.GetActiveSheet() << "\n";
  for (int32_t i = 1; i <= count; ++i) {
    out << "sheet\t" << i << "\t" << Field(xls.GetSheetName(i)) << "\t" << KindName(xls.GetSheetType(i))
        << "\t" << VisibilityName(xls.GetSheetVisible(i)) << "\n";
    DumpGeometry(xls.GetSheet(i), i, out);
  }
  return 0;
}

tessdump::Registrar registrar({".XLS", ".XLT", ".XLSX", ".XLSM", ".XLTX", ".XLTM"}, &DumpWorkbook);

}  // namespace
