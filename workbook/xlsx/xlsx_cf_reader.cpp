/*
 * Turns conditionalFormatting elements, ordinary and x14, into the rules collected in Formats.
 * Each element is first cut out as text and parsed by a reader of its own, so an exception while
 * reading it leaves an outer reader already past the element and ends in Report. ReadElement
 * gathers the ranges and has TRuleReader read each cfRule: attributes first, then children, then
 * the formulas. Ordinary rules are parsed at their top-left cell and their ids registered; x14
 * rules are parsed at A1, shifted, and merged against those ids. Ordinary elements therefore have
 * to be read before the x14 extension, and MoveInto comes last.
 */
#include "workbook/xlsx/xlsx_cf_reader.h"

#include <algorithm>
#include <optional>

#include "platform/rtl/scope_exit.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_range.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_cell_reader.h"
#include "workbook/xlsx/xlsx_font_reader.h"
#include "workbook/xlsx/xlsx_styles_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

// Marks the ext element of a sheet's extension list whose content ReadX14Extension reads.
constexpr char16_t kX14ConditionalFormatsUri[] = u"{78C0D931-6437-407d-A8EE-F0AAD7539E65}";
// Marks the ext element inside an ordinary data bar rule that holds the id of its x14 counterpart.
constexpr char16_t kDataBarIdUri[] = u"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}";

// Both sides are upper-cased, so the hexadecimal digits of a uri match whichever letter case the
// writer chose.
bool SameUri(std::u16string_view a, std::u16string_view b) {
  return StrToUpperInvariant(a) == StrToUpperInvariant(b);
}

namespace T = TXlsxTag;

// The words of the enumerated attributes in the order of their values (as ConditionalFormatKindName,
// CfvoTypeName and IconSetName write them).
const TWordValues kKinds{T::expression,     T::cellIs,
                         T::colorScale,     T::dataBar,
                         T::iconSet,        T::top10,
                         T::uniqueValues,   T::duplicateValues,
                         T::containsText,   T::notContainsText,
                         T::beginsWith,     T::endsWith,
                         T::containsBlanks, T::notContainsBlanks,
                         T::containsErrors, T::notContainsErrors,
                         T::timePeriod,     T::aboveAverage};
// Positions count from 0 here, but OperatorFromName stores them one higher, so the order is part
// of the stored value.
const TWordValues kOperators{
    T::between,  T::notBetween,         T::equal,          T::notEqual, T::greaterThan,
    T::lessThan, T::greaterThanOrEqual, T::lessThanOrEqual};
const TWordValues kTimePeriods{T::today,     T::yesterday, T::tomorrow, T::last7Days, T::thisMonth,
                               T::lastMonth, T::nextMonth, T::thisWeek, T::lastWeek,  T::nextWeek};
// The position is cast straight to TCfvoType (num is 0, autoMax is 7), so reordering the words
// would change the kind of every value object read.
const TWordValues kCfvoTypes{T::num,     T::percent,    T::max,     T::min,
                             T::formula, T::percentile, T::autoMin, T::autoMax};
// IconSetFromName adds 1 to the position: icons3Arrows becomes 1, icons3TrafficLights1 becomes 4
// and icons5Boxes becomes 20. New words have to follow the enum's order.
const TWordValues kIconSets{
    T::icons3Arrows,         T::icons3ArrowsGray, T::icons3Flags,      T::icons3TrafficLights1,
    T::icons3TrafficLights2, T::icons3Signs,      T::icons3Symbols,    T::icons3Symbols2,
    T::icons4Arrows,         T::icons4ArrowsGray, T::icons4RedToBlack, T::icons4Rating,
    T::icons4TrafficLights,  T::icons5Arrows,     T::icons5ArrowsGray, T::icons5Rating,
    T::icons5Quarters,       T::icons3Triangles,  T::icons3Stars,      T::icons5Boxes};

// -1 for a type this reader does not know (the rule is left out).
int32_t KindFromName(std::u16string_view name) { return kKinds.Value(name, -1); }

// The fallback of -1 and the shift by one make 0 the result for a missing or unknown operator,
// while between gives 1 and lessThanOrEqual gives 8.
int32_t OperatorFromName(std::u16string_view name) { return kOperators.Value(name, -1) + 1; }

