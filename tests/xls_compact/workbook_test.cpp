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
#include "platform/rtl/unicode.h"
#include "tests/xls_compact/real_files.h"

namespace xls_compact {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using testing_support::RealXlsFiles;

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
  cells.AssignFormulaX(2, 0, u"=A1*3", TXlsVariant::FromDouble(6), -1, false);
  cells.AssignFormulaX(3, 0, u"=Sheet1!A1+1", TXlsVariant::FromDouble(3), -1, false);
  TWorkbook again;
  again.LoadFromBytes(wb.SaveToBytes());
  TCellList& c2 = again.WorkSheet(0)->CellList();
  int xf;
  bool isFormula;
  EXPECT_EQ(c2.GetValueX2(0, 0, xf, isFormula).AsDouble(), 2);
  EXPECT_EQ(c2.GetValueX2(1, 0, xf, isFormula).AsText(), u"text");
  EXPECT_EQ(c2.GetValueX2(2, 0, xf, isFormula).AsDouble(), 6);
  EXPECT_TRUE(isFormula);
  EXPECT_EQ(c2.GetFormula(2, 0), u"=A1*3");
  EXPECT_EQ(c2.GetFormula(3, 0), u"='Sheet1'!A1+1");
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
  wb.LoadFromFile(std::string(TESS_SHARED_DIR) +
                  "/fixtures/real/poi/test-data/spreadsheet/multibookFormulaB.xls");
  EXPECT_EQ(count(wb.SaveWorkbookStream()), 5);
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
            const std::u16string text = cells.GetFormula(r, row->Column(i));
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

// xlrd reads the same sheet names, values, merged cells and hyperlinks from a real BIFF8 file and from
// the workbook stream a save writes for it (the committed comparison script; xlrd reads a bare workbook
// stream as well as a compound file, so this checks the records whatever the container). One case per
// file; a file the engine does not load is another test's concern.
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
  const fs::path dir = fs::path(TESS_BINARY_DIR) / "xls_compact_saved";
  fs::create_directories(dir);
  const std::string name = testing_support::RealCaseName(file);
  const fs::path saved = dir / (name + ".stream"), report = dir / (name + ".txt");
  rtl::WriteFileAtomic(saved.string(), wb.SaveWorkbookStream());
  const std::string command = std::string("/usr/bin/python3 '") + TESS_SOURCE_DIR +
                              "/tests/xls_compact/compare_xlrd.py' '" + file.string() + "' '" +
                              saved.string() + "' > '" + report.string() + "' 2>&1";
  const int rc = std::system(command.c_str());
  std::ifstream in(report);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rc, 0) << text;
  fs::remove(saved);
  fs::remove(report);
}

INSTANTIATE_TEST_SUITE_P(Real, RealFileSaved, ::testing::ValuesIn(RealXlsFiles()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           return testing_support::RealCaseName(info.param);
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
