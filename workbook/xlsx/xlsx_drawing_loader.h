// The reader of a sheet's DrawingML drawing part: each anchor of the part becomes a drawing object
// (shape, picture, connector, graphic frame, group) with its cell anchor, names, picture bytes, text,
// transform, and fill and line as escher options. Faults inside one anchor (a negative shape id, a
// colour the vocabulary lacks, an empty gradient) are traced and cost at most that anchor; a part that
// is not well-formed XML ends with a trace and keeps the objects read before the fault.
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

namespace workbook {

class TOpenXmlReader;
class IWorkbookColors;

class TXlsxDrawingLoader {
 public:
  // Groups nest at most this deep; deeper members are dropped with a trace.
  static constexpr int32_t MaxGroupDepth = 100;

  // colors resolves theme colours (nil: the default theme).
  TXlsxDrawingLoader(TOpenXmlReader& reader, const IWorkbookColors* colors)
      : reader_(reader), colors_(colors) {}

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

  // Element readers at the reader's current element; each moves past it.
  std::optional<TDrawingColor> ReadColor(std::u16string& fault);
  // The 0x00RRGGBB value of a colour element's parent's first colour child, through the theme.
  uint32_t ColorToRgb(const TDrawingColor& color) const;

 private:
  void ReadWsDr(IRowColSize* sizes, bool chartSheet, const TObjectSink& sink);
  std::unique_ptr<TXlsxDrawingObject> ReadAnchor(int32_t kind, std::u16string& fault);
  void ReadCellPosition(bool from, TXlsxRawAnchor& a, std::u16string& fault);
  void ReadObject(TXlsxDrawingObject& o, const std::u16string& local, int32_t depth, std::u16string& fault);
  void ReadNonVisual(TXlsxDrawingObject& o, std::u16string& fault);
  void ReadCNvPr(TXlsxDrawingObject& o, std::u16string& fault);
  void ReadHyperlink(TXlsxDrawingLink& link);
  void ReadShapeProperties(TXlsxDrawingObject& o, std::u16string& fault);
  void ReadTransform(TXlsxTransform& t);
  void ReadGeometry(TXlsxDrawingObject& o, bool custom);
  void ReadLine(TXlsxDrawingObject& o, std::u16string& fault);
  void ReadEffectList(TXlsxDrawingObject& o, std::u16string& fault);
  void ReadBodyProperties(TXlsxDrawingObject& o);
  // A fill element (noFill, solidFill, gradFill, blipFill, pattFill, grpFill) into the fill options.
  void ReadFill(TXlsxDrawingObject& o, const std::u16string& local, std::u16string& fault);
  // The colour child of the current element (solidFill, fgClr, gs, ...).
  std::optional<TDrawingColor> ReadColorChild(std::u16string& fault);
  void ReadBlipFill(TXlsxBlipData& blip, std::u16string& fault);
  void ReadStyle(TXlsxDrawingObject& o, std::u16string& fault);
  void ReadTextBody(TXlsxDrawingObject& o);
  void ReadGraphic(TXlsxDrawingObject& o);
  void ComputeAnchor(TXlsxDrawingObject& o, IRowColSize* sizes, bool chartSheet);

  TOpenXmlReader& reader_;
  const IWorkbookColors* colors_;
};

// EMU to 96-dpi pixels, rounded half to even (ERangeError outside the 32-bit range), and back.
int32_t DrawingEmuToPixels(int64_t emu);
int64_t DrawingPixelsToEmu(double pixels);

}  // namespace workbook
