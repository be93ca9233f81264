/*
 * Turns cell references in A1 and R1C1 style into addresses and back, and decides when a sheet
 * name must be quoted. Parsing splits off the sheet at the exclamation mark, then hands the rest
 * to the A1 or the R1C1 reader, which move a position through the text. Rows and columns are
 * one-based, while the R1C1 helpers take the current cell zero-based and add or subtract 1.
 * Quoting depends on the parsers too: a sheet name that reads as a reference gets quotes, and the
 * answer is remembered per thread.
 */
#include "workbook/cells/cell_address.h"

#include <array>
#include <functional>

#include "platform/rtl/convert.h"
#include "workbook/cells/core_error_bridge.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {

using cells_detail::CoreError;
using cells_detail::IntText;

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
char16_t UpperAsciiChar(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
// The last character is the no-break space, which trailing text may contain.
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == 0xA0;
}

// Returns a view into the argument, so the original text must outlive it.
std::u16string_view Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// For Sheet1!B2 this gives the sheet Sheet1 and the rest B2. The rest is a view into the text, and
// the sheet is a copy.
bool SplitSheetName(std::u16string_view text, std::u16string& sheet, std::u16string_view& rest) {
  size_t bang = text.find(u'!');
  if (bang == std::u16string_view::npos) {
    sheet.clear();
    rest = text;
    return true;
  }
  std::u16string_view raw = text.substr(0, bang);
  rest = text.substr(bang + 1);
  // Two characters or fewer cannot hold a quoted name, so they are taken as they are.
  sheet = raw.size() > 2 ? UnquoteText(raw, u'\'') : std::u16string(raw);
  return true;
}

// Steps one character and reports FormulaTooLong as soon as the position reaches the limit, so a
// long text is an error and not merely a failed parse.
void AdvanceParsePosition(std::u16string_view text, int32_t& position, int32_t lengthLimit) {
  ++position;
  if (position >= lengthLimit) CoreError(TCoreError::FormulaTooLong, {std::u16string(text)});
}

// At the end of the text the position stays where it is, and the limit is not tested.
void AdvanceParsePositionAtEnd(std::u16string_view text, int32_t& position, int32_t lengthLimit) {
  if (position >= static_cast<int32_t>(text.size())) return;
  AdvanceParsePosition(text, position, lengthLimit);
}

// One "R" or "C" part of an R1C1 reference.
bool ParseR1C1Part(std::u16string_view text, int32_t& position, char16_t letter, int32_t range,
                   int32_t current, int32_t& value, bool& absolute, int32_t lengthLimit) {
  // Put back on failure after the letter has been passed, so that a false result leaves the
  // caller's position where it was.
  const int32_t saved = position;
  const int32_t len = static_cast<int32_t>(text.size());
  if (position < 0 || position >= len || UpperAsciiChar(text[position]) != letter) return false;
  AdvanceParsePosition(text, position, lengthLimit);
  bool isAbsolute = true;
  bool negative = false;
  if (position < len && text[position] == u'[') {
    isAbsolute = false;
    AdvanceParsePosition(text, position, lengthLimit);
    if (position < len && text[position] == u'-') {
      negative = true;
      AdvanceParsePosition(text, position, lengthLimit);
    }
  }
  int64_t number = 0;
  bool hasDigits = false;
  // Stops once the number exceeds the row limit, which keeps it from overflowing on a long run of
  // digits. Digits left unread then make a bracketed part fail at the missing closing bracket.
  while (position < len && IsDigit(text[position]) && number <= WbConsts::MaxRowCount) {
    number = number * 10 + (text[position] - u'0');
    hasDigits = true;
    AdvanceParsePosition(text, position, lengthLimit);
  }
  if (!isAbsolute) {
    if (position >= len || text[position] != u']') {
      position = saved;
      return false;
    }
    AdvanceParsePositionAtEnd(text, position, lengthLimit);
  }
  // A bare R or C means the current row or column, so it is relative despite having no brackets.
  // The current index is zero-based, hence the 1.
  if (!hasDigits) {
    absolute = false;
    value = current + 1;
    return true;
  }
  if (!isAbsolute) {
    // Relative offsets wrap around the sheet. With current 0 and [-1] the sum is 0, which becomes
    // the last row or column; one past the end, range + 1, becomes 1.
    int64_t v = int64_t(current) + 1 + (negative ? -number : number);
    if (v <= 0) {
      v %= range;
      // The remainder of a negative number is zero or negative in C++, so adding the range brings
      // it into 1 to range.
      if (v <= 0) v += range;
    } else if (v > range) {
      v = (v - 1) % range + 1;
    }
    absolute = false;
    value = static_cast<int32_t>(v);
    return true;
  }
  // Absolute coordinates must name a row or column of the sheet.
  if (number < 1 || number > range) {
    position = saved;
    return false;
  }
  absolute = true;
  value = static_cast<int32_t>(number);
  return true;
}

