// Sheet kinds, the workbook container read from scripted workbook streams, and the file object on
// real files and on bytes that are no workbook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/le_append.h"
#include "tests/support/temp_dir.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/chart_series_data.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/record_stream.h"
#include "workbook/model/sheet_kinds.h"

namespace workbook {
namespace {

using Bytes = std::vector<uint8_t>;
using tess_test::Put16;

// Builds a BIFF stream record by record: a 16-bit id, a 16-bit size and the data, with nothing
// checked. Tests can therefore write broken nesting or leave out whole substreams, and the order
// of the calls is the order in the stream.
struct TWorkbookScript {
  Bytes Stream;
  void Record(int32_t id, const Bytes& data) {
    Put16(Stream, static_cast<uint32_t>(id));
    Put16(Stream, static_cast<uint32_t>(data.size()));
    Stream.insert(Stream.end(), data.begin(), data.end());
  }
  // Starts a substream: version 0x0600 (BIFF8), then the type, padded with zeros to 16 bytes. The
  // types used below are 5 for the globals, 0x0010 for a worksheet, 0x0020 for a chart and 0x0006
  // for a kind that loads as Other.
  void Bof(uint16_t type) {
    Bytes d;
    Put16(d, 0x0600);
    Put16(d, type);
    d.resize(16, 0);
    Record(0x0809, d);
  }
  void BoundSheet(const std::string& name, uint16_t options) {
    // The first four bytes are the sheet's stream position, left at 0 here, so the loads below
    // that succeed must pair sheets with substreams by order. The high byte of the options is the
    // sheet type: 0x0201 is a chart (2) with the hidden bit set.
    Bytes d(4, 0);
    Put16(d, options);
    d.push_back(static_cast<uint8_t>(name.size()));
    // 0 marks the name as stored with one byte per character, so the length byte before it equals
    // the byte count.
    d.push_back(0);
    d.insert(d.end(), name.begin(), name.end());
    Record(0x0085, d);
  }
  void Eof() { Record(0x000A, {}); }
};

// Gives -1 when nothing is thrown. An exception of another type passes through and fails the test,
// so a wrong exception class cannot be mistaken for a code.
int32_t WorkbookCoreErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVadiDazCoreException& e) {
    return e.ErrorCode();
  }
  return -1;
}

TEST(ChartSheet, BeginEndTreeAndBrokenNesting) {
  // The stream begins with CHART and not with a BOF, because LoadFromStream is handed what follows
  // the BOF. The ids become records without data, which is enough to test the nesting.
  auto load = [](const std::vector<int32_t>& ids) {
    TWorkbookScript s;
    s.Record(0x1002, Bytes(16, 0));  // CHART
    for (int32_t id : ids) s.Record(id, {});
    s.Eof();
    TWorkbookGlobals g;
    auto chart = std::make_unique<TWbChart>(&g);
    TBiffRecordStream stream(s.Stream.data(), s.Stream.size());
    chart->LoadFromStream(stream, nullptr);
    return chart;
  };
  // BEGIN, series, BEGIN, 0x1051, END, END: the second BEGIN opens depth 2, and CHART plus these
  // six records make the 7 kept. The EOF is held by the sheet and does not count.
  auto chart = load({0x1033, 0x1003, 0x1033, 0x1051, 0x1034, 0x1034});
  EXPECT_EQ(chart->ChartDef.MaxDepth, 2);
  EXPECT_EQ(chart->ChartDef.Records.size(), 7u);
  EXPECT_NE(chart->Eof(), nullptr);  // the sheet loop went on after the second END
  EXPECT_EQ(chart->SheetType(), TSheetType::Chart);
  EXPECT_TRUE(chart->GetPrintLandscape());
  // A broken chart is dropped (with a trace) and the sheet loads; a chart whose END never comes is
  // closed at the sheet's EOF.
  EXPECT_EQ(XlsErrorOf([&] {
              // The two BEGINs and two ENDs balance, yet the second BEGIN follows 0x1051, a record
              // without children in the tree above, and the chart is dropped. The outer -1 says
              // that no error was raised.
              EXPECT_EQ(load({0x1033, 0x1051, 0x1033, 0x1034, 0x1034})->ChartDef.Chart, nullptr);
            }),
            -1);
  // An END with nothing open drops the chart as well.
  EXPECT_EQ(XlsErrorOf([&] { EXPECT_EQ(load({0x1034})->ChartDef.Chart, nullptr); }), -1);
  EXPECT_EQ(XlsErrorOf([&] { EXPECT_NE(load({0x1033})->ChartDef.Chart, nullptr); }), -1);
}

