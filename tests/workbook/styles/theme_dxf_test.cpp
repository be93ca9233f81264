// Themes (built-in, THEME records, xlsx theme parts), differential formats and table styles.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/package/zip_reader.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/xml_reader.h"
#include "workbook/styles/workbook_styles.h"

using namespace workbook;

namespace {

const std::string kThemeDxfFixtures = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/styles/";

// A file that cannot be opened gives an empty vector and no error. The THEME record tests
// therefore assert that their package is not empty before they use it.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lays out a header of 12 zero bytes, the version as four little-endian bytes, then the package.
// An empty package gives exactly 16 bytes, a case with a rule of its own below.
std::vector<uint8_t> ThemeBody(uint32_t version, const std::vector<uint8_t>& package) {
  std::vector<uint8_t> body(12, 0);
  for (int i = 0; i < 4; ++i) body.push_back(uint8_t(version >> (8 * i)));
  body.insert(body.end(), package.begin(), package.end());
  return body;
}

// Takes the colour as 0xRRGGBB: 0x1F497D gives red 0x1F, green 0x49 and blue 0x7D.
TUIColor Rgb(uint32_t v) { return TUIColor::FromRgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)); }

void AddU16(std::vector<uint8_t>& v, uint16_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }

// A DXF body with the given properties (type, data).
std::vector<uint8_t> DxfBody(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& props) {
  // The body starts with 16 zero bytes and the property count.
  std::vector<uint8_t> v(16, 0);
  AddU16(v, uint16_t(props.size()));
  for (const auto& [type, data] : props) {
    AddU16(v, type);
    // The length of a property includes its own four-byte head, so two bytes of data are written
    // with length 6.
    AddU16(v, uint16_t(data.size() + 4));
    v.insert(v.end(), data.begin(), data.end());
  }
  return v;
}

// Writes the length in UTF-16 units, then the units in little-endian order, with no terminator.
std::vector<uint8_t> Utf16Text(const std::u16string& s) {
  std::vector<uint8_t> v;
  AddU16(v, uint16_t(s.size()));
  for (char16_t c : s) AddU16(v, uint16_t(c));
  return v;
}

// Eight bytes: the colour kind, shifted past the lowest bit, where 2 means RGB, then a zero index
// and tint, then red, green, blue and alpha.
std::vector<uint8_t> PropRgb(uint8_t r, uint8_t g, uint8_t b) { return {2 << 1, 0, 0, 0, r, g, b, 0xFF}; }

}  // namespace

TEST(Themes, BuiltinThemesByVersion) {
  struct Case {
    int32_t version;
    uint32_t dk2, accent1, accent5;
    const char16_t* major;
  } cases[] = {{124226, 0x1F497D, 0x4F81BD, 0x4BACC6, u"Cambria"},
               {153222, 0x44546A, 0x5B9BD5, 0x4472C4, u"Calibri Light"},
               {164011, 0x44546A, 0x5B9BD5, 0x4472C4, u"Calibri Light"},
               {166925, 0x44546A, 0x4472C4, 0x5B9BD5, u"Calibri Light"}};
  for (const Case& c : cases) {
    TRecordPtr<TThemeRecord> r(CloneBuiltinThemeRecord(c.version));
    ASSERT_TRUE(r) << c.version;
    EXPECT_EQ(r->Theme->GetThemeVersion(), c.version);
    // Theme colour indexes put the light colour at 0 and the dark one at 1; 3 is the second dark
    // colour, and the accents start at 4, so 8 is accent 5.
    EXPECT_EQ(ResolveThemeColor(r->Theme.get(), 3), Rgb(c.dk2));
    EXPECT_EQ(ResolveThemeColor(r->Theme.get(), 4), Rgb(c.accent1));
    EXPECT_EQ(ResolveThemeColor(r->Theme.get(), 8), Rgb(c.accent5));
    EXPECT_EQ(ResolveThemeColor(r->Theme.get(), 0), Rgb(0xFFFFFF));
    EXPECT_EQ(ResolveThemeColor(r->Theme.get(), 1), Rgb(0x000000));
    EXPECT_EQ(r->Theme->GetElements()->GetFontScheme()->GetMajorFont()->Latin.Typeface, c.major);
    EXPECT_EQ(r->Theme->GetElements()->GetFontScheme()->GetMinorFont()->Latin.Typeface, u"Calibri");
    EXPECT_EQ(r->Theme->GetName(), u"Office Theme");
  }
  // Versions without a built-in theme give null, which callers must test for.
  for (int32_t v : {0, 1, 999}) EXPECT_EQ(CloneBuiltinThemeRecord(v), nullptr);
  // Two clones of one version must not share their colour scheme. Changing accent 1 in a would
  // otherwise alter the theme of each workbook built from the same version.
  TRecordPtr<TThemeRecord> a(CloneBuiltinThemeRecord(124226)), b(CloneBuiltinThemeRecord(124226));
  a->Theme->GetElements()->GetColorScheme()->SetColor(4, TDrawingColor::FromUIColor(Rgb(0x010203)));
  EXPECT_EQ(ResolveThemeColor(b->Theme.get(), 4), Rgb(0x4F81BD));
}