// The inverse of reading a part: value is one-based and current zero-based. With current 2, value
// 5 gives [2], value 2 gives [-1] and value 3 gives nothing.
std::u16string R1C1PartText(int32_t value, int32_t current, bool absolute) {
  if (absolute) return IntText(value);
  int64_t offset = int64_t(value) - current - 1;
  if (offset == 0) return {};
  return u"[" + IntText(offset) + u"]";
}

}  // namespace

TCellAddress TCellAddress::Create(int32_t row, int32_t col) {
  return CreateWithFlags(row, col, false, false);
}

TCellAddress TCellAddress::CreateWithFlags(int32_t row, int32_t col, bool rowAbsolute, bool colAbsolute) {
  return CreateOnSheet(u"", row, col, rowAbsolute, colAbsolute);
}

// Stores row and column unchecked, unlike SetRow and SetCol, so the caller answers for their
// range.
TCellAddress TCellAddress::CreateOnSheet(std::u16string_view sheet, int32_t row, int32_t col,
                                         bool rowAbsolute, bool colAbsolute) {
  TCellAddress a;
  a.Sheet.assign(sheet);
  a.Row = row;
  a.Col = col;
  a.RowAbsolute = rowAbsolute;
  a.ColAbsolute = colAbsolute;
  a.assigned_ = true;
  return a;
}

// Text that is no A1 reference is reported as InvalidCell by ParseA1.
TCellAddress TCellAddress::CreateFromText(std::u16string_view a1Text) {
  TCellAddress a;
  a.ParseA1(a1Text);
  a.assigned_ = true;
  return a;
}

void TCellAddress::SetRow(int32_t row) {
  // Zero is accepted here, although the text parsers refuse it as a row or column.
  if (row < 0 || row > WbConsts::MaxRowCount) CoreError(TCoreError::InvalidRowIndex, {IntText(row)});
  Row = row;
}

void TCellAddress::SetCol(int32_t col) {
  if (col < 0 || col > WbConsts::MaxColumnCount) CoreError(TCoreError::InvalidColumnIndex, {IntText(col)});
  Col = col;
}

// The dollar flags count, so $A$1 differs from A1, and the sheet name must match exactly,
// including letter case. assigned_ is not compared.
bool TCellAddress::Equals(const TCellAddress& o) const {
  return Row == o.Row && Col == o.Col && RowAbsolute == o.RowAbsolute && ColAbsolute == o.ColAbsolute &&
         Sheet == o.Sheet;
}

// Mixes the same five fields Equals compares; a field in the hash but not in Equals would let
// equal addresses hash differently.
size_t TCellAddress::GetHashCode() const {
  size_t h = std::hash<int32_t>()(Row);
  h = HashMix(h, std::hash<int32_t>()(Col));
  h = HashMix(h, RowAbsolute ? 1 : 0);
  h = HashMix(h, ColAbsolute ? 1 : 0);
  return HashMix(h, std::hash<std::u16string>()(Sheet));
}

// Row 3 and column 2, both absolute, on the sheet My Sheet give 'My Sheet'!$B$3.
std::u16string TCellAddress::ToA1Text() const {
  std::u16string s = SheetPrefix(*this);
  if (ColAbsolute) s += u'$';
  s += ColumnToLetters(Col);
  if (RowAbsolute) s += u'$';
  s += IntText(Row);
  return s;
}

