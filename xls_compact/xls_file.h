// TXLSFile: the compact engine's workbook behind the abstract interface, over the record layer's
// TWorkbook; TXLSAdapter hands them out. Every sheet operation addresses the active sheet.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/page_buffer.h"
#include "xls_compact/drawing/notes.h"
#include "xls_compact/excel_file.h"
#include "xls_compact/number_format.h"
#include "xls_compact/records/cell_variant.h"
#include "xls_compact/workbook.h"

namespace xls_compact {

class TXLSFile;

enum TExcelSaveFormatNative : uint8_t { snXLS, snCSVComma, snCSVSemiColon, snTabDelimited };

// A set of save formats (bit n for the format of number n).
class TSetOfExcelSaveFormatNative {
 public:
  TSetOfExcelSaveFormatNative() = default;
  TSetOfExcelSaveFormatNative(std::initializer_list<TExcelSaveFormatNative> formats) {
    for (auto f : formats) bits_ |= static_cast<uint8_t>(1u << f);
  }
  bool Contains(int format) const { return format >= 0 && format < 8 && ((bits_ >> format) & 1u); }

 private:
  uint8_t bits_ = 0;
};

class TXLSAdapter : public TExcelAdapter {
 public:
  TXLSAdapter() = default;
  std::unique_ptr<TExcelFile> GetWorkbook() override;

  TSetOfExcelSaveFormatNative SaveFormat() const { return FSaveFormat; }
  void SetSaveFormat(TSetOfExcelSaveFormatNative value) { FSaveFormat = value; }
  TXlsBaseTemplateStore* TemplateStore() const { return FTemplateStore; }
  void SetTemplateStore(TXlsBaseTemplateStore* value) { FTemplateStore = value; }
  bool AllowOverwritingFiles() const { return FAllowOverwritingFiles; }
  void SetAllowOverwritingFiles(bool value) { FAllowOverwritingFiles = value; }
  // The template store is going away.
  void StoreRemoved(const TXlsBaseTemplateStore* store) {
    if (store == FTemplateStore) FTemplateStore = nullptr;
  }

 private:
  TXlsBaseTemplateStore* FTemplateStore = nullptr;
  TSetOfExcelSaveFormatNative FSaveFormat{snXLS};
  bool FAllowOverwritingFiles = false;
};

// Measures text for the automatic row heights: the height in twips one line of the font needs. The
// engine's built-in metrics answer unless the program installs the platform's measuring.
class IXlsFontMeasuring {
 public:
  virtual ~IXlsFontMeasuring() = default;
  virtual int LineHeightTwips(const TWbFont& font) = 0;
  // The pixel width of the text in the font at 96 dots per inch (for wrapped text).
  virtual double TextWidth96(std::u16string_view text, const TWbFont& font) = 0;
};
void SetXlsFontMeasuring(std::shared_ptr<IXlsFontMeasuring> measuring);
std::shared_ptr<IXlsFontMeasuring> GetXlsFontMeasuring();

class TXLSFile : public TExcelFile {
 public:
  explicit TXLSFile(TXLSAdapter* adapter = nullptr, bool allowOverwriting = false);
  ~TXLSFile() override;

  TWorkbook* GetTWorkbook() { return FWorkbook.get(); }
  bool AllowOverwritingFiles = false;

  // ---- Values, formulas.
  rtl::Variant GetCellValue(int aRow, int aCol) override;
  void SetCellValue(int aRow, int aCol, const rtl::Variant& value) override;
  TXlsCellValue GetCellValueX(int aRow, int aCol) override;
  void SetCellValueX(int aRow, int aCol, const TXlsCellValue& value) override;
  std::u16string GetCellFormula(int aRow, int aCol) override;
  void SetCellFormula(int aRow, int aCol, const std::u16string& value) override;
  // The record layer's value of the cell (errors kept apart from texts); empty without a cell.
  TXlsVariant GetCellValueXls(int aRow, int aCol, int& xf, bool& isFormula);
  // The cell's value shown through its number format (the colour the format asks for, 0x00BBGGRR,
  // is stored when the format names one).
  std::u16string GetCellText(int aRow, int aCol, uint32_t& color);
  // The number format text of an XF (out-of-range XFs take the default one).
  const std::u16string& NumberFormatOfXF(int xf);
  // The compiled number format of an XF, made once per XF and format and kept while both stay.
  const TCompiledCellFormat& CompiledFormatOfXF(int xf);

