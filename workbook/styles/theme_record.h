// The workbook's theme record: made from a BIFF8 THEME record, from an xlsx theme part, or as a copy
// of one of the built-in themes compiled into the program.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/drawingml/theme.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/styles/styles_common.h"
#include "workbook/styles/theme_part_reader.h"

namespace workbook {

class TThemeRecord : public TReadOnlyRecord {
 public:
  static constexpr int32_t ThemeId = Biff8Id::Theme;
  static constexpr int32_t ContinueFrt12Id = Biff8Id::ContinueFrt12;
  // A theme package inside a THEME record may inflate to this many bytes; beyond that it is skipped.
  static constexpr int64_t MaxThemePackageInflated = 16 * 1024 * 1024;

  TThemeRecord();  // a new default theme
  static TRecordPtr<TThemeRecord> CreateCopy(const std::shared_ptr<ITheme>& theme,
                                             const std::vector<uint8_t>* rawData);
  // Raw data = body; then the continuation data and the package are read.
  static TRecordPtr<TThemeRecord> CreateFromBiff8(const std::vector<uint8_t>& body, TContinueRecord* chain);

  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return ThemeId; }
  void SetModified();
  // Reads a theme part's XML into this record's theme; what the theme does not interpret goes to Kept.
  void LoadThemePart(const std::vector<uint8_t>& xml);

  std::shared_ptr<ITheme> Theme;
  TThemeKeptXml Kept;
  std::unique_ptr<std::vector<uint8_t>> RawData;

 private:
  void ParseBiff8Data(TContinueRecord* chain);
};

// The 32-bit version at byte 12 when the body is longer than 15 bytes, else 0.
uint32_t ThemeVersionOfData(const std::vector<uint8_t>& body);
// A deep copy of the built-in theme of that version number, or nil.
TRecordPtr<TThemeRecord> CloneBuiltinThemeRecord(int32_t version);
// The record a BIFF8 THEME record stands for: a built-in theme when the version names one, else the
// package read from the record (continuation records of id 0x087F in the chain).
TRecordPtr<TThemeRecord> NewThemeRecordFromBiff8(const std::vector<uint8_t>& body, TContinueRecord* chain);

// The zip archive of built-in theme parts compiled into the program.
const std::vector<uint8_t>& EmptyThemesZip();

}  // namespace workbook
