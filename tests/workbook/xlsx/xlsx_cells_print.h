// Opens an xlsx package with the cell reader and prints every cell: the sheet list, then one line
// per cell "cell<TAB>SHEET<TAB>A1<TAB>KIND<TAB>RAW" (blank cells left out). Shared by the cell tests,
// the xlsx-cells tool and the benchmark.
#pragma once

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/cell_list.h"
#include "workbook/cells/cell_records.h"
#include "workbook/cells/cell_value.h"
#include "workbook/cells/sst.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_sheet_reader.h"

namespace workbook {
namespace xlsxcells {

inline std::string ShortestNumber(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Takes a zero-based column. Letters have no zero digit, hence the "- 1" in both the remainder and
// the division: for column 27, c is 28, which gives B, then (28 - 1) / 26 = 1 gives A, so the name
// is "AB".
inline std::string ColumnName(int32_t col) {
  std::string s;
  for (int32_t c = col + 1; c > 0; c = (c - 1) / 26) s.insert(s.begin(), char('A' + (c - 1) % 26));
  return s;
}

// Keeps a sheet name or text on one line and inside its tab-separated field. The backslash is
// doubled too, so a real tab ("\t") and a typed backslash followed by t ("\\t") stay distinct.
inline std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// The workbook's fonts while the styles are not read: the fonts the rich texts add.
class TPrintFonts final : public IWorkbookFonts {
 public:
  // An index outside the list gives the default font.
  TWbFont GetFont(int32_t index) const override {
    return index >= 0 && index < static_cast<int32_t>(fonts_.size()) ? fonts_[static_cast<size_t>(index)]
                                                                     : TWbFont::CreateDefault();
  }
  // Equal fonts are not merged: each call appends, so an index once returned keeps naming the same
  // font.
  int32_t AddFont(const TWbFont& font) override {
    fonts_.push_back(font);
    return static_cast<int32_t>(fonts_.size()) - 1;
  }

 private:
  std::vector<TWbFont> fonts_;
};

// Calls sink(line) for every line; returns the number of cells.
template <class Sink>
int64_t PrintXlsxCells(TStream& stream, const std::u16string& fileName, Sink&& sink) {
  bool strict = false;
  std::unique_ptr<TOpenXmlReader> reader = TOpenXmlReader::CreateOnPackage(
      stream, true, nullptr, fileName, TOpenXmlReader::AllErrorActions, false, true, strict);
  if (reader->NotAPackage()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  TXlsxWorkbookInfo info = ReadXlsxWorkbookInfo(*reader);
  TWorkbookGlobals globals;
  TPrintFonts fonts;
  globals.Dates1904 = info.Dates1904;
  globals.Fonts = &fonts;
  // The string table is filled before any sheet is read, because string cells refer to it by
  // index. It and the sheet reader add to the same font list, so their font indexes agree.
  LoadSharedStrings(*reader, globals.GetSST(), &fonts);
  int64_t count = 0;
  int32_t n = 0;
  for (const TXlsxSheetEntry& sheet : info.Sheets) {
    ++n;
    sink("sheet\t" + std::to_string(n) + "\t" + Escape(rtl::Utf16ToUtf8(sheet.Name)) + "\t" +
         (sheet.State.empty() ? std::string("visible") : rtl::Utf16ToUtf8(sheet.State)));
    // Each sheet gets a cell list of its own, while the string table and fonts carry over.
    TCellList cells(&globals, nullptr, nullptr, false);
    TXlsxSheetDataReader data(*reader, cells, globals.GetSST(), &fonts, info.Dates1904, 0);
    ReadXlsxWorksheetCells(*reader, sheet.RelationshipId, data);
    for (int32_t r = 0; r < cells.Count(); ++r) {
      TCellAndRowRecordList* row = cells.CellRow(r);
      if (!row) continue;
      for (int32_t i = 0; i < row->Count(); ++i) {
        const TCell& cell = row->At(i);
        TCellValue value;
        cell.GetValue(value, &cells, nullptr);
        std::string kind, raw;
        // A date prints as its serial number under the kind "number".
        if (value.IsNumber() || value.IsDateTime()) {
          kind = "number";
          raw = ShortestNumber(value.AsNumber());
        } else if (value.IsString()) {
          kind = "string";
          raw = rtl::Utf16ToUtf8(value.AsStringValue());
        } else if (value.IsBoolean()) {
          kind = "bool";
          raw = value.AsBoolean() ? "TRUE" : "FALSE";
        } else if (value.IsError()) {
          kind = "error";
          raw = rtl::Utf16ToUtf8(ErrorCodeToText(value.AsError()));
        } else {
          // Blank cells end here, before the count, so the returned number equals the number of
          // "cell" lines.
          continue;
        }
        ++count;
        sink("cell\t" + std::to_string(n) + "\t" + ColumnName(cell.Col()) + std::to_string(r + 1) + "\t" +
             kind + "\t" + Escape(raw));
      }
    }
  }
  return count;
}

}  // namespace xlsxcells
}  // namespace workbook
