/*
 * Parses formula text by recursive descent and reports what it finds through the Add methods.
 * ParseFormula enters at ParseExpression; each operator level first parses the next tighter level,
 * then handles its own operators, adding each one after its operands, so the output is in postfix
 * order. ParsePrimary picks the operand parser by the first character. The methods share the
 * cursor ParsePos, which a failed attempt puts back, and WhitespaceStack, where each entry pushed
 * must be popped again. LambdaParams holds the parameter names in scope while arguments are
 * parsed.
 */
#include "workbook/formulas/formula_parser.h"

#include <cassert>
#include <cmath>

#include "platform/rtl/scope_exit.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/date_serial.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/function_table.h"
#include "workbook/formulas/named_range.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {

std::u16string Char(char16_t c) { return std::u16string(1, c); }

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Tracks whether the word being read can still be a number.
struct TWordScanState {
  bool InNumber = true;
  // InNumber as it was before the latest character. When the word ends at a delimiter, that
  // character has already cleared InNumber, so ParseWord asks this field whether everything before
  // it could be a number.
  bool WasInNumber = false;
  bool SignAllowed = false;
  bool AtStart = true;
  int32_t ExponentCount = 0;
  int32_t DotCount = 0;

  bool Step(char16_t c) {
    WasInNumber = InNumber;
    if (!InNumber) return CharIsDigit(c);
    if (c == u'.' && AtStart) {
      AtStart = false;
      ++DotCount;
      SignAllowed = false;
      return true;
    }
    if (CharIsDigit(c)) {
      AtStart = false;
      SignAllowed = false;
      return true;
    }
    if (AtStart) return End();
    // An exponent letter lets one sign follow directly. In 1E+5*2 the plus belongs to the word,
    // which ends at the asterisk; in 1E5+2 the digit 5 has withdrawn the permission, so the plus
    // ends the word.
    if (c == u'E' || c == u'e') {
      ++ExponentCount;
      SignAllowed = true;
      return ExponentCount == 1 ? true : End();
    }
    if (c == u'+' || c == u'-') {
      if (!SignAllowed) return End();
      SignAllowed = false;
      return true;
    }
    if (c == u'.') {
      ++DotCount;
      return DotCount == 1 ? true : End();
    }
    return End();
  }
  bool End() {
    InNumber = false;
    return false;
  }
};

constexpr int32_t kErrorCodes[] = {ErrorCode::Null,  ErrorCode::Div0,        ErrorCode::Value,
                                   ErrorCode::Ref,   ErrorCode::Name,        ErrorCode::Num,
                                   ErrorCode::NA,    ErrorCode::GettingData, ErrorCode::Calc,
                                   ErrorCode::Spill, ErrorCode::Field};

}  // namespace

bool IsFormulaNameChar(char16_t c) { return CharIsLetter(c) || c == u'_' || c == u'\\' || c > 127; }

// Whitespace stack

TWhiteSpace TWhiteSpaceStack::Pop() {
  if (entries_.empty()) throw EArgumentOutOfRangeException("Index out of bounds");
  TWhiteSpace top = entries_.back();
  entries_.pop_back();
  return top;
}

// Blanks before a closing parenthesis are collected with the kinds 4 and 5. When they turn out to
// stand for an empty argument, as in IF(A1, ), they get the kinds 0 and 1 of white space before an
// operand instead.
void TWhiteSpaceStack::ResetTopKinds() {
  if (entries_.empty()) return;
  TWhiteSpace& top = entries_.back();
  if (top.BlankCount != 0 || top.LineBreakCount != 0) {
    top.LineBreakKind = 1;
    top.BlankKind = 0;
  }
}

// Parser

TBaseFormulaParser::TBaseFormulaParser(IFormulaWorkbook* workbook, std::u16string formulaText,
                                       int32_t resultClass, bool readingMode, int32_t sheetIndex)
    : TextLength(static_cast<int32_t>(formulaText.size())),
      FormulaLengthLimit(WbConsts::MaxFormulaLength),
      FormulaText(std::move(formulaText)),
      ResultClass(resultClass),
      Workbook(workbook),
      ReadingMode(readingMode),
      SheetIndex(sheetIndex),
      R1C1Mode(workbook != nullptr && workbook->R1C1References()) {}

bool TBaseFormulaParser::PeekChar(char16_t& c) const {
  if (AtEnd()) return false;
  c = Cur();
  return true;
}

// Looks past blanks and line breaks without moving, so that whoever acts on the character can
// still record them with CollectWhitespace. A tab is not skipped.
bool TBaseFormulaParser::PeekNonBlank(char16_t& c) const {
  for (int32_t p = ParsePos; p < TextLength; ++p) {
    const char16_t ch = FormulaText[static_cast<size_t>(p)];
    if (ch != u' ' && ch != u'\r' && ch != u'\n') {
      c = ch;
      return true;
    }
  }
  return false;
}

void TBaseFormulaParser::Advance() {
  ++ParsePos;
  // The limit counts the "=" the reader puts in front: a stored text of the longest length reads.
  if (ParsePos > FormulaLengthLimit) RaiseCoreError(TCoreError::FormulaTooLong, {FormulaText});
}

TBaseFormulaParser::TNestingLevel::TNestingLevel(TBaseFormulaParser& parser) : parser_(parser) {
  // Tested before counting up: a constructor that raises gets no destructor call, so nesting_ must
  // still be unchanged at this point.
  if (parser_.nesting_ >= MaxNestingDepth)
    RaiseCoreError(TCoreError::FormulaNestedTooDeep, {parser_.FormulaText, MaxNestingDepth});
  ++parser_.nesting_;
}

void TBaseFormulaParser::Unexpected(char16_t c, int32_t position) const {
  RaiseCoreError(TCoreError::UnexpectedCharacter, {Char(c), position, FormulaText});
}

// Whitespace

void TBaseFormulaParser::CollectWhitespace() {
  // Pushes one entry, with zero counts when there is no white space, so that callers can pop
  // without asking. Only at the end of the text is nothing pushed. Blanks count from the last line
  // break: two blanks, a line feed and three blanks give one break and three blanks. Both counts
  // stop at 255, the most the entry's bytes hold.
  int32_t lineBreaks = 0, blanks = 0;
  do {
    if (Cur() == u'\r' || Cur() == u'\n') {
      blanks = 0;
      while (!AtEnd() && (Cur() == u'\r' || Cur() == u'\n')) {
        // A line feed directly after a carriage return belongs to the same break, so CR LF counts
        // once, while CR LF CR LF counts twice.
        const bool afterCr = ParsePos > 0 && FormulaText[static_cast<size_t>(ParsePos - 1)] == u'\r';
        if (Cur() == u'\r' || !afterCr) lineBreaks = std::min(lineBreaks + 1, 255);
        Advance();
      }
    }
    while (!AtEnd() && Cur() == u' ') {
      blanks = std::min(blanks + 1, 255);
      Advance();
    }
  } while (!AtEnd() && (Cur() == u'\r' || Cur() == u'\n'));
  if (AtEnd()) return;
  TWhiteSpace entry;
  if (lineBreaks != 0 || blanks != 0) {
    entry.LineBreakCount = static_cast<uint8_t>(lineBreaks);
    entry.BlankCount = static_cast<uint8_t>(blanks);
    const char16_t next = Cur();
    if (next == u'(') {
      entry.BlankKind = 2;
      entry.LineBreakKind = 3;
    } else if (next == u')') {
      entry.BlankKind = 4;
      entry.LineBreakKind = 5;
    } else {
      entry.BlankKind = 0;
      entry.LineBreakKind = 1;
    }
  }
  WhitespaceStack.Push(entry);
}

