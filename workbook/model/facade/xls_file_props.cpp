// The file object's palette and theme, and the properties of the workbook and of its active sheet.
#include <algorithm>
#include <cmath>

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {

// ---- Palette

TUIColor TXlsFile::GetPaletteColor(int32_t index) const {
  const TWorkbookStyles& styles = Styles();
  // Callers count palette colors from 1, the record from 0. The error reports the zero-based value
  // against 0 to 55, so a call with index 0 is reported as -1.
  if (index < 1 || index > TPaletteRecord::ColorCount)
    RaiseXlsAdapterError(TXlsAdapterError::PropertyIndexOutOfRange,
                         {index - 1, std::u16string(u"Palette Color Index"), 0, 55});
  return styles.GetPalette().GetColor(index - 1);
}

// The range is tested here first, so a bad index gives def and never reaches the error in
// GetPaletteColor.
TUIColor TXlsFile::GetPaletteColorOrDefault(int32_t index, TUIColor def) const {
  if (index < 1 || index > TPaletteRecord::ColorCount) return def;
  return GetPaletteColor(index);
}

void TXlsFile::SetPaletteColor(int32_t index, TUIColor color) {
  Active();
  if (index < 1 || index > TPaletteRecord::ColorCount)
    RaiseXlsAdapterError(TXlsAdapterError::PropertyIndexOutOfRange,
                         {index - 1, std::u16string(u"Palette Color Index"), 0, 55});
  Styles().SetPaletteColor(index - 1, color);
}

// Measures closeness in Lab space rather than by RGB differences. An exact match ends the scan at
// once; otherwise the strict comparison keeps the lowest index among equally near colors.
int32_t TXlsFile::GetNearestPaletteIndex(TUIColor color) const {
  const TPaletteRecord& palette = Styles().GetPalette();
  const TLabColor lab = TLabColor::FromUIColor(color);
  int32_t best = 1;
  // A negative value means that no entry has been measured yet, so the first one is always taken.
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

// Finds an entry for a color and may rewrite the palette to get an exact one. The order is: an
// existing exact match, then the nearest entry not yet in use, which is overwritten with the
// color, then the nearest entry of all when none is free. With used null it only searches and
// changes nothing. The entry returned is flagged in used, so one vector can be carried through a
// series of calls.
int32_t TXlsFile::GetNearestPaletteIndexEx(TUIColor color, std::vector<bool>* used) {
  const int32_t nearest = GetNearestPaletteIndex(color);
  if (!used) return nearest;
  auto flag = [used](int32_t k) {
    // The vector is indexed by the 1-based palette index, with slot 0 as an extra, the layout
    // GetUsedPaletteColors returns. One that is too short throws here instead of growing.
    if (k < 0 || k >= static_cast<int32_t>(used->size())) throw ERangeError("Range check error");
    (*used)[static_cast<size_t>(k)] = true;
  };
  const TLabColor lab = TLabColor::FromUIColor(color);
  const TPaletteRecord& palette = Styles().GetPalette();
  if (lab.Distance(palette.GetLabColor(nearest - 1)) == 0) {
    flag(nearest);
    return nearest;
  }
  // Slots 0, 1 and 2 are flagged before the search, so palette colors 1 and 2 are never
  // overwritten. Without an exact match the vector therefore needs at least three slots.
  flag(0);
  flag(1);
  flag(2);
  int32_t free = -1;
  double bestDistance = -1;
  for (int32_t k = 1; k <= TPaletteRecord::ColorCount; ++k) {
    // An entry beyond the end of the vector counts as used, so a short vector limits which entries
    // can be replaced.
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
  if (free > 0) {
    // Choosing the free entry nearest to the color changes the palette as little as possible. From
    // here on, whatever refers to this index shows the new color.
    SetPaletteColor(free, color);
    flag(free);
    return free;
  }
  flag(nearest);
  return nearest;
}

bool TXlsFile::IsColorInPalette(const TExcelColor& color) const {
  const TWorkbookStyles& styles = Styles();
  // The color is first resolved to a plain one through the styles, so a theme color matches when
  // its resolved value is in the palette.
  return styles.GetPalette().ContainsColor(color.ToColor(&styles));
}

int32_t TXlsFile::GetCustomPaletteCount() const {
  const TWorkbookStyles& styles = Styles();
  // Compares addresses, not colors: a workbook counts as having no custom palette while its styles
  // hand out the shared default object. A palette of its own counts as custom even if its colors
  // equal the default ones.
  return &styles.GetPalette() == &DefaultPalette() ? 0 : TPaletteRecord::ColorCount;
}

std::vector<bool> TXlsFile::GetUsedPaletteColors() const {
  const TWorkbookStyles& styles = Styles();
  // One slot more than there are colors, so that the 1-based index can be used directly; slot 0
  // stays false.
  std::vector<bool> used(TPaletteRecord::ColorCount + 1, false);
  auto mark = [&used](const TExcelColor& c) {
    // Only indexed colors hold a palette entry. An RGB or theme color is passed over here even if
    // it equals one.
    if (c.Kind == TColorType::Indexed && c.PaletteIndex >= 1 && c.PaletteIndex <= TPaletteRecord::ColorCount)
      used[static_cast<size_t>(c.PaletteIndex)] = true;
  };
  for (int32_t i = 0; i < styles.CellXFs.Count(); ++i) {
    const TWbFormat f = styles.GetCellFormat(i);
    mark(f.Font.Color);
    for (const TWbOneBorder* b :
         {&f.Borders.Left, &f.Borders.Right, &f.Borders.Top, &f.Borders.Bottom, &f.Borders.Diagonal})
      if (b->Style != 0) mark(b->Color);
    // A gradient's first stop; the foreground of any pattern but none (1), and the background too
    // unless the fill is solid (2).
    const int32_t pattern = f.FillPattern.Pattern;
    if (pattern == 40) {
      if (IExcelGradient g = f.FillPattern.GetGradient())
        if (const std::vector<TGradientStop>* stops = g->GetStops(); stops && !stops->empty())
          mark(stops->front().Color);
    }
    // A gradient (40) passes through this branch as well, so its foreground and background are
    // marked besides its first stop.
    if (pattern != 1) {
      mark(f.FillPattern.FgColor);
      if (pattern != 2) mark(f.FillPattern.BgColor);
    }
  }
  return used;
}

// Moves colors that cell formats use but the palette lacks into entries no format refers to. It
// first takes stock of the used entries, then collects the missing colors without repeats in
// format order, and only then writes. Colors that find no free entry are dropped.
void TXlsFile::OptimizeColorPalette() {
  TWorkbookStyles& styles = Styles();
  const std::vector<bool> used = GetUsedPaletteColors();
  std::vector<TUIColor> wanted;
  std::vector<uint32_t> seen;
  auto record = [&](const TExcelColor& c) {
    if (c.Kind != TColorType::RGB && c.Kind != TColorType::Theme) return;
    const TUIColor color = c.ToColor(&styles);
    // The ARGB value serves as the key for repeats, so an RGB color and a theme color that resolve
    // to the same value are collected once.
    const uint32_t argb = color.ToArgb();
    if (styles.GetPalette().ContainsColor(color) || std::find(seen.begin(), seen.end(), argb) != seen.end())
      return;
    seen.push_back(argb);
    wanted.push_back(color);
  };
  // The limit is tested between formats, so the last format can carry the list past 64. That does
  // no harm, as the loop below has at most 53 entries (3 to 55) to fill.
  for (int32_t i = 0; i < styles.CellXFs.Count() && wanted.size() < 64; ++i) {
    const TWbFormat f = styles.GetCellFormat(i);
    record(f.Font.Color);
    for (const TWbOneBorder* b :
         {&f.Borders.Left, &f.Borders.Right, &f.Borders.Top, &f.Borders.Bottom, &f.Borders.Diagonal})
      if (b->Style != 0) record(b->Color);
    if (f.FillPattern.Pattern != 0) {
      record(f.FillPattern.FgColor);
      if (f.FillPattern.Pattern != 1) record(f.FillPattern.BgColor);
    }
  }
  size_t next = 0;
  // Entries 1 and 2 are left alone. If entry 3 is in use and entry 4 is not, the first collected
  // color goes to entry 4, which is index 3 in the styles.
  for (int32_t k = 3; k <= 55 && next < wanted.size(); ++k)
    if (!used[static_cast<size_t>(k)]) styles.SetPaletteColor(k - 1, wanted[next++]);
}

// ---- Theme

namespace {
// Folds the second numbering of the first four theme colors onto the raw one: 256 becomes 0 and
// 259 becomes 3. Other values, such as the 4 to 11 used below, pass unchanged.
int32_t MapThemeIndex(int32_t index) { return index >= 256 && index <= 259 ? index - 256 : index; }
}  // namespace

TDrawingColor TXlsFile::GetThemeColor(int32_t mappedIndex) const {
  return GetThemeColorRaw(MapThemeIndex(mappedIndex));
}

TDrawingColor TXlsFile::GetThemeColorRaw(int32_t index) const {
  const TThemeRecord& theme = Styles().GetTheme();
  // A read does not give the workbook a theme: without one, a default is made for this call and
  // dropped at its end. The setters below store it instead.
  const std::shared_ptr<ITheme> t = theme.Theme ? theme.Theme : TTheme::CreateDefaultTheme();
  return t->GetElements()->GetColorScheme()->GetColor(index);
}

void TXlsFile::SetThemeColor(int32_t mappedIndex, const TDrawingColor& color) {
  SetThemeColorRaw(MapThemeIndex(mappedIndex), color);
}

void TXlsFile::SetThemeColorRaw(int32_t index, const TDrawingColor& color) {
  TThemeRecord& theme = Styles().GetTheme();
  // The default theme must be stored before the change, or the new color would go into a temporary
  // object and be lost.
  if (!theme.Theme) theme.Theme = TTheme::CreateDefaultTheme();
  theme.Theme->GetElements()->GetColorScheme()->SetColor(index, color);
  theme.SetModified();
}

// Picks the theme color closest in hue and saturation; luminance does not enter the distance but
// is turned into the tint. The result is in the mapped numbering, so it fits GetThemeColor and not
// GetThemeColorRaw.
int32_t TXlsFile::GetNearestThemeColor(TUIColor color, double& tint) const {
  CheckOpen();
  int32_t result = 257;
  tint = 0;
  const THSLColor target = THSLColor::CreateFromColor(color);
  const double l = std::clamp(target.Luminance, 0.0, 1.0);
  static constexpr int32_t kCandidates[] = {4, 5, 6, 7, 8, 9, 10, 11, 256, 257, 258, 259};
  double best = -1;
  // The order matters for ties: a later candidate with the same distance wins only with a strictly
  // smaller tint.
  for (int32_t candidate : kCandidates) {
    const THSLColor c = THSLColor::CreateFromColor(GetThemeColor(candidate).ToUIColor(&Styles()));
    const double distance = HueSaturationDistance(c.Hue, target.Hue, c.Saturation, target.Saturation);
    double t = 0;
    // A candidate farther away than the best one cannot win, so its tint is not worked out. Equal
    // distance still needs it for the tie below.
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
      // Nothing can beat zero distance with zero tint, so the scan ends.
      if (distance == 0 && t == 0) break;
    }
  }
  return result;
}

// Kind 1 is the major font and kind 2 the minor one; any other kind gives null. The caller owns a
// clone, so changing it does not touch the theme.
std::unique_ptr<TThemeFont> TXlsFile::GetThemeFont(int32_t kind) const {
  const TThemeRecord& theme = Styles().GetTheme();
  if (kind != 1 && kind != 2) return nullptr;
  const std::shared_ptr<ITheme> t = theme.Theme ? theme.Theme : TTheme::CreateDefaultTheme();
  const auto& fonts = t->GetElements()->GetFontScheme();
  const TThemeFont* font = kind == 1 ? fonts->GetMajorFont() : fonts->GetMinorFont();
  return font ? font->Clone() : nullptr;
}

void TXlsFile::SetThemeFont(int32_t kind, const TThemeFont& font) {
  // Another kind returns before the theme is created or marked, so such a call leaves the workbook
  // unchanged.
  if (kind != 1 && kind != 2) return;
  TThemeRecord& theme = Styles().GetTheme();
  if (!theme.Theme) theme.Theme = TTheme::CreateDefaultTheme();
  theme.SetModified();
  const auto& fonts = theme.Theme->GetElements()->GetFontScheme();
  if (kind == 1)
    fonts->SetMajorFont(font.Clone());
  else
    fonts->SetMinorFont(font.Clone());
}

// Although const, this stores a default theme on first use, so that later calls return the same
// object. The caller shares the live theme, and changes made through it do not call SetModified;
// GetThemeCopy gives a separate one.
std::shared_ptr<ITheme> TXlsFile::GetTheme() const {
  TThemeRecord& theme = Styles().GetTheme();
  if (!theme.Theme) theme.Theme = TTheme::CreateDefaultTheme();
  return theme.Theme;
}

std::shared_ptr<ITheme> TXlsFile::GetThemeCopy() const { return GetTheme()->Clone(); }

void TXlsFile::SetTheme(const std::shared_ptr<ITheme>& theme) {
  TThemeRecord& record = Styles().GetTheme();
  // Null resets to the default theme. A given theme is shared, not cloned, so later changes by the
  // caller show in the workbook.
  record.Theme = theme ? theme : TTheme::CreateDefaultTheme();
  record.SetModified();
}

// ---- Properties

TXlsFile::TSheetView TXlsFile::GetSheetView() const {
  TWindow& w = ActiveWindow();
  TSheetView v;
  // The page break preview flag is tested first, so it decides the kind even when the page layout
  // flag is set too.
  const uint16_t options = w.Window2->GetOptions();
  if (options & TWindow2Record::PageBreakPreview)
    v.Kind = 2;
  else if (w.Plv && w.Plv->GetPageLayoutView())
    v.Kind = 1;
  v.ZoomNormal = w.Window2->NormalZoom;
  v.ZoomPageBreakPreview = w.Window2->PageBreakPreviewZoom;
  // Without a Plv record the page layout fields keep the defaults of TSheetView.
  if (w.Plv) {
    v.ZoomPageLayout = w.Plv->GetZoom();
    v.ShowRuler = w.Plv->GetShowRuler();
    v.ShowWhiteSpace = w.Plv->GetShowWhitespace();
  }
  return v;
}

void TXlsFile::SetSheetView(const TSheetView& view) {
  TWindow& w = ActiveWindow();
  // 0 is kept as "no zoom set"; other values are held to 10 to 400, so 5 becomes 10 and 500
  // becomes 400. Only the page layout zoom goes through it here.
  auto limit = [](int32_t z) { return z == 0 ? 0 : std::clamp(z, 10, 400); };
  // The record is made for every kind of view, because the page layout zoom, ruler and white space
  // settings are kept there even while another view is shown.
  if (!w.Plv) w.Plv = TPlvRecord::CreateWith(0, false, true, false);
  w.Plv->SetZoom(limit(view.ZoomPageLayout));
  w.Plv->SetPageLayoutView(view.Kind == 1);
  w.Plv->SetShowRuler(view.ShowRuler);
  w.Plv->SetShowWhitespace(view.ShowWhiteSpace);
  w.Window2->SetNormalZoom(view.ZoomNormal);
  w.Window2->SetPageBreakPreviewZoom(view.ZoomPageBreakPreview);
  // Each case changes just the preview bit in these options and writes the rest back as it was.
  const uint16_t options = w.Window2->StoredOptions();
  switch (view.Kind) {
    case 0:
      w.Window2->SetOptions(static_cast<uint16_t>(options & ~TWindow2Record::PageBreakPreview));
      // The window's own zoom follows the view being shown. A zoom of 0 becomes 100 here and in
      // page layout, but 60 in page break preview.
      w.SetZoom(view.ZoomNormal == 0 ? 100 : view.ZoomNormal);
      break;
    case 1:
      // The preview bit must be cleared here, as GetSheetView would otherwise report kind 2 in
      // spite of the page layout flag set above.
      w.Window2->SetOptions(static_cast<uint16_t>(options & ~TWindow2Record::PageBreakPreview));
      w.SetZoom(view.ZoomPageLayout == 0 ? 100 : view.ZoomPageLayout);
      break;
    case 2:
      w.Window2->SetOptions(static_cast<uint16_t>(options | TWindow2Record::PageBreakPreview));
      w.SetZoom(view.ZoomPageBreakPreview == 0 ? 60 : view.ZoomPageBreakPreview);
      break;
    // An unknown kind still stores the zooms and turns page layout off, but leaves the preview bit
    // and the window's zoom alone.
    default:
      break;
  }
}

int32_t TXlsFile::GetFirstSheetVisible() const {
  const TWorkbookGlobals& g = *CheckOpen().Globals;
  return g.WindowCount() > 0 ? g.GetWindowFirstVisibleTab(0) + 1 : 1;
}

void TXlsFile::SetFirstSheetVisible(int32_t sheet) {
  TWorkbook& wb = CheckOpen();
  CheckIndexRange(sheet, 1, wb.SheetCount(), u"FirstSheetVisible");
  // A workbook without windows gets one here, since the first visible tab is stored per window.
  // The getter answers 1 in that case and adds nothing.
  if (wb.Globals->WindowCount() == 0) wb.Globals->AddWindow();
  wb.Globals->SetWindowFirstVisibleTab(0, sheet - 1);
}

TExcelColor TXlsFile::GetGridLinesColor() const { return ActiveWindow().Window2->GetGridLineColor(); }

void TXlsFile::SetGridLinesColor(const TExcelColor& color) {
  ActiveWindow().Window2->SetGridLineColor(color);
}

int32_t TXlsFile::GetWindowOptions() const {
  const TWorkbookGlobals& g = *CheckOpen().Globals;
  // Checks that window 1 exists: with no windows the range is 1 to 0 and the check fails. Unlike
  // SetFirstSheetVisible, neither options method adds a window.
  CheckIndexRange(1, 1, g.WindowCount(), u"Window");
  return g.GetWindowOptions(0);
}

void TXlsFile::SetWindowOptions(int32_t options) {
  TWorkbookGlobals& g = *CheckOpen().Globals;
  CheckIndexRange(1, 1, g.WindowCount(), u"Window");
  g.SetWindowOptions(0, options);
}

int32_t TXlsFile::GetHPageBreakCount() const { return Active().SheetGlobals.HPageBreaks.Count(); }
int32_t TXlsFile::GetVPageBreakCount() const { return Active().SheetGlobals.VPageBreaks.Count(); }
int32_t TXlsFile::GetConditionalFormatCount() const { return Active().ConditionalFormats.Count(); }

bool TXlsFile::GetPrintToFit() const { return (Active().SheetGlobals.WsBool & 0x100) != 0; }

int32_t TXlsFile::GetPrintCopies() const {
  const TSetupRecord& setup = Active().PageSetup.Setup;
  // Word takes a byte offset into the SETUP record, not a word number. Copies and resolution count
  // only when the record says its printer settings are valid; otherwise a fixed default is
  // returned.
  return setup.HasPrinterSettings() ? setup.Word(32) : 1;
}

int32_t TXlsFile::GetPrintXResolution() const {
  const TSetupRecord& setup = Active().PageSetup.Setup;
  return setup.HasPrinterSettings() ? setup.Word(12) : 100;
}

int32_t TXlsFile::GetPrintYResolution() const {
  const TSetupRecord& setup = Active().PageSetup.Setup;
  return setup.HasPrinterSettings() ? setup.Word(14) : 100;
}

// first is filled in either way; the return value tells whether the sheet really uses it as its
// starting page number.
bool TXlsFile::GetPageStart(int32_t& first) const {
  const TSetupRecord& setup = Active().PageSetup.Setup;
  first = setup.Word(4);
  return (setup.Options() & TSetupRecord::UsePageStart) != 0;
}

int32_t TXlsFile::GetPrintNumberHorizontalPages() const { return Active().PageSetup.Setup.Word(6); }
int32_t TXlsFile::GetPrintNumberVerticalPages() const { return Active().PageSetup.Setup.Word(8); }

namespace {

struct TPaper {
  int32_t Number;
  const char16_t* Name;
  double Width, Height;  // hundredths of an inch
};

// Converts millimetres to hundredths of an inch: Mm(210) is 21000 / 25.4, about 826.8.
constexpr double Mm(double mm) { return mm * 100 / 25.4; }

// The common paper sizes by their printer numbers.
constexpr TPaper kPapers[] = {
    {1, u"Letter", 850, 1100},
    {2, u"Letter Small", 850, 1100},
    {3, u"Tabloid", 1100, 1700},
    {4, u"Ledger", 1700, 1100},
    {5, u"Legal", 850, 1400},
    {6, u"Statement", 550, 850},
    {7, u"Executive", 725, 1050},
    {8, u"A3", Mm(297), Mm(420)},
    {9, u"A4", Mm(210), Mm(297)},
    {10, u"A4 Small", Mm(210), Mm(297)},
    {11, u"A5", Mm(148), Mm(210)},
    {12, u"B4 (JIS)", Mm(257), Mm(364)},
    {13, u"B5 (JIS)", Mm(182), Mm(257)},
    {14, u"Folio", 850, 1300},
    {15, u"Quarto", Mm(215), Mm(275)},
    {16, u"10x14", 1000, 1400},
    {17, u"11x17", 1100, 1700},
    {18, u"Note", 850, 1100},
    {19, u"Envelope #9", 387.5, 887.5},
    {20, u"Envelope #10", 412.5, 950},
    {27, u"Envelope DL", Mm(110), Mm(220)},
    {28, u"Envelope C5", Mm(162), Mm(229)},
    {34, u"Envelope B5", Mm(176), Mm(250)},
    {37, u"Envelope Monarch", 387.5, 750},
    {66, u"A2", Mm(420), Mm(594)},
    {70, u"A6", Mm(105), Mm(148)},
};

// The table has gaps, for example from 21 to 26, so callers must expect null.
const TPaper* FindPaper(int32_t number) {
  for (const TPaper& p : kPapers)
    if (p.Number == number) return &p;
  return nullptr;
}

// The fallback size carries an empty name, which sets it apart from a real A4 found in the table.
TXlsFile::TPaperDimensions A4() { return {u"", Mm(210), Mm(297)}; }

}  // namespace

// Tries three sources in turn: the sheet's paper number in the table, the device mode saved by the
// printer driver, and plain A4. The table wins even if the device mode holds another size.
TXlsFile::TPaperDimensions TXlsFile::GetPrintPaperDimensions() const {
  const TPageSetup& page = Active().PageSetup;
  if (const TPaper* p = FindPaper(page.Setup.PaperSize()); p && p->Width > 0)
    return {p->Name, p->Width, p->Height};
  // The printer's own settings: the field mask, paper size, length and width of its device mode.
  const std::vector<uint8_t> d = page.GetPrinterDriverSettings().Data;
  // The last field read is the word at 84, which ends at byte 86, so shorter data is refused
  // before any read. The Windows DEVMODE begins after a two-byte prefix that must be zero, which
  // puts its field mask at 74.
  if (d.size() <= 86 || d[0] != 0 || d[1] != 0) return A4();
  auto word = [&d](size_t at) { return rtl::LoadLE<int16_t>(d.data() + at); };
  const uint32_t mask = rtl::LoadLE<uint32_t>(d.data() + 74);
  TPaperDimensions r = A4();
  // The mask tells which fields are filled. A named size is taken first, then an explicit width or
  // length replaces its own side only, so the other side stays from the named size or from A4.
  if (mask & 0x2) {
    if (const TPaper* p = FindPaper(word(80))) r = {p->Name, p->Width, p->Height};
  }
  if (mask & 0x8) {
    r.Name = u"Custom";
    // The device mode counts in tenths of a millimetre: 2100 is 210 mm, giving about 826.8
    // hundredths of an inch.
    r.Width = word(84) / 10.0 * 100 / 25.4;
  }
  if (mask & 0x4) {
    r.Name = u"Custom";
    r.Height = word(82) / 10.0 * 100 / 25.4;
  }
  // The words are read as signed, so a bad size can come out zero or negative; A4 then replaces
  // both sides.
  if (r.Width <= 0 || r.Height <= 0) return A4();
  return r;
}

// Although const, this creates the sheet's window and its Window2 record when they are absent, so
// callers use Window2 without a test. Plv is not created here and may be null.
TWindow& TXlsFile::ActiveWindow() const {
  TSheet& sheet = Active();
  // The current window is the first; a workbook without WINDOW1 still shows one.
  const int32_t windows = std::max(1, CheckOpen().Globals->WindowCount());
  CheckIndexRange(1, 1, windows, u"Window");
  sheet.EnsureWindow();
  TWindow& w = *sheet.Windows.front();
  if (!w.HasWindow2()) w.EnsureWindow2(static_cast<int32_t>(sheet.SheetType()));
  return w;
}

void TXlsFile::SetSheetZoom(int32_t percent) {
  TWindow& w = ActiveWindow();
  w.SetZoom(percent);
  // The view's own zoom keeps 0 (its default); the window's zoom above never goes below 10.
  const int32_t zoom = percent == 0 ? 0 : std::clamp(percent, 10, 400);
  // The same order as in GetSheetView decides which view is shown, and only that view's zoom is
  // changed. The zooms of the other two views stay as they were.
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

void TXlsFile::SetActiveSheetVisible(int32_t visible) {
  Active();
  // 0 is hidden and 1 very hidden; every other number makes the sheet visible.
  TXlsSheetVisible v = visible == 0   ? TXlsSheetVisible::Hidden
                       : visible == 1 ? TXlsSheetVisible::VeryHidden
                                      : TXlsSheetVisible::Visible;
  CheckOpen().Globals->SetSheetVisible(activeSheet_, v);
}

void TXlsFile::SetDefaultRowHeight(int32_t height) {
  TSheetGlobals& g = Active().SheetGlobals;
  // The flag marks the sheet as having default row settings of its own. The setters for the
  // automatic and hidden bits raise it as well.
  g.HasDefaultRowHeight = true;
  // Heights are held to 0 to 8190, so the value fits the 16-bit field.
  g.DefaultRowHeight = static_cast<uint16_t>(height < 0 ? 0 : std::min(height, 8190));
  // Drawing objects are placed by rows and columns, so their positions are worked out anew after a
  // change of default size.
  UpdateObjectPositions();
}

bool TXlsFile::GetDefaultRowHeightAutomatic() const {
  // The stored bit has the opposite sense: 0x1 set means that the height is not automatic.
  return (Active().SheetGlobals.DefaultRowOptions & 0x1) == 0;
}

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

void TXlsFile::SetDefaultColWidth(int32_t width) {
  Active().Columns.SetDefaultColWidth(width);
  UpdateObjectPositions();
}

void TXlsFile::SetPrintLandscape(bool landscape) {
  TSetupRecord& setup = Active().PageSetup.Setup;
  if (!setup.HasPrinterSettings()) {
    // Printer settings made valid first: scale 100, paper 1, portrait, 600 x 600, one copy.
    setup.SetWord(2, 100);
    setup.SetWord(0, 1);
    setup.SetWord(12, 600);
    setup.SetWord(14, 600);
    setup.SetWord(32, 1);
    // Clearing NoPrinterSettings makes the whole block count as valid, so scale, paper,
    // resolutions and copies are all filled before it. Otherwise stray values in those words would
    // be taken as real settings.
    setup.SetWord(10, static_cast<uint16_t>((setup.Options() | TSetupRecord::Portrait) &
                                            ~TSetupRecord::NoPrinterSettings));
  }
  // Read after the block above, which may have just rewritten the options. Landscape is stored as
  // the absence of the Portrait bit.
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

bool TXlsFile::GetHideZeroValues() const {
  // Without a workbook this getter answers false instead of going on to ActiveWindow.
  if (!workbook_) return false;
  return ActiveWindow().Window2->GetHideZeroValues();
}

void TXlsFile::SetHideZeroValues(bool hide) { ActiveWindow().Window2->SetHideZeroValues(hide); }

int32_t TXlsFile::GetSheetOptions() const { return ActiveWindow().Window2->GetSheetWindowOptions(); }

void TXlsFile::SetSheetOptions(int32_t options) {
  // The options field has 16 bits, so higher bits of the argument are dropped.
  ActiveWindow().Window2->SetSheetWindowOptions(static_cast<uint16_t>(options));
}

bool TXlsFile::GetPrintGridLines() const { return Active().SheetGlobals.PrintGridLines; }
void TXlsFile::SetPrintGridLines(bool value) { Active().SheetGlobals.PrintGridLines = value; }
bool TXlsFile::GetPrintHeadings() const { return Active().SheetGlobals.PrintHeaders; }
void TXlsFile::SetPrintHeadings(bool value) { Active().SheetGlobals.PrintHeaders = value; }
bool TXlsFile::GetPrintHCentered() const { return Active().PageSetup.HCenter; }
bool TXlsFile::GetPrintVCentered() const { return Active().PageSetup.VCenter; }

int32_t TXlsFile::GetPrintScale() const {
  const int32_t scale = Active().PageSetup.Setup.Scale();
  // A stored scale of zero or less is read as 100 percent.
  return scale <= 0 ? 100 : scale;
}

int32_t TXlsFile::GetPrintPaperSize() const { return Active().PageSetup.Setup.PaperSize(); }

// This bit and 0x80 below settle on which side of its detail a summary row or column stands; the
// outline methods take their direction from them.
bool TXlsFile::GetOutlineSummaryRowsBelowDetail() const { return (Active().SheetGlobals.WsBool & 0x40) != 0; }
bool TXlsFile::GetOutlineSummaryColsRightOfDetail() const {
  return (Active().SheetGlobals.WsBool & 0x80) != 0;
}

void TXlsFile::SetDates1904(bool value) {
  Active();
  // Only the date system flag changes here; this method does not convert numbers already in cells.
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

void TXlsFile::SetCalcThreadCount(int32_t count) {
  Active();
  // Any negative count becomes -1 and the top is 1024, so -5 is stored as -1 and 5000 as 1024. 0
  // passes through unchanged.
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

void TXlsFile::SetScreenScaling(int32_t percent) {
  CheckIndexRange(percent, 100, 500, u"ScreenScaling");
  screenScaling_ = percent;
}

void TXlsFile::SetRecalcMode(int32_t mode) {
  // The mode can be set only while no workbook with sheets is present. The check stands before the
  // assignment, so a refused call keeps the old mode.
  if (workbook_ && workbook_->SheetCount() > 0) RaiseCoreError(TCoreError::RecalcModeAfterOpen);
  recalcMode_ = mode;
}

}  // namespace workbook
