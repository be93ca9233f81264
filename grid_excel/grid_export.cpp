#include "grid_excel/grid_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "grid_excel/workbook_password.h"
#include "platform/rtl/byte_reader.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/unicode.h"
#include "workbook/biff8/encrypted_xls_writer.h"
#include "workbook/foundations/ole2/encryption_engine.h"
#include "xls_compact/vocabulary/xls_message.h"
#include "xls_compact/vocabulary/xls_utils.h"
#include "xls_compact/xls_file.h"
#include "xls_compact/xls_stream.h"

namespace grid_excel {

using namespace xls_compact;
using sheetgrid::TSheetGridData;
using sheetgrid::TTextAlign;
using sheetgrid::TUIColor;

namespace {

// Nearest integer, an exact half to the even neighbour (the default rounding mode).
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

constexpr int kMaxSheetRow = 65536;
constexpr int kMaxSheetCol = 256;

std::u16string NormaliseLineBreaks(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      out += u'\n';
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool StartsWithNoCase(std::u16string_view text, size_t at, std::u16string_view lowerPattern) {
  if (text.size() - at < lowerPattern.size() || at > text.size()) return false;
  for (size_t i = 0; i < lowerPattern.size(); ++i)
    if (LowerAscii(text[at + i]) != lowerPattern[i]) return false;
  return true;
}

// Every occurrence of the pattern (lower case, compared without regard to letter case) replaced.
std::u16string ReplaceNoCase(std::u16string_view text, std::u16string_view lowerPattern,
                             std::u16string_view replacement) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (StartsWithNoCase(text, i, lowerPattern)) {
      out += replacement;
      i += lowerPattern.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

bool HasNewerWorkbookExtension(std::u16string_view fileName) {
  const size_t dot = fileName.rfind(u'.');
  const size_t slash = fileName.find_last_of(u"/\\");
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && slash > dot)) return false;
  std::u16string ext(fileName.substr(dot));
  for (char16_t& c : ext) c = LowerAscii(c);
  return ext == u".xlsx" || ext == u".xlsm" || ext == u".xltx" || ext == u".xltm" || ext == u".xlsb";
}

TGridExportServices& GridExportServices() {
  static TGridExportServices services;
  return services;
}

// ------------------------------------------------------------------------------------------ colours

// A font's automatic (system window text) colour, 0x7FFF in the file, as a palette entry (index minus 7).
constexpr int32_t kAutomaticFontColor = 0x7FFF - 7;

int MatchPaletteColor(TExcelFile& workbook, TUIColor color, std::vector<bool>* used) {
  const int red = static_cast<int>((color >> 16) & 0xFF);
  const int green = static_cast<int>((color >> 8) & 0xFF);
  const int blue = static_cast<int>(color & 0xFF);
  auto distance = [&](int entry) {
    const uint32_t p = workbook.GetColorPalette(entry);
    const int dr = red - static_cast<int>(p & 0xFF);
    const int dg = green - static_cast<int>((p >> 8) & 0xFF);
    const int db = blue - static_cast<int>((p >> 16) & 0xFF);
    return dr * dr + dg * dg + db * db;
  };
  int nearest = ColorPaletteFirst;
  int best = -1;
  for (int i = ColorPaletteFirst; i <= ColorPaletteLast; ++i) {
    const int d = distance(i);
    if (d == 0) {
      // An entry that shows the colour is in use from now on: redefining it for another colour would
      // change the cells that have it.
      if (used && static_cast<size_t>(i) < used->size()) (*used)[static_cast<size_t>(i)] = true;
      return i;
    }
    if (best < 0 || d < best) {
      best = d;
      nearest = i;
    }
  }
  if (!used) return nearest;
  for (size_t i = 0; i < 3 && i < used->size(); ++i) (*used)[i] = true;
  int freeEntry = -1;
  best = -1;
  for (int i = ColorPaletteFirst; i <= ColorPaletteLast && i < static_cast<int>(used->size()); ++i) {
    if ((*used)[static_cast<size_t>(i)]) continue;
    const int d = distance(i);
    if (best < 0 || d < best) {
      best = d;
      freeEntry = i;
    }
  }
  if (freeEntry < 0) return nearest;
  workbook.SetColorPalette(freeEntry, static_cast<uint32_t>(red | (green << 8) | (blue << 16)));
  (*used)[static_cast<size_t>(freeEntry)] = true;
  return freeEntry;
}

// ------------------------------------------------------------------------------------------ pictures

TImageProperties CalcPictureAnchor(TExcelFile* workbook, int row, int col, double dy, double dx,
                                   double height, double width) {
  if (!workbook) RaiseMessage(ErrNoOpenFile);
  TExcelFile& wb = *workbook;
  auto rowHeight = [&](int r) -> double {
    if (r < 1 || r > kMaxSheetRow) return wb.GetDefaultRowHeight() / 15.0;
    return (wb.IsEmptyRow(r) ? wb.GetDefaultRowHeight() : wb.GetRowHeight(r)) / 15.0;
  };
  auto colWidth = [&](int c) -> double {
    if (c < 1 || c > kMaxSheetCol) return wb.GetDefaultColWidth() / (256.0 / 7.0);
    return wb.GetColumnWidthHiddenIsZero(c) / (256.0 / 7.0);
  };

  dx = std::max(dx, 0.0);
  dy = std::max(dy, 0.0);
  width = std::max(width, 0.0);
  height = std::max(height, 0.0);
  // The first cell: offsets larger than a cell move on to the next ones (bounded by the sheet).
  while (col <= kMaxSheetCol && colWidth(col) < dx) {
    dx -= colWidth(col);
    ++col;
  }
  while (row <= kMaxSheetRow && rowHeight(row) < dy) {
    dy -= rowHeight(row);
    ++row;
  }
  if (col <= 0) {
    col = 1;
    dx = 0;
  }
  if (row <= 0) {
    row = 1;
    dy = 0;
  }
  TImageProperties p;
  p.Row1 = row;
  p.Col1 = col;
  const double w1 = colWidth(col), h1 = rowHeight(row);
  p.dx1 = w1 > 0 ? RoundEven(dx * 1024 / w1) : 0;
  p.dy1 = h1 > 0 ? RoundEven(dy * 255 / h1) : 0;

  // The last row: rows are added until they hold the picture's height.
  int r2 = row;
  double rest = h1 - dy;
  while (height > RoundEven(rest) && r2 < kMaxSheetRow + 1) {
    ++r2;
    rest += rowHeight(r2);
  }
  const double h2 = rowHeight(r2);
  p.Row2 = r2;
  p.dy2 = h2 > 0 ? RoundEven((h2 - (rest - height)) / h2 * 255) : 0;

  int c2 = col;
  rest = w1 - dx;
  while (width > RoundEven(rest) && c2 < kMaxSheetCol + 1) {
    ++c2;
    rest += colWidth(c2);
  }
  const double w2 = colWidth(c2);
  p.Col2 = c2;
  p.dx2 = w2 > 0 ? RoundEven((w2 - (rest - width)) / w2 * 1024) : 0;

  if (p.Row2 > kMaxSheetRow) {
    p.Row1 -= p.Row2 - kMaxSheetRow;
    p.Row2 = kMaxSheetRow;
  }
  if (p.Col2 > kMaxSheetCol) {
    p.Col1 -= p.Col2 - kMaxSheetCol;
    p.Col2 = kMaxSheetCol;
  }
  if (p.Col1 < 1) p.Col1 = 1;
  if (p.Row1 < 1) p.Row1 = 1;
  return p;
}

bool PictureKindAndSize(const std::vector<uint8_t>& b, TXlsImgTypes& kind, int& width, int& height) {
  const size_t n = b.size();
  if (n >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G' &&
      rtl::LoadBE<uint32_t>(&b[12]) == 0x49484452) {
    kind = xli_Png;
    width = static_cast<int>(std::min<uint32_t>(rtl::LoadBE<uint32_t>(&b[16]), 0x7FFFFFFF));
    height = static_cast<int>(std::min<uint32_t>(rtl::LoadBE<uint32_t>(&b[20]), 0x7FFFFFFF));
    return true;
  }
  if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
    kind = xli_Bmp;
    if (rtl::LoadLE<int32_t>(&b[14]) == 12) {  // the old core header: 16-bit sizes
      width = rtl::LoadLE<uint16_t>(&b[18]);
      height = rtl::LoadLE<uint16_t>(&b[20]);
    } else {
      // Signed 32-bit sizes (a negative height: rows top down), taken whole in 64 bits: the most
      // negative one has no positive 32-bit counterpart and is refused.
      const int64_t w = std::abs(int64_t{rtl::LoadLE<int32_t>(&b[18])});
      const int64_t h = std::abs(int64_t{rtl::LoadLE<int32_t>(&b[22])});
      if (w > INT32_MAX || h > INT32_MAX) return false;
      width = static_cast<int>(w);
      height = static_cast<int>(h);
    }
    return true;
  }
  if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
    kind = xli_Jpeg;
    // Walk the markers to the first start-of-frame, which holds the size.
    size_t i = 2;
    while (i + 4 <= n) {
      if (b[i] != 0xFF) return false;
      const uint8_t marker = b[i + 1];
      if (marker == 0xFF) {
        ++i;
        continue;
      }
      if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
        i += 2;
        continue;
      }
      const size_t len = rtl::LoadBE<uint16_t>(&b[i + 2]);
      if (len < 2) return false;
      const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (sof) {
        if (i + 9 > n) return false;
        height = rtl::LoadBE<uint16_t>(&b[i + 5]);
        width = rtl::LoadBE<uint16_t>(&b[i + 7]);
        return true;
      }
      i += 2 + len;
    }
    return false;
  }
  return false;
}

