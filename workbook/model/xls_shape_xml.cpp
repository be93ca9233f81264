#include "workbook/model/xls_shape_xml.h"

#include <string>
#include <string_view>
#include <vector>

#include "workbook/charts/chart_user_shapes.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/package/zip_reader.h"
#include "workbook/foundations/xml/name_tags.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

namespace T = TXlsxTag;

// The chart namespace of an `anchor` and the chart-drawing namespace of the anchors it holds, in the
// transitional and the strict form.
struct TChartNamespaces {
  std::u16string_view Chart, Drawing;
};
constexpr TChartNamespaces kChartNamespaces[] = {
    {u"http://schemas.openxmlformats.org/drawingml/2006/chart",
     u"http://schemas.openxmlformats.org/drawingml/2006/chartDrawing"},
    {u"http://purl.oclc.org/ooxml/drawingml/chart", u"http://purl.oclc.org/ooxml/drawingml/chartDrawing"}};

// The chart-drawing namespace that goes with a chart namespace; nil for another namespace.
const std::u16string_view* ChartDrawingNamespaceOf(const std::u16string& ns) {
  for (const TChartNamespaces& c : kChartNamespaces)
    if (ns == c.Chart) return &c.Drawing;
  return nullptr;
}

// The corners of the relative or absolute anchors a chart-drawing `anchor` holds, in order.
struct TCorners {
  double FromX = 0, FromY = 0, ToX = 0, ToY = 0;
};

// Each element lies in the chart-drawing namespace ns.
std::vector<TCorners> ReadChartAnchors(TOpenXmlReader& xml, std::u16string_view ns) {
  static const TTagSwitch kAnchors{T::relSizeAnchor, T::absSizeAnchor};
  static const TTagSwitch kCorners{T::from, T::to};
  static const TTagSwitch kPositions{T::x, T::y};
  std::vector<TCorners> anchors;
  const auto tagOf = [&](const TTagSwitch& tags) { return xml.ElementTagIn(tags, ns); };
  ForEachXlsxElementChild(
      xml, [&] { return tagOf(kAnchors); },
      [&](int32_t anchor) {
        if (anchor == 0) {
          xml.ReadOuterXml();
          return;
        }
        TCorners& c = anchors.emplace_back();
        ForEachXlsxElementChild(
            xml, [&] { return tagOf(kCorners); },
            [&](int32_t corner) {
              if (corner == 0) {
                xml.ReadOuterXml();
                return;
              }
              double& x = corner == T::from ? c.FromX : c.ToX;
              double& y = corner == T::from ? c.FromY : c.ToY;
              x = y = 0;
              ForEachXlsxElementChild(
                  xml, [&] { return tagOf(kPositions); },
                  [&](int32_t position) {
                    if (position == T::x)
                      x = xml.ReadElementDouble();
                    else if (position == T::y)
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
  static const TTagSwitch kAnchor{T::anchor};
  static const TTagSwitch kDrawingAnchors{T::absoluteAnchor, T::oneCellAnchor, T::twoCellAnchor};
  bool more = xml.Read();
  while (more) {
    // An `anchor` of the spreadsheet-drawing or a chart namespace: its namespace is asked next.
    if (xml.IsEndElement() || kAnchor(xml.LocalName()) != T::anchor) {
      more = xml.Read();
      continue;
    }
    const std::u16string ns = xml.GetNamespaceUri();
    const std::u16string_view* chartDrawing = ChartDrawingNamespaceOf(ns);
    if (ns == drawingNamespace) {
      std::u16string anchors;
      ForEachXlsxElementChild(
          xml, [&] { return xml.ElementTagIn(kDrawingAnchors, drawingNamespace); },
          [&](int32_t anchor) {
            const std::u16string outer = xml.ReadOuterXml();
            if (anchor != 0) anchors += outer;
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
    } else if (chartDrawing) {
      const std::vector<TCorners> anchors = ReadChartAnchors(xml, *chartDrawing);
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
