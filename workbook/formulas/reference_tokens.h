// Reference tokens: a cell or an area, optionally through an EXTERNSHEET index (3-D), optionally in
// the relative "N" form whose coordinates are offsets from the formula's cell; and the pointer of
// a cell to its shared or array formula (TExp_Token).
//
// File-format kind: 0 Excel 2-5 (16384 rows, 256 columns), 1 BIFF8 (65536 x 256), 2 xlsx and the
// engine's own sheet (1048576 x 16384). Offsets and coordinates are folded into that sheet.
#pragma once

#include "workbook/formulas/parsed_token.h"

namespace workbook {

int32_t WrapRowIndex(int32_t value, int32_t kind);
int32_t WrapColIndex(int32_t value, int32_t kind);
int32_t WrapRowOffset(int32_t value, bool absolute, int32_t kind);
int32_t WrapColOffset(int32_t value, bool absolute, int32_t kind);

class TBaseRefToken : public TBaseParsedToken {
 public:
  explicit TBaseRefToken(int32_t id) : TBaseParsedToken(0), Id(id) {}
  int32_t GetId() const override { return Id; }
  TTokenPtr<> SetId(int32_t newId, TFunctionCache* /*cache*/) override {
    Id = newId;
    return nullptr;
  }
  bool IsErrorForm() const;
  virtual bool IsRelativeForm() const { return false; }
  virtual int32_t OffsetRow(int32_t row, bool isAbsolute, bool keepRow, int32_t baseRow, int32_t delta) const;
  virtual int32_t OffsetCol(int32_t col, bool isAbsolute, bool keepCol, int32_t baseCol, int32_t delta) const;
  // The plain form at a cell of an N token; TCoreError::InternalError for every other class. New token.
  virtual TTokenPtr<TBaseRefToken> ToAbsoluteForm(int32_t row, int32_t col, int32_t kind) const;
  virtual void ShiftRelative(int32_t /*rowDelta*/, int32_t /*colDelta*/, int32_t /*kind*/) {}
  virtual void MakeRefError() = 0;

  int32_t Id;
  // N forms: the sheet their relative parts wrap in when resolved at a cell (a file-format kind). The
  // engine's sheet unless set: names read from a BIFF8 file set 1, so that an offset near the edge
  // names the cell of the file's 65536 x 256 sheet it named there.
  int32_t WrapKind = 2;

 protected:
  TBaseRefToken(const TBaseRefToken&) = default;
  // Moves Id from one family id to another, operand class kept (unless already an error form).
  void MoveId(int32_t fromBase, int32_t toBase);
};

class TRefToken : public TBaseRefToken {
 public:
  TRefToken(int32_t id, int32_t row, int32_t col, bool rowAbsolute, bool colAbsolute)
      : TBaseRefToken(id),
        Row(row),
        Col(static_cast<int16_t>(col)),
        RowAbsolute(rowAbsolute),
        ColAbsolute(colAbsolute) {}
  TESS_TOKEN_DOCLONE(TRefToken)
  TTokenPtr<> Clone() const override;
  bool SameToken(const TBaseParsedToken* other) const override;
  void MakeRefError() override { MoveId(ptg::Ref, ptg::RefErr); }
  int32_t GetRow(int32_t cellRow) const { return OffsetRow(Row, RowAbsolute, RowAbsolute, cellRow, 0); }
  int32_t GetCol(int32_t cellCol) const { return OffsetCol(Col, ColAbsolute, ColAbsolute, cellCol, 0); }

  int32_t Row;
  int16_t Col;
  bool RowAbsolute;
  bool ColAbsolute;

