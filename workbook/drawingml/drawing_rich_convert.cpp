/*
 * Converts text both ways between DrawingML paragraphs and the cell model of one plain string with
 * format runs. Towards cells, ToRichString joins paragraphs with line feeds and lets RunFont layer
 * the defaults, the shape's font reference, the paragraph and the run into one font. Towards
 * DrawingML, FromRichStringImpl splits the string at line feeds, cuts the format runs at the line
 * borders and turns each font into text properties over those of a template. Workbook, theme and
 * colours may be missing throughout, and the null pointer is then passed on to the lookups.
 */
#include "workbook/drawingml/drawing_rich_convert.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "workbook/cells/excel_color.h"
#include "workbook/drawingml/theme.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {

const IWorkbookColors* ColorsOf(const IDrawingTextWorkbook* workbook) {
  return workbook ? workbook->GetColors() : nullptr;
}

const ITheme* ThemeOf(const IDrawingTextWorkbook* workbook) {
  return workbook ? workbook->GetTheme() : nullptr;
}

// Touches only the given bit, so a property that is absent in a later layer leaves the style of an
// earlier one alone.
void SetStyle(TWbFont& font, TWbFontStyles bit, bool on) {
  font.Style =
      on ? static_cast<TWbFontStyles>(font.Style | bit) : static_cast<TWbFontStyles>(font.Style & ~bit);
}

void ApplyTextFont(TWbFont& font, const NullableTThemeTextFont& textFont, const ITheme* theme) {
  // An absent typeface keeps the name, scheme, family and charset of the layer below; a present
  // one replaces all four together.
  if (!textFont.HasValue()) return;
  const TThemeTextFont& f = textFont.Value();
  font.Name = ResolveThemeFontName(f.Typeface, theme);
  font.Scheme = ThemeFontSchemeOfName(f.Typeface);
  font.Family = static_cast<uint8_t>(FamilyOfPitchFamily(f.PitchFamily));
  // The cast wraps a signed charset into a byte: -128 becomes 128.
  font.CharSet = static_cast<uint8_t>(f.CharSet);
}

// Lays one set of properties over the font. Only attributes that are present change anything,
// which is what lets RunFont call it for the paragraph and then for the run.
void ApplyProperties(TWbFont& font, const TDrawingTextProperties& p, const IDrawingTextWorkbook* workbook) {
  const TDrawingTextAttributes& a = p.Attributes;
  // Hundredths of a point become twentieths: 1200 (12 points) times 0.2 gives 240. Zero and
  // negative sizes are ignored.
  if (a.Size && *a.Size > 0) font.Size20 = RoundToInt32(*a.Size * 0.2);
  if (a.Bold) SetStyle(font, TWbFontStyle::Bold, *a.Bold);
  if (a.Italic) SetStyle(font, TWbFontStyle::Italic, *a.Italic);
  if (a.Strike.HasValue()) {
    const TDrawingTextStrike s = a.Strike.Value();
    if (s == TDrawingTextStrike::NoStrike) SetStyle(font, TWbFontStyle::StrikeOut, false);
    if (s == TDrawingTextStrike::Single || s == TDrawingTextStrike::Double)
      SetStyle(font, TWbFontStyle::StrikeOut, true);
  }
  if (a.Underline.HasValue()) {
    const TDrawingUnderlineStyle u = a.Underline.Value();
    // The cell font gets only none, single or double here, so every other DrawingML underline,
    // wavy or dotted for instance, turns into a single one.
    font.Underline = u == TDrawingUnderlineStyle::None     ? TWbUnderline::None
                     : u == TDrawingUnderlineStyle::Double ? TWbUnderline::Double
                                                           : TWbUnderline::Single;
  }
  if (a.Baseline) {
    // Offsets within 0.05 of the base line count as normal text and clear both bits; -0.25 gives
    // subscript and 0.3 superscript.
    if (*a.Baseline < -0.05) {
      SetStyle(font, TWbFontStyle::Subscript, true);
    } else if (*a.Baseline > 0.05) {
      SetStyle(font, TWbFontStyle::Superscript, true);
    } else {
      SetStyle(font, TWbFontStyle::Subscript, false);
      SetStyle(font, TWbFontStyle::Superscript, false);
    }
  }
  const ITheme* theme = ThemeOf(workbook);
  // The last typeface present wins, so Latin comes last and the others only show through when it
  // is absent.
  for (const NullableTThemeTextFont* f : {&p.Symbol, &p.ComplexScript, &p.EastAsian, &p.Latin})
    ApplyTextFont(font, *f, theme);
  // Only a solid fill can become a font colour; with another fill, or none, the colour of the
  // layer below stays.
  if (auto* solid = dynamic_cast<const TSolidFill*>(p.Fill.get()))
    font.Color = TExcelColor::FromDrawingColor(solid->GetColor(), ColorsOf(workbook));
}

