// Records out of their place, damaged and short but legal, spliced into LibreOffice's extras.xls and
// opened through the file object: loading strictly ends with the reader's error, loading tolerantly
// traces the record and goes on; what python3-xlrd reads of the same files is the tolerant reading.
// Then the text cells of every record kind as shared strings.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/le_append.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "tests/workbook/model/record_splicer.h"
#include "workbook/cells/sst.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

using Bytes = std::vector<uint8_t>;
using tess_test::Put16;
using tess_test::Put32;

using tess_test::U8;
std::string Extras() { return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/extras.xls"; }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A NUMBER record on a 0-based cell.
Bytes Number(uint16_t row, uint16_t col, double value) {
  Bytes b;
  for (uint32_t v : {uint32_t{row}, uint32_t{col}, 15u}) Put16(b, v);
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  b.insert(b.end(), p, p + 8);
  return Record(0x0203, b);
}

// A LABEL or RSTRING body on a 0-based cell with an 8-bit text; runs (first character, font) follow an
// RSTRING's text.
Bytes TextCell(uint16_t row, uint16_t col, const std::string& text,
               const std::vector<uint16_t>* runs = nullptr) {
  Bytes b;
  for (uint32_t v : {uint32_t{row}, uint32_t{col}, 15u, static_cast<uint32_t>(text.size())}) Put16(b, v);
  b.push_back(0);
  b.insert(b.end(), text.begin(), text.end());
  if (runs) {
    Put16(b, static_cast<uint32_t>(runs->size() / 2));
    for (uint16_t v : *runs) Put16(b, v);
  }
  return b;
}

// A FORMULA on a 0-based cell whose cached result is a text (in the STRING record that should follow),
// its expression ="x".
Bytes TextFormula(uint16_t row, uint16_t col) {
  Bytes b;
  for (uint32_t v : {uint32_t{row}, uint32_t{col}, 15u, 0u, 0u, 0u, 0xFFFFu, 0u, 0u, 0u, 4u}) Put16(b, v);
  b.insert(b.end(), {0x17, 1, 0, 'x'});
  return Record(0x0006, b);
}

// A LABELSST on a 0-based cell with the string table's entry.
Bytes LabelSst(uint16_t row, uint16_t col, uint32_t entry) {
  Bytes b;
  for (uint32_t v : {uint32_t{row}, uint32_t{col}, 15u}) Put16(b, v);
  Put32(b, entry);
  return Record(0x00FD, b);
}

struct TOutOfPlaceRecordsTrace {
  TOutOfPlaceRecordsTrace() {
    SetErrorTraceHandler(
        [this](void*, const TVadiDazErrorInfo& info) {
          std::string line = U8(info.Message);
          if (const auto* r = dynamic_cast<const TRecoveryInvalidRecord*>(&info))
            line += " [" + U8(r->Record) + "]";
          if (const auto* n = dynamic_cast<const TRecoveryInvalidNameError*>(&info))
            line += " [" + U8(n->Name) + "]";
          Lines.push_back(line);
        },
        nullptr);
  }
  ~TOutOfPlaceRecordsTrace() { SetErrorTraceHandler(nullptr, nullptr); }
  bool Has(const std::string& part) const {
    for (const std::string& m : Lines)
      if (m.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Lines;
};

// What xlrd reads of each file: "sheets;A1 of the first sheet;A50 of the first sheet" ("-" for a
// cell it does not have), or "error" when it does not open the file. Empty when xlrd cannot run.
std::map<std::string, std::string> XlrdReadings(const std::vector<std::string>& files) {
  const std::string script =
      "import sys, xlrd\n"
      "def cell(s, r, c):\n"
      "    return repr(s.cell_value(r, c)) if r < s.nrows and c < s.ncols else '-'\n"
      "for f in sys.argv[1:]:\n"
      "    try:\n"
      "        b = xlrd.open_workbook(f)\n"
      "        s = b.sheet_by_index(0)\n"
      "        print(f + '\\t' + '|'.join(b.sheet_names()) + ';' + cell(s, 0, 0) + ';' + cell(s, 49, 0))\n"
      "    except Exception:\n"
      "        print(f + '\\terror')\n";
  std::string command = "PYTHONIOENCODING=utf-8 /usr/bin/python3 -c " + tess_test::ShellQuote(script);
  for (const std::string& f : files) command += " " + tess_test::ShellQuote(f);
  int code = -1;
  const std::string out = tess_test::RunAndRead(command + " 2>/dev/null", &code);
  std::map<std::string, std::string> readings;
  if (code != 0) return readings;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) readings[line.substr(0, tab)] = line.substr(tab + 1);
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return readings;
}

// Ours, in the form XlrdReadings prints.
std::string Reading(TXlsFile& xls) {
  std::string names;
  for (int32_t s = 1; s <= xls.SheetCount(); ++s) names += (s > 1 ? "|" : "") + U8(xls.GetSheetName(s));
  xls.SetActiveSheet(1);
  const auto cell = [&](int32_t row) {
    const TCellValue v = xls.GetCellValue(row, 1);
    if (v.IsEmpty()) return std::string(row == 1 ? "''" : "-");
    if (v.IsNumber()) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", v.AsNumber());
      return std::string(text);
    }
    return "'" + U8(v.ToString()) + "'";
  };
  return names + ";" + cell(1) + ";" + cell(50);
}

struct TOutOfPlaceCase {
  const char* Name;
  bool InGlobals;  // before the globals' EOF, else before the first sheet's EOF
  Bytes Records;
  int32_t StrictError;  // the xls error a strict load ends with; -1: it opens
  const char* Traced;   // what the tolerant load's trace names; nullptr: nothing
};

std::vector<TOutOfPlaceCase> Cases() {
  // Every sheet case ends the sheet's last formula first, and puts 7 in A50 after its records: a
  // tolerant load that went on reads it.
  const Bytes before = Number(48, 0, 3), after = Number(49, 0, 7);
  const auto sheet = [&](const Bytes& records) { return Cat({before, records, after}); };
  Bytes str;
  Put16(str, 3);
  str.push_back(0);
  str.insert(str.end(), {'a', 'b', 'c'});
  Bytes array(14, 0);
  array.insert(array.end(), {0x1E, 1, 0});
  array[12] = 3;
  Bytes table(16, 0);
  Bytes shared(10, 0);
  Bytes shortLabel;
  for (uint32_t v : {49u, 1u, 15u, 0u}) Put16(shortLabel, v);
  Bytes hlink(20, 0);
  Bytes externName = {0, 0, 0, 0, 0, 0, 3, 0, 'A', 'B', 'C', 0, 0};
  // A CF rule "cell value between" without formulas or formatting blocks.
  const Bytes cf = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // A CONDFMT over A1:A10 that announces two CF records.
  Bytes condFmt;
  for (uint32_t v : {2u, 1u, 0u, 9u, 0u, 0u, 1u, 0u, 9u, 0u, 0u}) Put16(condFmt, v);
  // An OBJ of a rectangle: its common data, then the end sub-record.
  Bytes obj;
  for (uint32_t v : {0x15u, 0x12u, 2u, 1u, 0x6011u}) Put16(obj, v);
  obj.resize(obj.size() + 12 + 4, 0);
  // A LABELSST on A51 naming a string far past the table's end.
  Bytes labelSst;
  for (uint32_t v : {50u, 0u, 15u}) Put16(labelSst, v);
  Put32(labelSst, 99999);
  return {
      {"STRING before any formula", false, sheet(Record(0x0207, str)), 4, "[STRING]"},
      {"ARRAY before any formula", false, sheet(Record(0x0221, array)), 4, "[ARRAY]"},
      {"TABLE before any formula", false, sheet(Record(0x0236, table)), 4, "[TABLE]"},
      {"SHRFMLA before any formula", false, sheet(Record(0x04BC, shared)), 4, "[SHRFMLA]"},
      {"LABELSST between a FORMULA and its STRING", false,
       sheet(Cat({TextFormula(48, 2), LabelSst(48, 3, 0), Record(0x0207, str)})), 4, "[STRING]"},
      {"CHART in a worksheet", false, sheet(Record(0x1002, Bytes(16, 0))), 4, "[CHART]"},
      {"HLINK that ends inside its head", false, sheet(Record(0x01B8, hlink)), 4, "[HLINK]"},
      {"DVAL of ten bytes", false, sheet(Record(0x01B2, Bytes(10, 0))), 14, "[DVAL]"},
      {"LABEL of eight bytes", false, sheet(Record(0x0204, shortLabel)), -1, nullptr},
      {"EXTERNNAME before any SUPBOOK", true, Record(0x0023, externName), 4, "[EXTERNNAME]"},
      {"SUPBOOK of two bytes", true, Record(0x01AE, {1, 0}), 14, "[SUPBOOK]"},
      {"EXTERNSHEET short of its entries", true, Record(0x0017, {3, 0, 0, 0, 0, 0, 0, 0}), 14,
       "[EXTERNSHEET]"},
      {"NAME of three bytes", true, Record(0x0018, {0, 0, 0}), 14, "[NAME]"},
      {"NAMECMT of four bytes", true, Record(0x0894, {0x94, 0x08, 0, 0}), 14, "[NAMECMT]"},
      {"CF before any CONDFMT", false, sheet(Record(0x01B1, cf)), 33, "[CF]"},
      {"OBJ outside a drawing", false, sheet(Record(0x005D, obj)), 4, "[OBJ]"},
      {"TXO outside a drawing", false, sheet(Record(0x01B6, Bytes(18, 0))), 4, "[TXO]"},
      {"LABELSST past the shared strings", false, sheet(Record(0x00FD, labelSst)), 4, "[SST]"},
      // The format takes the rules that came.
      {"CONDFMT short of its CF records", false, sheet(Cat({Record(0x01B0, condFmt), Record(0x01B1, cf)})),
       -1, nullptr},
  };
}

TEST(OutOfPlaceRecords, StrictLoadsEndTolerantLoadsTraceAndGoOnAsXlrdReads) {
  const std::vector<TOutOfPlaceCase> cases = Cases();
  std::vector<std::string> files;
  std::vector<std::string> ours;
  for (size_t k = 0; k < cases.size(); ++k) {
    const TOutOfPlaceCase& c = cases[k];
    SCOPED_TRACE(c.Name);
    TRecordSplicer splicer(Extras());
    if (c.InGlobals)
      splicer.IntoGlobals(c.Records[0] == 0x23 ? 0x0809 : 0x000A, c.Records);
    else
      splicer.IntoSheet(0, c.Records);
    const Bytes file = splicer.File();
    TXlsFile strict;
    EXPECT_EQ(XlsErrorOf([&] { strict.OpenBytes(file); }), c.StrictError);
    TOutOfPlaceRecordsTrace trace;
    TXlsFile tolerant;
    tolerant.RecoveryMode = true;
    tolerant.OpenBytes(file);
    if (c.Traced) {
      EXPECT_TRUE(trace.Has(c.Traced)) << "no trace names " << c.Traced;
    } else {
      EXPECT_TRUE(trace.Lines.empty()) << trace.Lines.front();
    }
    ours.push_back(Reading(tolerant));
    if (!c.InGlobals) {
      EXPECT_EQ(ours.back(), "Sheet1|Sheet2;1.0;7.0");
    }
    files.push_back(tess_test::ProcessTempDir().string() + "/out_of_place_" + std::to_string(k) + ".xls");
    std::ofstream(files.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  const std::map<std::string, std::string> xlrd = XlrdReadings(files);
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].Name);
    std::remove(files[k].c_str());
    if (xlrd.empty()) continue;
    const auto found = xlrd.find(files[k]);
    ASSERT_NE(found, xlrd.end());
    // xlrd refuses some damaged globals outright; where it reads the file it reads what we read.
    if (found->second != "error") {
      EXPECT_EQ(found->second, ours[k]);
    }
  }
  if (xlrd.empty()) TESS_SKIP_UNLESS_CI("python3-xlrd is not available");
}