// The current row and column are zero-based here, whereas TryParseFull takes them one-based.
std::u16string TCellAddress::ToR1C1Text(int32_t currentRow, int32_t currentCol) const {
  return SheetPrefix(*this) + R1C1ReferenceText(Row, Col, currentRow, currentCol, RowAbsolute, ColAbsolute);
}

// Reads $B$3 as dollar, letters, dollar, digits, and requires the digits to reach the end. It only
// ever sets the absolute flags to true, so TryParseFull must clear them first. Row and Col are
// written once both parts have been read.
bool TCellAddress::ParseA1Body(std::u16string_view rest) {
  int32_t pos = 0;
  if (!rest.empty() && rest[0] == u'$') {
    ColAbsolute = true;
    pos = 1;
  }
  int32_t col = 0;
  pos = ParseColumnLetters(rest, pos, false, col);
  if (pos < 0) return false;
  if (pos < static_cast<int32_t>(rest.size()) && rest[pos] == u'$') {
    RowAbsolute = true;
    ++pos;
  }
  int32_t row = 0;
  if (ParseRowDigits(rest, pos, row) < 0) return false;
  SetCol(col);
  SetRow(row);
  return true;
}

bool TCellAddress::TryParseFull(std::u16string_view text, TReferenceStyle style, int32_t currentRow,
                                int32_t currentCol, bool allowTrailingText, bool& noColumnPart,
                                bool& noRowPart, bool& trailingTextEmpty) {
  // The fields are reset before parsing, so a failed call does not keep the earlier address, and
  // assigned_ is true even then.
  Row = 1;
  Col = 1;
  Sheet.clear();
  RowAbsolute = false;
  ColAbsolute = false;
  assigned_ = true;
  noColumnPart = false;
  noRowPart = false;
  trailingTextEmpty = false;
  std::u16string_view rest;
  if (!SplitSheetName(text, Sheet, rest)) return false;
  if (style == TReferenceStyle::A1) return ParseA1Body(rest);
  int32_t pos = 0;
  // Subtracts 1 because the part reader expects a zero-based current cell. Row and Col are passed
  // by reference and become -1 for a part that is absent.
  if (!ParseR1C1Reference(rest, pos, false, currentRow - 1, currentCol - 1, RowAbsolute, ColAbsolute, Row,
                          Col, noColumnPart, noRowPart, WbConsts::MaxFormulaLength))
    return false;
  // Blanks after the reference do not count as trailing text.
  trailingTextEmpty = Trim(rest.substr(static_cast<size_t>(pos))).empty();
  return trailingTextEmpty || allowTrailingText;
}

bool TCellAddress::TryParseA1(std::u16string_view text) {
  // The three flags carry nothing in A1 style and are dropped.
  bool a, b, c;
  return TryParseFull(text, TReferenceStyle::A1, 1, 1, false, a, b, c);
}

void TCellAddress::ParseA1(std::u16string_view text) {
  if (!TryParseA1(text)) CoreError(TCoreError::InvalidCell, {std::u16string(text)});
}

namespace {

// IsReferenceText of the names formulas write, remembered: a workbook's formulas name few sheets
// many times over, and the test parses the text in both reference styles.
bool IsReferenceTextRemembered(std::u16string_view text) {
  struct TSlot {
    std::u16string Text;
    // Keeps a fresh slot, whose text is empty, from answering for an empty name.
    bool Known = false;
    bool Reference = false;
  };
  constexpr size_t kSlots = 64;
  // One table per thread needs no lock. It has a fixed size, so a name that falls on a taken slot
  // replaces the older one.
  thread_local std::array<TSlot, kSlots> slots;
  // The hash may wrap around, as it only picks the slot; the text comparison decides whether the
  // slot applies.
  uint32_t hash = 2166136261u;
  for (char16_t c : text) hash = (hash ^ c) * 16777619u;
  TSlot& slot = slots[hash % kSlots];
  if (slot.Known && slot.Text == text) return slot.Reference;
  // Computed before the text is replaced, so an error raised by the test leaves the slot with its
  // earlier name and answer.
  slot.Reference = TCellAddress::IsReferenceText(text);
  slot.Text.assign(text);
  slot.Known = true;
  return slot.Reference;
}

}  // namespace

