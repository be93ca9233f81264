// A sheet section: the common base of every sheet kind with the parts that a sheet owns (cell store,
// columns, sheet globals, windows, page setup, merged ranges, kept records), and the worksheet.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/biff8/drawing/escher_absolute_anchor.h"
#include "workbook/cells/cell_list.h"
#include "workbook/cells/excel_color.h"
#include "workbook/cells/note_record.h"
#include "workbook/formulas/cell_formula_factory.h"
#include "workbook/model/background_picture.h"
#include "workbook/model/bof_record.h"
#include "workbook/model/column_info.h"
#include "workbook/model/data_validation.h"
#include "workbook/model/hyperlink_list.h"
#include "workbook/model/record_stream.h"
#include "workbook/model/sheet_drawing.h"
#include "workbook/model/sheet_parts.h"
#include "workbook/model/sheet_record_holders.h"
#include "workbook/model/sheet_writer.h"
#include "workbook/model/sort_and_filter.h"
#include "workbook/styles/cf_apply.h"
#include "workbook/styles/cf_records.h"
#include "workbook/styles/table_style_apply.h"
#include "workbook/xlsx/kept_xml.h"
#include "workbook/xlsx/xlsx_table.h"

namespace workbook {

class TWorkbookGlobals;
class TXlsxChartSpace;
class TChartDef;
class TSheet;

// What a sheet copy needs to know of the two workbooks (TSheet::CopyTo, CreatePartialCopy).
struct TSheetCopyContext {
  // The globals the copy resolves against; nil: the source sheet's own.
  TWorkbookGlobals* DestGlobals = nullptr;
  // A cell format (XF) of the source workbook as a format of the destination; nil keeps the index
  // (a copy inside one workbook).
  std::function<int32_t(int32_t)> MapXF;
  // The sheet the copy made (set by the copy when nil).
  TSheet* DestSheet = nullptr;
  // Where the copy will stand among the destination's sheets (0-based), for the tables it carries;
  // -1 while unknown.
  int32_t DestSheetIndex = -1;
  // The destination's function cache, for the formulas of charts copied into another workbook (nil:
  // the formulas keep theirs).
  TFunctionCache* DestFunctionCache = nullptr;
  // The workbook the copied cells' formulas are said in when it is another one than the source's (nil:
  // the copy stays in the source's workbook); the copy's formula factory is bound to it at DestSheetIndex.
  IFormulaWorkbook* DestWorkbook = nullptr;
  int32_t Map(int32_t xf) const { return MapXF && xf >= 0 ? MapXF(xf) : xf; }
};

// How a window shows its sheet.
struct TSheetView {
  int32_t ViewKind = 0;  // 0 normal, 1 page layout, 2 page-break preview
  bool ShowWhitespace = true;
  bool ShowRuler = true;
  int32_t NormalZoom = 0;
  int32_t PageLayoutZoom = 0;
  int32_t PageBreakZoom = 0;
};

// A cell of a window (0-based) and a split position.
struct TSheetCellPos {
  int32_t Row = 0;
  int32_t Col = 0;
  bool operator==(const TSheetCellPos&) const = default;
};
struct TSheetPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TSheetPoint&) const = default;
};

// A sheet's column widths (1/256 of a character) and row heights (twips) as the anchors of its
// drawing measure them: hidden columns and rows count 0, a row without a height of its own the
// sheet's default height.
class TSheetAnchorSizes final : public IAnchorSheetSizes {
 public:
  explicit TSheetAnchorSizes(const TSheet& sheet) : sheet_(sheet) {}
  int64_t ColumnWidth(int32_t col) const override;
  int64_t RowHeight(int32_t row) const override;

 private:
  const TSheet& sheet_;
};

// 0 worksheet, 1 chart sheet, 2 dialog sheet, 3 macro sheet, 4 other.
enum class TSheetType : int32_t { Worksheet = 0, Chart = 1, Dialog = 2, Macro = 3, Other = 4 };

class TSheet : public TBaseSection {
 public:
  TSheet(TWorkbookGlobals* globals, bool isMacroSheet);
  ~TSheet() override;
  TSheet(const TSheet&) = delete;
  TSheet& operator=(const TSheet&) = delete;