void TBaseFormulaParser::EmitWhitespace() {
  const TWhiteSpace w = WhitespaceStack.Pop();
  if (w.LineBreakCount != 0) AddWhitespace(w.LineBreakCount, w.LineBreakKind);
  if (w.BlankCount != 0) AddWhitespace(w.BlankCount, w.BlankKind);
}

// Used after an argument. Blanks before a comma have the default kinds 0 and 1 and are dropped;
// those before the closing parenthesis have 4 and 5 and are kept. In SUM(A1 ,B1 ) only the second
// blank is added.
void TBaseFormulaParser::EmitClosingWhitespace() {
  const TWhiteSpace w = WhitespaceStack.Pop();
  if (w.LineBreakCount != 0 && w.LineBreakKind != 1) AddWhitespace(w.LineBreakCount, w.LineBreakKind);
  if (w.BlankCount != 0 && w.BlankKind != 0) AddWhitespace(w.BlankCount, w.BlankKind);
}

void TBaseFormulaParser::RewindDiscardingWhitespace(int32_t position) {
  // The cursor goes back before the blanks, so their entry has to go too; collecting them again
  // would otherwise leave two.
  WhitespaceStack.Pop();
  ParsePos = position;
}

// Formula

void TBaseFormulaParser::ParseFormula() {
  // An array formula is written {=...}. A brace counts as its opening only here, before the equals
  // sign; one met later starts an array constant. Text left over after the expression raises, so
  // =A1) is refused at its last character.
  if (Cur() == u'{') {
    IsArrayFormula = true;
    Advance();
  }
  if (AtEnd() || Cur() != u'=') RaiseCoreError(TCoreError::FormulaMustStartWithEquals, {FormulaText});
  Advance();
  const TParseState top{IsArrayFormula, 0, false};
  ParseExpression(top);
  SetArgumentClass(ResultClass, TParseState{false, 0, false}, false);
  if (IsArrayFormula) {
    if (AtEnd() || Cur() != u'}') RaiseCoreError(TCoreError::UnexpectedEndOfFormula, {FormulaText});
    Advance();
  }
  if (!AtEnd()) Unexpected(Cur(), ParsePos);
  assert(WhitespaceStack.Count() == 0);  // every parse level pops the white space it pushed
}

// Operator levels

void TBaseFormulaParser::ParseExpression(const TParseState& state) {
  // Comparisons bind loosest. With =1+2<4 the levels below consume 1+2 before the < is seen here.
  // Further comparisons take the result so far as their left operand, so 1<2=3 means (1<2)=3.
  ParseConcatenation(state);
  bool first = true;
  char16_t c;
  while (PeekNonBlank(c) && (c == u'=' || c == u'<' || c == u'>')) {
    // Only the first round has a fresh operand on the left. In later rounds the left side is the
    // result of the operator just added, so its class is not set again. The other operator levels
    // work the same way.
    if (first) SetArgumentClass(0, state, false);
    first = false;
    CollectWhitespace();
    Advance();
    int32_t op = c == u'=' ? 11 : c == u'<' ? 9 : 13;
    char16_t second;
    // PeekChar, not PeekNonBlank: the two characters of <=, >= and <> must touch. The second one
    // is consumed only when it completes such a pair; otherwise it is left for the operand parser.
    if (PeekChar(second) && (second == u'=' || second == u'>')) {
      if (c == u'>' && second == u'=')
        op = 12;
      else if (c == u'<' && second == u'=')
        op = 10;
      else if (c == u'<' && second == u'>')
        op = 14;
      if (op == 12 || op == 10 || op == 14) Advance();
    }
    ParseConcatenation(state);
    SetArgumentClass(0, state, false);
    AddOperator(op);
  }
}

void TBaseFormulaParser::ParseConcatenation(const TParseState& state) {
  ParseAdditive(state);
  bool first = true;
  char16_t c;
  while (PeekNonBlank(c) && c == u'&') {
    if (first) SetArgumentClass(0, state, false);
    first = false;
    CollectWhitespace();
    Advance();
    ParseAdditive(state);
    SetArgumentClass(0, state, false);
    AddOperator(8);
  }
}

void TBaseFormulaParser::ParseAdditive(const TParseState& state) {
  // Operators of one level group from the left: 8-3-2 is emitted as 8 3 - 2 -, which gives 3.
  ParseMultiplicative(state);
  bool first = true;
  char16_t c;
  while (PeekNonBlank(c) && (c == u'+' || c == u'-')) {
    if (first) SetArgumentClass(0, state, false);
    first = false;
    CollectWhitespace();
    Advance();
    ParseMultiplicative(state);
    SetArgumentClass(0, state, false);
    AddOperator(c == u'+' ? 3 : 4);
  }
}

void TBaseFormulaParser::ParseMultiplicative(const TParseState& state) {
  ParsePower(state);
  bool first = true;
  char16_t c;
  while (PeekNonBlank(c) && (c == u'*' || c == u'/')) {
    if (first) SetArgumentClass(0, state, false);
    first = false;
    CollectWhitespace();
    Advance();
    ParsePower(state);
    SetArgumentClass(0, state, false);
    AddOperator(c == u'*' ? 5 : 6);
  }
}

void TBaseFormulaParser::ParsePower(const TParseState& state) {
  // Powers also group from the left, so 2^3^2 is (2^3)^2 = 64. A sign is handled further down, as
  // part of the operand: -2^2 is (-2)^2 = 4.
  ParsePercent(state);
  bool first = true;
  char16_t c;
  while (PeekNonBlank(c) && c == u'^') {
    if (first) SetArgumentClass(0, state, false);
    first = false;
    CollectWhitespace();
    Advance();
    ParsePercent(state);
    SetArgumentClass(0, state, false);
    AddOperator(7);
  }
}

void TBaseFormulaParser::ParsePercent(const TParseState& state) {
  ParseUnary(state);
  bool first = true;
  char16_t c;
  while (PeekNonBlank(c) && c == u'%') {
    if (first) SetArgumentClass(0, state, false);
    first = false;
    CollectWhitespace();
    Advance();
    AddOperator(20);
  }
}

