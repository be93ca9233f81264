// The BOF record that opens every section of a BIFF8 stream, and the sections' common base.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/xlsx/openxml_reader.h"

namespace workbook {

class TBOFRecord : public TxBaseRecord {
 public:
  static constexpr int32_t BofId = Biff8Id::Bof;
  static constexpr int32_t EofId = Biff8Id::Eof;
  static constexpr uint16_t Biff8Version = 0x0600;

  // A BOF read from a file: a version other than BIFF8 (or data too short to hold it) is
  // TXlsAdapterError::OldUnsupportedExcelVersion.
  static TRecordPtr<TBOFRecord> CreateFromData(std::vector<uint8_t> data);
  // A globals BOF for an Excel version (4 = 2007 ...) and build (0 or less: none).
  static TRecordPtr<TBOFRecord> CreateDefault(int32_t version, int32_t build = 0);
  // kind: 0 worksheet, 1 chart, 2 dialog, 3 macro sheet.
  static TRecordPtr<TBOFRecord> CreateForSheetType(int32_t kind);
  static TRecordPtr<TBOFRecord> CreateWorksheet();
  // The BIFF8 form of an older BOF's substream type.
  static TRecordPtr<TBOFRecord> CreateFromOldBof(const std::vector<uint8_t>& oldData);

  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<TBOFRecord>(Data); }
  // The substream type word; 0 when the data is too short.
  int32_t SubstreamType() const;
  // The version that last saved the file; a BOF too short to say reads as 2003.
  TExcelFileFormat GetExcelVersion() const;

 private:
  friend struct TRecordFactory;
  explicit TBOFRecord(std::vector<uint8_t> data) : TxBaseRecord(BofId, std::move(data)) {}
  static std::vector<uint8_t> Template(uint16_t type);
};

// The part of every section (globals and sheets) that holds its BOF and EOF records.
class TBaseSection : public TVadiDazObject {
 public:
  TBOFRecord* Bof() const { return bof_.get(); }
  TxBaseRecord* Eof() const { return eof_.get(); }
  void SetBof(TRecordPtr<TBOFRecord> bof) { bof_ = std::move(bof); }
  void SetEof(TRecordPtr<TxBaseRecord> eof) { eof_ = std::move(eof); }
  // Size of the BOF and EOF as written; a section without one of them is TXlsAdapterError::SectionNotLoaded.
  virtual int64_t TotalSize() const;

 private:
  TRecordPtr<TBOFRecord> bof_;
  TRecordPtr<TxBaseRecord> eof_;
};

}  // namespace workbook
