// Fill and gap bookkeeping of formatted text, and the split of a format string into sections.
#include <algorithm>

#include "workbook/cells/date_serial.h"
#include "workbook/cells/number_format.h"

namespace workbook {

namespace {
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// TAdaptativeFormats

void TAdaptativeFormats::AddSpacing(std::u16string_view chars, int32_t position) {
  // The search keeps Spacings ordered by Position, which the early exits in the shift and extract
  // loops rely on. A second entry for the same position replaces the characters of the first.
  auto it = std::lower_bound(Spacings.begin(), Spacings.end(), position,
                             [](const TCharAndPos& a, int32_t p) { return a.Position < p; });
  if (it != Spacings.end() && it->Position == position) {
    it->Chars = std::u16string(chars);
    return;
  }
  Spacings.insert(it, TCharAndPos{position, std::u16string(chars)});
}

void TAdaptativeFormats::AddSpacingFromFormat(std::u16string_view format, int32_t index, int32_t position) {
  if (format.empty() || index < 0 || index >= static_cast<int32_t>(format.size())) return;
  size_t n = 1;
  // A character outside the basic plane takes two UTF-16 units, so both halves are stored
  // together. A high surrogate that ends the format is stored alone.
  if (IsHighSurrogate(format[index]) && index + 1 < static_cast<int32_t>(format.size())) n = 2;
  AddSpacing(format.substr(index, n), position);
}

void TAdaptativeFormats::ShiftForInsert(int32_t position, int32_t count) {
  // A FillPosition of -1 stands for no fill, and stays so for any position from 0 up.
  if (FillPosition >= position) FillPosition += count;
  for (auto i = static_cast<int32_t>(Spacings.size()) - 1; i >= 0; --i) {
    if (Spacings[i].Position < position) break;
    Spacings[i].Position += count;
  }
}

void TAdaptativeFormats::ShiftForDelete(int32_t position, int32_t count) {
  // A fill inside the deleted run is dropped, one behind it moves back. Deleting 2 characters at 3
  // clears a fill at 4 and moves a fill at 6 to 4.
  if (FillPosition >= position) {
    if (FillPosition < position + count)
      FillPosition = -1;
    else
      FillPosition -= count;
  }
  for (auto i = static_cast<int32_t>(Spacings.size()) - 1; i >= 0; --i) {
    if (Spacings[i].Position < position) break;
    if (Spacings[i].Position == position) {
      Spacings.erase(Spacings.begin() + i);
      break;
    }
    Spacings[i].Position -= count;
  }
}

void TAdaptativeFormats::Append(const TAdaptativeFormats& other, int32_t offset) {
  // A fill already held here wins over the one in the appended text.
  if (FillPosition < 0 && other.FillPosition >= 0) FillPosition = other.FillPosition + offset;
  // Entries go to the end without a search, so the order by Position holds only if offset places
  // them behind those already here.
  for (const auto& s : other.Spacings) Spacings.push_back(TCharAndPos{s.Position + offset, s.Chars});
}

TAdaptativeFormats TAdaptativeFormats::Extract(const TAdaptativeFormats& source, int32_t start,
                                               int32_t count) {
  TAdaptativeFormats r;
  if (source.IsEmpty()) return r;
  // The window excludes end, and positions are rebased to its start. With start 5 and count 3, an
  // entry at 6 becomes 1 and an entry at 8 ends the loop.
  const int32_t end = start + count;
  if (source.FillPosition >= start && source.FillPosition < end) r.FillPosition = source.FillPosition - start;
  for (const auto& s : source.Spacings) {
    if (s.Position >= end) break;
    if (s.Position >= start) r.Spacings.push_back(TCharAndPos{s.Position - start, s.Chars});
  }
  return r;
}

// The characters overwrite what stands at their positions, so the result is as long as the text
// passed in.
std::u16string TAdaptativeFormats::ApplySpacingChars(std::u16string_view text) const {
  std::u16string r(text);
  for (const auto& s : Spacings) {
    if (s.Position < 0) continue;
    const size_t pos = static_cast<size_t>(s.Position);
    if (pos + s.Chars.size() > r.size()) continue;  // never write past the text
    for (size_t i = 0; i < s.Chars.size(); ++i) r[pos + i] = s.Chars[i];
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// TFormatSections

TFormatSections::TFormatSections(std::u16string_view format) : Format(format) {
  const auto n = static_cast<int32_t>(Format.size());
  if (n == 0) return;
  bool inQuotes = false;
  int32_t start = 0;
  int32_t i = 0;
  bool stopped = false;
  while (i < n) {
    const char16_t c = Format[i];
    if (c == u'"') {
      inQuotes = !inQuotes;
      ++i;
      continue;
    }
    if (inQuotes) {
      ++i;
      continue;
    }
    // The character after any of these three is a literal, so a separator, quote or bracket there
    // is stepped over. The step may carry i past n, which just ends the loop.
    if (c == u'*' || c == u'_' || c == u'\\') {
      i += 2;
      continue;
    }
    if (c == u'[') {
      bool matches = false;
      TResultCondition rc;
      // The stored start is the index behind the bracket, so it is at least 1 and zero can mean
      // "no condition". The 0.0 is a dummy value: just the return value counts here.
      if (Count < 4 && EvaluateCondition(i + 1, 0.0, matches, rc)) Sections[Count].ConditionStart = i + 1;
      auto close = Format.find(u']', static_cast<size_t>(i));
      if (close == std::u16string::npos) {
        // Without a closing bracket the scan gives up, and everything since the last separator
        // becomes the last section.
        i = n;
        break;
      }
      i = static_cast<int32_t>(close) + 1;
      continue;
    }
    if (c == u';') {
      Sections[Count].Text = Format.substr(start, i - start);
      ++Count;
      start = i + 1;
      ++i;
      // Whatever follows the fourth separator is ignored.
      if (Count == 4) {
        stopped = true;
        break;
      }
      continue;
    }
    ++i;
  }
  if (!stopped && Count < 4) {
    // The rest since the last separator becomes the last section ("0;" has two sections).
    Sections[Count].Text = start < n ? Format.substr(start) : std::u16string();
    ++Count;
  }
  // The text section: the first of the first three sections holding "@" moves to position 3.
  const int32_t limit = std::min<int32_t>(Count, 3);
  // With "0;@", section 0 stays numeric, "@" moves to position 3, and positions 1 and 2 are left
  // blank and not numeric. Count becomes 4 although the format has two sections.
  for (int32_t s = 0; s < limit; ++s) {
    if (Sections[s].Text.find(u'@') != std::u16string::npos) {
      Sections[3] = Sections[s];
      NumericSection[3] = true;
      for (int32_t k = s; k <= 2; ++k) {
        Sections[k] = TFormatSection();
        NumericSection[k] = false;
      }
      Count = 4;
      break;
    }
    NumericSection[s] = true;
  }
}

bool TFormatSections::EvaluateCondition(int32_t p, double x, bool& matches, TResultCondition& result) const {
  // p is the 1-based position of "["; the characters after it start at index p.
  const auto n = static_cast<int32_t>(Format.size());
  // The shortest condition needs three characters after the bracket: an operator, a digit and the
  // closing bracket.
  if (p < 1 || n - p < 3) return false;
  int32_t i = p;
  enum Op { Lt, Le, Ne, Eq, Gt, Ge } op;
  const char16_t c0 = Format[i];
  const char16_t c1 = i + 1 < n ? Format[i + 1] : u'\0';
  if (c0 == u'<') {
    if (c1 == u'=') {
      op = Le;
      i += 2;
    } else if (c1 == u'>') {
      op = Ne;
      i += 2;
    } else {
      op = Lt;
      i += 1;
    }
  } else if (c0 == u'=') {
    op = Eq;
    i += 1;
  } else if (c0 == u'>') {
    if (c1 == u'=') {
      op = Ge;
      i += 2;
    } else {
      op = Gt;
      i += 1;
    }
  } else {
    // Brackets that start with anything else, such as a colour or elapsed hours, are not
    // conditions.
    return false;
  }
  auto close = Format.find(u']', static_cast<size_t>(i));
  if (close == std::u16string::npos) return false;
  double c = 0;
  if (!TryParseNumberText(std::u16string_view(Format).substr(i, close - i), false, c)) return false;
  switch (op) {
    case Lt:
      matches = x < c;
      // With [<-10] every matching number is negative, so c <= 0 holds; [<10] also matches 5, so
      // it does not.
      result = {c <= 0, true, !matches};
      break;
    case Le:
      matches = x <= c;
      result = {c <= 0, true, !matches};
      break;
    case Ne:
      matches = x != c;
      result = {false, true, !matches};
      break;
    case Eq:
      matches = x == c;
      result = {true, false, !matches};
      break;
    case Gt:
      matches = x > c;
      result = {false, c <= 0, !matches};
      break;
    case Ge:
      matches = x >= c;
      result = {false, c <= 0, !matches};
      break;
  }
  return true;
}

int32_t TFormatSections::GetSectionIndex(double x, bool& removeSign) const {
  TResultCondition conds[4];
  bool has[4] = {false, false, false, false};
  int32_t chosen = -1;
  removeSign = false;
  // Conditions are tried from left to right and the first match wins, whatever the sign of x.
  for (int32_t s = 0; s < Count; ++s) {
    if (Sections[s].ConditionStart <= 0) continue;
    bool matches = false;
    if (!EvaluateCondition(Sections[s].ConditionStart, x, matches, conds[s])) continue;
    has[s] = true;
    if (matches) {
      chosen = s;
      removeSign = conds[s].RemoveSign;
      break;
    }
  }
  if (chosen < 0) {
    const bool c0 = Sections[0].ConditionStart > 0;
    const bool c1 = Count > 1 && Sections[1].ConditionStart > 0;
    const bool c2 = Count > 2 && Sections[2].ConditionStart > 0;
    // No condition matched, so the sign decides. Section 0 takes positive numbers, any number if
    // it stands alone, and zero when there are at most two sections.
    if (!c0 && (x > 0 || Count < 2 || (x == 0 && Count <= 2))) {
      chosen = 0;
    } else if (!c1 && (x < 0 || Count <= 2) && NumericSection[1]) {
      chosen = 1;
      // The second section shows a negative number without its minus: -5 under "0;(0)" gives
      // "(5)". When it is merely the alternative to a condition on the first of two sections, that
      // condition decides about the sign.
      if (Count != 2 || !c0)
        removeSign = true;
      else
        removeSign = has[0] && conds[0].ComplementRemovesSign;
    } else {
      chosen = !c2 ? 2 : 3;
      // For "0;@" position 2 is blank, so zero and negative numbers fall back to section 0 and
      // keep their sign.
      if (!NumericSection[chosen]) chosen = 0;
    }
    // A default choice that carries a condition of its own (which failed) leaves no section.
    if (Sections[chosen].ConditionStart > 0) return -1;
  }
  // With no sections at all, the default index 0 is rejected here too.
  if (chosen >= Count) return -1;
  return chosen;
}

TFormatSections::Choice TFormatSections::GetSection(double x) const {
  Choice ch;
  bool removeSign = false;
  const int32_t chosen = GetSectionIndex(x, removeSign);
  if (chosen < 0) return ch;
  // Ok is set once a section is found, so callers can tell an empty section from no section. For
  // "@" alone, a number gets the blank section 0 with NotNumeric set.
  ch.Ok = true;
  ch.Text = Sections[chosen].Text;
  ch.RemoveSign = removeSign;
  ch.NotNumeric = !NumericSection[chosen];
  return ch;
}

// A lone "@" ends up in position 3 and leaves text as it is, so it does not count as reformatting.
bool TFormatSections::ReformatsText() const { return Count == 4 && Sections[3].Text != u"@"; }

}  // namespace workbook