// A name goes bare when its characters are plain and it does not read as a reference. 2024 needs
// quotes for its leading digit, My Sheet for the space, and R1C1 or TRUE for its meaning; letters
// outside ASCII need them as well.
bool TCellAddress::SheetNameNeedsQuotes(std::u16string_view sheet) {
  if (sheet.empty()) return false;
  bool needsQuotes = false;
  bool opened = false, closed = false;
  for (size_t i = 0; i < sheet.size() && !needsQuotes; ++i) {
    char16_t c = sheet[i];
    if (IsAsciiLetter(c) || c == u'_' || c == u'\\') continue;
    // A bracketed part is allowed only at the very start, as in [1]Data. It must close, and
    // whatever follows the bracket must begin like a name.
    if (i == 0 && c == u'[') {
      opened = true;
      continue;
    }
    if (i > 0 && (IsDigit(c) || c == u'?' || c == u'.')) continue;
    if (i > 0 && c == u']' && opened && !closed) {
      closed = true;
      if (i + 1 < sheet.size()) {
        char16_t n = sheet[i + 1];
        if (!(IsAsciiLetter(n) || n == u'_' || n == u'\\')) needsQuotes = true;
      }
      continue;
    }
    needsQuotes = true;
  }
  if (opened && !closed) needsQuotes = true;
  // The character test comes first, so the parsing is done only for names that passed it.
  return needsQuotes || IsReferenceTextRemembered(sheet);
}

std::u16string TCellAddress::QuoteSheetName(std::u16string_view sheet) {
  std::u16string out;
  AppendQuotedSheetName(sheet, out);
  return out;
}

// Apostrophes inside a quoted name are doubled: it's becomes 'it''s'. The text is added to out,
// and what is already there stays.
void TCellAddress::AppendQuotedSheetName(std::u16string_view sheet, std::u16string& out) {
  if (!SheetNameNeedsQuotes(sheet)) {
    out += sheet;
    return;
  }
  out += u'\'';
  for (char16_t c : sheet) {
    if (c == u'\'') out += u'\'';
    out += c;
  }
  out += u'\'';
}

std::u16string TCellAddress::SheetPrefix(const TCellAddress& address) {
  // Without a sheet there is no exclamation mark either.
  if (address.Sheet.empty()) return {};
  return QuoteSheetName(address.Sheet) + u"!";
}

bool TCellAddress::IsReferenceText(std::u16string_view text) { return IsReferenceTextEx(text, false, false); }

// Without singleStyle both styles are tried and r1c1 has no effect; with it, r1c1 picks the one to
// try.
bool TCellAddress::IsReferenceTextEx(std::u16string_view text, bool singleStyle, bool r1c1) {
  if (!singleStyle || !r1c1) {
    TCellAddress a;
    if (a.TryParseA1(text)) return true;
  }
  if (!(singleStyle && !r1c1)) {
    TCellAddress a;
    bool noCol = false, noRow = false, trailingEmpty = false;
    // With -1 as current cell, a part without a number comes out as -1. So RC is recognised by the
    // two -1 values, while Rate, read as a bare R with trailing text, fails the range tests below.
    if (a.TryParseFull(text, TReferenceStyle::R1C1, -1, -1, true, noCol, noRow, trailingEmpty)) {
      if (trailingEmpty && a.Row == -1 && a.Col == -1) return true;
      if (noRow) {
        if (a.Col >= 1 && a.Col <= WbConsts::MaxRowCount) return true;
      } else if (a.Row >= 1 && a.Row <= WbConsts::MaxRowCount) {
        return true;
      }
    }
    if (text == u"R" || text == u"r" || text == u"C" || text == u"c") return true;
  }
  // The logical constants count as references in any letter case, so that a sheet with such a name
  // is quoted.
  if (text.size() == 4 || text.size() == 5) {
    std::u16string up;
    for (char16_t c : text) up += UpperAsciiChar(c);
    if (up == u"TRUE" || up == u"FALSE") return true;
  }
  return false;
}

