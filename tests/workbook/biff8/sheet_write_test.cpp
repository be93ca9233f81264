// The sheet writers over real files: every sheet of a workbook read and written back behind its own
// globals reads the same in this engine and in python3-xlrd (formatting_info=True), run as a black box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/workbook/biff8/drawing/escher_bytes.h"
#include "tests/workbook/biff8/resave.h"
#include "tests/workbook/cells/fixed_font_measuring.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/escher_writer.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/mem_ole2.h"
#include "workbook/cells/excel_metrics.h"
#include "workbook/cells/sst.h"
#include "workbook/formulas/biff8_formula_writer.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/biff8_load/biff8_reader.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/record_stream.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/sort_and_filter.h"
#include "workbook/model/workbook_globals.h"

using namespace workbook;
using biff8_test::AppendRecord;
using biff8_test::ReadFile;
using biff8_test::Resave;

namespace {

std::string Xlrd(const std::string& path) {
  return tess_test::RunAndRead("/usr/bin/python3 " +
                               tess_test::ShellQuote(std::string(BIFF8_TESTS) + "/xlrd_sheet_dump.py") + " " +
                               tess_test::ShellQuote(path) + " 2>&1");
}

class SheetWriteRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(SheetWriteRoundTrip, ReadsTheSameInThisEngineAndInXlrd) {
  const std::string source = std::string(BIFF8_FIXTURES) + "/" + GetParam();
  const std::vector<uint8_t> file = ReadFile(source);
  ASSERT_FALSE(file.empty());
  auto book = LoadXlsBytes(file);
  const std::vector<uint8_t> saved = Resave(file, *book);
  auto back = LoadXlsBytes(saved);
  ASSERT_EQ(back->Sheets.size(), book->Sheets.size());

  TFormulaTextSettings settings;
  for (size_t s = 0; s < book->Sheets.size(); ++s) {
    SCOPED_TRACE(s);
    const TSheet& a = *book->Sheets[s];
    const TSheet& b = *back->Sheets[s];
    ASSERT_EQ(a.Cells.Count(), b.Cells.Count());
    for (int32_t r = 0; r < a.Cells.Count(); ++r) {
      EXPECT_EQ(a.GetRowHeight(r, false), b.GetRowHeight(r, false)) << r;
      EXPECT_EQ(a.GetRowHidden(r), b.GetRowHidden(r)) << r;
      for (int32_t c = 0; c < 256; ++c) {
        TCellValue va, vb;
        int32_t xa = 0, xb = 0;
        settings.Workbook = book.get();
        a.Cells.GetCellValueAndXF(r, c, -1, &settings, va, xa);
        settings.Workbook = back.get();
        b.Cells.GetCellValueAndXF(r, c, -1, &settings, vb, xb);
        EXPECT_TRUE(va == vb) << r << "," << c << ": "
                              << std::string(va.ToString().begin(), va.ToString().end());
        EXPECT_EQ(xa, xb) << r << "," << c;
      }
    }
    for (int32_t c = 0; c < 256; ++c) {
      EXPECT_EQ(a.GetColWidth(c, false), b.GetColWidth(c, false)) << c;
      EXPECT_EQ(a.Columns.GetColHidden(c), b.Columns.GetColHidden(c)) << c;
    }
    EXPECT_EQ(a.MergedCells.Count(), b.MergedCells.Count());
    EXPECT_EQ(a.PageSetup.GetHeader(), b.PageSetup.GetHeader());
    EXPECT_EQ(a.PageSetup.LeftMargin, b.PageSetup.LeftMargin);
    EXPECT_EQ(a.Protection.Protect, b.Protection.Protect);
  }

  const std::string written = tess_test::ProcessTempDir().string() + "/sheet_write_" + GetParam();
  {
    std::ofstream o(written, std::ios::binary);
    o.write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
  }
  const std::string expected = Xlrd(source);
  if (expected.find("Traceback") != std::string::npos || expected.empty())
    TESS_SKIP_UNLESS_CI("python3-xlrd");
  EXPECT_EQ(Xlrd(written), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SheetWriteRoundTrip,
                         ::testing::Values("golden.xls", "geometry.xls", "formula_jumps.xls",
                                           "autofilter.xls"),
                         [](const auto& caseInfo) {
                           std::string name = caseInfo.param;
                           return name.substr(0, name.find('.'));
                         });

// Every record of the workbook stream with its id and body, up to the padding after the last sheet.
void ForEachRecord(const std::vector<uint8_t>& file,
                   const std::function<void(int32_t, const std::vector<uint8_t>&)>& visit) {
  TReadOnlyMemoryStream in(file);
  auto ole = TOle2File::CreateOnStream(in);
  EXPECT_TRUE(ole->TrySelectWorkbookStream());
  const TBytes stream = ole->ReadBytes(ole->GetLength());
  TBiffRecordStream records(stream.data(), stream.size());
  while (!records.AtEnd()) {
    std::vector<uint8_t> data;
    TContinueChain chain;
    int32_t id = 0;
    try {
      id = records.Next(data, chain);
    } catch (const EVadiDazException&) {
      break;  // the padding after the last sheet
    }
    visit(id, data);
    TxBaseRecord drop(id, std::move(data), std::move(chain));
  }
}

// The expression bytes (length, tokens and the data after them) of every FORMULA and ARRAY record of
// the workbook stream, by record id and cell.
std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<uint8_t>> Expressions(
    const std::vector<uint8_t>& file) {
  std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<uint8_t>> found;
  ForEachRecord(file, [&found](int32_t id, const std::vector<uint8_t>& data) {
    const size_t at = id == 0x0006 ? 20 : id == 0x0221 ? 12 : 0;
    if (at > 0 && data.size() >= at) {
      const int32_t row = data[0] | data[1] << 8;
      const int32_t col = id == 0x0006 ? data[2] : data[4];
      found[{id, row, col}] =
          std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
    }
  });
  return found;
}

// IF and CHOOSE go out with the jump attributes other readers evaluate them by, and array constants
// with their values after the expression: every FORMULA and ARRAY record the writer gives is byte for
// byte the one LibreOffice wrote, although the token lists were read and written again.
TEST(SheetWriteFormulas, JumpsAndArrayConstantsAreWrittenAsLibreOfficeWritesThem) {
  const std::vector<uint8_t> file = ReadFile(std::string(BIFF8_FIXTURES) + "/formula_jumps.xls");
  ASSERT_FALSE(file.empty());
  auto book = LoadXlsBytes(file);
  const auto original = Expressions(file);
  const auto written = Expressions(Resave(file, *book));
  ASSERT_EQ(original.size(), 9u);  // B1:B8 and the ARRAY record
  for (const auto& [key, bytes] : original) {
    SCOPED_TRACE(std::to_string(std::get<0>(key)) + " " + std::to_string(std::get<1>(key)) + "," +
                 std::to_string(std::get<2>(key)));
    auto it = written.find(key);
    ASSERT_NE(it, written.end());
    EXPECT_EQ(it->second, bytes);
  }
}

// A formula whose tokens have no BIFF8 form (here a function of a later version) stops the save of its
// sheet with the cell and the token; the formula is never written as its cached value alone.
TEST(SheetWriteFormulas, AFormulaWithoutABiff8FormRefusesTheSheet) {
  const std::vector<uint8_t> file = ReadFile(std::string(BIFF8_FIXTURES) + "/formula_later.xls");
  ASSERT_FALSE(file.empty());
  auto book = LoadXlsBytes(file);
  ASSERT_EQ(book->Sheets.size(), 1u);
  TSaveData save;
  TBiff8CFRuleWriter rules(&book->Globals->Styles.Dxfs);
  MemOle2 writer;
  try {
    book->Sheets[0]->SaveToStream(writer, &rules, &save);
    ADD_FAILURE() << "the sheet was written";
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 8);
    EXPECT_EQ(std::string(e.Message().begin(), e.Message().end()),
              "Formula at Row 1, column 3  is not supported. Token Id: 0x42");
  }
  try {
    book->Sheets[0]->SectionSize(nullptr, &rules, &save);
    ADD_FAILURE() << "the sheet was measured";
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 8);
  }
}

