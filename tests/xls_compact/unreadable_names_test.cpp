// A workbook whose NAME or EXTERNNAME record does not hold its name, opened as the grid export opens the
// file it writes into (tolerantly), edited and saved: the record keeps its place as a hidden name of its
// own, the names after it keep theirs, and xlrd and LibreOffice read the saved file. A strict load of a
// NAME that cannot be read ends with the record's error.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"
#include "tests/support/biff_records.h"
#include "tests/support/compound_file_builder.h"
#include "tests/support/le_append.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/xls_file.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {
namespace {

using Bytes = std::vector<uint8_t>;

std::string Utf8Of(const std::u16string& s) { return rtl::Utf16ToUtf8(s); }

Bytes WorkbookStream(const Bytes& file) {
  TReadOnlyMemoryStream in(file.data(), file.size());
  TOle2File ole(&in);
  ole.SelectStream(u"Workbook");
  Bytes out(static_cast<size_t>(ole.Length()));
  if (!out.empty()) ole.ReadMem(out.data(), static_cast<uint32_t>(out.size()));
  return out;
}

// The file with the body of the first globals record of the id replaced; the sheets' offsets in their
// BOUNDSHEET records follow.
Bytes WithGlobalsRecord(const Bytes& file, uint16_t id, const Bytes& body) {
  Bytes s = WorkbookStream(file);
  std::vector<size_t> bounds;
  size_t at = 0, size = 0;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(s)) {
    if (r.Id == 0x0085) bounds.push_back(r.Offset + 4);
    if (r.Id == id && size == 0) {
      at = r.Offset;
      size = 4 + r.Body.size();
    }
    if (r.Id == 0x000A) break;
  }
  if (size == 0) throw std::runtime_error("no such record");
  Bytes record;
  tess_test::Put16(record, id);
  tess_test::Put16(record, static_cast<uint32_t>(body.size()));
  record.insert(record.end(), body.begin(), body.end());
  const int64_t delta = static_cast<int64_t>(record.size()) - static_cast<int64_t>(size);
  s.erase(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + size));
  s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), record.begin(), record.end());
  for (size_t bound : bounds) {
    const size_t place = bound > at ? static_cast<size_t>(static_cast<int64_t>(bound) + delta) : bound;
    const uint32_t pos = cfbtest::Get32(s, place);
    if (pos > at) cfbtest::Put32(s, place, static_cast<uint32_t>(pos + delta));
  }
  return cfbtest::BuildCompoundFile({{u"Workbook", s}}).Data;
}

// What xlrd reads of a saved file: its names (text and hidden flag) and the values of sheet 1's column C.
const char* const kXlrd = R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
print(' '.join('%s:%d' % (n.name, n.hidden) for n in b.name_obj_list))
s = b.sheet_by_index(0)
print(' '.join(repr(s.cell_value(r, 2)) for r in range(7)))
)";

// What LibreOffice reads of saved files: each file's defined names and the formulas of sheet 1's column C,
// through its conversion to .xlsx read by openpyxl.
const char* const kLibreOffice = R"(
import sys, openpyxl
sys.path.insert(0, sys.argv[1])
from lo_convert import converted_files
for path, xlsx in converted_files(sys.argv[2], sys.argv[3:]):
    if xlsx is None:
        print('not converted')
        continue
    b = openpyxl.load_workbook(xlsx)
    s = b.worksheets[0]
    print(' '.join(sorted(d.name for d in b.defined_names.definedName)), '|', ' '.join(str(s.cell(r, 3).value) for r in (1, 7)))
)";

struct TDamagedNameCase {
  const char* Name;
  uint16_t Id;
  Bytes Body;
  bool StrictOpens;
  const char* Names;  // xlrd: the saved file's names
  const char* C1;     // the saved file's formulas in C1 and C2, read again
  const char* C2;
  const char* LoNames;  // LibreOffice: the saved file's names
  const char* LoC1C7;   // LibreOffice: the formulas of C1 and C7
};

