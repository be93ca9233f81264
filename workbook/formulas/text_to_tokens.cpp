/*
 * Turns formula text into parsed tokens: the inherited ParseFormula reads the text and the emit
 * methods here append tokens to a builder, which Parse turns into the finished list. Almost every
 * emit goes through AddTokenWithWhitespace and then AddToken, which keeps LastOperandIndex on the
 * token that later class changes act upon. SetArgumentClass and MakeLastFunctionReference go back
 * to that token and may swap it for one with another operand class. Cell position, macro sheet
 * mode and the pending list must be set before Parse, because the emits read them as they run.
 * ConvertXlsxCellFormula at the end does this for one stored xlsx cell formula.
 */
#include "workbook/formulas/text_to_tokens.h"

#include <cmath>

#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/operator_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

// Operand classes are numbered 0 value, 1 reference, 2 array, whereas base ids are already the
// reference form. A base id of 0x21 therefore stays 0x21 for class 1 and becomes 0x41 for class 0
// and 0x61 for class 2.
int32_t TokenIdWithClass(int32_t baseId, int32_t operandClass) {
  if (operandClass == 1) return baseId;
  if (operandClass == 2) return baseId + 0x40;
  return baseId + 0x20;
}

// The base class receives a copy of formulaText before the original is moved into MessageText,
// which serves error messages.
TFormulaConvertTextToInternal::TFormulaConvertTextToInternal(IFormulaWorkbook* workbook, int32_t sheetIndex,
                                                             std::u16string formulaText,
                                                             bool raiseOnUnsupported, bool relativeMode,
                                                             bool force3D, std::u16string default3DSheet,
                                                             int32_t resultClass, bool absoluteByDefault)
    : TBaseFormulaParser(workbook, formulaText, resultClass, false, sheetIndex),
      MessageText(std::move(formulaText)),
      RaiseOnUnsupported(raiseOnUnsupported),
      Force3D(force3D),
      RelativeMode(relativeMode),
      Default3DSheet(std::move(default3DSheet)) {
  AbsoluteByDefault = absoluteByDefault;
  if (workbook != nullptr) {
    FunctionCache = &workbook->GetFunctionCache();
  } else {
    // Without a workbook the parser owns a cache of its own, so FunctionCache can be dereferenced
    // by the emits in both cases.
    ownCache_ = std::make_unique<TFunctionCache>();
    FunctionCache = ownCache_.get();
  }
}

std::unique_ptr<TFormulaConvertTextToInternal> TFormulaConvertTextToInternal::Create(
    IFormulaWorkbook* workbook, int32_t sheetIndex, std::u16string formulaText, bool raiseOnUnsupported) {
  return std::make_unique<TFormulaConvertTextToInternal>(workbook, sheetIndex, std::move(formulaText),
                                                         raiseOnUnsupported, false, false, u"", 0, false);
}

std::unique_ptr<TFormulaConvertTextToInternal> TFormulaConvertTextToInternal::CreateForReader(
    IFormulaWorkbook* workbook, int32_t sheetIndex, std::u16string formulaText, bool raiseOnUnsupported,
    bool relativeMode) {
  return std::make_unique<TFormulaConvertTextToInternal>(
      workbook, sheetIndex, std::move(formulaText), raiseOnUnsupported, relativeMode, false, u"", 0, false);
}

// Also switches to reading mode and A1 notation, even when list is null. Structured references are
// then still made deferred, but no entry is recorded to complete them.
void TFormulaConvertTextToInternal::SetPendingStructRefs(TPendingStructRefList* list) {
  ReadingMode = true;
  R1C1Mode = false;
  PendingStructRefs = list;
}

// Can be run again: the operand index, the unsupported flag and the builder all start afresh.
// result_ is assigned after ParseFormula has succeeded, so a failed parse does not replace an
// earlier result.
void TFormulaConvertTextToInternal::Parse() {
  LastOperandIndex = -1;
  hasUnsupported_ = false;
  // Entries below this count come from formulas parsed earlier into the same list and must survive
  // a failure of this one.
  const int32_t pendingBefore = PendingStructRefs != nullptr ? PendingStructRefs->Count() : 0;
  Builder = std::make_unique<TParsedTokenListBuilder>();
  try {
    ParseFormula();
  } catch (...) {
    // The builder releases the partial tokens: no pending entry may keep pointing at them.
    if (PendingStructRefs != nullptr) PendingStructRefs->TruncateTo(pendingBefore);
    Builder.reset();
    throw;
  }
  result_ = Builder->ToParsedTokenList();
  Builder.reset();
}

