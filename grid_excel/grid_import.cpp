// Reading a sheet into the grid through the workbook engine. One reader serves both components: the
// workbook import bridge and the grid IO component's import differ only in the details the plan says
// (size rounding, colours of unfilled cells, text typing, which parts are copied).
#include "grid_excel/grid_import.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "grid_excel/grid_io.h"
#include "grid_excel/grid_read.h"
#include "grid_excel/workbook_password.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/excel_metrics.h"
#include "workbook/cells/formula_cells.h"
#include "workbook/cells/note_record.h"
#include "workbook/foundations/messages.h"
#include "workbook/model/facade/sheet_row_col_size.h"
#include "workbook/model/facade/xls_file.h"

namespace grid_excel {

namespace {

using sheetgrid::TCellStyle;
using sheetgrid::TSheetGridData;
using sheetgrid::TTextAlign;

// Nearest integer, an exact half to the even neighbour.
int RoundHalfEven(double v) {
  if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
  return static_cast<int>(std::nearbyint(v));
}

// What resolving colours needs, answered by the open workbook.
class TWorkbookColors final : public workbook::IWorkbookColors {
 public:
  explicit TWorkbookColors(const workbook::TXlsFile& xls) : xls_(xls) {}
  workbook::TUIColor GetPaletteColor(int32_t index) const override { return xls_.GetPaletteColor(index); }
  int32_t GetNearestPaletteIndex(workbook::TUIColor color) const override {
    return xls_.GetNearestPaletteIndex(color);
  }
  workbook::TUIColor GetThemeColor(workbook::TThemeColor theme) const override {
    return xls_.GetThemeColor(theme).ToUIColor(this);
  }
  int32_t GetCustomPaletteCount() const override { return xls_.GetCustomPaletteCount(); }

 private:
  const workbook::TXlsFile& xls_;
};

// What the size conversions need, answered by the open workbook and its active sheet.
using TWorkbookSizes = workbook::TSheetRowColSize;

sheetgrid::TUIColor ToGrid(workbook::TUIColor c) { return c.ToAlphaColor(); }

// The cell text as the grid keeps it: line breaks as carriage return and line feed, no blanks or
// control characters at either end. Most texts need nothing done and come back as they are; a text
// that changes is made in `out`.
std::u16string_view GridText(std::u16string_view text, std::u16string& out) {
  bool plain = text.empty() || (text.front() > u' ' && text.back() > u' ');
  // Most texts are short and have no line break: looked at whole, without a branch per character.
  bool breaks = false;
  for (const char16_t ch : text) breaks |= (ch == u'\r') | (ch == u'\n');
  plain = plain && !breaks;
  if (plain) return text;
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (ch == u'\r' || ch == u'\n') {
      out += u"\r\n";
      if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      out += ch;
    }
  }
  size_t b = 0, e = out.size();
  while (b < e && out[b] <= u' ') ++b;
  while (e > b && out[e - 1] <= u' ') --e;
  return std::u16string_view(out).substr(b, e - b);
}

// The cached result of a formula cell as a variant; errors and other kinds give an empty variant.
rtl::Variant FormulaResultVariant(const workbook::TCellValue& v) {
  if (!v.IsFormula()) return {};
  const workbook::TSingleFormulaValue& r = v.AsFormula().Result;
  if (r.IsString()) return rtl::Variant::FromString(r.Text);
  if (r.IsBoolean()) return rtl::Variant::FromBoolean(r.AsBoolean());
  if (r.IsNumber()) return rtl::Variant::FromDouble(r.Number);
  if (r.IsDateTime()) return rtl::Variant::FromDate(r.Number);
  return {};
}

// The kind of the value a cell shows, for the general alignment.
enum class TShownKind : uint8_t { Empty, Number, Text, Boolean, Error };

TShownKind ShownKind(const workbook::TCellValue& v) {
  if (v.IsFormula()) {
    const workbook::TSingleFormulaValue r = v.AsFormula().Result;
    if (r.IsString()) return TShownKind::Text;
    if (r.IsBoolean()) return TShownKind::Boolean;
    if (r.IsError()) return TShownKind::Error;
    if (r.IsNumber() || r.IsDateTime()) return TShownKind::Number;
    return TShownKind::Empty;
  }
  if (v.IsString()) return TShownKind::Text;
  if (v.IsBoolean()) return TShownKind::Boolean;
  if (v.IsError()) return TShownKind::Error;
  if (v.IsNumber() || v.IsDateTime()) return TShownKind::Number;
  return TShownKind::Empty;
}

// The look a cell format gives, worked out once per format.
struct TFormatLook {
  bool Locked = false;
  std::u16string FontName;
  double FontPoints = 0;
  uint8_t FontStyle = 0;
  sheetgrid::TUIColor FontColor = sheetgrid::kBlack;
  sheetgrid::TUIColor Fill = sheetgrid::kNoColor;
  bool HasAngle = false;
  int Angle = 0;
  workbook::THWbAlignment HAlign = workbook::THWbAlignment::General;
  TTextAlign VAlign = TTextAlign::Trailing;
  bool Wrap = false;
  workbook::TWbFont Font;  // for the HTML text
  // As the file has them, for the cell sources.
  std::u16string NumberFormat;
  uint8_t HAlignCode = 0;
  uint8_t BorderStyles[4] = {0, 0, 0, 0};
  sheetgrid::TUIColor BorderColors[4] = {sheetgrid::kBlack, sheetgrid::kBlack, sheetgrid::kBlack,
                                         sheetgrid::kBlack};
};

class TSheetReader {
 public:
  // With `keep`, the workbook `xls` is: the cells of a sheet read whole into a cleared grid sized to
  // it are left to a row filler that keeps the workbook (see TSheetCellFiller).
  TSheetReader(workbook::TXlsFile& xls, TSheetGridData& grid, const TReadPlan& plan,
               std::shared_ptr<workbook::TXlsFile> keep = nullptr)
      : xls_(xls), grid_(grid), plan_(plan), colors_(xls), sizes_(xls), keep_(std::move(keep)) {}

  void Run();
  // The cells (texts, styles, sources) of grid rows firstGridRow..lastGridRow, of sheet rows up to
  // lastRow and columns up to lastCol, as Run reads them.
  void FillCells(int firstGridRow, int lastGridRow, int32_t lastRow, int lastCol);
  // Rows plan_.FirstRow..plan_.LastRow only (plan_.RowsOnly).
  void RunRows();

