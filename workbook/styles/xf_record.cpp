/*
 * Builds XF records from BIFF8 or BIFF5 bodies, from separate values or from a TWbFormat, and
 * resolves them back into a TWbFormat. Fonts, number formats, borders and fills are held as
 * indexes into shared lists, so building a record can add entries there and resolving it needs the
 * same lists. Flags 1 to 6 of LinkedStyle tell whether number format, font, alignment, borders,
 * fill and protection follow the parent style XF; flag 0 only asks CreateFromWbFormat to work them
 * out. The hash is cached, so code that changes a hashed field has to reset it.
 */
#include "workbook/styles/xf_record.h"

#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/messages.h"
#include "workbook/styles/font_record.h"
#include "workbook/styles/format_record.h"
#include "workbook/styles/gradient.h"
#include "workbook/styles/style_record.h"
#include "workbook/styles/workbook_styles.h"
#include "workbook/styles/xf_list.h"

namespace workbook {

using namespace styles_detail;

bool TWbCellAlignment::Equals(const TWbCellAlignment& o) const {
  return HAlignment == o.HAlignment && VAlignment == o.VAlignment && Rotation == o.Rotation &&
         WrapText == o.WrapText && Indent == o.Indent && JustifyLastLine == o.JustifyLastLine &&
         ShrinkToFit == o.ShrinkToFit && ReadingOrder == o.ReadingOrder && RelativeIndent == o.RelativeIndent;
}

TWbCellAlignment TWbCellAlignment::Create() {
  TWbCellAlignment a;
  a.VAlignment = TVWbAlignment::Top;
  return a;
}

size_t TWbCellAlignment::GetHashCode() const {
  return HashOfValues({static_cast<uint32_t>(HAlignment), static_cast<uint32_t>(VAlignment), Rotation,
                       WrapText ? 1u : 0u, Indent, JustifyLastLine ? 1u : 0u, ShrinkToFit ? 1u : 0u,
                       ReadingOrder, static_cast<uint32_t>(RelativeIndent)});
}

size_t TWbProtection::GetHashCode() const { return HashOfValues({Locked ? 1u : 0u, Hidden ? 1u : 0u}); }

// Patterns 2 and 40 swap the two kinds: the foreground gets 2 and the background 1, where other
// patterns give 1 and 2.
int32_t PatternFgDefaultColor(int32_t pattern) { return (pattern == 2 || pattern == 40) ? 2 : 1; }
int32_t PatternBgDefaultColor(int32_t pattern) { return (pattern == 2 || pattern == 40) ? 1 : 2; }

// A new record follows its parent in all six attributes until a loader or factory sets the flags.
void TXFRecord::Init(int32_t id) {
  recordId_ = id;
  InitStyleLinkFlags(LinkedStyle);
  LinkedStyle.Flags = {false, true, true, true, true, true, true};
  hash_ = 0;
}

TRecordPtr<TXFRecord> TXFRecord::Create(int32_t id, const std::vector<uint8_t>& data, TBorderList& borders,
                                        TPatternList& fills, const TBiff8XFMap* map) {
  auto xf = MakeRecord<TXFRecord>();
  xf->Init(id);
  xf->LoadFromBiff8(data, borders, fills, map);
  return xf;
}

TRecordPtr<TXFRecord> TXFRecord::CreateFromData(int32_t id, const std::vector<uint8_t>& data,
                                                TBorderList& borders, TPatternList& fills,
                                                const TBiff8XFMap* map) {
  auto xf = MakeRecord<TXFRecord>();
  xf->Init(id);
  xf->LoadFromBiff5(data, borders, fills, map);
  return xf;
}

// The parent sits in the upper 12 bits of word45. A cell XF turns it into a style list position,
// and a number the map does not know yet gives 0; a style XF, or a load without a map, keeps the
// raw number. IsStyle must be set before the call.
void TXFRecord::SetParentAndLinks(uint16_t word45, uint32_t usedBits, const TBiff8XFMap* map) {
  const int32_t parentBits = word45 >> 4;
  Parent = (IsStyle || !map) ? parentBits : map->GetStyleXF(parentBits);
  LinkedStyle.Flags[0] = false;
  // A set bit means the XF has its own attribute, so the link flag is the inverse. With usedBits 2
  // only bit 1 is set: Flags[2], the font, becomes false and the other five true.
  for (int i = 0; i < 6; ++i) LinkedStyle.Flags[static_cast<size_t>(i) + 1] = ((usedBits >> i) & 1) == 0;
}

void TXFRecord::LoadFromBiff8(const std::vector<uint8_t>& data, TBorderList& borders, TPatternList& fills,
                              const TBiff8XFMap* map) {
  // Reading the last word first makes a short body fail before borders or fills gain an entry.
  ReadLE<uint16_t>(data, 18);  // the whole body must be there
  FontIndex = ReadLE<uint16_t>(data, 0);
  FormatIndex = ReadLE<uint16_t>(data, 2);
  const uint16_t w45 = ReadLE<uint16_t>(data, 4);
  Protection.Locked = (w45 & 1) != 0;
  Protection.Hidden = (w45 & 2) != 0;
  IsStyle = (w45 & 4) != 0;
  QuotePrefix = (w45 & 8) != 0;
  // From the low bit up: three bits horizontal, one wrap, three vertical, one justify last line.
  // 0x2A gives horizontal 2, wrap on and vertical 2.
  const uint8_t b6 = Byte(data, 6);
  Alignment.HAlignment = static_cast<THWbAlignment>(b6 & 7);
  Alignment.WrapText = (b6 & 8) != 0;
  Alignment.VAlignment = static_cast<TVWbAlignment>((b6 >> 4) & 7);
  Alignment.JustifyLastLine = (b6 & 0x80) != 0;
  Alignment.Rotation = Byte(data, 7);
  // The low bits hold indent, shrink and reading order, and the top six are the used-attribute
  // bits passed on below. 0x0413 gives indent 3, shrink on and used bits 1, an own number format.
  const uint16_t w89 = ReadLE<uint16_t>(data, 8);
  Alignment.Indent = static_cast<uint8_t>(w89 & 0x0F);
  Alignment.ShrinkToFit = (w89 & 0x10) != 0;
  Alignment.ReadingOrder = static_cast<uint8_t>((w89 >> 6) & 3);

  TWbBorders b = TWbBorders::Create();
  const uint8_t b10 = Byte(data, 10), b11 = Byte(data, 11);
  b.Left.Style = b10 & 0x0F;
  b.Right.Style = b10 >> 4;
  b.Top.Style = b11 & 0x0F;
  b.Bottom.Style = b11 >> 4;
  // Two 7-bit colours with the diagonal direction in the top two bits: 0x4488 gives left 8, right
  // 9 and diagonal 1.
  const uint16_t w12 = ReadLE<uint16_t>(data, 12);
  b.Left.Color = TExcelColor::FromBiffIndex(w12 & 0x7F);
  b.Right.Color = TExcelColor::FromBiffIndex((w12 >> 7) & 0x7F);
  b.DiagonalStyle = static_cast<TWbDiagonalBorder>(w12 >> 14);
  // One word shared by borders and fill: three 7-bit colours from bit 0, the diagonal line style
  // from bit 21 and the fill pattern from bit 26.
  const uint32_t d14 = ReadLE<uint32_t>(data, 14);
  b.Top.Color = TExcelColor::FromBiffIndex(d14 & 0x7F);
  b.Bottom.Color = TExcelColor::FromBiffIndex((d14 >> 7) & 0x7F);
  b.Diagonal.Color = TExcelColor::FromBiffIndex((d14 >> 14) & 0x7F);
  b.Diagonal.Style = (d14 >> 21) & 0x0F;
  BorderIndex = borders.FindOrAdd(b);

  TWbFillPattern f = TWbFillPattern::Create();
  // Pattern numbers in the model are one higher than in the file, so a stored 0 becomes 1 and a
  // stored 1 becomes 2.
  f.Pattern = static_cast<int32_t>((d14 >> 26) & 0x3F) + 1;
  const uint16_t w18 = ReadLE<uint16_t>(data, 18);
  f.FgColor = TExcelColor::FromBiffIndex(w18 & 0x7F);
  f.BgColor = TExcelColor::FromBiffIndex((w18 >> 7) & 0x7F);
  FillIndex = fills.FindOrAdd(f);
  PivotButton = (w18 & 0x4000) != 0;

  // Runs after IsStyle has been read, because that decides how the parent number is taken.
  SetParentAndLinks(w45, (w89 >> 10) & 0x3F, map);
}

void TXFRecord::LoadFromBiff5(const std::vector<uint8_t>& data, TBorderList& borders, TPatternList& fills,
                              const TBiff8XFMap* map) {
  // The word at offset 14 is the last of the 16 bytes, so a short body fails here before the
  // shared lists change.
  ReadLE<uint16_t>(data, 14);
  FontIndex = ReadLE<uint16_t>(data, 0);
  FormatIndex = ReadLE<uint16_t>(data, 2);
  const uint16_t w45 = ReadLE<uint16_t>(data, 4);
  Protection.Locked = (w45 & 1) != 0;
  Protection.Hidden = (w45 & 2) != 0;
  IsStyle = (w45 & 4) != 0;
  const uint8_t b6 = Byte(data, 6);
  Alignment.HAlignment = static_cast<THWbAlignment>(b6 & 7);
  Alignment.WrapText = (b6 & 8) != 0;
  Alignment.VAlignment = static_cast<TVWbAlignment>((b6 >> 4) & 7);
  const uint8_t b7 = Byte(data, 7);
  // This layout has a two-bit orientation code instead of a rotation byte; code 2, for example,
  // becomes 90. The table gives the values that the BIFF8 loader would take from its byte.
  static const uint8_t kRotation[4] = {0, 255, 90, 180};
  Alignment.Rotation = kRotation[b7 & 3];

  // Fill and borders are packed differently from BIFF8: d8 has the fill and the bottom border, d12
  // the other three sides. There is no diagonal here, so it keeps the value from Create.
  const uint32_t d8 = ReadLE<uint32_t>(data, 8), d12 = ReadLE<uint32_t>(data, 12);
  TWbFillPattern f = TWbFillPattern::Create();
  f.FgColor = TExcelColor::FromBiffIndex(d8 & 0x7F);
  f.BgColor = TExcelColor::FromBiffIndex((d8 >> 7) & 0x7F);
  f.Pattern = static_cast<int32_t>((d8 >> 16) & 0x3F) + 1;
  TWbBorders b = TWbBorders::Create();
  // Line styles have three bits here, not four. With d8 at 0x00410000, bit 22 gives bottom style 1
  // and bit 16 gives stored pattern 1, which becomes 2.
  b.Bottom.Style = (d8 >> 22) & 7;
  b.Bottom.Color = TExcelColor::FromBiffIndex((d8 >> 25) & 0x7F);
  b.Top.Style = d12 & 7;
  b.Left.Style = (d12 >> 3) & 7;
  b.Right.Style = (d12 >> 6) & 7;
  b.Top.Color = TExcelColor::FromBiffIndex((d12 >> 9) & 0x7F);
  b.Left.Color = TExcelColor::FromBiffIndex((d12 >> 16) & 0x7F);
  b.Right.Color = TExcelColor::FromBiffIndex((d12 >> 23) & 0x7F);
  BorderIndex = borders.FindOrAdd(b);
  FillIndex = fills.FindOrAdd(f);
  SetParentAndLinks(w45, (b7 >> 2) & 0x3F, map);
}

// The list indexes are stored as given, without a range check; ClampToLists can bring border and
// fill into range afterwards.
TRecordPtr<TXFRecord> TXFRecord::CreateFromValues(int32_t font, int32_t format, int32_t fill, int32_t border,
                                                  bool isStyle, int32_t parent, THWbAlignment hAlign,
                                                  TVWbAlignment vAlign, bool locked, bool hidden, bool wrap,
                                                  bool shrink, bool quotePrefix, uint8_t rotation,
                                                  uint8_t readingOrder, uint8_t indent, bool pivotButton,
                                                  const TLinkedStyle& links) {
  auto xf = MakeRecord<TXFRecord>();
  xf->Init(XFId);
  xf->FontIndex = font;
  xf->FormatIndex = format;
  xf->FillIndex = fill;
  xf->BorderIndex = border;
  xf->IsStyle = isStyle;
  // A style XF has no parent and no quote prefix, whatever the arguments say.
  xf->Parent = isStyle ? NoParent : parent;
  xf->Alignment.HAlignment = hAlign;
  xf->Alignment.VAlignment = vAlign;
  xf->Protection.Locked = locked;
  xf->Protection.Hidden = hidden;
  xf->Alignment.WrapText = wrap;
  xf->Alignment.ShrinkToFit = shrink;
  xf->QuotePrefix = isStyle ? false : quotePrefix;
  xf->Alignment.Rotation = rotation;
  xf->Alignment.ReadingOrder = readingOrder;
  xf->Alignment.Indent = indent;
  xf->PivotButton = pivotButton;
  xf->LinkedStyle = links;
  // Flag 0 is a request, not a state, so a finished record has it cleared; the links given for 1
  // to 6 are kept.
  xf->LinkedStyle.Flags[0] = false;
  return xf;
}

// Adds whatever the format needs to the shared lists and stores the resulting indexes. With
// createParent, a missing built-in parent style is created as well.
TRecordPtr<TXFRecord> TXFRecord::CreateFromWbFormat(const TWbFormat& format, bool isDefault,
                                                    TWorkbookStyles& styles, bool createParent) {
  auto xf = MakeRecord<TXFRecord>();
  xf->Init(XFId);
  // The default XF is tied to font 0, so the format's font overwrites that entry, and other XFs
  // that use font 0 change with it.
  if (isDefault) {
    xf->FontIndex = 0;
    if (styles.Fonts.Count() == 0)
      styles.Fonts.Add(TFontRecord::BuildFromWbFont(format.Font));
    else
      styles.Fonts.SetFont(0, format.Font);
  } else {
    xf->FontIndex = styles.Fonts.FindOrAddFont(format.Font);
  }
  xf->FormatIndex = styles.Formats.FindOrAddFormat(format.Format);
  xf->IsStyle = format.IsStyle;
  if (format.IsStyle) {
    xf->Parent = NoParent;
  } else {
    const std::u16string name = format.ParentStyle.empty() ? u"Normal" : format.ParentStyle;
    int32_t parent = styles.Styles.FindStyleXF(name);
    // A style that is unknown, or whose XF number is past the list, falls back to style XF 0
    // unless a built-in one can be created below.
    if (parent < 0 || parent >= styles.StyleXFs.Count()) {
      parent = 0;
      int32_t level = 0;
      const int32_t id = BuiltinStyleIdFromName(name, level);
      if (createParent && id >= 0) {
        // The nested call passes createParent as false, so creating a parent cannot set off the
        // creation of another.
        TRecordPtr<TXFRecord> style = CreateFromWbFormat(BuiltinStyleFormat(id), false, styles, false);
        int32_t index;
        // An equal style XF is reused. Otherwise the index is taken from Count before Add, which
        // is where the new record will stand.
        if (!styles.StyleXFs.FindXF(*style, index)) {
          index = styles.StyleXFs.Count();
          styles.StyleXFs.Add(std::move(style));
        }
        // Registering the name lets the next format with this parent find the XF without creating
        // it again.
        styles.Styles.SetStyle(name, index);
        parent = index;
      }
    }
    xf->Parent = parent;
  }
  xf->BorderIndex =
      styles.Borders.FindOrAdd(format.Borders.HasValue() ? format.Borders : TWbBorders::Create());
  xf->FillIndex = styles.Fills.FindOrAdd(format.FillPattern);
  xf->Alignment.HAlignment = format.HAlignment;
  xf->Alignment.VAlignment = format.VAlignment;
  xf->Alignment.WrapText = format.WrapText;
  xf->Alignment.ShrinkToFit = format.ShrinkToFit;
  xf->Alignment.Rotation = format.Rotation;
  xf->Alignment.Indent = format.Indent;
  xf->Alignment.ReadingOrder = static_cast<uint8_t>(format.ReadingOrder);
  xf->Protection.Locked = format.Locked;
  xf->Protection.Hidden = format.Hidden;
  xf->QuotePrefix = format.Lotus123Prefix;
  xf->LinkedStyle = format.LinkedStyle;
  // Flag 0 asks for automatic links: an attribute counts as linked when it matches the parent. An
  // XF with the parent's font but another fill gets Flags[2] true and Flags[5] false. The range
  // test matters when the style list is empty, since the parent is then 0 with no record behind
  // it.
  if (!format.IsStyle && format.LinkedStyle.Flags[0] && xf->Parent < styles.StyleXFs.Count()) {
    const TXFRecord& p = *styles.StyleXFs.GetItem(xf->Parent);
    auto& fl = xf->LinkedStyle.Flags;
    fl[1] = xf->FormatIndex == p.FormatIndex;
    fl[2] = xf->FontIndex == p.FontIndex;
    // RelativeIndent is zeroed on both copies so that it cannot break the alignment link;
    // CopyLinkedFromStyle leaves it alone too.
    TWbCellAlignment a = xf->Alignment, pa = p.Alignment;
    a.RelativeIndent = pa.RelativeIndent = 0;
    fl[3] = a.Equals(pa);
    // Borders and fills are compared by value, so equal entries at different indexes still count
    // as linked. Font and number format are compared by index.
    fl[4] = styles.Borders.GetBorders(xf->BorderIndex).Equals(styles.Borders.GetBorders(p.BorderIndex));
    fl[5] = styles.Fills.GetFill(xf->FillIndex).Equals(styles.Fills.GetFill(p.FillIndex));
    fl[6] = xf->Protection.Equals(p.Protection);
  }
  xf->LinkedStyle.Flags[0] = false;
  return xf;
}

int32_t TXFRecord::FontListIndex(const TFontRecordList& fonts) const {
  // BIFF font numbers skip 4, so higher ones stand one place earlier in the list: font 5 is entry
  // 4, while font 3 is entry 3.
  int32_t i = FontIndex >= 4 ? FontIndex - 1 : FontIndex;
  // An index past the list gives 0, and so does an empty list, so callers have to test Count
  // before using the result.
  if (i < 0 || i >= fonts.Count()) i = 0;
  return i;
}

void TXFRecord::ClampToLists(const TBorderList& borders, const TPatternList& fills) {
  if (BorderIndex < 0 || BorderIndex >= borders.Count()) BorderIndex = 0;
  if (FillIndex < 0 || FillIndex >= fills.Count()) FillIndex = 0;
  // Both indexes are part of the hash. For a record already in a TXFRecordList this reset is not
  // enough; its cache entry must move too, which UpdateXF does.
  hash_ = 0;
}

// The reverse of CreateFromWbFormat. JustifyLastLine, RelativeIndent, PivotButton and KeptElements
// are not passed on, so a round trip through TWbFormat does not carry them.
void TXFRecord::GetWbFormat(TWbFormat& out, const TStyleRecordList& styles, const TFontRecordList& fonts,
                            const TFormatRecordList& formats, const TBorderList& borders,
                            const TPatternList& fills) const {
  out = TWbFormat::Init();
  // Indexes from an xlsx styles part may point past the lists: they read the first entry.
  out.Borders = (BorderIndex >= 0 && BorderIndex < borders.Count()) ? borders.GetBorders(BorderIndex)
                : borders.Count() > 0                               ? borders.GetBorders(0)
                                                                    : TWbBorders::Create();
  out.FillPattern = (FillIndex >= 0 && FillIndex < fills.Count()) ? fills.GetFill(FillIndex)
                    : fills.Count() > 0                           ? fills.GetFill(0)
                                                                  : TWbFillPattern::Create();
  out.Font = fonts.Count() > 0 ? fonts.GetItem(FontListIndex(fonts))->GetWbFont() : TWbFont::CreateDefault();
  out.Format = formats.GetFormatString(FormatIndex);
  out.HAlignment = Alignment.HAlignment;
  out.VAlignment = Alignment.VAlignment;
  out.Locked = Protection.Locked;
  out.Hidden = Protection.Hidden;
  out.WrapText = Alignment.WrapText;
  out.ShrinkToFit = Alignment.ShrinkToFit;
  out.Rotation = Alignment.Rotation;
  out.Indent = Alignment.Indent;
  out.Lotus123Prefix = QuotePrefix;
  out.ReadingOrder = static_cast<TWbReadingOrder>(Alignment.ReadingOrder);
  out.IsStyle = IsStyle;
  out.LinkedStyle = LinkedStyle;
  // Only a cell XF names a parent style; a style XF holds NoParent, or the raw number from its
  // file.
  out.ParentStyle = IsStyle ? u"" : styles.GetStyleNameOfXF(Parent);
}

// Takes over from the style only the attributes whose link flag is set; the record's own settings
// and the flags stay. An XF with just Flags[2] set gets the style's font index and nothing else.
void TXFRecord::CopyLinkedFromStyle(const TXFRecord& style) {
  const auto& f = LinkedStyle.Flags;
  if (f[1]) FormatIndex = style.FormatIndex;
  if (f[2]) FontIndex = style.FontIndex;
  if (f[3]) {
    // The relative indent belongs to this XF, so it is saved around the copy of the whole
    // alignment.
    const int32_t relative = Alignment.RelativeIndent;
    Alignment = style.Alignment;
    Alignment.RelativeIndent = relative;
  }
  if (f[4]) BorderIndex = style.BorderIndex;
  if (f[5]) FillIndex = style.FillIndex;
  if (f[6]) Protection = style.Protection;
  hash_ = 0;
}

// The cached hash is not copied, so the new record works out its own when first asked. A field
// added to the class has to be added here as well, and to Equals if it tells formats apart.
TRecordPtr<TBaseRecord> TXFRecord::NewInstanceCopy() const {
  auto xf = MakeRecord<TXFRecord>();
  xf->recordId_ = recordId_;
  xf->FontIndex = FontIndex;
  xf->BorderIndex = BorderIndex;
  xf->FillIndex = FillIndex;
  xf->FormatIndex = FormatIndex;
  xf->QuotePrefix = QuotePrefix;
  xf->PivotButton = PivotButton;
  xf->LinkedStyle = LinkedStyle;
  xf->IsStyle = IsStyle;
  xf->Parent = Parent;
  xf->ColorCaches = ColorCaches;
  xf->Alignment = Alignment;
  xf->Protection = Protection;
  xf->KeptElements = KeptElements;
  return xf;
}

// RelativeIndent, ColorCaches and the record id are not compared, so FindXF can return a record
// that differs in those.
bool TXFRecord::Equals(const TXFRecord& o) const {
  const TWbCellAlignment& a = Alignment;
  const TWbCellAlignment& b = o.Alignment;
  return FontIndex == o.FontIndex && FormatIndex == o.FormatIndex && FillIndex == o.FillIndex &&
         BorderIndex == o.BorderIndex && a.HAlignment == b.HAlignment && a.VAlignment == b.VAlignment &&
         Protection.Equals(o.Protection) && a.WrapText == b.WrapText && a.ShrinkToFit == b.ShrinkToFit &&
         QuotePrefix == o.QuotePrefix && a.Rotation == b.Rotation && a.JustifyLastLine == b.JustifyLastLine &&
         a.ReadingOrder == b.ReadingOrder && a.Indent == b.Indent && PivotButton == o.PivotButton &&
         IsStyle == o.IsStyle && Parent == o.Parent && LinkedStyle.Equals(o.LinkedStyle) &&
         KeptElements == o.KeptElements;
}

// Every field mixed in is also compared by Equals, which the cache in TXFRecordList needs: equal
// records must hash alike. KeptElements is compared but not hashed, so records that differ only
// there share a hash and Equals separates them.
size_t TXFRecord::GetHashCode() const {
  if (hash_ != 0) return hash_;
  size_t h = 17;
  for (size_t v : {size_t(FontIndex),
                   size_t(BorderIndex),
                   size_t(FormatIndex),
                   size_t(Alignment.HAlignment),
                   size_t(Alignment.VAlignment),
                   size_t(Protection.Locked),
                   size_t(Protection.Hidden),
                   size_t(Alignment.WrapText),
                   size_t(Alignment.ShrinkToFit),
                   size_t(QuotePrefix),
                   size_t(Alignment.Rotation),
                   size_t(Alignment.JustifyLastLine),
                   size_t(Alignment.ReadingOrder),
                   size_t(0),
                   size_t(Alignment.Indent),
                   size_t(PivotButton),
                   size_t(FillIndex),
                   LinkedStyle.GetHashCode(),
                   size_t(IsStyle),
                   size_t(Parent)})
    h = styles_detail::HashMix(h, v);
  // 0 marks a hash not yet computed, so a real result of 0 is stored as 1.
  if (h == 0) h = 1;
  hash_ = h;
  return h;
}

namespace {
// Remembers the palette entry an extension colour replaced, for a later BIFF8 writer.
void RememberReplacedPaletteColor(const TExcelColor& old, const TWorkbookStyles& styles,
                                  TColorIndexCache& cache, const TExcelColor& now) {
  // Only an indexed colour has a palette entry to remember; for other kinds the cache stays as it
  // was.
  if (old.Kind != TColorType::Indexed) return;
  cache.Filled = true;
  cache.Color = now;
  cache.CustomPaletteCount = styles.GetCustomPaletteCount();
  // The colour is resolved with the palette of this moment, and the palette count is stored beside
  // it.
  cache.Argb = old.ToColor(&styles).ToArgb();
  cache.IndexMinus7 = old.PaletteIndex;
  if (now.Kind == TColorType::Theme) cache.ThemeColor = styles.GetThemeColor(now.ThemeIndexOrZero());
}

TExcelColor ReadXFExtColor(const std::vector<uint8_t>& data, const TExcelColor& old,
                           const TWorkbookStyles& styles, TColorIndexCache& cache) {
  ReadLE<uint16_t>(data, 6);  // the 8 bytes of the colour structure
  TExcelColor c = TExcelColor::FromFullColorBytes(data, 0, 2, 4, 4, true, -1);
  // Done after the new colour has been read, so a failed read leaves the cache alone.
  RememberReplacedPaletteColor(old, styles, cache, c);
  return c;
}
}  // namespace

// Goes through the same property types as ApplyXFExt. A type added there needs its read here too,
// or a bad value would fail halfway through applying. Unknown types pass in both.
void TXFRecord::CheckXFExt(const TXFExtRecord& ext) {
  const int32_t count = ext.PropertyCount();
  // Properties start at offset 20, and ReadProperty returns the offset of the next one.
  int64_t p = 20;
  TXFExtProp prop;
  for (int32_t i = 0; i < count; ++i) {
    p = ext.ReadProperty(p, prop);
    switch (prop.Type) {
      case 4:
      case 5:
      case 7:
      case 8:
      case 9:
      case 10:
      case 11:
      case 13:
        ReadLE<uint16_t>(prop.Data, 6);  // the 8 bytes of the colour structure
        break;
      case 6:
        TBiff8GradientConverter::ReadGradient(prop.Data, 0);
        break;
      case 14:
        Byte(prop.Data, 0);
        break;
      case 15:
        ReadLE<uint16_t>(prop.Data, 0);
        break;
      default:
        break;
    }
  }
}

void TXFRecord::ApplyXFExt(const TXFExtRecord& ext, TWorkbookStyles& styles) {
  hash_ = 0;
  // Borders and fill are edited as copies and written back once after the loop, so several
  // properties of one extension end up in a single replacement.
  TWbBorders borders = styles.Borders.GetBorders(BorderIndex);
  TWbFillPattern fill = styles.Fills.GetFill(FillIndex);
  const int32_t count = ext.PropertyCount();
  int64_t p = 20;
  TXFExtProp prop;
  for (int32_t i = 0; i < count; ++i) {
    p = ext.ReadProperty(p, prop);
    auto border = [&](TWbOneBorder& side, TXFColorSlot slot) {
      // The old side colour goes in first, so that its palette entry is remembered in the slot of
      // that side before it is overwritten.
      side.Color = ReadXFExtColor(prop.Data, side.Color, styles, ColorCaches[slot]);
    };
    switch (prop.Type) {
      case 4:
        fill.FgColor = ReadXFExtColor(prop.Data, fill.FgColor, styles, ColorCaches[XfcFillFg]);
        break;
      case 5:
        fill.BgColor = ReadXFExtColor(prop.Data, fill.BgColor, styles, ColorCaches[XfcFillBg]);
        break;
      case 6: {
        IExcelGradient g = TBiff8GradientConverter::ReadGradient(prop.Data, 0);
        fill.SetGradient(g);
        // The first stop stands in as the new colour when the foreground's palette entry is
        // remembered. Without stops nothing is remembered.
        if (g && g->GetStops() && !g->GetStops()->empty())
          RememberReplacedPaletteColor(fill.FgColor, styles, ColorCaches[XfcFillFg],
                                       g->GetStops()->front().Color);
        break;
      }
      case 7:
        border(borders.Top, XfcTop);
        break;
      case 8:
        border(borders.Bottom, XfcBottom);
        break;
      case 9:
        border(borders.Left, XfcLeft);
        break;
      case 10:
        border(borders.Right, XfcRight);
        break;
      case 11:
        border(borders.Diagonal, XfcDiagonal);
        break;
      case 13: {
        // FontListIndex gives 0 even for an empty list, so GetItem would raise without this test.
        if (styles.Fonts.Count() == 0) break;
        TFontRecord* font = styles.Fonts.GetItem(FontListIndex(styles.Fonts));
        const TExcelColor c = ReadXFExtColor(prop.Data, font->Color, styles, font->ColorCache);
        // FontIndex stays as it is: the colour is set through the font entry this XF points to,
        // which other XFs may share.
        TFontRecord::SetColor(*font, styles.Fonts, c);
        break;
      }
      case 14: {
        if (styles.Fonts.Count() == 0) break;
        const uint8_t b = Byte(prop.Data, 0);
        TFontRecord* font = styles.Fonts.GetItem(FontListIndex(styles.Fonts));
        // 1 and 2 choose the major and minor scheme fonts; other values mean no scheme.
        TFontRecord::SetScheme(*font, styles.Fonts,
                               b == 1   ? TFontScheme::Major
                               : b == 2 ? TFontScheme::Minor
                                        : TFontScheme::None);
        break;
      }
      case 15:
        // The XF body has only four bits for the indent, so one above 15, such as 20, comes
        // through this property. The low byte is kept.
        Alignment.Indent = static_cast<uint8_t>(ReadLE<uint16_t>(prop.Data, 0));
        break;
      default:
        break;
    }
  }
  // Replace returns the index to use from now on, so both results have to be stored back.
  BorderIndex = styles.Borders.Replace(BorderIndex, borders);
  FillIndex = styles.Fills.Replace(FillIndex, fill);
}

}  // namespace workbook
