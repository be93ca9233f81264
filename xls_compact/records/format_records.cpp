/*
 * Decodes and builds the bytes of palette, font, number format and cell format records, and finds
 * or adds entries in their lists. Each constructor rejects data too short for its fixed fields, so
 * the getters read those without testing. WbFormat turns a cell format record into a TWbFormat by
 * looking up its font and format text in the lists; CreateFromFormat goes the other way and may
 * add to both lists. Two numberings need care: stored color indexes are 7 above the ones in
 * memory, and stored font numbers skip 4, so they differ from list positions from there on.
 */
#include "xls_compact/records/format_records.h"

#include <algorithm>

#include "xls_compact/records/excel_string.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/vocabulary/xls_utils.h"

namespace xls_compact {

namespace {
// Held as 0xRRGGBB in palette order. Colors repeat (0x000080 stands at 10 and at 24), so a color
// does not identify one position.
const uint32_t kStandardPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// RGB as written above to the record's little-endian red, green, blue, 0.
uint32_t RgbToColor(uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

// Called first in the constructors, before a field is read; the error carries the record's id.
void NeedBytes(const TBaseRecord& r, size_t n) {
  if (r.DataSize() < n) RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(r.Id)});
}

// The first year, month or day letter of the short date setting decides the whole order.
// "d/M/yyyy" with separator '/' gives "dd/mm/YYYY", and a year in front gives year, month, day
// whatever follows it. The fallback is returned only when the setting has none of these letters.
std::u16string DateOrder(const char16_t* fallback) {
  const auto& fs = CachedCurrentFormatSettings();
  const std::u16string sep(1, fs.DateSeparator);
  // NOLINTBEGIN(performance-inefficient-string-concatenation): each concatenation ends the loop
  for (char16_t c : fs.ShortDateFormat) {
    switch (c) {
      case u'y':
      case u'Y':
        return u"YYYY" + sep + u"mm" + sep + u"dd";
      case u'm':
      case u'M':
        return u"mm" + sep + u"dd" + sep + u"YYYY";
      case u'd':
      case u'D':
        return u"dd" + sep + u"mm" + sep + u"YYYY";
      default:
        break;
    }
  }
  // NOLINTEND(performance-inefficient-string-concatenation)
  return fallback;
}

// The currency symbol of the format settings as format text: quoted, or escaped character by character
// when it holds a quote itself.
std::u16string Currency() {
  const std::u16string& symbol = CachedCurrentFormatSettings().CurrencyString;
  // A plain $ becomes "$" in quotes; a symbol containing a quote cannot be quoted, so each of its
  // characters gets a backslash.
  if (symbol.find(u'"') == std::u16string::npos) return u"\"" + symbol + u"\"";
  std::u16string out;
  for (char16_t c : symbol) {
    out.push_back(u'\\');
    out.push_back(c);
  }
  return out;
}
}  // namespace

