// The what-if table pointer of a cell (ptgTbl): the first cell of the table's range. The object
// form is what object formulas read; as a value it is always #N/A.
#pragma once

#include "workbook/formulas/parsed_token.h"

namespace workbook {

class TTableToken : public TBaseParsedToken {
 public:
  TTableToken(int32_t row, int32_t col) : TBaseParsedToken(0), Row(row), Col(col) {}
  TESS_TOKEN_DOCLONE(TTableToken)
  int32_t GetId() const override { return ptg::Tbl; }
  bool SameToken(const TBaseParsedToken* other) const override;

  int32_t Row, Col;

 protected:
  TTableToken(const TTableToken&) = default;
};

class TTableObjToken : public TTableToken {
 public:
  using TTableToken::TTableToken;
  TESS_TOKEN_DOCLONE(TTableObjToken)

 protected:
  TTableObjToken(const TTableObjToken&) = default;
};

}  // namespace workbook
