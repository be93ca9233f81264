// The compact engine's abstract workbook: the operations a caller uses without knowing how the workbook
// is stored, the adapter that hands out workbooks and the store a workbook's file contents may come from.
// Rows, columns, sheets and palette entries count from 1 here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/variant.h"
#include "xls_compact/vocabulary/xls_formats.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

class TStream;

// Each operation is pure virtual, so a method added here must be defined in every concrete
// workbook class. Most calls name no sheet: they take a row and column, a position or an index,
// and the sheet they mean comes from the workbook's active sheet. Callers therefore choose the
// sheet first, then work on its cells. RecoveryMode is the one data member, and it belongs to the
// workbook object, not to one open.
class TExcelFile {
 public:
  // TExcelAdapter hands workbooks out as unique_ptr<TExcelFile>, so they are destroyed through
  // this base type; without a virtual destructor the concrete class's own members would not be
  // released properly.
  virtual ~TExcelFile() = default;

  // ---- Cell values, formulas, comments, pictures, names (in the order of the original interface).
  virtual rtl::Variant GetCellValue(int aRow, int aCol) = 0;
  virtual void SetCellValue(int aRow, int aCol, const rtl::Variant& value) = 0;
  // The X forms exchange a TXlsCellValue where the plain forms exchange a Variant; nothing here
  // converts between the two, so each implementation has to keep both views of a cell in step.
  virtual TXlsCellValue GetCellValueX(int aRow, int aCol) = 0;
  virtual void SetCellValueX(int aRow, int aCol, const TXlsCellValue& value) = 0;
  virtual std::u16string GetCellFormula(int aRow, int aCol) = 0;
  virtual void SetCellFormula(int aRow, int aCol, const std::u16string& value) = 0;
  // Comments are reached by row and position within the row: this gives the number of positions,
  // and GetCommentColumn tells which column a position belongs to. SetCellComment and
  // GetCellComment further down address the same kind of data by row and column instead.
  virtual int GetCommentsCount(int row) = 0;
  virtual std::u16string GetCommentText(int row, int aPos) = 0;
  virtual int GetCommentColumn(int row, int aPos) = 0;
  virtual std::u16string GetPictureName(int row, int aPos) = 0;
  // Pictures follow the row and position scheme too; GetPictureName, AssignPicture and GetPicture
  // take the same pair, while DeleteImage and ClearImage take a single index. The two kinds of
  // number must not be mixed.
  virtual int GetPicturesCount(int row) = 0;
  virtual int GetRangeCount() = 0;
  virtual std::u16string GetRangeName(int index) = 0;
  virtual int GetRangeR1(int index) = 0;
  virtual int GetRangeR2(int index) = 0;
  virtual int GetRangeC1(int index) = 0;
  virtual int GetRangeC2(int index) = 0;
  // The four edges of a range are set one call at a time, so a range that is being moved passes
  // through mixed states. Moving rows 2 to 4 down to 10 to 12 by setting R1 first gives 10 to 4
  // until R2 is set as well.
  virtual void SetRangeR1(int index, int value) = 0;
  virtual void SetRangeR2(int index, int value) = 0;
  virtual void SetRangeC1(int index, int value) = 0;
  virtual void SetRangeC2(int index, int value) = 0;
  // The sheet of a range can be read but has no setter beside it, unlike the four edges; a range
  // gets its sheet through the TXlsNamedRange given to AddRange.
  virtual int GetRangeSheet(int index) = 0;

  // ---- Sheets.
  virtual int GetActiveSheet() = 0;
  // This changes what later calls without a sheet argument refer to, so code that switches sheets
  // for a moment should keep GetActiveSheet's result and put it back. Sheets count from 1.
  virtual void SetActiveSheet(int value) = 0;
  virtual std::u16string GetActiveSheetName() = 0;
  virtual void SetActiveSheetName(const std::u16string& value) = 0;
  virtual std::u16string GetActiveSheetCodeName() = 0;
  virtual void SetActiveSheetCodeName(const std::u16string& value) = 0;
  virtual TXlsSheetVisible GetActiveSheetVisible() = 0;
  virtual void SetActiveSheetVisible(TXlsSheetVisible value) = 0;

