// The file object's clipboard exchange (text out, text and workbooks in) and the sections of header
// and footer texts.
#include <algorithm>
#include <array>

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"

namespace workbook {

// Each code is looked up once, at its first occurrence, and a section runs from its code to the
// nearest code after it, so the three may come in any order. "&RB&LA" gives left "A", an empty
// centre and right "B". A section without a code comes back empty.
void TXlsFile::SplitPageHeaderOrFooter(const std::u16string& text0, std::u16string& left,
                                       std::u16string& centre, std::u16string& right) {
  // The copy lets the caller pass one of the output strings as the source, since the outputs are
  // cleared while the text is still being read.
  std::u16string text = text0;
  const auto startsWith = [&](const char16_t* code) { return text.compare(0, 2, code) == 0; };
  // Text ahead of the first code would belong to no section and be lost, so it is made the centre
  // one: "Page&RDate" becomes "&CPage&RDate", giving centre "Page" and right "Date".
  if (!startsWith(u"&L") && !startsWith(u"&C") && !startsWith(u"&R")) text = u"&C" + text;
  const std::array<const char16_t*, 3> codes = {u"&L", u"&C", u"&R"};
  std::array<size_t, 3> at{};
  for (size_t i = 0; i < 3; ++i) at[i] = text.find(codes[i]);
  std::array<std::u16string*, 3> out = {&left, &centre, &right};
  for (size_t i = 0; i < 3; ++i) {
    out[i]->clear();
    if (at[i] == std::u16string::npos) continue;
    size_t end = text.size();
    for (size_t k = 0; k < 3; ++k)
      if (k != i && at[k] != std::u16string::npos && at[k] > at[i]) end = std::min(end, at[k]);
    *out[i] = text.substr(at[i] + 2, end - at[i] - 2);
  }
}

// Only kind 0 produces data. Kinds 1 and 2 are inside the accepted range but end in their own
// exceptions; any other number is a parameter error.
void TXlsFile::CopyToClipboardFormat(int32_t kind, const TXlsCellRange& range, std::vector<uint8_t>& out) {
  Active();
  CheckCellRanges({range});
  if (kind == 1) throw EVadiDazException(u"The workbook writer of the clipboard has not been initialized.");
  if (kind == 2) throw EVadiDazException(u"The render engine has not been initialized.");
  if (kind != 0)
    RaiseCoreError(TCoreError::ParameterOutOfRange,
                   {std::u16string(u"Format"), kind, int32_t{0}, int32_t{2}});
  TStringTextWriter writer;
  ExportText(writer, range, u'\t', true, u"\r\n");
  // The text is appended to whatever the buffer already holds, low byte first, with no byte order
  // mark and no terminator.
  for (char16_t c : writer.Text()) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
}

// The text is first imported into a workbook of its own, so that the insertion works from cells
// like any other range copy.
void TXlsFile::PasteFromTextClipboardFormat(int32_t row, int32_t col, int32_t insertMode,
                                            const std::u16string& text) {
  Active();
  CheckRow(row);
  CheckCol(col);
  // Set ahead of the import, so the flag is raised even when the text turns out to hold no cells.
  recalcPending_ = true;
  TXlsFile pasted;
  pasted.NewFile();
  TStringTextReader reader(text);
  pasted.ImportText(reader, 1, 1, u'\t', u'"');
  const int32_t rows = pasted.GetRowCount(), cols = pasted.GetColCountOnSheet(1, false);
  if (rows <= 0 || cols <= 0) return;
  InsertAndCopyRange(TXlsCellRange::Create(1, 1, rows, cols), row, col, 1, insertMode, 0, &pasted, 1);
}

void TXlsFile::PasteFromXlsClipboardFormat(int32_t row, int32_t col, int32_t insertMode,
                                           std::vector<uint8_t> bytes, bool recalculate) {
  Active();
  CheckRow(row);
  CheckCol(col);
  TXlsFile pasted;
  // The target position has been checked by now, so a bad row or column fails before the bytes are
  // parsed.
  pasted.OpenBytes(std::move(bytes));
  recalcPending_ = true;
  if (pasted.SheetCount() < 1) return;
  pasted.SetActiveSheet(1);
  if (pasted.GetSheetType(1) != TSheetType::Worksheet) return;
  // The range the DIMENSIONS record gives (first row and column, then one past the last ones); the
  // used range without one.
  TXlsCellRange range =
      TXlsCellRange::Create(1, 1, pasted.GetRowCount(), pasted.GetColCountOnSheet(1, false));
  const std::vector<uint8_t>& d = pasted.Active().Dimensions;
  if (d.size() >= 12) {
    const auto dword = [&](size_t at) { return int64_t{rtl::LoadLE<uint32_t>(d.data() + at)}; };
    const auto word = [&](size_t at) { return int64_t{rtl::LoadLE<uint16_t>(d.data() + at)}; };
    // Stored rows and columns are 0-based with an exclusive end, so only the starts need the 1
    // added: 0, 10, 0, 3 become rows 1 to 10 and columns 1 to 3. The 64-bit type keeps the
    // addition from wrapping on the largest stored value.
    const int64_t r1 = dword(0) + 1, r2 = dword(4), c1 = word(8) + 1, c2 = word(10);
    // A record of zeros gives a first row of 1 and a last row of 0, an empty sheet, and nothing is
    // pasted.
    if (r1 < 1 || r2 < r1 || r2 > WbConsts::MaxRowCount || c1 < 1 || c2 < c1 || c2 > WbConsts::MaxColumnCount)
      return;
    range = TXlsCellRange::Create(static_cast<int32_t>(r1), static_cast<int32_t>(c1),
                                  static_cast<int32_t>(r2), static_cast<int32_t>(c2));
  }
  if (range.Bottom < range.Top || range.Right < range.Left) return;
  // The pasted sheet's autofilter is fitted into the range.
  if (pasted.HasAutoFilter()) {
    const TXlsCellRange filter = pasted.GetAutoFilterRange();
    if (!filter.IsNull()) {
      // A filter that starts above the range would lose its heading row in the copy, so it is
      // dropped whole.
      if (filter.Top < range.Top) {
        pasted.RemoveAutoFilter();
      } else {
        // Columns are cut to the overlap: a filter on 2 to 6 with a range of 3 to 5 becomes 3 to
        // 5. Without any overlap right falls below left and the filter goes.
        const int32_t left = std::max(filter.Left, range.Left), right = std::min(filter.Right, range.Right);
        if (right < left)
          pasted.RemoveAutoFilter();
        else if (left != filter.Left || right != filter.Right)
          pasted.SetAutoFilter(filter.Top, left, filter.Bottom, right);
      }
    }
  }
  // This has to come before the copy, which takes the cells as they stand in the pasted workbook.
  if (recalculate) pasted.Recalc(false);
  InsertAndCopyRange(range, row, col, 1, insertMode, 0, &pasted, 1);
}

}  // namespace workbook