// Not shifted, unlike the operators: today is 0, nextWeek is 9, and a missing or unknown period
// stays -1.
int32_t TimePeriodFromName(std::u16string_view name) { return kTimePeriods.Value(name, -1); }

// TXlsAdapterError::ErrorReadingRecords for a kind not in the list.
TCfvoType CfvoTypeFromName(std::u16string_view name) {
  // There is no neutral kind to fall back on, so the exception leaves the whole
  // conditionalFormatting element through ReadConditionalFormattingXml, not just the one value
  // object.
  const int32_t k = kCfvoTypes.Value(name, -1);
  if (k < 0) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  return static_cast<TCfvoType>(k);
}

// 0 (no icon set) for a name not in the list.
TCondFmtIconSet IconSetFromName(std::u16string_view name) {
  return static_cast<TCondFmtIconSet>(kIconSets.Value(name, -1) + 1);
}

// 1 for left to right, 2 for right to left, and 0 when the attribute is missing or holds another
// word.
int32_t DirectionFromName(const std::u16string& name) {
  static const TTagSwitch kWords{TXlsxTag::leftToRight, TXlsxTag::rightToLeft};
  const int32_t tag = kWords(name);
  return tag == TXlsxTag::leftToRight ? 1 : tag == TXlsxTag::rightToLeft ? 2 : 0;
}

// 1 for middle, 2 for none, and 0 when the attribute is missing or holds another word.
int32_t AxisPositionFromName(const std::u16string& name) {
  static const TTagSwitch kWords{TXlsxTag::middle, TXlsxTag::none};
  const int32_t tag = kWords(name);
  return tag == TXlsxTag::middle ? 1 : tag == TXlsxTag::none ? 2 : 0;
}

// Space-separated 0-based ranges; a piece that is no range inside the sheet raises.
std::vector<TExcelRange> ToRanges(const std::vector<TXlsCellRange>& list) {
  std::vector<TExcelRange> out;
  out.reserve(list.size());
  for (const TXlsCellRange& r : list) {
    // The limits are compared with >= because the ranges are 0-based: the last valid row is
    // XlsxMaxRows - 1. The null test comes first, so that a piece that did not parse is refused
    // whatever its coordinates hold.
    if (r.IsNull() || r.Top < 0 || r.Left < 0 || r.Bottom < r.Top || r.Right < r.Left ||
        r.Bottom >= XlsxMaxRows || r.Right >= XlsxMaxColumns)
      RaiseXlsAdapterError(TXlsAdapterError::InvalidConditionalFormatRecord);
    out.push_back(TExcelRange{r.Top, r.Left, r.Bottom, r.Right});
  }
  return out;
}

// Splits at blanks, tabs and line breaks; runs of separators yield no pieces and an empty text
// yields no ranges. All checking is left to ToRanges.
std::vector<TExcelRange> ParseRangeList(const std::u16string& text) {
  std::vector<TXlsCellRange> list;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(u" \t\r\n", start);
    if (end == std::u16string::npos) end = text.size();
    if (end > start) {
      const TXlsCellRange r =
          TXlsCellRange::CreateFromText(std::u16string_view(text).substr(start, end - start));
      // The parsed text counts from 1 and the stored ranges from 0: B3:D5 becomes rows 2 to 4 and
      // columns 1 to 3. A null range goes on unshifted, so that ToRanges still recognises it and
      // raises.
      list.push_back(r.IsNull() ? r
                                : TXlsCellRange::Create(r.Top - 1, r.Left - 1, r.Bottom - 1, r.Right - 1));
    }
    start = end + 1;
  }
  return ToRanges(list);
}

// The smallest first row and first column over the ranges (0, 0 without ranges).
void TopLeft(const std::vector<TExcelRange>& ranges, int32_t& row, int32_t& col) {
  row = 0;
  col = 0;
  for (size_t i = 0; i < ranges.size(); ++i) {
    // Row and column are minimised separately, so the result may lie in none of the ranges: D2:E5
    // with B7 gives row 1, column 1, which is B2. The first range seeds both values, since
    // starting from 0 would always win the minimum.
    row = i == 0 ? ranges[i].FirstRow : std::min(row, ranges[i].FirstRow);
    col = i == 0 ? ranges[i].FirstCol : std::min(col, ranges[i].FirstCol);
  }
}

