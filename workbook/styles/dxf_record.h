// Differential formats (DXF): partial cell formats that conditional formats and table styles point
// to, and the workbook's find-or-add list of them.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "workbook/cells/apply_format.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/styles/border_fill_lists.h"
#include "workbook/styles/format_record.h"
#include "workbook/styles/xf_record.h"

namespace workbook {

struct TWbApplyCellAlignment {
  bool HAlignment = false, VAlignment = false, Rotation = false, WrapText = false, Indent = false,
       JustifyLastLine = false, ShrinkToFit = false, ReadingOrder = false, RelativeIndent = false;
  bool Equals(const TWbApplyCellAlignment& o) const;
};

// Inner borders of a DXF (table styles): the horizontal and vertical lines between cells.
struct TWbOutsideBorders {
  TWbOneBorder Horizontal;
  bool HorizontalPresent = false;
  TWbOneBorder Vertical;
  bool VerticalPresent = false;
  bool IsEmpty() const { return !HorizontalPresent && !VerticalPresent; }
  bool Equals(const TWbOutsideBorders& o) const;
  size_t GetHashCode() const;
};

namespace styles_detail {
// Two sides of style 0 are equal whatever their colours.
bool SameBorderSide(const TWbOneBorder& a, const TWbOneBorder& b);
}  // namespace styles_detail

class TDXFRecord : public TReadOnlyRecord {
 public:
  static constexpr int32_t DXFId = Biff8Id::DXF;
  static TRecordPtr<TDXFRecord> CreateEmpty() { return MakeRecord<TDXFRecord>(); }
  // A BIFF8 DXF body; property data past the body raises ERangeError.
  static TRecordPtr<TDXFRecord> Create(int32_t recordId, const std::vector<uint8_t>& data);

  void EnsureFont();
  void EnsureBorders();
  void EnsureBorderFlags();
  void SetNumberFormat(TRecordPtr<TFormatRecord> record) { NumberFormat = std::move(record); }
  // The number format of a text through the workbook's formats: the index find-or-add gives, with a
  // record of its own also when the text is a built-in format (whose slot holds no record).
  void SetNumberFormatText(const std::u16string& text, TFormatRecordList& formats);
  void SetFill(const TWbFillPattern& fill, const TWbApplyFillPattern& flags);
  void AddFutureStorage(const std::u16string& element) { KeptElements.push_back(element); }

  void ApplyFontTo(TWbFont& font) const;
  void ApplyBordersTo(TWbBorders& borders) const;
  void ApplyFillTo(TWbFillPattern& fill) const;

  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return DXFId; }
  bool Equals(const TDXFRecord& o) const;
  size_t GetHashCode() const;

  TWbFont Font;  // unassigned (no name) while no font part is given
  TWbApplyFont FontFlags;
  TRecordPtr<TFormatRecord> NumberFormat;
  TWbFillPattern Fill;
  TWbApplyFillPattern FillFlags;
  TWbCellAlignment Alignment;
  TWbApplyCellAlignment AlignmentFlags;
  TWbBorders Borders;  // unassigned while no border part is given
  TWbApplyBorders BorderFlags;
  std::unique_ptr<TWbOutsideBorders> InnerBorders;
  TWbProtection Protection;
  TWbProtection ProtectionFlags = TWbProtection::CreateEmpty();
  std::vector<std::u16string> KeptElements;

 private:
  void LoadFromBiff8(const std::vector<uint8_t>& data);
};

class TDXFRecordList {
 public:
  TDXFRecordList() = default;
  TDXFRecordList(const TDXFRecordList&) = delete;
  TDXFRecordList& operator=(const TDXFRecordList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TDXFRecord* GetItem(int32_t i) const;
  void Add(TRecordPtr<TDXFRecord> record);
  void Delete(int32_t i);
  // The index of an equal DXF (the record is dropped; existed set true), or of the record appended.
  int32_t FindOrAdd(TRecordPtr<TDXFRecord> record, bool* existed = nullptr);

 private:
  struct Hash {
    size_t operator()(const TDXFRecord* r) const { return r->GetHashCode(); }
  };
  struct Eq {
    bool operator()(const TDXFRecord* a, const TDXFRecord* b) const { return a->Equals(*b); }
  };
  std::vector<TRecordPtr<TDXFRecord>> items_;
  std::unordered_map<const TDXFRecord*, int32_t, Hash, Eq> cache_;
};

// The underline of a BIFF8 underline code (0x01 single, 0x02 double, 0x21 and 0x22 their accounting
// forms); any other code is no underline.
TWbUnderline UnderlineFromBiffCode(uint32_t value);

}  // namespace workbook
