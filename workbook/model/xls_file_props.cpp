// The file object's palette and theme, and the properties of the workbook and of its active sheet.
#include <algorithm>
#include <cmath>

#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/xls_file.h"

namespace workbook {

// ---- Palette

TUIColor TXlsFile::GetPaletteColor(int32_t index) const {
  // The range in the error is zero-based while the index is one-based, so index 0 is reported as
  // -1 against 0 to 55.
  const TWorkbookStyles& styles = Styles();
  if (index < 1 || index > TPaletteRecord::ColorCount)
    RaiseXlsAdapterError(31, {index - 1, std::u16string(u"Palette Color Index"), 0, 55});
  return styles.GetPalette().GetColor(index - 1);
}

// A variant for callers that cannot rule out a bad index: the range is tested here first, so
// GetPaletteColor never gets to raise its index error.
TUIColor TXlsFile::GetPaletteColorOrDefault(int32_t index, TUIColor def) const {
  if (index < 1 || index > TPaletteRecord::ColorCount) return def;
  return GetPaletteColor(index);
}

// Takes the same one-based index as GetPaletteColor and passes index - 1 to the styles, so index 1
// changes entry 0. A bad index raises before the palette is touched.
void TXlsFile::SetPaletteColor(int32_t index, TUIColor color) {
  Active();
  if (index < 1 || index > TPaletteRecord::ColorCount)
    RaiseXlsAdapterError(31, {index - 1, std::u16string(u"Palette Color Index"), 0, 55});
  Styles().SetPaletteColor(index - 1, color);
}

// Compares colours in Lab space and returns a one-based index. An exact match ends the search at
// once, and of equally distant entries the lowest index wins, because a later one must be strictly
// nearer to replace it.
int32_t TXlsFile::GetNearestPaletteIndex(TUIColor color) const {
  const TPaletteRecord& palette = Styles().GetPalette();
  const TLabColor lab = TLabColor::FromUIColor(color);
  int32_t best = 1;
  // A negative distance stands for "nothing found yet", so the first entry is taken whatever its
  // distance.
  double bestDistance = -1;
  for (int32_t k = 1; k <= TPaletteRecord::ColorCount; ++k) {
    const double d = lab.Distance(palette.GetLabColor(k - 1));
    if (d == 0) return k;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

// Finds a palette slot for a colour and, given used, may rewrite a free slot to hold that colour
// exactly. The vector is indexed by the one-based palette index, as GetUsedPaletteColors returns
// it, and each slot handed out is marked in it. A slot wrongly left unmarked can be overwritten,
// which recolours whatever refers to it. With a null used the palette stays as it is.
int32_t TXlsFile::GetNearestPaletteIndexEx(TUIColor color, std::vector<bool>* used) {
  const int32_t nearest = GetNearestPaletteIndex(color);
  if (!used) return nearest;
  auto flag = [used](int32_t k) {
    if (k < 0 || k >= static_cast<int32_t>(used->size())) throw ERangeError("Range check error");
    (*used)[static_cast<size_t>(k)] = true;
  };
  const TLabColor lab = TLabColor::FromUIColor(color);
  const TPaletteRecord& palette = Styles().GetPalette();
  // The colour is already in the palette, so its slot is shared and nothing needs to be replaced.
  if (lab.Distance(palette.GetLabColor(nearest - 1)) == 0) {
    flag(nearest);
    return nearest;
  }
  // Slots 0, 1 and 2 are marked as taken before the search, so palette entries 1 and 2 are not
  // offered for replacement. A vector with fewer than three entries raises the range error here,
  // before any colour is changed.
  flag(0);
  flag(1);
  flag(2);
  int32_t free = -1;
  double bestDistance = -1;
  for (int32_t k = 1; k <= TPaletteRecord::ColorCount; ++k) {
    // A slot beyond the end of the vector counts as taken, so a short vector limits the choice and
    // flag cannot fail for the slot chosen below.
    if (k < static_cast<int32_t>(used->size()) ? (*used)[static_cast<size_t>(k)] : true) continue;
    const double d = lab.Distance(palette.GetLabColor(k - 1));
    if (d == 0) {
      flag(k);
      return k;
    }
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      free = k;
    }
  }
  // The free slot nearest to the colour is the one given up. With only 3 and 9 free and 9 nearer,
  // entry 9 becomes the colour and 9 is returned.
  if (free > 0) {
    SetPaletteColor(free, color);
    flag(free);
    return free;
  }
  // With no free slot left the colour is approximated by the nearest entry, which may be one
  // already in use.
  flag(nearest);
  return nearest;
}

// The colour is resolved to a plain one through the styles first, so a theme or indexed colour is
// compared by what it resolves to, not by its kind.
bool TXlsFile::IsColorInPalette(const TExcelColor& color) const {
  const TWorkbookStyles& styles = Styles();
  return styles.GetPalette().ContainsColor(color.ToColor(&styles));
}

// Tests for the shared default palette object itself, not for equal colours: a palette of its own
// counts in full even when its entries match the default ones.
int32_t TXlsFile::GetCustomPaletteCount() const {
  const TWorkbookStyles& styles = Styles();
  return &styles.GetPalette() == &DefaultPalette() ? 0 : TPaletteRecord::ColorCount;
}

// Collects the slots that cell formats refer to by index; colours used elsewhere, such as in
// drawings, are not looked at. The extra element lets the one-based index be used directly, and
// slot 0 stays false. Colours of another kind, or with an index outside the palette, are passed
// over.
std::vector<bool> TXlsFile::GetUsedPaletteColors() const {
  const TWorkbookStyles& styles = Styles();
  std::vector<bool> used(TPaletteRecord::ColorCount + 1, false);
  auto mark = [&used](const TExcelColor& c) {
    if (c.Kind == TColorType::Indexed && c.PaletteIndex >= 1 && c.PaletteIndex <= TPaletteRecord::ColorCount)
      used[static_cast<size_t>(c.PaletteIndex)] = true;
  };
  for (int32_t i = 0; i < styles.CellXFs.Count(); ++i) {
    const TWbFormat f = styles.GetCellFormat(i);
    mark(f.Font.Color);
    for (const TWbOneBorder* b :
         {&f.Borders.Left, &f.Borders.Right, &f.Borders.Top, &f.Borders.Bottom, &f.Borders.Diagonal})
      if (b->Style != 0) mark(b->Color);
    const int32_t pattern = f.FillPattern.Pattern;
    if (pattern == 40) {
      if (IExcelGradient g = f.FillPattern.GetGradient())
        if (const std::vector<TGradientStop>* stops = g->GetStops(); stops && !stops->empty())
          mark(stops->front().Color);
    } else if (pattern != 0) {
      // Pattern 1 takes its colour from the foreground alone, so its background does not keep a
      // slot in use; the other patterns here count both.
      mark(f.FillPattern.FgColor);
      if (pattern != 1) mark(f.FillPattern.BgColor);
    }
  }
  return used;
}

// ---- Theme

namespace {
// Moves 256 to 259 onto 0 to 3, so 257 becomes 1, and leaves other values alone: 4 to 11 mean the
// same in both numberings.
int32_t MapThemeIndex(int32_t index) { return index >= 256 && index <= 259 ? index - 256 : index; }
}  // namespace

TUIColor TXlsFile::GetThemeColor(int32_t mappedIndex) const {
  return GetThemeColorRaw(MapThemeIndex(mappedIndex));
}

// A workbook without a theme answers from a default theme made for this call and not stored, so
// reading a colour does not give the workbook a theme.
TUIColor TXlsFile::GetThemeColorRaw(int32_t index) const {
  const TThemeRecord& theme = Styles().GetTheme();
  return theme.Theme ? theme.Theme->GetColor(index) : TTheme::CreateDefault()->GetColor(index);
}

void TXlsFile::SetThemeColor(int32_t mappedIndex, TUIColor color) {
  SetThemeColorRaw(MapThemeIndex(mappedIndex), color);
}

// The default theme has to be stored before the change, since there would otherwise be nothing to
// hold the colour. SetModified then records that the theme no longer matches what was loaded.
void TXlsFile::SetThemeColorRaw(int32_t index, TUIColor color) {
  TThemeRecord& theme = Styles().GetTheme();
  if (!theme.Theme) theme.Theme = TTheme::CreateDefault();
  theme.Theme->SetColor(index, color);
  theme.SetModified();
}

// Picks the candidate closest in hue and saturation; luminance does not enter the distance and
// only shapes the tint. Of equally close candidates the one needing the smaller tint wins, and a
// full tie keeps the earlier one in the list. The result is in the mapped numbering that
// GetThemeColor takes.
int32_t TXlsFile::GetNearestThemeColor(TUIColor color, double& tint) const {
  CheckOpen();
  int32_t result = 257;
  tint = 0;
  const THSLColor target = THSLColor::CreateFromColor(color);
  const double l = std::clamp(target.Luminance, 0.0, 1.0);
  static constexpr int32_t kCandidates[] = {4, 5, 6, 7, 8, 9, 10, 11, 256, 257, 258, 259};
  double best = -1;
  for (int32_t candidate : kCandidates) {
    const THSLColor c = THSLColor::CreateFromColor(GetThemeColor(candidate));
    const double distance = HueSaturationDistance(c.Hue, target.Hue, c.Saturation, target.Saturation);
    double t = 0;
    if (best < 0 || distance <= best) {
      const double lc = std::clamp(c.Luminance, 0.0, 1.0);
      if (l < lc) {
        t = 1 - l == 0 ? 0 : (lc - l) / (1 - l);
      } else if (l > lc) {
        t = l == 0 ? 0 : lc / l - 1;
      }
    }
    if (best < 0 || distance < best || (distance == best && std::fabs(t) < std::fabs(tint))) {
      best = distance;
      result = candidate;
      tint = t;
      if (distance == 0 && t == 0) break;
    }
  }
  return result;
}

std::u16string TXlsFile::GetThemeFont(int32_t kind) const {
  const TThemeRecord& theme = Styles().GetTheme();
  const ITheme t = theme.Theme ? theme.Theme : TTheme::CreateDefault();
  if (kind == 1) return t->MajorLatin;
  if (kind == 2) return t->MinorLatin;
  return {};
}

// Kinds other than 1 (major) and 2 (minor) return before the theme is touched, so they neither
// create a theme nor mark it as modified.
void TXlsFile::SetThemeFont(int32_t kind, const std::u16string& latinName) {
  if (kind != 1 && kind != 2) return;
  TThemeRecord& theme = Styles().GetTheme();
  if (!theme.Theme) theme.Theme = TTheme::CreateDefault();
  theme.SetModified();
  (kind == 1 ? theme.Theme->MajorLatin : theme.Theme->MinorLatin) = latinName;
}

// ---- Properties

TWindow& TXlsFile::ActiveWindow() const {
  // Although const, this can add a window and its default settings to the sheet, so even the
  // getters built on it may change the sheet's data. Callers use Window2 without a null test and
  // rely on the defaults filled in here.
  TSheet& sheet = Active();
  // The current window is the first; a workbook without WINDOW1 still shows one.
  const int32_t windows = std::max(1, CheckOpen().Globals->WindowCount());
  CheckIndexRange(1, 1, windows, u"Window");
  sheet.EnsureWindow();
  TWindow& w = *sheet.Windows.front();
  if (!w.HasWindow2()) w.EnsureDefaults(static_cast<int32_t>(sheet.SheetType()));
  return w;
}

// Besides the window's own zoom, the zoom of the view now showing is set: page break preview is
// asked first, then page layout, then the normal view. That value is held to 10 to 400, so 500 is
// stored as 400 and 5 as 10.
void TXlsFile::SetSheetZoom(int32_t percent) {
  TWindow& w = ActiveWindow();
  w.SetZoom(percent);
  const int32_t zoom = std::clamp(percent, 10, 400);
  if (w.Window2->GetOptions() & TWindow2Record::PageBreakPreview)
    w.Window2->SetPageBreakPreviewZoom(zoom);
  else if (w.Plv && w.Plv->GetPageLayoutView())
    w.Plv->SetZoom(zoom);
  else
    w.Window2->SetNormalZoom(zoom);
}

int32_t TXlsFile::GetActiveSheetVisible() const {
  return static_cast<int32_t>(CheckOpen().Globals->GetSheetVisible(activeSheet_));
}

// 0 hides the sheet, 1 makes it very hidden, and any other number shows it.
void TXlsFile::SetActiveSheetVisible(int32_t visible) {
  Active();
  TXlsSheetVisible v = visible == 0   ? TXlsSheetVisible::Hidden
                       : visible == 1 ? TXlsSheetVisible::VeryHidden
                                      : TXlsSheetVisible::Visible;
  CheckOpen().Globals->SetSheetVisible(activeSheet_, v);
}

// The height is held to 0 to 8190 before it is narrowed to 16 bits; without that a large value
// would wrap. The flag marks the sheet as having a default height of its own.
void TXlsFile::SetDefaultRowHeight(int32_t height) {
  TSheetGlobals& g = Active().SheetGlobals;
  g.HasDefaultRowHeight = true;
  g.DefaultRowHeight = static_cast<uint16_t>(height < 0 ? 0 : std::min(height, 8190));
}

// The bit is stored inverted: 0x1 set means the default height is not automatic.
bool TXlsFile::GetDefaultRowHeightAutomatic() const {
  return (Active().SheetGlobals.DefaultRowOptions & 0x1) == 0;
}

// Only bit 0x1 changes, so options of 0x3 become 0x2 when switched to automatic and the hidden bit
// survives.
void TXlsFile::SetDefaultRowHeightAutomatic(bool automatic) {
  TSheetGlobals& g = Active().SheetGlobals;
  g.HasDefaultRowHeight = true;
  g.DefaultRowOptions =
      static_cast<uint16_t>(automatic ? (g.DefaultRowOptions & ~0x1) : (g.DefaultRowOptions | 0x1));
}

bool TXlsFile::GetDefaultRowHidden() const { return (Active().SheetGlobals.DefaultRowOptions & 0x2) != 0; }

void TXlsFile::SetDefaultRowHidden(bool hidden) {
  TSheetGlobals& g = Active().SheetGlobals;
  g.HasDefaultRowHeight = true;
  g.DefaultRowOptions =
      static_cast<uint16_t>(hidden ? (g.DefaultRowOptions | 0x2) : (g.DefaultRowOptions & ~0x2));
}

void TXlsFile::SetDefaultColWidth(int32_t width) { Active().Columns.SetDefaultColWidth(width); }

void TXlsFile::SetPrintLandscape(bool landscape) {
  // The record's words are addressed by byte offset. When it has no valid printer settings they
  // are filled in first, because clearing NoPrinterSettings makes the other fields count.
  TSetupRecord& setup = Active().PageSetup.Setup;
  if (!setup.HasPrinterSettings()) {
    // Printer settings made valid first: scale 100, paper 1, portrait, 600 x 600, one copy.
    setup.SetWord(2, 100);
    setup.SetWord(0, 1);
    setup.SetWord(12, 600);
    setup.SetWord(14, 600);
    setup.SetWord(32, 1);
    setup.SetWord(10, static_cast<uint16_t>((setup.Options() | TSetupRecord::Portrait) &
                                            ~TSetupRecord::NoPrinterSettings));
  }
  // Read after the block above, so that the cleared NoPrinterSettings bit is not written back.
  // Landscape is the absence of the Portrait bit.
  const uint16_t o = setup.Options();
  setup.SetWord(
      10, static_cast<uint16_t>(landscape ? (o & ~TSetupRecord::Portrait) : (o | TSetupRecord::Portrait)));
}

bool TXlsFile::GetShowGridLines() const { return ActiveWindow().Window2->GetShowGridLines(); }
void TXlsFile::SetShowGridLines(bool show) { ActiveWindow().Window2->SetShowGridLines(show); }
bool TXlsFile::GetShowGridHeaders() const { return ActiveWindow().Window2->GetShowRowColHeaders(); }
void TXlsFile::SetShowGridHeaders(bool show) { ActiveWindow().Window2->SetShowRowColHeaders(show); }
bool TXlsFile::GetShowFormulaText() const { return ActiveWindow().Window2->GetShowFormulas(); }
void TXlsFile::SetShowFormulaText(bool show) { ActiveWindow().Window2->SetShowFormulas(show); }

bool TXlsFile::GetSheetRightToLeft() const {
  return (ActiveWindow().Window2->GetOptions() & TWindow2Record::RightToLeft) != 0;
}

void TXlsFile::SetSheetRightToLeft(bool value) {
  TWindow2Record& w = *ActiveWindow().Window2;
  const uint16_t o = w.GetSheetWindowOptions();
  w.SetSheetWindowOptions(
      static_cast<uint16_t>(value ? (o | TWindow2Record::RightToLeft) : (o & ~TWindow2Record::RightToLeft)));
}

// Without a workbook this answers false instead of asking for the active window.
bool TXlsFile::GetHideZeroValues() const {
  if (!workbook_) return false;
  return ActiveWindow().Window2->GetHideZeroValues();
}

void TXlsFile::SetHideZeroValues(bool hide) { ActiveWindow().Window2->SetHideZeroValues(hide); }

int32_t TXlsFile::GetSheetOptions() const { return ActiveWindow().Window2->GetSheetWindowOptions(); }

// Only the low 16 bits are kept: 0x10001 is stored as 0x0001.
void TXlsFile::SetSheetOptions(int32_t options) {
  ActiveWindow().Window2->SetSheetWindowOptions(static_cast<uint16_t>(options));
}

bool TXlsFile::GetPrintGridLines() const { return Active().SheetGlobals.PrintGridLines; }
void TXlsFile::SetPrintGridLines(bool value) { Active().SheetGlobals.PrintGridLines = value; }
bool TXlsFile::GetPrintHeadings() const { return Active().SheetGlobals.PrintHeaders; }
void TXlsFile::SetPrintHeadings(bool value) { Active().SheetGlobals.PrintHeaders = value; }
bool TXlsFile::GetPrintHCentered() const { return Active().PageSetup.HCenter; }
bool TXlsFile::GetPrintVCentered() const { return Active().PageSetup.VCenter; }

// A scale of zero or less reads as 100; the record itself is not changed.
int32_t TXlsFile::GetPrintScale() const {
  const int32_t scale = Active().PageSetup.Setup.Scale();
  return scale <= 0 ? 100 : scale;
}

int32_t TXlsFile::GetPrintPaperSize() const { return Active().PageSetup.Setup.PaperSize(); }

bool TXlsFile::GetOutlineSummaryRowsBelowDetail() const { return (Active().SheetGlobals.WsBool & 0x40) != 0; }
bool TXlsFile::GetOutlineSummaryColsRightOfDetail() const {
  return (Active().SheetGlobals.WsBool & 0x80) != 0;
}

// Only the workbook's flag changes; date numbers already in cells are not converted here.
void TXlsFile::SetDates1904(bool value) {
  Active();
  CheckOpen().Globals->Dates1904 = value;
}

bool TXlsFile::GetSaveExternalLinkValues() const {
  Active();
  return CheckOpen().Globals->GetSaveExternalLinkValues();
}

bool TXlsFile::GetPrecisionAsDisplayed() const {
  Active();
  return CheckOpen().Globals->PrecisionAsDisplayed;
}

void TXlsFile::SetPrecisionAsDisplayed(bool value) {
  Active();
  CheckOpen().Globals->PrecisionAsDisplayed = value;
}

int32_t TXlsFile::GetCalcThreadCount() const {
  Active();
  return CheckOpen().Globals->GetCalcThreadCount();
}

// Any negative count is stored as -1, zero is passed on as it is, and counts above 1024 are cut to
// 1024.
void TXlsFile::SetCalcThreadCount(int32_t count) {
  Active();
  CheckOpen().Globals->SetCalcThreadCount(count < 0 ? -1 : std::min(count, 1024));
}

bool TXlsFile::GetCheckCompatibility() const {
  Active();
  return CheckOpen().Globals->GetCheckCompatibility();
}

bool TXlsFile::GetBackupFile() const {
  Active();
  return CheckOpen().Globals->Backup;
}

void TXlsFile::SetBackupFile(bool value) {
  Active();
  CheckOpen().Globals->Backup = value;
}

// Kept in the file object, not in the workbook, and range-checked before it is stored.
void TXlsFile::SetScreenScaling(int32_t percent) {
  CheckIndexRange(percent, 100, 500, u"ScreenScaling");
  screenScaling_ = percent;
}

// The mode must be chosen before there are sheets; afterwards error 59 is raised and the old mode
// stays.
void TXlsFile::SetRecalcMode(int32_t mode) {
  if (workbook_ && workbook_->SheetCount() > 0) RaiseCoreError(59);
  recalcMode_ = mode;
}

}  // namespace workbook
