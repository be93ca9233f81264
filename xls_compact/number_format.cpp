#include "xls_compact/number_format.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/rtl/convert.h"
#include "xls_compact/xls_utils.h"

namespace xls_compact {

namespace {

constexpr std::u16string_view kNoRoom = u"###################";

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool IsLiteralChar(char16_t c) {
  switch (c) {
    case u' ':
    case u'!':
    case u'$':
    case u'&':
    case u'\'':
    case u'(':
    case u')':
    case u'<':
    case u'=':
    case u'>':
    case u'^':
    case u'{':
    case u'}':
    case u'~':
    case 0x00B4:
      return true;
    default:
      return false;
  }
}

bool IsDateTimeChar(char16_t c) {
  switch (UpperAscii(c)) {
    case u'.':
    case u'/':
    case u':':
    case u'A':
    case u'C':
    case u'D':
    case u'H':
    case u'M':
    case u'N':
    case u'P':
    case u'Q':
    case u'S':
    case u'T':
    case u'W':
    case u'Y':
    case u'\\':
      return true;
    default:
      return false;
  }
}

bool IsNumberChar(char16_t c) {
  switch (c) {
    case u'"':
    case u'#':
    case u'%':
    case u'*':
    case u'+':
    case u',':
    case u'-':
    case u'.':
    case u'0':
    case u'?':
    case u'E':
    case u'e':
    case u'\\':
      return true;
    default:
      return false;
  }
}

struct TColorName {
  std::u16string_view Name;
  uint32_t Value;
};

constexpr std::array<TColorName, 8> kColors{{{u"Black", 0x000000},
                                             {u"Cyan", 0xFFFF00},
                                             {u"Blue", 0xFF0000},
                                             {u"Green", 0x008000},
                                             {u"Magenta", 0xFF00FF},
                                             {u"Red", 0x0000FF},
                                             {u"White", 0xFFFFFF},
                                             {u"Yellow", 0x00FFFF}}};

// A known colour "[Name]" at the start of the section: its length, else 0.
size_t LeadingColor(std::u16string_view section, uint32_t& value) {
  if (section.empty() || section[0] != u'[') return 0;
  const size_t close = section.find(u']');
  if (close == std::u16string_view::npos) return 0;
  const std::u16string_view name = section.substr(1, close - 1);
  for (const TColorName& c : kColors) {
    if (c.Name == name) {
      value = c.Value;
      return close + 1;
    }
  }
  return 0;
}

// A condition "[op number]" starting at the "[" of pos; false when it is none.
bool ReadCondition(std::u16string_view f, size_t pos, double x, TResultCondition& cond) {
  const size_t close = f.find(u']', pos);
  if (close == std::u16string_view::npos) return false;
  std::u16string_view body = f.substr(pos + 1, close - pos - 1);
  static constexpr std::array<std::u16string_view, 6> kOps{u"<=", u"<>", u">=", u"<", u"=", u">"};
  for (std::u16string_view op : kOps) {
    if (body.substr(0, op.size()) != op) continue;
    double v = 0;
    if (!TryValToFloat(body.substr(op.size()), v)) return false;
    bool holds = false;
    TResultCondition c;
    c.Assigned = true;
    if (op == u"<=") {
      holds = x <= v;
      c.SupressNeg = v <= 0;
      c.SupressNegComp = true;
    } else if (op == u"<>") {
      holds = x != v;
      c.SupressNegComp = true;
    } else if (op == u">=") {
      holds = x >= v;
      c.SupressNegComp = v <= 0;
    } else if (op == u"<") {
      holds = x < v;
      c.SupressNeg = v <= 0;
      c.SupressNegComp = true;
    } else if (op == u"=") {
      holds = x == v;
      c.SupressNeg = true;
    } else {
      holds = x > v;
      c.SupressNegComp = v <= 0;
    }
    c.Complement = !holds;
    cond = c;
    return true;
  }
  return false;
}

// Splits the format into at most four sections and reads their conditions for the value.
void SplitSections(std::u16string_view f, double x, std::vector<std::u16string_view>& sections,
                   std::array<TResultCondition, 4>& conds) {
  sections.clear();
  conds = {};
  bool quoted = false;
  size_t start = 0;
  size_t i = 0;
  const size_t n = f.size();
  while (i < n) {
    const char16_t c = f[i];
    if (c == u'"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    if (quoted) {
      ++i;
      continue;
    }
    if (c == u'\\') {
      i += 2;
      continue;
    }
    if (c == u'[') {
      if (i + 2 < n) {
        TResultCondition cond;
        if (ReadCondition(f, i, x, cond)) conds[sections.size()] = cond;
      }
      const size_t close = f.find(u']', i);
      i = close == std::u16string_view::npos ? n : close + 1;
      continue;
    }
    if (c == u';') {
      sections.push_back(f.substr(start, i - start));
      start = i + 1;
      ++i;
      if (sections.size() == 4) return;
      continue;
    }
    ++i;
  }
  sections.push_back(f.substr(std::min(start, n)));
}

// The section for the value (0-based) and whether the minus sign is suppressed.
size_t ChooseSection(double x, size_t n, const std::array<TResultCondition, 4>& conds, bool& suppress) {
  suppress = false;
  for (size_t s = 0; s < n && s < 4; ++s) {
    if (conds[s].Assigned && !conds[s].Complement) {
      suppress = conds[s].SupressNeg;
      return s;
    }
  }
  if (!conds[0].Assigned && (x > 0 || n == 1 || (x == 0 && n <= 2))) return 0;
  if (!conds[1].Assigned && (x < 0 || n <= 2)) {
    suppress = (n == 2 && conds[0].Assigned) ? conds[0].SupressNegComp : true;
    return 1;
  }
  return conds[2].Assigned ? 3 : 2;
}

std::u16string PlainNumber(double x) { return rtl::FloatToStr(x); }

struct TRenderState {
  double X = 0;
  bool Dates1904 = false;
  bool HasDate = false;
  bool HasTime = false;
  bool AfterHours = false;
  const rtl::TFormatSettings* DateSettings = nullptr;
};

// Handlers of one pass; each returns the new position (unchanged when it does not apply).
size_t CurrencyTag(std::u16string_view s, size_t p, std::u16string& out) {
  if (p + 3 >= s.size() || s[p] != u'[' || s[p + 1] != u'$') return p;
  size_t i = p + 2;
  while (i < s.size() && s[i] != u'-' && s[i] != u']') out += s[i++];
  while (i < s.size() && s[i] != u']') ++i;
  return i < s.size() ? i + 1 : i;
}

size_t ElapsedTime(std::u16string_view s, size_t p, TRenderState& st, std::u16string& out) {
  if (p >= s.size() || s[p] != u'[' || p + 1 >= s.size()) return p;
  const char16_t letter = UpperAscii(s[p + 1]);
  if (letter != u'H' && letter != u'M' && letter != u'S') return p;
  size_t i = p + 1;
  while (i < s.size() && UpperAscii(s[i]) == letter) ++i;
  if (i >= s.size() || s[i] != u']') return p;
  const size_t digits = i - p - 1;
  const double factor = letter == u'H' ? 24.0 : letter == u'M' ? 1440.0 : 86400.0;
  const double v = std::trunc(st.X * factor);
  std::u16string text;
  if (std::isfinite(v) && std::fabs(v) < 1e15) {
    const long long whole = static_cast<long long>(v);
    std::string d = std::to_string(whole < 0 ? -whole : whole);
    if (d.size() < digits) d.insert(0, digits - d.size(), '0');
    if (whole < 0) text += u'-';
    for (char c : d) text += static_cast<char16_t>(c);
  } else {
    text = u"##";
  }
  out += text;
  st.HasTime = true;
  st.AfterHours = true;
  return i + 1;
}

size_t OtherBracket(std::u16string_view s, size_t p, std::u16string& out) {
  if (p >= s.size() || s[p] != u'[') return p;
  size_t i = p + 1;
  if (i < s.size() && s[i] == u'$') {
    ++i;
    while (i < s.size() && s[i] != u'-' && s[i] != u']') out += s[i++];
  }
  while (i < s.size() && s[i] != u']') ++i;
  return i < s.size() ? i + 1 : i;
}

size_t OneLiteral(std::u16string_view s, size_t p, std::u16string& out) {
  if (p >= s.size()) return p;
  const char16_t c = s[p];
  if (IsLiteralChar(c)) {
    out += c;
    return p + 1;
  }
  if (c == u'\\' || c == u'*') {
    if (p + 1 < s.size()) out += s[p + 1];
    return std::min(p + 2, s.size());
  }
  if (c == u'_') {
    out += u' ';
    return std::min(p + 2, s.size());
  }
  if (c == u'"') {
    size_t i = p + 1;
    while (i < s.size() && s[i] != u'"') out += s[i++];
    return i < s.size() ? i + 1 : i;
  }
  return p;
}

// A character taken as it is into a run-time pattern.
void AppendQuoted(std::u16string& pattern, char16_t c) {
  const char16_t q = c == u'"' ? u'\'' : u'"';
  pattern += q;
  pattern += c;
  pattern += q;
}

size_t DateTimeRun(std::u16string_view s, size_t p, TRenderState& st, std::u16string& out) {
  size_t i = p;
  std::u16string pattern;
  while (i < s.size() && IsDateTimeChar(s[i])) {
    const char16_t c = s[i];
    const char16_t u = UpperAscii(c);
    if (c == u'\\') {
      if (i + 1 < s.size()) AppendQuoted(pattern, s[i + 1]);
      i += 2;
      continue;
    }
    if (u == u'A' && i + 5 <= s.size() && UpperAscii(s[i + 1]) == u'M' && s[i + 2] == u'/' &&
        UpperAscii(s[i + 3]) == u'P' && UpperAscii(s[i + 4]) == u'M') {
      pattern += u"ampm";
      st.HasTime = true;
      if (!st.AfterHours) st.HasDate = true;  // its M counts as a month letter
      i += 5;
      continue;
    }
    switch (u) {
      case u'C':
      case u'D':
      case u'Y':
        st.HasDate = true;
        pattern += c;
        ++i;
        break;
      case u'H':
        st.HasTime = true;
        st.AfterHours = true;
        pattern += c;
        ++i;
        break;
      case u'N':
      case u'S':
        st.HasTime = true;
        pattern += c;
        ++i;
        break;
      case u'M':
        if (st.AfterHours) {
          while (i < s.size() && UpperAscii(s[i]) == u'M') {
            pattern += u'n';
            ++i;
          }
          st.AfterHours = false;
          st.HasTime = true;
        } else {
          st.HasDate = true;
          pattern += c;
          ++i;
        }
        break;
      default:
        pattern += c;
        ++i;
        break;
    }
  }
  if (i == p) return p;
  out += FormatDateTimeSafe(pattern, st.X, st.Dates1904, *st.DateSettings);
  return i;
}

size_t NumberRun(std::u16string_view s, size_t p, bool suppress, const TRenderState& st,
                 std::u16string& out) {
  size_t i = p;
  std::u16string pattern;
  double value = st.X;
  while (i < s.size() && IsNumberChar(s[i])) {
    const char16_t c = s[i];
    if (c == u'%') {
      value *= 100;
      pattern += c;
      ++i;
    } else if (c == u'\\' || c == u'*') {
      if (i + 1 < s.size()) AppendQuoted(pattern, s[i + 1]);
      i += 2;
    } else if (c == u'?') {
      pattern += u'#';
      ++i;
    } else if (c == u'"' && i > p) {
      ++i;
      while (i < s.size() && s[i] != u'"') {
        if (s[i] != u'\\') pattern += s[i];
        ++i;
      }
      if (i < s.size()) ++i;
    } else {
      pattern += c;
      ++i;
    }
  }
  if (i == p) return p;
  if (suppress && value < 0) value = -value;
  out += rtl::FormatFloat(pattern, value);
  return std::min(i, s.size());
}

// Consecutive literal items (characters, escapes, quoted texts).
size_t Literal(std::u16string_view s, size_t p, std::u16string& out) {
  while (true) {
    const size_t next = OneLiteral(s, p, out);
    if (next == p) return p;
    p = next;
  }
}

std::u16string RenderNumberSection(std::u16string_view section, bool suppress, TRenderState& st,
                                   uint32_t& color, const rtl::Variant& value) {
  uint32_t c = 0;
  size_t p = LeadingColor(section, c);
  if (p) color = c;
  std::u16string out;
  while (p < section.size()) {
    const size_t start = p;
    p = CurrencyTag(section, p, out);
    p = ElapsedTime(section, p, st, out);
    p = OtherBracket(section, p, out);
    p = Literal(section, p, out);
    p = DateTimeRun(section, p, st, out);
    p = NumberRun(section, p, suppress, st, out);
    if (p == start) {
      if (value.Type() == rtl::VarType::Date) return VariantToText(value);
      return PlainNumber(suppress && st.X < 0 ? -st.X : st.X);
    }
  }
  return out;
}

std::u16string RenderText(const std::u16string& text, std::u16string_view format, uint32_t& color) {
  std::vector<std::u16string_view> sections;
  std::array<TResultCondition, 4> conds;
  SplitSections(format, 0, sections, conds);
  const bool fourth = sections.size() == 4;
  const std::u16string_view section = fourth ? sections[3] : sections[0];
  uint32_t c = 0;
  size_t p = LeadingColor(section, c);
  if (!fourth && section.find(u'@') == std::u16string_view::npos) {
    if (p) {
      std::u16string rest;
      for (char16_t ch : section.substr(p)) rest += UpperAscii(ch);
      if (rest.empty() || rest == u"GENERAL") color = c;
    }
    return text;
  }
  if (p) color = c;
  std::u16string out;
  while (p < section.size()) {
    const size_t start = p;
    p = OtherBracket(section, p, out);
    p = Literal(section, p, out);
    if (p < section.size() && section[p] == u'@') {
      out += text;
      ++p;
    }
    if (p == start) return text;
  }
  return out;
}

bool IsNumberKind(rtl::VarType t) {
  switch (t) {
    case rtl::VarType::SmallInt:
    case rtl::VarType::Integer:
    case rtl::VarType::Int64:
    case rtl::VarType::Byte:
    case rtl::VarType::Single:
    case rtl::VarType::Double:
    case rtl::VarType::Currency:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::u16string RenderCellValue(const rtl::Variant& value, std::u16string_view format, bool dates1904,
                               uint32_t& color, bool& hasDate, bool& hasTime,
                               const rtl::TFormatSettings* settings) {
  hasDate = false;
  hasTime = false;
  const rtl::VarType kind = value.Type();
  if (value.IsEmptyOrNull()) return {};
  if (format.empty()) return VariantToText(value);
  if (kind == rtl::VarType::String) return RenderText(value.AsString(), format, color);
  if (kind == rtl::VarType::Boolean) return value.AsBoolean() ? u"TRUE" : u"FALSE";
  const bool isDate = kind == rtl::VarType::Date;
  if (!isDate && !IsNumberKind(kind)) return VariantToText(value);

  const double x = value.AsDouble();
  std::vector<std::u16string_view> sections;
  std::array<TResultCondition, 4> conds;
  SplitSections(format, x, sections, conds);
  bool suppress = false;
  const size_t chosen = ChooseSection(x, sections.size(), conds, suppress);
  if (chosen >= sections.size()) return std::u16string(kNoRoom);
  const std::u16string_view section = sections[chosen];

  rtl::TFormatSettings dateSettings = CachedCurrentFormatSettings();
  EnsureAmPmStrings(dateSettings);
  const rtl::TFormatSettings& longSettings = settings ? *settings : CachedCurrentFormatSettings();
  std::u16string upper;
  for (char16_t c : section) upper += UpperAscii(c);
  if (upper.find(u"[$-F800]") != std::u16string::npos) {
    hasDate = true;
    return FormatDateTimeSafe(longSettings.LongDateFormat, x, dates1904, rtl::UserFormatSettings());
  }
  if (upper.find(u"[$-F400]") != std::u16string::npos) {
    hasTime = true;
    return FormatDateTimeSafe(longSettings.LongTimeFormat, x, dates1904, rtl::UserFormatSettings());
  }
  if (isDate && x < 0) return std::u16string(kNoRoom);

  TRenderState st;
  st.X = x;
  st.Dates1904 = dates1904;
  st.DateSettings = &dateSettings;
  std::u16string out = RenderNumberSection(section, suppress, st, color, value);
  hasDate = st.HasDate;
  hasTime = st.HasTime;
  return out;
}

std::u16string FormatCellValueText(const rtl::Variant& value, std::u16string_view format, bool dates1904,
                                   uint32_t& color, const rtl::TFormatSettings* settings) {
  bool hasDate = false;
  bool hasTime = false;
  return RenderCellValue(value, format, dates1904, color, hasDate, hasTime, settings);
}

bool FormatHasDateOrTime(std::u16string_view format, bool& hasDate, bool& hasTime,
                         const rtl::TFormatSettings* settings) {
  uint32_t color = 0;
  RenderCellValue(rtl::Variant::FromInteger(10), format, false, color, hasDate, hasTime, settings);
  return hasDate || hasTime;
}

}  // namespace xls_compact
