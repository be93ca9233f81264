/*
 * Turns DrawingML geometry XML into the geometry model by walking the XML forward once, tag by
 * tag. ReadShape hands each known child list to its own method, and each of these leaves the
 * reader on the tag after what it consumed, so the loops carry no step of their own. Guide names
 * in formulas, points and handles are looked up in the geometry built so far, so document order
 * matters. The presets are parsed by the same reader and kept in one shared map, which also
 * supplies fallback adjust values. The last functions translate preset names and adjust values to
 * and from escher numbers.
 */
#include "workbook/drawingml/shape_geometry_reader.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <new>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/foundations/xml/xml_reader.h"

namespace workbook {

namespace {

namespace GeometryTag = TXlsxTag;

// Build passes this as the home namespace outright; the two text entry points take the home from
// their first element instead.
constexpr std::u16string_view kDrawingMain = u"http://schemas.openxmlformats.org/drawingml/2006/main";

// A blank here is any character up to and including the space, so tabs and line breaks go too.
// Text of blanks alone ends with a equal to b and gives an empty string.
std::u16string Trim(const std::u16string& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] <= u' ') ++a;
  while (b > a && s[b - 1] <= u' ') --b;
  return s.substr(a, b - a);
}

// Splits at runs of blanks without producing empty parts between them: "a  b" gives "a" and "b".
// Blank or empty text gives one empty part, so a caller may read parts[0] without checking the
// size.
std::vector<std::u16string> SplitBlanks(const std::u16string& s) {
  std::vector<std::u16string> parts;
  std::u16string cur;
  for (char16_t c : s) {
    if (c <= u' ') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before the next part is
      // collected.
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  if (parts.empty()) parts.emplace_back();
  return parts;
}

// The attribute's value; nil when the tag lacks it.
const std::u16string* Attr(TXmlReader& r, std::u16string_view name) { return r.FindAttribute(name); }

// Accepts "1" and "true", "0" and "false"; a missing attribute gives the fallback, while other
// text raises instead of falling back. The tests rely on the switch returning 0 when no word
// matched.
bool AttrBool(TXmlReader& r, std::u16string_view name, bool fallback) {
  const std::u16string* v = Attr(r, name);
  if (!v) return fallback;
  static const TTagSwitch kWords{GeometryTag::n1, GeometryTag::true_, GeometryTag::n0, GeometryTag::false_};
  const int32_t word = kWords(*v);
  if (word == GeometryTag::n1 || word == GeometryTag::true_) return true;
  if (word != 0) return false;
  RaiseCoreError(TCoreError::InvalidCellValue);
}

int32_t AttrInt(TXmlReader& r, std::u16string_view name, int32_t fallback) {
  const std::u16string* v = Attr(r, name);
  return v ? StrToIntCulture(*v) : fallback;
}

// The shape types that have preset names; 13 and 1021 are both "rightArrow".
const struct {
  int32_t Type;
  const char16_t* Name;
} kPresetNames[] = {
#include "workbook/drawingml/preset_shape_names.inc"
};

}  // namespace

// ---- formulas and references

IShapeGuide ResolveGuideReference(const std::u16string& text, TShapeGeom& g) {
  // Names are tried before numbers, so a guide whose name looks like a number wins over the
  // literal. The literal is wrapped in a guide with an empty name, which lets callers treat both
  // cases alike.
  IShapeGuide guide;
  if (g.FindGuide(text, true, guide)) return guide;
  return TShapeGuide::Create(u"", std::make_unique<TShapeVal>(StrToIntCulture(text)));
}

// The first part picks the formula kind: "val", a known operator, or neither. An unknown operator
// is not an error here: the whole text is kept in an undefined formula, so it does not reach the
// bad-guide handling in ReadGuides.
std::unique_ptr<TShapeFormula> ParseShapeFormula(const std::u16string& text, TShapeGeom& g) {
  const std::vector<std::u16string> parts = SplitBlanks(text);
  static const TTagSwitch kVal{GeometryTag::val};
  if (kVal(parts[0]) == GeometryTag::val) {
    if (parts.size() < 2) RaiseRangeError();
    IShapeGuide named;
    // A "val" that names a guide takes a clone of that guide's formula rather than a reference to
    // the guide.
    if (g.FindGuide(parts[1], true, named)) return named->GetFormula().Clone(g);
    return std::make_unique<TShapeVal>(StrToIntCulture(parts[1]));
  }
  TShapeOperator op;
  if (!FindShapeOperator(parts[0], op)) return std::make_unique<TShapeUndefFormula>(text);
  // An operator with three arguments needs at least four parts, the operator itself being
  // parts[0]. Fewer raise a range error; parts beyond the last argument are ignored.
  const size_t n = static_cast<size_t>(ShapeOperatorArgCount(op));
  if (parts.size() < n + 1) RaiseRangeError();
  std::vector<IShapeGuide> args;
  for (size_t i = 1; i <= n; ++i) args.push_back(ResolveGuideReference(parts[i], g));
  return std::make_unique<TShapeArgFormula>(op, std::move(args));
}