// A cell record body: row, column, XF 7, then the value bytes.
Bytes CellBody(uint32_t row, uint32_t col, const Bytes& value) {
  Bytes d;
  Put16(d, row);
  Put16(d, col);
  // An XF other than 0 lets the write-back test see that saving puts 0 in its place.
  Put16(d, 7);
  d.insert(d.end(), value.begin(), value.end());
  return d;
}

struct TWorkbookBytesWriter final : IRecordWriter {
  Bytes Out;
  void WriteHeader(int32_t id, int32_t size) override {
    Put16(Out, static_cast<uint32_t>(id));
    Put16(Out, static_cast<uint32_t>(size));
  }
  void WriteBytes(const uint8_t* data, size_t count) override { Out.insert(Out.end(), data, data + count); }
};

// Follows the cell records from the stream into their data sets, back out through SaveToStream and
// through a column removal on a copy. Each 0x1065 record opens a set, and the cell records after
// it belong to that set until another 0x1065 or a different record comes.
TEST(ChartSheet, DataSetsKeepTheCellsAfterTheirSIIndex) {
  TWorkbookScript s;
  s.Record(0x1002, Bytes(16, 0));  // CHART
  s.Record(0x1033, {});
  s.Record(0x1034, {});
  s.Record(0x1065, {1, 0});
  s.Record(0x0203, CellBody(0, 0, Bytes(8, 0)));
  s.Record(0x0203, CellBody(1, 2, Bytes(8, 0)));
  s.Record(0x0203, CellBody(0, 1, Bytes(8, 0)));
  s.Record(0x0204, CellBody(2, 0, {1, 0, 0, 'x'}));  // LABEL "x" stays a LABEL
  s.Record(0x0203, CellBody(0, 0, Bytes(8, 0x11)));  // the same cell again replaces the first
  s.Record(0x1065, {2, 0});                          // directly followed by the next set: no cells
  s.Record(0x1065, {3, 0});
  s.Record(0x0201, CellBody(4, 4, {}));
  s.Record(0x023E, Bytes(18, 0));  // WINDOW2 ends the cells
  s.Eof();
  TWorkbookGlobals g;
  auto chart = std::make_unique<TWbChart>(&g);
  TBiffRecordStream stream(s.Stream.data(), s.Stream.size());
  chart->LoadFromStream(stream, nullptr);
  // The pointers refer to records inside the chart, so the chart has to outlive them.
  const std::vector<TChartSIIndexRecord*> sets = ChartSeriesData(*chart);
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0]->Index(), 1);
  // Five cell records were read, but two share row 0, column 0, so four cells remain.
  ASSERT_EQ(sets[0]->Cells().size(), 4u);
  // Bytes 0 to 5 are row, column and XF, so byte 6 is the first byte of the value. 0x11 shows that
  // the later record won and kept the first one's place.
  EXPECT_EQ(sets[0]->Cells()[0].Data[6], 0x11);
  EXPECT_EQ(sets[0]->Cells()[3].Id, 0x0204);
  EXPECT_TRUE(sets[1]->Cells().empty());
  ASSERT_EQ(sets[2]->Cells().size(), 1u);
  // WINDOW2 ended the last set and still reached the sheet's own loading, since the chart has its
  // window.
  EXPECT_EQ(chart->Windows.size(), 1u);

  // Written back in place with its cells, each with XF 0.
  TWorkbookBytesWriter w;
  sets[2]->SaveToStream(w, nullptr);
  // Six bytes for the set (id 0x1065, size 2, index 3), then ten for the blank cell (id 0x0201,
  // size 6, row 4, column 4, XF 0). TotalSize must give the same 16, headers included.
  EXPECT_EQ(w.Out, (Bytes{0x65, 0x10, 2, 0, 3, 0, 0x01, 0x02, 6, 0, 4, 0, 4, 0, 0, 0}));
  EXPECT_EQ(sets[2]->TotalSize(), static_cast<int64_t>(w.Out.size()));

  // Removing column 1 of cells at columns 0, 1, 2 leaves columns 0 and 1.
  TRecordPtr<TBaseRecord> copy = sets[0]->CopyTo(nullptr);
  auto* set = dynamic_cast<TChartSIIndexRecord*>(copy.get());
  ASSERT_NE(set, nullptr);
  set->DeleteSeriesColumn(1);
  std::vector<std::pair<int32_t, int32_t>> places;
  for (const TChartDataCell& c : set->Cells()) places.emplace_back(c.Row, c.Col);
  // The cell at (0, 1) goes, (1, 2) moves left to (1, 1), and the two cells in column 0 stay where
  // they are.
  EXPECT_EQ(places, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {2, 0}}));
  EXPECT_EQ(sets[0]->Cells().size(), 4u);  // the copy has its own cells
}