// The records of the given ids in the workbook stream, in stream order.
std::vector<std::pair<int32_t, std::vector<uint8_t>>> RecordsOf(const std::vector<uint8_t>& file,
                                                                const std::vector<int32_t>& ids) {
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> found;
  ForEachRecord(file, [&](int32_t id, const std::vector<uint8_t>& data) {
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) found.emplace_back(id, data);
  });
  return found;
}

// The sheet's autofilter (FILTERMODE, AUTOFILTERINFO, AUTOFILTER) goes out as it was read.
TEST(SheetWriteViews, TheAutofilterIsWrittenBack) {
  const std::vector<uint8_t> file = ReadFile(std::string(BIFF8_FIXTURES) + "/autofilter.xls");
  ASSERT_FALSE(file.empty());
  auto book = LoadXlsBytes(file);
  const std::vector<int32_t> ids = {0x0090, 0x0895, 0x009B, 0x0874, 0x009D, 0x009E};
  const auto original = RecordsOf(file, ids);
  ASSERT_EQ(original.size(), 3u);
  const std::vector<uint8_t> saved = Resave(file, *book);
  EXPECT_EQ(RecordsOf(saved, ids), original);
  auto back = LoadXlsBytes(saved);
  const TSortAndFilter& sf = back->Sheets[0]->SortAndFilter;
  EXPECT_TRUE(sf.FilterMode);
  EXPECT_EQ(sf.AutoFilter->InfoCount, 3);
  EXPECT_EQ(sf.AutoFilter->FilterRecords.size(), 1u);
}

// Page rules of the sheet and of a custom view (its block with its own page setup and selection)
// survive a save: HEADERFOOTER carries the first-page and even-page texts and the flags, under the
// empty GUID for the sheet and under the view's GUID inside the view.
TEST(SheetWriteViews, HeaderFooterRulesAndCustomViewsAreWrittenBack) {
  const std::vector<uint8_t> file = ReadFile(std::string(BIFF8_FIXTURES) + "/autofilter.xls");
  ASSERT_FALSE(file.empty());
  auto book = LoadXlsBytes(file);
  TSheet& sheet = *book->Sheets[0];
  THeaderAndFooter& hf = sheet.PageSetup.HeaderAndFooter;
  hf.DiffFirstPage = true;
  hf.FirstHeader = u"&CFirst";
  hf.DiffEvenPages = true;
  hf.EvenFooter = u"&R\u00e9ven";
  hf.ScaleWithDoc = false;
  hf.AlignMargins = true;

  std::vector<uint8_t> begin(64, 0);
  for (size_t i = 0; i < 16; ++i) begin[i] = static_cast<uint8_t>(0x11 * (i + 1));
  TCustomView& view = sheet.CustomViews.AddView(begin);
  view.PageSetup.HeaderAndFooter.DefaultHeader = u"&CView";
  view.PageSetup.HeaderAndFooter.DiffFirstPage = true;
  view.PageSetup.HeaderAndFooter.FirstFooter = u"&LFirst of view";
  view.Selection.SetPaneSelection(3, {TXlsCellRange::Create(2, 1, 4, 2)}, 2, 1, 0);
  view.HPageBreaks.AddBreak(10, false);

  auto back = LoadXlsBytes(Resave(file, *book));
  const TSheet& b = *back->Sheets[0];
  const THeaderAndFooter& bhf = b.PageSetup.HeaderAndFooter;
  EXPECT_EQ(bhf.DefaultHeader, hf.DefaultHeader);
  EXPECT_TRUE(bhf.DiffFirstPage);
  EXPECT_EQ(bhf.FirstHeader, u"&CFirst");
  EXPECT_TRUE(bhf.DiffEvenPages);
  EXPECT_EQ(bhf.EvenFooter, hf.EvenFooter);
  EXPECT_FALSE(bhf.ScaleWithDoc);
  EXPECT_TRUE(bhf.AlignMargins);

  ASSERT_EQ(b.CustomViews.Count(), 1);
  const TCustomView& v = *b.CustomViews.Views[0];
  EXPECT_EQ(v.BeginRecord, begin);
  EXPECT_EQ(v.PageSetup.HeaderAndFooter.DefaultHeader, u"&CView");
  EXPECT_TRUE(v.PageSetup.HeaderAndFooter.DiffFirstPage);
  EXPECT_EQ(v.PageSetup.HeaderAndFooter.FirstFooter, u"&LFirst of view");
  EXPECT_EQ(v.Selection.GetSelectedRanges(3).size(), 1u);
  EXPECT_EQ(v.HPageBreaks.Count(), 1);
  // The sheet's own page setup is not the view's.
  EXPECT_EQ(bhf.FirstFooter, u"");
}

// A header or footer text of more than 255 characters is refused, not cut.
TEST(SheetWriteViews, AHeaderLongerThan255CharactersIsRefused) {
  const std::vector<uint8_t> file = ReadFile(std::string(BIFF8_FIXTURES) + "/autofilter.xls");
  auto book = LoadXlsBytes(file);
  TSaveData save;
  for (const auto& [text, first] : {std::pair{std::u16string(255, u'a'), false},
                                    {std::u16string(256, u'a'), false},
                                    {std::u16string(256, u'b'), true}}) {
    THeaderAndFooter& hf = book->Sheets[0]->PageSetup.HeaderAndFooter;
    hf = THeaderAndFooter();
    hf.ScaleWithDoc = true;
    hf.DiffFirstPage = first;
    (first ? hf.FirstHeader : hf.DefaultFooter) = text;
    MemOle2 writer;
    int32_t code = 0;
    try {
      book->Sheets[0]->SaveToStream(writer, nullptr, &save);
    } catch (const EVadiDazXlsAdapterException& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, text.size() > 255 ? 64 : 0) << text.size();
  }
}

