// Records that sit at a row and column, the cell records that hold one cell's value, the packed cell
// entry of the row lists, MULRK/MULBLANK reading and the ROW record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/cells/cell_arena.h"
#include "workbook/cells/cell_value.h"

namespace workbook {

class ICellList;
class TFormulaCellRecord;
class TCellRecord;
class TSSTEntry;
struct TSheetInfo;
struct TFormulaTextSettings;  // formula-text settings of the workbook interface, handed through unread
struct TXlsCellRange;

// Value kinds of row/column records.
namespace TValueKind {
inline constexpr int32_t Note = 0, Blank = 1, Number = 3, String = 4, BoolErr = 5, Formula = 6, Row = 8;
}

// BIFF8 record ids the cell model knows.
namespace CellRecordId {
inline constexpr int32_t Note = 28, RString = 214, Sst = 252, LabelSst = 253, Blank = 513, Number = 515,
                         Label = 516, BoolErr = 517, Row = 520, Rk = 638, MulRk = 189, MulBlank = 190,
                         Formula = 6;
}

// Base of the records that stand at a row and column; the row and column themselves live in the
// store that holds the record.
class TBaseRowColRecord : public TBaseRecord {
 public:
  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext*) const override { return NewInstanceCopy(); }
  void SaveToStream(IRecordWriter&, TRecordSaveContext*) const override {}
  int64_t TotalSize() const override { return TotalSizeNoHeaders() + 4; }
  int64_t TotalSizeNoHeaders() const override { return 4; }

  virtual bool NeedsArrange() const { return false; }
  virtual int32_t ValueKind() const = 0;
  // The record as a formula cell's, nil for any other kind.
  virtual TFormulaCellRecord* AsFormulaCell() { return nullptr; }
  // The record as one holding a cell's value, nil for any other kind.
  virtual TCellRecord* AsCellRecord() { return nullptr; }
  // 1 for RK records and 2 for BLANK: the records saved together as MULRK and MULBLANK.
  virtual int32_t MulRecordGroup() const { return 0; }
  virtual void ArrangeInsertRange(const TXlsCellRange&, int32_t /*rowCount*/, int32_t /*colCount*/,
                                  TSheetInfo*) {}
};

// A record holding the value of one cell.
class TCellRecord : public TBaseRowColRecord {
 public:
  int64_t TotalSizeNoHeaders() const override { return 6; }
  TCellRecord* AsCellRecord() override { return this; }
  // The empty value in the base.
  virtual void GetCellValue(TCellValue& value, const ICellList* cells,
                            const TFormulaTextSettings* settings) const;
};

// NUMBER: a double.
class TNumberRecord : public TCellRecord {
 public:
  explicit TNumberRecord(double value) : Value(value) {}
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TNumberRecord>(Value); }
  int32_t Id() const override { return CellRecordId::Number; }
  bool HasInvalidData() const override;
  int64_t TotalSizeNoHeaders() const override { return 14; }
  int32_t ValueKind() const override { return TValueKind::Number; }
  void GetCellValue(TCellValue& value, const ICellList*, const TFormulaTextSettings*) const override {
    value = TCellValue::FromNumber(Value);
  }
  double Value;
};

// RK: a number in 32 bits. The cell store folds it into the cell entry and keeps no record.
class TRKRecord : public TCellRecord {
 public:
  explicit TRKRecord(int32_t rk) : RK(rk) {}
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TRKRecord>(RK); }
  int32_t Id() const override { return CellRecordId::Rk; }
  int64_t TotalSizeNoHeaders() const override { return 10; }
  int32_t ValueKind() const override { return TValueKind::Number; }
  int32_t MulRecordGroup() const override { return 1; }
  void GetCellValue(TCellValue& value, const ICellList*, const TFormulaTextSettings*) const override {
    value = TCellValue::FromNumber(DecodeRK(RK));
  }

  // Bit 0: divided by 100; bit 1: bits 2-31 a signed integer, else the upper 30 bits of a double.
  static double DecodeRK(int32_t rk);
  // The RK form of a number: the value, then the value times 100 (the divided flag), each tried as the
  // upper 30 bits of a double before the integer form; false for NaN, infinities, magnitudes above
  // 1e300 and numbers neither form holds. -0 is taken as 0. Decoding may not give the value back
  // exactly (a value times 100 that rounds to a whole number).
  static bool EncodeRK(double value, int32_t& rk);
  // True and the RK form when EncodeRK gives one that reads back as exactly this double.
  static bool IsRKRepresentable(double value, int32_t& rk);
  int32_t RK;
};

