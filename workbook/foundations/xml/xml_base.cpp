/*
 * Keeps the namespace declarations in scope while a reader walks through nested tags, and escapes
 * text for attribute values. The stack holds the declarations in order of level, with an index by
 * prefix and a cache of the last prefix used. EnterElement must come before the declarations of a
 * tag, and EndElement after them. For escaping, XmlEscapeNeeded finds the first place to change
 * and XmlEscape rewrites the text from there.
 */
#include "workbook/foundations/xml/xml_base.h"

#include <cstdio>

#include "platform/rtl/markup.h"

namespace workbook {

namespace {
// Marks the cache as unset. An empty string would not do, since it is the prefix of the default
// namespace; these control characters cannot occur in a prefix.
const char16_t kNoPrefix[] = {0x0001, 0x0002, 0x0001, 0};

inline bool IsHex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_" followed by "x", four hexadecimal digits and "_".
bool StartsEscape(std::u16string_view t, size_t i) {
  // The form takes seven characters: "_x0041_" at index 0 needs a size of at least 7, so 6 < 7
  // passes.
  return i + 6 < t.size() && t[i] == u'_' && t[i + 1] == u'x' && IsHex(t[i + 2]) && IsHex(t[i + 3]) &&
         IsHex(t[i + 4]) && IsHex(t[i + 5]) && t[i + 6] == u'_';
}

bool NeedsEscape(std::u16string_view t, size_t i, bool escapeLineFeed) {
  char16_t c = t[i];
  switch (c) {
    case u'&':
    case u'<':
    case u'>':
    case u'"':
      return true;
    case u'\n':
      return escapeLineFeed;
    case u'\t':
      return false;
    case u'_':
      return StartsEscape(t, i);
    default:
      return c < 0x20 || c == 0xFFFE || c == 0xFFFF;
  }
}
}  // namespace

// These two items stay for good: LeaveLevel never cuts below two. So an element without a prefix
// resolves to the empty namespace when nothing else is declared.
TNamespaceStack::TNamespaceStack() : cachedPrefix_(kNoPrefix) {
  AddNamespace(u"xml", XmlNamespaceUri, true);
  AddNamespace(u"", u"", true);
  cachedPrefix_ = kNoPrefix;
  cachedUri_.clear();
}

void TNamespaceStack::AddNamespace(std::u16string_view prefix, std::u16string_view uri, bool declared) {
  items_.push_back({level_, declared, std::u16string(prefix), std::u16string(uri)});
  // The newest index goes last, so an inner declaration hides an outer one until it is popped. The
  // cache is set as well, or a redeclared prefix would still give its old namespace.
  byPrefix_[items_.back().Prefix].push_back(items_.size() - 1);
  cachedPrefix_ = prefix;
  cachedUri_ = uri;
}

void TNamespaceStack::EnterElement() {
  // Siblings share a level: after <a/> the level is still 2, drops to 1 here and goes back to 2
  // for the next tag.
  if (pendingLeave_) LeaveLevel();
  ++level_;
}

void TNamespaceStack::EndElement() {
  if (pendingLeave_) LeaveLevel();
  pendingLeave_ = true;
}

void TNamespaceStack::LeaveLevel() {
  --level_;
  pendingLeave_ = false;
  size_t keep = items_.size();
  while (keep > 2 && items_[keep - 1].Level > level_) --keep;
  if (keep < items_.size()) {
    // Going backwards, the item dropped is the last index recorded for its prefix, so pop_back
    // removes the right one.
    for (size_t i = items_.size(); i-- > keep;) {
      auto it = byPrefix_.find(items_[i].Prefix);
      it->second.pop_back();
      if (it->second.empty()) byPrefix_.erase(it);
    }
    items_.resize(keep);
    // The cached prefix may belong to a dropped item.
    cachedPrefix_ = kNoPrefix;
    cachedUri_.clear();
  }
}

bool TNamespaceStack::LookupNamespace(std::u16string_view prefix, std::u16string& uri) {
  if (prefix == cachedPrefix_) {
    uri = cachedUri_;
    return true;
  }
  if (!FindNamespace(prefix, uri)) return false;
  cachedPrefix_ = prefix;
  cachedUri_ = uri;
  return true;
}

const std::u16string* TNamespaceStack::LookupNamespaceUri(std::u16string_view prefix) {
  if (prefix == cachedPrefix_) return &cachedUri_;
  auto it = byPrefix_.find(std::u16string(prefix));
  if (it == byPrefix_.end() || it->second.empty()) return nullptr;
  cachedPrefix_ = prefix;
  cachedUri_ = items_[it->second.back()].Uri;
  return &cachedUri_;
}

bool TNamespaceStack::FindNamespace(std::u16string_view prefix, std::u16string& uri) const {
  auto it = byPrefix_.find(std::u16string(prefix));
  if (it == byPrefix_.end() || it->second.empty()) return false;
  uri = items_[it->second.back()].Uri;
  return true;
}

std::u16string TNamespaceStack::GetDeclarationsText(std::set<std::u16string>& used) const {
  std::u16string out;
  for (size_t i = items_.size(); i-- > 0;) {
    const auto& item = items_[i];
    // Levels never decrease along items_, so the first lower one ends the search. The newest
    // declaration is written first.
    if (item.Level < level_) break;
    used.insert(item.Prefix);
    out += u" xmlns";
    if (!item.Prefix.empty()) {
      out += u':';
      out += item.Prefix;
    }
    out += u" = \"";
    out += item.Uri;
    out += u'"';
  }
  return out;
}

bool XmlEscapeNeeded(std::u16string_view text, TXmlEscapeScan& scan, bool scanAll, bool escapeLineFeed) {
  scan = TXmlEscapeScan();
  bool needed = false;
  bool prevSpace = false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool space = IsXmlWhitespace(text[i]);
    if (space && (i == 0 || i + 1 == text.size() || prevSpace)) scan.PreserveSpace = true;
    prevSpace = space;
    if (!needed && NeedsEscape(text, i, escapeLineFeed)) {
      needed = true;
      scan.FirstIndex = static_cast<int32_t>(i);
      // Stopping here leaves PreserveSpace and LastWasSpace describing only the text up to this
      // character; a caller that needs them for the whole text must pass scanAll.
      if (!scanAll) break;
    }
  }
  scan.LastWasSpace = prevSpace;
  return needed;
}