// A chart sheet is written with its chart definition, the records kept around it and its window, in
// the order they were read: the workbook reads back with the same chart records, and python3-xlrd
// reads the rewritten file as it reads the original.
TEST(SheetWriteKinds, AChartSheetIsWrittenBack) {
  const std::string source =
      std::string(TESS_FIXTURES_DIR) + "/real/poi/test-data/spreadsheet/44010-SingleChart.xls";
  const std::vector<uint8_t> file = ReadFile(source);
  ASSERT_FALSE(file.empty());
  auto book = LoadXlsBytes(file);
  ASSERT_EQ(book->Sheets.size(), 2u);
  const auto* chart = dynamic_cast<const TWbChart*>(book->Sheets[1].get());
  ASSERT_NE(chart, nullptr);
  ASSERT_FALSE(chart->ChartDef.Records.empty());
  const std::vector<uint8_t> saved = Resave(file, *book);
  auto back = LoadXlsBytes(saved);
  ASSERT_EQ(back->Sheets.size(), 2u);
  const auto* again = dynamic_cast<const TWbChart*>(back->Sheets[1].get());
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->ChartDef.Records.size(), chart->ChartDef.Records.size());
  for (size_t i = 0; i < chart->ChartDef.Records.size(); ++i) {
    EXPECT_EQ(again->ChartDef.Records[i]->Id(), chart->ChartDef.Records[i]->Id()) << i;
    EXPECT_EQ(again->ChartDef.Records[i]->Data, chart->ChartDef.Records[i]->Data) << i;
  }
  ASSERT_EQ(again->KeptRecords.size(), chart->KeptRecords.size());
  for (size_t i = 0; i < chart->KeptRecords.size(); ++i)
    EXPECT_EQ(again->KeptRecords[i]->Id(), chart->KeptRecords[i]->Id()) << i;
  EXPECT_EQ(again->KeptBeforeChart, chart->KeptBeforeChart);
  EXPECT_EQ(again->Dimensions, chart->Dimensions);
  EXPECT_EQ(again->Windows.size(), chart->Windows.size());

  const std::string written = tess_test::ProcessTempDir().string() + "/sheet_write_chart.xls";
  {
    std::ofstream o(written, std::ios::binary);
    o.write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
  }
  const std::string expected = Xlrd(source);
  if (expected.find("Traceback") != std::string::npos || expected.empty())
    TESS_SKIP_UNLESS_CI("python3-xlrd");
  EXPECT_EQ(Xlrd(written), expected);
}

// An unread sheet (a module sheet here) is written back as its BOF followed by exactly the records
// read, its nested substream and EOF included.
TEST(SheetWriteKinds, AnUnreadSheetWritesBackItsBofAndTheRecordsRead) {
  std::vector<uint8_t> stream;
  auto record = [&stream](int32_t id, std::vector<uint8_t> data) {
    for (int32_t v : {id, static_cast<int32_t>(data.size())}) {
      stream.push_back(static_cast<uint8_t>(v & 0xFF));
      stream.push_back(static_cast<uint8_t>(v >> 8));
    }
    stream.insert(stream.end(), data.begin(), data.end());
  };
  auto bof = [&record](uint8_t type) {
    std::vector<uint8_t> d(16, 0);
    d[1] = 0x06;
    d[2] = type;
    record(0x0809, d);
  };
  auto sheet = [&record](const char* name, uint8_t kind) {
    std::vector<uint8_t> d = {0, 0, 0, 0, 0, kind, static_cast<uint8_t>(std::strlen(name)), 0};
    d.insert(d.end(), name, name + std::strlen(name));
    record(0x0085, d);
  };
  bof(0x05);
  sheet("Data", 0);
  sheet("Module", 6);
  record(0x000A, {});
  bof(0x10);
  record(0x000A, {});
  const size_t start = stream.size();
  bof(0x06);
  record(0x0999, {1, 2});
  bof(0x20);
  record(0x0998, {});
  record(0x000A, {});
  record(0x0997, {3});
  record(0x000A, {});
  const std::vector<uint8_t> substream(stream.begin() + static_cast<std::ptrdiff_t>(start), stream.end());

  TWorkbook wb;
  wb.LoadFromBiff8(stream.data(), stream.size());
  ASSERT_EQ(wb.SheetCount(), 2);
  TSheet& module = wb.Sheet(1);
  ASSERT_EQ(module.SheetType(), TSheetType::Other);
  MemOle2 writer;
  module.SaveToStream(writer);
  const TBytes written = writer.GetBytes();
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), substream);
  EXPECT_EQ(module.SectionSize(nullptr, nullptr, nullptr), static_cast<int64_t>(substream.size()));
}

// A text result longer than one record goes on in CONTINUE records and reads back whole, in one-byte
// and in two-byte characters.
TEST(SheetWriteFormulas, ALongTextResultReadsBackWhole) {
  const std::vector<uint8_t> file = ReadFile(std::string(BIFF8_FIXTURES) + "/formula_jumps.xls");
  ASSERT_FALSE(file.empty());
  for (const std::u16string& text : {std::u16string(10000, u'x'), std::u16string(5000, u'\u20AC') + u"end"}) {
    auto book = LoadXlsBytes(file);
    auto* formula = dynamic_cast<TFormulaRecord*>(book->Sheets[0]->Cells.GetCell(0, 1).Record());
    ASSERT_NE(formula, nullptr);
    formula->SetStringResult(text);
    auto back = LoadXlsBytes(Resave(file, *book));
    const auto* again = dynamic_cast<const TFormulaRecord*>(back->Sheets[0]->Cells.GetCell(0, 1).Record());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->CachedResult().Text == text) << again->CachedResult().Text.size();
  }
}

// The text of a cell's value.
std::u16string TextAt(TWorkbook& book, int32_t row, int32_t col) {
  TFormulaTextSettings settings;
  settings.Workbook = &book;
  TCellValue value;
  int32_t xf = 0;
  book.Sheets[0]->Cells.GetCellValueAndXF(row, col, -1, &settings, value, xf);
  return value.ToString();
}

// The workbook stream of a compound file.
TBytes SheetWriteWorkbookStream(const std::vector<uint8_t>& file) {
  TReadOnlyMemoryStream in(file);
  auto ole = TOle2File::CreateOnStream(in);
  EXPECT_TRUE(ole->TrySelectWorkbookStream());
  return ole->ReadBytes(ole->GetLength());
}

uint32_t Le(const TBytes& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(b.at(at + static_cast<size_t>(i))) << (8 * i);
  return v;
}

// What LibreOffice (headless) makes of the first sheet of a file as CSV; empty when it is missing.
std::string LibreOfficeCsv(const std::string& path, const std::string& name) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) return {};
  const std::string dir = tess_test::ProcessTempDir().string() + "/lo_" + name;
  const std::string cmd = "rm -rf " + tess_test::ShellQuote(dir) + " && mkdir -p " +
                          tess_test::ShellQuote(dir) + " && cp " + tess_test::ShellQuote(path) + " " +
                          tess_test::ShellQuote(dir + "/in.xls") + " && cd " + tess_test::ShellQuote(dir) +
                          " && soffice -env:UserInstallation=file://" + dir +
                          "/profile --headless --convert-to csv --outdir . in.xls >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  return tess_test::RunAndRead("cat " + tess_test::ShellQuote(dir + "/in.csv"));
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream o(path, std::ios::binary);
  o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every worksheet starts with INDEX: its rows are those of DIMENSIONS, it points at DEFCOLWIDTH and at