 private:
  void SetZoomAndOffsets();
  void SetDefaultSizes();
  // The cells of sheet row r up to column lastCol, and its heights when sizes are read.
  void ReadRow(int32_t r, int lastCol);
  const TFormatLook& Look(int32_t xf);
  // Heights of sheet rows firstRow..lastRow, widths of the columns up to lastCol.
  void ReadSizes(int firstRow, int lastRow, int lastCol);
  void ReadMerges(int lastRow, int lastCol);
  void ReadCell(int32_t r, int32_t c);
  void FlushRow(int gr);
  void KeepSource(int gc, int gr, int32_t xf, const workbook::TCellValue& value, uint32_t style);
  // The format's part of a cell's source (number format, alignment, borders, font).
  void FillSourceLook(sheetgrid::TCellSource& s, int32_t xf, uint32_t style);
  uint32_t SourceLookFor(int32_t xf, uint32_t style);
  // A plain text shown as itself (shown is the cell's text) or a number: its source kept with the
  // look alone; false for any other value, whose source KeepSource keeps.
  bool KeepPlainSource(int gc, int gr, int32_t xf, const workbook::TCellValue& value, uint32_t style,
                       std::u16string_view shown);
  void ReadComments(int32_t r);
  // The sheet's hyperlinks, each on the first cell of its range; links whose first cell is outside the
  // grid are left out.
  void ReadHyperlinks();
  // Each picture of the sheet in the cell its anchor starts in, at the anchor's offset and size.
  void ReadPictures();
  // Rows and columns grow to the cells the pictures start in: a picture below or right of the last
  // cell still shows.
  void ExtendToPictures(int32_t& rows, int32_t& cols);
  // Rows and columns grow to the cells that hold a comment: a note on an empty cell past the last
  // filled one is shown too.
  void ExtendToComments(int32_t& rows, int32_t& cols);
  // The first cell of every hyperlink, so that a link on a cell without a value is not left out.
  void ExtendToHyperlinks(int32_t& rows, int32_t& cols);
  // The grid reaches the last cell of each merged area that starts inside it, so that the area (and its
  // text, centred over all of it) is not cut at the grid's edge; an area of a whole row or column width
  // (over 256 columns or 1024 rows) is left as far as the grid goes.
  void ExtendToMerges(int32_t& rows, int32_t& cols);
  void ReadOutline(int lastRow);
  void FoldHiddenGroup(int firstRow, int rows);
  uint32_t StyleFor(uint32_t base, int32_t xf, TShownKind kind, int64_t fontColor);
  // The format a cell shows when a table covers it: a key below -1 standing for the cell's format
  // with the table's style laid over it (Look finds it), else the cell's own XF.
  int32_t TableLook(int32_t r, int32_t c, int32_t xf);
  double RowUnitsPerPixel();
  double ColUnitsPerPixel();

  workbook::TXlsFile& xls_;
  TSheetGridData& grid_;
  const TReadPlan& plan_;
  TWorkbookColors colors_;
  TWorkbookSizes sizes_;
  std::shared_ptr<workbook::TXlsFile> keep_;
  int32_t sheet_ = 1;
  int rowOffset_ = 0, colOffset_ = 0;
  double z_ = 1;
  bool merges_ = false;
  std::unordered_map<int32_t, TFormatLook> looks_;
  // The sheet's tables and the formats their styles made, numbered from -2 down.
  std::vector<workbook::TTableStyleTarget> tables_;
  std::vector<workbook::TWbFormat> tableFormats_;
  std::vector<int32_t> tableFormatXfs_;
  std::u16string scratch_;           // a cell text being changed for the grid
  std::u16string owned_;             // a formula or HTML text shown
  workbook::TRichString shownText_;  // the cell's shown text, its storage kept from cell to cell
  // The cells of the row being read whose texts wait for FlushRow: their texts end to end in
  // rowChars_, their values in values_ (kept from row to row, so their storage is reused).
  struct TPending {
    int Col;
    uint32_t Style;
    int32_t Xf;
    size_t Start, Size;
    bool Text, FormulaText;
  };
  std::vector<TPending> pending_;
  std::vector<workbook::TCellValue> values_;
  std::u16string rowChars_;
  std::vector<int> rowCols_;
  // The columns of the stored cells of the row being read.
  std::vector<int32_t> storedCols_;
  std::vector<uint32_t> rowStyles_;
  std::vector<std::u16string_view> rowTexts_;
  sheetgrid::TCellSource source_;  // the source being kept for a cell
  struct TStyleKey {
    uint32_t base;
    int32_t xf;
    TShownKind kind;
    int64_t fontColor;
    bool operator==(const TStyleKey&) const = default;
  };
  struct TStyleKeyHash {
    size_t operator()(const TStyleKey& k) const {
      return std::hash<uint64_t>()((uint64_t(k.base) << 32) ^ uint64_t(uint32_t(k.xf)) ^
                                   (uint64_t(k.kind) << 29) ^ uint64_t(k.fontColor) * 0x9E3779B97F4A7C15ull);
    }
  };
  std::unordered_map<TStyleKey, uint32_t, TStyleKeyHash> styles_;
  // The grid's source looks by XF and style, and the one found last.
  std::unordered_map<uint64_t, uint32_t> sourceLooks_;
  uint64_t lastSourceLookKey_ = 0;
  const std::pair<const uint64_t, uint32_t>* lastSourceLook_ = nullptr;
  // The format and the style found last (the maps' nodes stay where they are).
  int32_t lastLookXf_ = 0;
  const TFormatLook* lastLook_ = nullptr;
  TStyleKey lastStyleKey_{};
  const std::pair<const TStyleKey, uint32_t>* lastStyle_ = nullptr;
};

double TSheetReader::RowUnitsPerPixel() {
  if (plan_.Io) return 15;
  return workbook::ExcelMetrics::RowHeightUnitsPerPixel(sizes_);
}

double TSheetReader::ColUnitsPerPixel() {
  if (plan_.Io) return 256.0 / 7;
  try {
    return workbook::ExcelMetrics::ColumnWidthUnitsPerPixel(sizes_);
  } catch (const std::exception&) {
    // No way to measure the default font here: the usual digit width.
    return 256.0 / 7;
  }
}

const TFormatLook& TSheetReader::Look(int32_t xf) {
  // Runs of cells share a format: the last one is tried first.
  if (lastLook_ && xf == lastLookXf_) return *lastLook_;
  if (const auto it = looks_.find(xf); it != looks_.end()) {
    lastLookXf_ = xf;
    lastLook_ = &it->second;
    return it->second;
  }
  const workbook::TWbFormat f = xf <= -2 && size_t(-2 - xf) < tableFormats_.size()
                                    ? tableFormats_[size_t(-2 - xf)]
                                    : xls_.GetFormat(xf);
  TFormatLook l;
  l.Locked = f.Locked;
  l.Font = f.Font;
  l.FontName = f.Font.Name;
  l.FontPoints = f.Font.Size20 / 20.0 * z_;
  if (!(l.FontPoints >= 0 && l.FontPoints <= 409)) l.FontPoints = 0;
  if (f.Font.Style & workbook::TWbFontStyle::Bold) l.FontStyle |= sheetgrid::fsBold;
  if (f.Font.Style & workbook::TWbFontStyle::Italic) l.FontStyle |= sheetgrid::fsItalic;
  if (f.Font.Style & workbook::TWbFontStyle::StrikeOut) l.FontStyle |= sheetgrid::fsStrikeOut;
  if (f.Font.Underline != workbook::TWbUnderline::None) l.FontStyle |= sheetgrid::fsUnderline;
  if (f.Font.Color.IsAutomatic()) {
    l.FontColor = sheetgrid::kBlack;
  } else {
    const workbook::TUIColor c = f.Font.Color.ToColorOr(&colors_, workbook::TUIColor::FromUInt32(0xFF000000));
    l.FontColor = ToGrid(workbook::TUIColor::WithAlpha(255, c));
  }
  // A filled cell shows its pattern's foreground colour.
  const bool filled = plan_.Io ? f.FillPattern.Pattern != 1 : f.FillPattern.Pattern == 2;
  if (filled && !f.FillPattern.FgColor.IsAutomatic()) {
    const workbook::TUIColor c = f.FillPattern.FgColor.ToColor(&colors_);
    l.Fill = c.IsEmpty() ? sheetgrid::kNoColor : ToGrid(workbook::TUIColor::WithAlpha(255, c));
  } else {
    l.Fill = sheetgrid::kNoColor;
  }
  // Rotation: 1..90 counter-clockwise, 91..180 clockwise by (value - 90); 255 stacked text.
  if (f.Rotation >= 1 && f.Rotation <= 90) {
    l.HasAngle = true;
    l.Angle = f.Rotation;
  } else if (f.Rotation >= 91 && f.Rotation <= 180) {
    l.HasAngle = true;
    l.Angle = 90 - f.Rotation;
  }
  l.HAlign = f.HAlignment;
  l.VAlign = f.VAlignment == workbook::TVWbAlignment::Top      ? TTextAlign::Leading
             : f.VAlignment == workbook::TVWbAlignment::Center ? TTextAlign::Center
                                                               : TTextAlign::Trailing;
  l.Wrap = f.WrapText;
  l.NumberFormat = f.Format;
  l.HAlignCode = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(f.HAlignment), 0, 7));
  const workbook::TWbOneBorder* sides[4] = {&f.Borders.Left, &f.Borders.Top, &f.Borders.Right,
                                            &f.Borders.Bottom};
  for (int i = 0; i < 4; ++i) {
    l.BorderStyles[i] = static_cast<uint8_t>(std::clamp<int32_t>(sides[i]->Style, 0, 13));
    if (l.BorderStyles[i] != 0 && !sides[i]->Color.IsAutomatic()) {
      const workbook::TUIColor c = sides[i]->Color.ToColor(&colors_);
      if (!c.IsEmpty()) l.BorderColors[i] = ToGrid(workbook::TUIColor::WithAlpha(255, c));
    }
  }
  lastLookXf_ = xf;
  lastLook_ = &looks_.emplace(xf, std::move(l)).first->second;
  return *lastLook_;
}

