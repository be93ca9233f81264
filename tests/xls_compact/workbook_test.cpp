// Whole workbooks: load and save through the globals and the sheets.
#include "xls_compact/workbook.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"
#include "platform/rtl/page_buffer.h"
#include "platform/rtl/unicode.h"
#include "tests/support/batch_answers.h"
#include "tests/support/real_files.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "xls_compact/formulas/cell_formulas.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using tess_test::RealXlsFiles;

TEST(Workbook, NewWorkbookHasOneEmptySheet) {
  TWorkbook wb;
  wb.NewFile();
  ASSERT_EQ(wb.SheetCount(), 1);
  EXPECT_EQ(wb.Globals().SheetNameByIndex(0), u"Sheet1");
  ASSERT_NE(wb.WorkSheet(0), nullptr);
  const Bytes saved = wb.SaveToBytes();
  TWorkbook again;
  again.LoadFromBytes(saved);
  EXPECT_EQ(again.SaveToBytes(), saved);
}

TEST(Workbook, CellsAndFormulasSurviveASave) {
  TWorkbook wb;
  wb.NewFile();
  TCellList& cells = wb.WorkSheet(0)->CellList();
  cells.SetValueX2(0, 0, TXlsVariant::FromDouble(2), -1, nullptr, false);
  cells.SetValueX2(1, 0, TXlsVariant::FromText(u"text"), -1, nullptr, false);
  TCellFormulas(cells).AssignFormulaX(2, 0, u"=A1*3", TXlsVariant::FromDouble(6), -1, false);
  TCellFormulas(cells).AssignFormulaX(3, 0, u"=Sheet1!A1+1", TXlsVariant::FromDouble(3), -1, false);
  TWorkbook again;
  again.LoadFromBytes(wb.SaveToBytes());
  TCellList& c2 = again.WorkSheet(0)->CellList();
  int xf;
  bool isFormula;
  EXPECT_EQ(c2.GetValueX2(0, 0, xf, isFormula).AsDouble(), 2);
  EXPECT_EQ(c2.GetValueX2(1, 0, xf, isFormula).AsText(), u"text");
  EXPECT_EQ(c2.GetValueX2(2, 0, xf, isFormula).AsDouble(), 6);
  EXPECT_TRUE(isFormula);
  EXPECT_EQ(TCellFormulas(c2).GetFormula(2, 0), u"=A1*3");
  EXPECT_EQ(TCellFormulas(c2).GetFormula(3, 0), u"='Sheet1'!A1+1");
}

TEST(Workbook, SeventyThousandIdenticalTextsReadBack) {
  TWorkbook wb;
  wb.NewFile();
  TCellList& cells = wb.WorkSheet(0)->CellList();
  for (int r = 0; r < 70000; ++r) {
    cells.SetValueX2(r % 65536, r / 65536, TXlsVariant::FromText(u"Yes"), -1, nullptr, false);
  }
  TWorkbook again;
  again.LoadFromBytes(wb.SaveToBytes());
  TCellList& c2 = again.WorkSheet(0)->CellList();
  int xf;
  bool f;
  int found = 0;
  for (int r = 0; r < 70000; ++r) found += c2.GetValueX2(r % 65536, r / 65536, xf, f).AsText() == u"Yes";
  EXPECT_EQ(found, 70000);
}

int CellCount(TWorkbook& wb) {
  int n = 0;
  for (int s = 0; s < wb.SheetCount(); ++s) {
    TWorkSheet* ws = wb.WorkSheet(s);
    if (!ws) continue;
    for (int r = 0; r < ws->CellList().Count(); ++r) {
      if (TCellRecordList* row = ws->CellList().Row(r)) n += row->Count();
    }
  }
  return n;
}

// The cached values of external references (XCT and CRN) are written back with their SUPBOOK.
TEST(Workbook, ExternalCachedValuesAreKept) {
  auto count = [](const Bytes& s) {
    int n = 0;
    for (size_t p = 0; p + 4 <= s.size();) {
      const int id = s[p] | (s[p + 1] << 8);
      if (id == 0x0059 || id == 0x005A) ++n;
      p += 4 + (s[p + 2] | (s[p + 3] << 8));
    }
    return n;
  };
  TWorkbook wb;
  wb.LoadFromFile(std::string(TESS_FIXTURES_DIR) + "/real/poi/test-data/spreadsheet/multibookFormulaB.xls");
  EXPECT_EQ(count(wb.SaveWorkbookStream()), 5);
}