// one DBCELL per block of 32 rows, and each DBCELL points back at its block's first ROW record and at
// the first cell of each row. python3-xlrd and LibreOffice read the file with the cells of every block.
TEST(SheetWriteCells, IndexAndDbCellsPointAtTheirRecords) {
  const std::vector<uint8_t> file = ReadFile(std::string(BIFF8_FIXTURES) + "/golden.xls");
  ASSERT_FALSE(file.empty());
  auto book = LoadXlsBytes(file);
  TCellList& cells = book->Sheets[0]->Cells;
  for (int32_t r = 10; r < 80; ++r) cells.SetCellValue(r, 4, TCellValue::FromNumber(r + 0.5), -1);
  cells.SetCellValue(300, 1, TCellValue::FromNumber(7), -1);
  const std::vector<uint8_t> saved = Resave(file, *book);
  const TBytes stream = SheetWriteWorkbookStream(saved);

  std::map<size_t, int32_t> idAt;  // record start -> id
  std::vector<size_t> sheetStarts;
  for (size_t at = 0; at + 4 <= stream.size();) {
    const int32_t id = static_cast<int32_t>(Le(stream, at, 2));
    const size_t size = Le(stream, at + 2, 2);
    if (id == 0) break;  // the padding after the last sheet
    idAt[at] = id;
    if (id == 0x0809 && at > 0 && Le(stream, at + 6, 2) == 0x0010) sheetStarts.push_back(at);
    at += 4 + size;
  }
  ASSERT_EQ(sheetStarts.size(), 2u);
  for (size_t s = 0; s < sheetStarts.size(); ++s) {
    SCOPED_TRACE(s);
    auto it = idAt.find(sheetStarts[s]);
    ASSERT_NE(++it, idAt.end());
    ASSERT_EQ(it->second, 0x020B);
    const size_t index = it->first;
    const size_t indexSize = Le(stream, index + 2, 2);
    auto dim = std::find_if(it, idAt.end(), [](const auto& r) { return r.second == 0x0200; });
    ASSERT_NE(dim, idAt.end());
    EXPECT_EQ(Le(stream, index + 8, 4), Le(stream, dim->first + 4, 4));   // first row
    EXPECT_EQ(Le(stream, index + 12, 4), Le(stream, dim->first + 8, 4));  // row after the last
    EXPECT_EQ(idAt[Le(stream, index + 16, 4)], 0x0055);
    const size_t blocks = (indexSize - 16) / 4;
    EXPECT_EQ(blocks, s == 0 ? 4u : 1u);  // rows 0-79 in three blocks and row 300 in one
    for (size_t b = 0; b < blocks; ++b) {
      SCOPED_TRACE(b);
      const size_t db = Le(stream, index + 20 + 4 * b, 4);
      ASSERT_EQ(idAt[db], 0x00D7);
      const size_t rows = (Le(stream, db + 2, 2) - 4) / 2;
      const size_t firstRow = db - Le(stream, db + 4, 4);
      ASSERT_EQ(idAt[firstRow], 0x0208);
      size_t cell = firstRow + 20;
      for (size_t k = 0; k < rows; ++k) {
        ASSERT_EQ(idAt[firstRow + 20 * k], 0x0208);
        const uint32_t row = Le(stream, firstRow + 20 * k + 4, 2);
        cell += Le(stream, db + 8 + 2 * k, 2);
        if (Le(stream, firstRow + 20 * k + 8, 2) == 0) continue;  // a row without cells
        ASSERT_TRUE(idAt.count(cell)) << row;
        EXPECT_NE(idAt[cell], 0x0208);
        EXPECT_EQ(Le(stream, cell + 4, 2), row);
      }
    }
  }
  auto back = LoadXlsBytes(saved);
  EXPECT_EQ(TextAt(*back, 300, 1), u"7");

  const std::string written = tess_test::ProcessTempDir().string() + "/sheet_write_index.xls";
  WriteFile(written, saved);
  const std::string xlrd = Xlrd(written);
  if (xlrd.find("Traceback") != std::string::npos || xlrd.empty()) TESS_SKIP_UNLESS_CI("python3-xlrd");
  EXPECT_NE(xlrd.find("cell 79 4 2 79.5"), std::string::npos) << xlrd;
  EXPECT_NE(xlrd.find("cell 300 1 2 7.0"), std::string::npos) << xlrd;
  const std::string csv = LibreOfficeCsv(written, "index");
  if (csv.empty()) TESS_SKIP_UNLESS_CI("LibreOffice is not installed");
  std::vector<std::string> lines;
  for (size_t at = 0; at < csv.size();) {
    const size_t end = csv.find('\n', at);
    lines.push_back(csv.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? csv.size() : end + 1;
  }
  ASSERT_EQ(lines.size(), 301u) << csv;
  EXPECT_NE(lines[79].find("79.5"), std::string::npos) << lines[79];
  EXPECT_EQ(lines[300].substr(0, 3), ",7,") << lines[300];
}

// A text cell of a save without a shared-string index carries its whole text, up to what one record
// holds (8,215 one-byte characters, 4,107 two-byte ones); a longer text stops the save (InvalidString),
// never cut. python3-xlrd and LibreOffice read the texts whole.
TEST(SheetWriteCells, LongTextsWithoutSharedStringsStayWhole) {
  const std::vector<uint8_t> file = ReadFile(std::string(BIFF8_FIXTURES) + "/geometry.xls");
  ASSERT_FALSE(file.empty());
  struct Case {
    std::u16string text;
    bool fits;
  };
  const std::vector<Case> cases = {
      {std::u16string(297, u'a') + u"end", true},   {std::u16string(297, u'\u20AC') + u"end", true},
      {std::u16string(8212, u'b') + u"end", true},  {std::u16string(4104, u'\u0416') + u"end", true},
      {std::u16string(8213, u'c') + u"end", false}, {std::u16string(4105, u'\u20AC') + u"end", false},
  };
  auto book = LoadXlsBytes(file);
  std::vector<int32_t> rows;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const int32_t row = 30 + static_cast<int32_t>(i);
    if (cases[i].fits) {
      book->Sheets[0]->Cells.SetCellValue(row, 0, TCellValue::FromString(cases[i].text), -1);
      rows.push_back(row);
      continue;
    }
    auto alone = LoadXlsBytes(file);
    alone->Sheets[0]->Cells.SetCellValue(row, 0, TCellValue::FromString(cases[i].text), -1);
    TSaveData save;
    MemOle2 writer;
    int32_t code = -1;
    try {
      alone->Sheets[0]->SaveToStream(writer, nullptr, &save);
    } catch (const EVadiDazXlsAdapterException& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, 15);
  }
  const std::vector<uint8_t> saved = Resave(file, *book, false);
  auto back = LoadXlsBytes(saved);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(TextAt(*back, rows[i], 0) == cases[i].text) << i;

  const std::string written = tess_test::ProcessTempDir().string() + "/sheet_write_long_labels.xls";
  WriteFile(written, saved);
  const std::string script =
      "import sys, xlrd\n"
      "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
      "for r in range(30, 34):\n"
      "    v = s.cell_value(r, 0)\n"
      "    print(len(v), len(set(v[:-3])), v[-3:], ord(v[0]))\n";
  const std::string xlrd = tess_test::RunAndRead("/usr/bin/python3 -c " + tess_test::ShellQuote(script) +
                                                 " " + tess_test::ShellQuote(written) + " 2>&1");
  if (xlrd.find("No module named") != std::string::npos) TESS_SKIP_UNLESS_CI("python3-xlrd");
  EXPECT_EQ(xlrd, "300 1 end 97\n300 1 end 8364\n8215 1 end 98\n4107 1 end 1046\n");
  const std::string csv = LibreOfficeCsv(written, "long_labels");
  if (csv.empty()) TESS_SKIP_UNLESS_CI("LibreOffice is not installed");
  EXPECT_NE(csv.find("\n" + std::string(8212, 'b') + "end"), std::string::npos);
  EXPECT_NE(csv.find("\n" + std::string(297, 'a') + "end"), std::string::npos);
}