// The grid style of a cell: its present style with the format's look, the alignment its value needs and
// the font colour its number format chose (-1: the format's own).
int32_t TSheetReader::TableLook(int32_t r, int32_t c, int32_t xf) {
  for (const workbook::TTableStyleTarget& t : tables_) {
    if (!t.Range.Contains(r - 1, c - 1)) continue;
    const workbook::TWbFormat f = xls_.GetTableStyleFormat(t, r, c, xls_.GetFormat(xf));
    if (!f.HasValue()) return xf;
    // The style changes font, fill and borders only: formats of one XF that agree on these are one.
    for (size_t i = 0; i < tableFormats_.size(); ++i) {
      const workbook::TWbFormat& o = tableFormats_[i];
      if (tableFormatXfs_[i] == xf && o.Font.Equals(f.Font) && o.Borders.Equals(f.Borders) &&
          o.FillPattern.Equals(f.FillPattern))
        return -2 - static_cast<int32_t>(i);
    }
    tableFormats_.push_back(f);
    tableFormatXfs_.push_back(xf);
    return -1 - static_cast<int32_t>(tableFormats_.size());
  }
  return xf;
}

uint32_t TSheetReader::StyleFor(uint32_t base, int32_t xf, TShownKind kind, int64_t fontColor) {
  const TStyleKey key{base, xf, kind, fontColor};
  if (lastStyle_ && key == lastStyleKey_) return lastStyle_->second;
  if (const auto it = styles_.find(key); it != styles_.end()) {
    lastStyleKey_ = key;
    lastStyle_ = &*it;
    return it->second;
  }
  TCellStyle s = grid_.StyleAt(base);
  const TFormatLook& l = Look(xf);
  if (plan_.Locked) s.ReadOnly = l.Locked;
  if (plan_.Formatting) {
    s.FontColor = l.FontColor;
    s.FontSize = l.FontPoints;
    s.FontName = l.FontName;
    s.FontStyle |= l.FontStyle;
    s.Color = l.Fill;
    if (l.HasAngle) s.Angle = static_cast<int16_t>(l.Angle);
    switch (l.HAlign) {
      case workbook::THWbAlignment::Left:
        s.HorzAlignment = TTextAlign::Leading;
        break;
      case workbook::THWbAlignment::Center:
        s.HorzAlignment = TTextAlign::Center;
        break;
      case workbook::THWbAlignment::Right:
        s.HorzAlignment = TTextAlign::Trailing;
        break;
      default:
        s.HorzAlignment = kind == TShownKind::Text ? TTextAlign::Leading
                          : kind == TShownKind::Boolean || (!plan_.Io && kind == TShownKind::Error)
                              ? TTextAlign::Center
                              : TTextAlign::Trailing;
        break;
    }
    s.VertAlignment = l.VAlign;
    s.WordWrap = l.Wrap;
    if (fontColor >= 0) s.FontColor = static_cast<sheetgrid::TUIColor>(fontColor);
  }
  const uint32_t index = grid_.InternStyle(s);
  lastStyleKey_ = key;
  lastStyle_ = &*styles_.emplace(key, index).first;
  return index;
}

void TSheetReader::ReadSizes(int firstRow, int lastRow, int lastCol) {
  const double rowUnits = RowUnitsPerPixel(), colUnits = ColUnitsPerPixel();
  const int extra = plan_.Io ? 1 : 0;
  for (int r = firstRow; r <= lastRow; ++r) {
    const int gr = r + rowOffset_;
    if (gr < 0 || gr >= grid_.RowCount()) continue;
    const int32_t twips = xls_.GetRowHeight(r, !plan_.Io);
    const int height = std::max(0, RoundHalfEven(twips / rowUnits * z_) + extra);
    grid_.SetRowHeights(gr, height > 0 ? height + plan_.LinePixels : 0);
  }
  for (int c = plan_.XlsStartCol; c <= lastCol; ++c) {
    const int gc = c + colOffset_;
    if (gc < 0 || gc >= grid_.TotalColCount()) continue;
    const int32_t width = xls_.GetColWidth(c, !plan_.Io);
    const int pixels = std::max(0, RoundHalfEven(width / colUnits * z_) + extra);
    grid_.SetColWidths(gc, pixels > 0 ? pixels + plan_.LinePixels : 0);
  }
}

void TSheetReader::ReadMerges(int lastRow, int lastCol) {
  const int32_t count = xls_.GetCellMergedListCount();
  merges_ = count > 0;
  for (int32_t i = 1; i <= count; ++i) {
    const workbook::TXlsCellRange m = xls_.GetCellMergedList(i);
    if (m.Top < plan_.XlsStartRow || m.Left < plan_.XlsStartCol || m.Top > lastRow || m.Left > lastCol)
      continue;
    const int gc = m.Left + colOffset_, gr = m.Top + rowOffset_;
    if (gc < 0 || gr < 0 || gc >= grid_.TotalColCount() || gr >= grid_.RowCount()) continue;
    const int cols = m.Right - m.Left + 1, rows = m.Bottom - m.Top + 1;
    if (cols > 1 || rows > 1) grid_.MergeCells(gc, gr, cols, rows);
  }
}

