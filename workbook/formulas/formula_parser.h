// The text formula parser: reads one formula ("=..." or "{=...}", A1 or R1C1 notation, the file
// grammar with its "_xlfn." / "_xlpm." prefixes, external books, structured references, LAMBDA and
// LET) and reports what it recognises through the emit operations, operands before the operator or
// function that takes them. It builds nothing itself: TFormulaConvertTextToInternal turns the emits
// into tokens. Errors are core errors raised at the first problem.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/cells/calc_value.h"
#include "workbook/formulas/lambda_tokens.h"

namespace workbook {

class IFormulaWorkbook;
class TCellFunctionData;

struct TParseState {
  bool InArrayContext = false;
  int32_t Depth = 0;
  bool InArgumentList = false;

  TParseState WithArgumentList(bool inList) const { return {InArrayContext, Depth, inList}; }
  TParseState Nested() const { return {InArrayContext, Depth + 1, InArgumentList}; }
};

// One run of whitespace waiting for its token. Kinds: 0 blanks before the next token, 1 line breaks
// before it, 2 and 3 before "(", 4 and 5 before ")".
struct TWhiteSpace {
  uint8_t LineBreakCount = 0;
  int32_t LineBreakKind = 1;
  uint8_t BlankCount = 0;
  int32_t BlankKind = 0;
};

class TWhiteSpaceStack {
 public:
  virtual ~TWhiteSpaceStack() = default;
  virtual void Push(const TWhiteSpace& entry) { entries_.push_back(entry); }
  // "Index out of bounds" on an empty stack.
  TWhiteSpace Pop();
  void ResetTopKinds();
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

 private:
  std::vector<TWhiteSpace> entries_;
};

class TBaseFormulaParser {
 public:
  // Parentheses and argument lists open at once, at most (Excel itself nests functions 64 deep); a
  // deeper formula is TCoreError::FormulaNestedTooDeep, so that the parser's recursion stays bounded.
  static constexpr int32_t MaxNestingDepth = 255;

  TBaseFormulaParser(IFormulaWorkbook* workbook, std::u16string formulaText, int32_t resultClass,
                     bool readingMode, int32_t sheetIndex);
  virtual ~TBaseFormulaParser() = default;
  TBaseFormulaParser(const TBaseFormulaParser&) = delete;
  TBaseFormulaParser& operator=(const TBaseFormulaParser&) = delete;

  // Parses the whole text and emits everything.
  void ParseFormula();

 protected:
  // Emits. Rows and columns are 0-based; name indexes 0-based positions in the name list.
  virtual void AddInt(int32_t value) = 0;
  virtual void AddNumber(double value) = 0;
  virtual void AddString(const std::u16string& text) = 0;
  virtual void AddBoolean(bool value) = 0;
  virtual void AddError(int32_t code) = 0;
  virtual void AddName(int32_t nameIndex) = 0;
  virtual void AddNameX(int32_t externSheet, int32_t nameIndex) = 0;
  virtual void AddQualifiedName(const std::u16string& qualifier, const std::u16string& name) = 0;
  virtual void AddRef(int32_t row, int32_t col, bool rowAbsolute, bool colAbsolute) = 0;
  virtual void AddRefError() = 0;
  virtual void AddArea(int32_t row1, int32_t row2, int32_t col1, int32_t col2, bool row1Absolute,
                       bool row2Absolute, bool col1Absolute, bool col2Absolute) = 0;
  virtual void AddRef3d(const std::u16string& sheet, int32_t row, int32_t col, bool rowAbsolute,
                        bool colAbsolute) = 0;
  virtual void AddRef3dError(const std::u16string& sheet) = 0;
  virtual void AddArea3d(const std::u16string& sheet, int32_t row1, int32_t row2, int32_t col1, int32_t col2,
                         bool row1Absolute, bool row2Absolute, bool col1Absolute, bool col2Absolute) = 0;
  virtual void AddStructRef(int32_t externSheet, const std::u16string& tableName,
                            const std::u16string& specifier) = 0;
  virtual void AddWhitespace(uint8_t count, int32_t kind) = 0;
  virtual void AddParen() = 0;
  virtual void AddRefOperator(uint8_t id) = 0;
  virtual void AddOperator(int32_t id) = 0;
  virtual void AddFunction(const TCellFunctionData* function, int32_t argCount) = 0;
  virtual void AddMissingArg() = 0;
  virtual void AddArray(const TFormulaValueArrayRef& values) = 0;
  virtual void AddLambdaParamRef(const std::u16string& name) = 0;
  virtual void AddLambdaParamDef(const std::u16string& name, bool optional) = 0;
  virtual void SetArgumentClass(int32_t requiredClass, const TParseState& state, bool keepArray) = 0;
  virtual bool IsLastOperandReference() = 0;
  virtual void MakeLastFunctionReference() = 0;
  virtual const TCellFunctionData* FindFunction(const std::u16string& name) = 0;
  // A character no rule accepts at an operand start; true when consumed.
  virtual bool ParseUnknownCharacter(char16_t /*c*/) { return false; }

