// Writing a sheet grid into one sheet of an .xls workbook through the compact engine: the target sheet
// is found, inserted or made, and every grid cell goes out with its value or formula, font, colours,
// alignment, borders, merged area, picture, row height and column width.
//
// TSheetGridExcelIO::XLSExport (grid_io.h) is the entry point; it runs TGridExporter. The routines
// below it are public so that callers and tests can use them on their own.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "grid_excel/grid_io.h"
#include "platform/sheetgrid/sheet_grid.h"
#include "xls_compact/excel_file.h"

namespace grid_excel {

// How the export asks the user and opens files. The application installs its dialog and shell forms;
// without them an overwrite question is answered No and nothing is opened.
struct TGridExportServices {
  // Asks the confirmation question (buttons Yes and No); true for Yes.
  std::function<bool(const std::u16string& message)> Confirm;
  // Opens the written file with the shell's "open" action.
  std::function<void(const std::u16string& fileName)> ShellOpen;
};
TGridExportServices& GridExportServices();

// Whether the name ends in an extension of the Excel 2007 and later forms (.xlsx, .xlsm, .xltx, .xltm,
// .xlsb), which the export refuses: it writes Excel 97-2003 workbooks only.
bool HasNewerWorkbookExtension(std::u16string_view fileName);

// The border option of one grid column as the export carries it from cell to cell.
struct TOneRowBorder {
  bool HasBottom = true;
  bool HasRight = true;
  int BottomColor = 0;
  int RightColor = 0;
};
using TRowBorderArray = std::vector<TOneRowBorder>;

// The palette entry (1..56) nearest to an ARGB colour. With a used-colour array (57 entries, true where
// a format uses the entry), an entry no format uses is redefined to the exact colour instead and
// flagged as used; entries 1 and 2 (black and white) are never redefined.
int MatchPaletteColor(xls_compact::TExcelFile& workbook, sheetgrid::TUIColor color, std::vector<bool>* used);

// The anchor of a picture of width x height pixels whose top-left corner lies dx, dy pixels right of
// and below the top-left corner of sheet cell (row, col); all 1-based. Raises "There is no open file"
// without a workbook.
xls_compact::TImageProperties CalcPictureAnchor(xls_compact::TExcelFile* workbook, int row, int col,
                                                double dy, double dx, double height, double width);

// A cell text with HTML tags as plain text: "<BR>" and "<HR>" (any case) become CR LF, every other tag
// is removed, then "&nbsp;", "&amp;" and "&quot;" (any case) become the characters they name.
std::u16string HtmlToPlainText(std::u16string_view text);

// The kind and the size in pixels of an encoded picture (PNG, JPEG, BMP). False when the bytes
// are none of these or too short to say.
bool PictureKindAndSize(const std::vector<uint8_t>& bytes, xls_compact::TXlsImgTypes& kind, int& width,
                        int& height);

// Carries out one export of the component's grid.
class TGridExporter {
 public:
  explicit TGridExporter(TSheetGridExcelIO& io) : io_(io) {}

  // Opens or makes the workbook, picks or inserts the sheet, writes the grid and saves. With
  // ignoreExisting the target file's present contents are not read (the file is replaced on save).
  void ExportToWorkbook(const std::u16string& FileName, const std::u16string& SheetName, int SheetPos,
                        int SelectSheet, TInsertInSheet InsertInSheet, bool ignoreExisting);
  // Writes the grid into the active sheet of the workbook.
  void WriteGridToSheet(xls_compact::TExcelFile& workbook);

