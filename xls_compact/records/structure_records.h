// Records that give the workbook and its sheets their structure: section bounds, sheets, rows, the
// sheet extent and the window records.
#pragma once

#include "xls_compact/records/base_record.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

class TBOFRecord : public TBaseRecord {
 public:
  TBOFRecord(uint16_t id, TRecordData data);  // refuses anything but a BIFF8 BOF
  XLS_RECORD_COPY(TBOFRecord)
  uint16_t BOFType() const { return GetW(2); }
};

class TEOFRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  TEOFRecord() : TBaseRecord(RecordId::Eof, {}) {}
  XLS_RECORD_COPY(TEOFRecord)
};

// A record without payload whose presence is the information. GetSize gives 4 for it because a
// BIFF record header takes four bytes.
class TTemplateRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TTemplateRecord)
  static int GetSize(bool hasTemplate) { return hasTemplate ? 4 : 0; }
  static void SaveNewRecord(TBiffStream& stream) { WriteRecordHeader(stream, RecordId::Template, 0); }
};

// The payload is a 32-bit stream offset, a 16-bit option word at 4 and the sheet name from byte 6
// on. The first two have fixed places, so they can be changed without moving the name.
class TBoundSheetRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TBoundSheetRecord)
  static std::unique_ptr<TBoundSheetRecord> CreateNew(uint16_t optionFlags, std::u16string_view name);
  std::u16string SheetName() const;
  void SetSheetName(std::u16string_view name);
  uint16_t OptionFlags() const { return GetW(4); }
  void SetOptionFlags(uint16_t v) { SetW(4, v); }
  // Overwrites four bytes in place and leaves the record's length alone, so a sheet's position can
  // be filled in after the sizes are known.
  void SetOffset(uint32_t offset) { SetDW(0, offset); }
  uint32_t Offset() const { return GetDW(0); }
};

// The payload is nothing but the name, stored with a 16-bit length where BOUNDSHEET uses an 8-bit
// one. Setting the name therefore replaces the whole payload, and an empty record is a valid
// starting point for CreateNew.
class TCodeNameRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TCodeNameRecord)
  static std::unique_ptr<TCodeNameRecord> CreateNew(std::u16string_view name);
  std::u16string SheetName() const;
  void SetSheetName(std::u16string_view name);
};

class TObProjRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TObProjRecord)
};

class TSSTRecord : public TBaseRecord {
 public:
  // Refuses fewer than eight bytes and takes Count from the second 32-bit word, the number of
  // distinct strings. The first word, the total of references, is not kept separately.
  TSSTRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TSSTRecord)
  uint32_t Count = 0;
};

class TObjRecord : public TBaseRecord {
 public:
  TObjRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TObjRecord)
  uint16_t ObjId = 0;
  // Stays 0 unless ObjId is 21 and the data holds at least six bytes.
  uint16_t CmoId = 0;
};

class TTXORecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TTXORecord)
  static std::unique_ptr<TTXORecord> CreateFromData();
};

// The fields of a ROW record in its first sixteen bytes, for the record as read and for the rows a
// sheet holds in place (T gives RowBytes(), at least sixteen bytes).
template <class T>
class TRowFields {
 public:
  // The first used column; MaxCol is one past the last one, so equal values mean a row without
  // cells.
  uint16_t MinCol() const { return Word(2); }
  uint16_t MaxCol() const { return Word(4); }
  uint16_t Height() const { return Word(6); }
  uint16_t Options() const { return Word(12); }
  // The low twelve bits of word 14 count only while option bit 0x80 is set. Without it the row
  // reports format 15, whatever the word holds.
  uint16_t XF() const { return IsFormatted() ? (Word(14) & 0x0FFF) : 15; }
  void SetMinCol(uint32_t v) { SetWord(2, v); }
  void SetMaxCol(uint32_t v) { SetWord(4, v); }
  void SetHeight(uint32_t v) { SetWord(6, v); }
  void SetOptions(uint32_t v) { SetWord(12, v); }
  // Bit 0x80 has to be set along with the index, or XF would go on answering 15.
  void SetXF(uint32_t v) {
    SetOptions(Options() | 0x80 | 0x100);
    SetWord(14, v);
  }
  // Bit 0x40 marks a height fixed by hand. Neither this nor AutoHeight changes the stored height
  // itself.
  void ManualHeight() { SetOptions(Options() | 0x40); }
  void AutoHeight() { SetOptions(Options() & ~0x40u); }
  bool IsAutoHeight() const { return !(Options() & 0x40); }
  void Hide(bool value) { SetOptions(value ? (Options() | 0x20) : (Options() & ~0x20u)); }
  bool IsHidden() const { return Options() & 0x20; }
  bool IsFormatted() const { return Options() & 0x80; }
  // An untouched row has options 0x0100: low byte zero, high byte one. Hiding it gives 0x0120,
  // which counts as modified; height and column bounds are not looked at.
  bool IsModified() const { return (Options() & 0xFF) != 0 || (Options() >> 8) != 1; }
  // The level lives in the low three bits, so its range is 0 to 7; the other option bits are kept.
  void SetRowOutlineLevel(int level) { SetOptions((Options() & ~7u) | (static_cast<unsigned>(level) & 7)); }
  int RowOutlineLevel() const { return Options() & 7; }

 private:
  uint16_t Word(size_t off) const {
    // The derived class supplies the bytes through a static cast, so T must be the class that
    // inherits from TRowFields<T>. No length is tested here: RowBytes has to give at least sixteen
    // bytes.
    return rtl::LoadLE<uint16_t>(static_cast<const T*>(this)->RowBytes() + off);
  }
  void SetWord(size_t off, uint32_t v) { rtl::StoreLE<uint16_t>(static_cast<T*>(this)->RowBytes() + off, v); }
};