// Adding tokens

void TFormulaConvertTextToInternal::AddToken(TBaseParsedToken* token) {
  const int32_t index = Builder->Add(token);
  const int32_t id = token->GetId();
  // Parentheses and attributes wrap or decorate an operand and carry no class, so the index stays
  // on what they belong to. After (A1) it still points at the reference, while after A1+B1 it
  // points at the addition.
  if (id != ptg::Paren && id != ptg::Attr) LastOperandIndex = index;
}

void TFormulaConvertTextToInternal::AddTokenWithWhitespace(TBaseParsedToken* token) {
  TTokenPtr<> owned(token);  // released here when the white space before it fails
  EmitWhitespace();
  AddToken(owned.release());
}

// The flag is set before the error is raised, so it holds in both modes. When raising is off, a
// placeholder token takes the place of the construct and parsing goes on.
void TFormulaConvertTextToInternal::AddUnsupported() {
  hasUnsupported_ = true;
  if (RaiseOnUnsupported) RaiseCoreError(TCoreError::FormulaCantBeEvaluated, {MessageText});
  AddTokenWithWhitespace(MakeToken<TUnsupportedToken>(2, 0));
}

// Emits

void TFormulaConvertTextToInternal::AddInt(int32_t value) {
  AddTokenWithWhitespace(MakeToken<TIntDataToken>(value));
}

void TFormulaConvertTextToInternal::AddNumber(double value) {
  // An integer token holds an unsigned 16-bit value. 3.0 and 65535 become integers; 3.5, -1 and
  // 65536 fail a test and stay floating point, as does NaN, for which the comparisons are false.
  if (value >= 0 && value <= 65535 && std::floor(value) == value) {
    AddInt(static_cast<int32_t>(value));
    return;
  }
  AddTokenWithWhitespace(MakeToken<TNumDataToken>(value));
}

void TFormulaConvertTextToInternal::AddString(const std::u16string& text) {
  // The token is asked to check the text only when there is a workbook, it is not loading
  // tolerantly, and bit 0x02 of its error actions is set.
  const bool check = (Workbook == nullptr || !Workbook->TolerantLoading()) && Workbook != nullptr &&
                     (Workbook->ErrorActions() & 0x02) != 0;
  AddTokenWithWhitespace(MakeToken<TStrDataToken>(text, MessageText, check));
}

void TFormulaConvertTextToInternal::AddBoolean(bool value) {
  AddTokenWithWhitespace(MakeToken<TBoolDataToken>(value));
}

void TFormulaConvertTextToInternal::AddError(int32_t code) {
  AddTokenWithWhitespace(MakeToken<TErrDataToken>(code));
}

// nameIndex counts from zero, but tokens store it from one. The external form passes the index on
// unchanged because AddNameX adds the one itself; adding it here too would select the next name.
void TFormulaConvertTextToInternal::AddName(int32_t nameIndex) {
  if (NamesAsExternal && Workbook != nullptr) {
    AddNameX(Workbook->AddLocalSheetReference(0xFFFF), nameIndex);
    return;
  }
  AddTokenWithWhitespace(MakeToken<TNameToken>(ptg::Name, nameIndex + 1));
}

void TFormulaConvertTextToInternal::AddNameX(int32_t externSheet, int32_t nameIndex) {
  AddTokenWithWhitespace(MakeToken<TNameXToken>(ptg::NameX, externSheet, nameIndex + 1));
}

