// HTML read back: the text a reader sees with the tags met on the way, and font runs from the tags.
#include <cmath>

#include "platform/rtl/convert.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/date_serial.h"
#include "workbook/cells/html.h"
#include "workbook/cells/keywords.h"

namespace workbook {

namespace {

// Units above 127 all count as letters, so accented text and surrogate halves neither end a tag
// name nor cut short an unquoted attribute value.
bool IsLetterOrDigit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c > 127;
}
// Form feed is a separator here, within tags, while Parser::Run takes it as an ordinary character
// of the text.
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
// Folds A to Z alone, so the length stays the same and the result does not depend on a locale.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }
std::u16string LowerText(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = Lower(c);
  return out;
}
// The result is a view into the caller's buffer and must not outlive it. Input of nothing but
// spaces gives an empty view.
std::u16string_view TrimHtml(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// One open list. Parser keeps these on a stack, innermost last, so a nested list counts by itself
// and the outer one goes on where it stopped.
struct THtmlBulletInfo {
  // The number the next item will get; -1 for a bulleted list, where it is not used.
  int32_t Number = -1;
  // 0 is a bullet, 1 decimal, 2 and 3 upper and lower case letters, 4 and 5 upper and lower case
  // Roman numerals.
  int32_t Kind = 0;
  // Characters taken by the current item's label with its trailing space, so that later lines of
  // the item line up under its text: "1. " gives 3.
  int32_t LabelWidth = 0;
};

// Takes the largest value that still fits, again and again. The table must stay in falling order
// with the subtractive pairs in it: 1994 gives M, CM, XC, IV. Zero or less gives an empty string.
std::u16string Roman(int32_t n) {
  static const struct {
    int value;
    const char16_t* text;
  } table[] = {{1000, u"M"}, {900, u"CM"}, {500, u"D"}, {400, u"CD"}, {100, u"C"}, {90, u"XC"}, {50, u"L"},
               {40, u"XL"},  {10, u"X"},   {9, u"IX"},  {5, u"V"},    {4, u"IV"},  {1, u"I"}};
  std::u16string out;
  for (const auto& t : table)
    while (n >= t.value) {
      out += t.text;
      n -= t.value;
    }
  return out;
}

std::u16string Decimal(int64_t v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Accepts the range -2147483647 to 2147483647. On failure the caller's value is left untouched,
// which lets a default stand.
bool ParseWholeNumber(std::u16string_view s, int32_t& value) {
  int64_t v = 0;
  if (!rtl::TryStrToInt(TrimHtml(s), v) || v < -0x7FFFFFFF || v > 0x7FFFFFFF) return false;
  value = static_cast<int32_t>(v);
  return true;
}

class Parser {
 public:
  explicit Parser(std::u16string_view html) : html_(html) {}

  // Entity and Tag return the index of the last character they used, and the loop's ++i then steps
  // past it. The results are moved out at the end, so a Parser serves for one run.
  void Run(std::u16string& text, std::vector<THtmlTag>& tags) {
    const int32_t n = static_cast<int32_t>(html_.size());
    for (int32_t i = 0; i < n; ++i) {
      const char16_t c = html_[i];
      if (c == u'&') {
        i = Entity(i);
      } else if (c == u'<') {
        i = Tag(i);
      } else if (c == 9 || c == 10 || c == 13 || c == 32 || c == 0x200B) {
        // Inside PRE whitespace is kept, except that a carriage return is dropped, so CR LF gives
        // a single line feed.
        if (preDepth_ > 0) {
          // Outside PRE a stretch of whitespace becomes one pending space, and none at all at the
          // start of the text or after a space or line feed. It is written when something follows,
          // so trailing whitespace disappears.
          if (c != 13) AddChar(c);
        } else if (!text_.empty() && text_.back() != u' ' && text_.back() != u'\n') {
          pendingSpace_ = true;
        }
      } else {
        AddChar(c);
      }
    }
    // No-break spaces are turned into plain ones last, because during the scan they must not count
    // as a space that swallows the next one. The swap is one for one, so the recorded tag
    // positions stay right.
    for (char16_t& ch : text_)
      if (ch == 0x00A0) ch = u' ';
    text = std::move(text_);
    tags = std::move(tags_);
  }

 private:
  // Four columns for each open list plus the label width of the innermost one. A line break in
  // item "1. " of a single list is thus followed by 4 + 3 = 7 spaces.
  int32_t Indent() const {
    if (lists_.empty()) return 0;
    return 4 * static_cast<int32_t>(lists_.size()) + lists_.back().LabelWidth;
  }

  // The adding steps; with a character, the character last.
  void Prepare(bool forceBreak) {
    if (pendingSpace_) {
      text_ += u' ';
      pendingSpace_ = false;
    }
    bool applied = false;
    if (newLinePending_) {
      // Adjacent block tags share one line break, since nothing is added when the text already
      // ends in one.
      if (!text_.empty() && text_.back() != u'\n') text_ += u'\n';
      newLinePending_ = false;
      applied = true;
    }
    if (blankLinePending_) {
      // The pending line break has been handled above, so the last character is normally a line
      // feed and the one before it tells whether a blank line exists. "a" has become "a\n" and now
      // becomes "a\n\n"; a second pass would add nothing.
      if (text_.size() > 1 && text_[text_.size() - 2] != u'\n') text_ += u'\n';
      blankLinePending_ = false;
      applied = true;
    }
    if (forceBreak) {
      text_ += u'\n';
      applied = true;
    }
    if (applied) text_.append(static_cast<size_t>(Indent()), u' ');
  }
  void AddChar(char16_t c) {
    Prepare(false);
    text_ += c;
  }

  // A reference that cannot be resolved is not an error: the ampersand is written as text and the
  // scan goes on with the character after it.
  int32_t Entity(int32_t i) {
    const int32_t n = static_cast<int32_t>(html_.size());
    int32_t semicolon = -1;
    // The semicolon is looked for in the 11 characters after the ampersand, which keeps a stray
    // ampersand from scanning the whole text.
    for (int32_t j = i + 1; j <= i + 11 && j < n; ++j) {
      if (html_[j] == u';') {
        semicolon = j;
        break;
      }
    }
    int32_t code;
    // At least one character must stand between the ampersand and the semicolon, so "&;" stays as
    // text.
    if (semicolon >= i + 2 && THtmlEntities::TryGetEntity(html_.substr(i + 1, semicolon - i - 1), code)) {
      // Code points beyond 16 bits are written as a surrogate pair: 0x1F600 less 0x10000 is
      // 0xF600, which gives 0xD83D and 0xDE00.
      if (code > 0xFFFF) {
        code -= 0x10000;
        AddChar(char16_t(0xD800 + (code >> 10)));
        AddChar(char16_t(0xDC00 + (code & 0x3FF)));
      } else {
        AddChar(char16_t(code));
      }
      return semicolon;
    }
    AddChar(u'&');
    return i;
  }

  bool Is(int32_t i, std::u16string_view name) const { return HtmlIsTag(html_, i, name); }

  // Turns layout tags into pending breaks, list labels and depth changes, then records the tag for
  // the font pass. BR and P return early and are not recorded, as they carry no font change.
  int32_t Tag(int32_t i) {
    size_t close = html_.find(u'>', static_cast<size_t>(i) + 1);
    // With no closing bracket ahead, or with "<>", the bracket is plain text, and the scan goes on
    // right after it.
    if (close == std::u16string_view::npos || static_cast<int32_t>(close) == i + 1) {
      AddChar(u'<');
      return i;
    }
    const int32_t j = static_cast<int32_t>(close);
    if (Is(i, u"BR")) {
      // BR writes its break at once, so several in a row give several lines, unlike the pending
      // flags, which merge.
      Prepare(true);
      return j;
    }
    if (Is(i, u"P") || Is(i, u"/P")) {
      // A paragraph ends the line now and leaves the blank line pending. "a<p>b" gives "a\n" here
      // and "a\n\nb" when b arrives; "a</p><p>b" gives the same.
      newLinePending_ = blankLinePending_ = true;
      if (text_.empty() || text_.back() != u'\n') {
        pendingSpace_ = false;
        text_ += u'\n';
      }
      return j;
    }
    if (Is(i, u"PRE")) ++preDepth_;
    if (Is(i, u"/PRE")) --preDepth_;
    static const char16_t* const blocks[] = {u"DIV",  u"H1",  u"H2",  u"H3",  u"H4",  u"H5",  u"H6",
                                             u"/DIV", u"/H1", u"/H2", u"/H3", u"/H4", u"/H5", u"/H6"};
    // Opening and closing block tags both ask for a break, and the shared flag makes one out of an
    // adjacent pair.
    for (const char16_t* b : blocks)
      if (Is(i, b)) newLinePending_ = true;
    if (Is(i, u"UL")) {
      newLinePending_ = true;
      lists_.push_back({-1, 0, 0});
    }
    if (Is(i, u"OL")) {
      newLinePending_ = true;
      // Decimal counting from 1 is the default; it stands when start is absent or is not a whole
      // number.
      THtmlBulletInfo info{1, 1, 0};
      int32_t start;
      if (ParseWholeNumber(HtmlTagAttribute(html_, i, u"start"), start)) info.Number = start;
      // The type value is compared with its case, since "A" and "a", or "I" and "i", choose
      // different labels.
      std::u16string type = HtmlTagAttribute(html_, i, u"type");
      if (type == u"A")
        info.Kind = 2;
      else if (type == u"a")
        info.Kind = 3;
      else if (type == u"I")
        info.Kind = 4;
      else if (type == u"i")
        info.Kind = 5;
      lists_.push_back(info);
    }
    if (Is(i, u"/UL") || Is(i, u"/OL")) {
      newLinePending_ = blankLinePending_ = true;
      // Either closing tag ends the innermost list, whichever kind it is, and one too many is
      // ignored.
      if (!lists_.empty()) lists_.pop_back();
    }
    // The label is written before the tag is recorded below, so the LI tag's position lies after
    // its label.
    if (Is(i, u"LI")) ListItem();
    if (Is(i, u"/LI")) newLinePending_ = true;
    // The space goes in before the position is taken, so it keeps the font in force before the
    // tag. For "a <b>b" the tag lands at 2; otherwise it would land at 1 and the space would turn
    // bold. Pending line breaks stay pending and fall after the position.
    if (pendingSpace_) {
      text_ += u' ';
      pendingSpace_ = false;
    }
    // Stores what stands between the brackets, and the length of the text so far as its position.
    // The text only grows, so positions never fall from one tag to the next, which
    // RichStringFromHtml relies on.
    tags_.push_back({std::u16string(html_.substr(static_cast<size_t>(i) + 1, static_cast<size_t>(j - i - 1))),
                     static_cast<int32_t>(text_.size())});
    return j;
  }

  void ListItem() {
    newLinePending_ = true;
    if (!lists_.empty() && lists_.back().Kind != 0) {
      THtmlBulletInfo& list = lists_.back();
      const int32_t n = list.Number;
      list.Number = n + 1;
      // The previous item's width is cleared before Prepare, so the label itself is indented by
      // list depth alone.
      list.LabelWidth = 0;
      Prepare(false);
      std::u16string label;
      // Letters start at 1, so a list started at 0 or below shows decimal numbers until it reaches
      // 1.
      if ((list.Kind == 2 || list.Kind == 3) && n >= 1) {
        label = ColumnToLetters(n);
        if (list.Kind == 3) label = LowerText(label);
      } else if ((list.Kind == 4 || list.Kind == 5) && n >= 1 && n <= 3999) {
        label = Roman(n);
        if (list.Kind == 5) label = LowerText(label);
      } else {
        label = Decimal(n);
      }
      text_ += label + u". ";
      lists_.back().LabelWidth = static_cast<int32_t>(label.size()) + 2;
      return;
    }
    if (!lists_.empty()) lists_.back().LabelWidth = 0;
    Prepare(false);
    // The bullet follows the depth of all open lists, numbered ones included: a disc at depth one
    // or outside any list, a circle at two, a small square from three on.
    text_ += lists_.size() <= 1 ? u"\u2022" : (lists_.size() == 2 ? u"\u25E6" : u"\u25AA");
    text_ += u' ';
    if (!lists_.empty()) lists_.back().LabelWidth = 2;
  }

  std::u16string_view html_;
  std::u16string text_;
  std::vector<THtmlTag> tags_;
  std::vector<THtmlBulletInfo> lists_;
  bool pendingSpace_ = false, newLinePending_ = false, blankLinePending_ = false;
  int32_t preDepth_ = 0;
};

// ---- tags to fonts ----

const int32_t kHtmlFontSizes[] = {8, 9, 12, 14, 18, 24, 34};
// Sizes for h1 to h6 in twentieths of a point, the unit of Size20: 480 is 24 points.
const int32_t kHeadingSizes[] = {480, 360, 270, 240, 200, 150};

bool Number(std::u16string_view text, double& value) {
  return TryParseNumberText(std::u16string(TrimHtml(text)), false, value);
}
// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Applies tags in document order to a font the caller owns. The object holds the saved fonts, so
// one instance must see all the tags of a string.
class FontState {
 public:
  FontState(const IWorkbookColors* workbook, bool sizeMode) : workbook_(workbook), sizeMode_(sizeMode) {}

  // Simple style tags switch a flag on or off directly. Font, big, small, tt and heading tags save
  // the whole font first, and their closing tags restore it, which also undoes flags changed in
  // between.
  void ApplyTag(TWbFont& font, const std::u16string& tag) {
    size_t end = 0;
    while (end < tag.size() && !IsSpace(tag[end])) ++end;
    // Only the element name is compared without case; attribute values keep theirs.
    const std::u16string name = LowerText(std::u16string_view(tag).substr(0, end));
    auto setStyle = [&](TWbFontStyles bit, bool on) {
      if (on)
        font.Style |= bit;
      else
        font.Style &= static_cast<TWbFontStyles>(~bit);
    };
    const int32_t element = HtmlElementTag(name);
    switch (element) {
      case 81:   // b
      case 226:  // strong
        setStyle(TWbFontStyle::Bold, true);
        break;
      case 34:  // /b
      case 52:  // /strong
        setStyle(TWbFontStyle::Bold, false);
        break;
      case 139:  // i
      case 112:  // em
        setStyle(TWbFontStyle::Italic, true);
        break;
      case 47:  // /i
      case 38:  // /em
        setStyle(TWbFontStyle::Italic, false);
        break;
      case 208:  // s
      case 225:  // strike
        setStyle(TWbFontStyle::StrikeOut, true);
        break;
      case 49:  // /s
      case 51:  // /strike
        setStyle(TWbFontStyle::StrikeOut, false);
        break;
      case 244:  // u
        font.Underline = TWbUnderline::Single;
        break;
      case 59:  // /u
        font.Underline = TWbUnderline::None;
        break;
      case 229:  // sub
        setStyle(TWbFontStyle::Subscript, true);
        break;
      case 53:  // /sub
        setStyle(TWbFontStyle::Subscript, false);
        break;
      case 231:  // sup
        setStyle(TWbFontStyle::Superscript, true);
        break;
      case 54:  // /sup
        setStyle(TWbFontStyle::Superscript, false);
        break;
      case 123:  // font
        stack_.push_back(font);
        ApplyAttributes(font, tag, end);
        break;
      case 86:   // big
      case 219:  // small
        stack_.push_back(font);
        // The size step is run through the same path as a font tag; 4 is the index just after
        // "font", where the attributes begin.
        ApplyAttributes(font, element == 86 ? u"font size = \"+1\"" : u"font size = \"-1\"", 4);
        break;
      case 241:  // tt
        stack_.push_back(font);
        font.Name = u"Courier New";
        break;
      case 133:  // h1 .. h6
      case 134:
      case 135:
      case 136:
      case 137:
      case 138:
        stack_.push_back(font);
        // The index relies on the tags of h1 to h6 being consecutive: 133 gives entry 0 and 138
        // gives entry 5.
        font.Size20 = kHeadingSizes[element - 133];
        setStyle(TWbFontStyle::Bold, true);
        break;
      case 39:  // /font
      case 35:  // /big
      case 50:  // /small
      case 57:  // /tt
      case 40:  // /h1 .. /h6
      case 41:
      case 42:
      case 43:
      case 44:
      case 45:
        // The closing tag takes the latest saved font without checking which tag saved it. With
        // nothing saved, the font stays as it is.
        if (!stack_.empty()) {
          font = stack_.back();
          stack_.pop_back();
        }
        break;
      default:
        break;
    }
  }

  // Attributes act in the order written, so a later one wins over an earlier one for the same
  // property. The index must lie after the element name.
  void ApplyAttributes(TWbFont& font, std::u16string_view text, size_t index) {
    std::u16string name, value;
    while (NextAttribute(text, index, name, value)) {
      const int32_t attribute = HtmlFontAttributeTag(LowerText(name));
      if (attribute == 99) {  // color
        ApplyColor(font, value);
      } else if (attribute == 116) {  // face
        ApplyFace(font, value);
      } else if (attribute == 185) {  // point-size
        double points;
        if (Number(value, points)) font.Size20 = RoundEven(points * 20);
      } else if (attribute == 216) {  // size
        double v;
        // In this mode the size attribute is already in twentieths of a point, as
        // THtmlTagCreator::FontTag writes it in its own size mode.
        if (sizeMode_) {
          if (!Number(value, v)) return;
          font.Size20 = RoundEven(v);
        } else {
          std::u16string_view t = TrimHtml(value);
          if (t.empty() || !Number(t, v)) return;
          int32_t index6;
          // A sign makes the size relative to the nearest table entry. At 11 points the midpoints
          // 8.5 and 10.5 are too low and 13 is reached, so the entry is 2; "+1" moves it to 3, 14
          // points.
          if (t[0] == u'+' || t[0] == u'-') {
            const double points = font.Size20 / 20.0;
            index6 = 6;
            for (int k = 0; k < 6; ++k) {
              if ((kHtmlFontSizes[k] + kHtmlFontSizes[k + 1]) / 2.0 >= points) {
                index6 = k;
                break;
              }
            }
            index6 += RoundEven(v);
          } else {
            index6 = RoundEven(v) - 1;
          }
          // Keeps the index inside the table, so "9" or a large step ends at 34 points and "0" at
          // 8.
          index6 = std::max(0, std::min(6, index6));
          font.Size20 = kHtmlFontSizes[index6] * 20;
        }
      } else if (attribute == 228) {  // style
        ApplyCss(font, value);
      }
    }
  }

 private:
  // Reads one name and value pair and moves index beyond it, which is how the caller's loop
  // advances. False means there is no further pair to use.
  static bool NextAttribute(std::u16string_view text, size_t& index, std::u16string& name,
                            std::u16string& value) {
    const size_t n = text.size();
    // An unquoted value at the very end leaves index one past the length, so it is pulled back
    // before use.
    if (index > n) index = n;
    while (index < n && IsSpace(text[index])) ++index;
    size_t start = index;
    while (index < n && (IsLetterOrDigit(text[index]) || text[index] == u'-' || text[index] == u'_')) ++index;
    name = std::u16string(text.substr(start, index - start));
    while (index < n && IsSpace(text[index])) ++index;
    if (index >= n || text[index] != u'=' || index == n - 1) return false;
    ++index;
    while (index < n && IsSpace(text[index])) ++index;
    if (index >= n) return false;
    if (text[index] == u'"' || text[index] == u'\'') {
      // The value ends at the same kind of quote that opened it, so the other kind may stand
      // inside.
      size_t close = text.find(text[index], index + 1);
      if (close == std::u16string_view::npos) return false;
      value = std::u16string(text.substr(index + 1, close - index - 1));
      index = close + 1;
      return true;
    }
    start = index;
    while (index < n && (IsLetterOrDigit(text[index]) ||
                         std::u16string_view(u"#+-.:_").find(text[index]) != std::u16string_view::npos))
      ++index;
    value = std::u16string(text.substr(start, index - start));
    ++index;
    return true;
  }

  void ApplyColor(TWbFont& font, std::u16string_view value) {
    TUIColor color = TUIColor::Empty();
    int32_t index;
    if (ParseWholeNumber(value, index) && TrimHtml(value).find_first_of(u"+-") == std::u16string_view::npos) {
      // A palette index (1-based), resolved through the workbook.
      color = TExcelColor::FromIndex(index).ToColor(workbook_);
    } else {
      color = THtmlColors::HtmlToColor(value);
    }
    // An empty color leaves the font as it was. A palette index is stored as the color it resolved
    // to, not as an index.
    if (!color.IsEmpty()) font.Color = TExcelColor::FromUIColor(color);
  }

  // Takes the first family of a comma list. Scheme is reset along with the name, so an explicitly
  // named font no longer claims a scheme.
  static void ApplyFace(TWbFont& font, std::u16string_view value) {
    size_t comma = value.find(u',');
    font.Name = std::u16string(comma == std::u16string_view::npos ? value : value.substr(0, comma));
    font.Scheme = TFontScheme::None;
  }

  void ApplyCss(TWbFont& font, std::u16string_view style) {
    size_t start = 0;
    while (start <= style.size()) {
      size_t semi = style.find(u';', start);
      std::u16string_view part = TrimHtml(
          style.substr(start, semi == std::u16string_view::npos ? std::u16string_view::npos : semi - start));
      // Without a further semicolon, start moves past the end and stops the loop; an empty part,
      // as after a final semicolon, has no colon and is skipped.
      start = semi == std::u16string_view::npos ? style.size() + 1 : semi + 1;
      size_t colon = part.find(u':');
      if (colon == std::u16string_view::npos || colon == 0) continue;
      const int32_t property = CssPropertyTag(LowerText(TrimHtml(part.substr(0, colon))));
      const std::u16string_view value = TrimHtml(part.substr(colon + 1));
      if (property == 99) {  // color
        ApplyColor(font, value);
      } else if (property == 124) {  // font-family
        ApplyFace(font, value);
      } else if (property == 125) {  // font-size
        ApplyFontSize(font, value);
      } else if (property == 126) {  // font-style
        const std::u16string v = LowerText(value);
        const int32_t fontStyle = CssFontStyleTag(v);
        // The prefix test also accepts an oblique with an angle after it, such as "oblique 10deg".
        if (fontStyle == 147 || fontStyle == 177 || v.rfind(u"oblique", 0) == 0)  // italic, oblique
          font.Style |= TWbFontStyle::Italic;
        else if (fontStyle == 176)  // normal
          font.Style &= static_cast<TWbFontStyles>(~TWbFontStyle::Italic);
      } else if (property == 127) {  // font-weight
        const std::u16string v = LowerText(value);
        const int32_t weight = CssFontWeightTag(v);
        double w;
        if (weight == 89 || weight == 90)  // bold, bolder
          font.Style |= TWbFontStyle::Bold;
        else if (weight == 159 || weight == 176)  // lighter, normal
          font.Style &= static_cast<TWbFontStyles>(~TWbFontStyle::Bold);
        else if (Number(v, w)) {
          // Numeric weights are reduced to one flag: 500 clears bold, 600 and 700 set it.
          if (w < 600)
            font.Style &= static_cast<TWbFontStyles>(~TWbFontStyle::Bold);
          else
            font.Style |= TWbFontStyle::Bold;
        }
      }
    }
  }

  // Tries a percentage, then a keyword, then a number with a two-letter unit. Percentages,
  // "larger", "smaller" and em work from the font's present size; a value that fits none leaves it
  // unchanged.
  static void ApplyFontSize(TWbFont& font, std::u16string_view value) {
    double v;
    if (value.size() >= 2 && value.back() == u'%') {
      if (Number(value.substr(0, value.size() - 1), v)) font.Size20 = RoundEven(font.Size20 * v / 100.0);
      return;
    }
    switch (CssFontSizeTag(LowerText(value))) {
      case 258:  // xx-small
        font.Size20 = 135;
        return;
      case 256:  // x-small
        font.Size20 = 150;
        return;
      case 219:  // small
        font.Size20 = 195;
        return;
      case 164:  // medium
        font.Size20 = 240;
        return;
      case 153:  // large
        font.Size20 = 270;
        return;
      case 255:  // x-large
        font.Size20 = 360;
        return;
      case 257:  // xx-large
        font.Size20 = 480;
        return;
      case 259:  // xxx-large
        font.Size20 = 720;
        return;
      case 154:  // larger
        font.Size20 = RoundEven(font.Size20 * 1.2);
        return;
      case 220:  // smaller
        font.Size20 = RoundEven(font.Size20 / 1.2);
        return;
      default:
        break;
    }
    if (value.size() <= 2) return;
    const std::u16string unit = LowerText(value.substr(value.size() - 2));
    if (!Number(value.substr(0, value.size() - 2), v)) return;
    // Factors turn the unit into twentieths of a point, 1440 to the inch. So 16px is 16 * 15 =
    // 240, and 1.5em on a size of 200 is 300.
    double factor;
    if (unit == u"pt")
      factor = 20;
    else if (unit == u"px")
      factor = 1440.0 / 96;
    else if (unit == u"in")
      factor = 1440;
    else if (unit == u"cm")
      factor = 1440 / 2.54;
    else if (unit == u"mm")
      factor = 1440 / 25.4;
    else if (unit == u"pc")
      factor = 240;
    else if (unit == u"em")
      factor = font.Size20;
    else
      return;
    font.Size20 = RoundEven(v * factor);
  }

  const IWorkbookColors* workbook_;
  bool sizeMode_;
  std::vector<TWbFont> stack_;
};

}  // namespace

THtmlParsedString::THtmlParsedString(std::u16string_view html) {
  if (html.empty()) return;
  Parser(html).Run(Text, Tags);
}

// The index is that of the opening bracket. The character after the name must exist and must not
// be a letter or digit, so "<PRE>" does not match P and "<BR/>" matches BR.
bool HtmlIsTag(std::u16string_view html, int32_t index, std::u16string_view name) {
  const size_t start = static_cast<size_t>(index) + 1;
  if (start + name.size() >= html.size()) return false;
  for (size_t k = 0; k < name.size(); ++k)
    if (Lower(html[start + k]) != Lower(name[k])) return false;
  return !IsLetterOrDigit(html[start + name.size()]);
}

// Scans from the bracket at index to the closing one, passing over double-quoted text so that a
// word inside a value is not taken for the name. Values must be quoted; an empty result stands for
// an absent attribute as well as an empty value.
std::u16string HtmlTagAttribute(std::u16string_view html, int32_t index, std::u16string_view name) {
  bool inQuotes = false;
  for (size_t k = static_cast<size_t>(index); k < html.size(); ++k) {
    const char16_t c = html[k];
    if (c == u'"') {
      inQuotes = !inQuotes;
      continue;
    }
    if (inQuotes) continue;
    if (c == u'>') return u"";
    if (html.substr(k, name.size()) != name) continue;
    size_t m = k + name.size();
    while (m < html.size() && IsSpace(html[m])) ++m;
    if (m >= html.size() || html[m] != u'=') continue;
    ++m;
    while (m < html.size() && IsSpace(html[m])) ++m;
    if (m >= html.size() || (html[m] != u'"' && html[m] != u'\'')) continue;
    size_t close = html.find(html[m], m + 1);
    if (close == std::u16string_view::npos) return u"";
    return std::u16string(html.substr(m + 1, close - m - 1));
  }
  return u"";
}

// Parses the text first, then walks the tags and starts a run where the font changes. "a<b>b</b>c"
// gives the text "abc" with a bold run at 1 and one back in formatFont at 2.
TRichString RichStringFromHtml(std::u16string_view html, const TWbFont& formatFont,
                               const IWorkbookColors* workbook, bool sizeMode) {
  THtmlParsedString parsed(html);
  FontState state(workbook, sizeMode);
  TWbFont current = formatFont, lastRun = formatFont;
  std::vector<TRTFRun> runs;
  const int32_t length = static_cast<int32_t>(parsed.Text.size());
  for (size_t i = 0; i < parsed.Tags.size();) {
    const int32_t position = parsed.Tags[i].Position;
    // Tags at one position are applied together before comparing, so "<b><i>" starts a single run
    // and "<b></b>" starts none.
    for (; i < parsed.Tags.size() && parsed.Tags[i].Position == position; ++i)
      state.ApplyTag(current, parsed.Tags[i].Text);
    // Text still in formatFont at the start gets no run, and a change at the very end is dropped,
    // as no character follows it.
    if (length > 0 && !current.Equals(lastRun) && position < length) {
      runs.push_back(TRTFRun::Create(position, current));
      lastRun = current;
    }
  }
  return TRichString::CreateWithRuns(parsed.Text, runs);
}

TRichString TRichString::FromHtml(std::u16string_view html, const TWbFont& formatFont,
                                  const IWorkbookColors* workbook, bool sizeMode) {
  return RichStringFromHtml(html, formatFont, workbook, sizeMode);
}

}  // namespace workbook
