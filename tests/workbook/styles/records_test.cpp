// Font, number-format, style, border/fill and palette records, read from hand-built BIFF8 bodies.
#include <gtest/gtest.h>

#include <utility>

#include "platform/rtl/format_settings.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/styles/workbook_styles.h"

using namespace workbook;

namespace {

// Builds a little-endian body: 14 fixed bytes, a name length, a zero flag for one-byte characters,
// then the name. The fixed 2 after the underline is the family that the first test reads back. The
// length has one byte, so a name must stay below 256 characters.
std::vector<uint8_t> FontBody(uint16_t height, uint16_t options, uint16_t colour, uint16_t weight,
                              uint16_t escapement, uint8_t underline, const std::string& name) {
  std::vector<uint8_t> b = {uint8_t(height),
                            uint8_t(height >> 8),
                            uint8_t(options),
                            uint8_t(options >> 8),
                            uint8_t(colour),
                            uint8_t(colour >> 8),
                            uint8_t(weight),
                            uint8_t(weight >> 8),
                            uint8_t(escapement),
                            uint8_t(escapement >> 8),
                            underline,
                            2,
                            0,
                            0,
                            uint8_t(name.size()),
                            0};
  for (char c : name) b.push_back(static_cast<uint8_t>(c));
  return b;
}

// Only the name differs from the default font, so two fonts made with the same name compare equal
// in the look-ups below.
TWbFont NamedFont(const char16_t* name) {
  TWbFont f = TWbFont::CreateDefault();
  f.Name = name;
  return f;
}

}  // namespace

// Bold depends on the exact weight 700: both 699 and 800 read as not bold. An underline byte
// outside the four known values, here 0x03, reads as no underline. The shared options value 0x0A
// sets italic (0x02) and strike-out (0x08), and escapement 2 gives subscript.
TEST(FontRecords, BoldOnlyAtWeight700AndUnderlineBytes) {
  struct Case {
    uint16_t weight;
    uint8_t underline;
    bool bold;
    TWbUnderline expected;
  } cases[] = {{700, 0x01, true, TWbUnderline::Single},
               {400, 0x02, false, TWbUnderline::Double},
               {401, 0x21, false, TWbUnderline::SingleAccounting},
               {699, 0x22, false, TWbUnderline::DoubleAccounting},
               {800, 0x03, false, TWbUnderline::None}};
  for (const Case& c : cases) {
    TRecordPtr<TFontRecord> r(
        TFontRecord::Create(0x31, FontBody(240, 0x0A, 10, c.weight, 2, c.underline, "Arial")));
    TWbFont f = r->GetWbFont();
    EXPECT_EQ((f.Style & TWbFontStyle::Bold) != 0, c.bold) << c.weight;
    EXPECT_EQ(f.Underline, c.expected) << int(c.underline);
    EXPECT_TRUE(f.Style & TWbFontStyle::Italic);
    EXPECT_TRUE(f.Style & TWbFontStyle::StrikeOut);
    EXPECT_TRUE(f.Style & TWbFontStyle::Subscript);
    EXPECT_EQ(f.Name, u"Arial");
    EXPECT_EQ(f.Size20, 240);
    EXPECT_EQ(f.Family, 2);
  }
}

TEST(FontRecords, ShortBodyRaisesRangeError) {
  auto body = FontBody(200, 0, 8, 400, 0, 0, "Arial");
  // The name still claims five characters but three are left. The second body, of 10 bytes, ends
  // inside the fixed part, so both the name and the fixed fields are covered.
  body.resize(body.size() - 2);
  EXPECT_THROW(TFontRecord::Create(0x31, body), ERangeError);
  EXPECT_THROW(TFontRecord::Create(0x31, std::vector<uint8_t>(10, 0)), ERangeError);
}