// A large file read into pages of its own has its workbook stream put together in those pages when the
// stream's sectors rise through the file: it loads as the same file read into a plain byte vector,
// where the stream is copied out.
TEST(Workbook, LargeFilesLoadTheSameFromPagesAsFromBytes) {
  const std::string dir = std::string(TESS_FIXTURES_DIR) + "/real/";
  int inPlace = 0;
  for (const char* name :
       {"poi/test-data/spreadsheet/44593.xls", "poi/test-data/spreadsheet/57231_MixedGasReport.xls",
        "ruby-spreadsheet/test/data/test_compact_many_rows.xls"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + name;
    rtl::TPageBuffer pages = rtl::ReadFilePages(path);
    ASSERT_TRUE(pages.OwnPages());
    {
      TReadOnlyMemoryStream in(pages.Data(), pages.Size());
      TOle2File ole(&in);
      ole.SelectStream(u"Workbook");
      if (!ole.RisingSectorOffsets(pages.Size()).empty()) ++inPlace;
    }
    TWorkbook fromPages, fromBytes;
    fromPages.LoadFromPages(std::move(pages));
    fromBytes.LoadFromBytes(rtl::ReadFileBytes(path));
    EXPECT_EQ(fromPages.SaveToBytes(), fromBytes.SaveToBytes());
  }
  EXPECT_GT(inPlace, 0);  // at least one file takes the road through its own pages
}

// save(load(save(load(x)))) equals save(load(x)) for every real BIFF8 file the engine loads, and every
// formula of it either prints or fails with the engine's message.
TEST(Workbook, RealFilesSaveStably) {
  int loaded = 0;
  for (const fs::path& file : RealXlsFiles()) {
    SCOPED_TRACE(file.string());
    TWorkbook wb;
    try {
      wb.LoadFromFile(file.string());
    } catch (const rtl::Exception& e) {
      std::cout << "not loaded: " << file.filename().string() << ": " << e.what() << "\n";
      continue;
    }
    ++loaded;
    const Bytes first = wb.SaveWorkbookStream();
    for (int s = 0; s < wb.SheetCount(); ++s) {
      TWorkSheet* ws = wb.WorkSheet(s);
      if (!ws) continue;
      TCellList& cells = ws->CellList();
      for (int r = 0; r < cells.Count(); ++r) {
        TCellRecordList* row = cells.Row(r);
        for (int i = 0; row && i < row->Count(); ++i) {
          if (!row->IsFormula(i)) continue;
          try {
            const std::u16string text = TCellFormulas(cells).GetFormula(r, row->Column(i));
            EXPECT_TRUE(!text.empty() && (text[0] == u'=' || text[0] == u'{'));
          } catch (const rtl::Exception&) {
          }
        }
      }
    }
    const Bytes saved = wb.SaveToBytes();
    TWorkbook again;
    again.LoadFromBytes(saved);
    EXPECT_EQ(CellCount(again), CellCount(wb));  // ROW ranges that miss cells are widened on load
    EXPECT_EQ(again.SaveWorkbookStream(), first);
  }
  EXPECT_GT(loaded, 5);
}

// The workbook stream a save writes for a real file; empty when the engine does not load the file.
Bytes SavedStream(const fs::path& file) {
  TWorkbook wb;
  try {
    wb.LoadFromFile(file.string());
  } catch (const rtl::Exception&) {
    return {};
  }
  return wb.SaveWorkbookStream();
}

std::string CompareScript() { return std::string(TESS_SOURCE_DIR) + "/tests/xls_compact/compare_xlrd.py"; }

// What compare_xlrd.py answers for a file and the stream saved from it depends on both and the script.
std::string StreamCompareKey(const fs::path& file, const Bytes& stream) {
  return tess_test::AnswerKey()
      .AddFile(CompareScript())
      .AddFile(std::string(TESS_SOURCE_DIR) + "/tests/support/batch_answers.py")
      .Add(file.string())
      .AddFile(file)
      .Add(stream)
      .Text();
}

// xlrd reads the same sheet names, values, merged cells and hyperlinks from a real BIFF8 file and from
// the workbook stream a save writes for it (the committed comparison script; xlrd reads a bare workbook
// stream as well as a compound file, so this checks the records whatever the container). One case per
// file; a file the engine does not load is another test's concern. The script compares every file in
// one run; each case reads its file's answer.
class RealFileSaved : public ::testing::TestWithParam<fs::path> {};

TEST_P(RealFileSaved, XlrdReadsTheSameFromTheSavedStream) {
  const fs::path& file = GetParam();
  TWorkbook wb;
  try {
    wb.LoadFromFile(file.string());
  } catch (const rtl::Exception& e) {
    RecordProperty("not_loaded", e.what());  // the load tests say which files load
    return;
  }
  static tess_test::BatchAnswers batch("xls_compact_stream_compare",
                                       "/usr/bin/python3 " + tess_test::ShellQuote(CompareScript()));
  std::string problem;
  const auto answer = batch.Get(
      StreamCompareKey(file, wb.SaveWorkbookStream()),
      [](const fs::path& work) {
        std::vector<tess_test::BatchItem> items;
        for (const fs::path& f : RealXlsFiles()) {
          const Bytes stream = SavedStream(f);
          if (stream.empty()) continue;
          const fs::path saved = work / (std::to_string(items.size()) + ".stream");
          rtl::WriteFileAtomic(saved.string(), stream);
          items.push_back({StreamCompareKey(f, stream), {f.string(), saved.string()}});
        }
        return items;
      },
      &problem);
  ASSERT_TRUE(answer) << problem;
  EXPECT_EQ(answer->Exit, 0) << answer->Output;
}

INSTANTIATE_TEST_SUITE_P(Real, RealFileSaved, ::testing::ValuesIn(RealXlsFiles()),
                         [](const ::testing::TestParamInfo<fs::path>& caseInfo) {
                           return tess_test::RealCaseName(caseInfo.param);
                         });

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// Globals read without FONT, FORMAT and XF records still write the ones added later, in their place:
// fonts, formats and cell formats before the first STYLE record.
TEST(Workbook, StylesAddedToGlobalsThatHadNoneAreWritten) {
  TWorkbook blank;
  blank.NewFile();
  const Bytes s = blank.SaveWorkbookStream();
  Bytes stripped;
  bool globals = true;
  for (size_t p = 0; p + 4 <= s.size();) {
    const int id = s[p] | (s[p + 1] << 8);
    const size_t n = 4 + (s[p + 2] | (s[p + 3] << 8));
    if (!(globals && (id == 0x0031 || id == 0x041E || id == 0x00E0)))
      stripped.insert(stripped.end(), s.begin() + static_cast<long>(p), s.begin() + static_cast<long>(p + n));
    if (id == 0x000A) globals = false;
    p += n;
  }
  // The sheet's stream position in BOUNDSHEET moves up by the bytes taken out.
  const uint32_t removed = static_cast<uint32_t>(s.size() - stripped.size());
  for (size_t p = 0; p + 4 <= stripped.size();) {
    const int id = stripped[p] | (stripped[p + 1] << 8);
    if (id == 0x0085) {
      uint32_t offset = 0;
      for (int k = 0; k < 4; ++k) offset |= static_cast<uint32_t>(stripped[p + 4 + k]) << (8 * k);
      offset -= removed;
      for (int k = 0; k < 4; ++k) stripped[p + 4 + k] = static_cast<uint8_t>(offset >> (8 * k));
    }
    p += 4 + (stripped[p + 2] | (stripped[p + 3] << 8));
  }
  TWorkbook wb;
  wb.LoadFromWorkbookStream(stripped);
  TWbFont font;
  font.Name = u"Arial";
  font.Size20 = 200;
  wb.Globals().Fonts().AddFont(font);
  wb.Globals().Formats().AddFormat(u"0.000");
  std::vector<int> order;
  const Bytes saved = wb.SaveWorkbookStream();
  for (size_t p = 0; p + 4 <= saved.size();) {
    const int id = saved[p] | (saved[p + 1] << 8);
    if (id == 0x0031 || id == 0x041E || id == 0x0293 || id == 0x0085) order.push_back(id);
    if (id == 0x000A) break;
    p += 4 + (saved[p + 2] | (saved[p + 3] << 8));
  }
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], 0x0031);
  EXPECT_EQ(order[1], 0x041E);
  EXPECT_TRUE(order[2] == 0x0293 || order[2] == 0x0085);
}

