/*
 * Builds and reads BOF records around one 16-byte BIFF8 pattern. The factories copy the pattern,
 * set its substream type and, for a globals BOF, patch in version and build; data read from a file
 * is kept as it came once its version word passes. GetExcelVersion reads back the bytes
 * CreateDefault patches, so the two must change together. TBaseSection adds the sizes of the BOF
 * and EOF and needs both set first.
 */
#include "workbook/model/bof_record.h"

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

std::vector<uint8_t> TBOFRecord::Template(uint16_t type) {
  std::vector<uint8_t> d = {0x00, 0x06, 0x05, 0x00, 0xAA, 0x1F, 0xCD, 0x07,
                            0xC9, 0x00, 0x01, 0x00, 0x06, 0x04, 0x00, 0x00};
  d[2] = static_cast<uint8_t>(type & 0xFF);
  d[3] = static_cast<uint8_t>(type >> 8);
  return d;
}

TRecordPtr<TBOFRecord> TBOFRecord::CreateFromData(std::vector<uint8_t> data) {
  // Four bytes cover the version and type words; a shorter optional tail is accepted here, so
  // later readers check the length themselves.
  if (data.size() < 4 || rtl::LoadLE<uint16_t>(data.data()) != Biff8Version)
    RaiseXlsAdapterError(TXlsAdapterError::OldUnsupportedExcelVersion);
  return MakeRecord<TBOFRecord>(std::move(data));
}

TRecordPtr<TBOFRecord> TBOFRecord::CreateDefault(int32_t version, int32_t build) {
  std::vector<uint8_t> d = Template(5);
  if (build >= 1) {
    d[4] = static_cast<uint8_t>(build & 0xFF);
    d[5] = static_cast<uint8_t>((build >> 8) & 0xFF);
  }
  // Byte 13 is what GetExcelVersion decodes; version 4 keeps the pattern's 4, read as 2007.
  // Version 6 without a build becomes 7 (2013), since 0 is below 14420.
  if (version == 5) {
    d[13] = 6;
  } else if (version >= 6) {
    if (build < 14420) {
      d[13] = 7;
      d[10] = 1;
      d[9] = static_cast<uint8_t>(d[9] | 0xC0);
    } else {
      d[13] = 8;
      d[10] = 2;
      d[9] = static_cast<uint8_t>(d[9] & 0x3F);
    }
  }
  return MakeRecord<TBOFRecord>(std::move(d));
}

TRecordPtr<TBOFRecord> TBOFRecord::CreateForSheetType(int32_t kind) {
  uint16_t type = kind == 1   ? Biff8BofKind::Chart
                  : kind == 3 ? Biff8BofKind::MacroSheet
                              : Biff8BofKind::Worksheet;
  return MakeRecord<TBOFRecord>(Template(type));
}

TRecordPtr<TBOFRecord> TBOFRecord::CreateWorksheet() {
  return MakeRecord<TBOFRecord>(Template(Biff8BofKind::Worksheet));
}

TRecordPtr<TBOFRecord> TBOFRecord::CreateFromOldBof(const std::vector<uint8_t>& oldData) {
  // Data too short for a type word counts as a worksheet.
  uint16_t type = oldData.size() >= 4 ? rtl::LoadLE<uint16_t>(oldData.data() + 2) : Biff8BofKind::Worksheet;
  if (type == Biff8BofKind::Globals) return CreateDefault(4);
  return MakeRecord<TBOFRecord>(Template(type));
}

int32_t TBOFRecord::SubstreamType() const { return Data.size() >= 4 ? GetWord(2) : 0; }

TExcelFileFormat TBOFRecord::GetExcelVersion() const {
  if (Data.size() < 14) return TExcelFileFormat::v2003;
  int32_t v = Data[13];
  if (v < 4) return TExcelFileFormat::v2003;
  switch (v) {
    case 4:
      return TExcelFileFormat::v2007;
    case 6:
      return TExcelFileFormat::v2010;
    case 7:
      return TExcelFileFormat::v2013;
    case 8:
      // Versions that share byte 13 = 8 are told apart by the build word: 16000 reads as 2016,
      // 16730 as 2021.
      return GetWord(4) <= 16729 ? TExcelFileFormat::v2016 : TExcelFileFormat::v2021;
    default:
      return TExcelFileFormat::v2021;
  }
}

int64_t TBaseSection::TotalSize() const {
  if (!bof_ || !eof_) RaiseXlsAdapterError(TXlsAdapterError::SectionNotLoaded);
  return bof_->TotalSize() + eof_->TotalSize();
}

}  // namespace workbook