TEST(FontRecords, IndexFourHasNoPosition) {
  TFontRecordList list;
  // The five records get indexes 0, 1, 2, 3 and 5, because font index 4 is skipped in this
  // numbering.
  for (const char16_t* n : {u"F0", u"F1", u"F2", u"F3", u"F5"})
    list.Add(TFontRecord::BuildFromWbFont(NamedFont(n)));
  EXPECT_EQ(list.GetWbFont(5).Name, u"F5");
  EXPECT_EQ(list.GetWbFont(3).Name, u"F3");
  // The missing index 4, an index past the end and a negative index fall back to the first font
  // instead of raising.
  EXPECT_EQ(list.GetWbFont(4).Name, u"F0");
  EXPECT_EQ(list.GetWbFont(6).Name, u"F0");
  EXPECT_EQ(list.GetWbFont(-1).Name, u"F0");
  EXPECT_EQ(list.FindOrAddFont(NamedFont(u"F0")), 0);
  // With five records the next position is 5, which becomes index 6 once the gap at 4 is counted.
  EXPECT_EQ(list.FindOrAddFont(NamedFont(u"New")), 6);
  EXPECT_EQ(list.FindOrAddFont(NamedFont(u"f0")), 7);  // names compare with case
  TFontRecordList four;
  for (const char16_t* n : {u"A", u"B", u"C", u"D"}) four.Add(TFontRecord::BuildFromWbFont(NamedFont(n)));
  // This is the boundary of the gap: with four records the new font gets index 5, while with three
  // it gets 3, which lies below the gap.
  EXPECT_EQ(four.FindOrAddFont(NamedFont(u"E")), 5);
  TFontRecordList three;
  for (const char16_t* n : {u"A", u"B", u"C"}) three.Add(TFontRecord::BuildFromWbFont(NamedFont(n)));
  EXPECT_EQ(three.FindOrAddFont(NamedFont(u"E")), 3);
  TFontRecordList empty;
  // An empty list has no first font to fall back to, so it answers with the default font.
  EXPECT_EQ(empty.GetWbFont(3).Name, u"Arial");
}

TEST(FontRecords, DictionaryKeepsLowestIndexAndSkipsTheDefaultFont) {
  TFontRecordList list;
  // This record is built with false as second argument and is passed over by the look-up. Asking
  // for the default font below therefore appends a new record at 8 instead of returning 0.
  list.Add(TFontRecord::BuildFromWbFont(TWbFont::CreateDefault(), false));
  for (const char16_t* n : {u"X", u"B", u"C", u"D", u"E", u"X"})
    list.Add(TFontRecord::BuildFromWbFont(NamedFont(n)));
  // X is stored at 1 and again at 7, since the records take indexes 0 to 3 and 5 to 7. The lower
  // one wins.
  EXPECT_EQ(list.FindOrAddFont(NamedFont(u"X")), 1);
  EXPECT_EQ(list.FindOrAddFont(TWbFont::CreateDefault()), 8);
  // Changing a record's colour drops the dictionary: the next look-up sees the new value.
  TFontRecord::SetColor(*list.GetItem(1), list, TExcelColor::FromRgbTint(1, 2, 3, 0));
  TWbFont x = NamedFont(u"X");
  // Record 1 now has another colour and no longer equals a plain X, so the second X at 7 is found.
  // A stale dictionary would still answer 1.
  EXPECT_EQ(list.FindOrAddFont(x), 7);
}

