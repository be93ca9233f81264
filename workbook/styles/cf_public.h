// Conditional formats as the workbook interface hands them out and takes them: a record of 1-based
// ranges and rule objects whose formulas are texts and whose formats are self-contained definitions.
// Rules are shared through reference-counted pointers (the I... names); a rule owns its definition.
// Also the conversions between these objects and the stored rules of a sheet (cf_rules.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/cells/cell_format.h"
#include "workbook/cells/cell_range.h"
#include "workbook/styles/cf_rules.h"

namespace workbook {

class TDXFRecord;
class TDXFRecordList;
class TFormatRecordList;

// ---- Value objects (thresholds of colour scales, data bars and icon sets)

struct TConditionalFormatValueObject {
  bool GreaterOrEqual = false;
  TCfvoType ValueType = TCfvoType::Number;
  std::u16string Formula;  // with its "=", empty for the kinds without a formula

  static TConditionalFormatValueObject Create(bool greaterOrEqual, TCfvoType valueType,
                                              std::u16string formula) {
    return TConditionalFormatValueObject{greaterOrEqual, valueType, std::move(formula)};
  }
  TConditionalFormatValueObject Clone() const { return *this; }
  // The texts compare exactly.
  bool operator==(const TConditionalFormatValueObject& o) const = default;
};

class TConditionalFormatValueList {
 public:
  void Add(const TConditionalFormatValueObject& value) { items_.push_back(value); }
  void Clear() { items_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // "Index out of bounds" outside the list.
  const TConditionalFormatValueObject& GetItem(int32_t index) const;
  TConditionalFormatValueList Clone() const { return *this; }
  bool operator==(const TConditionalFormatValueList& o) const = default;

 private:
  std::vector<TConditionalFormatValueObject> items_;
};

struct TConditionalFormatValueAndColorList {
  TConditionalFormatValueList Values;
  TConditionalFormatColorList Colors;
  TConditionalFormatValueAndColorList Clone() const { return *this; }
};

TConditionalFormatCustomIconDef MakeConditionalFormatIcon(TCondFmtIconSet iconSet, int32_t index);

// ---- Format definitions

class TConditionalFormatDef {
 public:
  virtual ~TConditionalFormatDef() = default;
  virtual std::unique_ptr<TConditionalFormatDef> DoClone() const = 0;
  virtual std::unique_ptr<TConditionalFormatDef> Clone() const { return DoClone(); }
  // 0, or the code of a conditional-format check message.
  virtual TCFCheck Validate() const = 0;
  virtual bool Equals(const TConditionalFormatDef& other) const = 0;
};

// The parts of a cell's format a standard rule changes. The font name is not part of it.
class TConditionalFormatDefStandard : public TConditionalFormatDef {
 public:
  std::unique_ptr<TConditionalFormatDef> DoClone() const override;
  TCFCheck Validate() const override { return TCFCheck::NoError; }
  // Values whose apply flag is off are not compared (the fill always is); border sides of style 0
  // are equal whatever their colours.
  bool Equals(const TConditionalFormatDef& other) const override;
  size_t GetHashCode() const;
  bool AppliesFont() const {
    return ApplyFontSize || ApplyFontColor || ApplyFontStyle || ApplyStrikeOut || ApplySubSuperscript ||
           ApplyUnderline;
  }
  bool AppliesBorders() const {
    return ApplyLeftBorder || ApplyTopBorder || ApplyRightBorder || ApplyBottomBorder;
  }