 protected:
  TRefToken(const TRefToken&) = default;
};

class TRefNToken : public TRefToken {
 public:
  TRefNToken(int32_t id, int32_t row, int32_t col, bool rowAbsolute, bool colAbsolute, int32_t kind);
  TESS_TOKEN_DOCLONE(TRefNToken)
  TTokenPtr<> Clone() const override;
  bool IsRelativeForm() const override { return true; }
  int32_t OffsetRow(int32_t row, bool isAbsolute, bool keepRow, int32_t baseRow,
                    int32_t delta) const override;
  int32_t OffsetCol(int32_t col, bool isAbsolute, bool keepCol, int32_t baseCol,
                    int32_t delta) const override;
  TTokenPtr<TBaseRefToken> ToAbsoluteForm(int32_t row, int32_t col, int32_t kind) const override;
  void ShiftRelative(int32_t rowDelta, int32_t colDelta, int32_t kind) override;
  void MakeRefError() override { MoveId(ptg::RefN, ptg::RefErr); }

 protected:
  TRefNToken(const TRefNToken&) = default;
};

class TRef3dToken : public TRefToken {
 public:
  TRef3dToken(int32_t id, int32_t externSheet, int32_t row, int32_t col, bool rowAbsolute, bool colAbsolute)
      : TRefToken(id, row, col, rowAbsolute, colAbsolute), ExternSheet(externSheet) {}
  TESS_TOKEN_DOCLONE(TRef3dToken)
  TTokenPtr<> Clone() const override;
  int32_t GetExternSheet() const override { return ExternSheet; }
  void SetExternSheet(int32_t externSheet) override { ExternSheet = externSheet; }
  bool SameToken(const TBaseParsedToken* other) const override;
  void MakeRefError() override { MoveId(ptg::Ref3d, ptg::RefErr3d); }

  int32_t ExternSheet;

 protected:
  TRef3dToken(const TRef3dToken&) = default;
};

class TRef3dNToken : public TRef3dToken {
 public:
  TRef3dNToken(int32_t id, int32_t externSheet, int32_t row, int32_t col, bool rowAbsolute, bool colAbsolute,
               int32_t kind);
  TESS_TOKEN_DOCLONE(TRef3dNToken)
  TTokenPtr<> Clone() const override;
  bool IsRelativeForm() const override { return true; }
  int32_t OffsetRow(int32_t row, bool isAbsolute, bool keepRow, int32_t baseRow,
                    int32_t delta) const override;
  int32_t OffsetCol(int32_t col, bool isAbsolute, bool keepCol, int32_t baseCol,
                    int32_t delta) const override;
  void ShiftRelative(int32_t rowDelta, int32_t colDelta, int32_t kind) override;

 protected:
  TRef3dNToken(const TRef3dNToken&) = default;
};

class TAreaToken : public TBaseRefToken {
 public:
  TAreaToken(int32_t id, int32_t row1, int32_t col1, bool row1Absolute, bool col1Absolute, int32_t row2,
             int32_t col2, bool row2Absolute, bool col2Absolute)
      : TBaseRefToken(id),
        Row1(row1),
        Row2(row2),
        Col1(static_cast<int16_t>(col1)),
        Col2(static_cast<int16_t>(col2)),
        Row1Absolute(row1Absolute),
        Col1Absolute(col1Absolute),
        Row2Absolute(row2Absolute),
        Col2Absolute(col2Absolute) {}
  TESS_TOKEN_DOCLONE(TAreaToken)
  TTokenPtr<> Clone() const override;
  bool SameToken(const TBaseParsedToken* other) const override;
  void MakeRefError() override { MoveId(ptg::Area, ptg::AreaErr); }
  int32_t GetRow1(int32_t cellRow) const { return OffsetRow(Row1, Row1Absolute, Row1Absolute, cellRow, 0); }
  int32_t GetRow2(int32_t cellRow) const { return OffsetRow(Row2, Row2Absolute, Row2Absolute, cellRow, 0); }
  int32_t GetCol1(int32_t cellCol) const { return OffsetCol(Col1, Col1Absolute, Col1Absolute, cellCol, 0); }
  int32_t GetCol2(int32_t cellCol) const { return OffsetCol(Col2, Col2Absolute, Col2Absolute, cellCol, 0); }

  int32_t Row1, Row2;
  int16_t Col1, Col2;
  bool Row1Absolute, Col1Absolute, Row2Absolute, Col2Absolute;