TEST(FormatRecords, BuiltInsRecordsAndFindOrAdd) {
  TFormatRecordList list;
  EXPECT_EQ(list.GetFormatString(0), u"");
  // An index without a built-in or a record gives empty text here, whereas GetBuiltInFormat raises
  // for the same 50.
  EXPECT_EQ(list.GetFormatString(50), u"");
  EXPECT_EQ(list.GetFormatString(5), u"\"$\"#,##0_);(\"$\"#,##0)");
  EXPECT_EQ(list.GetFormatString(49), u"@");
  EXPECT_EQ(list.GetFormatString(13), u"# ?\?/??");
  // The body holds index 5, length 3, a zero flag for one-byte characters and the text. A record
  // with a built-in index takes precedence over the built-in text.
  std::vector<uint8_t> body = {5, 0, 3, 0, 0, 'a', 'b', 'c'};
  list.AddFormat(TFormatRecord::CreateFromData(0x41E, body));
  EXPECT_EQ(list.GetFormatString(5), u"abc");
  EXPECT_EQ(list.FindOrAddFormat(u"0.00"), 2);
  EXPECT_EQ(list.FindOrAddFormat(u""), 0);
  // 164 is the first index given to a text that is neither built in nor stored.
  EXPECT_EQ(list.FindOrAddFormat(u"new"), 164);
  list.AddFormat(TFormatRecord::Create(u"x", 170, false, u""));
  // New indexes continue after the highest one in use, so 165 to 169 stay free once a record sits
  // at 170.
  EXPECT_EQ(list.FindOrAddFormat(u"y"), 171);
  list.AddFormat(TFormatRecord::Create(u"same", 180, false, u""));
  list.AddFormat(TFormatRecord::Create(u"same", 181, false, u""));
  // For equal texts the format dictionary keeps the last index, while the font look-up keeps the
  // lowest.
  EXPECT_EQ(list.FindOrAddFormat(u"same"), 181);
  // Replacing 181 removes its text; 180 still holds it but the dictionary kept the last mapping only.
  list.AddFormat(TFormatRecord::Create(u"other", 181, false, u""));
  EXPECT_EQ(list.FindOrAddFormat(u"other"), 181);
  EXPECT_EQ(list.FindOrAddFormat(u"General"), 182);  // "General" is not the empty built-in text
}

TEST(FormatRecords, RegionalShortDateAndLimits) {
  // The user settings are shared by the process, so they are saved here and put back below.
  // Otherwise later tests would see this date pattern.
  rtl::TFormatSettings saved = rtl::UserFormatSettings();
  rtl::TFormatSettings s = saved;
  s.ShortDateFormat = u"dd.MM.yyyy";
  rtl::SetUserFormatSettings(s);
  // Format 14 is the short date pattern in lower case, and 22 is the same pattern followed by the
  // time.
  EXPECT_EQ(TFormatRecordList::GetBuiltInFormat(14), u"dd.mm.yyyy");
  EXPECT_EQ(TFormatRecordList::GetBuiltInFormat(22), u"dd.mm.yyyy h:mm");
  // A pattern without usable date parts makes format 14 fall back to the United States form.
  s.ShortDateFormat = u"x";
  rtl::SetUserFormatSettings(s);
  EXPECT_EQ(TFormatRecordList::GetBuiltInFormat(14), u"mm/dd/yyyy");
  rtl::SetUserFormatSettings(saved);
  EXPECT_THROW(TFormatRecordList::GetBuiltInFormat(50), ERangeError);
  // Conditional formats have a table of their own with its own numbering. An index without an
  // entry, such as 32, gives empty text instead of an error.
  EXPECT_EQ(TFormatRecordList::GetCFBuiltInFormat(12), u"$#,##0.00_);[Red]\\$(#,##0.00\\)");
  EXPECT_EQ(TFormatRecordList::GetCFBuiltInFormat(32), u"");
  try {
    // A text of 256 characters raises error 81 when the third argument is false. With true, as
    // below, the same text is accepted and kept at its full length.
    TFormatRecord::Create(std::u16string(256, u'0'), 164, false, u"");
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 81);
  }
  TRecordPtr<TFormatRecord> longText(TFormatRecord::Create(std::u16string(256, u'0'), 164, true, u"f.xlsx"));
  EXPECT_EQ(longText->Text.size(), 256u);
  try {
    TFormatRecord::Create(u"0", -1, false, u"");
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 82);
  }
  // The length field asks for nine characters where the body has one, so reading stops with a
  // range error.
  EXPECT_THROW(TFormatRecord::CreateFromData(0x41E, {5, 0, 9, 0, 0, 'a'}), ERangeError);
}

