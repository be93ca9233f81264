// The sheet writers over real files: every sheet of a workbook read and written back behind its own
// globals reads the same in this engine and in python3-xlrd (formatting_info=True), run as a black box.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "workbook/biff8/mem_ole2.h"
#include "workbook/cells/sst.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/biff8_reader.h"
#include "workbook/model/record_stream.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/xls_file.h"

using namespace workbook;

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The file with its workbook stream made of the original globals (sheet offsets moved) and every sheet
// as the sheet writers give it.
std::vector<uint8_t> Resave(const std::vector<uint8_t>& file, TWorkbook& book) {
  TReadOnlyMemoryStream in(file);
  auto ole = TOle2File::CreateOnStream(in);
  EXPECT_TRUE(ole->TrySelectWorkbookStream());
  const TBytes stream = ole->ReadBytes(ole->GetLength());

  // The globals: up to their EOF, with the BOUNDSHEET offsets and the shared strings noted.
  TBiffRecordStream records(stream.data(), stream.size());
  std::vector<size_t> sheetOffsets;
  TSaveData save;  // the file position of each cell XF: the k-th XF record that is not a style's
  int32_t xfCount = 0;
  TSST sst;
  size_t globalsEnd = 0;
  while (!records.AtEnd()) {
    const size_t at = records.Position();
    std::vector<uint8_t> data;
    TContinueRecord* chain = nullptr;
    const int32_t id = records.Next(data, chain);
    if (id == 0x0085) sheetOffsets.push_back(at + 4);
    if (id == 0x00E0 && data.size() >= 6) {
      if ((data[4] & 0x04) == 0) save.CellXFs.push_back(xfCount);
      ++xfCount;
    }
    if (id == 0x00FC) {
      TxBaseRecord record(id, std::move(data), chain);
      sst.Load(record);
    } else {
      TxBaseRecord drop(id, std::move(data), chain);
    }
    if (id == 0x000A) {
      globalsEnd = records.Position();
      break;
    }
  }
  std::vector<TSSTEntry*> entries;
  for (int32_t i = 0; i < sst.LoadIndexCount(); ++i) entries.push_back(sst.GetEntry(i));

  save.SstIndexOf = [&entries](const TSSTEntry& entry) {
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i] && entries[i]->Equals(entry)) return static_cast<int32_t>(i);
    return -1;
  };
  TBiff8CFRuleWriter rules(&book.Globals->Styles.Dxfs);

  std::vector<uint8_t> out(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(globalsEnd));
  EXPECT_EQ(sheetOffsets.size(), book.Sheets.size());
  for (size_t i = 0; i < book.Sheets.size() && i < sheetOffsets.size(); ++i) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    for (int k = 0; k < 4; ++k)
      out[sheetOffsets[i] + static_cast<size_t>(k)] = static_cast<uint8_t>(offset >> (8 * k));
    MemOle2 writer;
    book.Sheets[i]->SaveToStream(writer, &rules, &save);
    const TBytes bytes = writer.GetBytes();
    EXPECT_EQ(book.Sheets[i]->SectionSize(nullptr, &rules, &save), static_cast<int64_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }

  TReadOnlyMemoryStream again(file);
  auto target = TOle2File::CreateOnStream(again);
  TMemoryStream result;
  target->PrepareForWrite(result, u"Workbook");
  target->WriteRaw(out.data(), static_cast<int64_t>(out.size()));
  target->Close();
  return result.Bytes();
}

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

  const std::string written = std::string(TESS_BINARY_DIR) + "/sheet_write_" + GetParam();
  {
    std::ofstream o(written, std::ios::binary);
    o.write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
  }
  const std::string expected = Xlrd(source);
  if (expected.find("Traceback") != std::string::npos || expected.empty())
    TESS_SKIP_UNLESS_CI("python3-xlrd");
  EXPECT_EQ(Xlrd(written), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SheetWriteRoundTrip, ::testing::Values("golden.xls", "geometry.xls"),
                         [](const auto& caseInfo) {
                           std::string name = caseInfo.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
