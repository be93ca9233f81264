// The file object's formats, fonts and styles, and the merged ranges of the active sheet.
#include <algorithm>
#include <memory>

#include "workbook/foundations/messages.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {

namespace {

// An automatic colour of another kind than its place's becomes the place's; a theme index outside
// 0..12 is brought into it (256..259 are the mapped forms of 0..3).
bool NormalizeColor(TExcelColor& c, TAutomaticColor placeKind) {
  // Kind is tested first, since AutoKind matters here only for an automatic colour and ThemeColor
  // only for a theme one; other kinds fall through unchanged and give false.
  if (c.Kind == TColorType::Automatic && c.AutoKind != placeKind) {
    c = TExcelColor::FromAutomatic(placeKind);
    return true;
  }
  if (c.Kind == TColorType::Theme && (c.ThemeColor < 0 || c.ThemeColor > 12)) {
    // Worked values: 257 becomes 1, 40 and -1 become 0, and 300 gives 44, which is still out of
    // range and so becomes 0.
    int32_t t = c.ThemeColor > 255 ? c.ThemeColor - 256 : 0;
    if (t < 0 || t > 12) t = 0;
    c.ThemeColor = t;
    return true;
  }
  return false;
}

// Gives a copy of the format in which font, border and fill colours have been through
// NormalizeColor, each with the automatic kind of its place: 8 for the font, 1 for borders, 1 or 2
// for the fill. AddFormat calls it before building the record.
TWbFormat NormalizedColors(const TWbFormat& format) {
  // The copy must be deep: the gradient is reached through a handle and its stops are replaced
  // below, which on a shared gradient would change the caller's format too.
  TWbFormat f = format.DeepCopy();
  NormalizeColor(f.Font.Color, 8);
  for (TWbOneBorder* b :
       {&f.Borders.Left, &f.Borders.Right, &f.Borders.Top, &f.Borders.Bottom, &f.Borders.Diagonal})
    NormalizeColor(b->Color, 1);
  const int32_t pattern = f.FillPattern.Pattern;
  // Pattern 40 is the gradient fill. Its colours lie in the stops, so the background is reset to
  // automatic and the foreground repeats the first stop's colour. With no gradient or no stops the
  // foreground stays as it came.
  if (pattern == 40) {
    f.FillPattern.BgColor = TExcelColor::FromAutomatic(1);
    if (IExcelGradient g = f.FillPattern.GetGradient()) {
      if (const std::vector<TGradientStop>* stops = g->GetStops(); stops && !stops->empty()) {
        // GetStops gives a pointer to const, so the stops are corrected in a copy and handed back
        // through SetStops.
        std::vector<TGradientStop> copy = *stops;
        for (auto& s : copy) NormalizeColor(s.Color, 2);
        f.FillPattern.FgColor = copy.front().Color;
        g->SetStops(&copy);
      }
    }
  } else {
    // Pattern 2 takes automatic kind 1 behind and 2 in front; the remaining patterns take them the
    // other way round.
    NormalizeColor(f.FillPattern.BgColor, pattern == 2 ? 1 : 2);
    NormalizeColor(f.FillPattern.FgColor, pattern == 2 ? 2 : 1);
  }
  return f;
}

}  // namespace

// Rows are 1-based on this interface and both ends are allowed, 1 and MaxRowCount. Callers check
// first and subtract 1 afterwards, so a raised error still shows the caller's own number.
void TXlsFile::CheckRow(int32_t row) {
  if (row < 1 || row > WbConsts::MaxRowCount) RaiseCoreError(TCoreError::InvalidRowIndex, {row});
}

void TXlsFile::CheckCol(int32_t col) {
  if (col < 1 || col > WbConsts::MaxColumnCount) RaiseCoreError(TCoreError::InvalidColumnIndex, {col});
}

void TXlsFile::CheckIndexRange(int32_t value, int32_t min, int32_t max, const char16_t* name) {
  // An empty list arrives as max below min, for example 1..0 for a sheet without merged blocks. It
  // gets its own error, because a message naming that range would make no sense.
  if (max < min) RaiseCoreError(TCoreError::ParameterEmptyList, {std::u16string(name), value});
  if (value < min || value > max)
    RaiseCoreError(TCoreError::ParameterOutOfRange, {std::u16string(name), value, min, max});
}

