// Operator tokens: one process-wide instance per operator class (arithmetic, comparison,
// concatenation, unary signs, percent, the missing argument, the reference operators and the
// parenthesis), shared by every formula of every workbook and never freed by a list; and the
// owned TUnsupportedToken for an operator the engine has no class for.
#pragma once

#include "workbook/formulas/parsed_token.h"

namespace workbook {

// Base of the single-instance tokens: Clone answers the token itself, IsShared is true.
class TStaticToken : public TBaseParsedToken {
 public:
  using TBaseParsedToken::TBaseParsedToken;
  TTokenPtr<> DoClone() const override { return Self(); }
  TTokenPtr<> Clone() const override { return Self(); }
  bool IsShared() const override { return true; }
  TStaticToken(const TStaticToken&) = delete;
};

#define TESS_STATIC_TOKEN(Class, Parent, Id, Args) \
  class Class : public Parent {                    \
   public:                                         \
    static Class* Instance();                      \
    int32_t GetId() const override { return Id; }  \
                                                   \
   private:                                        \
    Class() : Parent(Args) {}                      \
  };

class TBaseArithOpToken : public TStaticToken {
 public:
  using TStaticToken::TStaticToken;
};
class TEqualityToken : public TStaticToken {
 public:
  using TStaticToken::TStaticToken;
};
class TBaseRefOpToken : public TStaticToken {
 public:
  using TStaticToken::TStaticToken;
};

TESS_STATIC_TOKEN(TAddToken, TBaseArithOpToken, ptg::Add, 2)
TESS_STATIC_TOKEN(TSubToken, TBaseArithOpToken, ptg::Sub, 2)
TESS_STATIC_TOKEN(TMulToken, TBaseArithOpToken, ptg::Mul, 2)
TESS_STATIC_TOKEN(TDivToken, TBaseArithOpToken, ptg::Div, 2)
TESS_STATIC_TOKEN(TPowerToken, TBaseArithOpToken, ptg::Power, 2)
TESS_STATIC_TOKEN(TNegToken, TBaseArithOpToken, ptg::Uminus, 1)
TESS_STATIC_TOKEN(TPercentToken, TBaseArithOpToken, ptg::Percent, 1)
TESS_STATIC_TOKEN(TUPlusToken, TStaticToken, ptg::Uplus, 1)
TESS_STATIC_TOKEN(TConcatToken, TStaticToken, ptg::Concat, 2)
TESS_STATIC_TOKEN(TLTToken, TEqualityToken, ptg::Lt, 2)
TESS_STATIC_TOKEN(TLEToken, TEqualityToken, ptg::Le, 2)
TESS_STATIC_TOKEN(TEQToken, TEqualityToken, ptg::Eq, 2)
TESS_STATIC_TOKEN(TGEToken, TEqualityToken, ptg::Ge, 2)
TESS_STATIC_TOKEN(TGTToken, TEqualityToken, ptg::Gt, 2)
TESS_STATIC_TOKEN(TNEToken, TEqualityToken, ptg::Ne, 2)
TESS_STATIC_TOKEN(TMissingArgDataToken, TStaticToken, ptg::MissArg, 0)
TESS_STATIC_TOKEN(TISectToken, TBaseRefOpToken, ptg::Isect, 2)
TESS_STATIC_TOKEN(TRangeToken, TBaseRefOpToken, ptg::Range, 2)
TESS_STATIC_TOKEN(TUnionToken, TStaticToken, ptg::Union, 2)

// The parenthesis the formula text put around a sub-expression: transparent, one instance.
class TParenToken : public TIgnoreInCalcToken {
 public:
  static TParenToken* Instance();
  int32_t GetId() const override { return ptg::Paren; }
  TTokenPtr<> DoClone() const override { return Self(); }
  TTokenPtr<> Clone() const override { return Self(); }
  bool IsShared() const override { return true; }
  TParenToken(const TParenToken&) = delete;

 private:
  TParenToken() : TIgnoreInCalcToken(0) {}
};

// An operator byte without a class, or a stand-in for a construct the text reader cannot read.
class TUnsupportedToken : public TBaseParsedToken {
 public:
  TUnsupportedToken(int32_t argCount, int32_t id) : TBaseParsedToken(argCount), Id(id) {}
  TESS_TOKEN_DOCLONE(TUnsupportedToken)
  int32_t GetId() const override { return Id; }
  TTokenPtr<> SetId(int32_t newId, TFunctionCache* /*cache*/) override {
    Id = newId;
    return nullptr;
  }
  bool SameToken(const TBaseParsedToken* other) const override;

  int32_t Id;

 protected:
  TUnsupportedToken(const TUnsupportedToken&) = default;
};

// The shared operator instance for a binary operator id, or a new TUnsupportedToken (argument
// count 2, the low byte of the id) that the caller owns.
TTokenPtr<> SharedOperatorToken(int32_t id);

}  // namespace workbook
