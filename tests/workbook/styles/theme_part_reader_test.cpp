// The theme part reader: format scheme lists, kept elements by level and faults that cost one entry.
#include "workbook/styles/theme_part_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "workbook/drawingml/drawing_gradient_fill.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/styles/drawing_fills.h"
#include "workbook/styles/theme_record.h"

using namespace workbook;

namespace {

// Copies the characters one for one, without a terminator, since the reader takes bytes and not
// text. The test documents are ASCII and carry no XML declaration, so these bytes are valid UTF-8,
// the default XML encoding.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Collects trace messages for as long as it lives. The handler holds this object's address, so the
// object must stay where it was built, and the destructor sets a null handler so that no later
// trace reaches a dead object. Declare it before the read whose traces are to be counted.
struct TraceCatcher {
  std::vector<std::u16string> Messages;
  TraceCatcher() {
    SetErrorTraceHandler([this](void*, const TVadiDazErrorInfo& info) { Messages.push_back(info.Message); },
                         nullptr);
  }
  ~TraceCatcher() { SetErrorTraceHandler(nullptr, nullptr); }
};

// One document with good, faulty and unknown entries side by side. The counts and indexes the
// first test expects follow from the order of the children here, so an entry added or moved shifts
// them. The uri values differ so that each kept extension list can be told from the others.
const char* const kTheme =
    "<a:theme xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main' name='T'>"
    "<a:themeElements>"
    "<a:clrScheme name='C'><a:accent1><a:srgbClr val='123456'/></a:accent1>"
    "<a:accent2><a:srgbClr val='654321'/></a:accent2><a:extLst><a:ext uri='c'/></a:extLst></a:clrScheme>"
    "<a:fontScheme name='F'>"
    "<a:majorFont><a:latin typeface='Maj'/><a:extLst><a:ext uri='major'/></a:extLst></a:majorFont>"
    "<a:minorFont><a:latin typeface='Min'/><a:extLst><a:ext uri='minor'/></a:extLst></a:minorFont>"
    "<a:extLst><a:ext uri='fonts'/></a:extLst></a:fontScheme>"
    "<a:fmtScheme name='S'>"
    "<a:fillStyleLst>"
    "<a:solidFill><a:schemeClr val='phClr'/></a:solidFill>"
    "<a:gradFill rotWithShape='1'><a:gsLst/></a:gradFill>"  // an empty stop list: left out
    "<a:gradFill flip='x'><a:gsLst><a:gs pos='0'><a:schemeClr val='phClr'><a:tint val='50000'/></a:schemeClr>"
    "</a:gs><a:gs pos='100%'><a:srgbClr val='FF0000'/></a:gs></a:gsLst><a:lin ang='5400000' scaled='0'/>"
    "</a:gradFill>"
    "<a:solidFill/>"  // no colour: adds nothing
    "<a:pattFill/>"
    "</a:fillStyleLst>"
    "<a:lnStyleLst>"
    "<a:ln w='6350' cap='flat' cmpd='sng' algn='ctr'><a:solidFill><a:schemeClr val='phClr'/></a:solidFill>"
    "<a:prstDash val='dash'/><a:miter lim='800000'/><a:headEnd type='triangle' len='sm'/>"
    "<a:custDash><a:ds d='1' sp='1'/></a:custDash></a:ln>"
    "<a:ln w='12700'/><a:notALine/>"
    "</a:lnStyleLst>"
    "<a:effectStyleLst>"
    "<a:effectStyle><a:effectLst/></a:effectStyle>"
    "<a:effectStyle><a:effectLst><a:outerShdw blurRad='40000' dist='23000' dir='5400000' rotWithShape='0'>"
    "<a:srgbClr val='000000'><a:alpha val='35000'/></a:srgbClr></a:outerShdw></a:effectLst>"
    "<a:scene3d><a:camera prst='orthographicFront'/></a:scene3d></a:effectStyle>"
    "</a:effectStyleLst>"
    "<a:bgFillStyleLst><a:solidFill><a:srgbClr val='00FF00'/></a:solidFill><a:grpFill/></a:bgFillStyleLst>"
    "<a:somethingNew/>"  // an unknown child of the format scheme is dropped
    "</a:fmtScheme>"
    "<a:elementsExtra/>"
    "</a:themeElements>"
    "<a:objectDefaults/><a:extraClrSchemeLst/>"
    "</a:theme>";

}  // namespace