// The run decides if it says all, none or small. Otherwise the paragraph default counts, and small
// capitals are never turned into upper case.
bool AllCaps(const TDrawingTextProperties& paragraphDefaults, const TDrawingTextProperties& run) {
  const auto& own = run.Attributes.Capitalization;
  if (own.HasValue()) {
    const TDrawingTextCapitalization c = own.Value();
    if (c == TDrawingTextCapitalization::All) return true;
    if (c == TDrawingTextCapitalization::None || c == TDrawingTextCapitalization::Small) return false;
  }
  const auto& inherited = paragraphDefaults.Attributes.Capitalization;
  return inherited.HasValue() && inherited.Value() == TDrawingTextCapitalization::All;
}

void AddRun(std::vector<TRTFRun>& runs, int32_t position, const TWbFont& font) {
  // A run lasts until the next one starts, so repeating the same font would add nothing.
  if (!runs.empty() && runs.back().Font.Equals(font)) return;
  runs.push_back(TRTFRun::Create(position, font));
}

// The rich string's runs with a run at 0 in front and a closing run at the end where missing.
std::vector<TRTFRun> RunsOfRichString(const TRichString& rich) {
  std::vector<TRTFRun> runs = rich.Runs();
  // The result is never empty, and every stretch of text has a run before it and one after it. For
  // a text of length 5 with one run at 2, the runs start at 0, 2 and 5.
  if (runs.empty() || runs.front().FirstChar != 0)
    runs.insert(runs.begin(), TRTFRun::Create(0, TWbFont::CreateEmpty()));
  if (runs.back().FirstChar < rich.Length())
    runs.push_back(TRTFRun::Create(rich.Length(), TWbFont::CreateEmpty()));
  return runs;
}

// n line feeds make n + 1 lines.
std::vector<std::u16string> SplitLines(const std::u16string& text) { return StrSplit(text, u"\n"); }