  bool HasNumberFormat = false;
  std::u16string NumberFormat;
  bool ApplyFontSize = false;
  bool ApplyFontColor = false;
  bool ApplyFontStyle = false;  // bold and italic
  bool ApplyStrikeOut = false;
  bool ApplySubSuperscript = false;  // superscript and subscript
  bool ApplyUnderline = false;
  int32_t FontSize = 0;  // twips
  TExcelColor FontColor;
  uint16_t FontStyle = 0;  // TWbFontStyle bits
  int32_t FontUnderline = 0;
  bool ApplyPattern = false;
  bool ApplyFgColor = false;
  bool ApplyBgColor = false;
  TWbFillPattern FillPattern = TWbFillPattern::Create();
  bool ApplyLeftBorder = false;
  bool ApplyTopBorder = false;
  bool ApplyRightBorder = false;
  bool ApplyBottomBorder = false;
  TWbOneBorder LeftBorder, TopBorder, RightBorder, BottomBorder;
};

// Bar fill, bar border, negative bar fill, negative bar border and axis colours (automatic when new).
struct TDataBarColors {
  TExcelColor FillColor, BorderColor, NegativeFillColor, NegativeBorderColor, AxisColor;
};

class TConditionalFormatDefDataBar : public TConditionalFormatDef {
 public:
  std::unique_ptr<TConditionalFormatDef> DoClone() const override;
  TCFCheck Validate() const override { return TCFCheck::NoError; }
  // The two ends, MinLength, MaxLength and ShowValue; colours and the other settings are not compared.
  bool Equals(const TConditionalFormatDef& other) const override;

  std::optional<TConditionalFormatValueObject> MinValue;
  std::optional<TConditionalFormatValueObject> MaxValue;
  TDataBarColors Colors;
  int32_t MaxLength = 0;
  int32_t MinLength = 0;
  bool ShowValue = false;
  bool Border = false;
  bool Gradient = false;
  int32_t Direction = 0;  // 0 context, 1 left to right, 2 right to left
  bool NegativeBarColorSameAsPositive = false;
  bool NegativeBarBorderColorSameAsPositive = false;
  int32_t AxisPosition = 0;  // 0 automatic, 1 middle, 2 none
};

class TConditionalFormatDefIconSet : public TConditionalFormatDef {
 public:
  std::unique_ptr<TConditionalFormatDef> DoClone() const override;
  // 11 for icon set 0; 10 when the values are not one fewer than the set's icons.
  TCFCheck Validate() const override;
  // Values, IconSet, Reverse and ShowValue; custom icons are not compared.
  bool Equals(const TConditionalFormatDef& other) const override;

  TConditionalFormatValueList Values;  // one per icon but the first
  TCondFmtIconSet IconSet = TCondFmtIconSet::None;
  std::optional<std::vector<TConditionalFormatCustomIconDef>> CustomIcons;
  bool Reverse = false;
  bool ShowValue = false;
};

class TConditionalFormatDefColorScale : public TConditionalFormatDef {
 public:
  std::unique_ptr<TConditionalFormatDef> DoClone() const override;
  // 12 with fewer than 2 values; 13 when the colours do not match the values one to one.
  TCFCheck Validate() const override;
  bool Equals(const TConditionalFormatDef& other) const override;

  TConditionalFormatValueAndColorList ValuesAndColors;
};

// ---- Rules

class TConditionalFormatRule;
using IConditionalFormatRule = std::shared_ptr<TConditionalFormatRule>;

class TConditionalFormatRule {
 public:
  TConditionalFormatRule(TConditionalFormatKind ruleType, int32_t priority, bool stopIfTrue)
      : ruleType_(ruleType), priority_(priority), stopIfTrue_(stopIfTrue) {}
  virtual ~TConditionalFormatRule() = default;

  // A copy that shares nothing with this rule.
  virtual IConditionalFormatRule Clone() const = 0;
  // 0, or 9 when Priority is 0 or less; the subclasses add their definition's check.
  virtual TCFCheck Validate() const {
    return priority_ <= 0 ? TCFCheck::PriorityNotPositive : TCFCheck::NoError;
  }
  // Same RuleType, Priority and StopIfTrue; the subclasses add their own parts.
  virtual bool Equals(const TConditionalFormatRule& other) const;
  // The object's identity.
  size_t GetHashCode() const { return reinterpret_cast<size_t>(this); }