// Turns a 1-based sheet number into the sheet. The workbook is reached through CheckOpen first,
// and the error carries the allowed range 1..SheetCount.
TSheet& TXlsFile::CheckSheet(int32_t sheet) const {
  TWorkbook& wb = CheckOpen();
  if (sheet < 1 || sheet > wb.SheetCount())
    RaiseXlsAdapterError(TXlsAdapterError::InvalidSheetNumber, {sheet, 1, wb.SheetCount()});
  return wb.Sheet(sheet - 1);
}

// Sets the format of one cell, with 0-based row and column. A negative xf stands for "no format":
// a cell that exists falls back to format 0, and where there is no cell nothing is created. With
// xf 0 or more a missing cell is added as a blank one to carry the format.
void TXlsFile::SetCellXF(TSheet& sheet, int32_t row0, int32_t col0, int32_t xf) {
  if (TCellAndRowRecordList* r = sheet.Cells.CellRow(row0)) {
    int32_t index = 0;
    if (r->FindCol(col0, index)) {
      r->SetXF(index, xf < 0 ? 0 : xf);
      return;
    }
  }
  if (xf < 0) return;
  sheet.Cells.AddCell(TCell::CreateBlank(col0, xf), row0);
}

// ---- Formats, fonts and styles

TWbFormat TXlsFile::GetFormat(int32_t xf) const { return CheckOpen().Globals->GetCellFormat(xf); }

// Returns the index of a cell format equal to this one, or appends it and returns the new last
// index, so adding the same format twice gives the same number. Colours are normalized before the
// search, which lets formats that differ only in such colours share one record.
int32_t TXlsFile::AddFormat(const TWbFormat& format) {
  TWorkbookStyles& styles = Styles();
  // Style formats live in the separate StyleXFs list, while the index returned here refers to
  // CellXFs.
  if (format.IsStyle) RaiseCoreError(TCoreError::StyleFormatInAddFormat);
  const TWbFormat f = NormalizedColors(format);
  TRecordPtr<TXFRecord> xf = TXFRecord::CreateFromWbFormat(f, false, styles, true);
  int32_t index = 0;
  if (styles.CellXFs.FindXF(*xf, index)) return index;
  styles.CellXFs.Add(std::move(xf));
  return styles.CellXFs.Count() - 1;
}

// Replaces a format in place, so cells that refer to the index take the new look without being
// touched. IsStyle of the format picks the list, and the index is 0-based within that list.
void TXlsFile::SetFormat(int32_t xf, const TWbFormat& format) {
  TWorkbookStyles& styles = Styles();
  TXFRecordList& list = format.IsStyle ? styles.StyleXFs : styles.CellXFs;
  CheckIndexRange(xf, 0, list.Count() - 1, u"FormatIndex");
  if (list.GetItem(xf)->IsStyle != format.IsStyle) RaiseCoreError(TCoreError::StyleAndCellFormatMixed);
  const bool defaultStyle = format.IsStyle && xf == 0;
  // The new record is built before the old one is deleted: if building it throws, the list still
  // holds its record at xf. Delete followed by Insert at the same position leaves the indexes of
  // the other records as they were.
  TRecordPtr<TXFRecord> record = TXFRecord::CreateFromWbFormat(format, defaultStyle, styles, true);
  list.Delete(xf);
  list.Insert(xf, std::move(record));
  // Cell formats hold values taken over from their parent style, so a changed style has to be
  // carried on to the cell formats based on it.
  if (format.IsStyle) styles.CellXFs.UpdateChangedStyleInCellXF(xf, *list.GetItem(xf), false);
}

int32_t TXlsFile::GetFormatCount() const { return Styles().CellXFs.Count(); }

TWbFont TXlsFile::GetFont(int32_t fontIndex) const { return Styles().Fonts.GetWbFont(fontIndex); }

