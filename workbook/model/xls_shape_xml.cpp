#include "workbook/model/xls_shape_xml.h"

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/escher_tertiary_opt.h"
#include "workbook/charts/chart_user_shapes.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

constexpr std::u16string_view kChartNamespaces[] = {u"http://schemas.openxmlformats.org/drawingml/2006/chart",
                                                    u"http://purl.oclc.org/ooxml/drawingml/chart"};

bool IsChartNamespace(const std::u16string& ns) {
  for (std::u16string_view c : kChartNamespaces)
    if (ns == c) return true;
  return false;
}

// The corners of the relative or absolute anchors a chart-drawing `anchor` holds, in order.
struct TCorners {
  double FromX = 0, FromY = 0, ToX = 0, ToY = 0;
};

std::vector<TCorners> ReadChartAnchors(TOpenXmlReader& xml) {
  std::vector<TCorners> anchors;
  ForEachXlsxChild(xml, [&](const std::u16string& local) {
    if (local != u"relSizeAnchor" && local != u"absSizeAnchor") {
      xml.ReadOuterXml();
      return;
    }
    TCorners& c = anchors.emplace_back();
    ForEachXlsxChild(xml, [&](const std::u16string& part) {
      if (part != u"from" && part != u"to") {
        xml.ReadOuterXml();
        return;
      }
      double& x = part == u"from" ? c.FromX : c.ToX;
      double& y = part == u"from" ? c.FromY : c.ToY;
      x = y = 0;
      ForEachXlsxChild(xml, [&](const std::u16string& v) {
        if (v == u"x")
          x = xml.ReadElementDouble();
        else if (v == u"y")
          y = xml.ReadElementDouble();
        else
          xml.ReadOuterXml();
      });
    });
  });
  return anchors;
}

void CollectPackages(TEscherContainerRecord* container, std::vector<TEscherXlsxShapeRecord*>& out,
                     int32_t depth) {
  if (!container || depth > 64) return;
  for (int32_t i = 0; i < container->ContainedRecords.GetCount(); ++i) {
    TEscherRecord* r = container->ContainedRecords.GetItem(i);
    if (auto* tertiary = dynamic_cast<TEscherXlsxShapeRecord*>(r))
      out.push_back(tertiary);
    else if (auto* inner = dynamic_cast<TEscherContainerRecord*>(r))
      CollectPackages(inner, out, depth + 1);
  }
}

}  // namespace

IObjectProperties LoadShapeXml(TStream& package, const IWorkbookColors* colors) {
  bool strict = false;
  auto reader = TOpenXmlReader::CreateOnPackage(package, true, nullptr, u"", TOpenXmlReader::AllErrorActions,
                                                false, false, strict);
  if (reader->NotAPackage()) return nullptr;
  reader->SelectPackageShapePart();
  if (!reader->CurrentPart()) return nullptr;
  TOpenXmlReader& xml = *reader;
  const std::u16string drawingNamespace = xml.Namespaces().SpreadsheetDrawingNamespace();
  IObjectProperties properties = TObjectProperties::NewAsInterface();
  properties->ShapeProperties = TShapeProperties::CreateShapeProperties();
  bool more = xml.Read();
  while (more) {
    if (xml.IsEndElement() || xml.LocalName() != u"anchor") {
      more = xml.Read();
      continue;
    }
    const std::u16string ns = xml.GetNamespaceUri();
    if (ns == drawingNamespace) {
      std::u16string anchors;
      ForEachXlsxChild(xml, [&](const std::u16string& local) {
        const std::u16string outer = xml.ReadOuterXml();
        if (local == u"absoluteAnchor" || local == u"oneCellAnchor" || local == u"twoCellAnchor")
          anchors += outer;
      });
      for (auto& object : ReadAnchoredDrawingObjects(xml, anchors, colors)) {
        if (!object || object->Kind == TXlsxDrawingObjectKind::None) continue;
        IObjectProperties read = XlsxDrawingObjectToProperties(*object);
        if (!read) continue;
        if (!read->ShapeProperties) read->ShapeProperties = TShapeProperties::CreateShapeProperties();
        properties = std::move(read);
      }
    } else if (IsChartNamespace(ns)) {
      const std::vector<TCorners> anchors = ReadChartAnchors(xml);
      // Only a single anchor says where the shape lies inside its group.
      if (anchors.size() == 1 && properties->ShapeProperties)
        properties->ShapeProperties->ChildAnchor =
            TChildAnchor::Create(anchors[0].FromX, anchors[0].FromY, anchors[0].ToX, anchors[0].ToY);
    } else {
      more = xml.Read();
      continue;
    }
    more = xml.IsEndElement() || xml.IsEmptyElement() || !xml.Eof();
  }
  return properties;
}

void LoadSheetShapeXml(TSheet& sheet) {
  if (!sheet.Drawing.Tree()) return;
  std::vector<TEscherXlsxShapeRecord*> records;
  CollectPackages(sheet.Drawing.Tree()->Root(), records, 0);
  const IWorkbookColors* colors = sheet.Globals ? &sheet.Globals->Styles : nullptr;
  for (TEscherXlsxShapeRecord* record : records) {
    try {
      const std::vector<uint8_t> bytes = record->GetShapePackage();
      if (bytes.empty()) continue;
      TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
      record->DrawingMLShape = LoadShapeXml(stream, colors);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      const auto* engine = dynamic_cast<const EVadiDazException*>(&e);
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          u"The DrawingML copy of a shape is left out: " +
              (engine ? engine->Message() : rtl::Utf8ToUtf16(e.what())),
          u"drawing"));
    }
  }
}

}  // namespace workbook
