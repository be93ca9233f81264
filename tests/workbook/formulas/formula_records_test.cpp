#include "workbook/formulas/formula_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/formulas/test_workbook.h"
#include "tests/workbook/formulas/token_dump.h"
#include "workbook/cells/cell_arena.h"
#include "workbook/cells/cell_list.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/biff8_formula_writer.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/operator_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/xls_adapter_errors.h"

using namespace workbook;
using workbook::test::FakeWorkbook;

namespace {

// A FORMULA record at (row, col) with an 8-byte result and an expression.
std::vector<uint8_t> FormulaRecordBytes(int row, int col, const std::vector<uint8_t>& result,
                                        const std::vector<uint8_t>& expression) {
  std::vector<uint8_t> d = {
      static_cast<uint8_t>(row), static_cast<uint8_t>(row >> 8), static_cast<uint8_t>(col), 0, 15, 0};
  d.insert(d.end(), result.begin(), result.end());
  d.insert(d.end(), {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(expression.size()), 0});
  d.insert(d.end(), expression.begin(), expression.end());
  return d;
}

std::vector<uint8_t> Special(uint8_t kind, uint8_t value) { return {kind, 0, value, 0, 0, 0, 0xFF, 0xFF}; }
std::vector<uint8_t> Number(double v) {
  std::vector<uint8_t> b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}
const std::vector<uint8_t> kOnePlusTwo = {0x1E, 1, 0, 0x1E, 2, 0, 0x03};

class Cells : public ICellList {
 public:
  std::map<std::pair<int32_t, int32_t>, TFormulaRecord*> Formulas;
  bool TryGetArrayRecord(int32_t row, int32_t col, TArrayRecord*& record) const override {
    auto it = Formulas.find({row, col});
    record = it == Formulas.end() ? nullptr : it->second->ArrayRecord();
    return record != nullptr;
  }
  bool TryGetTableRecord(int32_t row, int32_t col, TTableRecord*& record) const override {
    auto it = Formulas.find({row, col});
    record = it == Formulas.end() ? nullptr : it->second->TableRecord();
    return record != nullptr;
  }
  TParsedTokenList* GetArrayTokens(int32_t, int32_t) const override { return nullptr; }
  TTableRecord* GetTableRecord(int32_t, int32_t) const override { return nullptr; }
  IWorkbookGlobals* GetGlobals() const override { return nullptr; }
};

std::u16string TextOf(const TFormulaRecord& r, const ICellList* cells, IFormulaWorkbook* wb) {
  TFormulaTextSettings settings;
  settings.Workbook = wb;
  TCellValue v;
  r.GetCellValue(v, cells, &settings);
  return v.AsFormula().Text;
}

// A FORMULA record at (row, col) of sheet 1 whose expression is the text's (parsed there) or, without a
// text, the bytes given, followed by the extra data; `in` is set to read its expression. False when the
// text has no BIFF8 form.
bool FormulaCase(FakeWorkbook& wb, const char16_t* text, std::vector<uint8_t> expression,
                 const std::vector<uint8_t>& extra, int32_t row, int32_t col, std::vector<uint8_t>& data,
                 TBiff8FormulaInput& in) {
  if (text != nullptr) {
    auto parser = TFormulaConvertTextToInternal::CreateForReader(&wb, 1, text, true, false);
    parser->SetCellRowCol(row, col);
    parser->Parse();
    if (!EncodeBiff8Formula(*parser->ExtractTokens(), expression)) return false;
  }
  data = FormulaRecordBytes(row, col, Number(7), expression);
  data.insert(data.end(), extra.begin(), extra.end());
  in.Data = data.data();
  in.DataSize = data.size();
  in.Start = 22;
  in.Length = expression.size();
  in.Row = row;
  in.Col = col;
  return true;
}

}  // namespace

