/*
 * Translates formulas between the engine's parsed tokens and the public token list, one token at a
 * time and in the same reverse Polish order. Towards the public form, TCalleeTracker replays the
 * evaluation stack to tell calls of lambda values from calls by name, and ToPublic then picks the
 * public class by the token's dynamic type. Towards the engine, ToParsed dispatches on Kind and
 * checks ids and values, and what it cannot accept ends in NotSupported, which throws. Operators
 * and the parenthesis come from process-wide instances, while functions, arrays and whitespace
 * come from the workbook's function cache, so a parsed list is tied to that workbook.
 */
#include "workbook/formulas/public_token_conversion.h"

#include <algorithm>
#include <vector>

#include "workbook/formulas/attribute_tokens.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/lambda_tokens.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/operator_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {
namespace {

// The engine's own sheet: relative parts of N forms wrap there.
constexpr int32_t EngineSheetKind = 2;

// Being noreturn, it can end a function or a switch case that has a result to give, with no return
// statement after it.
[[noreturn]] void NotSupported(int32_t tokenId) {
  RaiseXlsAdapterError(TXlsAdapterError::FormulaTokenNotSupported, {tokenId});
}

bool IsRangeOperator(int32_t id) { return id == ptg::Isect || id == ptg::Union || id == ptg::Range; }

// Covers 0x03 to 0x0E and 0x12 to 0x14. The gap, 0x0F to 0x11, belongs to IsRangeOperator, so no
// id passes both tests.
bool IsOperator(int32_t id) {
  return (id >= ptg::Add && id <= ptg::Ne) || (id >= ptg::Uplus && id <= ptg::Percent);
}

TTokenCellPart CellPart(int32_t row, int32_t col, bool rowAbsolute, bool colAbsolute) {
  return TTokenCellPart{row, col, rowAbsolute, colAbsolute};
}

std::unique_ptr<TToken> ReferenceToPublic(const TBaseRefToken& ref) {
  // The error form has to be tested first: an error reference is still a TRefToken or TAreaToken
  // (ErrorReferenceToParsed builds it that way) and would otherwise come out as an ordinary
  // address. Its position is dropped, and only the id and the sheet index survive.
  if (ref.IsErrorForm()) {
    auto t = std::make_unique<TTokenReferenceError>();
    t->TokenId = ref.GetId();
    t->ExternSheet = ref.GetExternSheet();
    return t;
  }
  if (const auto* area = dynamic_cast<const TAreaToken*>(&ref)) {
    std::unique_ptr<TTokenCellRange> t = ref.IsRelativeForm() ? std::make_unique<TTokenRelativeCellRange>()
                                                              : std::make_unique<TTokenCellRange>();
    t->TokenId = ref.GetId();
    t->ExternSheet = ref.GetExternSheet();
    t->First = CellPart(area->Row1, area->Col1, area->Row1Absolute, area->Col1Absolute);
    t->Last = CellPart(area->Row2, area->Col2, area->Row2Absolute, area->Col2Absolute);
    return t;
  }
  // The cast is to a reference, so a class that is neither an area nor a cell throws std::bad_cast
  // here instead of giving a null pointer.
  const auto& cell = dynamic_cast<const TRefToken&>(ref);
  std::unique_ptr<TTokenCellAddress> t = ref.IsRelativeForm() ? std::make_unique<TTokenRelativeCellAddress>()
                                                              : std::make_unique<TTokenCellAddress>();
  t->TokenId = ref.GetId();
  t->ExternSheet = ref.GetExternSheet();
  t->Cell = CellPart(cell.Row, cell.Col, cell.RowAbsolute, cell.ColAbsolute);
  return t;
}

std::unique_ptr<TToken> DataToPublic(const TBaseParsedToken& token) {
  auto t = std::make_unique<TTokenData>();
  t->TokenId = token.GetId();
  // Integer and floating constants both become a number value. TokenId is what keeps them apart,
  // and DataToParsed needs it to choose the class on the way back. A class outside this chain
  // gives nil, which ToPublic turns into an unsupported token.
  if (const auto* i = dynamic_cast<const TIntDataToken*>(&token))
    t->Value = TSingleFormulaValue::FromNumber(i->GetNumber());
  else if (const auto* n = dynamic_cast<const TNumDataToken*>(&token))
    t->Value = TSingleFormulaValue::FromNumber(n->Value);
  else if (const auto* s = dynamic_cast<const TStrDataToken*>(&token))
    t->Value = TSingleFormulaValue::FromString(s->Text);
  else if (const auto* b = dynamic_cast<const TBoolDataToken*>(&token))
    t->Value = TSingleFormulaValue::FromBoolean(b->Value);
  else if (const auto* e = dynamic_cast<const TErrDataToken*>(&token))
    t->Value = TSingleFormulaValue::FromError(e->ErrorCode);
  else
    return nullptr;
  return t;
}

// Keeps the id and the operand count, so a reader can still follow the stack across the token. The
// way back is closed: ToParsed throws for this kind.
std::unique_ptr<TToken> Unsupported(const TBaseParsedToken& token) {
  auto t = std::make_unique<TTokenUnsupported>();
  t->TokenId = token.GetId();
  t->ArgCount = token.ArgCount;
  return t;
}

// Follows the values the tokens leave for evaluation, each marked when it is a bare defined or
// external name: a user-defined call takes its callee from there, and a callee that is no name is a
// lambda value.
class TCalleeTracker {
 public:
  // Takes the token's place in the evaluation; true when it is a call of a lambda value.
  bool Step(const TBaseParsedToken& token) {
    // TParenToken derives from TIgnoreInCalcToken, so it must be caught before the general test
    // below. It leaves the stack depth alone and only clears the name mark of the top value.
    if (dynamic_cast<const TParenToken*>(&token) != nullptr) {
      if (!names_.empty()) names_.back() = false;  // "(Name)(2)" calls the expression's value
      return false;
    }
    if (dynamic_cast<const TIgnoreInCalcToken*>(&token) != nullptr) return false;
    const size_t operands = static_cast<size_t>(std::max(token.ArgCount, 0));
    // Capped at the stack size, so a list with too few operands cannot make the subtraction below
    // wrap around.
    const size_t taken = std::min(operands, names_.size());
    // The callee is the first operand and so the deepest one taken. For "Name(2)" the stack is
    // {true, false} and the call has 2 operands, so index 0 is read: a name, no lambda call. For
    // "(Name)(2)" the parenthesis has made it {false, false}, and the same call counts as a lambda
    // call. The index is only read when all operands are present.
    const bool lambdaCall = dynamic_cast<const TUserDefinedToken*>(&token) != nullptr && operands > 0 &&
                            taken == operands && !names_[names_.size() - operands];
    // The operands leave the stack and exactly one result takes their place, whatever the token
    // is. Only a name token marks its result as a name.
    names_.resize(names_.size() - taken);
    names_.push_back(dynamic_cast<const TNameToken*>(&token) != nullptr);
    return lambdaCall;
  }