TEST(Workbook, AFontBeyondTheLastIndexIsRefused) {
  TWorkbook wb;
  wb.NewFile();
  TFontRecordList& fonts = wb.Globals().Fonts();
  std::string message;
  try {
    for (int i = 0; i < 600; ++i) {
      TWbFont font;
      font.Name = u"Arial";
      font.Size20 = 100 + i;
      fonts.AddFont(font);
    }
  } catch (const rtl::Exception& e) {
    message = e.what();
  }
  EXPECT_EQ(fonts.Count(), TFontRecordList::MaxFonts);
  EXPECT_EQ(message, "Too many entries for this kind of record (512 out of a maximum of 511)");
}

// A file that is no compound file, or one without a readable header, is named in the message.
TEST(Workbook, ErrorsOfADamagedFileNameTheFile) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tess_named_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"text", std::vector<uint8_t>(600, 'x')},
      {"too short", std::vector<uint8_t>{0xD0, 0xCF, 0x11, 0xE0}},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / (std::string(c.what) + ".xls")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    std::string message;
    try {
      TWorkbook wb;
      wb.LoadFromFile(path);
    } catch (const rtl::Exception& e) {
      message = e.what();
    }
    EXPECT_EQ(message, "The file \"" + path + "\" is invalid") << c.what;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// A workbook with a macro project keeps its sheets: deleting one fails and changes nothing; clearing one
