/*
 * Keeps formats that change only some properties of a cell, where each group of values travels
 * with flags telling which of them are given. A BIFF8 body comes in through Create and
 * LoadFromBiff8, which hand its entries to a reader that fills values and flags together; the
 * Apply methods then lay flagged values over a cell's font, borders or fill. Equals and
 * GetHashCode look mostly at flagged values, so they must stay in step with each other. The record
 * list depends on that agreement, because its cache finds a record by content and gives back its
 * index.
 */
#include "workbook/styles/dxf_record.h"

#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/styles/xf_prop_ids.h"

namespace workbook {

using namespace styles_detail;

namespace styles_detail {
// A side with style 0 draws no line, so its colour does not count: two such sides are equal even
// if one holds red and the other blue.
bool SameBorderSide(const TWbOneBorder& a, const TWbOneBorder& b) {
  if (a.Style == 0 && b.Style == 0) return true;
  return a.Style == b.Style && a.Color.Equals(b.Color);
}
// Has to ignore the colour of a side with style 0, as SameBorderSide does, or equal sides would
// hash differently.
size_t SideHash(const TWbOneBorder& s) {
  return s.Style == 0 ? 0 : styles_detail::HashMix(size_t(s.Style), s.Color.GetHashCode());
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

// The two presence flags are packed into one number, 2 for horizontal and 1 for vertical, so that
// both present gives 3 and no combination falls together with another.
size_t TWbOutsideBorders::GetHashCode() const {
  return styles_detail::HashMix(styles_detail::HashMix(SideHash(Horizontal), SideHash(Vertical)),
                                size_t(HorizontalPresent) * 2 + size_t(VerticalPresent));
}

// Font and its flags are created together, and the flags start afresh, so this has to run before
// any font flag is set. A second call changes nothing.
void TDXFRecord::EnsureFont() {
  if (!Font.IsNull()) return;
  Font = TWbFont::CreateDefault();
  FontFlags = TWbApplyFont::Create();
}

// For a record that needs border flags but has no border values yet; Borders itself stays null.
void TDXFRecord::EnsureBorderFlags() {
  if (BorderFlags.HasValue()) return;
  BorderFlags = TWbApplyBorders::Create();
  InnerBorders = std::make_unique<TWbOutsideBorders>();
}

// Tests Borders, not BorderFlags: on the first call it replaces the flags and the inner borders,
// including any that EnsureBorderFlags made. Call it before setting a flag, never after.
void TDXFRecord::EnsureBorders() {
  if (Borders.HasValue()) return;
  Borders = TWbBorders::Create();
  BorderFlags = TWbApplyBorders::Create();
  InnerBorders = std::make_unique<TWbOutsideBorders>();
}

// Registers the text in the workbook's format list and keeps a copy of the listed record, so the
// format here is an object of its own. When the list has no record at that index, one is built
// from the same text and index.
void TDXFRecord::SetNumberFormatText(const std::u16string& text, TFormatRecordList& formats) {
  const int32_t index = formats.FindOrAddFormat(text);
  const TFormatRecord* stored = index < formats.GetSlotCount() ? formats.GetRecord(index) : nullptr;
  if (stored)
    NumberFormat = RecordAs<TFormatRecord>(stored->NewInstanceCopy());
  else
    NumberFormat = TFormatRecord::Create(text, index, false, u"");
}

void TDXFRecord::SetFill(const TWbFillPattern& fill, const TWbApplyFillPattern& flags) {
  // Cloned rather than assigned, as in NewInstanceCopy, because a fill can hold a gradient through
  // a shared pointer.
  Fill = fill.Clone();
  FillFlags.Pattern = flags.Pattern;
  FillFlags.FgColor = flags.FgColor;
  FillFlags.BgColor = flags.BgColor;
}

namespace {
// Reads an 8-byte colour. The kind sits in the upper seven bits of the first byte, so 0x05 gives
// kind 2, an RGB colour from bytes 4 to 6. Byte 1 is a palette or theme index, and bytes 2 and 3
// are a signed tint. Indexed colours take no tint, and an invalid theme index or an unknown kind
// reads as automatic.
TExcelColor ReadXFPropColor(const std::vector<uint8_t>& d, int64_t p) {
  const int32_t kind = (Byte(d, p) >> 1) & 0x7F;
  const uint8_t index = Byte(d, p + 1);
  double tint = static_cast<int16_t>(ReadLE<uint16_t>(d, p + 2)) / 32767.0;
  // The signed range is lopsided: -32768 / 32767 is about -1.00003, just below the lowest tint,
  // while 32767 gives exactly 1.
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

// Type 0 is a linear gradient with its angle at offset 4; type 1 is rectangular, with left, right,
// top and bottom at 12, 20, 28 and 36. Another type gives null, which the caller must expect. The
// stops are not here: they come as entries of their own and are set in Finish.
IExcelGradient ReadXFPropGradient(const std::vector<uint8_t>& d, int64_t p) {
  const uint8_t type = Byte(d, p);
  Double(d, p + 36);
  if (type == 0) return std::make_shared<TExcelLinearGradient>(Double(d, p + 4));
  if (type == 1) {
    auto g = std::make_shared<TExcelRectangularGradient>();
    g->SetTop(Double(d, p + 28));
    g->SetLeft(Double(d, p + 12));
    g->SetBottom(Double(d, p + 36));
    g->SetRight(Double(d, p + 20));
    return g;
  }
  return nullptr;
}
}  // namespace

// The record number is not used; the body alone determines the result.
TRecordPtr<TDXFRecord> TDXFRecord::Create(int32_t, const std::vector<uint8_t>& data) {
  auto r = MakeRecord<TDXFRecord>();
  r->LoadFromBiff8(data);
  return r;
}

namespace {
// Reads the XFProp entries of a DXF body into the record, one handler per group of property types.
// Each handler answers whether the type was its own; a type no handler knows is passed over.
class TXFPropReader {
 public:
  // Keeps references only, so the record and the bytes must outlive the reader; LoadFromBiff8 uses
  // it as a local.
  TXFPropReader(TDXFRecord& dxf, const std::vector<uint8_t>& data) : dxf_(dxf), d_(data) {}

  void Read(uint16_t type, int64_t q) {
    // The chain stops at the first handler that answers true. The last handler's answer is not
    // needed, since an unknown type has no effect anyway.
    if (!ReadFill(type, q) && !ReadBorder(type, q) && !ReadAlignment(type, q) && !ReadFont(type, q) &&
        !ReadFontStyle(type, q))
      ReadFormatAndProtection(type, q);
  }
  // After the last entry: the gradient's stops and the number format, once both parts are known.
  void Finish() {
    // Stops may be read before their gradient, so they wait until here. If a later pattern entry
    // has replaced the gradient's 40, they are dropped.
    if (dxf_.Fill.Pattern == 40 && dxf_.Fill.Gradient) dxf_.Fill.Gradient->SetStops(&stops_);
    // Both parts are required: an index without text, or text without an index, leaves
    // NumberFormat unset.
    if (!formatText_.empty() && formatIndex_ >= 0)
      dxf_.NumberFormat = TFormatRecord::Create(formatText_, formatIndex_, false, u"");
  }

 private:
  bool ReadFill(uint16_t type, int64_t q);
  bool ReadBorder(uint16_t type, int64_t q);
  bool ReadAlignment(uint16_t type, int64_t q);
  bool ReadFont(uint16_t type, int64_t q);
  bool ReadFontStyle(uint16_t type, int64_t q);
  bool ReadFormatAndProtection(uint16_t type, int64_t q);
  // The payload is the 8-byte colour followed by a 16-bit style, hence the offset 8. EnsureBorders
  // runs in here, so callers set their flag only afterwards; set earlier, it would be lost when
  // the flags are created.
  void ReadSide(TWbOneBorder& side, int64_t q) {
    dxf_.EnsureBorders();
    side.Color = ReadXFPropColor(d_, q);
    side.Style = ReadLE<uint16_t>(d_, q + 8);
  }
  void SetFontBit(uint16_t bit, bool on) {
    dxf_.EnsureFont();
    if (on)
      dxf_.Font.Style |= bit;
    else
      dxf_.Font.Style &= static_cast<uint16_t>(~bit);
    // The mask gets the bit even when the property is off. That keeps "not bold" apart from "bold
    // not mentioned", and lets ApplyFontTo clear a bit of the cell's font.
    dxf_.FontFlags.StyleMask |= bit;
  }

  TDXFRecord& dxf_;
  const std::vector<uint8_t>& d_;
  // Gathered in entry order, which becomes the order of the gradient's stops.
  std::vector<TGradientStop> stops_;
  std::u16string formatText_;
  // -1 means that no index was read; a real one comes from an unsigned 16-bit value and cannot be
  // negative.
  int32_t formatIndex_ = -1;
};

bool TXFPropReader::ReadFill(uint16_t type, int64_t q) {
  TWbFillPattern& fill = dxf_.Fill;
  switch (type) {
    case XFPropId::FillPattern:
      // Pattern numbers here are one higher than in the file: 0, no fill, becomes 1, and 1, solid,
      // becomes 2.
      fill.Pattern = Byte(d_, q) + 1;
      dxf_.FillFlags.Pattern = true;
      return true;
    case XFPropId::ForegroundColor:
      fill.FgColor = ReadXFPropColor(d_, q);
      dxf_.FillFlags.FgColor = true;
      return true;
    case XFPropId::BackgroundColor:
      fill.BgColor = ReadXFPropColor(d_, q);
      dxf_.FillFlags.BgColor = true;
      return true;
    case XFPropId::GradientFill: {
      IExcelGradient g = ReadXFPropGradient(d_, q);
      if (g) {
        fill.Gradient = g;
        // 40 marks a gradient fill; ApplyFillTo, Equals and GetHashCode look at Gradient only when
        // Pattern has this value.
        fill.Pattern = 40;
      } else {
        fill.Gradient = nullptr;
      }
      dxf_.FillFlags.Pattern = true;
      return true;
    }
    case XFPropId::GradientStop:
      // The position is an 8-byte double at offset 2, so the colour follows at 2 + 8 = 10.
      stops_.push_back(TGradientStop::Create(Double(d_, q + 2), ReadXFPropColor(d_, q + 10)));
      return true;
    default:
      return false;
  }
}

bool TXFPropReader::ReadBorder(uint16_t type, int64_t q) {
  // These references can be taken before the borders exist, because EnsureBorders assigns to the
  // same members. InnerBorders is a pointer that EnsureBorders replaces, so it is followed only
  // after that call.
  TWbBorders& borders = dxf_.Borders;
  TWbApplyBorders& flags = dxf_.BorderFlags;
  switch (type) {
    case XFPropId::TopBorder:
      ReadSide(borders.Top, q);
      flags.Top = true;
      return true;
    case XFPropId::BottomBorder:
      ReadSide(borders.Bottom, q);
      flags.Bottom = true;
      return true;
    case XFPropId::LeftBorder:
      ReadSide(borders.Left, q);
      flags.Left = true;
      return true;
    case XFPropId::RightBorder:
      ReadSide(borders.Right, q);
      flags.Right = true;
      return true;
    case XFPropId::DiagonalBorder:
      ReadSide(borders.Diagonal, q);
      flags.Diagonal = true;
      return true;
    case XFPropId::VerticalBorder:
      dxf_.EnsureBorders();
      dxf_.InnerBorders->Vertical.Color = ReadXFPropColor(d_, q);
      dxf_.InnerBorders->Vertical.Style = ReadLE<uint16_t>(d_, q + 8);
      dxf_.InnerBorders->VerticalPresent = true;
      return true;
    case XFPropId::HorizontalBorder:
      dxf_.EnsureBorders();
      dxf_.InnerBorders->Horizontal.Color = ReadXFPropColor(d_, q);
      dxf_.InnerBorders->Horizontal.Style = ReadLE<uint16_t>(d_, q + 8);
      dxf_.InnerBorders->HorizontalPresent = true;
      return true;
    default:
      return false;
  }
}

bool TXFPropReader::ReadAlignment(uint16_t type, int64_t q) {
  // Alignment and its flags are plain members that need no Ensure step, unlike the font and the
  // borders.
  TWbCellAlignment& a = dxf_.Alignment;
  TWbApplyCellAlignment& flags = dxf_.AlignmentFlags;
  switch (type) {
    case XFPropId::HorizontalAlignment:
      a.HAlignment = static_cast<THWbAlignment>(Byte(d_, q));
      flags.HAlignment = true;
      return true;
    case XFPropId::VerticalAlignment:
      a.VAlignment = static_cast<TVWbAlignment>(Byte(d_, q));
      flags.VAlignment = true;
      return true;
    case XFPropId::TextRotation:
      a.Rotation = Byte(d_, q);
      flags.Rotation = true;
      return true;
    case XFPropId::Indent:
      a.Indent = Byte(d_, q);
      flags.Indent = true;
      return true;
    case XFPropId::ReadingOrder:
      a.ReadingOrder = Byte(d_, q);
      flags.ReadingOrder = true;
      return true;
    case XFPropId::WrapText:
      // Only the byte 1 turns wrapping on, but the flag is set for any value, so an explicit "off"
      // is kept as a given property.
      a.WrapText = Byte(d_, q) == 1;
      flags.WrapText = true;
      return true;
    case XFPropId::ShrinkToFit:
      a.ShrinkToFit = Byte(d_, q) == 1;
      flags.ShrinkToFit = true;
      return true;
    case XFPropId::RelativeIndent:
      a.RelativeIndent = ReadLE<uint16_t>(d_, q);
      flags.RelativeIndent = true;
      return true;
    default:
      return false;
  }
}

bool TXFPropReader::ReadFont(uint16_t type, int64_t q) {
  // As with the borders, EnsureFont fills these members in place, so the references stay good; it
  // must still come before the flag is set.
  TWbFont& font = dxf_.Font;
  TWbApplyFont& flags = dxf_.FontFlags;
  switch (type) {
    case XFPropId::TextColor:
      dxf_.EnsureFont();
      font.Color = ReadXFPropColor(d_, q);
      flags.Color = true;
      return true;
    case XFPropId::FontName:
      dxf_.EnsureFont();
      // The name is stored as a 16-bit length followed by its UTF-16 text, which starts at offset
      // 2.
      font.Name = ReadUtf16(d_, q + 2, ReadLE<uint16_t>(d_, q));
      flags.Name = true;
      return true;
    case XFPropId::FontUnderline:
      dxf_.EnsureFont();
      font.Underline = UnderlineFromBiffCode(ReadLE<uint16_t>(d_, q));
      flags.Underline = true;
      return true;
    case XFPropId::FontCharSet:
      dxf_.EnsureFont();
      font.CharSet = Byte(d_, q);
      flags.CharSet = true;
      return true;
    case XFPropId::FontFamily:
      dxf_.EnsureFont();
      font.Family = Byte(d_, q);
      flags.Family = true;
      return true;
    case XFPropId::FontSize:
      dxf_.EnsureFont();
      font.Size20 = static_cast<int32_t>(ReadLE<uint32_t>(d_, q));
      flags.Size = true;
      return true;
    case XFPropId::FontScheme: {
      dxf_.EnsureFont();
      const uint8_t b = Byte(d_, q);
      font.Scheme = b == 1 ? TFontScheme::Major : b == 2 ? TFontScheme::Minor : TFontScheme::None;
      flags.Scheme = true;
      return true;
    }
    default:
      return false;
  }
}

bool TXFPropReader::ReadFontStyle(uint16_t type, int64_t q) {
  switch (type) {
    case XFPropId::FontBold:
      // The entry holds a font weight, not a boolean: 700 is bold, while 400 or any other weight
      // records an explicit "not bold".
      SetFontBit(TWbFontStyle::Bold, ReadLE<uint16_t>(d_, q) == 700);
      return true;
    case XFPropId::FontScript: {
      dxf_.EnsureFont();
      const uint8_t b = Byte(d_, q);
      if (b == 1) dxf_.Font.Style |= TWbFontStyle::Superscript;
      if (b == 2) dxf_.Font.Style |= TWbFontStyle::Subscript;
      // Both bits enter the mask whatever the byte says. With 0 neither style bit is set here, and
      // ApplyFontTo can then take superscript or subscript off the cell's font.
      dxf_.FontFlags.StyleMask |= TWbFontStyle::Superscript | TWbFontStyle::Subscript;
      return true;
    }
    case XFPropId::FontItalic:
      SetFontBit(TWbFontStyle::Italic, Byte(d_, q) == 1);
      return true;
    case XFPropId::FontStrikeOut:
      SetFontBit(TWbFontStyle::StrikeOut, Byte(d_, q) == 1);
      return true;
    case XFPropId::FontOutline:
      SetFontBit(TWbFontStyle::Outline, Byte(d_, q) == 1);
      return true;
    case XFPropId::FontShadow:
      SetFontBit(TWbFontStyle::Shadow, Byte(d_, q) == 1);
      return true;
    case XFPropId::FontCondense:
      SetFontBit(TWbFontStyle::Condense, Byte(d_, q) == 1);
      return true;
    case XFPropId::FontExtend:
      SetFontBit(TWbFontStyle::Extend, Byte(d_, q) == 1);
      return true;
    default:
      return false;
  }
}

bool TXFPropReader::ReadFormatAndProtection(uint16_t type, int64_t q) {
  switch (type) {
    case XFPropId::NumberFormatText:
      // Text and index are separate entries that can come in either order, so they are only stored
      // here and joined in Finish.
      formatText_ = ReadUtf16(d_, q + 2, ReadLE<uint16_t>(d_, q));
      return true;
    case XFPropId::NumberFormatId:
      formatIndex_ = ReadLE<uint16_t>(d_, q);
      return true;
    case XFPropId::Locked:
      dxf_.Protection.Locked = Byte(d_, q) == 1;
      dxf_.ProtectionFlags.Locked = true;
      return true;
    case XFPropId::Hidden:
      dxf_.Protection.Hidden = Byte(d_, q) == 1;
      dxf_.ProtectionFlags.Hidden = true;
      return true;
    default:
      return false;
  }
}
}  // namespace

// The entry count is at offset 16 and the entries start at 18, each with a 16-bit type, a 16-bit
// size and its payload. The size includes those four leading bytes: a colour entry at 18 has size
// 12, its payload at 22 and the next entry at 30.
void TDXFRecord::LoadFromBiff8(const std::vector<uint8_t>& d) {
  // A starting value for bodies that give no pattern. FillFlags.Pattern stays false until an entry
  // sets it, so ApplyFillTo does not impose this 2 on a cell.
  Fill.Pattern = 2;
  TXFPropReader reader(*this, d);
  const int32_t count = ReadLE<uint16_t>(d, 16);
  int64_t p = 18;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t type = ReadLE<uint16_t>(d, p);
    const uint16_t cb = ReadLE<uint16_t>(d, p + 2);
    reader.Read(type, p + 4);
    p += cb;
  }
  reader.Finish();
}

// Changes size, style bits, underline and colour only. The font's name, family, character set and
// scheme stay as they are even when flagged, and so do the outline, shadow, condense and extend
// bits.
void TDXFRecord::ApplyFontTo(TWbFont& font) const {
  if (!FontFlags.HasValue()) return;
  if (FontFlags.Size) font.Size20 = Font.Size20;
  // Replaces just the masked bits: they are cleared in the target and then taken from the record,
  // so a bit that is off here is switched off there.
  auto bits = [&](uint16_t mask) {
    font.Style = static_cast<uint16_t>((font.Style & ~mask) | (Font.Style & mask));
  };
  // Bold and italic go as a pair. If the record mentions only bold and has it on, an italic font
  // becomes bold and loses its italic.
  if (FontFlags.StyleMask & (TWbFontStyle::Bold | TWbFontStyle::Italic))
    bits(TWbFontStyle::Bold | TWbFontStyle::Italic);
  if (FontFlags.StyleMask & TWbFontStyle::StrikeOut) bits(TWbFontStyle::StrikeOut);
  if (FontFlags.StyleMask & (TWbFontStyle::Superscript | TWbFontStyle::Subscript))
    bits(TWbFontStyle::Superscript | TWbFontStyle::Subscript);
  if (FontFlags.Underline) font.Underline = Font.Underline;
  if (FontFlags.Color) font.Color = Font.Color;
}

// Covers the four outer sides; diagonal and inner borders are not applied here. A flagged side is
// copied even when its style is 0, which removes the line the cell had.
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
      // The cell gets a gradient of its own, so later changes to it do not reach this record. The
      // record's two colours play no part in a gradient, hence the return.
      fill.Gradient = Fill.Gradient ? Fill.Gradient->Clone() : nullptr;
      return;
    }
  }
  // In a solid fill the record's background colour is the visible one, whereas a cell shows its
  // foreground colour, so the two are swapped. A record giving only a yellow BgColor, laid over a
  // cell with pattern 1, yields pattern 2 with a yellow FgColor. A cell's gradient also turns
  // solid when the record brings colours without a pattern.
  if (fill.Pattern == 1 || fill.Pattern == 2 || (fill.Pattern == 40 && !FillFlags.Pattern)) {
    if (FillFlags.BgColor) fill.FgColor = Fill.BgColor;
    if (FillFlags.FgColor) fill.BgColor = Fill.FgColor;
    if (FillFlags.BgColor || FillFlags.FgColor) fill.Pattern = 2;
  } else {
    // A real pattern shows both colours, and here they keep their places.
    if (FillFlags.FgColor) fill.FgColor = Fill.FgColor;
    if (FillFlags.BgColor) fill.BgColor = Fill.BgColor;
  }
}

