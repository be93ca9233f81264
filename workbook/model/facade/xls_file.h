// The file object: opens a workbook (the model of ../workbook.h) from a file or from bytes, detects its
// format, selects sheets and reaches every part of the workbook through its operations.
//
// Sections of TXlsFile, in the order they stand below (search for the "// ----" lines; the source file
// of each section is named in its heading):
//   Opening: Open and its forms with the text settings, IsOpen (top of the class).
//   Sheets, 1-based: the active sheet, sheet count and names.
//   ---- Windows, the file's name and the sheets of the workbook: windows, save settings, selection,
//        page breaks, inserting, copying, clearing and deleting sheets, chart sheets.
//   ---- Convenience forms of the interface: defaults filled in.
//   ---- Cell text as HTML, cells copied from another file, positions in a row, alignment lookups, and
//        the active sheet's view, sizes and print settings.
//   ---- Formats, fonts and styles: cell and style XFs, named styles.
//   ---- Merged ranges of the active sheet.
//   ---- Rows and columns: heights, widths, formats, outline levels, autofit.
//   ---- Palette and theme.
//   ---- Workbook and sheet properties: conditional formats, page setup, headers and footers, printer
//        settings, calculation settings, table styles, external workbooks.
//   ---- Defined names (1-based).
//   ---- The active sheet's autofilter; then the events of an open (OnEndReading, OnRowsRead, ...),
//        the memory budget, the error actions and virtual mode.
//   Cell values and the text they show; cell writes; protection and file-sharing records.
//   ---- Defined names: edits, the formula engine's services, the calculation state, user-defined
//        functions, linked files and the calculation entry points.
//   ---- Formulas as public tokens.
//   Comments, pictures and the drawing layer; ---- the rest of the drawing interface.
//   ---- Data validations, protection access and hyperlinks; tables.
//   ---- Editing: text import and export, structural edits of ranges (insert, delete, move, copy),
//        subtotals and panes.
//   ---- Form controls and object queries of the active sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "workbook/drawingml/shape_options.h"
#include "workbook/model/facade/udf.h"
#include "workbook/model/workbook.h"

namespace workbook {

// 0 Automatic, 1 Xls, 2 Text, 3 Pxl, 4 Xlsx, 5 Xlsm.
enum class TFileFormats : int32_t { Automatic = 0, Xls = 1, Text = 2, Pxl = 3, Xlsx = 4, Xlsm = 5 };

// Which recoverable problems of a file being read raise an error instead of going to the error trace.
using TExcelFileErrorActions = uint8_t;
namespace error_actions {
// A string constant longer than its format allows.
constexpr TExcelFileErrorActions StringTooLong = 0x02;
// A reference to an external sheet or workbook entry that does not exist.
constexpr TExcelFileErrorActions MissingExternalReference = 0x08;
// A part named by a relationship but missing from an xlsx package (TXlsAdapterError::MissingPart).
constexpr TExcelFileErrorActions MissingPart = 0x10;
// An invalid hyperlink (TXlsAdapterError::InvalidHyperlink).
constexpr TExcelFileErrorActions InvalidHyperlink = 0x40;
}  // namespace error_actions

// What an autofit pass does with the sizes it measures.
struct TAutofitOptions {
  // Rows with a custom height and columns whose width the user set keep their size.
  bool KeepSizesSetByHand = true;
  // The measured size times the adjustment (0 or below counts as 1), plus the constant (twips for
  // rows, 1/256 of a character for columns), then held inside the limits (0: no limit).
  double Adjustment = 1;
  int32_t AdjustmentConstant = 0;
  int32_t MinSize = 0;
  int32_t MaxSize = 0;
};

class TWorkspace;
class TOle2File;
class TOle2Properties;
struct TCustomXmlPart;
struct TRangeAside;

class TXlsFile final : public IProtectionOwner, public IEmbeddedObjects, public IShapePictureSource {
 public:
  TXlsFile();
  ~TXlsFile();

  // Opens a workbook: a compound file with a BIFF8 workbook stream, or an xlsx package (zip). Errors
  // (TXlsAdapterError): FileHasZeroBytes, UnsupportedFileFormat when no reader takes the bytes (random
  // bytes), NotXls2OrUp for a compound file without workbook stream when the format is Xls,
  // InvalidPassword for an encrypted workbook without its password, ErrorReadingRecords for a broken
  // one. On any failure the object holds no file
  // (every sheet operation then raises TCoreError::NoOpenFile).
  void Open(const std::string& fileName, TFileFormats format = TFileFormats::Automatic);
  void OpenBytes(std::vector<uint8_t> bytes, TFileFormats format = TFileFormats::Automatic);
  // Opens the workbook that starts at the stream's position: an empty stream is
  // TXlsAdapterError::FileHasZeroBytes, one positioned at its end TXlsAdapterError::StreamAtEnd (but for
  // text, where either gives an empty sheet).
  void OpenStream(TStream& stream, TFileFormats format = TFileFormats::Automatic);
  // How delimited text is read when the format is Text (the other formats ignore it).
  struct TTextOpenOptions {
    char16_t Delimiter = u'\t';
    int32_t FirstRow = 1;
    int32_t FirstCol = 1;
    std::vector<int32_t> ColumnFormats;  // TColumnImportType values
    std::vector<std::u16string> DateFormats;
    std::optional<TTextEncoding> Encoding;  // UTF-8 when none
    bool DetectEncodingFromBom = true;
    // Fields beginning with "=" or "{" become formulas only when asked: outside text is data.
    bool FormulasFromText = false;
  };
  // The full forms: a file by name, or a stream from its position, with the text settings.
  void OpenFile(const std::string& fileName, TFileFormats format, const TTextOpenOptions& text);
  void OpenStream(TStream& stream, TFileFormats format, const TTextOpenOptions& text);
  // The short forms: no date formats; no encoding (UTF-8) with the byte-order mark deciding.
  void OpenWithFormat(const std::string& fileName, TFileFormats format, char16_t delimiter, int32_t firstRow,
                      int32_t firstCol, const std::vector<int32_t>& columnFormats) {
    OpenFile(fileName, format, TextOptions(delimiter, firstRow, firstCol, columnFormats, std::nullopt, true));
  }
  void OpenEx(const std::string& fileName, TFileFormats format, char16_t delimiter, int32_t firstRow,
              int32_t firstCol, const std::vector<int32_t>& columnFormats,
              std::optional<TTextEncoding> encoding, bool detectEncodingFromBom) {
    OpenFile(fileName, format,
             TextOptions(delimiter, firstRow, firstCol, columnFormats, std::move(encoding),
                         detectEncodingFromBom));
  }
  void OpenFromStreamWithFormat(TStream& stream, TFileFormats format, char16_t delimiter, int32_t firstRow,
                                int32_t firstCol, const std::vector<int32_t>& columnFormats) {
    OpenStream(stream, format, TextOptions(delimiter, firstRow, firstCol, columnFormats, std::nullopt, true));
  }
  void OpenFromStreamEx(TStream& stream, TFileFormats format, char16_t delimiter, int32_t firstRow,
                        int32_t firstCol, const std::vector<int32_t>& columnFormats,
                        std::optional<TTextEncoding> encoding, bool detectEncodingFromBom) {
    OpenStream(stream, format,
               TextOptions(delimiter, firstRow, firstCol, columnFormats, std::move(encoding),
                           detectEncodingFromBom));
  }
  static TTextOpenOptions TextOptions(char16_t delimiter, int32_t firstRow, int32_t firstCol,
                                      const std::vector<int32_t>& columnFormats,
                                      std::optional<TTextEncoding> encoding, bool detectEncodingFromBom) {
    TTextOpenOptions o;
    o.Delimiter = delimiter;
    o.FirstRow = firstRow;
    o.FirstCol = firstCol;
    o.ColumnFormats = columnFormats;
    o.Encoding = std::move(encoding);
    o.DetectEncodingFromBom = detectEncodingFromBom;
    return o;
  }
  bool IsOpen() const { return workbook_ != nullptr; }

  // Sheets, 1-based.
  int32_t SheetCount() const;
  // 0 without an open file.
  int32_t GetActiveSheet() const;
  // "ActiveSheet" outside the sheets. The sheet also becomes the active tab of the workbook's first
  // window (what a saved file opens on), unless this object shares another's workbook.
  void SetActiveSheet(int32_t sheet);
  // A name not in the workbook is TCoreError::SheetDoesNotExist.
  void SetActiveSheetByName(const std::u16string& name);
  std::u16string GetSheetName(int32_t sheet) const;
  TXlsSheetVisible GetSheetVisible(int32_t sheet) const;
  TSheetType GetSheetType(int32_t sheet) const;

  // ---- Windows, the file's name and the sheets of the workbook (xls_file_sheets.cpp). Sheets and
  // windows are 1-based; TCoreError::NoOpenFile without an open file where a sheet is needed.
  // The window the window operations work on (1 at first); it is checked where it is used ("Window").
  int32_t GetActiveWindow() const { return activeWindow_; }
  void SetActiveWindow(int32_t window) { activeWindow_ = window; }
  // The workbook's WINDOW1 records (0 without an open file).
  int32_t GetWindowCount() const;
  // The active tab of the active window; setting it makes the sheet the only one selected there, the
  // first tab shown the first one ("ActiveSheet" outside the sheets).
  int32_t GetWindowActiveSheet() const;
  void SetWindowActiveSheet(int32_t sheet);
  // The Excel version that last saved the file, from the globals' BOF (v2003 without one).
  TExcelFileFormat GetLastSavedVersion() const;
  // Save settings, kept for the writers.
  bool GetUseRIdRelationshipIds() const { return useRIdRelationshipIds_; }
  void SetUseRIdRelationshipIds(bool value) { useRIdRelationshipIds_ = value; }
  bool GetXlsxWriterOption() const { return xlsxWriterOption_; }
  void SetXlsxWriterOption(bool value) { xlsxWriterOption_ = value; }
  // Whether the last xlsx read was in the strict form.
  bool GetStrictXml() const { return strictXml_; }
  void SetStrictXml(bool value) { strictXml_ = value; }
  // The name of the open file: empty until a file was opened by name (and after a failed open).
  const std::u16string& GetActiveFileName() const { return activeFileName_; }
  void SetActiveFileName(const std::u16string& name) { activeFileName_ = name; }
  bool GetIsTemplate() const;
  void SetIsTemplate(bool value);
  int32_t GetSheetCount() const { return workbook_ ? workbook_->Globals->GetBoundSheetCount() : 0; }
  // The sheets neither hidden nor very hidden.
  int32_t GetVisibleSheetCount() const;
  std::u16string GetActiveSheetName() const;
  std::u16string GetActiveSheetByName() const { return GetActiveSheetName(); }
  // Renames the active sheet (TWorkbook::RenameSheet: the name made valid, another sheet's name
  // TXlsAdapterError::SheetNameExists); everything that names the sheet follows.
  void SetActiveSheetName(const std::u16string& name);
  // "" for a sheet without code name. Setting one in a workbook with macros is
  // TXlsAdapterError::CantRenameCodeNameWithMacros; an empty name removes it; a name that is no valid
  // code name is TXlsAdapterError::InvalidCodeName.
  std::u16string GetActiveSheetCodeName() const;
  void SetActiveSheetCodeName(const std::u16string& codeName);
  TGuid GetActiveSheetGuid() const;
  // An EXTERNSHEET entry (0-based): whether it points outside the workbook, the file and the sheets.
  // Past the entries TXlsAdapterError::PropertyIndexOutOfRange naming "Sheet Reference".
  void GetExternSheetInfo(int32_t externSheet, bool& outside, std::u16string& fileName,
                          std::u16string& firstSheet, std::u16string& lastSheet) const;
  // A new default workbook window, with a window entry in every sheet.
  void AddWindow();
  // The only window cannot go (TCoreError::LastWindowCantBeDeleted); "SheetIndex" outside the windows.
  void DeleteWindow(int32_t window);
  // The sheet of that name (case ignored); none: TCoreError::SheetDoesNotExist with raiseWhenMissing,
  // else -1.
  int32_t GetSheetIndex(const std::u16string& name, bool raiseWhenMissing = true) const;
  int32_t GetSheetIndexOrFail(const std::u16string& name) const { return GetSheetIndex(name, true); }
  // 0 when no sheet has the identifier.
  int32_t GetSheetIndexByGuid(const TGuid& guid) const;
  TXlsSheetVisible GetSheetVisibility(int32_t sheet) const;
  // count sheets inserted before insertBefore: new empty worksheets (copyFrom 0) or copies of sheet
  // copyFrom, of this workbook or of source. Checked: copyFrom "SheetFrom", insertBefore "SheetDest",
  // count "SheetCount" (1 .. 65531 - sheet count).
  void InsertAndCopySheets(int32_t copyFrom, int32_t insertBefore, int32_t count,
                           const TXlsFile* source = nullptr);
  // Copies of the sheets of another open file (1-based numbers there), inserted before insertBefore
  // with their names. No source, or this file: TCoreError::WorkbookParameterNull.
  void CopySheetsFromFile(const std::vector<int32_t>& sheets, int32_t insertBefore, const TXlsFile* source);
  // The active sheet becomes an empty sheet of its kind with the same identifier and code name.
  void ClearSheet();
  // Deletes count sheets from first. TXlsAdapterError::InvalidSheetNumber (first),
  // TXlsAdapterError::DeletingTooManySheets, TXlsAdapterError::NoVisibleSheets when every sheet would go,
  // TXlsAdapterError::CantDeleteSheetsWithMacros.
  void DeleteSheet(int32_t first, int32_t count);
  // The sheet's selection in the active window (TXlsAdapterError::InvalidSheetNumber outside the sheets).
  bool GetSheetSelected(int32_t sheet) const;
  void SetSheetSelected(int32_t sheet, bool selected);
  // Manual page breaks of the active sheet: rows 0..1048576, columns 0..16384. A break inserted where
  // one is changes nothing; staysOnInsert keeps the break where it is when rows are inserted there.
  bool HasHPageBreak(int32_t row) const;
  bool HasVPageBreak(int32_t col) const;
  void InsertHPageBreak(int32_t row, bool staysOnInsert = false);
  void InsertVPageBreak(int32_t col, bool staysOnInsert = false);
  void DeleteHPageBreak(int32_t row);
  void DeleteVPageBreak(int32_t col);

  // A new chart sheet before position (1 .. sheet count + 1, "SheetDest") holding a new chart: one chart
  // group of the type in its plot area (a bar chart for TChartType::None), the style 1..48 or 101..148
  // (else 2, or 102 for a value of 100 or more), the workbook's date system. It becomes the active sheet.
  // Answers its chart.
  std::shared_ptr<TXlsxChartSpace> AddChartSheet(int32_t position, TChartType chartType, int32_t chartStyle);

