// The conditional formats of a worksheet part: its conditionalFormatting elements and the x14 ones of
// its extension list, as the sheet's stored rules (formulas parsed relative to the top-left cell of the
// format's ranges, differential formats as indexes into the workbook's DXF list). An x14 rule that
// carries the id of an ordinary rule completes that rule instead of becoming a rule of its own.
//
// Each element is read from its own copy of the XML: a format that cannot be read (a bad formula,
// value-object kind, range or attribute) is left out with an error-trace entry, and the sheet goes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/styles/cf_rules.h"

namespace workbook {

class IFormulaWorkbook;
class TDXFRecordList;
class TOpenXmlReader;

// Whether an extension's uri is the one of the x14 conditional formats (letter case aside).
bool IsXlsxX14ConditionalFormatsUri(std::u16string_view uri);

class TXlsxCfReader {
 public:
  // sheet: the 1-based sheet the formats belong to (for messages). The formats of x14 rules are found
  // or added in dxfs.
  TXlsxCfReader(IFormulaWorkbook& workbook, int32_t sheet, TDXFRecordList& dxfs)
      : workbook_(workbook), sheet_(sheet), dxfs_(dxfs) {}

  // The conditionalFormatting element the reader stands on; moves past it.
  void ReadConditionalFormatting(TOpenXmlReader& reader);
  // The ext element of the x14 conditional formats the reader stands on; moves past it.
  void ReadX14Extension(TOpenXmlReader& reader);

  // The same from self-contained XML texts: one conditionalFormatting element (x14: of the x14
  // namespace, with its ranges in an sqref child), or an extLst element.
  void ReadConditionalFormattingXml(const std::u16string& xml, bool x14);
  void ReadExtensionListXml(const std::u16string& xml);

  // The formats read so far, in file order; the workbook model moves them into the sheet.
  TConditionalFormatDXFList Formats;
  void MoveInto(TConditionalFormatDXFList& target);

 private:
  void ReadElement(TOpenXmlReader& reader, bool x14);
  void Report(const std::u16string& what);

  IFormulaWorkbook& workbook_;
  int32_t sheet_;
  TDXFRecordList& dxfs_;
  bool strict_ = false;  // whether the sheet part read from is of a strict package
};

}  // namespace workbook
