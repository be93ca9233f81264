/*
 * Turns anchor markup held as a string into drawing objects by wrapping it in a drawing root
 * element and running the sheet drawing loader over it. Whole anchors go in as they are, while a
 * bare shape first gets an anchor of zero position and size around it. Both entry points meet in
 * ReadAnchorsIn, which reads through the caller's reader when that has a current part and through
 * a temporary reader otherwise.
 */
#include "workbook/charts/chart_user_shapes.h"

#include "platform/rtl/scope_exit.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/streams.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_drawing_loader.h"

namespace workbook {

namespace {

// The anchors of the text as a drawing part's content whose elements lie in the namespace ns (the
// text's unprefixed elements among them).
std::vector<std::unique_ptr<TXlsxDrawingObject>> ReadAnchorsIn(TOpenXmlReader& xml, const std::u16string& ns,
                                                               const std::u16string& anchorsXml,
                                                               const IWorkbookColors* colors) {
  std::vector<std::unique_ptr<TXlsxDrawingObject>> objects;
  const std::string text =
      "<wsDr xmlns=\"" + rtl::Utf16ToUtf8(ns) + "\">" + rtl::Utf16ToUtf8(anchorsXml) + "</wsDr>";
  auto sink = [&](std::unique_ptr<TXlsxDrawingObject> o) { objects.push_back(std::move(o)); };
  if (xml.CurrentPart()) {
    xml.PushContentOfCurrentPart(text, ns);
    // Pops the pushed content on every way out of the block, an exception included, so the
    // caller's reader is not left inside this text.
    const rtl::TScopeExit pop([&xml] { xml.PopState(); });
    TXlsxDrawingLoader(xml, colors).ReadDrawingPartContent(nullptr, false, sink);
  } else {
    // The text and stream are declared before the reader and so outlive it.
    TReadOnlyMemoryStream stream(text.data(), text.size());
    auto reader = TOpenXmlReader::CreateOnXmlStream(stream, false);
    TXlsxDrawingLoader(*reader, colors).ReadDrawingPartContent(nullptr, false, sink);
  }
  return objects;
}

}  // namespace

std::vector<std::unique_ptr<TXlsxDrawingObject>> ReadAnchoredDrawingObjects(TOpenXmlReader& xml,
                                                                            const std::u16string& anchorsXml,
                                                                            const IWorkbookColors* colors) {
  return ReadAnchorsIn(xml, xml.Namespaces().SpreadsheetDrawingNamespace(), anchorsXml, colors);
}

std::unique_ptr<TXlsxDrawingObject> ReadShapeElementObject(TOpenXmlReader& xml, const std::u16string& ns,
                                                           const std::u16string& shapeXml,
                                                           const IWorkbookColors* colors) {
  // The anchor around the shape is the reader's own, in the shape's vocabulary.
  auto objects = ReadAnchorsIn(xml, ns,
                               u"<absoluteAnchor><pos x=\"0\" y=\"0\"/><ext cx=\"0\" cy=\"0\"/>" + shapeXml +
                                   u"<clientData/></absoluteAnchor>",
                               colors);
  // The first usable object wins; later ones are destroyed with the vector.
  for (auto& o : objects)
    if (o && o->Kind != TXlsxDrawingObjectKind::None) return std::move(o);
  return nullptr;
}

}  // namespace workbook