TEST(ThemePartReader, FormatSchemeListsAndKeptElements) {
  TraceCatcher traces;
  auto theme = TTheme::CreateDefaultTheme();
  TThemeKeptXml kept;
  // The third argument collects the XML that the theme model has no place for. Tests that do not
  // look at it pass a null pointer.
  ReadThemePartXml(Bytes(kTheme), *theme, &kept);
  EXPECT_EQ(theme->GetName(), u"T");
  // Colour index 4 is accent1 and 5 is accent2, so this is the 654321 slot with an opaque alpha
  // byte FF in front.
  EXPECT_EQ(ResolveThemeColor(theme.get(), 5).ToArgb(), 0xFF654321u);

  IThemeFormatScheme& formats = *theme->GetElements()->GetFormatScheme();
  EXPECT_EQ(formats.GetName(), u"S");
  TFillStyleList& fills = formats.GetFillStyles();
  // Five children give three fills: the solid one, the gradient with stops and the pattern. The
  // two that are left out take no index, so the gradient is item 1 and the pattern item 2.
  ASSERT_EQ(fills.Count(), 3);
  EXPECT_EQ(fills.GetItem(0)->GetFillType(), TFillStyleType::SolidFill);
  const auto* gradient = dynamic_cast<const TGradientFill*>(fills.GetItem(1).get());
  // The cast gives null for any other kind of fill, and the assertion then ends the test before
  // the pointer is used.
  ASSERT_NE(gradient, nullptr);
  EXPECT_EQ(gradient->GetFlip(), TDrawingTileFlip::X);
  ASSERT_EQ(gradient->GetStops().size(), 2u);
  // A position may be written as a percentage: '100%' gives 1.0, the same as 100000 in the plain
  // form.
  EXPECT_DOUBLE_EQ(gradient->GetStops()[1].Position(), 1.0);
  // phClr is no slot of the colour scheme but stands for the colour supplied where the style is
  // used. It stays a placeholder here even with a tint inside it.
  EXPECT_TRUE(gradient->GetStops()[0].Color().IsPlaceholder());
  const auto* linear = dynamic_cast<const TDrawingLinearGradient*>(gradient->GetGradient());
  ASSERT_NE(linear, nullptr);
  // DrawingML angles count in 60000ths of a degree: 5400000 / 60000 = 90.
  EXPECT_DOUBLE_EQ(linear->Angle, 90.0);
  const auto* pattern = dynamic_cast<const TPatternFill*>(fills.GetItem(2).get());
  ASSERT_NE(pattern, nullptr);
  // The pattFill element has no prst attribute, so this is the default pattern, the number that
  // the word "cross" also gives.
  EXPECT_EQ(pattern->GetPattern(), 22);

  TLineStyleList& lines = formats.GetLineStyles();
  // The unknown element after the second line adds no entry, and the trace count further down
  // shows that it is not reported either.
  ASSERT_EQ(lines.Count(), 2);
  const TLineStyle& line = *lines.GetItem(0);
  // The width stays in EMU as written. At 12700 EMU to a point, 6350 is half a point.
  EXPECT_EQ(line.GetWidth(), 6350);
  EXPECT_EQ(line.GetLineCap(), TLineCap::Flat);
  EXPECT_EQ(line.GetCompoundLineType(), TCompoundLineType::Single);
  EXPECT_EQ(line.GetPenAlignment(), TPenAlignment::Center);
  EXPECT_EQ(line.GetDashing(), TLineDashing::Dash);
  EXPECT_EQ(line.GetLineJoin(), TLineJoin::Miter);
  // The limit is written in 1000ths of a percent: 800000 / 100000 = 8.0.
  EXPECT_DOUBLE_EQ(line.GetMiterLimit().value(), 8.0);
  // The word "triangle" gives style 1 and the length word "sm" gives size 0.
  EXPECT_EQ(line.GetHeadArrow()->Style, 1);
  EXPECT_EQ(line.GetHeadArrow()->Length, 0);
  // The preset dash sets the dashing, while the custDash element beside it is kept as XML text on
  // the line itself and not in the theme's kept lists.
  ASSERT_EQ(line.GetExtraElements().size(), 1u);
  EXPECT_NE(line.GetExtraElements()[0].find(u"custDash"), std::u16string::npos);
  // A line without a fill element is still an entry. Its fill is null, so callers must test it
  // before use.
  EXPECT_EQ(lines.GetItem(1)->GetFill(), nullptr);

  TEffectStyleList& effects = formats.GetEffectStyles();
  ASSERT_EQ(effects.Count(), 2);
  // An empty effect list gives no list.
  ASSERT_TRUE(effects.GetItem(0)->GetEffectProperties());
  EXPECT_EQ(effects.GetItem(0)->GetEffectProperties()->GetEffectList(), nullptr);
  const TEffectList* list = effects.GetItem(1)->GetEffectProperties()->GetEffectList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->OuterShadow);
  EXPECT_EQ(list->OuterShadow->BlurRadius, 40000);
  EXPECT_EQ(list->OuterShadow->Distance, 23000);
  // The direction uses the same unit as the gradient angle, 5400000 for 90 degrees, while blur
  // radius and distance stay in EMU.
  EXPECT_DOUBLE_EQ(list->OuterShadow->Direction, 90.0);
  EXPECT_FALSE(list->OuterShadow->RotateWithShape);
  // The shadow has no algn attribute, so this is the default alignment.
  EXPECT_EQ(list->OuterShadow->Alignment, TDrawingRectAlign::Bottom);
  // The 3-D scene is not taken apart: its XML is stored as text on the effect style.
  EXPECT_NE(effects.GetItem(1)->GetScene3D().find(u"orthographicFront"), std::u16string::npos);

  TFillStyleList& backgrounds = formats.GetBackgroundFillStyles();
  ASSERT_EQ(backgrounds.Count(), 2);
  // A group fill has no content of its own, so the empty element counts as an entry, unlike a
  // solid fill without a colour.
  EXPECT_EQ(backgrounds.GetItem(1)->GetFillType(), TFillStyleType::GroupFill);

  // The empty stop list was traced; nothing else was.
  ASSERT_EQ(traces.Messages.size(), 1u);
  // The message names the kind of list whose entry was lost.
  EXPECT_NE(traces.Messages[0].find(u"fill style"), std::u16string::npos);

  // Kept by level: the theme's and the elements' unknown children, the schemes' extension lists and
  // each font's own.
  ASSERT_EQ(kept.Theme.size(), 2u);
  // Kept elements stand in document order, objectDefaults before extraClrSchemeLst.
  EXPECT_NE(kept.Theme[0].find(u"objectDefaults"), std::u16string::npos);
  // A count of one also shows that the unknown child of the format scheme did not move up to this
  // level.
  ASSERT_EQ(kept.Elements.size(), 1u);
  EXPECT_NE(kept.Elements[0].find(u"elementsExtra"), std::u16string::npos);
  ASSERT_EQ(kept.ColorScheme.size(), 1u);
  ASSERT_EQ(kept.FontScheme.size(), 1u);
  EXPECT_NE(kept.FontScheme[0].find(u"fonts"), std::u16string::npos);
  ASSERT_EQ(kept.MajorFont.size(), 1u);
  EXPECT_NE(kept.MajorFont[0].find(u"major"), std::u16string::npos);
  ASSERT_EQ(kept.MinorFont.size(), 1u);
  EXPECT_NE(kept.MinorFont[0].find(u"minor"), std::u16string::npos);
  // The extension list in the same element does not stop the typeface from being read.
  EXPECT_EQ(theme->GetElements()->GetFontScheme()->GetMajorFont()->Latin.Typeface, u"Maj");
}