TEST(Themes, ThemeRecords) {
  const std::vector<uint8_t> package = ReadFile(kThemeDxfFixtures + "theme_package.zip");
  ASSERT_FALSE(package.empty());
  // A version that names a built-in theme: the package is not read.
  TRecordPtr<TThemeRecord> builtin(NewThemeRecordFromBiff8(ThemeBody(153222, package), nullptr));
  // The package holds accent 1 as A1B2C3, as the next part shows, so 5B9BD5 proves that the
  // built-in theme was taken.
  EXPECT_EQ(ResolveThemeColor(builtin->Theme.get(), 4), Rgb(0x5B9BD5));
  // Version 0: the package, here split over a continuation record.
  std::vector<uint8_t> body = ThemeBody(0, package);
  // The cut at byte 300 falls inside the package. The continuation has a 12-byte header of its
  // own, which must be dropped before the pieces are joined or the package could not be read.
  const size_t split = 300;
  std::vector<uint8_t> rest(12, 0);
  rest.insert(rest.end(), body.begin() + split, body.end());
  body.resize(split);
  const TContinueChain chain = MakeRecord<TContinueRecord>(rest, TThemeRecord::ContinueFrt12Id);
  TRecordPtr<TThemeRecord> own(NewThemeRecordFromBiff8(body, chain.get()));
  EXPECT_EQ(ResolveThemeColor(own->Theme.get(), 4), Rgb(0xA1B2C3));
  EXPECT_EQ(own->Theme->GetThemeVersion(), 0);
  // The raw data is the joined body: the 16 bytes before the package plus the package, without the
  // header of the continuation.
  EXPECT_EQ(own->RawData->size(), package.size() + 16);
  // Exactly 16 bytes: the default theme, version 0, raw data kept.
  TRecordPtr<TThemeRecord> bare(NewThemeRecordFromBiff8(ThemeBody(0, {}), nullptr));
  // The colours are those of built-in 124226, but the version stays 0 as the record said.
  EXPECT_EQ(ResolveThemeColor(bare->Theme.get(), 4), Rgb(0x4F81BD));
  EXPECT_EQ(bare->Theme->GetThemeVersion(), 0);
  EXPECT_EQ(bare->RawData->size(), 16u);
  // A continuation shorter than its header ends the load.
  const TContinueChain shortChain =
      MakeRecord<TContinueRecord>(std::vector<uint8_t>(5, 0), TThemeRecord::ContinueFrt12Id);
  try {
    TRecordPtr<TThemeRecord> r(NewThemeRecordFromBiff8(ThemeBody(0, package), shortChain.get()));
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 4);
  }
}