TEST(StyleRecords, BuiltinNamesAndIds) {
  // The level is zero-based in the record and one-based in the name: level 2 gives RowLevel_3. An
  // id without a name of its own, such as 60, gets a made-up INTERNAL__ name.
  EXPECT_EQ(BuiltinStyleName(1, 2), u"RowLevel_3");
  EXPECT_EQ(BuiltinStyleName(2, 0), u"ColLevel_1");
  EXPECT_EQ(BuiltinStyleName(60, 0), u"INTERNAL__60");
  // 256 + 16 gives the same name as 16, so bits above the low byte do not disturb the look-up.
  EXPECT_EQ(BuiltinStyleName(256 + 16, 0), u"Heading 1");
  int32_t level = -5;
  // Names are matched without regard to case and to blanks around them. For level styles the
  // zero-based level comes back through the second argument.
  EXPECT_EQ(BuiltinStyleIdFromName(u" heading 1 ", level), 16);
  EXPECT_EQ(BuiltinStyleIdFromName(u"rowlevel_3", level), 1);
  EXPECT_EQ(level, 2);
  // A digit of 0 and a number of two digits are not level names and give -1. An empty name, in
  // contrast, gives 0, the id of Normal.
  EXPECT_EQ(BuiltinStyleIdFromName(u"RowLevel_0", level), -1);
  EXPECT_EQ(BuiltinStyleIdFromName(u"RowLevel_10", level), -1);
  EXPECT_EQ(BuiltinStyleIdFromName(u"", level), 0);
  EXPECT_EQ(BuiltinStyleIdFromName(u"Explanatory Text", level), 53);
  EXPECT_EQ(BuiltinStyleCategory(26), 1);
  EXPECT_EQ(BuiltinStyleCategory(99), 0);
  TWbFormat note = BuiltinStyleFormat(10);
  EXPECT_EQ(note.FillPattern.Pattern, 2);
  EXPECT_EQ(note.Borders.Left.Style, 1);
  EXPECT_TRUE(note.IsStyle);
  EXPECT_EQ(BuiltinStyleFormat(30).FillPattern.FgColor, TExcelColor::FromThemeTint(4, 0.799981688894314));
  EXPECT_EQ(BuiltinStyleFormat(37).FillPattern.FgColor, TExcelColor::FromTheme(6));
  // An unknown id yields a null format instead of an error, so callers should test IsNull.
  EXPECT_TRUE(BuiltinStyleFormat(-1).IsNull());
}