// A cell between a FORMULA and its STRING ends the formula's wait for its text: the STRING after the
// LABELSST belongs to no formula. Loading tolerantly the label keeps its text and the formula its
// expression.
TEST(OutOfPlaceRecords, ALabelBetweenAFormulaAndItsStringKeepsItsText) {
  TRecordSplicer splicer(Extras());
  Bytes str;
  Put16(str, 3);
  str.push_back(0);
  str.insert(str.end(), {'a', 'b', 'c'});
  // B61 between the formula in A61 and its STRING, B63 the same string-table entry on its own.
  splicer.IntoSheet(0,
                    Cat({TextFormula(60, 0), LabelSst(60, 1, 0), Record(0x0207, str), LabelSst(62, 1, 0)}));
  const Bytes file = splicer.File();
  TXlsFile strict;
  EXPECT_EQ(XlsErrorOf([&] { strict.OpenBytes(file); }), 4);
  TOutOfPlaceRecordsTrace trace;
  TXlsFile tolerant;
  tolerant.RecoveryMode = true;
  tolerant.OpenBytes(file);
  EXPECT_TRUE(trace.Has("[STRING]"));
  tolerant.SetActiveSheet(1);
  const TCellValue label = tolerant.GetCellValue(61, 2);
  ASSERT_TRUE(label.IsString());
  EXPECT_EQ(U8(label.ToString()), U8(tolerant.GetCellValue(63, 2).ToString()));
  const TCellValue formula = tolerant.GetCellValue(61, 1);
  ASSERT_TRUE(formula.IsFormula());
  EXPECT_EQ(U8(formula.AsFormula().Text), "=\"x\"");
  EXPECT_NE(U8(TCellValue::FromFormulaValue(formula.AsFormula().Result).ToString()), "abc");
}

