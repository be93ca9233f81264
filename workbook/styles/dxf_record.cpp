#include "workbook/styles/dxf_record.h"

#include "workbook/foundations/platform_errors.h"

namespace workbook {

using namespace styles_detail;

namespace styles_detail {
bool SameBorderSide(const TWbOneBorder& a, const TWbOneBorder& b) {
  if (a.Style == 0 && b.Style == 0) return true;
  return a.Style == b.Style && a.Color.Equals(b.Color);
}
size_t SideHash(const TWbOneBorder& s) {
  return s.Style == 0 ? 0 : HashMix(size_t(s.Style), s.Color.GetHashCode());
}
}  // namespace styles_detail

bool TWbApplyCellAlignment::Equals(const TWbApplyCellAlignment& o) const {
  return HAlignment == o.HAlignment && VAlignment == o.VAlignment && Rotation == o.Rotation &&
         WrapText == o.WrapText && Indent == o.Indent && JustifyLastLine == o.JustifyLastLine &&
         ShrinkToFit == o.ShrinkToFit && ReadingOrder == o.ReadingOrder && RelativeIndent == o.RelativeIndent;
}

bool TWbOutsideBorders::Equals(const TWbOutsideBorders& o) const {
  return HorizontalPresent == o.HorizontalPresent && VerticalPresent == o.VerticalPresent &&
         SameBorderSide(Horizontal, o.Horizontal) && SameBorderSide(Vertical, o.Vertical);
}

size_t TWbOutsideBorders::GetHashCode() const {
  return HashMix(HashMix(SideHash(Horizontal), SideHash(Vertical)),
                 size_t(HorizontalPresent) * 2 + size_t(VerticalPresent));
}

void TDXFRecord::EnsureFont() {
  if (!Font.IsNull()) return;
  Font = TWbFont::CreateDefault();
  FontFlags = TWbApplyFont::Create();
}

void TDXFRecord::EnsureBorderFlags() {
  if (BorderFlags.HasValue()) return;
  BorderFlags = TWbApplyBorders::Create();
  InnerBorders = std::make_unique<TWbOutsideBorders>();
}

void TDXFRecord::EnsureBorders() {
  if (Borders.HasValue()) return;
  Borders = TWbBorders::Create();
  BorderFlags = TWbApplyBorders::Create();
  InnerBorders = std::make_unique<TWbOutsideBorders>();
}

void TDXFRecord::SetNumberFormatText(const std::u16string& text, TFormatRecordList& formats) {
  const int32_t index = formats.FindOrAddFormat(text);
  const TFormatRecord* stored = index < formats.GetSlotCount() ? formats.GetRecord(index) : nullptr;
  NumberFormat.reset(stored ? static_cast<TFormatRecord*>(stored->NewInstanceCopy())
                            : TFormatRecord::Create(text, index, false, u""));
}

void TDXFRecord::SetFill(const TWbFillPattern& fill, const TWbApplyFillPattern& flags) {
  Fill = fill.Clone();
  FillFlags.Pattern = flags.Pattern;
  FillFlags.FgColor = flags.FgColor;
  FillFlags.BgColor = flags.BgColor;
}

namespace {
TExcelColor ReadXFPropColor(const std::vector<uint8_t>& d, int64_t p) {
  const int32_t kind = (Byte(d, p) >> 1) & 0x7F;
  const uint8_t index = Byte(d, p + 1);
  double tint = static_cast<int16_t>(Word(d, p + 2)) / 32767.0;
  if (tint < -1) tint = -1;
  switch (kind) {
    case 0:
    case 1:
      return TExcelColor::FromBiffIndex(index);
    case 2:
      return TExcelColor::FromRgbTint(Byte(d, p + 4), Byte(d, p + 5), Byte(d, p + 6), tint);
    case 3:
      if (!IsValidThemeColor(index)) return TExcelColor::Automatic();
      return TExcelColor::FromThemeTint(index, tint);
    default:
      return TExcelColor::Automatic();
  }
}

IExcelGradient ReadXFPropGradient(const std::vector<uint8_t>& d, int64_t p) {
  const uint8_t type = Byte(d, p);
  Double(d, p + 36);
  if (type == 0) return std::make_shared<TExcelLinearGradient>(Double(d, p + 4));
  if (type == 1) {
    auto g = std::make_shared<TExcelRectangularGradient>();
    g->Top = Double(d, p + 28);
    g->Left = Double(d, p + 12);
    g->Bottom = Double(d, p + 36);
    g->Right = Double(d, p + 20);
    return g;
  }
  return nullptr;
}
}  // namespace

TDXFRecord* TDXFRecord::Create(int32_t, const std::vector<uint8_t>& data) {
  std::unique_ptr<TDXFRecord> r(new TDXFRecord());
  r->LoadFromBiff8(data);
  return r.release();
}

void TDXFRecord::LoadFromBiff8(const std::vector<uint8_t>& d) {
  Fill.Pattern = 2;
  std::vector<TGradientStop> stops;
  std::u16string formatText;
  int32_t formatIndex = -1;
  const int32_t count = Word(d, 16);
  int64_t p = 18;
  auto fontBit = [this](uint16_t bit, bool on) {
    EnsureFont();
    if (on)
      Font.Style |= bit;
    else
      Font.Style &= static_cast<uint16_t>(~bit);
    FontFlags.StyleMask |= bit;
  };
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t type = Word(d, p);
    const uint16_t cb = Word(d, p + 2);
    const int64_t q = p + 4;
    auto side = [&](TWbOneBorder& s) {
      EnsureBorders();
      s.Color = ReadXFPropColor(d, q);
      s.Style = Word(d, q + 8);
    };
    switch (type) {
      case 0x00:
        Fill.Pattern = Byte(d, q) + 1;
        FillFlags.Pattern = true;
        break;
      case 0x01:
        Fill.FgColor = ReadXFPropColor(d, q);
        FillFlags.FgColor = true;
        break;
      case 0x02:
        Fill.BgColor = ReadXFPropColor(d, q);
        FillFlags.BgColor = true;
        break;
      case 0x03: {
        IExcelGradient g = ReadXFPropGradient(d, q);
        if (g) {
          Fill.Gradient = g;
          Fill.Pattern = 40;
        } else {
          Fill.Gradient = nullptr;
        }
        FillFlags.Pattern = true;
        break;
      }
      case 0x04:
        stops.push_back(TGradientStop::Create(Double(d, q + 2), ReadXFPropColor(d, q + 10)));
        break;
      case 0x05:
        EnsureFont();
        Font.Color = ReadXFPropColor(d, q);
        FontFlags.Color = true;
        break;
      case 0x06:
        side(Borders.Top);
        BorderFlags.Top = true;
        break;
      case 0x07:
        side(Borders.Bottom);
        BorderFlags.Bottom = true;
        break;
      case 0x08:
        side(Borders.Left);
        BorderFlags.Left = true;
        break;
      case 0x09:
        side(Borders.Right);
        BorderFlags.Right = true;
        break;
      case 0x0A:
        side(Borders.Diagonal);
        BorderFlags.Diagonal = true;
        break;
      case 0x0B:
        EnsureBorders();
        InnerBorders->Vertical.Color = ReadXFPropColor(d, q);
        InnerBorders->Vertical.Style = Word(d, q + 8);
        InnerBorders->VerticalPresent = true;
        break;
      case 0x0C:
        EnsureBorders();
        InnerBorders->Horizontal.Color = ReadXFPropColor(d, q);
        InnerBorders->Horizontal.Style = Word(d, q + 8);
        InnerBorders->HorizontalPresent = true;
        break;
      case 0x0F:
        Alignment.HAlignment = static_cast<THWbAlignment>(Byte(d, q));
        AlignmentFlags.HAlignment = true;
        break;
      case 0x10:
        Alignment.VAlignment = static_cast<TVWbAlignment>(Byte(d, q));
        AlignmentFlags.VAlignment = true;
        break;
      case 0x11:
        Alignment.Rotation = Byte(d, q);
        AlignmentFlags.Rotation = true;
        break;
      case 0x12:
        Alignment.Indent = Byte(d, q);
        AlignmentFlags.Indent = true;
        break;
      case 0x13:
        Alignment.ReadingOrder = Byte(d, q);
        AlignmentFlags.ReadingOrder = true;
        break;
      case 0x14:
        Alignment.WrapText = Byte(d, q) == 1;
        AlignmentFlags.WrapText = true;
        break;
      case 0x16:
        Alignment.ShrinkToFit = Byte(d, q) == 1;
        AlignmentFlags.ShrinkToFit = true;
        break;
      case 0x18:
        EnsureFont();
        Font.Name = ReadUtf16(d, q + 2, Word(d, q));
        FontFlags.Name = true;
        break;
      case 0x19:
        fontBit(TWbFontStyle::Bold, Word(d, q) == 700);
        break;
      case 0x1A: {
        EnsureFont();
        switch (Word(d, q)) {
          case 0x01:
            Font.Underline = TWbUnderline::Single;
            break;
          case 0x02:
            Font.Underline = TWbUnderline::Double;
            break;
          case 0x21:
            Font.Underline = TWbUnderline::SingleAccounting;
            break;
          case 0x22:
            Font.Underline = TWbUnderline::DoubleAccounting;
            break;
          default:
            Font.Underline = TWbUnderline::None;
            break;
        }
        FontFlags.Underline = true;
        break;
      }
      case 0x1B: {
        EnsureFont();
        const uint8_t b = Byte(d, q);
        if (b == 1) Font.Style |= TWbFontStyle::Superscript;
        if (b == 2) Font.Style |= TWbFontStyle::Subscript;
        FontFlags.StyleMask |= TWbFontStyle::Superscript | TWbFontStyle::Subscript;
        break;
      }
      case 0x1C:
        fontBit(TWbFontStyle::Italic, Byte(d, q) == 1);
        break;
      case 0x1D:
        fontBit(TWbFontStyle::StrikeOut, Byte(d, q) == 1);
        break;
      case 0x1E:
        fontBit(TWbFontStyle::Outline, Byte(d, q) == 1);
        break;
      case 0x1F:
        fontBit(TWbFontStyle::Shadow, Byte(d, q) == 1);
        break;
      case 0x20:
        fontBit(TWbFontStyle::Condense, Byte(d, q) == 1);
        break;
      case 0x21:
        fontBit(TWbFontStyle::Extend, Byte(d, q) == 1);
        break;
      case 0x22:
        EnsureFont();
        Font.CharSet = Byte(d, q);
        FontFlags.CharSet = true;
        break;
      case 0x23:
        EnsureFont();
        Font.Family = Byte(d, q);
        FontFlags.Family = true;
        break;
      case 0x24:
        EnsureFont();
        Font.Size20 = static_cast<int32_t>(DWord(d, q));
        FontFlags.Size = true;
        break;
      case 0x25: {
        EnsureFont();
        const uint8_t b = Byte(d, q);
        Font.Scheme = b == 1 ? TFontScheme::Major : b == 2 ? TFontScheme::Minor : TFontScheme::None;
        FontFlags.Scheme = true;
        break;
      }
      case 0x26:
        formatText = ReadUtf16(d, q + 2, Word(d, q));
        break;
      case 0x29:
        formatIndex = Word(d, q);
        break;
      case 0x2A:
        Alignment.RelativeIndent = Word(d, q);
        AlignmentFlags.RelativeIndent = true;
        break;
      case 0x2B:
        Protection.Locked = Byte(d, q) == 1;
        ProtectionFlags.Locked = true;
        break;
      case 0x2C:
        Protection.Hidden = Byte(d, q) == 1;
        ProtectionFlags.Hidden = true;
        break;
      default:
        break;
    }
    p += cb;
  }
  if (Fill.Pattern == 40 && Fill.Gradient) Fill.Gradient->SetStops(&stops);
  if (!formatText.empty() && formatIndex >= 0)
    NumberFormat.reset(TFormatRecord::Create(formatText, formatIndex, false, u""));
}