  // ---- Rows and columns.
  virtual int GetColumnWidth(int aCol) = 0;
  // A separate query from GetColumnWidth, not a flag on it, so layout code has to pick the right
  // one of the two; GetRowHeight has the same kind of partner.
  virtual int GetColumnWidthHiddenIsZero(int aCol) = 0;
  virtual int GetRowHeight(int aRow) = 0;
  virtual int GetRowHeightHiddenIsZero(int aRow) = 0;
  virtual void SetColumnWidth(int aCol, int value) = 0;
  virtual void SetRowHeight(int aRow, int value) = 0;
  virtual bool GetRowHidden(int aRow) = 0;
  virtual bool GetColumnHidden(int aCol) = 0;
  virtual void SetRowHidden(int aRow, bool value) = 0;
  virtual void SetColumnHidden(int aCol, bool value) = 0;
  virtual int GetDefaultColWidth() = 0;
  virtual int GetDefaultRowHeight() = 0;
  // Automatic height is a state of the row apart from its height value, with its own getter and
  // setter; code that copies a row's look has to carry both.
  virtual bool GetAutoRowHeight(int aRow) = 0;
  virtual void SetAutoRowHeight(int aRow, bool value) = 0;
  virtual int GetColumnFormat(int aCol) = 0;
  virtual int GetRowFormat(int aRow) = 0;
  virtual void SetColumnFormat(int aCol, int value) = 0;
  virtual void SetRowFormat(int aRow, int value) = 0;

  // ---- Formats, fonts and palette.
  virtual int GetCellFormat(int aRow, int aCol) = 0;
  virtual void SetCellFormat(int aRow, int aCol, int value) = 0;
  // Palette entries count from 1 and the index has its own type, so a loop counter that starts at
  // 0 must be shifted before it is used here.
  virtual uint32_t GetColorPalette(TColorPaletteRange index) = 0;
  virtual void SetColorPalette(TColorPaletteRange index, uint32_t value) = 0;
  // The font comes back by value. Changing the returned object leaves the workbook as it was until
  // it is handed to SetFontList; GetFormatList and SetFormatList work the same way.
  virtual TWbFont GetFontList(int index) = 0;
  virtual void SetFontList(int index, const TWbFont& value) = 0;
  virtual TWbFormat GetFormatList(int index) = 0;
  virtual void SetFormatList(int index, const TWbFormat& value) = 0;

  // ---- View and print settings.
  virtual std::u16string GetPageFooter() = 0;
  virtual std::u16string GetPageHeader() = 0;
  virtual void SetPageFooter(const std::u16string& value) = 0;
  virtual void SetPageHeader(const std::u16string& value) = 0;
  virtual bool GetShowGridLines() = 0;
  virtual void SetShowGridLines(bool value) = 0;
  virtual bool GetShowGridHeaders() = 0;
  virtual void SetShowGridHeaders(bool value) = 0;
  virtual bool GetPrintGridLines() = 0;
  virtual void SetPrintGridLines(bool value) = 0;
  virtual int GetSheetZoom() = 0;
  virtual void SetSheetZoom(int value) = 0;
  // Margins travel as one value, so changing a single margin means reading them all, altering that
  // one and passing the whole set to SetMargins. A freshly made TXlsMargins would overwrite the
  // others too.
  virtual TXlsMargins GetMargins() = 0;
  virtual void SetMargins(const TXlsMargins& value) = 0;
  virtual uint16_t GetPrintNumberOfHorizontalPages() = 0;
  virtual uint16_t GetPrintNumberOfVerticalPages() = 0;
  virtual int GetPrintScale() = 0;
  virtual uint8_t GetPrintOptions() = 0;
  // Fitting to pages is switched here, while the page counts and the scale have accessors of their
  // own; a caller that wants a fitted printout sets the switch as well as the counts.
  virtual bool GetPrintToFit() = 0;
  virtual void SetPrintNumberOfHorizontalPages(uint16_t value) = 0;
  virtual void SetPrintNumberOfVerticalPages(uint16_t value) = 0;
  virtual void SetPrintScale(int value) = 0;
  virtual void SetPrintOptions(uint8_t value) = 0;
  virtual void SetPrintToFit(bool value) = 0;
  virtual bool GetPrintHCentered() = 0;
  virtual bool GetPrintVCentered() = 0;
  virtual void SetPrintHCentered(bool value) = 0;
  virtual void SetPrintVCentered(bool value) = 0;
  virtual int GetPrintCopies() = 0;
  // The driver settings are exchanged as one value, next to separate accessors for copies, paper
  // size and resolution. An implementation that keeps these in more than one place has to decide
  // which setter wins.
  virtual TPrinterDriverSettings GetPrinterDriverSettings() = 0;
  virtual int GetPrintPaperSize() = 0;
  virtual int GetPrintXResolution() = 0;
  virtual int GetPrintYResolution() = 0;
  virtual void SetPrintCopies(int value) = 0;
  virtual void SetPrinterDriverSettings(const TPrinterDriverSettings& value) = 0;
  virtual void SetPrintPaperSize(int value) = 0;
  virtual void SetPrintXResolution(int value) = 0;
  virtual void SetPrintYResolution(int value) = 0;