// Walks the lines and the format runs together, making one paragraph per line. The first paragraph
// of the template supplies the paragraph properties, the end properties and the base for run
// properties, and these are used for every paragraph made.
TDrawingRichString FromRichStringImpl(const TDrawingRichString& templateText, const TRichString& rich,
                                      const IDrawingTextWorkbook* workbook, TDrawingAlignment alignment) {
  TDrawingParagraphProperties paragraphProperties =
      TDrawingParagraphProperties::CreateWithAlignment(alignment);
  TDrawingTextProperties templateEnd, firstRun;
  TDrawingTextRun templateRun;
  if (templateText.ParagraphCount() > 0) {
    const TDrawingTextParagraph& first = templateText.GetParagraph(0);
    paragraphProperties = first.GetProperties();
    templateEnd = first.GetEndParagraphProperties();
    if (first.GetRunCount() > 0) {
      templateRun = first.GetRun(0);
      firstRun = templateRun.Properties;
    } else if (!templateEnd.IsEmpty()) {
      // A template paragraph without runs still describes its text through its end properties, so
      // they serve as the base.
      firstRun = templateEnd;
    }
  }
  // Both the type and the id are needed before the new text is marked as a field.
  const bool fieldTemplate = !templateRun.FieldType.empty() && !templateRun.FieldId.empty();
  const std::vector<TRTFRun> runs = RunsOfRichString(rich);
  // RunsOfRichString returns at least one run, so this cannot wrap below zero. The last entry only
  // marks an end and is never cut into text.
  const size_t lastRun = runs.size() - 1;
  const auto propertiesOf = [&](const TRTFRun& r) {
    // A run without a font, such as the ones added at the front and the end, takes the template's
    // properties unchanged.
    return r.Font.HasValue() ? FontToTextProperties(r.Font, firstRun, workbook) : firstRun;
  };

  std::vector<TDrawingTextParagraph> paragraphs;
  size_t cursor = 0;
  int64_t position = 0;
  for (const std::u16string& line : SplitLines(rich.Text())) {
    const int64_t length = static_cast<int64_t>(line.size());
    const int64_t lineStart = position, lineEnd = position + length;
    // A run may span a line feed, so the run before the cursor is looked at again. With "ab\ncd"
    // and runs at 0, 4 and 5, the second line steps back to the run at 0 to get "c", then takes
    // "d" from the run at 4.
    if (cursor > 0) --cursor;
    TDrawingTextProperties endProperties = templateEnd;
    std::vector<TDrawingTextRun> made;
    while (cursor < lastRun && runs[cursor].FirstChar < lineEnd) {
      const TRTFRun& run = runs[cursor];
      const int64_t next = runs[cursor + 1].FirstChar;
      ++cursor;
      // The run ended before this line began, so it has no text here.
      if (next < lineStart) continue;
      const int64_t from = std::max<int64_t>(run.FirstChar - lineStart, 0);
      // Both ends are inclusive and relative to the line. For the line starting at 3 with the next
      // run at 4, the end is 4 - 3 - 1 = 0, which is one character.
      const int64_t to = std::min<int64_t>(next - lineStart - 1, length - 1);
      // Without text the piece is dropped, except on an empty line, where an empty piece is kept
      // to carry the font.
      if (to < from && length > 0) continue;
      std::u16string part = to >= from
                                ? line.substr(static_cast<size_t>(from), static_cast<size_t>(to - from + 1))
                                : std::u16string();
      TDrawingTextRun piece = TDrawingTextRun::Create(std::move(part), propertiesOf(run));
      // An empty piece only holds a font, so a later piece takes its place rather than following
      // it.
      if (!made.empty() && made.back().Text.empty()) {
        made.back() = piece;
      } else {
        // Only a piece that is pushed first in its paragraph takes the field marks; the pieces
        // after it are plain text.
        if (made.empty() && fieldTemplate) {
          piece.FieldType = templateRun.FieldType;
          piece.FieldId = templateRun.FieldId;
        }
        made.push_back(std::move(piece));
      }
    }
    if (cursor <= lastRun && runs[cursor].FirstChar == lineEnd) {
      // At the closing run an empty line gets an empty run with that font, so an empty string
      // still gives one paragraph with one formatted run.
      if (cursor == lastRun) {
        if (length == 0) {
          endProperties = propertiesOf(runs[cursor]);
          TDrawingTextRun empty = TDrawingTextRun::Create(u"", endProperties);
          if (!made.empty() && made.back().Text.empty()) {
            made.back() = std::move(empty);
          } else {
            made.push_back(std::move(empty));
          }
        }
      } else {
        // A run that starts exactly on the line feed formats the paragraph mark, so it becomes the
        // end properties of this paragraph.
        endProperties = propertiesOf(runs[cursor]);
        ++cursor;
      }
    }
    paragraphs.push_back(TDrawingTextParagraph::Create(std::move(made), paragraphProperties, endProperties));
    // The extra 1 is the line feed, which StrSplit removed but the run positions still count.
    position += length + 1;
  }
  return TDrawingRichString::Create(std::move(paragraphs));
}

}  // namespace

// Takes the family from the upper four bits and accepts only a pitch of 0 to 2 below them: 34 is 2
// * 16 + 2 and gives 2, while 35 has pitch 3 and gives 0.
int32_t FamilyOfPitchFamily(int32_t pitchFamily) {
  const int32_t tens = pitchFamily / 16;
  return pitchFamily >= 16 && pitchFamily <= 82 && pitchFamily % 16 <= 2 ? tens : 0;
}

// The pitch bits are left at 0, so a round trip keeps the family but not the pitch: 34 gives
// family 2, which gives 32.
int32_t PitchFamilyOfFamily(int32_t family) { return family >= 1 && family <= 5 ? family * 16 : 0; }

