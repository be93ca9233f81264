// Page setup records of a sheet and the workbook and sheet options stored as one 16-bit value.
#pragma once

#include "xls_compact/records/base_record.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

inline constexpr std::u16string_view ErrMarginRecord = u"Error in Margin Record";
inline constexpr std::u16string_view ErrSetupRecord = u"Error in Setup Record";

class TPageHeaderFooterRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TPageHeaderFooterRecord)
  std::u16string Text() const;
  void SetText(std::u16string_view text);
};
class TPageHeaderRecord : public TPageHeaderFooterRecord {
 public:
  using TPageHeaderFooterRecord::TPageHeaderFooterRecord;
  XLS_RECORD_COPY(TPageHeaderRecord)
};
class TPageFooterRecord : public TPageHeaderFooterRecord {
 public:
  using TPageHeaderFooterRecord::TPageHeaderFooterRecord;
  XLS_RECORD_COPY(TPageFooterRecord)
};

// A record holding one 16-bit flag.
class TFlagRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TFlagRecord)
  uint16_t Word() const { return GetW(0); }
  void SetWord(uint32_t v) { SetW(0, v); }
};

// Only a stored 1 reads as true; other values read as false.
class TPrintGridLinesRecord : public TFlagRecord {
 public:
  using TFlagRecord::TFlagRecord;
  XLS_RECORD_COPY(TPrintGridLinesRecord)
  bool Value() const { return Word() == 1; }
  void SetValue(bool v) { SetWord(v ? 1 : 0); }
};

class TPrintCenteredRecord : public TFlagRecord {
 public:
  using TFlagRecord::TFlagRecord;
  XLS_RECORD_COPY(TPrintCenteredRecord)
  bool Centered() const { return Word() == 1; }
  void SetCentered(bool v) { SetWord(v ? 1 : 0); }
};

class T1904Record : public TFlagRecord {
 public:
  using TFlagRecord::TFlagRecord;
  XLS_RECORD_COPY(T1904Record)
  bool Is1904() const { return Word() == 1; }
  void SetIs1904(bool v) { SetWord(v ? 1 : 0); }
};

// The stored flag means the opposite of the property: 1 stands for A1 references, so anything but
// 1 reads as R1C1 and SetIsR1C1(true) stores 0.
class TRefModeRecord : public TFlagRecord {
 public:
  using TFlagRecord::TFlagRecord;
  XLS_RECORD_COPY(TRefModeRecord)
  bool IsR1C1() const { return Word() != 1; }
  void SetIsR1C1(bool v) { SetWord(v ? 0 : 1); }
};

// Inverted as well, but here only 0 reads as true: a stored 2 would give false, whereas
// TRefModeRecord would give true for it.
class TPrecisionRecord : public TFlagRecord {
 public:
  using TFlagRecord::TFlagRecord;
  XLS_RECORD_COPY(TPrecisionRecord)
  bool PrecisionAsDisplayed() const { return Word() == 0; }
  void SetPrecisionAsDisplayed(bool v) { SetWord(v ? 0 : 1); }
};

// Inverted like TRefModeRecord: a stored 1 means that the values of external links are not saved.
class TBookBoolRecord : public TFlagRecord {
 public:
  using TFlagRecord::TFlagRecord;
  XLS_RECORD_COPY(TBookBoolRecord)
  bool SaveExternalLinkValues() const { return Word() != 1; }
  void SetSaveExternalLinkValues(bool v) { SetWord(v ? 0 : 1); }
};

class TAutoFilterInfoRecord : public TFlagRecord {
 public:
  using TFlagRecord::TFlagRecord;
  XLS_RECORD_COPY(TAutoFilterInfoRecord)
  uint16_t DropDownCount() const { return Word(); }
  void SetDropDownCount(uint32_t v) { SetWord(v); }
};

// Several options share the one word, so each option setter goes through SetBit, while SetValue
// replaces all of them at once.
class TWsBoolRecord : public TFlagRecord {
 public:
  using TFlagRecord::TFlagRecord;
  XLS_RECORD_COPY(TWsBoolRecord)
  uint16_t Value() const { return Word(); }
  void SetValue(uint32_t v) { SetWord(v); }
  bool FitToPage() const { return Word() & 0x100; }
  void SetFitToPage(bool v) { SetBit(0x100, v); }
  bool OutlineAutomaticStyles() const { return Word() & 0x20; }
  void SetOutlineAutomaticStyles(bool v) { SetBit(0x20, v); }
  bool OutlineSummaryRowsBelowDetail() const { return Word() & 0x40; }
  void SetOutlineSummaryRowsBelowDetail(bool v) { SetBit(0x40, v); }
  bool OutlineSummaryColsRightOfDetail() const { return Word() & 0x80; }
  void SetOutlineSummaryColsRightOfDetail(bool v) { SetBit(0x80, v); }