TEST(ThemePartReader, MissingPartsKeepWhatTheThemeHeld) {
  // No format scheme: the lists stay; no accent6: slot 9 stays; a faulty slot costs that slot only.
  const std::string xml =
      "<a:theme xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main'><a:themeElements>"
      "<a:clrScheme name='C'><a:accent1><a:prstClr val='noSuchColour'/></a:accent1>"
      "<a:accent2><a:srgbClr val='ABCDEF'/></a:accent2></a:clrScheme>"
      "</a:themeElements></a:theme>";
  TraceCatcher traces;
  auto theme = TTheme::CreateDefaultTheme();
  // Gives the list one entry before the read, so that a reader which cleared the list for want of
  // a format scheme would be noticed.
  theme->GetElements()->GetFormatScheme()->GetFillStyles().Add(TNoFill::CreateFillStyle());
  // The expected colours are taken before the read, because the same theme object is changed in
  // place.
  const uint32_t accent1 = ResolveThemeColor(theme.get(), 4).ToArgb();
  const uint32_t accent6 = ResolveThemeColor(theme.get(), 9).ToArgb();
  ReadThemePartXml(Bytes(xml), *theme, nullptr);
  EXPECT_EQ(ResolveThemeColor(theme.get(), 4).ToArgb(), accent1);
  EXPECT_EQ(ResolveThemeColor(theme.get(), 5).ToArgb(), 0xFFABCDEFu);
  EXPECT_EQ(ResolveThemeColor(theme.get(), 9).ToArgb(), accent6);
  // The entry added by hand is still there, and nothing was added to it.
  EXPECT_EQ(theme->GetElements()->GetFormatScheme()->GetFillStyles().Count(), 1);
  // The one trace is for the unknown preset colour in accent1. Absent slots and absent schemes are
  // no faults and trace nothing.
  EXPECT_EQ(traces.Messages.size(), 1u);
}

