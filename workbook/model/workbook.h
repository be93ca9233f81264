// The workbook model: globals and sheets in tab order, read from a BIFF8 workbook stream or an xlsx
// package and saved to either, with what the formulas of its cells see of the workbook.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/page_buffer.h"
#include "workbook/biff8/drawing/control_values.h"
#include "workbook/biff8/drawing/object_queries.h"
#include "workbook/biff8/loaders/old_workbook.h"
#include "workbook/cells/apply_format.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/cell_address_range.h"
#include "workbook/cells/excel_metrics.h"
#include "workbook/cells/html.h"
#include "workbook/charts/chart_enums.h"
#include "workbook/drawingml/image_data.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/named_range.h"
#include "workbook/formulas/public_tokens.h"
#include "workbook/formulas/references.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/foundations/document_properties.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/calc_support.h"
#include "workbook/model/chart_access.h"
#include "workbook/model/comment_properties.h"
#include "workbook/model/data_validation.h"
#include "workbook/model/embedded_objects.h"
#include "workbook/model/excel_chart.h"
#include "workbook/model/hyperlink_list.h"
#include "workbook/model/protection.h"
#include "workbook/model/replace_action.h"
#include "workbook/model/sheet_drawing.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/table_definition.h"
#include "workbook/model/text_io.h"
#include "workbook/model/virtual_cells.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/xlsx_load/xlsx_legacy_info.h"
#include "workbook/styles/cf_apply.h"
#include "workbook/styles/cf_public.h"
#include "workbook/xlsx/xlsx_pivot_reader.h"
#include "workbook/xlsx/xlsx_sheet_reader.h"
#include "workbook/xlsx/xlsx_table.h"

namespace workbook {

class TChartOptions;
using IChartOptions = std::shared_ptr<TChartOptions>;

class TFileProps;
class IDataConnections;
class ICustomTableStyle;
class TMsObj;
class TChartDef;
class TXlsxChartSpace;
class THeaderOrFooterImageProperties;
class TShapeProperties;
class TDrawingRichString;
struct TDrawingHyperlink;

// The workbook model: globals and sheets in tab order. It is also what the formulas of its cells see
// of the workbook (sheet names, the function cache).
// An object of a sheet's drawing: its 1-based index among the top-level objects and its shape id.
struct TIdAndShapeId {
  int32_t Id = 0;
  int64_t ShapeId = -1;
  bool operator==(const TIdAndShapeId&) const = default;
};

class TWorkbook final : public IFormulaWorkbook, public IOwnSheetNames {
 public:
  TWorkbook();
  ~TWorkbook() override;
  TWorkbook(const TWorkbook&) = delete;
  TWorkbook& operator=(const TWorkbook&) = delete;

  // Reads a BIFF8 workbook stream through the BIFF8 record dispatcher: the globals substream, then
  // one sheet per BOF. A stream that does not start with a globals BOF, lists no sheet, or whose sheet
  // count differs from the directory's is TXlsAdapterError::ErrorReadingRecords; a BOF of another version
  // TXlsAdapterError::OldUnsupportedExcelVersion; an encrypted stream (FILEPASS) without a way to decipher it
  // is TXlsAdapterError::InvalidPassword.
  void LoadFromBiff8(std::vector<uint8_t> stream);
  void LoadFromBiff8(const uint8_t* data, size_t size) {
    LoadFromBiff8(std::vector<uint8_t>(data, data + size));
  }
  // The same from a stream in a page buffer: the pages of the records read are handed back as the
  // reading moves on, so the stream does not stay whole beside the cells read from it.
  void LoadFromBiff8(rtl::TPageBuffer&& stream);
  int32_t SheetCount() const override { return static_cast<int32_t>(Sheets.size()); }
  // Formulas written as text read R1C1 references (the file object's formula reference mode).
  bool R1C1References() const override { return FormulaTextsR1C1; }
  bool FormulaTextsR1C1 = false;
  // The user-defined functions of the file object that holds this workbook (UserDefinedFunctions,
  // installed by it; none: no function is registered).
  bool FindUserDefinedFunctionName(const std::u16string& internalName,
                                   std::u16string& registeredName) const override {
    return UserDefinedFunctions && UserDefinedFunctions(internalName, registeredName);
  }
  std::function<bool(const std::u16string& internalName, std::u16string& registeredName)>
      UserDefinedFunctions;
  // The file object that installed UserDefinedFunctions (a shared workbook outlives a copy of it).
  const void* UserDefinedFunctionsOwner = nullptr;
  // "Index out of bounds" outside the list.
  TSheet& Sheet(int32_t index) const;
  int32_t FindSheet(const std::u16string& name) const { return Globals->FindSheet(name); }
  // Gives every sheet's formula factory this workbook and the sheet's position, so formulas written
  // as text read names and other sheets. The loaders call it at their end.
  void BindSheets();
  // Reads an xlsx package (the stream must hold the whole file): workbook part, styles, shared
  // strings, then every sheet in tab order. Unless the error actions (ErrorActions()) ask for missing
  // parts to raise (TXlsAdapterError::MissingPart), a part the package lacks is reported through the
  // error trace and the open goes on. A package that is no
  // spreadsheet is TXlsAdapterError::MissingPart, one without sheets TXlsAdapterError::ErrorReadingRecords.
  void LoadFromXlsx(TStream& stream, const std::u16string& fileName);