// (an empty sheet in its place) still works.
TEST(Workbook, SheetsOfAMacroWorkbookAreNotDeleted) {
  TWorkbook wb;
  wb.NewFile();
  wb.InsertSheets(-1, 1, 1);
  wb.WorkSheet(0)->CellList().SetValueX2(0, 0, TXlsVariant::FromDouble(1), -1, nullptr, false);
  wb.Globals().AddRecord(std::make_unique<TBaseRecord>(0x00D3, TRecordData{}));  // OBPROJ
  const Bytes before = wb.SaveWorkbookStream();
  try {
    wb.DeleteSheets(0, 1);
    ADD_FAILURE() << "deleted";
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "Can't delete a sheet on a file containing macros");
  }
  EXPECT_EQ(wb.SaveWorkbookStream(), before);
  wb.ClearSheet(0);
  ASSERT_EQ(wb.SheetCount(), 2);
  EXPECT_EQ(wb.Globals().SheetNameByIndex(0), u"Sheet1");
  EXPECT_EQ(wb.WorkSheet(0)->CellList().Count(), 0);
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// The EXTERNSHEET list is split between whole entries: 1370 entries (8222 bytes with the count) in the
// EXTERNSHEET record, the rest in CONTINUE records of at most 1370 entries each.
TEST(Workbook, ExternSheetEntriesAreSplitBetweenWholeEntries) {
  struct Case {
    int entries;
    std::vector<size_t> sizes;
  };
  const Case cases[] = {
      {1370, {8222}},
      {1371, {8222, 6}},
      {2741, {8222, 8220, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    TWorkbook wb;
    wb.NewFile();
    for (int i = 0; i < c.entries; ++i) EXPECT_EQ(wb.Globals().AddExternSheet(i / 256, i % 256 + 300), i);
    const Bytes stream = wb.SaveWorkbookStream();
    std::vector<size_t> sizes;
    bool inList = false;
    for (size_t pos = 0; pos + 4 <= stream.size();) {
      const unsigned id = stream[pos] | (stream[pos + 1] << 8);
      const size_t size = stream[pos + 2] | (stream[pos + 3] << 8);
      if (id == 0x0017) {
        inList = true;
        EXPECT_EQ(stream[pos + 4] | (stream[pos + 5] << 8), c.entries);
      } else if (id != 0x003C) {
        inList = false;
      }
      if (inList) sizes.push_back(size);
      pos += 4 + size;
    }
    EXPECT_EQ(sizes, c.sizes);
    TWorkbook again;
    again.LoadFromWorkbookStream(stream);
    for (int i : {0, c.entries - 1}) {
      SCOPED_TRACE(i);
      EXPECT_EQ(again.Globals().AddExternSheet(i / 256, i % 256 + 300), i);
    }
  }
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

struct TRec {
  unsigned Id;
  Bytes Body;
};

std::vector<TRec> RecordsOf(const Bytes& s) {
  std::vector<TRec> out;
  for (size_t pos = 0; pos + 4 <= s.size();) {
    const unsigned id = s[pos] | (s[pos + 1] << 8);
    const size_t len = s[pos + 2] | (s[pos + 3] << 8);
    out.push_back(
        {id, Bytes(s.begin() + static_cast<long>(pos) + 4, s.begin() + static_cast<long>(pos + 4 + len))});
    pos += 4 + len;
  }
  return out;
}

// A new workbook's stream as records, and the place just after its last BOUNDSHEET.
std::vector<TRec> NewBookRecords(size_t& afterSheets) {
  TWorkbook wb;
  wb.NewFile();
  std::vector<TRec> records = RecordsOf(wb.SaveWorkbookStream());
  afterSheets = 0;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].Id == 0x0085) afterSheets = i + 1;
  return records;
}

// Writes the records back, the BOUNDSHEET offsets pointing at the sheets' BOF records in order.
Bytes StreamOf(const std::vector<TRec>& records) {
  Bytes s;
  std::vector<size_t> bofs, offsets;
  for (const TRec& r : records) {
    if (r.Id == 0x0809) bofs.push_back(s.size());
    if (r.Id == 0x0085) offsets.push_back(s.size() + 4);
    s.push_back(static_cast<uint8_t>(r.Id));
    s.push_back(static_cast<uint8_t>(r.Id >> 8));
    s.push_back(static_cast<uint8_t>(r.Body.size()));
    s.push_back(static_cast<uint8_t>(r.Body.size() >> 8));
    s.insert(s.end(), r.Body.begin(), r.Body.end());
  }
  for (size_t i = 0; i < offsets.size() && i + 1 < bofs.size(); ++i) {
    for (int b = 0; b < 4; ++b)
      s[offsets[i] + static_cast<size_t>(b)] = static_cast<uint8_t>(bofs[i + 1] >> (8 * b));
  }
  return s;
}

// FONT records that other records interrupt are written together where the first one stood.
TEST(Workbook, InterruptedFontRecordsAreWrittenTogether) {
  TWorkbook wb;
  wb.NewFile();
  std::vector<TRec> records = RecordsOf(wb.SaveWorkbookStream());
  size_t firstFont = 0, fonts = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].Id == 0x0031 && fonts++ == 0) firstFont = i;
  }
  ASSERT_GE(fonts, 3u);
  // A HIDEOBJ record between the second and the third FONT.
  records.insert(records.begin() + static_cast<long>(firstFont + 2), TRec{0x008D, {0, 0}});
  TWorkbook again;
  again.LoadFromWorkbookStream(StreamOf(records));
  const std::vector<TRec> saved = RecordsOf(again.SaveWorkbookStream());
  size_t at = saved.size();
  for (size_t i = 0; i < saved.size() && at == saved.size(); ++i)
    if (saved[i].Id == 0x0031) at = i;
  ASSERT_EQ(at, firstFont);
  for (size_t i = at; i < at + fonts; ++i) EXPECT_EQ(saved[i].Id, 0x0031u) << i;
  auto hideObjs = [](const std::vector<TRec>& list) {
    size_t n = 0;
    for (const TRec& r : list) n += r.Id == 0x008D;
    return n;
  };
  EXPECT_EQ(hideObjs(saved), hideObjs(records));
}