void TDXFRecord::ApplyFontTo(TWbFont& font) const {
  if (!FontFlags.HasValue()) return;
  if (FontFlags.Size) font.Size20 = Font.Size20;
  auto bits = [&](uint16_t mask) {
    font.Style = static_cast<uint16_t>((font.Style & ~mask) | (Font.Style & mask));
  };
  if (FontFlags.StyleMask & (TWbFontStyle::Bold | TWbFontStyle::Italic))
    bits(TWbFontStyle::Bold | TWbFontStyle::Italic);
  if (FontFlags.StyleMask & TWbFontStyle::StrikeOut) bits(TWbFontStyle::StrikeOut);
  if (FontFlags.StyleMask & (TWbFontStyle::Superscript | TWbFontStyle::Subscript))
    bits(TWbFontStyle::Superscript | TWbFontStyle::Subscript);
  if (FontFlags.Underline) font.Underline = Font.Underline;
  if (FontFlags.Color) font.Color = Font.Color;
}

void TDXFRecord::ApplyBordersTo(TWbBorders& borders) const {
  if (!BorderFlags.HasValue()) return;
  if (BorderFlags.Left) borders.Left = Borders.Left;
  if (BorderFlags.Right) borders.Right = Borders.Right;
  if (BorderFlags.Top) borders.Top = Borders.Top;
  if (BorderFlags.Bottom) borders.Bottom = Borders.Bottom;
}