TEST(ThemePartReader, BuiltinThemesCarryTheirFormatSchemes) {
  // The version number is streamed into each check because the loop would otherwise not tell which
  // theme failed. A failed assertion ends the whole test, so the versions after it are not tried.
  for (int32_t version : {124226, 153222, 164011, 166925}) {
    TRecordPtr<TThemeRecord> r(CloneBuiltinThemeRecord(version));
    ASSERT_TRUE(r) << version;
    IThemeFormatScheme& formats = *r->Theme->GetElements()->GetFormatScheme();
    EXPECT_EQ(formats.GetFillStyles().Count(), 3) << version;
    EXPECT_EQ(formats.GetBackgroundFillStyles().Count(), 3) << version;
    EXPECT_EQ(formats.GetEffectStyles().Count(), 3) << version;
    // This one is an assertion because the loop below indexes three items.
    ASSERT_EQ(formats.GetLineStyles().Count(), 3) << version;
    // In points, at 12700 EMU each, the widths are 0.75, 2 and 3.
    const int32_t widths[] = {9525, 25400, 38100};
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(formats.GetLineStyles().GetItem(i)->GetWidth(), widths[i]) << version;
    EXPECT_EQ(formats.GetFillStyles().GetItem(0)->GetFillType(), TFillStyleType::SolidFill) << version;
    EXPECT_EQ(formats.GetFillStyles().GetItem(1)->GetFillType(), TFillStyleType::GradientFill) << version;
  }
}

TEST(ThemePartReader, NamesColourSlotsAndFonts) {
  const std::string xml =
      "<a:theme xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main' name='Mine'><a:themeElements>"
      "<a:clrScheme name='C'><a:dk1><a:sysClr val='windowText' lastClr='111111'/></a:dk1>"
      "<a:lt1><a:sysClr val='window'/></a:lt1><a:accent1><a:srgbClr val='123456'/></a:accent1></a:clrScheme>"
      "<a:fontScheme name='F'><a:majorFont/><a:minorFont><a:latin typeface='Arial' panose='020B'/>"
      "<a:ea typeface=''/><a:font script='Jpan' typeface='J'/></a:minorFont></a:fontScheme>"
      "</a:themeElements></a:theme>";
  auto theme = TTheme::CreateDefaultTheme();
  // Puts a name in place that is neither the default nor in the XML. Without it, the check for the
  // default font below would also pass if the reader had left the font alone.
  theme->GetElements()->GetFontScheme()->GetMajorFont()->Latin.Typeface = u"Changed";
  ReadThemePartXml(Bytes(xml), *theme, nullptr);
  EXPECT_EQ(theme->GetName(), u"Mine");
  // Index 1 is dk1, although dk1 is the first slot in the XML. The system colour resolves to its
  // lastClr value, 111111.
  EXPECT_EQ(ResolveThemeColor(theme.get(), 1).ToArgb(), 0xFF111111u);
  EXPECT_EQ(theme->GetElements()->GetColorScheme()->GetColor(0).System(), 28);
  // The accents keep their indexes whatever slots are missing: this scheme goes from lt1 straight
  // to accent1, which is still 4.
  EXPECT_EQ(ResolveThemeColor(theme.get(), 4).ToArgb(), 0xFF123456u);
  const auto& fonts = theme->GetElements()->GetFontScheme();
  // An empty majorFont element gives the default major font.
  EXPECT_EQ(fonts->GetMajorFont()->Latin.Typeface, u"Cambria");
  EXPECT_EQ(fonts->GetMinorFont()->Latin.Typeface, u"Arial");
  EXPECT_EQ(fonts->GetMinorFont()->Latin.Panose, u"020B");
  EXPECT_EQ(fonts->GetMinorFont()->GetFont(u"Jpan"), u"J");
  // Only the font element with a script attribute counts as a script; the empty ea element does
  // not.
  EXPECT_EQ(fonts->GetMinorFont()->GetScripts().size(), 1u);
}