  virtual TSheetType SheetType() const = 0;
  virtual bool IsChartSheet() const { return false; }

  // Reads the sheet substream after its BOF up to and with its EOF (the stream's end before it is
  // TXlsAdapterError::ErrorReadingRecords), completes the sheet and keeps the BOF.
  virtual void LoadFromStream(TBiffRecordStream& stream, TRecordPtr<TBOFRecord> bof);
  // Files one record of the sheet substream; records without a part of their own are kept in order.
  virtual void LoadRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain);
  // After the sheet's last record (LoadFromStream and the BIFF8 record dispatcher): completes what the
  // records left open, makes the default records and keeps the BOF (nil: a default one).
  void FinishLoad(TRecordPtr<TBOFRecord> bof);
  virtual void EnsureDefaults();

  TWindow& GetCurrentWindow();
  void EnsureWindow();
  int32_t WindowCount() const { return static_cast<int32_t>(Windows.size()); }
  void AddWindow() { Windows.push_back(std::make_unique<TWindow>()); }
  // Stores the window at an index below the workbook's window count (replacing the one there);
  // another index discards it.
  void SetWindow(std::unique_ptr<TWindow> window, int32_t index);
  // Windows from the count on go; missing ones are made with the sheet kind's defaults.
  void SetWindowCount(int32_t count);
  void DeleteWindow(int32_t i);
  bool GetSheetSelected(int32_t window) const;
  void SetSheetSelected(int32_t window, bool selected);
  // Zoom of a window: 100 without SCL.
  int32_t GetSheetZoom(int32_t window) const;
  void SetSheetZoom(int32_t window, int32_t percent);
  bool GetPrintLandscape() const { return PageSetup.GetPrintLandscape(IsChartSheet()); }
  void SetPrintLandscape(bool landscape) { PageSetup.Setup.SetLandscape(landscape); }

  // Views of a window (window index 0-based; outside the windows: ERangeError).
  int32_t GetSheetViewKind(int32_t window) const;
  TSheetView GetSheetView(int32_t window) const;
  void SetSheetView(const TSheetView& view, int32_t window);
  // Rows and columns frozen at the top left; 0 and 0 unfreeze and remove the pane.
  void FreezePanes(int32_t rows, int32_t cols, int32_t window);
  void SplitWindow(int32_t x, int32_t y, int32_t window);
  TSheetCellPos GetFrozenPanes(int32_t window) const;
  TSheetPoint GetSplitWindow(int32_t window) const;
  // 0 rows and columns frozen, 2 rows only, 1 columns only, 3 none or not frozen.
  int32_t GetFrozenPaneKind(int32_t window) const;
  // Pane 0 lower right, 1 upper right, 2 lower left, 3 upper left.
  void SetScrollPosition(int32_t pane, int32_t row, int32_t col, int32_t window);
  TSheetCellPos GetScrollPosition(int32_t pane, int32_t window) const;
  void EnsurePane(bool present, int32_t window);

  // Print settings.
  TPrintMargins GetPrintMargins() const { return PageSetup.GetPrintMargins(); }
  void SetPrintMargins(const TPrintMargins& margins) { PageSetup.SetPrintMargins(margins); }
  TPrinterDriverSettings GetPrinterDriverSettings() const { return PageSetup.GetPrinterDriverSettings(); }
  void SetPrinterDriverSettings(const TPrinterDriverSettings& s) {
    PageSetup.SetPrinterDriverSettings(s, IsChartSheet());
  }
  int32_t GetPrintOptions() const { return PageSetup.GetPrintOptions(IsChartSheet()); }
  void SetPrintOptions(int32_t options) { PageSetup.SetPrintOptions(options); }
  void ClearPrinterSettings() { PageSetup.ClearPrinterSettings(); }
  // The xlsx reader's starting point: headers align with the margins; paper 1 and 600 x 600.
  void PrepareXlsxPageSetup();
  // The sheet's own for the empty GUID, else the custom view's; nil when no view has the GUID.
  TPageSetup* GetPageSetupForView(const TGuid& guid);
  TAutoFilter* GetAutoFilterForView(const TGuid& guid);

  // Protection and tab colour.
  TSheetProtectionOptions GetSheetProtectionOptions() const { return Protection.GetOptions(); }
  void SetSheetProtectionOptions(const TSheetProtectionOptions& o) { Protection.SetOptions(o); }
  // The SHEETEXT colour (a palette index); automatic without the record.
  TExcelColor GetTabColor() const;
  // Writes the colour into the SHEETEXT record (made when missing): its palette index (127 for colours
  // of no palette entry) and the colour itself as the record's extended colour. The automatic colour
  // removes the record.
  void SetTabColor(const TExcelColor& color);

  // The autofilter: its column count is 0 or more.
  bool HasAutoFilter() const { return SortAndFilter.AutoFilter->InfoCount >= 0; }
  // Column count -1, no filter or sort records, no filter mode, no drop-down objects.
  void RemoveAutoFilter();
  // The autofilter's range (0-based): the area of the sheet-local built-in name FilterDatabase of this
  // sheet (sheetIndex 0-based); empty (null) without an autofilter or without the name.
  TXlsCellRange GetAutoFilterRange(int32_t sheetIndex) const;
  bool IsInAutoFilter(int32_t sheetIndex, int32_t row, int32_t col) const;
  // Sets the autofilter over the range (0-based): its column count, and the FilterDatabase name of
  // the sheet (hidden, built-in) added or replaced. A header row without column blocks removes the
  // autofilter instead.
  void SetAutoFilter(IFormulaWorkbook& workbook, int32_t sheetIndex, int32_t row1, int32_t col1, int32_t row2,
                     int32_t col2);
  // After cells of rows firstRow..lastRow and columns firstCol..lastCol changed: with rebuild set and
  // the autofilter's header row among those rows and its columns overlapping them, the autofilter is
  // set again over its range; an autofilter whose range is empty is removed.
  void RefreshAutoFilter(IFormulaWorkbook& workbook, int32_t sheetIndex, int32_t firstRow, int32_t lastRow,
                         int32_t firstCol, int32_t lastCol, bool rebuild);
  // The column blocks of a row between two columns: a merged range counts as one block; one that
  // starts left of the first column is left out.
  std::vector<std::pair<int32_t, int32_t>> GetColumnBlocksInRow(int32_t row, int32_t firstCol,
                                                                int32_t lastCol) const;

  // Rows (0-based): height in twips; a row without ROW record has the sheet's default.
  int32_t GetRowHeight(int32_t row, bool hiddenIsZero) const;
  bool GetRowHidden(int32_t row) const;
  int32_t GetColWidth(int32_t col, bool hiddenIsZero) const { return Columns.GetColWidth(col, hiddenIsZero); }
  int32_t GetDefaultColWidth() const { return Columns.GetDefaultColWidth(); }
  int32_t GetDefaultRowHeight() const { return SheetGlobals.GetDefaultRowHeightValue(); }
  TXlsCellRange CellMergedBounds(int32_t row, int32_t col) const {
    return MergedCells.CellMergedBounds(row, col);
  }

  const std::u16string& GetCodeName() const { return CodeName; }
  // An empty name removes the code name; with check a name that is no valid code name raises
  // (TXlsAdapterError::InvalidCodeName, CodeNameTooLong, InvalidCodeNameCharacter).
  void SetCodeName(const std::u16string& name, bool check);

  // Copies and emptying (sheet_copy.cpp).
  // An empty sheet of the same kind over the globals, with the GUID.
  virtual std::unique_ptr<TSheet> CreateSameKind(TWorkbookGlobals* globals, const TGuid& guid) const;
  // A copy of the whole sheet for the context's workbook: a new GUID, every window not selected, no
  // code name; formats, column formats and row formats through the context. The drawing objects come
  // along whole (shapes, groups, pictures, charts with their chart, controls, comment boxes with their
  // texts: the notes keep their boxes), and so does a chart sheet's chart.
  std::unique_ptr<TSheet> CopyTo(TSheetCopyContext& context) const;
  // A copy of the settings alone (sheet globals, page setup, protection, windows, default column
  // widths): no cells, columns, comments, merged ranges, links, validations or formats.
  std::unique_ptr<TSheet> CreatePartialCopy(TSheetCopyContext& context) const;
  // This sheet's tables (their names leave the workbook's registry) replaced by copies of the other
  // sheet's, each under a name no table of the workbook has; the copies' formulas name them. sheetIndex
  // is this sheet's place (0-based).
  void ReplaceTablesFrom(const TSheet& other, int32_t sheetIndex);
  // Each table lying wholly inside the range (0-based) gets a copy moved by the offsets (a new name and
  // id; not when it would leave the sheet or overlap a table).
  void CopyTablesInRange(const TXlsCellRange& range, int32_t rowOffset, int32_t colOffset,
                         int32_t sheetIndex);
  // The drawing objects of the other sheet (this one too) lying in the range (0-based; with all, those
  // whose first cell lies there) copied here moved by the offsets, each with its parts and an embedded
  // chart with its chart. Comment boxes stay with their comments. Objects of another drawing kind (an
  // .xls drawing into an xlsx sheet's) are left out with a trace entry. A limit of 0 or more takes only
  // the objects at the positions before it (those the sheet had before a copy within itself began).
  void CopyObjectsFrom(const TSheet& other, const TXlsCellRange& range, int32_t rowOffset, int32_t colOffset,
                       bool all, int32_t limit = -1);
  // ClearContents, then an empty sheet of the same kind with this GUID and code name, defaults made.
  std::unique_ptr<TSheet> RecreateEmpty();
  // Cells, comments, drawings, header pictures and tables go.
  void ClearContents();
  // The other sheet's default row height (which it loses), column settings, rows (in place of this
  // sheet's, at the same numbers) and first window's WINDOW2, PANE and selection come here.
  void TakeRowColFormatsFrom(TSheet& other);
  // A sheet of the workbook was renamed from oldName to newName: this sheet's parts that name sheets
  // by their text follow (the formulas kept as the file's text, which have no tokens). Formulas with
  // tokens reach sheets by position and need nothing. Called by TWorkbook::RenameSheetReferences.
  void RenameSheetReferences(const std::u16string& oldName, const std::u16string& newName);
  // Each sheet's own identifier: new for a sheet made or copied, kept by RecreateEmpty.
  TGuid Guid;

  // The format the cell (0-based) shows over the base format: with withTables and a table covering
  // the cell its table style first, then the conditional formats over it; the unassigned empty
  // format when nothing applies. result (may be nil) is cleared and gets data bars and icons.
  // today: the date of time-period rules, 0 the current date.
  TWbFormat GetVisibleFormat(IFormulaWorkbook* workbook, int32_t sheetIndex, const TWbFormat& baseFormat,
                             int32_t row, int32_t col, bool withTables, TConditionalFormatRuleResult* result,
                             double today = 0);

  // BIFF8 save hand-over: the sheet's records, BOF to EOF, in the order its kind writes them (the
  // whole sheet, or the cells and ranges inside range); rules (nil: none) gives the content of the
  // conditional-format rules. A section without BOF or EOF is TXlsAdapterError::SectionNotLoaded.
  // save (nil: the XF rule over the workbook's style XFs) numbers the XFs and shared strings.
  void SaveToStream(IRecordWriter& writer, ICFRuleWriter* rules = nullptr, const TSaveData* save = nullptr);
  void SaveRangeToStream(IRecordWriter& writer, const TXlsCellRange& range, ICFRuleWriter* rules = nullptr,
                         const TSaveData* save = nullptr);
  // The bytes those writes take, headers included; TotalSize is the whole sheet's.
  int64_t SectionSize(const TXlsCellRange* range, ICFRuleWriter* rules = nullptr,
                      const TSaveData* save = nullptr);
  int64_t TotalSize() const override;
  // A GUTS record flagged for recalculation takes the deepest outline levels of the rows and columns.
  void FixGuts();
  // At the end of a load: every row with cells has a ROW record, and rows without cells whose ROW record
  // only repeats the sheet's default row (DEFAULTROWHEIGHT) and that carry no note lose it; the trailing
  // ones go altogether (TCellList::FixRows).
  void FixRows();
  // Before a save: each note's comment box in the drawing moves to the note's row and column.
  void NotesToDrawing();
  // Before a save: the drawing prepares its records (TDrawing::BeforeSave).
  void DrawingToFile(bool saveAll) { Drawing.BeforeSave(saveAll); }
  // After the sheet's records are read: each note is tied to its comment box in DrawingObjects; a
  // note whose box is missing keeps its cell and author and goes to the error trace.
  void LinkNotes();
  // After the sheet's records are read: the sheet's drawing is read from its records into
  // DrawingObjects (a drawing that cannot be read leaves DrawingObjects nil, with a trace entry).
  void LoadDrawingObjects();

  TWorkbookGlobals* Globals;
  // The formula records that writing cells makes (formula texts need its workbook set).
  TCellFormulaFactory FormulaFactory;
  TSheetGlobals SheetGlobals;
  TPageSetup PageSetup;
  TColInfoList Columns;
  TCellList Cells;
  // The drawing objects the drawing readers made of the sheet's drawing (pictures, shapes, comment
  // boxes); nil while the drawing is held only as its records. Declared before the notes, which
  // remove their boxes from it when they go.
  std::unique_ptr<ISheetDrawing> DrawingObjects;
  TNoteList Notes;
  std::vector<std::unique_ptr<TWindow>> Windows;
  TMergedCellList MergedCells;
  std::vector<uint8_t> Dimensions;
  std::u16string CodeName;
  std::vector<uint8_t> SheetExt;
  std::vector<TRecordPtr<TxBaseRecord>> KeptRecords;
  // HLINK records as read, each with the SCREENTIP record that followed it (nil without one) and the
  // link read from them (none for a record that could not be read, kept only to be written back).
  struct THyperlinkRecords {
    TRecordPtr<TxBaseRecord> Link;
    TRecordPtr<TxBaseRecord> ScreenTip;
    std::optional<TSheetHyperLink> Parsed;
  };
  std::vector<THyperlinkRecords> Hyperlinks;
  // BGPIC: the sheet's background picture (a later record replaces an earlier one).
  // The background picture (BITMAP, or bytes an xlsx part or the workbook interface gave); nil: none.
  TRecordPtr<TBgPicRecord> BackgroundPicture;
  // The id of the record read before the current one (the reader sets it after each record).
  int32_t LastRecordId = 0;
  // Off: a record out of its place (a SCREENTIP not right behind an HLINK) is
  // TXlsAdapterError::ErrorReadingRecords; on, it is skipped with an error-trace entry.
  bool TolerantLoading = true;
  TSheetProtection Protection;
  // The sheet's data validations (records of a file are read on first use through the file object).
  TDataValidationList DataValidations;
  // The hyperlinks as links with ranges (an xlsx load fills them; the links read from the HLINK
  // records above join them on first use through the file object).
  THLinkList HLinks;
  TSortAndFilter SortAndFilter;
  TCustomViewList CustomViews;
  TPivotViewList PivotViews;
  // What the drawing's anchors measure the sheet with (the drawing points at it).
  TSheetAnchorSizes AnchorSizes{*this};
  // The scenario manager and scenarios, the query tables and the data consolidation settings.
  TScenarios Scenarios;
  TQueryTableList QueryTables;
  TDConn DataConsolidation;
  TDrawing Drawing{TDrawing::MsoDrawingId, 0};
  TDrawing HeaderImages{TDrawing::HeaderImageId, 14};
  // FEATHDR11, FEAT11/FEAT12, LIST12 and AUTOFILTER12 records of no custom view.
  TMiscRecordList Feature11Records;
  // xlsx: the slicers of the sheet's extension list (each slicer part's root element as XML), the 2009
  // list and the 2010/11 list of table slicers.
  std::vector<std::u16string> SlicerList, TableSlicerList;
  // xlsx: the elements of the sheet part no reader takes, and the entries of its extension list no
  // reader takes (one per extension, with its uri), each with the parts its relationship ids name;
  // nil while there are none.
  std::unique_ptr<TFutureStorage> KeptElements;
  std::unique_ptr<TFutureStorage> WorksheetExtLst;
  // The sheet's conditional formats. One that cannot be read is left out with an error-trace entry.
  TConditionalFormatDXFList ConditionalFormats;
  // What evaluated conditional formats keep of the cells; Invalidate after cells changed.
  TConditionalFormatEvaluator ConditionalFormatEvaluator;
  // The sheet's tables as their styles see them (filled from TableList by SyncTableStyles).
  std::vector<TTableStyleTarget> Tables;
  // The sheet's tables in reading order.
  TXlsxTableList TableList;
  // The table-style format of a 0-based cell of the table (the workbook's custom styles first, then
  // the shipped ones); the unassigned format when nothing applies.
  static TWbFormat TableStyleFormat(const TWorkbookGlobals& globals, const TTableStyleTarget& table,
                                    int32_t row, int32_t col, const TWbFormat& own);
  void SyncTableStyles() {
    Tables.clear();
    for (int32_t i = 0; i < TableList.Count(); ++i) Tables.push_back(TableList.GetItem(i).StyleTarget());
  }

  // Read from an xlsx sheet for the drawing to take up: the control and OLE-object definitions by
  // shape id.
  std::map<int32_t, TXlsxControlDefinition> ControlDefinitions;
  // The charts of an xlsx sheet in drawing order (a chart sheet has one); an entry is nil where a
  // chart part could not be read.
  std::vector<std::shared_ptr<TXlsxChartSpace>> XlsxCharts;
  // The charts embedded in a BIFF8 worksheet, read when the workbook opens, in the order of their
  // objects (a chart that could not be read has a nil Chart). The records stay where the sheet keeps
  // them; these are not written.
  std::vector<std::shared_ptr<TChartDef>> EmbeddedCharts;
  // For each embedded chart read from the drawing, the object that holds it (compared, never
  // followed); nil for charts from other records. An object taken out of the drawing takes its chart
  // out of both lists (ForgetEmbeddedChartsIn), so a later object at the same address never finds it.
  std::vector<const TEscherClientDataRecord*> EmbeddedChartObjects;
  // The embedded charts of the objects inside the container (a shape, or a group with its members)
  // leave the two lists.
  void ForgetEmbeddedChartsIn(const TEscherContainerRecord& container);
  // Whether a chart of the sheet (a chart sheet's own, the embedded ones, the xlsx ones) or a formula
  // of one of its drawing objects goes through the external-sheet table: to other sheets or workbooks.
  bool HasExternRefs() const;

 protected:
  // The records of sorting, filtering, custom views, drawings, protection and HEADERFOOTER; false
  // for others.
  bool LoadViewRecord(int32_t id, std::vector<uint8_t>& data, TContinueChain& chain);
  // NOTE: filed by row and column; a record that cannot be read goes to the error trace.
  void LoadNote(const std::vector<uint8_t>& data);

 private:
  TCustomView* currentView_ = nullptr;
  // A QSI opened a run of query-table records that the query records after it join.
  bool queryTableOpen_ = false;
  std::unique_ptr<TBiff8CondFmtLoader> condFmtLoader_;
};

class TWorkSheet : public TSheet {
 public:
  explicit TWorkSheet(TWorkbookGlobals* globals) : TSheet(globals, false) {
    Columns.UsesStandardWidth = true;
  }
  TSheetType SheetType() const override {
    return SheetGlobals.IsDialog() ? TSheetType::Dialog : TSheetType::Worksheet;
  }

  // A new worksheet read from the template of the Excel version: its records resolve against the
  // given globals; it is neither selected nor shown and has no printer settings.
  static std::unique_ptr<TWorkSheet> CreateEmpty(TWorkbookGlobals* globals, int32_t readingOptions,
                                                 TExcelFileFormat format);
  void LoadFromEmptyWorkbook(int32_t readingOptions, TExcelFileFormat format);
};

// The template workbook of an Excel version (a compound file): "EmptyWorkbook2007.xls" ...
// "EmptyWorkbook2019.xls" (2019 and 2021 share one), "EmptyWorkbook.xls" for 2003 and any other value.
std::vector<uint8_t> GetEmptyWorkbookStream(TExcelFileFormat format);
const char16_t* EmptyWorkbookEntryName(TExcelFileFormat format);

}  // namespace workbook