// ------------------------------------------------------------------------------------------ text

std::u16string HtmlToPlainText(std::u16string_view text) {
  std::u16string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != u'<') {
      plain += text[i++];
      continue;
    }
    const size_t close = text.find(u'>', i);
    if (close == std::u16string_view::npos) {  // an unclosed "<" is text
      plain += text.substr(i);
      break;
    }
    if (StartsWithNoCase(text, i, u"<br>") || StartsWithNoCase(text, i, u"<hr>")) plain += u"\r\n";
    i = close + 1;
  }
  plain = ReplaceNoCase(plain, u"&nbsp;", u" ");
  plain = ReplaceNoCase(plain, u"&amp;", u"&");
  return ReplaceNoCase(plain, u"&quot;", u"\"");
}

// ------------------------------------------------------------------------------------------ the export

void TSheetGridExcelIO::XLSExport(const std::u16string& FileName, const std::u16string& SheetName,
                                  int SheetPos, int SelectSheet, TInsertInSheet InsertInSheet) {
  if (!grid_) throw rtl::Exception("There is no SheetGrid assigned to this component");
  // The workbook is written in the Excel 97-2003 form: a name of the newer form would hold the wrong
  // bytes (and an existing file of that form would be replaced by them).
  if (HasNewerWorkbookExtension(FileName)) {
    throw rtl::Exception(
        "\"" + rtl::Utf16ToUtf8(FileName) +
        "\" is an Excel 2007 or later name; the grid is written as an Excel 97-2003 .xls file");
  }
  const std::string path = rtl::Utf16ToUtf8(FileName);
  const bool exists = rtl::FileExists(path);
  // A file (or folder) the user may not write stays as it is, whatever the overwrite mode says.
  rtl::CheckTargetWritable(path);
  bool replace = false;
  switch (options_->ExportOverwrite) {
    case omNever:
      break;
    case omAlways:
      // The present file is replaced by the new workbook only once that is written completely.
      replace = exists;
      break;
    case omWarn:
      if (exists) {
        std::u16string message = options_->ExportOverwriteMessage;
        if (const size_t at = message.find(u"%s"); at != std::u16string::npos)
          message.replace(at, 2, FileName);
        const auto& confirm = GridExportServices().Confirm;
        if (!confirm || !confirm(message)) return;
        replace = true;
      }
      break;
  }
  workSheet_ = 1;
  workSheetCount_ = 1;
  FormulasKeptAsValues.clear();
  TGridExporter(*this).ExportToWorkbook(FileName, SheetName, SheetPos, SelectSheet, InsertInSheet, replace);
}