  // ---- Workbook options.
  virtual bool GetInvalidateFormulas() = 0;
  virtual void SetInvalidateFormulas(bool value) = 0;
  virtual bool GetIsXltTemplate() = 0;
  virtual void SetIsXltTemplate(bool value) = 0;
  // Asks by cell, whereas GetCellMergedList asks by index; the number of entries for the latter
  // comes from CellMergedListCount, declared much further down.
  virtual TXlsCellRange GetCellMergedBounds(int aRow, int aCol) = 0;
  virtual TXlsCellRange GetCellMergedList(int index) = 0;
  // The date system decides which day a stored serial number means: in Excel the same day differs
  // by 1462 between the 1900 and the 1904 system. Switching it shifts the dates shown for serials
  // already in cells unless they are converted.
  virtual bool GetOptions1904Dates() = 0;
  virtual bool GetOptionsR1C1() = 0;
  virtual bool GetOptionsSaveExternalLinkValues() = 0;
  virtual void SetOptions1904Dates(bool value) = 0;
  virtual void SetOptionsR1C1(bool value) = 0;
  virtual void SetOptionsSaveExternalLinkValues(bool value) = 0;
  virtual bool GetOptionsPrecisionAsDisplayed() = 0;
  virtual void SetOptionsPrecisionAsDisplayed(bool value) = 0;
  virtual bool GetOutlineSummaryColsRightOfDetail() = 0;
  virtual bool GetOutlineSummaryRowsBelowDetail() = 0;
  virtual bool GetOutlineAutomaticStyles() = 0;
  virtual void SetOutlineSummaryColsRightOfDetail(bool value) = 0;
  virtual void SetOutlineSummaryRowsBelowDetail(bool value) = 0;
  virtual void SetOutlineAutomaticStyles(bool value) = 0;

  // ---- Lifecycle and sheets.
  // On, what the loader cannot place in a file it opens (a conditional format whose rules are not all
  // there) is kept as it came and the open goes on; off, the open ends with the loader's error. The
  // program's roads open with it on.
  bool RecoveryMode = false;