// Columns below 1 give an empty text; there is no upper check.
std::u16string ColumnToLetters(int32_t column) {
  if (column < 1) return {};
  if (column <= 26) return std::u16string(1, char16_t(64 + column));
  std::u16string s;
  int64_t c = column;
  while (c > 0) {
    // The letters form a base 26 system without a zero, hence the c - 1. For 28, 27 % 26 is 1 and
    // gives B, then 27 / 26 leaves 1 and gives A, so the result is AB.
    s.insert(s.begin(), char16_t(u'A' + (c - 1) % 26));
    c = (c - 1) / 26;
  }
  return s;
}

// Returns the position after the letters, or -1 with column left untouched. Letters in either case
// count, so ab is 1 * 26 + 2 = 28.
int32_t ParseColumnLetters(std::u16string_view text, int32_t start, bool skipDollar, int32_t& column) {
  const int32_t len = static_cast<int32_t>(text.size());
  if (start < 0) return -1;
  int32_t pos = start;
  if (skipDollar && pos < len && text[pos] == u'$') ++pos;
  int64_t value = 0;
  while (pos < len) {
    char16_t c = UpperAsciiChar(text[pos]);
    if (c < u'A' || c > u'Z') break;
    // Bounds the number of letters before the value grows, so a long word cannot overflow it.
    if (pos - start > WbConsts::MaxColumnLetterIndex) return -1;
    value = value * 26 + (c - u'A' + 1);
    ++pos;
  }
  // Zero means that no letter was found.
  if (value == 0 || value > WbConsts::MaxColumnCount) return -1;
  column = static_cast<int32_t>(value);
  return pos;
}

// The digits must run to the end of the text, so B2x fails. Row 0 and rows above the limit give -1
// and leave row untouched.
int32_t ParseRowDigits(std::u16string_view text, int32_t start, int32_t& row) {
  const int32_t len = static_cast<int32_t>(text.size());
  if (start < 0) return -1;
  const rtl::TDigitRun digits = rtl::ReadDigits(text, static_cast<size_t>(start));
  if (start + static_cast<int64_t>(digits.Count) < len || digits.Value > WbConsts::MaxRowCount) return -1;
  const int64_t value = digits.Value;
  if (value == 0) return -1;
  row = static_cast<int32_t>(value);
  return len;
}

// Reads the R part and then the C part from where the first one stopped; either may be absent, but
// not both. Text after them is left for the caller to judge, with position pointing at it.
bool ParseR1C1Reference(std::u16string_view text, int32_t& position, bool keepFlags, int32_t currentRow,
                        int32_t currentCol, bool& rowAbsolute, bool& colAbsolute, int32_t& row, int32_t& col,
                        bool& noColumnPart, bool& noRowPart, int32_t lengthLimit) {
  row = -1;
  col = -1;
  bool rAbs = false, cAbs = false;
  int32_t r = -1, c = -1;
  // A part that fails leaves the position on its letter. In R0C1 the column reader therefore finds
  // R again, and the whole reference is refused.
  bool rowRead = ParseR1C1Part(text, position, u'R', WbConsts::MaxRowCount, currentRow, r, rAbs, lengthLimit);
  bool colRead =
      ParseR1C1Part(text, position, u'C', WbConsts::MaxColumnCount, currentCol, c, cAbs, lengthLimit);
  if (!rowRead && !colRead) return false;
  if (rowRead) row = r;
  if (colRead) col = c;
  // keepFlags leaves the caller's absolute flags as they were.
  if (!keepFlags) {
    rowAbsolute = rAbs;
    colAbsolute = cAbs;
  }
  noColumnPart = !colRead;
  noRowPart = !rowRead;
  return true;
}

// Row 3 and column 5, both relative to current row 2 and column 2, give RC[2]: the row offset is 3
// - 2 - 1 = 0 and is left out, the column offset is 2.
std::u16string R1C1ReferenceText(int32_t row, int32_t col, int32_t currentRow, int32_t currentCol,
                                 bool rowAbsolute, bool colAbsolute) {
  return u"R" + R1C1PartText(row, currentRow, rowAbsolute) + u"C" +
         R1C1PartText(col, currentCol, colAbsolute);
}

}  // namespace workbook