void TSheetReader::ReadCell(int32_t r, int32_t c) {
  const int gc = c + colOffset_, gr = r + rowOffset_;
  if (gc < 0 || gr < 0 || gc >= grid_.TotalColCount() || gr >= grid_.RowCount()) return;
  if (merges_) {
    const workbook::TXlsCellRange m = xls_.CellMergedBounds(r, c);
    if (m.Top != r || m.Left != c) return;  // inside a merged area: its first cell holds it
  }
  // One fetch gives the value, the XF and the shown text (through the XF's compiled number format).
  int32_t xf = -1;
  if (pending_.size() == values_.size()) values_.emplace_back();
  workbook::TCellValue& value = values_[pending_.size()];
  workbook::TUIColor color;
  const workbook::TRichString& rich = shownText_;
  xls_.GetCellValueAndShownText(sheet_, r, c, value, xf, color, shownText_);
  if (xf < 0) xf = xls_.GetCellVisibleXF(r, c);
  const TShownKind kind = ShownKind(value);

  // The shown text is a view of the rich text, or of `owned` for a formula or HTML text.
  std::u16string_view text;
  std::u16string& owned = owned_;
  owned.clear();
  int64_t fontColor = -1;
  bool setText = kind != TShownKind::Empty;
  // The grid shows the formula itself rather than its result.
  bool formulaText = false;
  if (plan_.Io) {
    // The component's import: the formula text when asked for, else the value through its format.
    if (plan_.Formatting && plan_.Formulas && value.IsFormula() && !value.AsFormula().Text.empty() &&
        value.AsFormula().Text[0] == u'=') {
      owned = value.AsFormula().Text;
      text = owned;
      formulaText = true;
    } else {
      text = rich.AsString();
      if (!color.IsEmpty() && plan_.Formatting) fontColor = ToGrid(workbook::TUIColor::WithAlpha(255, color));
    }
    setText = true;
  } else if (plan_.Formulas && value.IsFormula()) {
    owned = value.AsFormula().Text;
    text = owned;
    formulaText = true;
  } else {
    if (plan_.Html) {
      owned = rich.ToHtml(&colors_, Look(xf).Font);
      text = owned;
    } else {
      text = rich.AsString();
    }
    if (plan_.Formatting) {
      if (!color.IsEmpty()) {
        fontColor = ToGrid(workbook::TUIColor::WithAlpha(255, color));
      } else if (rich.RunCount() > 0 && rich.GetRun(0).FirstChar == 0) {
        const workbook::TExcelColor& runColor = rich.GetRun(0).Font.Color;
        const workbook::TUIColor c2 =
            runColor.IsAutomatic() ? workbook::TUIColor::FromUInt32(0xFF000000) : runColor.ToColor(&colors_);
        if (!c2.IsEmpty()) fontColor = ToGrid(workbook::TUIColor::WithAlpha(255, c2));
      }
    }
  }

  const uint32_t base = plan_.Clear ? 0 : grid_.StyleIndex(gc, gr);
  const int32_t lookXf = tables_.empty() ? xf : TableLook(r, c, xf);
  const uint32_t style = plan_.Formatting || plan_.Locked ? StyleFor(base, lookXf, kind, fontColor) : base;
  if (setText) {
    // The row's texts go into the grid together (FlushRow), the cell's source after its text.
    const std::u16string_view shown = plan_.CellFormats ? GridText(text, scratch_) : text;
    pending_.push_back(
        TPending{gc, style, xf, rowChars_.size(), shown.size(), kind == TShownKind::Text, formulaText});
    rowChars_.append(shown);
    return;
  }
  if (style != base) grid_.SetStyleIndex(gc, gr, style);
  if (plan_.Sources) KeepSource(gc, gr, xf, value, style);
}

void TSheetReader::FlushRow(int gr) {
  if (pending_.empty()) return;
  const size_t n = pending_.size();
  rowCols_.resize(n);
  rowStyles_.resize(n);
  rowTexts_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    rowCols_[i] = pending_[i].Col;
    rowStyles_[i] = pending_[i].Style;
    rowTexts_[i] = std::u16string_view(rowChars_).substr(pending_[i].Start, pending_[i].Size);
  }
  grid_.SetRowCells(gr, rowCols_.data(), rowTexts_.data(), rowStyles_.data(), n);
  for (size_t i = 0; i < n; ++i) {
    const TPending& p = pending_[i];
    const workbook::TCellValue& value = values_[i];
    // A text, or the text result of a formula the grid shows as its result.
    if (plan_.TextCell && p.Text && !p.FormulaText) plan_.TextCell(p.Col, gr);
    if (plan_.FormulaResult && p.FormulaText) plan_.FormulaResult(p.Col, gr, FormulaResultVariant(value));
    if (plan_.Sources && (p.FormulaText || value.IsFormula() ||
                          !KeepPlainSource(p.Col, gr, p.Xf, value, p.Style, rowTexts_[i])))
      KeepSource(p.Col, gr, p.Xf, value, p.Style);
  }
  pending_.clear();
  rowChars_.clear();
}

void TSheetReader::FillSourceLook(sheetgrid::TCellSource& s, int32_t xf, uint32_t style) {
  const TFormatLook& l = Look(xf);
  s.NumberFormat = l.NumberFormat;
  s.HAlign = l.HAlignCode;
  s.ShownHAlign = grid_.StyleAt(style).HorzAlignment;
  s.WrapText = l.Wrap;
  for (int i = 0; i < 4; ++i) {
    s.BorderStyles[i] = l.BorderStyles[i];
    s.BorderColors[i] = l.BorderColors[i];
  }
  s.FontAutomatic = l.Font.Color.IsAutomatic();
  s.ShownFontColor = grid_.StyleAt(style).FontColor;
  s.Underline = 0;
  switch (l.Font.Underline) {
    case workbook::TWbUnderline::None:
      break;
    case workbook::TWbUnderline::Single:
      s.Underline = 1;
      break;
    case workbook::TWbUnderline::Double:
      s.Underline = 2;
      break;
    case workbook::TWbUnderline::SingleAccounting:
      s.Underline = 0x21;
      break;
    case workbook::TWbUnderline::DoubleAccounting:
      s.Underline = 0x22;
      break;
  }
}

uint32_t TSheetReader::SourceLookFor(int32_t xf, uint32_t style) {
  const uint64_t key = uint64_t(uint32_t(xf)) << 32 | style;
  if (lastSourceLook_ && key == lastSourceLookKey_) return lastSourceLook_->second;
  auto it = sourceLooks_.find(key);
  if (it == sourceLooks_.end()) {
    sheetgrid::TCellSource look;
    FillSourceLook(look, xf, style);
    it = sourceLooks_.emplace(key, grid_.SourceLook(look)).first;
  }
  lastSourceLookKey_ = key;
  lastSourceLook_ = &*it;
  return it->second;
}

// A text the cell shows as itself keeps its source in the cell, the look of its format all there is
// to keep; a number (or date) keeps its value besides.
bool TSheetReader::KeepPlainSource(int gc, int gr, int32_t xf, const workbook::TCellValue& value,
                                   uint32_t style, std::u16string_view shown) {
  if (value.IsString()) {
    if (value.AsRichString().Text() != shown) return false;
    grid_.SetInlineSource(gc, gr, false, 0, SourceLookFor(xf, style));
    return true;
  }
  if (value.IsNumber() || value.IsDateTime()) {
    grid_.SetNumberSource(gc, gr, value.IsNumber() ? value.AsNumber() : value.AsDateTime(),
                          SourceLookFor(xf, style));
    return true;
  }
  return false;
}

