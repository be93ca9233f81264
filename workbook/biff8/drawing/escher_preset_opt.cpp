/*
 * Builds the starting property table of a shape from fixed lists of id and value pairs, one list
 * per kind. PresetOptEntries picks the list, and NewPresetOpt packs it into little-endian bytes,
 * makes a record whose header matches them and lets that record load the bytes.
 * ApplyPictureSettings works on a table that already exists and lays the settings of one image
 * over it. A table leaves NewPresetOpt without its picture reference, so for a picture that
 * reference has to be stored before the settings are applied.
 */
#include "workbook/biff8/drawing/escher_preset_opt.h"

#include "platform/rtl/byte_writer.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/drawingml/image_properties.h"

namespace workbook {

// Nothing sorts the pairs later, so the order within a list is the order of the bytes in the
// record. Only OleObject looks at preferRelativeResize.
std::vector<std::pair<int32_t, uint32_t>> PresetOptEntries(TPresetOpt kind, bool preferRelativeResize) {
  switch (kind) {
    case TPresetOpt::Picture:
      return {{260, 0}, {447, 0x00010000}, {959, 0x00080000}};
    case TPresetOpt::Comment:
      return {{128, 0},          {191, 0x00080008}, {344, 0},          {385, 0x08000050}, {387, 0x08000050},
              {447, 0x00110010}, {513, 0},          {575, 0x00030003}, {959, 0x000A0002}};
    case TPresetOpt::Shape:
      return {{191, 0x00080008}, {447, 0x00110010}};
    case TPresetOpt::Group:
      return {{4, 0}, {127, 0x00040004}, {959, 0}};
    case TPresetOpt::Default:
      return {{191, 0x00080008}, {385, 0x08000009}, {448, 0x08000040}};
    case TPresetOpt::AutoFilter:
      return {{127, 0x01040104}, {191, 0x00080008}, {511, 0x00080000}, {959, 0x00020000}};
    case TPresetOpt::CheckBox:
      return {{127, 0x01000100}, {128, 0},          {133, 1},          {139, 2},          {191, 0x001A0008},
              {383, 0x00290029}, {385, 0x08000041}, {447, 0x00100000}, {448, 0x08000040}, {511, 0x00080000}};
    case TPresetOpt::Button:
      return {{127, 0x01000100}, {128, 0},          {133, 1},          {139, 2},          {191, 0x001A0008},
              {385, 0x08000043}, {387, 0x08000043}, {447, 0x00110011}, {448, 0x08000040}, {959, 0x00080008}};
    case TPresetOpt::GroupBox:
      return {{127, 0x01000100}, {128, 0},          {133, 1},          {139, 2},
              {191, 0x001A0008}, {447, 0x00100000}, {448, 0x08000040}, {511, 0x00080008}};
    case TPresetOpt::ComboBox:
      return {{127, 0x01000100}, {133, 1}, {191, 0x00080008}, {448, 0x08000040}, {511, 0x00080000}};
    case TPresetOpt::ListBox:
      return {{127, 0x01000100}, {191, 0x00080008}, {448, 0x08000040}, {511, 0x00080000}};
    case TPresetOpt::Label:
      return {{127, 0x01000100}, {128, 0},          {133, 1},          {139, 2},         {191, 0x001A0008},
              {385, 0x08000041}, {447, 0x00100000}, {448, 0x08000040}, {511, 0x00080000}};
    case TPresetOpt::Spinner:
      return {{127, 0x01040104}, {191, 0x00080008}, {448, 0x08000040}};
    case TPresetOpt::ChartFrame:
      return {{127, 0x01040104}, {191, 0x00080008}, {385, 0x0800004E}, {447, 0x00100010}, {959, 0x00020000}};
    case TPresetOpt::ControlPicture:
      return {{191, 0x00080008}, {260, 0}, {267, 1}, {385, 0x08000009}, {387, 0x08000009}, {511, 0x00080000}};
    // The flag changes the value of entry 831 and not its presence, so the table has the same
    // number of entries either way.
    case TPresetOpt::OleObject:
      return {{191, 0x00080008}, {260, 0},
              {267, 1},          {385, 0x08000041},
              {387, 0x08000041}, {511, 0x00080008},
              {448, 0x08000040}, {831, preferRelativeResize ? 0x00100010u : 0u}};
  }
  // Each enumerator has its case above, so only a value cast from outside the enum gets here.
  // NewPresetOpt would make an empty table from it.
  return {};
}

std::unique_ptr<TEscherOPTRecord> NewPresetOpt(TPresetOpt kind, TEscherDwgGroupCache* groupCache,
                                               TEscherDwgCache* dwgCache, TEscherContainerRecord* parent,
                                               bool preferRelativeResize) {
  const std::vector<std::pair<int32_t, uint32_t>> entries = PresetOptEntries(kind, preferRelativeResize);
  std::vector<uint8_t> bytes;
  for (const auto& [id, value] : entries) {
    // The picture reference is stored through the picture store afterwards, not as a number.
    if (id == TEscherOPTRecord::PropPib) continue;
    // An entry takes six bytes, two for the id and four for the value. The division by 6 below
    // depends on that width.
    rtl::AppendLE<uint16_t>(bytes, static_cast<uint16_t>(id));
    rtl::AppendLE<uint32_t>(bytes, static_cast<uint32_t>(value));
  }
  // Counted from the bytes and not from the list, because a skipped picture reference must not be
  // counted. Spinner has 3 entries, so 18 bytes, a count of 3 and a first header word of (3 << 4)
  // | 3 = 0x33.
  const int32_t count = static_cast<int32_t>(bytes.size() / 6);
  auto opt = std::make_unique<TEscherOPTRecord>(
      TEscherRecordHeader::Create((count << 4) | 3, 0xF00B, static_cast<int64_t>(bytes.size())), groupCache,
      dwgCache, parent);
  // The bytes are moved away here, so their size had to be read for the header first.
  opt->SetDataAndLoad(std::move(bytes));
  return opt;
}

void ApplyPictureSettings(TEscherOPTRecord& opt, const TBaseImageProperties& image,
                          const std::u16string& shapeName) {
  // An empty name makes no call, so a name already in the table stays.
  if (!image.FileName.empty()) opt.SetPictureName(image.FileName);
  if (!shapeName.empty()) opt.SetShapeNameProperty(shapeName);
  // A colour of more than 32 bits is no colour: no entry.
  opt.SetTransparentColor(image.TransparentColor >= 0 && image.TransparentColor <= 0xFFFFFFFF
                              ? static_cast<int32_t>(static_cast<uint32_t>(image.TransparentColor))
                              : -1);
  // These three are handed over untested; leaving out a neutral value is left to the setters.
  opt.SetBrightness(image.Brightness);
  opt.SetContrast(image.Contrast);
  opt.SetGamma(image.Gamma);
  // The four switches work one way: the setter is called only for the unusual state, and otherwise
  // whatever the table already holds is kept.
  if (!image.PreferRelativeResize) opt.SetPreferRelativeResize(false);
  if (!image.LockAspectRatio) opt.SetLockAspectRatio(false);
  if (image.BiLevel) opt.SetBiLevel(true);
  if (image.Grayscale) opt.SetGrayscale(true);
  opt.SetCrop(image.GetCropArea());
}

}  // namespace workbook