 private:
  // One entry per value on the replayed evaluation stack, the top at the back; true means the
  // value is a bare name.
  std::vector<bool> names_;
};

// The public form of one token; nil for the tokens that only steer evaluation.
std::unique_ptr<TToken> ToPublic(TBaseParsedToken& token, IFormulaWorkbook* workbook, bool lambdaCall) {
  // The order of the tests matters where a later one is broader: function calls and whitespace are
  // picked out before the attribute test that drops tokens, and the classes with their own public
  // form come before the fallback to an unsupported token.
  if (auto* ref = dynamic_cast<TBaseRefToken*>(&token)) return ReferenceToPublic(*ref);
  // AsFunction also answers for the SUM attribute, so that one leaves as a function with its own
  // id, which FunctionToParsed recognises on the way back.
  if (TBaseFunctionToken* call = AsFunctionTokenOrNil(&token)) {
    // A call of a lambda value has no function name to show. ArgCount still includes the callee,
    // which is the first operand in the list.
    if (lambdaCall) {
      auto t = std::make_unique<TTokenLambdaCallName>();
      t->TokenId = call->GetId();
      t->ArgCount = call->ArgCount;
      return t;
    }
    auto t = std::make_unique<TTokenFunction>();
    t->TokenId = call->GetId();
    t->ArgCount = call->ArgCount;
    // Without function data, FunctionId and Name keep their defaults and only the id and the
    // argument count are filled.
    if (const TCellFunctionData* data = call->GetFunctionData()) {
      t->FunctionId = data->Id;
      t->Name = data->Name;
    }
    return t;
  }
  if (TAttrSpaceToken* space = AsAttrSpaceTokenOrNil(&token)) {
    auto t = std::make_unique<TTokenWhitespace>();
    t->SpaceKind = space->Kind;
    t->Count = space->Count;
    t->Volatile = space->HasVolatileBit;
    return t;
  }
  // Nil makes ParsedToPublicTokens skip the token, so the public list can be shorter than the
  // parsed one. A list converted back does not regain these tokens.
  if (dynamic_cast<TAttrToken*>(&token) != nullptr || dynamic_cast<TSimpleMemToken*>(&token) != nullptr)
    return nullptr;
  if (dynamic_cast<TParenToken*>(&token) != nullptr) return std::make_unique<TTokenParenthesis>();
  if (auto* name = dynamic_cast<TNameToken*>(&token)) {
    auto t = std::make_unique<TTokenName>();
    t->TokenId = name->GetId();
    t->ExternSheet = name->GetExternSheet();
    t->NameIndex = name->NameIndex - 1;  // tokens count names from 1
    // The index handed over is already the zero-based one. Without a workbook the name text stays
    // empty, but the index and the sheet still identify the name.
    if (workbook != nullptr) t->Name = workbook->GetNameText(t->ExternSheet, t->NameIndex);
    return t;
  }
  if (dynamic_cast<TDataToken*>(&token) != nullptr) {
    std::unique_ptr<TToken> data = DataToPublic(token);
    return data ? std::move(data) : Unsupported(token);
  }
  if (TArrayDataToken* array = AsArrayDataTokenOrNil(&token)) {
    auto t = std::make_unique<TTokenDataArray>();
    t->TokenId = array->GetId();
    t->Values = CopyFormulaValueArray(array->Values);
    return t;
  }
  if (auto* structured = dynamic_cast<TStructRefToken*>(&token)) {
    auto t = std::make_unique<TTokenStructuredReference>();
    if (structured->ExternSheet >= 0 && workbook != nullptr) {
      bool outside = false;
      std::u16string first, last;
      workbook->GetExternSheetInfo(structured->ExternSheet, outside, t->ExternalFile, first, last);
      // GetExternSheetInfo writes straight into ExternalFile, so it is cleared again for a sheet
      // of this workbook. StructuredToParsed relies on this: a non-empty file there means a
      // reference to another workbook.
      if (!outside) t->ExternalFile.clear();
    }
    t->TableName = structured->TableName;
    t->Specifiers = structured->Args.Specifiers;
    t->FirstColumnName = structured->Args.FirstColumnName;
    t->LastColumnName = structured->Args.LastColumnName;
    t->SpaceAfterComma = structured->Args.SpaceAfterComma;
    t->SpaceInsideBrackets = structured->Args.SpaceInsideBrackets;
    return t;
  }
  if (TLambdaParamDefinitionToken* def = AsLambdaParamDefinitionTokenOrNil(&token)) {
    auto t = std::make_unique<TTokenLambdaParameterDefinition>();
    t->Name = def->Name;
    t->IsOptional = def->IsOptional;
    return t;
  }
  // Every class under TBaseLambdaParamReferenceToken takes this one public form, and ToParsed
  // makes a TLambdaParamReferenceToken from it.
  if (TBaseLambdaParamReferenceToken* param = AsBaseLambdaParamReferenceTokenOrNil(&token)) {
    auto t = std::make_unique<TTokenLambdaParameterReference>();
    t->Name = param->Name;
    return t;
  }
  const int32_t id = token.GetId();
  // The class is tested before the id because a TUnsupportedToken can carry any id; only a static
  // token's id is fixed by its class.
  if (dynamic_cast<TStaticToken*>(&token) != nullptr) {
    if (id == ptg::MissArg) return std::make_unique<TTokenMissingArgument>();
    if (IsRangeOperator(id)) {
      auto t = std::make_unique<TTokenRangeOp>();
      t->TokenId = id;
      return t;
    }
    if (IsOperator(id)) {
      auto t = std::make_unique<TTokenOperator>();
      t->TokenId = id;
      return t;
    }
  }
  return Unsupported(token);
}

// Reference ids of one family (any operand class) only.
void RequireFamily(int32_t id, std::initializer_list<int32_t> bases) {
  // Folding first lets every operand class through: with Ref allowed, 0x24, 0x44 and 0x64 pass,
  // while Area 0x25 throws. The error carries the id as given, not the folded one.
  const int32_t base = PtgBaseId(id);
  for (int32_t b : bases)
    if (base == b) return;
  NotSupported(id);
}

TTokenPtr<> CellToParsed(const TTokenCellAddress& t) {
  const TTokenCellPart& c = t.Cell;
  const bool relative = t.Kind == TTokenType::RelativeCellAddress;
  // The sheet index decides the family: from 0 up the id must be of the Ref3d family, below 0 of
  // Ref or RefN. A relative address with a sheet has no id of its own, so there Kind alone tells
  // it from the absolute one.
  if (t.ExternSheet >= 0) {
    RequireFamily(t.TokenId, {ptg::Ref3d});
    if (relative)
      return MakeToken<TRef3dNToken>(t.TokenId, t.ExternSheet, c.Row, c.Col, c.RowAbsolute, c.ColAbsolute,
                                     EngineSheetKind);
    return MakeToken<TRef3dToken>(t.TokenId, t.ExternSheet, c.Row, c.Col, c.RowAbsolute, c.ColAbsolute);
  }
  if (relative) {
    RequireFamily(t.TokenId, {ptg::RefN});
    return MakeToken<TRefNToken>(t.TokenId, c.Row, c.Col, c.RowAbsolute, c.ColAbsolute, EngineSheetKind);
  }
  RequireFamily(t.TokenId, {ptg::Ref});
  return MakeToken<TRefToken>(t.TokenId, c.Row, c.Col, c.RowAbsolute, c.ColAbsolute);
}

TTokenPtr<> RangeToParsed(const TTokenCellRange& t) {
  const TTokenCellPart& a = t.First;
  const TTokenCellPart& b = t.Last;
  const bool relative = t.Kind == TTokenType::RelativeCellRange;
  // Follows the same scheme as CellToParsed, with the Area ids. The two corners are passed on as
  // given, without being sorted.
  if (t.ExternSheet >= 0) {
    RequireFamily(t.TokenId, {ptg::Area3d});
    if (relative)
      return MakeToken<TArea3dNToken>(t.TokenId, t.ExternSheet, a.Row, a.Col, a.RowAbsolute, a.ColAbsolute,
                                      b.Row, b.Col, b.RowAbsolute, b.ColAbsolute, EngineSheetKind);
    return MakeToken<TArea3dToken>(t.TokenId, t.ExternSheet, a.Row, a.Col, a.RowAbsolute, a.ColAbsolute,
                                   b.Row, b.Col, b.RowAbsolute, b.ColAbsolute);
  }
  if (relative) {
    RequireFamily(t.TokenId, {ptg::AreaN});
    return MakeToken<TAreaNToken>(t.TokenId, a.Row, a.Col, a.RowAbsolute, a.ColAbsolute, b.Row, b.Col,
                                  b.RowAbsolute, b.ColAbsolute, EngineSheetKind);
  }
  RequireFamily(t.TokenId, {ptg::Area});
  return MakeToken<TAreaToken>(t.TokenId, a.Row, a.Col, a.RowAbsolute, a.ColAbsolute, b.Row, b.Col,
                               b.RowAbsolute, b.ColAbsolute);
}

TTokenPtr<> ErrorReferenceToParsed(const TTokenReferenceError& t) {
  const int32_t base = PtgBaseId(t.TokenId);
  if (base == ptg::RefErr || base == ptg::RefErr3d) {
    // The token is built as a normal reference at row 0, column 0, because the public error token
    // carries no position. The caller's error id, operand class included, then replaces the id
    // given to the constructor.
    TTokenPtr<TRefToken> token =
        t.ExternSheet >= 0
            ? MakeToken<TRef3dToken>(PtgWithClass(ptg::Ref3d, ocReference), t.ExternSheet, 0, 0, false, false)
            : MakeToken<TRefToken>(PtgWithClass(ptg::Ref, ocReference), 0, 0, false, false);
    token->Id = t.TokenId;
    return token;
  }
  if (base == ptg::AreaErr || base == ptg::AreaErr3d) {
    TTokenPtr<TAreaToken> token =
        t.ExternSheet >= 0 ? MakeToken<TArea3dToken>(PtgWithClass(ptg::Area3d, ocReference), t.ExternSheet, 0,
                                                     0, false, false, 0, 0, false, false)
                           : MakeToken<TAreaToken>(PtgWithClass(ptg::Area, ocReference), 0, 0, false, false,
                                                   0, 0, false, false);
    token->Id = t.TokenId;
    return token;
  }
  NotSupported(t.TokenId);
}

TTokenPtr<> FunctionToParsed(const TTokenFunction& t, IFormulaWorkbook& workbook) {
  // Has to come before the family check, since Attr (0x19) folds to itself and would be refused
  // there. The function id, name and argument count of the public token are not read in this case.
  if (t.TokenId == ptg::Attr) return SharedToken(TAttrSumToken::Instance());
  const int32_t base = PtgBaseId(t.TokenId);
  if (base != ptg::Func && base != ptg::FuncVar) NotSupported(t.TokenId);
  const TCellFunctionData* data = nullptr;
  // The id is tried first and the name is the fallback, both for a negative id and for one that is
  // not found. A public token can therefore give a name alone; the call throws only when neither
  // leads to a function.
  if (t.FunctionId >= 0) {
    bool found = false;
    data = TXlsFunction::TryFindById(t.FunctionId, found);
    if (!found) data = nullptr;
  }
  if (data == nullptr && !t.Name.empty()) data = TXlsFunction::FindByName(t.Name);
  if (data == nullptr) NotSupported(t.TokenId);
  // The token belongs to the workbook's function cache, and SharedToken only puts it in the owner
  // form that the builder takes.
  return SharedToken(GetFunctionToken(t.TokenId, data, t.ArgCount, workbook.GetFunctionCache()));
}

TTokenPtr<> LambdaCallToParsed(const TTokenLambdaCallName& t, IFormulaWorkbook& workbook) {
  // At least one argument is needed because the callee itself counts as the first. "(Name)(2)" has
  // an ArgCount of 2.
  if (PtgBaseId(t.TokenId) != ptg::FuncVar || t.ArgCount < 1 || t.ArgCount > 255) NotSupported(t.TokenId);
  return SharedToken(
      GetFunctionToken(t.TokenId, TXlsFunction::FindById(255), t.ArgCount, workbook.GetFunctionCache()));
}

TTokenPtr<> DataToParsed(const TTokenData& t) {
  const TSingleFormulaValue& v = t.Value;
  switch (t.TokenId) {
    case ptg::Int:
      // The range is checked before the cast, since converting a double outside int32_t is
      // undefined behaviour in C++. 65535 passes; 2.5 is cut to 2 and refused, as are -1 and
      // 70000, which need the Num id. NaN fails the comparisons.
      if (v.IsNumber() && v.Number >= 0 && v.Number <= 65535 && v.Number == static_cast<int32_t>(v.Number))
        return MakeToken<TIntDataToken>(static_cast<int32_t>(v.Number));
      break;
    case ptg::Num:
      if (v.IsNumber()) return MakeToken<TNumDataToken>(v.Number);
      break;
    case ptg::Str:
      if (v.IsString()) return MakeToken<TStrDataToken>(v.Text);
      break;
    case ptg::Bool:
      if (v.IsBoolean()) return MakeToken<TBoolDataToken>(v.AsBoolean());
      break;
    case ptg::Err:
      if (v.IsError()) return MakeToken<TErrDataToken>(v.AsError());
      break;
    default:
      break;
  }
  // Reached when the id is not one of a constant or when the value's kind does not fit the id,
  // such as a string under Bool.
  NotSupported(t.TokenId);
}

TTokenPtr<> ArrayToParsed(const TTokenDataArray& t, IFormulaWorkbook& workbook) {
  if (PtgBaseId(t.TokenId) != ptg::Array || !t.Values) NotSupported(t.TokenId);
  // The new token moves into the cache as a plain std::unique_ptr, and the pointer wrapped here is
  // the one the cache answers.
  return SharedToken(workbook.GetFunctionCache().AddArrayToken(
      std::make_unique<TArrayDataToken>(t.TokenId, CopyFormulaValueArray(t.Values))));
}

TTokenPtr<> StructuredToParsed(const TTokenStructuredReference& t, IFormulaWorkbook& workbook) {
  // -1 stands for no external sheet and is kept when the reference names no file.
  int32_t externSheet = -1;
  if (!t.ExternalFile.empty()) {
    bool own = false;
    int32_t sheet = 0;
    // The file name goes in with brackets and without a sheet, so "Book.xlsx" is looked up as
    // "[Book.xlsx]". The two output arguments are required by the call and not used afterwards.
    externSheet =
        workbook.GetExternSheetIndexEx(u"[" + t.ExternalFile + u"]", false, false, true, false, own, sheet);
  }
  TStructRefArgs args;
  args.Specifiers = t.Specifiers;
  args.FirstColumnName = t.FirstColumnName;
  args.LastColumnName = t.LastColumnName;
  args.SpaceAfterComma = t.SpaceAfterComma;
  args.SpaceInsideBrackets = t.SpaceInsideBrackets;
  return TStructRefToken::CreateFromArgs(&workbook, externSheet, t.TableName, args);
}

TTokenPtr<> ToParsed(const TToken& token, IFormulaWorkbook& workbook) {
  // Kind alone selects the static_cast, so a token whose Kind does not match its class would be
  // read as the wrong type. The relative kinds share a case with the absolute ones because their
  // classes derive from them.
  switch (token.Kind) {
    case TTokenType::CellAddress:
    case TTokenType::RelativeCellAddress:
      return CellToParsed(static_cast<const TTokenCellAddress&>(token));
    case TTokenType::CellRange:
    case TTokenType::RelativeCellRange:
      return RangeToParsed(static_cast<const TTokenCellRange&>(token));
    case TTokenType::Function:
      return FunctionToParsed(static_cast<const TTokenFunction&>(token), workbook);
    case TTokenType::Operator: {
      const int32_t id = static_cast<const TTokenOperator&>(token).TokenId;
      if (!IsOperator(id)) NotSupported(id);
      // The three unary operators are answered directly, with an argument count of 1.
      if (id == ptg::Uplus) return SharedToken(TUPlusToken::Instance());
      if (id == ptg::Uminus) return SharedToken(TNegToken::Instance());
      if (id == ptg::Percent) return SharedToken(TPercentToken::Instance());
      // Only the ids 0x03 to 0x0E are left at this point, and each has an instance, so the
      // fallback to a new token is not reached from here.
      return SharedOperatorToken(id);
    }
    case TTokenType::RangeOp: {
      const int32_t id = static_cast<const TTokenRangeOp&>(token).TokenId;
      if (!IsRangeOperator(id)) NotSupported(id);
      return SharedOperatorToken(id);
    }
    case TTokenType::Whitespace: {
      const auto& t = static_cast<const TTokenWhitespace&>(token);
      // Both limits are checked before the cache is asked. The public whitespace token has no id
      // to report, so the error names Attr instead.
      if (t.SpaceKind < 0 || t.SpaceKind > 6 || t.Count < 0 || t.Count > 255) NotSupported(ptg::Attr);
      return SharedToken(workbook.GetFunctionCache().GetAttrSpaceToken(t.SpaceKind, t.Count, t.Volatile));
    }
    case TTokenType::Parenthesis:
      return SharedToken(TParenToken::Instance());
    case TTokenType::Name: {
      const auto& t = static_cast<const TTokenName&>(token);
      const int32_t base = PtgBaseId(t.TokenId);
      // The id and the sheet index must agree: NameX needs a sheet and Name must have none, and
      // any other pairing throws. The added 1 undoes the shift made in ToPublic, so public index 0
      // is stored as 1.
      if (base == ptg::NameX && t.ExternSheet >= 0)
        return MakeToken<TNameXToken>(t.TokenId, t.ExternSheet, t.NameIndex + 1);
      if (base == ptg::Name && t.ExternSheet < 0) return MakeToken<TNameToken>(t.TokenId, t.NameIndex + 1);
      NotSupported(t.TokenId);
    }
    case TTokenType::Data:
      return DataToParsed(static_cast<const TTokenData&>(token));
    case TTokenType::DataArray:
      return ArrayToParsed(static_cast<const TTokenDataArray&>(token), workbook);
    case TTokenType::MissingArgument:
      return SharedToken(TMissingArgDataToken::Instance());
    case TTokenType::ReferenceError:
      return ErrorReferenceToParsed(static_cast<const TTokenReferenceError&>(token));
    case TTokenType::StructuredReference:
      return StructuredToParsed(static_cast<const TTokenStructuredReference&>(token), workbook);
    case TTokenType::LambdaCallName:
      return LambdaCallToParsed(static_cast<const TTokenLambdaCallName&>(token), workbook);
    case TTokenType::LambdaParameterReference:
      return MakeToken<TLambdaParamReferenceToken>(
          static_cast<const TTokenLambdaParameterReference&>(token).Name);
    case TTokenType::LambdaParameterDefinition: {
      const auto& t = static_cast<const TTokenLambdaParameterDefinition&>(token);
      return MakeToken<TLambdaParamDefinitionToken>(t.Name, t.IsOptional);
    }
    case TTokenType::Unsupported:
      // An unsupported token can be shown in a public list but not turned back, so a formula that
      // contains one cannot be converted as a whole.
      NotSupported(static_cast<const TTokenUnsupported&>(token).TokenId);
    default:
      // A kind without a case has no known token id, so the number in this error is the Kind
      // value.
      NotSupported(static_cast<int32_t>(token.Kind));
  }
}

}  // namespace

// The workbook may be null; name texts and the external files of structured references are then
// left empty.
ITokenList ParsedToPublicTokens(const TParsedTokenList& tokens, IFormulaWorkbook* workbook) {
  ITokenList list = CreateTokenList(tokens.Count());
  TCalleeTracker callees;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    TBaseParsedToken& parsed = *tokens.GetToken(i);
    // Step runs for every token, including those ToPublic drops, and exactly once in list order.
    // Skipping one would shift the replayed stack and misjudge later calls.
    const bool lambdaCall = callees.Step(parsed);
    std::unique_ptr<TToken> token = ToPublic(parsed, workbook, lambdaCall);
    if (token) list->Add(std::move(token));
  }
  return list;
}

// The first token that ToParsed refuses throws out of the loop, so the caller gets either the
// whole formula or no list. The order of the tokens is kept, but whether they form a complete
// expression is not checked here.
std::unique_ptr<TParsedTokenList> PublicToParsedTokens(const TTokenList& tokens, IFormulaWorkbook& workbook) {
  TParsedTokenListBuilder builder;
  for (const std::unique_ptr<TToken>& token : tokens) builder.Add(ToParsed(*token, workbook));
  return builder.ToParsedTokenList();
}

}  // namespace workbook