void TSheetReader::KeepSource(int gc, int gr, int32_t xf, const workbook::TCellValue& value, uint32_t style) {
  using sheetgrid::TCellSource;
  // One source object serves every cell, so its strings keep their room from cell to cell.
  TCellSource& s = source_;
  s.Kind = s.ResultKind = TCellSource::skBlank;
  s.Number = 0;
  s.Text.clear();
  s.Formula.clear();
  auto kindOf = [](const auto& v, double& number, std::u16string& text) {
    if (v.IsNumber() || v.IsDateTime()) {
      number = v.IsNumber() ? v.AsNumber() : v.AsDateTime();
      return TCellSource::skNumber;
    }
    if (v.IsBoolean()) {
      number = v.AsBoolean() ? 1 : 0;
      return TCellSource::skBoolean;
    }
    if (v.IsError()) {
      text = workbook::ErrorCodeToText(v.AsError());
      return TCellSource::skError;
    }
    if (v.IsString()) return TCellSource::skText;
    return TCellSource::skBlank;
  };
  if (value.IsFormula()) {
    const workbook::TFormula f = value.AsFormula();
    s.Kind = TCellSource::skFormula;
    s.Formula = f.Text;
    const workbook::TSingleFormulaValue& r = f.Result;
    s.ResultKind = kindOf(r, s.Number, s.Text);
    if (s.ResultKind == TCellSource::skText) s.Text = r.Text;
  } else {
    s.Kind = kindOf(value, s.Number, s.Text);
    if (s.Kind == TCellSource::skText) s.Text = value.AsRichString().AsString();
  }
  FillSourceLook(s, xf, style);
  // The text the cell was given, to tell an edit from the text as read.
  s.Shown = grid_.CellText(gc, gr);
  grid_.SetSource(gc, gr, s);
}

void TSheetReader::ReadComments(int32_t r) {
  const int32_t count = r <= xls_.GetCommentRowCount() ? xls_.GetCommentCountInRow(r) : 0;
  if (count == 0) return;
  const int gr = r + rowOffset_;
  if (gr < 0 || gr >= grid_.RowCount()) return;
  for (int32_t k = 1; k <= count; ++k) {
    const int gc = xls_.GetCommentCol(r, k) + colOffset_;
    if (gc < 0 || gc >= grid_.TotalColCount()) continue;
    std::u16string text = xls_.GetCommentText(r, k).AsString();
    if (!text.empty()) grid_.SetComments(gc, gr, std::move(text));
  }
}

void TSheetReader::ReadHyperlinks() {
  int32_t count = 0;
  try {
    count = xls_.GetHyperLinkCount();
  } catch (const rtl::Exception&) {
    return;  // links that cannot be read are left out; the sheet still opens
  }
  for (int32_t i = 1; i <= count; ++i) {
    const workbook::TXlsCellRange range = xls_.GetHyperLinkCellRange(i);
    const int gr = range.Top + rowOffset_, gc = range.Left + colOffset_;
    if (range.Top < plan_.XlsStartRow || range.Left < plan_.XlsStartCol || gr >= grid_.RowCount() ||
        gc >= grid_.TotalColCount() || range.Bottom < range.Top || range.Right < range.Left)
      continue;
    const workbook::THyperLink link = xls_.GetHyperLink(i);
    sheetgrid::TCellHyperlink cell;
    const auto kind = static_cast<int32_t>(link.LinkType);
    cell.Kind = kind >= 0 && kind <= sheetgrid::TCellHyperlink::hkWorkbook
                    ? static_cast<sheetgrid::TCellHyperlink::TKind>(kind)
                    : sheetgrid::TCellHyperlink::hkUrl;
    cell.Target = link.Text;
    cell.Location = link.Location;
    cell.Description = link.Description;
    cell.TargetFrame = link.TargetFrame;
    cell.Hint = link.Hint;
    cell.ColSpan = static_cast<int>(std::min<int64_t>(int64_t(range.Right) - range.Left + 1, 1 << 20));
    cell.RowSpan = static_cast<int>(std::min<int64_t>(int64_t(range.Bottom) - range.Top + 1, 1 << 22));
    grid_.SetHyperlink(gc, gr, std::move(cell));
  }
}

void TSheetReader::ExtendToComments(int32_t& rows, int32_t& cols) {
  const int32_t last = xls_.GetCommentRowCount();
  for (int32_t r = 1; r <= last; ++r) {
    const int32_t count = xls_.GetCommentCountInRow(r);
    if (count == 0) continue;
    rows = std::max(rows, r);
    cols = std::max(cols, xls_.GetCommentCol(r, count));  // by column: the last is the rightmost
  }
}

void TSheetReader::ExtendToHyperlinks(int32_t& rows, int32_t& cols) {
  try {
    const int32_t count = xls_.GetHyperLinkCount();
    for (int32_t i = 1; i <= count; ++i) {
      const workbook::TXlsCellRange range = xls_.GetHyperLinkCellRange(i);
      if (range.Bottom < range.Top || range.Right < range.Left) continue;
      rows = std::max(rows, range.Top);
      cols = std::max(cols, range.Left);
    }
  } catch (const rtl::Exception&) {
    // Links that cannot be read do not size the grid (and are left out).
  }
}

void TSheetReader::ExtendToMerges(int32_t& rows, int32_t& cols) {
  const int32_t count = xls_.GetCellMergedListCount();
  const int32_t firstRows = rows, firstCols = cols;
  for (int32_t i = 1; i <= count; ++i) {
    const workbook::TXlsCellRange m = xls_.GetCellMergedList(i);
    if (m.Top > firstRows || m.Left > firstCols || m.Bottom < m.Top || m.Right < m.Left) continue;
    if (m.Bottom - m.Top < 1024) rows = std::max(rows, m.Bottom);
    if (m.Right - m.Left < 256) cols = std::max(cols, m.Right);
  }
}

void TSheetReader::ExtendToPictures(int32_t& rows, int32_t& cols) {
  try {
    for (int32_t i = 1; i <= xls_.GetImageCount(); ++i) {
      const workbook::IImageProperties p = xls_.GetImageProperties(i);
      if (!p || !p->Anchor.HasValue()) continue;
      const workbook::TClientAnchor& a = p->Anchor;
      rows = std::max(rows, a.Row1);
      cols = std::max(cols, a.Col1);
      // The grid reaches the picture's last cell, so the picture is not cut at the grid's edge. An end
      // past the extent the picture is drawn over (see ReadPictures) leaves the grid at its first cell.
      if (a.Row2 >= a.Row1 && a.Row2 - a.Row1 < 1024) rows = std::max(rows, a.Row2);
      if (a.Col2 >= a.Col1 && a.Col2 - a.Col1 < 256) cols = std::max(cols, a.Col2);
    }
  } catch (const rtl::Exception&) {
    // Pictures that cannot be read do not size the grid.
  }
}

void TSheetReader::ReadPictures() {
  for (int32_t i = 1; i <= xls_.GetImageCount(); ++i) {
    try {
      int32_t type = 9;
      std::vector<uint8_t> bytes;
      xls_.GetImageData(i, u"", type, bytes);
      const workbook::IImageProperties properties = xls_.GetImageProperties(i);
      if (bytes.empty() || !properties || !properties->Anchor.HasValue()) continue;
      const workbook::TClientAnchor& a = properties->Anchor;
      const int gr = a.Row1 + rowOffset_, gc = a.Col1 + colOffset_;
      if (a.Row1 < plan_.XlsStartRow || a.Col1 < plan_.XlsStartCol || gr >= grid_.RowCount() ||
          gc >= grid_.TotalColCount())
        continue;
      auto colPx = [&](int32_t c) { return xls_.GetColWidth(c, true) / ColUnitsPerPixel() * z_; };
      auto rowPx = [&](int32_t r) { return xls_.GetRowHeight(r, true) / RowUnitsPerPixel() * z_; };
      const double dx = colPx(a.Col1) * a.GetDx1Clamped() / 1024.0;
      const double dy = rowPx(a.Row1) * a.GetDy1Clamped() / 255.0;
      // The drawn size from the anchor's cells; a picture spanning more cells than a screen shows
      // keeps its own size.
      double width = 0, height = 0;
      if (a.Col2 >= a.Col1 && a.Row2 >= a.Row1 && a.Col2 - a.Col1 < 256 && a.Row2 - a.Row1 < 1024) {
        for (int32_t c = a.Col1; c < a.Col2; ++c) width += colPx(c);
        for (int32_t r = a.Row1; r < a.Row2; ++r) height += rowPx(r);
        width += colPx(a.Col2) * a.GetDx2Clamped() / 1024.0 - dx;
        height += rowPx(a.Row2) * a.GetDy2Clamped() / 255.0 - dy;
      }
      grid_.CreateBitmap(gc, gr, std::move(bytes), std::max(0, static_cast<int>(std::lround(width))),
                         std::max(0, static_cast<int>(std::lround(height))),
                         static_cast<int>(std::lround(dx)), static_cast<int>(std::lround(dy)));
    } catch (const rtl::Exception&) {
      // A picture that cannot be read is left out; the sheet still opens.
    }
  }
}

