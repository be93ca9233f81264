// Namespace scope of the XML reader and the escaping of attribute values written back as XML.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace workbook {

// The namespace of the "xml" prefix.
inline constexpr char16_t XmlNamespaceUri[] = u"http://www.w3.org/XML/1998/namespace";

inline bool IsXmlWhitespace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

struct TNamespaceAndLevel {
  int32_t Level;
  bool Declared;
  std::u16string Prefix;
  std::u16string Uri;
};

// Declarations in scope. Leaving an element's level is deferred to the next tag, so that the
// declarations of an element stay in force while the reader stands on its end tag.
class TNamespaceStack {
 public:
  TNamespaceStack();
  void AddNamespace(std::u16string_view prefix, std::u16string_view uri, bool declared);
  void EnterElement();
  void EndElement();
  void LeaveLevel();
  bool LookupNamespace(std::u16string_view prefix, std::u16string& uri);
  // The namespace the prefix stands for without a copy (nullptr when the prefix is not declared);
  // valid until the next lookup or declaration.
  const std::u16string* LookupNamespaceUri(std::u16string_view prefix);
  bool FindNamespace(std::u16string_view prefix, std::u16string& uri) const;
  // " xmlns:p = "uri"" for each declaration made at the current level (prefixes recorded in `used`).
  std::u16string GetDeclarationsText(std::set<std::u16string>& used) const;
  int32_t Level() const { return level_; }

 private:
  std::vector<TNamespaceAndLevel> items_;
  // For each prefix, the indexes of its items in items_ (the last one is in force): lookups stay
  // constant-time however many declarations are in scope.
  std::unordered_map<std::u16string, std::vector<size_t>> byPrefix_;
  int32_t level_ = 1;
  bool pendingLeave_ = false;
  std::u16string cachedPrefix_;
  std::u16string cachedUri_;
};

struct TXmlEscapeScan {
  bool PreserveSpace = false;  // starts or ends with white space, or holds two in a row
  bool LastWasSpace = false;
  int32_t FirstIndex = -1;  // first character that needs escaping
};

// Whether the text needs escaping as an attribute value (scanAll: go on after the first hit).
bool XmlEscapeNeeded(std::u16string_view text, TXmlEscapeScan& scan, bool scanAll, bool escapeLineFeed);
// Escapes from `first` on: & < > " as entities, line feed as "&#xA;" (when asked), other control
// characters and U+FFFE/U+FFFF as "_xHHHH_" (dropped without escapeUnderscore), and an "_" that
// starts an escape-like sequence as "_x005F_".
void XmlEscape(std::u16string& text, int32_t first, bool escapeUnderscore, bool escapeLineFeed);

}  // namespace workbook