  // ---- Comments and pictures.
  int GetCommentsCount(int row) override;
  std::u16string GetCommentText(int row, int aPos) override;
  int GetCommentColumn(int row, int aPos) override;
  std::u16string GetPictureName(int row, int aPos) override;
  int GetPicturesCount(int row) override;
  // The author of the row's comment at the position; empty when there is none.
  std::u16string GetCommentAuthor(int row, int aPos);

  // ---- Defined names.
  int GetRangeCount() override;
  std::u16string GetRangeName(int index) override;
  int GetRangeR1(int index) override;
  int GetRangeR2(int index) override;
  int GetRangeC1(int index) override;
  int GetRangeC2(int index) override;
  void SetRangeR1(int index, int value) override;
  void SetRangeR2(int index, int value) override;
  void SetRangeC1(int index, int value) override;
  void SetRangeC2(int index, int value) override;
  int GetRangeSheet(int index) override;
  // The name's formula text with its "=" (empty when it cannot be shown) and its 1-based local sheet
  // (0 for a workbook-wide name).
  std::u16string GetRangeFormula(int index);
  int GetRangeLocalSheet(int index);

  // ---- Sheets.
  int GetActiveSheet() override { return FActiveSheet; }
  void SetActiveSheet(int value) override { FActiveSheet = value; }
  std::u16string GetActiveSheetName() override;
  void SetActiveSheetName(const std::u16string& value) override;
  std::u16string GetActiveSheetCodeName() override;
  void SetActiveSheetCodeName(const std::u16string& value) override;
  TXlsSheetVisible GetActiveSheetVisible() override;
  void SetActiveSheetVisible(TXlsSheetVisible value) override;
  // The kind of the active sheet as its BOF says: 0x10 worksheet, 0x20 chart, 0x40 macro sheet; a
  // worksheet BOF flagged as a dialog sheet gives 0x100 + 0x10.
  int ActiveSheetKind();

  // ---- Rows and columns.
  int GetColumnWidth(int aCol) override;
  int GetColumnWidthHiddenIsZero(int aCol) override;
  int GetRowHeight(int aRow) override;
  int GetRowHeightHiddenIsZero(int aRow) override;
  void SetColumnWidth(int aCol, int value) override;
  void SetRowHeight(int aRow, int value) override;
  bool GetRowHidden(int aRow) override;
  bool GetColumnHidden(int aCol) override;
  void SetRowHidden(int aRow, bool value) override;
  void SetColumnHidden(int aCol, bool value) override;
  int GetDefaultColWidth() override;
  int GetDefaultRowHeight() override;
  bool GetAutoRowHeight(int aRow) override;
  void SetAutoRowHeight(int aRow, bool value) override;
  int GetColumnFormat(int aCol) override;
  int GetRowFormat(int aRow) override;
  void SetColumnFormat(int aCol, int value) override;
  void SetRowFormat(int aRow, int value) override;
  // Whether the row has its own entry (a ROW record).
  bool HasRowEntry(int aRow);
  // Whether the column has its own column information.
  bool HasColumnEntry(int aCol);

  // ---- Formats, fonts, palette.
  int GetCellFormat(int aRow, int aCol) override;
  void SetCellFormat(int aRow, int aCol, int value) override;
  uint32_t GetColorPalette(TColorPaletteRange index) override;
  void SetColorPalette(TColorPaletteRange index, uint32_t value) override;
  TWbFont GetFontList(int index) override;
  void SetFontList(int index, const TWbFont& value) override;
  TWbFormat GetFormatList(int index) override;
  void SetFormatList(int index, const TWbFormat& value) override;

  // ---- View and print settings.
  std::u16string GetPageFooter() override;
  std::u16string GetPageHeader() override;
  void SetPageFooter(const std::u16string& value) override;
  void SetPageHeader(const std::u16string& value) override;
  bool GetShowGridLines() override;
  void SetShowGridLines(bool value) override;
  bool GetShowGridHeaders() override;
  void SetShowGridHeaders(bool value) override;
  bool GetPrintGridLines() override;
  void SetPrintGridLines(bool value) override;
  int GetSheetZoom() override;
  void SetSheetZoom(int value) override;
  TXlsMargins GetMargins() override;
  void SetMargins(const TXlsMargins& value) override;
  uint16_t GetPrintNumberOfHorizontalPages() override;
  uint16_t GetPrintNumberOfVerticalPages() override;
  int GetPrintScale() override;
  uint8_t GetPrintOptions() override;
  bool GetPrintToFit() override;
  void SetPrintNumberOfHorizontalPages(uint16_t value) override;
  void SetPrintNumberOfVerticalPages(uint16_t value) override;
  void SetPrintScale(int value) override;
  void SetPrintOptions(uint8_t value) override;
  void SetPrintToFit(bool value) override;
  bool GetPrintHCentered() override;
  bool GetPrintVCentered() override;
  void SetPrintHCentered(bool value) override;
  void SetPrintVCentered(bool value) override;
  int GetPrintCopies() override;
  TPrinterDriverSettings GetPrinterDriverSettings() override;
  int GetPrintPaperSize() override;
  int GetPrintXResolution() override;
  int GetPrintYResolution() override;
  void SetPrintCopies(int value) override;
  void SetPrinterDriverSettings(const TPrinterDriverSettings& value) override;
  void SetPrintPaperSize(int value) override;
  void SetPrintXResolution(int value) override;
  void SetPrintYResolution(int value) override;