// The inner EOF closes the nested BOF and not the sheet, so loading must count depth. The five
// kept records are 0x0999, the BOF, 0x0998 and both EOFs; the stream then stands at 0x0997, ready
// for whatever follows the sheet.
TEST(UnsupportedSheet, KeepsNestedSubstreamToItsEof) {
  TWorkbookScript s;
  s.Record(0x0999, {1});
  s.Bof(0x0020);
  s.Record(0x0998, {});
  s.Eof();
  s.Eof();
  s.Record(0x0997, {});  // after the substream
  TWorkbookGlobals g;
  std::unique_ptr<TSheet> sheet = CreateSheetForSubstream(&g, 0x0006);
  TBiffRecordStream stream(s.Stream.data(), s.Stream.size());
  sheet->LoadFromStream(stream, nullptr);
  EXPECT_EQ(sheet->SheetType(), TSheetType::Other);
  EXPECT_EQ(sheet->KeptRecords.size(), 5u);
  EXPECT_EQ(stream.PeekId(), 0x0997);
}

// Globals that list three sheets, followed by their substreams in the same order. Without the
// chart substream the list still names three sheets while two follow, which is the mismatch tested
// below.
TWorkbookScript ThreeSheetWorkbook(bool withChartSubstream = true) {
  TWorkbookScript s;
  s.Bof(5);
  s.BoundSheet("Data", 0);
  s.BoundSheet("Module", 0x0600);
  s.BoundSheet("Chart", 0x0201);
  s.Eof();
  s.Bof(0x0010);
  s.Record(0x0208, {});  // ROW without data
  s.Stream.erase(s.Stream.end() - 4, s.Stream.end());
  s.Eof();
  s.Bof(0x0006);
  s.Record(0x0999, {});
  s.Eof();
  if (withChartSubstream) {
    s.Bof(0x0020);
    s.Record(0x1002, Bytes(16, 0));
    s.Record(0x1033, {});
    s.Record(0x1034, {});
    s.Eof();
  }
  return s;
}

