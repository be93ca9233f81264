// The reader of DrawingML: a sheet's drawing parts, where each anchor becomes a drawing object (shape,
// picture, connector, graphic frame, group) with its cell anchor and its object properties, and the
// element readers the chart reader and the drawing objects share: shape properties (transform,
// geometry, fill, line, effects, the Office 2010 hidden fill and line), style references, text bodies
// with run and paragraph properties, colours, fills with pictures, and hyperlinks. Everything is kept
// as the model's values; escher options are made from them when the sheet's drawing takes an object.
// A fault inside one anchor (a negative shape id, an empty gradient stop list, a value that does not
// parse) is traced and costs that anchor only; a part that is not well-formed XML ends with a trace
// and keeps the objects read before the fault.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "workbook/cells/excel_metrics.h"
#include "workbook/drawingml/drawing_color.h"
#include "workbook/drawingml/xlsx_drawing_object.h"
#include "workbook/styles/drawingml_reader.h"

namespace workbook {

class TOpenXmlReader;
class IWorkbookColors;
struct TMutableDrawingTextProperties;

// The package reader as the DrawingML reader walks it: pictures come from the current part's
// relationships.
class TXlsxDrawingCursor final : public IDrawingMLCursor {
 public:
  explicit TXlsxDrawingCursor(TOpenXmlReader& reader);
  std::u16string LocalName() const override;
  int32_t Tag(const TTagSwitch& tags) override;
  void ChildTags(const TTagSwitch& tags, const std::function<void(int32_t)>& onChild) override;
  std::u16string OuterXml() override;
  const std::u16string* Attribute(std::u16string_view name) const override;
  std::u16string AttributeNs(std::u16string_view name, std::u16string_view namespaceUri) const override;
  std::u16string RelationshipAttribute(std::u16string_view name) const override;
  TBytes RelatedPartBytes(const std::u16string& id, std::u16string& contentType,
                          std::u16string& target) override;
  void ReportInvalidAttribute(std::u16string_view name, std::u16string_view text,
                              std::u16string_view expected) const override;

 private:
  TOpenXmlReader& r_;
};

class TXlsxDrawingLoader {
 public:
  // Groups nest at most this deep; deeper members are dropped with a trace.
  static constexpr int32_t MaxGroupDepth = 100;

  // colors gives the palette of legacy colour indexes (nil: the default palette).
  TXlsxDrawingLoader(TOpenXmlReader& reader, const IWorkbookColors* colors);

  // The document's hyperlink base, which hyperlinks read from here carry.
  void SetHyperlinkBase(std::u16string base) { hyperlinkBase_ = std::move(base); }

  using TObjectSink = std::function<void(std::unique_ptr<TXlsxDrawingObject>)>;

  // Reads the drawing part that the relationship id of the current part names and hands each anchor's
  // object to the sink in document order. sizes (may be nil: no anchors are worked out) measures the
  // sheet; chartSheet marks anchors in chart coordinates. A part the package lacks follows the
  // reader's missing-part rule.
  void LoadDrawingPart(std::u16string_view relationshipId, IRowColSize* sizes, bool chartSheet,
                       const TObjectSink& sink);

  // Reads the current part (a drawing part's XML) as LoadDrawingPart does once it has pushed the part:
  // the objects read before a fault that ends the part stay handed on, and the fault is traced.
  void ReadDrawingPartContent(IRowColSize* sizes, bool chartSheet, const TObjectSink& sink);

  // ---- Element readers at the reader's current element; each moves past it and raises what the
  // values it meets raise (the caller decides what a fault costs).