  // ---- Convenience forms of the interface (defaults filled in).
  void NewFileDefault() { NewFile(3); }
  void NewFileSheets(int32_t sheetCount) { NewFile(sheetCount, TExcelFileFormat::v2003); }
  void OpenFromStream(TStream& stream) { OpenStream(stream, TFileFormats::Automatic); }
  // The value of a cell of the active sheet.
  TCellValue GetCellValue(int32_t row, int32_t col) const {
    int32_t xf = -1;
    return GetCellValueWithXF(row, col, xf);
  }
  // The index-th existing cell of the row of the active sheet.
  TCellValue GetCellValueIndexed(int32_t row, int32_t index, int32_t& xf) const {
    return GetCellValueByIndex(GetActiveSheet(), row, index, xf);
  }
  TRichString GetRichStringFromCell(int32_t row, int32_t col) const {
    TUIColor color;
    return GetRichStringFromCellEx(row, col, -1, color);
  }
  TRichString GetRichStringFromCellEx(int32_t row, int32_t col, int32_t xf, TUIColor& color) const {
    return GetRichStringFromCellOnSheet(GetActiveSheet(), row, col, xf, color);
  }
  std::u16string GetHtmlFromCell(int32_t row, int32_t col, THtmlVersion version, THtmlStyle style,
                                 IHtmlFontEvent* fontEvent = nullptr) const {
    return GetCellHtml(row, col, version, style, false, fontEvent);
  }
  // The cell's XF on a sheet, else the row's, else the column's, else 0.
  int32_t GetCellVisibleXFOnSheet(int32_t sheet, int32_t row, int32_t col) const;
  TWbFormat GetCellVisibleFormatDefOnSheet(int32_t sheet, int32_t row, int32_t col) const {
    return GetFormat(GetCellVisibleXFOnSheet(sheet, row, col));
  }
  void SetRowFormatAndCells(int32_t row, int32_t xf) { SetRowFormat(row, xf, true); }
  int32_t GetRowHeightHiddenZero(int32_t row, bool hiddenIsZero) const {
    return GetRowHeight(row, hiddenIsZero);
  }
  void SetRowOutlineLevelOne(int32_t row, int32_t level) { SetRowOutlineLevel(row, row, level); }
  void SetAutoFilterOneRow(int32_t row, int32_t col1, int32_t col2) { SetAutoFilter(row, col1, row, col2); }
  void RecalcForced() { Recalc(true); }
  // True when a user-defined function is registered under the internal name.
  bool IsUserFunction(const std::u16string& internalName) const {
    TUserDefinedFunctionLocation location{};
    return GetUserDefinedFunctionLocation(internalName, location);
  }
  // The comment in Tahoma 9 points, automatic colour, with the box given (nil: the standard one);
  // an empty text removes it.
  void SetCommentText(int32_t row, int32_t col, const std::u16string& text, const std::u16string& author,
                      const ICommentProperties& properties = nullptr);
  void GetImageEx(int32_t imageIndex, const std::u16string& objectPath, int32_t& imageType,
                  std::vector<uint8_t>& bytes, bool byObject) const override {
    GetImageData(imageIndex, objectPath, imageType, bytes, byObject, false, false, false);
  }
  // The type starts as 9 (none); the SVG form is answered where the picture has one.
  void GetImagePreferSvg(int32_t imageIndex, const std::u16string& objectPath, int32_t& imageType,
                         std::vector<uint8_t>& bytes, bool byObject) const override {
    imageType = 9;
    GetImageData(imageIndex, objectPath, imageType, bytes, byObject, false, false, true);
  }
  void DeleteImageDefault(int32_t imageIndex) override { DeleteImage(imageIndex, false, u""); }
  void DeleteObjectDefault(int32_t objectIndex) override { DeleteObject(objectIndex, u""); }
  std::shared_ptr<TShapeProperties> GetObjectPropertiesDefault(int32_t objectIndex,
                                                               bool withDetails) const override {
    return GetObjectShapeProperties(objectIndex, u"", withDetails);
  }
  // Handed to the copies of sheets this file makes.
  bool SheetCopyOption = false;

  // ---- Cell text as HTML, cells copied from another file, positions in a row, alignment lookups and the
  // calculation's cell values (xls_file_cell_text.cpp). Rows and columns 1-based.
  // The HTML parsed into rich text against the XF's format (xf >= 0) or the format the cell shows, and
  // stored with the XF.
  void SetCellFromHtml(int32_t row, int32_t col, const std::u16string& html, int32_t xf = -1);
  // The cell of the active sheet as HTML: a string with its runs, another value as the text its number
  // format shows (with the section's colour); withFormat wraps it in the tags of the cell's format
  // (table styles and conditional formats applied) against the default font. The font event is told of
  // every font family written and may change it.
  std::u16string GetCellHtml(int32_t row, int32_t col, THtmlVersion version, THtmlStyle style,
                             bool withFormat, IHtmlFontEvent* fontEvent = nullptr) const;
  // One cell of a sheet of another file copied into a sheet of this one under the cell store's copy mode.
  void CopyCellFromFile(const TXlsFile& source, int32_t sourceSheet, int32_t destSheet, int32_t sourceRow,
                        int32_t sourceCol, int32_t destRow, int32_t destCol, int32_t copyMode);
  // The 1-based position the column has, or would take, among the row's cells; 0 for a row not there.
  int32_t ColToIndex(int32_t row, int32_t col) const;
  int32_t ColToIndexOnSheet(int32_t sheet, int32_t row, int32_t col) const;
  int32_t GetSheetListCount() const;
  // A cell's value for the calculation: a cell without formula gives its value; a formula needs the
  // calculation (ECalculationNotAvailable). The cell stays on the calculation trace meanwhile.
  TCellValue CalcCellValue(int32_t sheet, int32_t row, int32_t col, TCalcState* state);
  double CalcCellNumber(int32_t sheet, int32_t row, int32_t col, TCalcState* state, bool& isError);
  // The horizontal alignment of the cell's XF (0 without a valid XF).
  int32_t GetCellHAlignment(int32_t row, int32_t col) const;
  // Whether the cell's XF has the alignment, wraps, is justified or distributed, or stands vertical.
  bool CellMatchesAlignment(int32_t row, int32_t col, int32_t alignment) const;

  // The format of the file opened: "xls8" or "xlsx" (also for .xlsm, .xltx and .xltm).
  const char* FormatName() const { return formatName_; }
  // What formula texts of the file are written against (TCoreError::NoOpenFile without a file).
  IFormulaWorkbook& FormulaWorkbook() const;

  // The active sheet's view, sizes and print settings (TCoreError::NoOpenFile without a file). Rows and
  // columns are 1-based.
  int32_t GetSheetZoom() const;
  int32_t GetRowCount() const;
  int32_t GetDefaultRowHeight() const;
  int32_t GetDefaultColWidth() const;
  bool GetPrintLandscape() const;
  int32_t GetImageCount() const override;
  // Heights in twips; a row without ROW record has the sheet's default height.
  int32_t GetRowHeight(int32_t row, bool hiddenIsZero = false) const;
  bool GetRowHidden(int32_t row) const;
  // Widths in 1/256 of the "0" character.
  int32_t GetColWidth(int32_t col, bool hiddenIsZero = false) const;
  bool GetColHidden(int32_t col) const;
  // The XF of the column information covering the column; -1 without any.
  int32_t GetColFormat(int32_t col) const;
  // The merged range holding the cell (1-based), or the cell itself.
  TXlsCellRange CellMergedBounds(int32_t row, int32_t col) const;
  int32_t MergedCellCount() const;
  TXlsCellRange MergedCell(int32_t index) const;
  // Palette entry 1..56; other indexes are TXlsAdapterError::PropertyIndexOutOfRange.
  TUIColor GetColorPalette(int32_t index) const;
  bool GetDates1904() const { return CheckOpen().Globals->Dates1904; }
  double GetColWidthFactor() const { return colWidthFactor_; }
  double GetRowHeightFactor() const { return rowHeightFactor_; }
  // Only 0 < value < 2 is stored.
  void SetColWidthFactor(double v) {
    if (v > 0 && v < 2) colWidthFactor_ = v;
  }
  void SetRowHeightFactor(double v) {
    if (v > 0 && v < 2) rowHeightFactor_ = v;
  }

  // ---- Formats, fonts and styles. XF indexes are 0-based indexes into the cell formats.
  // The format of a cell XF; an XF outside the list reads XF 0.
  TWbFormat GetFormat(int32_t xf) const;
  TWbFormat GetDefaultFormat() const { return GetFormat(0); }
  // The cell XF equal to the format, added when none is (TCoreError::StyleFormatInAddFormat for a style
  // format).
  int32_t AddFormat(const TWbFormat& format);
  // Replaces a cell XF or a style XF by a format of the same kind.
  void SetFormat(int32_t xf, const TWbFormat& format);
  int32_t GetFormatCount() const;
  TWbFont GetFont(int32_t fontIndex) const;
  void SetFont(int32_t fontIndex, const TWbFont& font);
  int32_t AddFont(const TWbFont& font);
  int32_t GetFontCount() const;
  // The font of the style "Normal" (style XF 0 without it).
  TWbFont GetDefaultFont() const;
  // The XF of a cell of the active sheet, -1 when the cell does not exist.
  int32_t GetCellFormat(int32_t row, int32_t col) const;
  int32_t GetCellFormatOnSheet(int32_t sheet, int32_t row, int32_t col) const;
  // A missing cell becomes a blank cell with the XF (a negative XF then does nothing).
  void SetCellFormat(int32_t row, int32_t col, int32_t xf);
  void SetCellFormatRange(int32_t row1, int32_t col1, int32_t row2, int32_t col2, int32_t xf);
  // The cell's XF, else the row's, else the column's, else 0.
  int32_t GetCellVisibleXF(int32_t row, int32_t col) const;
  TWbFormat GetCellVisibleFormatDef(int32_t row, int32_t col) const {
    return GetFormat(GetCellVisibleXF(row, col));
  }
  // Applies the chosen members of the format to the cells of the range; with exteriorBorders the
  // borders go to the edges of the range only. Cells the change leaves as they were are not touched.
  void ApplyCellFormatRange(int32_t row1, int32_t col1, int32_t row2, int32_t col2, const TWbFormat& format,
                            const TWbApplyFormat& apply, bool exteriorBorders);
  // Makes the named style use the style XF of the format, creating the style when missing.
  void SetStyle(const std::u16string& name, const TWbFormat& format);
  // TCoreError::StyleAlreadyExists (the new name is taken), TCoreError::StyleNotFound (no such style),
  // TCoreError::BuiltInStyleCantBeRenamed (a built-in style).
  void RenameStyle(const std::u16string& oldName, const std::u16string& newName);
  // Cell formats of the style keep their looks without it. TCoreError::StyleNotFound and
  // TCoreError::BuiltInStyleCantBeDeleted.
  void DeleteStyle(const std::u16string& name);
  int32_t GetStyleCount() const;
  // Style entries are 1-based; outside the list TCoreError::StyleNotFound.
  std::u16string GetStyleName(int32_t index) const;
  TWbFormat GetStyleFormatByIndex(int32_t index) const;
  TWbFormat GetStyle(const std::u16string& name, bool asCellFormat) const;
  std::u16string GetBuiltInStyleName(int32_t builtinId, int32_t level) const;
  bool TryGetBuiltInStyleType(const std::u16string& name, int32_t& builtinId, int32_t& level) const;

  // ---- Merged ranges of the active sheet (1-based).
  TXlsCellRange GetCellMergedBounds(int32_t row, int32_t col) const;
  void MergeCells(int32_t row1, int32_t col1, int32_t row2, int32_t col2);
  void UnmergeCells(int32_t row1, int32_t col1, int32_t row2, int32_t col2);
  void UnmergeCellsInRange(int32_t row1, int32_t col1, int32_t row2, int32_t col2, bool insideOnly);
  int32_t GetCellMergedListCount() const;
  TXlsCellRange GetCellMergedList(int32_t index) const;
  // The range at the 0-based position, moving it on; unassigned past the last range.
  TXlsCellRange NextMergedRange(int32_t& position) const;

  // ---- Rows and columns (1-based; heights in twips, widths in 1/256 of the "0" character).
  int32_t GetRowCountOnSheet(int32_t sheet) const;
  int32_t GetColCountOnSheet(int32_t sheet, bool withColumnInfo) const;
  int32_t GetColCount() const;
  int32_t GetCellColCount() const;
  int32_t GetColInfoColCount() const;
  bool IsEmptyRow(int32_t row) const;
  bool IsNotFormattedCol(int32_t col) const;
  int32_t GetRowFormat(int32_t row) const;
  int32_t GetRowFormatOnSheet(int32_t sheet, int32_t row) const;
  void SetRowFormat(int32_t row, int32_t xf, bool resetCells);
  int32_t GetColFormatOnSheet(int32_t sheet, int32_t col) const;
  void SetColFormat(int32_t col, int32_t xf, bool resetCells);
  void SetColFormatRange(int32_t col1, int32_t col2, int32_t xf, bool resetCells);
  // The chosen members of the format applied to the row's (column's) format and, with resetCells, to
  // each of its cells.
  void ApplyRowFormat(int32_t row, const TWbFormat& format, const TWbApplyFormat& apply, bool resetCells);
  void ApplyColFormat(int32_t col, const TWbFormat& format, const TWbApplyFormat& apply, bool resetCells);
  int32_t GetRowOptions(int32_t row) const;
  void SetRowOptions(int32_t row, int32_t options);
  int32_t GetColOptions(int32_t col) const;
  void SetColOptions(int32_t col, int32_t options);
  int32_t GetRowHeightOnSheet(int32_t sheet, int32_t row, bool hiddenIsZero) const;
  void SetRowHeight(int32_t row, int32_t height);
  int32_t GetColWidthBasic(int32_t col) const { return GetColWidth(col, false); }
  int32_t GetColWidthOnSheet(int32_t sheet, int32_t col, bool hiddenIsZero) const;
  void SetColWidth(int32_t col, int32_t width);
  void SetColWidthRange(int32_t col1, int32_t col2, int32_t width);
  int32_t GetDefaultRowHeightEx(bool fromFont) const;
  bool GetRowHiddenOnSheet(int32_t sheet, int32_t row) const;
  void SetRowHidden(int32_t row, bool hidden);
  void SetColHidden(int32_t col, bool hidden);
  void SetColHiddenRange(int32_t col1, int32_t col2, bool hidden);
  bool IsAutoRowHeight(int32_t row) const;
  void SetAutoRowHeight(int32_t row, bool automatic);
  // Outline levels 0..7 of a row (ROW record bits 0-2) and of a column (its entry's bits 8-10).
  int32_t GetRowOutlineLevel(int32_t row) const;
  int32_t GetColOutlineLevel(int32_t col) const;
  // Row heights and column widths from the text of the cells, measured through the installed font
  // measuring (the built-in metrics without one), shaped by the options. A row or column with autofit
  // settings of its own (SetRowAutofitInfo, SetColAutofitInfo) is fitted with its own adjustment and
  // limits when its flag is set, also when its size was set by hand, and left alone when it is not.
  void AutofitRows(int32_t row1, int32_t row2, const TAutofitOptions& options);
  void AutofitCols(int32_t col1, int32_t col2, const TAutofitOptions& options);
  void AutofitRows(int32_t row1, int32_t row2, bool keepSizesSetByHand = true) {
    AutofitRows(row1, row2, TAutofitOptions{keepSizesSetByHand});
  }
  void AutofitCols(int32_t col1, int32_t col2, bool keepSizesSetByHand = true) {
    AutofitCols(col1, col2, TAutofitOptions{keepSizesSetByHand});
  }
  // Every used row (with rows) and every column holding cells (with cols) of the active sheet, rows
  // first.
  void AutofitSheet(bool rows, bool cols, const TAutofitOptions& options);
  void AutofitSheet(bool rows, bool cols, bool keepSizesSetByHand = true) {
    AutofitSheet(rows, cols, TAutofitOptions{keepSizesSetByHand});
  }
  // Every used row of every worksheet of the workbook; the active sheet stays as it was.
  void AutofitRowsOnWorkbook(const TAutofitOptions& options);
  // The autofit settings of one row (an existing ROW record; a row without one is left alone) or one
  // column: the flag (kept in the second flag with alternative), the adjustment factor and constant
  // and the minimum and maximum size (0: none).
  void SetRowAutofitInfo(int32_t row, bool autofit, double adjustment, int32_t adjustmentConstant,
                         int32_t minHeight, int32_t maxHeight, bool alternative);
  void SetColAutofitInfo(int32_t col, bool autofit, double adjustment, int32_t adjustmentConstant,
                         int32_t minWidth, int32_t maxWidth, bool alternative);
  // The first autofit flag of a row (false without ROW record) or of a column (false without
  // settings).
  bool GetRowAutofitFlag(int32_t row) const;
  bool GetColAutofitFlag(int32_t col) const;
  // The column settings of columns col1..col2 (1-based) of a sheet, as runs of equal settings.
  std::vector<TColumnBlock> GetColumnBlocks(int32_t sheet, int32_t col1, int32_t col2) const;
  // Copies width, options and format of count columns of a sheet of source (from sourceCol) to the
  // active sheet (from destCol); formats of another workbook are added to this one. The run is cut
  // at the last column.
  void CopyColumnsFromFile(const TXlsFile& source, int32_t sourceSheet, int32_t sourceCol, int32_t destCol,
                           int32_t count);

