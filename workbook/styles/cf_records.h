// BIFF8 conditional formats: CONDFMT / CONDFMT12 and CF records, the formatting block (DXFN) they
// carry, the stored rule a CF becomes, and the loader that gathers a sheet's formats and moves their
// differential formats into the workbook's list.
//
// Formulas stay the BIFF8 token bytes of the record (relative to no anchor cell) until the formula
// converter of the workbook turns them into token lists; the loader keeps them as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/styles/quad_tree.h"

namespace workbook {

enum class TConditionalFormatKind : int32_t { Expression = 0, CellIs = 1 };

// The stored form of one rule (least form: the kinds BIFF8 CF records hold).
struct TConditionalFormatRuleDXF {
  TConditionalFormatKind RuleType = TConditionalFormatKind::Expression;
  int32_t Operator = 0;  // 0 none, 1 between ... 8 less or equal
  int32_t Priority = 0;
  bool StopIfTrue = true;
  int32_t DxfIndex = -1;
  std::vector<uint8_t> Formula1;  // BIFF8 tokens; empty when there is none
  std::vector<uint8_t> Formula2;
  bool HasFormula1 = false;
  bool HasFormula2 = false;
};

// One conditional format of a sheet: its ranges (0-based, inclusive) and rules.
struct TConditionalFormatDXF {
  int32_t Id = 0;
  std::vector<TExcelRange> Ranges;
  std::vector<TConditionalFormatRuleDXF> Rules;
};

// Reads a formatting block at pos into the DXF and moves pos past it; reads past the data raise
// ERangeError. User-defined number formats are found or added in the workbook's formats.
void ReadDxfn(TFormatRecordList& formats, const std::vector<uint8_t>& data, int64_t& pos, TDXFRecord& dxf);

class TCondFmtRecord {
 public:
  static constexpr int32_t CondFmtId = 0x01B0;
  static constexpr int32_t CondFmt12Id = 0x0879;
  TCondFmtRecord(int32_t recordId, std::vector<uint8_t> data)
      : Data(std::move(data)), bodyOffset_(recordId == CondFmt12Id ? 12 : 0) {}
  int32_t Id() const;
  // Ranges with the BIFF8 last row and column widened to the engine's.
  std::vector<TExcelRange> GetRanges() const;
  std::vector<uint8_t> Data;

 private:
  int32_t bodyOffset_;
};

class TCFRecord {
 public:
  static constexpr int32_t CFId = 0x01B1;
  explicit TCFRecord(std::vector<uint8_t> data) : Data(std::move(data)) {}
  // The rule of this record; its DXF is appended to the given list.
  TConditionalFormatRuleDXF CreateRule(TDXFRecordList& ownDxfs, TFormatRecordList& formats) const;
  std::vector<uint8_t> Data;
};

class TBiff8CondFmtLoader {
 public:
  explicit TBiff8CondFmtLoader(TFormatRecordList& formats) : formats_(formats) {}
  // Files a CONDFMT, CONDFMT12 or CF record; false for any other id. A CF before any CONDFMT
  // raises file-format error 33; bad data raises the reader's error.
  bool LoadRecord(int32_t id, const std::vector<uint8_t>& data);
  // As LoadRecord, but a format that cannot be read is dropped with an error-trace entry (the rest of
  // its CF records are skipped with it) and loading goes on.
  bool LoadRecordTolerant(int32_t id, const std::vector<uint8_t>& data);
  // At the end of the sheet: the rules' DXFs move into the workbook's list (equal ones shared) and
  // the rules are renumbered to those indexes; priorities count up in file order.
  std::vector<TConditionalFormatDXF> Finish(TDXFRecordList& workbookDxfs);

 private:
  TFormatRecordList& formats_;
  TDXFRecordList ownDxfs_;
  std::vector<TConditionalFormatDXF> sheetFormats_;
  bool skipping_ = false;
};

}  // namespace workbook