TEST(Workbook, SheetsOfEveryKindInOrder) {
  TWorkbookScript s = ThreeSheetWorkbook();
  TWorkbook wb;
  wb.LoadFromBiff8(s.Stream.data(), s.Stream.size());
  ASSERT_EQ(wb.SheetCount(), 3);
  EXPECT_EQ(wb.Sheet(0).SheetType(), TSheetType::Worksheet);
  EXPECT_EQ(wb.Sheet(1).SheetType(), TSheetType::Other);
  EXPECT_EQ(wb.Sheet(2).SheetType(), TSheetType::Chart);
  // The name is found whatever its case, and the index counts from 0, as in Sheet(); the sheet
  // numbers of TXlsFile start at 1.
  EXPECT_EQ(wb.FindSheet(u"chart"), 2);
}

// Three mismatches give the same code 4: a listed sheet without a substream, a substream that no
// list entry names, and a stream that opens with a sheet instead of the globals.
TEST(Workbook, SheetCountsThatDoNotMatchAreErrors) {
  TWorkbookScript missing = ThreeSheetWorkbook(false);
  TWorkbook a;
  EXPECT_EQ(XlsErrorOf([&] { a.LoadFromBiff8(missing.Stream.data(), missing.Stream.size()); }), 4);
  TWorkbookScript none;
  none.Bof(5);
  none.Eof();
  none.Bof(0x0010);
  none.Eof();
  TWorkbook b;
  EXPECT_EQ(XlsErrorOf([&] { b.LoadFromBiff8(none.Stream.data(), none.Stream.size()); }), 4);
  TWorkbookScript sheetFirst;
  sheetFirst.Bof(0x0010);
  sheetFirst.Eof();
  TWorkbook c;
  EXPECT_EQ(XlsErrorOf([&] { c.LoadFromBiff8(sheetFirst.Stream.data(), sheetFirst.Stream.size()); }), 4);
}

TEST(XlsFile, BytesThatAreNoWorkbook) {
  TXlsFile xls;
  EXPECT_EQ(XlsErrorOf([&] { xls.OpenBytes({}); }), 84);
  Bytes random(100);
  // A fixed seed gives the same 100 bytes on every run, so the error codes below cannot vary. The
  // bytes come from bit 16 upwards because the low bits of such a generator repeat after short
  // cycles.
  uint32_t seed = 12345;
  for (uint8_t& b : random) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  EXPECT_EQ(XlsErrorOf([&] { xls.OpenBytes(random); }), 65);
  // Naming the format changes the error: as Xls the bytes fail with 7, while with no format given,
  // or with the value 6, they fail with 65.
  EXPECT_EQ(XlsErrorOf([&] { xls.OpenBytes(random, TFileFormats::Xls); }), 7);
  EXPECT_EQ(XlsErrorOf([&] { xls.OpenBytes(random, static_cast<TFileFormats>(6)); }), 65);
  EXPECT_FALSE(xls.IsOpen());
  // Using a file object with nothing open raises the core exception, not the adapter one, hence
  // the other helper.
  EXPECT_EQ(WorkbookCoreErrorOf([&] { xls.SheetCount(); }), 2);
}

std::string WorkbookReal(const char* name) { return std::string(TESS_FIXTURES_DIR) + "/real/" + name; }