// ---- the reader

void TXlsxShapeReader::Next() {
  // A document that ends inside an element: a damaged part.
  if (!reader_.Read()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
}

int32_t TXlsxShapeReader::Tag(const TTagSwitch& tags) {
  return ElementTagOf(tags, reader_.NamespaceUri(), home_, reader_.LocalName(), name_);
}

// Must be called on a start or empty tag; an end tag here means a caller lost its place. Depth
// counts open elements: for <a><b/><c></c></a> it starts at 1, stays 1 at b, is 2 at c, 1 at its
// end and 0 at the end of a.
void TXlsxShapeReader::SkipElement() {
  if (reader_.IsEndElement()) RaiseBrokenInvariant();
  if (!reader_.IsEmptyElement()) {
    int32_t depth = 1;
    while (depth > 0) {
      Next();
      if (reader_.IsEndElement())
        --depth;
      else if (!reader_.IsEmptyElement())
        ++depth;
    }
  }
  // This step raises when the document ends, so the skipped element has to lie inside another one.
  Next();
}

// A missing attribute is passed on as empty text, so it meets the same name lookup and integer
// conversion as a written value. Use the optional variant where absence is allowed.
IShapeGuide TXlsxShapeReader::ReadGuideAttribute(TShapeGeom& g, std::u16string_view attribute) {
  const std::u16string* v = Attr(reader_, attribute);
  return ResolveGuideReference(v ? *v : std::u16string(), g);
}

IShapeGuide TXlsxShapeReader::ReadOptionalGuideAttribute(TShapeGeom& g, std::u16string_view attribute) {
  const std::u16string* v = Attr(reader_, attribute);
  // Absent and empty are treated the same: a null guide, which tells the caller that no reference
  // was given.
  if (!v || v->empty()) return nullptr;
  return ResolveGuideReference(*v, g);
}

IShapeGeom TXlsxShapeReader::ReadShape(const std::u16string& name) {
  IShapeGeom g = TShapeGeom::Create(name);
  if (reader_.IsEmptyElement()) {
    // Read is called directly rather than through Next, because the shape may be the whole
    // document and its end is then no error.
    reader_.Read();
    return g;
  }
  Next();
  static const TTagSwitch kChildren{GeometryTag::avLst,  GeometryTag::gdLst,   GeometryTag::ahLst,
                                    GeometryTag::cxnLst, GeometryTag::pathLst, GeometryTag::rect};
  // Stops at the shape's own end tag. Every branch has to consume its child completely, otherwise
  // the same tag would be dispatched again or a nested end tag would end the loop early.
  while (!reader_.IsEndElement()) {
    switch (Tag(kChildren)) {
      case GeometryTag::avLst:
        ReadGuides(*g, g->GetAdjustValues());
        break;
      case GeometryTag::gdLst:
        ReadGuides(*g, g->GetGuides());
        break;
      case GeometryTag::ahLst:
        ReadHandles(*g);
        break;
      case GeometryTag::cxnLst:
        ReadConnections(*g);
        break;
      case GeometryTag::pathLst:
        ReadPaths(*g);
        break;
      case GeometryTag::rect:
        ReadTextRect(*g);
        break;
      default:
        SkipElement();
    }
  }
  reader_.Read();  // the end of a document may follow
  return g;
}

// Serves both the adjust values and the ordinary guides. A guide joins the list only after its
// formula is parsed, so it can refer to guides before it but not to itself through this list.
void TXlsxShapeReader::ReadGuides(TShapeGeom& g, TShapeGuideList& list) {
  if (reader_.IsEmptyElement()) {
    Next();
    return;
  }
  Next();
  static const TTagSwitch kGuide{GeometryTag::gd};
  while (!reader_.IsEndElement()) {
    if (Tag(kGuide) == GeometryTag::gd) {
      const std::u16string* name = Attr(reader_, u"name");
      const std::u16string* fmla = Attr(reader_, u"fmla");
      // The name and formula are copied out first, since the attribute pointers belong to the
      // reader.
      const std::u16string guideName = name ? *name : std::u16string();
      const std::u16string text = Trim(fmla ? *fmla : std::u16string());
      std::unique_ptr<TShapeFormula> f;
      // Without a handler the exception passes straight out and the whole geometry fails.
      if (!onBadGuide_) {
        f = ParseShapeFormula(text, g);
      } else {
        try {
          f = ParseShapeFormula(text, g);
        } catch (const std::bad_alloc&) {
          // bad_alloc derives from std::exception, so this handler has to come first; otherwise
          // running out of memory would be reported as a bad formula and replaced by a default.
          throw;
        } catch (const std::exception&) {
          f = DefaultGuideFormula(g, list, guideName);
          onBadGuide_(guideName, text);
        }
      }
      // A guide that fell back to its default is added as well, so later formulas naming it still
      // resolve.
      list.Add(TShapeGuide::Create(guideName, std::move(f)));
    }
    // Reading attributes does not move the reader, so this one call steps past a gd element and
    // past unknown elements alike.
    SkipElement();
  }
  Next();
}

std::unique_ptr<TShapeFormula> TXlsxShapeReader::DefaultGuideFormula(TShapeGeom& g,
                                                                     const TShapeGuideList& list,
                                                                     const std::u16string& name) const {
  // The list is recognised by address, not content: only the geometry's own adjust list qualifies
  // for preset values. A geometry without a name has no preset to look up, so its guides fall
  // through to 0.
  if (&list == &g.GetAdjustValues() && !g.GetName().empty()) {
    const TShapePresetMap& presets = TShapePresets::GetPresets();
    const auto preset = presets.find(g.GetName());
    IShapeGuide own;
    if (preset != presets.end() && preset->second &&
        preset->second->GetAdjustValues().TryGetByName(name, own) && own)
      return own->GetFormula().Clone(g);
  }
  return std::make_unique<TShapeVal>(0);
}

void TXlsxShapeReader::ReadHandles(TShapeGeom& g) {
  if (reader_.IsEmptyElement()) {
    Next();
    return;
  }
  // Moves from the list's start tag to its first child, or to the end tag when there is none.
  Next();
  static const TTagSwitch kHandles{GeometryTag::ahXY, GeometryTag::ahPolar};
  while (!reader_.IsEndElement()) {
    const int32_t handle = Tag(kHandles);
    if (handle != 0) {
      TShapeAdjustHandle h;
      h.Polar = handle == GeometryTag::ahPolar;
      static constexpr std::u16string_view xy[] = {u"gdRefX", u"gdRefY", u"minX", u"maxX", u"minY", u"maxY"};
      static constexpr std::u16string_view polar[] = {u"gdRefR", u"gdRefAng", u"minR",
                                                      u"maxR",   u"minAng",   u"maxAng"};
      // Both name tables use the same slot order: 0 and 1 are the guides being driven, 2 and 3 the
      // limits of the first, 4 and 5 the limits of the second. Attributes that are absent leave
      // null slots.
      for (int i = 0; i < 6; ++i) h.Guides[i] = ReadOptionalGuideAttribute(g, h.Polar ? polar[i] : xy[i]);
      // Has to follow the attribute reads, because it moves the reader past the whole handle
      // element.
      h.Position = ReadSinglePoint(g, GeometryTag::pos);
      g.GetAdjustHandles().push_back(std::move(h));
    } else {
      SkipElement();
    }
  }
  Next();
}

void TXlsxShapeReader::ReadConnections(TShapeGeom& g) {
  if (reader_.IsEmptyElement()) {
    Next();
    return;
  }
  Next();
  static const TTagSwitch kConnection{GeometryTag::cxn};
  while (!reader_.IsEndElement()) {
    if (Tag(kConnection) == GeometryTag::cxn) {
      TShapeConnection c;
      // The angle is an attribute of cxn itself, so it is read before ReadSinglePoint consumes the
      // element.
      c.Angle = ReadGuideAttribute(g, u"ang");
      c.Position = ReadSinglePoint(g, GeometryTag::pos);
      g.GetConnectionSites().push_back(std::move(c));
    } else {
      SkipElement();
    }
  }
  Next();
}

void TXlsxShapeReader::ReadTextRect(TShapeGeom& g) {
  auto rect = std::make_unique<TShapeTextRect>();
  rect->Left = ReadGuideAttribute(g, u"l");
  rect->Right = ReadGuideAttribute(g, u"r");
  rect->Top = ReadGuideAttribute(g, u"t");
  rect->Bottom = ReadGuideAttribute(g, u"b");
  g.SetTextRect(std::move(rect));
  // The four edges are attributes, so what remains is to step past the element and whatever it
  // contains.
  SkipElement();
}

void TXlsxShapeReader::ReadPaths(TShapeGeom& g) {
  if (reader_.IsEmptyElement()) {
    Next();
    return;
  }
  Next();
  static const TTagSwitch kPath{GeometryTag::path};
  while (!reader_.IsEndElement()) {
    if (Tag(kPath) == GeometryTag::path)
      g.GetPaths().push_back(ReadPath(g));
    else
      SkipElement();
  }
  Next();
}

// Reads the attributes first, then one action for each known child. The actions keep document
// order, and w and h are 0 when absent.
TShapePath TXlsxShapeReader::ReadPath(TShapeGeom& g) {
  TShapePath p;
  if (reader_.IsEmptyElement()) {
    Next();
    return p;
  }
  p.Width = AttrInt(reader_, u"w", 0);
  p.Height = AttrInt(reader_, u"h", 0);
  const std::u16string* fill = Attr(reader_, u"fill");
  if (fill) {
    static const TTagSwitch kFills{GeometryTag::none, GeometryTag::lighten, GeometryTag::lightenLess,
                                   GeometryTag::darken, GeometryTag::darkenLess};
    switch (kFills(*fill)) {
      case GeometryTag::none:
        p.Fill = TPathFillMode::None;
        break;
      case GeometryTag::lighten:
        p.Fill = TPathFillMode::Lighten;
        break;
      case GeometryTag::lightenLess:
        p.Fill = TPathFillMode::LightenLess;
        break;
      case GeometryTag::darken:
        p.Fill = TPathFillMode::Darken;
        break;
      case GeometryTag::darkenLess:
        p.Fill = TPathFillMode::DarkenLess;
        break;
      // An unknown fill word leaves the fill mode that a new TShapePath starts with.
      default:
        break;
    }
  }
  p.Stroke = AttrBool(reader_, u"stroke", true);
  p.ExtrusionOk = AttrBool(reader_, u"extrusionOk", true);
  Next();
  static const TTagSwitch kActions{GeometryTag::moveTo,    GeometryTag::lnTo,       GeometryTag::arcTo,
                                   GeometryTag::quadBezTo, GeometryTag::cubicBezTo, GeometryTag::close};
  while (!reader_.IsEndElement()) {
    const int32_t action = Tag(kActions);
    TShapeAction a;
    if (action == GeometryTag::moveTo || action == GeometryTag::lnTo) {
      a.Kind = action == GeometryTag::moveTo ? TShapeActionKind::MoveTo : TShapeActionKind::LineTo;
      // The point is a child of moveTo or lnTo; ReadSinglePoint insists on exactly one and
      // consumes the action element.
      a.Points.push_back(ReadSinglePoint(g, GeometryTag::pt));
    } else if (action == GeometryTag::arcTo) {
      a.Kind = TShapeActionKind::ArcTo;
      // The four arc values are attributes, which is why this branch needs its own SkipElement
      // while the point branches do not.
      a.WidthRadius = ReadGuideAttribute(g, u"wR");
      a.HeightRadius = ReadGuideAttribute(g, u"hR");
      a.StartAngle = ReadGuideAttribute(g, u"stAng");
      a.SwingAngle = ReadGuideAttribute(g, u"swAng");
      SkipElement();
    } else if (action == GeometryTag::quadBezTo || action == GeometryTag::cubicBezTo) {
      a.Kind =
          action == GeometryTag::quadBezTo ? TShapeActionKind::QuadBezierTo : TShapeActionKind::CubicBezierTo;
      // The number of points is not checked here; whatever pt children there are become the
      // curve's points.
      a.Points = ReadPoints(g, GeometryTag::pt);
    } else if (action == GeometryTag::close) {
      a.Kind = TShapeActionKind::Close;
      SkipElement();
    } else {
      SkipElement();
      // Skips the push below, so an unknown element does not leave an empty action in the path.
      continue;
    }
    p.Actions.push_back(std::move(a));
  }
  Next();
  return p;
}

// Called on the parent of the points, not on a point, and leaves the reader after that parent.
// Children of the other point tag are skipped: with pointTag pt, a pos child adds nothing.
std::vector<TShapePoint> TXlsxShapeReader::ReadPoints(TShapeGeom& g, int32_t pointTag) {
  std::vector<TShapePoint> points;
  if (reader_.IsEmptyElement()) {
    Next();
    return points;
  }
  Next();
  static const TTagSwitch kPoints{GeometryTag::pt, GeometryTag::pos};
  while (!reader_.IsEndElement()) {
    if (Tag(kPoints) == pointTag) {
      IShapeGuide x = ReadGuideAttribute(g, u"x");
      IShapeGuide y = ReadGuideAttribute(g, u"y");
      points.push_back(TShapePoint::Create(std::move(x), std::move(y)));
    }
    SkipElement();
  }
  Next();
  return points;
}

TShapePoint TXlsxShapeReader::ReadSinglePoint(TShapeGeom& g, int32_t pointTag) {
  std::vector<TShapePoint> points = ReadPoints(g, pointTag);
  // Core error 0 for a damaged element too: the drawing loader leaves such a geometry out and goes on.
  if (points.size() != 1) RaiseCoreError(TCoreError::InternalError);
  return points[0];
}

IShapeGeom ReadShapeGeometryXml(const std::u16string& xml, const std::u16string& name,
                                std::u16string_view inheritedDefault, const TBadGuideHandler& onBadGuide) {
  const std::string utf8 = rtl::Utf16ToUtf8(xml);
  TMemoryStream stream(TBytes(utf8.begin(), utf8.end()));
  TXmlReader reader(stream);
  // Must come before the first Read, since the root element's namespace is resolved when it is
  // read.
  if (!inheritedDefault.empty()) reader.DeclareOuterNamespace(u"", inheritedDefault);
  if (!reader.Read()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  return TXlsxShapeReader(reader, reader.NamespaceUri(), onBadGuide).ReadShape(name);
}

IShapeGeom ReadShapeGeomText(const std::u16string& xml) {
  const std::string utf8 = rtl::Utf16ToUtf8(xml);
  TMemoryStream stream(TBytes(utf8.begin(), utf8.end()));
  TXmlReader reader(stream);
  static const TTagSwitch kRoot{GeometryTag::shapeGeom};
  static const TTagSwitch kGeometries{GeometryTag::prstGeom, GeometryTag::custGeom};
  // home stays empty until the root is read; tagOf captures it by reference and so sees the later
  // value.
  std::u16string scratch, home;
  const auto tagOf = [&](const TTagSwitch& tags) {
    return ElementTagOf(tags, reader.NamespaceUri(), home, reader.LocalName(), scratch);
  };
  const bool any = reader.Read();
  // Taking home from the root means the root is matched by its local name whatever its namespace,
  // while the geometry inside must share that namespace.
  if (any) home = reader.NamespaceUri();
  if (!any || tagOf(kRoot) != GeometryTag::shapeGeom)
    RaiseCoreError(TCoreError::InvalidShapeGeomRoot, {any ? reader.LocalName() : std::u16string()});
  // The empty-element test comes before Read, which would otherwise move past a childless root. An
  // end tag straight away also counts as having nothing inside.
  const bool inside = !reader.IsEmptyElement() && reader.Read() && !reader.IsEndElement();
  const int32_t element = inside ? tagOf(kGeometries) : 0;
  if (element == 0)
    RaiseCoreError(TCoreError::InvalidShapeGeomElement, {inside ? reader.LocalName() : std::u16string()});
  // Taken before ReadShape moves the reader. A custGeom gets an empty name.
  const std::u16string preset =
      element == GeometryTag::prstGeom ? reader.GetAttribute(u"prst") : std::u16string();
  return TXlsxShapeReader(reader, std::move(home)).ReadShape(preset);
}

// ---- presets

std::unique_ptr<TShapePresetMap> TShapePresets::Build(TStream& xml) {
  auto presets = std::make_unique<TShapePresetMap>();
  TXmlReader reader(xml);
  if (!reader.Read()) RaiseBrokenInvariant();
  static const TTagSwitch kRoot{GeometryTag::presetShapeDefinitons};
  if (kRoot(reader.LocalName()) != GeometryTag::presetShapeDefinitons)
    throw rtl::Exception("Assertion failed: " + rtl::Utf16ToUtf8(reader.LocalName()));
  if (reader.IsEmptyElement() || !reader.Read()) RaiseBrokenInvariant();
  // No bad-guide handler is passed, so an unreadable preset formula fails the build. It also keeps
  // DefaultGuideFormula from calling GetPresets while GetPresets holds its lock and waits for this
  // build.
  TXlsxShapeReader shapes(reader, std::u16string(kDrawingMain));
  while (!reader.IsEndElement()) {
    // A copy: the reader moves on while the preset is read.
    std::u16string name = reader.LocalName();
    IShapeGeom geometry = shapes.ReadShape(name);
    (*presets)[std::move(name)] = std::move(geometry);
  }
  return presets;
}

// Double-checked creation: after the first build callers take only the atomic load. The acquire
// load pairs with the release store, so a thread that sees the pointer also sees the finished map.
const TShapePresetMap& TShapePresets::GetPresets() {
  static std::atomic<const TShapePresetMap*> published{nullptr};
  static std::mutex lock;
  if (const TShapePresetMap* p = published.load(std::memory_order_acquire)) return *p;
  std::lock_guard<std::mutex> guard(lock);
  // Another thread may have finished the build while this one waited for the lock.
  if (const TShapePresetMap* p = published.load(std::memory_order_acquire)) return *p;
  const std::string_view xml = PresetShapeDefinitionsXml();
  TMemoryStream stream(TBytes(xml.begin(), xml.end()));
  // Kept for the program's life.
  static std::unique_ptr<TShapePresetMap> owned;
  // If Build throws, nothing has been published and the lock is released, so the next call tries
  // again.
  owned = Build(stream);
  published.store(owned.get(), std::memory_order_release);
  return *owned;
}

// Type 13 is kept out of the map, so "rightArrow" gives 1021. The opposite direction still scans
// the full table and names both types.
int32_t PresetNameToShapeType(const std::u16string& name) {
  static const std::map<std::u16string, int32_t> byName = [] {
    std::map<std::u16string, int32_t> m;
    for (const auto& e : kPresetNames)
      if (e.Type != 13) m[e.Name] = e.Type;
    return m;
  }();
  auto it = byName.find(name);
  return it == byName.end() ? 0 : it->second;
}

std::u16string ShapeTypeToPresetName(int32_t shapeType) {
  for (const auto& e : kPresetNames)
    if (e.Type == shapeType) return e.Name;
  return {};
}

// ---- adjust values

bool AdjustNameToPropertyId(const std::u16string& name, int32_t& propertyId) {
  propertyId = 0;
  if (name.size() < 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    const char16_t c = name[i] >= u'A' && name[i] <= u'Z' ? static_cast<char16_t>(name[i] + 32) : name[i];
    if (c != u"adj"[i]) return false;
  }
  if (name.size() == 3) {
    propertyId = 327;
    return true;
  }
  int32_t n = 0;
  if (!TryParseInt(std::u16string_view(name).substr(3), n) || n < 1 || n > 10) return false;
  propertyId = 326 + n;
  return true;
}

int64_t DrawingMLAdjustToEscher(int32_t propertyId, int32_t shapeType, double value, int64_t& escherDefault) {
  escherDefault = 10800;
  // The factor is 21600 / 100000, so 50000 becomes 10800.
  const double scaled = RoundHalfEven(value * 0.216);
  // Infinite, NaN or huge results become 0; the bound lies just below the int64 limit, so the
  // conversion cannot overflow.
  int64_t r = std::isfinite(scaled) && std::fabs(scaled) < 9.0e18 ? RoundToInt64(scaled) : 0;
  static constexpr int32_t blockArrows[] = {13, 1021, 14, 66, 67, 68, 69, 70, 93, 94};
  bool arrow = false;
  for (int32_t t : blockArrows) arrow = arrow || t == shapeType;
  // 150000 scales to 32400 and is cut to 21600, but stays 32400 for property 328 of a listed arrow
  // type. Negative values are not clamped.
  if (r > 21600 && !(propertyId == 328 && arrow)) r = 21600;
  switch (shapeType) {
    case 2:
      escherDefault = 3424;
      break;
    case 7:
    case 8:
    case 9:
    case 11:
    case 22:
    case 132:
    case 1047:
      escherDefault = 5400;
      break;
    case 10:
      escherDefault = 6171;
      break;
    case 96:
      escherDefault = 17400;
      // Added after the clamp, so an input of 0 gives 16515 and a full 100000 gives 38115.
      r += 16515;
      break;
    case 111:
    case 117:
    case 119:
      escherDefault = 4320;
      break;
    default:
      break;
  }
  return r;
}

// Undoes the 0.216 scale: 10800 gives 50000 and 5400 gives 25000.
int32_t EscherAdjustToDrawingML(int32_t value) { return RoundToInt32(value / 0.216); }

}  // namespace workbook