// Font indexes skip 4, as the XLS format does: 0..3 are list positions 0..3, and from 5 on the
// position is one less. With 6 stored fonts the valid indexes are 0..3, 5 and 6. Other indexes are
// ignored without an error.
void TXlsFile::SetFont(int32_t fontIndex, const TWbFont& font) {
  TFontRecordList& fonts = Styles().Fonts;
  if (fontIndex == 4 || fontIndex < 0) return;
  const int32_t position = fontIndex < 4 ? fontIndex : fontIndex - 1;
  if (position >= fonts.Count()) return;
  // SetFont of the list takes the font index, not the position worked out above, which serves only
  // the bounds test.
  fonts.SetFont(fontIndex, font);
}

int32_t TXlsFile::AddFont(const TWbFont& font) { return Styles().Fonts.FindOrAddFont(font); }

int32_t TXlsFile::GetFontCount() const { return Styles().Fonts.Count(); }

TWbFont TXlsFile::GetDefaultFont() const { return Styles().GetDefaultFont(); }

// A negative result means that the cell has no format of its own; GetCellVisibleXF relies on this
// to go on to the row and the column.
int32_t TXlsFile::GetCellFormat(int32_t row, int32_t col) const {
  TSheet& sheet = Active();
  CheckRow(row);
  CheckCol(col);
  return sheet.Cells.GetCellXF(row - 1, col - 1);
}

int32_t TXlsFile::GetCellFormatOnSheet(int32_t sheetIndex, int32_t row, int32_t col) const {
  // The result of Active is dropped, as the cell is read from the sheet given by number. That
  // number is checked last, so a bad row or column is reported before a bad sheet.
  Active();
  CheckRow(row);
  CheckCol(col);
  return CheckSheet(sheetIndex).Cells.GetCellXF(row - 1, col - 1);
}

void TXlsFile::SetCellFormat(int32_t row, int32_t col, int32_t xf) {
  TSheet& sheet = Active();
  CheckRow(row);
  CheckCol(col);
  SetCellXF(sheet, row - 1, col - 1, xf);
}

// The corners are not put in order here as the merge methods do: with row1 greater than row2, or
// col1 greater than col2, the loops make no pass and nothing is set.
void TXlsFile::SetCellFormatRange(int32_t row1, int32_t col1, int32_t row2, int32_t col2, int32_t xf) {
  TSheet& sheet = Active();
  CheckRow(row1);
  CheckCol(col1);
  CheckRow(row2);
  CheckCol(col2);
  for (int32_t r = row1; r <= row2; ++r)
    for (int32_t c = col1; c <= col2; ++c) SetCellXF(sheet, r - 1, c - 1, xf);
}

// The format a cell shows: its own, else the row's, else the column's, else format 0. A row format
// therefore wins over a column format where the two cross. ApplyToCell looks formats up in the
// same order.
int32_t TXlsFile::GetCellVisibleXF(int32_t row, int32_t col) const {
  int32_t xf = GetCellFormat(row, col);
  if (xf < 0) xf = GetRowFormat(row);
  if (xf < 0) xf = GetColFormat(col);
  return xf < 0 ? 0 : xf;
}

int32_t TXlsFile::GetCellVisibleXFOnSheet(int32_t sheet, int32_t row, int32_t col) const {
  int32_t xf = GetCellFormatOnSheet(sheet, row, col);
  if (xf < 0) xf = GetRowFormatOnSheet(sheet, row);
  if (xf < 0) xf = GetColFormatOnSheet(sheet, col);
  return xf < 0 ? 0 : xf;
}

// Applies the chosen members of a format to one cell, starting from the format the cell shows now.
// The row lookup takes no sheet and goes to the active one, so the sheet passed in has to be the
// active sheet. Row and column are 0-based.
void TXlsFile::ApplyToCell(TSheet& sheet, int32_t row0, int32_t col0, const TWbFormat& format,
                           const TWbApplyFormat& apply, TApplyCache& cache) {
  int32_t source = sheet.Cells.GetCellXF(row0, col0);
  if (source < 0) source = GetRowFormat(row0 + 1);
  if (source < 0) source = sheet.Columns.GetColFormat(col0);
  // The cache keeps the outcome for the last source format, so a run of cells with the same source
  // costs one Apply and one AddFormat. It holds only as long as format and apply stay the same,
  // which is why callers with a varying apply start a new one.
  if (source != cache.Source) {
    TWbFormat f = GetFormat(source < 0 ? 0 : source);
    cache.Source = source;
    cache.Changed = apply.Apply(f, format);
    if (cache.Changed) cache.Result = AddFormat(f);
  }
  // When Apply changes nothing the cell is left alone, so no blank cell is created merely to
  // repeat the look of its row or column.
  if (cache.Changed) SetCellXF(sheet, row0, col0, cache.Result);
}

