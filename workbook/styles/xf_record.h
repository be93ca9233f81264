// XF records (cell and style formats) and their resolution into the cell model's TWbFormat.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "workbook/cells/cell_format.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/styles/border_fill_lists.h"
#include "workbook/styles/styles_common.h"

namespace workbook {

class TBiff8XFMap;
class TFontRecordList;
class TFormatRecordList;
class TStyleRecordList;
class TXFExtRecord;
class TWorkbookStyles;

// The alignment settings of a format. A plain-constructed value is bottom-aligned (the cell default);
// Create gives every field 0 or false, vertical alignment top included.
struct TWbCellAlignment {
  THWbAlignment HAlignment = THWbAlignment::General;
  TVWbAlignment VAlignment = TVWbAlignment::Bottom;
  uint8_t Rotation = 0;
  bool WrapText = false;
  uint8_t Indent = 0;
  bool JustifyLastLine = false;
  bool ShrinkToFit = false;
  uint8_t ReadingOrder = 0;
  int32_t RelativeIndent = 0;
  static TWbCellAlignment Create();
  bool Equals(const TWbCellAlignment& o) const;
  bool NotEquals(const TWbCellAlignment& o) const { return !Equals(o); }
  static bool Equals(const TWbCellAlignment& a, const TWbCellAlignment& b) { return a.Equals(b); }
  static bool NotEquals(const TWbCellAlignment& a, const TWbCellAlignment& b) { return !a.Equals(b); }
  // HashOfValues over the nine fields in order (booleans as 1 or 0); equal values hash alike.
  size_t GetHashCode() const;
  static size_t GetHashCode(const TWbCellAlignment& a) { return a.GetHashCode(); }
};

enum TXFColorSlot { XfcFillFg = 0, XfcFillBg, XfcLeft, XfcTop, XfcRight, XfcBottom, XfcDiagonal, XfcCount };

class TXFRecord : public TReadOnlyRecord {
 public:
  static constexpr int32_t XFId = Biff8Id::XF;
  static constexpr int32_t NoParent = 4095;

  void Init(int32_t id);
  // A BIFF8 body (20 bytes); shorter bodies raise ERangeError.
  static TRecordPtr<TXFRecord> Create(int32_t id, const std::vector<uint8_t>& data, TBorderList& borders,
                                      TPatternList& fills, const TBiff8XFMap* map);
  // A BIFF5/BIFF7 body (16 bytes).
  static TRecordPtr<TXFRecord> CreateFromData(int32_t id, const std::vector<uint8_t>& data,
                                              TBorderList& borders, TPatternList& fills,
                                              const TBiff8XFMap* map);
  static TRecordPtr<TXFRecord> CreateFromValues(int32_t font, int32_t format, int32_t fill, int32_t border,
                                                bool isStyle, int32_t parent, THWbAlignment hAlign,
                                                TVWbAlignment vAlign, bool locked, bool hidden, bool wrap,
                                                bool shrink, bool quotePrefix, uint8_t rotation,
                                                uint8_t readingOrder, uint8_t indent, bool pivotButton,
                                                const TLinkedStyle& links);
  static TRecordPtr<TXFRecord> CreateFromWbFormat(const TWbFormat& format, bool isDefault,
                                                  TWorkbookStyles& styles, bool createParent);

  void GetWbFormat(TWbFormat& out, const TStyleRecordList& styles, const TFontRecordList& fonts,
                   const TFormatRecordList& formats, const TBorderList& borders,
                   const TPatternList& fills) const;
  void ApplyXFExt(const TXFExtRecord& ext, TWorkbookStyles& styles);
  // Reads every property of an extension as ApplyXFExt will and raises the reader's error for one
  // that cannot be read, before anything changes.
  static void CheckXFExt(const TXFExtRecord& ext);
  int32_t FontListIndex(const TFontRecordList& fonts) const;
  // Border and fill indexes outside the lists become 0 (xlsx ids that name no element).
  void ClampToLists(const TBorderList& borders, const TPatternList& fills);
  void CopyLinkedFromStyle(const TXFRecord& style);
  void ClearHashCache() { hash_ = 0; }
  void AddFutureStorage(const std::u16string& element) { KeptElements.push_back(element); }

  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return recordId_; }
  int64_t TotalSizeNoHeaders() const override { return 20; }
  int64_t TotalSize() const override { return 24; }
  bool Equals(const TXFRecord& o) const;
  size_t GetHashCode() const;

  int32_t FontIndex = 0;
  int32_t BorderIndex = 0;
  int32_t FillIndex = 0;
  int32_t FormatIndex = 0;
  bool QuotePrefix = false;
  bool PivotButton = false;
  TLinkedStyle LinkedStyle;
  bool IsStyle = false;
  int32_t Parent = 0;
  std::array<TColorIndexCache, XfcCount> ColorCaches{};
  TWbCellAlignment Alignment;
  TWbProtection Protection;
  std::vector<std::u16string> KeptElements;

 private:
  void LoadFromBiff8(const std::vector<uint8_t>& data, TBorderList& borders, TPatternList& fills,
                     const TBiff8XFMap* map);
  void LoadFromBiff5(const std::vector<uint8_t>& data, TBorderList& borders, TPatternList& fills,
                     const TBiff8XFMap* map);
  void SetParentAndLinks(uint16_t word45, uint32_t usedBits, const TBiff8XFMap* map);
  int32_t recordId_ = XFId;
  mutable size_t hash_ = 0;
};

// The automatic colour kinds an automatic fill foreground or background gets for a pattern.
int32_t PatternFgDefaultColor(int32_t pattern);
int32_t PatternBgDefaultColor(int32_t pattern);

}  // namespace workbook