inline constexpr size_t kRowRecordSize = 16;

class TRowRecord : public TBaseRowColRecord, public TRowFields<TRowRecord> {
 public:
  // The size check is what lets the TRowFields accessors read up to byte 15 without testing again.
  TRowRecord(uint16_t id,
             TRecordData data);  // refuses less than sixteen bytes; zeroes the reserved word at 8
  XLS_RECORD_COPY(TRowRecord)
  static std::unique_ptr<TRowRecord> CreateStandard(int row);
  // The pointer is fetched from Data on each call, because replacing or resizing Data would leave
  // a stored one dangling.
  const uint8_t* RowBytes() const { return Data.data(); }
  uint8_t* RowBytes() { return Data.data(); }
  void SaveRangeToStream(TBiffStream& stream, int firstCol, int lastCol);
};

// An unpacked copy of the fourteen payload bytes. Changing it does not touch the record until it
// is passed to SetDim, which writes all five fields at once.
struct TDimensionsRec {
  uint32_t FirstRow = 0;
  uint32_t LastRow = 0;
  uint16_t FirstCol = 0;
  uint16_t LastCol = 0;
  uint16_t Extra = 0;
};

class TDimensionsRecord : public TBaseRecord {
 public:
  TDimensionsRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TDimensionsRecord)
  TDimensionsRec Dim() const;
  void SetDim(const TDimensionsRec& d);
};

class TWindow1Record : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TWindow1Record)
  uint16_t ActiveSheet() const { return GetW(10); }
  // Also sets the first visible tab back to 0, so a caller that wants another first tab has to
  // call SetFirstSheetVisible afterwards.
  void SetActiveSheet(int sheet);
  uint16_t FirstSheetVisible() const { return GetW(12); }
  void SetFirstSheetVisible(int v) { SetW(12, static_cast<uint32_t>(v)); }
  // Raises zero words at 4 and 6 to 1 before writing, provided the record is at least eight bytes
  // long.
  void SaveToStream(TBiffStream& stream) override;
};

class TWindow2Record : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  // Written out instead of using XLS_RECORD_COPY, since the copy must lose the selected state.
  std::unique_ptr<TBaseRecord> DoCopyTo() const override;
  bool Selected() const { return Bit(9); }
  void SetSelected(bool v);
  bool ShowGridLines() const { return Bit(1); }
  void SetShowGridLines(bool v) { SetBit(1, v); }
  bool ShowGridHeaders() const { return Bit(2); }
  void SetShowGridHeaders(bool v) { SetBit(2, v); }
  bool IsFrozen() const { return Bit(3); }
  void SetIsFrozen(bool v) { SetBit(3, v); }
  bool IsFrozenButNoSplit() const { return Bit(8); }
  void SetIsFrozenButNoSplit(bool v) { SetBit(8, v); }
  uint16_t SheetZoom() const { return GetW(12); }
  // Keeps the stored value between 10 and 400: a request for 5 stores 10.
  void SetSheetZoom(int v);

 private:
  bool Bit(int b) const { return (GetW(0) >> b) & 1; }
  // Rewrites the option word at 0 with one bit changed, so the other view options keep their
  // state.
  void SetBit(int b, bool v) { SetW(0, v ? (GetW(0) | (1u << b)) : (GetW(0) & ~(1u << b))); }
};

class TPaneRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TPaneRecord)
  uint16_t ColSplit() const { return GetW(0); }
  uint16_t RowSplit() const { return GetW(2); }
  uint16_t FirstVisibleRow() const { return GetW(4); }
  uint16_t FirstVisibleCol() const { return GetW(6); }
  uint16_t ActivePane() const { return GetW(8); }
  void SetColSplit(uint32_t v) { SetW(0, v); }
  void SetRowSplit(uint32_t v) { SetW(2, v); }
  void SetFirstVisibleRow(uint32_t v) { SetW(4, v); }
  void SetFirstVisibleCol(uint32_t v) { SetW(6, v); }
  void SetActivePane(uint32_t v) { SetW(8, v); }
  // To be called after the splits change, since SetColSplit and SetRowSplit leave the active pane
  // alone and it may no longer exist.
  void EnsureSelectedVisible();
};

class TSCLRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TSCLRecord)
  static std::unique_ptr<TSCLRecord> CreateFromData(int zoom);
  // Rounded to a whole percent from the stored numerator and denominator; SetZoom stores over 100,
  // so values from 10 to 400 come back unchanged.
  int Zoom() const;
  void SetZoom(int value);
};

class TGutsRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TGutsRecord)
  bool RecalcNeeded = false;
  // Rows use the words at 0 and 4, columns those at 2 and 6. Both go through SetLevel, which keeps
  // gutter width and level count in step.
  void SetRowLevel(int level) { SetLevel(0, 4, level); }
  void SetColLevel(int level) { SetLevel(2, 6, level); }
  uint16_t RowLevelCount() const { return GetW(4); }
  uint16_t ColLevelCount() const { return GetW(6); }

 private:
  // The count is one more than the deepest level, or 0 when there is no outline: level 7 gives 8.
  void SetLevel(size_t gutterOff, size_t countOff, int level);
};

class TDefColWidthRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TDefColWidthRecord)
  uint16_t Width() const { return GetW(0); }
  // Caps the stored width at 255 before writing, which changes the record as well as the output.
  void SaveToStream(TBiffStream& stream) override;
};

class TStandardWidthRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TStandardWidthRecord)
  uint16_t Width() const { return GetW(0); }
};

class TDefRowHeightRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TDefRowHeightRecord)
  uint16_t Height() const { return GetW(2); }
};

}  // namespace xls_compact