// Ids 5 to 8, 14, 22, 42 and 44 depend on the current format settings, so their text can change
// between calls. Ids without a text here, 0 and 23 to 36 among them, give an empty string, which
// AddFormat relies on to map empty text to id 0.
std::u16string BuiltInFormatText(int id) {
  switch (id) {
    case 1:
      return u"0";
    case 2:
      return u"0.00";
    case 3:
      return u"#,##0";
    case 4:
      return u"#,##0.00";
    case 9:
      return u"0%";
    case 10:
      return u"0.00%";
    case 11:
      return u"0.00E+00";
    case 12:
      return u"?/?";
    case 13:
      return u"# ?\?/?\?";
    case 14:
      return DateOrder(u"mm/dd/YYYY");
    case 15:
      return u"DD-MMM-YY";
    case 16:
      return u"DD-MMM";
    case 17:
      return u"MMM-YY";
    case 18:
      return u"h:mm AM/PM";
    case 19:
      return u"h:mm:ss AM/PM";
    case 20:
      return u"hh:mm";
    case 21:
      return u"hh:mm:ss";
    case 22: {
      // An empty fallback makes a date setting without usable letters detectable, so that the
      // fixed text is used for date and time together.
      const std::u16string d = DateOrder(u"");
      if (d.empty()) return u"mm/dd/YYYY hh:mm";
      return d + u" hh" + std::u16string(1, CachedCurrentFormatSettings().TimeSeparator) + u"mm";
    }
    case 5:
      return Currency() + u"#,##0_);(" + Currency() + u"#,##0)";
    case 6:
      return Currency() + u"#,##0_);[Red](" + Currency() + u"#,##0)";
    case 7:
      return Currency() + u"#,##0.00_);(" + Currency() + u"#,##0.00)";
    case 8:
      return Currency() + u"#,##0.00_);[Red](" + Currency() + u"#,##0.00)";
    case 37:
      return u"#,##0_);(#,##0)";
    case 38:
      return u"#,##0_);[Red](#,##0)";
    case 39:
      return u"#,##0.00_);(#,##0.00)";
    case 40:
      return u"#,##0.00_);[Red](#,##0.00)";
    case 41:
      return u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
    case 42:
      return u"_(" + Currency() + u"* #,##0_);_(" + Currency() + u"* \\(#,##0\\);_(" + Currency() +
             u"* \"-\"_);_(@_)";
    case 43:
      return u"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
    case 44:
      return u"_(" + Currency() + u"* #,##0.00_);_(" + Currency() + u"* \\(#,##0.00\\);_(" + Currency() +
             u"* \"-\"??_);_(@_)";
    case 45:
      return u"mm:ss";
    case 46:
      return u"[h]:mm:ss";
    case 47:
      return u"mm:ss,0";
    case 48:
      return u"##0.0E+0";
    case 49:
      return u"@";
    default:
      return {};
  }
}

// ---------------------------------------------------------------- PALETTE

TPaletteRecord::TPaletteRecord(uint16_t id, TRecordData data) : TBaseRecord(id, std::move(data)) {
  // The count itself must be present before the next line can use it; 56 colors then need 2 + 224
  // = 226 bytes.
  NeedBytes(*this, 2);
  if (DataSize() < 2 + 4u * GetW(0)) RaiseMessage(ErrInvalidRecordId, {static_cast<unsigned>(Id)});
}

std::unique_ptr<TPaletteRecord> TPaletteRecord::CreateStandard() {
  TRecordData d(2 + 56 * 4);
  rtl::StoreLE<uint16_t>(d.data(), 56);
  for (int i = 0; i < 56; ++i)
    rtl::StoreLE<uint32_t>(&d[2 + 4 * static_cast<size_t>(i)], RgbToColor(kStandardPalette[i]));
  return std::make_unique<TPaletteRecord>(RecordId::Palette, std::move(d));
}

// Colors follow the 2-byte count, 4 bytes each, so index 3 is read at offset 14. The value has red
// in its lowest byte.
uint32_t TPaletteRecord::GetColor(int index) const {
  if (index < 0 || index >= Count()) {
    RaiseMessage(ErrIndexOutOfBounds, {index, u"Palette Color Index", 0, Count() - 1});
  }
  return GetDW(2 + 4 * static_cast<size_t>(index));
}

void TPaletteRecord::SetColor(int index, uint32_t color) {
  if (index < 0 || index >= Count()) RaiseMessage(ErrTooManyEntries, {index, Count() - 1});
  // Stored as given: the caller passes red in the low byte, the layout GetColor returns.
  SetDW(2 + 4 * static_cast<size_t>(index), color);
}

// Needs no palette record and gives the same layout as GetColor, so the two results can be
// compared directly.
uint32_t TPaletteRecord::StandardPaletteColor(int index) {
  if (index < 0 || index > 55) RaiseMessage(ErrIndexOutOfBounds, {index, u"Palette index", 0, 55});
  return RgbToColor(kStandardPalette[index]);
}

// ---------------------------------------------------------------- FONT

TFontRecord::TFontRecord(uint16_t id, TRecordData data) : TBaseRecord(id, std::move(data)) {
  // 14 fixed bytes plus the count and option byte of the name.
  NeedBytes(*this, 16);
}