TEST(ThemePartReader, ColourKindsTransformsAndFaultySlots) {
  const std::string xml =
      "<a:theme xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main'><a:themeElements>"
      "<a:clrScheme name='C'>"
      "<a:accent1><a:prstClr val='red'/></a:accent1>"
      "<a:accent2><a:srgbClr val='FF0000'><a:lumMod val='50000'/></a:srgbClr></a:accent2>"
      "<a:accent3><a:schemeClr val='accent1'/></a:accent3>"
      "<a:accent4><a:prstClr val='notAColour'/></a:accent4>"
      "<a:accent5><a:scrgbClr r='0' g='100000' b='0'/></a:accent5>"
      "</a:clrScheme></a:themeElements></a:theme>";
  std::vector<std::u16string> traced;
  // The handler refers to the local vector, so it has to be unset before this function returns.
  // That is done right after the read, before the checks.
  SetErrorTraceHandler([&](void*, const TVadiDazErrorInfo& info) { traced.push_back(info.Message); },
                       nullptr);
  auto theme = TTheme::CreateDefaultTheme();
  // Remembers the two slots that must survive their faulty elements.
  const uint32_t accent3 = ResolveThemeColor(theme.get(), 6).ToArgb();
  const uint32_t accent4 = ResolveThemeColor(theme.get(), 7).ToArgb();
  ReadThemePartXml(Bytes(xml), *theme, nullptr);
  SetErrorTraceHandler(nullptr, nullptr);
  EXPECT_EQ(ResolveThemeColor(theme.get(), 4).ToArgb(), 0xFFFF0000u);
  // Halving the luminance of pure red takes it from 0.5 to 0.25, which is a red of 127.5, rounded
  // to 128 or 0x80.
  EXPECT_EQ(ResolveThemeColor(theme.get(), 5).ToArgb(), 0xFF800000u);
  // A scheme colour inside the scheme and an unknown preset leave their slots as they were.
  EXPECT_EQ(ResolveThemeColor(theme.get(), 6).ToArgb(), accent3);
  EXPECT_EQ(ResolveThemeColor(theme.get(), 7).ToArgb(), accent4);
  // The scrgbClr parts run from 0 to 100000, so a green of 100000 is the full 0xFF.
  EXPECT_EQ(ResolveThemeColor(theme.get(), 8).ToArgb(), 0xFF00FF00u);
  // One trace for accent3 and one for accent4; the three good slots trace nothing.
  EXPECT_EQ(traced.size(), 2u);
}

