// Fuzz target: hostile bytes as a shape's property table. The first two bytes give the number of
// entries the header declares, the rest is the table's data; the table is parsed, then every named
// property, string, fill and picture transform is asked for, and the table is edited.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "workbook/biff8/drawing/escher_fill_convert.h"
#include "workbook/biff8/drawing/escher_opt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  if (size < 2) return 0;
  const int32_t entries = (data[0] | (data[1] << 8)) & 0x0FFF;
  TEscherOPTRecord opt(TEscherRecordHeader::Create(0x03 | (entries << 4), 0xF00B, 0), nullptr, nullptr,
                       nullptr);
  try {
    opt.SetDataAndLoad(std::vector<uint8_t>(data + 2, data + size));
  } catch (const std::exception&) {
    return 0;
  }
  try {
    for (const auto& entry : opt.Properties) {
      (void)opt.GetString(entry.first);
      (void)opt.PropertySize(entry.first);
    }
    (void)opt.GetVisible();
    (void)opt.GetLockAspectRatio();
    (void)opt.GetCrop();
    (void)opt.GetDescription();
    (void)opt.GetRotation();
    (void)opt.BuildTransforms();
    (void)GetEscherFill(opt, nullptr, true, true);
    opt.SetVisible(false);
    opt.SetCrop(TCropArea::CreateUnset());
    opt.SetShapeNameProperty(u"x");
    opt.DeleteAllProperties();
  } catch (const std::exception&) {
  }
  return 0;
}