  // Connect and Disconnect carry no file name, so they are separate from the opening and closing
  // calls that follow.
  virtual void Connect() = 0;
  virtual void Disconnect() = 0;
  // Set RecoveryMode before this call, since it governs how the loader treats what it cannot place
  // while it is opening the file.
  virtual void OpenFile(const std::u16string& FileName) = 0;
  virtual void OpenFileAndSearch(const std::u16string& FileName) = 0;
  virtual void NewFile(int SheetCount) = 0;
  // The stream is borrowed by reference, so the caller owns it and must keep it alive for the
  // whole call.
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void CloseFile() = 0;
  // Source and target are sheet positions counted from 1 in the workbook as it stands before the
  // call; inserting sheets moves those behind InsertBefore, so positions kept by the caller have
  // to be worked out again afterwards.
  virtual void InsertAndCopySheets(int CopyFrom, int InsertBefore, int SheetCount) = 0;
  virtual void ClearSheet() = 0;
  // Clears the active sheet as ClearSheet does; the formula cells listed (row, column, from 1) stay as
  // they are, with their cached results.
  virtual void ClearSheetKeepingFormulas(const std::vector<std::pair<int, int>>& cells) = 0;
  // The argument is a number of sheets, not a sheet position. Where the deletion starts is not
  // passed, so the right sheet has to be active beforehand.
  virtual void DeleteSheet(int aSheetCount) = 0;
  virtual int SheetCount() = 0;
  virtual void SelectSheet(int SheetNo) = 0;
  virtual void DeleteMarkedRows(const std::u16string& Mark) = 0;
  virtual void MakePageBreaks(const std::u16string& Mark) = 0;
  virtual void InsertHPageBreak(int aRow) = 0;
  virtual void InsertVPageBreak(int aCol) = 0;
  virtual void DeleteHPageBreak(int aRow) = 0;
  virtual void DeleteVPageBreak(int aCol) = 0;
  virtual bool HasHPageBreak(int aRow) = 0;
  virtual bool HasVPageBreak(int aCol) = 0;
  virtual void RefreshPivotTables() = 0;
  virtual void RefreshChartRanges(const std::u16string& VarStr) = 0;
  // The default arguments are bound by the static type of the pointer, not by the override that
  // runs. An override that declares other defaults would behave differently when called through
  // TExcelFile, so repeat these values or leave them out.
  virtual void Save(bool AutoClose, const std::u16string& FileName, const TOnGetFileNameEvent& OnGetFileName,
                    const TOnGetOutStreamEvent& OnGetOutStream = nullptr, TStream* DataStream = nullptr) = 0;
  // Rows below the destination move, so row numbers a caller has kept go stale. With DestRow 5,
  // two source rows and aCount 3, six rows are inserted and the former row 5 becomes row 11.
  virtual void InsertAndCopyRows(int FirstRow, int LastRow, int DestRow, int aCount, bool OnlyFormulas) = 0;
  virtual void InsertAndCopyCols(int FirstCol, int LastCol, int DestCol, int aCount, bool OnlyFormulas) = 0;
  // Delete from the bottom up when removing scattered rows one by one: after row 3 goes, the
  // former row 8 is row 7.
  virtual void DeleteRows(int aRow, int aCount) = 0;
  virtual void DeleteCols(int aCol, int aCount) = 0;
  virtual void BeginSheet() = 0;
  virtual void EndSheet(int RowOffset) = 0;
  virtual bool CanOptimizeRead() = 0;
  // The range is a non-const reference, so an implementation may write to it and the caller must
  // pass a named object, not a temporary.
  virtual void AddRange(TXlsNamedRange& NamedRange) = 0;

  // ---- Pictures and comments.
  virtual void AssignPicture(int Row, int aPos, const ByteArray& Pic, TXlsImgTypes PicType) = 0;
  // Overloads share a name, so a derived class that declares one of them hides any it does not
  // declare; both have to be overridden anyway because both are pure.
  virtual void AssignPicture(int Row, int aPos, const ByteArray& Pic, TXlsImgTypes PicType,
                             const TImageProperties& Props, TWbAnchorType Anchor = at_MoveAndResize) = 0;
  virtual void AssignPictureProperties(int Row, int aPos, const TImageProperties& Props,
                                       TWbAnchorType Anchor = at_MoveAndResize) = 0;
  // Picture bytes go to a stream supplied by the caller, while the type and the anchor come back
  // through the references; both variables have to exist before the call.
  virtual void GetPicture(int Row, int aPos, TStream* Pic, TXlsImgTypes& PicType, TClientAnchor& Anchor) = 0;
  virtual void DeleteImage(int Index) = 0;
  virtual void ClearImage(int Index) = 0;
  virtual void AddImage(const ByteArray& Data, TXlsImgTypes DataType, const TImageProperties& Properties,
                        TWbAnchorType Anchor) = 0;
  virtual void AssignComment(int Row, int aPos, const std::u16string& Comment) = 0;
  virtual void SetCellComment(int Row, int Col, const std::u16string& Value,
                              const TImageProperties& Properties) = 0;
  virtual std::u16string GetCellComment(int Row, int Col) = 0;