std::unique_ptr<TFontRecord> TFontRecord::CreateFromWbFont(const TWbFont& font) {
  // Cut to 255 characters because the count takes one byte; a longer name would raise. The name is
  // forced to 16 bits, so equal fonts give equal bytes, which AddFont depends on.
  TExcelString name(1, font.Name.substr(0, 255), true);
  TRecordData d(14 + name.TotalSize(), 0);
  rtl::StoreLE<uint16_t>(&d[0], font.Size20);
  uint32_t options = 0;
  if (font.Style.Contains(flsItalic)) options |= 2;
  if (font.Style.Contains(flsStrikeOut)) options |= 8;
  rtl::StoreLE<uint16_t>(&d[2], options);
  // Color index 1 is stored as 8.
  rtl::StoreLE<uint16_t>(&d[4], static_cast<uint32_t>(font.ColorIndex + 7));
  rtl::StoreLE<uint16_t>(&d[6], font.Style.Contains(flsBold) ? 700 : 400);
  // Subscript wins when both styles are set, since the field holds a single value.
  rtl::StoreLE<uint16_t>(
      &d[8], font.Style.Contains(flsSubscript) ? 2 : (font.Style.Contains(flsSuperscript) ? 1 : 0));
  d[10] = UnderlineToCode(font.Underline);
  d[11] = font.Family;
  d[12] = font.CharSet;
  d[13] = 0;
  name.CopyToPtr(d.data(), 14);
  return std::make_unique<TFontRecord>(RecordId::Font, std::move(d));
}

std::u16string TFontRecord::Name() const {
  // The string reader moves both the record pointer and the position, so it gets local copies; it
  // can then follow the name into CONTINUE records.
  const TBaseRecord* r = this;
  size_t pos = 14;
  return TExcelString(1, r, pos).Value();
}

TWbUnderline TFontRecord::Underline() const { return CodeToUnderline(GetByte(10)); }

SetOfTWbFontStyle TFontRecord::Style() const {
  SetOfTWbFontStyle s;
  // Only the exact weight 700 counts as bold; any other weight reads as not bold.
  if (GetW(6) == 700) s.Include(flsBold);
  if (GetW(2) & 2) s.Include(flsItalic);
  if (GetW(2) & 8) s.Include(flsStrikeOut);
  if (GetW(8) == 1) s.Include(flsSuperscript);
  if (GetW(8) == 2) s.Include(flsSubscript);
  return s;
}

TWbFont TFontRecord::WbFont() const {
  TWbFont f;
  f.Name = Name();
  f.Size20 = Height();
  f.ColorIndex = ColorIndex() + 1;
  f.Style = Style();
  f.Underline = Underline();
  f.Family = Family();
  f.CharSet = Charset();
  return f;
}

// Returns the number to store in a cell format, not the position in the list. An identical font is
// reused; otherwise the new one goes into the list.
int TFontRecordList::AddFont(const TWbFont& font) {
  auto candidate = TFontRecord::CreateFromWbFont(font);
  int index = -1;
  for (int i = 0; i < Count(); ++i) {
    // Compares the whole data byte for byte, so a font whose name is stored in 8-bit form counts
    // as a different one. Empty entries are skipped.
    if (Font(i) && Font(i)->Data == candidate->Data) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    // Font index 4 is never used: 511 records fill the 512 indexes a workbook may hold.
    if (Count() >= MaxFonts) RaiseMessage(ErrTooManyEntries, {Count() + 1, MaxFonts});
    index = Add(std::move(candidate));
  }
  // Position 3 stays 3, position 4 becomes 5. GetActualFontIndex undoes this step, so the two must
  // change together.
  return index >= 4 ? index + 1 : index;
}

// ---------------------------------------------------------------- FORMAT

TFormatRecord::TFormatRecord(uint16_t id, TRecordData data) : TBaseRecord(id, std::move(data)) {
  // Id, character count and option byte; Value subtracts these 5 bytes from the size and would
  // wrap around on shorter data.
  NeedBytes(*this, 5);
}

std::unique_ptr<TFormatRecord> TFormatRecord::CreateFromData(std::u16string_view text, int id) {
  TExcelString s(2, text);
  TRecordData d(2 + s.TotalSize());
  rtl::StoreLE<uint16_t>(d.data(), static_cast<uint32_t>(id));
  s.CopyToPtr(d.data(), 2);
  return std::make_unique<TFormatRecord>(RecordId::Format, std::move(d));
}

