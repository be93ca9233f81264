// Prints the raw value of every non-empty cell of an .xls, one line each: sheet index, row, column,
// kind (n number, s text, b boolean, e error code) and value; formulas print their cached result.
// Used by compare_xlrd.py; "error <code>" and exit 2 when the file does not open.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_value.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/biff8_load/biff8_reader.h"

using namespace workbook;

namespace {

void PrintText(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c == u'\\')
      out += "\\\\";
    else if (c == u'\n')
      out += "\\n";
    else if (c == u'\r')
      out += "\\r";
    else if (c == u'\t')
      out += "\\t";
    else if (c < 0x80)
      out += static_cast<char>(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
      out += buf;
    }
  }
  std::fputs(out.c_str(), stdout);
}

void PrintValue(int sheet, int row, int col, const TSingleFormulaValue& v) {
  if (v.IsNumber() || v.IsDateTime()) {
    std::printf("%d\t%d\t%d\tn\t%.17g\n", sheet, row, col, v.IsNumber() ? v.AsNumber() : v.AsDateTime());
  } else if (v.IsString()) {
    std::printf("%d\t%d\t%d\ts\t", sheet, row, col);
    PrintText(v.AsString());
    std::printf("\n");
  } else if (v.IsBoolean()) {
    std::printf("%d\t%d\t%d\tb\t%d\n", sheet, row, col, v.AsBoolean() ? 1 : 0);
  } else if (v.IsError()) {
    std::printf("%d\t%d\t%d\te\t%d\n", sheet, row, col, static_cast<int>(v.AsError()));
  }
}

}  // namespace

// --geometry: merged ranges (m first-row last-row+1 first-col last-col+1, as xlrd), column
// information (c first last width xf hidden level) and row heights (r row height hidden).
void PrintGeometry(const TWorkbook& book) {
  for (size_t s = 0; s < book.Sheets.size(); ++s) {
    const TSheet& sheet = *book.Sheets[s];
    for (int32_t i = 0; i < sheet.MergedCells.Count(); ++i) {
      const TXlsCellRange& m = sheet.MergedCells.Item(i);
      std::printf("%d\tm\t%d\t%d\t%d\t%d\n", int(s), m.Top, m.Bottom + 1, m.Left, m.Right + 1);
    }
    for (int32_t i = 0; i < sheet.Columns.Count(); ++i) {
      const TColInfo& c = sheet.Columns.Item(i);
      std::printf("%d\tc\t%d\t%d\t%d\t%d\t%d\t%d\n", int(s), c.First, std::min(c.Last, 255), c.Width, c.XF,
                  (c.Options & TColInfo::Hidden) ? 1 : 0, c.OutlineLevel());
    }
    for (int32_t r = 0; r < sheet.Cells.Count(); ++r)
      if (sheet.Cells.HasRowRecord(r))
        std::printf("%d\tr\t%d\t%d\t%d\n", int(s), r, sheet.Cells.GetRowHeight(r, false),
                    (sheet.Cells.GetRowOptions(r) & 0x20) ? 1 : 0);
  }
}

int main(int argc, char** argv) {
  const bool geometry = argc == 3 && std::string(argv[1]) == "--geometry";
  if (geometry) {
    argv[1] = argv[2];
    argc = 2;
  }
  if (argc != 2) return 1;
  std::unique_ptr<TWorkbook> book;
  try {
    book = LoadXlsBytes(rtl::ReadFileBytes(argv[1]));
  } catch (const EVadiDazException& e) {
    std::printf("error %s\n", e.what());
    return 2;
  } catch (const rtl::Exception& e) {
    std::printf("error %s\n", e.what());
    return 2;
  }
  if (geometry) {
    PrintGeometry(*book);
    return 0;
  }
  for (size_t s = 0; s < book->Sheets.size(); ++s) {
    const TCellList& list = book->Sheets[s]->Cells;
    for (int32_t r = 0; r < list.Count(); ++r) {
      const TCellAndRowRecordList* row = list.CellRow(r);
      for (int32_t i = 0; row && i < row->Count(); ++i) {
        TCellValue v;
        int32_t xf;
        const int32_t col = row->At(i).Col();
        list.GetCellValueAndXF(r, col, i, nullptr, v, xf);
        if (v.IsFormula())
          PrintValue(int(s), r, col, v.AsFormula().Result);
        else if (v.HasValue())
          PrintValue(int(s), r, col, v.ToFormulaValue());
      }
    }
  }
  return 0;
}
