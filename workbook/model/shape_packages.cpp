/*
 * Walks a tree of escher records and, for each shape record that carries a package, parses it into
 * DrawingML properties and then overwrites matching entries of the shape's property table. A
 * record is used up on the way: its table pointer and parts are cleared before the parse, so a
 * second call finds nothing to do. A package that fails to parse costs only its own record, and
 * the walk goes on.
 */
#include "workbook/model/shape_packages.h"

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/escher_fill_convert.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/biff8/drawing/escher_tertiary_opt.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/xls_shape_xml.h"

namespace workbook {

namespace {

void Trace(const std::exception& e) {
  const auto* engine = dynamic_cast<const EVadiDazException*>(&e);
  ReportRecoverableError(
      std::make_unique<TRecoveryInvalidRecord>(u"The DrawingML copy of a shape cannot be read: " +
                                                   (engine ? engine->Message() : rtl::Utf8ToUtf16(e.what())),
                                               u"drawing"));
}

// The DrawingML form holds what the escher properties could not say: its fill, line and geometry
// (with the adjust values) replace theirs, converted from its model.
void ApplyOptions(const TXlsxDrawingObject& shape, TEscherOPTRecord& opt, const IWorkbookColors* colors) {
  // Plain options go in first, so the fill, line and geometry converted below win where both set
  // the same property.
  for (TShapeOption id : shape.Options().Options()) {
    const TShapeOptionValue v = shape.Options().GetValue(id);
    if (v.IsNumber() && !v.IsPictureReference()) {
      opt.SetValue(id, static_cast<int32_t>(v.AsNumber()), std::nullopt);
    } else if (v.IsByteArray()) {
      const std::vector<uint8_t> data(v.GetBytes().begin(), v.GetBytes().end());
      opt.SetComplex(id, &data);
    }
  }
  constexpr TSystemColor kFallback = 21;  // infoBk stands in for colours without an escher form
  const TObjectProperties& p = *shape.Properties;
  if (p.Fill) SetEscherFill(opt, p.Fill, nullptr, colors, kFallback, false);
  if (p.Line) SetEscherLine(opt, p.Line, nullptr, colors, kFallback);
  if (shape.Shape().ShapeGeom) opt.SetShapeGeometry(shape.Shape().ShapeGeom, nullptr);
}

}  // namespace

void ApplyShapePackage(TEscherXlsxShapeRecord& record, const IWorkbookColors* colors) {
  TEscherOPTRecord* opt = std::exchange(record.PackageOpt, nullptr);
  // Without parts the record has no package, or one its loading found damaged and traced.
  if (record.PackageParts.empty()) return;
  record.PackageParts.clear();
  TShapeXml read;
  try {
    const std::vector<uint8_t> bytes = record.GetShapePackage();
    TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
    read = ReadShapeXml(stream, colors);
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so it needs its own handler ahead of the general one;
    // otherwise running out of memory would be traced as a damaged package.
    throw;
  } catch (const std::exception& e) {
    Trace(e);
    return;
  }
  record.DrawingMLShape = std::move(read.Properties);
  // The DrawingML properties are stored either way; the options need both a shape in the package
  // and a table to go into.
  if (opt && read.Shape) ApplyOptions(*read.Shape, *opt, colors);
}

void ApplyShapePackages(TEscherContainerRecord* root, const IWorkbookColors* colors) {
  if (!root) return;
  std::vector<std::pair<TEscherContainerRecord*, int32_t>> pending{{root, 0}};
  while (!pending.empty()) {
    // The pair is copied out before the pop, since emplace_back below may move the vector's
    // storage.
    auto [c, depth] = pending.back();
    pending.pop_back();
    for (int32_t i = 0; i < c->ContainedRecords.GetCount(); ++i) {
      TEscherRecord* r = c->ContainedRecords.GetItem(i);
      if (auto* t = dynamic_cast<TEscherXlsxShapeRecord*>(r)) ApplyShapePackage(*t, colors);
      // The root has depth 0. A container at MaxEscherDepth still has its own records read, but
      // containers inside it are not entered.
      if (auto* child = dynamic_cast<TEscherContainerRecord*>(r); child && depth < MaxEscherDepth)
        pending.emplace_back(child, depth + 1);
    }
  }
}

}  // namespace workbook
