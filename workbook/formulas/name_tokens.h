// Name tokens: a defined name of the workbook (1-based NameIndex), and a name reached through an
// EXTERNSHEET entry (external names, add-in functions).
#pragma once

#include "workbook/formulas/parsed_token.h"

namespace workbook {

// Holds a name by position rather than by text, so the index has to be renumbered when an earlier
// name leaves the list. The first name has NameIndex 1.
class TNameToken : public TBaseParsedToken {
 public:
  TNameToken(int32_t id, int32_t nameIndex) : TBaseParsedToken(0), Id(id), NameIndex(nameIndex) {}
  TESS_TOKEN_DOCLONE(TNameToken)
  int32_t GetId() const override { return Id; }
  bool IsMacroFunction(IFormulaWorkbook* workbook) const override;
  // Changes this token in place, leaves the cache alone and returns a null pointer instead of a
  // new token.
  TTokenPtr<> SetId(int32_t newId, TFunctionCache* /*cache*/) override {
    Id = newId;
    return nullptr;
  }
  bool SameToken(const TBaseParsedToken* other) const override;

  int32_t Id;
  // SameToken ignores this counter, but the defaulted copy constructor carries its current value
  // into a copy.
  int32_t EvaluationDepth = 0;
  int32_t NameIndex;

 protected:
  TNameToken(const TNameToken&) = default;
};

class TNameXToken : public TNameToken {
 public:
  TNameXToken(int32_t id, int32_t externSheet, int32_t nameIndex)
      : TNameToken(id, nameIndex), ExternSheet(externSheet) {}
  TESS_TOKEN_DOCLONE(TNameXToken)
  int32_t GetExternSheet() const override { return ExternSheet; }
  void SetExternSheet(int32_t externSheet) override { ExternSheet = externSheet; }
  bool IsMacroFunction(IFormulaWorkbook* workbook) const override;
  bool SameToken(const TBaseParsedToken* other) const override;

  // Part of the token's identity: equal NameIndex values under different entries are different
  // names to SameToken.
  int32_t ExternSheet;

 protected:
  TNameXToken(const TNameXToken&) = default;
};

}  // namespace workbook