// BLANK: one shared instance for every blank cell; releasing it does nothing, copying gives itself.
class TBlankRecord final : public TCellRecord {
 public:
  static TBlankRecord* Instance();
  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext*) const override { return NewInstanceCopy(); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override {
    return TRecordPtr<TBaseRecord>(const_cast<TBlankRecord*>(this));
  }
  void Release() override {}
  int32_t Id() const override { return CellRecordId::Blank; }
  int32_t ValueKind() const override { return TValueKind::Blank; }
  int32_t MulRecordGroup() const override { return 2; }

 private:
  TBlankRecord() = default;
};

// BOOLERR: a boolean or an error code.
class TBoolErrRecord : public TCellRecord {
 public:
  static TRecordPtr<TBoolErrRecord> CreateBoolean(bool value) {
    return MakeRecord<TBoolErrRecord>(static_cast<uint8_t>(value ? 1 : 0), false);
  }
  static TRecordPtr<TBoolErrRecord> CreateError(int32_t code) {
    return MakeRecord<TBoolErrRecord>(static_cast<uint8_t>(code), true);
  }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override {
    return MakeRecord<TBoolErrRecord>(Value, IsError);
  }
  int32_t Id() const override { return CellRecordId::BoolErr; }
  int64_t TotalSizeNoHeaders() const override { return 8; }
  int32_t ValueKind() const override { return TValueKind::BoolErr; }
  void GetCellValue(TCellValue& value, const ICellList*, const TFormulaTextSettings*) const override;
  uint8_t Value;
  bool IsError;

 private:
  friend struct TRecordFactory;
  TBoolErrRecord(uint8_t value, bool isError) : Value(value), IsError(isError) {}
};

// LABEL (BIFF8): kept over its record data (row, column, XF, then a string with a 16-bit count); the
// cell store turns it into a shared string.
class TLabelRecord : public TCellRecord {
 public:
  static TRecordPtr<TLabelRecord> CreateOnData(std::vector<uint8_t> data) {
    return MakeRecord<TLabelRecord>(std::move(data));
  }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TLabelRecord>(Data); }
  int32_t Id() const override { return CellRecordId::Label; }
  int64_t TotalSizeNoHeaders() const override { return static_cast<int64_t>(Data.size()); }
  int32_t ValueKind() const override { return TValueKind::String; }
  // TXlsAdapterError::ErrorReadingRecord when the data does not hold the string.
  void GetCellValue(TCellValue& value, const ICellList*, const TFormulaTextSettings*) const override;
  std::vector<uint8_t> Data;

 private:
  friend struct TRecordFactory;
  explicit TLabelRecord(std::vector<uint8_t> data) : Data(std::move(data)) {}
};

// RSTRING: a text with BIFF8 formatting runs (4 bytes each); the fonts are resolved through the
// workbook the cell list leads to.
class TRStringRecord : public TCellRecord {
 public:
  TRStringRecord(std::u16string text, std::vector<uint8_t> runs)
      : Text(std::move(text)), Runs(std::move(runs)) {}
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TRStringRecord>(Text, Runs); }
  int32_t Id() const override { return CellRecordId::RString; }
  int32_t ValueKind() const override { return TValueKind::String; }
  void GetCellValue(TCellValue& value, const ICellList* cells, const TFormulaTextSettings*) const override;
  std::u16string Text;
  std::vector<uint8_t> Runs;
};

// The packed entry of one cell in its row's array: a 32-bit word and a 64-bit slot with nothing
// between them (12 bytes, 4-byte aligned).
//   word bits 0-15 XF index, 16-29 column, 30 a double held inline, 31 an RK value held inline.
//   slot: the cell's record, the sign-extended RK value, or the double's bits.
// Numbers never need a record: an RK record is folded into its entry, and so is a NUMBER record
// with a finite value (a non-finite one stays a record, whose save writes #NUM!).
struct TCell {
  uint32_t Word = 0;
  uint32_t SlotLo = 0;
  uint32_t SlotHi = 0;

  static constexpr uint32_t InlineRK = 0x80000000u;
  static constexpr uint32_t InlineDouble = 0x40000000u;
  static constexpr uint32_t InlineMask = InlineRK | InlineDouble;

  // An RK record, or a NUMBER record with a finite value, is folded inline and released.
  static TCell Create(int32_t col, int32_t xf, TBaseRowColRecord* record);
  static TCell Create(int32_t col, int32_t xf, TRecordPtr<TBaseRowColRecord> record) {
    return Create(col, xf, record.release());
  }
  static TCell CreateRK(int32_t col, int32_t xf, int32_t rk);
  // RK form when it reads back exactly, else the double inline.
  static TCell CreateNumber(int32_t col, int32_t xf, double value);
  static TCell CreateBlank(int32_t col, int32_t xf) { return Create(col, xf, TBlankRecord::Instance()); }
  static TCell Null() { return TCell(); }