  // ---- Windowed cells and scanning.
  virtual int CellCount(int aRow) = 0;
  virtual rtl::Variant GetCellData(int aRow, int aColOffset) = 0;
  virtual TXlsCellValue GetCellDataX(int aRow, int aColOffset) = 0;
  // The value and its formatting runs come back together through the two references; the runs have
  // no place in the result of GetCellDataX. AssignCellDataX2 takes the same pair back, so text
  // with mixed fonts has to travel through the X2 forms.
  virtual void GetCellDataX2(int aRow, int aColOffset, TXlsCellValue& v, TRTFRunList& RTFRuns) = 0;
  virtual void AssignCellData(int aRow, int aColOffset, const rtl::Variant& Value) = 0;
  virtual void AssignCellDataX(int aRow, int aColOffset, const TXlsCellValue& Value) = 0;
  virtual void AssignCellDataX2(int aRow, int aColOffset, const TXlsCellValue& Value,
                                const TRTFRunList& RTFRuns) = 0;
  virtual void GetCellValueX2(int aRow, int aCol, TXlsCellValue& v, TRTFRunList& RTFRuns) = 0;
  virtual void AssignCellValueX2(int aRow, int aCol, const TXlsCellValue& Value,
                                 const TRTFRunList& RTFRuns) = 0;
  // The overload is chosen by the fourth argument: a string there is a date format, a TWbFormat is
  // a cell format and moves the date and time formats one place on.
  virtual void SetCellString(int aRow, int aCol, const std::u16string& Text,
                             const std::u16string& DateFormat = {},
                             const std::u16string& TimeFormat = {}) = 0;
  virtual void SetCellString(int aRow, int aCol, const std::u16string& Text, const TWbFormat& Fm,
                             const std::u16string& DateFormat = {},
                             const std::u16string& TimeFormat = {}) = 0;
  virtual int MaxRow() = 0;
  virtual int MaxCol() = 0;
  virtual bool IsEmptyRow(int aRow) = 0;
  virtual void SetCellFormulaX(int aRow, int aCol, const std::u16string& Formula,
                               const rtl::Variant& Value) = 0;
  // An error value ("#N/A", "#DIV/0!" ...): the cell's constant, or Formula's cached result when Formula is
  // not empty. An unknown error text raises.
  virtual void SetCellError(int aRow, int aCol, const std::u16string& Formula,
                            const std::u16string& ErrorText) = 0;
  // Takes a position among a row's cells, and ColIndex takes a column for the same row;
  // ColIndexCount gives the number of positions. Keep positions and columns apart, since for a row
  // with gaps the two numbers differ.
  virtual int ColByIndex(int Row, int ColIndex) = 0;
  virtual int ColIndexCount(int Row) = 0;
  virtual int ColIndex(int Row, int Col) = 0;
  virtual void SetBounds(int aRangePos) = 0;
  virtual int GetFirstColumn() = 0;
  // First of three steps: the corners are given here, AssignBlockData supplies values cell by
  // cell, and PasteBlockData ends the block. The last call has no arguments, so the implementation
  // must hold the block's state between them.
  virtual void PrepareBlockData(int R1, int C1, int R2, int C2) = 0;
  virtual void AssignBlockData(int Row, int Col, const rtl::Variant& v) = 0;
  virtual void PasteBlockData() = 0;
  virtual bool IsWorksheet(int index) = 0;
  virtual BooleanArray GetUsedPaletteColors() = 0;
  virtual int FontListCount() = 0;
  virtual int FormatListCount() = 0;
  virtual int AddFormat(const TWbFormat& Fmt) = 0;
  virtual int AddFont(const TWbFont& Fmt) = 0;
  // Corners are given as row, column, row, column. All four are plain ints, so the compiler cannot
  // catch an exchanged pair; SetAutoFilter, in contrast, takes one row followed by two columns.
  virtual void MergeCells(int FirstRow, int FirstCol, int LastRow, int LastCol) = 0;
  virtual void UnMergeCells(int FirstRow, int FirstCol, int LastRow, int LastCol) = 0;
  virtual int CellMergedListCount() = 0;
  virtual void CopyToClipboard() = 0;
  virtual void CopyToClipboard(const TXlsCellRange& Range) = 0;
  virtual void PasteFromClipboard(int Row, int Col) = 0;
  virtual void ParseComments() = 0;