void TBaseFormulaParser::ParseUnary(const TParseState& state) {
  // The signs are kept until the operand is complete and then added from the innermost outwards:
  // for -+A1 the code 18 of the plus comes first, then the 19 of the minus. That order also suits
  // the white space entries, where the last pushed is the first popped.
  std::u16string signs;
  char16_t c;
  while (PeekNonBlank(c) && (c == u'+' || c == u'-')) {
    CollectWhitespace();
    Advance();
    signs += c;
  }
  ParseReferenceOperators(state);
  if (signs.empty()) return;
  SetArgumentClass(0, state, false);
  for (auto s = signs.rbegin(); s != signs.rend(); ++s) AddOperator(*s == u'+' ? 18 : 19);
}

void TBaseFormulaParser::ParseReferenceOperators(const TParseState& state) {
  ParseIntersection(state);
  bool first = true;
  char16_t c;
  // A comma joins references only outside an argument list. In SUM(A1,B1) it separates arguments;
  // in SUM((A1,B1)) the inner parentheses switch InArgumentList off and the comma makes a union.
  while (PeekNonBlank(c) && (c == u':' || (c == u',' && !state.InArgumentList))) {
    if (first) SetArgumentClass(1, state, false);
    first = false;
    CollectWhitespace();
    Advance();
    if (!IsLastOperandReference()) Unexpected(c, ParsePos);
    MakeLastFunctionReference();
    ParseIntersection(state);
    SetArgumentClass(1, state, false);
    if (!IsLastOperandReference()) Unexpected(c, ParsePos);
    MakeLastFunctionReference();
    AddRefOperator(c == u',' ? 0x10 : 0x11);
  }
}

bool TBaseFormulaParser::IsIntersectionOperator() {
  // A blank counts as an operator only between a reference and something that can begin another
  // operand. In A1:B3 B2:C4 it is an intersection; in A1 +B1 the next character is a plus, so the
  // blank stays white space.
  if (AtEnd() || Cur() != u' ') return false;
  if (!IsLastOperandReference()) return false;
  char16_t next;
  if (!PeekNonBlank(next)) return false;
  return IsFormulaNameChar(next) || CharIsDigit(next) || next == u'#' || next == u'\'' || next == u'(' ||
         next == u'[' || next == u'$';
}

void TBaseFormulaParser::ParseIntersection(const TParseState& state) {
  ParsePrimary(state);
  bool first = true;
  while (IsIntersectionOperator()) {
    MakeLastFunctionReference();
    if (first) SetArgumentClass(1, state, false);
    first = false;
    // Steps over the one blank that is the operator itself. Further blanks are recorded as white
    // space, so of two blanks between the references one is the operator and one is kept as a
    // blank.
    Advance();
    CollectWhitespace();
    ParsePrimary(state);
    SetArgumentClass(1, state, false);
    AddRefOperator(0x0F);
  }
}

// Operands

void TBaseFormulaParser::ParsePrimary(const TParseState& state) {
  char16_t c;
  if (!PeekNonBlank(c)) RaiseCoreError(TCoreError::UnexpectedEndOfFormula, {FormulaText});
  const int32_t start = ParsePos;
  CollectWhitespace();
  c = Cur();
  if (c == u'(') {
    const TNestingLevel level(*this);
    Advance();
    ParseExpression(state.WithArgumentList(false));
    char16_t close;
    if (!PeekNonBlank(close) || close != u')')
      RaiseCoreError(TCoreError::MissingClosingParenthesis, {FormulaText});
    CollectWhitespace();
    Advance();
    EmitWhitespace();
    AddParen();
    if (!AtEnd() && Cur() == u'(') {
      // A parenthesised expression that is called, as in (LAMBDA(x,x+1))(5). The expression is
      // itself the first operand of the call, so the count starts at 1 and ends at 2.
      int32_t count = 1;
      CollectWhitespace();
      ParseArguments(nullptr, count, state.WithArgumentList(true));
      AddFunction(TXlsFunction::FindById(255), count);
    }
    return;
  }
  if (c == u'"') return ParseString();
  if (c == u'{') return ParseArray();
  if (c == u'#') return ParseErrorLiteral();
  if (IsFormulaNameChar(c) || CharIsDigit(c) || c == u'.' || (MacroSheetMode && ReadingMode && c == u'!'))
    return ParseWord(state);
  if (c == u'$') return ParseDollarReference();
  if (c == u'\'') return ParseQuotedPrefix(state);
  if (c == u'[') return ParseBracketPrefix(state);
  if (c <= 13) {
    const int32_t index = Workbook != nullptr ? Workbook->FindName(Char(c), SheetIndex, true) : -1;
    if (index >= 0) {
      Advance();
      AddName(index);
    }
    return;
  }
  if ((c == u')' || c == u',') && state.InArgumentList) {
    // An empty argument. In =IF(A1,,2) the second argument starts at position 7, on a comma with a
    // comma before it. The cursor goes back to where it stood, because ParseArguments recognises
    // an empty argument by ParsePos not having moved.
    if (start >= 2) {
      const char16_t before = FormulaText[static_cast<size_t>(start - 1)];
      if (before == u'(' || before == u',') {
        RewindDiscardingWhitespace(start);
        return;
      }
    }
  }
  if (!ParseUnknownCharacter(c)) Unexpected(c, ParsePos + 1);
}

// Reads as long a word as possible, with at most one colon in it, and then tries its meanings in a
// fixed order. The order matters: 1:2 starts like a number but is two whole rows, and a word such
// as AB12 is looked up as a name only after it has failed as a cell reference.
void TBaseFormulaParser::ParseWord(const TParseState& state) {
  const int32_t start = ParsePos;
  TWordScanState scan;
  int32_t colonPos = -1;
  while (!AtEnd()) {
    const char16_t c = Cur();
    const bool stepped = scan.Step(c);
    const bool wordChar = c >= 128 || stepped || CharIsLetter(c) || c == u'_' || c == u'\\' || c == u'$' ||
                          c == u'.' || c == u'?' || c == 0x061F || (c == u':' && colonPos < 0);
    if (!wordChar) break;
    if (c == u':') colonPos = ParsePos;
    Advance();
  }
  const int32_t end = ParsePos;
  const std::u16string word =
      FormulaText.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  const std::u16string upper = StrToUpperCulture(word, 0);
  const std::u16string firstPart =
      colonPos < 0 ? word
                   : FormulaText.substr(static_cast<size_t>(start), static_cast<size_t>(colonPos - start));
  char16_t next = AtEnd() ? u'\0' : Cur();

  // 1. A function call.
  if (!AtEnd() && next == u'(' && colonPos < 0) return ParseFunctionCall(word, upper, state);
  // 2. A sheet prefix.
  if (!AtEnd() && next == u'!') return ParseSheetQualified(upper, state);
  // 3. A cell reference or area.
  ParsePos = start;
  // The limit makes the reference account for the whole word or stop at its colon. For A1:Total
  // the area fails, A1 alone is added and the cursor stays on the colon, which
  // ParseReferenceOperators then reads as the range operator.
  if (ParseReferenceAt(end, nullptr)) return;
  ParsePos = end;
  // 4. A table.
  if (!AtEnd() && next == u'[' && !TCellAddress::IsReferenceTextEx(word, false, false))
    return ParseStructuredReference(nullptr, word);
  // 5. A number; 6. a boolean.
  if (scan.WasInNumber && TryAddNumber(upper)) return;
  if (StrEqualsMode(word, GetFormulaSymbol(1), 1)) return AddBoolean(true);
  if (StrEqualsMode(word, GetFormulaSymbol(2), 1)) return AddBoolean(false);
  // 7. A LAMBDA or LET parameter.
  std::u16string param;
  if (TryLambdaParamReference(word, param)) return AddLambdaParamRef(param);
  // 8. A defined name (the text before a colon; the colon becomes a range operator).
  std::u16string text = firstPart;
  // Only the part before the colon is looked up. The cursor goes back to the colon so that the
  // rest is parsed as the right side of a range operator.
  if (colonPos >= 0) ParsePos = colonPos;
  bool builtIn = false;
  text = BuiltInNameFromText(text, builtIn);
  if (Workbook != nullptr) {
    const int32_t index = Workbook->FindName(text, SheetIndex, true);
    if (index >= 0) return AddName(index);
  }
  // 9. An identifier the workbook does not define yet.
  const bool accept =
      ReadingMode || NamesAsExternal || (Workbook != nullptr && Workbook->AcceptUnknownIdentifiers());
  bool isBuiltIn = false;
  // Accepting unknown identifiers is not enough: the text must also be valid as a defined name and
  // must not be a built-in one.
  if (accept && Workbook != nullptr && IsValidDefinedName(StrToUpperCulture(text, 0), isBuiltIn) &&
      !isBuiltIn)
    return AddUnknownName(text);
  RaiseCoreError(TCoreError::UnexpectedIdentifier, {StrToUpperCulture(text, 0), FormulaText});
}