  // ---- Workbook options.
  bool GetInvalidateFormulas() override { return IsFileModified; }
  void SetInvalidateFormulas(bool value) override { IsFileModified = value; }
  bool GetIsXltTemplate() override;
  void SetIsXltTemplate(bool value) override;
  TXlsCellRange GetCellMergedBounds(int aRow, int aCol) override;
  TXlsCellRange GetCellMergedList(int index) override;
  bool GetOptions1904Dates() override;
  bool GetOptionsR1C1() override;
  bool GetOptionsSaveExternalLinkValues() override;
  void SetOptions1904Dates(bool value) override;
  void SetOptionsR1C1(bool value) override;
  void SetOptionsSaveExternalLinkValues(bool value) override;
  bool GetOptionsPrecisionAsDisplayed() override;
  void SetOptionsPrecisionAsDisplayed(bool value) override;
  bool GetOutlineSummaryColsRightOfDetail() override;
  bool GetOutlineSummaryRowsBelowDetail() override;
  bool GetOutlineAutomaticStyles() override;
  void SetOutlineSummaryColsRightOfDetail(bool value) override;
  void SetOutlineSummaryRowsBelowDetail(bool value) override;
  void SetOutlineAutomaticStyles(bool value) override;

  // ---- Lifecycle and sheets.
  // The memory an open may take beyond what the program holds when it starts, in bytes; 0: the
  // program's setting (rtl::SetLoadMemoryLimit), else what the machine can give. An open that would
  // take more ends with ErrFileTooLarge. A damaged container ends an open with ErrWrongExcelRecords.
  int64_t LoadMemoryLimit = 0;
  void Connect() override;
  void Disconnect() override;
  void OpenFile(const std::u16string& FileName) override;
  void OpenFileAndSearch(const std::u16string& FileName) override;
  void OpenFileAndOrSearch(const std::u16string& FileName, bool search);
  void NewFile(int SheetCount) override;
  void LoadFromStream(TStream& Stream) override;
  void CloseFile() override {}
  void InsertAndCopySheets(int CopyFrom, int InsertBefore, int SheetCount) override;
  void ClearSheet() override;
  void ClearSheetKeepingFormulas(const std::vector<std::pair<int, int>>& cells) override;
  void DeleteSheet(int aSheetCount) override;
  int SheetCount() override;
  void SelectSheet(int SheetNo) override;
  void DeleteMarkedRows(const std::u16string& Mark) override;
  void MakePageBreaks(const std::u16string& Mark) override;
  void InsertHPageBreak(int aRow) override;
  void InsertVPageBreak(int aCol) override;
  void DeleteHPageBreak(int aRow) override;
  void DeleteVPageBreak(int aCol) override;
  bool HasHPageBreak(int aRow) override;
  bool HasVPageBreak(int aCol) override;
  void RefreshPivotTables() override {}
  void RefreshChartRanges(const std::u16string&) override {}
  void Save(bool AutoClose, const std::u16string& FileName, const TOnGetFileNameEvent& OnGetFileName,
            const TOnGetOutStreamEvent& OnGetOutStream = nullptr, TStream* DataStream = nullptr) override;
  void InsertAndCopyRows(int FirstRow, int LastRow, int DestRow, int aCount, bool OnlyFormulas) override;
  void InsertAndCopyCols(int FirstCol, int LastCol, int DestCol, int aCount, bool OnlyFormulas) override;
  void DeleteRows(int aRow, int aCount) override;
  void DeleteCols(int aCol, int aCount) override;
  void BeginSheet() override;
  void EndSheet(int) override {}
  bool CanOptimizeRead() override { return true; }
  void AddRange(TXlsNamedRange& NamedRange) override;

