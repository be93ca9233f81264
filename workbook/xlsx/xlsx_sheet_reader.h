// The workbook part of an xlsx package (sheet list, defined names, workbook views, calculation and
// workbook settings) and the cells of one worksheet part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/xlsx/kept_xml.h"
#include "workbook/xlsx/xlsx_cell_reader.h"

namespace workbook {

// One sheet element of the workbook part.
struct TXlsxSheetEntry {
  std::u16string Name;
  std::u16string State;  // "", "visible", "hidden", "veryHidden"
  std::u16string RelationshipId;
  int64_t SheetId = 0;
  // 0 visible, 1 hidden, 2 very hidden.
  int32_t Visibility() const;
};

// One definedName: the name as written ("_xlnm." names become their one-character built-in code),
// the NAME option word, the 0-based sheet of a local name (-1 for the workbook) and the formula text
// without "=".
struct TXlsxDefinedName {
  std::u16string Name;
  uint32_t OptionFlags = 0;
  int32_t SheetIndex = -1;
  std::u16string Formula;
  std::u16string ShortcutKey, CustomMenu, Description, Help, StatusBar, Comment;
};

// One workbookView as the WINDOW1 values.
struct TXlsxWorkbookView {
  int32_t ActiveTab = 0;
  int32_t FirstSheet = 0;
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  int32_t TabRatio = 600;
  uint16_t Options = 0x38;
  std::vector<std::u16string> KeptElements;
};

struct TXlsxCalcSettings {
  int64_t CalcId = 0;
  std::u16string CalcMode;  // the calcMode and refMode words as written (empty when missing)
  bool FullCalcOnLoad = false;
  std::u16string RefMode;
  bool Iterate = false;
  int32_t IterateCount = 100;
  double IterateDelta = 0.001;
  bool CalcOnSave = true;
  bool FullPrecision = true;
  int32_t ThreadCount = -1;  // concurrent calculation: -1 no setting, 0 off, else the count
  bool ForceFullCalc = false;
};

struct TXlsxWorkbookInfo {
  bool MacroEnabled = false;
  bool IsTemplate = false;
  std::vector<TXlsxSheetEntry> Sheets;
  std::vector<TXlsxDefinedName> Names;
  std::vector<TXlsxWorkbookView> Views;
  std::vector<std::u16string> ExternalLinkIds;
  bool HasCalcPr = false;
  TXlsxCalcSettings Calc;
  bool Dates1904 = false;
  int32_t DefaultThemeVersion = 0;
  std::u16string CodeName;
  std::u16string ApplicationCodeName;  // fileVersion codeName
  // fileVersion: the version that last edited the file and its build (-1 none); the workbook's BOF.
  bool HasFileVersion = false;
  int32_t LastEdited = 4;
  int32_t RupBuild = -1;
  // workbookPr's extension flags (the BOOKEXT record), when the element is there.
  bool HasWorkbookPr = false;
  bool FilterPrivacy = false;
  bool HidePivotFieldList = false;
  bool PromptedSolutions = false;
  bool PublishItems = false;
  bool ShowInkAnnotation = true;
  bool ShowPivotChartFilter = false;
  bool AutoCompressPictures = true;
  bool BackupFile = false;
  bool CheckCompatibility = false;
  bool RefreshAllConnections = false;
  bool SaveExternalLinkValues = true;
  bool ShowBorderUnselectedTables = true;
  int32_t ShowObjects = 0;  // HIDEOBJ values
  int32_t UpdateLinks = 0;
  bool LockStructure = false;
  bool LockWindows = false;
  // Workbook elements kept as written (pivot caches, file sharing, protection).
  std::vector<std::u16string> KeptElements;
  // The workbook settings this engine does not read (custom views, file recovery, function groups, OLE
  // size, smart tags, web publishing), kept as written in document order.
  std::vector<std::u16string> KeptWorkbookElements;
  // The extension list: the relationship ids of the slicer caches (the 2009 list, and the 2010/11 one
  // of table slicers) and of the timeline caches; every other entry a record with its uri (empty for
  // a child that is no extension) and the parts its relationship ids name, and an empty list kept
  // whole. The pivot-cache extensions are read with the pivot caches.
  std::vector<std::u16string> SlicerCacheIds, TableSlicerCacheIds, TimelineCacheIds;
  std::unique_ptr<TFutureStorage> ExtLstElements;
  std::unique_ptr<TFutureStorage> KeptExtLst;
};

// Opens the main part and reads the workbook element. A sheet whose sheetId is not a decimal
// number is a conversion error.
TXlsxWorkbookInfo ReadXlsxWorkbookInfo(TOpenXmlReader& reader);

// The built-in code of a "_xlnm." name (0 Consolidate_Area … 13 _FilterDatabase), or -1.
int32_t XlsxBuiltinNameCode(std::u16string_view name);

// Selects the sheet part of the relationship id and reads its cells with the given sheetData reader
// (a missing part is TXlsAdapterError::MissingPart). Other elements of the sheet are passed over.
void ReadXlsxWorksheetCells(TOpenXmlReader& reader, std::u16string_view relationshipId,
                            TXlsxSheetDataReader& cells);

}  // namespace workbook