  // ---- Hyperlinks.
  virtual int HyperLinkCount() = 0;
  virtual THyperLink GetHyperLink(int HyperLinkIndex) = 0;
  virtual void SetHyperLink(int HyperLinkIndex, const THyperLink& value) = 0;
  virtual TXlsCellRange GetHyperLinkCellRange(int HyperLinkIndex) = 0;
  virtual void SetHyperLinkCellRange(int HyperLinkIndex, const TXlsCellRange& CellRange) = 0;
  virtual void AddHyperLink(const TXlsCellRange& CellRange, const THyperLink& value) = 0;
  // Hyperlinks are addressed by index, so when several are to be deleted, go from the highest
  // index to the lowest; otherwise the links behind a deleted one may have changed their index.
  virtual void DeleteHyperLink(int HyperLinkIndex) = 0;

  // ---- Outline, panes, fitting and the autofilter.
  virtual int GetRowOutlineLevel(int aRow) = 0;
  // Sets a whole band of rows in one call, while the getter asks about one row, so reading a band
  // back takes a loop.
  virtual void SetRowOutlineLevel(int FirstRow, int LastRow, int Level) = 0;
  virtual int GetColOutlineLevel(int aCol) = 0;
  virtual void SetColOutlineLevel(int FirstCol, int LastCol, int Level) = 0;
  virtual void FreezePanes(int Row, int Col) = 0;
  // Both numbers come back through references, in the same row, column order as FreezePanes takes
  // them; GetSplitWindow uses x before y instead.
  virtual void GetFrozenPanes(int& Row, int& Col) = 0;
  virtual void SplitWindow(int xOffset, int yOffset) = 0;
  virtual void GetSplitWindow(int& xOffset, int& yOffset) = 0;
  virtual void AutofitRow(int row1, int row2, bool AutofitNotAutofittingRows, bool keepHeightAutomatic,
                          double adjustment) = 0;
  virtual void AutofitCol(int Col1, int Col2, bool IgnoreStrings, double Adjustment) = 0;
  virtual void AutofitRowsOnWorkbook(bool AutofitNotAutofittingRows, bool KeepSizesAutomatic,
                                     double Adjustment) = 0;
  virtual void SetAutoFilter(int row, int col1, int col2) = 0;
  virtual void RemoveAutoFilter() = 0;
  virtual bool HasAutoFilter() = 0;
  virtual bool HasAutoFilter(int row, int col) = 0;
  virtual TXlsCellRange GetAutoFilterRange() = 0;
  virtual int DefaultFormatId() = 0;
};

// Where an adapter may take the contents of the files it opens instead of the disk.
class TXlsBaseTemplateStore {
 public:
  virtual ~TXlsBaseTemplateStore() = default;
  virtual ByteArray GetStoredFile(const std::u16string& Name) = 0;
  // The call for users of a store; it forwards to the virtual GetStoredFile, which is what
  // implementers override. It does not ask IsUpToDate or call Refresh, so a user who needs current
  // contents does that first.
  ByteArray StoredFile(const std::u16string& Name) { return GetStoredFile(Name); }
  virtual bool IsUpToDate() = 0;
  virtual void Refresh() = 0;
};

// Hands out workbooks; relative file names are searched below BasePathToOpen.
class TExcelAdapter {
 public:
  virtual ~TExcelAdapter() = default;
  // The unique_ptr passes ownership to the caller, so the workbook's lifetime does not depend on
  // the adapter keeping a pointer to it.
  virtual std::unique_ptr<TExcelFile> GetWorkbook() = 0;
  // Returns a reference into the adapter: it ends with the adapter and shows the new text after
  // SetBasePathToOpen. Copy it if the old value is still needed.
  const std::u16string& BasePathToOpen() const { return FBasePathToOpen; }
  void SetBasePathToOpen(const std::u16string& value) { FBasePathToOpen = value; }

 protected:
  std::u16string FBasePathToOpen;
};

}  // namespace xls_compact