  TConditionalFormatKind GetRuleType() const { return ruleType_; }
  void SetRuleType(TConditionalFormatKind value) { ruleType_ = value; }
  int32_t GetPriority() const { return priority_; }
  void SetPriority(int32_t value) { priority_ = value; }
  bool GetStopIfTrue() const { return stopIfTrue_; }
  void SetStopIfTrue(bool value) { stopIfTrue_ = value; }

 private:
  TConditionalFormatKind ruleType_;
  int32_t priority_;
  bool stopIfTrue_;
};

// A rule that changes parts of the cell's format (every kind but colour scales, data bars, icon sets).
class TConditionalFormatStandardDefRule : public TConditionalFormatRule {
 public:
  TConditionalFormatStandardDefRule(TConditionalFormatKind ruleType, int32_t priority, bool stopIfTrue)
      : TConditionalFormatRule(ruleType, priority, stopIfTrue),
        formatDef_(std::make_unique<TConditionalFormatDefStandard>()) {}
  TConditionalFormatStandardDefRule(const TConditionalFormatStandardDefRule& o);
  IConditionalFormatRule Clone() const override;
  TCFCheck Validate() const override;
  bool Equals(const TConditionalFormatRule& other) const override;
  TConditionalFormatDefStandard* GetFormatDef() const { return formatDef_.get(); }

 private:
  std::unique_ptr<TConditionalFormatDefStandard> formatDef_;
};
using IConditionalFormatStandardDefRule = std::shared_ptr<TConditionalFormatStandardDefRule>;

class TConditionalExpressionRule : public TConditionalFormatStandardDefRule {
 public:
  TConditionalExpressionRule(int32_t priority, bool stopIfTrue, std::u16string formula)
      : TConditionalFormatStandardDefRule(TConditionalFormatKind::Expression, priority, stopIfTrue),
        formula_(std::move(formula)) {}
  IConditionalFormatRule Clone() const override {
    return std::make_shared<TConditionalExpressionRule>(*this);
  }
  bool Equals(const TConditionalFormatRule& other) const override;
  const std::u16string& GetFormula() const { return formula_; }
  void SetFormula(std::u16string value) { formula_ = std::move(value); }

 private:
  std::u16string formula_;
};

class TConditionalCellIsRule : public TConditionalFormatStandardDefRule {
 public:
  TConditionalCellIsRule(int32_t priority, bool stopIfTrue, TConditionType op, std::u16string formula1,
                         std::u16string formula2)
      : TConditionalFormatStandardDefRule(TConditionalFormatKind::CellIs, priority, stopIfTrue),
        operator_(op),
        formula1_(std::move(formula1)),
        formula2_(std::move(formula2)) {}
  IConditionalFormatRule Clone() const override { return std::make_shared<TConditionalCellIsRule>(*this); }
  bool Equals(const TConditionalFormatRule& other) const override;
  TConditionType GetOperator() const { return operator_; }
  void SetOperator(TConditionType value) { operator_ = value; }
  const std::u16string& GetFormula1() const { return formula1_; }
  void SetFormula1(std::u16string value) { formula1_ = std::move(value); }
  const std::u16string& GetFormula2() const { return formula2_; }
  void SetFormula2(std::u16string value) { formula2_ = std::move(value); }

 private:
  TConditionType operator_;
  std::u16string formula1_;
  std::u16string formula2_;
};

class TConditionalTopNRule : public TConditionalFormatStandardDefRule {
 public:
  TConditionalTopNRule(int32_t priority, bool stopIfTrue, int32_t rank, bool bottom, bool percent)
      : TConditionalFormatStandardDefRule(TConditionalFormatKind::Top10, priority, stopIfTrue),
        rank_(rank),
        bottom_(bottom),
        percent_(percent) {}
  IConditionalFormatRule Clone() const override { return std::make_shared<TConditionalTopNRule>(*this); }
  bool Equals(const TConditionalFormatRule& other) const override;
  int32_t GetRank() const { return rank_; }
  void SetRank(int32_t value) { rank_ = value; }
  bool GetBottom() const { return bottom_; }
  void SetBottom(bool value) { bottom_ = value; }
  bool GetPercent() const { return percent_; }
  void SetPercent(bool value) { percent_ = value; }

