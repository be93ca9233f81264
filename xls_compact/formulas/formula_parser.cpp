/*
 * Turns a formula text into the token bytes a BIFF record stores, by recursive descent. Parse
 * checks the leading "=" and enters Expression; each level calls the next tighter one down to
 * Factor, and operands are written to FParsedData before their operator. Three pieces of state tie
 * the methods together: ParsePos, the reading position counted from 1; StackWs, where blanks wait
 * until their token is written; and LastRefOp, the token whose class may still change. CopyToPtr
 * and CopyToPtrNoLen give the result, so they come after Parse.
 */
#include "xls_compact/formulas/formula_parser.h"

#include <unicode/uchar.h>

#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/format_settings.h"
#include "xls_compact/formulas/formula_text.h"
#include "xls_compact/records/cell_store.h"
#include "xls_compact/records/excel_string.h"
#include "xls_compact/vocabulary/biff_buffer.h"
#include "xls_compact/vocabulary/invariants.h"
#include "xls_compact/vocabulary/xls_message.h"
#include "xls_compact/vocabulary/xls_utils.h"

namespace xls_compact {

namespace {

// Underscore and backslash count as letters because names may hold them. Below 256 the Latin-1
// letters are listed by hand, leaving out the multiplication sign 0xD7 and the division sign 0xF7;
// above that ICU decides.
bool IsLetter(char16_t c) {
  if (c == u'_' || c == u'\\') return true;
  if (c < 256) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == 0xAA || c == 0xB5 || c == 0xBA ||
           (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
  }
  return u_isalpha(c);
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Column letters need this narrower test: an accented letter passes IsLetter but has no value in
// the A to Z count of ReadRefParts.
bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Changes a to z alone; an accented letter stays as typed.
std::u16string UpperAscii(std::u16string s) {
  for (char16_t& c : s) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return s;
}

std::u16string Dec(long long v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Lo and Hi split a number into the little-endian byte pair the tokens use: 300 is 0x012C and
// gives 0x2C, then 0x01.
uint8_t Lo(int v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t Hi(int v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }

}  // namespace

TParseString::TParseString(std::u16string_view aw, TCellList* aCellList, TFmReturnType ReturnType)
    : Fw(aw), FCellList(aCellList), InitialRefMode(ReturnType) {
  // The longest error text limits how far ErrorConstant reads before it gives up.
  MaxErrorLen = 0;
  for (auto t : ErrorCodeTexts) MaxErrorLen = std::max(MaxErrorLen, static_cast<int>(t.size()));
}

TParseString TParseString::CreateExt(std::u16string_view aw, TCellList* aCellList, bool aForce3D,
                                     std::u16string_view aDefault3DExternSheet, TFmReturnType ReturnType) {
  TParseString p(aw, aCellList, ReturnType);
  p.Force3d = aForce3D;
  p.Default3DExternSheet = std::u16string(aDefault3DExternSheet);
  return p;
}

// The caller provides TotalSize bytes from aPos on: two for the length word, the rest for the data
// behind it.
void TParseString::CopyToPtr(uint8_t* Ptr, size_t aPos) const {
  BiffSetWord(Ptr, aPos, static_cast<uint32_t>(FParsedData.size() + FParsedArrayData.size()));
  CopyToPtrNoLen(Ptr, aPos + 2);
}

void TParseString::CopyToPtrNoLen(uint8_t* Ptr, size_t destIndex) const {
  if (!FParsedData.empty()) std::memcpy(Ptr + destIndex, FParsedData.data(), FParsedData.size());
  if (!FParsedArrayData.empty()) {
    std::memcpy(Ptr + destIndex + FParsedData.size(), FParsedArrayData.data(), FParsedArrayData.size());
  }
}

// ---------------------------------------------------------------- characters and whitespace

bool TParseString::PeekChar(char16_t& c) const {
  // ParsePos counts from 1, so the end of the text is size + 1. For "=1" positions 1 and 2 can be
  // read and 3 returns false, leaving c as it was.
  if (ParsePos > static_cast<int>(Fw.size())) return false;
  c = Fw[static_cast<size_t>(ParsePos - 1)];
  return true;
}

bool TParseString::PeekSecondChar(char16_t& c) const {
  if (ParsePos + 1 > static_cast<int>(Fw.size())) return false;
  c = Fw[static_cast<size_t>(ParsePos)];
  return true;
}

// Looks past blanks without moving ParsePos, so SkipWhiteSpace can still count them once the
// caller knows which token they belong to.
bool TParseString::PeekCharSkipBlanks(char16_t& c) const {
  for (size_t i = static_cast<size_t>(ParsePos - 1); i < Fw.size(); ++i) {
    if (Fw[i] != u' ') {
      c = Fw[i];
      return true;
    }
  }
  return false;
}

void TParseString::NextChar() {
  if (ParsePos <= static_cast<int>(Fw.size())) {
    ++ParsePos;
    if (ParsePos > kMaxFormulaLen) RaiseMessage(ErrFormulaTooLong, {Fw});
  }
}

// Pushes an entry even when there are no blanks, so that each later pop finds its partner. Code
// that calls this must see to it that AddParsed, AddWhiteSpace, DiscardWhiteSpace or Undo takes
// the entry off again.
void TParseString::SkipWhiteSpace() {
  int count = 0;
  char16_t c;
  while (PeekChar(c) && c == u' ') {
    NextChar();
    // The count is stored in one byte, so longer runs are cut to 255.
    if (count < 255) ++count;
  }
  // At the end of the text no token follows that could take the entry, so none is pushed.
  if (!PeekChar(c)) return;
  TWhiteSpace w;
  w.Count = static_cast<uint8_t>(count);
  // The kind tells where the blanks stood: 2 before an opening bracket, 4 before a closing one, 0
  // before anything else.
  w.Kind = c == u'(' ? 2 : (c == u')' ? 4 : 0);
  StackWs.Push(w);
}

void TParseString::WriteWhiteSpace(const TWhiteSpace& w) {
  FParsedData.insert(FParsedData.end(), {0x19, 0x40, w.Kind, w.Count});
}

void TParseString::AddWhiteSpace() {
  const TWhiteSpace w = StackWs.Pop();
  if (w.Count != 0) WriteWhiteSpace(w);
}

// Blanks before a comma are dropped, but those before a bracket are kept: "=SUM(1 ,2)" loses its
// blank and "=SUM(1 )" keeps it, with kind 4.
void TParseString::DiscardWhiteSpace() {
  const TWhiteSpace w = StackWs.Pop();
  if (w.Count != 0 && w.Kind != 0) WriteWhiteSpace(w);
}

// Valid just after one SkipWhiteSpace whose entry is still on top; it takes back that entry
// together with the position.
void TParseString::Undo(int position) {
  StackWs.Pop();
  ParsePos = position;
}

void TParseString::AddParsed(const std::vector<uint8_t>& bytes, bool flush) {
  if (flush) AddWhiteSpace();
  if (bytes.empty()) return;
  // Brackets (0x15) and blanks (0x19) are passed over, so in "=SUM((A1))" the class can still be
  // set on A1 itself. The position is taken after the blanks are flushed, so it points at the
  // token and not at them.
  if (bytes[0] != 0x15 && bytes[0] != 0x19) LastRefOp = static_cast<int>(FParsedData.size());
  FParsedData.insert(FParsedData.end(), bytes.begin(), bytes.end());
}

void TParseString::AddParsed(std::initializer_list<uint8_t> bytes, bool flush) {
  AddParsed(std::vector<uint8_t>(bytes), flush);
}

void TParseString::SetLastTokenClass(TFmReturnType wanted) {
  if (LastRefOp < 0) RaiseBrokenInvariant();
  uint8_t& t = FParsedData[static_cast<size_t>(LastRefOp)];
  // Bits 0x60 hold the class of a token. Operators and constants have neither bit set, so there is
  // nothing to change.
  if ((t & 0x60) == 0) return;
  const bool isArray = (t & 0x60) == 0x60;
  switch (wanted) {
    case TFmReturnType::fmValue:
      // A reference 0x24 becomes 0x44 as a value and 0x64 as an array. A token that is already an
      // array is not turned back into a value.
      if (!isArray) t = static_cast<uint8_t>((t & 0x9F) | 0x40);
      break;
    case TFmReturnType::fmArray:
      t = static_cast<uint8_t>(t | 0x60);
      break;
    case TFmReturnType::fmRef:
      break;
  }
}

void TParseString::RaiseUnexpectedChar(char16_t c) const {
  RaiseMessage(ErrUnexpectedChar, {std::u16string(1, c), ParsePos, Fw});
}

// ---------------------------------------------------------------- grammar

void TParseString::Expression() {
  // Comparisons bind loosest, so both sides are read as complete ConcatTerm expressions.
  ConcatTerm();
  bool first = true;
  char16_t c;
  while (PeekCharSkipBlanks(c) && (c == u'=' || c == u'<' || c == u'>')) {
    // The left operand is made a value once; from the second round on the last token is the
    // previous operator, which has no class.
    if (first) SetLastTokenClass(TFmReturnType::fmValue);
    first = false;
    SkipWhiteSpace();
    NextChar();
    uint8_t token = c == u'=' ? 0x0B : (c == u'<' ? 0x09 : 0x0D);
    char16_t c2;
    // The second character is taken only when it completes >=, <= or <>; otherwise it is left for
    // the right operand to deal with.
    if (PeekChar(c2) && (c2 == u'=' || c2 == u'>')) {
      if (c == u'>' && c2 == u'=') {
        token = 0x0C;
        NextChar();
      } else if (c == u'<' && c2 == u'=') {
        token = 0x0A;
        NextChar();
      } else if (c == u'<' && c2 == u'>') {
        token = 0x0E;
        NextChar();
      }
    }
    ConcatTerm();
    SetLastTokenClass(TFmReturnType::fmValue);
    // The operator follows both operands. Their blank entries are gone by now, so the one popped
    // here is the entry pushed before the operator.
    AddParsed({token});
  }
}

// One precedence level with operators grouped from the left. "=5-3-1" writes 5, 3, minus, 1,
// minus, which is (5-3)-1. Next must be the tighter level, because whatever it reads is closed
// before this level's operator is written.
#define XLS_INFIX_LEVEL(Name, Next, Test, TokenOf)          \
  void TParseString::Name() {                               \
    Next();                                                 \
    bool first = true;                                      \
    char16_t c;                                             \
    while (PeekCharSkipBlanks(c) && (Test)) {               \
      if (first) SetLastTokenClass(TFmReturnType::fmValue); \
      first = false;                                        \
      SkipWhiteSpace();                                     \
      NextChar();                                           \
      Next();                                               \
      SetLastTokenClass(TFmReturnType::fmValue);            \
      AddParsed({static_cast<uint8_t>(TokenOf)});           \
    }                                                       \
  }

// The order of these lines is the precedence, loosest first. Signs sit below the power level, so
// "=-2^2" is (-2)^2, and "=2^3^2" groups from the left as (2^3)^2.
XLS_INFIX_LEVEL(ConcatTerm, AddTerm, c == u'&', 0x08)
XLS_INFIX_LEVEL(AddTerm, MulTerm, c == u'+' || c == u'-', c == u'+' ? 0x03 : 0x04)
XLS_INFIX_LEVEL(MulTerm, PowerTerm, c == u'*' || c == u'/', c == u'*' ? 0x05 : 0x06)
XLS_INFIX_LEVEL(PowerTerm, PercentTerm, c == u'^', 0x07)
#undef XLS_INFIX_LEVEL

void TParseString::PercentTerm() {
  // The percent sign stands behind its operand, so it is written at once with no right side to
  // read; in "=-5%" the minus is applied before the percent.
  SignTerm();
  bool first = true;
  char16_t c;
  while (PeekCharSkipBlanks(c) && c == u'%') {
    if (first) SetLastTokenClass(TFmReturnType::fmValue);
    first = false;
    SkipWhiteSpace();
    NextChar();
    AddParsed({0x14});
  }
}

void TParseString::SignTerm() {
  // Signs are held back until the operand has been written, since their tokens come after it.
  std::vector<uint8_t> signs;
  char16_t c;
  while (PeekCharSkipBlanks(c) && (c == u'+' || c == u'-')) {
    SkipWhiteSpace();
    NextChar();
    signs.push_back(c == u'-' ? 0x13 : 0x12);
  }
  RefTerm();
  // Without a sign the operand keeps its class, so a plain reference can still serve as a range
  // end or a reference argument.
  if (signs.empty()) return;
  SetLastTokenClass(TFmReturnType::fmValue);
  // The entries of the signs lie on top, the last sign's first; each sign gets its own.
  std::vector<TWhiteSpace> spaces(signs.size());
  for (size_t i = signs.size(); i-- > 0;) spaces[i] = StackWs.Pop();
  for (size_t i = 0; i < signs.size(); ++i) {
    if (spaces[i].Count != 0) WriteWhiteSpace(spaces[i]);
    // No flush here: the sign's blank entry was popped above, and another pop would take one that
    // belongs to an outer token.
    AddParsed({signs[i]}, false);
  }
}

void TParseString::RefTerm() {
  Factor();
  char16_t c;
  // A comma joins references except directly inside a function's brackets, where it separates
  // arguments. In "=SUM((A1,B2),C3)" the first comma is a union, because the inner bracket put a 0
  // on top of the function's 1.
  while (PeekCharSkipBlanks(c) &&
         (c == u':' || (c == u',' && (DirectlyInFormula.empty() || DirectlyInFormula.back() != u'1')))) {
    SkipWhiteSpace();
    NextChar();
    Factor();
    AddParsed({static_cast<uint8_t>(c == u':' ? 0x11 : 0x10)});
  }
}

void TParseString::Factor() {
  char16_t c;
  if (!PeekCharSkipBlanks(c)) RaiseMessage(ErrUnexpectedEof, {Fw});
  // Outside quotes a token cannot begin with a character from 256 on.
  if (c >= 256) RaiseUnexpectedChar(c);
  switch (c) {
    case u'(': {
      SkipWhiteSpace();
      NextChar();
      // The mark has to come off on the error path too, hence the catch that pops it and rethrows.
      DirectlyInFormula += u'0';
      try {
        Expression();
      } catch (...) {
        DirectlyInFormula.pop_back();
        throw;
      }
      DirectlyInFormula.pop_back();
      char16_t d;
      if (!PeekCharSkipBlanks(d) || d != u')') RaiseMessage(ErrMissingParen, {Fw});
      SkipWhiteSpace();
      NextChar();
      // Two entries are waiting, the closing bracket's on top of the opening one's. This pops the
      // first and the flush in AddParsed pops the second, so both runs of blanks precede 0x15.
      AddWhiteSpace();
      AddParsed({0x15});
      return;
    }
    case u'"':
      StringConstant();
      return;
    case u'{':
      RaiseMessage(ErrArrayFormulasNotSupported);
    case u'#':
      ErrorConstant();
      return;
    default:
      break;
  }
  // References are tried first because they can begin like a name or a number: A1 starts with a
  // letter and the rows 1:3 with a digit. A failed try restores the position and the blanks.
  if (TryCellReference()) return;
  // A character that fits no branch, such as a comma or a closing bracket, writes nothing and does
  // not move ParsePos. Arguments relies on this to notice an argument that was left out.
  if (IsDigit(c) || c == u'.')
    NumberConstant();
  else if (IsLetter(c))
    Identifier();
  else if (c == u'\'')
    QuotedSheetName();
}

void TParseString::StringConstant() {
  SkipWhiteSpace();
  NextChar();
  std::u16string text;
  while (true) {
    char16_t c;
    if (!PeekChar(c)) RaiseMessage(ErrUnterminatedString, {Fw});
    NextChar();
    if (c == u'"') {
      char16_t d;
      // A doubled quote stands for one quote inside the text, so "a""b" is read as a"b; a single
      // one ends the constant.
      if (PeekChar(d) && d == u'"') {
        NextChar();
        text += u'"';
        continue;
      }
      break;
    }
    text += c;
  }
  TExcelString s(1, text);
  std::vector<uint8_t> bytes{0x17};
  const std::vector<uint8_t> sb = s.Bytes(true);
  bytes.insert(bytes.end(), sb.begin(), sb.end());
  AddParsed(bytes);
}

void TParseString::ErrorConstant() {
  SkipWhiteSpace();
  std::u16string consumed;
  // Grows the text by one character and compares after each, ignoring case, since no delimiter
  // marks where an error constant ends.
  while (true) {
    char16_t c;
    if (!PeekChar(c) || static_cast<int>(consumed.size()) >= MaxErrorLen) {
      RaiseMessage(ErrUnexpectedId, {consumed, Fw});
    }
    NextChar();
    consumed += c;
    const std::u16string upper = XlsUpperCase(consumed);
    for (int i = 0; i < 7; ++i) {
      if (upper == ErrorCodeTexts[i]) {
        AddParsed({0x1C, ErrorCodeValues[i]});
        if (ErrorCodeValues[i] == 0x17) SkipReferenceAfterRefError();
        return;
      }
    }
  }
}

// "#REF!B2", "#REF!A1:B2": a reference to a sheet that is gone, as formulas show one. The reference goes
// with its sheet; what is left is the reference error.
void TParseString::SkipReferenceAfterRefError() {
  char16_t c;
  if (!PeekChar(c) || !(IsLetter(c) || IsDigit(c) || c == u'$')) return;
  // TryCellReference is used just to move past the reference. The bytes it added are cut off and
  // LastRefOp goes back to the error token; otherwise it would point beyond the end of the data.
  const size_t size = FParsedData.size();
  const int lastRefOp = LastRefOp;
  if (!TryCellReference()) return;
  FParsedData.resize(size);
  LastRefOp = lastRefOp;
}

void TParseString::NumberConstant() {
  SkipWhiteSpace();
  std::u16string text;
  char16_t c;
  while (PeekChar(c) && (IsDigit(c) || c == u'.')) {
    text += c;
    NextChar();
  }
  // The exponent may have its own sign, which is read here because SignTerm handles only signs
  // before an operand.
  if (PeekChar(c) && (c == u'e' || c == u'E')) {
    text += c;
    NextChar();
    if (PeekChar(c) && (c == u'+' || c == u'-')) {
      text += c;
      NextChar();
    }
    while (PeekChar(c) && IsDigit(c)) {
      text += c;
      NextChar();
    }
  }
  // Invariant settings keep the point as decimal separator whatever the user's locale is.
  const double v = rtl::StrToFloat(text, rtl::InvariantFormatSettings());
  // Whole numbers from 0 to 65535 take the short token: 300 gives 0x1E, 0x2C, 0x01. Others, such
  // as 0.5 or 65536, take 0x1F and eight bytes. The range is tested first so that the cast to int
  // cannot overflow.
  if (v >= 0 && v <= 65535 && v == static_cast<double>(static_cast<int>(v))) {
    const int i = static_cast<int>(v);
    AddParsed({0x1E, Lo(i), Hi(i)});
  } else {
    std::vector<uint8_t> bytes(9);
    bytes[0] = 0x1F;
    rtl::StoreLE<double>(bytes.data() + 1, v);
    AddParsed(bytes);
  }
}

void TParseString::Identifier() {
  SkipWhiteSpace();
  std::u16string id;
  char16_t c;
  // The colon is accepted so that a span such as Sheet1:Sheet3 before "!" arrives as one name.
  while (PeekChar(c) && (IsLetter(c) || IsDigit(c) || c == u'.' || c == u':')) {
    id += c;
    NextChar();
  }
  id = UpperAscii(id);
  // What follows the name decides its meaning, and a bracket is tested before the constants: TRUE(
  // is a function call, TRUE alone is the constant.
  if (PeekChar(c) && c == u'(') {
    FunctionCall(id);
    return;
  }
  if (PeekChar(c) && c == u'!') {
    SheetReference(id);
    return;
  }
  if (id == fmTrue) {
    AddParsed({0x1D, 1});
    return;
  }
  if (id == fmFalse) {
    AddParsed({0x1D, 0});
    return;
  }
  RaiseMessage(ErrUnexpectedId, {id, Fw});
}

void TParseString::QuotedSheetName() {
  SkipWhiteSpace();
  NextChar();
  std::u16string name;
  while (true) {
    char16_t c;
    if (!PeekChar(c)) RaiseMessage(ErrUnterminatedString, {Fw});
    NextChar();
    if (c == u'\'') {
      char16_t d;
      // A doubled apostrophe stands for one, so 'It''s'!A1 names the sheet It's.
      if (PeekChar(d) && d == u'\'') {
        NextChar();
        name += u'\'';
        continue;
      }
      break;
    }
    name += c;
  }
  SheetReference(name);
}

int TParseString::ExternSheetOf(const std::u16string& sheetName) {
  // Sheet1:Sheet3 is split into its first and last sheet; a name without a colon serves as both.
  const size_t colon = sheetName.find(u':');
  const std::u16string first = colon == std::u16string::npos ? sheetName : sheetName.substr(0, colon);
  const std::u16string last = colon == std::u16string::npos ? sheetName : sheetName.substr(colon + 1);
  int i1 = -1, i2 = -1;
  // The missing cell store is caught here, which is why the lookup of the last sheet can use it
  // without a test.
  if (!FCellList || !FCellList->FindSheet(first, i1)) RaiseMessage(ErrInvalidSheet, {first});
  if (!FCellList->FindSheet(last, i2)) RaiseMessage(ErrInvalidSheet, {last});
  return FCellList->AddExternSheet(i1, i2);
}

void TParseString::SheetReference(const std::u16string& sheetName) {
  char16_t c;
  if (!PeekChar(c)) RaiseMessage(ErrUnexpectedEof, {Fw});
  if (c != u'!') RaiseUnexpectedChar(c);
  NextChar();
  const int afterBang = ParsePos;
  const RefParts p = ReadRefParts();
  char16_t n;
  const bool letterNext = PeekChar(n) && IsLetter(n);
  // Nothing readable as a reference, a number beyond the sheet, or a letter right behind it means
  // a name: in Sheet1!Rate the letters RA already give column 469. The name is then read again
  // from the "!" for the message.
  if ((p.Row == 0 && p.Col == 0) || p.Row > 65536 || p.Col > 256 || letterNext) {
    ParsePos = afterBang;
    std::u16string id;
    while (PeekChar(n) && (IsLetter(n) || IsDigit(n) || n == u'.' || n == u':')) {
      id += n;
      NextChar();
    }
    RaiseMessage(std::u16string(ErrExternalNamesNotSupported) + UpperAscii(id));
  }
  const std::u16string asRead = Dec(p.Row) + u", " + Dec(p.Col);
  if (!p.NoCol && !p.NoRow && p.Row == 0) RaiseMessage(ErrUnexpectedId, {asRead, Fw});
  const int ext = ExternSheetOf(sheetName);
  // When no area can be made, TryArea puts the position back on the colon, so a complete first
  // cell is written alone and RefTerm meets the colon.
  if (PeekChar(n) && n == u':' && TryArea(p, true, ext)) return;
  if (p.NoCol || p.NoRow) RaiseMessage(ErrUnexpectedId, {asRead, Fw});
  WriteCell(p, true, ext);
}

TParseString::RefParts TParseString::ReadRefParts() {
  RefParts p;
  char16_t c;
  bool dollar = false;
  if (PeekChar(c) && c == u'$') {
    dollar = true;
    NextChar();
  }
  // Letters count in base 26 with A as 1: AB is 1*26+2 = 28, and IV is 256, the last column.
  // Reading stops once the value passes 256, so a long word cannot overflow it.
  while (PeekChar(c) && IsAsciiLetter(c) && p.Col <= 256) {
    NextChar();
    p.Col = p.Col * 26 + (UpperAscii(std::u16string(1, c))[0] - u'A' + 1);
    p.NoCol = false;
  }
  // A dollar sign with no letter behind it belongs to the row, as in $5:$7.
  if (dollar && p.NoCol) {
    p.AbsRow = true;
  } else {
    p.AbsCol = dollar;
    if (PeekChar(c) && c == u'$') {
      p.AbsRow = true;
      NextChar();
    }
  }
  while (PeekChar(c) && IsDigit(c) && p.Row < 65537) {
    NextChar();
    p.Row = p.Row * 10 + (c - u'0');
    p.NoRow = false;
  }
  return p;
}

bool TParseString::TryCellReference() {
  const int save = ParsePos;
  SkipWhiteSpace();
  const RefParts p = ReadRefParts();
  const bool missing = p.NoCol || p.NoRow;
  // A lone column or row passes this test because it may be half of an area such as A:A or 1:3;
  // without a colon it is undone, and 12 is then read as a number.
  if (missing || (p.Row >= 1 && p.Row <= 65536 && p.Col >= 1 && p.Col <= 256)) {
    char16_t c;
    bool made = false;
    if (PeekChar(c) && c == u':') made = TryArea(p, false, 0);
    if (!made) {
      if (missing) {
        Undo(save);
        return false;
      }
      WriteCell(p, false, 0);
    }
    return true;
  }
  Undo(save);
  return false;
}

bool TParseString::TryArea(const RefParts& first, bool hasSheet, int externSheet) {
  const int save = ParsePos;
  NextChar();
  RefParts a = first;
  RefParts b = ReadRefParts();
  // The part a whole row or column leaves out is absolute, as other programs write and read it: =A:A
  // stays the whole column wherever it is copied.
  if (a.NoCol && b.NoCol) {
    a.Col = 1;
    b.Col = 256;
    a.AbsCol = b.AbsCol = true;
  }
  if (a.NoRow && b.NoRow) {
    a.Row = 1;
    b.Row = 65536;
    a.AbsRow = b.AbsRow = true;
  }
  auto inRange = [](const RefParts& r) { return r.Row >= 1 && r.Row <= 65536 && r.Col >= 1 && r.Col <= 256; };
  // Checked after the missing parts are filled in. A1:B fails, because just one side lacks its row
  // and so B keeps row 0.
  if (!inRange(b) || !inRange(a)) {
    ParsePos = save;
    return false;
  }
  WriteArea(a, b, hasSheet, externSheet);
  return true;
}

namespace {
// The column goes from 0 in the low bits; 0x8000 marks a relative row and 0x4000 a relative
// column. $B3 gives 1 | 0x8000 = 0x8001.
int ColWord(int col, bool absRow, bool absCol) {
  return (col - 1) | (absRow ? 0 : 0x8000) | (absCol ? 0 : 0x4000);
}
}  // namespace

void TParseString::WriteCell(const RefParts& p, bool hasSheet, int externSheet) {
  int cw = ColWord(p.Col, p.AbsRow, p.AbsCol);
  const int r = p.Row - 1;
  // With Force3d a reference that names no sheet gets the default one and loses both relative
  // flags, so A1 is stored as $A$1. One written with its sheet keeps its flags.
  if (!hasSheet && Force3d) {
    hasSheet = true;
    externSheet = ExternSheetOf(Default3DExternSheet);
    cw &= 0x3FFF;
  }
  if (hasSheet)
    AddParsed({0x3A, Lo(externSheet), Hi(externSheet), Lo(r), Hi(r), Lo(cw), Hi(cw)});
  else
    AddParsed({0x24, Lo(r), Hi(r), Lo(cw), Hi(cw)});
}

void TParseString::WriteArea(const RefParts& a, const RefParts& b, bool hasSheet, int externSheet) {
  int c1 = ColWord(a.Col, a.AbsRow, a.AbsCol), c2 = ColWord(b.Col, b.AbsRow, b.AbsCol);
  const int r1 = a.Row - 1, r2 = b.Row - 1;
  if (!hasSheet && Force3d) {
    hasSheet = true;
    externSheet = ExternSheetOf(Default3DExternSheet);
    c1 &= 0x3FFF;
    c2 &= 0x3FFF;
  }
  // Both rows come before both columns in the token, unlike the order of the two corners in the
  // text.
  if (hasSheet) {
    AddParsed({0x3B, Lo(externSheet), Hi(externSheet), Lo(r1), Hi(r1), Lo(r2), Hi(r2), Lo(c1), Hi(c1), Lo(c2),
               Hi(c2)});
  } else {
    AddParsed({0x25, Lo(r1), Hi(r1), Lo(r2), Hi(r2), Lo(c1), Hi(c1), Lo(c2), Hi(c2)});
  }
}

void TParseString::FunctionCall(const std::u16string& name) {
  const int index = FindFuncByName(name);
  if (index < 0) RaiseMessage(ErrFunctionNotFound, {name, Fw});
  const TCellFuncData& f = FuncNameArray(index);
  // Marks that commas now separate arguments; a bracket inside an argument puts its own mark on
  // top.
  DirectlyInFormula += u'1';
  int count = 0;
  try {
    Arguments(f);
  } catch (...) {
    DirectlyInFormula.pop_back();
    throw;
  }
  DirectlyInFormula.pop_back();
  (void)count;
}

void TParseString::Arguments(const TCellFuncData& f) {
  NextChar();
  int count = 0;
  while (true) {
    const int save = ParsePos;
    Expression();
    // An unmoved position means the argument is empty. After a comma, or before one, it is written
    // as 0x16; for "()" the count drops to -1 and the increment below brings it back to 0.
    if (ParsePos == save) {
      SkipWhiteSpace();
      char16_t c;
      if (count > 0 || (PeekChar(c) && c == u',')) {
        AddParsed({0x16});
      } else {
        AddWhiteSpace();
        --count;
      }
    } else {
      if (f.ParamType.empty()) RaiseBrokenInvariant();
      // The last letter serves for all further arguments: with "RV" and four arguments the classes
      // are R, V, V, V.
      const char16_t letter = f.ParamType[std::min(static_cast<size_t>(count), f.ParamType.size() - 1)];
      switch (letter) {
        case u'V':
        case u'-':
          SetLastTokenClass(TFmReturnType::fmValue);
          break;
        case u'R':
          SetLastTokenClass(TFmReturnType::fmRef);
          break;
        case u'A':
          SetLastTokenClass(TFmReturnType::fmArray);
          break;
        default:
          RaiseBrokenInvariant();
      }
      SkipWhiteSpace();
      DiscardWhiteSpace();
    }
    char16_t c;
    if (!PeekCharSkipBlanks(c)) RaiseMessage(ErrUnexpectedEof, {Fw});
    if (c != u',' && c != u')') RaiseUnexpectedChar(c);
    ++count;
    if (c == u')') break;
    NextChar();
    char16_t d;
    if (!PeekChar(d)) RaiseMessage(ErrUnexpectedEof, {Fw});
  }
  char16_t c;
  if (!PeekChar(c) || c != u')') RaiseMessage(ErrMissingParen, {Fw});
  NextChar();
  if (count < f.MinArgCount || count > f.MaxArgCount) {
    RaiseMessage(ErrInvalidNumberOfParams, {f.Name, f.MinArgCount, count});
  }
  const uint8_t cls =
      f.ReturnType == TFmReturnType::fmRef ? 0x20 : (f.ReturnType == TFmReturnType::fmValue ? 0x40 : 0x60);
  // A fixed number of arguments needs no count in the token; otherwise a count byte precedes the
  // index. A value function thus starts with 0x41 or 0x42.
  if (f.MinArgCount == f.MaxArgCount) {
    AddParsed({static_cast<uint8_t>(cls | 0x01), Lo(f.Index), Hi(f.Index)});
  } else {
    AddParsed({static_cast<uint8_t>(cls | 0x02), static_cast<uint8_t>(count), Lo(f.Index), Hi(f.Index)});
  }
}

void TParseString::Parse() {
  LastRefOp = -1;
  DirectlyInFormula.clear();
  FParsedData.clear();
  FParsedArrayData.clear();
  char16_t c;
  if (!PeekChar(c) || c != u'=') RaiseMessage(ErrFormulaStart, {Fw});
  NextChar();
  Expression();
  // The class of the whole result is the caller's choice: cells ask for a value, names for a
  // reference.
  SetLastTokenClass(InitialRefMode);
  // Text left over is refused, such as the second closing bracket in "=(1))".
  if (PeekChar(c)) RaiseUnexpectedChar(c);
  // An entry still waiting means a SkipWhiteSpace without its matching pop, an error in this
  // parser and not in the formula.
  if (StackWs.Count() > 0) RaiseBrokenInvariant();
  // The finished tokens are turned back into text as a check, starting at 2 to pass the length
  // word. The text is thrown away; a failure is reported as an invalid formula.
  std::vector<uint8_t> buffer(TotalSize());
  CopyToPtr(buffer.data(), 0);
  try {
    (void)TokensToFormulaText(buffer.data(), buffer.size(), 2, FCellList);
  } catch (...) {
    RaiseMessage(ErrFormulaInvalid, {Fw});
  }
}

}  // namespace xls_compact