 private:
  // Changes the bits of mask and keeps the rest: from 0x00C1, setting 0x100 gives 0x01C1, and
  // clearing 0x40 gives 0x0081.
  void SetBit(uint32_t mask, bool v) { SetWord(v ? (Word() | mask) : (Word() & ~mask)); }
};

class TMarginRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TMarginRecord)
  double Value() const { return GetDouble(0); }
  void SetValue(double v);
};

#pragma pack(push, 1)
// The setup record's data byte for byte, so the order and width of the fields must not change.
// Eight 16-bit fields fill bytes 0 to 15, the two margins start at 16 and 24, and Copies is at 32.
struct TSetupRec {
  uint16_t PaperSize;
  uint16_t Scale;
  uint16_t PageStart;
  uint16_t FitWidth;
  uint16_t FitHeight;
  uint16_t GrBit;
  uint16_t Resolution;
  uint16_t VResolution;
  double HeaderMargin;
  double FooterMargin;
  uint16_t Copies;
};
#pragma pack(pop)
// Without the packing, the alignment of the doubles would usually pad the struct to 40 bytes, and
// the 34-byte copies in TSetupRecord would no longer match it.
static_assert(sizeof(TSetupRec) == 34);

// Reads and writes single fields by their byte offset in TSetupRec, so the numbers here must agree
// with that struct. Bit 4 of the option word at offset 10 says that the paper size, scale,
// resolutions and copies hold no valid values; their getters then return defaults instead of the
// stored bytes.
class TSetupRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TSetupRecord)
  TSetupRec Value() const;
  void SetValue(const TSetupRec& v);
  uint16_t PrintOptions() const { return GetW(10); }
  void SetPrintOptions(uint32_t v) { SetW(10, v & 0xFF); }
  uint16_t PrintPaperSize() const { return Invalid() ? 0 : GetW(0); }
  uint16_t PrintCopies() const { return Invalid() ? 1 : GetW(32); }
  uint16_t PrintXResolution() const { return Invalid() ? 100 : GetW(12); }
  uint16_t PrintYResolution() const { return Invalid() ? 100 : GetW(14); }
  uint16_t Scale() const { return Invalid() ? 100 : GetW(2); }
  // The flag has to be cleared along with the store, or PrintPaperSize would go on returning 0
  // whatever was written. The setters for copies and resolutions follow the same pattern.
  void SetPrintPaperSize(uint32_t v) {
    ValidatePrinter();
    SetW(0, v);
  }
  void SetPrintCopies(uint32_t v) {
    ValidatePrinter();
    SetW(32, v);
  }
  void SetPrintXResolution(uint32_t v) {
    ValidatePrinter();
    SetW(12, v);
  }
  void SetPrintYResolution(uint32_t v) {
    ValidatePrinter();
    SetW(14, v);
  }
  void SetScale(uint32_t v) {
    // Clears bit 4 alone and keeps the other options, so 0x0086 becomes 0x0082; otherwise Scale
    // would still answer 100.
    SetW(10, GetW(10) & ~4u);
    SetW(2, v);
  }
  // The fit and margin fields don't depend on bit 4 and are read as stored.
  uint16_t FitWidth() const { return GetW(6); }
  void SetFitWidth(uint32_t v) { SetW(6, v); }
  uint16_t FitHeight() const { return GetW(8); }
  void SetFitHeight(uint32_t v) { SetW(8, v); }
  double HeaderMargin() const { return GetDouble(16); }
  void SetHeaderMargin(double v) { SetDouble(16, v); }
  double FooterMargin() const { return GetDouble(24); }
  void SetFooterMargin(double v) { SetDouble(24, v); }

 private:
  bool Invalid() const { return GetW(10) & 4; }
  void ValidatePrinter() { SetW(10, GetW(10) & 0xFB); }
};

// A 16-bit environment value followed by the printer driver's own data, which is carried as plain
// bytes and not interpreted.
class TPlsRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TPlsRecord)
  static std::unique_ptr<TPlsRecord> CreateFromData(const TPrinterDriverSettings& settings);
  TPrinterDriverSettings PrinterData() const;
  void SetPrinterData(const TPrinterDriverSettings& settings);
};

}  // namespace xls_compact