  // ---- Pictures and comments.
  void AssignPicture(int Row, int aPos, const ByteArray& Pic, TXlsImgTypes PicType) override;
  void AssignPicture(int Row, int aPos, const ByteArray& Pic, TXlsImgTypes PicType,
                     const TImageProperties& Props, TWbAnchorType Anchor = at_MoveAndResize) override;
  void AssignPictureProperties(int Row, int aPos, const TImageProperties& Props,
                               TWbAnchorType Anchor = at_MoveAndResize) override;
  void GetPicture(int Row, int aPos, TStream* Pic, TXlsImgTypes& PicType, TClientAnchor& Anchor) override;
  void DeleteImage(int Index) override;
  void ClearImage(int Index) override;
  void AddImage(const ByteArray& Data, TXlsImgTypes DataType, const TImageProperties& Properties,
                TWbAnchorType Anchor) override;
  void AssignComment(int Row, int aPos, const std::u16string& Comment) override;
  void SetCellComment(int Row, int Col, const std::u16string& Value,
                      const TImageProperties& Properties) override;
  std::u16string GetCellComment(int Row, int Col) override;

  // ---- Windowed cells and scanning.
  int CellCount(int aRow) override;
  rtl::Variant GetCellData(int aRow, int aColOffset) override;
  TXlsCellValue GetCellDataX(int aRow, int aColOffset) override;
  void GetCellDataX2(int aRow, int aColOffset, TXlsCellValue& v, TRTFRunList& RTFRuns) override;
  void AssignCellData(int aRow, int aColOffset, const rtl::Variant& Value) override;
  void AssignCellDataX(int aRow, int aColOffset, const TXlsCellValue& Value) override;
  void AssignCellDataX2(int aRow, int aColOffset, const TXlsCellValue& Value,
                        const TRTFRunList& RTFRuns) override;
  void GetCellValueX2(int aRow, int aCol, TXlsCellValue& v, TRTFRunList& RTFRuns) override;
  void AssignCellValueX2(int aRow, int aCol, const TXlsCellValue& Value, const TRTFRunList& RTFRuns) override;
  void SetCellString(int aRow, int aCol, const std::u16string& Text, const std::u16string& DateFormat = {},
                     const std::u16string& TimeFormat = {}) override;
  void SetCellString(int aRow, int aCol, const std::u16string& Text, const TWbFormat& Fm,
                     const std::u16string& DateFormat = {}, const std::u16string& TimeFormat = {}) override;
  int MaxRow() override;
  int MaxCol() override;
  bool IsEmptyRow(int aRow) override;
  void SetCellFormulaX(int aRow, int aCol, const std::u16string& Formula, const rtl::Variant& Value) override;
  void SetCellError(int aRow, int aCol, const std::u16string& Formula,
                    const std::u16string& ErrorText) override;
  int ColByIndex(int Row, int ColIndex) override;
  int ColIndexCount(int Row) override;
  int ColIndex(int Row, int Col) override;
  void SetBounds(int aRangePos) override;
  int GetFirstColumn() override { return FirstColumn + 1; }
  void PrepareBlockData(int, int, int, int) override {}
  void AssignBlockData(int Row, int Col, const rtl::Variant& v) override { AssignCellData(Row, Col, v); }
  void PasteBlockData() override {}
  bool IsWorksheet(int index) override;
  BooleanArray GetUsedPaletteColors() override;
  int FontListCount() override;
  int FormatListCount() override;
  int AddFormat(const TWbFormat& Fmt) override;
  int AddFont(const TWbFont& Fmt) override;
  void MergeCells(int FirstRow, int FirstCol, int LastRow, int LastCol) override;
  void UnMergeCells(int FirstRow, int FirstCol, int LastRow, int LastCol) override;
  int CellMergedListCount() override;
  void CopyToClipboard() override {}
  void CopyToClipboard(const TXlsCellRange&) override {}
  void PasteFromClipboard(int, int) override {}
  // There is no clipboard: the text form of a range is empty and nothing is written to the stream.
  void CopyToClipboardFormat(const TXlsCellRange&, std::u16string& Text, TStream&) { Text.clear(); }
  void PasteFromTextClipboardFormat(int, int, const std::u16string&) {}
  void ParseComments() override {}
  // Copies the first sheet of the workbook in the stream into the active sheet at (Row, Col).
  void PasteFromXlsClipboardFormat(int Row, int Col, TStream& Stream);

  // ---- Hyperlinks.
  int HyperLinkCount() override;
  THyperLink GetHyperLink(int HyperLinkIndex) override;
  void SetHyperLink(int HyperLinkIndex, const THyperLink& value) override;
  TXlsCellRange GetHyperLinkCellRange(int HyperLinkIndex) override;
  void SetHyperLinkCellRange(int HyperLinkIndex, const TXlsCellRange& CellRange) override;
  void AddHyperLink(const TXlsCellRange& CellRange, const THyperLink& value) override;
  void DeleteHyperLink(int HyperLinkIndex) override;