// real_formulas.xls: sheet "Formulas" holds C1 =Rate*2 (NAME 1), C2 =EDATE(DATE(2008,4,7),1) through the
// add-in book's EXTERNNAME 1 (SUPBOOK 2) and C7 =Local+1 (NAME 2, local to the sheet).
TEST(UnreadableNames, KeepTheirPlaceAndTheSaveIsReadByOthers) {
  const std::string fixture = std::string(TESS_FIXTURES_DIR) + "/grid_excel/real_formulas.xls";
  const Bytes original = rtl::ReadFileBytes(fixture);
  const TDamagedNameCase cases[] = {
      {"NAME cut to 7 bytes",
       0x0018,
       {0, 0, 0, 4, 7, 0, 0},
       false,
       "_Name1:1 Local:0",
       "=_Name1*2",
       "=EDATE(DATE(2008,4,7),1)",
       "Local _Name1",
       "=_Name1*2 =Local+1"},
      {"NAME with a name past its record",
       0x0018,
       {0, 0, 0, 0xFF, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'R', 'a'},
       false,
       "_Name1:1 Local:0",
       "=_Name1*2",
       "=EDATE(DATE(2008,4,7),1)",
       "Local _Name1",
       "=_Name1*2 =Local+1"},
      // The add-in function's name goes (LibreOffice lists the name it reads for it with the others); the
      // names of the workbook stay as they are.
      {"EXTERNNAME cut to 6 bytes",
       0x0023,
       {0, 0, 0, 0, 0, 0},
       true,
       "Rate:0 Local:0",
       "=Rate*2",
       "=_Name1(DATE(2008,4,7),1)",
       "Local Rate _Name1",
       "=Rate*2 =Local+1"},
  };
  const tess_test::TTempDir dir("tess_unreadable_names");
  std::vector<std::string> saved;
  for (const TDamagedNameCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string damaged =
        (dir / (std::string("damaged_") + std::to_string(saved.size()) + ".xls")).string();
    rtl::WriteFileAtomic(damaged, WithGlobalsRecord(original, c.Id, c.Body));
    {
      TXLSFile strict;
      strict.Connect();
      if (c.StrictOpens)
        EXPECT_NO_THROW(strict.OpenFile(rtl::Utf8ToUtf16(damaged)));
      else
        EXPECT_THROW(strict.OpenFile(rtl::Utf8ToUtf16(damaged)), rtl::Exception);
    }
    TXLSFile xls;
    xls.RecoveryMode = true;
    xls.Connect();
    ASSERT_NO_THROW(xls.OpenFile(rtl::Utf8ToUtf16(damaged)));
    xls.SetActiveSheet(1);
    xls.SetCellValue(10, 1, rtl::Variant::FromString(u"typed"));
    const std::string out = (dir / ("saved_" + std::to_string(saved.size()) + ".xls")).string();
    ASSERT_NO_THROW(xls.Save(false, rtl::Utf8ToUtf16(out), nullptr));
    saved.push_back(out);

    TXLSFile again;
    again.Connect();
    ASSERT_NO_THROW(again.OpenFile(rtl::Utf8ToUtf16(out)));
    again.SetActiveSheet(1);
    EXPECT_EQ(Utf8Of(again.GetCellFormula(1, 3)), c.C1);
    EXPECT_EQ(Utf8Of(again.GetCellFormula(2, 3)), c.C2);
    EXPECT_EQ(Utf8Of(again.GetCellFormula(7, 3)), "=Local+1");

    int code = -1;
    const std::string read = tess_test::RunPython(kXlrd, {out}, &code);
    ASSERT_EQ(code, 0) << read;
    EXPECT_EQ(read, std::string(c.Names) + "\n20.0 39575.0 50.0 300.0 2.0 7 5.0\n");
  }
  std::vector<std::string> args = {std::string(TESS_SOURCE_DIR) + "/tests/xls_compact",
                                   (dir / "lo").string()};
  args.insert(args.end(), saved.begin(), saved.end());
  int code = -1;
  const std::string read = tess_test::RunPython(kLibreOffice, args, &code);
  ASSERT_EQ(code, 0) << read;
  std::string want;
  for (const TDamagedNameCase& c : cases) want += std::string(c.LoNames) + " | " + c.LoC1C7 + "\n";
  EXPECT_EQ(read, want);
}

}  // namespace
}  // namespace xls_compact
