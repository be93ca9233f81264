// A sheet part of an xlsx package read whole: the kind of its root, sheet properties, the default
// sizes, columns, merged ranges, page breaks and sheet views as the sheet model stores them
// (BIFF8-shaped values), the cells through the sheetData reader straight into the cell store, and
// the elements whose readers come later kept as their XML text. The workbook model applies the
// result to its sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/cell_range.h"
#include "workbook/cells/excel_color.h"
#include "workbook/xlsx/kept_xml.h"
#include "workbook/xlsx/xlsx_cell_reader.h"
#include "workbook/xlsx/xlsx_sheet_features.h"
#include "workbook/xlsx/xlsx_table.h"

namespace workbook {

class TOpenXmlReader;
class TXlsxCfReader;

enum class TXlsxSheetRoot : int32_t { Worksheet = 0, Chart = 1, Dialog = 2, Macro = 3, Unsupported = 4 };

// One col element: 0-based columns, width in 1/256 of a character, XF, COLINFO option word.
struct TXlsxColumn {
  int32_t First = 0;
  int32_t Last = 0;
  int32_t Width = 0;
  int32_t XF = 0;
  int32_t Options = 0;
};

struct TXlsxPageBreak {
  int32_t Id = 0;
  int32_t Min = 0;
  int32_t Max = 0;
};

// One selection of a pane: 0-based active cell (-1 when none) and ranges.
struct TXlsxSelection {
  int32_t Pane = 3;
  int32_t ActiveRow = -1;
  int32_t ActiveCol = -1;
  int32_t ActiveRange = 0;
  std::vector<TXlsCellRange> Ranges;
};

// One sheetView as WINDOW2, PLV, SCL and PANE values.
struct TXlsxSheetView {
  int32_t WorkbookViewId = 0;
  uint16_t Options = 0xB6;  // WINDOW2 option bits
  int32_t TopRow = 0;       // 0-based
  int32_t LeftCol = 0;
  int32_t GridColorIndex = 64;
  int32_t Zoom = -1;  // SCL zoom in percent; -1 without one
  int32_t ZoomNormal = 0;
  int32_t ZoomPageBreakPreview = 0;
  bool ZoomToFit = false;
  int32_t PageLayoutZoom = 0;
  bool PageLayout = false;
  bool Ruler = true;
  bool WhiteSpaceHidden = false;
  bool HasPane = false;
  int32_t XSplit = 0;
  int32_t YSplit = 0;
  int32_t PaneTopRow = 0;  // 0-based top row and left column of the other pane
  int32_t PaneLeftCol = 0;
  int32_t ActivePane = 3;
  std::vector<TXlsxSelection> Selections;
  std::vector<std::u16string> KeptElements;
};

struct TXlsxWorksheet {
  TXlsxSheetRoot Root = TXlsxSheetRoot::Worksheet;
  // The whole root element of a sheet kind the model keeps unread.
  std::u16string KeptRoot;

  // Sheet properties: the WSBOOL option word, SYNC, SHEETEXT values, code name, filter mode.
  uint16_t WsBool = 0x04C1;
  bool HasSync = false;
  int32_t SyncRow = 0;
  int32_t SyncCol = 0;
  bool HasSheetExt = false;
  TExcelColor TabColor = TExcelColor::Automatic();
  bool Published = true;
  bool ConditionalFormatsCalculated = true;
  std::u16string CodeName;
  bool FilterMode = false;

  // Default sizes.
  bool HasFormatPr = false;
  int32_t DefaultColWidth = 0;     // 1/256 of a character
  int32_t DefaultRowHeight = 255;  // twips
  uint16_t DefaultRowOptions = 0;

  std::vector<TXlsxColumn> Columns;
  std::vector<TXlsCellRange> MergedCells;  // 0-based
  std::vector<TXlsxPageBreak> RowBreaks;
  std::vector<TXlsxPageBreak> ColBreaks;
  std::vector<TXlsxSheetView> Views;
  std::vector<std::u16string> SheetViewsKept;
  std::u16string Dimension;
  TXlsCellRange AutoFilterRange = TXlsCellRange::CreateNull();
  // The children of the sheet's autoFilter (filter columns, sort state, extensions), kept as written
  // in document order; nil when it has none.
  std::unique_ptr<TFutureStorage> AutoFilterKept;

  // Relationship ids of the drawings, in document order.
  std::vector<std::u16string> DrawingIds;
  std::vector<std::u16string> LegacyDrawingIds;
  std::vector<std::u16string> LegacyDrawingHFIds;
  // The elements no reader takes (elements of other namespaces, an empty extension list, conditional
  // formats without their reader), kept with the parts their relationship ids name, in document order.
  std::unique_ptr<TFutureStorage> KeptElements;
  // The extension list's entries no reader takes: one record per extension with its uri, and one with
  // an empty uri per child that is no extension, in document order.
  std::unique_ptr<TFutureStorage> WorksheetExtLst;
  // The tables of the sheet's table parts, in reading order.
  std::vector<std::unique_ptr<TXlsxTable>> Tables;
  // Page setup, validations, hyperlinks, protection, controls and OLE objects.
  TXlsxSheetFeatures Features;
};

// The default column width (1/256 of a character) of a base width in characters, for a default
// font whose digits are maxDigitWidth pixels wide (7 for Calibri 11 and Arial 10).
int32_t XlsxDefaultColWidth(double baseColWidth, double maxDigitWidth);

// Selects the sheet part of the relationship id and reads it. Once the root element is known,
// onRoot is called with its kind and answers the sheetData reader that takes the cells (nil: the
// cells are passed over). An empty id reads nothing and never calls onRoot (an empty worksheet); so
// does a part the package lacks, unless missing parts are errors (TXlsAdapterError::MissingPart).
TXlsxWorksheet ReadXlsxWorksheet(TOpenXmlReader& reader, std::u16string_view relationshipId,
                                 const std::function<TXlsxSheetDataReader*(TXlsxSheetRoot)>& onRoot);
// The same with the conditional formats, ordinary and x14, read into conditionalFormats instead of
// being kept.
TXlsxWorksheet ReadXlsxWorksheet(TOpenXmlReader& reader, std::u16string_view relationshipId,
                                 TXlsxCfReader* conditionalFormats,
                                 const std::function<TXlsxSheetDataReader*(TXlsxSheetRoot)>& onRoot,
                                 const TXlsxSheetReadSettings& settings = {});

}  // namespace workbook