void TBaseFormulaParser::AddUnknownName(const std::u16string& text) {
  AddName(Workbook->LookupNameIndex(text, 0, 0));
}

bool TBaseFormulaParser::TryAddNumber(const std::u16string& word) {
  if (word.empty() || !(CharIsDigit(word[0]) || word[0] == u'.')) return false;
  double value = 0;
  if (!TryParseNumberText(word, false, value)) return false;
  if (value >= 0 && value <= 65535 && std::floor(value) == value)
    AddNumber(std::round(value));
  else
    AddNumber(value);
  return true;
}

void TBaseFormulaParser::ParseString() {
  if (Cur() != u'"') RaiseCoreError(TCoreError::StringExpected, {FormulaText});
  Advance();
  std::u16string text;
  while (true) {
    if (AtEnd()) RaiseCoreError(TCoreError::UnterminatedString, {FormulaText});
    const char16_t c = Cur();
    Advance();
    if (c == u'"') {
      if (!AtEnd() && Cur() == u'"') {
        text += u'"';
        Advance();
        continue;
      }
      break;
    }
    text += c;
  }
  AddString(text);
}

void TBaseFormulaParser::ParseErrorLiteral() {
  // The text grows by one character until it equals a known error or can no longer become one: #N
  // may still be #N/A, #NAME?, #NULL! or #NUM!, while #X raises at once. The first full match
  // wins, so no listed error text may begin with another. Upper and lower case are treated alike.
  std::u16string read;
  while (true) {
    if (AtEnd()) RaiseCoreError(TCoreError::UnexpectedIdentifier, {read, FormulaText});
    read += Cur();
    Advance();
    const std::u16string upper = StrToUpperInvariant(read);
    bool prefix = false;
    for (int32_t code : kErrorCodes) {
      const std::u16string text = ErrorCodeToText(code);
      if (text == upper) {
        if (code == ErrorCode::Ref) {
          // "#REF!B2", "#REF!A1:B2": a reference to a sheet that is gone, as formulas show one. The
          // reference goes with its sheet; what is left is the reference error.
          SkipReferenceAfterRefError();
          AddRefError();
        } else
          AddError(code);
        return;
      }
      if (text.compare(0, upper.size(), upper) == 0) prefix = true;
    }
    if (!prefix) RaiseCoreError(TCoreError::UnexpectedIdentifier, {read, FormulaText});
  }
}

// Works in two passes. The first cuts the text into raw elements, with commas between columns,
// semicolons between rows, and quotes and doubled quotes left in; separators inside a string do
// not cut. The second trims and converts each element once the shape is known.
void TBaseFormulaParser::ParseArray() {
  Advance();  // "{"
  std::vector<std::vector<std::u16string>> rows(1);
  std::u16string element;
  while (true) {
    if (AtEnd()) RaiseCoreError(TCoreError::MissingClosingParenthesis, {FormulaText});
    const char16_t c = Cur();
    if (c == u'}') {
      Advance();
      break;
    }
    if (c == u';') {
      rows.back().push_back(element);
      element.clear();
      rows.emplace_back();
      Advance();
    } else if (c == u',') {
      rows.back().push_back(element);
      element.clear();
      Advance();
    } else if (c == u'"') {
      for (char16_t e : element)
        if (!CharIsWhiteSpace(e))
          RaiseCoreError(TCoreError::InvalidArrayMember, {element + u"\" ", FormulaText});
      element += c;
      Advance();
      while (true) {
        if (AtEnd()) RaiseCoreError(TCoreError::UnterminatedString, {FormulaText});
        const char16_t s = Cur();
        element += s;
        Advance();
        if (s == u'"') {
          if (!AtEnd() && Cur() == u'"') {
            element += u'"';
            Advance();
            continue;
          }
          break;
        }
      }
    } else {
      element += c;
      Advance();
    }
  }
  rows.back().push_back(element);
  const size_t columns = rows[0].size();
  size_t total = 0;
  for (const auto& r : rows) {
    // Each row must be as long as the first: {1,2;3} has lengths 2 and 1 and raises.
    if (r.size() != columns) RaiseCoreError(TCoreError::ArrayRowsDiffer, {FormulaText});
    total += r.size();
  }
  if (total != rows.size() * columns) RaiseCoreError(TCoreError::ArrayRowsDiffer, {FormulaText});
  auto values = NewFormulaValueArray(static_cast<int32_t>(rows.size()), static_cast<int32_t>(columns));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < columns; ++c) {
      std::u16string t = rows[r][c];
      size_t b = 0, e = t.size();
      while (b < e && CharIsWhiteSpace(t[b])) ++b;
      while (e > b && CharIsWhiteSpace(t[e - 1])) --e;
      t = t.substr(b, e - b);
      TSingleFormulaValue v;
      if (t.empty()) RaiseCoreError(TCoreError::EmptyArrayMember, {FormulaText});
      if (t[0] == u'"') {
        if (t.size() < 2 || t.back() != u'"') RaiseCoreError(TCoreError::UnterminatedString, {FormulaText});
        std::u16string s;
        // Runs between the outer quotes. A quote inside must be followed by a second one that is
        // not the closing quote, which the test i + 2 < t.size() ensures; the pair becomes one
        // quote.
        for (size_t i = 1; i + 1 < t.size(); ++i) {
          if (t[i] == u'"') {
            if (i + 2 < t.size() && t[i + 1] == u'"') {
              s += u'"';
              ++i;
              continue;
            }
            RaiseCoreError(TCoreError::UnterminatedString, {FormulaText});
          }
          s += t[i];
        }
        v = TSingleFormulaValue::FromString(s);
      } else if (StrEqualsMode(t, u"TRUE", 1) || StrEqualsMode(t, u"FALSE", 1)) {
        v = TSingleFormulaValue::FromBoolean(StrEqualsMode(t, u"TRUE", 1));
      } else if (t[0] == u'#') {
        v = TSingleFormulaValue::FromError(TextToErrorCode(StrToUpperInvariant(t), true));
      } else {
        double number = 0;
        if (!TryParseNumberText(t, false, number))
          RaiseCoreError(TCoreError::InvalidArrayMember, {t, FormulaText});
        v = TSingleFormulaValue::FromNumber(number);
      }
      (*values)[r][c] = v;
    }
  }
  AddArray(values);
}

