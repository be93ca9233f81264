// Cell text and HTML: entity tables and escaping, HTML colour texts, rich text written as HTML, and
// HTML read back into text, tags and font runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/cells/rich_string.h"
#include "workbook/cells/ui_color.h"

namespace workbook {

// A dictionary from text to integer; adding a present key raises EDuplicateKeyException.
class StringIntHashtable {
 public:
  void Add(std::u16string_view key, int32_t value);
  bool TryGetValue(std::u16string_view key, int32_t& value) const;
  bool ContainsKey(std::u16string_view key) const { return map_.count(std::u16string(key)) != 0; }
  size_t Count() const { return map_.size(); }
  template <class F>
  void ForEach(F f) const {
    for (const auto& kv : map_) f(kv.first, kv.second);
  }

 private:
  std::unordered_map<std::u16string, int32_t> map_;
};

// A dictionary from integer to text.
class IntStringHashtable {
 public:
  void Add(int32_t key, std::u16string_view value);
  void AddOrReplace(int32_t key, std::u16string_view value) { map_[key] = std::u16string(value); }
  bool TryGetValue(int32_t key, std::u16string& value) const;
  bool ContainsKey(int32_t key) const { return map_.count(key) != 0; }
  void Remove(int32_t key) { map_.erase(key); }
  size_t Count() const { return map_.size(); }

 private:
  std::unordered_map<int32_t, std::u16string> map_;
};

// 1 writes empty elements the XHTML way (" />"); any other value ">".
using THtmlVersion = int32_t;
// What a line feed becomes: 0 a line-break element, 1 "&#x0A;", 2 a space, 3 an Office-style line
// break (with Office-style runs of spaces and the XML entity table).
using TEnterStyle = int32_t;
// 0 formatting elements, 1 CSS declarations on span elements.
using THtmlStyle = int32_t;

struct THtmlEntities {
  static const StringIntHashtable& EntityNameTable();
  static const IntStringHashtable& EntityCodeTable();
  static const IntStringHashtable& XmlEntityCodeTable();
  // The encoding argument of the original interface has no effect and is left out.
  static std::u16string HtmlEncode(std::u16string_view text, THtmlVersion version, TEnterStyle style);
  static std::u16string EmptyTagEnd(THtmlVersion version) { return version == 1 ? u" />" : u">"; }
  // The text between "&" and ";": a named entity (case-sensitive) or "#" with decimal or "#x" with
  // hexadecimal digits up to U+10FFFF.
  static bool TryGetEntity(std::u16string_view name, int32_t& codePoint);
  // Escapes a text for an attribute value in quotes: & < > " '.
  static std::u16string AttributeEncode(std::u16string_view text);
};

struct THtmlColors {
  // "#rgb", "#rrggbb" (missing digits 0) or one of the sixteen HTML colour names (any case); the
  // empty colour otherwise.
  static TUIColor HtmlToColor(std::u16string_view text);
  // A named colour when the whole value equals one, else "#rrggbb" in lower case.
  static std::u16string ColorToHtml(TUIColor color);
  // "#RRGGBB"; an unresolved colour gives "#FFFFFF".
  static std::u16string ExcelColorToHtml(const IWorkbookColors* workbook, const TExcelColor& color);
  // At the code letter of a header/footer colour code: six characters, a theme colour with tint
  // ("TT+NNN") or RGB hex; fewer than seven characters left give the automatic colour.
  static TExcelColor ReadHeaderFooterColor(std::u16string_view text, int32_t& position);
};

// What the HTML writer tells a caller about each font family it writes.
struct THtmlFontEventArgs {
  const IWorkbookColors* Workbook = nullptr;
  TWbFont Font;
  std::u16string FontFamily;
};
class IHtmlFontEvent {
 public:
  virtual ~IHtmlFontEvent() = default;
  virtual void Invoke(THtmlFontEventArgs& args) = 0;
};

struct THtmlTagCreator {
  // The pending closing text, then the opening elements of the run font's differences from the base;
  // closing becomes their end tags.
  static std::u16string RunTags(const IWorkbookColors* workbook, const TWbFont& base, const TWbFont& run,
                                THtmlStyle style, std::u16string& closing, IHtmlFontEvent* callback,
                                bool sizeMode, bool subSupOff, double baseScale, double runScale);
  static std::u16string FontTag(const IWorkbookColors* workbook, const TWbFont& base, const TWbFont& run,
                                std::u16string& closing, bool sizeMode, double baseScale, double runScale);
  static std::u16string SubSupTags(const TWbFont& run, std::u16string& closing);
  static std::u16string CssStyle(const IWorkbookColors* workbook, const TWbFont& base, const TWbFont& run,
                                 IHtmlFontEvent* callback, double baseScale, double runScale);
  static std::u16string ColorOpenTag(TUIColor color, THtmlStyle style);
  static std::u16string ColorCloseTag(THtmlStyle style) { return style == 0 ? u"</font>" : u"</span>"; }
};

// Writes a rich string as HTML: each run described by its differences from the base font.
std::u16string RichStringToHtml(const TRichString& text, const IWorkbookColors* workbook,
                                const TWbFont& baseFont, THtmlVersion version, THtmlStyle style,
                                IHtmlFontEvent* callback, bool sizeMode, TEnterStyle enterStyle, double scale,
                                std::u16string_view closingPrefix);
// The short form for a cell: version 2, formatting elements, line breaks as elements.
inline std::u16string RichStringToHtml(const TRichString& text, const IWorkbookColors* workbook,
                                       const TWbFont& cellFont) {
  return RichStringToHtml(text, workbook, cellFont, 2, 0, nullptr, false, 0, 1.0, u"");
}

struct THtmlTag {
  std::u16string Text;   // between "<" and ">", as written
  int32_t Position = 0;  // the text length when the tag was met
};

// HTML turned into the text a reader sees and the tags met on the way.
class THtmlParsedString {
 public:
  explicit THtmlParsedString(std::u16string_view html);
  std::u16string Text;
  std::vector<THtmlTag> Tags;
};

bool HtmlIsTag(std::u16string_view html, int32_t index, std::u16string_view name);
std::u16string HtmlTagAttribute(std::u16string_view html, int32_t index, std::u16string_view name);

// The HTML's text with runs from its formatting tags, starting from the format's font. With sizeMode
// font sizes are twentieths of a point (comment HTML of xlsx files), else HTML sizes 1 to 7.
TRichString RichStringFromHtml(std::u16string_view html, const TWbFont& formatFont,
                               const IWorkbookColors* workbook, bool sizeMode = false);

}  // namespace workbook