  // spPr into the properties (which must hold shape properties with an option list).
  void ReadShapeProperties(TObjectProperties& properties, TSpPrType mode);
  // style: the fill, line, effect and font references.
  void ReadStyle(TObjectProperties& properties);
  // xfrm: flips, rotation, offset and extent with the child space.
  void ReadTransform(TObjectProperties& properties);
  // ln into the properties' line (enabled as given).
  void ReadLine(TObjectProperties& properties, bool enabled);
  // ln as a line style.
  ILineStyle ReadLineStyle();
  // effectLst; nil for an empty list.
  std::unique_ptr<TEffectList> ReadEffectList();
  // effectLst, effectDag, scene3d or sp3d into the effect style.
  void ReadEffectElement(TEffectStyle& style);
  // txBody, txPr or rich into the text properties; the shape's text settings (may be nil) get the
  // alignment and rotation the body and its first paragraph give.
  void ReadTextBody(TTxPr& txPr, TObjectTextProperties* textProperties);
  // rPr, defRPr or endParaRPr.
  void ReadRunProperties(TMutableDrawingTextProperties& properties);
  // When the current element is a fill element: reads it into fill (nil for a fill that yields none)
  // and answers true; otherwise false and nothing is read.
  bool ReadFill(IFillStyle& fill);
  // blipFill; nil unless it gave a picture fill.
  IBlipFill ReadBlipFill();
  // The fill elements among the children of the current element, appended to the list.
  void ReadFillStyleList(TFillStyleList& list);
  // The colour child of the current element (solidFill, fgClr, gs, ...): nothing without one.
  std::optional<TDrawingColor> ReadColor();
  // The same, with present telling whether the element had children.
  TDrawingColor ReadColor(bool& present);
  // hlinkClick, hlinkHover, hlinkMouseOver.
  void ReadHyperlink(TDrawingHyperlink& link);

 private:
  void ReadWsDr(IRowColSize* sizes, bool chartSheet, const TObjectSink& sink);
  std::unique_ptr<TXlsxDrawingObject> ReadAnchorIsolated(int32_t kind, std::u16string& fault);
  std::unique_ptr<TXlsxDrawingObject> ReadObjProps(int32_t kind);
  void ReadFallbackPicture(const std::string& anchorXml, const std::u16string& inherited,
                           TXlsxDrawingObject& o);
  void ReadCellPosition(bool from, TXlsxRawAnchor& a);
  // The cell index (or, with offset, the offset in EMU) of the corner element the reader is on.
  int64_t ReadCornerValue(bool offset);
  void ReadObject(TXlsxDrawingObject& o, int32_t kind, int32_t depth);
  void ReadGroup(TXlsxDrawingObject& o, int32_t depth);
  void ReadNonVisual(TXlsxDrawingObject& o);
  void ReadCNvPr(TObjectProperties& p);
  void ReadGeometry(TObjectProperties& p, bool custom);
  void TraceBadGuide(const std::u16string& name, const std::u16string& formula) const;
  void ReadHiddenFill(TObjectProperties& p);
  void ReadHiddenLine(TObjectProperties& p);
  void ReadShapePropertiesExtensions(TObjectProperties& p);
  void ReadBodyProperties(TTxPr& txPr, TObjectTextProperties* textProperties);
  TDrawingTextParagraph ReadParagraph();
  void ReadGraphic(TXlsxDrawingObject& o);
  void ComputeAnchor(TXlsxDrawingObject& o, IRowColSize* sizes, bool chartSheet);

  TOpenXmlReader& reader_;
  std::u16string hyperlinkBase_;
  TXlsxDrawingCursor cursor_;
  TDrawingMLReader elements_;
};

// EMU to 96-dpi pixels, rounded half to even (ERangeError outside the 32-bit range).
int32_t DrawingEmuToPixels(int64_t emu);

// The rotated text of a shape: the alignments exchanged for the rotation (tables of the text body).
void RemapRotatedTextAlignment(TObjectTextProperties& text);

// The index a DrawingML scheme colour name has in a theme's colour scheme (lt1 0 ... folHlink 11); 0 for
// any other name (bg1, tx1, bg2, tx2 and phClr included).
int32_t SchemeColorIndex(std::u16string_view name);

}  // namespace workbook