 private:
  // Makes the sheet named SheetName (any case) the active one, inserting a new sheet at SheetPos when the
  // workbook has none of that name; an existing sheet is cleared, or rows or columns are inserted for the
  // grid, as InsertInSheet says.
  void PickTargetSheet(xls_compact::TExcelFile& wb, const std::u16string& SheetName, int SheetPos,
                       TInsertInSheet InsertInSheet);
  void WriteCell(xls_compact::TExcelFile& wb, int displayedCol, int displayedRow, int realCol, int realRow,
                 int r, int c);
  // The format a grid cell is written with: the sheet cell's, with the grid cell's font, alignments,
  // borders and fill when the export writes cell properties.
  xls_compact::TWbFormat GridCellFormat(xls_compact::TExcelFile& wb, const sheetgrid::TCellStyle& style,
                                        int realCol, const sheetgrid::TMergeInfo& merge, int r, int c);
  // A cell that holds what the grid shows (typed, or from another source than a workbook): its formula,
  // or its text as text or read under the column's number, date and time formats.
  void WriteGridValue(xls_compact::TExcelFile& wb, std::u16string& text, const std::u16string& formula,
                      int realCol, int realRow, int r, int c, const sheetgrid::TMergeInfo& merge,
                      xls_compact::TWbFormat& format);
  // An unchanged cell read from a workbook, written back as the file had it: its formula (kept in the
  // sheet, written with its result, or its result alone where the export writes no formulas or this
  // writer cannot express it) or its value.
  void WriteSourceAsRead(xls_compact::TExcelFile& wb, const sheetgrid::TCellSource& source, int r, int c);
  // A cell read from a workbook: unchanged, its source goes back as it was; typed, its text is read
  // under the source's number format, which it keeps.
  void WriteSourceCell(xls_compact::TExcelFile& wb, const sheetgrid::TCellSource& source, bool unchanged,
                       const std::u16string& text, int realCol, int realRow, int r, int c,
                       xls_compact::TWbFormat& format);
  // Clears the active sheet; an unchanged formula cell whose formula the sheet holds stays as the file
  // has it (also where this writer could not express the formula).
  void ClearSheetKeepingFormulas(xls_compact::TExcelFile& wb);
  void ExportCellBorders(xls_compact::TExcelFile& wb, int realCol, int rowExtent, int colExtent,
                         xls_compact::TWbFormat& format);
  void ApplyMergedFormat(xls_compact::TExcelFile& wb, const sheetgrid::TMergeInfo& merge, int r, int c,
                         const xls_compact::TWbFormat& format);
  void ExportCellImage(xls_compact::TExcelFile& wb, const sheetgrid::TCellPicture& picture, int r, int c);
  // The cell's comment as a note of sheet cell (r, c), and its hyperlink over the cells it covers.
  void ExportCellNoteAndLink(xls_compact::TExcelFile& wb, int realCol, int realRow, int r, int c);
  // OnProgress, once a cell of displayed row displayedRow is written.
  void ReportCellWritten(int displayedRow);
  // The workbook's formats and palette as the export meets them, each asked of the workbook once: the
  // index of a format added, the format of an index, the sheet's row and column formats and the palette
  // entry of a colour.
  int AddFormat(xls_compact::TExcelFile& wb, const xls_compact::TWbFormat& format);
  // The sheet cell's format: its own, else the row's, else the column's, else the default.
  xls_compact::TWbFormat SheetCellFormat(xls_compact::TExcelFile& wb, int r, int c);
  int PaletteEntry(xls_compact::TExcelFile& wb, sheetgrid::TUIColor color);

  struct TWbFormatHash {
    size_t operator()(const xls_compact::TWbFormat& f) const;
  };

  TSheetGridExcelIO& io_;
  std::unordered_map<xls_compact::TWbFormat, int, TWbFormatHash> added_;
  std::unordered_map<int, xls_compact::TWbFormat> formats_;
  int formatRow_ = 0, rowFormat_ = 0, defaultFormat_ = -1;
  std::vector<int> columnFormats_;  // by column, -2 when not asked yet
  std::unordered_map<sheetgrid::TUIColor, int> paletteEntries_;
  int sheetLinks_ = 0;  // the hyperlinks the sheet held before the grid's
  TRowBorderArray borders_;
  std::vector<bool> usedColors_;
  bool hasUsedColors_ = false;
  // Formulas written with and without a result from the grid's owner.
  int formulasWithResult_ = 0, formulasWithoutResult_ = 0;
  // Cells written from what the grid holds rather than as they were read (typed, or from another source).
  int valuesTyped_ = 0;
  // The sheet is cleared before the grid is written; the formula cells kept (row, column).
  bool clearSheet_ = false;
  std::set<std::pair<int, int>> keptFormulas_;
};

}  // namespace grid_excel