// Reads one rule and the elements inside it.
//
// An ordinary rule's elements lie in the sheet's namespace, an x14 rule's in the x14 namespace with its
// formula texts and cells in the xm namespace; each switch knows the names of both forms, and a rule
// takes those of its own form only (Own).
class TRuleReader {
 public:
  // row and col are the 0-based cell the formulas are relative to. One instance serves one rule,
  // because the formula texts and the data bar id gather in its fields.
  TRuleReader(TOpenXmlReader& reader, IFormulaWorkbook& workbook, TDXFRecordList& dxfs, bool x14, int32_t row,
              int32_t col)
      : reader_(reader), workbook_(workbook), dxfs_(dxfs), x14_(x14), row_(row), col_(col) {}

  // The reader has to stand on the rule's start tag. The attributes are taken before the children,
  // as reading those moves the reader on, and the formulas are parsed only when all children have
  // been seen.
  std::optional<TConditionalFormatRuleDXF> Read() {
    const int32_t kind = KindFromName(reader_.AttributeView(u"type"));
    if (kind < 0) {
      // Moves past the rule with its content, so that the caller's loop goes on with the next
      // sibling.
      reader_.ReadOuterXml();
      return std::nullopt;
    }
    TConditionalFormatRuleDXF rule;
    rule.RuleType = static_cast<TConditionalFormatKind>(kind);
    // -1 means no format. For an x14 rule that is not drawn, an inline dxf child replaces this
    // index later in ReadFormulas.
    rule.DxfIndex = reader_.GetAttributeInt(u"dxfId", -1);
    rule.Priority = reader_.GetAttributeInt(u"priority", 0);
    rule.StopIfTrue = reader_.GetAttributeBool(u"stopIfTrue", false);
    // For an x14 rule this is the id that pairs it with an ordinary one. For an ordinary data bar
    // it is overwritten at the end of this method.
    rule.Id = reader_.GetAttribute(u"id");
    std::u16string text;
    switch (rule.RuleType) {
      case TConditionalFormatKind::CellIs:
        rule.Operator = OperatorFromName(reader_.AttributeView(u"operator"));
        break;
      case TConditionalFormatKind::Top10:
        rule.Bottom = reader_.GetAttributeBool(u"bottom", false);
        rule.Percent = reader_.GetAttributeBool(u"percent", false);
        rule.Rank = reader_.GetAttributeInt(u"rank", 0);
        break;
      case TConditionalFormatKind::TimePeriod:
        rule.TimePeriod = TimePeriodFromName(reader_.AttributeView(u"timePeriod"));
        break;
      case TConditionalFormatKind::AboveAverage:
        // The attribute defaults to true while the field holds the opposite, so a rule without the
        // attribute is an above-average rule.
        rule.BelowAverage = !reader_.GetAttributeBool(u"aboveAverage", true);
        rule.EqualAverage = reader_.GetAttributeBool(u"equalAverage", false);
        rule.StdDev = reader_.GetAttributeInt(u"stdDev", 0);
        break;
      case TConditionalFormatKind::ContainsText:
      case TConditionalFormatKind::NotContainsText:
      case TConditionalFormatKind::BeginsWith:
      case TConditionalFormatKind::EndsWith:
        text = reader_.GetAttribute(u"text");
        break;
      default:
        break;
    }

    // These three kinds describe their look in a child element of their own instead of a
    // differential format, so their children need another reader.
    const bool drawn = rule.RuleType == TConditionalFormatKind::ColorScale ||
                       rule.RuleType == TConditionalFormatKind::DataBar ||
                       rule.RuleType == TConditionalFormatKind::IconSet;
    if (drawn)
      ReadDrawnRuleChildren(rule);
    else
      ReadFormulas(rule);

    switch (rule.RuleType) {
      case TConditionalFormatKind::Expression:
      case TConditionalFormatKind::ColorScale:
      case TConditionalFormatKind::DataBar:
      case TConditionalFormatKind::IconSet:
        // The formula of a drawn rule is optional; without one an empty text is parsed.
        rule.Formula1 = Parse(formula1_, rule);
        break;
      case TConditionalFormatKind::CellIs:
        rule.Formula1 = Parse(formula1_, rule);
        rule.Formula2 = Parse(formula2_, rule);
        break;
      case TConditionalFormatKind::ContainsText:
      case TConditionalFormatKind::NotContainsText:
      case TConditionalFormatKind::BeginsWith:
      case TConditionalFormatKind::EndsWith:
        if (x14_) {
          // In the x14 form the second xm:f holds the text to look for, so the first one is not
          // used and the text attribute plays no part.
          rule.Formula1 = Parse(formula2_, rule);
        } else {
          // The text itself, as a text constant (not read as a formula).
          auto token = std::make_unique<TStrDataToken>(text, text, true);
          // release gives up the unique_ptr's hold on the token, because the list takes raw
          // pointers.
          rule.Formula1 = TRuleFormula::FromTokens(
              std::make_unique<TParsedTokenList>(std::vector<TBaseParsedToken*>{token.release()}));
        }
        break;
      // For the remaining kinds, such as top10, timePeriod or containsBlanks, ReadFormulas still
      // consumed the formula elements, but their texts are dropped without being parsed, so a bad
      // formula there cannot fail the element.
      default:
        break;
    }
    // The id stored for an ordinary data bar is the one from its extension list, since that is
    // what the x14 rule carries. It is empty when the rule has no such extension.
    if (rule.RuleType == TConditionalFormatKind::DataBar && !x14_) rule.Id = dataBarExtId_;
    return rule;
  }