  // ---- Palette and theme. Palette entries 1..56.
  TUIColor GetPaletteColor(int32_t index) const;
  TUIColor GetPaletteColorOrDefault(int32_t index, TUIColor def) const;
  void SetPaletteColor(int32_t index, TUIColor color);
  int32_t GetNearestPaletteIndex(TUIColor color) const;
  // With used entries (57 flags, 0 unused): an exact free entry is taken over for the colour.
  int32_t GetNearestPaletteIndexEx(TUIColor color, std::vector<bool>* usedEntries);
  bool IsColorInPalette(const TExcelColor& color) const;
  int32_t GetCustomPaletteCount() const;
  // Puts the colours the cell formats use (RGB and theme colours the palette lacks, in order of first
  // use) into the palette entries 3..55 that no cell format names.
  void OptimizeColorPalette();
  // Entry k (1..56) is true when a cell format uses palette entry k as an indexed colour.
  std::vector<bool> GetUsedPaletteColors() const;
  // Theme colours as the theme's colour scheme holds them (scheme, system or preset colours with
  // their transforms, not resolved); the mapped forms read 256..259 as 0..3. A write flags the theme
  // as changed, so that it is written from its objects.
  TDrawingColor GetThemeColor(int32_t mappedIndex) const;
  TDrawingColor GetThemeColorRaw(int32_t index) const;
  void SetThemeColor(int32_t mappedIndex, const TDrawingColor& color);
  void SetThemeColorRaw(int32_t index, const TDrawingColor& color);
  // The nearest theme colour (mapped index) and the tint that brings it nearest.
  int32_t GetNearestThemeColor(TUIColor color, double& tint) const;
  // The workbook theme itself (shared), a copy of it, and replacing it (the theme is then written from
  // its objects).
  std::shared_ptr<ITheme> GetTheme() const;
  std::shared_ptr<ITheme> GetThemeCopy() const;
  void SetTheme(const std::shared_ptr<ITheme>& theme);
  // A copy of the theme's major font (kind 1) or minor font (kind 2); nil for any other kind.
  std::unique_ptr<TThemeFont> GetThemeFont(int32_t kind) const;
  // Kind 1 sets the major font, 2 the minor font (a copy of the given one); other kinds do nothing.
  void SetThemeFont(int32_t kind, const TThemeFont& font);

  // ---- Workbook and sheet properties of the active sheet and the workbook.
  // Kind 0 normal, 1 page layout, 2 page-break preview; zooms 0 are the defaults.
  struct TSheetView {
    int32_t Kind = 0;
    bool ShowWhiteSpace = true;
    bool ShowRuler = true;
    int32_t ZoomNormal = 0;
    int32_t ZoomPageLayout = 0;
    int32_t ZoomPageBreakPreview = 0;
  };
  TSheetView GetSheetView() const;
  void SetSheetView(const TSheetView& view);
  // 1-based; TCoreError::ParameterOutOfRange naming "FirstSheetVisible" outside the sheets.
  int32_t GetFirstSheetVisible() const;
  void SetFirstSheetVisible(int32_t sheet);
  TExcelColor GetGridLinesColor() const;
  void SetGridLinesColor(const TExcelColor& color);
  int32_t GetWindowOptions() const;
  void SetWindowOptions(int32_t options);
  int32_t GetHPageBreakCount() const;
  int32_t GetVPageBreakCount() const;
  // Conditional formats of the active sheet, 1-based (xls_file_cf.cpp). Get and Set check the index
  // with the name "ConditionalFormatIndex"; Add and Set check the ranges (TCoreError::InvalidRange,
  // TCoreError::InvalidRowIndex, TCoreError::InvalidColumnIndex) and then the record (its check message).
  // Delete raises "Index out of bounds" outside the list.
  int32_t GetConditionalFormatCount() const;
  TConditionalFormat GetConditionalFormat(int32_t index) const;
  void AddConditionalFormat(const TConditionalFormat& format);
  void SetConditionalFormat(int32_t index, const TConditionalFormat& format);
  void DeleteConditionalFormat(int32_t index);
  void ClearConditionalFormats();
  // The format the cell (1-based) of the active sheet shows with its table style (withTables) and
  // its conditional formats laid over the base format; the unassigned empty format when nothing
  // applies. ruleResult gets what data bars, colour scales and icon sets draw (cleared first).
  TWbFormat GetCellConditionalFormat(const TWbFormat& baseFormat, int32_t row, int32_t col, bool withTables,
                                     TConditionalFormatRuleResult* ruleResult = nullptr) const;
  int32_t GetActiveSheetType() const { return static_cast<int32_t>(Active().SheetType()); }
  int32_t GetChartSheetFlag() const { return Active().IsChartSheet() ? 1 : 0; }
  bool GetPrintToFit() const;
  int32_t GetPrintCopies() const;
  int32_t GetPrintXResolution() const;
  int32_t GetPrintYResolution() const;
  // The first page number; false when the sheet numbers its pages itself.
  bool GetPageStart(int32_t& first) const;
  int32_t GetPrintNumberHorizontalPages() const;
  int32_t GetPrintNumberVerticalPages() const;
  struct TPaperDimensions {
    std::u16string Name;
    double Width = 0;  // hundredths of an inch
    double Height = 0;
  };
  TPaperDimensions GetPrintPaperDimensions() const;
  void SetSheetZoom(int32_t percent);
  int32_t GetActiveSheetVisible() const;
  void SetActiveSheetVisible(int32_t visible);
  void SetDefaultRowHeight(int32_t height);
  bool GetDefaultRowHeightAutomatic() const;
  void SetDefaultRowHeightAutomatic(bool automatic);
  bool GetDefaultRowHidden() const;
  void SetDefaultRowHidden(bool hidden);
  void SetDefaultColWidth(int32_t width);
  void SetPrintLandscape(bool landscape);
  bool GetShowGridLines() const;
  void SetShowGridLines(bool show);
  bool GetShowGridHeaders() const;
  void SetShowGridHeaders(bool show);
  bool GetShowFormulaText() const;
  void SetShowFormulaText(bool show);
  bool GetSheetRightToLeft() const;
  void SetSheetRightToLeft(bool value);
  bool GetHideZeroValues() const;
  void SetHideZeroValues(bool hide);
  int32_t GetSheetOptions() const;
  void SetSheetOptions(int32_t options);
  bool GetPrintGridLines() const;
  void SetPrintGridLines(bool value);
  bool GetPrintHeadings() const;
  void SetPrintHeadings(bool value);
  bool GetPrintHCentered() const;
  bool GetPrintVCentered() const;
  int32_t GetPrintScale() const;
  int32_t GetPrintPaperSize() const;
  bool GetOutlineSummaryRowsBelowDetail() const;
  bool GetOutlineSummaryColsRightOfDetail() const;
  void SetDates1904(bool value);
  bool GetSaveExternalLinkValues() const;
  bool GetPrecisionAsDisplayed() const;
  void SetPrecisionAsDisplayed(bool value);
  int32_t GetCalcThreadCount() const;
  void SetCalcThreadCount(int32_t count);
  bool GetCheckCompatibility() const;
  bool GetBackupFile() const;
  void SetBackupFile(bool value);
  bool GetStoreEmptyStrings() const { return storeEmptyStrings_; }
  // Also for the open workbook; a workbook opened later takes the setting too.
  void SetStoreEmptyStrings(bool value);
  int32_t GetScreenScaling() const { return screenScaling_; }
  // 100..500, else TCoreError::ParameterOutOfRange naming "ScreenScaling".
  void SetScreenScaling(int32_t percent);
  // The format of the last file read: 1 after BIFF (Excel 2 to 2003) and text, 3 after Pocket Excel, 4
  // after xlsx, 5 after xlsx that declared macros.
  int32_t GetFileFormatWhenOpened() const { return fileFormatWhenOpened_; }
  int32_t GetRecalcMode() const { return recalcMode_; }
  // TCoreError::RecalcModeAfterOpen while a workbook with sheets is open.
  void SetRecalcMode(int32_t mode);
  // 0 hidden, 1 very hidden, anything else visible (the active sheet).
  void SetSheetVisible(int32_t visible);
  // The header and footer of every page; setting one switches off the even- and first-page texts.
  std::u16string GetPageHeader() const;
  void SetPageHeader(const std::u16string& text);
  std::u16string GetPageFooter() const;
  void SetPageFooter(const std::u16string& text);
  void SetPrintHCentered(bool value);
  void SetPrintVCentered(bool value);
  void SetPrintToFit(bool value);
  // The printer setters make the printer settings valid first; values outside 0..65535 are
  // TXlsAdapterError::PropertyIndexOutOfRange.
  void SetPrintCopies(int32_t copies);
  void SetPrintXResolution(int32_t value);
  void SetPrintYResolution(int32_t value);
  // Without printer settings the portrait bit reads as the sheet kind's default.
  int32_t GetPrintOptions() const;
  void SetPrintOptions(int32_t options);
  bool GetPrintBlackAndWhite() const;
  void SetPrintBlackAndWhite(bool value);
  void SetPrintScale(int32_t percent);
  // No first page: the sheet numbers its pages itself.
  void SetPageStart(std::optional<int32_t> first);
  void SetPrintNumberHorizontalPages(int32_t pages);
  void SetPrintNumberVerticalPages(int32_t pages);
  void SetPrintPaperSize(int32_t paper);
  void SetOutlineSummaryRowsBelowDetail(bool value);
  void SetOutlineSummaryColsRightOfDetail(bool value);
  bool GetOutlineAutomaticStyles() const;
  void SetOutlineAutomaticStyles(bool value);
  bool GetR1C1References() const;
  void SetR1C1References(bool value);
  void SetSaveExternalLinkValues(bool value);
  bool GetCalcIterate() const;
  void SetCalcIterate(bool value);
  int32_t GetCalcMaxIterations() const;
  void SetCalcMaxIterations(int32_t count);
  double GetCalcMaxChange() const;
  void SetCalcMaxChange(double delta);
  // 0 manual, 1 automatic, 2 automatic except tables.
  int32_t GetCalcMode() const;
  void SetCalcMode(int32_t mode);
  // The font of style XF 0.
  TWbFont GetFirstStyleFont() const;
  // Automatic without a tab colour.
  TExcelColor GetSheetTabColor() const;
  bool GetForceFullCalculation() const;
  void SetForceFullCalculation(bool value);
  // As the file asked.
  bool GetFullCalcOnLoad() const;
  int32_t GetFullCalcOnLoadMode() const { return fullCalcOnLoadMode_; }
  void SetFullCalcOnLoadMode(int32_t mode) { fullCalcOnLoadMode_ = mode; }
  bool GetCompressPictures() const;
  void SetCompressPictures(bool value);
  void SetCheckCompatibility(bool value);
  bool GetCheckCompatibilityOnSave() const { return checkCompatibilityOnSave_; }
  void SetCheckCompatibilityOnSave(bool value) { checkCompatibilityOnSave_ = value; }
  int32_t GetCustomXmlPartCount() const;
  // Custom table styles of the workbook.
  int32_t GetTableStyleCount() const;
  // The external workbooks the formulas and names refer to: the SUPBOOK entries but the workbook's own.
  int32_t GetLinkedFileCount() const;
  // The function tokens the formulas of the open workbook share (TCoreError::NoOpenFile without a file).
  TFunctionCache& GetFunctionCache() const;
  // Settings the file object keeps: read by the renderer and the save, stored only here.
  // The references of the formula texts the interface reads and writes (A1 or R1C1).
  TReferenceStyle GetFormulaReferenceMode() const { return formulaReferenceMode_; }
  void SetFormulaReferenceMode(TReferenceStyle mode);
  // When set, formula cells read without formula text (their cached result only), and so do the defined
  // names that are a single range.
  bool GetOmitRangeNameFormulas() const { return omitRangeNameFormulas_; }
  void SetOmitRangeNameFormulas(bool value) { omitRangeNameFormulas_ = value; }
  bool GetUnknownFunctionsAsAddIns() const { return unknownFunctionsAsAddIns_; }
  void SetUnknownFunctionsAsAddIns(bool value) { unknownFunctionsAsAddIns_ = value; }
  int32_t GetRecalcVersion() const { return recalcVersion_; }
  void SetRecalcVersion(int32_t version) { recalcVersion_ = version; }
  // Also has every sheet's conditional formats evaluated afresh (ranks and averages read the cells again).
  void SetRecalcPending(bool value);
  bool GetRecalculating() const { return recalculating_; }
  double GetLineSpacingFactor() const { return lineSpacingFactor_; }
  void SetLineSpacingFactor(double value) { lineSpacingFactor_ = value; }
  double GetTextMeasureFactor() const { return textMeasureFactor_; }
  void SetTextMeasureFactor(double value) { textMeasureFactor_ = value; }
  int32_t GetRenderIntOption() const { return renderIntOption_; }
  void SetRenderIntOption(int32_t value) { renderIntOption_ = value; }
  double GetHeadingWidth() const { return headingWidth_; }
  void SetHeadingWidth(double value) { headingWidth_ = value; }
  double GetHeadingHeight() const { return headingHeight_; }
  void SetHeadingHeight(double value) { headingHeight_ = value; }

  // ---- Defined names (1-based). A name's formula text has its "="; range sheet and bounds are set
  // (1-based) when the formula is one reference to a cell or range of one sheet of this workbook.
  int32_t GetNamedRangeCount() const;
  // TCoreError::ParameterOutOfRange naming "NamedRangeIndex" outside 1..GetNamedRangeCount
  // (TCoreError::ParameterEmptyList without names).
  TXlsNamedRange GetNamedRange(int32_t index) const;
  // The 1-based index of the name with that text and scope (0 the workbook), -1 when missing.
  int32_t FindNamedRange(const std::u16string& name, int32_t scopeSheet) const;

  // ---- The active sheet's autofilter (1-based; the range lives in the sheet's built-in name
  // FilterDatabase) and tab colour.
  // Rows and columns are checked (TCoreError::InvalidRowIndex and TCoreError::InvalidColumnIndex).
  void SetAutoFilter(int32_t row1, int32_t col1, int32_t row2, int32_t col2);
  void RemoveAutoFilter();
  bool HasAutoFilter() const;
  bool HasAutoFilterAt(int32_t row, int32_t col) const;
  // A null range without an autofilter or its name.
  TXlsCellRange GetAutoFilterRange() const;
  // The automatic colour removes the tab colour.
  void SetSheetTabColor(const TExcelColor& color);

