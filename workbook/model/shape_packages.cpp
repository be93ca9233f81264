#include "workbook/model/shape_packages.h"

#include <memory>
#include <string>
#include <vector>

#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/biff8/drawing/escher_tertiary_opt.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/streams.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_drawing_loader.h"

namespace workbook {

namespace {

bool IsShapePart(const std::u16string& name) {
  static const std::u16string tail = u"shapexml.xml";
  return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

void Trace(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(message, u"drawing"));
}

}  // namespace

void ApplyShapePackage(TEscherXlsxShapeRecord& record, const IWorkbookColors* colors) {
  TEscherOPTRecord* opt = record.PackageOpt;
  record.PackageOpt = nullptr;
  if (!opt) return;
  for (const auto& [name, bytes] : record.PackageParts) {
    if (!IsShapePart(name)) continue;
    std::unique_ptr<TXlsxDrawingObject> shape;
    try {
      TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
      std::unique_ptr<TOpenXmlReader> reader = TOpenXmlReader::CreateOnXmlStream(stream, false);
      TXlsxDrawingLoader loader(*reader, colors);
      loader.ReadDrawingPartContent(nullptr, false, [&shape](std::unique_ptr<TXlsxDrawingObject> o) {
        if (!shape) shape = std::move(o);
      });
    } catch (const std::exception& e) {
      const std::string what = e.what();
      Trace(u"The DrawingML copy of a shape cannot be read: " + std::u16string(what.begin(), what.end()));
      return;
    }
    if (!shape) return;
    // The DrawingML form holds what the escher properties could not say: its fill, line and
    // geometry replace theirs.
    for (TShapeOption id : shape->Options.Options()) {
      const TShapeOptionValue v = shape->Options.GetValue(id);
      if (v.IsNumber() && !v.IsPictureReference()) {
        opt->SetValue(id, static_cast<int32_t>(v.AsNumber()), std::nullopt);
      } else if (v.IsByteArray()) {
        const std::vector<uint8_t> data(v.GetBytes().begin(), v.GetBytes().end());
        opt->SetComplex(id, &data);
      }
    }
    return;
  }
}

void ApplyShapePackages(TEscherContainerRecord* root, const IWorkbookColors* colors) {
  if (!root) return;
  std::vector<std::pair<TEscherContainerRecord*, int32_t>> pending{{root, 0}};
  while (!pending.empty()) {
    auto [c, depth] = pending.back();
    pending.pop_back();
    for (int32_t i = 0; i < c->ContainedRecords.GetCount(); ++i) {
      TEscherRecord* r = c->ContainedRecords.GetItem(i);
      if (auto* t = dynamic_cast<TEscherXlsxShapeRecord*>(r)) ApplyShapePackage(*t, colors);
      if (auto* child = dynamic_cast<TEscherContainerRecord*>(r); child && depth < MaxEscherDepth)
        pending.emplace_back(child, depth + 1);
    }
  }
}

}  // namespace workbook