 private:
  // The tag of the element of the rule's form: plain for an ordinary rule, x14 for an x14 one; kNone
  // where the form has no such element.
  static constexpr int32_t kNone = -1;
  int32_t Own(int32_t plain, int32_t x14) const { return x14_ ? x14 : plain; }

  // Parses relative to the rule's base cell and lets the parser record in the rule whether the
  // formula refers to extern sheets.
  TRuleFormula Parse(const std::u16string& text, TConditionalFormatRuleDXF& rule) {
    return ParseRuleFormula(&workbook_, text, row_, col_, true, rule.UsesExternSheets);
  }

  // The first two formula texts; an x14 rule's inline format found or added in the workbook's list.
  void ReadFormulas(TConditionalFormatRuleDXF& rule) {
    int32_t count = 0;
    static const TTagSwitch kChildren{T::formula, T::f, T::xm_f, T::x14_dxf};
    ForEachXlsxTag(reader_, kChildren, [&](int32_t tag) {
      if (tag == Own(T::formula, T::xm_f) || tag == Own(T::f, kNone)) {
        std::u16string t = reader_.ReadElementText();
        if (count == 0)
          formula1_ = std::move(t);
        else if (count == 1)
          formula2_ = std::move(t);
        // Counts beyond two as well, so that a third formula is read past without replacing the
        // second.
        ++count;
      } else if (tag == Own(kNone, T::x14_dxf)) {
        // Replaces whatever dxfId gave. The index refers to the workbook's shared list, where
        // FindOrAdd lets equal formats share one entry.
        rule.DxfIndex = dxfs_.FindOrAdd(ReadXlsxDxf(reader_));
      } else {
        reader_.ReadOuterXml();
      }
    });
  }