TEST(StyleRecords, BiffStyleRecordsListAndStyleEx) {
  TXFRecordList styleXFs, cellXFs;
  TBiff8XFMap map(styleXFs, cellXFs);
  TBorderList borders;
  TPatternList fills;
  fills.EnsureDefaultFills();
  std::vector<uint8_t> styleXF(20, 0), cellXF(20, 0);
  // Bytes 4 and 5 hold 0xFFF4: the bit 0x0004 marks a style XF and the upper twelve bits say that
  // it has no parent. The zero-filled body is a cell XF.
  styleXF[4] = 0xF4;
  styleXF[5] = 0xFF;
  // The XFs must be in the map before the STYLE records are read, because those look up their XF
  // through it. File indexes 0 to 2 are style XFs and 3 is the cell XF.
  for (int i = 0; i < 3; ++i) map.AddXF(TXFRecord::Create(0xE0, styleXF, borders, fills, &map));
  map.AddXF(TXFRecord::Create(0xE0, cellXF, borders, fills, &map));
  TStyleRecordList list;
  // Bit 0x8000 of the first word marks a built-in style and the low bits name its XF; an id and a
  // level follow. So 01 80 01 02 is XF 1, id 1, level 2: RowLevel_3. Without the bit a name
  // follows, here My on XF 2.
  list.Add(TStyleRecord::CreateFromData(0x293, {0x00, 0x80, 0x00, 0xFF}, &map));
  list.Add(TStyleRecord::CreateFromData(0x293, {0x01, 0x80, 0x01, 0x02}, &map));
  list.Add(TStyleRecord::CreateFromData(0x293, {0x02, 0x00, 0x02, 0x00, 0x00, 'M', 'y'}, &map));
  // A STYLE record naming a cell XF or no XF stays without a style XF: it never becomes "Normal".
  list.Add(TStyleRecord::CreateFromData(0x293, {0x03, 0x80, 0x05, 0xFF}, &map));
  list.Add(TStyleRecord::CreateFromData(0x293, {0x09, 0x80, 0x04, 0xFF}, &map));
  EXPECT_EQ(list.GetStyleNameOfXF(0), u"Normal");
  EXPECT_EQ(list.GetStyleNameOfXF(1), u"RowLevel_3");
  EXPECT_EQ(list.FindStyleXF(u"my"), 2);
  EXPECT_EQ(list.FindStyleXF(u"Percent"), -1);
  // STYLEEX: the name must match exactly, case included.
  std::vector<uint8_t> ex(12, 0);
  // After a 12-byte header come flags, category, two bytes of built-in data, the name length and
  // the name in UTF-16. Flags 0x06 mean hidden and custom. The first letter is therefore at byte
  // 18, which is changed below to make the name match.
  ex.insert(ex.end(), {0x06, 0x02, 0x00, 0x00, 0x02, 0x00, 'm', 0, 'y', 0});
  list.ApplyStyleEx(TStyleExRecord(ex));
  EXPECT_FALSE(list.TryGetStyle(u"My")->Hidden);
  ex[18] = 'M';
  // Bytes after the name are kept unchanged as StyleXFProps.
  ex.insert(ex.end(), {1, 2, 3});
  list.ApplyStyleEx(TStyleExRecord(ex));
  EXPECT_TRUE(list.TryGetStyle(u"My")->Hidden);
  EXPECT_TRUE(list.TryGetStyle(u"My")->Custom);
  EXPECT_EQ(list.TryGetStyle(u"My")->Category, 2);
  EXPECT_EQ(list.TryGetStyle(u"My")->StyleXFProps, (std::vector<uint8_t>{1, 2, 3}));
  // Adds the level styles that are missing and marks them as not saved. RowLevel_3, read from the
  // records above, keeps its XF 1.
  list.EnsureLevelStyles();
  EXPECT_EQ(list.FindStyleXF(u"ColLevel_7"), 14);
  EXPECT_TRUE(list.TryGetStyle(u"ColLevel_7")->NotSaved);
  EXPECT_EQ(list.FindStyleXF(u"RowLevel_3"), 1);  // already there
  // A built-in STYLE record needs four bytes, and this one lacks the level.
  EXPECT_THROW(TStyleRecord::CreateFromData(0x293, {0x00, 0x80, 0x00}, &map), ERangeError);
  try {
    TStyleRecord::CreateFromXlsx(u"", 0, -1, -1, false, false);
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 157);
  }
  // A built-in id decides the name: with id 0 the text Normal 2 from the file is replaced by
  // Normal.
  TRecordPtr<TStyleRecord> normal2(TStyleRecord::CreateFromXlsx(u"Normal 2", 0, 0, -1, false, false));
  EXPECT_EQ(normal2->Name, u"Normal");
}

TEST(StyleRecords, SetStyleKeepsTheListSorted) {
  TStyleRecordList list;
  list.Add(TStyleRecord::CreateUser(u"b", 3, false));
  list.Add(TStyleRecord::CreateUser(u"a", 2, false));
  list.SetStyle(u"Heading 1", 4);
  // A matches the existing a without regard to case, so the entry gets XF 7 and keeps its
  // spelling. The list then reads a, b, Heading 1.
  list.SetStyle(u"A", 7);
  EXPECT_EQ(list.GetStyleName(0), u"a");
  EXPECT_EQ(list.GetStyleXF(0), 7);
  EXPECT_EQ(list.GetStyleName(2), u"Heading 1");
  // The built-in id was worked out from the name, as SetStyle was given just a name and an XF.
  EXPECT_EQ(list.TryGetStyle(u"heading 1")->BuiltinId, 16);
  try {
    list.GetStyleName(9);
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 159);
  }
}