TEST(FormulaRecords, CachedResults) {
  FakeWorkbook wb;
  struct Case {
    std::vector<uint8_t> result;
    TSingleFormulaValue expected;
  } cases[] = {
      {Number(2.5), TSingleFormulaValue::FromNumber(2.5)},
      {Special(0, 0), TSingleFormulaValue::FromString(u"")},
      {Special(3, 0), TSingleFormulaValue::FromString(u"")},
      {Special(1, 1), TSingleFormulaValue::FromBoolean(true)},
      {Special(1, 2), TSingleFormulaValue::FromBoolean(false)},
      {Special(2, 0x31), TSingleFormulaValue::FromError(0x31)},
      {Special(2, 0x2C), TSingleFormulaValue()},
      {Special(9, 0), TSingleFormulaValue()},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> data = FormulaRecordBytes(1, 2, c.result, kOnePlusTwo);
    std::unique_ptr<TFormulaRecord> r = TFormulaRecord::CreateFromBiff8(wb, data.data(), data.size());
    EXPECT_TRUE(r->CachedResult().Equals(c.expected)) << rtl::Utf16ToUtf8(r->CachedResult().ToString());
    EXPECT_EQ(TextOf(*r, nullptr, &wb), u"=1+2");
  }
  const std::vector<uint8_t> shortData = {1, 2, 3};
  EXPECT_THROW(TFormulaRecord::CreateFromBiff8(wb, shortData.data(), shortData.size()),
               EVadiDazXlsAdapterException);
}

TEST(FormulaRecords, AFormulaThatCannotBeWrittenStillShowsItsResult) {
  FakeWorkbook wb;
  int reports = 0;
  SetErrorTraceHandler([](void* n, const TVadiDazErrorInfo&) { ++*static_cast<int*>(n); }, &reports);
  // An addition with one operand: the text query reports and answers "=#N/A".
  const std::vector<uint8_t> broken = FormulaRecordBytes(0, 0, Number(3), {0x1E, 1, 0, 0x03});
  std::unique_ptr<TFormulaRecord> r = TFormulaRecord::CreateFromBiff8(wb, broken.data(), broken.size());
  TFormulaTextSettings settings;
  settings.Workbook = &wb;
  TCellValue v;
  EXPECT_NO_THROW(r->GetCellValue(v, nullptr, &settings));
  EXPECT_EQ(v.AsFormula().Text, u"=#N/A");
  EXPECT_EQ(v.AsFormula().Result.AsNumber(), 3.0);
  EXPECT_EQ(reports, 1);
  // A formula the engine cannot read keeps its cached value with an empty text when loading is
  // tolerant.
  wb.Tolerant = true;
  const std::vector<uint8_t> unreadable = FormulaRecordBytes(0, 0, Number(4), {0x18, 0x01, 0, 0});
  std::unique_ptr<TFormulaRecord> u =
      TFormulaRecord::CreateFromBiff8(wb, unreadable.data(), unreadable.size());
  u->GetCellValue(v, nullptr, &settings);
  EXPECT_EQ(v.AsFormula().Text, u"");
  EXPECT_EQ(v.AsFormula().Result.AsNumber(), 4.0);
  SetErrorTraceHandler(nullptr, nullptr);
  // The switch that leaves texts out.
  settings.SuppressText = true;
  std::unique_ptr<TFormulaRecord> ok =
      TFormulaRecord::CreateFromBiff8(wb, FormulaRecordBytes(0, 0, Number(3), kOnePlusTwo).data(), 22 + 7);
  ok->GetCellValue(v, nullptr, &settings);
  EXPECT_EQ(v.AsFormula().Text, u"");
}