namespace {

// Reads the present target into wb; an encrypted workbook is read with its password, and the engine that
// writes it encrypted again with that password is returned (none for a plain file).
std::unique_ptr<workbook::TEncryptionEngine> OpenTargetWorkbook(TExcelFile& wb,
                                                                const std::u16string& FileName,
                                                                const std::string& path) {
  try {
    wb.OpenFile(FileName);
    return nullptr;
  } catch (const rtl::Exception&) {
    // The engine reads no encrypted workbook: the file is looked at only when it failed.
    std::vector<uint8_t> file = rtl::ReadFileBytes(path);
    if (!workbook::IsEncryptedXls(file)) throw;
    TWorkbookForWriting plain = DecryptForWriting(file, FileName);
    TMemoryStream stream(std::move(plain.PlainFile));
    wb.LoadFromStream(stream);
    return std::move(plain.Writer);
  }
}

// The workbook is made in memory and written through the one atomic write of the program: beside the
// target, then renamed over it, so the present file stays as it was when writing fails; the file keeps
// its permissions, a symbolic link is written through to its file, and temporaries a killed save left
// are removed.
void SaveTargetWorkbook(TExcelFile& wb, const std::u16string& FileName, const std::string& path,
                        workbook::TEncryptionEngine* encrypt) {
  // The workbook is made in memory and written through the one atomic write of the program: beside
  // the target, then renamed over it, so the present file stays as it was when writing fails; the file
  // keeps its permissions and a symbolic link is written through to its file. Nothing else beside the
  // target is touched.
  TMemoryStream bytes;
  wb.Save(true, FileName, nullptr, nullptr, &bytes);
  if (encrypt)
    rtl::WriteFileAtomic(path, workbook::WriteEncryptedXls(bytes.Bytes(), *encrypt));
  else
    rtl::WriteFileAtomic(path, bytes.Bytes());
}

}  // namespace

void TGridExporter::ExportToWorkbook(const std::u16string& FileName, const std::u16string& SheetName,
                                     int SheetPos, int SelectSheet, TInsertInSheet InsertInSheet,
                                     bool ignoreExisting) {
  std::unique_ptr<TExcelFile> wb;
  if (io_.Adapter())
    wb = io_.Adapter()->GetWorkbook();
  else
    wb = std::make_unique<TXLSFile>(nullptr, false);
  // Closed and disconnected on every way out; their errors are not the export's.
  const rtl::TScopeExit closer([book = wb.get()] {
    try {
      book->CloseFile();
    } catch (...) {
    }
    try {
      book->Disconnect();
    } catch (...) {
    }
  });

  // The workbook written into opens as the viewer opens files: what cannot be placed stays as it came.
  wb->RecoveryMode = true;
  wb->Connect();
  const std::string path = rtl::Utf16ToUtf8(FileName);
  const bool exists = rtl::FileExists(path) && !ignoreExisting;
  // An encrypted workbook is read with its password and written encrypted again with it.
  std::unique_ptr<workbook::TEncryptionEngine> encrypt;
  if (exists) {
    encrypt = OpenTargetWorkbook(*wb, FileName, path);
    PickTargetSheet(*wb, SheetName, SheetPos, InsertInSheet);
  } else {
    wb->NewFile(1);
    wb->SetActiveSheet(1);
  }

  WriteGridToSheet(*wb);
  // When every formula written went out with its result (a formula the user typed has none) and no
  // value was typed that a formula may read, the workbook is saved as it was calculated, its other
  // sheets too. Otherwise every formula keeps its cached result and is marked to be calculated again
  // when the file is opened.
  if (formulasWithoutResult_ == 0 && valuesTyped_ == 0) wb->SetInvalidateFormulas(false);
  if (!SheetName.empty()) wb->SetActiveSheetName(SheetName);
  wb->SelectSheet(SelectSheet);
  SaveTargetWorkbook(*wb, FileName, path, encrypt.get());

  if (io_.Options().ExportShowInExcel && GridExportServices().ShellOpen)
    GridExportServices().ShellOpen(FileName);
}

void TGridExporter::PickTargetSheet(TExcelFile& wb, const std::u16string& SheetName, int SheetPos,
                                    TInsertInSheet InsertInSheet) {
  const std::u16string wanted = XlsUpperCase(SheetName);
  int found = 0;
  for (int i = 1; i <= wb.SheetCount(); ++i) {
    wb.SetActiveSheet(i);
    if (XlsUpperCase(wb.GetActiveSheetName()) == wanted) {
      found = i;
      break;
    }
  }
  if (found == 0) {
    const int n = wb.SheetCount();
    const int position = SheetPos >= 1 && SheetPos <= n ? SheetPos : n + 1;
    wb.InsertAndCopySheets(-1, position, 1);
    wb.SetActiveSheet(position);
    return;
  }
  wb.SetActiveSheet(found);
  switch (InsertInSheet) {
    case InsertInSheet_Clear:
      clearSheet_ = true;  // when the grid is written, which knows the cells to keep
      break;
    case InsertInSheet_OverwriteCells:
      break;
    case InsertInSheet_InsertRows:
    case InsertInSheet_InsertRowsExceptFirstAndSecond: {
      const int skip = InsertInSheet == InsertInSheet_InsertRows ? 0 : 1;
      const int count = io_.Grid()->RowCount() - io_.GridStartRow() - 2 * skip;
      if (count > 0) wb.InsertAndCopyRows(kMaxSheetRow, kMaxSheetRow, io_.XlsStartRow() + skip, count, true);
      break;
    }
    case InsertInSheet_InsertCols:
    case InsertInSheet_InsertColsExceptFirstAndSecond: {
      const int skip = InsertInSheet == InsertInSheet_InsertCols ? 0 : 1;
      int cols = io_.Grid()->ColumnCount();
      if (io_.Options().ExportHiddenColumns) cols += io_.Grid()->HiddenColCount();
      const int count = cols - io_.GridStartCol() - 2 * skip;
      if (count > 0) wb.InsertAndCopyCols(kMaxSheetCol, kMaxSheetCol, io_.XlsStartCol() + skip, count, true);
      break;
    }
  }
}

