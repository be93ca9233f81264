/*
 * Converts colour, font and string-item elements into the cell model's types, working at the
 * reader's current position. ReadSharedStringItem collects an item's text and hands each run to
 * ReadRichTextRun, which has ReadXlsxFont read the run's properties, and that calls ReadXlsxColor.
 * The element readers note the raw name of their element, step inside and loop until its end; an
 * empty element takes a separate path because it has no end tag to wait for.
 */
#include "workbook/xlsx/xlsx_font_reader.h"

#include <cmath>

#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/xml/name_tags.h"
#include "workbook/xlsx/openxml_reader.h"

namespace workbook {

// The first usable source wins: auto, then theme, then rgb, then indexed, and the automatic colour
// when none is given. A theme outside 0 to 11 counts as not given, so theme="12" beside an rgb
// takes the rgb.
TExcelColor TXlsxColorReaderWriter::ReadXlsxColor(TOpenXmlReader& reader, TAutomaticColor automaticKind) {
  const double tint = reader.GetAttributeDouble(u"tint", 0);
  if (reader.GetAttributeBool(u"auto", false)) return TExcelColor::FromAutomatic(automaticKind);
  const int32_t theme = reader.GetAttributeInt(u"theme", -1);
  if (theme >= 0 && theme <= 11) return TExcelColor::FromThemeTint(theme, tint);
  // Held in 64 bits so that -1 can mean missing: "FFFFFFFF" is 4294967295 here and stays distinct
  // from it.
  const int64_t rgb = reader.GetAttributeHex(u"rgb", -1);
  if (rgb >= 0) return TExcelColor::FromArgbTint(static_cast<uint32_t>(rgb), tint);
  const int32_t indexed = reader.GetAttributeInt(u"indexed", -1);
  if (indexed < 0) return TExcelColor::FromAutomatic(automaticKind);
  // indexed="10" gives index 3.
  return TExcelColor::FromIndex(indexed - 7);
}

namespace {
// Single is the fallback, so a u element without val still underlines.
TWbUnderline UnderlineFromWord(int32_t word) {
  using namespace TXlsxTag;
  return word == double_            ? TWbUnderline::Double
         : word == doubleAccounting ? TWbUnderline::DoubleAccounting
         : word == none             ? TWbUnderline::None
         : word == singleAccounting ? TWbUnderline::SingleAccounting
                                    : TWbUnderline::Single;
}

// Sets the font's sub/superscript from a vertAlign word; returns the style bits it decided.
TWbFontStyles ApplyVerticalAlign(int32_t word, TWbFont& font) {
  // Both bits are cleared first, so the old position cannot stay beside the new one. The value of
  // both also marks that no bit was chosen: for a word such as baseline it is returned as it is,
  // and the caller then records both bits as decided.
  const TWbFontStyles both = TWbFontStyle::Subscript | TWbFontStyle::Superscript;
  font.Style = static_cast<TWbFontStyles>(font.Style & ~both);
  TWbFontStyles bit = both;
  if (word == TXlsxTag::subscript) bit = TWbFontStyle::Subscript;
  if (word == TXlsxTag::superscript) bit = TWbFontStyle::Superscript;
  if (bit != both) font.Style = static_cast<TWbFontStyles>(font.Style | bit);
  return bit;
}
}  // namespace

// Changes only the members a child names; the others keep what the caller put there, so the caller
// chooses the starting values.
void TXlsxFontReaderWriter::ReadXlsxFont(TOpenXmlReader& reader, TWbFont& font, TWbApplyFont* apply) {
  // Taken before Read moves on, because the loop recognises the end tag by it.
  const std::u16string raw = reader.GetRawName();
  if (reader.IsEmptyElement()) {
    reader.Read();
    return;
  }
  if (!reader.Read()) return;
  // The mask records that a bit was stated, whichever way: b with val="0" clears Bold in the font
  // and still sets it in StyleMask.
  auto setBit = [&](TWbFontStyles bit, bool on) {
    if (on)
      font.Style = static_cast<TWbFontStyles>(font.Style | bit);
    else
      font.Style = static_cast<TWbFontStyles>(font.Style & ~bit);
    if (apply) apply->StyleMask = static_cast<uint16_t>(apply->StyleMask | bit);
  };
  // A child of another namespace is never one of the font's, whatever its local name.
  const TTagSwitch& children = FontElementSwitch();
  while (!reader.AtEndOf(raw)) {
    const int32_t tag = reader.ElementTag(children);
    using namespace TXlsxTag;
    switch (tag) {
      case b:
        // A bare b element means bold, hence the default of true here and in the cases below.
        setBit(TWbFontStyle::Bold, reader.GetAttributeBool(u"val", true));
        break;
      case i:
        setBit(TWbFontStyle::Italic, reader.GetAttributeBool(u"val", true));
        break;
      case strike:
        setBit(TWbFontStyle::StrikeOut, reader.GetAttributeBool(u"val", true));
        break;
      case outline:
        setBit(TWbFontStyle::Outline, reader.GetAttributeBool(u"val", true));
        break;
      case shadow:
        setBit(TWbFontStyle::Shadow, reader.GetAttributeBool(u"val", true));
        break;
      case condense:
        setBit(TWbFontStyle::Condense, reader.GetAttributeBool(u"val", true));
        break;
      case extend:
        setBit(TWbFontStyle::Extend, reader.GetAttributeBool(u"val", true));
        break;
      case charset:
        font.CharSet = static_cast<uint8_t>(reader.GetAttributeInt(u"val", 0));
        if (apply) apply->CharSet = true;
        break;
      case family:
        font.Family = static_cast<uint8_t>(reader.GetAttributeInt(u"val", 0));
        if (apply) apply->Family = true;
        break;
      case color:
        font.Color = ReadXlsxColor(reader, 8);
        if (apply) apply->Color = true;
        break;
      // Cell fonts write name, rich-text runs write rFont, for the same member.
      case TXlsxTag::name:
      case rFont:
        font.Name = reader.GetAttribute(u"val");
        if (apply) apply->Name = true;
        break;
      case scheme: {
        const int32_t schemeTag = FontSchemeTag(reader.GetAttribute(u"val"));
        font.Scheme = schemeTag == major   ? TFontScheme::Major
                      : schemeTag == minor ? TFontScheme::Minor
                                           : TFontScheme::None;
        if (apply) apply->Scheme = true;
        break;
      }
      case sz:
        // Twentieths of a point: 10.5 gives 210, and a missing val gives 200.
        font.Size20 = RoundToInt32(reader.GetAttributeDouble(u"val", 10) * 20);
        if (apply) apply->Size = true;
        break;
      case u: {
        font.Underline = UnderlineFromWord(FontElementTag(reader.GetAttribute(u"val")));
        if (apply) apply->Underline = true;
        break;
      }
      case vertAlign: {
        const TWbFontStyles mask = ApplyVerticalAlign(FontElementTag(reader.GetAttribute(u"val")), font);
        if (apply) apply->StyleMask = static_cast<uint16_t>(apply->StyleMask | mask);
        break;
      }
      default:
        reader.SkipElement();
        // SkipElement is already past the child; falling through to the skip below would act on
        // its sibling.
        continue;
    }
    // The cases above read attributes only, so the reader still stands on the child.
    reader.SkipEmptyElement();
  }
}

namespace {
// A run's text is appended to text (piece is scratch).
void ReadRichTextRun(TOpenXmlReader& reader, TRichTextRun& run, std::u16string& text, std::u16string& piece) {
  const std::u16string raw = reader.GetRawName();
  if (reader.IsEmptyElement()) {
    reader.Read();
    return;
  }
  if (!reader.Read()) return;
  static const TTagSwitch kChildren{TXlsxTag::t, TXlsxTag::rPr};
  while (!reader.AtEndOf(raw)) {
    const int32_t tag = reader.ElementTag(kChildren);
    if (tag == TXlsxTag::t) {
      reader.ReadElementText(piece);
      text += piece;
    } else if (tag == TXlsxTag::rPr) {
      // A run with properties starts from the default font, which fills in what rPr does not
      // state. Without rPr the font stays empty, and ReadSharedStringItem then records no font
      // run.
      run.Font = TWbFont::CreateDefault();
      TWbApplyFont apply = TWbApplyFont::CreateNull();
      ReadXlsxFont(reader, run.Font, &apply);
    } else {
      reader.ReadOuterXml();
    }
  }
}

// Whether a raw element name carries no prefix: its unprefixed children without attributes then lie
// in its own namespace.
bool Unprefixed(std::u16string_view raw) { return raw.find(u':') == std::u16string_view::npos; }
}  // namespace

void ReadSharedStringItem(TOpenXmlReader& reader, TSharedStringBuffers& item) {
  item.Text.clear();
  item.Runs.clear();
  item.Raw.assign(reader.RawName());
  if (reader.IsEmptyElement()) {
    reader.Read();
    return;
  }
  // Most items hold one text element: read at once when it lies whole in the reader's buffer (an
  // item in the part's namespace without a prefix: the text element is then in it too).
  const bool plain = Unprefixed(item.Raw) && reader.InDefaultNamespace();
  // When the short way succeeds the reader has already moved on, so Read must not run as well. The
  // loop still follows, to take further children and the end of the item.
  if (!(plain && reader.ReadTextElement(u"t", item.Text)) && !reader.Read()) return;
  static const TTagSwitch kChildren{TXlsxTag::t, TXlsxTag::r};
  while (!reader.AtEndOf(item.Raw)) {
    switch (reader.ElementTag(kChildren)) {
      case TXlsxTag::t:
        reader.ReadElementText(item.Piece);
        item.Text += item.Piece;
        break;
      case TXlsxTag::r: {
        // The start is the text length before the run is added: after "ab", a run "cd" starts at
        // 2.
        TRichTextRun run{static_cast<int32_t>(item.Text.size()), TWbFont::CreateEmpty()};
        ReadRichTextRun(reader, run, item.Text, item.Piece);
        if (run.Font.HasValue()) item.Runs.push_back(TRTFRun::Create(run.FirstChar, run.Font));
        break;
      }
      default:
        // Phonetic runs come here; reading them whole keeps their own text elements out of the
        // item's text.
        reader.ReadOuterXml();
        break;
    }
  }
  // Starts never decrease, as the text only grows, so checking from the back is enough. With the
  // text "abc" a run that starts at 3 covers no character and is removed.
  while (!item.Runs.empty() && item.Runs.back().FirstChar >= static_cast<int32_t>(item.Text.size()))
    item.Runs.pop_back();
}

std::unique_ptr<TxSSTRecord> ReadSharedStringRecord(TOpenXmlReader& reader) {
  auto record = std::make_unique<TxSSTRecord>();
  TSharedStringBuffers item;
  ReadSharedStringItem(reader, item);
  record->Text = std::move(item.Text);
  record->Runs = std::move(item.Runs);
  return record;
}

TRichString ReadSharedStringRichString(TOpenXmlReader& reader) {
  std::unique_ptr<TxSSTRecord> r = ReadSharedStringRecord(reader);
  return TRichString::CreateSharingRuns(r->Text, std::move(r->Runs));
}

}  // namespace workbook
