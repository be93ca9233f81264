// Reading DrawingML geometry XML (custGeom, prstGeom and the preset shape definitions) into the
// geometry model, the preset dictionary read once from the definitions built into the program, the
// preset names of escher shape types, and the conversion between DrawingML and escher adjust values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "workbook/drawingml/shape_geometry.h"

namespace workbook {

class TXmlReader;
class TStream;
class TTagSwitch;

// Told of a guide whose formula cannot be read (its name and its formula's text) when the geometry is
// read with that guide at its default.
using TBadGuideHandler = std::function<void(const std::u16string& name, const std::u16string& formula)>;

class TXlsxShapeReader {
 public:
  // The elements of the geometry lie in the namespace home (the DrawingML main namespace in a part).
  // With onBadGuide, a guide whose formula cannot be read takes its default instead of failing the
  // geometry: an adjust value of a preset the preset's own value, any other guide 0.
  TXlsxShapeReader(TXmlReader& reader, std::u16string home, TBadGuideHandler onBadGuide = {})
      : reader_(reader), home_(std::move(home)), onBadGuide_(std::move(onBadGuide)) {}
  // Reads the current element (a preset definition, custGeom or prstGeom) into a geometry of the name
  // and leaves the reader on the tag after the element. A guide named before it is defined, a missing
  // required attribute or an argument that is neither a guide nor an integer raise a conversion
  // error (for a guide's formula, unless the reader has onBadGuide); a point element without exactly
  // one point core error 0.
  IShapeGeom ReadShape(const std::u16string& name);

 private:
  void ReadGuides(TShapeGeom& g, TShapeGuideList& list);
  // The formula a guide of the list whose own formula cannot be read takes.
  std::unique_ptr<TShapeFormula> DefaultGuideFormula(TShapeGeom& g, const TShapeGuideList& list,
                                                     const std::u16string& name) const;
  void ReadHandles(TShapeGeom& g);
  void ReadConnections(TShapeGeom& g);
  void ReadTextRect(TShapeGeom& g);
  void ReadPaths(TShapeGeom& g);
  TShapePath ReadPath(TShapeGeom& g);
  // The points of the elements of the tag (pt or pos) among the current element's children.
  std::vector<TShapePoint> ReadPoints(TShapeGeom& g, int32_t pointTag);
  TShapePoint ReadSinglePoint(TShapeGeom& g, int32_t pointTag);
  IShapeGuide ReadGuideAttribute(TShapeGeom& g, std::u16string_view attribute);
  IShapeGuide ReadOptionalGuideAttribute(TShapeGeom& g, std::u16string_view attribute);
  // Moves past the current element (with its content).
  void SkipElement();
  // The next tag; a document that ends inside an element is file-format error 4.
  void Next();
  // The switch's tag of the current element, an element of the home namespace by its local name, one
  // of another namespace by that namespace, ":" and its local name.
  int32_t Tag(const TTagSwitch& tags);

  TXmlReader& reader_;
  std::u16string home_;
  std::u16string name_;  // Tag's name of an element of another namespace
  TBadGuideHandler onBadGuide_;
};

// A geometry read from the XML text of one custGeom or prstGeom element, whose children are read in
// the element's own namespace; text that ends before the element does is file-format error 4. Its
// unprefixed elements lie in inheritedDefault, the default namespace of the document it was cut out of
// (none: the text declares its own). With onBadGuide, a guide whose formula cannot be read takes its
// default (as TXlsxShapeReader's).
IShapeGeom ReadShapeGeometryXml(const std::u16string& xml, const std::u16string& name,
                                std::u16string_view inheritedDefault = {},
                                const TBadGuideHandler& onBadGuide = {});
// A geometry given as the text of a "shapeGeom" element holding one prstGeom (named by its "prst"
// attribute) or custGeom element of the shapeGeom's namespace: another first element is core error 199
// naming it, another element inside core error 200 naming that one (empty when there is none).
IShapeGeom ReadShapeGeomText(const std::u16string& xml);
// The formula of a guide's text against the geometry read so far.
std::unique_ptr<TShapeFormula> ParseShapeFormula(const std::u16string& text, TShapeGeom& g);
// The guide the text names (guides, adjust values, built-in names), else an unnamed literal;
// conversion error for anything else.
IShapeGuide ResolveGuideReference(const std::u16string& text, TShapeGeom& g);

using TShapePresetMap = std::map<std::u16string, IShapeGeom>;

class TShapePresets {
 public:
  // The preset geometries by name, read on first use from the built-in definitions.
  static const TShapePresetMap& GetPresets();
  // Reads a definitions document (root "presetShapeDefinitons"); a later preset of a name replaces an
  // earlier one.
  static std::unique_ptr<TShapePresetMap> Build(TStream& xml);
};

// The built-in preset definitions document.
std::string_view PresetShapeDefinitionsXml();

// The escher shape type of a preset name (0 for none) and the preset name of a type (empty for none).
int32_t PresetNameToShapeType(const std::u16string& name);
std::u16string ShapeTypeToPresetName(int32_t shapeType);

// "adj"/"adj1" ... "adj10" to the escher adjust properties 327 ... 336.
bool AdjustNameToPropertyId(const std::u16string& name, int32_t& propertyId);
// A DrawingML adjust value (100000 = full) in escher units (21600 = full), clamped to 21600 except for
// the second adjust value of block arrows; escherDefault gets the shape type's default.
int64_t DrawingMLAdjustToEscher(int32_t propertyId, int32_t shapeType, double value, int64_t& escherDefault);
int32_t EscherAdjustToDrawingML(int32_t value);

}  // namespace workbook