  // An element is taken only when it fits both the form and the type of the rule, and only the
  // first of its kind, since the definition is then set. Others are passed over whole. Of several
  // formulas the last one stays.
  void ReadDrawnRuleChildren(TConditionalFormatRuleDXF& rule) {
    static const TTagSwitch kChildren{T::formula,        T::f,       T::xm_f,        T::colorScale,
                                      T::x14_colorScale, T::dataBar, T::x14_dataBar, T::iconSet,
                                      T::x14_iconSet,    T::extLst};
    ForEachXlsxTag(reader_, kChildren, [&](int32_t tag) {
      if (tag == Own(T::formula, T::xm_f) || tag == Own(T::f, kNone)) {
        formula1_ = reader_.ReadElementText();
      } else if (tag == Own(T::colorScale, T::x14_colorScale) &&
                 rule.RuleType == TConditionalFormatKind::ColorScale && !rule.ColorScaleDef) {
        rule.ColorScaleDef = std::make_unique<TConditionalFormatDefColorScaleDXF>();
        // The pointers passed tell ReadCfvoList which extras to collect beside the values: colours
        // here, bar colours for a data bar, custom icons for an icon set.
        ReadCfvoList(rule, rule.ColorScaleDef->Values, &rule.ColorScaleDef->Colors, nullptr, nullptr);
      } else if (tag == Own(T::dataBar, T::x14_dataBar) && rule.RuleType == TConditionalFormatKind::DataBar &&
                 !rule.DataBarDef) {
        rule.DataBarDef = std::make_unique<TConditionalFormatDefDataBarDXF>();
        TConditionalFormatDefDataBarDXF& d = *rule.DataBarDef;
        // The defaults apply when an attribute is missing: a bar between 10 and 90 in length, with
        // its value shown, no border and a gradient fill.
        d.MinLength = reader_.GetAttributeInt(u"minLength", 10);
        d.MaxLength = reader_.GetAttributeInt(u"maxLength", 90);
        d.ShowValue = reader_.GetAttributeBool(u"showValue", true);
        d.Border = reader_.GetAttributeBool(u"border", false);
        d.Gradient = reader_.GetAttributeBool(u"gradient", true);
        d.Direction = DirectionFromName(reader_.GetAttribute(u"direction"));
        d.NegativeBarColorSameAsPositive = reader_.GetAttributeBool(u"negativeBarColorSameAsPositive", false);
        d.NegativeBarBorderColorSameAsPositive =
            reader_.GetAttributeBool(u"negativeBarBorderColorSameAsPositive", true);
        // Only the x14 form has the attribute. An ordinary bar gets 2, the same value
        // AxisPositionFromName gives for none.
        d.AxisPosition = x14_ ? AxisPositionFromName(reader_.GetAttribute(u"axisPosition")) : 2;
        ReadCfvoList(rule, d.Values, nullptr, &d, nullptr);
      } else if (tag == Own(T::iconSet, T::x14_iconSet) && rule.RuleType == TConditionalFormatKind::IconSet &&
                 !rule.IconSetDef) {
        rule.IconSetDef = std::make_unique<TConditionalFormatDefIconSetDXF>();
        TConditionalFormatDefIconSetDXF& d = *rule.IconSetDef;
        const std::u16string set = reader_.GetAttribute(u"iconSet");
        // A missing attribute means the three traffic lights, while a name that is present but
        // unknown gives 0, no icon set.
        d.IconSet = set.empty() ? TCondFmtIconSet::TrafficLights13 : IconSetFromName(set);
        d.ShowValue = reader_.GetAttributeBool(u"showValue", true);
        d.Reverse = reader_.GetAttributeBool(u"reverse", false);
        std::vector<TConditionalFormatCustomIconDef> icons;
        ReadCfvoList(rule, d.Values, nullptr, nullptr, &icons);
        // Left untouched without cfIcon children, so that a plain icon set does not receive an
        // empty list of custom icons.
        if (!icons.empty()) d.CustomIcons = std::move(icons);
      } else if (tag == Own(T::extLst, kNone) && rule.RuleType == TConditionalFormatKind::DataBar) {
        ReadDataBarExtensions();
      } else {
        reader_.ReadOuterXml();
      }
    });
  }

  // The id of the x14 rule that completes an ordinary data bar.
  void ReadDataBarExtensions() {
    static const TTagSwitch kExtensions{T::ext};
    static const TTagSwitch kIds{T::x14_id};
    ForEachXlsxTag(reader_, kExtensions, [&](int32_t tag) {
      // Extensions with another uri are passed over whole. The tag is tested first, so the
      // attribute is read only from an ext element.
      if (tag != T::ext || !SameUri(reader_.GetAttribute(u"uri"), kDataBarIdUri)) {
        reader_.ReadOuterXml();
        return;
      }
      ForEachXlsxTag(reader_, kIds, [&](int32_t child) {
        if (child == T::x14_id)
          dataBarExtId_ = reader_.ReadElementText();
        else
          reader_.ReadOuterXml();
      });
    });
  }

