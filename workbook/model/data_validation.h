// Data validations of a sheet: the rule value the workbook interface exchanges (TDataValidationInfo),
// the stored rules with their ranges (TDataValidationList, which keeps the DVAL header), the readers
// of BIFF8 DV records and of xlsx dataValidations elements, and the check of a value against a rule.
// Formulas of a rule are evaluated through IDataValidationEvaluator: the engine has no calculation of
// its own, so only constants and plain references to cells are understood without one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/cells/cell_range.h"
#include "workbook/cells/cell_value.h"
#include "workbook/styles/cf_rules.h"
#include "workbook/xlsx/xlsx_sheet_features.h"

namespace workbook {

struct TStructuralEdit;

class IFormulaWorkbook;
class TCellList;

enum class TDataValidationDataType : int32_t {
  AnyValue = 0,
  WholeNumber = 1,
  Decimal = 2,
  List = 3,
  Date = 4,
  Time = 5,
  TextLength = 6,
  Custom = 7
};

enum class TDataValidationConditionType : int32_t {
  Between = 0,
  NotBetween = 1,
  EqualTo = 2,
  NotEqualTo = 3,
  GreaterThan = 4,
  LessThan = 5,
  GreaterThanOrEqualTo = 6,
  LessThanOrEqualTo = 7
};

enum class TDataValidationIcon : int32_t { Stop = 0, Warning = 1, Information = 2 };

enum class TDataValidationImeMode : int32_t {
  NoControl = 0,
  Off = 1,
  On = 2,
  Disabled = 3,
  Hiragana = 4,
  FullKatakana = 5,
  HalfKatakana = 6,
  FullAlpha = 7,
  HalfAlpha = 8,
  FullHangul = 9,
  HalfHangul = 10
};

// The fields of a rule, its formulas as text (the info) or parsed (the stored rule).
template <typename TFormula>
struct TDataValidationFields {
  TDataValidationDataType ValidationType = TDataValidationDataType::AnyValue;
  TDataValidationConditionType Condition = TDataValidationConditionType::Between;
  TFormula FirstFormula;
  TFormula SecondFormula;
  bool IgnoreEmptyCells = false;
  bool InCellDropDown = false;
  bool ExplicitList = false;
  bool DisplayErrorBox = false;
  std::u16string ErrorBoxCaption;
  std::u16string ErrorBoxText;
  bool DisplayInputBox = false;
  std::u16string InputBoxCaption;
  std::u16string InputBoxText;
  TDataValidationIcon ErrorIcon = TDataValidationIcon::Stop;
  TDataValidationImeMode ImeMode = TDataValidationImeMode::NoControl;
  bool operator==(const TDataValidationFields&) const = default;
};

// One rule as text. Formulas begin with "="; an explicit list is "=" and one quoted string whose items
// are separated by U+0000.
struct TDataValidationInfo : TDataValidationFields<std::u16string> {
  // The record with those values and ImeMode NoControl.
  void Create(TDataValidationDataType validationType, TDataValidationConditionType condition,
              std::u16string firstFormula, std::u16string secondFormula, bool ignoreEmptyCells,
              bool inCellDropDown, bool explicitList, bool displayErrorBox, std::u16string errorBoxCaption,
              std::u16string errorBoxText, bool displayInputBox, std::u16string inputBoxCaption,
              std::u16string inputBoxText, TDataValidationIcon errorIcon);
  void Clear() { *this = TDataValidationInfo(); }
  bool operator==(const TDataValidationInfo&) const = default;
};

// A stored rule: the fields of the info with the formulas parsed, their relative references kept as
// offsets from the cell tested.
struct TDataValidationRule : TDataValidationFields<TRuleFormula> {
  bool operator==(const TDataValidationRule&) const = default;
};

// The stored rule of an info; the formulas parsed at the cell (0-based) on the workbook's active
// sheet. A formula over 255 characters is xls error 75 (first) or 76 (second); unless loading, a
// missing first formula where the type needs one is xls error 77 and a missing second formula of a
// between or not-between condition xls error 78. A text the formula reader rejects raises its error.
TDataValidationRule RuleFromInfo(const TDataValidationInfo& info, IFormulaWorkbook& workbook, int32_t row,
                                 int32_t col, bool loading);
// The info of a stored rule, its formulas written for the cell (0-based).
TDataValidationInfo InfoFromRule(const TDataValidationRule& rule, IFormulaWorkbook& workbook, int32_t row,
                                 int32_t col);

struct TDataValidation {
  TDataValidationRule Rule;
  std::vector<TXlsCellRange> Ranges;  // 0-based
  bool Contains(int32_t row, int32_t col) const;
  // The last range holding the cell; null when none does.
  TXlsCellRange RangeOf(int32_t row, int32_t col) const;
};

// What a validation formula stands for at a cell: a single value or the cells of a range. The
// program has no formula evaluator; the check asks an installed one and understands constants and
// plain references alone without it.
class IDataValidationEvaluator {
 public:
  virtual ~IDataValidationEvaluator() = default;
  // The formula text (with its "=") evaluated for the cell (sheet 1-based, row and column 0-based);
  // false when it cannot be evaluated.
  virtual bool Evaluate(const std::u16string& formula, int32_t sheet, int32_t row, int32_t col,
                        std::vector<TCellValue>& values) = 0;
};

// The parts of a check: the workbook the formulas are written against, the sheet (1-based), the
// evaluator (may be nil), the date system, and the cells a plain reference of a formula reads: a
// cell's value (sheet 1-based, row and column 0-based) and the rows a sheet has in use (nil: no cells
// are read).
struct TDataValidationContext {
  IFormulaWorkbook* Workbook = nullptr;
  int32_t Sheet = 1;
  IDataValidationEvaluator* Evaluator = nullptr;
  bool Dates1904 = false;
  std::function<TCellValue(int32_t sheet, int32_t row, int32_t col)> CellValue;
  std::function<int32_t(int32_t sheet)> UsedRows;
};

// True when the value passes the rule at the cell (0-based). Constants and plain references to cells
// are read here; any other formula goes to the evaluator, and with none installed the check raises
// ECalculationNotAvailable. A formula the evaluator cannot evaluate lets the value pass (nothing is
// reported that cannot be shown to fail).
bool DataValidationPasses(const TDataValidationRule& rule, const TCellValue& value, int32_t row, int32_t col,
                          const TDataValidationContext& context);

// The DVAL record a sheet's validations keep: its first 14 bytes (flags, input window position, the
// drop-down object id); the count of DV records is written from the validations.
class TDValRecord {
 public:
  static constexpr size_t KeptSize = 14;
  static constexpr uint32_t NoObject = 0xFFFFFFFF;
  // A record made anew: every byte 0 but the object id, which names no object.
  TDValRecord();
  // The first 14 bytes of a DVAL body; a shorter body is TXlsAdapterError::ErrorReadingRecord.
  static TDValRecord CreateFromData(const std::vector<uint8_t>& data);