  int32_t Col() const { return static_cast<int32_t>((Word >> 16) & 0x3FFF); }
  int32_t XF() const { return static_cast<int32_t>(Word & 0xFFFF); }
  bool IsInline() const { return (Word & InlineMask) != 0; }
  bool IsNull() const { return Word == 0 && SlotLo == 0 && SlotHi == 0; }
  bool HasRecordOrValue() const { return IsInline() || Record() != nullptr; }
  bool HasNoRecord() const { return !HasRecordOrValue(); }
  // Nil for inline entries.
  TBaseRowColRecord* Record() const;
  TFormulaCellRecord* FormulaRecord() const;
  TSSTEntry* SSTEntry() const;
  bool IsCellRecord() const;
  bool IsBlank() const;
  bool IsLabelRecord() const;
  bool NeedsArrange() const;
  // The inline number (RK decoded, or the double).
  double InlineNumber() const;

  TCell WithXF(int32_t xf) const;
  TCell WithCol(int32_t col) const;
  TCell OffsetCol(int32_t delta) const { return WithCol(Col() + delta); }
  // The same word; the inline value, or a copy of the record (a shared string adds a reference, the
  // blank record stays the same instance).
  TCell Clone(TRecordCopyContext* context) const;
  TCell CopyToCol(TRecordCopyContext* context, int32_t col) const { return Clone(context).WithCol(col); }

  void GetValue(TCellValue& value, const ICellList* cells, const TFormulaTextSettings* settings) const;
  void FreeRecord() const;
  int64_t TotalSize() const;
  int64_t TotalSizeNoHeaders() const;

 private:
  static TCell Make(int32_t col, int32_t xf, uint32_t flags, uint64_t slot);
  uint64_t Slot() const { return uint64_t(SlotLo) | (uint64_t(SlotHi) << 32); }
};
static_assert(sizeof(TCell) == 12, "a cell entry is 12 bytes");

// Owns the record of a cell entry until it is handed on: the record is freed when the owner leaves
// its scope, by an exception too, unless Release took it.
class TOwnedCell {
 public:
  explicit TOwnedCell(const TCell& cell) : cell_(cell) {}
  ~TOwnedCell() { cell_.FreeRecord(); }
  TOwnedCell(const TOwnedCell&) = delete;
  TOwnedCell& operator=(const TOwnedCell&) = delete;

  const TCell& Get() const { return cell_; }
  // The entry, now owned by the caller.
  TCell Release() {
    const TCell cell = cell_;
    cell_ = TCell::Null();
    return cell;
  }

 private:
  TCell cell_;
};

// MULRK and MULBLANK: several cells of one row. The data is checked when the record is made
// (TXlsAdapterError::ErrorReadingRecords for data too short, a column past the sheet, or a last-column word
// that disagrees with the count).
class TMultipleValueRecord {
 public:
  TMultipleValueRecord(int32_t id, const std::vector<uint8_t>& data);
  int32_t Row() const { return row_; }
  bool HasMore() const { return next_ < count_; }
  // The next cell: an inline RK entry or a blank entry.
  TCell NextCell();

 private:
  const std::vector<uint8_t>& data_;
  bool rk_;
  int32_t row_ = 0, firstCol_ = 0, count_ = 0, next_ = 0;
};

// The autofit settings a row record carries for the autofit pass (not part of the ROW record's
// bytes): set through the cell store, copied with the record.
struct TRowAutofitInfo {
  bool HasSettings = false;
  // The flag lands in Flag, or in AlternativeFlag when it was set with the alternative switch.
  bool Flag = false;
  bool AlternativeFlag = false;
  double Adjustment = 1;
  int32_t AdjustmentConstant = 0;
  int32_t MinHeight = 0;  // twips; 0: no limit
  int32_t MaxHeight = 0;
};