  // Reads the children of a colorScale, dataBar or iconSet element. The value objects go to values
  // in document order; colors, bar and icons are null where the caller has no use for them, and
  // the elements meant for them are then passed over.
  void ReadCfvoList(TConditionalFormatRuleDXF& rule, TConditionalFormatValueListDXF& values,
                    TConditionalFormatColorList* colors, TConditionalFormatDefDataBarDXF* bar,
                    std::vector<TConditionalFormatCustomIconDef>* icons) {
    static const TTagSwitch kChildren{T::cfvo,
                                      T::x14_cfvo,
                                      T::color,
                                      T::x14_color,
                                      T::x14_fillColor,
                                      T::x14_borderColor,
                                      T::x14_negativeFillColor,
                                      T::x14_negativeBorderColor,
                                      T::x14_axisColor,
                                      T::x14_cfIcon};
    static const TTagSwitch kFormula{T::xm_f};
    ForEachXlsxTag(reader_, kChildren, [&](int32_t tag) {
      if (tag == Own(T::cfvo, T::x14_cfvo)) {
        TConditionalFormatValueObjectDXF v;
        // The attributes have to be read before the children or the skip below, which move the
        // reader off the start tag.
        v.ValueType = CfvoTypeFromName(reader_.AttributeView(u"type"));
        v.GreaterOrEqual = reader_.GetAttributeBool(u"gte", true);
        std::u16string text;
        // The x14 form keeps the value in an xm:f child, the ordinary form in the val attribute.
        // Both branches end past the cfvo element, which is why the code returns below without
        // another skip.
        if (x14_) {
          ForEachXlsxTag(reader_, kFormula, [&](int32_t child) {
            if (child == T::xm_f)
              text = reader_.ReadElementText();
            else
              reader_.ReadOuterXml();
          });
        } else {
          text = reader_.GetAttribute(u"val");
          reader_.ReadOuterXml();
        }
        // Kinds such as min and max may come without a value, in which case the text parsed is
        // empty.
        v.Formula = ParseRuleFormula(&workbook_, text, row_, col_, true, v.UsesExternSheets);
        // The flag is only ever raised here, so a later value object without extern sheets does
        // not clear what an earlier one or a formula set.
        if (v.UsesExternSheets) rule.UsesExternSheets = true;
        values.push_back(std::move(v));
        return;
      }
      TExcelColor* slot = nullptr;
      // Handed to ReadXlsxColor as its automatic colour: fills and scale colours use 2, while
      // borders and the axis use 1.
      TAutomaticColor automatic = 2;
      if (tag == Own(T::color, T::x14_color)) {
        if (colors != nullptr) {
          colors->push_back(ReadXlsxColor(reader_, 2));
        } else if (bar != nullptr) {
          // The plain color child of a data bar is its fill, and fillColor of the x14 form writes
          // the same field, so the later of the two stays.
          slot = &bar->FillColor;
        }
      } else if (bar != nullptr && tag == Own(kNone, T::x14_fillColor)) {
        slot = &bar->FillColor;
      } else if (bar != nullptr && tag == Own(kNone, T::x14_borderColor)) {
        slot = &bar->BorderColor;
        automatic = 1;
      } else if (bar != nullptr && tag == Own(kNone, T::x14_negativeFillColor)) {
        slot = &bar->NegativeFillColor;
      } else if (bar != nullptr && tag == Own(kNone, T::x14_negativeBorderColor)) {
        slot = &bar->NegativeBorderColor;
        automatic = 1;
      } else if (bar != nullptr && tag == Own(kNone, T::x14_axisColor)) {
        slot = &bar->AxisColor;
        automatic = 1;
      } else if (icons != nullptr && tag == Own(kNone, T::x14_cfIcon)) {
        // Icons are appended in document order, beside the value objects of the same set. A
        // missing or unknown set name gives 0, a missing iconId the first icon.
        icons->push_back(TConditionalFormatCustomIconDef{IconSetFromName(reader_.AttributeView(u"iconSet")),
                                                         reader_.GetAttributeInt(u"iconId", 0)});
      }
      if (slot != nullptr) *slot = ReadXlsxColor(reader_, automatic);
      // Moves past the element once its attributes have been used, also for elements that were not
      // wanted. Reading the colour has to come before this.
      reader_.ReadOuterXml();
    });
  }