std::u16string TFormatRecord::Value() const {
  // Some writers count one character more than they store: the characters present are the format.
  const uint8_t flags = GetByte(4);
  // The number of stored characters follows from the size only if the text ends in this record and
  // has neither runs nor far-east data.
  if (!Continue && (flags & 0x0C) == 0) {
    const size_t charSize = (flags & 1) ? 2 : 1;
    const size_t stored = (DataSize() - 5u) / charSize;
    // A count of 5 over 9 bytes of 8-bit data leaves 9 - 5 = 4 characters, for example 0.00, and
    // these are returned. The general reader below would ask for a fifth.
    if (GetW(2) == stored + 1) {
      std::u16string text(stored, u'\0');
      for (size_t i = 0; i < stored; ++i)
        text[i] =
            charSize == 2 ? static_cast<char16_t>(GetW(5 + 2 * i)) : static_cast<char16_t>(GetByte(5 + i));
      return text;
    }
  }
  const TBaseRecord* r = this;
  size_t pos = 2;
  return TExcelString(2, r, pos).Value();
}

void TFormatRecordList::Sort() {
  // Stable, so records sharing an id keep their order and Find returns the earliest of them.
  std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
    return static_cast<TFormatRecord*>(a.get())->FormatId() <
           static_cast<TFormatRecord*>(b.get())->FormatId();
  });
  Sorted = true;
}

