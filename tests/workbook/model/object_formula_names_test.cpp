// Defined names used only by chart links or drawing-object formulas: they count as used, so deleting
// one keeps it, and deleting an unused name before them renumbers their tokens (in the model and in
// the BIFF8 records kept for saving).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/charts/chart_loader.h"
#include "workbook/charts/chart_series_refs.h"
#include "workbook/charts/xlsx_chart_refs.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/xlsx_load/xlsx_comments_load.h"

namespace workbook {
namespace {

using tess_test::U8;

// Writes the low 16 bits of the value, low byte first, so 0x6011 goes out as 11 60; higher bits
// are dropped without notice.
void PutWord(std::vector<uint8_t>& out, int32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// The BIFF8 expression of a formula text read on the first sheet.
std::vector<uint8_t> Expression(TXlsFile& xls, const std::u16string& text) {
  return ParseObjectFormula(TXlsFileInternals::Workbook(xls), 1, text);
}

// Turns length bytes from start back into formula text. Names are looked up in the workbook at the
// moment of the call, so the same bytes give another text once the name list has shifted. That is
// what lets the cases below notice a stale name number.
std::string ExpressionText(TXlsFile& xls, const std::vector<uint8_t>& data, size_t start, size_t length,
                           bool object) {
  TBiff8FormulaInput in;
  // The input refers to the caller's bytes through a plain pointer, so data has to stay alive and
  // unchanged until the parse below is done.
  in.Data = data.data();
  in.DataSize = data.size();
  in.Start = start;
  in.Length = length;
  in.ObjFormulaMode = object;
  std::unique_ptr<TParsedTokenList> tokens = ParseBiff8Formula(TXlsFileInternals::Workbook(xls), in);
  if (!tokens) return "?";
  TFormulaTextOptions options;
  options.NoEquals = true;
  return U8(TFormulaConvertInternalToText::TokensToText(*tokens, 0, 0, &TXlsFileInternals::Workbook(xls),
                                                        nullptr, options));
}

// A missing formula gives an empty text instead of a failure here; the test's search for the name
// then reports it.
std::string ObjFormulaText(TXlsFile& xls, const TObjFormula* f) {
  return f ? ExpressionText(xls, f->Tokens(), 0, f->Tokens().size(), true) : "";
}

TSheet& FirstSheet(TXlsFile& xls) { return *TXlsFileInternals::Workbook(xls).Sheets[0]; }

// The OBJ client data of the sheet's last object.
TMsObj& LastObj(TXlsFile& xls) {
  // The loop has no early exit, so the last match in list order wins. Null entries and client data
  // of another class are passed over.
  TMsObj* last = nullptr;
  for (TEscherClientDataRecord* r : FirstSheet(xls).Drawing.Tree()->Cache()->ObjCache->Items)
    if (auto* obj = r && r->ClientData ? dynamic_cast<TMsObj*>(r->ClientData.get()) : nullptr) last = obj;
  EXPECT_NE(last, nullptr);
  return *last;
}

// An OBJ record of a check box (object id 99) with a macro formula.
std::vector<uint8_t> ObjRecordWithMacro(const std::vector<uint8_t>& expression) {
  std::vector<uint8_t> out;
  // Subrecord 0x15 announces 18 bytes: three words (type 11, id 99, flags) make 6 and the zeros
  // below make the other 12. Adding a field here means changing that size as well.
  PutWord(out, 0x15);
  PutWord(out, 18);
  PutWord(out, 11);
  PutWord(out, 99);
  PutWord(out, 0x6011);
  out.insert(out.end(), 12, uint8_t{0});
  PutWord(out, 0x04);
  // The formula's bytes follow the subrecord id directly; no size word is written here, so ToBiff8
  // has to supply whatever stands between the id and the tokens.
  const std::vector<uint8_t> formula = TObjFormula::FromTokens(expression).ToBiff8();
  out.insert(out.end(), formula.begin(), formula.end());
  // A zero id with a zero size is the end subrecord that closes an OBJ record.
  PutWord(out, 0);
  PutWord(out, 0);
  return out;
}

// A TXO record without text whose text is linked by the formula.
std::vector<uint8_t> TxoRecordLinkedTo(const std::vector<uint8_t>& expression) {
  // The fixed part is 16 bytes, so the formula starts at offset 16, which is where the reader of
  // this case begins.
  std::vector<uint8_t> out(16, 0);
  out[0] = 0x12;
  out[1] = 0x02;
  const std::vector<uint8_t> formula = TObjFormula::FromTokens(expression).ToBiff8();
  out.insert(out.end(), formula.begin(), formula.end());
  return out;
}

// An AI record of series values linked by the formula.
std::vector<uint8_t> AiRecordOf(const std::vector<uint8_t>& expression) {
  // Six header bytes and the size word put the expression at offset 8. An expression of 5 bytes
  // has 05 00 at offsets 6 and 7; the chart case reads the size back from there.
  std::vector<uint8_t> out = {1, 2, 0, 0, 0, 0};
  PutWord(out, static_cast<int32_t>(expression.size()));
  out.insert(out.end(), expression.begin(), expression.end());
  return out;
}

// One place where a formula can live. Add stores a formula that uses the given name, and Read
// gives its current text. Read looks at the last object, record or chart, so it has to follow Add
// with nothing appended in between.
struct TObjectFormulaCase {
  const char* What;
  std::function<void(TXlsFile&, const std::u16string&)> Add;
  // The formula as the model and, where they are kept, the saved records give it.
  std::function<std::string(TXlsFile&)> Read;
};

const TObjectFormulaCase kObjectFormulaNamesCases[] = {
    {"a button's macro",
     [](TXlsFile& xls, const std::u16string& name) {
       // The name is handed over as macro text; object indexes are 1-based, so the object count
       // used by the reader is the index of the new button.
       xls.AddButton(TClientAnchor::Create(static_cast<TWbAnchorType>(2), 2, 0, 3, 0, 4, 0, 5, 0),
                     TRichString::Create(u"Go"), u"", name);
     },
     [](TXlsFile& xls) { return U8(xls.GetObjectMacro(xls.GetObjectCount())); }},
    {"a check box's link formula",
     [](TXlsFile& xls, const std::u16string& name) {
       xls.AddCheckbox(TClientAnchor::Create(static_cast<TWbAnchorType>(2), 2, 0, 3, 0, 4, 0, 5, 0),
                       TRichString::Create(u"Tick"), TCheckboxState::Unchecked, TCellAddress(), u"");
       // The box is created with an empty cell address, and the name is then set as its link
       // through the OBJ data. This relies on the new box being the last object.
       const TObjFormula link = TObjFormula::FromTokens(Expression(xls, name));
       LastObj(xls).SetLinkFormula(ObjFt::CblsFmla, &link, false);
     },
     [](TXlsFile& xls) { return ObjFormulaText(xls, LastObj(xls).GetLinkFormula()); }},
    {"an OBJ record kept for saving",
     [](TXlsFile& xls, const std::u16string& name) {
       // The name's number is fixed in these raw bytes when they are built. The reader parses them
       // again, so a renumbering that reaches just the object model would show up here.
       FirstSheet(xls).Drawing.Records.push_back(
           TxBaseRecord::CreateFromData(0x5D, ObjRecordWithMacro(Expression(xls, name))));
     },
     [](TXlsFile& xls) {
       const auto obj = TObjRecord::CreateFromBiff8(FirstSheet(xls).Drawing.Records.back()->Data);
       const TObjSubrecord* macro = obj->FindSubrecord(ObjFt::Macro);
       return macro ? ObjFormulaText(xls, &macro->Formula) : "";
     }},
    {"a TXO record's linked text",
     [](TXlsFile& xls, const std::u16string& name) {
       FirstSheet(xls).Drawing.Records.push_back(
           TxBaseRecord::CreateFromData(0x1B6, TxoRecordLinkedTo(Expression(xls, name))));
     },
     [](TXlsFile& xls) {
       // Skips the fixed part of the record, so the parse starts at the formula.
       int64_t at = 16;
       const TObjFormula f = TObjFormula::CreateFromBiff8(FirstSheet(xls).Drawing.Records.back()->Data, at);
       return ObjFormulaText(xls, &f);
     }},
    {"an embedded BIFF8 chart's series",
     [](TXlsFile& xls, const std::u16string& name) {
       // The same bytes are used twice, once loaded into the chart model and once kept as a raw
       // record. Each copy holds its own name number, and both have to be renumbered.
       const std::vector<uint8_t> ai = AiRecordOf(Expression(xls, name));
       auto chart = std::make_shared<TChartDef>();
       chart->Chart = TChartRecordList::Create();
       chart->Chart->Add(LoadChartAIRecord(&TXlsFileInternals::Workbook(xls), 0x1051, ai));
       chart->Records.push_back(TxBaseRecord::CreateFromData(0x1051, ai));
       FirstSheet(xls).EmbeddedCharts.push_back(chart);
     },
     [](TXlsFile& xls) {
       const TChartDef& chart = *FirstSheet(xls).EmbeddedCharts.back();
       const TChartAIRecord& ai = *chart.Chart->Cache().AI.Items().at(0);
       const std::vector<uint8_t>& kept = chart.Records.back()->Data;
       // Joins three readings: the model's formula, its stored formula bytes and the kept record.
       // If one of them misses the renumbering, the joined text differs from the one taken before
       // the deletion.
       return U8(ChartAIFormulaText(ai, &TXlsFileInternals::Workbook(xls))) + " saved " +
              ExpressionText(xls, ai.FormulaBytes, 0, static_cast<size_t>(ai.FormulaLength), false) +
              " kept " + ExpressionText(xls, kept, 8, static_cast<size_t>(kept[6] | (kept[7] << 8)), false);
     }},
    {"an xlsx chart's series values",
     [](TXlsFile& xls, const std::u16string& name) {
       auto space = std::make_shared<TXlsxChartSpace>();
       space->Chart = std::make_unique<TXlsxChartChartRecord>();
       space->Chart->PlotArea = std::make_unique<TXlsxChartPlotArea>();
       auto group = std::make_unique<TXlsxChartDefinition>(TChartType::Line, u"lineChart");
       auto series = std::make_unique<TXlsxChartLineSer>();
       series->Val = std::make_unique<TXlsxChartNumDataSource>();
       series->Val->Kind = 1;
       series->Val->Ref = std::make_unique<TXlsxChartNumRef>();
       series->Val->Ref->Formula = std::make_unique<TXlsxChartFormulaRecord>();
       auto parser =
           TFormulaConvertTextToInternal::Create(&TXlsFileInternals::Workbook(xls), 1, u"=" + name, true);
       // Parse has to run before the tokens are extracted.
       parser->Parse();
       series->Val->Ref->Formula->Tokens = parser->ExtractTokens();
       // The series is moved into its group and the group into the plot area, which leaves the
       // local pointers null. The formula therefore has to be complete before this step.
       group->Series.push_back(std::move(series));
       space->Chart->PlotArea->ChartGroups.push_back(std::move(group));
       FirstSheet(xls).XlsxCharts.push_back(space);
     },
     [](TXlsFile& xls) {
       // Finds the series through AllSeries, so the case also depends on the plot area's groups
       // being listed there; at(0) throws if none is.
       const TXlsxChartSerBaseWithAxis& series = *FirstSheet(xls).XlsxCharts.back()->AllSeries().at(0);
       return U8(XlsxChartFormulaText(series.Val->Ref->Formula.get(), &TXlsFileInternals::Workbook(xls)));
     }},
};

std::string ObjectFormulaNamesFixture() {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/names.xls";
}

}  // namespace

// names.xls: Print_Area, _FilterDatabase, Block (3, used by no cell), Rate (4), Local (5).
TEST(ObjectFormulaNames, ChartAndObjectFormulasTakePartInTheNamePass) {
  // Each case opens the file twice, because deleting a name changes the workbook and the second
  // half needs the original numbering.
  for (const TObjectFormulaCase& c : kObjectFormulaNamesCases) {
    {
      // Used only here: deleting it keeps it, with an empty formula.
      TXlsFile xls;
      xls.Open(ObjectFormulaNamesFixture());
      c.Add(xls, u"Block");
      // The usage list is 0-based while names are numbered from 1, so entry 2 is Block, name 3.
      EXPECT_TRUE(xls.GetUsedNamedRanges().at(2)) << c.What;
      xls.DeleteNamedRange(3);
      EXPECT_EQ(xls.GetNamedRangeCount(), 5) << c.What;
      EXPECT_EQ(U8(xls.GetNamedRange(3).Name), "Block") << c.What;
    }
    {
      // A name after a deleted one: the formula follows it from 4 to 3.
      TXlsFile xls;
      xls.Open(ObjectFormulaNamesFixture());
      c.Add(xls, u"Rate");
      const std::string before = c.Read(xls);
      // Guards the comparison below: without it, a reader that gave "?" or an empty text both
      // times would pass.
      EXPECT_NE(before.find("Rate"), std::string::npos) << c.What << ": " << before;
      xls.DeleteNamedRange(3);
      // Block is unused in this half, so it really goes and five names become four.
      ASSERT_EQ(xls.GetNamedRangeCount(), 4) << c.What;
      // Rate moves from 4 to 3 and Local from 5 to 4. A formula still holding 4 would now read as
      // Local, so an unchanged text shows that the number followed the name.
      EXPECT_EQ(c.Read(xls), before) << c.What;
    }
  }
}

}  // namespace workbook