  bool PromptsDisabled() const { return (data_[0] & 1) != 0; }
  void SetPromptsDisabled(bool value);
  int64_t WindowX() const;
  int64_t WindowY() const;
  // Outside 0..65535 TCoreError::ParameterOutOfRange naming "xyWindow" (the record as it was).
  void SetWindowX(int64_t value);
  void SetWindowY(int64_t value);
  uint32_t DropDownObjectId() const;
  void ClearDropDownObject();
  const std::vector<uint8_t>& Data() const { return data_; }
  bool operator==(const TDValRecord&) const = default;

 private:
  void SetWindow(size_t at, int64_t value);
  std::vector<uint8_t> data_;
};

class TDataValidationList {
 public:
  // The header a new list gets: ten bytes 0 and four bytes 0xFF.
  static std::vector<uint8_t> DefaultHeader();

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const TDataValidation& Item(int32_t index) const { return items_.at(static_cast<size_t>(index)); }
  // The rule of a validation to change in place (the name pass renumbers its formulas' name tokens).
  TDataValidationRule& RuleAt(int32_t index) { return items_.at(static_cast<size_t>(index)).Rule; }
  // Removes every validation and the header.
  void Clear();
  // Takes the range out of every validation; validations left without ranges go, and the header with
  // the last of them.
  void ClearRange(const TXlsCellRange& range);
  // Takes the range out of every validation, then gives it to a validation with an equal rule or to a
  // new one appended (the header made when missing).
  void Add(const TXlsCellRange& range, TDataValidationRule rule);
  // The first validation holding the cell, -1 when none.
  int32_t Find(int32_t row, int32_t col) const;
  // After a structural edit of the sheet: the ranges follow it; a validation whose ranges all went goes
  // (and the header with the last of them).
  void Arrange(const TStructuralEdit& edit);
  // A block of the sheet (0-based) copied rowOffset rows and colOffset columns away over the cells there:
  // the part of each validation's ranges inside the block is given, moved, to the same rule with its
  // relative references following the copy (what would leave the sheet is left out); other validations
  // give way where it lands.
  void CopyRanges(const TXlsCellRange& block, int32_t rowOffset, int32_t colOffset);
  // Room made for copies of the area (0-based) inside the sheet, rowCount times its height at destRow
  // or colCount times its width at destCol (the insert mode as the file object takes it: 2 and 3 whole
  // rows and columns, 4 and 5 cells shifted down and right): the ranges follow the insertion and, unless
  // copyMode is 2, the validations reaching into the source cover the copies (TDataValidationAreas).
  void InsertAndCopyRange(const TXlsCellRange& area, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, int32_t copyMode, int32_t insertMode);
  // The DVAL bytes kept (empty without a header).
  const std::vector<uint8_t>& Header() const;
  bool HasHeader() const { return dval_.has_value(); }
  // The DVAL settings; without a header the position reads 0 and prompts are not disabled, and a
  // setter makes the default header first.
  int64_t GetWindowX() const { return dval_ ? dval_->WindowX() : 0; }
  int64_t GetWindowY() const { return dval_ ? dval_->WindowY() : 0; }
  void SetWindowX(int64_t value) { EnsureHeader().SetWindowX(value); }
  void SetWindowY(int64_t value) { EnsureHeader().SetWindowY(value); }
  bool GetPromptsDisabled() const { return dval_ && dval_->PromptsDisabled(); }
  void SetPromptsDisabled(bool value) { EnsureHeader().SetPromptsDisabled(value); }
  // The drop-down object the header names is forgotten (a copied sheet's objects are numbered anew).
  void ClearDropDownObject() {
    if (dval_) dval_->ClearDropDownObject();
  }
  // The validations with at least one range lying wholly inside the area (0-based).
  int32_t CountInArea(const TXlsCellRange& area) const;

