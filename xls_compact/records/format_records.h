// Fonts, number formats, cell formats (XF), styles and the palette of the workbook globals, and their
// conversion to and from the engine's format description.
#pragma once

#include <array>
#include <string>
#include <unordered_map>

#include "xls_compact/records/record_lists.h"
#include "xls_compact/vocabulary/xls_formats.h"

namespace xls_compact {

class TPaletteRecord : public TBaseRecord {
 public:
  TPaletteRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TPaletteRecord)
  static std::unique_ptr<TPaletteRecord> CreateStandard();
  int Count() const { return GetW(0); }
  uint32_t GetColor(int index) const;
  void SetColor(int index, uint32_t color);
  static uint32_t StandardPaletteColor(int index);
};

class TFontRecord : public TBaseRecord {
 public:
  TFontRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TFontRecord)
  static std::unique_ptr<TFontRecord> CreateFromWbFont(const TWbFont& font);
  uint16_t Height() const { return GetW(0); }
  int ColorIndex() const { return GetW(4) - 8; }
  uint8_t Family() const { return GetByte(11); }
  uint8_t Charset() const { return GetByte(12); }
  std::u16string Name() const;
  TWbUnderline Underline() const;
  SetOfTWbFontStyle Style() const;
  TWbFont WbFont() const;
};

class TFormatRecord : public TBaseRecord {
 public:
  TFormatRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TFormatRecord)
  static std::unique_ptr<TFormatRecord> CreateFromData(std::u16string_view text, int id);
  uint16_t FormatId() const { return GetW(0); }
  std::u16string Value() const;
};

class TStyleRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TStyleRecord)
};

class TFontRecordList : public TBaseRecordList {
 public:
  TFontRecord* Font(int i) const { return static_cast<TFontRecord*>((*this)[i]); }
  static constexpr int MaxFonts = 511;
  // The BIFF font index of an equal font (byte for byte), appending it when there is none; a workbook
  // holding the most fonts a file may have raises the too-many-entries error instead.
  int AddFont(const TWbFont& font);
};

class TFormatRecordList : public TBaseRecordList {
 public:
  bool Sorted = false;
  TFormatRecord* Format(int i) const { return static_cast<TFormatRecord*>((*this)[i]); }
  int Add(std::unique_ptr<TBaseRecord> r) {
    Sorted = false;
    return TBaseRecordList::Add(std::move(r));
  }
  void Sort();
  bool Find(int id, int& index);
  // The id of the first record holding the text, else of the built-in format of that text, else of a
  // record added for it.
  int AddFormat(std::u16string_view text);
  std::u16string GetFormat(int id);

 private:
  // The first record's id for each text, as the list stood (its stamp and order) when it was made.
  std::unordered_map<std::u16string, int> idOfText_;
  uint64_t idsStamp_ = 0;
  bool idsSorted_ = false;
};

class TXFRecord : public TBaseRecord {
 public:
  TXFRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TXFRecord)
  static std::unique_ptr<TXFRecord> CreateFromFormat(const TWbFormat& fmt, TFontRecordList& fonts,
                                                     TFormatRecordList& formats);
  uint16_t FontIndex() const { return GetW(0); }
  uint16_t FormatIndex() const { return GetW(2); }
  THWbAlignment HAlign() const { return static_cast<THWbAlignment>(GetW(6) & 7); }
  TVWbAlignment VAlign() const { return static_cast<TVWbAlignment>((GetW(6) >> 4) & 7); }
  uint8_t Rotation() const { return static_cast<uint8_t>(GetW(6) >> 8); }
  bool WrapText() const { return GetW(6) & 8; }
  TWbDiagonalBorder DiagonalStyle() const { return static_cast<TWbDiagonalBorder>(GetW(12) >> 14); }
  int CellPattern() const { return static_cast<int>(GetDW(14) >> 26); }
  int CellFgColorIndex() const { return (GetW(18) & 0x7F) - 7; }
  int CellBgColorIndex() const { return ((GetW(18) >> 7) & 0x7F) - 7; }
  int GetActualFontIndex(const TFontRecordList& fonts) const;
  TWbFormat WbFormat(const TFontRecordList& fonts, TFormatRecordList& formats) const;
  void FillUsedColors(std::vector<bool>& used, const TFontRecordList& fonts) const;
};

class TXFRecordList : public TBaseRecordList {
 public:
  TXFRecord* XF(int i) const { return static_cast<TXFRecord*>((*this)[i]); }
  bool FindFormat(const TXFRecord& xf, int& index) const;
  std::vector<bool> GetUsedColors(int colorCount, const TFontRecordList& fonts) const;
};

// The text of a built-in number format (ids 0..49; empty for others).
std::u16string BuiltInFormatText(int id);

}  // namespace xls_compact