// A formula cell read from a file keeps the bytes of an expression made of its own bytes alone and
// makes its tokens when they are asked for: its text, its tokens and a copy's are those the expression
// converts to at once. An expression that needs more than its bytes (values after it, another cell's
// tokens, a call resolved through a name) is converted when it is read.
TEST(FormulaRecords, ExpressionsAreKeptUntilTheirTokensAreAsked) {
  FakeWorkbook wb;
  wb.Names = {{u"Rate", 0}};
  struct Case {
    const char16_t* text;        // parsed and stored as its bytes
    std::vector<uint8_t> bytes;  // else these
    bool kept;
    std::vector<uint8_t> extra = {};  // the data after the expression
  };
  const Case cases[] = {
      {u"=IF(A1>0,\"yes\",B2*2)", {}, true},
      {u"=CHOOSE(A1,1,Sheet2!B2,\"x\")", {}, true},
      {u"=SUM('Sheet1:Sheet3'!A1:B4) + ROUND( 1.25,1)", {}, true},
      {u"=IF(ISERROR(VLOOKUP(A1,Sheet2!$A$1:$B$9,2,FALSE)),\"\",Rate*50%)", {}, true},
      {u"=-A:A", {}, true},
      {nullptr, {0x20, 0, 0, 0, 0, 0, 0, 0}, false, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},  // {1}
      {nullptr, {0x23, 1, 0, 0, 0, 0x42, 1, 0xFF, 0}, false},  // a call through a name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? rtl::Utf16ToUtf8(c.text) : "token " + test::Hex(c.bytes[0]));
    std::vector<uint8_t> data;
    TBiff8FormulaInput in;
    ASSERT_TRUE(FormulaCase(wb, c.text, c.bytes, c.extra, 4, 1, data, in));
    const std::unique_ptr<TParsedTokenList> atOnce = ParseBiff8Formula(wb, in);
    ASSERT_NE(atOnce, nullptr);
    const std::u16string text = TFormulaConvertInternalToText::TokensToText(*atOnce, 4, 1, &wb, nullptr, {});

    std::unique_ptr<TFormulaRecord> r = TFormulaRecord::CreateFromBiff8(wb, data.data(), data.size());
    EXPECT_EQ(r->KeepsExpression(), c.kept);
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(TextOf(*r, nullptr, &wb), text);
    EXPECT_EQ(r->KeepsExpression(), c.kept);  // its text is written without tokens of its own
    EXPECT_EQ(TextOf(*r, nullptr, &wb), text);
    const TRecordPtr<TBaseRecord> copy = r->NewInstanceCopy();
    const auto* copied = static_cast<const TFormulaRecord*>(copy.get());
    EXPECT_FALSE(copied->KeepsExpression());
    ASSERT_NE(copied->Tokens(), nullptr);
    EXPECT_EQ(test::DumpTokens(*copied->Tokens()), test::DumpTokens(*atOnce));
    ASSERT_NE(r->Tokens(), nullptr);
    EXPECT_FALSE(r->KeepsExpression());
    EXPECT_EQ(test::DumpTokens(*r->Tokens()), test::DumpTokens(*atOnce));
    EXPECT_EQ(TextOf(*r, nullptr, &wb), text);
    EXPECT_EQ(r->CachedResult().AsNumber(), 7.0);
  }
}

// An expression kept in a sheet's arena lives in the record's room and goes with it.
TEST(FormulaRecords, AKeptExpressionLivesInTheArena) {
  FakeWorkbook wb;
  TCellArena arena;
  std::vector<std::unique_ptr<TFormulaRecord>> cells;
  for (int i = 0; i < 200; ++i) {
    const std::vector<uint8_t> expression = {0x1E, static_cast<uint8_t>(i), 0, 0x1E, 2, 0, 0x05};
    const std::vector<uint8_t> data = FormulaRecordBytes(i, 0, Number(2.0 * i), expression);
    cells.push_back(TFormulaRecord::CreateFromBiff8(wb, data.data(), data.size(), &arena));
  }
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(cells[static_cast<size_t>(i)]->KeepsExpression());
    EXPECT_EQ(TextOf(*cells[static_cast<size_t>(i)], nullptr, &wb),
              u"=" + rtl::Utf8ToUtf16(std::to_string(i)) + u"*2");
  }
}