TEST(XlsFile, RealWorkbookSheetsAndEvents) {
  TXlsFile xls;
  int events = 0;
  xls.OnEndReading = [&] { ++events; };
  // A formula of the file that cannot be read ends the open, unless recovering (it keeps its value).
  EXPECT_EQ(XlsErrorOf([&] { xls.Open(WorkbookReal("xlrd/tests/samples/namesdemo.xls")); }), 8);
  EXPECT_FALSE(xls.IsOpen());
  // The end event belongs to a completed load: the failed open leaves the count at 0 and the
  // recovering one raises it to 1.
  EXPECT_EQ(events, 0);
  xls.RecoveryMode = true;
  xls.Open(WorkbookReal("xlrd/tests/samples/namesdemo.xls"));
  EXPECT_EQ(events, 1);
  EXPECT_EQ(xls.SheetCount(), 4);
  EXPECT_EQ(xls.GetActiveSheet(), 3);
  EXPECT_EQ(xls.GetSheetName(4), u"Seamus O'Reilly");
  xls.SetActiveSheetByName(u"SHEET2");
  EXPECT_EQ(xls.GetActiveSheet(), 2);
  EXPECT_EQ(WorkbookCoreErrorOf([&] { xls.SetActiveSheetByName(u"Nowhere"); }), 9);
  // The grid import's reads, as xlrd reads the same sheet.
  EXPECT_EQ(xls.GetDefaultRowHeight(), 255);
  EXPECT_EQ(xls.GetSheetZoom(), 100);
  EXPECT_EQ(xls.GetDefaultColWidth(), 2340);
  EXPECT_EQ(xls.GetImageCount(), 0);
  // The two factors are not treated alike: after setting 2.0 the column factor still reads 1.0,
  // while the row factor takes 0.5.
  xls.SetColWidthFactor(2.0);
  xls.SetRowHeightFactor(0.5);
  EXPECT_EQ(xls.GetColWidthFactor(), 1.0);
  EXPECT_EQ(xls.GetRowHeightFactor(), 0.5);
  // A cell outside any merged range comes back as a range of just itself.
  EXPECT_EQ(xls.CellMergedBounds(3, 4), TXlsCellRange::Create(3, 4, 3, 4));
  // A failed open leaves no file behind.
  EXPECT_EQ(
      XlsErrorOf([&] { xls.Open(WorkbookReal("msoffcrypto-tool/tests/inputs/rc4cryptoapi_password.xls")); }),
      52);
  // The failed open fired no event, and the workbook opened before it is gone too: the active
  // sheet is 0 and asking for its name raises code 2.
  EXPECT_EQ(events, 1);
  EXPECT_EQ(xls.GetActiveSheet(), 0);
  EXPECT_EQ(WorkbookCoreErrorOf([&] { xls.GetActiveSheetName(); }), 2);
}

