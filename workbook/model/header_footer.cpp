/*
 * Turns one section of a header or footer, with its & codes, into HTML, and picks the header or
 * footer text that applies to a page. HeaderFooterToHtml scans the text once: format codes change
 * a TState, while plain text and field values such as the page number go through emit. There Style
 * turns the state into CSS, and a span is closed or opened when that CSS differs from the current
 * one. The state therefore takes effect at the next text, and spans are never nested.
 */
#include "workbook/model/header_footer.h"

#include <algorithm>

#include "platform/rtl/convert.h"
#include "workbook/cells/html.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {

// The formatting in force at the scan position. The initial values stand for unformatted text, for
// which Style returns no CSS and emit opens no span.
struct TState {
  bool Underline = false, DoubleUnderline = false, Subscript = false, Superscript = false;
  bool Italic = false, Bold = false, StrikeOut = false;
  int32_t FontSize = 10;
  TExcelColor Color = TExcelColor::Automatic();
  std::u16string FontName;   // the CSS family, as the font event left it
  std::u16string NamedFont;  // the name the last font code gave, kept for "-"
};

// Quotes, semicolons, colons and the like are dropped, since they would end the quoted name or the
// font-family declaration the name is put into: "Arial;x" becomes "Arialx". Characters above 0x7F
// stay, so names in other scripts survive.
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

std::u16string Style(const TState& s, const IWorkbookColors* workbook) {
  std::u16string css;
  if (s.Underline || s.DoubleUnderline || s.StrikeOut) {
    css += u"text-decoration:";
    if (s.Underline || s.DoubleUnderline) css += u"underline";
    if (s.StrikeOut) css += u" line-through";
    css += u";";
  }
  // In CSS the line style applies to each decoration line of an element, so with strike-out on it
  // would double that line too; the text then gets a plain underline.
  if (s.DoubleUnderline && !s.StrikeOut)
    css += u"text-decoration-line:underline;text-decoration-style:double;";
  if (s.Bold) css += u"font-weight:bold;";
  if (s.Italic) css += u"font-style:italic;";
  if (s.Subscript) css += u"vertical-align:sub;";
  if (s.Superscript) css += u"vertical-align:super;";
  // Size 10 is the starting value and produces no CSS.
  if (s.FontSize != 10) css += u"font-size:" + rtl::IntToStr(s.FontSize) + u"pt;";
  if (!s.Color.IsAutomatic()) css += u"color:" + THtmlColors::ExcelColorToHtml(workbook, s.Color) + u";";
  if (!s.FontName.empty()) css += u"font-family:" + s.FontName + u";";
  return css;
}

// The CSS family of a font name: quoted when it has a blank, then what the caller's font event makes
// of it.
std::u16string FontFamily(const std::u16string& name, const THeaderFooterContext& ctx) {
  THtmlFontEventArgs args;
  args.Workbook = ctx.Workbook;
  args.FontFamily = name.find(u' ') != std::u16string::npos ? u"\"" + name + u"\"" : name;
  if (ctx.FontEvent) ctx.FontEvent->Invoke(args);
  return args.FontFamily;
}

// &"Name,Style" at pos (just after the opening quote): the font name (kept for "-") and bold/italic.
void ApplyFontCode(const std::u16string& text, size_t& pos, TState& state, const THeaderFooterContext& ctx) {
  size_t close = text.find(u'"', pos);
  // Without a closing quote the position stays put, and what follows the opening quote is output
  // as text.
  if (close == std::u16string::npos) return;
  std::u16string spec = text.substr(pos, close - pos);
  pos = close + 1;
  size_t comma = spec.find(u',');
  std::u16string name = comma == std::u16string::npos ? spec : spec.substr(0, comma);
  std::u16string style = comma == std::u16string::npos ? u"" : spec.substr(comma + 1);
  const size_t first = name.find_first_not_of(u' ');
  // A lone "-" before the comma, blanks around it allowed, keeps the font named earlier and
  // changes just the style: "-,Bold" after "Arial,Italic" gives bold Arial.
  const bool keep = comma != std::u16string::npos && first != std::u16string::npos && name[first] == u'-' &&
                    name.find_last_not_of(u' ') == first;
  if (!keep) state.NamedFont = SafeFontName(name);
  // Starts from NamedFont and not from the previous FontName, so the font event gets the plain
  // name again and not its own earlier result.
  state.FontName = FontFamily(state.NamedFont, ctx);
  // The style part replaces both flags, so "Arial,Regular", or a name without a style, turns bold
  // and italic off.
  state.Bold = StrIndexOfOrdinal(style, u"Bold") >= 0;
  state.Italic = StrIndexOfOrdinal(style, u"Italic") >= 0;
}