 private:
  int32_t rank_;
  bool bottom_;
  bool percent_;
};

// The rules without parameters of their own.
template <TConditionalFormatKind Kind>
class TConditionalPlainRule : public TConditionalFormatStandardDefRule {
 public:
  TConditionalPlainRule(int32_t priority, bool stopIfTrue)
      : TConditionalFormatStandardDefRule(Kind, priority, stopIfTrue) {}
  IConditionalFormatRule Clone() const override { return std::make_shared<TConditionalPlainRule>(*this); }
  bool Equals(const TConditionalFormatRule& other) const override {
    return dynamic_cast<const TConditionalPlainRule*>(&other) &&
           TConditionalFormatStandardDefRule::Equals(other);
  }
};
using TConditionalUniqueValuesRule = TConditionalPlainRule<TConditionalFormatKind::UniqueValues>;
using TConditionalDuplicateValuesRule = TConditionalPlainRule<TConditionalFormatKind::DuplicateValues>;
using TConditionalContainsBlanksRule = TConditionalPlainRule<TConditionalFormatKind::ContainsBlanks>;
using TConditionalNotContainsBlanksRule = TConditionalPlainRule<TConditionalFormatKind::NotContainsBlanks>;
using TConditionalContainsErrorsRule = TConditionalPlainRule<TConditionalFormatKind::ContainsErrors>;
using TConditionalNotContainsErrorsRule = TConditionalPlainRule<TConditionalFormatKind::NotContainsErrors>;

// Text rules: Text is a literal text, or a formula when it begins with "=".
class TConditionalBaseTextRule : public TConditionalFormatStandardDefRule {
 public:
  TConditionalBaseTextRule(TConditionalFormatKind ruleType, int32_t priority, bool stopIfTrue,
                           std::u16string text)
      : TConditionalFormatStandardDefRule(ruleType, priority, stopIfTrue), text_(std::move(text)) {}
  IConditionalFormatRule Clone() const override { return std::make_shared<TConditionalBaseTextRule>(*this); }
  // The texts compare exactly (letter case counts).
  bool Equals(const TConditionalFormatRule& other) const override;
  const std::u16string& GetText() const { return text_; }
  void SetText(std::u16string value) { text_ = std::move(value); }

 private:
  std::u16string text_;
};
using IConditionalBaseTextRule = std::shared_ptr<TConditionalBaseTextRule>;

template <TConditionalFormatKind Kind>
class TConditionalTextRule : public TConditionalBaseTextRule {
 public:
  TConditionalTextRule(int32_t priority, bool stopIfTrue, std::u16string text)
      : TConditionalBaseTextRule(Kind, priority, stopIfTrue, std::move(text)) {}
  IConditionalFormatRule Clone() const override { return std::make_shared<TConditionalTextRule>(*this); }
};
using TConditionalContainsTextRule = TConditionalTextRule<TConditionalFormatKind::ContainsText>;
using TConditionalNotContainsTextRule = TConditionalTextRule<TConditionalFormatKind::NotContainsText>;
using TConditionalBeginsWithTextRule = TConditionalTextRule<TConditionalFormatKind::BeginsWith>;
using TConditionalEndsWithTextRule = TConditionalTextRule<TConditionalFormatKind::EndsWith>;

class TConditionalTimePeriodRule : public TConditionalFormatStandardDefRule {
 public:
  TConditionalTimePeriodRule(int32_t priority, bool stopIfTrue, TTimePeriod period)
      : TConditionalFormatStandardDefRule(TConditionalFormatKind::TimePeriod, priority, stopIfTrue),
        timePeriod_(period) {}
  IConditionalFormatRule Clone() const override {
    return std::make_shared<TConditionalTimePeriodRule>(*this);
  }
  bool Equals(const TConditionalFormatRule& other) const override;
  TTimePeriod GetTimePeriod() const { return timePeriod_; }
  void SetTimePeriod(TTimePeriod value) { timePeriod_ = value; }