// Functions

void TBaseFormulaParser::ParseFunctionCall(const std::u16string& word, const std::u16string& upper,
                                           const TParseState& state) {
  std::u16string param;
  if (TryLambdaParamReference(word, param))
    AddLambdaParamRef(param);
  else
    ParseFunctionByName(u"", upper, word, state);
  CallAgainWhileParenFollows(state);
}

void TBaseFormulaParser::CallAgainWhileParenFollows(const TParseState& state) {
  // The result of a call can itself be called, as in LAMBDA(x,x+1)(5). What is called is the first
  // operand, so AddFunction gets one more than the number of arguments, here 2.
  while (!AtEnd() && Cur() == u'(') {
    int32_t count = 0;
    CollectWhitespace();
    ParseArguments(nullptr, count, state.WithArgumentList(true));
    AddFunction(TXlsFunction::FindById(255), count + 1);
  }
}

void TBaseFormulaParser::ParseFunctionByName(const std::u16string& qualifier, std::u16string upper,
                                             std::u16string asWritten, const TParseState& state) {
  bool allowUnknown = ReadingMode || (Workbook != nullptr && Workbook->AcceptUnknownIdentifiers());
  if (!allowUnknown && Workbook != nullptr)
    allowUnknown = Workbook->FindName(upper, Workbook->GetActiveSheet(), true) >= 0;
  if (ReadingMode) {
    // A file may write SORT as _xlfn._xlws.SORT. The prefixes are removed in that order, so both
    // go; upper and asWritten are cut together to stay in step.
    for (const char16_t* prefix : {u"_XLFN.", u"_XLWS."}) {
      const std::u16string p(prefix);
      if (upper.size() >= p.size() && upper.compare(0, p.size(), p) == 0) {
        upper = upper.substr(p.size());
        asWritten = asWritten.substr(p.size());
      }
    }
  }
  const TCellFunctionData* function = FindFunction(upper);
  int32_t count = 0;
  // An unknown function is kept as a call through function 255: its name is added as the first
  // operand and the arguments follow, so count starts at 1 and FOO(7) ends with 2. A known
  // function ignores the qualifier.
  if (function == nullptr && Workbook != nullptr && !upper.empty() && allowUnknown) {
    function = TXlsFunction::FindById(255);
    if (!ReadingMode || qualifier.empty())
      AddName(Workbook->FindNameIndex(asWritten, false));
    else
      AddQualifiedName(qualifier, asWritten);
    count = 1;
    // ParsePrimary pushed one white space entry for this operand. The name and the call are two
    // items, so a second entry is needed.
    CollectWhitespace();
  }
  if (function == nullptr) RaiseCoreError(TCoreError::FunctionNotFound, {upper, FormulaText});
  if (function->FutureInXls && Workbook != nullptr)
    Workbook->FindNameIndex(function->GetPrefixedName(), true);
  ParseArguments(function, count, state.WithArgumentList(true));
  AddFunction(function, count);
}

// Parses from the opening parenthesis to just past the closing one. count comes in with the
// operands already added and goes out with the total, so IF(A1,,2) takes it from 0 to 3. state is
// a copy: changes made here do not reach the caller.
void TBaseFormulaParser::ParseArguments(const TCellFunctionData* function, int32_t& count,
                                        TParseState state) {
  const TNestingLevel level(*this);
  Advance();  // "("
  LambdaParams.PushScope();
  // Runs when an exception leaves the loop as well, so the parameters of this call do not stay
  // visible to the text around it.
  const rtl::TScopeExit guard([this] {
    if (LambdaParams.Depth() > 0) LambdaParams.PopScope();
  });
  const int32_t firstCount = count;
  const bool isLambda = function != nullptr && function->Id == 612;
  const bool isLet = function != nullptr && function->Id == 613;
  std::u16string pending;
  bool hasPending = false, bodySeen = false, optionalSeen = false;
  std::u16string bodyText;
  // A new name becomes visible late: after the next name is read, or just before the body. In
  // LET(x,x+1,x*2) the value x+1 stands at position 1, where nothing is registered, so its x is
  // not the new parameter; the x in the body is.
  auto registerPending = [&]() {
    if (!hasPending) return;
    LambdaParams.AddParameter(pending, FormulaText, ReadingMode, R1C1Mode);
    hasPending = false;
  };

  while (true) {
    // Once one parameter has class 2, the array context stays on for the remaining arguments of
    // this call.
    if (!state.InArrayContext && function != nullptr && function->GetParamClass(count) == 2)
      state.InArrayContext = true;
    const int32_t argStart = ParsePos;
    bool isParamDef = false;
    if (isLambda || isLet) {
      if (bodySeen) RaiseCoreError(TCoreError::InvalidParameterName, {bodyText, FormulaText});
      // LAMBDA may take a name at each position before the body. LET alternates: even positions
      // hold a name, odd ones its value, and an even position without a name and comma is the
      // body. Positions count from firstCount, not from 0.
      const int32_t position = count - firstCount;
      const bool evenPosition = position % 2 == 0;
      std::u16string name;
      bool optional = false;
      if ((isLambda || evenPosition) && TryParseLambdaParamName(isLambda, name, optional)) {
        registerPending();
        if (optional)
          optionalSeen = true;
        else if (optionalSeen)
          RaiseCoreError(TCoreError::RequiredAfterOptionalParameter, {name, FormulaText});
        AddLambdaParamDef(name, optional);
        pending = name;
        hasPending = true;
        isParamDef = true;
      } else {
        if (isLambda || evenPosition) registerPending();
        ParseExpression(state.Nested());
        if (isLambda || evenPosition) {
          bodySeen = true;
          bodyText =
              FormulaText.substr(static_cast<size_t>(argStart), static_cast<size_t>(ParsePos - argStart));
        }
      }
    } else {
      ParseExpression(state.Nested());
    }

    // Nothing was read, so the argument is empty. IF(A1,) and F(,2) each get a missing argument.
    // F() has no argument at all: count is lowered here and raised again below, which leaves it
    // where it began.
    if (ParsePos == argStart) {
      bodySeen = false;  // an empty argument is no body
      CollectWhitespace();
      if (count > firstCount || (!AtEnd() && Cur() == u',')) {
        WhitespaceStack.ResetTopKinds();
        AddMissingArg();
      } else {
        EmitWhitespace();
        --count;
      }
    } else if (!isParamDef) {
      if (function != nullptr)
        SetArgumentClass(function->GetParamClass(count), state, function->KeepsArrayArgs);
      CollectWhitespace();
      EmitClosingWhitespace();
    }

    if (AtEnd()) RaiseCoreError(TCoreError::UnexpectedEndOfFormula, {FormulaText});
    const char16_t c = Cur();
    ++count;
    if (c == u',') {
      Advance();
      if (AtEnd()) RaiseCoreError(TCoreError::UnexpectedEndOfFormula, {FormulaText});
      continue;
    }
    if (c == u')') break;
    Unexpected(c, ParsePos);
  }
  if (AtEnd()) RaiseCoreError(TCoreError::MissingClosingParenthesis, {FormulaText});
  Advance();  // ")"
  if (function != nullptr && (count < function->MinArgCount || count > function->GetMaxArgCount()))
    RaiseCoreError(TCoreError::WrongParameterCount,
                   {function->Name, function->MinArgCount, function->GetMaxArgCount(), count});
}

