// The drawing-part reader: small drawing parts, each saying one thing DrawingML keeps for a shape, read
// into the object's properties (fill, line, effects, text body, picture crop, geometry, style
// references), and the faults that cost one object only.
#include "workbook/xlsx/xlsx_drawing_loader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/drawingml/drawing_effects.h"
#include "workbook/drawingml/drawing_gradient_fill.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/streams.h"
#include "workbook/styles/drawing_fills.h"
#include "workbook/styles/theme_record.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_web_extension.h"

namespace workbook {
namespace {

// Traces go into `traced`: a bad attribute as "element attribute value", anything else as its message.
void TraceInto(std::vector<std::string>& traced) {
  // The handler stays installed after this function returns and writes into the caller's vector,
  // so `traced` must outlive it. Both callers clear the handler with SetErrorTraceHandler(nullptr,
  // nullptr) right after their reads, before an ASSERT can leave the function and destroy the
  // vector.
  SetErrorTraceHandler(
      [](void* context, const TVadiDazErrorInfo& info) {
        auto& out = *static_cast<std::vector<std::string>*>(context);
        // The cast gives null for an error of another kind, which then goes in as its message. A
        // bad width on a line becomes "ln w th": element, attribute and value joined by single
        // spaces.
        const auto* bad = dynamic_cast<const TXlsxInvalidAttributeError*>(&info);
        out.push_back(bad ? rtl::Utf16ToUtf8(bad->Element + u" " + bad->Attribute + u" " + bad->Value)
                          : rtl::Utf16ToUtf8(info.Message));
      },
      &traced);
}

// The objects of a drawing part of the anchors, read tolerantly (no error actions) or strictly.
std::vector<std::unique_ptr<TXlsxDrawingObject>> ReadPart(const std::string& anchors,
                                                          uint8_t errorActions = 0) {
  // The root declares the prefixes xdr, a, a14 and r, so the fragments passed in can use them
  // freely. A fragment that needs another prefix, such as q or c, must declare it itself or the
  // XML is not well formed.
  const std::string xml =
      "<xdr:wsDr xmlns:xdr='http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing' "
      "xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main' "
      "xmlns:a14='http://schemas.microsoft.com/office/drawing/2010/main' "
      "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>" +
      anchors + "</xdr:wsDr>";
  // The stream is given a pointer into `xml`, so the string is a named local declared before the
  // stream, reader and loader: it is destroyed after them.
  TReadOnlyMemoryStream stream(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
  std::unique_ptr<TOpenXmlReader> reader = CreateXmlPartReader(stream, false);
  reader->SetErrorActions(errorActions);
  TXlsxDrawingLoader loader(*reader, nullptr);
  std::vector<std::unique_ptr<TXlsxDrawingObject>> out;
  // The loader hands over each finished object through the callback with its ownership, and `out`
  // keeps them in the order of delivery. Tests with two shapes rely on this when they take
  // objects[0] for the first anchor.
  loader.ReadDrawingPartContent(nullptr, false,
                                [&](std::unique_ptr<TXlsxDrawingObject> o) { out.push_back(std::move(o)); });
  return out;
}

// Puts one object into an anchor of fixed place and size. The tests that check RawAnchor.Cx expect
// the 100 written here, so changing the extent breaks them.
std::string Anchor(const std::string& object) {
  return "<xdr:absoluteAnchor><xdr:pos x='0' y='0'/><xdr:ext cx='100' cy='100'/>" + object +
         "<xdr:clientData/></xdr:absoluteAnchor>";
}

// A shape with the spPr content (after a rectangle's geometry), the attributes of sp and what follows
// spPr.
std::string Shape(const std::string& spPr, const std::string& after = "",
                  const std::string& attributes = "") {
  // The text goes into spPr as given, and `attributes` must begin with a space because it is
  // joined directly to the element name. The id is fixed at 2, which the shape id test expects of
  // the plain shape that follows its broken one.
  return Anchor("<xdr:sp" + attributes +
                "><xdr:nvSpPr><xdr:cNvPr id='2' name='S'/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>" + spPr +
                "</xdr:spPr>" + after + "</xdr:sp>");
}

// `bodyPr` is a whole element, not just its attributes, and it comes first because the schema
// wants bodyPr, lstStyle and then the paragraphs. `paragraphs` may be empty, which gives a body
// without any paragraph element.
std::string Body(const std::string& bodyPr, const std::string& paragraphs) {
  return "<xdr:txBody>" + bodyPr + "<a:lstStyle/>" + paragraphs + "</xdr:txBody>";
}

// The colour is resolved with a null theme, so the tests use this for colours that carry their own
// RGB value. Scheme colours are checked through Theme() instead.
TUIColor Rgb(const TDrawingColor& c) { return c.ToUIColor(nullptr); }

// Null means either that the object has no fill or that its fill is of another kind, so a test can
// use it both to demand a kind and to rule one out. The pointer is borrowed from the object and
// must not be used after it is gone.
template <class T>
const T* FillOf(const TXlsxDrawingObject& o) {
  return o.Properties->Fill ? dynamic_cast<const T*>(o.Properties->Fill->GetFillStyle().get()) : nullptr;
}

// Each level may be missing: the effect style, its properties and the list itself. All three cases
// come back as null, so callers check one pointer before they look at a glow or a shadow.
const TEffectList* EffectsOf(const TXlsxDrawingObject& o) {
  const IEffectStyle& e = o.Properties->Effects;
  return e && e->GetEffectProperties() ? e->GetEffectProperties()->GetEffectList() : nullptr;
}

// Takes paragraph 0 and run 0 without checking the counts, so it fits just the cases whose XML
// holds at least one paragraph with one run.
const TDrawingTextRun& FirstRun(const TXlsxDrawingObject& o) {
  return o.Properties->TextBody.Text.GetParagraph(0).GetRun(0);
}

// One row of the table below: the anchors to read and what must then hold for the single object
// they give. `What` appears in the failure message when the number of objects is wrong.
struct TDrawingLoaderCase {
  const char* What;
  std::string Xml;
  // The function returns void because the ASSERT macros of GoogleTest end the function they stand
  // in with a plain return. A failed ASSERT in a check therefore leaves that lambda only.
  std::function<void(const TXlsxDrawingObject&)> Check;
};

class XlsxDrawingLoaderCase : public ::testing::TestWithParam<TDrawingLoaderCase> {};

// The part is read tolerantly, so a fault in the XML of a case would show up as a missing object.
// The size is asserted first because the check takes objects[0].
TEST_P(XlsxDrawingLoaderCase, ReachesTheObjectsProperties) {
  const TDrawingLoaderCase& c = GetParam();
  const auto objects = ReadPart(c.Xml);
  ASSERT_EQ(objects.size(), 1u) << c.What;
  c.Check(*objects[0]);
}

// A row added here becomes a test of its own. The XML uses single quotes so that the C++ strings
// need no escapes, and each row must give exactly one object.
const TDrawingLoaderCase kCases[] = {
    {"crop",
     Anchor("<xdr:pic><xdr:nvPicPr><xdr:cNvPr id='2' "
            "name='P'/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip/>"
            "<a:srcRect l='25000' t='10000' r='5000' "
            "b='20%'/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>"
            "<xdr:spPr/></xdr:pic>"),
     [](const TXlsxDrawingObject& o) {
       ASSERT_TRUE(o.BlipFill());
       const std::optional<TDrawingRelativeRect>& r = o.BlipFill()->GetSourceRect();
       ASSERT_TRUE(r.has_value());
       // A plain number counts thousandths of a percent, so 25000 / 100000 = 0.25. The bottom edge
       // is written '20%' in the XML and must come out on the same scale, as 0.20.
       EXPECT_DOUBLE_EQ(r->Left, 0.25);
       EXPECT_DOUBLE_EQ(r->Top, 0.10);
       EXPECT_DOUBLE_EQ(r->Right, 0.05);
       EXPECT_DOUBLE_EQ(r->Bottom, 0.20);
       ASSERT_NE(dynamic_cast<const TBlipFillStretch*>(o.BlipFill()->GetFillMode()), nullptr);
     }},
    {"three-stop gradient",
     Shape("<a:gradFill flip='y' rotWithShape='0'><a:gsLst><a:gs pos='0'><a:srgbClr val='0000FF'/></a:gs>"
           "<a:gs pos='40000'><a:srgbClr val='00FF00'/></a:gs><a:gs pos='100000'><a:srgbClr "
           "val='FF0000'/></a:gs>"
           "</a:gsLst><a:lin ang='2700000' scaled='1'/><a:tileRect r='-50000'/></a:gradFill>"),
     [](const TXlsxDrawingObject& o) {
       const auto* g = FillOf<TGradientFill>(o);
       ASSERT_NE(g, nullptr);
       EXPECT_TRUE(o.Properties->Fill->GetFilled());
       ASSERT_EQ(g->GetStops().size(), 3u);
       // Stop positions use the same scale as the crop: 40000 / 100000 = 0.4.
       EXPECT_DOUBLE_EQ(g->GetStops()[1].Position(), 0.4);
       EXPECT_EQ(Rgb(g->GetStops()[1].Color()).G(), 255);
       const auto* lin = dynamic_cast<const TDrawingLinearGradient*>(g->GetGradient());
       ASSERT_NE(lin, nullptr);
       // Angles are written in 60000ths of a degree and kept in degrees: 2700000 / 60000 = 45.
       EXPECT_DOUBLE_EQ(lin->Angle, 45);
       EXPECT_TRUE(lin->Scaled);
       EXPECT_EQ(g->GetFlip(), TDrawingTileFlip::Y);
       EXPECT_FALSE(g->GetRotateWithShape());
       ASSERT_TRUE(g->GetTileRect().HasValue());
       // Only `r` is written in the tile rectangle. The negative value is kept with its sign,
       // -50000 / 100000 = -0.5, and not clamped to zero.
       EXPECT_DOUBLE_EQ(g->GetTileRect().Value().Right, -0.5);
     }},
    {"path gradient",
     Shape("<a:gradFill><a:gsLst><a:gs pos='0'><a:srgbClr val='000000'/></a:gs></a:gsLst>"
           "<a:path path='circle'><a:fillToRect l='50000' t='50000' r='50000' "
           "b='50000'/></a:path></a:gradFill>"),
     [](const TXlsxDrawingObject& o) {
       const auto* g = FillOf<TGradientFill>(o);
       ASSERT_NE(g, nullptr);
       const auto* path = dynamic_cast<const TDrawingPathGradient*>(g->GetGradient());
       // What stands beside the stop list decides the class of the gradient: a:path gives a
       // TDrawingPathGradient here, while a:lin gave a TDrawingLinearGradient in the case above. A
       // single stop is enough for the fill to be read.
       ASSERT_NE(path, nullptr);
       EXPECT_EQ(path->Path, TDrawingPathType::Circle);
       ASSERT_TRUE(path->FillToRect.HasValue());
       EXPECT_DOUBLE_EQ(path->FillToRect.Value().Left, 0.5);
     }},
    {"pattern",
     Shape("<a:pattFill prst='dkUpDiag'><a:fgClr><a:srgbClr val='C00000'/></a:fgClr></a:pattFill>"),
     [](const TXlsxDrawingObject& o) {
       const auto* p = FillOf<TPatternFill>(o);
       ASSERT_NE(p, nullptr);
       EXPECT_EQ(p->GetPattern(), 28);
       EXPECT_EQ(Rgb(p->GetForeground()).R(), 0xC0);
       EXPECT_EQ(Rgb(p->GetBackground()).B(), 0xFF);  // white unless said
     }},
    {"empty pattern", Shape("<a:pattFill/>"),
     [](const TXlsxDrawingObject& o) {
       // An element without attributes or colours still makes a pattern fill with defaults:
       // pattern 22, a foreground whose red is 0 and a background whose red is 255.
       const auto* p = FillOf<TPatternFill>(o);
       ASSERT_NE(p, nullptr);
       EXPECT_EQ(p->GetPattern(), 22);
       EXPECT_EQ(Rgb(p->GetForeground()).R(), 0);
       EXPECT_EQ(Rgb(p->GetBackground()).R(), 255);
     }},
    {"an empty solidFill keeps the fill before it", Shape("<a:noFill/><a:solidFill/>"),
     [](const TXlsxDrawingObject& o) {
       // An a:solidFill without a colour gives no fill, so it must not replace the a:noFill read
       // before it. The object does have a fill then, one of the kind TNoFill, and GetFilled() is
       // false.
       ASSERT_NE(FillOf<TNoFill>(o), nullptr);
       EXPECT_FALSE(o.Properties->Fill->GetFilled());
     }},
    {"glow and inner shadow",
     Shape("<a:effectLst><a:glow rad='63500'><a:srgbClr val='FFC000'><a:alpha "
           "val='40000'/></a:srgbClr></a:glow>"
           "<a:innerShdw blurRad='63500' dist='50800' dir='13500000'><a:prstClr val='black'/></a:innerShdw>"
           "</a:effectLst><a:scene3d><a:camera prst='orthographicFront'/></a:scene3d>"),
     [](const TXlsxDrawingObject& o) {
       const TEffectList* e = EffectsOf(o);
       ASSERT_NE(e, nullptr);
       ASSERT_TRUE(e->Glow);
       // Lengths such as the glow radius and the shadow distance stay in the EMU of the file; only
       // fractions and angles are converted. The alpha 40000 becomes 0.4, and the direction
       // 13500000 / 60000 becomes 225 degrees.
       EXPECT_EQ(e->Glow->Radius, 63500);
       EXPECT_EQ(Rgb(e->Glow->Color).G(), 0xC0);
       ASSERT_EQ(e->Glow->Color.Transforms().size(), 1u);
       EXPECT_DOUBLE_EQ(e->Glow->Color.Transforms()[0].Value, 0.4);
       ASSERT_TRUE(e->InnerShadow);
       EXPECT_EQ(e->InnerShadow->Distance, 50800);
       EXPECT_DOUBLE_EQ(e->InnerShadow->Direction, 225);
       EXPECT_FALSE(e->OuterShadow);
       // The scene is kept as text and not as typed properties, so the test looks for the camera's
       // name inside it. Effects and scene end up in the same effect style.
       EXPECT_NE(o.Properties->Effects->GetScene3D().find(u"orthographicFront"), std::u16string::npos);
     }},
    {"effect graph", Shape("<a:effectDag><a:cont/></a:effectDag>"),
     [](const TXlsxDrawingObject& o) {
       // An effect graph is not taken apart into glow and shadows: its XML is kept as text in the
       // effect container, and the test looks for the child's name in it.
       const IEffectStyle& e = o.Properties->Effects;
       ASSERT_TRUE(e && e->GetEffectProperties());
       ASSERT_NE(e->GetEffectProperties()->GetEffectContainer(), nullptr);
       EXPECT_NE(e->GetEffectProperties()->GetEffectContainer()->Xml.find(u"cont"), std::u16string::npos);
     }},
    {"line",
     Shape(
         "<a:ln w='19050' algn='in' cap='sq' cmpd='dbl'><a:solidFill><a:srgbClr val='00FF00'/></a:solidFill>"
         "<a:custDash><a:ds d='100' sp='50'/></a:custDash><a:miter lim='800000'/>"
         "<a:headEnd type='stealth' w='lg' len='sm'/></a:ln>"),
     [](const TXlsxDrawingObject& o) {
       const IShapeLine& line = o.Properties->Line;
       ASSERT_TRUE(line && line->GetHasLine() && line->GetLineStyle());
       const TLineStyle& s = *line->GetLineStyle();
       // The width stays in EMU as written, while the miter limit below is a fraction of 100000:
       // 800000 / 100000 = 8.0.
       EXPECT_EQ(s.GetWidth(), 19050);
       EXPECT_EQ(s.GetPenAlignment(), TPenAlignment::Inset);
       EXPECT_EQ(s.GetLineCap(), TLineCap::Square);
       EXPECT_EQ(s.GetCompoundLineType(), TCompoundLineType::Double);
       EXPECT_EQ(s.GetLineJoin(), TLineJoin::Miter);
       EXPECT_DOUBLE_EQ(s.GetMiterLimit().value_or(0), 8.0);
       ASSERT_TRUE(s.GetHeadArrow());
       // The three arrow numbers come from words: the type 'stealth' reads as 2, the width 'lg' as
       // 2 and the length 'sm' as 0. Width and length differ in the XML so that a swap of the two
       // would fail.
       EXPECT_EQ(s.GetHeadArrow()->Style, 2);
       EXPECT_EQ(s.GetHeadArrow()->Width, 2);
       EXPECT_EQ(s.GetHeadArrow()->Length, 0);
       // The custom dash is kept as an XML string among the extra elements. The count of one also
       // shows that the fill, the join and the head arrow, which have properties of their own, are
       // not stored there a second time.
       ASSERT_EQ(s.GetExtraElements().size(), 1u);
       EXPECT_NE(s.GetExtraElements()[0].find(u"custDash"), std::u16string::npos);
     }},
    {"bold red 20 pt run, centred paragraph, vertical body",
     Shape("", Body("<a:bodyPr vert='vert' anchor='ctr' lIns='0'/>",
                    "<a:p><a:pPr algn='ctr' marL='10'/><a:r><a:rPr lang='en-US' sz='2000' b='1' u='dbl'>"
                    "<a:solidFill><a:srgbClr val='FF0000'/></a:solidFill><a:latin typeface='Arial'/></a:rPr>"
                    "<a:t>Big red</a:t></a:r><a:br/><a:fld id='{1}' type='slidenum'><a:t>3</a:t></a:fld>"
                    "</a:p>")),
     [](const TXlsxDrawingObject& o) {
       const TDrawingTextParagraph& p = o.Properties->TextBody.Text.GetParagraph(0);
       // The a:r, the a:br and the a:fld each count as a run, in the order of the XML. The line
       // break is therefore run 1 and the slide number field run 2.
       ASSERT_EQ(p.GetRunCount(), 3);
       const TDrawingTextAttributes& a = FirstRun(o).Properties.Attributes;
       EXPECT_EQ(FirstRun(o).Text, u"Big red");
       // The size stays in hundredths of a point, so the 20 pt run reads as 2000.
       EXPECT_EQ(a.Size, 2000);
       EXPECT_EQ(a.Bold, true);
       EXPECT_EQ(a.Underline.Value(), TDrawingUnderlineStyle::Double);
       const auto* fill = dynamic_cast<const TSolidFill*>(FirstRun(o).Properties.Fill.get());
       ASSERT_NE(fill, nullptr);
       EXPECT_EQ(Rgb(fill->GetColor()).R(), 255);
       EXPECT_EQ(FirstRun(o).Properties.Latin.Value().Typeface, u"Arial");
       EXPECT_TRUE(p.GetRun(1).IsLineBreak());
       EXPECT_TRUE(p.GetRun(2).IsField());
       EXPECT_EQ(p.GetProperties().Alignment.Value(), TDrawingAlignment::Center);
       EXPECT_EQ(p.GetProperties().MarginLeft, 10);
       const TBodyPr& body = o.Properties->TextBody.BodyPr;
       EXPECT_EQ(body.Vertical, TTextVerticalType::Vert);
       // An inset written as 0 must stay 0 and not fall back to the default. The top inset is not
       // written and takes its default of 45720 EMU, which is 0.05 inch.
       EXPECT_EQ(body.LeftInset.Value().Emu, 0);
       EXPECT_EQ(body.TopInset.Value().Emu, 45720);
       // Rotated clockwise: the centred anchor and the centred paragraph swap places.
       const TObjectTextProperties& t = *o.Properties->TextProperties;
       EXPECT_EQ(t.TextRotation, TTextRotation::Rotated90Cw);
       EXPECT_EQ(t.HAlignment, 2);
       EXPECT_EQ(t.VAlignment, 1);
     }},
    {"vert, anchor ctr and a paragraph without alignment",
     Shape("", Body("<a:bodyPr vert='vert' anchor='ctr'/>", "<a:p><a:r><a:t>x</a:t></a:r></a:p>")),
     [](const TXlsxDrawingObject& o) {
       // Compared with the case above, just the paragraph's alignment is missing. HAlignment stays
       // 2 because it comes from the centred anchor, while VAlignment drops from 1 to 0 because it
       // comes from the paragraph.
       const TObjectTextProperties& t = *o.Properties->TextProperties;
       EXPECT_EQ(t.TextRotation, TTextRotation::Rotated90Cw);
       EXPECT_EQ(t.HAlignment, 2);
       EXPECT_EQ(t.VAlignment, 0);
     }},
    {"auto-fit and overflow",
     Shape("",
           Body("<a:bodyPr vertOverflow='ellipsis' horzOverflow='clip' wrap='none'><a:spAutoFit/></a:bodyPr>",
                "<a:p/>")),
     [](const TXlsxDrawingObject& o) {
       const TBodyPr& b = o.Properties->TextBody.BodyPr;
       EXPECT_TRUE(b.ShapeAutoFit);
       EXPECT_FALSE(b.Wrap);
       EXPECT_EQ(b.VertOverflow, TTextVertOverflow::Ellipsis);
       EXPECT_EQ(b.HorzOverflow, TTextHorzOverflow::Clip);
       // An empty a:p is still a paragraph, so GetParagraph(0) is valid here although it holds no
       // runs.
       EXPECT_EQ(o.Properties->TextBody.Text.GetParagraph(0).GetRunCount(), 0);
     }},
    {"an auto-fit of another namespace is no shape fit",
     Shape("", Body("<a:bodyPr><q:spAutoFit xmlns:q='urn:x'/></a:bodyPr>", "")),
     [](const TXlsxDrawingObject& o) { EXPECT_FALSE(o.Properties->TextBody.BodyPr.ShapeAutoFit); }},
    {"normAutofit is no shape fit", Shape("", Body("<a:bodyPr><a:normAutofit/></a:bodyPr>", "")),
     [](const TXlsxDrawingObject& o) { EXPECT_FALSE(o.Properties->TextBody.BodyPr.ShapeAutoFit); }},
    {"hyperlink with tooltip",
     Anchor("<xdr:sp><xdr:nvSpPr><xdr:cNvPr id='3' name='L'><a:hlinkClick r:id='' tooltip='Go there' "
            "tgtFrame='_blank' highlightClick='1'/><a:hlinkHover r:id='' action='ppaction://noaction'/>"
            "</xdr:cNvPr><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr/></xdr:sp>"),
     [](const TXlsxDrawingObject& o) {
       const TDrawingHyperlink& h = o.Properties->HyperlinkClick;
       EXPECT_EQ(h.Tooltip, u"Go there");
       EXPECT_EQ(h.TargetFrame, u"_blank");
       EXPECT_TRUE(h.HighlightClick);
       // The XML does not mention the history attribute, so this checks that its default is true,
       // unlike an unset flag that would read as false.
       EXPECT_TRUE(h.History);
       EXPECT_EQ(o.Properties->HyperlinkHover.Action, u"ppaction://noaction");
     }},
    {"text link", Shape("", "", " textlink='$A$1'"),
     [](const TXlsxDrawingObject& o) { EXPECT_EQ(o.Properties->LinkedRangeText, u"$A$1"); }},
    {"custom geometry",
     Shape("<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l='0' t='0' r='r' b='b'/><a:pathLst>"
           "<a:path w='100' h='100'><a:moveTo><a:pt x='50' y='0'/></a:moveTo><a:lnTo><a:pt x='100' y='100'/>"
           "</a:lnTo><a:close/></a:path></a:pathLst></a:custGeom>"),
     [](const TXlsxDrawingObject& o) {
       const IShapeGeom& g = o.Shape().ShapeGeom;
       ASSERT_TRUE(g);
       // Custom geometry has no preset name and reports shape type 0. Its one a:path arrives in
       // the list of paths.
       EXPECT_TRUE(g->GetName().empty());
       EXPECT_EQ(g->GetPaths().size(), 1u);
       EXPECT_EQ(XlsxDrawingObjectShapeType(o), 0);
     }},
    {"preset geometry with an adjust value",
     Shape(
         "<a:prstGeom prst='roundRect'><a:avLst><a:gd name='adj' fmla='val 50000'/></a:avLst></a:prstGeom>"),
     [](const TXlsxDrawingObject& o) {
       ASSERT_TRUE(o.Shape().ShapeGeom);
       EXPECT_EQ(o.Shape().ShapeGeom->GetName(), u"roundRect");
       EXPECT_EQ(o.Shape().ShapeType, 2);
       // The adjust value is rescaled from 100000 to 21600 units: 50000 * 21600 / 100000 = 10800.
       // The -1 is the fallback for an option that is not set, so it cannot be mistaken for a
       // value read.
       EXPECT_EQ(o.Options().GetNumber(327, -1), 10800);
     }},
    {"transform, bwMode and shadowObscured",
     Shape(
         "<a:xfrm rot='5400000' flipH='1'><a:off x='10' y='20'/><a:ext cx='30' cy='40'/></a:xfrm>"
         "<a:extLst><a:ext uri='{53640926-AAD7-44D8-BBD7-CCE9431645EC}'><a14:shadowObscured val='1'/></a:ext>"
         "</a:extLst>",
         "", ""),
     [](const TXlsxDrawingObject& o) {
       EXPECT_TRUE(o.Shape().FlipH);
       // The file's 5400000 / 60000 is 90 degrees, and for this shape, which is also flipped
       // horizontally, the option holds -90.
       EXPECT_DOUBLE_EQ(o.Options().GetFixed(4, 0), -90);
       EXPECT_EQ(o.Properties->Offset.Y, 20);
       EXPECT_EQ(o.Properties->Extent.Height, 40);
       // The flag comes from the extension list, where the a14 element sits inside an a:ext with
       // its own uri, and it ends up as a boolean option of the shape.
       EXPECT_TRUE(o.Options().GetBool(575, false));
     }},
    {"hidden fill over no fill",
     Shape("<a:noFill/><a:extLst><a:ext uri='{909E8E84-426E-40DD-AFC4-6F175D3DCCD1}'><a14:hiddenFill>"
           "<a:solidFill><a:srgbClr val='123456'/></a:solidFill></a14:hiddenFill></a:ext></a:extLst>"),
     [](const TXlsxDrawingObject& o) {
       // The hidden fill is stored as the object's fill style, so FillOf finds the solid fill, yet
       // GetFilled() stays false because the visible fill is none. Code that looks at the fill
       // style alone would take this shape for a filled one.
       EXPECT_TRUE(o.Properties->HasHiddenFill);
       EXPECT_TRUE(o.Properties->HiddenFillOverNoFill);
       ASSERT_NE(FillOf<TSolidFill>(o), nullptr);
       EXPECT_FALSE(o.Properties->Fill->GetFilled());
     }},
    {"hidden line under a line that shows is dropped",
     Shape("<a:ln><a:solidFill><a:srgbClr val='000000'/></a:solidFill></a:ln><a:extLst>"
           "<a:ext uri='{91240B29-F687-4F45-9708-019B960494DF}'><a14:hiddenLine w='9'><a:solidFill>"
           "<a:srgbClr val='FF0000'/></a:solidFill></a14:hiddenLine></a:ext></a:extLst>"),
     [](const TXlsxDrawingObject& o) {
       // A hidden line matters only where no line shows. Here the visible black line wins, and the
       // hidden one leaves no flag behind.
       EXPECT_FALSE(o.Properties->HasHiddenLine);
       EXPECT_TRUE(o.Properties->Line->GetHasLine());
     }},
    {"hueMod is a fraction",
     Shape("<a:solidFill><a:srgbClr val='FF0000'><a:hueMod val='50000'/><a:hueOff val='5400000'/></a:srgbClr>"
           "</a:solidFill>"),
     [](const TXlsxDrawingObject& o) {
       const auto* s = FillOf<TSolidFill>(o);
       ASSERT_NE(s, nullptr);
       ASSERT_EQ(s->GetColor().Transforms().size(), 2u);
       // The two hue transforms use different scales. hueMod is a fraction, 50000 / 100000 = 0.5,
       // and hueOff is an angle, 5400000 / 60000 = 90 degrees.
       EXPECT_DOUBLE_EQ(s->GetColor().Transforms()[0].Value, 0.5);
       EXPECT_DOUBLE_EQ(s->GetColor().Transforms()[1].Value, 90);
     }},
    {"scheme colour", Shape("<a:solidFill><a:schemeClr val='dk1'/></a:solidFill>"),
     [](const TXlsxDrawingObject& o) {
       const auto* s = FillOf<TSolidFill>(o);
       ASSERT_NE(s, nullptr);
       // Theme colours are numbered with light before dark: dk1 is 1 here, and lt1 reads as 0 in
       // the style reference test, where accent1 is 4.
       EXPECT_EQ(s->GetColor().Theme(), 1);
     }},
};

// GoogleTest names these tests by their position in the table, so a row inserted in the middle
// renumbers those after it. The `What` text is what identifies a case for a reader.
INSTANTIATE_TEST_SUITE_P(Elements, XlsxDrawingLoaderCase, ::testing::ValuesIn(kCases));

// The '%' marks the place of the line index and must be the first one in the text, since Style()
// replaces the first it finds. The other references are the same in each use, so the test can
// check them for each row.
const char* const kStyle =
    "<xdr:style><a:lnRef idx='%'><a:schemeClr val='accent1'/></a:lnRef><a:fillRef idx='1'>"
    "<a:schemeClr val='accent1'/></a:fillRef><a:effectRef idx='2'><a:schemeClr val='accent1'/></a:effectRef>"
    "<a:fontRef idx='minor'><a:schemeClr val='lt1'/></a:fontRef></xdr:style>";

// Style(3) gives lnRef idx='3'. The replacement needs the '%' to be there: without it find()
// returns npos and replace() throws std::out_of_range.
std::string Style(int idx) {
  std::string s = kStyle;
  s.replace(s.find('%'), 1, std::to_string(idx));
  return s;
}

TEST(XlsxDrawingLoader, ALineGivenByItsStyleReferenceTakesTheThemesLineStyle) {
  // The theme is needed only to resolve widths at the end of each case. The shape itself is read
  // without it and keeps just the index and the colour of its style reference.
  TRecordPtr<TThemeRecord> theme(CloneBuiltinThemeRecord(124226));
  ASSERT_TRUE(theme);
  // A width of 0 means that the width is not checked in that row. `enabled` is what GetHasLine()
  // must say, and it is true even for the shape's own line with a:noFill, because a line of its
  // own is still there.
  struct Case {
    int idx;
    const char* ownLine;
    bool enabled;
    int32_t width;
  } cases[] = {
      {3, "", true, 38100},                      // the theme's third line
      {1002, "", true, 25400},                   // above 1000: the second
      {2, "<a:ln w='12700'/>", true, 12700},     // the shape's own width stays
      {1000, "", false, 0},                      // no style
      {0, "", false, 0},                         // no style
      {2, "<a:ln><a:noFill/></a:ln>", true, 0},  // the shape's own no-fill line
  };
  for (const Case& c : cases) {
    const auto objects = ReadPart(Shape(c.ownLine, Style(c.idx)));
    ASSERT_EQ(objects.size(), 1u) << c.idx;
    // The line is checked on the properties made by this conversion and not on the object as read,
    // so the rows cover the two steps together.
    IObjectProperties p = XlsxDrawingObjectToProperties(*objects[0]);
    ASSERT_TRUE(p->Line) << c.idx;
    EXPECT_EQ(p->Line->GetHasLine(), c.enabled) << c.idx << c.ownLine;
    ASSERT_TRUE(p->Line->GetColor().has_value());
    // The reference's accent1 is there in each row, also where the index gives no line style and
    // the line is disabled.
    EXPECT_EQ(p->Line->GetColor()->Theme(), 4);
    if (c.width) {
      EXPECT_EQ(p->Line->GetWidth(theme->Theme.get(), 0), c.width) << c.idx;
    }
    // The style's other references.
    ASSERT_TRUE(p->EffectStyleRef);
    // Effect and fill indexes are kept on different bases. effectRef idx='2' stays 2, while
    // fillRef idx='1' becomes 0 in the check at the end of this loop.
    EXPECT_EQ(p->EffectStyleRef->GetIndex(), 2);
    ASSERT_TRUE(p->FontReference);
    EXPECT_EQ(p->FontReference->GetFontIndex(), TFontScheme::Minor);
    EXPECT_EQ(p->FontReference->GetColor().Theme(), 0);
    ASSERT_TRUE(p->Fill);
    EXPECT_TRUE(p->Fill->GetFilled());
    EXPECT_EQ(p->Fill->GetIndex(), 0);
  }
}

TEST(XlsxDrawingLoader, AFillReferenceKeepsTheShapesOwnFillAndAnEmptyIndexFillsNothing) {
  const auto own = ReadPart(
      Shape("<a:solidFill><a:srgbClr val='102030'/></a:solidFill>",
            "<xdr:style><a:lnRef idx='0'/><a:fillRef idx='3'><a:schemeClr val='accent2'/></a:fillRef>"
            "<a:effectRef idx='0'/><a:fontRef idx='major'/></xdr:style>"));
  ASSERT_EQ(own.size(), 1u);
  const IShapeFill& fill = own[0]->Properties->Fill;
  ASSERT_TRUE(fill && fill->GetFilled());
  // The index is zero-based, so fillRef idx='3' reads as 2. It is kept even though the shape has a
  // fill of its own.
  EXPECT_EQ(fill->GetIndex(), 2);
  // The shape's own fill needs no theme, so a null one is enough to resolve it. The blue of 0x30
  // comes from the own colour 102030 and shows that accent2 of the reference did not replace it.
  const IFillStyle resolved = fill->GetFill(nullptr);
  ASSERT_TRUE(dynamic_cast<const TSolidFill*>(resolved.get()));
  EXPECT_EQ(Rgb(static_cast<const TSolidFill&>(*resolved).GetColor()).B(), 0x30);
  // lnRef 0 on a shape without a line: a disabled line.
  ASSERT_TRUE(own[0]->Properties->Line);
  EXPECT_FALSE(own[0]->Properties->Line->GetHasLine());

  const auto none = ReadPart(Shape("", "<xdr:style><a:fillRef idx='0'/></xdr:style>"));
  ASSERT_EQ(none.size(), 1u);
  // Index 0 gives a fill object that is not filled, which differs from a shape without any fill
  // reference. The test therefore checks the object first and then the flag.
  ASSERT_TRUE(none[0]->Properties->Fill);
  EXPECT_FALSE(none[0]->Properties->Fill->GetFilled());
}

// Collects the messages of one scope. The handler captures `this`, so an instance must stay where
// it was made and must not be copied or moved while it is installed.
struct TTrace {
  TTrace() {
    SetErrorTraceHandler([this](void*, const TVadiDazErrorInfo& info) { Messages.push_back(info.Message); },
                         nullptr);
  }
  // The destructor clears the handler and does not restore an earlier one. Two instances must
  // therefore not be nested: the end of the inner one would also silence the outer one.
  ~TTrace() { SetErrorTraceHandler(nullptr, nullptr); }
  std::vector<std::u16string> Messages;
};

// One broken object costs that object: the reader stands past it and reads the next one.
TEST(XlsxDrawingLoader, AFaultInsideAnObjectCostsThatObjectOnly) {
  const char* broken[] = {
      "<a:gradFill><a:gsLst/></a:gradFill>",  // an empty stop list
  };
  for (size_t i = 0; i < std::size(broken); ++i) {
    TTrace trace;
    // The broken shape comes first and a good one follows, so a count of one shows that the reader
    // went past the fault and still reached the next anchor.
    const auto objects = ReadPart(Shape(broken[i]) + Shape("<a:noFill/>"));
    ASSERT_EQ(objects.size(), 1u) << broken[i];
    EXPECT_FALSE(trace.Messages.empty());
  }
  // An angle that is no number costs not even its object: it reads as no rotation, with a trace entry.
  TTrace trace;
  // This trace is made after the loop, when the loop's own instances are gone. Two objects and
  // exactly one message show that the bad angle was reported once and the shape was kept.
  const auto objects = ReadPart(Shape("<a:xfrm rot='ninety'/>") + Shape("<a:noFill/>"));
  EXPECT_EQ(objects.size(), 2u);
  EXPECT_EQ(trace.Messages.size(), 1u);
}

// An element of another namespace is never the drawing element of its local name: each case reads
// what it says in the drawing's own namespaces and nothing when one element lies in another.
TEST(XlsxDrawingLoader, ElementsOfAnotherNamespaceAreNotRead) {
  // Begins with a space so that it can be added directly after an element name. The root of the
  // part does not know the prefix q, so each foreign element carries the declaration itself.
  const std::string q = " xmlns:q='urn:x'";
  // These functions return a bool instead of expecting something, so one function serves both the
  // row where the element must be read and the row where it must not.
  const auto hasFill = [](const TXlsxDrawingObject& o) { return FillOf<TSolidFill>(o) != nullptr; };
  const auto hasLine = [](const TXlsxDrawingObject& o) {
    return o.Properties->Line && o.Properties->Line->GetLineStyle() &&
           o.Properties->Line->GetLineStyle()->GetWidth() == 12700;
  };
  const auto ellipse = [](const TXlsxDrawingObject& o) {
    return o.Properties->ShapeProperties->ShapeType == 3;
  };
  const auto offset = [](const TXlsxDrawingObject& o) { return o.Properties->Offset.X == 5; };
  const auto text = [](const TXlsxDrawingObject& o) {
    const TDrawingRichString& t = o.Properties->TextBody.Text;
    return t.ParagraphCount() == 1 && t.GetParagraph(0).GetRunCount() == 1;
  };
  const auto hiddenFill = [](const TXlsxDrawingObject& o) { return o.Properties->HasHiddenFill; };
  const auto extent = [](const TXlsxDrawingObject& o) { return o.RawAnchor.Cx == 100; };
  const auto shape = [](const TXlsxDrawingObject& o) { return o.Kind == TXlsxDrawingObjectKind::Shape; };
  const auto effects = [](const TXlsxDrawingObject& o) { return EffectsOf(o) && EffectsOf(o)->Glow; };
  // The XML says idx='3', which is stored zero-based as 2.
  const auto fillRef = [](const TXlsxDrawingObject& o) {
    return o.Properties->Fill && o.Properties->Fill->GetIndex() == 2;
  };
  // Left open on purpose: each row that uses it adds the hidden fill and then closes a:ext and
  // a:extLst itself.
  const std::string hidden = "<a:extLst><a:ext uri='{909E8E84-426E-40DD-AFC4-6F175D3DCCD1}'>";
  // `graphic` may carry attributes, so the closing tag takes only the part before the first space:
  // "q:graphic xmlns:q='urn:x'" closes as "q:graphic". For "a:graphic" there is no space, find()
  // gives npos and substr() returns the whole name.
  const auto frame = [](const std::string& graphic, const std::string& chart) {
    return Anchor(
        "<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id='2' name='C'/><xdr:cNvGraphicFramePr/>"
        "</xdr:nvGraphicFramePr><xdr:xfrm/><" +
        graphic + "><a:graphicData uri='http://schemas.openxmlformats.org/drawingml/2006/chart'>" + chart +
        "</a:graphicData></" + graphic.substr(0, graphic.find(' ')) + "></xdr:graphicFrame>");
  };
  const std::string chart =
      "<c:chart xmlns:c='http://schemas.openxmlformats.org/drawingml/2006/chart' r:id='rId1'/>";
  const auto isChart = [](const TXlsxDrawingObject& o) { return o.ExtensionKind() == 1; };
  // Most rows come in pairs that differ in one element's namespace. The row that expects true
  // shows that the XML is otherwise right, so the false of its partner comes from the namespace
  // alone.
  const struct {
    std::string Xml;
    std::function<bool(const TXlsxDrawingObject&)> Read;
    bool Expected;
  } cases[] = {
      {Shape("<a:solidFill><a:srgbClr val='FF0000'/></a:solidFill>"), hasFill, true},
      {Shape("<q:solidFill" + q + "><a:srgbClr val='FF0000'/></q:solidFill>"), hasFill, false},
      {Shape("<a:solidFill><q:srgbClr" + q + " val='FF0000'/></a:solidFill>"), hasFill, false},
      {Shape("<a:ln w='12700'/>"), hasLine, true},
      {Shape("<q:ln" + q + " w='12700'/>"), hasLine, false},
      {Shape("<a:prstGeom prst='ellipse'/>"), ellipse, true},
      {Shape("<q:prstGeom" + q + " prst='ellipse'/>"), ellipse, false},
      {Shape("<a:xfrm><a:off x='5' y='5'/></a:xfrm>"), offset, true},
      {Shape("<a:xfrm><q:off" + q + " x='5' y='5'/></a:xfrm>"), offset, false},
      {Shape("<a:effectLst><a:glow rad='1'/></a:effectLst>"), effects, true},
      {Shape("<a:effectLst><q:glow" + q + " rad='1'/></a:effectLst>"), effects, false},
      {Shape("", Body("<a:bodyPr/>", "<a:p><a:r><a:t>x</a:t></a:r></a:p>")), text, true},
      {Shape("", Body("<a:bodyPr/>", "<a:p><q:r" + q + "><a:t>x</a:t></q:r></a:p>")), text, false},
      {Shape("", "<xdr:style><a:fillRef idx='3'/></xdr:style>"), fillRef, true},
      {Shape("", "<xdr:style><q:fillRef" + q + " idx='3'/></xdr:style>"), fillRef, false},
      {Shape("<a:noFill/>" + hidden +
             "<a14:hiddenFill><a:solidFill><a:srgbClr val='FF0000'/></a:solidFill>"
             "</a14:hiddenFill></a:ext></a:extLst>"),
       hiddenFill, true},
      {Shape("<a:noFill/>" + hidden + "<q:hiddenFill" + q +
             "><a:solidFill><a:srgbClr val='FF0000'/></a:solidFill></q:hiddenFill></a:ext></a:extLst>"),
       hiddenFill, false},
      {frame("a:graphic", chart), isChart, true},
      {frame("q:graphic" + q, chart), isChart, false},
      {frame("a:graphic", "<q:chart" + q + " r:id='rId1'/>"), isChart, false},
      {Shape(""), extent, true},
      {"<xdr:absoluteAnchor><xdr:pos x='0' y='0'/><q:ext" + q +
           " cx='100' cy='100'/><xdr:sp/><xdr:clientData/></xdr:absoluteAnchor>",
       extent, false},
      {"<xdr:absoluteAnchor><xdr:pos x='0' y='0'/><xdr:ext cx='100' cy='100'/><q:sp" + q +
           "/><xdr:clientData/></xdr:absoluteAnchor>",
       shape, false},
  };
  for (const auto& c : cases) {
    const auto objects = ReadPart(c.Xml);
    // A foreign element costs only what it would have said: the anchor still gives one object.
    // That holds even when the shape element itself is foreign, where the object is there but its
    // kind is not Shape.
    ASSERT_EQ(objects.size(), 1u) << c.Xml;
    EXPECT_EQ(c.Read(*objects[0]), c.Expected) << c.Xml;
  }
  // A part whose anchors lie in another namespace gives no objects.
  EXPECT_TRUE(ReadPart("<q:absoluteAnchor" + q + "><q:sp/></q:absoluteAnchor>").empty());
}

// A part in the default namespace, as most writers make it: each anchor is read from its own copy of
// the text, which keeps the namespace it inherited.
TEST(XlsxDrawingLoader, APartWithoutPrefixesReadsItsObjects) {
  const std::string xml =
      "<wsDr xmlns='http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing'>"
      "<absoluteAnchor><pos x='0' y='0'/><ext cx='100' cy='100'/><sp><nvSpPr><cNvPr id='7' name='S'/>"
      "<cNvSpPr/></nvSpPr><spPr><a:solidFill xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main'>"
      "<a:srgbClr val='FF0000'/></a:solidFill></spPr><txBody><a:bodyPr "
      "xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main'><a:spAutoFit/></a:bodyPr></txBody></"
      "sp>"
      "<clientData/></absoluteAnchor></wsDr>";
  // ReadPart() is not used here because its root declares the prefixes, and this part must have
  // the drawing namespace as its default. The steps are otherwise the same, with null and false
  // passed to the loader.
  TReadOnlyMemoryStream stream(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
  std::unique_ptr<TOpenXmlReader> reader = CreateXmlPartReader(stream, false);
  TXlsxDrawingLoader loader(*reader, nullptr);
  std::vector<std::unique_ptr<TXlsxDrawingObject>> objects;
  loader.ReadDrawingPartContent(
      nullptr, false, [&](std::unique_ptr<TXlsxDrawingObject> o) { objects.push_back(std::move(o)); });
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]->Kind, TXlsxDrawingObjectKind::Shape);
  // The id, the extent and the fill lie at different depths of the part. Together they show that
  // the unprefixed elements are recognised and that the a: declarations made further down work as
  // well.
  EXPECT_EQ(objects[0]->ShapeId(), 7);
  EXPECT_EQ(objects[0]->RawAnchor.Cx, 100);
  EXPECT_NE(FillOf<TSolidFill>(*objects[0]), nullptr);
}

// An id the object cannot keep (negative, no number, missing) is read as none (-1), the number that is
// no number traced; the object is kept, for the sheet to give it an id of its own.
TEST(XlsxDrawingLoader, AShapeIdThatCannotBeKeptReadsAsNone) {
  // `Id` is the whole attribute with its leading space, or empty to leave the attribute out.
  // Negative numbers parse, so they are dropped without a trace; only 'four' leaves one.
  const struct {
    const char* Id;
    size_t Traced;
  } cases[] = {{" id='-1'", 0}, {" id='-7'", 0}, {" id='four'", 1}, {"", 0}, {" id='3'", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Id);
    TTrace trace;
    const auto objects = ReadPart(Anchor(std::string("<xdr:sp><xdr:nvSpPr><xdr:cNvPr") + c.Id +
                                         " name='S'/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr/></xdr:sp>") +
                                  Shape(""));
    ASSERT_EQ(objects.size(), 2u);
    // In " id='3'" the digit stands at index 5. The test for an empty string must come first,
    // because the row without an id has no character there.
    EXPECT_EQ(objects[0]->ShapeId(), *c.Id && c.Id[5] == '3' ? 3 : -1);
    EXPECT_EQ(objects[1]->ShapeId(), 2);
    EXPECT_EQ(trace.Messages.size(), c.Traced);
  }
}

// A value of a drawing object that does not parse reads as its default, traced; the object is kept,
// and so is a group with such a member.
TEST(XlsxDrawingLoader, AValueNotOfItsKindCostsNotItsObject) {
  // The last row has its fault on an element without content, the others on attributes at several
  // depths. Values in a second accepted form must stay silent: '50%' for a saturation and '3pt'
  // for a distance cause no entry in `traced`.
  const struct {
    const char* SpPr;
    const char* Traced;  // element, attribute and value
  } cases[] = {
      {"<a:solidFill><a:srgbClr val='729fcf'><a:alpha val='x'/></a:srgbClr></a:solidFill>", "alpha val x"},
      {"<a:solidFill><a:schemeClr val='accent1'><a:lumMod val='1,5'/></a:schemeClr></a:solidFill>",
       "lumMod val 1,5"},
      {"<a:solidFill><a:hslClr hue='red' sat='50%' lum='50%'/></a:solidFill>", "hslClr hue red"},
      {"<a:ln w='th'><a:solidFill><a:srgbClr val='3465a4'/></a:solidFill></a:ln>", "ln w th"},
      {"<a:effectLst><a:outerShdw blurRad='soft' dist='3pt' dir='5400000'/></a:effectLst>",
       "outerShdw blurRad soft"},
      {"<a:gradFill rotWithShape='maybe'><a:gsLst><a:gs pos='0'><a:srgbClr val='000000'/></a:gs></a:gsLst>"
       "</a:gradFill>",
       "gradFill rotWithShape maybe"},
      {"<a:blipFill dpi='lots'/>", "blipFill dpi lots"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.SpPr);
    std::vector<std::string> traced;
    TraceInto(traced);
    // The same properties are read twice, once in a shape of its own and once in a member of a
    // group, and both reads write into the same vector. That is why the expected list names the
    // fault two times.
    const auto alone = ReadPart(Shape(c.SpPr) + Shape("<a:noFill/>"));
    const auto grouped = ReadPart(
        Anchor("<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id='3' "
               "name='G'/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr><xdr:grpSpPr/>"
               "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id='4' name='M'/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>" +
               std::string(c.SpPr) + "</xdr:spPr></xdr:sp></xdr:grpSp>"));
    // The handler must go before the ASSERT below, which can leave the function while `traced` is
    // being destroyed.
    SetErrorTraceHandler(nullptr, nullptr);
    EXPECT_EQ(alone.size(), 2u);
    ASSERT_EQ(grouped.size(), 1u);
    EXPECT_EQ(grouped[0]->Children.size(), 1u);
    EXPECT_EQ(traced, (std::vector<std::string>{c.Traced, c.Traced}));
  }
}

// A guide whose formula cannot be read costs a tolerant read that guide only: an adjust value of a
// preset takes the preset's own value, any other guide 0, traced; the geometry keeps its other guides
// and its paths. A strict read leaves the geometry out, as it always did.
TEST(XlsxDrawingLoader, AGuideThatCannotBeReadTakesItsDefault) {
  // The second point takes its x from the guide g1, so the path depends on the guide that cannot
  // be read. It must still be there once g1 has fallen back to 0.
  const std::string path =
      "<a:pathLst><a:path w='100' h='100'><a:moveTo><a:pt x='0' y='0'/></a:moveTo><a:lnTo><a:pt x='g1' "
      "y='100'/></a:lnTo><a:close/></a:path></a:pathLst>";
  struct TCase {
    std::string Geometry;
    const char* Guides;  // the geometry's adjust values, then its guides, as name=value
    int64_t Adjust;      // the escher adjust value (327) the shape takes; -1 none
    const char* Traced;  // the guide's formula traced; empty none
  };
  // In the wedgeRectCallout row only adj2 is bad: it takes the preset's 62500, while adj1 keeps
  // -20833. The name adj9 is none of roundRect's own, so there is no preset value to take: it
  // reads as 0 and sets no adjust option.
  const TCase cases[] = {
      {"<a:prstGeom prst='roundRect'><a:avLst><a:gd name='adj' fmla='val x'/></a:avLst></a:prstGeom>",
       "adj=16667 |", 3600, "val x"},
      {"<a:prstGeom prst='roundRect'><a:avLst><a:gd name='adj' fmla='val'/></a:avLst></a:prstGeom>",
       "adj=16667 |", 3600, "val"},
      {"<a:prstGeom prst='roundRect'><a:avLst><a:gd name='adj' fmla='*/ w 2'/></a:avLst></a:prstGeom>",
       "adj=16667 |", 3600, "*/ w 2"},
      {"<a:prstGeom prst='roundRect'><a:avLst><a:gd name='adj' fmla='val 50000'/></a:avLst></a:prstGeom>",
       "adj=50000 |", 10800, ""},
      {"<a:prstGeom prst='wedgeRectCallout'><a:avLst><a:gd name='adj1' fmla='val -20833'/>"
       "<a:gd name='adj2' fmla='val 1e5'/></a:avLst></a:prstGeom>",
       "adj1=-20833 adj2=62500 |", -4500, "val 1e5"},
      {"<a:prstGeom prst='roundRect'><a:avLst><a:gd name='adj9' fmla='val q'/></a:avLst></a:prstGeom>",
       "adj9=0 |", -1, "val q"},
      {"<a:custGeom><a:avLst/><a:gdLst><a:gd name='g0' fmla='val 40'/><a:gd name='g1' fmla='+- g0 nowhere "
       "0'/>"
       "</a:gdLst>" +
           path + "</a:custGeom>",
       "| g0=40 g1=0", -1, "+- g0 nowhere 0"},
  };
  // Writes a geometry as text, adjust values before the bar and guides after it, for example
  // "adj=16667 |" or "| g0=40 g1=0". A guide that is not a plain value prints as "formula", so a
  // number also shows that the unreadable formula was replaced by a constant.
  const auto guides = [](const TShapeGeom& g) {
    std::string text;
    const auto add = [&](const TShapeGuideList& list) {
      for (int32_t i = 0; i < list.Count(); ++i) {
        const auto* v = dynamic_cast<const TShapeVal*>(&list.GetItem(i)->GetFormula());
        text += rtl::Utf16ToUtf8(list.GetItem(i)->GetName()) + "=" +
                (v ? std::to_string(static_cast<int64_t>(v->Value())) : "formula") + " ";
      }
    };
    add(g.GetAdjustValues());
    text += "|";
    if (g.GetGuides().Count() > 0) text += " ";
    add(g.GetGuides());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Geometry);
    // Each geometry is read in both modes. For the row without a fault the strict read goes
    // through the same checks as the tolerant one; for the others it turns off into the branch
    // below.
    for (const bool tolerant : {true, false}) {
      SCOPED_TRACE(tolerant ? "tolerant" : "strict");
      std::vector<std::string> traced;
      TraceInto(traced);
      const auto objects =
          ReadPart(Shape(c.Geometry) + Shape("<a:noFill/>"), tolerant ? 0 : TOpenXmlReader::AllErrorActions);
      SetErrorTraceHandler(nullptr, nullptr);
      // Two objects are expected in both modes: a strict read gives up the geometry but not the
      // shape.
      ASSERT_EQ(objects.size(), 2u);
      const IShapeGeom& g = objects[0]->Shape().ShapeGeom;
      if (!tolerant && *c.Traced) {
        ASSERT_EQ(traced.size(), 1u);
        // rfind() with position 0 can match only at the start, so this asks whether the message
        // begins with the text. The rest of the message is left open.
        EXPECT_EQ(traced[0].rfind("A shape's geometry is left out: ", 0), 0u) << traced[0];
        // A strict read may leave no geometry at all or one without adjust values, and both are
        // accepted. The `continue` then skips the checks that describe the tolerant result.
        if (g) {
          EXPECT_EQ(g->GetAdjustValues().Count(), 0);
        }
        continue;
      }
      ASSERT_TRUE(g);
      EXPECT_EQ(guides(*g), c.Guides);
      if (c.Geometry.find("custGeom") != std::string::npos) {
        EXPECT_EQ(g->GetPaths().size(), 1u);
      }
      // The option is the adjust value on a scale of 21600, rounded: 16667 * 0.216 = 3600.07 gives
      // 3600, and -20833 * 0.216 = -4499.93 gives -4500. A row with -1 has no such option.
      EXPECT_EQ(objects[0]->Options().GetNumber(327, -1), c.Adjust);
      EXPECT_EQ(traced, *c.Traced ? std::vector<std::string>{std::string("gd fmla ") + c.Traced}
                                  : std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// The words of a shape's black-and-white mode and of its text body, each with the value it stands for;
// a word the vocabulary lacks (also in another case) reads as the default, -1 where that is no value.
TEST(XlsxDrawingLoader, ShapeAndTextBodyWords) {
  // The strings are attributes pasted into the XML, and the numbers are the results in the order
  // of the fields. An attribute left out reads like an unknown word: the third row has no strike
  // and gets -1. The word 'none' is a value of its own, so u='none' gives 0 and not -1.
  const struct {
    std::string BwMode, Body, Paragraph, Run;
    int32_t BlackWhite, Anchor, VertOverflow, HorzOverflow, Vertical, Align, FontAlign, Underline, Strike,
        Caps;
  } cases[] = {
      {"clr", "anchor='b' vertOverflow='clip' horzOverflow='clip' vert='vert270'", "algn='r' fontAlgn='t'",
       "u='sng' strike='dblStrike' cap='small'", 0, 2, 1, 1, 2, 2, 1, 2, 2, 1},
      {"hidden", "anchor='dist' vertOverflow='ellipsis' vert='wordArtVertRtl'",
       "algn='thaiDist' fontAlgn='b'", "u='wavyDbl' strike='noStrike' cap='all'", 10, 4, 2, 0, 6, 6, 4, 17, 0,
       2},
      {"blackWhite", "anchor='just' vert='eaVert'", "algn='l' fontAlgn='auto'", "u='none' cap='none'", 7, 3,
       0, 0, 4, 0, 0, 0, -1, 0},
      {"gray", "anchor='ctr' vert='mongolianVert'", "algn='justLow' fontAlgn='ctr'",
       "u='dotDotDashHeavy' strike='sngStrike'", 2, 1, 0, 0, 5, 4, 2, 14, 1, -1},
      {"Hidden", "anchor='middle' vertOverflow='Clip' horzOverflow='ellipsis' vert='Vert'", "algn='center'",
       "u='double' strike='strike' cap='caps'", 0, 0, 0, 0, 0, -1, 3, -1, -1, -1},
      {"", "anchor='' vert=''", "algn='' fontAlgn=''", "u='' strike='' cap=''", 0, 0, 0, 0, 0, -1, 3, -1, -1,
       -1},
  };
  for (const auto& c : cases) {
    // The shape is written out here because bwMode is an attribute of spPr itself, which Shape()
    // cannot set.
    const auto objects = ReadPart(Anchor(
        "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id='2' name='S'/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr bwMode='" +
        c.BwMode + "'/>" +
        Body("<a:bodyPr " + c.Body + "/>",
             "<a:p><a:pPr " + c.Paragraph + "/><a:r><a:rPr " + c.Run + "/><a:t>x</a:t></a:r></a:p>") +
        "</xdr:sp>"));
    ASSERT_EQ(objects.size(), 1u) << c.Body;
    const TXlsxDrawingObject& o = *objects[0];
    // The fallback is 0, so a shape without the option passes as 0 too, the same number that 'clr'
    // gives.
    EXPECT_EQ(o.Options().GetNumber(772, 0), c.BlackWhite) << c.BwMode;
    const TBodyPr& body = o.Properties->TextBody.BodyPr;
    // The enums are compared by number, so a change in the order of their members fails this test
    // even if the words are still read correctly.
    EXPECT_EQ(static_cast<int32_t>(body.Anchor), c.Anchor) << c.Body;
    EXPECT_EQ(static_cast<int32_t>(body.VertOverflow), c.VertOverflow) << c.Body;
    EXPECT_EQ(static_cast<int32_t>(body.HorzOverflow), c.HorzOverflow) << c.Body;
    EXPECT_EQ(static_cast<int32_t>(body.Vertical), c.Vertical) << c.Body;
    const TDrawingParagraphProperties& p = o.Properties->TextBody.Text.GetParagraph(0).GetProperties();
    // Alignment, underline, strike and capitalization can be unset, and -1 stands for that here.
    // FontAlignment below has no unset state: an unknown or empty word gives its default, 3.
    EXPECT_EQ(p.Alignment.HasValue() ? static_cast<int32_t>(p.Alignment.Value()) : -1, c.Align)
        << c.Paragraph;
    EXPECT_EQ(static_cast<int32_t>(p.FontAlignment), c.FontAlign) << c.Paragraph;
    const TDrawingTextAttributes& a = FirstRun(o).Properties.Attributes;
    EXPECT_EQ(a.Underline.HasValue() ? static_cast<int32_t>(a.Underline.Value()) : -1, c.Underline) << c.Run;
    EXPECT_EQ(a.Strike.HasValue() ? static_cast<int32_t>(a.Strike.Value()) : -1, c.Strike) << c.Run;
    EXPECT_EQ(a.Capitalization.HasValue() ? static_cast<int32_t>(a.Capitalization.Value()) : -1, c.Caps)
        << c.Run;
  }
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// A copy of an object holding a web extension holds a part tree of its own: freeing the first leaves
// the copy's intact; the extension's own shallow copy shares the tree.
TEST(XlsxWebExtension, ObjectCopiesOwnTheirPartTree) {
  // The tree has a root and one child, because a copy that took only the root would pass a check
  // on the root alone. The extension then takes over the whole tree.
  auto tree = std::make_unique<TPartsAndRelationships>();
  tree->ContentType = u"application/vnd.ms-office.webextension+xml";
  auto child = std::make_unique<TPartsAndRelationships>();
  child->ContentType = u"image/png";
  tree->AddChild(std::move(child));
  auto extension = std::make_shared<TXlsxWebExtension>(std::move(tree));
  EXPECT_EQ(extension->Kind, TExtensionType::WebExtension);
  // Parts is compared as a pointer: the clone of the extension by itself refers to the same tree
  // and not to an equal one.
  EXPECT_EQ(static_cast<TXlsxWebExtension&>(*extension->Clone()).Parts, extension->Parts);

  IObjectProperties original = TObjectProperties::NewAsInterface();
  original->Extension = extension;
  EXPECT_TRUE(original->HasWebExtension());
  IObjectProperties copy = original->CloneObject();
  const auto* copied = dynamic_cast<const TXlsxWebExtension*>(copy->Extension.get());
  ASSERT_NE(copied, nullptr);
  // Must run before the two resets below, since it reads through `extension`. CloneObject() has to
  // give a different tree, unlike Clone() above.
  EXPECT_NE(copied->Parts, extension->Parts);
  // `original` and `extension` both hold the first extension, so both must let go before its tree
  // is freed. Only then do the checks on the copy show that it does not lean on the first tree.
  original.reset();
  extension.reset();
  ASSERT_EQ(copied->GetParts()->ChildCount(), 1u);
  EXPECT_EQ(copied->GetParts()->Child(0).ContentType, u"image/png");
}

}  // namespace
}  // namespace workbook