TEST(BorderFillLists, CountsReplaceAndReuse) {
  TPatternList fills;
  fills.EnsureDefaultFills();
  EXPECT_EQ(fills.GetFill(0).Pattern, 1);
  EXPECT_EQ(fills.GetFill(1).Pattern, 18);
  EXPECT_EQ(fills.FindOrAdd(TWbFillPattern::Create()), 0);
  // Finding an equal fill counts as a use: the call above brought the count of fill 0 to 2.
  EXPECT_EQ(fills.UseCount(0), 2);
  TWbFillPattern red = TWbFillPattern::Create();
  red.Pattern = 2;
  red.FgColor = TExcelColor::FromRgbTint(255, 0, 0, 0);
  // Fill 0 is never changed in place.
  EXPECT_EQ(fills.Replace(0, red), 2);
  EXPECT_EQ(fills.GetFill(0).Pattern, 1);
  EXPECT_EQ(fills.Reuse(1), 1);
  TWbFillPattern gradient = TWbFillPattern::Create();
  // 40 is the pattern number of a gradient. This fill has no gradient object set, and adding it
  // raises error 86.
  gradient.Pattern = 40;
  try {
    fills.FindOrAdd(gradient);
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 86);
  }
  // The xlsx road: the first two fills are the defaults whatever the file says.
  TPatternList xlsx;
  xlsx.Append(red);
  xlsx.Append(red);
  xlsx.Append(red);
  EXPECT_EQ(xlsx.GetFill(0).Pattern, 1);
  EXPECT_EQ(xlsx.GetFill(1).Pattern, 18);
  // The first two red fills gave way to the defaults; the third is the first one kept as read.
  EXPECT_EQ(xlsx.GetFill(2).Pattern, 2);

  TBorderList borders;
  TWbBorders thin = TWbBorders::Create();
  thin.Left.Style = 1;
  borders.Append(thin);  // becomes the empty border set
  borders.Append(thin);
  // The list now holds empty, thin, empty, thin. Index 1 maps to its last equal, 3, but index 0
  // stays 0 although entry 2 equals it.
  borders.Append(TWbBorders::Create());
  borders.Append(thin);
  EXPECT_EQ(borders.GetBorders(0).Left.Style, 0);
  EXPECT_EQ(borders.Reuse(1), 3);  // equal xlsx entries: the last is mapped
  EXPECT_EQ(borders.Reuse(0), 0);
  // Replace in place when one XF uses the entry.
  TWbBorders thick = TWbBorders::Create();
  thick.Top.Style = 5;
  EXPECT_EQ(borders.Replace(0, thick), 0);
  EXPECT_EQ(borders.GetBorders(0).Top.Style, 5);
  EXPECT_THROW(borders.GetBorders(9), EArgumentOutOfRangeException);
}

TEST(Palette, ShortRecordsAndFixedColours) {
  // The body has a count of 16 and 16 entries of four bytes. The record is filled up to 56
  // entries, so entry 3 comes from the body and entry 16 from the default palette.
  std::vector<uint8_t> body = {16, 0};
  for (int k = 0; k < 16; ++k) body.insert(body.end(), {uint8_t(k), 0x11, 0x22, 0});
  TRecordPtr<TPaletteRecord> p(new TPaletteRecord(0x92, body));
  EXPECT_EQ(p->GetWord(0), 56);
  EXPECT_EQ(p->GetColor(3), TUIColor::FromRgb(3, 0x11, 0x22));
  EXPECT_EQ(p->GetColor(16), TUIColor::FromRgb(0x99, 0x99, 0xFF));
  std::vector<uint8_t> full(226, 0x40);
  // The body has room for 56 colours (2 + 56 * 4 = 226) while its count says 10. Entry 55 still
  // comes from the body, so its length matters here and not the count.
  full[0] = 10;
  full[1] = 0;
  TRecordPtr<TPaletteRecord> q(new TPaletteRecord(0x92, full));
  EXPECT_EQ(q->GetColor(55), TUIColor::FromRgb(0x40, 0x40, 0x40));
  try {
    p->GetColor(56);
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 31);
  }
  EXPECT_THROW(TPaletteRecord(0x92, std::vector<uint8_t>{1}), ERangeError);

  TWorkbookStyles styles;
  // Colour indexes from 8 are palette entries shifted by 8: index 10 is entry 2 and index 63 is
  // entry 55, the last.
  EXPECT_EQ(TExcelColor::FromBiffIndex(10).ToColor(&styles), TUIColor::FromRgb(255, 0, 0));
  EXPECT_EQ(TExcelColor::FromBiffIndex(63).ToColor(&styles), TUIColor::FromRgb(0x33, 0x33, 0x33));
  // A custom palette changes indexes 8.. but never the fixed colours 0-7.
  std::vector<uint8_t> grey(226, 0x80);
  grey[0] = 56;
  grey[1] = 0;
  styles.SetPalette(MakeRecord<TPaletteRecord>(0x92, grey));
  const TUIColor fixed[8] = {TUIColor::FromRgb(0, 0, 0),     TUIColor::FromRgb(255, 255, 255),
                             TUIColor::FromRgb(255, 0, 0),   TUIColor::FromRgb(0, 255, 0),
                             TUIColor::FromRgb(0, 0, 255),   TUIColor::FromRgb(255, 255, 0),
                             TUIColor::FromRgb(255, 0, 255), TUIColor::FromRgb(0, 255, 255)};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(TExcelColor::FromBiffIndex(i).ToColor(&styles), fixed[i]) << i;
  EXPECT_EQ(TExcelColor::FromBiffIndex(8).ToColor(&styles), TUIColor::FromRgb(0x80, 0x80, 0x80));
  // SetPaletteColor takes the zero-based entry, so entry 0 is what colour index 8 shows. Entry 56
  // is past the end and raises error 1, whereas the getter of the record raises 31.
  styles.SetPaletteColor(0, TUIColor::FromRgb(1, 2, 3));
  EXPECT_EQ(TExcelColor::FromBiffIndex(8).ToColor(&styles), TUIColor::FromRgb(1, 2, 3));
  try {
    styles.SetPaletteColor(56, TUIColor::FromRgb(1, 2, 3));
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 1);
  }
}