void XmlEscape(std::u16string& text, int32_t first, bool escapeUnderscore, bool escapeLineFeed) {
  if (first < 0) first = 0;
  // t views text itself, so the result is built apart and moved in only at the end.
  std::u16string_view t(text);
  std::u16string out(t.substr(0, static_cast<size_t>(first)));
  for (size_t i = static_cast<size_t>(first); i < t.size(); ++i) {
    char16_t c = t[i];
    if (const std::string_view entity = rtl::MarkupEntity(c); !entity.empty()) {
      out.append(entity.begin(), entity.end());
      continue;
    }
    switch (c) {
      case u'\t':
        out += c;
        continue;
      case u'\n':
        if (escapeLineFeed) {
          out += u"&#xA;";
          continue;
        }
        out += c;
        continue;
      default:
        break;
    }
    if (c == u'_' && StartsEscape(t, i)) {
      // Only the underscore is replaced: "_x0041_" becomes "_x005F_x0041_", which decodes to the
      // original text and not to "A".
      out += u"_x005F_";
      continue;
    }
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) {
      if (escapeUnderscore) {
        char buf[16];
        // U+0001 becomes "_x0001_".
        std::snprintf(buf, sizeof buf, "_x%04X_", static_cast<unsigned>(c));
        for (const char* p = buf; *p; ++p) out += static_cast<char16_t>(*p);
      }
      continue;
    }
    out += c;
  }
  text = std::move(out);
}

}  // namespace workbook
