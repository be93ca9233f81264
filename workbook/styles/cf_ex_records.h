// The records that carry what BIFF8 CF records cannot hold: CF12 (a whole rule of any kind with its
// colour-scale, data-bar, filter or icon-set block) and CFEX (priority, stop-if-true, an extended
// formatting block and a rule template for a CF rule, or the announcement of a CF12), the version-12
// formatting block with its extension properties, and the rule templates.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/styles/cf_rules.h"
#include "workbook/styles/dxf_record.h"

namespace workbook {

class TCF12Record {
 public:
  static constexpr int32_t CF12Id = Biff8Id::CF12;
  explicit TCF12Record(std::vector<uint8_t> data) : Data(std::move(data)) {}
  // The rule of the record, or none for a condition type outside 1..6. A rule with a differential
  // format gets a new DXF appended to ownDxfs. Reads past the data raise ERangeError.
  std::optional<TConditionalFormatRuleDXF> CreateRule(TDXFRecordList& ownDxfs,
                                                      TFormatRecordList& formats) const;
  std::vector<uint8_t> Data;

 private:
  void ReadRuleDefinition(int32_t conditionType, TConditionalFormatRuleDXF& rule, int64_t pos) const;
};

// One value object of a CF12 block at pos; pos moves past it.
TConditionalFormatValueObjectDXF ReadCf12ValueObject(const std::vector<uint8_t>& data, int64_t& pos);
TCfvoType ValueObjectKindFromBiff(int32_t type);

class TCFExRecord {
 public:
  static constexpr int32_t CFExId = Biff8Id::CFEx;
  explicit TCFExRecord(std::vector<uint8_t> data) : Data(std::move(data)) {}
  // The CONDFMT id at 16 (TXlsAdapterError::ErrorReadingRecords for a body too short to hold it).
  int32_t Id() const;
  // The record announces that the next CF12 belongs to its CONDFMT.
  bool IsCF12() const;
  // -1 for an announcement, else the rule's index within its CONDFMT.
  int32_t RuleIndex() const;
  // Operator, priority, stop-if-true, the formatting block into the rule's DXF in ownDxfs, the
  // template. Reads past the data raise ERangeError.
  void ApplyToRule(TConditionalFormatRuleDXF& rule, TDXFRecordList& ownDxfs,
                   TFormatRecordList& formats) const;
  std::vector<uint8_t> Data;
};

// A version-12 formatting block at pos into the DXF the rule names in ownDxfs (a rule without one
// skips it); pos moves past the block.
void ReadDxfn12(TFormatRecordList& formats, const std::vector<uint8_t>& data,
                const TConditionalFormatRuleDXF& rule, int64_t& pos, TDXFRecordList& ownDxfs);
// The extension properties that follow a formatting block: extended colours, gradient, font scheme,
// indent.
void ReadDxfExtensions(const std::vector<uint8_t>& data, int64_t& pos, TDXFRecord& dxf);
// Turns the rule into the kind of the template, with its 16 parameter bytes at paramPos.
void ApplyRuleTemplate(const std::vector<uint8_t>& data, TConditionalFormatRuleDXF& rule, int32_t templateId,
                       int64_t paramPos);
// Contains / does not contain / begins with / ends with, recognised from the shape of Formula1; on a
// match Formula1 becomes the text constant alone.
bool RecognizeTextRule(const std::vector<uint8_t>& data, TConditionalFormatRuleDXF& rule, int64_t paramPos);

}  // namespace workbook