// ROW: a row's height, flags and format.
class TRowRecord : public TBaseRowColRecord, public TArenaObject {
 public:
  // flags 0 when automatic, else 0x40; XF 0.
  TRowRecord(int32_t height, bool autoHeight);
  // From BIFF8 ROW data (16 bytes; shorter data is TXlsAdapterError::ErrorReadingRecords). The height
  // word 0x8000 without the custom-height bit is a row of the default height (285 twips); any other
  // height has its bits 14 and 15 cleared. The word at offset 10 is kept; bits 12, 13 and 14 of the XF
  // word are the thick top and bottom borders and the phonetic guides.
  // With an arena, the record lies in its room.
  static TRecordPtr<TRowRecord> CreateFromBiff(std::span<const uint8_t> data, TCellArena* arena = nullptr);
  // A row as an xlsx row element gives it: "s", "customFormat", "ht" in twips, "customHeight",
  // "collapsed", "hidden", "outlineLevel", "ph", "thickTop", "thickBot".
  static TRecordPtr<TRowRecord> CreateFromValues(int32_t xf, bool hasFormat, int32_t height,
                                                 bool customHeight, bool collapsed, bool hidden,
                                                 int32_t outlineLevel, bool phonetic, bool thickTop,
                                                 bool thickBottom, TCellArena* arena = nullptr);
  // A row of that height; the custom-height bit set unless it is the default height.
  static TRecordPtr<TRowRecord> CreateWithHeight(int32_t height, bool isDefaultHeight) {
    return MakeRecord<TRowRecord>(height, isDefaultHeight);
  }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return CellRecordId::Row; }
  int64_t TotalSizeNoHeaders() const override { return 16; }
  int32_t ValueKind() const override { return TValueKind::Row; }

  // Bits 0-2 outline level, 0x10 collapsed, 0x20 hidden, 0x40 custom height, 0x80 has format.
  uint8_t Flags = 0;
  uint16_t XF = 0;
  // The word at offset 10 of the record: the row's keep-together level, written back as it is.
  int32_t KeepTogether = 0;
  // ExtraThickTop, ExtraThickBottom, ExtraPhonetic.
  uint32_t ExtraFlags = 0;
  static constexpr uint32_t ExtraThickTop = 0x02, ExtraThickBottom = 0x04, ExtraPhonetic = 0x10;
  TRowAutofitInfo Autofit;

  int32_t Height() const { return height_; }
  void SetHeight(int32_t height);  // clamped to 0..MaxRowHeight
  bool GetHasFormat() const { return (Flags & 0x80) != 0; }
  // The row's XF when it has a format, else 0.
  int32_t GetFormatXF() const { return GetHasFormat() ? XF : 0; }
  // Sets the format bit and the XF.
  void SetFormatXF(int32_t xf) {
    Flags |= 0x80;
    XF = static_cast<uint16_t>(xf);
  }
  bool GetHidden() const { return (Flags & 0x20) != 0; }
  void SetHidden(bool hidden) { SetFlag(0x20, hidden); }
  bool HasDefaultHeight() const { return (Flags & 0x40) == 0; }
  void SetCustomHeight() { Flags |= 0x40; }
  void ClearCustomHeight() { Flags &= static_cast<uint8_t>(~0x40); }
  bool IsCollapsed() const { return (Flags & 0x10) != 0; }
  int32_t GetOutlineLevel() const { return Flags & 7; }
  void SetOutlineLevel(int32_t level) { Flags = static_cast<uint8_t>((Flags & ~7) | (level & 7)); }
  void SetOptions(int32_t options) { Flags = static_cast<uint8_t>(options); }
  bool GetThickTop() const { return (ExtraFlags & ExtraThickTop) != 0; }
  void SetThickTop(bool value) { SetExtra(ExtraThickTop, value); }
  bool GetThickBottom() const { return (ExtraFlags & ExtraThickBottom) != 0; }
  void SetThickBottom(bool value) { SetExtra(ExtraThickBottom, value); }
  bool GetPhonetic() const { return (ExtraFlags & ExtraPhonetic) != 0; }
  void SetPhonetic(bool value) { SetExtra(ExtraPhonetic, value); }
  // True when the row differs from the sheet default: a flag other than hidden set, hidden different
  // from the default, or another height.
  bool DiffersFromDefault(int32_t defaultHeight, bool defaultHidden) const;
  // Shows the row collapsed to the outline level: a row of level 0 stays; one at the level or deeper is
  // hidden (with setCollapsed, kind 1 also flags it collapsed and kind 2 clears the flag); one a level
  // up is shown and, with setCollapsed, flagged collapsed; any other is shown and not collapsed.
  void CollapseToLevel(int32_t level, int32_t kind, bool setCollapsed);

 private:
  void SetFlag(uint8_t bit, bool on) { Flags = static_cast<uint8_t>(on ? (Flags | bit) : (Flags & ~bit)); }
  void SetExtra(uint32_t bit, bool on) { ExtraFlags = on ? (ExtraFlags | bit) : (ExtraFlags & ~bit); }
  int32_t height_ = 255;
};
static_assert(alignof(TRowRecord) <= TArenaObject::kAlignment);

}  // namespace workbook