// Cells whose XF names no XF record (0xFFFF; they read as the default) are written with the default
// cell XF: xlrd refuses a file with such a cell.
TEST(Workbook, CellsWithAnXFOutOfRangeAreWrittenWithTheDefault) {
  TWorkbook wb;
  wb.NewFile();
  TCellList& cells = wb.WorkSheet(0)->CellList();
  cells.SetValueX2(0, 0, TXlsVariant::FromDouble(1.0 / 3), -1, nullptr, false);  // NUMBER
  cells.SetValueX2(1, 0, TXlsVariant::FromDouble(1), -1, nullptr, false);        // RK
  cells.SetValueX2(1, 1, TXlsVariant::FromDouble(2), -1, nullptr, false);        // with the RK, a MULRK
  cells.SetValueX2(2, 0, TXlsVariant::FromText(u"text"), -1, nullptr, false);    // LABELSST
  cells.SetValueX2(3, 0, TXlsVariant::FromBoolean(true), -1, nullptr, false);    // BOOLERR
  TCellFormulas(cells).SetFormula(4, 0, u"=1+1");                                // FORMULA
  const std::set<unsigned> cellIds = {0x0203, 0x027E, 0x00BD, 0x00FD, 0x0205, 0x0006};
  std::vector<TRec> records = RecordsOf(wb.SaveWorkbookStream());
  int patched = 0;
  for (TRec& r : records) {
    if (!cellIds.count(r.Id)) continue;
    r.Body[4] = r.Body[5] = 0xFF;
    if (r.Id == 0x00BD) r.Body[10] = r.Body[11] = 0xFF;  // the MULRK's second cell
    ++patched;
  }
  ASSERT_EQ(patched, 5);
  TWorkbook read;
  read.LoadFromWorkbookStream(StreamOf(records));
  int xf;
  bool isFormula;
  read.WorkSheet(0)->CellList().GetValueX2(0, 0, xf, isFormula);
  EXPECT_EQ(xf, 0xFFFF);  // kept as read until the save
  const fs::path file = fs::temp_directory_path() / ("tess_xf_" + std::to_string(::getpid()) + ".xls");
  read.SaveToFile(file.string());
  TWorkbook back;
  back.LoadFromFile(file.string());
  for (const auto& [row, col] : {std::pair{0, 0}, {1, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 0}}) {
    back.WorkSheet(0)->CellList().GetValueX2(row, col, xf, isFormula);
    EXPECT_EQ(xf, 15) << row << "," << col;
  }
  if (fs::exists("/usr/bin/python3")) {
    int code = -1;
    const std::string xlrd = tess_test::RunPython(
        "import sys, xlrd; s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(0); "
        "print(s.cell_value(2, 0), s.cell_xf_index(0, 0), s.cell_xf_index(1, 1))",
        {file.string()}, &code);
    EXPECT_EQ(code, 0) << xlrd;
    EXPECT_EQ(xlrd, "text 15 15\n");
  }
  fs::remove(file);
}