// A group the file keeps folded has every row hidden: the node is folded instead and the rows keep their
// heights, so unfolding the group shows them.
void TSheetReader::FoldHiddenGroup(int firstRow, int rows) {
  for (int r = firstRow; r < firstRow + rows; ++r)
    if (!xls_.GetRowHidden(r)) return;
  const int extra = plan_.Io ? 1 : 0;
  for (int r = firstRow; r < firstRow + rows; ++r) {
    const int gr = r + rowOffset_;
    if (gr < 0 || gr >= grid_.RowCount()) continue;
    grid_.SetRowHeights(
        gr, std::max(0, RoundHalfEven(xls_.GetRowHeight(r, false) / RowUnitsPerPixel() * z_) + extra));
  }
  grid_.SetNodeExpanded(static_cast<int>(grid_.Nodes().size()) - 1, false);
}

void TSheetReader::ReadOutline(int lastRow) {
  // Row levels read once; most sheets have none.
  std::vector<uint8_t> levels;
  bool any = false;
  for (int a = plan_.XlsStartRow; a <= lastRow; ++a) {
    const int level = xls_.GetRowOutlineLevel(a);
    if (level > 0 && levels.empty()) levels.assign(static_cast<size_t>(lastRow - plan_.XlsStartRow) + 1, 0);
    if (level > 0) {
      levels[static_cast<size_t>(a - plan_.XlsStartRow)] = static_cast<uint8_t>(level);
      any = true;
    }
  }
  if (!any) return;
  auto levelOf = [&](int a) { return levels[static_cast<size_t>(a - plan_.XlsStartRow)]; };
  for (int level = 1; level <= 7; ++level) {
    int a = plan_.XlsStartRow;
    while (a <= lastRow) {
      if (levelOf(a) != level) {
        ++a;
        continue;
      }
      int run = 1;
      while (a + run <= lastRow && levelOf(a + run) >= level) ++run;
      // The row above the run heads the group; node rows are sheet row numbers.
      if (a - 1 >= 0 && a - 1 < grid_.RowCount()) {
        grid_.AddNode(a - 1, std::min(run + 1, grid_.RowCount() - (a - 1)));
        if (plan_.Sizes) FoldHiddenGroup(a, run);
      }
      a += run;
    }
  }
}

void TSheetReader::SetZoomAndOffsets() {
  sheet_ = xls_.GetActiveSheet();
  if (plan_.Formatting) tables_ = xls_.GetTableStyleTargets();
  rowOffset_ = plan_.GridStartRow - plan_.XlsStartRow;
  colOffset_ = plan_.GridStartCol - plan_.XlsStartCol;
  const int zoom = plan_.Zoom > 0 ? plan_.Zoom : xls_.GetSheetZoom();
  z_ = zoom >= 10 && zoom <= 400 ? zoom / 100.0 : 1.0;
}

void TSheetReader::SetDefaultSizes() {
  const int extra = plan_.Io ? 1 : 0;
  grid_.SetDefaultRowHeight(
      std::max(1, RoundHalfEven(xls_.GetDefaultRowHeight() / RowUnitsPerPixel() * z_) + extra) +
      plan_.LinePixels);
  grid_.SetDefaultColumnWidth(
      std::max(1, RoundHalfEven(xls_.GetDefaultColWidth() / ColUnitsPerPixel() * z_) + extra) +
      plan_.LinePixels);
}

void TSheetReader::ReadRow(int32_t r, int lastCol) {
  if (!xls_.GetRowCellColumns(r, storedCols_)) return;
  if (!storedCols_.empty()) {
    const int last = std::min<int>(storedCols_.back(), lastCol);
    grid_.ReserveRow(r + rowOffset_, last + colOffset_ + 1);
  }
  for (const int32_t c : storedCols_) {
    if (c < plan_.XlsStartCol) continue;
    if (c > lastCol) break;
    ReadCell(r, c);
  }
  FlushRow(r + rowOffset_);
}

void TSheetReader::RunRows() {
  SetZoomAndOffsets();
  grid_.BeginUpdate();
  const rtl::TScopeExit end([this] { grid_.EndUpdate(); });
  const int32_t first = std::max(plan_.FirstRow, plan_.XlsStartRow);
  const int32_t last = std::min(plan_.LastRow, xls_.GetRowCount());
  if (first > last) return;
  // The grid grows to the rows asked for and to the columns their cells reach.
  int32_t cols = 0;
  for (int32_t r = first; r <= last; ++r) {
    if (xls_.GetRowCellColumns(r, storedCols_) && !storedCols_.empty())
      cols = std::max(cols, storedCols_.back());
  }
  const int64_t wantRows = int64_t(last) + rowOffset_ + 1, wantCols = int64_t(cols) + colOffset_ + 1;
  if (grid_.RowCount() < wantRows)
    grid_.SetRowCount(static_cast<int>(std::min<int64_t>(wantRows, TSheetGridData::kMaxRows)));
  if (grid_.TotalColCount() < wantCols)
    grid_.SetColumnCount(static_cast<int>(std::min<int64_t>(wantCols, TSheetGridData::kMaxCols)));
  const int lastCol =
      static_cast<int>(std::min<int64_t>(cols, int64_t(grid_.TotalColCount()) - colOffset_ - 1));
  if (plan_.Sizes) {
    SetDefaultSizes();
    ReadSizes(first, static_cast<int>(std::min<int64_t>(last, int64_t(grid_.RowCount()) - rowOffset_ - 1)),
              lastCol);
  }
  for (int32_t r = first; r <= last; ++r) {
    if (r + rowOffset_ >= grid_.RowCount()) break;
    ReadRow(r, lastCol);
  }
}

// Fills a sheet's cells into a grid as its rows are first asked for, from the workbook it keeps. It
// reads as the import did (same plan, offsets and last cell), with a reader of its own each time: a
// grid's copies share the filler, and their styles may part ways.
class TSheetCellFiller : public sheetgrid::TRowFiller {
 public:
  TSheetCellFiller(std::shared_ptr<workbook::TXlsFile> xls, int32_t sheet, const TReadPlan& plan,
                   int32_t lastRow, int lastCol)
      : xls_(std::move(xls)), sheet_(sheet), plan_(plan), lastRow_(lastRow), lastCol_(lastCol) {
    plan_.Progress = nullptr;
  }

  void FillRows(TSheetGridData& grid, int first, int last) override {
    workbook::TXlsFile& xls = *xls_;
    const int32_t active = xls.GetActiveSheet();
    if (active != sheet_) xls.SetActiveSheet(sheet_);
    const rtl::TScopeExit restore([&xls, active] {
      try {
        if (xls.GetActiveSheet() != active) xls.SetActiveSheet(active);
      } catch (...) {
      }
    });
    TSheetReader(xls, grid, plan_).FillCells(first, last, lastRow_, lastCol_);
  }

