// The file object's printed-page operations of the active sheet: manual page breaks cleared, rows and
// columns kept together, header and footer values with their HTML form, margins, printer driver
// settings, and new bytes for an existing picture.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "workbook/drawingml/image_data.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/header_footer.h"
#include "workbook/model/sheet.h"

namespace workbook {

// Serves the printed-page settings of the active sheet and the replacement of picture data.
// Callers count rows and columns from 1; the methods check them and then subtract 1 for the
// sheet's zero-based stores. Keep-together levels live with the row cells and the columns, and the
// two dump methods read them back through the public getters and write them into cells as numbers.
// Header and footer text, margins and printer settings pass straight to the sheet, except that the
// HTML form is built from a context filled in here. Picture bytes go to the shape that ImageShape
// finds.
void TXlsFile::ClearPageBreaks() {
  TSheet& s = Active();
  s.SheetGlobals.HPageBreaks.Clear();
  s.SheetGlobals.VPageBreaks.Clear();
}

// The two stores take their end differently: the row call passes row2 as it is, the column call
// passes col2 - 1. Rows 3 to 5 go down as (2, 5), columns 3 to 5 as (2, 4).
void TXlsFile::KeepRowsTogether(int32_t row1, int32_t row2, int32_t level, bool replace) {
  TSheet& s = Active();
  CheckRow(row1);
  CheckRow(row2);
  // The upper bound is the largest int32_t, so this check can refuse nothing but a negative level.
  CheckIndexRange(level, 0, std::numeric_limits<int32_t>::max(), u"Level");
  s.Cells.SetKeepTogether(row1 - 1, row2, level, replace);
}

void TXlsFile::KeepColsTogether(int32_t col1, int32_t col2, int32_t level, bool replace) {
  TSheet& s = Active();
  CheckCol(col1);
  CheckCol(col2);
  CheckIndexRange(level, 0, std::numeric_limits<int32_t>::max(), u"Level");
  s.Columns.KeepColsTogether(col1 - 1, col2 - 1, level, replace);
}

int32_t TXlsFile::GetKeepRowsTogether(int32_t row) const {
  const TSheet& s = Active();
  CheckRow(row);
  return s.Cells.GetKeepTogether(row - 1);
}

int32_t TXlsFile::GetKeepColsTogether(int32_t col) const {
  const TSheet& s = Active();
  CheckCol(col);
  return s.Columns.GetKeepColsTogether(col - 1);
}

bool TXlsFile::HasKeepRowsTogether() const { return Active().Cells.HasKeepTogether(); }

bool TXlsFile::HasKeepColsTogether() const { return Active().Columns.HasKeepColsTogether(); }

void TXlsFile::DumpKeepRowsTogetherLevels(int32_t col, int32_t xf) {
  Active();
  CheckCol(col);
  const int32_t rows = GetRowCount();
  for (int32_t r = 1; r <= rows; ++r)
    SetCellValue(r, col, TCellValue::FromNumber(GetKeepRowsTogether(r)), xf);
}

void TXlsFile::DumpKeepColsTogetherLevels(int32_t row, int32_t xf) {
  Active();
  CheckRow(row);
  // GetColCountOnSheet counts sheets from 1 while activeSheet_ counts from 0, hence the + 1. The
  // count is taken once, before the loop starts writing cells.
  const int32_t cols = GetColCountOnSheet(activeSheet_ + 1, true);
  for (int32_t c = 1; c <= cols; ++c)
    SetCellValue(row, c, TCellValue::FromNumber(GetKeepColsTogether(c)), xf);
}

THeaderAndFooter TXlsFile::GetPageHeaderAndFooter() const { return Active().PageSetup.HeaderAndFooter; }

void TXlsFile::SetPageHeaderAndFooter(const THeaderAndFooter& value) {
  Active().PageSetup.HeaderAndFooter = value;
}

std::u16string TXlsFile::GetPageHeaderOrFooterAsHtml(const std::u16string& section,
                                                     const std::u16string& pictureHtml, int32_t pageNumber,
                                                     int32_t pageCount, int32_t htmlVersion,
                                                     std::optional<TTextEncoding> encoding,
                                                     IHtmlFontEvent* fontEvent) const {
  Active();
  if (section.empty()) return {};
  THeaderFooterContext context;
  context.SheetName = GetSheetName(activeSheet_ + 1);
  context.FilePath = fileName_;
  context.PictureHtml = pictureHtml;
  context.PageNumber = pageNumber;
  context.PageCount = pageCount;
  context.HtmlVersion = htmlVersion;
  context.Encoding = std::move(encoding);
  // The context borrows the styles and the font event by pointer. It is a local of this call, so
  // both need to live only until HeaderFooterToHtml returns.
  context.Workbook = &Styles();
  context.FontEvent = fontEvent;
  return HeaderFooterToHtml(section, context);
}

TXlsMargins TXlsFile::GetPrintMargins() const {
  const TPrintMargins m = Active().GetPrintMargins();
  TXlsMargins out;
  out.Left = m.Left;
  out.Top = m.Top;
  out.Right = m.Right;
  out.Bottom = m.Bottom;
  out.Header = m.Header;
  out.Footer = m.Footer;
  return out;
}

void TXlsFile::SetPrintMargins(const TXlsMargins& margins) {
  // The braces fill TPrintMargins by position, so this order must match the order of its fields.
  Active().SetPrintMargins(TPrintMargins{margins.Left, margins.Top, margins.Right, margins.Bottom,
                                         margins.Header, margins.Footer});
}

TPrinterDriverSettings TXlsFile::GetPrinterDriverSettings() const {
  return Active().GetPrinterDriverSettings();
}

void TXlsFile::SetPrinterDriverSettings(const TPrinterDriverSettings& settings) {
  Active().SetPrinterDriverSettings(settings);
}

void TXlsFile::SetImageData(int32_t imageIndex, const std::vector<uint8_t>& bytes, int32_t imageType,
                            bool byObject, const std::u16string& objectPath) {
  IDrawingShape& shape = ImageShape(imageIndex, byObject, objectPath);
  shape.SetPicture({imageType, bytes});
}

// Returns false only when there are bytes to store but the shape has no picture to replace. Null
// bytes give true and change nothing, though the shape is still looked up first.
bool TXlsFile::SetImageDataByPath(int32_t imageIndex, const std::vector<uint8_t>* bytes, bool byObject,
                                  const std::u16string& objectPath, const std::vector<uint8_t>& svg) {
  IDrawingShape& shape = ImageShape(imageIndex, byObject, objectPath);
  if (!bytes) return true;
  if (!shape.HasPicture()) return false;
  // The type is fixed to PNG, so bytes of another format must go through SetImageData, which takes
  // the type from the caller. The optional SVG is added to the same shape afterwards.
  shape.SetPicture({static_cast<int32_t>(TXlsImgType::Png), *bytes});
  if (!svg.empty()) shape.SetPictureSvg(svg);
  return true;
}

}  // namespace workbook