// The cells of a shared formula hold the one token list they share, each reading it anchored at its
// own cell; a cell whose tokens are asked for (to change them) gets a copy of its own, and the others
// keep showing their formula.
TEST(FormulaRecords, SharedFormulasReadTheirOwnReferences) {
  FakeWorkbook wb;
  // The shared formula =A1*2 stored relative to its first cell B1: A1 is one column left.
  const auto shared = std::make_shared<const TParsedTokenList>(std::vector<TBaseParsedToken*>{
      new TRefNToken(0x4C, 0, -1, false, false, 1), new TIntDataToken(2), TMulToken::Instance()});
  std::vector<std::unique_ptr<TFormulaRecord>> cells;
  for (int row = 0; row < 5; ++row) {
    const std::vector<uint8_t> pointer = {0x01, 0, 0, 1, 0};
    const std::vector<uint8_t> data = FormulaRecordBytes(row, 1, Number(row * 2.0), pointer);
    cells.push_back(TFormulaRecord::CreateFromBiff8(wb, data.data(), data.size()));
    int64_t key = 0;
    ASSERT_TRUE(cells.back()->GetExpKey(key));
    EXPECT_EQ(key, 1);
    cells.back()->ApplySharedTokensAt(shared, row, 1, 1);
  }
  EXPECT_EQ(TextOf(*cells[4], nullptr, &wb), u"=A5*2");
  EXPECT_EQ(TextOf(*cells[0], nullptr, &wb), u"=A1*2");
  // Reading the texts copied nothing: the five cells and this test hold the list.
  for (const auto& cell : cells) EXPECT_TRUE(cell->SharesTokens());
  EXPECT_EQ(shared.use_count(), 6);

  // Cell B3 changes its formula: its own tokens, anchored at it.
  TParsedTokenList* own = cells[2]->Tokens();
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(cells[2]->SharesTokens());
  EXPECT_EQ(shared.use_count(), 5);
  auto* ref = dynamic_cast<TRefToken*>(own->GetToken(0));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->Row, 2);
  EXPECT_EQ(ref->Col, 0);
  ref->Col = 3;
  EXPECT_EQ(TextOf(*cells[2], nullptr, &wb), u"=D3*2");
  EXPECT_EQ(TextOf(*cells[1], nullptr, &wb), u"=A2*2");
  EXPECT_EQ(TextOf(*cells[3], nullptr, &wb), u"=A4*2");
  EXPECT_NE(cells[0]->Tokens()->GetToken(0), cells[1]->Tokens()->GetToken(0));
}

// A cell's text written from the shared tokens reads as the cell's own copy of them does, wherever
// the relative parts fold over the edge of the sheet of the file kind (BIFF8's 65536 x 256, the
// engine's 1048576 x 16384), in A1 and in R1C1.
TEST(FormulaRecords, SharedTokensReadAsTheCellsOwnCopy) {
  FakeWorkbook wb;
  // =A(-1 row, +1 col) + $F(row 5, -2 cols) , (-3 rows..+4 rows, col $C..+1 col), whole column (+1)
  const auto shared = std::make_shared<const TParsedTokenList>(std::vector<TBaseParsedToken*>{
      new TRefNToken(0x4C, -1, 1, false, false, 1), new TRefNToken(0x4C, 5, -2, true, false, 1),
      TAddToken::Instance(), new TAreaNToken(0x4D, -3, 2, false, true, 4, 1, false, false, 1),
      TUnionToken::Instance(), new TAreaNToken(0x4D, 0, 1, true, false, 65535, 1, true, false, 1),
      TUnionToken::Instance()});
  const struct {
    int32_t kind, row, col;
  } anchors[] = {{1, 0, 0}, {1, 2, 1},           {1, 65535, 255}, {1, 3, 200},
                 {2, 0, 0}, {2, 1048575, 16383}, {2, 70000, 300}, {2, 65535, 255}};
  for (const auto& at : anchors) {
    for (const bool r1c1 : {false, true}) {
      SCOPED_TRACE(std::to_string(at.kind) + " " + std::to_string(at.row) + "," + std::to_string(at.col) +
                   (r1c1 ? " R1C1" : ""));
      TFormulaTextSettings settings;
      settings.Workbook = &wb;
      settings.R1C1 = r1c1;
      const std::vector<uint8_t> data = FormulaRecordBytes(0, 0, Number(1), {0x01, 0, 0, 0, 0});
      std::unique_ptr<TFormulaRecord> sharing =
          TFormulaRecord::CreateFromBiff8Result(data.data(), data.size());
      std::unique_ptr<TFormulaRecord> copying =
          TFormulaRecord::CreateFromBiff8Result(data.data(), data.size());
      sharing->Row = copying->Row = at.row;
      sharing->Col = copying->Col = at.col;
      sharing->ApplySharedTokensAt(shared, at.row, at.col, at.kind);
      copying->ApplySharedTokensAt(shared, at.row, at.col, at.kind);
      ASSERT_NE(copying->Tokens(), nullptr);  // the cell's own copy, anchored at it
      TCellValue fromShared, fromCopy;
      sharing->GetCellValue(fromShared, nullptr, &settings);
      copying->GetCellValue(fromCopy, nullptr, &settings);
      EXPECT_EQ(rtl::Utf16ToUtf8(fromShared.AsFormula().Text), rtl::Utf16ToUtf8(fromCopy.AsFormula().Text));
      EXPECT_TRUE(sharing->SharesTokens());
    }
  }
}

