// The rows of a worksheet's sheetData and their cells in the few shapes writers use, recognised
// straight from the decoded markup of the XML reader. A cell is a <c> element with the r, s and t
// attributes (cm, vm and ph are passed over), empty or holding a value <v>, an inline string of one
// text (<is><t>..</t></is>) and a formula <f> with t, ref, si and ca (aca and bx passed over), each
// at most once, white space between them. Anything else (other attributes or children, comments,
// references or escapes in attribute values, another prefix than the row's) is left to the general
// reading, which also decides every error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace workbook {

// A text of the scanned element: characters [From, To) of the markup; Plain when it reads as
// written (no reference, "_x" escape or carriage return to decode).
struct TXlsxScannedText {
  size_t From = 0, To = 0;
  bool Plain = true;
};

// The children a cell may hold, in document order.
enum class TXlsxCellChild : uint8_t { Value, Inline, Formula };

// A scanned cell. Only the parts of the children it holds are set (Children lists them);
// FormulaType is empty without a formula.
struct TXlsxScannedCell {
  size_t Length = 0;  // characters from the front of the markup through the element's end
  std::u16string_view Ref, Style, Type;
  bool Empty = false;  // <c .../>
  int32_t ChildCount = 0;
  TXlsxCellChild Children[3] = {};
  TXlsxScannedText Value, Inline, Formula;
  std::u16string_view FormulaType, FormulaRef, FormulaShared, FormulaCalculate, FormulaArrayCalculate,
      FormulaBx;
};

enum class TXlsxScan : uint8_t {
  Found,       // the element (or tag) in one of the shapes, whole
  Other,       // something else: the general reading takes it
  Incomplete,  // the markup ends before the element does, or with a tag (an empty cell, a row tag)
};

// The cell element at the front of markup (white space before it passed over). prefix: the prefix of
// the row's name with its ':', or empty.
TXlsxScan ScanXlsxCell(std::u16string_view markup, std::u16string_view prefix, TXlsxScannedCell& cell);

// The attributes of a row start tag the row reader reads.
enum TXlsxRowAttribute : uint8_t {
  RowR,
  RowS,
  RowCustomFormat,
  RowHt,
  RowCustomHeight,
  RowCollapsed,
  RowHidden,
  RowOutlineLevel,
  RowPh,
  RowThickTop,
  RowThickBot,
  kXlsxRowAttributeCount
};

// A row start tag (or empty row element): its attributes as written, empty when missing.
struct TXlsxScannedRow {
  size_t Length = 0;  // characters from the front of the markup through the tag
  bool Empty = false;
  std::u16string_view Values[kXlsxRowAttributeCount];
};

// The row start tag at the front of markup (white space before it passed over): <row> with the
// prefix of sheetData (with its ':', or empty) and attributes whose values read as written, each
// once; spans and prefixed attributes such as dyDescent are passed over.
TXlsxScan ScanXlsxRowStart(std::u16string_view markup, std::u16string_view prefix, TXlsxScannedRow& row);
// The end tag "</rawName>" at the front of markup (white space before it passed over); length
// receives the characters through it.
TXlsxScan ScanXlsxEndTag(std::u16string_view markup, std::u16string_view rawName, size_t& length);

}  // namespace workbook