  // Pops one whitespace entry and emits its attributes.
  void EmitWhitespace();

  int32_t TextLength;
  TWhiteSpaceStack WhitespaceStack;
  int32_t FormulaLengthLimit;
  int32_t ParsePos = 0;
  std::u16string FormulaText;
  int32_t ResultClass;
  IFormulaWorkbook* Workbook;
  bool AbsoluteByDefault = false;
  bool ReadingMode;
  bool NamesAsExternal = false;
  bool ExternalFileNames = false;
  bool MacroSheetMode = false;
  int32_t SheetIndex;
  bool R1C1Mode = false;
  int32_t CellRow = 0;
  int32_t CellCol = 0;
  bool IsArrayFormula = false;
  TLambdaParameterParseStack LambdaParams;

 private:
  struct TCellRef {
    int32_t Row = 0, Col = 0;
    bool RowAbsolute = false, ColAbsolute = false, NoRow = true, NoCol = true, Error = false;
  };

  // One more level of parentheses or arguments for as long as it lives.
  class TNestingLevel {
   public:
    explicit TNestingLevel(TBaseFormulaParser& parser);
    ~TNestingLevel() { --parser_.nesting_; }
    TNestingLevel(const TNestingLevel&) = delete;
    TNestingLevel& operator=(const TNestingLevel&) = delete;

   private:
    TBaseFormulaParser& parser_;
  };
  int32_t nesting_ = 0;

  // Characters.
  bool AtEnd() const { return ParsePos >= TextLength; }
  char16_t Cur() const { return AtEnd() ? u'\0' : FormulaText[static_cast<size_t>(ParsePos)]; }
  bool PeekChar(char16_t& c) const;
  bool PeekNonBlank(char16_t& c) const;
  void Advance();
  [[noreturn]] void Unexpected(char16_t c, int32_t position) const;

  // Whitespace.
  void CollectWhitespace();
  void EmitClosingWhitespace();
  void RewindDiscardingWhitespace(int32_t position);

  // Expressions.
  void ParseExpression(const TParseState& state);
  void ParseConcatenation(const TParseState& state);
  void ParseAdditive(const TParseState& state);
  void ParseMultiplicative(const TParseState& state);
  void ParsePower(const TParseState& state);
  void ParsePercent(const TParseState& state);
  void ParseUnary(const TParseState& state);
  void ParseReferenceOperators(const TParseState& state);
  void ParseIntersection(const TParseState& state);
  bool IsIntersectionOperator();
  void ParsePrimary(const TParseState& state);
  void ParseWord(const TParseState& state);
  bool TryAddNumber(const std::u16string& word);
  void ParseString();
  void ParseErrorLiteral();
  void ParseArray();
  void ParseFunctionCall(const std::u16string& word, const std::u16string& upper, const TParseState& state);
  void ParseFunctionByName(const std::u16string& qualifier, std::u16string upper, std::u16string asWritten,
                           const TParseState& state);
  void CallAgainWhileParenFollows(const TParseState& state);
  void ParseArguments(const TCellFunctionData* function, int32_t& count, TParseState state);
  bool TryParseLambdaParamName(bool isLambda, std::u16string& name, bool& optional);
  bool TryLambdaParamReference(const std::u16string& word, std::u16string& name) const;
  void AddUnknownName(const std::u16string& text);

  // References.
  void ReadCellRef(TCellRef& ref);
  bool ParseReferenceAt(int32_t limit, const std::u16string* sheet);
  bool ParseAreaRest(TCellRef first, const std::u16string* sheet, int32_t limit);
  bool IsReferenceEnd(int32_t limit) const;
  // Passes over the cell or area reference right at the parse position (none: nothing moves).
  void SkipReferenceAfterRefError();
  void EmitRef(const std::u16string* sheet, const TCellRef& r);
  void EmitWholeRowOrColumn(const std::u16string* sheet, const TCellRef& r);
  void ParseDollarReference();
  std::u16string ParseQuotedName();
  void ParseQuotedPrefix(const TParseState& state);
  void ParseSheetQualified(const std::u16string& sheet, const TParseState& state);
  void ParseBracketPrefix(const TParseState& state);
  bool TryImplicitTableReference(const std::u16string& bracketText);
  void ParseStructuredReference(const std::u16string* sheet, const std::u16string& tableName);
  std::u16string ReadPlainWord();
};

// Word characters of formula text.
bool IsFormulaNameChar(char16_t c);

}  // namespace workbook