// Builds the font in layers, each overriding the one before: default font, font reference,
// paragraph defaults, run. The order of the steps is the precedence, so they must not be swapped.
TWbFont RunFont(const TDrawingTextProperties& paragraphDefaults, const TDrawingTextProperties& runProperties,
                const IDrawingTextWorkbook* workbook, const TShapeFont* fontReference,
                const TWbFont& defaultFont) {
  // The given default comes first, then the workbook's; without either it is black Tahoma at 160
  // twentieths, that is 8 points.
  TWbFont font = defaultFont.HasValue() ? defaultFont
                 : workbook             ? workbook->GetDefaultFont()
                            : TWbFont::Create(u"Tahoma", 160, TExcelColor::FromArgb(0xFF000000), 0,
                                              TWbUnderline::None, 0, 0, TFontScheme::None);
  const ITheme* theme = ThemeOf(workbook);
  if (fontReference && theme && fontReference->GetFontIndex() != TFontScheme::None && theme->GetElements() &&
      theme->GetElements()->GetFontScheme()) {
    const IThemeFontScheme& scheme = *theme->GetElements()->GetFontScheme();
    const TThemeFont* themeFont =
        fontReference->GetFontIndex() == TFontScheme::Minor ? scheme.GetMinorFont() : scheme.GetMajorFont();
    // The colour of the reference is applied only together with its theme font; if the scheme
    // lacks that font, the default's name and colour both stay.
    if (themeFont) {
      font.Name = ResolveThemeFontName(themeFont->Latin.Typeface, theme);
      font.Color = TExcelColor::FromUIColor(fontReference->GetColor().ToUIColor(ColorsOf(workbook)));
    }
  }
  if (!paragraphDefaults.IsEmpty()) ApplyProperties(font, paragraphDefaults, workbook);
  if (!runProperties.IsEmpty()) ApplyProperties(font, runProperties, workbook);
  return font;
}

// Appends the text piece by piece and records each font at the length reached so far. Positions
// therefore refer to the final text, even where a field result or upper-casing has changed the
// length of a piece.
TRichString ToRichString(const TDrawingRichString& text, const IDrawingTextWorkbook* workbook,
                         const TShapeFont* fontReference, const TWbFont& defaultFont,
                         IDrawingFieldEvaluator* fieldEvaluator) {
  std::u16string plain;
  std::vector<TRTFRun> runs;
  for (int32_t i = 0; i < text.ParagraphCount(); ++i) {
    const TDrawingTextParagraph& p = text.GetParagraph(i);
    const TDrawingTextProperties& defaults = p.GetProperties().DefaultRunProperties;
    // The line feed goes between paragraphs, not after the last, so three paragraphs give two line
    // feeds and FromRichString splits them into three again.
    if (i > 0) plain += u'\n';
    for (const TDrawingTextRun& run : p.GetRuns()) {
      // The format run must be added before the text is appended, since the current length is its
      // start. Without a font reference, a run that has no properties of its own adds no entry.
      if (fontReference || !run.Properties.IsEmpty())
        AddRun(runs, static_cast<int32_t>(plain.size()),
               RunFont(defaults, run.Properties, workbook, fontReference, defaultFont));
      const bool caps = AllCaps(defaults, run.Properties);
      // Only the plain text of an evaluated field is used; its formatting comes from the run.
      // Without an evaluator the text stored in the run is kept.
      std::u16string piece =
          fieldEvaluator && run.IsField() ? fieldEvaluator->Evaluate(run.FieldType).Text() : run.Text;
      plain += caps ? StrToUpperCulture(piece, 1) : piece;
    }
    // End properties matter only for a paragraph without text, where they are the formatting to
    // keep for the empty line.
    if (!p.GetEndParagraphProperties().IsEmpty() && p.GetText().empty())
      AddRun(runs, static_cast<int32_t>(plain.size()),
             RunFont(defaults, p.GetEndParagraphProperties(), workbook, fontReference, defaultFont));
  }
  return TRichString::CreateFromRunList(plain, &runs);
}