void TDXFRecord::ApplyFillTo(TWbFillPattern& fill) const {
  if (!FillFlags.Pattern && !FillFlags.FgColor && !FillFlags.BgColor) return;
  if (FillFlags.Pattern) {
    fill.Pattern = Fill.Pattern;
    if (Fill.Pattern == 40) {
      fill.Gradient = Fill.Gradient ? Fill.Gradient->Clone() : nullptr;
      return;
    }
  }
  if (fill.Pattern == 1 || fill.Pattern == 2 || (fill.Pattern == 40 && !FillFlags.Pattern)) {
    if (FillFlags.BgColor) fill.FgColor = Fill.BgColor;
    if (FillFlags.FgColor) fill.BgColor = Fill.FgColor;
    if (FillFlags.BgColor || FillFlags.FgColor) fill.Pattern = 2;
  } else {
    if (FillFlags.FgColor) fill.FgColor = Fill.FgColor;
    if (FillFlags.BgColor) fill.BgColor = Fill.BgColor;
  }
}

TBaseRecord* TDXFRecord::NewInstanceCopy() const {
  auto* r = new TDXFRecord();
  r->Font = Font;
  r->FontFlags = FontFlags;
  if (NumberFormat) r->NumberFormat.reset(static_cast<TFormatRecord*>(NumberFormat->NewInstanceCopy()));
  r->Fill = Fill.Clone();
  r->FillFlags = FillFlags;
  r->Alignment = Alignment;
  r->AlignmentFlags = AlignmentFlags;
  r->Borders = Borders;
  r->BorderFlags = BorderFlags;
  if (InnerBorders) r->InnerBorders = std::make_unique<TWbOutsideBorders>(*InnerBorders);
  r->Protection = Protection;
  r->ProtectionFlags = ProtectionFlags;
  r->KeptElements = KeptElements;
  return r;
}