  // Structural edits of one sheet (0-based sheet, rows and columns). The edited sheet's cells, merged
  // ranges, page breaks and formulas move; the formulas of the other sheets and the defined names
  // follow their references to its cells (a reference whose cells go becomes a reference error).
  // InsertAndCopyRange inserts rowCount copies of the range's rows at destRow and colCount copies of
  // its columns at destCol, filled by the cell store's copy mode (2: empty space only). A range or
  // destination that does not fit is TXlsAdapterError::InvalidRowCount (rows) or
  // TXlsAdapterError::InvalidColumnCount (columns); a sheet outside the list
  // TXlsAdapterError::InvalidSheetNumber.
  void InsertAndCopyRange(int32_t sheet, const TXlsCellRange& range, int32_t destRow, int32_t destCol,
                          int32_t rowCount, int32_t colCount, int32_t copyMode);
  // Shift modes 0 and 1 only clear the range (with clearOnly its cells, drawing objects, comments and
  // hyperlinks, else its cells alone); 2 and 4 delete its rows (the cells below move up); the others
  // delete its columns (the cells to the right move left).
  void DeleteRange(int32_t sheet, const TXlsCellRange& range, int32_t shiftMode, bool clearOnly = true);
  // Clears the range without shifting: its cells, the drawing objects lying in it (comment boxes go
  // with their comments; without objects they stay, for the caller to delete), its comments and the
  // hyperlinks inside it.
  void ArrangeSetRange(int32_t sheet, const TXlsCellRange& range, bool objects = true);
  // The positions (ascending) of the drawing objects of a sheet lying wholly in the range, comment
  // boxes left out; and the deletion of the objects at such positions.
  std::vector<int32_t> ObjectsInRange(int32_t sheet, const TXlsCellRange& range) const;
  void DeleteObjects(int32_t sheet, const std::vector<int32_t>& positions);
  // Moves the range's cells so that it starts at (newRow, newCol); with moveReferences every formula's
  // references to the moved cells follow them. A range that does not fit is
  // TXlsAdapterError::InvalidMoveRangeArguments.
  void MoveRange(int32_t sheet, const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                 bool moveReferences);
  // After sheet fromSheet was copied to toSheet (0-based): the copy's charts and drawing objects name
  // the copy where they named the sheet copied (as a chart copied with its sheet plots the copy's cells).
  void ArrangeCopiedSheetObjects(int32_t fromSheet, int32_t toSheet);
  // Deletes the defined name at the index (0-based; TXlsAdapterError::PropertyIndexOutOfRange outside the
  // list). A name that a formula uses stays with an empty formula; otherwise the formulas' name tokens past
  // it renumber.
  void DeleteName(int32_t index);
  // Renames the sheet (0-based; outside the sheets TXlsAdapterError::InvalidSheetNumber): the name is made
  // valid (at most 31 characters, forbidden characters replaced); another sheet of that name (compared
  // without regard to case) is TXlsAdapterError::SheetNameExists. Then RenameSheetReferences.
  void RenameSheet(int32_t sheet, const std::u16string& newName);
  // The one road every sheet rename takes, after the directory holds the new name: whatever names
  // sheets by their text follows, in the workbook and in each sheet (TSheet::RenameSheetReferences).
  // Formulas and defined names with tokens reach sheets by position and show the new name as they are.
  void RenameSheetReferences(const std::u16string& oldName, const std::u16string& newName);