// Resolves the qualifier to an extern sheet first, then looks for the name in the place that
// gives. A name in another book comes from that book's extern names, one in this workbook from its
// own name table. Either index counts from zero, and a negative result at any stage raises
// InvalidCellExternalName with the full qualified text.
void TFormulaConvertTextToInternal::AddQualifiedName(const std::u16string& qualifier,
                                                     const std::u16string& name) {
  // Raises and does not return, which is why the lines after a call may use Workbook or the index
  // without testing again.
  auto invalid = [&]() { RaiseCoreError(TCoreError::InvalidCellExternalName, {qualifier + u"!" + name}); };
  if (Workbook == nullptr) invalid();
  bool own = true;
  int32_t sheet = 0;
  int32_t externSheet;
  // An empty qualifier means this workbook, so own stays true and sheet stays 0 for the name
  // lookup below.
  if (qualifier.empty())
    externSheet = Workbook->AddLocalSheetReference(0xFFFF);
  else
    externSheet = Workbook->GetExternSheetIndexEx(qualifier, false, ReadingMode, ExternalFileNames,
                                                  MacroSheetMode, own, sheet);
  if (externSheet < 0) invalid();
  int32_t nameIndex;
  if (!own) {
    nameIndex = Workbook->GetExternNameIndex(externSheet, name);
  } else {
    nameIndex = Workbook->FindName(name, sheet, true);
    // While reading, a name FindName does not know gets a second lookup before it is rejected.
    if (nameIndex < 0 && ReadingMode) nameIndex = Workbook->LookupNameIndex(name, sheet, 12);
  }
  if (nameIndex < 0) invalid();
  AddNameX(externSheet, nameIndex);
}

int32_t TFormulaConvertTextToInternal::ExternSheetOf(const std::u16string& sheet) {
  if (Workbook == nullptr) RaiseCoreError(TCoreError::SheetDoesNotExist, {sheet});
  return Workbook->GetExternSheetIndex(sheet, ReadingMode, ExternalFileNames, MacroSheetMode);
}

// Force3D is tested first, so such references are written with the default sheet whatever the
// mode. In relative mode a relative part is stored as its distance from the formula's cell: with
// CellRow 4, row 6 becomes 2 and row 1 becomes -3. An absolute part keeps its own number, and a
// fully absolute reference needs no offsets and becomes a plain Ref.
void TFormulaConvertTextToInternal::AddRef(int32_t row, int32_t col, bool rowAbsolute, bool colAbsolute) {
  if (Force3D) {
    AddRef3d(Default3DSheet, row, col, rowAbsolute, colAbsolute);
    return;
  }
  if (RelativeMode && !(rowAbsolute && colAbsolute)) {
    AddTokenWithWhitespace(MakeToken<TRefNToken>(ptg::RefN, rowAbsolute ? row : row - CellRow,
                                                 colAbsolute ? col : col - CellCol, rowAbsolute, colAbsolute,
                                                 2));
    return;
  }
  AddTokenWithWhitespace(MakeToken<TRefToken>(ptg::Ref, row, col, rowAbsolute, colAbsolute));
}

void TFormulaConvertTextToInternal::AddRefError() {
  if (Force3D) {
    AddRef3dError(u"");
    return;
  }
  AddTokenWithWhitespace(MakeToken<TRefToken>(ptg::RefErr, 0, 0, false, false));
}

void TFormulaConvertTextToInternal::AddArea(int32_t row1, int32_t row2, int32_t col1, int32_t col2,
                                            bool row1Absolute, bool row2Absolute, bool col1Absolute,
                                            bool col2Absolute) {
  if (Force3D) {
    AddArea3d(Default3DSheet, row1, row2, col1, col2, row1Absolute, row2Absolute, col1Absolute, col2Absolute);
    return;
  }
  // One relative part is enough for the offset form, and each of the four parts is then converted
  // separately. With CellRow 4, rows $2:7 (1 and 6 counted from zero) are stored as 1 and 2. The
  // token takes its arguments corner by corner, unlike this method, which groups rows and columns.
  if (RelativeMode && !(row1Absolute && row2Absolute && col1Absolute && col2Absolute)) {
    AddTokenWithWhitespace(MakeToken<TAreaNToken>(
        ptg::AreaN, row1Absolute ? row1 : row1 - CellRow, col1Absolute ? col1 : col1 - CellCol, row1Absolute,
        col1Absolute, row2Absolute ? row2 : row2 - CellRow, col2Absolute ? col2 : col2 - CellCol,
        row2Absolute, col2Absolute, 2));
    return;
  }
  AddTokenWithWhitespace(MakeToken<TAreaToken>(ptg::Area, row1, col1, row1Absolute, col1Absolute, row2, col2,
                                               row2Absolute, col2Absolute));
}

