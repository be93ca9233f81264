#include "workbook/styles/workbook_styles.h"

namespace workbook {

TWorkbookStyles::TWorkbookStyles() {
  try {
    theme_ = CloneBuiltinThemeRecord(124226);
  } catch (const std::exception&) {
    theme_ = nullptr;
  }
  if (!theme_) theme_ = MakeRecord<TThemeRecord>();
}

TUIColor TWorkbookStyles::GetPaletteColor(int32_t index) const {
  // BIFF colour indexes 0-7 are kept as palette indexes -7..0 (Index() shows them as 1..8).
  if (index < 1) return FixedBiffColor(index + 7);
  if (index > TPaletteRecord::ColorCount) return TUIColor::FromRgb(0, 0, 0);
  return GetPalette().GetColor(index - 1);
}

int32_t TWorkbookStyles::GetNearestPaletteIndex(TUIColor color) const {
  const TLabColor lab = TLabColor::FromUIColor(color);
  int32_t best = 1;
  double bestDistance = -1;
  for (int32_t k = 0; k < TPaletteRecord::ColorCount; ++k) {
    if (GetPalette().GetColor(k).ToArgb() == color.ToArgb()) return k + 1;
    const double d = lab.Distance(GetPalette().GetLabColor(k));
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = k + 1;
    }
  }
  return best;
}

TUIColor TWorkbookStyles::GetThemeColor(TThemeColor theme) const {
  return ResolveThemeColor(theme_->Theme.get(), theme);
}

TDrawingColor TWorkbookStyles::GetThemeDrawingColor(TThemeColor theme) const {
  return ThemeSchemeColor(theme_->Theme.get(), theme);
}

int32_t TWorkbookStyles::GetCustomPaletteCount() const {
  if (!palette_) return 0;
  int32_t count = 0;
  for (int32_t k = 0; k < TPaletteRecord::ColorCount; ++k)
    if (palette_->GetStoredColor(k) != DefaultPalette().GetStoredColor(k)) count = k + 1;
  return count;
}

void TWorkbookStyles::SetPaletteColor(int32_t k, TUIColor color) {
  if (!palette_) palette_ = NewDefaultPaletteRecord();
  palette_->SetColor(k, color);
}

void TWorkbookStyles::LoadXlsxTheme(int32_t defaultThemeVersion, const std::vector<uint8_t>* themePart) {
  // The package's own theme part wins whenever there is one; a built-in theme stands in only without it.
  if (themePart) {
    theme_->LoadThemePart(*themePart);
  } else if (TRecordPtr<TThemeRecord> builtin = CloneBuiltinThemeRecord(defaultThemeVersion)) {
    theme_ = std::move(builtin);
  }
  if (theme_->Theme) theme_->Theme->SetThemeVersion(defaultThemeVersion);
}

TWbFormat TWorkbookStyles::GetCellFormat(int32_t xf) const {
  TWbFormat f;
  if (CellXFs.Count() == 0) return TWbFormat::CreateStandard();
  if (xf < 0 || xf >= CellXFs.Count()) xf = 0;
  CellXFs.GetItem(xf)->GetWbFormat(f, Styles, Fonts, Formats, Borders, Fills);
  return f;
}

const TCompiledNumberFormat& TWorkbookStyles::GetCompiledFormat(int32_t xf) const {
  if (xf < 0 || xf >= CellXFs.Count()) xf = 0;
  const TXFRecord* record = CellXFs.Count() > 0 ? CellXFs.GetItem(xf) : nullptr;
  const int32_t formatIndex = record ? record->FormatIndex : 0;
  if (static_cast<size_t>(xf) >= compiledByXF_.size()) compiledByXF_.resize(static_cast<size_t>(xf) + 1);
  TCompiledEntry& e = compiledByXF_[static_cast<size_t>(xf)];
  if (e.Format == nullptr || e.Record != record || e.FormatIndex != formatIndex) {
    // The cache by format index compiles again only when the format's text changed.
    e.Format = &compiled_.Get(formatIndex, Formats.GetFormatString(formatIndex));
    e.Record = record;
    e.FormatIndex = formatIndex;
  }
  return *e.Format;
}

TWbFont TWorkbookStyles::GetDefaultFont() const {
  int32_t xf = Styles.FindStyleXF(u"Normal");
  if (xf < 0 || xf >= StyleXFs.Count()) xf = 0;
  if (StyleXFs.Count() == 0) return Fonts.GetWbFont(0);
  return Fonts.GetWbFont(StyleXFs.GetItem(xf)->FontIndex);
}

TWbFormat TWorkbookStyles::GetStyleFormat(int32_t xf) const {
  TWbFormat f;
  if (StyleXFs.Count() == 0) return TWbFormat::CreateStandard();
  if (xf < 0 || xf >= StyleXFs.Count()) xf = 0;
  StyleXFs.GetItem(xf)->GetWbFormat(f, Styles, Fonts, Formats, Borders, Fills);
  return f;
}

void TWorkbookStyles::FinishLoad(bool biff8) {
  if (Fonts.Count() == 0) Fonts.Add(TFontRecord::BuildFromWbFont(TWbFont::CreateDefault(), false));
  Fills.EnsureDefaultFills();
  CellXFs.EnsureDefaultCellXF(*this);
  StyleXFs.EnsureDefaultStyleXF(*this);
  if (biff8) Styles.EnsureLevelStyles();
  MakeXFsUnique();
}

void TWorkbookStyles::MakeXFsUnique() {
  for (TXFRecordList* list : {&CellXFs, &StyleXFs}) {
    for (int32_t i = 0; i < list->Count(); ++i) {
      TXFRecord* xf = list->GetItem(i);
      if (xf->BorderIndex < 0 || xf->BorderIndex >= Borders.Count() || xf->FillIndex < 0 ||
          xf->FillIndex >= Fills.Count())
        list->UpdateXF(i, [&](TXFRecord& x) { x.ClampToLists(Borders, Fills); });
      const int32_t b = Borders.Reuse(xf->BorderIndex);
      const int32_t f = Fills.Reuse(xf->FillIndex);
      if (b != xf->BorderIndex || f != xf->FillIndex)
        list->UpdateXF(i, [&](TXFRecord& x) {
          x.BorderIndex = b;
          x.FillIndex = f;
        });
    }
  }
}

void TWorkbookStyles::ApplyPocketExcelFormats() {
  // The file's XFs are the cell XFs, numbered by Pocket Excel's own table of formats. The named styles
  // are the host's (a Pocket Excel file has none), numbered as Excel numbers them: read through the
  // Pocket Excel table they would change ("0%" of the Percent style is Pocket Excel's "$#,##0.00").
  // Every text is taken before any FORMAT record is added, so that no new index is read as an old one.
  std::vector<std::u16string> texts;
  texts.reserve(static_cast<size_t>(CellXFs.Count()));
  for (int32_t i = 0; i < CellXFs.Count(); ++i)
    texts.push_back(Formats.GetPxlFormatString(CellXFs.GetItem(i)->FormatIndex));
  for (int32_t i = 0; i < CellXFs.Count(); ++i) {
    const int32_t index = Formats.FindOrAddFormat(texts[static_cast<size_t>(i)]);
    if (index != CellXFs.GetItem(i)->FormatIndex)
      CellXFs.UpdateXF(i, [index](TXFRecord& x) { x.FormatIndex = index; });
  }
}

}  // namespace workbook