// The sheet names, visibility and count agree with xlrd's for the real BIFF8 files.
TEST(XlsFile, SheetDirectoryAgreesWithXlrd) {
  const char* files[] = {"xlrd/tests/samples/Formate.xls", "xlrd/tests/samples/profiles.xls",
                         "xlrd/tests/samples/namesdemo.xls", "xlrd/tests/samples/xf_class.xls",
                         "msoffcrypto-tool/tests/inputs/plain.xls"};
  if (std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0)
    TESS_SKIP_UNLESS_CI("xlrd is not available");
  for (const char* f : files) {
    std::string path = WorkbookReal(f);
    std::string out = tess_test::ProcessTempDir().string() + "/xlrd_sheets.txt";
    // The doubled backslashes leave \n and \t for Python to interpret, as the shell passes them
    // through unchanged inside double quotes. Each line is a sheet name, a tab and the visibility
    // number.
    std::string cmd =
        "/usr/bin/python3 -c \"import sys,xlrd; b=xlrd.open_workbook(sys.argv[1], on_demand=True); "
        "print('\\n'.join('%s\\t%d' % (s.name, s.visibility) for s in b.sheets()))\" '" +
        path + "' > '" + out + "' 2>/dev/null";
    // A failed command ends the test, because there would be nothing to compare with; a difference
    // found below is reported and the next file still runs.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << f;
    std::ifstream in(out);
    std::stringstream expected;
    expected << in.rdbuf();
    TXlsFile xls;
    // Needed at least for namesdemo.xls, which does not open without it.
    xls.RecoveryMode = true;
    xls.Open(path);
    std::string got;
    for (int32_t i = 1; i <= xls.SheetCount(); ++i) {
      // The numbers follow xlrd: 0 visible, 1 hidden, 2 for the remaining state, which is hidden
      // more deeply.
      int vis = xls.GetSheetVisible(i) == TXlsSheetVisible::Visible  ? 0
                : xls.GetSheetVisible(i) == TXlsSheetVisible::Hidden ? 1
                                                                     : 2;
      // The last line ends with a newline too, matching the one that Python's print adds after the
      // joined lines.
      got += rtl::Utf16ToUtf8(xls.GetSheetName(i)) + "\t" + std::to_string(vis) + "\n";
    }
    EXPECT_EQ(got, expected.str()) << f;
  }
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// Merged ranges, column entries and row records agree with what xlrd reads of real files.
TEST(XlsFile, SheetLayoutAgreesWithXlrd) {
  if (std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0)
    TESS_SKIP_UNLESS_CI("xlrd is not available");
  const char* files[] = {"xlrd/tests/samples/Formate.xls",  "xlrd/tests/samples/xf_class.xls",
                         "xlrd/tests/samples/profiles.xls", "xlrd/tests/samples/namesdemo.xls",
                         "xlrd/tests/samples/issue20.xls",  "xlrd/tests/samples/ragged.xls"};
  for (const char* f : files) {
    std::string path = WorkbookReal(f);
    std::string out = tess_test::ProcessTempDir().string() + "/xlrd_layout.txt";
    // The script's output and the text built below are compared as whole strings, so a change to
    // the wording, the order or the number base on one side needs the same change on the other.
    std::string cmd = "/usr/bin/python3 '" + std::string(TESS_SOURCE_DIR) +
                      "/tests/workbook/model/oracle/xlrd_layout.py' '" + path + "' > '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << f;
    std::ifstream in(out);
    std::stringstream expected;
    expected << in.rdbuf();

    TXlsFile xls;
    xls.RecoveryMode = true;
    xls.Open(path);
    std::ostringstream got;
    for (int32_t s = 1; s <= xls.SheetCount(); ++s) {
      // The merged ranges and GetRowHidden are asked without a sheet number and answer for the
      // active sheet, so it must be switched before they are read.
      xls.SetActiveSheet(s);
      got << "sheet " << s - 1 << "\n";
      std::vector<TXlsCellRange> merges;
      for (int32_t m = 1; m <= xls.MergedCellCount(); ++m) merges.push_back(xls.MergedCell(m));
      // Sorting by top, bottom, left and right makes the comparison independent of the order in
      // which the file stores its ranges.
      std::sort(merges.begin(), merges.end(), [](const TXlsCellRange& a, const TXlsCellRange& b) {
        return std::tie(a.Top, a.Bottom, a.Left, a.Right) < std::tie(b.Top, b.Bottom, b.Left, b.Right);
      });
      for (const TXlsCellRange& r : merges) {
        // Turned into counting from 0 with both ends included: rows 1 to 2 of columns 1 to 3 print
        // as "merge 0 0 1 2".
        got << "merge " << r.Top - 1 << " " << r.Left - 1 << " " << r.Bottom - 1 << " " << r.Right - 1
            << "\n";
      }
      const TSheet& sheet = TXlsFileInternals::GetSheet(xls, s);
      // 256 columns and, further down, 65536 rows are the limits of a BIFF8 sheet. A column
      // without an entry gives null and prints nothing.
      for (int32_t c = 0; c < 256; ++c) {
        if (const TColInfo* ci = sheet.Columns.FindColInfo(c)) {
          got << "col " << c << " " << ci->Width << " " << ((ci->Options & TColInfo::Hidden) ? 1 : 0) << "\n";
        }
      }
      for (int32_t r = 0; r < 65536; ++r) {
        if (!sheet.Cells.HasRowRecord(r)) continue;
        // The mask drops the top bit, which is not part of the height: 0x80FF would print as 255.
        // The cell list counts rows from 0 but GetRowHidden from 1, hence r + 1.
        got << "row " << r << " " << (sheet.Cells.GetRowHeight(r, false) & 0x7FFF) << " "
            << (xls.GetRowHidden(r + 1) ? 1 : 0) << "\n";
      }
    }
    EXPECT_EQ(got.str(), expected.str()) << f;
  }
}

}  // namespace
}  // namespace workbook
