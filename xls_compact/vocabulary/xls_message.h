// The compact engine's message table, its exception classes and message formatting.
//
// Every error of the engine is raised as the run-time's general exception (rtl::Exception) carrying
// one of the texts below, formatted with its arguments. EExcelException is only the base of the
// engine's own typed exceptions (the formula token error); it is not raised itself.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/errors.h"

namespace xls_compact {

// Base of the engine's typed exceptions.
class EExcelException : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// A sector or table index outside its table, or a special sector number where a real sector is needed.
class ERangeError : public rtl::Exception {
 public:
  ERangeError() : rtl::Exception("Range check error") {}
};

// An internal check failed ("New Stream IO Error").
class EAssertionFailed : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// One argument of FormatMessage: an integer (for %d and %x) or a text (for %s).
class FmtArg {
 public:
  FmtArg(int v) : isText_(false), num_(v) {}
  FmtArg(unsigned v) : isText_(false), num_(v) {}
  FmtArg(long v) : isText_(false), num_(v) {}
  FmtArg(unsigned long v) : isText_(false), num_(static_cast<int64_t>(v)) {}
  FmtArg(long long v) : isText_(false), num_(v) {}
  FmtArg(unsigned long long v) : isText_(false), num_(static_cast<int64_t>(v)) {}
  FmtArg(std::u16string_view v) : isText_(true), text_(v) {}
  FmtArg(const std::u16string& v) : isText_(true), text_(v) {}
  FmtArg(const char16_t* v) : isText_(true), text_(v) {}

  bool IsText() const { return isText_; }
  int64_t Num() const { return num_; }
  std::u16string_view Text() const { return text_; }