  // Records of a file, read later against the workbook: the BIFF8 DVAL and DV records and the xlsx
  // dataValidations elements. A DVAL shorter than 14 bytes is TXlsAdapterError::ErrorReadingRecord.
  void KeepBiff8Header(const std::vector<uint8_t>& data);
  void KeepBiff8Record(std::vector<uint8_t> data) { pendingBiff8_.push_back(std::move(data)); }
  // The validations of an xlsx sheet; the list settings of the sheet become the header at once.
  void KeepXlsxValidations(const TXlsxDataValidations& validations);
  bool HasPending() const { return !pendingBiff8_.empty() || !pendingXlsx_.empty(); }
  // Reads the kept records on the workbook (the sheet's formulas are read on `sheet`, 1-based). A
  // record that cannot be read is left out with an error-trace entry.
  void ResolvePending(IFormulaWorkbook& workbook);

 private:
  void Append(const TXlsCellRange& range, TDataValidationRule rule);
  TDValRecord& EnsureHeader();
  std::vector<TDataValidation> items_;
  std::optional<TDValRecord> dval_;
  std::vector<std::vector<uint8_t>> pendingBiff8_;
  std::vector<TXlsxDataValidation> pendingXlsx_;
};

// The ranges left of `from` once `cut` is taken out of it (at most four).
std::vector<TXlsCellRange> SubtractRange(const TXlsCellRange& from, const TXlsCellRange& cut);

// One BIFF8 DV record's rule and ranges; false (with the reason) when the record cannot be read.
bool ReadBiff8DataValidation(const std::vector<uint8_t>& data, IFormulaWorkbook& workbook,
                             TDataValidation& validation, std::u16string& reason);

}  // namespace workbook
