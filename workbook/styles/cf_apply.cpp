/*
 * Works out what the conditional formats of a sheet do to one cell. ApplyToFormat takes the rules
 * found for the cell, asks RuleHolds about each in turn, and lays the differential formats of the
 * matches over a copy of the base format. Rule formulas run through a small stack evaluator that
 * reads cells directly. Rules that need the whole range, such as top ranks, duplicates, averages
 * and scales, draw on statistics computed once per rule and cached until the list version changes
 * or Invalidate is called. Colour scales, data bars and icons leave their outcome in the per-cell
 * pass or the caller's result.
 */
#include "workbook/styles/cf_apply.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "platform/rtl/datetime.h"
#include "workbook/cells/cell_list.h"
#include "workbook/cells/cell_value.h"
#include "workbook/formulas/attribute_tokens.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/operator_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/format_settings.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/styles/xf_record.h"

namespace workbook {

namespace {

using TValue = TConditionalFormatValue;
using TKind = TConditionalFormatValue::TKind;

TValue NumberValue(double n) {
  TValue v;
  v.Kind = TKind::Number;
  v.Number = n;
  return v;
}
TValue TextValue(std::u16string t) {
  TValue v;
  v.Kind = TKind::Text;
  v.Text = std::move(t);
  return v;
}
TValue BoolValue(bool b) {
  TValue v;
  v.Kind = TKind::Boolean;
  v.Number = b ? 1 : 0;
  return v;
}
TValue ErrorValue(int32_t code) {
  TValue v;
  v.Kind = TKind::Error;
  v.Error = code;
  return v;
}

// The value of a cell (0-based); a formula cell's cached result.
TValue CellValueAt(const TCellList* cells, int32_t row, int32_t col) {
  // A position outside the stored rows reads as an empty value, so a formula that refers there
  // gets a blank operand and not a failure.
  if (!cells || row < 0 || col < 0 || row >= cells->Count()) return TValue();
  TCellValue v;
  int32_t xf = -1;
  cells->GetCellValueAndXF(row, col, -1, nullptr, v, xf);
  if (v.IsFormula()) {
    const TSingleFormulaValue& r = v.RawResult();
    if (r.IsNumber() || r.IsDateTime()) return NumberValue(r.Number);
    if (r.IsString()) return TextValue(r.Text);
    if (r.IsBoolean()) return BoolValue(r.AsBoolean());
    if (r.IsError()) return ErrorValue(r.AsError());
    return TValue();
  }
  switch (v.Kind()) {
    case TCellValueType::Number:
    case TCellValueType::DateTime:
      return NumberValue(v.RawNumber());
    case TCellValueType::StringValue:
      return TextValue(v.AsStringValue());
    case TCellValueType::Boolean:
      return BoolValue(v.AsBoolean());
    case TCellValueType::Error:
      return ErrorValue(v.AsError());
    default:
      return TValue();
  }
}

// Calls f(row, col, value) for every cell with a value in the ranges.
template <class F>
void ForEachValue(const TCellList* cells, const std::vector<TExcelRange>& ranges, F f) {
  if (!cells) return;
  for (const TExcelRange& r : ranges) {
    // Clamping to the stored rows keeps a range that covers whole columns from looping over rows
    // that hold nothing.
    const int32_t last = std::min(r.LastRow, cells->Count() - 1);
    for (int32_t row = std::max(r.FirstRow, 0); row <= last; ++row) {
      const TCellAndRowRecordList* line = cells->CellRow(row);
      if (!line) continue;
      for (int32_t i = 0; i < line->Count(); ++i) {
        const int32_t col = line->At(i).Col();
        if (col < r.FirstCol || col > r.LastCol) continue;
        TValue v = CellValueAt(cells, row, col);
        if (v.Kind != TKind::Empty) f(row, col, v);
      }
    }
  }
}

// Shifts a to z and the Latin-1 letters from 0xE0 to 0xFE by 32, so 0xE9 becomes 0xC9. The
// division sign 0xF7 lies in that span but is no letter. Other characters stay as they are and
// therefore compare with case. The length does not change.
std::u16string Upper(const std::u16string& s) {
  std::u16string u = s;
  for (char16_t& c : u)
    if (c >= u'a' && c <= u'z')
      c = static_cast<char16_t>(c - 32);
    else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
      c = static_cast<char16_t>(c - 32);
  return u;
}

// A number as text takes it: 15 significant digits with a point, the exponent form signed and of two
// digits at least (0.00001, 1E+20, 1.5E-07).
std::u16string NumberText(double n) {
  return FormatGeneralWithSignedExponent(n, 15, 0, InvariantFormatRecord());
}

// Empty values and errors both give empty text. Callers that must tell them apart test for errors
// before they ask for the text.
std::u16string ValueText(const TValue& v) {
  switch (v.Kind) {
    case TKind::Number:
      return NumberText(v.Number);
    case TKind::Text:
      return v.Text;
    case TKind::Boolean:
      return v.Number != 0 ? u"TRUE" : u"FALSE";
    default:
      return {};
  }
}

// Text to number as the operators convert it; false when it is no number.
bool TextToNumber(const std::u16string& t, double& n) {
  std::string a;
  for (char16_t c : t) {
    // A character beyond ASCII would be cut by the narrowing below and could turn into a digit, so
    // the text is refused first.
    if (c > 127) return false;
    a.push_back(static_cast<char>(c));
  }
  while (!a.empty() && a.front() == ' ') a.erase(a.begin());
  while (!a.empty() && a.back() == ' ') a.pop_back();
  // Blank text is no number, in contrast to an empty cell, which ToNumber takes as 0.
  if (a.empty()) return false;
  char* end = nullptr;
  n = std::strtod(a.c_str(), &end);
  // The whole text must be consumed: "12" and " 1.5 " pass, while "12 kg" stops at the inner space
  // and fails. The finite test refuses "inf" and an overflow such as "1e999".
  return end && *end == 0 && std::isfinite(n);
}

// Operand to number: empty 0, booleans 0/1, numeric text; else #VALUE!.
bool ToNumber(const TValue& v, double& n) {
  switch (v.Kind) {
    case TKind::Empty:
      n = 0;
      return true;
    case TKind::Number:
    case TKind::Boolean:
      n = v.Number;
      return true;
    case TKind::Text:
      return TextToNumber(v.Text, n);
    default:
      return false;
  }
}

// The order of the comparison operators: numbers < texts < booleans; texts without case. An empty
// operand is 0, "" or FALSE after the other operand's kind.
int32_t Compare(TValue a, TValue b) {
  auto fillEmpty = [](TValue& e, const TValue& other) {
    if (e.Kind != TKind::Empty) return;
    if (other.Kind == TKind::Text)
      e = TextValue(u"");
    else if (other.Kind == TKind::Boolean)
      e = BoolValue(false);
    else
      e = NumberValue(0);
  };
  // The order handles two empty operands as well: a becomes 0 first, then b sees a number and
  // becomes 0 too, so two blanks compare equal.
  fillEmpty(a, b);
  fillEmpty(b, a);
  // Errors would land in the same rank as booleans here, so callers take them out before they
  // compare.
  auto rank = [](TKind k) { return k == TKind::Number ? 0 : k == TKind::Text ? 1 : 2; };
  if (rank(a.Kind) != rank(b.Kind)) return rank(a.Kind) < rank(b.Kind) ? -1 : 1;
  if (a.Kind == TKind::Text) {
    const std::u16string x = Upper(a.Text), y = Upper(b.Text);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  return a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
}

constexpr int32_t ErrValue = 0x0F, ErrDiv0 = 0x07, ErrNum = 0x24;

// A small RPN evaluator over the rule's tokens; false for a token it does not know.
bool Evaluate(const TParsedTokenList& tokens, const TConditionalFormatApplyContext& context, int32_t row,
              int32_t col, TValue& out) {
  // Tokens come in postfix order: operands push a value, operators pop theirs and push the result.
  // For A1>5 the cell value and 5 are pushed, then the comparison replaces both with one Boolean.
  std::vector<TValue> stack;
  for (TBaseParsedToken* t : tokens.Tokens()) {
    if (!t) return false;
    const int32_t base = t->GetBaseId();
    if (auto* i = dynamic_cast<const TIntDataToken*>(t)) {
      stack.push_back(NumberValue(i->GetNumber()));
    } else if (auto* n = dynamic_cast<const TNumDataToken*>(t)) {
      stack.push_back(NumberValue(n->GetNumber()));
    } else if (auto* s = dynamic_cast<const TStrDataToken*>(t)) {
      stack.push_back(TextValue(s->GetText()));
    } else if (auto* b = dynamic_cast<const TBoolDataToken*>(t)) {
      stack.push_back(BoolValue(b->GetValue()));
    } else if (auto* e = dynamic_cast<const TErrDataToken*>(t)) {
      stack.push_back(ErrorValue(e->GetErrorCode()));
    } else if (base == ptg::Ref || base == ptg::RefN) {
      auto* r = dynamic_cast<const TRefToken*>(t);
      if (!r) return false;
      // Relative parts wrap around the sheet, as formulas written for cell A1 reach left and up.
      const int32_t rr =
          ((r->GetRow(row) % WbConsts::MaxRowCount) + WbConsts::MaxRowCount) % WbConsts::MaxRowCount;
      // The remainder is taken twice because % keeps the sign of a negative operand: column -1
      // gives -1, then MaxColumnCount - 1, the last column.
      const int32_t cc =
          ((r->GetCol(col) % WbConsts::MaxColumnCount) + WbConsts::MaxColumnCount) % WbConsts::MaxColumnCount;
      stack.push_back(CellValueAt(context.Cells, rr, cc));
    } else if (base == ptg::RefErr) {
      stack.push_back(ErrorValue(0x17));
    } else if (base == ptg::Paren || base == ptg::Attr) {
      // Parentheses and spaces change nothing; other attributes (IF, CHOOSE, SUM) are functions.
      if (base == ptg::Attr && !dynamic_cast<const TAttrSpaceToken*>(t)) return false;
    } else if (base == ptg::Uplus || base == ptg::Uminus || base == ptg::Percent) {
      // Too few operands mean the token list is malformed. The evaluation fails as a whole, which
      // is different from a result that is an error value.
      if (stack.empty()) return false;
      TValue v = stack.back();
      stack.pop_back();
      double x;
      if (v.Kind == TKind::Error) {
        stack.push_back(v);
      } else if (!ToNumber(v, x)) {
        stack.push_back(ErrorValue(ErrValue));
      } else {
        // Unary plus hands the operand back with its kind, so TRUE stays a Boolean. Minus and
        // percent yield numbers: 50 with a percent sign becomes 0.5.
        stack.push_back(base == ptg::Uplus ? v : NumberValue(base == ptg::Uminus ? -x : x / 100));
      }
    } else if (base >= ptg::Add && base <= ptg::Ne) {
      // This branch relies on the ids of the two-operand operators forming one unbroken block from
      // Add to Ne.
      if (stack.size() < 2) return false;
      // The right operand was pushed last and comes off first. Swapping the two pops would reverse
      // subtraction, division, power, joined text and the ordering comparisons.
      TValue b2 = stack.back();
      stack.pop_back();
      TValue a2 = stack.back();
      stack.pop_back();
      // The left operand is checked first, so when both sides are errors the left one is the
      // result.
      if (a2.Kind == TKind::Error) {
        stack.push_back(a2);
        continue;
      }
      if (b2.Kind == TKind::Error) {
        stack.push_back(b2);
        continue;
      }
      if (base == ptg::Concat) {
        stack.push_back(TextValue(ValueText(a2) + ValueText(b2)));
        continue;
      }
      // The comparison ids follow the arithmetic ones and Concat, so one bound separates them.
      // Comparisons must leave here, before the conversion to numbers, because they also accept
      // texts such as "abc".
      if (base >= ptg::Lt) {
        const int32_t c = Compare(a2, b2);
        bool r = false;
        switch (base) {
          case ptg::Lt:
            r = c < 0;
            break;
          case ptg::Le:
            r = c <= 0;
            break;
          case ptg::Eq:
            r = c == 0;
            break;
          case ptg::Ge:
            r = c >= 0;
            break;
          case ptg::Gt:
            r = c > 0;
            break;
          default:
            r = c != 0;
            break;
        }
        stack.push_back(BoolValue(r));
        continue;
      }
      double x, y;
      if (!ToNumber(a2, x) || !ToNumber(b2, y)) {
        stack.push_back(ErrorValue(ErrValue));
        continue;
      }
      double z = 0;
      switch (base) {
        case ptg::Add:
          z = x + y;
          break;
        case ptg::Sub:
          z = x - y;
          break;
        case ptg::Mul:
          z = x * y;
          break;
        case ptg::Div:
          if (y == 0) {
            stack.push_back(ErrorValue(ErrDiv0));
            continue;
          }
          z = x / y;
          break;
        // Concat and the comparisons have left by now, so the one id that remains in the block is
        // the power operator.
        default:
          z = std::pow(x, y);
          break;
      }
      // An overflow, or a power with no real result such as -8 to the 0.5, gives infinity or NaN.
      // Turning it into an error value keeps such numbers out of later comparisons.
      stack.push_back(std::isfinite(z) ? NumberValue(z) : ErrorValue(ErrNum));
    } else {
      return false;  // functions, names, ranges, other sheets, arrays
    }
  }
  // A complete formula leaves exactly one value. An empty token list or leftover operands fail,
  // and out is then untouched.
  if (stack.size() != 1) return false;
  out = stack.back();
  return true;
}

// Text, empty values and errors do not count as true, so an expression rule whose formula gives
// the text "TRUE" does not hold.
bool IsTrue(const TValue& v) {
  return (v.Kind == TKind::Number || v.Kind == TKind::Boolean) && v.Number != 0;
}

// Text made of spaces only counts as blank, and so does text of length zero, since all_of holds on
// an empty range. The number 0 and errors are not blank.
bool IsBlank(const TValue& v) {
  if (v.Kind == TKind::Empty) return true;
  if (v.Kind != TKind::Text) return false;
  return std::all_of(v.Text.begin(), v.Text.end(), [](char16_t c) { return c == u' '; });
}

// Rank i (0-based) from the top of the sorted numbers, or from the bottom.
double PercentileOf(std::vector<double> sorted, double p) {
  if (sorted.empty()) return 0;
  p = std::clamp(p, 0.0, 1.0);
  // Interpolates between neighbours, so the input must be sorted ascending. For 10, 20, 30, 40 and
  // p = 0.5 the position is 1.5, halfway between 20 and 30, which gives 25. At p = 1 lo is already
  // the last index, which is why hi is capped.
  const double pos = p * static_cast<double>(sorted.size() - 1);
  const size_t lo = static_cast<size_t>(std::floor(pos));
  const size_t hi = std::min(lo + 1, sorted.size() - 1);
  return sorted[lo] + (pos - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

// Mixes each channel linearly: t = 0 gives a, t = 1 gives b, and 0 to 255 at 0.5 rounds to 128.
// The result is opaque whatever the alpha of the inputs.
TUIColor Blend(TUIColor a, TUIColor b, double t) {
  auto mix = [t](int x, int y) { return static_cast<int32_t>(std::lround(x + (y - x) * t)); };
  return TUIColor::FromArgb(255, mix(a.R(), b.R()), mix(a.G(), b.G()), mix(a.B(), b.B()));
}

}  // namespace

// Returns false when there is no usable value: no formula, no workbook, tokens that cannot be
// obtained, or a token the evaluator does not handle. A formula that yields an error value still
// returns true, so callers test the kind of value themselves. On false, value is left as it was.
bool EvaluateRuleFormula(const TRuleFormula& formula, const TConditionalFormatApplyContext& context,
                         int32_t row, int32_t col, TConditionalFormatValue& value) {
  if (!formula.Present || !context.Workbook) return false;
  std::shared_ptr<const TParsedTokenList> tokens;
  // An exception while the tokens are obtained makes this one rule unusable instead of ending the
  // formatting of the cell.
  try {
    tokens = RuleFormulaTokens(formula, *context.Workbook);
  } catch (const std::exception&) {
    return false;
  }
  return tokens && Evaluate(*tokens, context, row, col, value);
}

// ---- Statistics of a rule over the cells of its format

struct TConditionalFormatEvaluator::TStatistics {
  std::vector<double> Numbers;  // sorted ascending
  double Average = 0;
  double StdDev = 0;
  std::unordered_map<std::u16string, int32_t> Counts;  // by upper-cased text of the value
  // Thresholds of colour scales, data bars and icon sets; false when one cannot be evaluated.
  bool ThresholdsValid = true;
  // One entry for each value object of the rule, in the same order, so an index here also fits the
  // colours or icon values. The list is cut short when ThresholdsValid is false and must not be
  // used then.
  std::vector<double> Thresholds;
};

TConditionalFormatEvaluator::TConditionalFormatEvaluator() = default;
TConditionalFormatEvaluator::~TConditionalFormatEvaluator() = default;

// Both maps are keyed by rule address, so they must go before a changed list is used. The version
// check in ApplyToFormat looks at the list alone, whereas the statistics also depend on cell
// values. Resetting the version makes the next call rebuild formatOfRule_, without which
// StatisticsOf finds no ranges.
void TConditionalFormatEvaluator::Invalidate() {
  statistics_.clear();
  formatOfRule_.clear();
  listVersion_ = -1;
}

namespace {

// The leading letter keeps kinds apart, so the number 1 ("n1") and the text "1" ("s1") are not
// duplicates. Texts match without case. Numbers match at 15 significant digits, so 0.1 + 0.2 and
// 0.3 share a key.
std::u16string CountKey(const TValue& v) {
  switch (v.Kind) {
    case TKind::Number:
      return u"n" + NumberText(v.Number);
    case TKind::Text:
      return u"s" + Upper(v.Text);
    case TKind::Boolean:
      return v.Number != 0 ? u"bT" : u"bF";
    case TKind::Error:
      return u"e" + NumberText(v.Error);
    default:
      return {};
  }
}

// Turns one value object into a number on the scale of the cells. The numbers must be sorted, as
// the ends serve as minimum and maximum; with no numbers both are 0. The row and column are where
// relative references in the formula are resolved.
bool ThresholdOf(const TConditionalFormatValueObjectDXF& cfvo, const std::vector<double>& sorted,
                 const TConditionalFormatApplyContext& context, int32_t row, int32_t col, double& out) {
  const double lo = sorted.empty() ? 0 : sorted.front();
  const double hi = sorted.empty() ? 0 : sorted.back();
  double given = 0;
  const bool needsValue = cfvo.ValueType == TCfvoType::Number || cfvo.ValueType == TCfvoType::Percent ||
                          cfvo.ValueType == TCfvoType::Formula || cfvo.ValueType == TCfvoType::Percentile;
  if (needsValue) {
    TValue v;
    // ToNumber would take an empty result as 0, so a formula that points at a blank cell is
    // refused separately and makes the threshold invalid.
    if (!EvaluateRuleFormula(cfvo.Formula, context, row, col, v) || !ToNumber(v, given) ||
        v.Kind == TKind::Empty)
      return false;
  }
  switch (cfvo.ValueType) {
    case TCfvoType::Number:
    case TCfvoType::Formula:
      out = given;
      return true;
    case TCfvoType::Percent:
      // For numbers from 20 to 120, 25 percent gives 20 + 100 * 25 / 100 = 45. This measures the
      // span of values, whereas a percentile goes by position among the sorted numbers.
      out = lo + (hi - lo) * given / 100.0;
      return true;
    case TCfvoType::Percentile:
      out = PercentileOf(sorted, given / 100.0);
      return true;
    case TCfvoType::Max:
      out = hi;
      return true;
    case TCfvoType::Min:
      out = lo;
      return true;
    case TCfvoType::AutoMin:
      // The automatic ends stretch the scale to include zero: numbers from 5 to 80 run from 0 to
      // 80, and numbers from -50 to -10 run from -50 to 0.
      out = std::min(lo, 0.0);
      return true;
    case TCfvoType::AutoMax:
      out = std::max(hi, 0.0);
      return true;
  }
  return false;
}

}  // namespace

const TConditionalFormatEvaluator::TStatistics& TConditionalFormatEvaluator::StatisticsOf(
    const TConditionalFormatDXFList& list, const TConditionalFormatRuleDXF& rule,
    const TConditionalFormatApplyContext& context) {
  // Computed on first use and then shared by the other cells the rule covers, so the ranges are
  // not scanned again for each cell. A rule that formatOfRule_ does not know gets empty
  // statistics.
  auto found = statistics_.find(&rule);
  if (found != statistics_.end()) return *found->second;
  auto s = std::make_unique<TStatistics>();
  auto f = formatOfRule_.find(&rule);
  if (f != formatOfRule_.end()) {
    const TConditionalFormatDXF& format = list.GetItem(f->second);
    const bool counts = rule.RuleType == TConditionalFormatKind::UniqueValues ||
                        rule.RuleType == TConditionalFormatKind::DuplicateValues;
    // Numbers are gathered for each rule kind, but the text keys are built for unique and
    // duplicate rules alone, since making them is the costly part.
    ForEachValue(context.Cells, format.Ranges, [&](int32_t, int32_t, const TValue& v) {
      if (v.Kind == TKind::Number) s->Numbers.push_back(v.Number);
      if (counts && !IsBlank(v)) ++s->Counts[CountKey(v)];
    });
    // The percentile, the ends of a scale and the top or bottom ranks read this vector by
    // position, so it must be sorted before the thresholds are computed below.
    std::sort(s->Numbers.begin(), s->Numbers.end());
    if (!s->Numbers.empty()) {
      double sum = 0;
      for (double x : s->Numbers) sum += x;
      s->Average = sum / static_cast<double>(s->Numbers.size());
      if (s->Numbers.size() > 1) {
        double sq = 0;
        for (double x : s->Numbers) sq += (x - s->Average) * (x - s->Average);
        // Sample deviation, dividing by one less than the count: 2, 4, 6 have average 4 and
        // squares adding up to 8, so the result is the root of 8 / 2, which is 2. With a single
        // number it stays 0, which avoids a division by zero.
        s->StdDev = std::sqrt(sq / static_cast<double>(s->Numbers.size() - 1));
      }
    }
    // Thresholds are evaluated at the first cell of the format.
    const TConditionalFormatValueListDXF* values = nullptr;
    if (rule.ColorScaleDef) values = &rule.ColorScaleDef->Values;
    if (rule.DataBarDef) values = &rule.DataBarDef->Values;
    if (rule.IconSetDef) values = &rule.IconSetDef->Values;
    if (values) {
      for (const TConditionalFormatValueObjectDXF& cfvo : *values) {
        double t = 0;
        // One failed threshold spoils the whole scale, since the remaining ones would no longer
        // line up with their colours or icons.
        if (!ThresholdOf(cfvo, s->Numbers, context, format.Bounds.FirstRow, format.Bounds.FirstCol, t)) {
          s->ThresholdsValid = false;
          break;
        }
        s->Thresholds.push_back(t);
      }
    }
  }
  // The statistics sit behind a unique_ptr, so the returned reference stays good when the map
  // grows. It ends with Invalidate.
  return *statistics_.emplace(&rule, std::move(s)).first->second;
}

namespace {

// Compares whole days; the floors drop the time of day, so a value of 100.75 still counts as day
// 100.
bool InPeriod(double value, int32_t period, double today) {
  const double day = std::floor(value);
  const double t = std::floor(today);
  switch (static_cast<TTimePeriod>(period)) {
    case TTimePeriod::Today:
      return day == t;
    case TTimePeriod::Yesterday:
      return day == t - 1;
    case TTimePeriod::Tomorrow:
      return day == t + 1;
    case TTimePeriod::Last7Days:
      // Seven days that end with today: for day 100 these are 94 to 100. Future days do not count.
      return day > t - 7 && day <= t;
    case TTimePeriod::ThisWeek:
    case TTimePeriod::LastWeek:
    case TTimePeriod::NextWeek: {
      // Weeks start on Sunday; day 1 (1900-01-01) was a Sunday.
      const double weekStart = t - std::fmod(t + 6, 7.0);
      // With today as day 10, (10 + 6) mod 7 is 2, so the week starts on day 8. This week is then
      // 8 to 14, last week 1 to 7 and next week 15 to 21.
      const double shift = period == static_cast<int32_t>(TTimePeriod::LastWeek)   ? -7
                           : period == static_cast<int32_t>(TTimePeriod::NextWeek) ? 7
                                                                                   : 0;
      return day >= weekStart + shift && day < weekStart + shift + 7;
    }
    case TTimePeriod::ThisMonth:
    case TTimePeriod::LastMonth:
    case TTimePeriod::NextMonth: {
      // Serial days below 1 are turned away before they are decoded as dates.
      if (day < 1 || t < 1) return false;
      const rtl::DateParts a = rtl::DecodeDate(day);
      const rtl::DateParts b = rtl::DecodeDate(t);
      // Counting months through the years lets a step cross the year end: January 2024 is 24288,
      // and one less is 24287, December 2023.
      int32_t month = b.year * 12 + (b.month - 1);
      if (period == static_cast<int32_t>(TTimePeriod::LastMonth)) --month;
      if (period == static_cast<int32_t>(TTimePeriod::NextMonth)) ++month;
      return a.year * 12 + (a.month - 1) == month;
    }
    default:
      return false;
  }
}

}  // namespace

namespace {
// An error in the cell or in an operand makes the rule fail, even for NotEqual and NotBetween. An
// empty cell goes through Compare, so against a number it acts as 0 and satisfies "less than 5".
bool CellIsHolds(const TConditionalFormatRuleDXF& rule, const TConditionalFormatApplyContext& context,
                 int32_t row, int32_t col, const TValue& cell) {
  if (cell.Kind == TKind::Error) return false;
  TValue a, b;
  if (!EvaluateRuleFormula(rule.Formula1, context, row, col, a) || a.Kind == TKind::Error) return false;
  const auto op = static_cast<TConditionType>(rule.Operator);
  if (op == TConditionType::Between || op == TConditionType::NotBetween) {
    if (!EvaluateRuleFormula(rule.Formula2, context, row, col, b) || b.Kind == TKind::Error) return false;
    // The bounds may come in either order: between 10 and 5 means the same as between 5 and 10.
    // Both ends count as inside.
    if (Compare(a, b) > 0) std::swap(a, b);
    const bool inside = Compare(cell, a) >= 0 && Compare(cell, b) <= 0;
    return op == TConditionType::Between ? inside : !inside;
  }
  const int32_t cmp = Compare(cell, a);
  switch (op) {
    case TConditionType::Equal:
      return cmp == 0;
    case TConditionType::NotEqual:
      return cmp != 0;
    case TConditionType::GreaterThan:
      return cmp > 0;
    case TConditionType::LessThan:
      return cmp < 0;
    case TConditionType::GreaterThanOrEqual:
      return cmp >= 0;
    case TConditionType::LessThanOrEqual:
      return cmp <= 0;
    default:
      return false;
  }
}

// Contains, does not contain, begins with, ends with: the rule's text against the cell's, in capitals.
bool TextRuleHolds(const TConditionalFormatRuleDXF& rule, const TConditionalFormatApplyContext& context,
                   int32_t row, int32_t col, const TValue& cell) {
  using K = TConditionalFormatKind;
  if (cell.Kind == TKind::Error) return false;
  std::shared_ptr<const TParsedTokenList> tokens;
  if (!context.Workbook) return false;
  try {
    tokens = RuleFormulaTokens(rule.Formula1, *context.Workbook);
  } catch (const std::exception&) {
    return false;
  }
  TValue t;
  if (!tokens || !Evaluate(*tokens, context, row, col, t) || t.Kind == TKind::Error) return false;
  const std::u16string needle = Upper(ValueText(t));
  // An empty cell gives empty text, so it satisfies NotContainsText for any needle that is not
  // empty. An empty needle is found in each text, also by BeginsWith and EndsWith.
  const std::u16string hay = Upper(ValueText(cell));
  switch (rule.RuleType) {
    case K::ContainsText:
      return hay.find(needle) != std::u16string::npos;
    case K::NotContainsText:
      return hay.find(needle) == std::u16string::npos;
    case K::BeginsWith:
      return hay.compare(0, needle.size(), needle) == 0 && hay.size() >= needle.size();
    default:
      // The length test must come first: with a longer needle the unsigned subtraction would wrap
      // and compare would throw.
      return hay.size() >= needle.size() &&
             hay.compare(hay.size() - needle.size(), needle.size(), needle) == 0;
  }
}
}  // namespace

// State for one cell during a single ApplyToFormat call. The cell value is read once here and
// shared by the rules. List and Context are held by reference, so the pass must not outlive the
// call.
struct TConditionalFormatEvaluator::TCellPass {
  TCellPass(TConditionalFormatDXFList& list, const TConditionalFormatApplyContext& context, int32_t row,
            int32_t col, double today, TConditionalFormatRuleResult* result)
      : List(list),
        Context(context),
        Row(row),
        Col(col),
        Cell(CellValueAt(context.Cells, row, col)),
        Today(today),
        Result(result) {}
  TConditionalFormatDXFList& List;
  const TConditionalFormatApplyContext& Context;
  int32_t Row, Col;
  TValue Cell;
  double Today;
  TConditionalFormatRuleResult* Result;
  // Each flag lets the first usable rule of its kind win; later rules of the same kind find it set
  // and return at once.
  bool ColorScaleDone = false, DataBarDone = false, IconDone = false;
  TUIColor ScaleColor;
  bool HasScaleColor = false;
};

// Says whether the rule's differential format applies. Colour scales, data bars and icon sets do
// their work as a side effect and return false, so they do not enter the matched list and cannot
// trigger StopIfTrue.
bool TConditionalFormatEvaluator::RuleHolds(const TConditionalFormatRuleDXF& rule, TCellPass& pass) {
  using K = TConditionalFormatKind;
  const TValue& cell = pass.Cell;
  switch (rule.RuleType) {
    case K::Expression: {
      TValue v;
      return EvaluateRuleFormula(rule.Formula1, pass.Context, pass.Row, pass.Col, v) && IsTrue(v);
    }
    case K::CellIs:
      return CellIsHolds(rule, pass.Context, pass.Row, pass.Col, cell);
    case K::Top10:
      return Top10Holds(rule, pass);
    case K::UniqueValues:
    case K::DuplicateValues:
      return CountRuleHolds(rule, pass);
    case K::ContainsText:
    case K::NotContainsText:
    case K::BeginsWith:
    case K::EndsWith:
      return TextRuleHolds(rule, pass.Context, pass.Row, pass.Col, cell);
    case K::ContainsBlanks:
      return IsBlank(cell);
    case K::NotContainsBlanks:
      return !IsBlank(cell);
    case K::ContainsErrors:
      return cell.Kind == TKind::Error;
    case K::NotContainsErrors:
      return cell.Kind != TKind::Error;
    case K::TimePeriod:
      return cell.Kind == TKind::Number && InPeriod(cell.Number, rule.TimePeriod, pass.Today);
    case K::AboveAverage:
      return AboveAverageHolds(rule, pass);
    case K::ColorScale:
      ApplyColorScale(rule, pass);
      return false;
    case K::DataBar:
      ApplyDataBar(rule, pass);
      return false;
    case K::IconSet:
      ApplyIconSet(rule, pass);
      return false;
  }
  return false;
}

bool TConditionalFormatEvaluator::Top10Holds(const TConditionalFormatRuleDXF& rule, TCellPass& pass) {
  const TValue& cell = pass.Cell;
  if (cell.Kind != TKind::Number) return false;
  const TStatistics& s = StatisticsOf(pass.List, rule, pass.Context);
  const size_t n = s.Numbers.size();
  if (n == 0 || rule.Rank <= 0) return false;
  // The percentage rounds down: 10 percent of 25 numbers is 2. For 5 numbers it would be 0, and
  // the clamp below raises it to 1, so at least one value qualifies. The clamp also keeps a rank
  // above n inside the vector.
  size_t count = rule.Percent ? static_cast<size_t>(std::floor(static_cast<double>(n) * rule.Rank / 100.0))
                              : static_cast<size_t>(rule.Rank);
  count = std::clamp<size_t>(count, 1, n);
  // Compares with the value at the rank and not with positions, so ties all hold: the top 2 of 1,
  // 8, 8, 9 has the limit 8 and matches three cells.
  return rule.Bottom ? cell.Number <= s.Numbers[count - 1] : cell.Number >= s.Numbers[n - count];
}

bool TConditionalFormatEvaluator::CountRuleHolds(const TConditionalFormatRuleDXF& rule, TCellPass& pass) {
  if (IsBlank(pass.Cell)) return false;
  const TStatistics& s = StatisticsOf(pass.List, rule, pass.Context);
  auto it = s.Counts.find(CountKey(pass.Cell));
  // A key that was not counted gives 0, which satisfies neither the unique nor the duplicate rule.
  const int32_t n = it == s.Counts.end() ? 0 : it->second;
  return rule.RuleType == TConditionalFormatKind::UniqueValues ? n == 1 : n > 1;
}

bool TConditionalFormatEvaluator::AboveAverageHolds(const TConditionalFormatRuleDXF& rule, TCellPass& pass) {
  const TValue& cell = pass.Cell;
  if (cell.Kind != TKind::Number) return false;
  const TStatistics& s = StatisticsOf(pass.List, rule, pass.Context);
  if (s.Numbers.empty()) return false;
  // With average 50, deviation 10 and a StdDev setting of 2, the limit is 70 for above and 30 for
  // below. A setting of 0 leaves the plain average.
  const double limit = s.Average + (rule.BelowAverage ? -1 : 1) * rule.StdDev * s.StdDev;
  if (rule.BelowAverage) return rule.EqualAverage ? cell.Number <= limit : cell.Number < limit;
  return rule.EqualAverage ? cell.Number >= limit : cell.Number > limit;
}

void TConditionalFormatEvaluator::ApplyColorScale(const TConditionalFormatRuleDXF& rule, TCellPass& pass) {
  if (pass.ColorScaleDone || pass.Cell.Kind != TKind::Number || !rule.ColorScaleDef) return;
  const TStatistics& s = StatisticsOf(pass.List, rule, pass.Context);
  const auto& colors = rule.ColorScaleDef->Colors;
  if (!s.ThresholdsValid || s.Thresholds.size() < 2 || colors.size() != s.Thresholds.size()) return;
  // Set only after the checks above, so a scale with invalid thresholds or too few colours leaves
  // the cell to the next colour scale.
  pass.ColorScaleDone = true;
  const std::vector<double>& t = s.Thresholds;
  const double x = pass.Cell.Number;
  // Finds the pair of thresholds around x and stops at the last pair. With 0, 50, 100 and x = 75,
  // i becomes 1 and the fraction is 25 / 50 = 0.5 between the second and third colour. Values
  // beyond the ends take the end colour.
  size_t i = 0;
  while (i + 2 < t.size() && x > t[i + 1]) ++i;
  const double span = t[i + 1] - t[i];
  const double f = x <= t[i] ? 0 : x >= t[i + 1] ? 1 : (span > 0 ? (x - t[i]) / span : 1);
  pass.ScaleColor =
      Blend(colors[i].ToColor(pass.Context.Colors), colors[i + 1].ToColor(pass.Context.Colors), f);
  pass.HasScaleColor = true;
}

void TConditionalFormatEvaluator::ApplyDataBar(const TConditionalFormatRuleDXF& rule, TCellPass& pass) {
  const TValue& cell = pass.Cell;
  if (pass.DataBarDone || cell.Kind != TKind::Number || !rule.DataBarDef) return;
  const TStatistics& s = StatisticsOf(pass.List, rule, pass.Context);
  if (!s.ThresholdsValid || s.Thresholds.size() < 2) return;
  // Claimed even when the caller passes no result, so the order in which rules take effect does
  // not depend on that.
  pass.DataBarDone = true;
  const TConditionalFormatDefDataBarDXF& d = *rule.DataBarDef;
  const double lo = s.Thresholds[0], hi = s.Thresholds[1];
  const double f =
      hi > lo ? std::clamp((cell.Number - lo) / (hi - lo), 0.0, 1.0) : (cell.Number >= hi ? 1 : 0);
  TConditionalFormatRuleResult* result = pass.Result;
  if (!result) return;
  result->HasDataBar = true;
  // With thresholds 0 and 200, a cell of 50 gives f = 0.25; lengths from 10 to 90 then give 10 +
  // 0.25 * 80 = 30. When the thresholds coincide, f is 1 at or above them and 0 below.
  result->DataBarLength = d.MinLength + f * (d.MaxLength - d.MinLength);
  result->DataBarNegative = cell.Number < 0;
  // Fill and border each have their own flag for following the positive colour, so a negative bar
  // may change one and keep the other.
  const bool negative = cell.Number < 0 && !d.NegativeBarColorSameAsPositive;
  result->DataBarFillColor = negative ? d.NegativeFillColor : d.FillColor;
  result->DataBarBorderColor =
      cell.Number < 0 && !d.NegativeBarBorderColorSameAsPositive ? d.NegativeBorderColor : d.BorderColor;
  result->DataBarBorder = d.Border;
  result->DataBarGradient = d.Gradient;
  result->DataBarDirection = d.Direction;
  // HideValue is set here and in ApplyIconSet but not cleared, so the caller should pass a fresh
  // result for each cell.
  if (!d.ShowValue) result->HideValue = true;
}

void TConditionalFormatEvaluator::ApplyIconSet(const TConditionalFormatRuleDXF& rule, TCellPass& pass) {
  const TValue& cell = pass.Cell;
  if (pass.IconDone || cell.Kind != TKind::Number || !rule.IconSetDef) return;
  const TStatistics& s = StatisticsOf(pass.List, rule, pass.Context);
  const TConditionalFormatDefIconSetDXF& d = *rule.IconSetDef;
  if (!s.ThresholdsValid || s.Thresholds.empty()) return;
  pass.IconDone = true;
  int32_t index = 0;
  // The first threshold is not tested, since a cell below the others gets the lowest icon anyway.
  // The last threshold reached decides: with 0, 33, 67 a cell of 50 gets index 1.
  for (size_t i = 1; i < s.Thresholds.size(); ++i) {
    const bool reached =
        d.Values[i].GreaterOrEqual ? cell.Number >= s.Thresholds[i] : cell.Number > s.Thresholds[i];
    if (reached) index = static_cast<int32_t>(i);
  }
  const int32_t icons = std::max<int32_t>(static_cast<int32_t>(s.Thresholds.size()), 1);
  // Reversal mirrors the index before the custom icons are looked up: of three icons, 0 becomes 2
  // and 1 stays.
  if (d.Reverse) index = icons - 1 - index;
  TConditionalFormatRuleResult* result = pass.Result;
  if (!result) return;
  result->HasIcon = true;
  if (!d.CustomIcons.empty()) {
    // The custom list may be shorter than the number of thresholds; the last icon then serves the
    // remaining indexes.
    const size_t k = std::min(static_cast<size_t>(index), d.CustomIcons.size() - 1);
    result->IconSet = d.CustomIcons[k].IconSet;
    result->IconIndex = d.CustomIcons[k].Index;
  } else {
    result->IconSet = d.IconSet;
    result->IconIndex = index;
  }
  if (!d.ShowValue) result->HideValue = true;
}

TWbFormat TConditionalFormatEvaluator::ApplyToFormat(TConditionalFormatDXFList& list,
                                                     const TConditionalFormatApplyContext& context,
                                                     const TWbFormat& base, int32_t row, int32_t col,
                                                     TConditionalFormatRuleResult* result) {
  if (list.Count() == 0) return TWbFormat::CreateEmpty();
  const std::vector<TRuleAndExcelRange> candidates = list.FindRulesForCell(row, col);
  if (listVersion_ != list.Version()) {
    Invalidate();
    listVersion_ = list.Version();
    // Records which format each rule belongs to. StatisticsOf needs this to find the ranges, so it
    // must be ready before RuleHolds runs.
    for (int32_t i = 0; i < list.Count(); ++i)
      for (const TConditionalFormatRuleDXF& r : std::as_const(list).GetItem(i).Rules) formatOfRule_[&r] = i;
  }
  TCellPass pass(list, context, row, col, context.Today != 0 ? context.Today : rtl::Today(), result);

  // The rules that hold, in ascending priority.
  std::vector<const TConditionalFormatRuleDXF*> matched;
  for (const TRuleAndExcelRange& c : candidates) {
    if (!c.Contains(row, col)) continue;
    const TConditionalFormatRuleDXF& rule = *c.Rule;
    if (!RuleHolds(rule, pass)) continue;
    matched.push_back(&rule);
    // Reached only by a rule that holds. The formats already matched still apply; the rules after
    // this one are not evaluated.
    if (rule.StopIfTrue) break;
  }

  // Formats from the last matching rule to the first: the lowest priority wins.
  bool changed = false;
  TWbFormat format = base.DeepCopy();
  // The scale colour goes in before the matched formats, so a fill from one of those overrides it.
  if (pass.HasScaleColor) {
    TWbFillPattern fill = TWbFillPattern::Create();
    fill.Pattern = 2;
    fill.FgColor = TExcelColor::FromUIColor(pass.ScaleColor);
    fill.BgColor = TExcelColor::FromAutomatic(PatternBgDefaultColor(2));
    format.FillPattern = fill;
    changed = true;
  }
  for (auto it = matched.rbegin(); it != matched.rend(); ++it) {
    const TConditionalFormatRuleDXF& rule = **it;
    // A matched rule without a usable differential format adds nothing, yet its StopIfTrue has
    // already taken effect above.
    if (rule.DxfIndex < 0 || !context.Dxfs || rule.DxfIndex >= context.Dxfs->Count()) continue;
    const TDXFRecord& dxf = *context.Dxfs->GetItem(rule.DxfIndex);
    // Each part is applied only where the record gives one, so rules combine: if the first match
    // sets a red font and the second a blue font and a yellow fill, the cell ends up with the red
    // font on the yellow fill.
    if (dxf.FontFlags.HasValue() && dxf.Font.HasValue()) dxf.ApplyFontTo(format.Font);
    if (dxf.NumberFormat) format.Format = dxf.NumberFormat->Text;
    if (!dxf.FillFlags.AppliesNothing()) dxf.ApplyFillTo(format.FillPattern);
    if (dxf.BorderFlags.HasValue() && dxf.Borders.HasValue()) dxf.ApplyBordersTo(format.Borders);
    changed = true;
  }
  // An empty format means that no rule changed the format; it is not the base format. A cell with
  // just a data bar or an icon also gets the empty format, as those are reported through result.
  return changed ? format : TWbFormat::CreateEmpty();
}

}  // namespace workbook
