// The page setup records of a sheet: SETUP (paper, scale, fit, resolutions, margins of header and
// footer, copies, option bits) and PLS (the printer driver's settings, kept as bytes with the CONTINUE
// records that carry the rest of a long blob), and the state of the header and footer formatter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/base_record.h"
#include "workbook/cells/excel_color.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/streams.h"

namespace workbook {

// The SETUP record (34 bytes), kept as its bytes. While the no-printer-settings bit is set the paper
// size, scale, resolutions and copies are placeholders: the getters answer 0, 100, 100 x 100 and 1.
class TSetupRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t SetupId = Biff8Id::Setup;
  static constexpr size_t DataSize = 34;
  // Option bits.
  static constexpr uint16_t OverThenDown = 0x0001;
  static constexpr uint16_t Portrait = 0x0002;
  static constexpr uint16_t NoPrinterSettings = 0x0004;
  static constexpr uint16_t BlackAndWhite = 0x0008;
  static constexpr uint16_t Draft = 0x0010;
  static constexpr uint16_t PrintNotes = 0x0020;
  static constexpr uint16_t NoOrientation = 0x0040;
  static constexpr uint16_t UsePageStart = 0x0080;

  // The default record: no printer settings, first page 1 (not used), fit 1 x 1, margins 0.5 inches.
  TSetupRecord();
  static TSetupRecord CreateDefault() { return TSetupRecord(); }
  // A record as read. Data shorter than 34 bytes is completed from the default record's bytes, so
  // every field reads inside the data; CONTINUE records after a SETUP carry nothing it reads and are
  // dropped.
  TSetupRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain);
  explicit TSetupRecord(const std::vector<uint8_t>& data);
  TSetupRecord(const TSetupRecord& other);
  TSetupRecord& operator=(const TSetupRecord& other);
  ~TSetupRecord() override = default;
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TSetupRecord>(*this); }

  uint16_t Word(size_t off) const { return rtl::LoadLE<uint16_t>(Data.data() + off); }
  void SetWord(size_t off, uint16_t v);
  double Double(size_t off) const;
  void SetDouble(size_t off, double v);
  // The option word as stored.
  uint16_t Options() const { return Word(10); }
  bool HasPrinterSettings() const { return (Options() & NoPrinterSettings) == 0; }

  bool GetNoPrinterSettings() const { return !HasPrinterSettings(); }
  void SetNoPrinterSettings() { SetOptions(static_cast<uint16_t>(Options() | NoPrinterSettings)); }
  // While there are no printer settings: scale 100, paper 1, portrait, 600 x 600 dpi, 1 copy. The
  // no-printer-settings bit is clear afterwards in any case.
  void EnsurePrinterSettings();
  // Without printer settings the placeholders are made real values first and the bit set again; the
  // returned word then carries portrait as asked instead of the stored bit.
  uint16_t GetOptions(bool portrait);
  void SetOptions(uint16_t options) { SetWord(10, options); }
  // The argument without printer settings, else whether the portrait and no-orientation bits are clear.
  bool GetLandscape(bool defaultValue) const;
  void SetLandscape(bool landscape);

  int32_t GetPaperSize() const { return HasPrinterSettings() ? Word(0) : 0; }
  int32_t GetPrintScale() const { return HasPrinterSettings() ? Word(2) : 100; }
  int32_t GetXResolution() const { return HasPrinterSettings() ? Word(12) : 100; }
  int32_t GetYResolution() const { return HasPrinterSettings() ? Word(14) : 100; }
  int32_t GetCopies() const { return HasPrinterSettings() ? Word(32) : 1; }
  // The setters of printer settings check the value (0..65535, TXlsAdapterError::PropertyIndexOutOfRange
  // naming the property, the record unchanged), then make the printer settings valid and store it. The paper
  // size is checked as well: a larger number does not fit its word.
  void SetPaperSize(int32_t value);
  void SetPrintScale(int32_t value);
  void SetXResolution(int32_t value);
  void SetYResolution(int32_t value);
  void SetCopies(int32_t value);
  // Pages across and down when fitting: no placeholders, the printer-settings bit untouched.
  int32_t GetFitWidth() const { return Word(6); }
  int32_t GetFitHeight() const { return Word(8); }
  void SetFitWidth(int32_t value);
  void SetFitHeight(int32_t value);
  // The first page number while the use-page-start bit is set, else none. Setting none clears the
  // bit and keeps the stored number; a number outside -32768..32767 is
  // TXlsAdapterError::PropertyIndexOutOfRange ("PageStart").
  std::optional<int32_t> GetPageStart() const;
  void SetPageStart(std::optional<int32_t> value);
  bool GetUsePageNumber() const { return (Options() & UsePageStart) != 0; }
  void SetUsePageNumber(bool value);
  double GetHeaderMargin() const { return Double(16); }
  void SetHeaderMargin(double inches) { SetDouble(16, inches); }
  double GetFooterMargin() const { return Double(24); }
  void SetFooterMargin(double inches) { SetDouble(24, inches); }
  // Paper 1 and 600 x 600 dpi; the option word stays.
  void SetDefaultPrinterValues();

  // Older names that other code of the model calls.
  void MakePrinterSettingsValid() { EnsurePrinterSettings(); }
  int32_t PaperSize() const { return GetPaperSize(); }
  int32_t Scale() const { return GetPrintScale(); }
  void SetScale(int32_t percent) { SetPrintScale(percent); }
  // Both resolutions checked before either is stored.
  void SetResolution(int32_t x, int32_t y);

 private:
  void SetPrinterWord(int64_t offset, int32_t value, const char16_t* property);
};

// The PLS record: the printer driver's settings, not interpreted. A blob longer than one record goes
// on in CONTINUE records of at most 8224 bytes each.
class TPlsRecord final : public TxBaseRecord {
 public:
  static constexpr int32_t PlsId = Biff8Id::Pls;
  static constexpr int64_t MaxChunk = 8224;

  TPlsRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain);
  // A PLS whose data is the blob's first 8224 bytes and whose CONTINUE records (id 60) carry the
  // rest in chunks of 8224; an empty blob gives a PLS without data.
  static TRecordPtr<TPlsRecord> CreateFromBlob(const std::vector<uint8_t>& blob);
  // The next min(8224, bytes left) bytes of the stream.
  static std::vector<uint8_t> ReadChunk(TStream& stream);
  // The data followed by the data of each CONTINUE record: the settings as one blob.
  std::vector<uint8_t> GetBlob() const;
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
};

// The running state of the header and footer formatter.
struct TPageHeaderFooterState {
  bool Underline = false, DoubleUnderline = false, Subscript = false, Superscript = false, Italic = false,
       Bold = false, StrikeOut = false;
  int32_t FontSize = 10;
  TExcelColor Color = TExcelColor::Automatic();
  std::u16string FontName;
  // Every flag off, size 10, the automatic colour, no font name.
  void Init() { *this = TPageHeaderFooterState(); }
};

}  // namespace workbook