void TFormulaConvertTextToInternal::AddRef3d(const std::u16string& sheet, int32_t row, int32_t col,
                                             bool rowAbsolute, bool colAbsolute) {
  const int32_t externSheet = ExternSheetOf(sheet);
  // Unlike AddRef, relative mode uses the offset token even when both parts are absolute, and the
  // id remains Ref3d. The token's type is what tells the two apart.
  if (RelativeMode) {
    AddTokenWithWhitespace(MakeToken<TRef3dNToken>(ptg::Ref3d, externSheet, rowAbsolute ? row : row - CellRow,
                                                   colAbsolute ? col : col - CellCol, rowAbsolute,
                                                   colAbsolute, 2));
    return;
  }
  AddTokenWithWhitespace(MakeToken<TRef3dToken>(ptg::Ref3d, externSheet, row, col, rowAbsolute, colAbsolute));
}

void TFormulaConvertTextToInternal::AddRef3dError(const std::u16string& sheet) {
  AddTokenWithWhitespace(MakeToken<TRef3dToken>(ptg::RefErr3d, ExternSheetOf(sheet), 0, 0, false, false));
}

void TFormulaConvertTextToInternal::AddArea3d(const std::u16string& sheet, int32_t row1, int32_t row2,
                                              int32_t col1, int32_t col2, bool row1Absolute,
                                              bool row2Absolute, bool col1Absolute, bool col2Absolute) {
  const int32_t externSheet = ExternSheetOf(sheet);
  // As in AddRef3d, the relative form shares the id of the ordinary one and is chosen even for a
  // fully absolute area.
  if (RelativeMode) {
    AddTokenWithWhitespace(MakeToken<TArea3dNToken>(
        ptg::Area3d, externSheet, row1Absolute ? row1 : row1 - CellRow, col1Absolute ? col1 : col1 - CellCol,
        row1Absolute, col1Absolute, row2Absolute ? row2 : row2 - CellRow,
        col2Absolute ? col2 : col2 - CellCol, row2Absolute, col2Absolute, 2));
    return;
  }
  AddTokenWithWhitespace(MakeToken<TArea3dToken>(ptg::Area3d, externSheet, row1, col1, row1Absolute,
                                                 col1Absolute, row2, col2, row2Absolute, col2Absolute));
}

void TFormulaConvertTextToInternal::AddStructRef(int32_t externSheet, const std::u16string& tableName,
                                                 const std::u16string& specifier) {
  // Virtual mode keeps the two texts and returns before the pending list is touched, so these
  // references are never queued for completion.
  if (Workbook != nullptr && Workbook->VirtualMode()) {
    AddTokenWithWhitespace(MakeToken<TVirtualModeStructRefToken>(tableName, specifier));
    return;
  }
  auto owned = MakeToken<TStructRefToken>(Workbook, externSheet, tableName, specifier, FormulaText, ParsePos,
                                          ReadingMode);
  // Until the table is known the reference keeps the names it was written with, so a reference
  // that is never completed still reads as written.
  if (ReadingMode)
    owned->Args = TStructRefToken::ParseBracketText(tableName, specifier, nullptr, -1, nullptr);
  // The list needs the address after ownership has moved to the builder. The entry is added last,
  // so a failure while emitting white space cannot leave an entry for a token already released.
  TStructRefToken* token = owned.get();
  AddTokenWithWhitespace(owned.release());
  if (PendingStructRefs != nullptr) PendingStructRefs->Add({token, SheetIndex, CellRow, CellCol, specifier});
}

void TFormulaConvertTextToInternal::AddWhitespace(uint8_t count, int32_t kind) {
  // Bypasses AddTokenWithWhitespace, since white space must not have white space emitted before
  // it.
  AddToken(FunctionCache->GetAttrSpaceToken(kind, count, false));
}

void TFormulaConvertTextToInternal::AddParen() { AddTokenWithWhitespace(TParenToken::Instance()); }

void TFormulaConvertTextToInternal::AddRefOperator(uint8_t id) {
  switch (id) {
    case ptg::Isect:
      AddTokenWithWhitespace(TISectToken::Instance());
      return;
    case ptg::Union:
      AddTokenWithWhitespace(TUnionToken::Instance());
      return;
    case ptg::Range:
      AddTokenWithWhitespace(TRangeToken::Instance());
      return;
    default:
      AddUnsupported();
  }
}

void TFormulaConvertTextToInternal::AddOperator(int32_t id) {
  TTokenPtr<> token = SharedOperatorToken(id);
  // A token that is not shared is taken to mean that the id has no operator. It is dropped, and
  // the unsupported path decides between an error and a placeholder.
  if (!token->IsShared()) {
    token.reset();
    AddUnsupported();
    return;
  }
  AddTokenWithWhitespace(std::move(token));
}