// Recognises a parameter name only when a comma follows it. In LAMBDA(x,x) the first x is a
// definition, while the second, before the parenthesis, is the body. On failure the cursor goes
// back to the start, so the same text can be parsed as an expression. An optional parameter is
// written [y] in a LAMBDA or carries the prefix _xlop.
bool TBaseFormulaParser::TryParseLambdaParamName(bool isLambda, std::u16string& name, bool& optional) {
  const int32_t save = ParsePos;
  auto fail = [&]() {
    ParsePos = save;
    return false;
  };
  auto skipWhite = [&]() {
    while (!AtEnd() && CharIsWhiteSpace(Cur())) Advance();
  };
  auto readName = [&]() {
    std::u16string n;
    if (AtEnd() || !IsLambdaNameStartChar(Cur())) return n;
    while (!AtEnd() && IsLambdaNameChar(Cur())) {
      n += Cur();
      Advance();
    }
    return n;
  };
  skipWhite();
  optional = false;
  bool bracket = false;
  if (isLambda && !AtEnd() && Cur() == u'[') {
    bracket = optional = true;
    Advance();
    if (FormulaText.compare(static_cast<size_t>(ParsePos), 5, u"_xlop") == 0)
      RaiseCoreError(TCoreError::InvalidParameterName, {u"[_xlop", FormulaText});
  }
  name = readName();
  if (name.empty()) return fail();
  if ((StrEqualsMode(name, u"_xlpm", 1) || StrEqualsMode(name, u"_xlop", 1)) && !AtEnd() && Cur() == u'.') {
    if (StrEqualsMode(name, u"_xlop", 1)) optional = true;
    Advance();
    name = readName();
    if (name.empty()) return fail();
  }
  if (bracket) {
    if (AtEnd() || Cur() != u']') return fail();
    Advance();
  }
  skipWhite();
  if (AtEnd() || Cur() != u',') return fail();
  return true;
}

// Outside reading mode a parameter is written plainly, so the word must be in scope. In reading
// mode the prefix decides and the scope is not asked: _xlpm.x gives x, and _xlop.y gives [y].
bool TBaseFormulaParser::TryLambdaParamReference(const std::u16string& word, std::u16string& name) const {
  if (!ReadingMode) {
    if (!LambdaParams.IsParameter(word)) return false;
    name = word;
    return true;
  }
  if (StrStartsWithMode(word, u"_xlpm.", 1)) {
    name = word.substr(6);
    return true;
  }
  if (StrStartsWithMode(word, u"_xlop.", 1)) {
    name = u"[" + word.substr(6) + u"]";
    return true;
  }
  return false;
}

// References

void TBaseFormulaParser::ReadCellRef(TCellRef& r) {
  r = TCellRef();
  r.RowAbsolute = r.ColAbsolute = AbsoluteByDefault;
  if (!AtEnd() && Cur() == u'#') {
    const std::u16string refText = ErrorCodeToText(23);
    size_t matched = 0;
    while (matched < refText.size() && !AtEnd() && Cur() == refText[matched]) {
      ++matched;
      Advance();
    }
    r.Error = matched == refText.size();
    r.Row = r.Col = -1;
    r.NoRow = r.NoCol = false;
    return;
  }
  if (!R1C1Mode) {
    bool dollar = false;
    if (!AtEnd() && Cur() == u'$') {
      r.ColAbsolute = dollar = true;
      Advance();
    }
    while (!AtEnd() && IsAsciiLetter(Cur())) {
      // Letters are digits in base 26 with values 1 to 26: AB is 1 * 26 + 2 = 28. Reading stops
      // once the value is past the last column, which keeps a long word from overflowing; the
      // callers refuse such a column.
      if (r.Col > WbConsts::MaxColumnCount) break;
      r.Col = r.Col * 26 + (CharToUpper(Cur()) - 64);
      r.NoCol = false;
      Advance();
    }
    // With no letters after it, the dollar belonged to the row: in $5:$7 both rows are absolute.
    if (dollar && r.NoCol) {
      r.ColAbsolute = false;
      r.RowAbsolute = true;
    } else if (!AtEnd() && Cur() == u'$') {
      r.RowAbsolute = true;
      Advance();
    }
    while (!AtEnd() && CharIsDigit(Cur())) {
      if (r.Row > WbConsts::MaxRowCount) break;
      const int32_t digit = Cur() - u'0';
      // A digit of another script lies outside 0 to 9 after the subtraction. It gives a row past
      // the last one, which the callers' range tests refuse.
      r.Row = (digit < 0 || digit > 9) ? WbConsts::MaxRowCount + 1 : r.Row * 10 + digit;
      r.NoRow = false;
      Advance();
    }
  } else {
    int32_t pos = ParsePos;
    bool noCol = true, noRow = true;
    int32_t row = -1, col = -1;
    bool rowAbs = r.RowAbsolute, colAbs = r.ColAbsolute;
    if (ParseR1C1Reference(FormulaText, pos, AbsoluteByDefault, CellRow, CellCol, rowAbs, colAbs, row, col,
                           noCol, noRow, FormulaLengthLimit + 1)) {
      ParsePos = pos;
      r.Row = row;
      r.Col = col;
      r.NoRow = noRow;
      r.NoCol = noCol;
      r.RowAbsolute = rowAbs;
      r.ColAbsolute = colAbs;
    } else {
      r.Row = r.Col = -1;
    }
  }
  if (r.NoRow) r.RowAbsolute = true;
  if (r.NoCol) r.ColAbsolute = true;
}

