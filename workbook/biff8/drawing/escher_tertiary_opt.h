// The tertiary property table of a shape (record 0xF122): the same entries as the shape's property
// table, holding what that one cannot: the hyperlink tooltip (0x038D, UTF-16 text with a terminator)
// and the shape written in DrawingML as a small zip package (0x03A9).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/drawingml/object_properties.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

class TEscherXlsxShapeRecord : public TEscherDataRecord {
 public:
  static constexpr int32_t RecordType = EscherId::TertiaryOpt;
  static constexpr int32_t PropTooltip = 0x038D, PropShapePackage = 0x03A9;
  // The most the package's parts may inflate to, together.
  static constexpr int64_t MaxPackageInflated = 16 * 1024 * 1024;

  TEscherXlsxShapeRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                         TEscherDwgCache* dwgCache, TEscherContainerRecord* parent,
                         TEscherOPTRecord* linkedOpt)
      : TEscherDataRecord(header, groupCache, dwgCache, parent), LinkedOpt(linkedOpt) {}
  // A loaded record holding only the tooltip (version 3, one entry 0xC38D); without entries for an
  // empty tooltip.
  static std::unique_ptr<TEscherXlsxShapeRecord> CreateWithTooltip(const std::u16string& tooltip,
                                                                   TEscherDwgGroupCache* groupCache,
                                                                   TEscherDwgCache* dwgCache,
                                                                   TEscherContainerRecord* parent);

  // An entry table running past the data is xls error 20.
  std::u16string GetTooltip();
  // The package bytes; empty without one.
  std::vector<uint8_t> GetShapePackage();
  // The DrawingML parts of the package (every part but content types and relationships), read with
  // the inflate limit; a package that cannot be read is xls error 20 or the zip reader's error.
  std::vector<std::pair<std::u16string, std::vector<uint8_t>>> ReadShapePackageParts();
  // Empty removes the tooltip.
  void SetTooltip(const std::u16string& text);
  // Replaces, inserts (before the first entry of a greater number) or, with nil bytes, removes the
  // entry's complex part; extra zero bytes follow the given ones.
  void SetComplexProperty(int32_t property, const std::vector<uint8_t>* bytes, int32_t extra);
  // Once read: the package is checked (a damaged one goes to the error trace, the escher properties
  // stay) and the link to the OPT record dropped.
  void AfterLoad(TExcelFile* workbook) override;

  TEscherOPTRecord* LinkedOpt = nullptr;
  // The property table the package's shape completes once its DrawingML is read (by the workbook,
  // which has the DrawingML reader); set by AfterLoad when the package was read, nil otherwise.
  TEscherOPTRecord* PackageOpt = nullptr;
  // The package's parts as read after loading (empty when it had none or it could not be read, and
  // once the sheet's drawing has read the package's shape).
  std::vector<std::pair<std::u16string, std::vector<uint8_t>>> PackageParts;
  // The package's shape read as DrawingML object properties when the sheet's drawing loads (nil when
  // it has none or it could not be read).
  IObjectProperties DrawingMLShape;
  // A group shape read from DrawingML: the child offset and extent of its transform as x1, y1, x2, y2
  // (empty for other shapes).
  std::vector<int64_t> GroupTransform;

 private:
  struct TEntry {
    int32_t Property = 0;
    bool Complex = false;
    uint32_t Value = 0;
    int64_t EntryAt = 0, ComplexAt = 0;
  };
  std::vector<TEntry> Entries() const;
};

}  // namespace workbook