  // Raised once after each successful open.
  std::function<void()> OnEndReading;
  // What OnRowsRead is told while a file is opened.
  struct TRowsRead {
    int32_t Sheet = 0;            // the sheet whose cells are being read (1-based); 0 while another
                                  // part of an xlsx package is read (its styles, its strings, ...)
    int32_t Rows = 0;             // its first Rows rows are read whole
    int32_t ExpectedRows = 0;     // the rows the file says the sheet has; 0 when it does not say
    int32_t FileActiveSheet = 0;  // the sheet the file opens on (1-based)
  };
  // Told while Open reads the cells of a sheet, every few thousand cells and when the sheet's cells
  // end, and while it reads the other parts of an xlsx package, every few megabytes. During the call this
  // object answers as if the workbook read so far were open with that sheet active: its rows read so far, the
  // globals, and the sheet's parts that come before its cells in the file (in an xlsx package columns, views
  // and merged cells come later); with sheet 0 it answers as it did before the open. The handler may process
  // the program's events meanwhile, but opens nothing with this object; an exception it throws ends the open
  // with that exception.
  std::function<void(const TRowsRead&)> OnRowsRead;
  // The memory an open may take beyond what the program holds when it starts, in bytes; 0: the
  // program's setting (rtl::SetLoadMemoryLimit), else what the machine can give (nine tenths of its
  // available memory). An open that would take more ends with TXlsAdapterError::NotEnoughMemory before
  // it outgrows its limit. No part of an xlsx package may inflate past that limit (nor past 1 GiB when it is
  // what the machine can give), and the reads of its parts together no more than three times it
  // (TCoreError::ZipEntryTooLarge, ZipTooLarge).
  int64_t LoadMemoryLimit = 0;
  // Which recoverable problems of a file raise while it is opened (missing parts of a package at first).
  TExcelFileErrorActions ErrorActions = error_actions::MissingPart;
  // On, no error action raises, and a record, part or formula that cannot be read goes to the error trace
  // while the open goes on (a formula keeps its cached value and the text the file stored). Off, the
  // open ends with the reader's error. The program's windows open files with it on.
  bool RecoveryMode = false;
  // Virtual mode (set before opening): the cells of the file are handed to OnVirtualCellRead one by
  // one and not kept; OnVirtualCellStartReading picks the first sheet to read. Sheets not read are
  // empty worksheets. The events are not raised outside virtual mode.
  bool VirtualMode = false;
  TVirtualCellStartReadingHandler OnVirtualCellStartReading;
  TVirtualCellReadHandler OnVirtualCellRead;

  // Cell values and the text they show. Rows, columns, sheets and indexes are 1-based; a value read
  // gives XF -1 for a cell that does not exist. TCoreError::NoOpenFile without a file,
  // TCoreError::InvalidRowIndex and TCoreError::InvalidColumnIndex for a row or column outside the sheet,
  // TXlsAdapterError::InvalidSheetNumber for a sheet outside the workbook.
  TCellValue GetCellValueWithXF(int32_t row, int32_t col, int32_t& xf) const;
  TCellValue GetCellValueOnSheet(int32_t sheet, int32_t row, int32_t col, int32_t& xf) const;
  // The index-th existing cell of the row; an index outside the row's cells is
  // TXlsAdapterError::InvalidColumn.
  TCellValue GetCellValueByIndex(int32_t sheet, int32_t row, int32_t index, int32_t& xf) const;
  int32_t ColCountInRow(int32_t row) const;
  int32_t ColCountInRowOnSheet(int32_t sheet, int32_t row) const;
  // The column of the index-th cell of the row; 0 for a row without cells there.
  int32_t ColFromIndex(int32_t row, int32_t index) const;
  int32_t ColFromIndexOnSheet(int32_t sheet, int32_t row, int32_t index) const;
  // The walk over the active sheet's stored cells for a reader that goes over them once, row by row
  // (1-based rows and columns). The columns of the row's stored cells, in order, replace cols; false,
  // with cols untouched, for a row the sheet does not hold (the row after its last, one released).
  bool GetRowCellColumns(int32_t row, std::vector<int32_t>& cols) const;
  // The sheet lets go of a row's cells once a reader needs them no more: the row is not held
  // afterwards. A sheet with formula cells keeps every row (a formula may read any of them).
  void ReleaseRowCells(int32_t row);
  // Whether any cell of the active sheet holds a formula.
  bool HasFormulaCells() const;
  // The table styles of the active sheet's tables, and the format one gives a cell (1-based) of its
  // range over the cell's own format (empty when the style has none for the cell).
  std::vector<TTableStyleTarget> GetTableStyleTargets() const;
  TWbFormat GetTableStyleFormat(const TTableStyleTarget& table, int32_t row, int32_t col,
                                const TWbFormat& own) const;
  // The number-format string of a cell XF (an XF outside the list reads XF 0).
  std::u16string GetXFFormatString(int32_t xf) const;
  // The cell as the text a user sees, formatted with its XF's number format; colour gets the colour
  // of the format section used (empty when none). The xf argument is read only.
  TRichString GetRichStringFromCellOnSheet(int32_t sheet, int32_t row, int32_t col, int32_t xf,
                                           TUIColor& color) const;
  // The cell's value and XF (as GetCellValue gives them) and the text it shows (as
  // GetRichStringFromCellOnSheet gives it) from one fetch of the cell.
  TRichString GetCellValueAndRichString(int32_t sheet, int32_t row, int32_t col, TCellValue& value,
                                        int32_t& xf, TUIColor& color) const;
  // The same with the shown text written into shown, whose storage is kept: a caller that reads many
  // cells through one value and one shown text makes no allocation per number or plain text cell.
  void GetCellValueAndShownText(int32_t sheet, int32_t row, int32_t col, TCellValue& value, int32_t& xf,
                                TUIColor& color, TRichString& shown) const;
  // The plain text a cell shows, through the XF's parsed number format (no per-cell parsing).
  std::u16string GetStringFromCellOnSheet(int32_t sheet, int32_t row, int32_t col) const;
  // The cell's value and XF as GetCellValueOnSheet gives them and the plain text it shows as
  // GetStringFromCellOnSheet gives it, from one fetch of the cell.
  void GetCellValueAndString(int32_t sheet, int32_t row, int32_t col, TCellValue& value, int32_t& xf,
                             std::u16string& shown) const;

  // Cell writes (TCoreError::NoOpenFile, TCoreError::InvalidRowIndex, TCoreError::InvalidColumnIndex,
  // TXlsAdapterError::InvalidSheetNumber as for the reads). A negative XF keeps the cell's format (a new cell
  // takes its row's, else its column's). Each write marks the workbook as needing recalculation.
  void SetCellValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf = -1);
  void SetCellValueOnSheet(int32_t sheet, int32_t row, int32_t col, const TCellValue& value, int32_t xf = -1);
  void SetCellValueString(int32_t row, int32_t col, std::u16string_view text, int32_t xf = -1) {
    SetCellValue(row, col, TCellValue::FromString(text), xf);
  }
  void SetCellValueRich(int32_t row, int32_t col, const TRichString& text, int32_t xf = -1) {
    SetCellValue(row, col, TCellValue::FromRichString(text), xf);
  }
  void SetCellValueNumber(int32_t row, int32_t col, double value, int32_t xf = -1) {
    SetCellValue(row, col, TCellValue::FromNumber(value), xf);
  }
  // Stored as the serial of the workbook's date system.
  void SetCellValueDateTime(int32_t row, int32_t col, double dateTime, int32_t xf = -1) {
    SetCellValue(row, col, TCellValue::FromDateTime(dateTime), xf);
  }
  void SetCellValueInteger(int32_t row, int32_t col, int32_t value, int32_t xf = -1) {
    SetCellValue(row, col, TCellValue::FromNumber(value), xf);
  }
  void SetCellValueInt64(int32_t row, int32_t col, int64_t value, int32_t xf = -1) {
    SetCellValue(row, col, TCellValue::FromNumber(static_cast<double>(value)), xf);
  }
  void SetCellValueSingle(int32_t row, int32_t col, float value, int32_t xf = -1) {
    SetCellValue(row, col, TCellValue::FromNumber(value), xf);
  }
  void SetCellValueStringOnSheet(int32_t sheet, int32_t row, int32_t col, std::u16string_view text,
                                 int32_t xf = -1) {
    SetCellValueOnSheet(sheet, row, col, TCellValue::FromString(text), xf);
  }
  void SetCellValueNumberOnSheet(int32_t sheet, int32_t row, int32_t col, double value, int32_t xf = -1) {
    SetCellValueOnSheet(sheet, row, col, TCellValue::FromNumber(value), xf);
  }
  void SetCellValueIntegerOnSheet(int32_t sheet, int32_t row, int32_t col, int32_t value, int32_t xf = -1) {
    SetCellValueOnSheet(sheet, row, col, TCellValue::FromNumber(value), xf);
  }
  // A user's text as a value: a formula when it starts with "=" or "{" and parses on the active sheet,
  // else a number (percent, exponent and currency texts change the number format of xf), TRUE or
  // FALSE, a date or time (the format changes unless xf's format already shows the text so), else the
  // text itself (wrapping turned on in xf when it holds a line feed). dateFormats nil: the usual ones.
  TCellValue ConvertString(const TRichString& text, int32_t& xf,
                           const std::vector<std::u16string>* dateFormats = nullptr);
  // ConvertString, then the value stored with the resulting XF; a negative xf starts from the cell's.
  void SetCellFromString(int32_t sheet, int32_t row, int32_t col, const TRichString& text, int32_t xf = -1,
                         const std::vector<std::u16string>* dateFormats = nullptr);
  bool GetRecalcPending() const { return recalcPending_; }

  TProtection Protection;

  // What the open workbook's protection and file-sharing records say (false with none open).
  bool GetReadOnlyRecommended() const override;
  bool GetHasWorkbookPassword() const override;
  bool GetHasSharedWorkbookPassword() const override;

 private:
  // The workbook model behind the operations, for the tests, the dump tool and the benches
  // (xls_file_internals.h) and the facade's own helpers.
  friend class TXlsFileInternals;
  friend class TSheetRowColSize;
  // The open workbook (TCoreError::NoOpenFile when none is open).
  TWorkbook& Workbook() const { return CheckOpen(); }
  // A sheet of the open workbook, 1-based.
  TSheet& GetSheet(int32_t sheet) const;
  void Reset();
  void LoadXlsx(TWorkbook& wb, TStream& stream);
  void FinishXlsxOpen(std::unique_ptr<TWorkbook> wb);
  // Makes the workbook this file's open one: its formula texts name user-defined functions by the
  // names registered with this file object.
  void TakeWorkbook(std::unique_ptr<TWorkbook> wb);
  // Lets the open workbook go; one still shared with a copy of this file object stops asking it for
  // function names.
  void ReleaseWorkbook();
  std::unique_ptr<TWorkbook> NewLoadingWorkbook();
  void FinishBinaryOpen(std::unique_ptr<TWorkbook> wb, const char* formatName, TFileFormats fileFormat);
  TWorkbook& CheckOpen() const;
  // TCoreError::InvalidRowIndex and TCoreError::InvalidColumnIndex outside the sheet's rows and columns.
  static void CheckRow(int32_t row);
  static void CheckCol(int32_t col);
  // TCoreError::ParameterEmptyList when max < min, else TCoreError::ParameterOutOfRange outside
  // min..max.
  static void CheckIndexRange(int32_t value, int32_t min, int32_t max, const char16_t* name);
  // TCoreError::NoOpenFile without a file; TCoreError::InvalidRange ("nil") for a range not assigned,
  // TCoreError::InvalidRowIndex and TCoreError::InvalidColumnIndex for rows and columns
  // outside the sheet.
  void CheckCellRanges(const std::vector<TXlsCellRange>& ranges) const;
  TConditionalFormatContext ConditionalFormatContext() const;
  // TXlsAdapterError::InvalidSheetNumber outside 1..sheet count.
  TSheet& CheckSheet(int32_t sheet) const;
  TWorkbookStyles& Styles() const { return CheckOpen().Globals->Styles; }
  std::u16string CellString(const TSheet& sheet, const TCellValue& value, int32_t cellXF) const;
  TWindow& ActiveWindow() const;
  // Gives xf a format equal to its own with the number format (added when new).
  void SetNumberFormatOfXF(int32_t& xf, const std::u16string& format);
  bool recalcPending_ = false;
  bool unknownFunctionsAsAddIns_ = false;
  TReferenceStyle formulaReferenceMode_ = TReferenceStyle::A1;
  bool omitRangeNameFormulas_ = false;
  int32_t fullCalcOnLoadMode_ = 0;
  bool checkCompatibilityOnSave_ = false;
  int32_t recalcVersion_ = 0;
  double lineSpacingFactor_ = 1.0;
  double textMeasureFactor_ = 1.0;
  int32_t renderIntOption_ = 0;
  double headingWidth_ = 0.0;
  double headingHeight_ = 0.0;
  void SetCellXF(TSheet& sheet, int32_t row0, int32_t col0, int32_t xf);
  // One cell of an apply: the cell's (row's, column's) format with the members applied, cached for
  // neighbours of the same source XF.
  struct TApplyCache {
    int32_t Source = -2;
    int32_t Result = -1;
    bool Changed = false;
  };
  void ApplyToCell(TSheet& sheet, int32_t row0, int32_t col0, const TWbFormat& format,
                   const TWbApplyFormat& apply, TApplyCache& cache);
  bool storeEmptyStrings_ = false;
  int32_t screenScaling_ = 100;
  int32_t fileFormatWhenOpened_ = 1;
  int32_t recalcMode_ = 0;
  mutable TCachedFontWidth cachedFontWidth_;
  TSheet& Active() const { return CheckOpen().Sheet(activeSheet_); }
  double colWidthFactor_ = 1.0;
  double rowHeightFactor_ = 1.0;
  // Shared with the data-sharing copies of this object (CloneSharingData).
  std::shared_ptr<TWorkbook> workbook_;
  // The workbook being read, answered for while OnRowsRead is told (workbook_ is empty then).
  TWorkbook* loading_ = nullptr;
  // Tells OnRowsRead about a sheet of the workbook being read.
  void TellRowsRead(TWorkbook& book, int32_t sheet, int32_t rows, int32_t expectedRows);
  int32_t activeSheet_ = 0;  // 0-based
  int32_t activeWindow_ = 1;
  std::u16string activeFileName_;
  bool useRIdRelationshipIds_ = false;
  bool xlsxWriterOption_ = false;
  bool strictXml_ = false;
  // Set on a copy that shares another object's workbook: it selects its own active sheet and leaves
  // the workbook's selected tab alone.
  bool sharesData_ = false;
  // The active sheet (0-based) to the sheet count after sheets came or went.
  void ClampActiveSheet();
  // Fills the active sheet with a copy of a sheet of another file: its own defined names, the sheet's
  // own parts, and its cells through the range copy, their formulas said again in this workbook's terms
  // (references to the source sheet naming the copy).
  void CopySheetContentFrom(const TXlsFile& source, int32_t sourceSheet);
  const char* formatName_ = "";
  std::u16string fileName_;  // for the messages of the xlsx reader

  // The older formats (Excel 2-4, Excel 5/95): their cell notes become the sheets' notes.
  void AddOldNotes(const std::vector<TOldNote>& notes);