void TGridExporter::WriteGridToSheet(TExcelFile& wb) {
  TSheetGridData& g = *io_.Grid();
  const TASGIOOptions& o = io_.Options();
  if (clearSheet_) ClearSheetKeepingFormulas(wb);

  if (o.ExportPrintOptions) {
    wb.SetPrintScale(100);
    wb.SetPrintOptions(static_cast<uint8_t>(wb.GetPrintOptions() & ~4u));
    if (g.FixedRows() > 0 || g.FixedColumns() > 0) {
      // The fixed rows and columns print on every page.
      TXlsNamedRange titles;
      ClearNamedRange(titles);
      titles.Name = std::u16string(1, char16_t{7});
      titles.OptionFlags = 0x20;  // built-in
      titles.NameSheetIndex = wb.GetActiveSheet();
      std::u16string formula;
      if (g.FixedRows() > 0)
        formula = u"=$A$1:$" + ColumnNumberToLetters(kMaxSheetCol) + u"$" +
                  rtl::Utf8ToUtf16(std::to_string(g.FixedRows()));
      if (g.FixedColumns() > 0) {
        formula += formula.empty() ? u"=" : u",";
        formula += u"$A$1:$" + ColumnNumberToLetters(g.FixedColumns()) + u"$" +
                   rtl::Utf8ToUtf16(std::to_string(kMaxSheetRow));
      }
      titles.RangeFormula = formula;
      wb.AddRange(titles);
    }
  }
  wb.SetOutlineSummaryRowsBelowDetail(o.ExportSummaryRowsBelowDetail);
  wb.SetOutlineSummaryColsRightOfDetail(o.ExportSummaryRowsBelowDetail);
  wb.SetShowGridLines(o.ExportShowGridLines);

  sheetLinks_ = g.HyperlinkCount() > 0 ? wb.HyperLinkCount() : 0;
  hasUsedColors_ = !o.UseExcelStandardColorPalette;
  if (hasUsedColors_) usedColors_ = wb.GetUsedPaletteColors();

  // Hidden columns are shown while they are written and hidden again on every way out.
  std::vector<int> hidden;
  for (int col = 0; col < g.TotalColCount(); ++col)
    if (g.IsHiddenColumn(col)) hidden.push_back(col);
  const rtl::TScopeExit rehide([&g, &hidden, active = o.ExportHiddenColumns && !hidden.empty()] {
    if (!active) return;
    for (int col : hidden) g.HideColumn(col);
  });
  if (o.ExportHiddenColumns) g.UnHideColumnsAll();

  const int colCount = g.ColumnCount();
  const int gridStartRow = io_.GridStartRow(), gridStartCol = io_.GridStartCol();
  const int xlsStartRow = io_.XlsStartRow(), xlsStartCol = io_.XlsStartCol();
  auto realRowOf = [&](int j) { return o.ExportHiddenRows ? j : g.RealRowIndex(j); };
  auto realColOf = [&](int k) { return o.ExportHiddenColumns ? k : g.RealColIndex(k); };
  auto inSheet = [](int r, int c) { return r >= 1 && r <= kMaxSheetRow && c >= 1 && c <= kMaxSheetCol; };

  if (o.ExportCellSizes) {
    for (int j = gridStartRow; j < g.RowCount(); ++j) {
      const int r = j - gridStartRow + xlsStartRow, real = realRowOf(j);
      if (real < 0 || r < 1 || r > kMaxSheetRow) continue;
      const int twips = RoundEven((g.RowHeights(real) - 1) * 15.0);
      wb.SetRowHeight(r, twips < 1 ? 0 : twips);
    }
    for (int k = gridStartCol; k < colCount; ++k) {
      const int c = k - gridStartCol + xlsStartCol, real = realColOf(k);
      if (real < 0 || c < 1 || c > kMaxSheetCol) continue;
      const int width = RoundEven((g.ColWidths(real) - 1) * 256.0 / 7.0);
      wb.SetColumnWidth(c, width < 1 ? 0 : width);
    }
  }

  borders_.assign(static_cast<size_t>(std::max(colCount, 0)) + 2, TOneRowBorder{});
  for (int j = gridStartRow; j < g.RowCount(); ++j) {
    const int r = j - gridStartRow + xlsStartRow;
    const int realRow = realRowOf(j);
    if (realRow < 0) continue;  // past the rows a collapsed group leaves on screen
    for (int k = gridStartCol; k < colCount; ++k) {
      const int c = k - gridStartCol + xlsStartCol;
      const int realCol = realColOf(k);
      if (realCol < 0) continue;
      if (!inSheet(r, c)) {
        // Empty cells past the sheet's last row or column are left out; a text there would be lost, so
        // the export stops before anything is saved.
        if (!g.Cells(realCol, realRow).empty()) {
          throw rtl::Exception(
              "The grid does not fit on an Excel 97-2003 sheet (65536 rows, 256 columns): cell " +
              rtl::Utf16ToUtf8(ColumnNumberToLetters(c)) + std::to_string(r) + " has a value");
        }
        continue;
      }
      if (!g.IsBaseCell(realCol, realRow)) continue;
      WriteCell(wb, k, j, realCol, realRow, r, c);
    }
  }
}