bool TBaseFormulaParser::IsReferenceEnd(int32_t limit) const {
  // With the limit reached, or none given, the reference ends if no further word character
  // follows. Short of the limit only a colon may stop it, so in the word A1B the A1 is not taken
  // for a reference.
  if (limit < 0 || limit <= ParsePos) {
    if (AtEnd()) return true;
    const char16_t c = Cur();
    return !(CharIsLetter(c) || c == u'_' || c == u'\\' || CharIsDigit(c));
  }
  return Cur() == u':';
}

// Skips what follows #REF! when it is a cell or an area: B2, A1:B2 or A:C. If only the first cell
// of an area fits, the text from the colon on is left for the caller. Anything else, such as the
// plus in #REF!+1, puts the cursor back and nothing is skipped.
void TBaseFormulaParser::SkipReferenceAfterRefError() {
  const int32_t save = ParsePos;
  auto inside = [](const TCellRef& c) {
    return c.Row >= 1 && c.Row <= WbConsts::MaxRowCount && c.Col >= 1 && c.Col <= WbConsts::MaxColumnCount;
  };
  TCellRef first;
  ReadCellRef(first);
  if (ParsePos == save || first.Error) {
    ParsePos = save;
    return;
  }
  const int32_t firstEnd = ParsePos;
  if (!AtEnd() && Cur() == u':') {
    Advance();
    TCellRef from = first, to;
    ReadCellRef(to);
    // Whole columns (A:B) and whole rows (1:2) span the sheet.
    if (from.NoCol && to.NoCol) {
      from.Col = 1;
      to.Col = WbConsts::MaxColumnCount;
    }
    if (from.NoRow && to.NoRow) {
      from.Row = 1;
      to.Row = WbConsts::MaxRowCount;
    }
    if (!to.Error && inside(from) && inside(to) && IsReferenceEnd(-1)) return;
    ParsePos = firstEnd;
  }
  if (!first.NoRow && !first.NoCol && inside(first) && IsReferenceEnd(-1)) return;
  ParsePos = save;
}

// TCellRef counts rows and columns from 1, the Add methods from 0: B3 is added as row 2, column 1.
void TBaseFormulaParser::EmitRef(const std::u16string* sheet, const TCellRef& r) {
  if (sheet != nullptr)
    AddRef3d(*sheet, r.Row - 1, r.Col - 1, r.RowAbsolute, r.ColAbsolute);
  else
    AddRef(r.Row - 1, r.Col - 1, r.RowAbsolute, r.ColAbsolute);
}

void TBaseFormulaParser::EmitWholeRowOrColumn(const std::u16string* sheet, const TCellRef& r) {
  int32_t row1, row2, col1, col2;
  // Both corners come from one reference: R5 gives row 4 with columns 0 to MaxColumnIndex, C3
  // gives column 2 with rows 0 to MaxRowIndex.
  if (r.NoCol) {
    row1 = row2 = r.Row - 1;
    col1 = 0;
    col2 = WbConsts::MaxColumnIndex;
  } else {
    col1 = col2 = r.Col - 1;
    row1 = 0;
    row2 = WbConsts::MaxRowIndex;
  }
  if (sheet != nullptr)
    AddArea3d(*sheet, row1, row2, col1, col2, r.RowAbsolute, r.RowAbsolute, r.ColAbsolute, r.ColAbsolute);
  else
    AddArea(row1, row2, col1, col2, r.RowAbsolute, r.RowAbsolute, r.ColAbsolute, r.ColAbsolute);
}

bool TBaseFormulaParser::ParseReferenceAt(int32_t limit, const std::u16string* sheet) {
  const int32_t save = ParsePos;
  TCellRef r;
  ReadCellRef(r);
  if (r.Error) {
    if (sheet != nullptr) {
      AddRef3dError(*sheet);
      return true;
    }
    ParsePos = save;
    return false;
  }
  if (!r.NoRow && !r.NoCol &&
      (r.Row < 1 || r.Row > WbConsts::MaxRowCount || r.Col < 1 || r.Col > WbConsts::MaxColumnCount)) {
    ParsePos = save;
    return false;
  }
  // In R1C1 notation a lone row or column such as R5 is a reference by itself and goes on to the
  // end of the method. In A1 notation half a reference counts only as part of an area, so the word
  // A alone is refused.
  if (!R1C1Mode || r.NoRow == r.NoCol) {
    if (!AtEnd() && Cur() == u':' && ParseAreaRest(r, sheet, limit)) return true;
    if (r.NoRow || r.NoCol || !IsReferenceEnd(limit)) {
      ParsePos = save;
      return false;
    }
    EmitRef(sheet, r);
    return true;
  }
  if (!IsReferenceEnd(limit)) {
    ParsePos = save;
    return false;
  }
  EmitWholeRowOrColumn(sheet, r);
  return true;
}

bool TBaseFormulaParser::ParseAreaRest(TCellRef first, const std::u16string* sheet, int32_t limit) {
  const int32_t save = ParsePos;
  Advance();  // ":"
  TCellRef second;
  ReadCellRef(second);
  auto fail = [&]() {
    ParsePos = save;
    return false;
  };
  if (second.Error) return fail();
  // A:C has no rows, so they become 1 to MaxRowCount; 2:4 gets all columns in the same way. A part
  // missing on one side only, as in A:B2, is not filled in, fails the range test and leaves the
  // cursor on the colon.
  if (first.NoCol && second.NoCol) {
    first.Col = 1;
    second.Col = WbConsts::MaxColumnCount;
  }
  if (first.NoRow && second.NoRow) {
    first.Row = 1;
    second.Row = WbConsts::MaxRowCount;
  }
  auto inside = [](const TCellRef& c) {
    return c.Row >= 1 && c.Row <= WbConsts::MaxRowCount && c.Col >= 1 && c.Col <= WbConsts::MaxColumnCount;
  };
  if (!inside(first) || !inside(second) || !IsReferenceEnd(limit)) return fail();
  if (sheet != nullptr)
    AddArea3d(*sheet, first.Row - 1, second.Row - 1, first.Col - 1, second.Col - 1, first.RowAbsolute,
              second.RowAbsolute, first.ColAbsolute, second.ColAbsolute);
  else
    AddArea(first.Row - 1, second.Row - 1, first.Col - 1, second.Col - 1, first.RowAbsolute,
            second.RowAbsolute, first.ColAbsolute, second.ColAbsolute);
  return true;
}

void TBaseFormulaParser::ParseDollarReference() {
  const int32_t start = ParsePos;
  if (ParseReferenceAt(-1, nullptr)) return;
  int32_t end = start;
  while (end < TextLength) {
    const char16_t c = FormulaText[static_cast<size_t>(end)];
    if (!(IsFormulaNameChar(c) || CharIsDigit(c) || c == u'$' || c == u':')) break;
    ++end;
  }
  RaiseCoreError(
      TCoreError::UnexpectedIdentifier,
      {StrToUpperCulture(FormulaText.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)), 0),
       FormulaText});
}