 private:
  std::shared_ptr<workbook::TXlsFile> xls_;
  int32_t sheet_;
  TReadPlan plan_;
  int32_t lastRow_;
  int lastCol_;
};

void TSheetReader::FillCells(int firstGridRow, int lastGridRow, int32_t lastRow, int lastCol) {
  SetZoomAndOffsets();
  merges_ = xls_.GetCellMergedListCount() > 0;
  const int32_t first = std::max(firstGridRow - rowOffset_, plan_.XlsStartRow);
  const int32_t last = std::min(lastGridRow - rowOffset_, lastRow);
  for (int32_t r = first; r <= last; ++r) ReadRow(r, lastCol);
}

void TSheetReader::Run() {
  if (plan_.RowsOnly) {
    RunRows();
    return;
  }
  SetZoomAndOffsets();

  grid_.BeginUpdate();
  const rtl::TScopeExit end([this] { grid_.EndUpdate(); });

  if (plan_.Clear) grid_.Clear();
  if (plan_.Print) {
    grid_.SetPrinterOrientation(xls_.GetPrintLandscape() ? sheetgrid::TPrinterOrientation::poLandscape
                                                         : sheetgrid::TPrinterOrientation::poPortrait);
  }
  int32_t rows = xls_.GetRowCount();
  int32_t cols = xls_.GetColCountOnSheet(sheet_, false);
  if (plan_.Images) ExtendToPictures(rows, cols);
  if (plan_.Comments) {
    ExtendToComments(rows, cols);
    ExtendToHyperlinks(rows, cols);
  }
  ExtendToMerges(rows, cols);
  if (plan_.Resize) {
    const int footer = plan_.Io ? std::max(0, grid_.FixedFooterRows()) : 0;
    const int right = plan_.Io ? std::max(0, grid_.FixedRightColumns()) : 0;
    const int64_t wantRows = int64_t(rows) + rowOffset_ + 1;
    const int64_t wantCols = int64_t(cols) + colOffset_ + 1;
    if (grid_.FixedRows() < wantRows) {
      grid_.SetRowCount(static_cast<int>(std::min<int64_t>(wantRows + footer, TSheetGridData::kMaxRows)));
    }
    if (grid_.FixedColumns() < wantCols) {
      grid_.SetColumnCount(static_cast<int>(std::min<int64_t>(wantCols + right, TSheetGridData::kMaxCols)));
    }
  }
  if (plan_.Sizes) SetDefaultSizes();
  if (plan_.Images) ReadPictures();

  const int lastRow = static_cast<int>(std::min<int64_t>(rows, int64_t(grid_.RowCount()) - rowOffset_ - 1));
  const int lastCol =
      static_cast<int>(std::min<int64_t>(cols, int64_t(grid_.TotalColCount()) - colOffset_ - 1));
  if (plan_.Sizes) ReadSizes(plan_.XlsStartRow, lastRow, lastCol);
  ReadMerges(lastRow, lastCol);
  if (plan_.Comments) ReadHyperlinks();

  // A kept workbook fills the cells of a grid started afresh as their rows are first asked for.
  if (keep_ && plan_.Clear && plan_.Resize) {
    grid_.SetRowFiller(std::make_shared<TSheetCellFiller>(keep_, sheet_, plan_, lastRow, lastCol),
                       plan_.XlsStartRow + rowOffset_, lastRow + rowOffset_);
    if (plan_.Comments) {
      for (int32_t r = plan_.XlsStartRow; r <= lastRow; ++r) ReadComments(r);
    }
    if (plan_.Outlines) ReadOutline(lastRow);
    // One report: the rows are as good as read.
    if (plan_.Progress && lastRow >= plan_.XlsStartRow)
      plan_.Progress(lastRow - plan_.XlsStartRow, lastRow - plan_.XlsStartRow);
    return;
  }
  // A workbook read only to be shown gives back each row once it is in the grid, so the two never hold
  // the whole sheet together; not when the sheet has formulas (a formula may point into earlier rows).
  const bool release = plan_.ReleaseRows && !xls_.HasFormulaCells();
  if (release && plan_.Outlines) ReadOutline(lastRow);  // the rows' outline levels go with the rows
  size_t cellCount = 0;
  for (int32_t r = plan_.XlsStartRow; r <= lastRow; ++r) {
    if (xls_.GetRowCellColumns(r, storedCols_)) cellCount += storedCols_.size();
  }
  // The texts' table grows with the distinct texts, far fewer than the cells in most sheets.
  if (plan_.Sources) grid_.ReserveSources(cellCount);
  for (int32_t r = plan_.XlsStartRow; r <= lastRow; ++r) {
    ReadRow(r, lastCol);
    if (release) xls_.ReleaseRowCells(r);
    if (plan_.Comments) ReadComments(r);
    if (plan_.Progress) plan_.Progress(r - plan_.XlsStartRow, lastRow - plan_.XlsStartRow);
  }
  if (plan_.Outlines && !release) ReadOutline(lastRow);
}

// Raises the message with the name in double quotes.
[[noreturn]] void RaiseFmt(const char* before, const std::u16string& value, const char* after) {
  throw rtl::Exception(std::string(before) + rtl::Utf16ToUtf8(value) + after);
}

}  // namespace

void ReadSheetIntoGrid(workbook::TXlsFile& xls, sheetgrid::TSheetGridData& grid, const TReadPlan& plan) {
  TSheetReader(xls, grid, plan).Run();
}

// ---- the workbook import bridge ----

TSheetGridExcelImport::TSheetGridExcelImport(sheetgrid::TSheetGridData* grid)
    : grid_(grid),
      importOptions_(std::make_unique<TImportOptions>()),
      locationOptions_(std::make_unique<TLocationOptions>()) {}

TSheetGridExcelImport::~TSheetGridExcelImport() = default;

void TSheetGridExcelImport::Import(const std::u16string& FileName, const std::u16string& SheetName) {
  workbook::TXlsFile xls;
  OpenWorkbook(xls, FileName);
  ImportFrom(xls, SheetName);
}

void TSheetGridExcelImport::ImportFrom(workbook::TXlsFile& xls, const std::u16string& SheetName) {
  ImportSheet(xls, SheetName, nullptr);
}

void TSheetGridExcelImport::ImportFrom(std::shared_ptr<workbook::TXlsFile> xls,
                                       const std::u16string& SheetName) {
  if (!xls) throw rtl::Exception("There is no workbook to read.");
  workbook::TXlsFile& book = *xls;
  ImportSheet(book, SheetName, std::move(xls));
}

void TSheetGridExcelImport::ImportSheet(workbook::TXlsFile& xls, const std::u16string& SheetName,
                                        std::shared_ptr<workbook::TXlsFile> keep) {
  const int32_t active = xls.GetActiveSheet();
  if (!SheetName.empty()) xls.SetActiveSheetByName(SheetName);
  const rtl::TScopeExit restore([&xls, active] {
    try {
      xls.SetActiveSheet(active);
    } catch (...) {
    }
  });
  if (!grid_) throw rtl::Exception("There is no Grid attached.");
  sheetCount_ = xls.SheetCount();
  TReadPlan plan = MakePlan();
  if (OnProgress) {
    plan.Progress = [this](int row, int last) {
      OnProgress(this, TExportProgressEventArgs{0, sheetCount_, row, last});
    };
  }
  plan.TextCell = OnTextCell;
  plan.FormulaResult = OnFormulaResult;
  TSheetReader(xls, *grid_, plan, std::move(keep)).Run();
}