// The last XF of the workbook is a cell's own; the first past it, and 0xFFFF, name none and are written
// as the default cell XF, in every kind of cell record; xlrd opens the file with its formats.
TEST(Workbook, OnlyXFsPastTheLastAreWrittenWithTheDefault) {
  TWorkbook wb;
  wb.NewFile();
  const int count = wb.Globals().XFs().Count();
  ASSERT_GT(count, 16);
  struct TCase {
    int Row;
    int Read;     // the XF the file names
    int Written;  // the XF saved
  };
  const TCase cases[] = {{0, count - 1, count - 1}, {1, count, 15}, {2, 0xFFFF, 15}, {3, 16, 16}};
  TCellList& cells = wb.WorkSheet(0)->CellList();
  for (const TCase& c : cases) {
    cells.SetValueX2(c.Row, 0, TXlsVariant::FromDouble(1.0 / 3), -1, nullptr, false);  // NUMBER
    cells.SetValueX2(c.Row, 2, TXlsVariant::FromText(u"t"), -1, nullptr, false);       // LABELSST
    TCellFormulas(cells).SetFormula(c.Row, 4, u"=1+1");                                // FORMULA
  }
  const std::set<unsigned> cellIds = {0x0203, 0x00FD, 0x0006};
  std::vector<TRec> records = RecordsOf(wb.SaveWorkbookStream());
  int patched = 0;
  for (TRec& r : records) {
    if (!cellIds.count(r.Id)) continue;
    const int row = r.Body[0] | (r.Body[1] << 8);
    r.Body[4] = static_cast<uint8_t>(cases[row].Read);
    r.Body[5] = static_cast<uint8_t>(cases[row].Read >> 8);
    ++patched;
  }
  ASSERT_EQ(patched, 12);
  TWorkbook read;
  read.LoadFromWorkbookStream(StreamOf(records));
  const tess_test::TTempDir dir("tess_xf_bounds");
  const std::string file = (dir / "xf.xls").string();
  read.SaveToFile(file);
  TWorkbook back;
  back.LoadFromFile(file);
  std::string xlrdWanted;
  for (const TCase& c : cases) {
    for (int col : {0, 2, 4}) {
      int xf;
      bool isFormula;
      back.WorkSheet(0)->CellList().GetValueX2(c.Row, col, xf, isFormula);
      EXPECT_EQ(xf, c.Written) << "XF " << c.Read << " column " << col;
      xlrdWanted += std::to_string(c.Written) + " ";
    }
  }
  if (!fs::exists("/usr/bin/python3")) return;
  int code = -1;
  const std::string xlrd = tess_test::RunPython(
      "import sys, xlrd; s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(0)\n"
      "print(''.join('%d ' % s.cell_xf_index(r, c) for r in range(4) for c in (0, 2, 4)))",
      {file}, &code);
  EXPECT_EQ(code, 0) << xlrd;
  EXPECT_EQ(xlrd, xlrdWanted + "\n");
}

// A sheet whose BOF names a macro sheet is kept as it was read and written back unchanged, but for its
// DIMENSIONS record: the values are kept apart and the record is left out.
TEST(Workbook, AMacroSheetSubstreamIsWrittenBackUnchanged) {
  TWorkbook wb;
  wb.NewFile();
  std::vector<TRec> records = RecordsOf(wb.SaveWorkbookStream());
  size_t bofs = 0;
  for (TRec& r : records) {
    if (r.Id == 0x0809 && bofs++ == 1) {
      r.Body[2] = 0x40;
      r.Body[3] = 0x00;
    }
  }
  const Bytes stream = StreamOf(records);
  TWorkbook again;
  again.LoadFromWorkbookStream(stream);
  ASSERT_EQ(again.SheetCount(), 1);
  EXPECT_EQ(again.WorkSheet(0), nullptr);
  std::vector<TRec> want = RecordsOf(stream);
  bofs = 0;
  std::erase_if(want, [&](const TRec& r) {
    if (r.Id == RecordId::Bof) ++bofs;
    return bofs == 2 && r.Id == RecordId::Dimensions;
  });
  EXPECT_EQ(again.SaveWorkbookStream(), StreamOf(want));
}

// In a workbook with macros a worksheet's new code name differs from the code names of its other sheets,
// macro and chart sheets included.
TEST(Workbook, NewCodeNamesAvoidThoseOfOtherSheetKinds) {
  TWorkbook wb;
  wb.NewFile();
  wb.InsertSheets(-1, 1, 1);
  std::vector<TRec> records;
  size_t bofs = 0;
  for (TRec& r : RecordsOf(wb.SaveWorkbookStream())) {
    const bool macroSheet = r.Id == 0x0809 && bofs++ == 2;  // the globals, Sheet1, then Sheet2
    if (macroSheet) r.Body[2] = 0x40;
    records.push_back(r);
    if (bofs == 1 && r.Id == 0x0809) records.push_back({0x00D3, {}});  // the macro project
    if (macroSheet) records.push_back({0x01BA, {6, 0, 0, 'S', 'h', 'e', 'e', 't', '1'}});
  }
  TWorkbook again;
  again.LoadFromWorkbookStream(StreamOf(records));
  ASSERT_NE(again.WorkSheet(0), nullptr);
  ASSERT_EQ(again.WorkSheet(1), nullptr);
  (void)again.SaveWorkbookStream();
  EXPECT_EQ(again.WorkSheet(0)->CodeName(), u"Sheet2");
}