// A conditional-format rule whose formula has no form in a rule record (a function of a later
// version, an array constant) stops the save with the token, like a cell formula; one that has a form
// goes out as its bytes.
TEST(SheetWriteFormulas, ARuleFormulaWithoutABiff8FormIsRefused) {
  struct Case {
    const char* file;
    int32_t row, col;
    int32_t code;  // -1: written
    const char* message;
  };
  const std::vector<Case> cases = {
      {"formula_jumps.xls", 0, 1, -1, ""},
      {"formula_jumps.xls", 4, 1, 32, "Bad Conditional format. Token Id: 0x20"},
      {"formula_later.xls", 0, 2, 32, "Bad Conditional format. Token Id: 0x42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.row));
    auto book = LoadXlsBytes(ReadFile(std::string(BIFF8_FIXTURES) + "/" + c.file));
    const auto* formula =
        dynamic_cast<const TFormulaRecord*>(book->Sheets[0]->Cells.GetCell(c.row, c.col).Record());
    ASSERT_NE(formula, nullptr);
    ASSERT_NE(formula->Tokens(), nullptr);
    TConditionalFormatRuleDXF rule;
    rule.RuleType = TConditionalFormatKind::Expression;
    rule.Formula1 = TRuleFormula::FromTokens(formula->Tokens()->Clone(false, nullptr));
    TBiff8CFRuleWriter writer(nullptr);
    try {
      const std::vector<uint8_t> data = writer.CFData(TConditionalFormatDXF(), rule);
      EXPECT_EQ(c.code, -1);
      std::vector<uint8_t> expected;
      ASSERT_TRUE(EncodeBiff8Formula(*formula->Tokens(), expected));
      ASSERT_GE(data.size(), expected.size());
      EXPECT_EQ(data[2] | data[3] << 8, static_cast<int>(expected.size()));
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                             data.end() - static_cast<std::ptrdiff_t>(expected.size())));
    } catch (const EVadiDazXlsAdapterException& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(std::string(e.Message().begin(), e.Message().end()), c.message);
    }
  }
}

}  // namespace

namespace {

std::string XlrdNotes(const std::string& path, bool authors = false) {
  return tess_test::RunAndRead("/usr/bin/python3 " +
                               tess_test::ShellQuote(std::string(BIFF8_TESTS) + "/xlrd_notes_dump.py") +
                               (authors ? " --authors " : " ") + tess_test::ShellQuote(path) + " 2>&1");
}

std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
  const std::string path = tess_test::ProcessTempDir().string() + "/" + name;
  std::ofstream o(path, std::ios::binary);
  o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

using TMeasuringInstalled = tess_test::TFixedMeasuringInstalled;

// The picture types of the active sheet, in picture order.
std::vector<int32_t> PictureTypes(const TXlsFile& xls) {
  std::vector<int32_t> types;
  for (int32_t i = 1; i <= xls.GetImageCount(); ++i) {
    int32_t type = 9;
    std::vector<uint8_t> bytes;
    xls.GetImageData(i, u"", type, bytes);
    types.push_back(type);
  }
  return types;
}

}  // namespace

// A sheet with pictures, a group and comments, read from a file: a picture deleted, a picture and a
// comment added, and the sheet saved. The save holds what the drawing holds now, here and in
// python3-xlrd; the comments read before keep their texts.
TEST(SheetWriteDrawing, ObjectsAddedAndDeletedAreSaved) {
  TMeasuringInstalled measuring;
  const std::string source = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/drawing.xls";
  const std::vector<uint8_t> file = ReadFile(source);
  ASSERT_FALSE(file.empty());
  TXlsFile xls;
  xls.Open(source);
  // The red PNG, the blue JPEG, the red PNG again, then the green PNG and the grey JPEG of the group.
  ASSERT_EQ(PictureTypes(xls), (std::vector<int32_t>{3, 2, 3, 3, 2}));
  int32_t type = 9;
  std::vector<uint8_t> red;
  xls.GetImageData(1, u"", type, red);
  xls.DeleteImage(2);
  const TClientAnchor at = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 30, 0, 2, 0, 34, 0, 4, 0);
  xls.AddImage(red, type, TImageProperties::CreateImageProperties(at, u"", u"Added"));
  xls.SetComment(5, 5, TRichString::Create(u"gamma"), u"Tess");

  const std::string written =
      WriteTemp(Resave(file, TXlsFileInternals::Workbook(xls)), "sheet_write_drawing_edits.xls");
  TXlsFile back;
  back.Open(written);
  EXPECT_EQ(PictureTypes(back), (std::vector<int32_t>{3, 3, 3, 2, 3}));
  EXPECT_EQ(back.GetImageName(5), u"Added");
  std::vector<uint8_t> bytes;
  back.GetImageData(5, u"", type, bytes);
  EXPECT_EQ(bytes, red);
  EXPECT_EQ(back.GetImageProperties(5)->Anchor.Row1, 30);
  EXPECT_EQ(back.GetObjectCount(), xls.GetObjectCount());
  EXPECT_EQ(back.GetCommentTextAt(5, 5).Text(), u"gamma");
  EXPECT_EQ(back.GetCommentTextAt(1, 1).Text(), u"alpha");
  EXPECT_EQ(back.GetCommentTextAt(3, 3).Text(), u"beta");

  const std::string notes = XlrdNotes(written);
  if (notes.find("Traceback") != std::string::npos &&
      XlrdNotes(source).find("Traceback") != std::string::npos)
    TESS_SKIP_UNLESS_CI("python3-xlrd");
  EXPECT_EQ(notes, "note 0 0 0 'alpha'\nnote 0 2 2 'beta'\nnote 0 4 4 'gamma'\n");
}

// A comment removed with its note leaves no box, no OBJ and no TXO behind in the save.
TEST(SheetWriteDrawing, ARemovedCommentIsGoneFromTheSave) {
  const std::string source = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/drawing.xls";
  const std::vector<uint8_t> file = ReadFile(source);
  ASSERT_FALSE(file.empty());
  TXlsFile xls;
  xls.Open(source);
  const int32_t objects = xls.GetObjectCount();
  xls.SetComment(1, 1, TRichString(), u"", nullptr, true);
  EXPECT_EQ(xls.GetObjectCount(), objects - 1);
  const std::vector<uint8_t> saved = Resave(file, TXlsFileInternals::Workbook(xls));
  const auto count = [](const std::vector<uint8_t>& bytes, int32_t wanted) {
    int32_t n = 0;
    ForEachRecord(bytes, [&n, wanted](int32_t id, const std::vector<uint8_t>&) { n += id == wanted; });
    return n;
  };
  for (int32_t id : {0x005D, 0x01B6, 0x001C}) EXPECT_EQ(count(saved, id), count(file, id) - 1) << id;
  const std::string written = WriteTemp(saved, "sheet_write_drawing_removed.xls");
  TXlsFile back;
  back.Open(written);
  EXPECT_EQ(back.GetObjectCount(), objects - 1);
  EXPECT_EQ(back.GetCommentTextAt(1, 1).Text(), u"");
  EXPECT_EQ(back.GetCommentTextAt(3, 3).Text(), u"beta");
  EXPECT_EQ(back.GetImageCount(), 5);
  const std::string notes = XlrdNotes(written);
  if (notes.find("Traceback") != std::string::npos &&
      XlrdNotes(source).find("Traceback") != std::string::npos)
    TESS_SKIP_UNLESS_CI("python3-xlrd");
  EXPECT_EQ(notes, "note 0 2 2 'beta'\n");
}