  TOpenXmlReader& reader_;
  IFormulaWorkbook& workbook_;
  TDXFRecordList& dxfs_;
  bool x14_;
  // Stays at 0, 0 for an x14 rule, whose ranges may not be known yet; ReadElement shifts its
  // formulas afterwards.
  int32_t row_, col_;
  // Raw texts, filled while the children are read and parsed at the end of Read.
  std::u16string formula1_, formula2_;
  std::u16string dataBarExtId_;
};

// A reader over an XML text cut out of a sheet part, kept alive with its bytes: the sheet part's
// namespace is its default (also inside an x14 element, whose formats hold it), and its unprefixed
// names lie there unless the text declares otherwise.
struct TXmlTextReader {
  TXmlTextReader(const std::u16string& xml, bool strict)
      : Utf8(rtl::Utf16ToUtf8(xml)),
        Stream(Utf8.data(), Utf8.size()),
        Reader(CreateXmlPartReader(Stream, strict)) {
    const std::u16string main = Reader->Namespaces().MainNamespace();
    Reader->SetDefaultNamespace(main);
    Reader->XmlReader()->DeclareOuterNamespace(u"", main);
  }
  // The order of the three members matters: Stream is built on the bytes of Utf8 and Reader on
  // Stream, so they are initialised in this order and destroyed in reverse.
  std::string Utf8;
  TReadOnlyMemoryStream Stream;
  std::unique_ptr<TOpenXmlReader> Reader;
};

}  // namespace

void TXlsxCfReader::ReadConditionalFormatting(TOpenXmlReader& reader) {
  // Kept because the cut-out text no longer tells which kind of package it came from, and the
  // inner reader needs to know.
  strict_ = reader.Namespaces().IsStrict();
  // ReadOuterXml moves the sheet's reader past the element before anything is interpreted, so an
  // error in the copy cannot leave that reader in the middle of it.
  ReadConditionalFormattingXml(reader.ReadOuterXml(), false);
}

// One exception costs the whole element with all its rules: ReadElement adds to Formats only in
// its last steps, after every rule has been read.
void TXlsxCfReader::ReadConditionalFormattingXml(const std::u16string& xml, bool x14) {
  try {
    TXmlTextReader text(xml, strict_);
    static const TTagSwitch kRoots{T::conditionalFormatting, T::x14_conditionalFormatting};
    const int32_t root = x14 ? T::x14_conditionalFormatting : T::conditionalFormatting;
    ForEachXlsxRootTag(*text.Reader, kRoots, [&](int32_t tag) {
      if (tag == root)
        ReadElement(*text.Reader, x14);
      else
        text.Reader->ReadOuterXml();
    });
  } catch (const EVadiDazException& e) {
    Report(e.Message());
  } catch (const std::exception& e) {
    // what() is a byte string, converted byte by byte here, whereas Message() above can be passed
    // on as it is.
    Report(rtl::Utf8ToUtf16PerByte(e.what()));
  }
}

// Each format inside the block is cut out and read on its own, so a bad one is reported and the
// next is still merged.
void TXlsxCfReader::ReadX14Extension(TOpenXmlReader& reader) {
  strict_ = reader.Namespaces().IsStrict();
  static const TTagSwitch kBlocks{TXlsxTag::x14_conditionalFormattings};
  static const TTagSwitch kFormats{TXlsxTag::x14_conditionalFormatting};
  ForEachXlsxTag(reader, kBlocks, [&](int32_t block) {
    if (block != TXlsxTag::x14_conditionalFormattings) {
      reader.ReadOuterXml();
      return;
    }
    ForEachXlsxTag(reader, kFormats, [&](int32_t format) {
      if (format == TXlsxTag::x14_conditionalFormatting)
        ReadConditionalFormattingXml(reader.ReadOuterXml(), true);
      else
        reader.ReadOuterXml();
    });
    // The ids of the ordinary rules serve this block only.
    Formats.ClearRuleIds();
  });
}

bool IsXlsxX14ConditionalFormatsUri(std::u16string_view uri) {
  return SameUri(uri, kX14ConditionalFormatsUri);
}