TEST(Themes, UnreadableOrOversizedPackagesAreSkippedWithATraceEntry) {
  std::vector<std::u16string> reports;
  // The handler holds a reference to the local reports, so it is removed before the test returns.
  // The enabled state is shared as well and is restored.
  SetErrorTraceHandler([&reports](void*, const TVadiDazErrorInfo& info) { reports.push_back(info.Message); },
                       nullptr);
  const bool wasEnabled = ErrorTraceEnabled();
  SetErrorTraceEnabled(true);
  const std::vector<uint8_t> bomb = ReadFile(kThemeDxfFixtures + "theme_bomb.zip");
  ASSERT_FALSE(bomb.empty());
  TRecordPtr<TThemeRecord> r(NewThemeRecordFromBiff8(ThemeBody(0, bomb), nullptr));
  EXPECT_EQ(ResolveThemeColor(r->Theme.get(), 4), Rgb(0x4F81BD));
  // The rejected package is not kept. This differs from the bare 16-byte record above, which keeps
  // its raw data.
  EXPECT_EQ(r->RawData, nullptr);
  TRecordPtr<TThemeRecord> junk(NewThemeRecordFromBiff8(ThemeBody(0, {1, 2, 3, 4, 5}), nullptr));
  EXPECT_EQ(ResolveThemeColor(junk->Theme.get(), 4), Rgb(0x4F81BD));
  SetErrorTraceHandler(nullptr, nullptr);
  SetErrorTraceEnabled(wasEnabled);
  // One entry for the oversized package and one for the five bytes that are no package. Neither
  // load raises an error.
  EXPECT_EQ(reports.size(), 2u);
}

TEST(Themes, XlsxAccent1FontColourResolvesThroughTheFilesTheme) {
  const std::vector<uint8_t> file = ReadFile(kThemeDxfFixtures + "theme_accent1.xlsx");
  TReadOnlyMemoryStream stream(file.data(), file.size());
  TZippyReader zip(true);
  zip.Open(&stream, false);
  const TBytes theme = zip.ReadEntryBytes(u"xl/theme/theme1.xml");
  // The font colours of the styles part, in font order.
  const TBytes stylesXml = zip.ReadEntryBytes(u"xl/styles.xml");
  TReadOnlyMemoryStream xmlStream(stylesXml.data(), stylesXml.size());
  TXmlReader reader(xmlStream);
  std::vector<TWbFont> fonts;
  bool inFonts = false;
  while (reader.Read()) {
    // The flag is set by the start of the fonts element and cleared by its end, so colours of
    // other style elements are not taken for font colours.
    if (reader.LocalName() == u"fonts") inFonts = !reader.IsEndElement();
    if (!inFonts || reader.IsEndElement()) continue;
    // A new font must be pushed before its colour is read, because the colour goes to the last
    // font in the vector.
    if (reader.LocalName() == u"font") fonts.push_back(TWbFont::CreateDefault());
    if (reader.LocalName() == u"color" && !reader.GetAttribute(u"theme").empty())
      fonts.back().Color =
          TExcelColor::FromTheme(std::stoi(std::string(1, char(reader.GetAttribute(u"theme")[0]))));
  }
  // The number of fonts is asserted so that a misread fixture stops here and not at a confusing
  // colour later.
  ASSERT_EQ(fonts.size(), 2u);
  for (int32_t version : {0, 124226}) {
    TWorkbookStyles styles;
    // Theme, fonts and XF are loaded first, then FinishLoad, and the format is read last. The
    // colour remains a theme reference in the format and becomes RGB when ToColor is given the
    // styles.
    styles.LoadXlsxTheme(version, &theme);
    for (const TWbFont& f : fonts) styles.Fonts.Add(TFontRecord::BuildFromWbFont(f));
    TLinkedStyle links;
    styles.CellXFs.Add(TXFRecord::CreateFromValues(1, 0, 0, 0, false, 0, THWbAlignment::General,
                                                   TVWbAlignment::Bottom, true, false, false, false, false, 0,
                                                   0, 0, false, links));
    styles.FinishLoad(false);
    const TWbFormat f = styles.GetCellFormat(0);
    EXPECT_EQ(f.Font.Color, TExcelColor::FromTheme(4));
    // The file's theme part holds accent1 whether or not defaultThemeVersion names a built-in theme:
    // a workbook whose user picked another theme keeps writing the attribute.
    EXPECT_EQ(f.Font.Color.ToColor(&styles), Rgb(0xA1B2C3)) << version;
    // The version passed in is kept even though the colours come from the theme part of the file.
    EXPECT_EQ(styles.GetTheme().Theme->GetThemeVersion(), version);
  }
}