// Binary search for the first record whose id is not below the one wanted. When it returns false,
// index is where the id would be inserted, possibly Count(). Sorting may move records, so
// positions obtained earlier no longer hold.
bool TFormatRecordList::Find(int id, int& index) {
  if (!Sorted) Sort();
  int lo = 0, hi = Count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (Format(mid)->FormatId() < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  index = lo;
  return lo < Count() && Format(lo)->FormatId() == id;
}

int TFormatRecordList::AddFormat(std::u16string_view text) {
  // Every cell written with a format asks this: the records' texts are decoded once, not per call.
  if (idsStamp_ != ChangeStamp() || idsSorted_ != Sorted) {
    idOfText_.clear();
    // emplace keeps the first entry, so of several records with the same text the earliest gives
    // the id. That depends on list order, which is why a change of Sorted also rebuilds the map.
    for (int i = 0; i < Count(); ++i) idOfText_.emplace(Format(i)->Value(), Format(i)->FormatId());
    idsStamp_ = ChangeStamp();
    idsSorted_ = Sorted;
  }
  if (const auto it = idOfText_.find(std::u16string(text)); it != idOfText_.end()) return it->second;
  // Tried after the records, so a text the workbook defines itself keeps the workbook's id.
  for (int id = 0; id <= 49; ++id) {
    if (BuiltInFormatText(id) == text) return id;
  }
  // Once sorted, the last record has the highest id, and the next one up is free.
  if (!Sorted) Sort();
  int id = Count() ? Format(Count() - 1)->FormatId() + 1 : 164;
  // New ids start at 164: a list ending at 49 continues with 164, one ending at 170 with 171.
  if (id < 164) id = 164;
  if (id > 0xFFFF) RaiseMessage(ErrTooManyEntries, {id, 0xFFFF});
  Add(TFormatRecord::CreateFromData(text, id));
  return id;
}

// A record overrides the built-in text of the same id; an id known to neither gives an empty
// string.
std::u16string TFormatRecordList::GetFormat(int id) {
  int index;
  if (Find(id, index)) return Format(index)->Value();
  if (id >= 0 && id <= 49) return BuiltInFormatText(id);
  return {};
}

// ---------------------------------------------------------------- XF

TXFRecord::TXFRecord(uint16_t id, TRecordData data) : TBaseRecord(id, std::move(data)) {
  NeedBytes(*this, 20);
}

namespace {
// Stored 8 becomes 1 and 64 becomes 57; values up to 7 all read as 1.
int BorderColor(uint32_t c) { return c > 7 ? static_cast<int>(c) - 7 : 1; }
uint32_t HeldColor(int32_t index) {
  // Index 3 is stored as 10. Index 0 would give 7 and is raised to 8, and 60 would give 67 and is
  // lowered to 64.
  return std::clamp<uint32_t>(static_cast<uint32_t>(index + 7) & 0x7F, 8, 64);
}
}  // namespace

int TXFRecord::GetActualFontIndex(const TFontRecordList& fonts) const {
  int i = FontIndex();
  // Stored 5 is list position 4, because number 4 is skipped. A number outside the list falls back
  // to the first font.
  if (i > 3) --i;
  return (i < 0 || i >= fonts.Count()) ? 0 : i;
}

TWbFormat TXFRecord::WbFormat(const TFontRecordList& fonts, TFormatRecordList& formats) const {
  TWbFormat f;
  const int fi = GetActualFontIndex(fonts);
  // The fallback position 0 is also returned for an empty list, so the bound is checked again; the
  // default font then stays.
  if (fi < fonts.Count() && fonts.Font(fi)) f.Font = fonts.Font(fi)->WbFont();
  const uint16_t b10 = GetW(10), b12 = GetW(12);
  const uint32_t b14 = GetDW(14);
  // Four bits per side: 0x4321 means left 1, right 2, top 3, bottom 4.
  f.Borders.Left.Style = static_cast<TWbBorderStyle>(b10 & 0xF);
  f.Borders.Right.Style = static_cast<TWbBorderStyle>((b10 >> 4) & 0xF);
  f.Borders.Top.Style = static_cast<TWbBorderStyle>((b10 >> 8) & 0xF);
  f.Borders.Bottom.Style = static_cast<TWbBorderStyle>((b10 >> 12) & 0xF);
  f.Borders.Left.ColorIndex = BorderColor(b12 & 0x7F);
  f.Borders.Right.ColorIndex = BorderColor((b12 >> 7) & 0x7F);
  f.Borders.Top.ColorIndex = BorderColor(b14 & 0x7F);
  f.Borders.Bottom.ColorIndex = BorderColor((b14 >> 7) & 0x7F);
  // The last word holds the top color in bits 0-6, bottom 7-13, diagonal color 14-20, diagonal
  // style 21-24 and fill pattern 26-31. CreateFromFormat packs the same positions.
  f.Borders.Diagonal.ColorIndex = BorderColor((b14 >> 14) & 0x7F);
  f.Borders.Diagonal.Style = static_cast<TWbBorderStyle>((b14 >> 21) & 0xF);
  f.Borders.DiagonalStyle = DiagonalStyle();
  f.Format = formats.GetFormat(FormatIndex());
  // Patterns count from 1 in memory and from 0 in the record.
  f.FillPattern.Pattern = static_cast<TWbPatternStyle>(CellPattern() + 1);
  f.FillPattern.FgColorIndex = CellFgColorIndex();
  f.FillPattern.BgColorIndex = CellBgColorIndex();
  f.HAlignment = HAlign();
  f.VAlignment = VAlign();
  f.Locked = GetW(4) & 1;
  f.Hidden = GetW(4) & 2;
  f.WrapText = WrapText();
  f.ShrinkToFit = GetW(8) & 0x10;
  f.Rotation = Rotation();
  f.Indent = static_cast<uint8_t>(GetW(8) & 0xF);
  return f;
}

std::unique_ptr<TXFRecord> TXFRecord::CreateFromFormat(const TWbFormat& fmt, TFontRecordList& fonts,
                                                       TFormatRecordList& formats) {
  TRecordData d(20, 0);
  // This line and the next can grow the caller's lists, even if an equal cell format already
  // exists.
  rtl::StoreLE<uint16_t>(&d[0], static_cast<uint32_t>(fonts.AddFont(fmt.Font)));
  rtl::StoreLE<uint16_t>(&d[2], static_cast<uint32_t>(formats.AddFormat(fmt.Format)));
  rtl::StoreLE<uint16_t>(&d[4], (fmt.Locked ? 1u : 0u) | (fmt.Hidden ? 2u : 0u));
  // Alignment takes bits 0-2, wrap bit 3, vertical alignment starts at bit 4 and rotation at bit
  // 8. Alignment 2, wrap, vertical 1 and rotation 45 give 2 + 8 + 16 + 11520 = 11546. The sum
  // works only while each value fits its field.
  rtl::StoreLE<uint16_t>(&d[6], static_cast<uint32_t>(fmt.HAlignment + 8 * fmt.WrapText +
                                                      16 * fmt.VAlignment + 256 * fmt.Rotation));
  rtl::StoreLE<uint16_t>(&d[8], (fmt.Indent & 15u) + 16u * fmt.ShrinkToFit + 0xFC00u);
  const auto& b = fmt.Borders;
  rtl::StoreLE<uint16_t>(&d[10], (b.Left.Style & 0xFu) | ((b.Right.Style & 0xFu) << 4) |
                                     ((b.Top.Style & 0xFu) << 8) | ((b.Bottom.Style & 0xFu) << 12));
  // The two side colors use 14 bits, and the direction of the diagonal takes the two left over.
  rtl::StoreLE<uint16_t>(&d[12], HeldColor(b.Left.ColorIndex) | (HeldColor(b.Right.ColorIndex) << 7) |
                                     ((static_cast<uint32_t>(b.DiagonalStyle) & 3) << 14));
  // Not limited by HeldColor as the side colors are, so index 0 is stored as 7, which BorderColor
  // reads back as 1.
  const uint32_t diag = static_cast<uint32_t>(b.Diagonal.ColorIndex + 7) & 0x7F;
  const uint32_t pattern = static_cast<uint32_t>(fmt.FillPattern.Pattern - 1) & 0x3F;
  rtl::StoreLE<uint32_t>(&d[14], HeldColor(b.Top.ColorIndex) | (HeldColor(b.Bottom.ColorIndex) << 7) |
                                     (diag << 14) | ((static_cast<uint32_t>(b.Diagonal.Style) & 0xF) << 21) |
                                     (pattern << 26));
  rtl::StoreLE<uint16_t>(&d[18], (static_cast<uint32_t>(fmt.FillPattern.FgColorIndex + 7) & 0x7F) |
                                     ((static_cast<uint32_t>(fmt.FillPattern.BgColorIndex + 7) & 0x7F) << 7));
  return std::make_unique<TXFRecord>(RecordId::XF, std::move(d));
}

// Adds to used without clearing it, so one vector can collect over many records. A color counts
// only where it shows: a side without a line style or a cell without a pattern marks nothing.
void TXFRecord::FillUsedColors(std::vector<bool>& used, const TFontRecordList& fonts) const {
  auto mark = [&](int index) {
    // An index outside the vector is dropped silently; the caller's size sets the limit.
    if (index >= 0 && index < static_cast<int>(used.size())) used[static_cast<size_t>(index)] = true;
  };
  const uint16_t b10 = GetW(10), b12 = GetW(12);
  const uint32_t b14 = GetDW(14);
  if (b10 & 0xF) mark(BorderColor(b12 & 0x7F));
  if ((b10 >> 4) & 0xF) mark(BorderColor((b12 >> 7) & 0x7F));
  if ((b10 >> 8) & 0xF) mark(BorderColor(b14 & 0x7F));
  if ((b10 >> 12) & 0xF) mark(BorderColor((b14 >> 7) & 0x7F));
  if (DiagonalStyle() != fdb_None) mark(BorderColor((b14 >> 14) & 0x7F));
  if (CellPattern() != 0) {
    mark(CellFgColorIndex());
    // With stored pattern 1 only the foreground color is marked; the others mark both.
    if (CellPattern() != 1) mark(CellBgColorIndex());
  }
  const int fi = GetActualFontIndex(fonts);
  if (fi < fonts.Count() && fonts.Font(fi)) mark(fonts.Font(fi)->ColorIndex() + 1);
}

bool TXFRecordList::FindFormat(const TXFRecord& xf, int& index) const {
  for (int i = 0; i < Count(); ++i) {
    const TXFRecord* r = XF(i);
    // Compares only the bytes xf has, so a longer record that starts with them also matches. The
    // length test must come first, or std::equal would read past a shorter record.
    if (r && r->Data.size() >= xf.Data.size() &&
        std::equal(xf.Data.begin(), xf.Data.end(), r->Data.begin())) {
      index = i;
      return true;
    }
  }
  index = -1;
  return false;
}

std::vector<bool> TXFRecordList::GetUsedColors(int colorCount, const TFontRecordList& fonts) const {
  // Slot i stands for color index i, so index colorCount itself is not recorded. A negative count
  // gives an empty result.
  std::vector<bool> used(static_cast<size_t>(std::max(colorCount, 0)), false);
  for (int i = 0; i < Count(); ++i) {
    if (XF(i)) XF(i)->FillUsedColors(used, fonts);
  }
  return used;
}

}  // namespace xls_compact