// Applies a format over a block in one of three ways: all cells alike, only the outer borders, or
// other members everywhere with borders only along the edge. In B2:D4 with exteriorBorders, B2
// takes the top and left borders, C2 the top, and C3 none.
void TXlsFile::ApplyCellFormatRange(int32_t row1, int32_t col1, int32_t row2, int32_t col2,
                                    const TWbFormat& format, const TWbApplyFormat& apply,
                                    bool exteriorBorders) {
  TSheet& sheet = Active();
  CheckRow(row1);
  CheckCol(col1);
  CheckRow(row2);
  CheckCol(col2);
  if (!exteriorBorders) {
    TApplyCache cache;
    for (int32_t r = row1; r <= row2; ++r)
      for (int32_t c = col1; c <= col2; ++c) ApplyToCell(sheet, r - 1, c - 1, format, apply, cache);
    return;
  }
  const TWbApplyBorders& b = apply.Borders;
  // An apply of borders and nothing else.
  if (apply.IsEmptyEx(false)) {
    // Each edge gets its side, inner cells are left alone.
    auto side = [&](int32_t r, int32_t c, bool TWbApplyBorders::*member) {
      TWbApplyFormat one;
      one.Borders = TWbApplyBorders::Create();
      one.Borders.*member = true;
      // A new cache for each call, since the apply differs from side to side. A corner cell is
      // visited once for each of its sides, and the later visit starts from the format that the
      // earlier one stored.
      TApplyCache cache;
      ApplyToCell(sheet, r - 1, c - 1, format, one, cache);
    };
    for (int32_t c = col1; c <= col2; ++c) {
      if (b.Top) side(row1, c, &TWbApplyBorders::Top);
      if (b.Bottom) side(row2, c, &TWbApplyBorders::Bottom);
    }
    for (int32_t r = row1; r <= row2; ++r) {
      if (b.Left) side(r, col1, &TWbApplyBorders::Left);
      if (b.Right) side(r, col2, &TWbApplyBorders::Right);
    }
    return;
  }
  // Other members go everywhere; each cell takes the borders of its place on the edge.
  for (int32_t r = row1; r <= row2; ++r) {
    for (int32_t c = col1; c <= col2; ++c) {
      TWbApplyFormat one = apply;
      one.Borders = TWbApplyBorders::Create();
      // A border is applied only if it was asked for and the cell lies on that edge. In a block of
      // one row the same cell takes both top and bottom.
      one.Borders.Top = b.Top && r == row1;
      one.Borders.Bottom = b.Bottom && r == row2;
      one.Borders.Left = b.Left && c == col1;
      one.Borders.Right = b.Right && c == col2;
      TApplyCache cache;
      ApplyToCell(sheet, r - 1, c - 1, format, one, cache);
    }
  }
}

// Creates the style or gives an existing name a new format. The record has to be found or added
// first, because the style entry stores its index.
void TXlsFile::SetStyle(const std::u16string& name, const TWbFormat& format) {
  const std::u16string valid = ValidateStyleName(name, true);
  const int32_t index = CheckOpen().Globals->FindOrAddXF(format, valid);
  Styles().Styles.SetStyle(valid, index);
}