 private:
  TTimePeriod timePeriod_;
};

class TConditionalAboveAverageRule : public TConditionalFormatStandardDefRule {
 public:
  TConditionalAboveAverageRule(int32_t priority, bool stopIfTrue, bool belowAverage, bool equalAverage,
                               int32_t stdDev)
      : TConditionalFormatStandardDefRule(TConditionalFormatKind::AboveAverage, priority, stopIfTrue),
        belowAverage_(belowAverage),
        equalAverage_(equalAverage),
        stdDev_(stdDev) {}
  IConditionalFormatRule Clone() const override {
    return std::make_shared<TConditionalAboveAverageRule>(*this);
  }
  bool Equals(const TConditionalFormatRule& other) const override;
  bool GetBelowAverage() const { return belowAverage_; }
  void SetBelowAverage(bool value) { belowAverage_ = value; }
  bool GetEqualAverage() const { return equalAverage_; }
  void SetEqualAverage(bool value) { equalAverage_ = value; }
  int32_t GetStdDev() const { return stdDev_; }
  void SetStdDev(int32_t value) { stdDev_ = value; }

 private:
  bool belowAverage_;
  bool equalAverage_;
  int32_t stdDev_;
};

// Colour scales, data bars and icon sets: a formula of the rule and a definition of their kind.
class TConditionalFormatValuesRule : public TConditionalFormatRule {
 public:
  TConditionalFormatValuesRule(TConditionalFormatKind ruleType, int32_t priority, bool stopIfTrue,
                               std::u16string formula)
      : TConditionalFormatRule(ruleType, priority, stopIfTrue), formula_(std::move(formula)) {}
  // The formulas compare without regard to case.
  bool Equals(const TConditionalFormatRule& other) const override;
  const std::u16string& GetFormula() const { return formula_; }
  void SetFormula(std::u16string value) { formula_ = std::move(value); }

 private:
  std::u16string formula_;
};
using IConditionalFormatValuesRule = std::shared_ptr<TConditionalFormatValuesRule>;

template <class TDef, TConditionalFormatKind Kind>
class TConditionalDefRule : public TConditionalFormatValuesRule {
 public:
  TConditionalDefRule(int32_t priority, std::u16string formula)
      : TConditionalFormatValuesRule(Kind, priority, false, std::move(formula)),
        formatDef_(std::make_unique<TDef>()) {}
  TConditionalDefRule(const TConditionalDefRule& o)
      : TConditionalFormatValuesRule(o),
        formatDef_(o.formatDef_ ? std::make_unique<TDef>(*o.formatDef_) : nullptr) {}
  IConditionalFormatRule Clone() const override { return std::make_shared<TConditionalDefRule>(*this); }
  TCFCheck Validate() const override {
    const TCFCheck code = TConditionalFormatValuesRule::Validate();
    return code != TCFCheck::NoError || !formatDef_ ? code : formatDef_->Validate();
  }
  bool Equals(const TConditionalFormatRule& other) const override {
    auto* o = dynamic_cast<const TConditionalDefRule*>(&other);
    if (!o || !TConditionalFormatValuesRule::Equals(other)) return false;
    if (!formatDef_ || !o->formatDef_) return !formatDef_ && !o->formatDef_;
    return formatDef_->Equals(*o->formatDef_);
  }
  TDef* GetFormatDef() const { return formatDef_.get(); }