namespace {

// The picture frames per sheet of LibreOffice's flat-ODS conversion of the files (by the committed
// oracle script), as "name: counts" lines; empty without LibreOffice.
std::string LibreOfficePictureFrames(const std::vector<std::string>& paths, const std::string& name) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) return {};
  const std::string dir = tess_test::ProcessTempDir().string() + "/lo_" + name;
  std::string copy = "rm -rf " + tess_test::ShellQuote(dir) + " && mkdir -p " +
                     tess_test::ShellQuote(dir + "/in") + " " + tess_test::ShellQuote(dir + "/work");
  for (const std::string& p : paths)
    copy += " && cp " + tess_test::ShellQuote(p) + " " + tess_test::ShellQuote(dir + "/in/");
  if (std::system(copy.c_str()) != 0) return {};
  const std::string script = std::string(TESS_SOURCE_DIR) + "/tests/tools/make_lo_picture_counts.py";
  const std::string run = "/usr/bin/python3 " + tess_test::ShellQuote(script) + " " +
                          tess_test::ShellQuote(dir + "/counts.json") + " " +
                          tess_test::ShellQuote(dir + "/in") + " " + tess_test::ShellQuote(dir + "/work") +
                          " >/dev/null 2>&1";
  if (std::system(run.c_str()) != 0) return {};
  const std::string lines =
      "import json, sys\nfor k, v in sorted(json.load(open(sys.argv[1])).items()): print(k, v)\n";
  return tess_test::RunAndRead("/usr/bin/python3 -c " + tess_test::ShellQuote(lines) + " " +
                               tess_test::ShellQuote(dir + "/counts.json"));
}

}  // namespace

// Pictures added, removed and replaced after opening, and the first picture of a workbook without any
// drawing: the saved drawing group holds the picture store as it stands (a new entry for a new
// picture, none left without a shape, counts as the shapes use them; a group made for the first
// picture), each sheet drawing's shape identifiers lie in clusters of its own drawing, and the file
// reads back here and in python3-xlrd as saved; LibreOffice shows the pictures.
TEST(SheetWriteDrawing, TheDrawingGroupIsSavedAsThePicturesStand) {
  TMeasuringInstalled measuring;
  const std::string fixtures = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/";
  const std::vector<uint8_t> b10 = ReadFile(fixtures + "objects_b10.png");
  ASSERT_FALSE(b10.empty());
  const auto properties = [] {
    const TClientAnchor at = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 30, 0, 2, 0, 34, 0, 4, 0);
    return TImageProperties::CreateImageProperties(at, u"", u"Added");
  };
  struct Case {
    const char* name;
    const char* file;
    std::function<void(TXlsFile&)> edit;
    std::vector<int32_t> types;  // the saved sheet's pictures
    int32_t storeChange;         // entries of the saved store less those read
    int32_t withB10;             // the picture (1-based) that shows objects_b10.png; 0: none
  };
  const std::vector<Case> cases = {
      {"added",
       "drawing.xls",
       [&](TXlsFile& x) { x.AddImage(b10, 3, properties()); },
       {3, 2, 3, 3, 2, 3},
       1,
       6},
      {"removed", "drawing.xls", [](TXlsFile& x) { x.DeleteImage(2); }, {3, 3, 3, 2}, -1, 0},
      {"removed, shared", "drawing.xls", [](TXlsFile& x) { x.DeleteImage(1); }, {2, 3, 3, 2}, 0, 0},
      {"replaced", "drawing.xls", [&](TXlsFile& x) { x.SetImageData(2, b10, 3); }, {3, 3, 3, 3, 2}, 0, 2},
      {"first picture", "golden.xls", [&](TXlsFile& x) { x.AddImage(b10, 3, properties()); }, {3}, 1, 1},
  };
  std::vector<std::string> written;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = fixtures + c.file;
    const std::vector<uint8_t> file = ReadFile(source);
    ASSERT_FALSE(file.empty());
    TXlsFile xls;
    xls.Open(source);
    const auto& groups = TXlsFileInternals::Workbook(xls).Globals->DrawingGroups;
    const int32_t storedBefore = groups ? groups->Sheets.PictureCount() : 0;
    c.edit(xls);
    const std::string path =
        WriteTemp(Resave(file, TXlsFileInternals::Workbook(xls)),
                  std::string("sheet_write_group_") + std::to_string(written.size()) + ".xls");
    written.push_back(path);

    TXlsFile back;
    back.Open(path);
    EXPECT_EQ(PictureTypes(back), c.types);
    if (c.withB10 > 0) {
      int32_t type = 9;
      std::vector<uint8_t> bytes;
      back.GetImageData(c.withB10, u"", type, bytes);
      EXPECT_EQ(bytes, b10);
    }
    const TWorkbook& book = TXlsFileInternals::Workbook(back);
    ASSERT_NE(book.Globals->DrawingGroups, nullptr);
    const TDrawingGroup& group = book.Globals->DrawingGroups->Sheets;
    EXPECT_EQ(group.PictureCount(), storedBefore + c.storeChange);
    int32_t references = 0, shown = 0, drawings = 0;
    for (int32_t i = 0; i < group.PictureCount(); ++i) {
      EXPECT_GE(group.Picture(i)->GetReferences(), 1) << i;
      references += group.Picture(i)->GetReferences();
    }
    const TEscherDggRecord* dgg = group.GetDgg();
    ASSERT_NE(dgg, nullptr);
    for (const auto& sheet : book.Sheets) {
      const std::shared_ptr<TEscherSheetDrawing>& tree = sheet->Drawing.Tree();
      if (!tree || !tree->Root()) continue;
      ++drawings;
      shown += tree->GetImageCount();
      const TEscherDgRecord* dg = tree->Cache()->Dg;
      ASSERT_NE(dg, nullptr);
      const int32_t cluster = dg->LastShapeId() / 1024 - 1;
      ASSERT_GE(cluster, 0);
      ASSERT_LT(cluster, dgg->ClusterCount());
      EXPECT_EQ(dgg->ClusterDrawing(cluster), static_cast<uint32_t>(dg->Instance()));
      EXPECT_LE(static_cast<uint32_t>(dg->LastShapeId()), dgg->SpidMax());
    }
    EXPECT_EQ(references, shown);
    EXPECT_EQ(dgg->GetDrawingCount(), drawings);

    const std::string xlrd = Xlrd(path);
    if (xlrd.find("No module named") != std::string::npos) TESS_SKIP_UNLESS_CI("python3-xlrd");
    EXPECT_EQ(xlrd, Xlrd(source));
    EXPECT_EQ(XlrdNotes(path), XlrdNotes(source));
  }
  const std::string frames = LibreOfficePictureFrames(written, "drawing_group");
  if (frames.empty()) TESS_SKIP_UNLESS_CI("LibreOffice is not installed");
  EXPECT_EQ(frames,
            "sheet_write_group_0.xls [6]\nsheet_write_group_1.xls [4]\nsheet_write_group_2.xls [4]\n"
            "sheet_write_group_3.xls [5]\nsheet_write_group_4.xls [0, 1, 0]\n");
}

