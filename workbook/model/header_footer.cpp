#include "workbook/model/header_footer.h"

#include <cstdio>

#include "platform/rtl/convert.h"
#include "platform/rtl/markup.h"
#include "workbook/cells/html.h"

namespace workbook {

namespace {

struct TState {
  bool Underline = false, DoubleUnderline = false, Subscript = false, Superscript = false;
  bool Italic = false, Bold = false, StrikeOut = false;
  int32_t FontSize = 10;
  bool HasColor = false;
  uint32_t Rgb = 0;
  std::u16string FontName;
};

std::u16string SafeFontName(std::u16string_view name) {
  std::u16string out;
  for (char16_t c : name) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' ||
        c == u'-' || c == u'_' || c > 0x7F) {
      out.push_back(c);
    }
  }
  return out;
}

std::u16string Style(const TState& s) {
  std::u16string css;
  if (s.Underline || s.DoubleUnderline || s.StrikeOut) {
    css += u"text-decoration:";
    if (s.Underline || s.DoubleUnderline) css += u"underline";
    if (s.StrikeOut) css += u" line-through";
    css += u";";
  }
  if (s.DoubleUnderline && !s.StrikeOut)
    css += u"text-decoration-line:underline;text-decoration-style:double;";
  if (s.Bold) css += u"font-weight:bold;";
  if (s.Italic) css += u"font-style:italic;";
  if (s.Subscript) css += u"vertical-align:sub;";
  if (s.Superscript) css += u"vertical-align:super;";
  if (s.FontSize != 10) css += u"font-size:" + rtl::IntToStr(s.FontSize) + u"pt;";
  if (s.HasColor) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06X", s.Rgb & 0xFFFFFF);
    css += u"color:";
    for (const char* p = buf; *p; ++p) css.push_back(static_cast<char16_t>(*p));
    css += u";";
  }
  if (!s.FontName.empty()) {
    std::u16string name = s.FontName;
    if (name.find(u' ') != std::u16string::npos) name = u"\"" + name + u"\"";
    css += u"font-family:" + name + u";";
  }
  return css;
}

// &"Name,Style" at pos (just after the opening quote): the font name (kept for "-") and bold/italic.
void ApplyFontCode(const std::u16string& text, size_t& pos, TState& state) {
  size_t close = text.find(u'"', pos);
  if (close == std::u16string::npos) return;
  std::u16string spec = text.substr(pos, close - pos);
  pos = close + 1;
  size_t comma = spec.find(u',');
  std::u16string name = comma == std::u16string::npos ? spec : spec.substr(0, comma);
  std::u16string style = comma == std::u16string::npos ? u"" : spec.substr(comma + 1);
  bool keep = comma != std::u16string::npos && name.find_first_not_of(u' ') != std::u16string::npos &&
              name.substr(name.find_first_not_of(u' '), 1) == u"-" &&
              name.find_last_not_of(u' ') == name.find_first_not_of(u' ');
  if (!keep) state.FontName = SafeFontName(name);
  state.Bold = style.find(u"Bold") != std::u16string::npos;
  state.Italic = style.find(u"Italic") != std::u16string::npos;
}

// &K followed by six characters: an RGB colour in hex, or a theme colour (none here).
void ApplyColorCode(const std::u16string& text, size_t& pos, TState& state) {
  if (pos + 6 > text.size() - 1) {
    state.HasColor = false;
    pos = text.size();
    return;
  }
  std::u16string k = text.substr(pos, 6);
  pos += 6;
  if (k[2] == u'+' || k[2] == u'-') {
    state.HasColor = false;  // theme colours need the workbook's theme
    return;
  }
  uint32_t rgb = 0;
  bool ok = true;
  for (char16_t c : k) {
    int d = rtl::HexDigitValue(c);
    if (d < 0) ok = false;
    rgb = (rgb << 4) | static_cast<uint32_t>(d < 0 ? 0 : d);
  }
  state.HasColor = ok;
  state.Rgb = rgb;
}

// &nn: the font size in points; pos is just after the first digit.
void ApplyFontSize(const std::u16string& text, size_t& pos, TState& state) {
  int32_t size = 0;
  size_t p = pos - 1;
  while (p < text.size() && text[p] >= u'0' && text[p] <= u'9' && size < 10000) {
    size = size * 10 + (text[p] - u'0');
    ++p;
  }
  while (p < text.size() && text[p] >= u'0' && text[p] <= u'9') ++p;
  state.FontSize = size;
  pos = p;
}

}  // namespace

