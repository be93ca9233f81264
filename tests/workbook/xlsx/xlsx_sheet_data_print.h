// Reads the sheetData elements of an XML text with the cell reader and prints what it stored: every
// cell with its format, kind and value (runs of rich texts counted), every formula it kept, and the
// error the reading ended with. Shared by the cell scanner's tests and its fuzz target, which compare
// the reading with and without the scanner.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "tests/workbook/xlsx/xlsx_cells_print.h"
#include "workbook/cells/cell_list.h"
#include "workbook/cells/cell_value.h"
#include "workbook/cells/rich_string.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xml/xml_reader.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_cell_reader.h"

namespace workbook {
namespace xlsxcells {

// A strict reading unless tolerant, which traces what a strict one ends with.
inline std::string PrintSheetData(const uint8_t* data, size_t size, bool scanMarkup, bool tolerant = false) {
  TWorkbookGlobals globals;
  TPrintFonts fonts;
  globals.Fonts = &fonts;
  TCellList cells(&globals, nullptr, nullptr, false);
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  std::string error;
  std::unique_ptr<TXlsxSheetDataReader> rows;
  try {
    std::unique_ptr<TOpenXmlReader> reader = TOpenXmlReader::CreateOnXmlStream(stream, false);
    reader->SetErrorActions(tolerant ? 0 : TOpenXmlReader::AllErrorActions);
    rows = std::make_unique<TXlsxSheetDataReader>(*reader, cells, globals.GetSST(), &fonts, false, 0);
    rows->ScanCellMarkup = scanMarkup;
    bool onTag = reader->Read();
    for (int guard = 0; onTag && guard < 100000; ++guard) {
      if (!reader->IsEndElement() && reader->LocalName() == u"sheetData") {
        rows->ReadSheetData();
        onTag = reader->IsEndElement() || reader->IsEmptyElement() || !reader->Eof();
      } else {
        onTag = reader->Read();
      }
    }
  } catch (const rtl::Exception& e) {
    error = std::string("error ") + typeid(e).name() + " " + e.what();
    if (const auto* xml = dynamic_cast<const EXmlError*>(&e))
      error += " at " + std::to_string(xml->ByteOffset());
  }
  std::string out;
  for (int32_t r = 0; r < cells.Count(); ++r) {
    const TCellAndRowRecordList* row = cells.CellRow(r);
    for (int32_t i = 0; row && i < row->Count(); ++i) {
      const TCell& cell = row->At(i);
      TCellValue value;
      cell.GetValue(value, &cells, nullptr);
      out +=
          "cell " + ColumnName(cell.Col()) + std::to_string(r + 1) + " xf " + std::to_string(cell.XF()) + " ";
      if (value.IsString())
        out += "string " + Escape(rtl::Utf16ToUtf8(value.AsStringValue())) + " runs " +
               std::to_string(value.AsRichString().RunCount());
      else
        out += Escape(rtl::Utf16ToUtf8(value.ToString()));
      out += "\n";
    }
  }
  if (rows)
    for (const TXlsxCellFormula& f : rows->Formulas)
      out += "formula " + ColumnName(f.Col) + std::to_string(f.Row + 1) + " [" + rtl::Utf16ToUtf8(f.Type) +
             "] si " + std::to_string(f.SharedIndex) + " ref " + rtl::Utf16ToUtf8(f.Ref) + " ca " +
             (f.AlwaysCalculate ? "1" : "0") + " " + Escape(rtl::Utf16ToUtf8(f.Text)) + "\n";
  return out + error;
}

}  // namespace xlsxcells
}  // namespace workbook