// &nn: the font size in points; pos is just after the first digit.
void ApplyFontSize(const std::u16string& text, size_t& pos, TState& state) {
  int32_t size = 0;
  size_t p = pos - 1;
  // The bound on size prevents overflow: 123456 stops at 12345. The loop after it skips the
  // remaining digits so that they do not appear as text.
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
  // Taken once, so a date and a time in the same section agree.
  const rtl::TDateTime now = ctx.Now ? *ctx.Now : rtl::Now();
  // The appended "&" makes the search below stop after the last piece of text, which is then
  // emitted like the others.
  const std::u16string text = section + u"&";
  std::u16string result, current;
  TState state;
  // A blank is a no-break space when it is the first or the last character of the section's text or
  // follows another blank; the pieces between codes do not count on their own ("Page &P of &N" keeps
  // its single blanks). A piece's last blank waits until it is known whether text follows.
  bool started = false, previousBlank = false, heldBlank = false;
  auto releaseBlank = [&] {
    if (heldBlank) result += u" ";
    heldBlank = false;
  };
  auto emit = [&](std::u16string_view plain) {
    if (plain.empty()) return;
    std::u16string css = Style(state, ctx.Workbook);
    // Done before the span changes, so the blank stays in the formatting of the text it belongs
    // to.
    releaseBlank();
    if (css != current) {
      if (!current.empty()) result += u"</span>";
      if (!css.empty()) result += u"<span style = '" + THtmlEntities::AttributeEncode(css) + u"'>";
      current = css;
    }
    for (size_t i = 0; i < plain.size();) {
      if (plain[i] == u' ') {
        const bool single = started && !previousBlank;
        // For "A " followed by a page number the blank is held and comes out as an ordinary one;
        // with nothing after it, it becomes a no-break space at the end of the method. In "A  B"
        // the first blank is ordinary and the second is no-break.
        if (single && i + 1 == plain.size())
          heldBlank = true;
        else
          result += single ? u" " : u"&nbsp;";
        started = previousBlank = true;
        ++i;
        continue;
      }
      const size_t blank = std::min(plain.find(u' ', i), plain.size());
      result += THtmlEntities::HtmlEncode(plain.substr(i, blank - i), ctx.HtmlVersion, 0);
      started = true;
      previousBlank = false;
      i = blank;
    }
  };
  size_t pos = 0;
  std::u16string pending;  // a literal "&" carried to the next text
  while (pos < text.size()) {
    size_t next = text.find_first_of(u"&\n", pos);
    if (next == std::u16string::npos) break;
    emit(pending + text.substr(pos, next - pos));
    pending.clear();
    if (text[next] == u'\n') {
      releaseBlank();
      result += u"<br" + THtmlEntities::EmptyTagEnd(ctx.HtmlVersion);
      pos = next + 1;
      continue;
    }
    if (next + 1 >= text.size()) break;  // the appended "&"
    char16_t code = text[next + 1];
    pos = next + 2;
    switch (code) {
      case u'&':
        // Kept apart because the scan would otherwise take this "&" as the start of a code. It is
        // emitted with the next piece, even an empty one, and so before a following code changes
        // the format.
        pending = u"&";
        break;
      case u'"':
        ApplyFontCode(text, pos, state, ctx);
        break;
      case u'A':
        emit(ctx.SheetName);
        break;
      case u'B':
      case u'b':
        state.Bold = !state.Bold;
        break;
      case u'D':
        emit(rtl::DateToStr(now));
        break;
      case u'E':
        state.DoubleUnderline = !state.DoubleUnderline;
        // Single and double underline exclude each other, as do superscript and subscript below;
        // switching one clears the other.
        state.Underline = false;
        break;
      case u'F': {
        emit(StrSubstringFrom(ctx.FilePath, StrLastIndexOfAny(ctx.FilePath, u"/\\") + 1));
        break;
      }
      case u'G':
        // The picture is markup, so it bypasses emit and its encoding; the held blank has to be
        // written first to keep its place.
        releaseBlank();
        result += ctx.PictureHtml;
        break;
      case u'I':
      case u'i':
        state.Italic = !state.Italic;
        break;
      case u'K': {
        // The code letter's position; six characters after it, else automatic and the rest dropped.
        int32_t at = static_cast<int32_t>(next + 1);
        state.Color = THtmlColors::ReadHeaderFooterColor(text, at);
        pos = static_cast<size_t>(at);
        break;
      }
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
        emit(rtl::FormatDateTime(u"t", now));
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
        // Digits start a font size. Any other unknown code is dropped together with its "&".
        if (code >= u'0' && code <= u'9') ApplyFontSize(text, pos, state);
        break;
    }
  }
  if (heldBlank) result += u"&nbsp;";
  if (!current.empty()) result += u"</span>";
  return result;
}

}  // namespace workbook

namespace workbook {

THeaderAndFooterKind THeaderAndFooter::GetPageKind(int32_t page) const {
  // Page 1 is decided before the even test. With both options on, page 1 uses the first-page text,
  // page 2 the even one and page 3 the default.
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

}  // namespace workbook