  // Inserts count sheets at position (0-based, at most the sheet count; else
  // TXlsAdapterError::InvalidSheetNumber): copies of sheet `source` (0-based; past the sheets
  // TXlsAdapterError::InvalidSheetNumber), or with source -1 the ready-made sheet (count 1) or new empty
  // worksheets of the version. The new directory entries take the source's visibility and kind and
  // names "Sheet" and a number not yet used; the references to later sheets move. With copyNames, the
  // source sheet's own defined names are copied to each copy; a copy's references to the sheet it was
  // copied from name the copy. (Sheets of another workbook come through the file object, which copies
  // their cells with the formulas translated.)
  void InsertSheets(bool copyNames, int32_t source, int32_t position, int32_t count,
                    std::unique_ptr<TSheet> readyMade, TExcelFileFormat version);
  // Deletes count sheets from first (0-based; past the sheets TXlsAdapterError::InvalidSheetNumber; a
  // workbook with macros TXlsAdapterError::CantDeleteSheetsWithMacros): references to them become
  // reference errors, their defined names and tables go, later references move back.
  void DeleteSheets(int32_t first, int32_t count);
  // After a load: every sheet has one window for each WINDOW1 record of the globals (at least one).
  void SetSheetsWindowCount();
  // The active tab of a workbook window (0-based; ERangeError outside the windows).
  int32_t GetWindowActiveSheet(int32_t window) const { return Globals->GetWindowActiveSheet(window); }
  // Makes the sheet (0-based) the active and only selected sheet of the window: the window's first
  // visible tab becomes 0 and every other sheet is deselected there.
  void SetActiveSheet(int32_t window, int32_t sheet);

  // Walks every cell formula of the sheets (array formulas included) through the name pass.
  void WalkCellFormulaNames(TDeletedRanges& ranges);
  // Walks the data-validation and conditional-format formulas of every sheet through the name pass
  // (validations still held as records are read first); while renumbering, those formulas take the
  // new name indexes.
  void WalkRuleFormulaNames(TDeletedRanges& ranges);
  // Walks the chart link formulas (BIFF8 and xlsx charts) and the drawing objects' formulas of every
  // sheet through the name pass; while renumbering, they take the new name indexes, the BIFF8 records
  // kept for saving included.
  void WalkObjectFormulaNames(TDeletedRanges& ranges);
  // A pass over formulas: their tokens and the 0-based sheet holding them; true when it changed them.
  using TFormulaPass = std::function<bool(TParsedTokenList& tokens, int32_t sheet)>;
  // The chart link formulas and the drawing objects' formulas of one sheet (0-based) through the
  // pass; changed BIFF8 formulas are written back, in the model and in the records kept for saving. A
  // formula that cannot be read or written back is traced and left as it stands.
  void PassObjectFormulas(int32_t sheet, const TFormulaPass& pass);
  // The validation and conditional-format formulas of one sheet (0-based; validations still held as
  // records are read first) through the pass; with changes the formats are taken as changing (a pass
  // that only looks leaves them as they are). A formula that cannot be read is traced and left alone.
  void PassRuleFormulas(int32_t sheet, const TFormulaPass& pass, bool changes);
  // The charts of a sheet (0-based): those embedded in its drawing and a chart sheet's own (BIFF8
  // records), and the charts of its xlsx drawings.
  void ForEachChart(int32_t sheet, const std::function<void(TChartDef&)>& biff8,
                    const std::function<void(TXlsxChartSpace&)>& xlsx);
  // A link formula of a chart copied from another workbook said again in this workbook's terms: its
  // new tokens, or nil when this workbook cannot read it.
  using TLinkTranslation = std::function<std::unique_ptr<TParsedTokenList>(const TParsedTokenList& tokens)>;
  // The charts of a sheet (0-based) copied from the source workbook: every link formula that names
  // other sheets or defined names (BIFF8 charts: in the records kept for saving, which the typed charts
  // are then read again from; xlsx charts: in their model) is said again through say. A link this
  // workbook cannot read is left without its formula, with a trace entry.
  void TakeCopiedChartLinks(int32_t sheet, IFormulaWorkbook& source, const TLinkTranslation& say);