 private:
  bool isText_;
  int64_t num_ = 0;
  std::u16string_view text_;
};

// Formats a message: %d decimal, %s text, %x hexadecimal in upper-case digits, %<width>x and
// %<width>d right-aligned in at least width characters, %% a percent sign. A missing argument
// leaves its placeholder empty.
std::u16string FormatMessage(std::u16string_view format, std::initializer_list<FmtArg> args = {});

// Raises rtl::Exception with the formatted message (UTF-8 in what()).
[[noreturn]] void RaiseMessage(std::u16string_view format, std::initializer_list<FmtArg> args = {});

// ---- Reading files and records ----
inline constexpr std::u16string_view ErrExcelInvalid = u"The file \"%s\" is invalid";
inline constexpr std::u16string_view ErrWrongExcelRecords = u"Error reading Excel records. File invalid";
inline constexpr std::u16string_view ErrFileTooLarge =
    u"The file \"%s\" is too large to open: reading it would take more than the %d MB of memory this "
    u"computer "
    u"can give it.";
inline constexpr std::u16string_view ErrInvalidRecordId = u"Record with ID 0x%x is invalid";
inline constexpr std::u16string_view ErrReadingRecord = u"Error reading record";
inline constexpr std::u16string_view ErrInvalidTemplateVersion =
    u"Template file is saved with an invalid Excel version";
inline constexpr std::u16string_view ErrTooManyEntries =
    u"Too many entries for this kind of record (%d out of a maximum of %d)";
inline constexpr std::u16string_view ErrSectionNotLoaded = u"A section of the workbook is not loaded";
inline constexpr std::u16string_view ErrRecordAlreadyHasContinue =
    u"Trying to add more than one CONTINUE record to the same record";
inline constexpr std::u16string_view ErrUnsupportedDrawing = u"The file has an usupported drawing record";
inline constexpr std::u16string_view ErrInvalidCondFmt = u"Invalid conditional format record";
inline constexpr std::u16string_view ErrNotImplementedRecord =
    u"This file has a not implemented kind of record: %s";
inline constexpr std::u16string_view ErrFileIsPasswordProtected = u"File is password protected";
inline constexpr std::u16string_view ErrInvalidStringRecord = u"Invalid String record";
inline constexpr std::u16string_view ErrStrLenLength = u"StrLenLength should be 1 or 2";

// ---- Formula tokens ----
inline constexpr std::u16string_view ErrBadToken = u"Error reading formula, Token Id: 0x%2x is not supported";
inline constexpr std::u16string_view ErrBadFormula =
    u"Formula at Row %d, column %d is not supported. Token Id: 0x%2x";
inline constexpr std::u16string_view ErrBadName = u"Error in Worksheet name: \"%s\". Token Id: 0x%2x";
inline constexpr std::u16string_view ErrBadCF = u"Bad Conditional format. Token Id: 0x%2x";
inline constexpr std::u16string_view ErrBadChartFormula = u"Error in Chart formula. Token Id: 0x%2x";
inline constexpr std::u16string_view ErrShrFmlaNotFound = u"Can't find Shared Formula";

// ---- Formula text ----
inline constexpr std::u16string_view ErrFormulaStringExpected = u"String expected";
inline constexpr std::u16string_view ErrUnexpectedEof = u"Unexpected end of formula: \"%s\"";
inline constexpr std::u16string_view ErrUnexpectedChar =
    u"Unexpected char \"%s\" at pos %d on formula: \"%s\"";
inline constexpr std::u16string_view ErrUnterminatedString = u"Unterminated string on formula: \"%s\"";
inline constexpr std::u16string_view ErrMissingParen = u"Missing closing parentheses on formula: \"%s\"";
inline constexpr std::u16string_view ErrFormulaTooLong = u"Formula too long: \"%s\"";
inline constexpr std::u16string_view ErrUnexpectedId = u"Unexpected Identifier: \"%s\" on formula \"%s\"";
inline constexpr std::u16string_view ErrFunctionNotFound = u"Function not found: \"%s\" on formula \"%s\"";
inline constexpr std::u16string_view ErrInvalidNumberOfParams =
    u"Invalid number of parameters to function \"%s\": Expected %d and found %d";
inline constexpr std::u16string_view ErrFormulaInvalid = u"Formula can't be evaluated: \"%s\"";
inline constexpr std::u16string_view ErrFormulaStart = u"Formula must start with \"=\": \"%s\"";
inline constexpr std::u16string_view ErrInvalidSheet = u"Invalid sheet: %s";

// ---- Sheets, rows, cells ----
inline constexpr std::u16string_view ErrDuplicatedSheetName = u"Sheet name already exists: %s";
inline constexpr std::u16string_view ErrMissingRowRecord = u"Missing ROW Record for row %d";
inline constexpr std::u16string_view ErrInvalidInsertAndCopyRowsArgs =
    u"Ivalid arguments to call InsertAndCopyRows";
inline constexpr std::u16string_view ErrInvalidSheetNo =
    u"Sheet number \"%d\" invalid. Must be between %d and %d";
inline constexpr std::u16string_view ErrTooManyPageBreaks = u"Too many manual Page breaks for this sheet";
inline constexpr std::u16string_view ErrInvalidRow = u"Invalid Row (%d)";
inline constexpr std::u16string_view ErrInvalidCol = u"Invalid Column (%d)";
// Present in both units of the original table, identical.
inline constexpr std::u16string_view ErrIndexOutOfBounds =
    u"The index \"%d\" of the property \"%s\" is not in the range %d-%d";
inline constexpr std::u16string_view ErrIndexOutOfRange = ErrIndexOutOfBounds;
inline constexpr std::u16string_view ErrNoVisibleSheetSelected =
    u"To save this file, you must select a visible sheet";
inline constexpr std::u16string_view ErrNoSheetVisible = u"There are not visible sheets on the file";
inline constexpr std::u16string_view ErrCantDeleteSheetWithMacros =
    u"Can't delete a sheet on a file containing macros";
inline constexpr std::u16string_view ErrInvalidCellValue = u"Invalid cell value: \"%s\"";
inline constexpr std::u16string_view ErrInvalidErrorCode = u"Invalid cell error code: \"%s\"";
inline constexpr std::u16string_view ErrCantWriteToFile =
    u"Can't write to file \"%s\". Check it is not in use by another user";
inline constexpr std::u16string_view ErrInvalidSheetName = u"Invalid sheet name: \"%s\"";
inline constexpr std::u16string_view ErrInvalidNamedRange = u"Invalid named range: \"%s\"";
inline constexpr std::u16string_view ErrNoOpenFile = u"There is no open file";
inline constexpr std::u16string_view ErrPivotTableCut =
    u"Rows or columns can't be inserted or deleted inside the pivot table at %s on sheet \"%s\"";
inline constexpr std::u16string_view ErrPivotSourceDeleted =
    u"The cells a pivot table is made of (%s on sheet \"%s\") can't all be deleted";
inline constexpr std::u16string_view ErrCantFindFile = u"Can't find the file \"%s\"";

// ---- Drawings ----
inline constexpr std::u16string_view ErrEscherNotLoaded = u"Escher record is not fully loaded";
inline constexpr std::u16string_view ErrLoadingEscher = u"Error loading Escher record";
inline constexpr std::u16string_view ErrDrawingKeptAsRead =
    u"This sheet's drawing could not be read and is kept as it was: no picture or comment can be added";
inline constexpr std::u16string_view ErrBStoreDuplicated = u"Error loading Escher record. Duplicated BStore";
inline constexpr std::u16string_view ErrDgDuplicated = u"Error loading Escher record. Duplicated Dg";
inline constexpr std::u16string_view ErrDggDuplicated = u"Error loading Escher record. Duplicated Dgg";
inline constexpr std::u16string_view ErrSolverDuplicated =
    u"Error loading Escher record. Duplicated Solver container";
inline constexpr std::u16string_view ErrProcessingEscher = u"Error processing Escher record";
inline constexpr std::u16string_view ErrCantCopyPictFmla = u"Can't copy OLE objects embedded on a sheet";
inline constexpr std::u16string_view ErrNeedsPngImage = u"To insert WMF files you need to instal TPngImage";
inline constexpr std::u16string_view ErrBStoreNil = u"BStore can't be nil";
inline constexpr std::u16string_view ErrDrawingGroupNil = u"DrawingGroup can't be nil";
inline constexpr std::u16string_view ErrDrawingIndexOutOfRange = u"Index out of range";

// ---- Compound file ----
inline constexpr std::u16string_view ErrInvalidOleStreamOperation =
    u"Invalid OLE Stream operation on stream: \"%s\"";
inline constexpr std::u16string_view ErrEofReached = u"End of stream reached with %d bytes left to read";

// ---- Internal consistency ----
inline constexpr std::u16string_view ErrInternal = u"VadiDaz: Logical Error";
// A cell store asked about sheets and names with no workbook to answer (not in the engine's table: the
// formula code's own).
inline constexpr std::u16string_view ErrReferencesNil = u"References must not be nil";

// ---- Grid bridge ----
inline constexpr std::u16string_view ErrNoSheetGridAssigned =
    u"There is no SheetGrid assigned to this component";

// ---- Texts that share the table ----
inline constexpr std::u16string_view WorkbookStrS = u"Workbook";     // the BIFF8 workbook stream
inline constexpr std::u16string_view DefaultSheetPrefix = u"Sheet";  // names of inserted sheets
// Cell error texts for the BIFF8 error codes 0, 7, 15, 23, 29, 36 and 42, in this order.
inline constexpr std::u16string_view ErrCodeNull = u"#NULL!";
inline constexpr std::u16string_view ErrCodeDiv0 = u"#DIV/0!";
inline constexpr std::u16string_view ErrCodeValue = u"#VALUE!";
inline constexpr std::u16string_view ErrCodeRef = u"#REF!";
inline constexpr std::u16string_view ErrCodeName = u"#NAME?";
inline constexpr std::u16string_view ErrCodeNum = u"#NUM!";
inline constexpr std::u16string_view ErrCodeNA = u"#N/A";
inline constexpr uint8_t ErrorCodeValues[7] = {0, 7, 15, 23, 29, 36, 42};
inline constexpr std::u16string_view ErrorCodeTexts[7] = {ErrCodeNull, ErrCodeDiv0, ErrCodeValue, ErrCodeRef,
                                                          ErrCodeName, ErrCodeNum,  ErrCodeNA};
// The text of a BIFF8 error code, or empty for an unknown code.
std::u16string_view ErrorCodeToText(uint8_t code);
// The BIFF8 code of an error text (exact match), or -1.
int ErrorTextToCode(std::u16string_view text);

inline constexpr std::u16string_view TrueStr = u"TRUE";
inline constexpr std::u16string_view FalseStr = u"FALSE";
inline constexpr std::u16string_view GridIOVersion = u"3.6.2";

}  // namespace xls_compact