void TSheetGridExcelImport::ImportRows(workbook::TXlsFile& xls, int32_t FirstRow, int32_t LastRow,
                                       int LinePixels) {
  if (!grid_) throw rtl::Exception("There is no Grid attached.");
  TReadPlan plan = MakePlan();
  plan.RowsOnly = true;
  plan.LinePixels = LinePixels;
  plan.FirstRow = FirstRow;
  plan.LastRow = LastRow;
  ReadSheetIntoGrid(xls, *grid_, plan);
}

TReadPlan TSheetGridExcelImport::MakePlan() const {
  const TImportOptions& o = *importOptions_;
  const TLocationOptions& l = *locationOptions_;
  TReadPlan plan;
  plan.GridStartRow = l.GridStartRow();
  plan.GridStartCol = l.GridStartCol();
  plan.XlsStartRow = l.XlsStartRow();
  plan.XlsStartCol = l.XlsStartCol();
  plan.Zoom = zoom_;
  plan.Clear = o.ClearCells;
  plan.Print = o.PrintOptions;
  plan.Resize = o.ResizeGrid;
  plan.Sizes = o.CellSizes;
  plan.Formatting = o.CellFormatting;
  plan.Locked = o.LockedCellsAsReadonly;
  plan.Formulas = o.Formulas;
  plan.Html = o.Html;
  plan.Comments = o.Comments;
  plan.Outlines = o.Outlines;
  plan.Images = o.Images;
  plan.ReleaseRows = o.ReleaseRowsRead;
  return plan;
}

TWorkbookSheets ReadSheetNames(const std::u16string& FileName) {
  workbook::TXlsFile xls;
  OpenWorkbook(xls, FileName);
  return SheetsOf(xls);
}

TWorkbookSheets SheetsOf(const workbook::TXlsFile& xls) {
  TWorkbookSheets out;
  const int32_t count = xls.SheetCount();
  out.Names.reserve(static_cast<size_t>(count));
  out.Charts.reserve(static_cast<size_t>(count));
  for (int32_t i = 1; i <= count; ++i) {
    out.Names.push_back(xls.GetSheetName(i));
    out.Charts.push_back(xls.GetSheetType(i) == workbook::TSheetType::Chart);
  }
  out.Active = xls.GetActiveSheet();
  return out;
}

bool TWorkbookSheets::IsChart(const std::u16string& name) const {
  for (size_t i = 0; i < Names.size() && i < Charts.size(); ++i)
    if (Names[i] == name) return Charts[i];
  return false;
}

// ---- the grid IO component's import ----

namespace {

// The upper-cased extension of a file name (".CSV"); empty when it has none.
std::u16string UpperExtension(std::u16string_view fileName) {
  const size_t dot = fileName.rfind(u'.');
  const size_t slash = fileName.find_last_of(u"/\\");
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && slash > dot)) return {};
  std::u16string ext(fileName.substr(dot));
  for (char16_t& c : ext)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return ext;
}

// The file the component reads: a ".CSV" name as text separated by the list separator of the user's
// format settings, a ".TXT" name as text separated by tabs (each filling one sheet, its fields kept
// as data, never as formulas), any other name as a workbook.
void OpenForComponent(workbook::TXlsFile& xls, const std::u16string& FileName) {
  const std::u16string ext = UpperExtension(FileName);
  if (ext == u".CSV" || ext == u".TXT") {
    workbook::TXlsFile::TTextOpenOptions text;
    text.Delimiter = ext == u".CSV" ? rtl::UserFormatSettings().ListSeparator : u'\t';
    xls.OpenFile(rtl::Utf16ToUtf8(FileName), workbook::TFileFormats::Text, text);
    return;
  }
  OpenWorkbook(xls, FileName);
}

}  // namespace

void TSheetGridExcelIO::XLSImport(const std::u16string& FileName) { ImportFromWorkbook(FileName, -1, u""); }

void TSheetGridExcelIO::XLSImport(const std::u16string& FileName, int SheetNumber) {
  ImportFromWorkbook(FileName, SheetNumber, u"");
}

void TSheetGridExcelIO::XLSImport(const std::u16string& FileName, const std::u16string& SheetName) {
  if (SheetName.empty()) RaiseFmt("Invalid sheet name: \"", SheetName, "\"");
  ImportFromWorkbook(FileName, -1, SheetName);
}

void TSheetGridExcelIO::LoadSheetNames(const std::u16string& FileName) {
  workbook::TXlsFile xls;
  OpenForComponent(xls, FileName);
  LoadSheetNames(xls);
}

void TSheetGridExcelIO::LoadSheetNames(const workbook::TXlsFile& xls) {
  const int32_t count = xls.SheetCount();
  sheetNames_.assign(static_cast<size_t>(count), std::u16string());
  workSheetCount_ = count;
  for (int32_t i = 1; i <= count; ++i) {
    workSheet_ = i;
    sheetNames_[static_cast<size_t>(i - 1)] = xls.GetSheetName(i);
  }
}

void TSheetGridExcelIO::ImportFromWorkbook(const std::u16string& FileName, int SheetNumber,
                                           const std::u16string& SheetName) {
  if (!grid_) throw rtl::Exception("There is no SheetGrid assigned to this component");
  workbook::TXlsFile xls;
  OpenForComponent(xls, FileName);
  const int32_t count = xls.SheetCount();
  sheetNames_.assign(static_cast<size_t>(count), std::u16string());
  workSheetCount_ = count;
  for (int32_t i = 1; i <= count; ++i) {
    workSheet_ = i;
    sheetNames_[static_cast<size_t>(i - 1)] = xls.GetSheetName(i);
  }
  // A sheet named is found as the workbook finds its sheets' names (case does not count).
  if (!SheetName.empty()) {
    if (const int32_t named = xls.GetSheetIndex(SheetName, false); named > 0) SheetNumber = named;
  }
  if (SheetNumber < 1) SheetNumber = 1;
  workSheet_ = workSheetCount_ = 1;
  if (SheetNumber > count) {
    throw rtl::Exception("The index \"" + std::to_string(SheetNumber) +
                         "\" of the property \"ActiveSheet\" is not in the range 1-" + std::to_string(count));
  }
  xls.SetActiveSheet(SheetNumber);
  const TASGIOOptions& o = Options();
  TReadPlan plan;
  plan.Io = true;
  plan.GridStartRow = gridStartRow_;
  plan.GridStartCol = gridStartCol_;
  plan.XlsStartRow = xlsStartRow_;
  plan.XlsStartCol = xlsStartCol_;
  plan.Zoom = ZoomSaved ? 0 : zoom_;
  plan.Clear = o.ImportClearCells;
  plan.Print = false;  // the print options are read but not applied to the grid
  plan.Resize = AutoResizeGrid;
  plan.Sizes = o.ImportCellSizes;
  plan.Formatting = o.ImportCellProperties;
  plan.Locked = o.ImportLockedCellsAsReadonly;
  plan.Formulas = o.ImportFormulas;
  plan.Comments = o.ImportCellProperties;
  plan.Outlines = o.ImportCellProperties;
  plan.Images = o.ImportImages;
  plan.CellFormats = o.ImportCellFormats;
  if (OnProgress) {
    plan.Progress = [this](int row, int last) { OnProgress(this, workSheet_, workSheetCount_, row, last); };
  }
  ReadSheetIntoGrid(xls, *grid_, plan);
}

}  // namespace grid_excel