void TXlsxCfReader::ReadExtensionListXml(const std::u16string& xml) {
  // The ids of the ordinary rules serve this block only.
  const rtl::TScopeExit clear([this] { Formats.ClearRuleIds(); });
  try {
    // Uses the strictness of the part read last, or false when nothing was read from a live reader
    // before.
    TXmlTextReader text(xml, strict_);
    TOpenXmlReader& reader = *text.Reader;
    static const TTagSwitch kExtensions{TXlsxTag::ext};
    ForEachXlsxRoot(reader, [&](const std::u16string&) {
      ForEachXlsxTag(reader, kExtensions, [&](int32_t tag) {
        if (tag == TXlsxTag::ext && IsXlsxX14ConditionalFormatsUri(reader.GetAttribute(u"uri")))
          ReadX14Extension(reader);
        else
          reader.ReadOuterXml();
      });
    });
  } catch (const EVadiDazException& e) {
    Report(e.Message());
  } catch (const std::exception& e) {
    Report(rtl::Utf8ToUtf16PerByte(e.what()));
  }
}

// The two forms differ in where the ranges stand. An ordinary element has them in its sqref
// attribute, known before the first rule; an x14 element has them in a child that may follow the
// rules.
void TXlsxCfReader::ReadElement(TOpenXmlReader& reader, bool x14) {
  const bool pivot = reader.GetAttributeBool(u"pivot", false);
  std::vector<TExcelRange> ranges;
  // Cells that cannot be read leave the format out, traced as a record that cannot be read.
  if (!x14) ranges = ParseRangeList(reader.GetAttribute(u"sqref"));
  std::vector<TConditionalFormatRuleDXF> rules;
  static const TTagSwitch kChildren{T::cfRule, T::x14_cfRule, T::xm_sqref};
  const int32_t ruleTag = x14 ? T::x14_cfRule : T::cfRule;
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == ruleTag) {
      int32_t row = 0, col = 0;
      // Without ranges known, an x14 rule is parsed at row 0, column 0, and shifted once its sqref
      // has been read.
      if (!x14) TopLeft(ranges, row, col);
      std::optional<TConditionalFormatRuleDXF> rule =
          TRuleReader(reader, workbook_, dxfs_, x14, row, col).Read();
      if (rule) rules.push_back(std::move(*rule));
    } else if (tag == T::xm_sqref && x14) {
      ranges = ParseRangeList(reader.ReadElementText());
    } else {
      reader.ReadOuterXml();
    }
  });
  // Nothing is stored when every rule was of an unknown type or there were none.
  if (rules.empty()) return;
  if (!x14) {
    // The rules are added first and their ids registered from the result, so that later x14 rules
    // can find the ordinary rules they complete.
    Formats.RegisterRuleIds(Formats.AddFromRules(pivot, std::move(rules), std::move(ranges)));
    return;
  }
  // Formulas were read at A1: moved to the top-left cell they are relative to.
  int32_t row = 0, col = 0;
  TopLeft(ranges, row, col);
  // For ranges C5:D9 the top-left cell is row 4, column 2, and the formulas are offset by -4, -2.
  // Without an sqref child the offset is 0.
  for (TConditionalFormatRuleDXF& rule : rules) rule.OffsetFormulas(-row, -col);
  Formats.MergeX14Rules(pivot, std::move(ranges), std::move(rules));
}

void TXlsxCfReader::Report(const std::u16string& what) {
  // Building the message is pointless without a listener, so the text is dropped silently when no
  // trace is active.
  if (!IsErrorTraceActive()) return;
  std::u16string sheet;
  try {
    // A failing lookup must not turn a recoverable error into a fatal one: this runs inside the
    // catch blocks of the readers, so the sheet name is then just left empty.
    sheet = workbook_.GetSheetName(sheet_);
  } catch (const std::exception&) {
  }
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
      XlsAdapterMessageWithDetail(TXlsAdapterError::InvalidConditionalFormatRecord, sheet + u": " + what),
      u"conditionalFormatting"));
}

// The ids are dropped before the formats leave the list, so no x14 rule can be matched to them
// afterwards. Clear then removes the moved-from items, and a second call would add nothing.
void TXlsxCfReader::MoveInto(TConditionalFormatDXFList& target) {
  Formats.ClearRuleIds();
  for (int32_t i = 0; i < Formats.Count(); ++i) target.Add(std::move(Formats.GetItem(i)));
  Formats.Clear();
}

}  // namespace workbook