  // ---- Defined names: edits and the formula engine's services, the calculation state, user-defined
  // functions, linked files and the calculation entry points (xls_file_names.cpp). Names are 1-based
  // here; the name list counts from 0.
 public:
  // The first name of that text (any scope) whose range lies on the sheet (any range for sheet <= 0);
  // an empty value when none.
  TXlsNamedRange GetNamedRangeByName(const std::u16string& name, int32_t sheet) const;
  // The name of that text and scope (0 the workbook), filtered by range sheet when rangeSheet > 0.
  TXlsNamedRange GetNamedRangeOnSheet(const std::u16string& name, int32_t rangeSheet,
                                      int32_t scopeSheet) const;
  // Adds the name, or replaces the one of the same text and scope in its place; its 1-based index.
  // TXlsAdapterError::InvalidNamedRangeName for a text that is no valid name.
  int32_t AddNamedRange(const TXlsNamedRange& range);
  // TXlsAdapterError::PropertyIndexOutOfRange outside the list, TXlsAdapterError::InvalidNamedRangeName,
  // TXlsAdapterError::NameAlreadyExists when another index holds the text and scope.
  void SetNamedRange(int32_t index, const TXlsNamedRange& range);
  // A name some formula uses stays, with an empty formula.
  void DeleteNamedRange(int32_t index);
  // Element i: whether some formula of the workbook (cells or names) uses name i + 1.
  std::vector<bool> GetUsedNamedRanges() const;
  // The name's parsed formula (owned by the name list); nullptr and notFound outside the names.
  const TParsedTokenList* GetNameTokens(int32_t index, std::u16string& text, bool& isFunction,
                                        bool& notFound) const;
  // For an EXTERNSHEET entry of this workbook GetNameTokens; otherwise nullptr with the external
  // name's text, its book's file name, its sheet word and whether the book holds add-in functions.
  // TXlsAdapterError::PropertyIndexOutOfRange naming "Sheet Reference" past the EXTERNSHEET table.
  const TParsedTokenList* GetExternNameTokens(int32_t externSheet, int32_t nameIndex,
                                              std::u16string& fileName, std::u16string& text, int32_t& number,
                                              bool& flag, bool& notFound) const;
  TNameRecordList& GetNameListIntf() const;
  // The #N/A error value for a missing name or one without formula; any other name needs the
  // calculation: ECalculationNotAvailable.
  TFormulaValue EvaluateName(int32_t nameIndex, int32_t sheet, TCalcState* context);
  // The 0-based index of the name of that text and scope (0 the workbook); a missing one is added with
  // the option bits and the placeholder formula " ". An existing name keeps its formula.
  int32_t LookupNameIndex(const std::u16string& name, int32_t scopeSheet, int32_t optionFlags);

  // The calculation-state stack. PopCalcState on an empty stack: EArgumentOutOfRangeException
  // "Index out of bounds"; GetCalcState answers the empty pair.
  void PushCalcState(TCalcState* state, uint8_t flags) { calcStates_.Push({state, flags}); }
  void PopCalcState() { calcStates_.Pop(); }
  TCalcStateAndStack GetCalcState() const { return calcStates_.Top(); }
  int32_t GetCalcStateCount() const { return calcStates_.Count(); }
  void SetRecalculating(bool value) { recalculating_ = value; }
  // The cell stores keep only the results the file cached, which no calculation here replaces: they are
  // kept. The conditional formats read the cells afresh.
  void ClearCalculatedValues();

  // Linked files: the SUPBOOK entries but the workbook's own, 1-based. TCoreError::ParameterEmptyList
  // without linked files, TCoreError::ParameterOutOfRange naming "Index" outside them; an empty text for
  // the add-in functions' entry.
  std::u16string GetLinkedFileName(int32_t index) const;
  // Makes linked file index (numbered and checked as above) name another file: the formulas and names
  // that refer to it then refer to that file. The add-in functions' entry names no file and stays.
  void SetLinkedFileName(int32_t index, const std::u16string& fileName);
  // The workspace's file for a name (full name, then bare file name, then the workspace's event); none
  // without a workspace. Nothing here opens a file.
  TXlsFile* GetLinkedWorkbook(const std::u16string& fileName);
  TWorkspace* GetWorkspace() const { return workspace_; }
  void SetWorkspace(TWorkspace* workspace) { workspace_ = workspace; }

  // User-defined functions: scope 0 the process-wide list (under its lock), 1 this file's own. Finding
  // looks in the built-in add-ins, then this file's functions, then the global ones.
  // A second function under a name present: EDuplicateKeyException.
  void AddUserDefinedFunction(TUserDefinedFunctionScope scope, TUserDefinedFunctionLocation location,
                              std::unique_ptr<TUserDefinedFunction> function);
  TUdfContainerRef FindUserDefinedFunction(const std::u16string& internalName) const;
  TUdfContainerRef FindUserDefinedFunctionByName(const std::u16string& name) const;
  void ClearUserDefinedFunctions(TUserDefinedFunctionScope scope);
  // False for a function not there and for scopes other than 0 and 1.
  bool RemoveUserDefinedFunction(int32_t scope, const std::u16string& internalName);
  bool GetUserDefinedFunctionLocation(const std::u16string& internalName,
                                      TUserDefinedFunctionLocation& location) const;
  // #NAME? (error 29) for a function not registered.
  TFormulaValue CallUserDefinedFunction(const std::u16string& internalName,
                                        const std::vector<TFormulaValue>& arguments,
                                        const TUdfEventArgs& context);

  // External references (0-based EXTERNSHEET and EXTERNNAME positions).
  void ResolveExternName(const std::u16string& name, int32_t& externSheet, int32_t& nameIndex);
  int32_t FindOrAddExternName(int32_t externSheet, const std::u16string& name);
  int32_t AddLocalSheetReference(int32_t sheet);
  // An empty file name: the local sheets by name (the last defaulting to the first).
  int32_t GetExternSheetIndexByNames(const std::u16string& fileName, const std::u16string& firstSheet,
                                     const std::u16string& lastSheet);

  // The formulas a checking recalculation cannot calculate.
  void AddUnsupportedFormula(TUnsupportedFormulaErrorType kind, const std::u16string& functionName);
  bool GetRecordsUnsupportedFormulas() const { return unsupportedFormulas_ != nullptr; }
  // With attachList the list is attached; the trace always is.
  void SetUnsupportedFormulaList(TUnsupportedFormulaList* list, TCellTraceStack* trace, bool attachList);
  void SetUnsupportedFormulaCell(const TCellAddress& cell);
  TCellTraceStack* GetUnsupportedFormulaTrace() const { return unsupportedTrace_; }
  int32_t GetRecalcTraceDepth() const { return recalcTraceDepth_; }
  void SetRecalcTraceDepth(int32_t depth) { recalcTraceDepth_ = depth < 1 ? 1 : depth; }

  // Numbers of the active sheet's ranges (1-based), formula results included: the number values and
  // their sum; with duplicates every cell whose value occurs more than once in the ranges.
  void SumRangeNumbers(const std::vector<TXlsCellRange>& ranges, std::vector<double>* numbers,
                       std::vector<TCellAddress>* duplicates, double& sum) const;
  // All four 0 without numbers.
  void GetRangeNumberStats(const std::vector<TXlsCellRange>& ranges, double& minimum, double& maximum,
                           int64_t& count, double& sum) const;

  // What-if data tables of the active sheet (1-based).
  std::vector<TCellAddress> GetWhatIfTables() const;
  // A null range when the cell holds no data table.
  TXlsCellRange GetWhatIfTable(int32_t sheet, int32_t row, int32_t col, TCellAddress& rowInput,
                               TCellAddress& colInput) const;
  void SetWhatIfTable(const TXlsCellRange& range, const TCellAddress& rowInput, const TCellAddress& colInput);

  // The calculation entry points. Each does its checks (TCoreError::NoOpenFile without an active
  // sheet, sheet, row and column numbers) and its state changes, and then, where a calculation is
  // needed, raises ECalculationNotAvailable: the program has no calculation engine. The recalculation
  // lock is released and "recalculating now" cleared on every path.
  void Recalc(bool forced = true);
  void RecalcInternal(bool forced, TUnsupportedFormulaList* list, TCellTraceStack* trace);
  std::unique_ptr<TUnsupportedFormulaList> RecalcAndVerify();
  // A cell without formula gives an empty value; a formula that needs no calculation its cached result.
  TCellValue RecalcCell(int32_t sheet, int32_t row, int32_t col, bool forced);
  void BeginRecalcCells();
  void EndRecalcCells() { partialRecalc_ = false; }
  bool GetPartialRecalc() const { return partialRecalc_; }
  TFormulaValue EvaluateFormula(const std::u16string& text, bool forced);
  std::vector<TFormulaValue> EvaluateFormulaList(int32_t sheet, int32_t row, int32_t col,
                                                 const std::u16string& text);
  std::u16string EvaluateFormulaToText(int32_t sheet, int32_t row, int32_t col, const std::u16string& text);
  TCellValue EvaluateFormulaText(int32_t sheet, int32_t row, int32_t col, const std::u16string& text);
  // Every formula of the active sheet becomes its cached result (keeping the cell's XF); with only3D
  // only formulas holding an external name or a 3-D reference.
  void ConvertFormulasToValues(bool only3D, bool recalcFirst);
  // Deletes, last first, every name whose formula points into another file.
  void DeleteExternalNames(bool recalcFirst);
  // True when recalculation mode 1 or 3 asks for it, or mode 0 with a recalculation pending.
  bool RecalcNeeded() const;

  // ---- Formulas as public tokens (sheets, rows and columns 1-based, checked as for cell values).
  // The tokens of the cell's formula (an array formula's own tokens, flagged with its span); nil for a
  // cell without a formula. A row past the sheet's cell store is TXlsAdapterError::InvalidRow.
  ITokenList GetCellFormulaTokens(int32_t sheet, int32_t row, int32_t col) const;
  // The tokens of a formula text read on the sheet; an array formula or a what-if table is
  // TXlsAdapterError::ArrayFormulasNotSupported.
  ITokenList ConvertFormulaToTokens(int32_t sheet, const std::u16string& formula);
  // Sets the cell's formula from tokens with no cached result (an array formula over its span; nothing
  // when the span does not fit the sheet) and marks a recalculation pending.
  void SetCellFormulaTokens(int32_t sheet, int32_t row, int32_t col, const ITokenList& tokens);
  // The formula text of the tokens at a cell of the active sheet.
  std::u16string ConvertTokensToFormulaText(int32_t row, int32_t col, const ITokenList& tokens) const;
  // The picture bytes of the blip record at position in the bytes, as stored (no file header added);
  // a record that does not fit the bytes is a range error.
  // The workbook's measured width of its default font, kept for size conversions (a cache: setting it
  // changes nothing the file holds).
  TCachedFontWidth GetCachedFontWidth() const { return cachedFontWidth_; }
  void SetCachedFontWidth(const TCachedFontWidth& cache) const { cachedFontWidth_ = cache; }
  static void CopyBlipToStream(const std::vector<uint8_t>& blip, int64_t position, TStream& stream,
                               TXlsImgType kind);

 private:
  [[noreturn]] void RecalcAllSheets(TUnsupportedFormulaList* list, TCellTraceStack* trace);
  // After an open: the file's full-calculation-on-load flag is stored as pending; nothing is calculated.
  void ApplyOpenCalcSettings();
  TCalcStateStack calcStates_;
  TCustomFormulaList localFunctions_;
  TUnsupportedFormulaList* unsupportedFormulas_ = nullptr;
  TCellTraceStack* unsupportedTrace_ = nullptr;
  std::unique_ptr<std::mutex> recalcLock_ = std::make_unique<std::mutex>();
  bool recalculating_ = false;
  bool partialRecalc_ = false;
  TWorkspace* workspace_ = nullptr;
  int32_t recalcTraceDepth_ = 64;

  // Comments of the active sheet. Rows and columns are 1-based (TCoreError::InvalidRowIndex,
  // TCoreError::InvalidColumnIndex outside the sheet); index is the 1-based position of a comment in
  // its row by column ("CommentIndex": TCoreError::ParameterEmptyList for a row without comments,
  // TCoreError::ParameterOutOfRange past the last).
 public:
  // The number of rows the comment list holds (the last row that held a comment).
  int32_t GetCommentRowCount() const;
  int32_t GetCommentCountInRow(int32_t row) const;
  TRichString GetCommentText(int32_t row, int32_t index) const;
  int32_t GetCommentCol(int32_t row, int32_t index) const;
  std::u16string GetCommentAuthor(int32_t row, int32_t index) const;
  // Empty for a cell without comment.
  TRichString GetCommentTextAt(int32_t row, int32_t col) const;
  // With removeWhenEmpty and an empty text the comment goes; with properties it is made anew with that
  // box and no author; else only its text changes.
  void SetCommentTextByIndex(int32_t row, int32_t index, const TRichString& text,
                             const ICommentProperties& properties, bool removeWhenEmpty);
  // SetCommentAt without keeping the text.
  void SetComment(int32_t row, int32_t col, const TRichString& text, const std::u16string& author,
                  const ICommentProperties& properties = nullptr, bool removeWhenEmpty = false);
  // The box of the comment (anchor 1-based), a new object; nil when the comment has no box.
  ICommentProperties GetCommentProperties(int32_t row, int32_t index) const;
  ICommentProperties GetCommentPropertiesAt(int32_t row, int32_t col) const;
  // The comment made anew with its own text and the box; a comment without text goes.
  void SetCommentPropertiesByIndex(int32_t row, int32_t index, const ICommentProperties& properties);
  // The cell's comment (an empty one when it has none) gets the box, its text kept.
  void SetCommentProperties(int32_t row, int32_t col, const ICommentProperties& properties);
  // The anchor of a comment box that holds the text, for the active sheet. The box keeps the top-left
  // corner of `start` (1-based cells); the text, measured in the workbook's default font, takes
  // `growth` times its own area in a box `aspectRatio` times as wide as high, or `fixedWidth` pixels
  // wide when that is above 0. Unless `shrink`, the box is never smaller than `start`'s.
  TClientAnchor CalcCommentAnchor(const TRichString& text, double aspectRatio, double growth,
                                  double fixedWidth, bool shrink, const TClientAnchor& start) const;

  // Outlines of the active sheet: levels 0..7 ("OutlineLevel": TCoreError::ParameterOutOfRange). A
  // node is the summary row (column) of a group: with summaries below (right) a row from 3 on whose
  // level is lower than the row before; with summaries above (left) a row from 2 on whose level is
  // lower than the row after.
  void SetRowOutlineLevel(int32_t firstRow, int32_t lastRow, int32_t level);
  void SetColOutlineLevel(int32_t firstCol, int32_t lastCol, int32_t level);
  // Shows the rows (columns) of the range as collapsed to the level (clamped to 1..8): levels from it
  // on hidden, shallower ones shown, nodes one level up flagged collapsed. Mode 1 also flags the hidden
  // nodes collapsed, mode 2 clears their flag; level-0 rows stay as they are.
  void CollapseOutlineRows(int32_t level, int32_t mode, int32_t firstRow, int32_t lastRow);
  void CollapseOutlineCols(int32_t level, int32_t mode, int32_t firstCol, int32_t lastCol);
  bool IsOutlineNodeRow(int32_t row) const;
  bool IsOutlineNodeCol(int32_t col) const;
  // A node every detail row (column) of whose group is hidden.
  bool IsOutlineRowCollapsed(int32_t row) const;
  bool IsOutlineColCollapsed(int32_t col) const;
  // Collapses or expands the group of a node; expanding leaves nested groups with a collapsed summary
  // hidden. Nothing for a row that is no node.
  void CollapseOutlineNodeRow(int32_t row, bool collapse);
  void CollapseOutlineNodeCol(int32_t col, bool collapse);
  // The caption of a subtotal function (number modulo 100): "Average", "Count", ... "Total".
  static std::u16string GetSubtotalFunctionName(int32_t function);