TEST(Dxf, Biff8Properties) {
  // Number format: an index alone or a text alone gives none.
  TRecordPtr<TDXFRecord> indexOnly(TDXFRecord::Create(0x88D, DxfBody({{0x29, {0xA4, 0}}})));
  EXPECT_EQ(indexOnly->NumberFormat, nullptr);
  TRecordPtr<TDXFRecord> textOnly(TDXFRecord::Create(0x88D, DxfBody({{0x26, Utf16Text(u"0.0")}})));
  EXPECT_EQ(textOnly->NumberFormat, nullptr);
  TRecordPtr<TDXFRecord> both(
      TDXFRecord::Create(0x88D, DxfBody({{0x26, Utf16Text(u"0.0")}, {0x29, {0xA4, 0}}})));
  ASSERT_NE(both->NumberFormat, nullptr);
  // The bytes A4 00 are 164. Index and text must both be present before the record gets a number
  // format.
  EXPECT_EQ(both->NumberFormat->Index, 164);
  // Fonts.
  TRecordPtr<TDXFRecord> font(TDXFRecord::Create(0x88D, DxfBody({{0x19, {0xBD, 0x02}},
                                                                 {0x1A, {0x21, 0}},
                                                                 {0x1C, {1}},
                                                                 {0x18, Utf16Text(u"Verdana")},
                                                                 {0x24, {0x40, 1, 0, 0}},
                                                                 {0x05, PropRgb(1, 2, 3)}})));
  // The weight 0x02BD is 701, so bold is off, as in the FONT records. The mask bit is still set:
  // the property says something about bold, and that is different from leaving it out.
  EXPECT_FALSE(font->Font.Style & TWbFontStyle::Bold);  // weight 701
  EXPECT_TRUE(font->FontFlags.StyleMask & TWbFontStyle::Bold);
  EXPECT_TRUE(font->Font.Style & TWbFontStyle::Italic);
  EXPECT_EQ(font->Font.Underline, TWbUnderline::SingleAccounting);
  EXPECT_EQ(font->Font.Name, u"Verdana");
  // The bytes 40 01 00 00 are 0x140, or 320, in twentieths of a point: a size of 16.
  EXPECT_EQ(font->Font.Size20, 320);
  EXPECT_EQ(font->Font.Color, TExcelColor::FromRgbTint(1, 2, 3, 0));
  EXPECT_TRUE(font->FontFlags.Name && font->FontFlags.Size && font->FontFlags.Color &&
              font->FontFlags.Underline);
  // A gradient stop before the gradient still lands on it.
  std::vector<uint8_t> stop = {0, 0};
  double half = 0.5;
  uint64_t bits;
  // Copying the bits gives the stored form of 0.5 without a cast that would convert the number.
  // The loop then writes it lowest byte first.
  std::memcpy(&bits, &half, 8);
  for (int i = 0; i < 8; ++i) stop.push_back(uint8_t(bits >> (8 * i)));
  const auto red = PropRgb(255, 0, 0);
  stop.insert(stop.end(), red.begin(), red.end());
  std::vector<uint8_t> gradient(44, 0);
  // The stop is listed before the gradient it belongs to, so the reader must hold on to it until
  // both are known.
  TRecordPtr<TDXFRecord> grad(TDXFRecord::Create(0x88D, DxfBody({{0x04, stop}, {0x03, gradient}})));
  EXPECT_EQ(grad->Fill.Pattern, 40);
  ASSERT_TRUE(grad->Fill.Gradient);
  ASSERT_EQ(grad->Fill.Gradient->GetStops()->size(), 1u);
  EXPECT_EQ(grad->Fill.Gradient->GetStops()->at(0).Position, 0.5);
  // Borders, inner borders, protection; data past the body is a range error.
  TRecordPtr<TDXFRecord> borders(TDXFRecord::Create(0x88D, DxfBody({{0x08, {16, 0, 0, 0, 0, 0, 0, 0, 2, 0}},
                                                                    {0x0C, {16, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
                                                                    {0x2B, {0}}})));
  // The border data is eight bytes of colour and two of line style. Property 0x08 is the left edge
  // and 0x0C the inner horizontal line, which is stored apart in InnerBorders.
  EXPECT_EQ(borders->Borders.Left.Style, 2);
  EXPECT_TRUE(borders->BorderFlags.Left);
  EXPECT_TRUE(borders->InnerBorders->HorizontalPresent);
  // A zero byte unlocks the cell, and the flag records that the format states this. Without the
  // flag it would look like a format that is silent about locking.
  EXPECT_FALSE(borders->Protection.Locked);
  EXPECT_TRUE(borders->ProtectionFlags.Locked);
  auto truncated = DxfBody({{0x24, {0x40, 1, 0, 0}}});
  // The size value declares four bytes of data and two are left.
  truncated.resize(truncated.size() - 2);
  EXPECT_THROW(TDXFRecord::Create(0x88D, truncated), ERangeError);
  TRecordPtr<TDXFRecord> none(TDXFRecord::Create(0x88D, DxfBody({})));
  // Without font properties the font stays null, so a DXF that says nothing can be told from one
  // that sets defaults.
  EXPECT_TRUE(none->Font.IsNull());
}

TEST(Dxf, EqualityFirstEqualLookupAndApply) {
  // Builds a solid fill whose pattern and both colours are flagged as set, with a fresh record for
  // each call since the list takes over what it is given.
  auto solid = [](TExcelColor fg, TExcelColor bg) {
    TRecordPtr<TDXFRecord> d = TDXFRecord::CreateEmpty();
    TWbFillPattern f = TWbFillPattern::Create();
    f.Pattern = 2;
    f.FgColor = fg;
    f.BgColor = bg;
    TWbApplyFillPattern flags;
    flags.Pattern = flags.FgColor = flags.BgColor = true;
    d->SetFill(f, flags);
    return d;
  };
  const TExcelColor red = TExcelColor::FromRgbTint(255, 0, 0, 0),
                    blue = TExcelColor::FromRgbTint(0, 0, 255, 0);
  TRecordPtr<TDXFRecord> a(solid(red, red)), b(solid(red, blue)), c(solid(blue, red));
  EXPECT_TRUE(a->Equals(*b));  // both solid: the background is not compared
  EXPECT_FALSE(a->Equals(*c));
  // An xlsx dxfs list with two equal entries: find-or-add finds the first.
  TDXFRecordList list;
  list.Add(solid(blue, blue));
  list.Add(solid(red, red));
  list.Add(solid(red, red));
  bool existed = false;
  // Entries 1 and 2 are equal and the first is returned. The count stays at 3, so the record
  // passed in was not added.
  EXPECT_EQ(list.FindOrAdd(solid(red, red), &existed), 1);
  EXPECT_TRUE(existed);
  EXPECT_EQ(list.Count(), 3);
  TRecordPtr<TDXFRecord> fresh = solid(TExcelColor::FromRgbTint(0, 255, 0, 0), red);
  // The address is taken before the move, because fresh gives up the record in the next call.
  const TDXFRecord* added = fresh.get();
  EXPECT_EQ(list.FindOrAdd(std::move(fresh), &existed), 3);
  EXPECT_FALSE(existed);
  EXPECT_EQ(list.GetItem(3), added);  // the record itself, taken over
  // Deleting entry 1 moves the equal red entry from 2 to 1. A look-up that kept old positions
  // would answer 2 here.
  list.Delete(1);
  EXPECT_EQ(list.FindOrAdd(solid(red, red), &existed), 1);  // the equal entry that moved down
  EXPECT_TRUE(existed);
  // Inner borders present but empty equal none.
  TRecordPtr<TDXFRecord> withInner(TDXFRecord::CreateEmpty()), without(TDXFRecord::CreateEmpty());
  withInner->InnerBorders = std::make_unique<TWbOutsideBorders>();
  EXPECT_TRUE(withInner->Equals(*without));
  EXPECT_TRUE(without->Equals(*withInner));
  // A solid DXF with only a background colour, laid over a cell without fill.
  TRecordPtr<TDXFRecord> bgOnly(TDXFRecord::CreateEmpty());
  TWbFillPattern f = TWbFillPattern::Create();
  f.Pattern = 2;
  f.BgColor = blue;
  TWbApplyFillPattern flags;
  // The flag for the pattern is left off although the pattern is set. Laying the format over an
  // empty cell still gives a solid fill, and its background colour lands in FgColor, the colour
  // that a solid cell fill shows.
  flags.BgColor = true;
  bgOnly->SetFill(f, flags);
  TWbFillPattern cell = TWbFillPattern::Create();
  bgOnly->ApplyFillTo(cell);
  EXPECT_EQ(cell.Pattern, 2);
  EXPECT_EQ(cell.FgColor, blue);
  TWbFont font = TWbFont::CreateDefault();
  TRecordPtr<TDXFRecord> bold(
      TDXFRecord::Create(0x88D, DxfBody({{0x19, {0xBC, 0x02}}, {0x18, Utf16Text(u"X")}})));
  bold->ApplyFontTo(font);
  EXPECT_TRUE(font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(font.Name, u"Arial");  // names are never applied
}

TEST(Dxf, NumberFormatOfABuiltinTextGetsItsOwnRecord) {
  TFormatRecordList formats;
  TRecordPtr<TDXFRecord> d(TDXFRecord::CreateEmpty());
  // The text is that of built-in format 2. The DXF gets index 2 and a record carrying the text,
  // even though the format list holds no record for it.
  d->SetNumberFormatText(u"0.00", formats);
  ASSERT_NE(d->NumberFormat, nullptr);
  EXPECT_EQ(d->NumberFormat->Index, 2);
  EXPECT_EQ(d->NumberFormat->Text, u"0.00");
  d->SetNumberFormatText(u"0.000", formats);
  // A text that is not built in takes the first free custom index.
  EXPECT_EQ(d->NumberFormat->Index, 164);
}

TEST(TableStyles, ElementsAndNames) {
  EXPECT_EQ(TableStyleElementType(u"headerRow"), 1);
  EXPECT_EQ(TableStyleElementType(u"pageFieldValues"), 27);
  // Element names are matched with case, unlike the style names below.
  EXPECT_EQ(TableStyleElementType(u"HeaderRow"), -1);
  auto style = std::make_unique<TXlsxTableStyleRecord>(u"MyStyle", true, true);
  // The arguments are element type, size and DXF index. Of the four calls one has an effect: the
  // others lack a DXF, repeat type 2 or name type 40, which does not exist. They are dropped
  // without an error.
  style->SetElement(1, 1, -1);  // no dxfId
  style->SetElement(2, 1, 0);
  style->SetElement(2, 2, 5);  // a second element of one type is dropped
  style->SetElement(40, 1, 1);
  EXPECT_EQ(style->ElementCount(), 1);
  EXPECT_EQ(style->GetElement(1), nullptr);
  EXPECT_EQ(style->GetElement(2)->DxfIndex, 0);
  // Types end at 27, the last name above. Reading past the end raises, whereas setting type 40 was
  // ignored.
  EXPECT_THROW(style->GetElement(28), EArgumentOutOfRangeException);
  TXlsxTableStyleRecordList list;
  list.Add(std::move(style));
  list.Add(std::make_unique<TXlsxTableStyleRecord>(u"Empty", true, false));
  // The name equals MyStyle without regard to case. The look-up then gives this later style, but
  // the earlier one stays in the list and still counts.
  list.Add(std::make_unique<TXlsxTableStyleRecord>(u"MYSTYLE", false, true));
  const TXlsxTableStyleRecord* found = nullptr;
  ASSERT_TRUE(list.TryGetValue(u"mystyle", found));
  EXPECT_FALSE(found->Pivot);  // the later of two equal names
  EXPECT_EQ(list.Count(), 3);
  ASSERT_TRUE(list.TryGetValue(u"empty", found));
  // A style without elements is kept and can be found by name.
  EXPECT_EQ(found->ElementCount(), 0);
}