  // IFormulaWorkbook. Sheets are 1-based; EXTERNSHEET entries and names index the globals' references
  // and name list. Formulas read from text add the EXTERNSHEET entries and names they need.
  TFunctionCache& GetFunctionCache() override { return functionCache_; }
  // Off: a record, part or formula that cannot be read ends the load; on, it goes to the error trace and
  // the load goes on (the file object's recovery mode).
  bool TolerantLoading() const override { return Tolerant; }
  // The file object's error actions; none raises while loading tolerantly.
  int32_t ErrorActions() const override { return Tolerant ? 0 : FileErrorActions; }
  bool Tolerant = true;
  int32_t FileErrorActions = 0x10;
  // TCoreError::ParameterOutOfRange outside 1..SheetCount.
  std::u16string GetSheetName(int32_t sheet) const override;
  int32_t GetSheetIndex(const std::u16string& name, bool raise) const override;
  int32_t GetSheetType(int32_t sheet) const override;
  int32_t GetActiveSheet() const override { return activeSheet_; }
  void SetFormulaActiveSheet(int32_t sheet) { activeSheet_ = sheet; }
  void GetExternSheetInfo(int32_t externSheet, bool& outside, std::u16string& fileName,
                          std::u16string& firstSheet, std::u16string& lastSheet) override;
  void GetSheetRefText(int32_t externSheet, bool fileForm, bool bookNames, std::u16string& out) override;
  int32_t OwnSheetCount() const override;
  const std::u16string& OwnSheetName(int32_t index) const override;
  int32_t AddLocalSheetReference(int32_t sheet) override;
  int32_t GetExternSheetIndexEx(const std::u16string& text, bool allowRanges, bool readingMode,
                                bool externalFileNames, bool macroSheet, bool& isOwnWorkbook,
                                int32_t& sheet) override;
  int32_t GetExternNameIndex(int32_t externSheet, const std::u16string& name) override;
  void ResolveExternName(const std::u16string& name, int32_t& externSheet, int32_t& nameIndex) override;
  int32_t FindName(const std::u16string& name, int32_t sheet, bool globalFallback) const override;
  int32_t FindNameIndex(const std::u16string& name, bool future) override;
  int32_t LookupNameIndex(const std::u16string& name, int32_t sheet, int32_t optionFlags) override;
  bool NameIsFunction(int32_t nameIndex, bool& notFound) override;
  std::u16string GetNameText(int32_t externSheet, int32_t nameIndex) const override;
  void AppendNameText(int32_t externSheet, int32_t nameIndex, std::u16string& out) const override;
  bool ExternNameIsFunction(int32_t externSheet, int32_t nameIndex, bool& notFound) override;
  bool GetNameTarget(int32_t externSheet, int32_t nameIndex, TNameTarget& target) const override;
  bool HasTable(const std::u16string& name) const override;
  ITableDefinition* GetTable(const std::u16string& name) override;
  // 1-based; TCoreError::TableNotFound for a name without a table.
  int32_t GetTableSheet(const std::u16string& name) const override;
  std::u16string GetTableNameAt(int32_t sheet, int32_t row, int32_t col) const override;

  // The formulas' function tokens live in the cache: it goes after the sheets.
 private:
  TFunctionCache functionCache_;
  int32_t activeSheet_ = 1;
  // External books that formulas read from text named, by link number or file name.

 public:
  std::unique_ptr<TWorkbookGlobals> Globals;
  std::vector<std::unique_ptr<TSheet>> Sheets;
  // xlsx: whether the main part is macro-enabled.
  bool MacroEnabled = false;
  // Set for an open in virtual mode: the sheets' cells go there instead of the cell stores.
  TVirtualCellReading* VirtualReading = nullptr;
  // The file object's screen scaling in percent, at which the load measures the default font.
  int32_t ScreenScaling = 100;
  // The password holder of the load in progress (not owned); none: only the default password opens.
  TEncryptionData* Encryption = nullptr;
  // Told by the loaders while a sheet's cells are read, every few thousand cells and when the cells
  // end: the sheet being read (1-based), how many of its rows are read whole, and the rows the file
  // says the sheet has (0 when it does not say).
  std::function<void(int32_t sheet, int32_t rows, int32_t expectedRows)> RowsRead;
  // Tells RowsRead about `sheet`, the sheet being read, which the list does not hold yet: for the call
  // the sheet is the list's last one.
  void ReportRowsRead(std::unique_ptr<TSheet>& sheet, int32_t rows, int32_t expectedRows);
  // Tells RowsRead, with sheet 0, that a part other than a sheet's cells is being read.
  void ReportPartsRead() {
    if (RowsRead) RowsRead(0, 0, 0);
  }
  // The bytes a load may take beyond what the program holds when it starts (TLoadMemoryGuard); 0: the
  // program's setting, else what the machine can give.
  int64_t LoadMemoryLimit = 0;
  // The file being read, as the load's refusals name it.
  std::u16string LoadingFileName;