namespace {
bool FontFlagsEmpty(const TWbApplyFont& f) { return !f.HasValue() || f.AppliesNothing(); }
bool BorderFlagsEmpty(const TWbApplyBorders& f) { return !f.HasValue() || f.AppliesNothing(); }
bool InnerEmpty(const std::unique_ptr<TWbOutsideBorders>& b) { return !b || b->IsEmpty(); }
}  // namespace

bool TDXFRecord::Equals(const TDXFRecord& o) const {
  // Font.
  if (FontFlagsEmpty(FontFlags)) {
    if (!FontFlagsEmpty(o.FontFlags)) return false;
  } else if (!o.FontFlags.HasValue() || !FontFlags.Equals(o.FontFlags)) {
    return false;
  }
  if (Font.IsNull()) {
    if (!o.Font.IsNull()) return false;
  } else if (!o.Font.IsNull()) {
    const TWbApplyFont& f = FontFlags;
    if (f.Name && Font.Name != o.Font.Name) return false;
    if (f.Size && Font.Size20 != o.Font.Size20) return false;
    if (f.Color && !Font.Color.Equals(o.Font.Color)) return false;
    if (f.StyleMask && Font.Style != o.Font.Style) return false;
    if (f.Underline && Font.Underline != o.Font.Underline) return false;
    if (f.Family && Font.Family != o.Font.Family) return false;
    if (f.CharSet && Font.CharSet != o.Font.CharSet) return false;
    if (f.Scheme && Font.Scheme != o.Font.Scheme) return false;
  } else {
    return false;
  }
  // Number format.
  if (static_cast<bool>(NumberFormat) != static_cast<bool>(o.NumberFormat)) return false;
  if (NumberFormat && !NumberFormat->Equals(*o.NumberFormat)) return false;
  // Fill.
  if (FillFlags.Pattern != o.FillFlags.Pattern || FillFlags.FgColor != o.FillFlags.FgColor ||
      FillFlags.BgColor != o.FillFlags.BgColor)
    return false;
  bool compareColors = true;
  if (FillFlags.Pattern) {
    if (Fill.Pattern != o.Fill.Pattern) return false;
    if (Fill.Pattern == 1) compareColors = false;
    if (Fill.Pattern == 40) {
      if (!GradientsEqual(Fill.Gradient, o.Fill.Gradient)) return false;
      compareColors = false;
    }
  }
  if (compareColors) {
    if (FillFlags.FgColor && !Fill.FgColor.Equals(o.Fill.FgColor)) return false;
    const bool bothSolid = FillFlags.Pattern && Fill.Pattern == 2 && o.Fill.Pattern == 2;
    if (FillFlags.BgColor && !bothSolid && !Fill.BgColor.Equals(o.Fill.BgColor)) return false;
  }
  // Alignment.
  if (!Alignment.Equals(o.Alignment) || !AlignmentFlags.Equals(o.AlignmentFlags)) return false;
  // Borders.
  if (BorderFlagsEmpty(BorderFlags)) {
    if (!BorderFlagsEmpty(o.BorderFlags)) return false;
  } else if (!o.BorderFlags.HasValue() || !BorderFlags.Equals(o.BorderFlags)) {
    return false;
  }
  if (Borders.IsNull()) {
    if (!o.Borders.IsNull()) return false;
  } else {
    if (o.Borders.IsNull()) return false;
    const TWbApplyBorders& f = o.BorderFlags;
    if (f.Left && !SameBorderSide(Borders.Left, o.Borders.Left)) return false;
    if (f.Right && !SameBorderSide(Borders.Right, o.Borders.Right)) return false;
    if (f.Top && !SameBorderSide(Borders.Top, o.Borders.Top)) return false;
    if (f.Bottom && !SameBorderSide(Borders.Bottom, o.Borders.Bottom)) return false;
    if (f.Diagonal && !SameBorderSide(Borders.Diagonal, o.Borders.Diagonal)) return false;
    if (f.DiagonalKind && Borders.DiagonalStyle != o.Borders.DiagonalStyle) return false;
  }
  // Inner borders.
  if (InnerBorders && o.InnerBorders) {
    if (!InnerBorders->Equals(*o.InnerBorders)) return false;
  } else if (!InnerEmpty(InnerBorders) || !InnerEmpty(o.InnerBorders)) {
    return false;
  }
  // Protection and kept elements.
  return Protection.Equals(o.Protection) && ProtectionFlags.Equals(o.ProtectionFlags) &&
         KeptElements == o.KeptElements;
}

