// LAMBDA and LET parameters: the tokens for a parameter's definition and its uses (no binary form),
// and the stack of parameter scopes the text parser keeps while it reads a formula.
#pragma once

#include <string>
#include <vector>

#include "workbook/cells/calc_value.h"
#include "workbook/formulas/parsed_token.h"

namespace workbook {

class TLambdaParamDefinitionToken : public TBaseParsedToken {
 public:
  TLambdaParamDefinitionToken(std::u16string name, bool isOptional)
      : TBaseParsedToken(0), Name(std::move(name)), IsOptional(isOptional) {}
  TESS_TOKEN_DOCLONE(TLambdaParamDefinitionToken)
  int32_t GetId() const override { return ptg::Err; }
  int32_t GetBaseId() const override { return ptg::LambdaParamDef; }
  int32_t GetKindId() const override { return ptg::LambdaParamDef; }
  bool SameToken(const TBaseParsedToken* other) const override;
  // File form "_xlpm.x" / "_xlop.y"; display form "x", or "[y]" with bracketOptional.
  std::u16string GetText(bool forFile, bool bracketOptional) const;

  std::u16string Name;
  bool IsOptional;

 protected:
  TLambdaParamDefinitionToken(const TLambdaParamDefinitionToken&) = default;
};

class TBaseLambdaParamReferenceToken : public TBaseParsedToken {
 public:
  explicit TBaseLambdaParamReferenceToken(std::u16string name) : TBaseParsedToken(0), Name(std::move(name)) {}
  int32_t GetId() const override { return ptg::Err; }
  bool SameToken(const TBaseParsedToken* other) const override;
  std::u16string GetText(bool forFile) const { return forFile ? u"_xlpm." + Name : Name; }

  std::u16string Name;

 protected:
  TBaseLambdaParamReferenceToken(const TBaseLambdaParamReferenceToken&) = default;
};

class TLambdaParamReferenceToken : public TBaseLambdaParamReferenceToken {
 public:
  using TBaseLambdaParamReferenceToken::TBaseLambdaParamReferenceToken;
  TESS_TOKEN_DOCLONE(TLambdaParamReferenceToken)
  int32_t GetBaseId() const override { return ptg::LambdaParamRef; }
  int32_t GetKindId() const override { return ptg::LambdaParamRef; }

 protected:
  TLambdaParamReferenceToken(const TLambdaParamReferenceToken&) = default;
};

class TLambdaParamRefCapturedToken : public TBaseLambdaParamReferenceToken {
 public:
  TLambdaParamRefCapturedToken(std::u16string name, const TFormulaValue& value)
      : TBaseLambdaParamReferenceToken(std::move(name)), Value(value) {}
  TESS_TOKEN_DOCLONE(TLambdaParamRefCapturedToken)
  int32_t GetBaseId() const override { return ptg::LambdaParamRefCaptured; }
  int32_t GetKindId() const override { return ptg::LambdaParamRefCaptured; }
  bool SameToken(const TBaseParsedToken* other) const override;

  TFormulaValue Value;

 protected:
  TLambdaParamRefCapturedToken(const TLambdaParamRefCapturedToken&) = default;
};

TLambdaParamDefinitionToken* AsLambdaParamDefinitionTokenOrNil(TBaseParsedToken* token);
TBaseLambdaParamReferenceToken* AsBaseLambdaParamReferenceTokenOrNil(TBaseParsedToken* token);
TLambdaParamRefCapturedToken* AsLambdaParamRefCapturedTokenOrNil(TBaseParsedToken* token);
TLambdaParamReferenceToken* AsLambdaParamReferenceTokenOrNil(TBaseParsedToken* token);

bool IsLambdaNameChar(char16_t c);
bool IsLambdaNameStartChar(char16_t c);
bool IsValidLambdaParamName(const std::u16string& name, bool r1c1);

// Parameter scopes of LAMBDA and LET, innermost last.
class TLambdaParameterParseStack {
 public:
  void PushScope() { scopes_.emplace_back(); }
  // TCoreError::InternalError with no scope open.
  void PopScope();
  // TCoreError::InternalError with no scope open, TCoreError::InvalidParameterName for a malformed name
  // (unless skipNameCheck), TCoreError::DuplicateParameter for a name
  // declared twice in the innermost scope (ignoring case).
  void AddParameter(const std::u16string& name, const std::u16string& formulaText, bool skipNameCheck,
                    bool r1c1);
  bool IsParameter(const std::u16string& name) const;
  size_t Depth() const { return scopes_.size(); }

 private:
  std::vector<std::vector<std::u16string>> scopes_;
};

}  // namespace workbook