TRTFRun FirstRunFont(const TDrawingRichString& text, const IDrawingTextWorkbook* workbook,
                     const TShapeFont* fontReference, const TWbChartFont& chartFont) {
  // Position -1 with an empty font tells the caller that the text brings no formatting; a real
  // result has position 0.
  if (text.ParagraphCount() == 0) return TRTFRun::Create(-1, TWbFont::CreateEmpty());
  const TDrawingTextParagraph& p = text.GetParagraph(0);
  const TDrawingTextProperties& defaults = p.GetProperties().DefaultRunProperties;
  const TDrawingTextProperties run =
      p.GetRunCount() > 0 ? p.GetRun(0).Properties : TDrawingTextProperties::Empty();
  if (defaults.IsEmpty() && run.IsEmpty()) return TRTFRun::Create(-1, TWbFont::CreateEmpty());
  // If the chart font has no value, RunFont falls back to its own default.
  const TWbFont base = chartFont.Font.HasValue() ? chartFont.Font : TWbFont::CreateEmpty();
  return TRTFRun::Create(0, RunFont(defaults, run, workbook, fontReference, base));
}

// The reverse of ApplyProperties. Fill, attributes and Latin typeface come from the font; the
// other members, such as the East Asian typeface, stay as in the base.
TDrawingTextProperties FontToTextProperties(const TWbFont& font, const TDrawingTextProperties& baseProperties,
                                            const IDrawingTextWorkbook* workbook) {
  TDrawingTextProperties p = baseProperties;
  p.Fill = TSolidFill::CreateFillStyle(font.Color.ToDrawingColor(ColorsOf(workbook)));
  // Starts from fresh attributes that replace the base's as a whole, so the base's capitalization,
  // for example, is not carried over.
  TDrawingTextAttributes a;
  // Twentieths become hundredths of a point: 240 * 5 = 1200. The product is formed in 64 bits so
  // that it can be clamped rather than overflow.
  a.Size = static_cast<int32_t>(std::clamp<int64_t>(int64_t{font.Size20} * 5, INT32_MIN, INT32_MAX));
  a.Bold = (font.Style & TWbFontStyle::Bold) != 0;
  a.Italic = (font.Style & TWbFontStyle::Italic) != 0;
  // DrawingML has no accounting underlines, so they are written as their ordinary forms.
  const bool single =
      font.Underline == TWbUnderline::Single || font.Underline == TWbUnderline::SingleAccounting;
  const bool dbl = font.Underline == TWbUnderline::Double || font.Underline == TWbUnderline::DoubleAccounting;
  a.Underline = NullableTDrawingUnderlineStyle::Create(single ? TDrawingUnderlineStyle::Single
                                                       : dbl  ? TDrawingUnderlineStyle::Double
                                                              : TDrawingUnderlineStyle::None);
  a.Strike = NullableTDrawingTextStrike::Create(
      (font.Style & TWbFontStyle::StrikeOut) ? TDrawingTextStrike::Single : TDrawingTextStrike::NoStrike);
  // Both offsets lie beyond the 0.05 limit in ApplyProperties, so they read back as the same
  // style. Superscript wins if both bits are set.
  a.Baseline = (font.Style & TWbFontStyle::Superscript) ? 0.3
               : (font.Style & TWbFontStyle::Subscript) ? -0.25
                                                        : 0.0;
  p.Attributes = a;
  // A font tied to the theme is written as a theme reference instead of its name, so the text
  // keeps following the theme.
  const std::u16string typeface = font.Scheme == TFontScheme::Minor   ? u"+mn-lt"
                                  : font.Scheme == TFontScheme::Major ? u"+mj-lt"
                                                                      : font.Name;
  p.Latin.Data = TThemeTextFont::Create(typeface, u"", PitchFamilyOfFamily(font.Family), font.CharSet);
  return p;
}

TDrawingRichString FromRichString(const TRichString& rich, const IDrawingTextWorkbook* workbook,
                                  TDrawingAlignment alignment) {
  return FromRichStringImpl(TDrawingRichString(), rich, workbook, alignment);
}

TDrawingRichString FromRichStringWithTemplate(const TDrawingRichString& templateText, const TRichString& rich,
                                              const IDrawingTextWorkbook* workbook) {
  // The alignment passed here only counts if the template has no paragraph; otherwise the
  // template's paragraph properties replace it.
  return FromRichStringImpl(templateText, rich, workbook, TDrawingAlignment::Left);
}

}  // namespace workbook
