// Shape geometries: guide formulas and built-in guides on a rectangle, the reader of geometry XML, the
// preset dictionary and the conversion of adjust values to escher units.
#include "workbook/drawingml/shape_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/drawingml/shape_geometry_reader.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {
namespace {

// The sides differ in length, so a formula that swaps width and height gives a visibly wrong
// number.
const TDrawingRelativeRect kRect = TDrawingRelativeRect{0, 0, 200, 100};

// Parses the formula against the guides of g, wraps it in a guide and evaluates it under a fresh
// stamp, so no value cached for another rectangle can be returned.
double Value(const std::u16string& formula, TShapeGeom& g, const TDrawingRelativeRect& rect = kRect) {
  IShapeGuide guide = TShapeGuide::Create(u"x", ParseShapeFormula(formula, g));
  return guide->Evaluate(0, rect, TGeomStamp::New());
}

// Each operator is found by its own text; another word (also "val", which is no operator) is none.
TEST(ShapeGeometry, OperatorWords) {
  // Relies on Tan being the last enumerator and on the values running from 0 without gaps.
  for (int32_t i = 0; i <= static_cast<int32_t>(TShapeOperator::Tan); ++i) {
    const auto op = static_cast<TShapeOperator>(i);
    // The start value is itself an operator, so for Tan the comparison would pass even if nothing
    // were found. The asserted return value covers that case.
    TShapeOperator found = TShapeOperator::Tan;
    ASSERT_TRUE(FindShapeOperator(ShapeOperatorText(op), found)) << i;
    EXPECT_EQ(found, op) << i;
  }
  // Matching is exact: another case ("Max"), a part of an operator ("*", "sqr") and the empty text
  // all fail.
  for (const char16_t* word : {u"val", u"Max", u"", u"*", u"/*", u"sqr"}) {
    TShapeOperator found = TShapeOperator::Tan;
    EXPECT_FALSE(FindShapeOperator(word, found)) << rtl::Utf16ToUtf8(word);
  }
}

TEST(ShapeGeometry, BuiltInGuidesOnATwoByOneRectangle) {
  // With width 200 and height 100 the short side ss is 100, so ssd8 is 100 / 8 = 12.5, while wd4
  // is 200 / 4 = 50. Angles count in 60000ths of a degree: 3cd4 is 270 * 60000 = 16200000.
  const struct {
    const char16_t* Name;
    double Value;
  } cases[] = {{u"ss", 100},    {u"ls", 200},        {u"hc", 100}, {u"vc", 50},
               {u"b", 100},     {u"r", 200},         {u"l", 0},    {u"wd4", 50},
               {u"ssd8", 12.5}, {u"3cd4", 16200000}, {u"w1", 200}, {u"hd6", 100.0 / 6}};
  for (const auto& c : cases) {
    IShapeGuide g;
    ASSERT_TRUE(FindBuiltInGuide(c.Name, g)) << rtl::Utf16ToUtf8(c.Name);
    EXPECT_DOUBLE_EQ(g->Evaluate(0, kRect, TGeomStamp::New()), c.Value) << rtl::Utf16ToUtf8(c.Name);
  }
  IShapeGuide none;
  // A plain number is not a built-in guide, so the lookup must refuse it just as it refuses an
  // unknown name.
  EXPECT_FALSE(FindBuiltInGuide(u"100000", none));
  EXPECT_FALSE(FindBuiltInGuide(u"zz", none));
}

TEST(ShapeGeometry, OperatorsAndTheirGuards) {
  TShapeGeom g(u"");
  // The pin operator clamps its middle argument between the outer two. at2 1 1 is 45 degrees, 45 *
  // 60000 = 2700000. mod is the root of the summed squares, sqrt(9 + 16 + 0) = 5. "+- 1 2 4" is 1
  // + 2 - 4 = -1. "?:" takes its third argument here because the first is 0, giving the height,
  // 100. Division by zero, the root of a negative number and an unknown operator all yield 0.
  const struct {
    const char16_t* Formula;
    double Value;
  } cases[] = {{u"pin 0 150000 100000", 100000},
               {u"pin 0 -5 100000", 0},
               {u"at2 1 1", 2700000},
               {u"mod 3 4 0", 5},
               {u"*/ w 1 2", 100},
               {u"+- 1 2 4", -1},
               {u"?: 0 w h", 100},
               {u"max 3 7", 7},
               {u"min 3 7", 3},
               // a zero-size shape: no trap, 0
               {u"*/ w 1 0", 0},
               {u"+/ 1 2 0", 0},
               {u"sqrt -4", 0},
               {u"wd0", 0},
               {u"bogus 1 2", 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Value(c.Formula, g), c.Value) << rtl::Utf16ToUtf8(c.Formula);
  // 5400000 is 90 degrees. The cosine of a rounded pi / 2 is tiny but not exactly zero, hence the
  // tolerance.
  EXPECT_NEAR(Value(u"cos 100 5400000", g), 0, 1e-12);
  // Built-in names with a divisor of zero inside a formula.
  EXPECT_DOUBLE_EQ(Value(u"*/ w 1 wd0", g), 0);
  // In an empty rectangle w and h are both 0, so this is 0 * 1 / 0. The guard must give 0 and not
  // NaN, which would spread into each coordinate built on it.
  EXPECT_DOUBLE_EQ(Value(u"*/ w 1 h", g, TDrawingRelativeRect{}), 0);
}

TEST(ShapeGeometry, GuidesEvaluateOncePerStampAndDeepChainsEndAtTheLimit) {
  // The first "a" is 200 * 50000 / 100000 = 100. The second adds 1 to the "a" defined before it,
  // not to itself, and so gives 101.
  IShapeGeom g = ReadShapeGeometryXml(
      u"<custGeom xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
      u"<avLst><gd name=\"adj\" fmla=\"val 50000\"/></avLst>"
      u"<gdLst><gd name=\"a\" fmla=\"*/ w adj 100000\"/><gd name=\"a\" fmla=\"+- a 1 0\"/></gdLst>"
      u"</custGeom>",
      u"");
  IShapeGuide a;
  ASSERT_TRUE(g->FindGuide(u"a", false, a));
  // A repeated name does not overwrite the earlier entry. Both stay in the list, because the later
  // one still reads the first.
  EXPECT_EQ(g->GetGuides().Count(), 2);
  // A guide keeps its value for as long as it is asked with the same stamp, even if the rectangle
  // changes. Width 400 would give 400 * 50000 / 100000 + 1 = 201, but that appears only with a new
  // stamp, so code that changes the rectangle must take a new one.
  const TGeomStamp stamp = TGeomStamp::New();
  EXPECT_DOUBLE_EQ(a->Evaluate(0, kRect, stamp), 101);  // the later "a", over the first
  EXPECT_DOUBLE_EQ(a->Evaluate(0, TDrawingRelativeRect{0, 0, 400, 100}, stamp), 101);  // cached
  EXPECT_DOUBLE_EQ(a->Evaluate(0, TDrawingRelativeRect{0, 0, 400, 100}, TGeomStamp::New()), 201);

  // A chain deeper than the nesting limit ends there with 0 instead of overflowing the stack.
  std::u16string xml = u"<custGeom><gdLst><gd name=\"g0\" fmla=\"val 0\"/>";
  // Each guide adds 1 to the one before it, so the value of g1100 counts how many levels were
  // really evaluated.
  for (int i = 1; i <= 1100; ++i)
    xml += u"<gd name=\"g" + rtl::Utf8ToUtf16(std::to_string(i)) + u"\" fmla=\"+- g" +
           rtl::Utf8ToUtf16(std::to_string(i - 1)) + u" 1 0\"/>";
  IShapeGeom chain = ReadShapeGeometryXml(xml + u"</gdLst></custGeom>", u"");
  IShapeGuide last;
  ASSERT_TRUE(chain->FindGuide(u"g1100", false, last));
  const double v = last->Evaluate(0, kRect, TGeomStamp::New());
  // Without a limit the result would be exactly 1100. A value between the bounds shows that the
  // chain was cut, without fixing the limit itself in this test.
  EXPECT_GT(v, 500);
  EXPECT_LT(v, 1100);
}

// Names in formulas are resolved while the XML is being read, so the order of the gd elements
// matters and a forward reference fails at once.
TEST(ShapeGeometry, ReaderFaultsRaise) {
  // a guide named before it is defined
  EXPECT_THROW(ReadShapeGeometryXml(u"<custGeom><gdLst><gd name=\"a\" fmla=\"+- q 0 0\"/>"
                                    u"<gd name=\"q\" fmla=\"val 1\"/></gdLst></custGeom>",
                                    u""),
               rtl::Exception);
  // Damaged geometry: text that ends inside the element is the file-format error of a damaged part;
  // a move without its one point the engine's error 0.
  const struct {
    const char* What;
    const char16_t* Xml;
    // Selects the exception class that must arrive: true for the adapter's file-format error,
    // false for the core error.
    bool FileError;
    int32_t Code;
  } cases[] = {
      {"two points in a moveTo",
       u"<custGeom><pathLst><path><moveTo><pt x=\"0\" y=\"0\"/><pt x=\"1\" y=\"1\"/></moveTo></path>"
       u"</pathLst></custGeom>",
       false, 0},
      {"no point in a lnTo", u"<custGeom><pathLst><path><lnTo/></path></pathLst></custGeom>", false, 0},
      {"ends inside a path", u"<custGeom><pathLst><path>", true, 4},
      {"ends inside a point list", u"<custGeom><pathLst><path><moveTo><pt x=\"0\" y=\"0\"/>", true, 4},
      {"ends inside the guides", u"<custGeom><gdLst><gd name=\"a\" fmla=\"val 1\"/>", true, 4},
      {"no element at all", u"", true, 4},
  };
  for (const auto& c : cases) {
    try {
      ReadShapeGeometryXml(c.Xml, u"");
      // Reading without an error is a failure as well. It is added without ending the test, so the
      // remaining rows still run.
      ADD_FAILURE() << c.What;
    } catch (const EVadiDazXlsAdapterException& e) {
      // The same code could arrive in the wrong class, so each handler checks the class against
      // the row before it compares the code.
      EXPECT_TRUE(c.FileError) << c.What;
      EXPECT_EQ(e.ErrorCode(), c.Code) << c.What;
    } catch (const EVadiDazCoreException& e) {
      EXPECT_FALSE(c.FileError) << c.What;
      EXPECT_EQ(e.ErrorCode(), c.Code) << c.What;
    }
  }
}

TEST(ShapeGeometry, PathsReadTheirAttributesAndActions) {
  IShapeGeom g = ReadShapeGeometryXml(
      u"<a:custGeom xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:pathLst>"
      u"<a:path w=\"10\" h=\"20\" fill=\"darken\" stroke=\"0\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
      u"<a:cubicBezTo><a:pt x=\"1\" y=\"1\"/></a:cubicBezTo><a:arcTo wR=\"w\" hR=\"h\" stAng=\"0\" "
      u"swAng=\"cd4\"/>"
      u"<a:close/></a:path><a:path/><a:path></a:path><a:path fill=\"odd\"/>"
      u"</a:pathLst></a:custGeom>",
      u"");
  // The four paths are a full one, a self-closing one, an empty one with an end tag and one with
  // an unknown fill word. All of them are kept, also those without actions.
  ASSERT_EQ(g->GetPaths().size(), 4u);
  const TShapePath& p = g->GetPaths()[0];
  EXPECT_EQ(p.Width, 10);
  EXPECT_EQ(p.Height, 20);
  EXPECT_EQ(p.Fill, TPathFillMode::Darken);
  EXPECT_FALSE(p.Stroke);
  ASSERT_EQ(p.Actions.size(), 4u);
  // One point is enough for the reader here. It does not insist on the three points of a cubic
  // curve, so code that draws the action cannot assume them.
  EXPECT_EQ(p.Actions[1].Points.size(), 1u);
  EXPECT_EQ(p.Actions[2].Kind, TShapeActionKind::ArcTo);
  EXPECT_FALSE(g->GetPaths()[1].Stroke);  // self-closing: zero state
  // An empty path written with an end tag gets the default stroke, so the two spellings of an
  // empty path give different results.
  EXPECT_TRUE(g->GetPaths()[2].Stroke);
  // An unknown fill word falls back to Norm without an error, unlike an unknown stroke word, which
  // raises.
  EXPECT_EQ(g->GetPaths()[3].Fill, TPathFillMode::Norm);
}

// A path's flags read "1", "true", "0" and "false"; any other word (also in another case) is an error.
TEST(ShapeGeometry, PathFlagWords) {
  const struct {
    const char16_t* Word;
    int32_t Stroke;  // -1: the geometry cannot be read
  } cases[] = {{u"1", 1},     {u"true", 1}, {u"0", 0},   {u"false", 0},
               {u"True", -1}, {u"yes", -1}, {u"on", -1}, {u"", -1}};
  for (const auto& c : cases) {
    // The path has an end tag on purpose: a bare self-closing path reads with Stroke false
    // whatever the default is.
    const std::u16string xml =
        u"<custGeom><pathLst><path stroke=\"" + std::u16string(c.Word) + u"\"></path></pathLst></custGeom>";
    // A negative expectation means the read must throw, so there is no geometry to inspect
    // afterwards.
    if (c.Stroke < 0) {
      EXPECT_THROW(ReadShapeGeometryXml(xml, u""), rtl::Exception) << rtl::Utf16ToUtf8(c.Word);
      continue;
    }
    const IShapeGeom g = ReadShapeGeometryXml(xml, u"");
    ASSERT_EQ(g->GetPaths().size(), 1u);
    EXPECT_EQ(g->GetPaths()[0].Stroke, c.Stroke == 1) << rtl::Utf16ToUtf8(c.Word);
  }
}

// The geometry's elements are read in the namespace of the geometry element: one of another namespace
// with a known local name is passed over, and an unprefixed geometry cut out of a part reads in the
// namespace it inherited.
TEST(ShapeGeometry, ElementsOfAnotherNamespaceAreNotRead) {
  const std::u16string a = u" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
  const std::u16string q = u" xmlns:q=\"urn:x\"";
  // Wraps the content in a geometry element that declares both prefixes, so a row differs from the
  // others only in which elements carry the foreign one.
  const auto geometry = [&](const std::u16string& inside) {
    return u"<a:custGeom" + a + q + u">" + inside + u"</a:custGeom>";
  };
  const std::u16string move = u"<a:moveTo><a:pt x=\"1\" y=\"2\"/></a:moveTo>";
  // The first row sets the full counts. The others move elements into the foreign namespace: a
  // skipped list or path takes its whole content with it, even children with the right prefix. A
  // foreign moveTo beside a proper one leaves a single action.
  const struct {
    std::u16string Xml;
    size_t Paths, Actions, Guides, Adjusts;
    bool TextRect;
  } cases[] = {
      {geometry(u"<a:avLst><a:gd name=\"adj\" fmla=\"val 5\"/></a:avLst><a:gdLst><a:gd name=\"g\" "
                u"fmla=\"val 1\"/></a:gdLst><a:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/><a:pathLst><a:path>" +
                move + u"</a:path></a:pathLst>"),
       1, 1, 1, 1, true},
      {geometry(u"<q:pathLst><a:path>" + move + u"</a:path></q:pathLst>"), 0, 0, 0, 0, false},
      {geometry(u"<a:pathLst><q:path>" + move + u"</q:path></a:pathLst>"), 0, 0, 0, 0, false},
      {geometry(u"<a:pathLst><a:path><q:moveTo><a:pt x=\"1\" y=\"2\"/></q:moveTo>" + move +
                u"</a:path></a:pathLst>"),
       1, 1, 0, 0, false},
      // A point of another namespace is no point: the move has none and the geometry fails.
      {geometry(u"<q:avLst><a:gd name=\"adj\" fmla=\"val 5\"/></q:avLst><a:gdLst><q:gd name=\"g\" "
                u"fmla=\"val 1\"/></a:gdLst><q:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/>"),
       0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    IShapeGeom g = ReadShapeGeometryXml(c.Xml, u"");
    ASSERT_EQ(g->GetPaths().size(), c.Paths) << rtl::Utf16ToUtf8(c.Xml);
    // Actions can be looked at only when a path was read. Indexing an empty vector would be
    // undefined behaviour.
    if (c.Paths) {
      EXPECT_EQ(g->GetPaths()[0].Actions.size(), c.Actions) << rtl::Utf16ToUtf8(c.Xml);
    }
    EXPECT_EQ(static_cast<size_t>(g->GetGuides().Count()), c.Guides) << rtl::Utf16ToUtf8(c.Xml);
    EXPECT_EQ(static_cast<size_t>(g->GetAdjustValues().Count()), c.Adjusts) << rtl::Utf16ToUtf8(c.Xml);
    EXPECT_EQ(g->GetTextRect() != nullptr, c.TextRect) << rtl::Utf16ToUtf8(c.Xml);
  }
  EXPECT_THROW(
      ReadShapeGeometryXml(geometry(u"<a:pathLst><a:path><a:moveTo><q:pt x=\"1\" y=\"2\"/></a:moveTo>"
                                    u"</a:path></a:pathLst>"),
                           u""),
      EVadiDazCoreException);
  // Cut out of a part whose default namespace is DrawingML's: the unprefixed geometry element declares
  // none, its prefixed children lie in the same namespace.
  const std::u16string cut =
      u"<custGeom" + a + u"><a:pathLst><a:path>" + move + u"</a:path></a:pathLst></custGeom>";
  const std::u16string main = u"http://schemas.openxmlformats.org/drawingml/2006/main";
  // The third argument is the default namespace that the cut-out text inherited. Omitting it
  // raises nothing: the geometry then has no namespace, its prefixed children do not match, and
  // the paths are simply absent.
  EXPECT_EQ(ReadShapeGeometryXml(cut, u"", main)->GetPaths().size(), 1u);
  EXPECT_EQ(ReadShapeGeometryXml(cut, u"")->GetPaths().size(), 0u);  // a geometry of no namespace
  // A shape-geometry text: the geometry element in the shapeGeom's namespace.
  EXPECT_NO_THROW(ReadShapeGeomText(u"<a:shapeGeom" + a + u"><a:prstGeom prst=\"rect\"/></a:shapeGeom>"));
  // Unlike the optional lists above, the geometry element is required here, so a namespace
  // mismatch in either direction raises instead of being skipped.
  EXPECT_THROW(ReadShapeGeomText(u"<a:shapeGeom" + a + q + u"><q:prstGeom prst=\"rect\"/></a:shapeGeom>"),
               EVadiDazCoreException);
  EXPECT_THROW(ReadShapeGeomText(u"<q:shapeGeom" + q + a + u"><a:prstGeom prst=\"rect\"/></q:shapeGeom>"),
               EVadiDazCoreException);
}

TEST(ShapeGeometry, PresetsHoldTheDefinitions) {
  const TShapePresetMap& presets = TShapePresets::GetPresets();
  EXPECT_EQ(presets.size(), 187u);
  const IShapeGeom& rect = presets.at(u"rect");
  EXPECT_EQ(rect->GetAdjustValues().Count(), 0);
  EXPECT_EQ(rect->GetGuides().Count(), 0);
  EXPECT_TRUE(rect->GetAdjustHandles().empty());
  EXPECT_EQ(rect->GetConnectionSites().size(), 4u);
  ASSERT_NE(rect->GetTextRect(), nullptr);
  // The sides of the text rectangle are guides and not numbers, so they follow the shape's size
  // when evaluated.
  EXPECT_EQ(rect->GetTextRect()->Left->GetName(), u"l");
  EXPECT_EQ(rect->GetTextRect()->Top->GetName(), u"t");
  EXPECT_EQ(rect->GetTextRect()->Right->GetName(), u"r");
  EXPECT_EQ(rect->GetTextRect()->Bottom->GetName(), u"b");
  ASSERT_EQ(rect->GetPaths().size(), 1u);
  const std::vector<TShapeAction>& actions = rect->GetPaths()[0].Actions;
  ASSERT_EQ(actions.size(), 5u);
  // Three lines suffice for four sides, because Close draws the last one back to the start.
  const TShapeActionKind kinds[] = {TShapeActionKind::MoveTo, TShapeActionKind::LineTo,
                                    TShapeActionKind::LineTo, TShapeActionKind::LineTo,
                                    TShapeActionKind::Close};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(actions[i].Kind, kinds[i]) << i;
  TShapeGuideList none;
  // With no values to replace, the clone must equal the preset itself.
  EXPECT_TRUE(rect->CloneWithAdjustValues(none)->Equals(*rect));

  // A copy with its own adjust value; the preset keeps its own.
  const IShapeGeom& arrow = presets.at(u"rightArrow");
  TShapeGuideList own;
  // The arrow has a guide "adj1" but none called "nope". Cloning takes over a value only for a
  // name that the preset already defines, so the second entry must vanish from the copy.
  own.Add(TShapeGuide::Create(u"adj1", std::make_unique<TShapeVal>(25000)));
  own.Add(TShapeGuide::Create(u"nope", std::make_unique<TShapeVal>(1)));
  IShapeGeom copy = arrow->CloneWithAdjustValues(own);
  IShapeGuide adj;
  ASSERT_TRUE(copy->FindGuide(u"adj1", false, adj));
  EXPECT_DOUBLE_EQ(adj->Evaluate(0, kRect, TGeomStamp::New()), 25000);
  // The preset is shared through the map, so cloning must not write to it: it still gives 50000
  // while the copy gives 25000.
  ASSERT_TRUE(arrow->FindGuide(u"adj1", false, adj));
  EXPECT_DOUBLE_EQ(adj->Evaluate(0, kRect, TGeomStamp::New()), 50000);
  EXPECT_FALSE(copy->FindGuide(u"nope", false, adj));
}

TEST(ShapeGeometry, ALaterDuplicatePresetReplacesTheFirst) {
  // The root element must be spelled exactly as it is here. The other spelling, tried at the end
  // of the test, has to raise.
  const std::string xml =
      "<presetShapeDefinitons><s><avLst xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
      "<gd name=\"adj\" fmla=\"val 1\"/></avLst></s><t/>"
      "<s><avLst xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
      "<gd name=\"adj\" fmla=\"val 2\"/></avLst></s></presetShapeDefinitons>";
  TMemoryStream stream(TBytes(xml.begin(), xml.end()));
  std::unique_ptr<TShapePresetMap> presets = TShapePresets::Build(stream);
  // The two "s" elements share one key, and the empty "t" still counts as a preset, which makes
  // two entries.
  ASSERT_EQ(presets->size(), 2u);
  IShapeGuide adj;
  ASSERT_TRUE(presets->at(u"s")->FindGuide(u"adj", false, adj));
  EXPECT_DOUBLE_EQ(adj->Evaluate(0, kRect, TGeomStamp::New()), 2);

  const std::string wrong = "<presetShapeDefinitions/>";
  TMemoryStream other(TBytes(wrong.begin(), wrong.end()));
  EXPECT_THROW(TShapePresets::Build(other), rtl::Exception);
}

// The basic scale is 21600 escher units for 100000: 50000 gives 10800, and 16667 gives 3600.07,
// stored as 3600. In these rows property 327 is capped at 21600, while 328 lets 150000 through as
// 32400. There is no lower cap, so -10000 becomes -2160. Shape type 96 does not follow the scale:
// 4653 would give about 1005, but 17520 is expected.
TEST(ShapeGeometry, AdjustValuesBetweenDrawingMLAndEscher) {
  const struct {
    int32_t Property, ShapeType;
    double Value;
    int64_t Escher, Default;
  } cases[] = {{327, 1, 50000, 10800, 10800},     {327, 1, 150000, 21600, 10800},
               {328, 1021, 150000, 32400, 10800}, {328, 13, 150000, 32400, 10800},
               {327, 1021, 150000, 21600, 10800}, {327, 2, 16667, 3600, 3424},
               {327, 96, 4653, 17520, 17400},     {327, 1, -10000, -2160, 10800}};
  for (const auto& c : cases) {
    int64_t def = 0;
    // The last argument returns the default of that property and shape type. It is filled
    // independently of the value being converted.
    EXPECT_EQ(DrawingMLAdjustToEscher(c.Property, c.ShapeType, c.Value, def), c.Escher) << c.Value;
    EXPECT_EQ(def, c.Default) << c.ShapeType;
  }
  // The way back uses the same scale: 16200 * 100000 / 21600 = 75000.
  EXPECT_EQ(EscherAdjustToDrawingML(16200), 75000);
  const struct {
    const char16_t* Name;
    bool Ok;
    int32_t Id;
  } names[] = {{u"adj", true, 327}, {u"ADJ1", true, 327}, {u"adj1", true, 327}, {u"adj10", true, 336},
               {u"adj0", false, 0}, {u"adj11", false, 0}, {u"adjx", false, 0}};
  for (const auto& n : names) {
    // Starts at -1 so that a failed lookup is seen to write 0. For names that succeed, the id is
    // 326 plus the number, with "adj" counting as "adj1" and case ignored: "adj10" gives 336.
    int32_t id = -1;
    EXPECT_EQ(AdjustNameToPropertyId(n.Name, id), n.Ok) << rtl::Utf16ToUtf8(n.Name);
    EXPECT_EQ(id, n.Id);
  }
  // The two lookups are not inverses. This name gives type 1021, while type 13 below gives the
  // same name, so a round trip can change the type.
  EXPECT_EQ(PresetNameToShapeType(u"rightArrow"), 1021);
  EXPECT_EQ(PresetNameToShapeType(u"rect"), 1);
  EXPECT_EQ(PresetNameToShapeType(u"lineInv"), 1000);
  // Lookups that find nothing return 0 or an empty name instead of raising, so callers have to
  // test for these.
  EXPECT_EQ(PresetNameToShapeType(u"nothing"), 0);
  EXPECT_EQ(ShapeTypeToPresetName(13), u"rightArrow");
  EXPECT_EQ(ShapeTypeToPresetName(202), u"");
}

}  // namespace
}  // namespace workbook
