// The property tables the drawing gives the objects it creates itself, as Excel writes them for
// those objects: built as bytes and read like a table from a file, so a new shape cannot be told
// from one that was read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace workbook {

class TBaseImageProperties;
class TEscherOPTRecord;
class TEscherContainerRecord;
class TEscherDwgCache;
class TEscherDwgGroupCache;

enum class TPresetOpt : int32_t {
  Picture,
  Comment,
  Shape,
  Group,
  Default,
  AutoFilter,
  CheckBox,
  Button,
  GroupBox,
  ComboBox,
  ListBox,
  Label,
  Spinner,
  ChartFrame,
  ControlPicture,
  OleObject
};

// The entries (id, value) in the order they are written; the pib of the picture kinds is 0 here.
std::vector<std::pair<int32_t, uint32_t>> PresetOptEntries(TPresetOpt kind, bool preferRelativeResize = true);
// A new table of the kind under the parent, its entries read as from a file. The picture kinds get
// their pib from StoreBlip afterwards.
std::unique_ptr<TEscherOPTRecord> NewPresetOpt(TPresetOpt kind, TEscherDwgGroupCache* groupCache,
                                               TEscherDwgCache* dwgCache, TEscherContainerRecord* parent,
                                               bool preferRelativeResize = true);

// The picture settings of a picture table once its picture is stored: the file name, the shape name,
// transparent colour, brightness, contrast and gamma (neutral values leave no entry), relative resize
// and aspect lock only when switched off, bi-level and grayscale only when on, and the crop.
void ApplyPictureSettings(TEscherOPTRecord& opt, const TBaseImageProperties& image,
                          const std::u16string& shapeName);

}  // namespace workbook
