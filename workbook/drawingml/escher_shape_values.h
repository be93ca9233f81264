// What a shape's escher options say about its line, its shadow and its geometry, in DrawingML terms:
// the line style of the line properties, the outer shadow of the shadow properties, and the preset
// geometry of the shape type with the escher adjust values converted (arrows measure their head
// against the shape's size). Colours are decoded by the caller, who knows the workbook's palette.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "workbook/drawingml/drawing_color.h"
#include "workbook/drawingml/shape_geometry.h"
#include "workbook/drawingml/shape_options.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/drawingml/theme_format_scheme.h"

namespace workbook {

// An escher colour value as a drawing colour (empty when it names none).
using TEscherColorDecoder = std::function<TDrawingColor(uint32_t)>;
// 0x00BBGGRR values only; anything with flag bits is empty.
TDrawingColor DecodeEscherRgb(uint32_t value);

// fShadow of the shadow flags.
bool IsShadowOn(const TShapeOptionList& options);
// The shadow's offsets (EMU, 25400 each by default) as a distance in EMU and a direction in degrees.
int64_t GetShadowDistance(const TShapeOptionList& options);
double GetShadowDirection(const TShapeOptionList& options);
// shadowColor with shadowOpacity as an alpha transform (below 1 only).
TDrawingColor GetShadowColor(const TShapeOptionList& options, const TEscherColorDecoder& decode);
// An effect style with the outer shadow when the shadow is on; nil otherwise.
IEffectStyle EscherShadowEffects(const TShapeOptionList& options, const TEscherColorDecoder& decode);

// The line of the line properties: nil when the line is off (unless mustDraw) or, without force, when
// no line colour is set. The width defaults to 9525 EMU when forced.
IShapeLine GetLineEx(const TShapeOptionList& options, const TEscherColorDecoder& decode,
                     bool mustDraw = false, bool lineDefault = true, bool force = true);

// The block arrows whose adjust values depend on the shape's size.
bool IsEscherArrowShape(int32_t shapeType);
// An arrow's head adjust value against the shape's width and height (0 for a zero-size shape).
int32_t ConvertArrowAdjust(int32_t shapeType, double value, double width, double height);
// The escher adjust values an arrow drawn from a DrawingML geometry is saved with. Its table holds
// the DrawingML values scaled to 21600 (adjustValue the shaft's width, adjust2Value the head's length
// against the shorter side); the escher shape wants, under the same two ids, where the head starts
// along the shape's length (0 for a shape without length) and where the shaft's edge lies across it.
// Width and height share one unit.
struct TArrowAdjustValues {
  int32_t ShaftId = 0;
  int32_t HeadStart = 0;
  int32_t HeadId = 0;
  int32_t ShaftEdge = 0;
};
// Empty for a shape type that is no block arrow.
std::optional<TArrowAdjustValues> ArrowAdjustValuesForSaving(int32_t shapeType, int32_t adjustValue,
                                                             int32_t adjust2Value, double width,
                                                             double height);
// The DrawingML adjust value of the escher adjust property id with value v.
int32_t ConvertAdjustValue(int32_t shapeType, int32_t propertyId, double value,
                           const TShapeOptionList& options, double width, double height);
// A geometry named after the preset holding the preset's adjust values converted from the escher
// options (the preset's own value where the option is absent); nil for a preset that does not exist.
IShapeGeom BuildPresetGeometry(const std::u16string& presetName, int32_t shapeType,
                               const TShapeOptionList& options, double width, double height);
// A geometry with the guides and paths of its preset: a geometry without a preset name (a custom
// one) or naming an unknown preset as a copy, any other as its preset with the geometry's adjust
// values; nil for nil.
IShapeGeom GeometryInstance(const IShapeGeom& geometry);
// The geometry of an escher shape type (nil for a type without a preset), instantiated: the preset's
// guides and paths with the converted adjust values.
IShapeGeom EscherShapeGeometry(int32_t shapeType, const TShapeOptionList& options, double width,
                               double height);

}  // namespace workbook
