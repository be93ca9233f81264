#include "workbook/xlsx/vml_text_boxes.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/convert.h"
#include "platform/rtl/markup.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/html.h"

namespace workbook {

namespace {

// The elements of HTML that have no content and no end tag.
constexpr std::array<std::string_view, 16> kEmptyElements = {
    "br",  "hr",  "img",   "input",  "meta",  "link",  "area",     "base",
    "col", "wbr", "param", "source", "embed", "track", "basefont", "frame"};

// A text box nests no deeper than this; past it the box is left as it stands.
constexpr size_t kMaxOpenElements = 256;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool IsEmptyElement(std::string_view name) {
  return std::any_of(kEmptyElements.begin(), kEmptyElements.end(),
                     [name](std::string_view e) { return SameNameIgnoringCase(name, e); });
}

bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The name that starts at `at` (empty when none does).
std::string_view NameAt(std::string_view text, size_t at) {
  if (at >= text.size() || !IsNameStart(text[at])) return {};
  size_t end = at + 1;
  while (end < text.size() && IsNameChar(text[end])) ++end;
  return text.substr(at, end - at);
}

std::string_view LocalName(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The position after the '>' that ends the tag starting at `at`, quotes honoured; npos when none does.
size_t EndOfTag(std::string_view text, size_t at) {
  char quote = 0;
  for (size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// An '&' at `at` written as XML reads it: a character reference or one of XML's five entities as they
// stand, a named entity of HTML as a character reference, anything else as "&amp;". Answers the bytes
// of the input used.
size_t AppendAmpersand(std::string_view text, size_t at, std::string& out) {
  const size_t semicolon = text.find(';', at + 1);
  if (semicolon != std::string_view::npos && semicolon - at <= 40) {
    const std::string_view body = text.substr(at + 1, semicolon - at - 1);
    bool reference = false;
    if (body.size() >= 2 && body[0] == '#') {
      const bool hex = body[1] == 'x' || body[1] == 'X';
      const std::string_view digits = body.substr(hex ? 2 : 1);
      reference = !digits.empty() && std::all_of(digits.begin(), digits.end(), [hex](char c) {
        return hex ? rtl::HexDigitValue(static_cast<unsigned char>(c)) >= 0 : c >= '0' && c <= '9';
      });
    } else if (body == "amp" || body == "lt" || body == "gt" || body == "quot" || body == "apos") {
      reference = true;
    }
    if (reference) {
      out.append(text.substr(at, semicolon - at + 1));
      return semicolon - at + 1;
    }
    int32_t codePoint = 0;
    if (!body.empty() && std::all_of(body.begin(), body.end(), IsNameChar) &&
        THtmlEntities::TryGetEntity(rtl::Utf8ToUtf16(body), codePoint)) {
      out += "&#" + std::to_string(codePoint) + ";";
      return semicolon - at + 1;
    }
  }
  out += rtl::MarkupEntity(U'&');
  return 1;
}

// An attribute value as XML quotes it: entities mended, '<' and the double quote escaped.
void AppendAttributeValue(std::string_view value, std::string& out) {
  out += '"';
  for (size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (c == '&') {
      i += AppendAmpersand(value, i, out);
      continue;
    }
    if (c == '<' || c == '"')
      out += rtl::MarkupEntity(static_cast<unsigned char>(c));
    else
      out += c;
    ++i;
  }
  out += '"';
}

// The start tag from `at` (on its '<') to `end` (after its '>') with every attribute written as XML
// writes it: a value quoted, an attribute without a value given its name, a name XML does not allow
// or said twice left out. selfClosed tells whether the tag ended with "/>".
std::string MendedStartTag(std::string_view text, size_t at, size_t end, std::string_view name,
                           bool& selfClosed) {
  std::string tag = "<";
  tag.append(name);
  std::vector<std::string_view> seen;
  size_t i = at + 1 + name.size();
  const size_t last = end - 1;  // the '>'
  selfClosed = false;
  while (i < last) {
    const char c = text[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    if (c == '/') {
      // "/>" ends an empty element; a slash elsewhere belongs to no attribute.
      size_t k = i + 1;
      while (k < last && IsBlank(text[k])) ++k;
      if (k == last) selfClosed = true;
      i = k == last ? last : i + 1;
      continue;
    }
    size_t nameEnd = i;
    while (nameEnd < last && !IsBlank(text[nameEnd]) && text[nameEnd] != '=' && text[nameEnd] != '/')
      ++nameEnd;
    if (nameEnd == i) nameEnd = i + 1;  // a stray '='
    const std::string_view attribute = text.substr(i, nameEnd - i);
    i = nameEnd;
    while (i < last && IsBlank(text[i])) ++i;
    std::string_view value = attribute;
    if (i < last && text[i] == '=') {
      ++i;
      while (i < last && IsBlank(text[i])) ++i;
      if (i < last && (text[i] == '"' || text[i] == '\'')) {
        const char quote = text[i];
        const size_t close = std::min(text.find(quote, i + 1), last);
        value = text.substr(i + 1, close - i - 1);
        i = std::min(close + 1, last);
      } else {
        const size_t from = i;
        while (i < last && !IsBlank(text[i])) ++i;
        value = text.substr(from, i - from);
      }
    }
    const bool allowed = !attribute.empty() && NameAt(attribute, 0).size() == attribute.size();
    if (!allowed || std::find(seen.begin(), seen.end(), attribute) != seen.end()) continue;
    seen.push_back(attribute);
    tag += ' ';
    tag.append(attribute);
    tag += '=';
    AppendAttributeValue(value, tag);
  }
  return tag;
}

// A comment, CDATA section or processing instruction at `at`, copied whole: the position after it;
// `at` itself when none starts there, npos when one starts and does not end.
size_t CopyWholeConstruct(std::string_view text, size_t at, std::string& out) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kConstructs = {
      {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}}};
  for (const auto& [opening, closing] : kConstructs) {
    if (!text.substr(at).starts_with(opening)) continue;
    const size_t close = text.find(closing, at + opening.size());
    if (close == std::string_view::npos) return close;
    out.append(text.substr(at, close + closing.size() - at));
    return close + closing.size();
  }
  return at;
}

// The content of a text box from `from` (after its start tag) made well-formed into out, up to the box's
// own end tag, whose position goes to boxEnd. False when the box does not end or nests too deep.
bool MendTextBoxContent(std::string_view text, size_t from, std::string_view boxName, std::string& out,
                        size_t& boxEnd) {
  std::vector<std::string_view> open;
  const auto closeDownTo = [&](size_t count) {
    while (open.size() > count) {
      out += "</";
      out.append(open.back());
      out += '>';
      open.pop_back();
    }
  };
  size_t i = from;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '&') {
      i += AppendAmpersand(text, i, out);
      continue;
    }
    if (c != '<') {
      out += c;
      ++i;
      continue;
    }
    const size_t after = CopyWholeConstruct(text, i, out);
    if (after == std::string_view::npos) return false;
    if (after != i) {
      i = after;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '/') {
      const std::string_view name = NameAt(text, i + 2);
      const size_t end = name.empty() ? std::string_view::npos : EndOfTag(text, i);
      if (end == std::string_view::npos) {
        out += rtl::MarkupEntity(U'<');
        ++i;
        continue;
      }
      if (name == boxName) {
        closeDownTo(0);
        boxEnd = i;
        return true;
      }
      // The end of an element open further out closes those opened inside it; an end tag of nothing
      // open (or of an empty element) is dropped.
      const auto found = std::find_if(open.rbegin(), open.rend(),
                                      [name](std::string_view o) { return SameNameIgnoringCase(o, name); });
      if (found != open.rend()) closeDownTo(open.size() - static_cast<size_t>(found - open.rbegin()) - 1);
      i = end;
      continue;
    }
    const std::string_view name = NameAt(text, i + 1);
    const size_t end = name.empty() ? std::string_view::npos : EndOfTag(text, i);
    if (end == std::string_view::npos) {
      // A '<' that starts no tag is text.
      out += rtl::MarkupEntity(U'<');
      ++i;
      continue;
    }
    bool selfClosed = false;
    std::string tag = MendedStartTag(text, i, end, name, selfClosed);
    if (selfClosed || IsEmptyElement(name)) {
      out += tag + "/>";
    } else {
      if (open.size() >= kMaxOpenElements) return false;
      out += tag + ">";
      open.push_back(name);
    }
    i = end;
  }
  return false;
}

}  // namespace

std::vector<uint8_t> MendVmlTextBoxes(const std::vector<uint8_t>& part) {
  const std::string_view text(reinterpret_cast<const char*>(part.data()), part.size());
  // UTF-16 and other encodings with a byte-order mark are left to the XML reader as they are.
  if (text.starts_with("\xFE\xFF") || text.starts_with("\xFF\xFE")) return part;
  std::string out;
  size_t copied = 0;
  size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const std::string_view name = NameAt(text, at + 1);
    if (LocalName(name) != "textbox") {
      ++at;
      continue;
    }
    const size_t start = EndOfTag(text, at);
    if (start == std::string_view::npos) break;
    if (text[start - 2] == '/') {
      at = start;
      continue;
    }
    std::string content;
    size_t boxEnd = 0;
    if (!MendTextBoxContent(text, start, name, content, boxEnd)) {
      at = start;
      continue;
    }
    out.append(text.substr(copied, start - copied));
    out += content;
    copied = boxEnd;
    at = boxEnd + 2;
  }
  if (copied == 0) return part;
  out.append(text.substr(copied));
  return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace workbook