// An element of another namespace is never the theme element of its local name; the theme's own
// namespace without a prefix, and the strict one, are the theme's.
TEST(ThemePartReader, ElementsOfAnotherNamespaceAreNotRead) {
  const std::string ns = "http://schemas.openxmlformats.org/drawingml/2006/main";
  const std::string q = " xmlns:q='urn:x'";
  const std::string root = "a:theme xmlns:a='" + ns + "'";
  // Builds the document from the text of the root's start tag, without its angle brackets. The end
  // tag takes the name up to the first space: "a:theme xmlns:a='...'" closes as "a:theme".
  const auto themeIn = [](const std::string& open, const std::string& elements) {
    return "<" + open + "><a:themeElements>" + elements + "</a:themeElements></" +
           open.substr(0, open.find(' ')) + ">";
  };
  const auto themeOf = [&](const std::string& elements) { return themeIn(root, elements); };
  const std::string red = "<a:srgbClr val='FF0000'/>";
  // Each false case moves one element to the foreign namespace, at a different depth: the scheme,
  // the slot, the colour and the root. Read tells whether accent1 is expected to turn red.
  const struct {
    std::string Xml;
    bool Read;
  } cases[] = {
      {themeOf("<a:clrScheme name='C'><a:accent1>" + red + "</a:accent1></a:clrScheme>"), true},
      {themeOf("<q:clrScheme" + q + " name='C'><a:accent1>" + red + "</a:accent1></q:clrScheme>"), false},
      {themeOf("<a:clrScheme name='C'><q:accent1" + q + ">" + red + "</q:accent1></a:clrScheme>"), false},
      {themeOf("<a:clrScheme name='C'><a:accent1><q:srgbClr" + q +
               " val='FF0000'/></a:accent1></a:clrScheme>"),
       false},
      {themeIn("q:theme xmlns:q='urn:x' xmlns:a='" + ns + "'",
               "<a:clrScheme name='C'><a:accent1>" + red + "</a:accent1></a:clrScheme>"),
       false},
      {"<theme xmlns='" + ns + "'><themeElements><clrScheme name='C'><accent1><srgbClr val='FF0000'/>" +
           "</accent1></clrScheme></themeElements></theme>",
       true},
      {"<theme xmlns='http://purl.oclc.org/ooxml/drawingml/main'><themeElements><clrScheme name='C'><accent1>"
       "<srgbClr val='FF0000'/></accent1></clrScheme></themeElements></theme>",
       true},
  };
  for (const auto& c : cases) {
    auto theme = TTheme::CreateDefaultTheme();
    const uint32_t before = ResolveThemeColor(theme.get(), 4).ToArgb();
    // Accent1 must not be red to begin with, or a document that was not read at all would pass as
    // read.
    ASSERT_NE(before, 0xFFFF0000u);
    ReadThemePartXml(Bytes(c.Xml), *theme, nullptr);
    // Checks both directions at once: the slot is red exactly when the case says it is read. A
    // foreign root therefore leaves the colour alone and does not throw.
    EXPECT_EQ(ResolveThemeColor(theme.get(), 4).ToArgb() == 0xFFFF0000u, c.Read) << c.Xml;
  }
  // The font and format schemes likewise.
  auto theme = TTheme::CreateDefaultTheme();
  // The two lines differ in width, so the width that arrives tells which of them was read.
  ReadThemePartXml(Bytes(themeOf("<a:fontScheme name='F'><a:minorFont><q:latin" + q +
                                 " typeface='Arial'/></a:minorFont></a:fontScheme><a:fmtScheme name='S'>"
                                 "<a:lnStyleLst><q:ln" +
                                 q + " w='1'/><a:ln w='2'/></a:lnStyleLst></a:fmtScheme>")),
                   *theme, nullptr);
  EXPECT_NE(theme->GetElements()->GetFontScheme()->GetMinorFont()->Latin.Typeface, u"Arial");
  TLineStyleList& lines = theme->GetElements()->GetFormatScheme()->GetLineStyles();
  ASSERT_EQ(lines.Count(), 1);
  EXPECT_EQ(lines.GetItem(0)->GetWidth(), 2);
}