// A function with a fixed argument count gets the Func form; a variable count, or FutureInXls,
// needs FuncVar. With minimum and maximum both 1 it is Func, with 1 and 3 FuncVar.
void TFormulaConvertTextToInternal::AddFunction(const TCellFunctionData* function, int32_t argCount) {
  int32_t id;
  if (function->MinArgCount == function->GetMaxArgCount() && !function->FutureInXls) {
    id = TokenIdWithClass(ptg::Func, function->ReturnClass);
  } else {
    int32_t cls = function->ReturnClass;
    // Runs before the function token is added, so the operand examined is the one emitted just
    // before it. Function 255 takes reference class when that operand is a reference.
    if (function->Id == 255 && IsLastOperandReference()) cls = 1;
    id = TokenIdWithClass(ptg::FuncVar, cls);
  }
  AddTokenWithWhitespace(GetFunctionToken(id, function, argCount, *FunctionCache));
}

void TFormulaConvertTextToInternal::AddMissingArg() {
  // A skipped argument still occupies a token, so IF(A1,,2) leaves three operands for its
  // function.
  AddTokenWithWhitespace(TMissingArgDataToken::Instance());
}

void TFormulaConvertTextToInternal::AddArray(const TFormulaValueArrayRef& values) {
  // The cache takes ownership of the new array token and hands back the token to emit.
  AddTokenWithWhitespace(FunctionCache->AddArrayToken(std::make_unique<TArrayDataToken>(0x60, values)));
}

void TFormulaConvertTextToInternal::AddLambdaParamRef(const std::u16string& name) {
  AddTokenWithWhitespace(MakeToken<TLambdaParamReferenceToken>(name));
}

void TFormulaConvertTextToInternal::AddLambdaParamDef(const std::u16string& name, bool optional) {
  AddToken(MakeToken<TLambdaParamDefinitionToken>(name, optional).release());
}

// Operand classes

int32_t TFormulaConvertTextToInternal::LastOperandClass(int32_t id) const {
  // These yield references although the class bits of their ids need not say so, hence the test by
  // id before the bits are read.
  if (id == ptg::Isect || id == ptg::Union || id == ptg::Range || id == ptg::StructRef ||
      id == ptg::VirtualStructRef || id == ptg::LambdaParamDef)
    return 1;
  if (id == ptg::LambdaParamRef || id == ptg::LambdaParamRefCaptured) return 0;
  if (id < 0) return 0;
  // Bits 0x60 hold the class: 0x24 gives 1, 0x44 gives 0 and 0x64 gives 2. Ids without these bits,
  // such as plain operators and constants, count as values.
  switch (id & 0x60) {
    case 0x20:
      return 1;
    case 0x60:
      return 2;
    default:
      return 0;
  }
}

// Adapts the last operand to the class its consumer requires. A required value becomes an array
// inside an array context, and an existing array is spared outside one when keepArray is set. A
// required reference leaves the operand alone, except that a value in an array context becomes an
// array. Any other requirement gives an array.
void TFormulaConvertTextToInternal::SetArgumentClass(int32_t requiredClass, const TParseState& state,
                                                     bool keepArray) {
  // No operand has been emitted yet, as with an operator or bracket that has nothing before it.
  // The error names the character just read, or a space when the position lies outside the text.
  if (LastOperandIndex < 0) {
    const char16_t before =
        ParsePos > 0 && ParsePos <= TextLength ? MessageText[static_cast<size_t>(ParsePos - 1)] : u' ';
    RaiseCoreError(TCoreError::UnexpectedCharacter, {std::u16string(1, before), ParsePos, MessageText});
  }
  TBaseParsedToken* token = Builder->GetToken(LastOperandIndex);
  const int32_t id = token->GetKindId();
  const int32_t current = LastOperandClass(id);
  int32_t wanted = current;
  const bool arrayContext = state.InArrayContext && state.Depth > 0;
  if (requiredClass == 0) {
    if (arrayContext)
      wanted = 2;
    else if (!(keepArray && current == 2))
      wanted = 0;
  } else if (requiredClass == 1) {
    if (arrayContext && current == 0) wanted = 2;
  } else {
    wanted = 2;
  }
  // Negative ids and ids without class bits have no class to change; setting bits on them would
  // produce a different token.
  if (id < 0 || (id & 0x60) == 0) return;
  // Clears the old class and sets the new one, keeping the token kind: 0x24 wanted as a value
  // becomes 0x44, as an array 0x64.
  const int32_t newId = (id & ~0x60) | (wanted == 0 ? 0x40 : wanted == 1 ? 0x20 : 0x60);
  if (newId == id) return;
  // SetId may return a new token, which then takes the old one's place at the same index, so
  // LastOperandIndex stays valid. A null result leaves the list as it is.
  if (TTokenPtr<> replacement = token->SetId(newId, FunctionCache))
    Builder->SetToken(LastOperandIndex, std::move(replacement));
}