  // Pictures and drawing objects of the active sheet, through the drawing its reader made (none while
  // the drawing is held only as records). Image indexes are 1-based positions in the picture list (every
  // shape with a picture, depth first in drawing order; "ImageIndex"), object indexes 1-based among the
  // top-level objects ("ObjectIndex"). An object path "\N\a\b" selects top-level object N and then the
  // members a, b of its groups (0 the group itself), "@name" the one shape of that name, "|id" the shape
  // with that id; a path that selects nothing is TXlsAdapterError::ObjectPathNotFound. Anchors are
  // 1-based here and 0-based in the drawing; what is handed in is converted on a copy.
  int32_t GetObjectCount() const override;
  // Writes the picture's bytes and sets its type code (0 EMF, 1 WMF, 2 JPEG, 3 PNG, 4 BMP, 6 TIFF,
  // 7 GIF, 8 SVG, 9 none); a shape without the picture leaves both as they were. byObject selects by
  // object index and path, allBlips by position among the shapes with any picture (fill pictures too).
  // A picture linked to cells gives its stored bytes (there is no renderer to draw the cells).
  void GetImageData(int32_t imageIndex, const std::u16string& objectPath, int32_t& imageType,
                    std::vector<uint8_t>& bytes, bool byObject = false, bool fillPicture = false,
                    bool allBlips = false, bool preferSvg = false) const;
  // The pictures shape properties name (GetObjectProperties(...)->GetFillPicture, the option list's
  // GetPictureBytes): picture N among the active sheet's shapes with any picture, as the options number
  // them, its fill picture or its own; and the picture of an escher picture record kept in an option.
  void GetImageData(int32_t imageIndex, const std::u16string& objectPath, TStream& stream, bool fillPicture,
                    bool preferSvg) override;
  void WriteEscherBlip(const TBytes& blip, TXlsImgType type, TStream& stream) override;
  // The picture of a cell range: false for a range that is not valid; else the placeholder beyond the
  // nesting limit, or the cells drawn by the renderer (which the program does not have: an error).
  bool GetLinkedRangeImage(int32_t& imageType, std::vector<uint8_t>* bytes, const TXlsCellRange& range);
  IImageProperties GetImageProperties(int32_t imageIndex, bool byObject = false,
                                      const std::u16string& objectPath = u"") const override;
  void SetImageProperties(int32_t imageIndex, const IImageProperties& properties, bool byObject = false,
                          const std::u16string& objectPath = u"");
  std::u16string GetImageName(int32_t imageIndex, bool byObject = false,
                              const std::u16string& objectPath = u"") const;
  bool ImageHasSvg(int32_t imageIndex, const std::u16string& objectPath = u"",
                   bool byObject = false) const override;
  void AddImage(const std::vector<uint8_t>& bytes, int32_t imageType, const IImageProperties& properties);
  void DeleteImage(int32_t imageIndex, bool byObject = false, const std::u16string& objectPath = u"");
  // The picture becomes a 1 x 1 white bitmap (type 4); the shape stays.
  void ClearImage(int32_t imageIndex, bool byObject = false, const std::u16string& objectPath = u"");
  int32_t ObjectIndexOfImage(int32_t imageIndex) const;
  int32_t ImageIndexOfObject(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  std::u16string ObjectPathOfImage(int32_t imageIndex) const override;
  int32_t ImageIndexOfObjectPath(int32_t objectIndex, const std::u16string& objectPath) const;
  std::u16string GetObjectName(int32_t objectIndex) const;
  int64_t GetObjectShapeId(int32_t objectIndex) const;
  // "@name" when exactly one shape bears the name, else empty.
  std::u16string ObjectPathFromName(const std::u16string& name) const;
  // -1 when no top-level object has the id.
  int32_t FindObjectByShapeId(int64_t shapeId) const;
  TClientAnchor GetObjectAnchor(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  void SetObjectAnchor(int32_t objectIndex, const std::u16string& objectPath, const TClientAnchor& anchor);
  void SetObjectName(int32_t objectIndex, const std::u16string& objectPath, const std::u16string& name);
  void SetObjectText(int32_t objectIndex, const std::u16string& objectPath,
                     const std::u16string& text) override;
  void SetObjectRichText(int32_t objectIndex, const std::u16string& objectPath,
                         const TRichString& text) override;
  void DeleteObject(int32_t objectIndex, const std::u16string& objectPath = u"") override;

  // ---- the rest of the drawing interface (xls_file_drawing.cpp)
  // A PNG with its SVG form: the bitmap is shown where SVG is not.
  void AddImageWithSvg(const std::vector<uint8_t>& bytes, const IImageProperties& properties,
                       const std::vector<uint8_t>& svg);
  // Empty bytes take the sheet's background picture away; other bytes become it, of the type their
  // header says.
  void SetBackgroundImage(const std::vector<uint8_t>& bytes);
  // The background picture's bytes and type; none: empty bytes of type 9.
  std::vector<uint8_t> GetBackgroundImage(int32_t& imageType) const;
  // The shape properties of the object and its members, every anchor 1-based; with readOptions the
  // shape options, geometry and connections too. By shape id: nil when no shape has it.
  std::shared_ptr<TShapeProperties> GetObjectProperties(int32_t objectIndex, const std::u16string& objectPath,
                                                        bool readOptions) const;
  std::shared_ptr<TShapeProperties> GetObjectPropertiesByShapeId(int64_t shapeId, bool readOptions) const;
  void SetObjectDrawingText(int32_t objectIndex, const std::u16string& objectPath,
                            const TDrawingRichString& text);
  // Shape options one by one: a string (nil removes the option), a number, a 16.16 fixed-point number
  // (an integer part beyond 32 bits is the range error), a boolean option (set in its group with its
  // use bit), one bit of a boolean group, a hyperlink (empty removes it; 898, the shape's hyperlink,
  // is kept with the shape too).
  void SetObjectStringOption(int32_t objectIndex, const std::u16string& objectPath, int32_t option,
                             const std::u16string* text);
  void SetObjectIntOption(int32_t objectIndex, const std::u16string& objectPath, int32_t option,
                          int32_t value);
  void SetObjectFixedOption(int32_t objectIndex, const std::u16string& objectPath, int32_t option,
                            double value);
  void SetObjectBoolOption(int32_t objectIndex, const std::u16string& objectPath, int32_t option, bool value);
  void SetObjectBoolOptionBit(int32_t objectIndex, const std::u16string& objectPath, int32_t group,
                              int32_t bit, bool value);
  void SetObjectHyperlinkOption(int32_t objectIndex, const std::u16string& objectPath, int32_t option,
                                const TDrawingHyperlink& link);
  static int32_t FixedOptionValue(double value);
  // Worksheets and chart sheets only: the object rebuilt from the shape properties (the anchor too
  // with changeAnchor), or a new object made of them (its object index; -1 on other sheets). Nil
  // properties, or properties without shape options, are TCoreError::ParameterNull.
  void SetObjectProperties(int32_t objectIndex, const std::u16string& objectPath,
                           const std::shared_ptr<TShapeProperties>& properties, bool changeAnchor);
  int32_t AddAutoShape(const std::shared_ptr<TShapeProperties>& properties);
  // The formula a text box (or a picture's picture formula) is linked to, without "="; setting one
  // parses it on the active sheet, makes a text box when missing and shows the linked text.
  std::u16string GetObjectTextFormula(int32_t objectIndex, const std::u16string& objectPath) const;
  void SetObjectTextFormula(int32_t objectIndex, const std::u16string& objectPath,
                            const std::u16string& formula);
  // The drawing order: first, last, one later, one earlier (the path is not used).
  void SendObjectToBack(int32_t objectIndex, const std::u16string& objectPath = u"");
  void BringObjectToFront(int32_t objectIndex, const std::u16string& objectPath = u"");
  void BringObjectForward(int32_t objectIndex, const std::u16string& objectPath = u"");
  void SendObjectBackward(int32_t objectIndex, const std::u16string& objectPath = u"");
  // The header and footer pictures of the source's sheet (0-based) at the same places of the active
  // sheet.
  void CopyHeaderFooterImages(const TXlsFile& source, int32_t sourceSheet);
  // Rendering hand-overs: the missing renderer is an error.
  void GetCellsRenderSize(int32_t row1, int32_t col1, int32_t row2, int32_t col2, bool flag) const;
  std::u16string ExportObjectToSvgText(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  // Rendering hand-overs: the arguments are checked, then the missing renderer is an error.
  void RenderCells(int32_t row1, int32_t col1, int32_t row2, int32_t col2,
                   double resolution = GetLinkedImageResolution()) const;
  void RenderObject(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  void ExportObjectToSvg(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  // How many renderings of pictures linked to cells are under way.
  int32_t PictureNesting = 0;
  // The depth beyond which pictures linked to cells show the placeholder.
  static inline int32_t MaxLinkedImageNesting = 16;
  // The resolution, in dots per inch, at which the cells of a picture linked to them are drawn.
  static inline double LinkedImageResolution = 96.0;
  static double GetLinkedImageResolution() { return LinkedImageResolution; }

 private:
  // The drawing of the active sheet; TXlsAdapterError::ErrorLoadingEscherRecord without one.
  ISheetDrawing& Drawing() const;
  // The shape an image-or-object argument selects, after the index check.
  IDrawingShape& ImageShape(int32_t imageIndex, bool byObject, const std::u16string& objectPath,
                            bool allBlips = false) const;
  // The shape an object index and path select; checkIndex false skips the index check.
  IDrawingShape& ObjectShape(int32_t objectIndex, const std::u16string& objectPath,
                             bool pathAware = true) const;
  void CollapseOutline(bool rows, int32_t level, int32_t mode, int32_t first, int32_t last);
  bool IsOutlineNode(bool rows, int32_t position) const;
  bool IsOutlineCollapsed(bool rows, int32_t position) const;
  void CollapseOutlineNode(bool rows, int32_t position, bool collapse);
  // The worker of SetComment and SetCommentProperties: removes, keeps the text of, re-boxes or adds the
  // cell's comment; a new comment without properties gets the standard box beside the cell.
  void SetCommentAt(int32_t row, int32_t col, TRichString text, const std::u16string& author,
                    const ICommentProperties& properties, bool removeWhenEmpty, bool keepText);
  // The note at the 1-based row and position after the checks; its 0-based column through col0.
  TNoteRecord& CommentAt(int32_t row, int32_t index, int32_t& col0) const;
  // Adds a note at the 0-based cell with the box (0-based anchor) in the sheet's drawing.
  void AddComment(int32_t row0, int32_t col0, const TRichString& text, const std::u16string& author,
                  const TCommentProperties& box);

 public:
  // ---- Data validations, protection access and hyperlinks (xls_file_validations.cpp,
  // xls_file_links.cpp). Rows, columns and indexes are 1-based; every operation needs an open file
  // (TCoreError::NoOpenFile).
  int32_t GetDataValidationCount() const;
  void ClearDataValidations();
  // Takes the range out of every validation (validations left without cells go).
  void ClearDataValidation(const TXlsCellRange& range);
  // The rule given to the range: an existing validation with an equal rule takes the range, else a new
  // one does. TXlsAdapterError::ValidationFirstFormulaTooLong, ValidationSecondFormulaTooLong,
  // ValidationFirstFormulaNull or ValidationSecondFormulaNull for formulas too long or missing; the
  // parser's error for a formula
  // it rejects.
  void AddDataValidation(const TXlsCellRange& range, const TDataValidationInfo& info);
  // The rule of the first validation holding the cell and in range the validation's range holding it;
  // an empty info and a null range when none does.
  TDataValidationInfo GetDataValidation(int32_t row, int32_t col, TXlsCellRange& range) const;
  // TCoreError::ParameterOutOfRange naming "DataValidationIndex" (ParameterEmptyList without any).
  TDataValidationInfo GetDataValidationInfo(int32_t index) const;
  std::vector<TXlsCellRange> GetDataValidationRanges(int32_t index) const;
  // The value checked in the cell against the first validation holding it: that validation's index
  // when it fails, else -1. The cell gets its old value back, unless keepWhenValid and it passed.
  int32_t CheckDataValidationValue(int32_t row, int32_t col, const TCellValue& value, bool keepWhenValid);
  // The cells whose values fail the validation(s), range by range, row by row; maxCount > 0 stops the
  // walk once that many are found.
  std::vector<TCellAddress> GetInvalidCellsOfValidation(int32_t index, int32_t maxCount) const;
  std::vector<TCellAddress> GetInvalidCellsOnSheet(int32_t sheet, int32_t maxCount) const;
  std::vector<TCellAddress> GetInvalidCellsInWorkbook(int32_t maxCount) const;
  // What evaluates the formulas of the checks (nil: constants only).
  void SetDataValidationEvaluator(std::shared_ptr<IDataValidationEvaluator> evaluator) {
    validationEvaluator_ = std::move(evaluator);
  }

  // Protection as stored. Passwords become 16-bit verifiers (0 for an empty one; more than 15
  // characters is TXlsAdapterError::PasswordTooLong).
  bool GetHasWriteProtection() const;
  void SetReadOnlyRecommended(bool value);
  TWorkbookProtectionOptions GetWorkbookProtectionOptions() const;
  void SetWorkbookProtectionOptions(const TWorkbookProtectionOptions& options);
  TSharedWorkbookProtectionOptions GetSharedWorkbookProtectionOptions() const;
  void SetSharedWorkbookProtectionOptions(const TSharedWorkbookProtectionOptions& options);
  bool GetHasSheetPassword() const;
  TSheetProtectionOptions GetSheetProtectionOptions() const;
  void SetSheetProtectionOptions(const TSheetProtectionOptions& options);
  std::u16string GetWriteAccessUserName() const;
  // Cut to 31 characters; nothing without a WRITEACCESS record.
  void SetWriteAccessUserName(const std::u16string& name);
  // An empty password removes FILESHARING and WRITEPROT.
  void SetModifyPassword(const std::u16string& password, bool readOnlyRecommended,
                         const std::u16string& reservingUser);
  void SetWorkbookPassword(const std::u16string& password, const TWorkbookProtectionOptions& options);
  void SetSharedWorkbookPassword(const std::u16string& password,
                                 const TSharedWorkbookProtectionOptions& options);
  void SetSheetPassword(const std::u16string& password, const TSheetProtectionOptions& options);
  int32_t GetProtectedRangeCount() const;
  // TCoreError::ParameterOutOfRange naming "Index" (ParameterEmptyList without any); cells 1-based.
  TProtectedRange GetProtectedRange(int32_t index) const;
  void AddProtectedRange(const TProtectedRange& range);
  void DeleteProtectedRange(int32_t index);
  void ClearProtectedRanges();

  // Hyperlinks of the active sheet; the link handed out carries the workbook's hyperlink base.
  // Indexes are checked with the name "HyperLinkIndex". A range given is widened to the merged ranges at
  // its corners.
  int32_t GetHyperLinkCount() const;
  THyperLink GetHyperLink(int32_t index) const;
  void SetHyperLink(int32_t index, const THyperLink& link);
  TXlsCellRange GetHyperLinkCellRange(int32_t index) const;
  void SetHyperLinkCellRange(int32_t index, const TXlsCellRange& range);
  void AddHyperLink(const TXlsCellRange& range, const THyperLink& link);
  void DeleteHyperLink(int32_t index);
  // The action once for each hyperlink inside the range (containedOnly) or sharing a cell with it.
  void LoopHyperLinks(const TXlsCellRange& range, bool containedOnly,
                      const std::function<void(const THyperLink&, const TXlsCellRange&)>& action) const;
  // The workbook's hyperlink base: the standard document property 65555.
  std::u16string GetHyperLinkBase() const;

  // Document properties of the property sets of the kept compound file (read on first use): ids below
  // 65535 from the summary set, the others (id - 65535) from the document summary set; several values
  // joined with ";". Empty without a kept compound file (after an xlsx, text, Pocket Excel or older-format
  // open) or for a property the file lacks.
  std::u16string GetDocumentProperty(int32_t id) const;
  // The standard property of the id from the core and extended properties when they exist (the
  // hyperlink base without extended properties from the custom property "_PID_LINKBASE"); otherwise
  // GetDocumentProperty.
  std::u16string GetStandardDocumentProperty(int32_t id) const;
  // The ids with a non-empty value; with onlyStandard, the standard ids only.
  std::vector<int32_t> GetDocumentPropertyIds(bool onlyStandard) const;
  // Stores the text in the core or extended field of the id (building both from the property sets when
  // absent); ids 8, 12, 13 and 18 mark their value as set. Other ids are ignored.
  void SetStandardDocumentProperty(int32_t id, const std::u16string& text);
  // The custom property of the name (ignoring case), the empty record of kind Other when none; the
  // custom properties of a compound file are read from its user-defined section on first use.
  TDocumentCustomProperty GetCustomDocumentProperty(const std::u16string& name) const;
  std::vector<std::u16string> GetCustomDocumentPropertyNames() const;
  // Stores or replaces the property of the record's name (an empty value removes it). A property id
  // below 2 takes the id the name already has, else the next free one.
  void SetCustomDocumentProperty(const TDocumentCustomProperty& property);
  // Frees every property object and both property sets, and drops the summary set from the kept
  // compound file.
  void ClearDocumentProperties();
  // Whether a save keeps the stored creation and last-save times (set by SetStandardDocumentProperty
  // with ids 12 and 13 too).
  bool GetPreserveCreationDate() const;
  void SetPreserveCreationDate(bool value);
  bool GetPreserveModifiedDate() const;
  void SetPreserveModifiedDate(bool value);

  // The VBA project: the kept bytes of an xlsm package; else the storage "_VBA_PROJECT_CUR" of the kept
  // compound file as a compound file of its own (empty when there is none). Stored only, never run.
  TBytes GetVbaProjectData() const;
  bool HasVbaProjectData() const;
  // Keeps the bytes and sets the workbook's has-macros flag; nullopt changes nothing.
  void SetVbaProjectData(const std::optional<TBytes>& bytes);
  // Clears the has-macros flag, the VBA bytes and the VBA storage of the kept compound file.
  void RemoveMacros();
  bool HasMacros() const;
  // The "User Names" stream of a shared workbook in the kept compound file.
  void RemoveUserNames();
  bool HasUserNames() const;
  // The task panes of web extensions an xlsx package holds, kept as read (never run).
  bool HasWebExtensionTaskPanes() const;
  void RemoveWebExtensionTaskPanes();
  // Custom XML parts of the workbook; indexes 1-based, checked with the name "Position".
  void AddCustomXmlPart(const TCustomXmlPart& part);
  void RemoveCustomXmlPart(int32_t index);
  TCustomXmlPart GetCustomXmlPart(int32_t index) const;
  // The workbook's XML maps (the object the workbook keeps, not a copy); SetXmlMap copies the given
  // maps into it (nil empties it).
  std::shared_ptr<IXmlMap> GetXmlMap() const;
  void SetXmlMap(const IXmlMap* map);
  // The compound file kept from a BIFF8 open, with its workbook stream emptied (empty when none).
  const TBytes& GetKeptCompoundFile() const;

 private:
  // Keeps the compound file of the workbook stream being opened, that stream emptied (a file that
  // cannot be copied is left out with an error-trace entry).
  void KeepCompoundFile(const uint8_t* data, size_t size);
  // The bytes of a file being opened: a vector given by the caller or a file read into pages.
  struct TOpenInput;
  void OpenInput(TOpenInput& input, TFileFormats format, const TTextOpenOptions& text);
  // Rewrites the kept compound file without the named entries; the property sets are read again.
  void RewriteKeptCompoundFile(const std::vector<std::u16string>& namesToDelete);
  std::shared_ptr<TOle2Properties> PropertySet(bool documentSummary) const;
  // The file's property container, made when missing.
  TFileProps& DocumentProps();
  struct TKeptCompoundFile {
    TBytes Bytes;
    std::shared_ptr<TOle2Properties> Summary;
    std::shared_ptr<TOle2Properties> DocumentSummary;
    bool SummaryRead = false;
    bool DocumentSummaryRead = false;
  };
  std::shared_ptr<TKeptCompoundFile> kept_;
  THLinkList& HLinks() const;
  TXlsCellRange WidenRangeToMerged(const TXlsCellRange& range0) const;
  // The active sheet's validations with the records of the file read.
  TDataValidationList& Validations(int32_t sheet) const;
  void ValidationContext(int32_t sheet, TDataValidationContext& context) const;
  void InvalidCells(int32_t sheet, int32_t index, int32_t maxCount, std::vector<TCellAddress>& out) const;
  std::shared_ptr<IDataValidationEvaluator> validationEvaluator_;

  // Tables and table styles (xls_file_tables.cpp).
 public:
  // The definition of the table of that name (ignoring case), or none.
  std::optional<TTableDefinition> GetTable(const std::u16string& name) const;
  // The 1-based sheet of the table; TCoreError::TableNotFound for an unknown name.
  int32_t GetTableSheet(const std::u16string& name) const;
  bool HasTable(const std::u16string& name) const;
  // The tables of the whole workbook.
  int32_t GetTableCount() const;
  // The tables of the active sheet, 1-based.
  int32_t GetSheetTableCount() const;
  TTableDefinition GetTableAt(int32_t index) const;
  // The table covering a 1-based cell of a 1-based sheet: its name (empty when none) or definition.
  std::u16string GetTableNameAt(int32_t sheet, int32_t row, int32_t col) const;
  std::optional<TTableDefinition> GetTableAtCell(int32_t sheet, int32_t row, int32_t col) const;
  // A new table on the active sheet with the next table id; its name is made unique, a defined name
  // counting as taken. TXlsAdapterError::InvalidTableName for a name no table may have.
  void AddTable(const TTableDefinition& definition);
  // Changes the table of the definition's name (TCoreError::TableNotFound when none).
  void SetTable(const TTableDefinition& definition);
  // Renames the table and every structured reference to it in the formulas and names; the result
  // is the name the table finally has.
  std::u16string RenameTable(const std::u16string& oldName, const std::u16string& newName);
  void DeleteTable(const std::u16string& name);
  void ClearSheetTables();
  // The pivot tables of the active sheet.
  int32_t GetPivotTableCount() const;
  // The workbook's own table styles by name (ignoring case).
  bool HasTableStyle(const std::u16string& name) const;
  void RenameTableStyle(const std::u16string& oldName, const std::u16string& newName);
  void DeleteTableStyle(const std::u16string& name);
  // The workbook's own table style of that name (ignoring case) as a value, or nil.
  std::shared_ptr<ICustomTableStyle> GetTableStyle(const std::u16string& name) const;
  // The style at a 1-based position (TCoreError::ParameterOutOfRange outside 1..count,
  // ParameterEmptyList when there is none).
  std::shared_ptr<ICustomTableStyle> GetTableStyleAt(int32_t index) const;
  // Replaces the style of the same name in its place, or appends it (TCoreError::TableStyleNameEmpty,
  // NameTooLong for the name).
  void SetTableStyle(const ICustomTableStyle& style);
  void DeleteTableStyleAt(int32_t index);
  void ClearTableStyles();
  // The document properties of an xlsx package; nil for other files.
  const TFileProps* GetXlsxProperties() const;
  // Charts: GetChart checks the active sheet and the object (TCoreError::NoOpenFile,
  // ParameterOutOfRange, ParameterEmptyList) and hands the
  // chart and its cells (ChooseChart) over to a chart adapter; nil when the object holds no chart.
  std::shared_ptr<IExcelChart> GetChart(int32_t objectIndex, const std::u16string& objectPath) const;
  // The chart of the object (1-based; with an empty path on a chart sheet, the sheet's own chart) and
  // the cells it reads; none when the object holds no chart.
  std::optional<TChartChoice> ChooseChart(int32_t objectIndex, const std::u16string& objectPath) const;
  // A new DrawingML chart on the active worksheet (TCoreError::ChartOnlyInWorksheets on any other sheet,
  // TCoreError:: ParameterNull for a null anchor): its chart space takes the workbook's date system, the
  // style (100 and more: the extended style numbering) and the rounded-corners flag; its plot area one chart
  // group of the options' kind (none without options). Placed at the anchor (1-based) as the last object of
  // the sheet's drawing; the new object's chart is answered (TCoreError::InternalError when the object count
  // did not grow by one). A sheet whose drawing was read from an .xls file takes no DrawingML chart.
  std::shared_ptr<IExcelChart> AddChart(const TClientAnchor& anchor, const IChartOptions& options,
                                        int32_t chartStyle, bool roundedCorners);
  // The workbook's data connections read from its kept connections part (nil when it has none), and
  // the connections written back into that part (nil removes it).
  std::shared_ptr<IDataConnections> GetDataConnections() const;
  void SetDataConnections(const IDataConnections* connections);

  // ---- Editing: text import and export (xls_file_text.cpp), structural edits of ranges
  // (xls_file_edits.cpp), subtotals and panes (xls_file_subtotals.cpp). Rows and columns are 1-based.
 public:
  // A new workbook of sheetCount empty worksheets of the version's template, "Sheet1" ... "SheetN"
  // (TCoreError::ParameterOutOfRange naming "SheetCount" for a count outside 1..65531). Sheet 1 is
  // active. No end-of-reading event.
  void NewFile(int32_t sheetCount = 1, TExcelFileFormat version = TExcelFileFormat::v2003);
  // Opens delimited text (quote character '"') as a new one-sheet workbook; empty text gives an empty
  // sheet. The end-of-reading event follows.
  void OpenText(const std::vector<uint8_t>& bytes, const TTextOpenOptions& options);
  // Reads delimited text into the active sheet from (firstRow, firstCol): one cell per field, converted
  // (general kind) or stored as typed (text kind), or left out (skip kind, its column stays empty).
  // Quoted fields follow the double-quote rules of comma-separated files (delimiters, quotes doubled and
  // line ends inside them); characters after a closing quote are added to the quoted text. In virtual
  // mode the cells go to the cell-read event.
  void ImportText(ITextReader& reader, int32_t firstRow, int32_t firstCol, char16_t delimiter, char16_t quote,
                  const std::vector<int32_t>& columnFormats = {},
                  const std::vector<std::u16string>* dateFormats = nullptr, bool formulasFromText = false);
  // Reads each line as fields of the given widths (no trimming); a skipped field takes no column.
  // A width below 1 is TCoreError::ParameterOutOfRange naming "ColumnWidths".
  void ImportTextFixedWidth(ITextReader& reader, int32_t firstRow, int32_t firstCol,
                            const std::vector<int32_t>& columnWidths,
                            const std::vector<int32_t>& columnFormats = {},
                            const std::vector<std::u16string>* dateFormats = nullptr,
                            bool formulasFromText = false);
  // Writes the range of the active sheet (a null range: the used rows and columns) row by row, each
  // cell as the text its number format shows, quoted when it holds the delimiter, a quote, CR or LF
  // (inner quotes doubled); hidden rows and columns only with includeHidden.
  void ExportText(ITextWriter& writer, const TXlsCellRange& range, char16_t delimiter, bool includeHidden,
                  std::u16string_view lineEnd = u"\r\n") const;
  // Writes the range (a null range as above) row by row as columns padded with blanks. The width of the
  // range's k-th column written is columnWidths[k] characters when given; else, with charactersPerUnit
  // above 0, the column's width in the sheet scaled so that the range's first column holds
  // charactersPerUnit characters; else the longest text of the column. With useFormats each text is
  // placed by its cell's horizontal alignment (general: text left, numbers right, booleans and errors
  // centred), a merged range spans the widths of its columns, a number too wide for a right-aligned
  // column shows as "#" characters (other right-aligned texts keep their last characters), and a left- or
  // centre-aligned text too wide runs on over the empty cells after it; without it every text is left-
  // aligned and cut to its column. Hidden rows and columns only with includeHidden. A negative width is
  // TCoreError::ParameterOutOfRange naming "ColumnWidths".
  void ExportTextFixedWidth(ITextWriter& writer, const TXlsCellRange& range,
                            const std::vector<int32_t>& columnWidths, double charactersPerUnit,
                            bool includeHidden, bool useFormats, std::u16string_view lineEnd = u"\r\n") const;

  // Structural edits of the active sheet. Insert modes: 0 and 1 copy without shifting (copies repeated
  // down or right), 2 whole rows and 3 whole columns inserted, 4 cells shifted down, 5 right. Copy
  // mode 2 makes room only. With a source file (another sheet or another workbook) the cells, formats
  // (added here once each), row and column settings, comments with a box, hyperlinks and merged ranges
  // are copied block by block. Ranges are checked (TCoreError::InvalidRowIndex,
  // TCoreError::InvalidColumnIndex), the source sheet against the source's sheets ("SourceSheet").
  void InsertAndCopyRange(const TXlsCellRange& range, int32_t destRow, int32_t destCol, int32_t count,
                          int32_t insertMode, int32_t copyMode = 0, const TXlsFile* source = nullptr,
                          int32_t sourceSheet = 0);
  // Copies one block of the source's sheet to the active sheet at (destRow, destCol); the cells and row
  // settings from the range taken aside before the copy began when it is given.
  void CopyRangeBlock(const TXlsCellRange& range, int32_t destRow, int32_t destCol, int32_t insertMode,
                      int32_t copyMode, const TXlsFile& source, int32_t sourceSheet,
                      const TRangeAside* aside = nullptr);

 private:
  // The steps of one block's copy (xls_file_edits.cpp).
  class TBlockCopy;

 public:
  // Deletes the range on the active sheet.
  void DeleteRange(const TXlsCellRange& range, int32_t insertMode);
  // Deletes the range on each sheet from firstSheet to lastSheet (nothing when lastSheet < firstSheet):
  // mode 2 whole rows, 3 whole columns, 4 cells shifted up, 5 left, 0 and 1 clearing only.
  void DeleteRangeOnSheets(int32_t firstSheet, int32_t lastSheet, const TXlsCellRange& range,
                           int32_t insertMode, bool clearOnly);
  // Moves the range to start at (newRow, newCol). Modes 0 and 1 overwrite the destination; the others
  // make room there first (a destination inside the range is TXlsAdapterError::InsertDestinationInsideRange)
  // and delete the place the range left. Past the sheet: TXlsAdapterError::CantMoveRangeOutsideSheet.
  void MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, int32_t insertMode,
                 bool moveFormulas = true);
  // After row heights or column widths of the active sheet changed: its drawing objects that keep
  // their size (or their size and place) find their cells again, visited from the last to the first.
  void UpdateObjectPositions();
  // A copy of this object that shares its workbook (held by both): it selects its own active sheet.
  std::unique_ptr<TXlsFile> CloneSharingData() const;

  // The callbacks of Subtotal (each may be empty): the caption of a group (row and column of the group's
  // last cell, its value and text) and the formats of the inserted rows and cells (the format of the
  // row or cell above, caption cells with bold added; group ones also get the value above).
  struct TSubtotalCallbacks {
    std::function<std::u16string(int32_t, int32_t, const TCellValue&, const std::u16string&)> Caption;
    std::function<TWbFormat(const TWbFormat&, const TCellValue&)> GroupRowFormat;
    std::function<TWbFormat(const TWbFormat&, const TCellValue&)> GroupTotalCellFormat;
    std::function<TWbFormat(const TWbFormat&, const TCellValue&)> GroupCaptionCellFormat;
    std::function<TWbFormat(const TWbFormat&)> GrandRowFormat;
    std::function<TWbFormat(const TWbFormat&)> GrandCaptionCellFormat;
    std::function<TWbFormat(const TWbFormat&)> GrandTotalCellFormat;
  };
  // Groups the rows of the range (null: the used rows and columns) by the value of groupColumn: below
  // each group a row is inserted with "=Subtotal(function, first:last)" in each total column and the
  // caption in the group column; the group's rows get outline level 2. An empty group cell ends the
  // grouping. With a grand caption a last total row covers every row, whose rows get level 1 at least.
  void Subtotal(const TXlsCellRange& range, int32_t groupColumn, int32_t function,
                const std::vector<int32_t>& totalColumns, const std::u16string& grandCaption,
                const TSubtotalCallbacks& callbacks = {});
  // Freezing, splitting and scrolling the current window of the active sheet (1-based cells). A null
  // cell unfreezes; GetFrozenPanes gives (1, 1) when nothing is frozen.
  void FreezePanes(const TCellAddress& cell);
  TCellAddress GetFrozenPanes() const;
  void SplitWindow(int32_t x, int32_t y);
  TSheetPoint GetSplitWindow() const;
  // The selection of the active pane of the current window (1-based ranges; none selects A1). A null
  // range is TCoreError::InvalidRange; rows and columns are checked first row, first column, last row,
  // last column.
  void SelectCells(const std::vector<TXlsCellRange>& ranges);
  // One range A1 when the pane has no selection.
  std::vector<TXlsCellRange> GetSelectedCells() const;
  // Pane 3 top left, 1 top right, 2 bottom left, 0 bottom right.
  void ScrollWindow(int32_t pane, int32_t row, int32_t col);
  TCellAddress GetWindowScroll(int32_t pane) const;
  // Engines outside the program (search, replace, sort, automatic page breaks): the arguments are
  // checked, then an EVadiDazException says the engine has not been initialized.
  TCellAddress Find(const TCellValue& value, const TXlsCellRange& range, const TCellAddress& start) const;
  int32_t Replace(const TCellValue& oldValue, const TCellValue& newValue, const TXlsCellRange& range,
                  const TReplaceCallback& callback = nullptr);
  // One replacement of a replace on the active sheet (1-based cell; replaceCount 1 for the first of the
  // operation): with a callback, it is handed the cell, its format and the new value and may change
  // both; unless it answers Handled, the value and format are written into the cell.
  void ReplaceCellValue(int32_t row, int32_t col, int32_t replaceCount, const TCellValue& newValue,
                        const TReplaceCallback& callback);
  void Sort(const TXlsCellRange& range, bool byRows, const std::vector<int32_t>& keys);
  // The percent 0..100 ("PercentOfUsedSheet"), the page scale 50..100 ("PageScale").
  void AutoPageBreaks(int32_t percentOfUsedSheet, int32_t pageScale);
  void AutoPageBreaksDefault(int32_t percentOfUsedSheet) { AutoPageBreaks(percentOfUsedSheet, 100); }

  // A header or footer text cut into its left, centre and right sections ("&L", "&C", "&R"; a text
  // beginning with none of them is the centre section).
  static void SplitPageHeaderOrFooter(const std::u16string& text, std::u16string& left,
                                      std::u16string& centre, std::u16string& right);
  // The range of the active sheet for the clipboard: kind 0 as tab-separated UTF-16 text (no byte-order
  // mark, CR LF line ends) appended to out; kinds 1 (a workbook) and 2 (a picture) need engines the
  // program does not have (checked, then an EVadiDazException).
  void CopyToClipboardFormat(int32_t kind, const TXlsCellRange& range, std::vector<uint8_t>& out);
  // Tab-separated text (as typed: formula-looking fields stay text) pasted at (row, col) with the insert
  // mode; nothing for empty text.
  void PasteFromTextClipboardFormat(int32_t row, int32_t col, int32_t insertMode, const std::u16string& text);
  // The first sheet of a clipboard workbook (any format Open reads) pasted at (row, col): the range its
  // DIMENSIONS record gives (the used range without one), its autofilter fitted into that range; with
  // recalculate the pasted workbook is recalculated first. Nothing when that sheet is no worksheet.
  void PasteFromXlsClipboardFormat(int32_t row, int32_t col, int32_t insertMode, std::vector<uint8_t> bytes,
                                   bool recalculate = false);

  // Printed pages of the active sheet (xls_file_pages.cpp); rows and columns 1-based.
  // Removes every manual page break.
  void ClearPageBreaks();
  // Keep-together levels ("Level" 0 or more): with replace the level is set, else raised to it where
  // lower. Level 0 over rows past the last used one makes no rows.
  void KeepRowsTogether(int32_t row1, int32_t row2, int32_t level, bool replace);
  void KeepColsTogether(int32_t col1, int32_t col2, int32_t level, bool replace);
  int32_t GetKeepRowsTogether(int32_t row) const;
  int32_t GetKeepColsTogether(int32_t col) const;
  bool HasKeepRowsTogether() const;
  bool HasKeepColsTogether() const;
  // Each row's (column's) level written as a number into the column (row) with the format.
  void DumpKeepRowsTogetherLevels(int32_t col, int32_t xf);
  void DumpKeepColsTogetherLevels(int32_t row, int32_t xf);
  THeaderAndFooter GetPageHeaderAndFooter() const;
  void SetPageHeaderAndFooter(const THeaderAndFooter& value);
  // One section of a header or footer as HTML ("" for an empty section); &A is the sheet's name, &Z and
  // &F the file's, &G the picture HTML, &D and &T the current date and time, &K colours resolve through
  // the workbook's palette and theme. The encoding changes nothing (as for cell HTML); the font event
  // is told of every font a font code names and may change the family written.
  std::u16string GetPageHeaderOrFooterAsHtml(const std::u16string& section, const std::u16string& pictureHtml,
                                             int32_t pageNumber, int32_t pageCount, int32_t htmlVersion,
                                             std::optional<TTextEncoding> encoding = std::nullopt,
                                             IHtmlFontEvent* fontEvent = nullptr) const;
  TXlsMargins GetPrintMargins() const;
  void SetPrintMargins(const TXlsMargins& margins);
  // Empty settings when the sheet has none; setting empty ones removes them.
  TPrinterDriverSettings GetPrinterDriverSettings() const;
  void SetPrinterDriverSettings(const TPrinterDriverSettings& settings);
  // New bytes and type for an existing picture (selected as GetImageData selects it).
  void SetImageData(int32_t imageIndex, const std::vector<uint8_t>& bytes, int32_t imageType,
                    bool byObject = false, const std::u16string& objectPath = u"");
  // New PNG bytes for a picture, with an SVG form when svg is not empty; nil bytes only check the
  // index. False when the object found holds no picture (nothing changes).
  bool SetImageDataByPath(int32_t imageIndex, const std::vector<uint8_t>* bytes, bool byObject,
                          const std::u16string& objectPath, const std::vector<uint8_t>& svg = {});

 private:
  struct TTextImport;
  bool ImportField(TTextImport& import, int32_t row, int32_t col, const std::u16string& text, int32_t kind);
  bool StartTextImport(TTextImport& import);
  // ---- Form controls and object queries of the active sheet (xls_file_objects.cpp). Objects are
  // addressed as for pictures (1-based index, path; "ObjectIndex"). A control linked to a cell takes
  // its state from the cell where the cell's value can say one; setting a state writes the cell too.
 public:
  // The OBJ type of the object (7 button, 11 check box, 12 option button, 18 list box, 19 group box,
  // 20 drop-down, 25 comment ...); -1 for a shape without one.
  int32_t GetObjectType(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  // The cell the control is linked to (an option button: its group's); an empty address without.
  TCellAddress GetObjectLinkedCell(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  // Links the control (an option button: its whole group) to the cell; an empty address unlinks it.
  void SetObjectLinkedCell(int32_t objectIndex, const std::u16string& objectPath, const TCellAddress& cell);
  // The list range of a list or combo box, 1-based, with its sheet's name when it names one; a null
  // range without.
  TXlsCellRange GetObjectInputRange(int32_t objectIndex, const std::u16string& objectPath = u"",
                                    std::u16string* sheet = nullptr) const;
  // The macro the object runs, as formula text without "="; empty without.
  std::u16string GetObjectMacro(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  // The macro as a macro name: the macro text without the workbook it is named in when that is this
  // one ("[0]!Macro1" gives "Macro1"); empty without a macro.
  std::u16string GetObjectMacroName(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  // Parses "=" and the text on the active sheet as the object's macro; an empty text removes it. A text
  // that is no formula raises the formula reader's error.
  void SetObjectMacro(int32_t objectIndex, const std::u16string& objectPath, const std::u16string& macro);
  // The top-level objects whose anchors lie inside the range (1-based), as (object index, shape id)
  // pairs in ascending object index.
  void GetObjectsInRange(const TXlsCellRange& range, std::vector<TIdAndShapeId>& objects) const;
  // The text of the object's text box (a button's or a check box's caption); empty without.
  TRichString GetObjectText(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  TCheckboxState GetCheckboxState(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  void SetCheckboxState(int32_t objectIndex, const std::u16string& objectPath, TCheckboxState state);
  bool GetRadioButtonState(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  void SetRadioButtonState(int32_t objectIndex, const std::u16string& objectPath, bool checked);
  // The object indexes (1-based, a member of a group by the index of its top-level object) of the
  // option buttons in the button's group, in group order; empty for an object that is no option button.
  std::vector<int32_t> GetRadioButtonGroup(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  // The 1-based position of the option button in its group; 0 when it is in none.
  int32_t GetRadioButtonIndex(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  int32_t GetComboBoxSelection(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  void SetComboBoxSelection(int32_t objectIndex, const std::u16string& objectPath, int32_t item);
  TSpinProperties GetObjectSpinProperties(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  void SetObjectSpinProperties(int32_t objectIndex, const std::u16string& objectPath,
                               const TSpinProperties& properties);
  int32_t GetSpinValue(int32_t objectIndex, const std::u16string& objectPath = u"") const;
  void SetSpinValue(int32_t objectIndex, const std::u16string& objectPath, int32_t value);
  // Brings the check states of every option-button group of every sheet in line with its linked
  // cell: the cell's number checks that button (1-based), an empty cell, #N/A or a number out of
  // range checks none, another error or a text that is no number changes nothing.
  void ApplyRadioButtonLinkedCells();
  // Header and footer pictures of the active sheet by page kind (0 all pages, 1 first, 2 even) and
  // section (0 left, 1 centre, 2 right header; 3-5 the footers). Get: false (bytes untouched) without
  // a picture. Set: empty bytes delete the section's picture; bytes nobody can read are
  // TCoreError::ImageInvalid.
  bool GetHeaderFooterImage(int32_t pageKind, int32_t section, TBytes& bytes, TXlsImgType& type) const;
  void SetHeaderFooterImage(int32_t pageKind, int32_t section, const TBytes& bytes, TXlsImgType type,
                            int64_t width, int64_t height);
  // The section's picture properties (header size, crop, colour settings, flags); nil without one.
  std::shared_ptr<THeaderOrFooterImageProperties> GetHeaderFooterImageProperties(int32_t pageKind,
                                                                                 int32_t section) const;
  // The shape properties of the object (its members as children, each with its object path): anchor,
  // name, visibility, shape id and type, flips, object type and flags, text and, with details, the
  // fill, line and the shape's options. Nil for an object of an xlsx drawing part.
  std::shared_ptr<TShapeProperties> GetObjectShapeProperties(int32_t objectIndex,
                                                             const std::u16string& objectPath,
                                                             bool withDetails) const;
  // The list range of a list or combo box (other objects are left unchanged); an empty range removes it.
  void SetObjectInputRange(int32_t objectIndex, const std::u16string& objectPath,
                           const TCellAddressRange& range);
  // Controls added to the active sheet; each answers the new control's 1-based object index. The
  // anchor (1-based cells) is checked first: one without a value is TCoreError::ParameterNull naming
  // "anchor", even when no file is open. A sheet whose drawing came from an xlsx drawing part takes no
  // controls
  // ("not supported").
  int32_t AddCheckbox(const TClientAnchor& anchor, const TRichString& text, TCheckboxState state,
                      const TCellAddress& linkedCell, const std::u16string& name);
  int32_t AddRadioButton(const TClientAnchor& anchor, const TRichString& text, const std::u16string& name);
  int32_t AddGroupBox(const TClientAnchor& anchor, const TRichString& text, const std::u16string& name);
  int32_t AddLabel(const TClientAnchor& anchor, const TRichString& text, const std::u16string& name);
  // A button with the text centred both ways; an empty macro leaves it without one.
  int32_t AddButton(const TClientAnchor& anchor, const TRichString& text, const std::u16string& name,
                    const std::u16string& macro);
  int32_t AddComboBox(const TClientAnchor& anchor, const std::u16string& name, const TCellAddress& linkedCell,
                      const TCellAddressRange& inputRange, int32_t selectedItem);
  int32_t AddListBox(const TClientAnchor& anchor, const std::u16string& name, const TCellAddress& linkedCell,
                     const TCellAddressRange& inputRange, TListBoxSelectionType selectionType,
                     int32_t selectedItem);
  // Spinners and scroll bars: set properties replace the defaults; a linked cell is linked, its value
  // left as it is.
  int32_t AddSpinner(const TClientAnchor& anchor, const std::u16string& name, const TCellAddress& linkedCell,
                     const TSpinProperties& properties);
  int32_t AddScrollBar(const TClientAnchor& anchor, const std::u16string& name,
                       const TCellAddress& linkedCell, const TSpinProperties& properties);

 private:
  // The object just added to the sheet's escher drawing joins the sheet's drawing objects.
  void TakeAddedObject(TSheet& sheet);
  // The shapes drawn over an xlsx chart sheet's chart follow the sheet's drawing: the object just
  // added gets an entry in the chart's user shapes (its anchor in fractions of the chart area), and a
  // top-level object about to be deleted takes the entry at its position with it.
  static void AddUserShapeOfLastObject(TSheet& sheet);
  static void RemoveUserShapeOf(TSheet& sheet, const IDrawingShape& shape);
  void RefreshConnectorRules(TSheet& sheet, const TShapeProperties& properties);
  void MoveObject(int32_t objectIndex, int32_t to);
  int32_t AddControl(const TClientAnchor& anchor, int32_t objType, const TRichString* text,
                     const std::u16string& name, int32_t selectionType = 0);
  TMsObj* ObjectObj(int32_t objectIndex, const std::u16string& objectPath) const;
  TCellValue ReadLinkedCellValue(int32_t objectIndex, const std::u16string& objectPath, bool& found) const;
  void WriteLinkedCellValue(int32_t objectIndex, const std::u16string& objectPath, bool hasValue,
                            const TCellValue& value);
  std::vector<TRadioGroup> RadioGroupsOfActiveSheet() const;
};

}  // namespace workbook