// The words of DrawingML fills and lines, each read from a theme's format scheme: a word the
// vocabulary lacks (also in another case) reads as the default.
TEST(ThemePartReader, FillAndLineWords) {
  const auto themeOf = [](const std::string& fills, const std::string& lines) {
    return "<a:theme xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main'><a:themeElements>"
           "<a:fmtScheme name='S'><a:fillStyleLst>" +
           fills + "</a:fillStyleLst><a:lnStyleLst>" + lines +
           "</a:lnStyleLst></a:fmtScheme></a:themeElements></a:theme>";
  };
  // The catcher swallows any traces and unsets its handler when the lambda returns. The caller
  // must hold the returned theme, since the fill and line pointers taken from it point into it.
  const auto read = [&](const std::string& fills, const std::string& lines) {
    TraceCatcher quiet;
    auto theme = TTheme::CreateDefaultTheme();
    ReadThemePartXml(Bytes(themeOf(fills, lines)), *theme, nullptr);
    return theme;
  };
  // The last four words all give 22, the default: one has the wrong case, one is empty and pct15
  // is not in the vocabulary. "cross" gives 22 in its own right.
  const struct {
    const char* Word;
    int32_t Pattern;
  } patterns[] = {{"pct5", 0},   {"pct90", 11},  {"dkUpDiag", 28}, {"zigZag", 53},
                  {"cross", 22}, {"ZigZag", 22}, {"", 22},         {"pct15", 22}};
  for (const auto& c : patterns) {
    auto theme = read(std::string("<a:pattFill prst='") + c.Word + "'/>", "");
    const auto* fill = dynamic_cast<const TPatternFill*>(
        theme->GetElements()->GetFormatScheme()->GetFillStyles().GetItem(0).get());
    ASSERT_NE(fill, nullptr) << c.Word;
    EXPECT_EQ(fill->GetPattern(), c.Pattern) << c.Word;
  }
  // A single stop is enough for a gradient to be accepted; an empty list is not.
  const std::string stops = "<a:gsLst><a:gs pos='0'><a:srgbClr val='FF0000'/></a:gs></a:gsLst>";
  // Each row tests three independent attributes, so a row may mix known and unknown words. The
  // defaults are no flip, rotation on and the shape path. "False" is an unknown word because of
  // its capital and so gives true, while "false" gives false.
  const struct {
    const char* Flip;
    TDrawingTileFlip Expected;
    const char* Rotate;
    bool Rotates;
    const char* Path;
    TDrawingPathType PathType;
  } gradients[] = {
      {"x", TDrawingTileFlip::X, "1", true, "circle", TDrawingPathType::Circle},
      {"y", TDrawingTileFlip::Y, "0", false, "rect", TDrawingPathType::Rect},
      {"xy", TDrawingTileFlip::XY, "on", true, "shape", TDrawingPathType::Shape},
      {"none", TDrawingTileFlip::None, "off", false, "Circle", TDrawingPathType::Shape},
      {"X", TDrawingTileFlip::None, "false", false, "", TDrawingPathType::Shape},
      {"yx", TDrawingTileFlip::None, "true", true, "square", TDrawingPathType::Shape},
      {"", TDrawingTileFlip::None, "yes", true, "ellipse", TDrawingPathType::Shape},
      {"x", TDrawingTileFlip::X, "False", true, "circle", TDrawingPathType::Circle},
  };
  // An empty word writes the attribute with an empty value, which is not the same as leaving the
  // attribute out.
  for (const auto& c : gradients) {
    auto theme = read(std::string("<a:gradFill flip='") + c.Flip + "' rotWithShape='" + c.Rotate + "'>" +
                          stops + "<a:path path='" + c.Path + "'/></a:gradFill>",
                      "");
    const auto* fill = dynamic_cast<const TGradientFill*>(
        theme->GetElements()->GetFormatScheme()->GetFillStyles().GetItem(0).get());
    ASSERT_NE(fill, nullptr) << c.Flip;
    EXPECT_EQ(fill->GetFlip(), c.Expected) << c.Flip;
    EXPECT_EQ(fill->GetRotateWithShape(), c.Rotates) << c.Rotate;
    const auto* path = dynamic_cast<const TDrawingPathGradient*>(fill->GetGradient());
    ASSERT_NE(path, nullptr) << c.Path;
    EXPECT_EQ(path->Path, c.PathType) << c.Path;
  }
  // Pen alignment has no default word, so an unknown one leaves the optional empty. An unknown
  // arrow type gives 0, the same as "none", and an unknown size gives 1, the same as "med".
  const struct {
    const char* Align;
    std::optional<TPenAlignment> Pen;
    const char* Type;
    int32_t Style;
    const char* Length;
    int32_t Size;
  } lines[] = {
      {"in", TPenAlignment::Inset, "triangle", 1, "sm", 0},
      {"ctr", TPenAlignment::Center, "arrow", 5, "lg", 2},
      {"In", std::nullopt, "oval", 4, "med", 1},
      {"", std::nullopt, "Arrow", 0, "LG", 1},
      {"out", std::nullopt, "none", 0, "", 1},
      {"in", TPenAlignment::Inset, "diamond", 3, "small", 1},
  };
  for (const auto& c : lines) {
    // The size word goes into both len and w, so one expected number serves for length and width.
    auto theme = read("", std::string("<a:ln algn='") + c.Align + "'><a:tailEnd type='" + c.Type + "' len='" +
                              c.Length + "' w='" + c.Length + "'/></a:ln>");
    const TLineStyle& line = *theme->GetElements()->GetFormatScheme()->GetLineStyles().GetItem(0);
    // The cast gives both sides the same optional type, so that an absent alignment can be
    // compared too.
    EXPECT_EQ(static_cast<std::optional<TPenAlignment>>(line.GetPenAlignment()), c.Pen) << c.Align;
    // The arrow object exists even when its type is "none" or unknown; the style alone then says
    // that there is no head.
    ASSERT_TRUE(line.GetTailArrow()) << c.Type;
    EXPECT_EQ(line.GetTailArrow()->Style, c.Style) << c.Type;
    EXPECT_EQ(line.GetTailArrow()->Length, c.Size) << c.Length;
    EXPECT_EQ(line.GetTailArrow()->Width, c.Size) << c.Length;
  }
}