// The copy must share nothing that can change: the number format, the gradient and the inner
// borders are duplicated, the rest is assigned. A new field has to be added here as well as in
// Equals, or copies would lose it.
TRecordPtr<TBaseRecord> TDXFRecord::NewInstanceCopy() const {
  auto r = MakeRecord<TDXFRecord>();
  r->Font = Font;
  r->FontFlags = FontFlags;
  if (NumberFormat) r->NumberFormat = RecordAs<TFormatRecord>(NumberFormat->NewInstanceCopy());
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
// Flags that were never created and flags that apply nothing mean the same, so comparison and
// hashing treat them alike.
bool FontFlagsEmpty(const TWbApplyFont& f) { return !f.HasValue() || f.AppliesNothing(); }
bool BorderFlagsEmpty(const TWbApplyBorders& f) { return !f.HasValue() || f.AppliesNothing(); }
bool InnerEmpty(const std::unique_ptr<TWbOutsideBorders>& b) { return !b || b->IsEmpty(); }
}  // namespace

// Compares the flags of a group first and then, for font, fill and borders, the values those flags
// mark. Leftover values in unflagged fields therefore do not make two records differ.
bool TDXFRecord::Equals(const TDXFRecord& o) const {
  // Font.
  if (FontFlagsEmpty(FontFlags)) {
    if (!FontFlagsEmpty(o.FontFlags)) return false;
  } else if (!o.FontFlags.HasValue() || !FontFlags.Equals(o.FontFlags)) {
    return false;
  }
  // A missing font differs from a present one, even when neither record has a font flag set.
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
  // An unflagged Pattern is merely a starting value and is not compared. With pattern 1 there is
  // no fill for the colours to show in, and a gradient is settled by GradientsEqual, so both cases
  // leave the colours out.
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
    // The flags of both records have matched by now, so one set can speak for both.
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

// Each part mixed in here is one that Equals requires to match, so equal records get equal hashes.
// Fill colours, border sides, inner borders and kept elements are left out, which costs only some
// collisions. Do not add a value that Equals can ignore.
size_t TDXFRecord::GetHashCode() const {
  size_t h = 31;
  if (Font.IsNull() || FontFlagsEmpty(FontFlags)) {
    h = styles_detail::HashMix(h, 7);
  } else {
    if (FontFlags.Name) h = styles_detail::HashMix(h, std::hash<std::u16string>()(Font.Name));
    if (FontFlags.Size) h = styles_detail::HashMix(h, size_t(Font.Size20));
    if (FontFlags.Color) h = styles_detail::HashMix(h, Font.Color.GetHashCode());
    if (FontFlags.StyleMask) h = styles_detail::HashMix(h, Font.Style);
    h = styles_detail::HashMix(h, FontFlags.GetHashCode());
  }
  if (NumberFormat) h = styles_detail::HashMix(h, NumberFormat->GetHashCode());
  if (FillFlags.Pattern) h = styles_detail::HashMix(h, size_t(Fill.Pattern));
  if (Fill.Pattern == 40 && Fill.Gradient && FillFlags.Pattern)
    h = styles_detail::HashMix(h, Fill.Gradient->GetHashCode());
  h = styles_detail::HashMix(
      h, size_t(FillFlags.Pattern) * 4 + size_t(FillFlags.FgColor) * 2 + size_t(FillFlags.BgColor));
  h = styles_detail::HashMix(h, Alignment.GetHashCode());
  if (!BorderFlagsEmpty(BorderFlags)) h = styles_detail::HashMix(h, BorderFlags.GetHashCode());
  h = styles_detail::HashMix(h, Protection.GetHashCode());
  h = styles_detail::HashMix(h, ProtectionFlags.GetHashCode());
  return h;
}

// The pointer still belongs to the list and is good only while the record stays in it. A bad index
// throws, which also stops Delete before it has changed anything.
TDXFRecord* TDXFRecordList::GetItem(int32_t i) const {
  if (i < 0 || i >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return items_[static_cast<size_t>(i)].get();
}

void TDXFRecordList::Add(TRecordPtr<TDXFRecord> record) {
  // Taken before the move, which leaves the parameter empty. The cache keys on this pointer but
  // looks it up by content, so a record must not change while it is in the list.
  const TDXFRecord* added = record.get();
  items_.push_back(std::move(record));
  // Among equal entries (an xlsx dxfs list may repeat one) the first keeps the cache entry, so that
  // a lookup finds the first equal format.
  cache_.emplace(added, Count() - 1);
}

// Keeps the cache in step with the shifted indexes and hands the entry on to the next equal
// record. With A, B and a second A, deleting index 0 moves B's entry from 1 to 0, and the second
// A, found at 2, is cached as 1.
void TDXFRecordList::Delete(int32_t i) {
  TDXFRecord* r = GetItem(i);
  auto it = cache_.find(r);
  // Decided before the indexes shift, while they still compare with i. If the entry found belongs
  // to another equal record, it stays and only the numbers are adjusted.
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
  // Comes last, because the cache lookup, the comparison and the erasing of the entry all need the
  // record alive.
  items_.erase(items_.begin() + i);
}

// Returns the index of the first equal record, in which case the one passed in is not stored, or
// adds it at the end. A caller must use the index and not expect its own object in the list. The
// existed pointer may be null.
int32_t TDXFRecordList::FindOrAdd(TRecordPtr<TDXFRecord> record, bool* existed) {
  auto it = cache_.find(record.get());
  if (existed) *existed = it != cache_.end();
  if (it != cache_.end()) return it->second;
  Add(std::move(record));
  return Count() - 1;
}

// The accounting forms are the plain codes with 0x20 added: 0x01 becomes 0x21 and 0x02 becomes
// 0x22. Zero and unknown codes read as no underline.
TWbUnderline UnderlineFromBiffCode(uint32_t value) {
  switch (value) {
    case 0x01:
      return TWbUnderline::Single;
    case 0x02:
      return TWbUnderline::Double;
    case 0x21:
      return TWbUnderline::SingleAccounting;
    case 0x22:
      return TWbUnderline::DoubleAccounting;
    default:
      return TWbUnderline::None;
  }
}

}  // namespace workbook