 private:
  std::unique_ptr<TDef> formatDef_;
};
using TConditionalDataBarRule =
    TConditionalDefRule<TConditionalFormatDefDataBar, TConditionalFormatKind::DataBar>;
using TConditionalIconSetRule =
    TConditionalDefRule<TConditionalFormatDefIconSet, TConditionalFormatKind::IconSet>;
using TConditionalColorScaleRule =
    TConditionalDefRule<TConditionalFormatDefColorScale, TConditionalFormatKind::ColorScale>;
using IConditionalDataBarRule = std::shared_ptr<TConditionalDataBarRule>;
using IConditionalIconSetRule = std::shared_ptr<TConditionalIconSetRule>;
using IConditionalColorScaleRule = std::shared_ptr<TConditionalColorScaleRule>;
IConditionalDataBarRule NewDataBarRule(int32_t priority, std::u16string formula);
IConditionalIconSetRule NewIconSetRule(int32_t priority, std::u16string formula);
IConditionalColorScaleRule NewColorScaleRule(int32_t priority, std::u16string formula);

// ---- The record

struct TConditionalFormat {
  std::vector<IConditionalFormatRule> Rules;
  std::vector<TXlsCellRange> Ranges;  // 1-based, inclusive
  bool Pivot = false;

  static TConditionalFormat Create(std::vector<TXlsCellRange> ranges,
                                   std::vector<IConditionalFormatRule> rules, bool pivot) {
    return TConditionalFormat{std::move(rules), std::move(ranges), pivot};
  }
  // NoError, or the first failing check (GetConditionalFormatCheckMessage): ranges first, then each
  // rule's own check. A missing rule counts as none.
  TCFCheck Validate() const;
};

// ---- Conversions between the interface's objects and the stored rules

// What the conversions need of the workbook: formula texts, the DXF list and the number formats.
struct TConditionalFormatContext {
  IFormulaWorkbook* Workbook = nullptr;
  TDXFRecordList* Dxfs = nullptr;
  TFormatRecordList* Formats = nullptr;
};

TConditionalFormatValueObject ToValueObject(const TConditionalFormatValueObjectDXF& value,
                                            IFormulaWorkbook& workbook);
// The text is parsed at row 0, column 0; a text the formula reader rejects raises its error.
TConditionalFormatValueObjectDXF FromValueObject(const TConditionalFormatValueObject& value,
                                                 IFormulaWorkbook* workbook);

// A rule's formulas read at row 0, column 0 (formulas are kept relative to the cell tested).
std::u16string GetFormula1Text(const TConditionalFormatRuleDXF& rule, IFormulaWorkbook& workbook);
std::u16string GetFormula2Text(const TConditionalFormatRuleDXF& rule, IFormulaWorkbook& workbook);

// The public rule of a stored one. A kind outside 0..17 is TXlsAdapterError::InvalidConditionalFormatRecord;
// a DXF index outside the list "Index out of bounds".
IConditionalFormatRule ToRule(const TConditionalFormatRuleDXF& rule,
                              const TConditionalFormatContext& context);
// The stored rule of a public one; its DXF found or added in the workbook's list. Formulas are parsed
// at row 0, column 0; a text the formula reader rejects raises its error. A kind outside 0..17 (or a
// rule of a class that does not match its kind) is TXlsAdapterError::InvalidConditionalFormatRecord.
TConditionalFormatRuleDXF FromRule(const TConditionalFormatRule& rule,
                                   const TConditionalFormatContext& context);

void DxfToFormatDef(const TDXFRecord& dxf, TConditionalFormatDefStandard& def);
// The index of a DXF equal to the definition, added when new.
int32_t FormatDefToDxf(const TConditionalFormatDefStandard& def, const TConditionalFormatContext& context);

// A stored format as the interface's record (ranges made 1-based).
TConditionalFormat ToConditionalFormat(const TConditionalFormatDXF& format,
                                       const TConditionalFormatContext& context);
// The record checked (its check message raised on failure) and converted; nothing is added anywhere
// but DXF records and number formats.
TConditionalFormatDXF FromConditionalFormat(const TConditionalFormat& record,
                                            const TConditionalFormatContext& context);

}  // namespace workbook