std::u16string TBaseFormulaParser::ParseQuotedName() {
  Advance();  // "'"
  std::u16string text;
  while (true) {
    if (AtEnd()) RaiseCoreError(TCoreError::UnterminatedString, {FormulaText});
    const char16_t c = Cur();
    Advance();
    if (c == u'\'') {
      if (!AtEnd() && Cur() == u'\'') {
        text += u'\'';
        Advance();
        continue;
      }
      return text;
    }
    text += c;
  }
}

void TBaseFormulaParser::ParseQuotedPrefix(const TParseState& state) {
  const std::u16string text = ParseQuotedName();
  if (!AtEnd() && Cur() == u'!') return ParseSheetQualified(text, state);
  AddQualifiedName(u"", text);
}

std::u16string TBaseFormulaParser::ReadPlainWord() {
  std::u16string word;
  while (!AtEnd()) {
    const char16_t c = Cur();
    if (!(c >= 128 || CharIsLetter(c) || CharIsDigit(c) || c == u'_' || c == u'\\' || c == u'$' ||
          c == u'.' || c == u'?' || c == 0x061F))
      break;
    word += c;
    Advance();
  }
  return word;
}

// Tries in turn a function, a reference error, an area, a whole row or column, a cell, a table,
// and last a name. ReadPlainWord runs first to see whether a parenthesis follows; the cursor then
// returns to wordStart for the reference, and to wordEnd when no reference fits. sheet can hold
// two names, as in Sheet1:Sheet3, since ParseWord lets one colon into a word.
void TBaseFormulaParser::ParseSheetQualified(const std::u16string& sheet, const TParseState& state) {
  if (AtEnd() || Cur() != u'!') Unexpected(AtEnd() ? u' ' : Cur(), ParsePos);
  Advance();
  const int32_t wordStart = ParsePos;
  std::u16string word = ReadPlainWord();
  const int32_t wordEnd = ParsePos;
  if (!word.empty() && !AtEnd() && Cur() == u'(') {
    ParseFunctionByName(sheet, StrToUpperCulture(word, 0), word, state);
    CallAgainWhileParenFollows(state);
    return;
  }
  ParsePos = wordStart;
  TCellRef r;
  ReadCellRef(r);
  if (r.Error) return AddRef3dError(sheet);
  if (!AtEnd() && Cur() == u':' && (!r.NoRow || !r.NoCol) && ParseAreaRest(r, &sheet, -1)) return;
  const bool inside =
      r.Row >= 1 && r.Row <= WbConsts::MaxRowCount && r.Col >= 1 && r.Col <= WbConsts::MaxColumnCount;
  if (R1C1Mode && r.NoRow != r.NoCol && ParsePos > wordStart && IsReferenceEnd(-1))
    return EmitWholeRowOrColumn(&sheet, r);
  if (!r.NoRow && !r.NoCol && inside) {
    // The point is tested here as well, so Sheet1!A1.x is read on as a name instead of the cell
    // A1.
    const bool ends = AtEnd() || !(CharIsLetter(Cur()) || Cur() == u'_' || Cur() == u'\\' ||
                                   CharIsDigit(Cur()) || Cur() == u'.');
    if (ends) return EmitRef(&sheet, r);
  }
  ParsePos = wordEnd;
  if (word.empty() && !AtEnd() && Cur() == u'\'') word = ParseQuotedName();
  if (!AtEnd() && Cur() == u'[' && !TCellAddress::IsReferenceTextEx(word, false, false))
    return ParseStructuredReference(&sheet, word);
  AddQualifiedName(sheet, word);
}

// A leading bracket opens either a workbook prefix or a reference into the table around the cell;
// the character after the closing bracket decides. In [Book1.xlsx]Sheet1!A1 a letter follows, so
// the text up to the exclamation mark becomes the sheet prefix. In [@Amount]*2 an asterisk
// follows, and the implicit table is tried first. Nested brackets are counted by depth.
void TBaseFormulaParser::ParseBracketPrefix(const TParseState& state) {
  const int32_t open = ParsePos;
  int32_t depth = 0;
  std::u16string text;
  while (true) {
    if (AtEnd()) RaiseCoreError(TCoreError::MissingClosingBracket, {FormulaText, open});
    const char16_t c = Cur();
    text += c;
    Advance();
    if (c == u'[') ++depth;
    if (c == u']' && --depth == 0) break;
  }
  const char16_t next = AtEnd() ? u'\0' : Cur();
  const bool bookPrefix = !AtEnd() && (CharIsLetter(next) || next == u'_' || next == u'\\' || next == u'!');
  if (!bookPrefix && TryImplicitTableReference(text)) return;
  while (!AtEnd() && Cur() != u'!') {
    text += Cur();
    Advance();
  }
  if (AtEnd()) RaiseCoreError(TCoreError::Invalid3DReference, {text, FormulaText});
  ParseSheetQualified(text, state);
}

bool TBaseFormulaParser::TryImplicitTableReference(const std::u16string& bracketText) {
  if (Workbook == nullptr) return false;
  const std::u16string name = Workbook->GetTableNameAt(SheetIndex, CellRow + 1, CellCol + 1);
  // Reading mode takes the table name as it comes; otherwise the table must exist, and false makes
  // the caller read the brackets as a prefix.
  if (!ReadingMode && !Workbook->HasTable(name)) return false;
  AddStructRef(-1, name, bracketText.substr(1, bracketText.size() - 2));
  return true;
}

void TBaseFormulaParser::ParseStructuredReference(const std::u16string* sheet,
                                                  const std::u16string& tableName) {
  if (!ReadingMode && sheet == nullptr && (Workbook == nullptr || !Workbook->HasTable(tableName)))
    RaiseCoreError(TCoreError::TableNotFoundInFormula, {tableName, ParsePos, FormulaText});
  if (AtEnd() || Cur() != u'[') Unexpected(AtEnd() ? u' ' : Cur(), ParsePos);
  std::u16string copied;
  int32_t depth = 0;
  while (true) {
    if (AtEnd()) Unexpected(copied.empty() ? u'[' : copied.back(), ParsePos);
    const char16_t c = Cur();
    // An apostrophe escapes the next character. Both are copied and the pair skips the depth
    // count: in Sales[Net']x] the first closing bracket is text, and the specifier is Net']x.
    if (c == u'\'') {
      copied += c;
      Advance();
      if (AtEnd()) RaiseCoreError(TCoreError::UnexpectedEndOfFormula, {FormulaText});
      copied += Cur();
      Advance();
      continue;
    }
    copied += c;
    Advance();
    if (c == u'[') ++depth;
    if (c == u']' && --depth == 0) break;
  }
  if (copied.size() < 2 || copied.back() != u']') Unexpected(copied.back(), ParsePos);
  const std::u16string specifier = copied.substr(1, copied.size() - 2);
  int32_t externSheet = -1;
  if (sheet != nullptr && Workbook != nullptr) {
    bool own = false;
    int32_t sheetIndex = 0;
    externSheet = Workbook->GetExternSheetIndexEx(*sheet, false, ReadingMode, ExternalFileNames,
                                                  MacroSheetMode, own, sheetIndex);
  }
  AddStructRef(externSheet, tableName, specifier);
}

}  // namespace workbook
