// BIFF8 conditional formats: CONDFMT / CONDFMT12 and CF records, the formatting block (DXFN) they
// carry, the stored rule a CF becomes, and the loader that gathers a sheet's formats and moves their
// differential formats into the workbook's list.
//
// Formulas stay the BIFF8 token bytes of the record, relative to the format's first cell; their texts
// come from the formula reader when asked for (cf_rules.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/cells/range_values_list.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/styles/cf_ex_records.h"
#include "workbook/styles/cf_rules.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/styles/quad_tree.h"

namespace workbook {

// Reads a formatting block at pos into the DXF and moves pos past it; reads past the data raise
// ERangeError. User-defined number formats are found or added in the workbook's formats.
void ReadDxfn(TFormatRecordList& formats, const std::vector<uint8_t>& data, int64_t& pos, TDXFRecord& dxf);

class TCondFmtRecord {
 public:
  static constexpr int32_t CondFmtId = Biff8Id::CondFmt;
  static constexpr int32_t CondFmt12Id = Biff8Id::CondFmt12;
  // Most references one record carries when the ranges are saved.
  static constexpr int32_t MaxRangesPerRecord = 513;
  // Takes the chain of CONTINUE records over (the caller's variable is cleared).
  TCondFmtRecord(int32_t recordId, std::vector<uint8_t> data, TContinueChain chain);
  TCondFmtRecord(int32_t recordId, std::vector<uint8_t> data);
  int32_t Id() const;
  // The record's range list, read by the shared range-list reader into a list with the options of
  // conditional formats: it may run on into the CONTINUE records; a last row of 65535 or a last
  // column of 255 becomes the engine's last row or column; a list that runs past the end of the
  // record and its chain raises TXlsAdapterError::ErrorReadingRecord ("Error reading record").
  std::unique_ptr<TRangeValuesList> GetRangeList() const;
  std::vector<TExcelRange> GetRanges() const;
  const std::vector<uint8_t>& Data() const { return record_.Data; }

 private:
  mutable TxBaseRecord record_;  // the range reader walks its chain
  int32_t bodyOffset_;
};

class TCFRecord {
 public:
  static constexpr int32_t CFId = Biff8Id::Cf;
  explicit TCFRecord(std::vector<uint8_t> data) : Data(std::move(data)) {}
  // The rule of this record; its DXF is appended to the given list.
  TConditionalFormatRuleDXF CreateRule(TDXFRecordList& ownDxfs, TFormatRecordList& formats) const;
  std::vector<uint8_t> Data;
};

// Gathers the conditional formats of one sheet from its CONDFMT, CONDFMT12, CF, CF12 and CFEX records.
// A CFEX names its rule by CONDFMT id and rule index (applied at the end of the sheet when its CONDFMT
// comes later) or sends the next CF12 to its CONDFMT.
class TBiff8CondFmtLoader {
 public:
  explicit TBiff8CondFmtLoader(TFormatRecordList& formats) : formats_(formats) {}
  // Files one of the records above; false for any other id. A CF or CF12 before any CONDFMT,
  // CONDFMT12 or CFEX raises TXlsAdapterError::InvalidConditionalFormatRecord; bad data raises the reader's
  // error.
  bool LoadRecord(int32_t id, const std::vector<uint8_t>& data);
  // As above; a CONDFMT or CONDFMT12 takes the CONTINUE records that followed it over (the caller's
  // variable is cleared) and reads its range list on into them.
  bool LoadRecord(int32_t id, const std::vector<uint8_t>& data, TContinueChain& chain);
  // As LoadRecord, but a format that cannot be read is dropped with an error-trace entry (the rest of
  // its records are skipped with it) and loading goes on.
  bool LoadRecordTolerant(int32_t id, const std::vector<uint8_t>& data);
  bool LoadRecordTolerant(int32_t id, const std::vector<uint8_t>& data, TContinueChain& chain);
  // At the end of the sheet: waiting CFEX records are applied, the rules' DXFs move into the
  // workbook's list (equal ones shared) and the rules are renumbered to those indexes. Priorities are
  // made distinct: ascending as the records give them, file order among equal ones (a CF rule without
  // CFEX has 0).
  std::vector<TConditionalFormatDXF> Finish(TDXFRecordList& workbookDxfs);
  // As Finish, the formats appended to the sheet's list.
  void FinishInto(TDXFRecordList& workbookDxfs, TConditionalFormatDXFList& sheetList);

 private:
  void AddCFEx(const TCFExRecord& record, bool keep);
  TFormatRecordList& formats_;
  TDXFRecordList ownDxfs_;
  std::vector<TConditionalFormatDXF> sheetFormats_;
  std::map<int32_t, size_t> ids_;  // CONDFMT id -> format index
  int32_t cf12Target_ = -1;
  std::vector<TCFExRecord> pending_;
  bool started_ = false;
  bool skipping_ = false;
};

}  // namespace workbook