 private:
  // The definedNames of the workbook part into the name list: every name first, then their formulas.
  // Their table references wait in the load's pending list, and entryNames gets the name of each entry
  // they add.
  void LoadXlsxNames(std::vector<TXlsxDefinedName> names, TPendingStructRefList* pending,
                     std::vector<std::u16string>& entryNames);
  // The formulas of a sheet part (sheet 1-based) into formula cells of its store, each keeping the
  // value the part cached; shared formulas anchored at each member, array formulas over their block.
  // A text that cannot be read keeps its cached value and shows the stored text. Their table
  // references wait in the load's pending list.
  void LoadXlsxFormulas(TSheet& sheet, int32_t sheetIndex, std::vector<TXlsxCellFormula>& formulas,
                        TPendingStructRefList* pending);

  std::unique_ptr<IWorkbookFonts> fonts_;

  // An edit of sheet `edited` for the references into it: the formulas of every other sheet, the
  // chart and drawing-object formulas of every sheet, the pivot caches' sources and the names.
  void ArrangeOtherReferences(const TStructuralEdit& edit, int32_t edited);
  // The edited sheet's tables (with their autofilters and columns), single-cell mappings and pivot
  // table locations follow the edit (table_edits.cpp).
  void ArrangeTablesAndPivots(int32_t sheet, const TStructuralEdit& edit);
  // The drawing objects of a range copied within its sheet by InsertAndCopyRange (range_edits.cpp).
  static void CopyObjectsOfInsertedCopies(TSheet& s, const TXlsCellRange& range, int32_t destRow,
                                          int32_t destCol, int32_t rowCount, int32_t colCount,
                                          int32_t copyMode);
  // Pivot caches whose source is a range of the edited sheet follow the edit.
  void ArrangePivotSources(const TStructuralEdit& edit);
  // A renamed sheet: the pivot caches whose source names it by its name name it by the new one (every
  // formula names sheets through the EXTERNSHEET table and follows by itself).
  void RenameSheetInPivotSources(const std::u16string& oldName, const std::u16string& newName);
  void CheckSheetIndex(int32_t sheet) const;

  // Tables (xls_file_tables.cpp).
 public:
  // Files the tables a sheet part gave (0-based sheet) in the sheet's list and the workbook's index.
  void AddLoadedTables(int32_t sheet, std::vector<std::unique_ptr<TXlsxTable>> tables);
  // After a load: the error trace names each table style the workbook and the program lack.
  void ReportMissingTableStyles() const;
  // Definitions handed out by GetTable stay valid until the tables change.
  void ForgetTableDefinitions() { tableDefinitions_.clear(); }
  // Every formula of every sheet and every defined name that names the table oldName names newName.
  void RenameTableReferences(const std::u16string& oldName, const std::u16string& newName);

 private:
  std::map<const TXlsxTable*, std::unique_ptr<TTableDefinition>> tableDefinitions_;

 public:
  // The document properties an xlsx package carried (core, extended, custom); nil for other files.
  std::shared_ptr<TFileProps> XlsxProperties;
  // The VBA project part of a macro-enabled package, as its bytes (kept, never run).
  TBytes VbaProject;
  // Per sheet (0-based), the pivot tables an xlsx package placed there: their 0-based locations.
  std::vector<std::vector<TXlsCellRange>> XlsxPivotLocations;
  // Whether the xlsx package was in the strict form (its connections are written back the same way).
  bool XlsxStrict = false;
  // The pivot caches of an xlsx package, and per sheet (0-based) its pivot tables, timelines and
  // single-cell XML mappings.
  TXlsxWorkbookPivotCaches XlsxPivotCaches;
  std::vector<TXlsxPivotTableList> XlsxPivotTables;
  std::vector<TTimelineList> XlsxTimelines;
  std::vector<TTableSingleCellList> XlsxSingleCells;
  // Per sheet (0-based), the query tables an xlsx package related to its sheet part.
  std::vector<TXlsxQueryTableList> XlsxQueryTables;

  // Legacy drawings of an xlsx package.
 public:
  // Per sheet (0-based), what its legacy drawings gave beyond the notes: the shapes other than note
  // boxes by legacy shape id and the header and footer pictures with their bytes, for the drawing
  // readers that build shapes from them (empty for other files).
  std::vector<std::unique_ptr<TLegacyInfo>> XlsxLegacyInfo;
};

}  // namespace workbook
