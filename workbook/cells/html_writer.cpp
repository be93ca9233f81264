// Rich text written as HTML.
#include <cmath>

#include "workbook/cells/html.h"
#include "workbook/foundations/messages.h"

namespace workbook {

namespace {

bool Bold(const TWbFont& f) { return (f.Style & TWbFontStyle::Bold) != 0; }
bool Italic(const TWbFont& f) { return (f.Style & TWbFontStyle::Italic) != 0; }
bool Struck(const TWbFont& f) { return (f.Style & TWbFontStyle::StrikeOut) != 0; }
bool Sub(const TWbFont& f) { return (f.Style & TWbFontStyle::Subscript) != 0; }
bool Sup(const TWbFont& f) { return (f.Style & TWbFontStyle::Superscript) != 0; }
bool Underlined(const TWbFont& f) { return f.Underline != TWbUnderline::None; }
// Covers the accounting form too, which is written the same way as a plain double underline.
bool DoubleUnderline(const TWbFont& f) {
  return f.Underline == TWbUnderline::Double || f.Underline == TWbUnderline::DoubleAccounting;
}

std::u16string HtmlInt(int64_t v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// A family name as a CSS value: a backslash and a double quote are escaped for the CSS string, then
// the characters that could end the HTML attribute are written as references.
std::u16string CssFamily(std::u16string_view name) {
  std::u16string css;
  for (char16_t c : name) {
    if (c == u'\\' || c == u'"') css += u'\\';
    css += c;
  }
  return THtmlEntities::AttributeEncode(css);
}

}  // namespace

// Returns the opening tags and puts each closing tag in front of those already held, so they close
// in reverse order: "<sub><sup>" is matched by "</sup></sub>".
std::u16string THtmlTagCreator::SubSupTags(const TWbFont& run, std::u16string& closing) {
  std::u16string out;
  if (Sub(run)) {
    out += u"<sub>";
    closing = u"</sub>" + closing;
  }
  if (Sup(run)) {
    out += u"<sup>";
    closing = u"</sup>" + closing;
  }
  return out;
}

// Writes the attributes in which the run differs from the base. With no difference it returns an
// empty string and leaves closing alone, so no empty font tag appears.
std::u16string THtmlTagCreator::FontTag(const IWorkbookColors* workbook, const TWbFont& base,
                                        const TWbFont& run, std::u16string& closing, bool sizeMode,
                                        double baseScale, double runScale) {
  // The two sizes are compared after scaling, so equal fonts still get a size when their scales
  // differ.
  const double baseSize = base.Size20 * baseScale, runSize = run.Size20 * runScale;
  const bool sizeDiffers = baseSize != runSize, nameDiffers = base.Name != run.Name,
             colorDiffers = !base.Color.Equals(run.Color);
  if (!sizeDiffers && !nameDiffers && !colorDiffers) return u"";
  std::u16string out = u"<font";
  if (sizeDiffers) {
    int64_t size;
    if (sizeMode) {
      size = static_cast<int64_t>(std::nearbyint(runSize));
    } else {
      const double points = run.Size20 / 20.0 * runScale;
      size = 1;
      // The limits are the midpoints between the point sizes the reader gives to 1 to 7. At 11
      // points, 8.5 and 10.5 are passed, so the size is 3, which reads back as 12 points.
      for (double mid : {8.5, 10.5, 13.0, 16.0, 21.0, 29.0})
        if (mid <= points) ++size;
    }
    out += u" size = '" + HtmlInt(size) + u"'";
  }
  // The name comes from the file: escaped so that a quote cannot end the attribute.
  if (nameDiffers) out += u" face = '" + THtmlEntities::AttributeEncode(run.Name) + u"'";
  if (colorDiffers)
    out += u" color = '" +
           THtmlColors::ColorToHtml(run.Color.ToColorOr(workbook, TUIColor::FromRgb(0, 0, 0))) + u"'";
  out += u">";
  closing = u"</font>" + closing;
  return out;
}

// Builds the declarations without the surrounding attribute. An empty result tells RunTags that no
// span is needed.
std::u16string THtmlTagCreator::CssStyle(const IWorkbookColors* workbook, const TWbFont& base,
                                         const TWbFont& run, IHtmlFontEvent* callback, double baseScale,
                                         double runScale) {
  std::u16string out;
  if (Bold(base) != Bold(run))
    out += StrFormatInvariant(u"font-weight:{0};", {std::u16string(Bold(run) ? u"bold" : u"normal")});
  if (Italic(base) != Italic(run))
    out += StrFormatInvariant(u"font-style:{0};", {std::u16string(Italic(run) ? u"italic" : u"normal")});
  // Decoration is taken from the run alone, not from its difference to the base, so it is repeated
  // in every run that has it.
  if (Struck(run) || Underlined(run)) {
    std::u16string deco;
    if (Struck(run)) deco += u"line-through";
    if (Underlined(run)) deco += u" underline";
    out += StrFormatInvariant(u"text-decoration:{0};", {deco});
    // Left out when the text is also struck, since the later text-decoration-line would replace
    // the line-through set just before.
    if (DoubleUnderline(run) && !Struck(run))
      out += u"text-decoration-line: underline;text-decoration-style: double;";
  }
  if (base.Size20 * baseScale != run.Size20 * runScale) {
    const double points = run.Size20 / 20.0 * runScale;
    // CSS sizes are written in whole points with halves rounded away from zero, so 10.5 becomes
    // 11.
    const int64_t whole = static_cast<int64_t>(std::round(points));
    out += u"font-size:" + (whole == 0 ? std::u16string() : HtmlInt(whole)) + u"pt;";
  }
  if (base.Name != run.Name) {
    THtmlFontEventArgs args;
    args.Workbook = workbook;
    args.Font = run;
    std::u16string family = CssFamily(run.Name);
    // A name with a space is put in double quotes. They are added after the encoding and stay as
    // they are, because the style attribute itself is delimited by single quotes.
    args.FontFamily = run.Name.find(u' ') != std::u16string::npos ? u"\"" + family + u"\"" : family;
    // The callback runs after the default family is filled in and before it is written, so a
    // change it makes to args shows in the output. The value then goes out without further
    // escaping, and has to fit a single-quoted attribute.
    if (callback) callback->Invoke(args);
    out += u"font-family:" + args.FontFamily + u";";
  }
  if (!base.Color.Equals(run.Color))
    out += u"color:" + THtmlColors::ColorToHtml(run.Color.ToColorOr(workbook, TUIColor::FromRgb(0, 0, 0))) +
           u";";
  return out;
}

// On entry closing holds the end tags of the preceding piece. They are written first, and closing
// then receives the end tags of this run. Runs therefore never nest in each other, and each is
// described against the base font, not against the run before.
std::u16string THtmlTagCreator::RunTags(const IWorkbookColors* workbook, const TWbFont& base,
                                        const TWbFont& run, THtmlStyle style, std::u16string& closing,
                                        IHtmlFontEvent* callback, bool sizeMode, bool subSupOff,
                                        double baseScale, double runScale) {
  std::u16string out;
  if (style == 0) {
    out = closing;
    closing.clear();
    out += FontTag(workbook, base, run, closing, sizeMode, baseScale, runScale);
    // Opens a tag where the run has a style the base lacks, and stacks its end tag in front, so
    // "<b><i>" closes as "</i></b>".
    auto tag = [&](bool on, const char16_t* open, const char16_t* close) {
      if (!on) return;
      out += open;
      closing = close + closing;
    };
    tag(Bold(run) && !Bold(base), u"<b>", u"</b>");
    tag(Italic(run) && !Italic(base), u"<i>", u"</i>");
    tag(Struck(run) && !Struck(base), u"<strike>", u"</strike>");
    tag(Underlined(run) && !Underlined(base), u"<u>", u"</u>");
  } else {
    std::u16string decl = CssStyle(workbook, base, run, callback, baseScale, runScale);
    out = closing;
    if (decl.empty()) {
      // A run that matches the base still ends the previous span but opens none, so nothing may be
      // left to close.
      closing.clear();
    } else {
      out += u"<span style ='" + decl + u"'>";
      closing = u"</span>";
    }
  }
  if (!subSupOff) out += SubSupTags(run, closing);
  return out;
}

// Returns the opening tag alone; the caller has to close it with the font or span end tag that
// fits the style.
std::u16string THtmlTagCreator::ColorOpenTag(TUIColor color, THtmlStyle style) {
  if (style == 0) return u"<font color = '" + THtmlColors::ColorToHtml(color) + u"'>";
  return u"<span style = 'color:" + THtmlColors::ColorToHtml(color) + u";'>";
}

std::u16string RichStringToHtml(const TRichString& text, const IWorkbookColors* workbook,
                                const TWbFont& baseFont, THtmlVersion version, THtmlStyle style,
                                IHtmlFontEvent* callback, bool sizeMode, TEnterStyle enterStyle, double scale,
                                std::u16string_view closingPrefix) {
  // The prefix holds end tags for what the caller has already opened. It is written before the
  // first run's tags, or at the end if there are no runs, and also when the text is empty.
  std::u16string closing(closingPrefix);
  if (text.IsEmpty()) return closing;
  const std::u16string& s = text.Text();
  if (text.RunCount() == 0) return THtmlEntities::HtmlEncode(s, version, enterStyle) + closing;
  std::u16string out;
  // Characters before the first run are in the base font and get no RunTags call, so the
  // decoration and sub or superscript of the base are opened here. The first run closes them
  // through closing.
  if (text.GetRun(0).FirstChar != 0) {
    if (style == 1 && (Underlined(baseFont) || Struck(baseFont))) {
      out += u"<span style = 'text-decoration: ";
      if (Underlined(baseFont)) out += u"underline";
      if (Struck(baseFont)) out += u" line-through";
      if (DoubleUnderline(baseFont) && !Struck(baseFont))
        out += u";text-decoration-line: underline;text-decoration-style: double";
      out += u";'>";
      closing = u"</span>" + closing;
    }
    if (Sub(baseFont)) {
      out += u"<sub>";
      closing = u"</sub>" + closing;
    }
    if (Sup(baseFont)) {
      out += u"<sup>";
      closing = u"</sup>" + closing;
    }
  }
  const int32_t length = static_cast<int32_t>(s.size());
  int32_t p = 0;
  for (const TRTFRun& run : text.Runs()) {
    // Runs are expected in rising order, and one that starts before the text already written is
    // skipped, which keeps first - p from going negative.
    if (run.FirstChar < p) continue;
    // A run starting beyond the end is drawn back to the length, so the substr calls stay in
    // range.
    const int32_t first = std::min(run.FirstChar, length);
    // Writes the text before the run, still under the earlier tags. With runs at 1 and 3 in "abcd"
    // the pieces are "a", "bc" and, after the loop, "d".
    out += THtmlEntities::HtmlEncode(std::u16string_view(s).substr(p, first - p), version, enterStyle);
    out += THtmlTagCreator::RunTags(workbook, baseFont, run.Font, style, closing, callback, sizeMode, false,
                                    scale, scale);
    p = first;
  }
  out += THtmlEntities::HtmlEncode(std::u16string_view(s).substr(p), version, enterStyle);
  // The end tags of the last run, or the starting ones if no run was used, finish the output.
  return out + closing;
}

std::u16string TRichString::ToHtml(const IWorkbookColors* workbook, const TWbFont& baseFont, int32_t version,
                                   int32_t style, IHtmlFontEvent* callback, bool sizeMode, int32_t enterStyle,
                                   double scale, std::u16string_view closingPrefix) const {
  return RichStringToHtml(*this, workbook, baseFont, version, style, callback, sizeMode, enterStyle, scale,
                          closingPrefix);
}

}  // namespace workbook
