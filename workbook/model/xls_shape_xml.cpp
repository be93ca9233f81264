#include "workbook/model/xls_shape_xml.h"

#include <string>
#include <string_view>
#include <vector>

#include "workbook/charts/chart_user_shapes.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/package/zip_reader.h"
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

bool IsShapePartName(const std::u16string& name) {
  static constexpr std::u16string_view tail = u"shapexml.xml";
  return name.size() >= tail.size() && std::u16string_view(name).substr(name.size() - tail.size()) == tail;
}

// A package that keeps no relationships: its part named shapexml.xml, if any.
std::u16string ShapePartByName(TPackageReader& package) {
  TZippyReader& zip = package.Zip();
  for (int32_t i = 0; i < zip.Entries().Count(); ++i)
    if (IsShapePartName(zip.Entries()[i].Name)) return zip.Entries()[i].Name;
  return {};
}

// The anchors of the part the reader is on.
TShapeXml ReadShapePart(TOpenXmlReader& xml, const IWorkbookColors* colors) {
  TShapeXml result;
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
        if (!object) continue;
        if (object->Kind != TXlsxDrawingObjectKind::None) {
          if (IObjectProperties read = XlsxDrawingObjectToProperties(*object)) {
            if (!read->ShapeProperties) read->ShapeProperties = TShapeProperties::CreateShapeProperties();
            properties = std::move(read);
          }
        }
        if (!result.Shape) result.Shape = std::move(object);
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
  result.Properties = std::move(properties);
  return result;
}

}  // namespace

TShapeXml ReadShapeXml(TStream& package, const IWorkbookColors* colors) {
  bool strict = false;
  auto reader = TOpenXmlReader::CreateOnPackage(package, true, nullptr, u"", TOpenXmlReader::AllErrorActions,
                                                false, false, strict);
  if (reader->NotAPackage()) return {};
  reader->SelectPackageShapePart();
  if (reader->CurrentPart()) return ReadShapePart(*reader, colors);
  // Without relationships (nor content types) the part named as a shape part is read on its own.
  const std::u16string name = ShapePartByName(*reader->Package());
  if (name.empty()) return {};
  std::unique_ptr<TStream> part = reader->Package()->Zip().OpenEntry(name);
  std::unique_ptr<TOpenXmlReader> alone = TOpenXmlReader::CreateOnXmlStream(*part, false);
  return ReadShapePart(*alone, colors);
}

IObjectProperties LoadShapeXml(TStream& package, const IWorkbookColors* colors) {
  return ReadShapeXml(package, colors).Properties;
}

}  // namespace workbook