bool TFormulaConvertTextToInternal::IsLastOperandReference() {
  if (LastOperandIndex < 0) return false;
  TBaseParsedToken* token = Builder->GetToken(LastOperandIndex);
  // A variable-argument call of function 255 counts as a reference whatever its class bits say.
  if (auto* f = AsFunctionTokenOrNil(token))
    if (f->GetBaseId() == ptg::FuncVar && f->FunctionData != nullptr && f->FunctionData->Id == 255)
      return true;
  return LastOperandClass(token->GetKindId()) == 1;
}

// Gives the last operand the bare FuncVar id, which is the reference class. It does nothing
// without an operand, for a token that is no function, for one already in that form, or for one
// that is not shared.
void TFormulaConvertTextToInternal::MakeLastFunctionReference() {
  if (LastOperandIndex < 0) return;
  TBaseParsedToken* token = Builder->GetToken(LastOperandIndex);
  auto* f = AsFunctionTokenOrNil(token);
  if (f == nullptr || f->GetId() == ptg::FuncVar || f->IsShared() == false) return;
  if (TTokenPtr<> replacement = f->SetId(ptg::FuncVar, FunctionCache))
    Builder->SetToken(LastOperandIndex, std::move(replacement));
}

const TCellFunctionData* TFormulaConvertTextToInternal::FindFunction(const std::u16string& name) {
  return TXlsFunction::FindByName(name);
}

}  // namespace workbook

#include "workbook/cells/cell_address.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"

namespace workbook {

// Parses one stored formula in reading mode; row and col count from zero. sharedMaster selects
// relative mode, so relative references are kept as offsets from this cell. The entries added to
// pending point at tokens owned by the returned list. Under tolerant loading a formula that fails
// is reported and yields null, which the caller must expect; otherwise the error is passed on.
std::unique_ptr<TParsedTokenList> ConvertXlsxCellFormula(IFormulaWorkbook& workbook, int32_t sheet,
                                                         const std::u16string& storedText, int32_t row,
                                                         int32_t col, bool sharedMaster,
                                                         TPendingStructRefList* pending) {
  std::u16string text = storedText;
  // The stored text may or may not begin with an equals sign. Removing one before the formula
  // symbol is inserted gives both spellings the same start.
  if (!text.empty() && text[0] == u'=') text = StrRemove(text, 0, 1);
  text = StrInsert(text, 0, GetFormulaSymbol(3));
  try {
    // Unsupported constructs raise here, so they take the same recovery path as syntax errors and
    // no placeholder is stored.
    auto converter =
        TFormulaConvertTextToInternal::CreateForReader(&workbook, sheet, text, true, sharedMaster);
    converter->SetPendingStructRefs(pending);
    if (workbook.GetSheetType(sheet) == 3) converter->SetMacroSheetMode();
    // Must precede Parse, which uses the position for relative offsets and for pending entries.
    converter->SetCellRowCol(row, col);
    converter->Parse();
    return converter->ExtractTokens();
  } catch (const EVadiDazException& e) {
    if (!workbook.TolerantLoading()) throw;
    // Builds an address counted from one for the report: row 4 and col 1 on Sheet1 give Sheet1!B5.
    std::u16string where = workbook.GetSheetName(sheet) + u"!" + ColumnToLetters(col + 1);
    const std::string digits = std::to_string(row + 1);
    where.append(digits.begin(), digits.end());
    ReportRecoverableError(std::make_unique<TRecoveryInvalidFormulaTokens>(e.Message(), where));
    return nullptr;
  }
}

}  // namespace workbook
