// Reports of file problems the loaders repaired, handed to an application's handler when one is set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "workbook/foundations/core_types.h"

namespace workbook {

class TVadiDazErrorInfo : public TVadiDazObject {
 public:
  TVadiDazErrorInfo(int32_t kind, std::u16string message) : ErrorKind(kind), Message(std::move(message)) {}
  int32_t ErrorKind;
  std::u16string Message;
};

class TXlsTooManyPageBreaksError : public TVadiDazErrorInfo {
 public:
  static constexpr int32_t Kind = 256;
  TXlsTooManyPageBreaksError(std::u16string message, std::u16string sheetName)
      : TVadiDazErrorInfo(Kind, std::move(message)), SheetName(std::move(sheetName)) {}
  std::u16string SheetName;
};

class TXlsxInvalidNameError : public TVadiDazErrorInfo {
 public:
  static constexpr int32_t Kind = 258;
  TXlsxInvalidNameError(std::u16string message, std::u16string name, std::u16string formula,
                        std::u16string sheet)
      : TVadiDazErrorInfo(Kind, std::move(message)),
        Name(std::move(name)),
        Formula(std::move(formula)),
        Sheet(std::move(sheet)) {}
  std::u16string Name, Formula, Sheet;
};

class TXlsxMissingPartError : public TVadiDazErrorInfo {
 public:
  static constexpr int32_t Kind = 259;
  TXlsxMissingPartError(std::u16string message, std::u16string fileName, std::u16string partName)
      : TVadiDazErrorInfo(Kind, std::move(message)),
        FileName(std::move(fileName)),
        PartName(std::move(partName)) {}
  std::u16string FileName, PartName;
};

// A part the package holds that cannot be read (a damaged theme, custom XML store, connections,
// VBA project, XML maps, pivot cache, document properties, external link, table, comments or
// drawing part): the workbook opens without what it held. PartName names the part or says what it was.
class TXlsxUnreadablePartError : public TVadiDazErrorInfo {
 public:
  static constexpr int32_t Kind = 260;
  TXlsxUnreadablePartError(std::u16string message, std::u16string partName)
      : TVadiDazErrorInfo(Kind, std::move(message)), PartName(std::move(partName)) {}
  std::u16string PartName;
};

// An attribute whose value is not of its type ("9.0" where a whole number belongs, "yes" for a
// boolean): the attribute reads as its default and the part reads on.
class TXlsxInvalidAttributeError : public TVadiDazErrorInfo {
 public:
  static constexpr int32_t Kind = 261;
  TXlsxInvalidAttributeError(std::u16string message, std::u16string partName, std::u16string element,
                             std::u16string attribute, std::u16string value)
      : TVadiDazErrorInfo(Kind, std::move(message)),
        PartName(std::move(partName)),
        Element(std::move(element)),
        Attribute(std::move(attribute)),
        Value(std::move(value)) {}
  std::u16string PartName, Element, Attribute, Value;
};

class TRecoveryInvalidNameError : public TVadiDazErrorInfo {
 public:
  static constexpr int32_t Kind = 1536;
  TRecoveryInvalidNameError(std::u16string message, std::u16string name, int32_t sheetIndex,
                            std::u16string formula)
      : TVadiDazErrorInfo(Kind, std::move(message)),
        Name(std::move(name)),
        SheetIndex(sheetIndex),
        Formula(std::move(formula)) {}
  std::u16string Name;
  int32_t SheetIndex;
  std::u16string Formula;
};

class TRecoveryInvalidFormulaTokens : public TVadiDazErrorInfo {
 public:
  static constexpr int32_t Kind = 1537;
  TRecoveryInvalidFormulaTokens(std::u16string message, std::u16string cell)
      : TVadiDazErrorInfo(Kind, std::move(message)), Cell(std::move(cell)) {}
  std::u16string Cell;
};

class TRecoveryInvalidFormat : public TVadiDazErrorInfo {
 public:
  static constexpr int32_t Kind = 1538;
  TRecoveryInvalidFormat(std::u16string message, std::u16string format, std::u16string replacement)
      : TVadiDazErrorInfo(Kind, std::move(message)),
        Format(std::move(format)),
        Replacement(std::move(replacement)) {}
  std::u16string Format, Replacement;
};

// A record that breaks its own bounds in a way a reader can repair (a text one character short, a
// missing option byte, a string index past the table): read as far as its bytes go, or left out.
class TRecoveryInvalidRecord : public TVadiDazErrorInfo {
 public:
  static constexpr int32_t Kind = 1539;
  TRecoveryInvalidRecord(std::u16string message, std::u16string record)
      : TVadiDazErrorInfo(Kind, std::move(message)), Record(std::move(record)) {}
  std::u16string Record;
};

// One object of a sheet (a drawing shape, picture, chart frame, form control, comment box, header or
// footer picture, table) that cannot be made as the file describes it: left out, or kept without
// what could not be read. Object says which.
class TRecoverySkippedObject : public TVadiDazErrorInfo {
 public:
  static constexpr int32_t Kind = 1540;
  TRecoverySkippedObject(std::u16string message, std::u16string object)
      : TVadiDazErrorInfo(Kind, std::move(message)), Object(std::move(object)) {}
  std::u16string Object;
};

// A table whose style is in neither the workbook's nor the built-in list: its cells show unstyled.
class TRecoveryMissingTableStyle : public TVadiDazErrorInfo {
 public:
  static constexpr int32_t Kind = 1541;
  TRecoveryMissingTableStyle(std::u16string message, std::u16string table, std::u16string style)
      : TVadiDazErrorInfo(Kind, std::move(message)), Table(std::move(table)), Style(std::move(style)) {}
  std::u16string Table, Style;
};

// The handler gets its context and the report; the report is freed after the call.
using TErrorTraceHandler = std::function<void(void* context, const TVadiDazErrorInfo& info)>;

// Process-wide trace state: enabled from start-up, no handler in this system.
bool ErrorTraceEnabled();
void SetErrorTraceEnabled(bool enabled);
void SetErrorTraceHandler(TErrorTraceHandler handler, void* context);
bool IsErrorTraceActive();

// Hands the report to the handler when tracing is active, then frees it in every case (also when the
// handler raises; the exception goes on to the caller).
void ReportRecoverableError(std::unique_ptr<TVadiDazErrorInfo> info);

}  // namespace workbook
