// Number formats parsed once: the sections of a format and, for the common kinds of section, a plan
// that shows a number without reading the format text again.
#include <cmath>
#include <limits>

#include "workbook/cells/cell_value.h"
#include "workbook/cells/number_format_internal.h"
#include "workbook/foundations/format_settings.h"

namespace workbook {

namespace {

bool EqualsNoCase(std::u16string_view s, std::u16string_view what) {
  if (s.size() != what.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (numfmt::UpperAscii(s[i]) != numfmt::UpperAscii(what[i])) return false;
  return true;
}

constexpr std::u16string_view kNamedColors[] = {u"BLACK",   u"CYAN", u"BLUE",  u"GREEN",
                                                u"MAGENTA", u"RED",  u"WHITE", u"YELLOW"};

// A colour or condition bracket at the start of a section: the text shows nothing of it. Returns the
// position after it (0 when there is none); -1 for any other bracket.
int32_t SkipLeadingBracket(std::u16string_view section) {
  if (section.empty() || section[0] != u'[') return 0;
  const auto close = section.find(u']');
  if (close == std::u16string_view::npos) return -1;
  const std::u16string_view name = section.substr(1, close - 1);
  if (name.empty()) return -1;
  for (auto c : kNamedColors)
    if (EqualsNoCase(name, c)) return static_cast<int32_t>(close) + 1;
  if (name.size() >= 6 && name.size() <= 8 && EqualsNoCase(name.substr(0, 5), u"COLOR")) {
    for (size_t i = 5; i < name.size(); ++i)
      if (name[i] < u'0' || name[i] > u'9') return -1;
    return static_cast<int32_t>(close) + 1;
  }
  if (name[0] == u'<' || name[0] == u'>' || name[0] == u'=') return static_cast<int32_t>(close) + 1;
  return -1;
}

// Characters a fixed-decimal section shows as they are.
bool PlainLiteral(char16_t c) {
  switch (c) {
    case u' ':
    case u'$':
    case u'(':
    case u')':
    case u'-':
    case u'+':
    case u':':
    case u'!':
    case u'^':
    case u'&':
    case u'\'':
    case u'~':
    case u'{':
    case u'}':
    case u'=':
    case u'<':
    case u'>':
      return true;
    default:
      // Currency signs and other symbols outside ASCII, but no surrogate halves.
      return c >= 0x80 && (c < 0xD800 || c > 0xDFFF);
  }
}

}  // namespace

// How one section shows a number.
struct TCompiledNumberFormat::Plan {
  enum class Kind : uint8_t { Engine, General, Fixed, Date, Literal };
  Kind Kind = Kind::Engine;
  // Fixed: prefix, digits, suffix. Literal: the prefix alone.
  std::u16string Prefix;
  std::u16string Suffix;
  int32_t MinIntegerDigits = 1;
  int32_t Decimals = 0;
  int32_t Percent = 0;
  bool Grouping = false;
  // Literal: whether a negative number still gets its sign (the engine gives it once it has read
  // anything of the section past a colour).
  bool LiteralSign = false;
  // Date: the translated pattern.
  std::u16string Pattern;
  bool ShowsSeconds = false;
};

namespace {

// Literal text of a fixed-decimal section from position i: quoted text, escapes, fill and gap
// characters and plain characters; "%" is counted. Stops at the first character of another kind.
void ReadLiterals(std::u16string_view s, size_t& i, std::u16string& out, int32_t& percent) {
  while (i < s.size()) {
    const char16_t c = s[i];
    if (c == u'"') {
      const auto close = s.find(u'"', i + 1);
      if (close == std::u16string_view::npos) return;  // left to the engine
      out.append(s.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == u'\\' || c == u'*' || c == u'_') {
      if (i + 1 >= s.size() || (s[i + 1] >= 0xD800 && s[i + 1] <= 0xDFFF)) return;
      out += c == u'_' ? u' ' : s[i + 1];
      i += 2;
    } else if (c == u'%') {
      out += c;
      ++percent;
      ++i;
    } else if (PlainLiteral(c)) {
      out += c;
      ++i;
    } else {
      return;
    }
  }
}

bool CompileFixed(std::u16string_view s, TCompiledNumberFormat::Plan& plan) {
  size_t i = 0;
  int32_t percent = 0;
  ReadLiterals(s, i, plan.Prefix, percent);
  // Integer placeholders: "#" and "0" (no "#" after a "0"), commas only between placeholders.
  int32_t zeros = 0, hashes = 0;
  bool grouping = false;
  while (i < s.size()) {
    const char16_t c = s[i];
    if (c == u'#') {
      if (zeros > 0) return false;
      ++hashes;
    } else if (c == u'0') {
      ++zeros;
    } else if (c == u',') {
      if (zeros + hashes == 0 || i + 1 >= s.size() || (s[i + 1] != u'#' && s[i + 1] != u'0')) return false;
      grouping = true;
    } else {
      break;
    }
    ++i;
  }
  if (zeros == 0) return false;
  int32_t decimals = 0;
  if (i < s.size() && s[i] == u'.') {
    ++i;
    while (i < s.size() && s[i] == u'0') {
      ++decimals;
      ++i;
    }
    if (decimals == 0 || decimals > 10) return false;
  }
  ReadLiterals(s, i, plan.Suffix, percent);
  if (i != s.size() || percent > 2) return false;
  plan.Kind = TCompiledNumberFormat::Plan::Kind::Fixed;
  plan.MinIntegerDigits = zeros;
  plan.Decimals = decimals;
  plan.Percent = percent;
  plan.Grouping = grouping;
  return true;
}

// A section of literal text only ("-" for zeros, or nothing at all): each character as the engine
// copies it one by one.
bool CompileLiteral(std::u16string_view s, TCompiledNumberFormat::Plan& plan) {
  std::u16string text;
  size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    if (c == u'"') {
      const auto close = s.find(u'"', i + 1);
      if (close == std::u16string_view::npos) return false;
      text.append(s.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    if (c == u'\\' || c == u'*' || c == u'_') {
      if (i + 1 >= s.size() || (s[i + 1] >= 0xD800 && s[i + 1] <= 0xDFFF)) return false;
      text += c == u'_' ? u' ' : s[i + 1];
      i += 2;
      continue;
    }
    switch (c) {
      case u' ':
      case u'$':
      case u'(':
      case u')':
      case u'!':
      case u'^':
      case u'&':
      case u'\'':
      case u'-':
      case u'~':
      case u'{':
      case u'}':
      case u'=':
      case u'<':
      case u'>':
        text += c;
        ++i;
        continue;
      default:
        return false;
    }
  }
  plan.Kind = TCompiledNumberFormat::Plan::Kind::Literal;
  plan.Prefix = std::move(text);
  return true;
}

TCompiledNumberFormat::Plan CompileSection(std::u16string_view section) {
  TCompiledNumberFormat::Plan plan;
  const int32_t start = SkipLeadingBracket(section);
  if (start < 0) return plan;
  const std::u16string_view s = section.substr(static_cast<size_t>(start));
  if (EqualsNoCase(s, u"general")) {
    plan.Kind = TCompiledNumberFormat::Plan::Kind::General;
    return plan;
  }
  if (start == 0 && numfmt::CompileDateSection(s, plan.Pattern, plan.ShowsSeconds)) {
    plan.Kind = TCompiledNumberFormat::Plan::Kind::Date;
    return plan;
  }
  // Only a named colour is taken off the section before its text is read; COLORn depends on the
  // workbook's palette.
  bool namedColor = false, paletteColor = false;
  if (start > 0) {
    const std::u16string_view name = section.substr(1, static_cast<size_t>(start) - 2);
    for (auto c : kNamedColors) namedColor = namedColor || EqualsNoCase(name, c);
    paletteColor = !namedColor && name.size() >= 5 && EqualsNoCase(name.substr(0, 5), u"COLOR");
  }
  if (!paletteColor && CompileLiteral(s, plan)) {
    plan.LiteralSign = !s.empty() || (start > 0 && !namedColor);
    return plan;
  }
  // Letters that could start date tokens or an exponent leave the section to the engine.
  for (char16_t c : s) {
    const char16_t u = numfmt::UpperAscii(c);
    if (u == u'D' || u == u'M' || u == u'Y' || u == u'H' || u == u'S' || u == u'E' || u == u'@' ||
        u == u'?' || u == u'/' || u == u'[')
      return plan;
  }
  TCompiledNumberFormat::Plan fixed;
  if (CompileFixed(s, fixed)) return fixed;
  return plan;
}

}  // namespace

TCompiledNumberFormat::TCompiledNumberFormat(std::u16string_view format)
    : format_(format), sections_(format) {
  general_ = format.empty() || EqualsNoCase(format, u"general");
  brackets_ = format.find(u'[') != std::u16string_view::npos;
  for (int32_t k = 0; k < sections_.Count && k < 4; ++k) {
    plans_[k] = std::make_unique<Plan>(
        sections_.NumericSection[k] ? CompileSection(sections_.Sections[k].Text) : Plan());
  }
}

TCompiledNumberFormat::~TCompiledNumberFormat() = default;

bool TCompiledNumberFormat::AppendFast(double x, std::u16string& out) const {
  if (general_) {
    AppendGeneralNumberText(x, TGeneralDigits::Default(), out);
    return true;
  }
  if (!std::isfinite(x)) {
    out += u"#NUM!";
    return true;
  }
  bool removeSign = false;
  const int32_t k = sections_.GetSectionIndex(x, removeSign);
  if (k < 0) {
    out += kOverflowText;
    return true;
  }
  if (!sections_.NumericSection[k]) {
    AppendGeneralNumberText(x, TGeneralDigits::Default(), out);
    return true;
  }
  const Plan* plan = plans_[k].get();
  if (plan == nullptr) return false;
  switch (plan->Kind) {
    case Plan::Kind::General:
      if (x < 0 && !removeSign) out += u'-';
      AppendGeneralNumberText(std::fabs(x), TGeneralDigits::Default(), out);
      return true;
    case Plan::Kind::Date: {
      const size_t before = out.size();
      if (numfmt::AppendDateSection(plan->Pattern, plan->ShowsSeconds, x, GetCurrentFormatSettings().Format(),
                                    out))
        return true;
      out.resize(before);
      return false;
    }
    case Plan::Kind::Fixed:
      return AppendFixed(*plan, x, removeSign, out);
    case Plan::Kind::Literal:
      if (x < 0 && !removeSign && plan->LiteralSign) out += u'-';
      out += plan->Prefix;
      return true;
    default:
      return false;
  }
}

bool TCompiledNumberFormat::AppendFixed(const Plan& plan, double x, bool removeSign,
                                        std::u16string& out) const {
  double wv = std::fabs(x);
  for (int32_t p = 0; p < plan.Percent; ++p) wv *= 100;
  static constexpr double kLimit[] = {1e14, 1e13, 1e12, 1e11, 1e10, 1e9, 1e8, 1e7, 1e6, 1e5, 1e4};
  // Values with more than 14 significant digits to show go through the full engine.
  if (!(wv < kLimit[plan.Decimals])) return false;
  // The value rounded as the engine rounds it (one step away from zero, then half to even at the
  // decimals), kept as the whole number of its last places. Below 10^14 the decimal digits of that
  // number are the ones the engine's 15-digit text of the rounded value gives.
  static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
  double units = 0;
  if (wv != 0) {
    const double scaled = std::nextafter(wv, std::numeric_limits<double>::infinity()) * kScale[plan.Decimals];
    units = std::nearbyint(scaled);
    // A tie the step was lost on in the scaling still rounds up (48.925 -> 4892.5 -> 4893).
    if (scaled - std::trunc(scaled) == 0.5) units = std::trunc(scaled) + 1;
  }
  auto whole = static_cast<uint64_t>(units);
  char reversed[24];
  int32_t r = 0;
  do {
    reversed[r++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (r < plan.Decimals + 1) reversed[r++] = '0';
  char shown[48];
  int32_t shownCount = 0;
  while (r > 0) shown[shownCount++] = reversed[--r];
  const int32_t intDigits = shownCount - plan.Decimals;
  bool allZero = true;
  for (int32_t i = 0; i < shownCount; ++i)
    if (shown[i] != '0') {
      allZero = false;
      break;
    }
  // Integer digits without leading zeros, then padded to the placeholders.
  int32_t firstInt = 0;
  while (firstInt < intDigits && shown[firstInt] == '0') ++firstInt;
  const int32_t significantInt = intDigits - firstInt;
  const int32_t totalInt = significantInt > plan.MinIntegerDigits ? significantInt : plan.MinIntegerDigits;
  const rtl::TFormatSettings& fs = GetCurrentFormatSettings().Format();
  char16_t buf[80];
  int32_t n = 0;
  if (x < 0 && !removeSign && !allZero) buf[n++] = u'-';
  const bool group = plan.Grouping && fs.ThousandSeparator != u'\0';
  for (int32_t m = totalInt - 1; m >= 0; --m) {
    const int32_t src = intDigits - 1 - m;
    buf[n++] = src >= firstInt ? static_cast<char16_t>(shown[src]) : u'0';
    if (group && m > 0 && m % 3 == 0) buf[n++] = fs.ThousandSeparator;
  }
  const bool signFirst = n > 0 && buf[0] == u'-';
  if (plan.Decimals > 0) {
    buf[n++] = fs.DecimalSeparator;
    for (int32_t d = 0; d < plan.Decimals; ++d) buf[n++] = static_cast<char16_t>(shown[intDigits + d]);
  }
  if (signFirst) {
    out += u'-';
    out += plan.Prefix;
    out.append(buf + 1, static_cast<size_t>(n - 1));
  } else {
    out += plan.Prefix;
    out.append(buf, static_cast<size_t>(n));
  }
  out += plan.Suffix;
  return true;
}

void TCompiledNumberFormat::AppendNumber(double x, const INumberFormatWorkbook* workbook,
                                         std::u16string& out) const {
  const bool hideZero = workbook != nullptr && workbook->GetHideZeroValues();
  if (x == 0 && hideZero) return;
  const bool dates1904 = workbook != nullptr && workbook->GetDates1904();
  // The 1904 date system shows negative dates: that road stays with the full engine.
  if (!dates1904 && AppendFast(x, out)) return;
  out += TWbNumberFormat::FormatValue(TFormatValue::FromNumber(x), format_, workbook);
}

std::u16string TCompiledNumberFormat::FormatNumber(double x, const INumberFormatWorkbook* workbook) const {
  std::u16string out;
  AppendNumber(x, workbook, out);
  return out;
}

std::u16string TCompiledNumberFormat::FormatValue(const TFormatValue& value,
                                                  const INumberFormatWorkbook* workbook) const {
  if (value.Kind == TFormatValueKind::Number) return FormatNumber(value.Number, workbook);
  return TWbNumberFormat::FormatValue(value, format_, workbook);
}

TRichString TCompiledNumberFormat::FormatValueRich(const TCellValue& value, TUIColor& color,
                                                   const INumberFormatWorkbook* workbook) const {
  if (!brackets_) {
    if (value.IsNumber()) return TRichString::TakeText(FormatNumber(value.AsNumber(), workbook));
    if (general_ && value.IsString()) return value.AsRichString();
    if (value.IsFormula()) {
      const TCellValue result = TCellValue::FromFormulaValue(value.RawResult());
      if (result.IsNumber()) return TRichString::TakeText(FormatNumber(result.AsNumber(), workbook));
      if (general_ && result.IsString()) return result.AsRichString();
    }
  }
  return TWbNumberFormat::FormatValueRich(value, format_, color, workbook);
}

void TCompiledNumberFormat::FormatValueRichInto(const TCellValue& value, TUIColor& color,
                                                const INumberFormatWorkbook* workbook,
                                                TRichString& out) const {
  if (!brackets_) {
    if (value.IsNumber()) {
      AppendNumber(value.AsNumber(), workbook, out.ClearForText());
      return;
    }
    if (general_ && value.IsString()) {
      out = value.AsRichString();  // copied into the storage out has
      return;
    }
  }
  out = FormatValueRich(value, color, workbook);
}

const TCompiledNumberFormat& TNumberFormatCache::Get(int32_t key, std::u16string_view format) {
  std::unique_ptr<TCompiledNumberFormat>* slot = nullptr;
  if (key >= 0 && key < kDirectKeys) {
    if (static_cast<size_t>(key) >= direct_.size()) direct_.resize(static_cast<size_t>(key) + 1);
    slot = &direct_[static_cast<size_t>(key)];
  } else {
    slot = &other_[key];
  }
  if (!*slot || (*slot)->Format() != format) {
    if (*slot) retired_.push_back(std::move(*slot));
    *slot = std::make_unique<TCompiledNumberFormat>(format);
  }
  return **slot;
}

void TNumberFormatCache::Clear() {
  direct_.clear();
  other_.clear();
  retired_.clear();
}

}  // namespace workbook