void TXlsFile::RenameStyle(const std::u16string& oldName, const std::u16string& newName) {
  TWorkbookStyles& styles = Styles();
  const std::u16string from = ValidateStyleName(oldName, true);
  const std::u16string to = ValidateStyleName(newName, true);
  // The target name is tested before the source is looked up, so renaming to a name already in use
  // fails even when the old name does not exist. Built-in names are refused on both sides, as the
  // checks below show.
  if (styles.Styles.HasStyle(to)) RaiseCoreError(TCoreError::StyleAlreadyExists, {to});
  TStyleRecord* style = styles.Styles.TryGetStyle(from);
  if (!style) RaiseCoreError(TCoreError::StyleNotFound, {from});
  int32_t level = 0;
  if (BuiltinStyleIdFromName(to, level) >= 0) RaiseCoreError(TCoreError::BuiltInStyleCantBeRenamed, {to});
  if (style->IsBuiltIn()) RaiseCoreError(TCoreError::BuiltInStyleCantBeRenamed, {from});
  styles.Styles.Rename(from, to);
}

void TXlsFile::DeleteStyle(const std::u16string& name) {
  TWorkbookStyles& styles = Styles();
  const std::u16string n = ValidateStyleName(name, true);
  TStyleRecord* style = styles.Styles.TryGetStyle(n);
  if (!style) RaiseCoreError(TCoreError::StyleNotFound, {n});
  if (style->IsBuiltIn()) RaiseCoreError(TCoreError::BuiltInStyleCantBeDeleted, {n});
  // The index is read before Remove, after which the style record is not touched again.
  const int32_t xf = style->XF;
  styles.Styles.Remove(n);
  // Only the name entry was removed: the record in StyleXFs stays, so the indexes of other styles
  // do not shift. The cell formats based on it are then updated, with true to tell a deletion from
  // the change made in SetFormat.
  if (xf >= 0 && xf < styles.StyleXFs.Count())
    styles.CellXFs.UpdateChangedStyleInCellXF(xf, *styles.StyleXFs.GetItem(xf), true);
}

int32_t TXlsFile::GetStyleCount() const { return Styles().Styles.Count(); }

std::u16string TXlsFile::GetStyleName(int32_t index) const {
  const TStyleRecordList& list = Styles().Styles;
  // Style numbers are 1-based here and 0-based in the list; the error carries the 0-based number.
  if (index < 1 || index > list.Count()) RaiseCoreError(TCoreError::StyleNotFound, {index - 1});
  return list.GetStyleName(index - 1);
}

TWbFormat TXlsFile::GetStyleFormatByIndex(int32_t index) const {
  const TWorkbookStyles& styles = Styles();
  if (index < 1 || index > styles.Styles.Count()) RaiseCoreError(TCoreError::StyleNotFound, {index - 1});
  return styles.GetStyleFormat(styles.Styles.GetStyleXF(index - 1));
}

// Looks first among the workbook's styles, then among the built-in ones, which can be asked for
// before the workbook holds them. An unknown name gives an empty format and no error.
TWbFormat TXlsFile::GetStyle(const std::u16string& name, bool asCellFormat) const {
  const TWorkbookStyles& styles = Styles();
  const int32_t xf = styles.Styles.FindStyleXF(name);
  TWbFormat f;
  if (xf < 0 || xf >= styles.StyleXFs.Count()) {
    int32_t level = 0;
    const int32_t id = BuiltinStyleIdFromName(name, level);
    if (id < 0) return TWbFormat::CreateEmpty();
    f = BuiltinStyleFormat(id);
  } else {
    f = styles.GetStyleFormat(xf);
  }
  // As a cell format the result names the style as its parent, so it can go to AddFormat, which
  // refuses a format with IsStyle set.
  if (asCellFormat) {
    f.IsStyle = false;
    f.ParentStyle = name;
  }
  return f;
}

std::u16string TXlsFile::GetBuiltInStyleName(int32_t builtinId, int32_t level) const {
  return BuiltinStyleName(builtinId, level);
}

// On failure both outputs are set to 0, so only the return value tells an unknown name from the
// built-in style 0.
bool TXlsFile::TryGetBuiltInStyleType(const std::u16string& name, int32_t& builtinId, int32_t& level) const {
  level = 0;
  builtinId = BuiltinStyleIdFromName(name, level);
  if (builtinId < 0) {
    builtinId = 0;
    level = 0;
    return false;
  }
  // For ids 1 and 2 the level goes out one higher than BuiltinStyleIdFromName reports it: 0
  // becomes 1.
  if (builtinId == 1 || builtinId == 2) ++level;
  return true;
}