// Sheets whose BOUNDSHEET offsets do not point at a sheet's BOF are taken in the order they follow the
// globals, with EOF records between the sections passed over; a stray record there is refused.
TEST(Workbook, SheetsAreFoundInOrderWhenTheirOffsetsAreWrong) {
  TWorkbook wb;
  wb.NewFile();
  wb.InsertSheets(-1, 1, 1);
  wb.WorkSheet(0)->CellList().SetValueX2(0, 0, TXlsVariant::FromDouble(1), -1, nullptr, false);
  wb.WorkSheet(1)->CellList().SetValueX2(0, 0, TXlsVariant::FromDouble(2), -1, nullptr, false);
  const std::vector<TRec> records = RecordsOf(wb.SaveWorkbookStream());
  struct Case {
    const char* what;
    uint32_t offset;   // written into every BOUNDSHEET record
    uint16_t between;  // a record put between the globals and the first sheet, 0 for none
    bool loads;
  };
  const Case cases[] = {
      {"offsets 0", 0, 0, true},
      {"offsets past the end", 0x7FFFFF00u, 0, true},
      {"an EOF between the sections", 0, 0x000A, true},
      {"a stray record between the sections", 0, 0x0203, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TRec> changed;
    int eofs = 0;
    for (const TRec& r : records) {
      changed.push_back(r);
      if (r.Id == 0x000A && eofs++ == 0 && c.between)
        changed.push_back({c.between, Bytes(c.between == 0x000A ? 0 : 14)});
    }
    Bytes stream = StreamOf(changed);
    for (size_t pos = 0; pos + 4 <= stream.size(); pos += 4 + (stream[pos + 2] | (stream[pos + 3] << 8))) {
      if ((stream[pos] | (stream[pos + 1] << 8)) != 0x0085) continue;
      for (size_t k = 0; k < 4; ++k) stream[pos + 4 + k] = static_cast<uint8_t>(c.offset >> (8 * k));
    }
    TWorkbook again;
    if (!c.loads) {
      EXPECT_THROW(again.LoadFromWorkbookStream(stream), rtl::Exception);
      continue;
    }
    again.LoadFromWorkbookStream(stream);
    ASSERT_EQ(again.SheetCount(), 2);
    for (int s = 0; s < 2; ++s) {
      ASSERT_NE(again.WorkSheet(s), nullptr);
      int xf;
      bool isFormula;
      EXPECT_EQ(again.WorkSheet(s)->CellList().GetValueX2(0, 0, xf, isFormula).AsDouble(), s + 1);
    }
  }
  // Globals that end without their EOF run into the first sheet's BOF.
  std::vector<TRec> noGlobalsEof = records;
  noGlobalsEof.erase(
      std::find_if(noGlobalsEof.begin(), noGlobalsEof.end(), [](const TRec& r) { return r.Id == 0x000A; }));
  TWorkbook broken;
  EXPECT_THROW(broken.LoadFromWorkbookStream(StreamOf(noGlobalsEof)), rtl::Exception);
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// BIFF8 string with a 16-bit length, 8-bit characters.
Bytes Biff8String(const std::string& text) {
  Bytes b{static_cast<uint8_t>(text.size()), static_cast<uint8_t>(text.size() >> 8), 0};
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// References to another workbook read as its path with the file name in brackets before the sheet.
TEST(Workbook, ExternalBookReferencesDecodeTheirPath) {
  struct Case {
    std::string path;  // as the SUPBOOK record encodes it
    unsigned first, last;
    const char16_t* text;
  };
  const Case cases[] = {
      {"\x01\x01"
       "Cdata\x03"
       "book.xls",
       0, 0, u"'C:\\data\\[book.xls]S1'!"},
      {"\x01\x01@srv\x03share\x03"
       "b.xls",
       0, 1, u"'\\\\srv\\share\\[b.xls]S1:S2'!"},
      {"\x01\x04"
       "up.xls",
       0, 0, u"'..\\[up.xls]S1'!"},
      {"\x01"
       "plain.xls",
       0, 0, u"'[plain.xls]S1'!"},
      {"other.xls", 0, 0, u"'[other.xls]S1'!"},
      {"\x01\x01"
       "Cdata\x03"
       "book.xls",
       0xFFFF, 0xFFFF, u"'C:\\data\\book.xls'!"},
      {std::string("\x00", 1), 0xFFFF, 0xFFFF, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(c.text));
    size_t at = 0;
    std::vector<TRec> records = NewBookRecords(at);
    Bytes sup{2, 0};
    for (const std::string& s : {c.path, std::string("S1"), std::string("S2")}) {
      const Bytes b = Biff8String(s);
      sup.insert(sup.end(), b.begin(), b.end());
    }
    const Bytes ext{1,
                    0,
                    0,
                    0,
                    static_cast<uint8_t>(c.first),
                    static_cast<uint8_t>(c.first >> 8),
                    static_cast<uint8_t>(c.last),
                    static_cast<uint8_t>(c.last >> 8)};
    records.insert(records.begin() + static_cast<long>(at), {TRec{0x01AE, sup}, TRec{0x0017, ext}});
    TWorkbook again;
    again.LoadFromWorkbookStream(StreamOf(records));
    EXPECT_EQ(rtl::Utf16ToUtf8(again.Globals().GetSheetName(0)), rtl::Utf16ToUtf8(c.text));
  }
}

// Names of other books and of add-ins, reached through an extern-sheet entry, read as their EXTERNNAME
// records hold them; an add-in has no sheet part.
TEST(Workbook, ExternalNamesReadFromTheirBooksNameRecords) {
  size_t at = 0;
  std::vector<TRec> records = NewBookRecords(at);
  auto externName = [](const std::u16string& name, bool wide) {
    Bytes b(8 + name.size() * (wide ? 2 : 1), 0);
    b[6] = static_cast<uint8_t>(name.size());
    b[7] = wide ? 1 : 0;
    for (size_t k = 0; k < name.size(); ++k) {
      if (wide) {
        b[8 + 2 * k] = static_cast<uint8_t>(name[k]);
        b[9 + 2 * k] = static_cast<uint8_t>(name[k] >> 8);
      } else {
        b[8 + k] = static_cast<uint8_t>(name[k]);
      }
    }
    return TRec{0x0023, b};
  };
  Bytes book{1, 0};
  for (const std::string& text : {std::string("\x01\x01"
                                              "Cdata\x03"
                                              "book.xls"),
                                  std::string("S1")}) {
    book.push_back(static_cast<uint8_t>(text.size()));
    book.push_back(0);
    book.push_back(0);
    for (char c : text) book.push_back(static_cast<uint8_t>(c));
  }
  const Bytes entries{2, 0, 0, 0, 0xFE, 0xFF, 0xFE, 0xFF, 1, 0, 0xFE, 0xFF, 0xFE, 0xFF};
  records.insert(records.begin() + static_cast<long>(at),
                 {TRec{0x01AE, {1, 0, 0x01, 0x3A}}, externName(u"EOMONTH", false), TRec{0x01AE, book},
                  externName(u"Rate", false), externName(u"\u00C9t\u00E9", true), TRec{0x0017, entries}});
  TWorkbook again;
  again.LoadFromWorkbookStream(StreamOf(records));
  TWorkbookGlobals& g = again.Globals();
  struct Case {
    int externSheet, index;
    std::string text;  // or the error
  };
  const Case cases[] = {
      {0, 0, "EOMONTH"},
      {1, 0, "'C:\\data\\book.xls'!Rate"},
      {1, 1, "'C:\\data\\book.xls'!\u00C9t\u00E9"},
      {1, 2, "The index \"2\" of the property \"Name Index\" is not in the range 0-1"},
      {2, 0, "The index \"2\" of the property \"Sheet Reference\" is not in the range 0-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string got;
    try {
      got = rtl::Utf16ToUtf8(g.GetSheetName(c.externSheet == 2 ? 0 : c.externSheet) +
                             g.GetName(c.externSheet, c.index));
    } catch (const rtl::Exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.text);
  }
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// Deleting a sheet: references to it go (#REF!), references to later sheets follow them, and the
// workbook's own SUPBOOK counts one sheet fewer.
TEST(Workbook, DeletingASheetRenumbersTheExternSheetEntries) {
  TWorkbook wb;
  wb.NewFile();
  wb.InsertSheets(-1, 1, 2);
  ASSERT_EQ(wb.SheetCount(), 3);
  const std::u16string third = wb.Globals().SheetNameByIndex(2);
  EXPECT_EQ(wb.Globals().AddExternSheet(0, 0), 0);
  EXPECT_EQ(wb.Globals().AddExternSheet(1, 1), 1);
  EXPECT_EQ(wb.Globals().AddExternSheet(2, 2), 2);
  wb.DeleteSheets(1, 1);
  TWorkbook again;
  again.LoadFromWorkbookStream(wb.SaveWorkbookStream());
  TWorkbookGlobals& g = again.Globals();
  EXPECT_EQ(g.SheetOfExtern(0), 0);
  EXPECT_EQ(g.SheetOfExtern(1), -1);
  EXPECT_EQ(g.GetSheetName(1), u"#REF!");
  EXPECT_EQ(g.SheetOfExtern(2), 1);
  EXPECT_EQ(g.GetSheetName(2), u"'" + third + u"'!");
  for (const TRec& r : RecordsOf(again.SaveWorkbookStream())) {
    if (r.Id == 0x01AE) {
      EXPECT_EQ(r.Body[0] | (r.Body[1] << 8), 2);
    }
  }
}

}  // namespace
}  // namespace xls_compact