// A cell knows whether its formula calls SUBTOTAL also when it shares the tokens; cells of
// several shared formulas read in turn (more formulas than are remembered at once) each get the answer of
// their own formula.
TEST(FormulaRecords, SharedFormulaCellsKnowTheirSpecialFunctions) {
  FakeWorkbook wb;
  struct TCase {
    std::vector<uint8_t> Expression;
    uint8_t Flags;  // 1 SUBTOTAL
  };
  const std::vector<TCase> cases = {
      {{0x1E, 9, 0, 0x1E, 1, 0, 0x22, 2, 0x58, 0x01}, 1},  // =SUBTOTAL(9,1)
      {kOnePlusTwo, 0},
      {{0x1E, 9, 0, 0x1E, 1, 0, 0x22, 2, 0x04, 0x00}, 0},  // =SUM(9,1)
  };
  std::vector<std::shared_ptr<const TParsedTokenList>> lists;
  std::vector<uint8_t> flags;
  for (int i = 0; i < 12; ++i) {  // twelve formulas, four of each kind
    const TCase& c = cases[static_cast<size_t>(i) % cases.size()];
    const std::vector<uint8_t> data = FormulaRecordBytes(0, i, Number(1), c.Expression);
    std::unique_ptr<TFormulaRecord> first = TFormulaRecord::CreateFromBiff8(wb, data.data(), data.size());
    ASSERT_NE(first->Tokens(), nullptr) << i;
    EXPECT_EQ(first->Flags & 3, c.Flags) << i;
    lists.push_back(std::shared_ptr<const TParsedTokenList>(first->Tokens()->Clone(false, nullptr)));
    flags.push_back(c.Flags);
  }
  for (int row = 1; row < 4; ++row) {
    for (size_t i = 0; i < lists.size(); ++i) {
      const std::vector<uint8_t> data =
          FormulaRecordBytes(row, static_cast<int>(i), Number(1), {0x01, 0, 0, static_cast<uint8_t>(i), 0});
      std::unique_ptr<TFormulaRecord> cell = TFormulaRecord::CreateFromBiff8Result(data.data(), data.size());
      cell->Flags = 3 - flags[i];  // whatever the cell held before goes
      cell->ApplySharedTokensAt(lists[i], row, static_cast<int32_t>(i), 1);
      EXPECT_EQ(cell->Flags & 3, flags[i]) << "row " << row << " formula " << i;
    }
  }
}

// The answer kept for a shared list is not taken for a later list made where a list that is gone lay:
// lists of SUBTOTAL and SUM formulas made and let go in turn (each usually at the last one's address).
TEST(FormulaRecords, ASharedListWhereAGoneOneLayGetsItsOwnAnswer) {
  FakeWorkbook wb;
  const std::vector<uint8_t> subtotal = {0x1E, 9, 0, 0x1E, 1, 0, 0x22, 2, 0x58, 0x01};
  const std::vector<uint8_t> sum = {0x1E, 9, 0, 0x1E, 1, 0, 0x22, 2, 0x04, 0x00};
  for (int i = 0; i < 6; ++i) {
    const bool isSubtotal = i % 2 == 0;
    const std::vector<uint8_t> data = FormulaRecordBytes(0, 0, Number(1), isSubtotal ? subtotal : sum);
    std::shared_ptr<const TParsedTokenList> list;
    {
      std::unique_ptr<TFormulaRecord> first = TFormulaRecord::CreateFromBiff8(wb, data.data(), data.size());
      ASSERT_NE(first->Tokens(), nullptr);
      list.reset(first->Tokens()->Clone(false, nullptr).release());
    }
    const std::vector<uint8_t> pointer = FormulaRecordBytes(1, 0, Number(1), {0x01, 0, 0, 0, 0});
    std::unique_ptr<TFormulaRecord> cell =
        TFormulaRecord::CreateFromBiff8Result(pointer.data(), pointer.size());
    cell->ApplySharedTokensAt(list, 1, 0, 1);
    EXPECT_EQ(cell->Flags & 1, isSubtotal ? 1 : 0) << i;
  }
}