size_t TDXFRecord::GetHashCode() const {
  size_t h = 31;
  if (Font.IsNull() || FontFlagsEmpty(FontFlags)) {
    h = HashMix(h, 7);
  } else {
    if (FontFlags.Name) h = HashMix(h, std::hash<std::u16string>()(Font.Name));
    if (FontFlags.Size) h = HashMix(h, size_t(Font.Size20));
    if (FontFlags.Color) h = HashMix(h, Font.Color.GetHashCode());
    if (FontFlags.StyleMask) h = HashMix(h, Font.Style);
    h = HashMix(h, FontFlags.GetHashCode());
  }
  if (NumberFormat) h = HashMix(h, NumberFormat->GetHashCode());
  if (FillFlags.Pattern) h = HashMix(h, size_t(Fill.Pattern));
  if (Fill.Pattern == 40 && Fill.Gradient && FillFlags.Pattern) h = HashMix(h, Fill.Gradient->GetHashCode());
  h = HashMix(h, size_t(FillFlags.Pattern) * 4 + size_t(FillFlags.FgColor) * 2 + size_t(FillFlags.BgColor));
  h = HashMix(h, Alignment.GetHashCode());
  if (!BorderFlagsEmpty(BorderFlags)) h = HashMix(h, BorderFlags.GetHashCode());
  h = HashMix(h, Protection.GetHashCode());
  h = HashMix(h, ProtectionFlags.GetHashCode());
  return h;
}

TDXFRecord* TDXFRecordList::GetItem(int32_t i) const {
  if (i < 0 || i >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return items_[static_cast<size_t>(i)].get();
}

void TDXFRecordList::Add(TDXFRecord* record) {
  items_.emplace_back(record);
  // Among equal entries (an xlsx dxfs list may repeat one) the first keeps the cache entry, so that
  // a lookup finds the first equal format.
  cache_.emplace(record, Count() - 1);
}

void TDXFRecordList::Delete(int32_t i) {
  TDXFRecord* r = GetItem(i);
  auto it = cache_.find(r);
  const bool recache = it != cache_.end() && (it->first == r || it->second == i);
  for (auto& entry : cache_)
    if (entry.second > i) --entry.second;
  if (recache) {
    cache_.erase(it);
    for (int32_t j = 0; j < Count(); ++j) {
      const TDXFRecord* other = items_[static_cast<size_t>(j)].get();
      if (j != i && other->Equals(*r)) {
        cache_.emplace(other, j > i ? j - 1 : j);
        break;
      }
    }
  }
  items_.erase(items_.begin() + i);
}

int32_t TDXFRecordList::FindOrAdd(TDXFRecord* record, bool& existed) {
  auto it = cache_.find(record);
  if (it != cache_.end()) {
    existed = true;
    return it->second;
  }
  existed = false;
  Add(record);
  return Count() - 1;
}

}  // namespace workbook
