/*
 * Copies a formula text from left to right into a new string and puts the new sheet name where a
 * prefix names the old one. The character at each position picks the case: a text constant, a
 * quoted run, a single ending character or an unquoted name. Both name cases split the prefix at
 * its colon and leave the match and the quoting to RenameParts. After a rename the scan resumes on
 * the "!", which is then copied as an ordinary character.
 */
#include "workbook/formulas/sheet_name_text.h"

#include <string_view>
#include <vector>

#include "workbook/cells/cell_address.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {

// Characters that end an unquoted name in a formula text.
bool EndsName(char16_t c) {
  // ":" and "!" stop a name where the prefix tests look for them. A character not listed, such as
  // "." or "_", belongs to the name, so "Old.2!A1" does not match Old.
  switch (c) {
    case u' ':
    case u'"':
    case u'\'':
    case u'!':
    case u':':
    case u',':
    case u';':
    case u'(':
    case u')':
    case u'+':
    case u'-':
    case u'*':
    case u'/':
    case u'^':
    case u'&':
    case u'=':
    case u'<':
    case u'>':
    case u'%':
    case u'{':
    case u'}':
    case u'[':
    case u']':
    case u'@':
    case u'#':
    case u'\t':
    case u'\r':
    case u'\n':
      return true;
    default:
      return false;
  }
}

// Doubles apostrophes for a name written between single quotes: It's becomes It''s.
std::u16string Escape(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'\'') out += u'\'';
    out += c;
  }
  return out;
}

// The sheet names of a prefix ("Old" or "Old:Other"), renamed; the prefix text to write, quoted when
// one of its names must be. False when no name was oldName.
bool RenameParts(std::vector<std::u16string>& parts, const std::u16string& oldName,
                 const std::u16string& newName, std::u16string& written) {
  bool renamed = false;
  for (std::u16string& part : parts) {
    if (!StrEqualsMode(part, oldName, 1)) continue;
    part = newName;
    renamed = true;
  }
  if (!renamed) return false;
  bool quote = false;
  // QuoteSheetName changes a name that needs quotes. One such name quotes the whole prefix:
  // Old:Other with Old renamed to New name gives 'New name:Other'.
  for (const std::u16string& part : parts) quote = quote || TCellAddress::QuoteSheetName(part) != part;
  written.clear();
  if (quote) written += u'\'';
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) written += u':';
    written += quote ? Escape(parts[i]) : parts[i];
  }
  if (quote) written += u'\'';
  return true;
}

}  // namespace

std::u16string RenameSheetInFormulaText(const std::u16string& text, const std::u16string& oldName,
                                        const std::u16string& newName) {
  if (oldName.empty() || StrIndexOf(text, u"!") < 0) return text;
  std::u16string out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char16_t c = text[i];
    if (c == u'"') {
      // A text constant, its doubled quotes included.
      size_t j = i + 1;
      while (j < n) {
        if (text[j] == u'"') {
          if (j + 1 < n && text[j + 1] == u'"') {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      out.append(text, i, j - i);
      i = j;
      continue;
    }
    if (c == u'\'') {
      std::u16string inner;
      size_t j = i + 1;
      bool closed = false;
      while (j < n) {
        if (text[j] == u'\'') {
          if (j + 1 < n && text[j + 1] == u'\'') {
            inner += u'\'';
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        inner += text[j++];
      }
      std::u16string written;
      if (closed && j < n && text[j] == u'!' && inner.find_first_of(u"[]") == std::u16string::npos) {
        std::vector<std::u16string> parts;
        const size_t colon = inner.find(u':');
        if (colon == std::u16string::npos) {
          parts.push_back(inner);
        } else {
          parts.push_back(inner.substr(0, colon));
          parts.push_back(inner.substr(colon + 1));
        }
        if (RenameParts(parts, oldName, newName, written)) {
          // The old quotes are not carried over: 'Old name'!A1 renamed to New gives New!A1.
          out += written;
          i = j;
          continue;
        }
      }
      out.append(text, i, j - i);
      i = j;
      continue;
    }
    if (EndsName(c)) {
      out += c;
      ++i;
      continue;
    }
    // An unquoted name: a prefix when "!" follows it (or a second name after ":" and then "!"), and
    // neither "#" (an error value) nor "]" (a book) stands before it.
    const bool ownPrefix = i == 0 || (text[i - 1] != u'#' && text[i - 1] != u']');
    size_t j = i;
    while (j < n && !EndsName(text[j])) ++j;
    // end moves past the colon only when a non-empty second name and "!" follow. In A1:B2 it stays
    // on the colon, the test below fails and A1 is copied alone.
    size_t end = j;
    std::vector<std::u16string> parts{text.substr(i, j - i)};
    if (end < n && text[end] == u':') {
      size_t k = end + 1;
      while (k < n && !EndsName(text[k])) ++k;
      if (k > end + 1 && k < n && text[k] == u'!') {
        parts.push_back(text.substr(end + 1, k - end - 1));
        end = k;
      }
    }
    std::u16string written;
    if (ownPrefix && end < n && text[end] == u'!' && RenameParts(parts, oldName, newName, written)) {
      out += written;
      i = end;
      continue;
    }
    // A second name that was looked at is not copied here; the colon and that name get their own
    // turns.
    out.append(text, i, j - i);
    i = j;
  }
  return out;
}

}  // namespace workbook