// A shared formula's packed list holds the tokens a list of its own would, of every kind (strings,
// CHOOSE tables, array constants, memory areas, calls through names, a long expression over several
// blocks); the cells of its block read their texts from it after the reader let it go, and each one's
// own copy is its own.
TEST(FormulaRecords, PackedSharedListsHoldWhatAListWould) {
  FakeWorkbook wb;
  wb.Names = {{u"Rate", 0}};
  std::vector<uint8_t> longSum = {0x1E, 1, 0};
  for (int i = 0; i < 700; ++i)
    longSum.insert(longSum.end(), {0x44, 0, 0, static_cast<uint8_t>(i), 0xC0, 0x03});
  struct Case {
    const char16_t* text;             // parsed and stored as its bytes
    std::vector<uint8_t> bytes;       // else these
    std::vector<uint8_t> extra = {};  // the data after the expression
  };
  const Case cases[] = {
      {u"=IF(A1>0,\"yes\",B2*2)", {}},
      {u"=CHOOSE(A1,1,Sheet2!B2,\"x\")", {}},
      {u"=SUM('Sheet1:Sheet3'!A1:B4) + ROUND( 1.25,1)", {}},
      {u"=IF(ISERROR(VLOOKUP(A1,Sheet2!$A$1:$B$9,2,FALSE)),\"\",Rate*50%)", {}},
      {nullptr, {0x20, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},  // {1}
      {nullptr, {0x23, 1, 0, 0, 0, 0x42, 1, 0xFF, 0}},  // a call through a name
      {nullptr, {0x26, 0, 0, 0, 0, 7, 0, 0x1E, 1, 0, 0x1E, 2, 0, 0x03, 0x15}, {1, 0, 0, 0, 3, 0, 0, 0, 1, 0}},
      {nullptr, longSum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? rtl::Utf16ToUtf8(c.text) : "token " + test::Hex(c.bytes[0]));
    std::vector<uint8_t> data;
    TBiff8FormulaInput in;
    ASSERT_TRUE(FormulaCase(wb, c.text, c.bytes, c.extra, 0, 1, data, in));
    const std::unique_ptr<TParsedTokenList> own = ParseBiff8Formula(wb, in);
    ASSERT_NE(own, nullptr);
    std::shared_ptr<const TParsedTokenList> packed = ParseBiff8FormulaPacked(wb, in);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(test::DumpTokens(*packed), test::DumpTokens(*own));

    std::vector<std::unique_ptr<TFormulaRecord>> cells;
    for (int row = 0; row < 3; ++row) {
      const std::vector<uint8_t> pointer = FormulaRecordBytes(row, 1, Number(1), {0x01, 0, 0, 1, 0});
      cells.push_back(TFormulaRecord::CreateFromBiff8Result(pointer.data(), pointer.size()));
      cells.back()->Row = row;
      cells.back()->Col = 1;
      cells.back()->ApplySharedTokensAt(packed, row, 1, 1);
    }
    packed.reset();  // the cells hold it now
    const std::u16string text = TFormulaConvertInternalToText::TokensToText(*own, 0, 1, &wb, nullptr, {});
    EXPECT_EQ(TextOf(*cells[0], nullptr, &wb), text);
    ASSERT_NE(cells[1]->Tokens(), nullptr);
    EXPECT_EQ(TextOf(*cells[1], nullptr, &wb), TextOf(*cells[2], nullptr, &wb));
    cells.erase(cells.begin());
    EXPECT_EQ(TextOf(*cells[1], nullptr, &wb), TextOf(*cells[0], nullptr, &wb));
  }
  // An expression that does not convert gives no list, as it gives no list of its own.
  const std::vector<uint8_t> bad = FormulaRecordBytes(0, 0, Number(1), {0x1E, 1, 0, 0xFF});
  TBiff8FormulaInput in;
  in.Data = bad.data();
  in.DataSize = bad.size();
  in.Start = 22;
  in.Length = 4;
  wb.Tolerant = true;
  EXPECT_EQ(ParseBiff8FormulaPacked(wb, in), nullptr);
  wb.Tolerant = false;
  EXPECT_ANY_THROW(ParseBiff8FormulaPacked(wb, in));
}

TEST(FormulaRecords, ArrayFormulasSpanTheirBlock) {
  FakeWorkbook wb;
  Cells sheet;
  // {=SUM(A1:A3*B1:B3)} over C1:C2: C1 holds the ARRAY record, C2 points to it.
  const std::vector<uint8_t> pointer = {0x01, 0, 0, 2, 0};
  std::unique_ptr<TFormulaRecord> top =
      TFormulaRecord::CreateFromBiff8(wb, FormulaRecordBytes(0, 2, Number(1), pointer).data(), 22 + 5);
  std::unique_ptr<TFormulaRecord> below =
      TFormulaRecord::CreateFromBiff8(wb, FormulaRecordBytes(1, 2, Number(1), pointer).data(), 22 + 5);
  std::vector<uint8_t> array = {0, 0, 1, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> expression = {0x65, 0, 0, 2,    0, 0,    0xC0, 0,    0xC0, 0x65, 0, 0,
                                           2,    0, 1, 0xC0, 1, 0xC0, 0x05, 0x42, 1,    4,    0};
  array[12] = static_cast<uint8_t>(expression.size());
  array.insert(array.end(), expression.begin(), expression.end());
  top->AttachArrayRecord(TArrayRecord::CreateFromBiff8(wb, array.data(), array.size()));
  sheet.Formulas[{0, 2}] = top.get();
  sheet.Formulas[{1, 2}] = below.get();
  TFormulaTextSettings settings;
  settings.Workbook = &wb;
  TCellValue v;
  below->GetCellValue(v, &sheet, &settings);
  EXPECT_EQ(v.AsFormula().Text, u"{=SUM(A1:A3*B1:B3)}");
  EXPECT_EQ(v.AsFormula().Span.GetRowSpan(), 2);
  EXPECT_FALSE(v.AsFormula().Span.IsTopLeft());
  top->GetCellValue(v, &sheet, &settings);
  EXPECT_TRUE(v.AsFormula().Span.IsTopLeft());
}

TEST(FormulaRecords, WhatIfTableInputCells) {
  FakeWorkbook wb;
  struct Case {
    uint16_t options, row1, col1, row2, col2;
    int32_t keptOptions;
    bool deleted1, deleted2;
    const char16_t* text;
  } cases[] = {
      {0x00, 0, 1, 0, 0, 0x00, false, false, u"{=TABLE(,B1)}"},
      {0x04, 2, 0, 0, 0, 0x04, false, false, u"{=TABLE(A3,)}"},
      {0x08, 0, 1, 1, 0, 0x08, false, false, u"{=TABLE(B1,A2)}"},
      {0x03, 0, 1, 0, 0, 0x01, false, false, u"{=TABLE(,B1)}"},           // calculate-on-open is dropped
      {0x00, 0, 256, 0, 0, 0x10, true, false, u"{=TABLE(,#REF!)}"},       // past the last binary column
      {0x10, 0, 1, 0, 0, 0x10, true, false, u"{=TABLE(,#REF!)}"},         // flagged with a valid cell
      {0x08, 0, 1, 3, 0xFFFF, 0x28, false, true, u"{=TABLE(B1,#REF!)}"},  // second input gone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "options " << c.options << " col1 " << c.col1);
    std::vector<uint8_t> data = {4, 0, 9, 0, 2, 3};
    for (uint16_t v : {c.options, c.row1, c.col1, c.row2, c.col2}) {
      data.push_back(static_cast<uint8_t>(v));
      data.push_back(static_cast<uint8_t>(v >> 8));
    }
    TRecordPtr<TTableRecord> table = TTableRecord::CreateFromBiff8(data.data(), data.size());
    EXPECT_EQ(table->Options, c.keptOptions);
    EXPECT_EQ(table->IsInput1Deleted(), c.deleted1);
    EXPECT_EQ(table->IsInput2Deleted(), c.deleted2);
    if (c.deleted1) {
      EXPECT_EQ(table->RowInput1, -1);
    }
    if (c.deleted2) {
      EXPECT_EQ(table->RowInput2, -1);
    }
    const std::vector<uint8_t> pointer = {0x02, 4, 0, 2, 0};
    const std::vector<uint8_t> cell = FormulaRecordBytes(4, 2, Number(0), pointer);
    std::unique_ptr<TFormulaRecord> top = TFormulaRecord::CreateFromBiff8(wb, cell.data(), cell.size());
    top->AttachTableRecord(std::move(table));
    Cells sheet;
    sheet.Formulas[{4, 2}] = top.get();
    EXPECT_EQ(TextOf(*top, &sheet, &wb), c.text);
  }
}
