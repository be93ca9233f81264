// Attribute and memory tokens: control tokens of binary formulas that say nothing about the value
// (jumps of IF and CHOOSE, the volatile flag, precomputed sub-expressions). Evaluation, argument
// skipping and the formula text pass over them. Jump positions are token indexes in a finished list.
#pragma once

#include <vector>

#include "workbook/formulas/parsed_token.h"

namespace workbook {

class TAttrToken : public TIgnoreInCalcToken {
 public:
  TAttrToken() : TIgnoreInCalcToken(0) {}
  int32_t GetId() const override { return ptg::Attr; }

 protected:
  TAttrToken(const TAttrToken&) = default;
};

class TAttrGotoToken : public TAttrToken {
 public:
  explicit TAttrGotoToken(int32_t target) : Target(target) {}
  TESS_TOKEN_DOCLONE(TAttrGotoToken)
  bool SameToken(const TBaseParsedToken* other) const override;
  TAttrGotoToken* AsAttrGoto() final { return this; }

  int32_t Target;

 protected:
  TAttrGotoToken(const TAttrGotoToken&) = default;
};

// The IF attribute.
class TAttrOptIfToken : public TAttrGotoToken {
 public:
  using TAttrGotoToken::TAttrGotoToken;
  TESS_TOKEN_DOCLONE(TAttrOptIfToken)

 protected:
  TAttrOptIfToken(const TAttrOptIfToken&) = default;
};

// The CHOOSE attribute with its jump table; HasTable false stands for a token without a table.
class TAttrOptChooseToken : public TAttrToken {
 public:
  TAttrOptChooseToken() : HasTable(false) {}
  explicit TAttrOptChooseToken(std::vector<int32_t> targets) : Targets(std::move(targets)), HasTable(true) {}
  TESS_TOKEN_DOCLONE(TAttrOptChooseToken)
  bool SameToken(const TBaseParsedToken* other) const override;
  TAttrOptChooseToken* AsAttrOptChoose() final { return this; }

  std::vector<int32_t> Targets;
  bool HasTable;

 protected:
  TAttrOptChooseToken(const TAttrOptChooseToken&) = default;
};

// The volatile attribute: one instance for the process.
class TAttrVolatileToken : public TAttrToken {
 public:
  static TAttrVolatileToken* Instance();
  TTokenPtr<> DoClone() const override { return Self(); }
  TTokenPtr<> Clone() const override { return Self(); }
  bool IsShared() const override { return true; }
  TAttrVolatileToken(const TAttrVolatileToken&) = delete;

 private:
  TAttrVolatileToken() = default;
};

class TSimpleMemToken : public TIgnoreInCalcToken {
 public:
  TSimpleMemToken(int32_t id, int32_t subExpressionEnd)
      : TIgnoreInCalcToken(0), Id(id), SubExpressionEnd(subExpressionEnd) {}
  TESS_TOKEN_DOCLONE(TSimpleMemToken)
  int32_t GetId() const override { return Id; }
  TTokenPtr<> SetId(int32_t newId, TFunctionCache* /*cache*/) override {
    Id = newId;
    return nullptr;
  }
  bool SameToken(const TBaseParsedToken* other) const override;
  TSimpleMemToken* AsSimpleMem() final { return this; }

  int32_t Id;
  int32_t SubExpressionEnd;

 protected:
  TSimpleMemToken(const TSimpleMemToken&) = default;
};

#define TESS_MEM_TOKEN(Class)               \
  class Class : public TSimpleMemToken {    \
   public:                                  \
    using TSimpleMemToken::TSimpleMemToken; \
    TESS_TOKEN_DOCLONE(Class)               \
                                            \
   protected:                               \
    Class(const Class&) = default;          \
  };

TESS_MEM_TOKEN(TMemErrToken)
TESS_MEM_TOKEN(TMemNoMemToken)
TESS_MEM_TOKEN(TMemFuncToken)
TESS_MEM_TOKEN(TMemAreaNToken)
TESS_MEM_TOKEN(TMemNoMemNToken)

// ptgMemArea, which also keeps the areas the file precomputed (row1, row2, col1, col2 each).
class TMemAreaToken : public TSimpleMemToken {
 public:
  struct TArea {
    int32_t Row1, Row2, Col1, Col2;
    bool operator==(const TArea&) const = default;
  };
  TMemAreaToken(int32_t id, int32_t subExpressionEnd, std::vector<TArea> areas = {})
      : TSimpleMemToken(id, subExpressionEnd), Areas(std::move(areas)) {}
  TESS_TOKEN_DOCLONE(TMemAreaToken)

  std::vector<TArea> Areas;

 protected:
  TMemAreaToken(const TMemAreaToken&) = default;
};

TAttrGotoToken* AsAttrGotoTokenOrNil(TBaseParsedToken* token);
TAttrOptChooseToken* AsAttrOptChooseTokenOrNil(TBaseParsedToken* token);
TSimpleMemToken* AsSimpleMemTokenOrNil(TBaseParsedToken* token);

// Lowers the jump positions of a token by one where they exceed the limit (a token was deleted).
void AdjustTokenJumpsForDeletion(TBaseParsedToken* token, int32_t limit);

}  // namespace workbook