// Header and footer pictures set after opening are saved in the sheet's HFPicture records and in the
// workbook's header-picture group, both written from their trees with the 14-byte prefix; a group
// longer than one record goes on in further HFPicture records, each but the last flagged as continued.
// The saved file reads back with the pictures, and python3-xlrd reads it as the original.
TEST(SheetWriteDrawing, HeaderAndFooterPicturesAreSavedFromTheirTrees) {
  const std::string source = std::string(BIFF8_FIXTURES) + "/golden.xls";
  const std::vector<uint8_t> file = ReadFile(source);
  const std::vector<uint8_t> small =
      ReadFile(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/objects_b10.png");
  const std::vector<uint8_t> big = ReadFile(std::string(BIFF8_FIXTURES) + "/pictures/big.jpg");
  ASSERT_FALSE(file.empty());
  ASSERT_GT(big.size(), 8224u);
  TXlsFile xls;
  xls.Open(source);
  xls.SetHeaderFooterImage(0, 1, small, TXlsImgType::Png, 40, 20);
  xls.SetHeaderFooterImage(0, 4, big, TXlsImgType::Jpeg, 300, 200);
  const std::vector<uint8_t> saved = Resave(file, TXlsFileInternals::Workbook(xls));

  std::vector<std::vector<uint8_t>> groupRecords, drawingRecords;
  ForEachRecord(saved, [&](int32_t id, const std::vector<uint8_t>& data) {
    if (id != 0x0866) return;
    ASSERT_GE(data.size(), 14u);
    EXPECT_LE(data.size(), 8224u);
    EXPECT_EQ(data[0] | data[1] << 8, 0x0866);
    ((data[12] & 2) != 0 ? groupRecords : drawingRecords).push_back(data);
  });
  ASSERT_GT(groupRecords.size(), big.size() / 8224);
  for (size_t i = 0; i < groupRecords.size(); ++i)
    EXPECT_EQ(groupRecords[i][12], i + 1 < groupRecords.size() ? 6 : 2) << i;
  ASSERT_EQ(drawingRecords.size(), 1u);
  EXPECT_EQ(drawingRecords[0][12], 1);

  const std::string written = WriteTemp(saved, "sheet_write_header_pictures.xls");
  TXlsFile back;
  back.Open(written);
  for (const auto& [section, bytes, type] :
       {std::tuple{1, small, TXlsImgType::Png}, std::tuple{4, big, TXlsImgType::Jpeg}}) {
    SCOPED_TRACE(section);
    TBytes read;
    TXlsImgType readType = TXlsImgType::Unknown;
    ASSERT_TRUE(back.GetHeaderFooterImage(0, section, read, readType));
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(readType, type);
  }
  EXPECT_EQ(back.GetHeaderFooterImageProperties(0, 4)->Size.Width, 300);
  const std::string xlrd = Xlrd(written);
  if (xlrd.find("No module named") != std::string::npos) TESS_SKIP_UNLESS_CI("python3-xlrd");
  EXPECT_EQ(xlrd, Xlrd(source));
}

// A comment on a sheet without any drawing gets a drawing made for it (a Dg of its own in the
// workbook's group) with the box: the OBJ of a note and the TXO with the text and its runs, the NOTE
// naming the box. The workbook's group holds a drawing more for each. A new workbook, and a file read without
// drawings where two sheets get one each; the save reads back here and in python3-xlrd with texts and
// authors.
TEST(SheetWriteDrawing, ACommentOnASheetWithoutDrawingGetsItsBox) {
  TMeasuringInstalled measuring;
  const std::string fiveSheets = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/five_sheets.xls";
  struct TCase {
    std::string Name;
    std::vector<uint8_t> File;
    std::vector<int32_t> Sheets;  // 1-based, each gets a comment at (row 2 + sheet, column 3)
    std::string Xlrd;
  } cases[] = {
      {"new", GetEmptyWorkbookStream(TExcelFileFormat::v2003), {1}, "note 0 2 2 'Bold note' 'Ann'\n"},
      {"read", ReadFile(fiveSheets), {2, 4}, "note 1 3 2 'Bold note' 'Ann'\nnote 3 5 2 'Bold note' 'Ann'\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_FALSE(c.File.empty());
    TXlsFile xls;
    xls.OpenBytes(c.File);
    TWbFont bold = xls.GetDefaultFont();
    bold.Style |= TWbFontStyle::Bold;
    const TRichString text = TRichString::CreateWithRuns(
        u"Bold note", {TRTFRun::Create(0, bold), TRTFRun::Create(4, xls.GetDefaultFont())});
    for (int32_t sheet : c.Sheets) {
      xls.SetActiveSheet(sheet);
      ASSERT_EQ(xls.GetObjectCount(), 0);
      xls.SetComment(2 + sheet, 3, text, u"Ann");
      EXPECT_EQ(xls.GetObjectCount(), 1);
      EXPECT_NE(xls.GetCommentProperties(2 + sheet, 1), nullptr);
      const TRichString held = xls.GetCommentTextAt(2 + sheet, 3);
      ASSERT_EQ(held.Runs().size(), 2u);
      EXPECT_TRUE(held.Runs()[0].Font.Style & TWbFontStyle::Bold);
      EXPECT_FALSE(held.Runs()[1].Font.Style & TWbFontStyle::Bold);
    }
    // Each new drawing has its own drawing id in the group.
    TDrawingGroup& group = TXlsFileInternals::Workbook(xls).Globals->DrawingGroups->Sheets;
    ASSERT_NE(group.GetDgg(), nullptr);
    EXPECT_EQ(group.GetDgg()->GetDrawingCount(), static_cast<int32_t>(c.Sheets.size()));

    const std::string written = WriteTemp(Resave(c.File, TXlsFileInternals::Workbook(xls), true),
                                          "sheet_write_new_box_" + c.Name + ".xls");
    TXlsFile back;
    back.Open(written);
    for (int32_t sheet : c.Sheets) {
      back.SetActiveSheet(sheet);
      EXPECT_EQ(back.GetObjectCount(), 1);
      const TRichString read = back.GetCommentTextAt(2 + sheet, 3);
      EXPECT_EQ(read.Text(), u"Bold note");
      // The runs (their fonts are the globals', which this save writes as read).
      ASSERT_EQ(read.Runs().size(), 2u);
      EXPECT_EQ(read.Runs()[0].FirstChar, 0);
      EXPECT_EQ(read.Runs()[1].FirstChar, 4);
      EXPECT_EQ(back.GetCommentAuthor(2 + sheet, 1), u"Ann");
      ASSERT_NE(back.GetCommentProperties(2 + sheet, 1), nullptr);
      EXPECT_EQ(back.GetCommentProperties(2 + sheet, 1)->Anchor.Col1, 4);
    }
    const std::string notes = XlrdNotes(written, true);
    if (notes.find("No module named") != std::string::npos) TESS_SKIP_UNLESS_CI("python3-xlrd");
    EXPECT_EQ(notes, c.Xlrd);
  }
}

namespace {

// The OBJ of the first sheet's top-level object (0-based).
TMsObj* ObjOf(TXlsFile& xls, int32_t index) {
  ISheetDrawing* drawing = TXlsFileInternals::Workbook(xls).Sheet(0).DrawingObjects.get();
  IDrawingShape* shape = drawing ? drawing->Object(index) : nullptr;
  auto* sp = shape ? dynamic_cast<TEscherSpContainerRecord*>(shape->EscherContainer()) : nullptr;
  TEscherClientDataRecord* data = sp ? sp->FindClientData() : nullptr;
  return data ? dynamic_cast<TMsObj*>(data->ClientData.get()) : nullptr;
}

}  // namespace

// A list box whose OBJ holds more items than one record takes is saved as an OBJ record with CONTINUE
// records after it: python3-xlrd opens the save and reads the comment that follows, and the list data
// read back here are those saved.
TEST(SheetWriteDrawing, AnObjLongerThanOneRecordIsSavedWithContinueRecords) {
  TMeasuringInstalled measuring;
  const std::vector<uint8_t> file = GetEmptyWorkbookStream(TExcelFileFormat::v2003);
  TXlsFile xls;
  xls.OpenBytes(file);
  const TClientAnchor at = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 2, 0, 2, 0, 8, 0, 4, 0);
  xls.AddListBox(at, u"List", TCellAddress(), TCellAddressRange(), TListBoxSelectionType::Multi, 0);
  // 2,000 items of 6 characters (fValidPlex), a selection byte each (multiple selection), ftEnd.
  TObjSubrecord* list = ObjOf(xls, 0)->Obj().FindSubrecordForEdit(ObjFt::LbsData);
  ASSERT_NE(list, nullptr);
  constexpr uint16_t kItems = 2000;
  std::vector<uint8_t> bytes = {0x13, 0, 0xEE, 0x1F, 0, 0, kItems & 0xFF, kItems >> 8, 0, 0, 0x1A, 0, 0, 0};
  for (uint16_t i = 0; i < kItems; ++i) {
    bytes.insert(bytes.end(), {6, 0, 0});
    for (char ch : {'i', 't', 'e', 'm'}) bytes.push_back(static_cast<uint8_t>(ch));
    bytes.insert(bytes.end(), {static_cast<uint8_t>('0' + i / 10 % 10), static_cast<uint8_t>('0' + i % 10)});
  }
  bytes.insert(bytes.end(), kItems, 0);
  bytes.insert(bytes.end(), {0, 0, 0, 0});
  list->Bytes = bytes;
  const std::vector<uint8_t> obj = ObjOf(xls, 0)->Obj().ToBiff8();
  ASSERT_GT(obj.size(), 8224u * 2);
  xls.SetComment(2, 1, TRichString::Create(u"after"), u"Ann");

  const std::vector<uint8_t> saved = Resave(file, TXlsFileInternals::Workbook(xls), true);
  // The OBJ records as saved: the list box's holds what one record takes, the rest follows it.
  std::vector<size_t> objSizes;
  ForEachRecord(saved, [&objSizes](int32_t id, const std::vector<uint8_t>& data) {
    if (id == 0x005D) objSizes.push_back(data.size());
  });
  ASSERT_EQ(objSizes.size(), 2u);
  EXPECT_LE(objSizes[0], 8224u);
  EXPECT_GT(objSizes[0], 8200u);
  const std::string written = WriteTemp(saved, "sheet_write_long_obj.xls");
  TXlsFile back;
  back.Open(written);
  ASSERT_EQ(back.GetObjectCount(), 2);
  ASSERT_NE(ObjOf(back, 0), nullptr);
  EXPECT_EQ(ObjOf(back, 0)->Obj().ToBiff8(), obj);
  EXPECT_EQ(back.GetCommentTextAt(2, 1).Text(), u"after");
  const std::string notes = XlrdNotes(written, true);
  if (notes.find("No module named") != std::string::npos) TESS_SKIP_UNLESS_CI("python3-xlrd");
  EXPECT_EQ(notes, "note 0 1 0 'after' 'Ann'\n");
}

// A sheet whose drawing cannot be read (an OBJ where the text of a comment box, a TXO, is awaited), and
// one whose embedded chart cannot be read (its first block ends at once): the file opens, the drawing
// or the chart is left out with a trace naming it and why, and the cells load.
TEST(SheetWriteDrawing, ADrawingOrChartThatCannotBeReadLeavesTheCellsLoaded) {
  using namespace escher_test;
  // A comment box (its client data and text box) or a chart frame (its client data).
  const auto tree = [](bool textBox) {
    Bytes sp;
    Put32(sp, 1025);
    Put32(sp, 0x0A00);
    const Bytes groupShape =
        Container(0xF004, {Rec(1, 0, 0xF009, Bytes(16, 0)), Rec(2, 0, 0xF00A, {0, 4, 0, 0, 5, 0, 0, 0})});
    Bytes shape = Cat(
        {Rec(2, textBox ? 202 : 201, 0xF00A, sp), Rec(0, 0, 0xF010, Bytes(18, 0)), Rec(0, 0, 0xF011, {})});
    if (textBox) shape = Cat({shape, Rec(0, 0, 0xF00D, {})});
    return Rec(15, 0, 0xF002,
               Cat({Rec(0, 1, 0xF008, {2, 0, 0, 0, 1, 4, 0, 0}),
                    Container(0xF003, {groupShape, Rec(15, 0, 0xF004, shape)})}));
  };
  const auto obj = [](uint32_t type, uint32_t id) {
    return Biff(0x5D, Cat({Sub(0x15, Cat({W({type, id, 0x4011}), Bytes(12, 0)})), W({0, 0})}));
  };
  const Bytes box = tree(true), frame = tree(false);
  struct TCase {
    std::string Name;
    std::function<std::vector<TRecordPtr<TxBaseRecord>>()> Records;
    std::u16string Traced, Why;
    int32_t Objects;
  } cases[] = {
      {"text awaited",
       [&] {
         std::vector<TRecordPtr<TxBaseRecord>> r;
         r.push_back(Biff(0xEC, Slice(box, 0, box.size() - 8)));
         r.push_back(obj(25, 1));
         r.push_back(Biff(0xEC, Slice(box, box.size() - 8, box.size())));
         r.push_back(obj(25, 2));
         return r;
       },
       u"MSODRAWING", FormatXlsAdapterMessage(TXlsAdapterError::UnsupportedDrawingRecord), 0},
      {"chart",
       [&] {
         std::vector<TRecordPtr<TxBaseRecord>> r;
         r.push_back(Biff(0xEC, frame));
         r.push_back(obj(5, 1));
         r.push_back(Biff(0x0809, Cat({W({0x0600, 0x0020}), Bytes(12, 0)})));
         r.push_back(Biff(0x1002, Bytes(16, 0)));
         r.push_back(Biff(0x1034, {}));
         r.push_back(Biff(0x000A, {}));
         return r;
       },
       u"embedded chart", u"A chart was left out", 1},
  };
  const std::vector<uint8_t> file = GetEmptyWorkbookStream(TExcelFileFormat::v2003);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.OpenBytes(file);
    xls.SetCellValue(2, 1, TCellValue(1.5));
    TWorkbook& book = TXlsFileInternals::Workbook(xls);
    book.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
    book.Globals->DrawingGroups->Sheets.EnsureGroupRecords();
    book.Sheet(0).Drawing.Records = c.Records();
    const std::vector<uint8_t> saved = Resave(file, book, true);

    std::vector<std::pair<std::u16string, std::u16string>> traces;  // record, message
    SetErrorTraceHandler(
        [](void* context, const TVadiDazErrorInfo& info) {
          const std::u16string name = info.ErrorKind == TRecoveryInvalidRecord::Kind
                                          ? static_cast<const TRecoveryInvalidRecord&>(info).Record
                                          : u"";
          static_cast<decltype(traces)*>(context)->emplace_back(name, info.Message);
        },
        &traces);
    TXlsFile back;
    back.OpenBytes(saved);
    SetErrorTraceHandler(nullptr, nullptr);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].first, c.Traced);
    EXPECT_NE(traces[0].second.find(c.Why), std::u16string::npos);
    EXPECT_EQ(back.GetStringFromCellOnSheet(1, 2, 1), u"1.5");
    EXPECT_EQ(back.GetObjectCount(), c.Objects);
  }
}