  // ---- Outline, panes, fitting and the autofilter.
  int GetRowOutlineLevel(int aRow) override;
  void SetRowOutlineLevel(int FirstRow, int LastRow, int Level) override;
  int GetColOutlineLevel(int aCol) override;
  void SetColOutlineLevel(int FirstCol, int LastCol, int Level) override;
  void FreezePanes(int Row, int Col) override;
  void GetFrozenPanes(int& Row, int& Col) override;
  void SplitWindow(int xOffset, int yOffset) override;
  void GetSplitWindow(int& xOffset, int& yOffset) override;
  void AutofitRow(int row1, int row2, bool AutofitNotAutofittingRows, bool keepHeightAutomatic,
                  double adjustment) override;
  void AutofitCol(int Col1, int Col2, bool IgnoreStrings, double Adjustment) override;
  void AutofitRowsOnWorkbook(bool AutofitNotAutofittingRows, bool KeepSizesAutomatic,
                             double Adjustment) override;
  void SetAutoFilter(int row, int col1, int col2) override;
  void RemoveAutoFilter() override;
  bool HasAutoFilter() override;
  bool HasAutoFilter(int row, int col) override;
  TXlsCellRange GetAutoFilterRange() override;
  int DefaultFormatId() override { return 15; }

 private:
  TWorkbook& Book();
  // The active worksheet, or none for other sheet kinds and sheet numbers outside the workbook.
  TWorkSheet* ActiveWorkSheet();
  TSheet* ActiveAnySheet();
  // The active worksheet; raises the run-time's invalid type-cast error for other sheets.
  TWorkSheet& ActiveWorkSheetOrRaise();
  TNameRecord* NameAt(int index);
  void LoadFromBytes(std::vector<uint8_t> bytes, const std::u16string& fileName = {});
  // The same from a file read into pages.
  void LoadFromPages(rtl::TPageBuffer&& file, const std::u16string& fileName);
  void WriteToStream(TStream& out);
  void WriteToFile(const std::u16string& fileName);
  void StoreValue(int row, int col, const TXlsVariant& value, int xf, const TRTFRunList* runs);
  void StoreWithFormat(int aRow, int aCol, const TXlsVariant& value, const TWbFormat* fm);
  void SetCellStringWith(int aRow, int aCol, const std::u16string& Text, const TWbFormat* Fm,
                         const std::u16string& DateFormat, const std::u16string& TimeFormat);
  int PictureIndex(int row, int aPos);
  // A sheet-level record of the active worksheet with the id, or none.
  TBaseRecord* SheetRecord(uint16_t id);
  // A record of the active sheet of any kind with the id, or none.
  TBaseRecord* AnySheetRecord(uint16_t id);
  // Whether the active sheet exists and is a chart or other sheet kept as records.
  bool ActiveSheetIsKeptSheet();
  void ApplyAutofit(TWorkSheet& ws, int row1, int row2, bool all, bool keepAuto, double adjustment);

  TXLSAdapter* FAdapter;
  int FActiveSheet = 1;
  std::unique_ptr<TWorkbook> FWorkbook;
  int FirstColumn = 0;
  int LastColumn = 0;
  bool IsFileModified = false;
  TRowComments RowPictures;  // 1-based row -> drawing indexes of the pictures anchored in it
  // Compiled formats by XF, each with the records it was made from: a replaced XF or format record
  // (or another format index) compiles it again.
  struct TCompiledXF {
    const void* XFRecord = nullptr;
    const void* FormatRecord = nullptr;
    int FormatIndex = -1;
    uint64_t FormatsStamp = 0;  // the formats list as the format record was looked up in it
    std::unique_ptr<TCompiledCellFormat> Format;
  };
  std::vector<TCompiledXF> compiledXFs_;
  // Makes a workbook that loaded completely this file's.
  void TakeLoaded(std::unique_ptr<TWorkbook> book);
  // The workbook's date system, once looked up (-1: not yet): cells ask for it one by one.
  int date1904_ = -1;
  // The row's note at the position (0-based) of the active sheet, or none.
  TNoteRecord* NoteAt(int row, int aPos, int* listIndex = nullptr);
  // Pictures and comment boxes follow the cells after widths and heights change.
  void Reanchor();
};

// Conversions between the record layer's values and the interface's.
rtl::Variant XlsToVariant(const TXlsVariant& value);

}  // namespace xls_compact