// A fault found deep inside an entry (a gradient stop past 100 %, inside its stop list) costs that
// entry only: the reader goes on past it, at the entry's level, with the entries and lists after it.
TEST(ThemePartReader, FaultDeepInsideAnEntryCostsThatEntryOnly) {
  // The second fill fails at position 150000, which is 150 %, while a nested colour, a further
  // stop and the lin element are still unread. All of that has to be skipped for the next solid
  // fill to be found as a sibling.
  const std::string xml =
      "<a:theme xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main'><a:themeElements>"
      "<a:clrScheme name='C'><a:accent2><a:srgbClr val='445566'/></a:accent2></a:clrScheme>"
      "<a:fmtScheme name='S'><a:fillStyleLst>"
      "<a:solidFill><a:srgbClr val='111111'/></a:solidFill>"
      "<a:gradFill><a:gsLst><a:gs pos='0'><a:srgbClr val='000000'/></a:gs>"
      "<a:gs pos='150000'><a:srgbClr val='FFFFFF'><a:alpha val='1'/></a:srgbClr></a:gs>"
      "<a:gs pos='100000'><a:srgbClr val='FFFFFF'/></a:gs></a:gsLst>"
      "<a:lin ang='0' scaled='0'/></a:gradFill>"
      "<a:solidFill><a:srgbClr val='222222'/></a:solidFill>"
      "</a:fillStyleLst>"
      "<a:lnStyleLst><a:ln w='7'/></a:lnStyleLst>"
      "<a:bgFillStyleLst><a:gradFill><a:gsLst><a:gs pos='200000'/></a:gsLst></a:gradFill>"
      "<a:solidFill><a:srgbClr val='333333'/></a:solidFill></a:bgFillStyleLst>"
      "</a:fmtScheme></a:themeElements></a:theme>";
  TraceCatcher traces;
  auto theme = TTheme::CreateDefaultTheme();
  ReadThemePartXml(Bytes(xml), *theme, nullptr);
  EXPECT_EQ(ResolveThemeColor(theme.get(), 5).ToArgb(), 0xFF445566u);
  IThemeFormatScheme& formats = *theme->GetElements()->GetFormatScheme();
  // Masks off the top byte so that the colour compares as plain RRGGBB. Any fill that is not solid
  // gives 0, which is why none of the expected colours is black.
  const auto rgbOf = [](const IFillStyle& fill) {
    const auto* solid = dynamic_cast<const TSolidFill*>(fill.get());
    return solid ? solid->GetColor().RGB() & 0xFFFFFFu : 0u;
  };
  // The faulty gradient leaves no gap: the fill that stood third is now item 1.
  ASSERT_EQ(formats.GetFillStyles().Count(), 2);
  EXPECT_EQ(rgbOf(formats.GetFillStyles().GetItem(0)), 0x111111u);
  EXPECT_EQ(rgbOf(formats.GetFillStyles().GetItem(1)), 0x222222u);
  ASSERT_EQ(formats.GetLineStyles().Count(), 1);
  // The line list comes after the faulty fill list, so its width shows that the reader got back to
  // the level of the format scheme.
  EXPECT_EQ(formats.GetLineStyles().GetItem(0)->GetWidth(), 7);
  ASSERT_EQ(formats.GetBackgroundFillStyles().Count(), 1);
  EXPECT_EQ(rgbOf(formats.GetBackgroundFillStyles().GetItem(0)), 0x333333u);
  ASSERT_EQ(traces.Messages.size(), 2u);
  // Looks for the longer phrase because "fill style" alone would also match the message about a
  // background fill. The traces come in document order.
  EXPECT_NE(traces.Messages[0].find(u"A theme's fill style is left out"), std::u16string::npos);
  EXPECT_NE(traces.Messages[1].find(u"background fill style"), std::u16string::npos);
}

// A part that is not well-formed inside an entry is no fault of that entry: the part is not read.
TEST(ThemePartReader, MalformedEntryFailsThePart) {
  // The srgbClr element in accent1 is never closed, so the end tag of accent1 does not match. With
  // broken nesting the reader cannot tell where the entry ends, and so cannot skip just that one.
  const std::string xml =
      "<a:theme xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main'><a:themeElements>"
      "<a:clrScheme name='C'><a:accent1><a:srgbClr val='112233'></a:accent1>"
      "<a:accent2><a:srgbClr val='445566'/></a:accent2></a:clrScheme></a:themeElements></a:theme>";
  TraceCatcher traces;
  auto theme = TTheme::CreateDefaultTheme();
  // Callers must be ready for an exception here, unlike with a faulty value, which is traced and
  // passed over. The type of the exception is left open.
  EXPECT_ANY_THROW(ReadThemePartXml(Bytes(xml), *theme, nullptr));
  // The failure is reported by the exception alone and not traced as a lost slot as well.
  EXPECT_TRUE(traces.Messages.empty());
}