std::u16string HeaderFooterToHtml(const std::u16string& section, const THeaderFooterContext& ctx) {
  const std::u16string text = section + u"&";
  std::u16string result, current;
  TState state;
  auto emit = [&](std::u16string_view plain) {
    if (plain.empty()) return;
    std::u16string css = Style(state);
    if (css != current) {
      if (!current.empty()) result += u"</span>";
      if (!css.empty()) result += u"<span style = '" + THtmlEntities::AttributeEncode(css) + u"'>";
      current = css;
    }
    rtl::AppendMarkupEscaped(result, plain);
  };
  size_t pos = 0;
  std::u16string pending;  // a literal "&" carried to the next text
  while (pos < text.size()) {
    size_t next = text.find_first_of(u"&\n", pos);
    if (next == std::u16string::npos) break;
    emit(pending + text.substr(pos, next - pos));
    pending.clear();
    if (text[next] == u'\n') {
      result += u"<br" + THtmlEntities::EmptyTagEnd(ctx.HtmlVersion);
      pos = next + 1;
      continue;
    }
    if (next + 1 >= text.size()) break;  // the appended "&"
    char16_t code = text[next + 1];
    pos = next + 2;
    switch (code) {
      case u'&':
        pending = u"&";
        break;
      case u'"':
        ApplyFontCode(text, pos, state);
        break;
      case u'A':
        emit(ctx.SheetName);
        break;
      case u'B':
      case u'b':
        state.Bold = !state.Bold;
        break;
      case u'D':
        emit(ctx.DateText);
        break;
      case u'E':
        state.DoubleUnderline = !state.DoubleUnderline;
        state.Underline = false;
        break;
      case u'F': {
        size_t slash = ctx.FilePath.find_last_of(u"/\\");
        emit(slash == std::u16string::npos ? ctx.FilePath : ctx.FilePath.substr(slash + 1));
        break;
      }
      case u'G':
        result += ctx.PictureHtml;
        break;
      case u'I':
      case u'i':
        state.Italic = !state.Italic;
        break;
      case u'K':
        ApplyColorCode(text, pos, state);
        break;
      case u'N':
        emit(rtl::IntToStr(ctx.PageCount));
        break;
      case u'P':
        emit(rtl::IntToStr(ctx.PageNumber));
        break;
      case u'S':
        state.StrikeOut = !state.StrikeOut;
        break;
      case u'T':
        emit(ctx.TimeText);
        break;
      case u'U':
        state.Underline = !state.Underline;
        state.DoubleUnderline = false;
        break;
      case u'X':
        state.Superscript = !state.Superscript;
        state.Subscript = false;
        break;
      case u'Y':
        state.Subscript = !state.Subscript;
        state.Superscript = false;
        break;
      case u'Z':
        emit(ctx.FilePath);
        break;
      default:
        if (code >= u'0' && code <= u'9') ApplyFontSize(text, pos, state);
        break;
    }
  }
  if (!current.empty()) result += u"</span>";
  return result;
}

}  // namespace workbook

namespace workbook {

THeaderAndFooterKind THeaderAndFooter::GetPageKind(int32_t page) const {
  if (page == 1) return DiffFirstPage ? THeaderAndFooterKind::FirstPage : THeaderAndFooterKind::Default;
  if (page % 2 == 0 && DiffEvenPages) return THeaderAndFooterKind::EvenPages;
  return THeaderAndFooterKind::Default;
}

const std::u16string& THeaderAndFooter::GetHeader(int32_t page) const {
  switch (GetPageKind(page)) {
    case THeaderAndFooterKind::FirstPage:
      return FirstHeader;
    case THeaderAndFooterKind::EvenPages:
      return EvenHeader;
    default:
      return DefaultHeader;
  }
}

const std::u16string& THeaderAndFooter::GetFooter(int32_t page) const {
  switch (GetPageKind(page)) {
    case THeaderAndFooterKind::FirstPage:
      return FirstFooter;
    case THeaderAndFooterKind::EvenPages:
      return EvenFooter;
    default:
      return DefaultFooter;
  }
}

std::u16string HeaderFooterToHtml(const std::u16string& section, int32_t pageNumber, int32_t pageCount) {
  THeaderFooterContext context;
  context.PageNumber = pageNumber;
  context.PageCount = pageCount;
  return HeaderFooterToHtml(section, context);
}

}  // namespace workbook