TEST(Palette, LabColour) {
  const TLabColor white = TLabColor::FromUIColor(TUIColor::FromRgb(255, 255, 255));
  // The expected values are the usual Lab coordinates of sRGB white and red, compared with a
  // tolerance because the conversion uses floating point.
  EXPECT_NEAR(white.L, 100.0, 0.01);
  const TLabColor red = TLabColor::FromUIColor(TUIColor::FromRgb(255, 0, 0));
  EXPECT_NEAR(red.L, 53.24, 0.05);
  EXPECT_NEAR(red.a, 80.09, 0.1);
}

// Built-ins 5-8 and 37-44 have the forms of Excel's United States locale (negative numbers in
// parentheses); the currency formats take the currency symbol of the format settings.
TEST(FormatRecords, CurrencyAndAccountingBuiltIns) {
  const rtl::TFormatSettings saved = rtl::UserFormatSettings();
  // Fixed settings keep the expected texts independent of the locale of the machine that runs the
  // test.
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  const std::pair<int32_t, std::u16string> cases[] = {
      {5, u"\"$\"#,##0_);(\"$\"#,##0)"},
      {6, u"\"$\"#,##0_);[Red](\"$\"#,##0)"},
      {7, u"\"$\"#,##0.00_);(\"$\"#,##0.00)"},
      {8, u"\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"},
      {37, u"#,##0_);(#,##0)"},
      {38, u"#,##0_);[Red](#,##0)"},
      {39, u"#,##0.00_);(#,##0.00)"},
      {40, u"#,##0.00_);[Red](#,##0.00)"},
      {41, u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
      {42, u"_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
      {43, u"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
      {44, u"_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
  };
  for (const auto& [index, text] : cases)
    EXPECT_EQ(TFormatRecordList::GetBuiltInFormat(index), text) << index;
  TFormatRecordList list;
  // The text equals built-in 38, so its index comes back and no record is added at 164.
  EXPECT_EQ(list.FindOrAddFormat(u"#,##0_);[Red](#,##0)"), 38);
  rtl::TFormatSettings euro = rtl::TFormatSettings::EnUS();
  euro.CurrencyString = u"\u20AC";
  rtl::SetUserFormatSettings(euro);
  EXPECT_EQ(TFormatRecordList::GetBuiltInFormat(7), u"\"\u20AC\"#,##0.00_);(\"\u20AC\"#,##0.00)");
  // A currency text that contains a quote cannot stand between quotes. Each character is escaped
  // with a backslash instead, so x"y becomes \x\"\y.
  euro.CurrencyString = u"x\"y";
  rtl::SetUserFormatSettings(euro);
  EXPECT_EQ(TFormatRecordList::GetBuiltInFormat(5), u"\\x\\\"\\y#,##0_);(\\x\\\"\\y#,##0)");
  rtl::SetUserFormatSettings(saved);
}