// A BOUNDSHEET that ends after its count byte names its sheet with the empty text, in both modes.
TEST(OutOfPlaceRecords, ABoundSheetOfSevenBytesNamesItsSheetWithTheEmptyText) {
  TRecordSplicer splicer(Extras());
  splicer.ReplaceBoundSheet(1, {0, 0, 0});
  const Bytes file = splicer.File();
  for (bool recovery : {false, true}) {
    SCOPED_TRACE(recovery);
    TXlsFile xls;
    xls.RecoveryMode = recovery;
    xls.OpenBytes(file);
    ASSERT_EQ(xls.SheetCount(), 2);
    EXPECT_EQ(U8(xls.GetSheetName(2)), "");
    xls.SetActiveSheet(2);
    EXPECT_EQ(U8(xls.GetCellValue(1, 1).ToString()), "target");
  }
  const std::string path = tess_test::ProcessTempDir().string() + "/bound_sheet_7.xls";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::map<std::string, std::string> xlrd = XlrdReadings({path});
  std::remove(path.c_str());
  if (xlrd.empty()) TESS_SKIP_UNLESS_CI("python3-xlrd is not available");
  EXPECT_EQ(xlrd.at(path), "Sheet1|;1.0;-");
}

// LABEL and RSTRING cells become shared-string entries: equal texts share one entry, which holds a
// reference for each cell; an RSTRING with runs has an entry of its own and keeps its runs.
TEST(OutOfPlaceRecords, TextCellsOfEveryRecordKindAreSharedStrings) {
  const std::vector<uint16_t> noRuns, runs = {0, 0, 1, 5};
  const Bytes records =
      Cat({Record(0x0204, TextCell(60, 0, "dup")), Record(0x0204, TextCell(60, 1, "dup")),
           Record(0x00D6, TextCell(60, 2, "dup", &noRuns)), Record(0x00D6, TextCell(60, 3, "dup", &runs))});
  TRecordSplicer splicer(Extras());
  splicer.IntoSheet(0, records);
  TXlsFile xls;
  xls.OpenBytes(splicer.File());
  const TCellList& cells = TXlsFileInternals::Workbook(xls).Sheets[0]->Cells;
  std::vector<TSSTEntry*> entries;
  for (int32_t col = 0; col < 4; ++col) {
    SCOPED_TRACE(col);
    TSSTEntry* entry = cells.GetCell(60, col).SSTEntry();
    ASSERT_NE(entry, nullptr);
    entries.push_back(entry);
  }
  EXPECT_EQ(entries[0], entries[1]);
  EXPECT_EQ(entries[0], entries[2]);
  EXPECT_NE(entries[0], entries[3]);
  EXPECT_EQ(entries[0]->RefCount, 3);
  xls.SetActiveSheet(1);
  EXPECT_EQ(U8(xls.GetCellValue(61, 1).ToString()), "dup");
  const TCellValue rich = xls.GetCellValue(61, 4);
  ASSERT_TRUE(rich.IsString());
  EXPECT_EQ(U8(rich.ToString()), "dup");
  EXPECT_EQ(rich.AsRichString().RunCount(), 2);
}

}  // namespace
}  // namespace workbook