 protected:
  TAreaToken(const TAreaToken&) = default;
  void FoldOffsets(int32_t kind);
};

class TAreaNToken : public TAreaToken {
 public:
  TAreaNToken(int32_t id, int32_t row1, int32_t col1, bool row1Absolute, bool col1Absolute, int32_t row2,
              int32_t col2, bool row2Absolute, bool col2Absolute, int32_t kind);
  TESS_TOKEN_DOCLONE(TAreaNToken)
  TTokenPtr<> Clone() const override;
  bool IsRelativeForm() const override { return true; }
  int32_t OffsetRow(int32_t row, bool isAbsolute, bool keepRow, int32_t baseRow,
                    int32_t delta) const override;
  int32_t OffsetCol(int32_t col, bool isAbsolute, bool keepCol, int32_t baseCol,
                    int32_t delta) const override;
  TTokenPtr<TBaseRefToken> ToAbsoluteForm(int32_t row, int32_t col, int32_t kind) const override;
  void ShiftRelative(int32_t rowDelta, int32_t colDelta, int32_t kind) override;
  void MakeRefError() override { MoveId(ptg::AreaN, ptg::AreaErr); }

 protected:
  TAreaNToken(const TAreaNToken&) = default;
};

class TArea3dToken : public TAreaToken {
 public:
  TArea3dToken(int32_t id, int32_t externSheet, int32_t row1, int32_t col1, bool row1Absolute,
               bool col1Absolute, int32_t row2, int32_t col2, bool row2Absolute, bool col2Absolute)
      : TAreaToken(id, row1, col1, row1Absolute, col1Absolute, row2, col2, row2Absolute, col2Absolute),
        ExternSheet(externSheet) {}
  TESS_TOKEN_DOCLONE(TArea3dToken)
  TTokenPtr<> Clone() const override;
  int32_t GetExternSheet() const override { return ExternSheet; }
  void SetExternSheet(int32_t externSheet) override { ExternSheet = externSheet; }
  bool SameToken(const TBaseParsedToken* other) const override;
  void MakeRefError() override { MoveId(ptg::Area3d, ptg::AreaErr3d); }

  int32_t ExternSheet;

 protected:
  TArea3dToken(const TArea3dToken&) = default;
};

class TArea3dNToken : public TArea3dToken {
 public:
  TArea3dNToken(int32_t id, int32_t externSheet, int32_t row1, int32_t col1, bool row1Absolute,
                bool col1Absolute, int32_t row2, int32_t col2, bool row2Absolute, bool col2Absolute,
                int32_t kind);
  TESS_TOKEN_DOCLONE(TArea3dNToken)
  TTokenPtr<> Clone() const override;
  bool IsRelativeForm() const override { return true; }
  int32_t OffsetRow(int32_t row, bool isAbsolute, bool keepRow, int32_t baseRow,
                    int32_t delta) const override;
  int32_t OffsetCol(int32_t col, bool isAbsolute, bool keepCol, int32_t baseCol,
                    int32_t delta) const override;
  void ShiftRelative(int32_t rowDelta, int32_t colDelta, int32_t kind) override;

 protected:
  TArea3dNToken(const TArea3dNToken&) = default;
};

// A cell that belongs to a shared or array formula whose first cell is (Row, Col).
class TExp_Token : public TIgnoreInCalcToken {
 public:
  TExp_Token(int32_t row, int32_t col) : TIgnoreInCalcToken(0), Row(row), Col(col) {}
  TESS_TOKEN_DOCLONE(TExp_Token)
  int32_t GetId() const override { return ptg::Exp; }
  bool SameToken(const TBaseParsedToken* other) const override;
  TExp_Token* AsExp() final { return this; }

  int32_t Row, Col;

 protected:
  TExp_Token(const TExp_Token&) = default;
};

TExp_Token* AsExp_TokenOrNil(TBaseParsedToken* token);

}  // namespace workbook