namespace {

// The sheet's cell holds the result the grid read for the formula cell.
bool SameCachedResult(TExcelFile& wb, int r, int c, const sheetgrid::TCellSource& source) {
  try {
    const rtl::Variant held = wb.GetCellValue(r, c);
    switch (source.ResultKind) {
      case sheetgrid::TCellSource::skNumber:
        return !held.IsEmptyOrNull() && held.Type() != rtl::VarType::String &&
               held.Type() != rtl::VarType::Boolean && held.AsDouble() == source.Number;
      case sheetgrid::TCellSource::skText:
        return held.Type() == rtl::VarType::String && held.AsString() == source.Text;
      case sheetgrid::TCellSource::skBoolean:
        return held.Type() == rtl::VarType::Boolean && held.AsBoolean() == (source.Number != 0);
      default:
        return false;
    }
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void TGridExporter::ClearSheetKeepingFormulas(TExcelFile& wb) {
  TSheetGridData& g = *io_.Grid();
  const TASGIOOptions& o = io_.Options();
  // The cells as WriteGridToSheet places them (hidden columns shown while they are written).
  const int cols = o.ExportHiddenColumns ? g.TotalColCount() : g.ColumnCount();
  const int gridStartRow = io_.GridStartRow(), gridStartCol = io_.GridStartCol();
  const int xlsStartRow = io_.XlsStartRow(), xlsStartCol = io_.XlsStartCol();
  std::vector<std::pair<int, int>> keep;
  for (int j = gridStartRow; j < g.RowCount(); ++j) {
    const int realRow = o.ExportHiddenRows ? j : g.RealRowIndex(j);
    const int r = j - gridStartRow + xlsStartRow;
    if (realRow < 0 || r < 1 || r > kMaxSheetRow) continue;
    for (int k = gridStartCol; k < cols; ++k) {
      const int realCol = o.ExportHiddenColumns ? k : g.RealColIndex(k);
      const int c = k - gridStartCol + xlsStartCol;
      if (realCol < 0 || c < 1 || c > kMaxSheetCol || !g.IsBaseCell(realCol, realRow)) continue;
      const std::optional<sheetgrid::TCellSource> source = g.Source(realCol, realRow);
      if (!source || source->Kind != sheetgrid::TCellSource::skFormula || !g.Unchanged(realCol, realRow))
        continue;
      // The sheet holds the formula the grid read (an array formula read with its braces); a formula
      // this engine cannot put in words (an add-in function) is known by its cached result.
      std::u16string held;
      bool readable = true;
      try {
        held = wb.GetCellFormula(r, c);
      } catch (const std::exception&) {
        readable = false;
      }
      if (readable) {
        std::u16string_view read = source->Formula;
        if (read.size() > 2 && read.front() == u'{' && read.back() == u'}')
          read = read.substr(1, read.size() - 2);
        if (held.empty() || (held != read && held != source->Formula)) continue;
      } else if (!SameCachedResult(wb, r, c, *source)) {
        continue;
      }
      keep.emplace_back(r, c);
    }
  }
  wb.ClearSheetKeepingFormulas(keep);
  keptFormulas_.insert(keep.begin(), keep.end());
}

namespace {

// The grid cell's font and alignments in the format.
void ApplyFontAndAlignment(const sheetgrid::TCellStyle& style, TWbFormat& format) {
  // A cell without a font of its own keeps the sheet's.
  if (!style.FontName.empty()) format.Font.Name = style.FontName;
  SetOfTWbFontStyle fontStyle;
  if (style.FontStyle & sheetgrid::fsBold) fontStyle.Include(flsBold);
  if (style.FontStyle & sheetgrid::fsItalic) fontStyle.Include(flsItalic);
  if (style.FontStyle & sheetgrid::fsStrikeOut) fontStyle.Include(flsStrikeOut);
  format.Font.Style = fontStyle;
  format.Font.Underline = style.FontStyle & sheetgrid::fsUnderline ? fu_Single : fu_None;
  if (style.FontSize > 0) {
    const int size20 = RoundEven(style.FontSize * 20);
    format.Font.Size20 = static_cast<uint16_t>(std::clamp(size20, 20, 8191));
  }
  switch (style.HorzAlignment) {
    case TTextAlign::Center:
      format.HAlignment = fha_center;
      break;
    case TTextAlign::Leading:
      format.HAlignment = fha_left;
      break;
    case TTextAlign::Trailing:
      format.HAlignment = fha_right;
      break;
  }
  switch (style.VertAlignment) {
    case TTextAlign::Center:
      format.VAlignment = fva_center;
      break;
    case TTextAlign::Leading:
      format.VAlignment = fva_top;
      break;
    case TTextAlign::Trailing:
      format.VAlignment = fva_bottom;
      break;
  }
}

// The cell's picture when the export writes pictures and its bytes are a picture it can place; the cell
// text is then indented by the picture's width.
const sheetgrid::TCellPicture* CellPicture(const TSheetGridData& g, const TASGIOOptions& o, int realCol,
                                           int realRow, TWbFormat& format) {
  const sheetgrid::TCellPicture* picture = o.ExportImages ? g.Bitmap(realCol, realRow) : nullptr;
  TXlsImgTypes pictureKind = xli_Unknown;
  int pictureWidth = 0, pictureHeight = 0;
  if (!picture || !PictureKindAndSize(picture->Bytes, pictureKind, pictureWidth, pictureHeight))
    return nullptr;
  if (picture->Width > 0) pictureWidth = picture->Width;
  if (picture->Height > 0) pictureHeight = picture->Height;
  format.Indent = static_cast<uint8_t>(std::min(pictureWidth / 8, 15));
  return picture;
}

// The value of a workbook cell of this kind, empty for the kinds that hold none.
rtl::Variant SourceValue(sheetgrid::TCellSource::TKind kind, double number, const std::u16string& str) {
  using sheetgrid::TCellSource;
  switch (kind) {
    case TCellSource::skNumber:
      return rtl::Variant::FromDouble(number);
    case TCellSource::skBoolean:
      return rtl::Variant::FromBoolean(number != 0);
    case TCellSource::skText:
      return rtl::Variant::FromString(str);
    default:
      return {};
  }
}

}  // namespace

void TGridExporter::WriteCell(TExcelFile& wb, int displayedCol, int displayedRow, int realCol, int realRow,
                              int r, int c) {
  TSheetGridData& g = *io_.Grid();
  const TASGIOOptions& o = io_.Options();

  const sheetgrid::TMergeInfo merge = g.MergeInfo(realCol, realRow);
  if (merge.Merged()) {
    const int lastRow = std::min(r + merge.RowSpan - 1, kMaxSheetRow);
    const int lastCol = std::min(c + merge.ColSpan - 1, kMaxSheetCol);
    wb.MergeCells(r, c, lastRow, lastCol);
  }

  const sheetgrid::TCellStyle& style = g.Style(realCol, realRow);
  TWbFormat format = GridCellFormat(wb, style, realCol, merge, r, c);

  std::u16string text = NormaliseLineBreaks(g.Cells(realCol, realRow));
  std::u16string formula = text;
  if (io_.OnGetCellFormula) io_.OnGetCellFormula(&g, realCol, realRow, text, formula);
  if (o.ExportReadonlyCellsAsLocked) format.Locked = style.ReadOnly;
  if (!o.ExportHTMLTags) text = ReplaceNoCase(text, u"<br>", u"\r\n");

  const sheetgrid::TCellPicture* picture = CellPicture(g, o, realCol, realRow, format);

  if (!o.ExportHTMLTags && text.find(u"</") != std::u16string::npos) text = HtmlToPlainText(text);

  if (io_.OnCellFormat) io_.OnCellFormat(&g, realCol, realRow, c, r, text, format);
  if (const std::optional<sheetgrid::TCellSource> source = g.Source(realCol, realRow)) {
    WriteSourceCell(wb, *source, g.Unchanged(realCol, realRow), text, realCol, realRow, r, c, format);
    ApplyMergedFormat(wb, merge, r, c, format);
  } else {
    WriteGridValue(wb, text, formula, realCol, realRow, r, c, merge, format);
  }

  if (picture) ExportCellImage(wb, *picture, r, c);
  ExportCellNoteAndLink(wb, realCol, realRow, r, c);
  ReportCellWritten(displayedRow);
  (void)displayedCol;
}

TWbFormat TGridExporter::GridCellFormat(TExcelFile& wb, const sheetgrid::TCellStyle& style, int realCol,
                                        const sheetgrid::TMergeInfo& merge, int r, int c) {
  const TASGIOOptions& o = io_.Options();
  TWbFormat format = SheetCellFormat(wb, r, c);
  if (o.ExportCellProperties) {
    ApplyFontAndAlignment(style, format);
    format.Font.ColorIndex = PaletteEntry(wb, style.FontColor);
    format.FillPattern.Pattern = 1;
  }
  format.WrapText = true;
  format.Locked = false;
  format.Rotation = 0;

  ExportCellBorders(wb, realCol, merge.RowSpan - 1, merge.ColSpan - 1, format);

  if (style.Color != sheetgrid::kNoColor && o.ExportCellProperties) {
    format.FillPattern.Pattern = 2;
    format.FillPattern.FgColorIndex = PaletteEntry(wb, style.Color);
  } else {
    format.FillPattern.Pattern = 1;
  }
  return format;
}

void TGridExporter::WriteGridValue(TExcelFile& wb, std::u16string& text, const std::u16string& formula,
                                   int realCol, int realRow, int r, int c, const sheetgrid::TMergeInfo& merge,
                                   TWbFormat& format) {
  TSheetGridData& g = *io_.Grid();
  const TASGIOOptions& o = io_.Options();
  if (!text.empty()) ++valuesTyped_;
  bool asText = !o.ExportCellFormats;
  if (io_.OnExportColumnFormat) io_.OnExportColumnFormat(&io_, realCol, realRow, c, r, text, asText);

  const bool isFormula = o.ExportFormulas && !formula.empty() && formula[0] == u'=';
  // A formula goes out with the result the grid's owner knows for it, if any.
  auto writeFormula = [&] {
    rtl::Variant result;
    if (io_.OnGetCellFormulaResult) io_.OnGetCellFormulaResult(&g, realCol, realRow, formula, result);
    if (result.IsEmpty()) {
      wb.SetCellFormula(r, c, formula);
      ++formulasWithoutResult_;
    } else {
      wb.SetCellFormulaX(r, c, formula, result);
      ++formulasWithResult_;
    }
  };
  if (asText) {
    if (isFormula)
      writeFormula();
    else
      wb.SetCellValue(r, c, rtl::Variant::FromString(text));
    if (o.ExportCellProperties) {
      wb.SetCellFormat(r, c, AddFormat(wb, format));
      ApplyMergedFormat(wb, merge, r, c, format);
    }
    return;
  }
  std::u16string dateFormat = io_.DateFormat, timeFormat = io_.TimeFormat;
  if (io_.OnDateTimeFormat) io_.OnDateTimeFormat(&g, realCol, realRow, c, r, text, dateFormat, timeFormat);
  if (isFormula) {
    writeFormula();
    if (o.ExportCellProperties) wb.SetCellFormat(r, c, AddFormat(wb, format));
  } else if (o.ExportCellProperties) {
    wb.SetCellString(r, c, text, format, dateFormat, timeFormat);
  } else {
    format = SheetCellFormat(wb, r, c);
    wb.SetCellString(r, c, text, format, dateFormat, timeFormat);
  }
  ApplyMergedFormat(wb, merge, r, c, format);
}

void TGridExporter::ReportCellWritten(int displayedRow) {
  if (!io_.OnProgress) return;
  io_.OnProgress(&io_, io_.WorkSheet(), io_.WorkSheetCount(), displayedRow - io_.GridStartRow(),
                 io_.Grid()->RowCount() - io_.GridStartRow() - 1);
}

void TGridExporter::ExportCellNoteAndLink(TExcelFile& wb, int realCol, int realRow, int r, int c) {
  const TSheetGridData& g = *io_.Grid();
  if (g.CommentCount() > 0 && g.HasComment(realCol, realRow)) {
    // The note's box beside the cell, to its right (to its left at the sheet's last columns), from the
    // row above, as Excel places a new note.
    TImageProperties box;
    box.Col1 = c + 3 <= kMaxSheetCol ? c + 1 : std::max(1, c - 3);
    box.Col2 = box.Col1 + 2;
    box.Row1 = std::clamp(r - 1, 1, kMaxSheetRow - 4);
    box.Row2 = box.Row1 + 4;
    box.dx1 = 15;
    box.dy1 = 10;
    box.dx2 = 15;
    box.dy2 = 4;
    wb.SetCellComment(r, c, NormaliseLineBreaks(g.Comments(realCol, realRow)), box);
  }
  if (g.HyperlinkCount() == 0) return;
  const sheetgrid::TCellHyperlink* link = g.Hyperlink(realCol, realRow);
  if (!link) return;
  THyperLink out;
  out.LinkType =
      link->Kind <= sheetgrid::TCellHyperlink::hkWorkbook ? static_cast<THyperLinkType>(link->Kind) : hl_URL;
  out.Text = link->Target;
  out.TextMark = link->Location;
  out.Description = link->Description;
  out.TargetFrame = link->TargetFrame;
  out.Hint = link->Hint;
  TXlsCellRange range;
  range.Top = r;
  range.Left = c;
  range.Bottom = std::min(r + std::max(link->RowSpan, 1) - 1, kMaxSheetRow);
  range.Right = std::min(c + std::max(link->ColSpan, 1) - 1, kMaxSheetCol);
  // A sheet written over in place keeps one link for these cells: the grid's. (The links written here
  // follow the sheet's own.)
  for (int i = sheetLinks_; i >= 1; --i) {
    if (wb.GetHyperLinkCellRange(i) != range) continue;
    wb.DeleteHyperLink(i);
    --sheetLinks_;
  }
  wb.AddHyperLink(range, out);
}

void TGridExporter::WriteSourceAsRead(TExcelFile& wb, const sheetgrid::TCellSource& source, int r, int c) {
  using sheetgrid::TCellSource;
  const TASGIOOptions& o = io_.Options();
  if (source.Kind == TCellSource::skFormula && keptFormulas_.count({r, c})) {
    // The sheet kept the formula's record as the file has it.
  } else if (source.Kind == TCellSource::skFormula && o.ExportFormulas) {
    const bool error = source.ResultKind == TCellSource::skError;
    const rtl::Variant result = SourceValue(source.ResultKind, source.Number, source.Text);
    try {
      if (error) {
        wb.SetCellError(r, c, source.Formula, source.Text);
        ++formulasWithResult_;
      } else if (result.IsEmpty()) {
        wb.SetCellFormula(r, c, source.Formula);
        ++formulasWithoutResult_;
      } else {
        wb.SetCellFormulaX(r, c, source.Formula, result);
        ++formulasWithResult_;
      }
    } catch (const std::exception&) {
      // A formula this writer cannot express keeps its cached value; the caller is told which.
      if (error)
        wb.SetCellError(r, c, {}, source.Text);
      else if (!result.IsEmpty())
        wb.SetCellValue(r, c, result);
      io_.FormulasKeptAsValues.push_back(ColumnNumberToLetters(c) + rtl::Utf8ToUtf16(std::to_string(r)));
    }
  } else if (source.Kind == TCellSource::skFormula) {
    const rtl::Variant result = SourceValue(source.ResultKind, source.Number, source.Text);
    if (source.ResultKind == TCellSource::skError)
      wb.SetCellError(r, c, {}, source.Text);
    else if (!result.IsEmpty())
      wb.SetCellValue(r, c, result);
  } else if (source.Kind == TCellSource::skError) {
    wb.SetCellError(r, c, {}, source.Text);
  } else if (source.Kind != TCellSource::skBlank) {
    wb.SetCellValue(r, c, SourceValue(source.Kind, source.Number, source.Text));
  }
}

void TGridExporter::WriteSourceCell(TExcelFile& wb, const sheetgrid::TCellSource& source, bool unchanged,
                                    const std::u16string& text, int realCol, int realRow, int r, int c,
                                    TWbFormat& format) {
  const TASGIOOptions& o = io_.Options();
  TSheetGridData& g = *io_.Grid();
  const sheetgrid::TCellStyle& style = g.Style(realCol, realRow);
  // The cell keeps the number format, alignment, wrapping and borders the file gave it; what the user
  // changed in the grid's look (font, colours, alignment) goes over them.
  format.Format = source.NumberFormat;
  format.WrapText = style.WordWrap;
  if (o.ExportCellProperties) {
    // The font keeps its automatic colour and its kind of underline while the grid shows them as read.
    if (source.FontAutomatic && style.FontColor == source.ShownFontColor)
      format.Font.ColorIndex = kAutomaticFontColor;
    if ((style.FontStyle & sheetgrid::fsUnderline) && source.Underline != 0)
      format.Font.Underline = CodeToUnderline(source.Underline);
  }
  if (style.HorzAlignment == source.ShownHAlign && source.HAlign <= fha_center_across_selection)
    format.HAlignment = static_cast<THWbAlignment>(source.HAlign);
  if (!o.ExportHardBorders) {
    TWbOneBorder* sides[4] = {&format.Borders.Left, &format.Borders.Top, &format.Borders.Right,
                              &format.Borders.Bottom};
    for (int i = 0; i < 4; ++i) {
      if (source.BorderStyles[i] == 0 || source.BorderStyles[i] > fbs_Slanted_dash_dot) continue;
      sides[i]->Style = static_cast<TWbBorderStyle>(source.BorderStyles[i]);
      sides[i]->ColorIndex = PaletteEntry(wb, source.BorderColors[i]);
    }
  }

  if (unchanged) {
    // Written back as it was read, whatever the grid shows of it.
    WriteSourceAsRead(wb, source, r, c);
    wb.SetCellFormat(r, c, AddFormat(wb, format));
    return;
  }

  // Typed by the user: the value the text reads as under the cell's format, the format kept.
  ++valuesTyped_;
  if (o.ExportFormulas && !text.empty() && text[0] == u'=') {
    wb.SetCellFormula(r, c, text);
    ++formulasWithoutResult_;
    wb.SetCellFormat(r, c, AddFormat(wb, format));
    return;
  }
  if (text.empty()) {
    wb.SetCellFormat(r, c, AddFormat(wb, format));
    return;
  }
  if (format.Format == u"@") {
    wb.SetCellValue(r, c, rtl::Variant::FromString(text));
    wb.SetCellFormat(r, c, AddFormat(wb, format));
    return;
  }
  const std::u16string dateFormat = IsDateNumberFormat(format.Format) ? format.Format : io_.DateFormat;
  wb.SetCellString(r, c, text, format, dateFormat, io_.TimeFormat);
}

size_t TGridExporter::TWbFormatHash::operator()(const TWbFormat& f) const {
  size_t h = std::hash<std::u16string>()(f.Format) ^ (std::hash<std::u16string>()(f.Font.Name) << 1);
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x9E3779B97F4A7C15ull; };
  mix(f.Font.Size20 | uint64_t(uint32_t(f.Font.ColorIndex)) << 16 | uint64_t(f.Font.Style.Bits()) << 48 |
      uint64_t(f.Font.Underline) << 56);
  mix(uint64_t(uint32_t(f.FillPattern.FgColorIndex)) | uint64_t(f.FillPattern.Pattern) << 32 |
      uint64_t(f.HAlignment) << 40 | uint64_t(f.VAlignment) << 48 | uint64_t(f.Rotation) << 56);
  const TWbOneBorder* sides[5] = {&f.Borders.Left, &f.Borders.Right, &f.Borders.Top, &f.Borders.Bottom,
                                  &f.Borders.Diagonal};
  for (const TWbOneBorder* b : sides) mix(uint64_t(b->Style) | uint64_t(uint32_t(b->ColorIndex)) << 8);
  mix(uint64_t(f.Locked) | uint64_t(f.WrapText) << 1 | uint64_t(f.Hidden) << 2 | uint64_t(f.Indent) << 3);
  return h;
}

int TGridExporter::AddFormat(TExcelFile& wb, const TWbFormat& format) {
  // The workbook finds an equal format among its own before it adds one, and what it added stays: an
  // equal format has the index the workbook gave the first.
  if (const auto it = added_.find(format); it != added_.end()) return it->second;
  const int index = wb.AddFormat(format);
  added_.emplace(format, index);
  return index;
}

TWbFormat TGridExporter::SheetCellFormat(TExcelFile& wb, int r, int c) {
  int index = wb.GetCellFormat(r, c);
  if (index < 0) {
    if (r != formatRow_) {
      formatRow_ = r;
      rowFormat_ = wb.GetRowFormat(r);
    }
    index = rowFormat_;
    if (index <= 0) {
      if (columnFormats_.size() <= static_cast<size_t>(c))
        columnFormats_.resize(static_cast<size_t>(c) + 1, -2);
      int& column = columnFormats_[static_cast<size_t>(c)];
      if (column == -2) column = wb.GetColumnFormat(c);
      index = column;
      if (index < 0) {
        if (defaultFormat_ < 0) defaultFormat_ = wb.DefaultFormatId();
        index = defaultFormat_;
      }
    }
  }
  const auto it = formats_.find(index);
  if (it != formats_.end()) return it->second;
  return formats_.emplace(index, wb.GetFormatList(index)).first->second;
}

int TGridExporter::PaletteEntry(TExcelFile& wb, TUIColor color) {
  // A colour keeps the entry it was matched to: an entry redefined for it, or one that showed it, is in
  // use from then on, and the entries in use are never redefined.
  const TUIColor rgb = color & 0xFFFFFF;
  if (const auto it = paletteEntries_.find(rgb); it != paletteEntries_.end()) return it->second;
  const int entry = MatchPaletteColor(wb, color, hasUsedColors_ ? &usedColors_ : nullptr);
  paletteEntries_.emplace(rgb, entry);
  return entry;
}

void TGridExporter::ExportCellBorders(TExcelFile& wb, int realCol, int /*rowExtent*/, int colExtent,
                                      TWbFormat& format) {
  const int length = static_cast<int>(borders_.size());
  int n = std::clamp(colExtent, 0, std::max(length - realCol - 1, 0));
  if (!io_.Options().ExportHardBorders) return;
  const int black = PaletteEntry(wb, sheetgrid::kBlack);
  const TWbOneBorder thin{fbs_Thin, black};
  const sheetgrid::TCellBorders mode = io_.Grid()->CellBorders();
  const bool horizontal =
      mode == sheetgrid::TCellBorders::bAll || mode == sheetgrid::TCellBorders::bHorizontal;
  const bool vertical = mode == sheetgrid::TCellBorders::bAll || mode == sheetgrid::TCellBorders::bVertical;
  if (horizontal) {
    format.Borders.Top = thin;
    format.Borders.Bottom = thin;
  }
  if (vertical) {
    format.Borders.Left = thin;
    format.Borders.Right = thin;
  }
  // The carry array tells the cells below and to the right what this cell drew. (In the modes without
  // vertical lines a cell gets no left border of its own: the grid draws none either.)
  for (int i = realCol; i <= realCol + n && i >= 0 && i < length; ++i) {
    borders_[static_cast<size_t>(i)].HasBottom = horizontal;
    if (horizontal) borders_[static_cast<size_t>(i)].BottomColor = black;
  }
  if (const int right = realCol + n + 1; right >= 0 && right < length)
    borders_[static_cast<size_t>(right)].HasRight = false;
}

void TGridExporter::ApplyMergedFormat(TExcelFile& wb, const sheetgrid::TMergeInfo& merge, int r, int c,
                                      const TWbFormat& format) {
  if (!merge.Merged()) return;
  // Every cell of the area takes the base cell's format as it was written (a number format that typing
  // the base cell's text chose included).
  int index = wb.GetCellFormat(r, c);
  if (index < 0) index = AddFormat(wb, format);
  const int lastRow = std::min(r + merge.RowSpan - 1, kMaxSheetRow);
  const int lastCol = std::min(c + merge.ColSpan - 1, kMaxSheetCol);
  for (int row = r; row <= lastRow; ++row)
    for (int col = c; col <= lastCol; ++col) wb.SetCellFormat(row, col, index);
}

void TGridExporter::ExportCellImage(TExcelFile& wb, const sheetgrid::TCellPicture& picture, int r, int c) {
  TXlsImgTypes kind = xli_Unknown;
  int width = 0, height = 0;
  if (!PictureKindAndSize(picture.Bytes, kind, width, height)) return;
  if (picture.Width > 0) width = picture.Width;
  if (picture.Height > 0) height = picture.Height;
  const TImageProperties props = CalcPictureAnchor(&wb, r, c, picture.Dy, picture.Dx, height, width);
  wb.AddImage(picture.Bytes, kind, props, at_MoveAndDontResize);
}

}  // namespace grid_excel