// ---- Merged ranges

TXlsCellRange TXlsFile::GetCellMergedBounds(int32_t row, int32_t col) const {
  TSheet& sheet = Active();
  CheckRow(row);
  CheckCol(col);
  TXlsCellRange r = sheet.CellMergedBounds(row - 1, col - 1);
  return TXlsCellRange::Create(r.Top + 1, r.Left + 1, r.Bottom + 1, r.Right + 1);
}

// The corners may come in any order: rows 5 and 2 with columns 3 and 1 give the 0-based block t=1,
// l=0, b=4, r=2.
void TXlsFile::MergeCells(int32_t row1, int32_t col1, int32_t row2, int32_t col2) {
  TSheet& sheet = Active();
  CheckRow(row1);
  CheckCol(col1);
  CheckRow(row2);
  CheckCol(col2);
  const int32_t t = std::min(row1, row2) - 1, b = std::max(row1, row2) - 1;
  const int32_t l = std::min(col1, col2) - 1, r = std::max(col1, col2) - 1;
  sheet.MergedCells.MergeCells(t, l, b, r, true);
  // The autofilter's drop-downs follow the blocks of its header row.
  sheet.RefreshAutoFilter(CheckOpen(), activeSheet_, t, b, l, r, true);
}

void TXlsFile::UnmergeCells(int32_t row1, int32_t col1, int32_t row2, int32_t col2) {
  TSheet& sheet = Active();
  CheckRow(row1);
  CheckCol(col1);
  CheckRow(row2);
  CheckCol(col2);
  const int32_t t = std::min(row1, row2) - 1, b = std::max(row1, row2) - 1;
  const int32_t l = std::min(col1, col2) - 1, r = std::max(col1, col2) - 1;
  sheet.MergedCells.UnMergeCells(t, l, b, r);
  // The autofilter's drop-downs follow the blocks of its header row.
  sheet.RefreshAutoFilter(CheckOpen(), activeSheet_, t, b, l, r, true);
}

void TXlsFile::UnmergeCellsInRange(int32_t row1, int32_t col1, int32_t row2, int32_t col2, bool insideOnly) {
  TSheet& sheet = Active();
  CheckRow(row1);
  CheckCol(col1);
  CheckRow(row2);
  CheckCol(col2);
  const int32_t t = std::min(row1, row2) - 1, b = std::max(row1, row2) - 1;
  const int32_t l = std::min(col1, col2) - 1, r = std::max(col1, col2) - 1;
  sheet.MergedCells.UnMergeAllInRange(t, l, b, r, insideOnly);
  // The autofilter's drop-downs follow the blocks of its header row.
  sheet.RefreshAutoFilter(CheckOpen(), activeSheet_, t, b, l, r, true);
}

int32_t TXlsFile::GetCellMergedListCount() const { return Active().MergedCells.Count(); }

// The index runs from 1 to GetCellMergedListCount. On a sheet without merged blocks any index
// raises the empty-list error of CheckIndexRange.
TXlsCellRange TXlsFile::GetCellMergedList(int32_t index) const {
  const TMergedCellList& list = Active().MergedCells;
  CheckIndexRange(index, 1, list.Count(), u"CellMergedIndex");
  const TXlsCellRange& m = list.Item(index - 1);
  return TXlsCellRange::Create(m.Top + 1, m.Left + 1, m.Bottom + 1, m.Right + 1);
}

// Walks the merged blocks with a cursor kept by the caller: start at 0 and call until a null range
// comes back. The cursor is 0-based, unlike the index of GetCellMergedList. Merging or unmerging
// during the walk can shift blocks past the cursor.
TXlsCellRange TXlsFile::NextMergedRange(int32_t& position) const {
  const TMergedCellList& list = Active().MergedCells;
  if (position < 0 || position >= list.Count()) return TXlsCellRange::CreateNull();
  const TXlsCellRange& m = list.Item(position++);
  return TXlsCellRange::Create(m.Top + 1, m.Left + 1, m.Bottom + 1, m.Right + 1);
}

}  // namespace workbook
