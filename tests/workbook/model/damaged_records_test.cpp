// Damaged records of an .xls spliced into real files and opened through the file object: a text
// object whose records do not hold its text, NAME and EXTERNNAME records that cannot be read, and
// EXTERNSHEET entries past the lists they point into. Loading strictly ends with the reader's error;
// loading tolerantly an error-trace entry names what was lost and everything else is read.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/le_append.h"
#include "tests/workbook/foundations/trace_collector.h"
#include "tests/workbook/foundations/trace_separator.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "tests/workbook/model/record_splicer.h"
#include "workbook/cells/cell_value.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
// The file's helpers stay in a namespace of their own: a batched build compiles this file with
// its neighbours, whose cases have the same short names.
namespace damaged_records {
namespace {

using trace_test::TTrace;
using trace_test::TTraceEntry;

using Bytes = std::vector<uint8_t>;

std::string U8(const std::u16string& s) { return rtl::Utf16ToUtf8(s); }
std::string Fixture(const char* path) { return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/" + path; }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- text objects ----

// notes_links.xls: sheet "Data" holds the note of A2 (object 1, its TXO with a text of 22 characters
// and two formatting runs) and after it a picture (object 2) in one drawing.
const char* const kNoteText = "first note\nsecond line";

Bytes TxoBody(uint16_t chars, uint16_t runBytes) {
  Bytes b = {0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  tess_test::Put16(b, chars);
  tess_test::Put16(b, runBytes);
  b.insert(b.end(), {0, 0, 0, 0});
  return b;
}

Bytes TextPiece(uint8_t options) {
  Bytes b = {options};
  for (const char c : std::string(kNoteText)) b.push_back(static_cast<uint8_t>(c));
  return b;
}

// The same text as 16-bit characters.
Bytes WideTextPiece(uint8_t options) {
  Bytes b = {options};
  for (const char c : std::string(kNoteText)) b.insert(b.end(), {static_cast<uint8_t>(c), 0});
  return b;
}

Bytes Cut(const Bytes& body, size_t size) {
  return Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(size));
}

const Bytes kRuns = {0, 0, 0, 0, 0, 0, 0, 0, 22, 0, 0, 0, 0, 0, 0, 0};

struct TTxoCase {
  const char* Name;
  Bytes Txo;
  std::vector<Bytes> Continues;
  const char* Damage;  // what the trace entry says was lost
  const char* Text;    // the note's text read tolerantly
};

TEST(DamagedTextObjects, OnlyTheDamagedObjectLosesItsText) {
  const auto counts = [](TXlsFile& xls) {
    return std::vector<int32_t>{xls.GetObjectCount(), xls.GetImageCount(), xls.GetCommentRowCount()};
  };
  TXlsFile whole;
  whole.Open(Fixture("grid_excel/notes_links.xls"));
  const std::vector<int32_t> expected = counts(whole);
  ASSERT_EQ(U8(whole.GetCommentTextAt(2, 1).Text()), kNoteText);
  ASSERT_EQ(expected[1], 1);

  const TTxoCase cases[] = {
      {"TXO cut to 10 bytes",
       Cut(TxoBody(22, 16), 10),
       {TextPiece(0), kRuns},
       "holds 10 of its 18 bytes",
       ""},
      {"TXO text longer than its records",
       TxoBody(0xFFFF, 16),
       {TextPiece(0), kRuns},
       "65535 characters",
       ""},
      {"TXO text cut short in its record", TxoBody(22, 16), {Cut(TextPiece(0), 6)}, "22 characters", ""},
      // The text is whole: it stays, without its formatting.
      {"TXO runs past its records",
       TxoBody(22, 0x0FF8),
       {TextPiece(0), kRuns},
       "511 formatting runs",
       kNoteText},
      // A text record whose option byte names neither form is read in the form its size gives.
      {"TXO text of 8-bit characters after option byte 0x41",
       TxoBody(22, 16),
       {TextPiece(0x41), kRuns},
       "option byte 0x41 of its text's record",
       kNoteText},
      {"TXO text of 16-bit characters after option byte 0x41",
       TxoBody(22, 16),
       {WideTextPiece(0x41), kRuns},
       "option byte 0x41 of its text's record",
       kNoteText},
      {"TXO text after option byte 0x41 of neither form's size",
       TxoBody(22, 16),
       {Cut(TextPiece(0x41), 15), kRuns},
       "size gives neither form; the object keeps no text",
       ""},
  };
  // A TXO that counts no runs before a record of them: the runs are read, nothing is lost.
  {
    TRecordSplicer splicer(Fixture("grid_excel/notes_links.xls"));
    const std::vector<Bytes> continues = {TextPiece(0), kRuns};
    splicer.ReplaceRecord(0, 0x01B6, TxoBody(22, 0), &continues);
    const Bytes file = splicer.File();
    TXlsFile strict;
    ASSERT_NO_THROW(strict.OpenBytes(file));
    EXPECT_EQ(counts(strict), expected);
    EXPECT_EQ(U8(strict.GetCommentTextAt(2, 1).Text()), kNoteText);
  }
  for (const TTxoCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordSplicer splicer(Fixture("grid_excel/notes_links.xls"));
    splicer.ReplaceRecord(0, 0x01B6, c.Txo, &c.Continues);
    const Bytes file = splicer.File();
    {
      TXlsFile strict;
      EXPECT_EQ(XlsErrorOf([&] { strict.OpenBytes(file); }), 14);
    }
    TTrace trace;
    TXlsFile xls;
    xls.RecoveryMode = true;
    ASSERT_NO_THROW(xls.OpenBytes(file));
    ASSERT_EQ(trace.Entries.size(), 1u);
    const TTraceEntry& entry = trace.Entries[0];
    EXPECT_EQ(entry.Record, "TXO");
    EXPECT_TRUE(Contains(entry.Message, "Error reading record: TXO of sheet \"Data\" for object 1: "))
        << entry.Message;
    EXPECT_TRUE(Contains(entry.Message, c.Damage)) << entry.Message;
    // The picture after the note, the note itself and the cells are read.
    EXPECT_EQ(counts(xls), expected);
    EXPECT_EQ(U8(xls.GetCommentTextAt(2, 1).Text()), c.Text);
    EXPECT_EQ(U8(xls.GetStringFromCellOnSheet(1, 2, 1)), "alpha");
  }
}

// ---- names ----

// real_formulas.xls: sheet "Formulas" holds C1 =Rate*2 (NAME 1), C2 =EDATE(DATE(2008,4,7),1) through
// the add-in book's EXTERNNAME 1 (SUPBOOK 2) and C7 =Local+1 (NAME 2); sheet "Other" A1 =Formulas!B2*2.
struct TFormulaCell {
  int32_t Sheet, Row, Col;  // 1-based
  const char* Text;
};

const TFormulaCell kFormulas[] = {{1, 1, 3, "=Rate*2"},
                                  {1, 2, 3, "=EDATE(DATE(2008,4,7),1)"},
                                  {1, 7, 3, "=Local+1"},
                                  {2, 1, 1, "=Formulas!B2*2"}};

std::string FormulaText(TXlsFile& xls, const TFormulaCell& cell) {
  int32_t xf = -1;
  const TCellValue v = xls.GetCellValueOnSheet(cell.Sheet, cell.Row, cell.Col, xf);
  return v.IsFormula() ? U8(v.AsFormula().Text) : "(no formula)";
}

struct TGlobalsCase {
  const char* Name;
  uint16_t Id;  // the first record of the globals with this id gets the body
  Bytes Body;
  int32_t StrictError;                // -1: a strict load opens
  const char* Record;                 // the record the trace entry names
  const char* Named;                  // what the entry's text names
  std::vector<TFormulaCell> Changed;  // the cells that read otherwise than kFormulas
  bool ChangedReadAgain;              // their texts read again as formulas of the workbook
};

// Each case's damaged file, read strictly and tolerantly.
void CheckGlobalsCase(const TGlobalsCase& c) {
  TRecordSplicer splicer(Fixture("grid_excel/real_formulas.xls"));
  splicer.ReplaceRecord(-1, c.Id, c.Body);
  const Bytes file = splicer.File();
  {
    TXlsFile strict;
    EXPECT_EQ(XlsErrorOf([&] { strict.OpenBytes(file); }), c.StrictError);
  }
  TTrace trace;
  TXlsFile xls;
  xls.RecoveryMode = true;
  ASSERT_NO_THROW(xls.OpenBytes(file));
  ASSERT_EQ(trace.Entries.size(), 1u);
  EXPECT_EQ(trace.Entries[0].Record, c.Record);
  EXPECT_TRUE(Contains(trace.Entries[0].Message, c.Named)) << trace.Entries[0].Message;
  for (TFormulaCell cell : kFormulas) {
    bool changedCell = false;
    for (const TFormulaCell& changed : c.Changed)
      if (changed.Sheet == cell.Sheet && changed.Row == cell.Row && changed.Col == cell.Col) {
        cell.Text = changed.Text;
        changedCell = true;
      }
    SCOPED_TRACE(cell.Text);
    const std::string text = FormulaText(xls, cell);
    EXPECT_EQ(text, cell.Text);
    if (!changedCell || !c.ChangedReadAgain) continue;
    // What the damaged file shows reads again as a formula.
    EXPECT_NO_THROW(
        xls.SetCellValueOnSheet(1, 30, 1,
                                TCellValue::FromFormula(TFormula::Create(rtl::Utf8ToUtf16(text), {},
                                                                         TFormulaSpan::CreateSingleCell()))));
  }
}

TEST(DamagedNames, AFormulaThroughAnUnreadableNameReadsNameError) {
  const TGlobalsCase cases[] = {
      {"NAME cut to 7 bytes",
       0x0018,
       {0, 0, 0, 4, 7, 0, 0},
       14,
       "NAME",
       "NAME 1 ",
       {{1, 1, 3, "=#NAME?*2"}},
       true},
      // The name's length runs past the record.
      {"NAME with a name past its record",
       0x0018,
       {0, 0, 0, 0xFF, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'R', 'a'},
       14,
       "NAME",
       "NAME 1 ",
       {{1, 1, 3, "=#NAME?*2"}},
       true},
      // The call through the add-in function is the error as a whole.
      {"EXTERNNAME cut to 6 bytes",
       0x0023,
       {0, 0, 0, 0, 0, 0},
       14,
       "EXTERNNAME",
       "EXTERNNAME 1 of SUPBOOK 2 ",
       {{1, 2, 3, "=#NAME?"}},
       true},
  };
  for (const TGlobalsCase& c : cases) {
    SCOPED_TRACE(c.Name);
    CheckGlobalsCase(c);
  }
}

// real_formulas.xls's EXTERNSHEET holds the workbook's own sheet 1 (entry 1, which Other!A1 and the
// names use) and the add-in book (entry 2).
Bytes ExternSheet(uint16_t book, uint16_t first, uint16_t last) {
  Bytes b = {2, 0};
  for (uint32_t v : {uint32_t{book}, uint32_t{first}, uint32_t{last}, 1u, 0xFFFEu, 0xFFFEu})
    tess_test::Put16(b, v);
  return b;
}

// Said only: a strict load opens such files too, as real files carry entries like these.
TEST(DamagedExternSheets, AnEntryPastItsListIsTracedWithTheIndexAndTheCount) {
  const TGlobalsCase cases[] = {
      {"EXTERNSHEET entry naming a book past the list",
       0x0017,
       ExternSheet(0x7FFF, 0, 0),
       -1,
       "EXTERNSHEET",
       "EXTERNSHEET entry 1 names SUPBOOK 32768 of the 2 the file holds",
       {{2, 1, 1, "=#REF!B2*2"}},
       true},
      {"EXTERNSHEET entry naming a sheet past the workbook's",
       0x0017,
       ExternSheet(0, 0x7FFF, 0x7FFF),
       -1,
       "EXTERNSHEET",
       "EXTERNSHEET entry 1 names sheet 32768 of SUPBOOK 1, which holds 2 sheets",
       {{2, 1, 1, "=#REF!B2*2"}},
       true},
      {"EXTERNSHEET entry whose last sheet is past the workbook's",
       0x0017,
       ExternSheet(0, 0, 5),
       -1,
       "EXTERNSHEET",
       "EXTERNSHEET entry 1 names sheet 6 of SUPBOOK 1, which holds 2 sheets",
       {{2, 1, 1, "=#REF!B2*2"}},
       true},
  };
  for (const TGlobalsCase& c : cases) {
    SCOPED_TRACE(c.Name);
    CheckGlobalsCase(c);
  }
}

// ---- trace texts ----

// The damage a trace entry names follows the reader's message after one separator, whichever reader
// wrote it.
TEST(DamagedRecordTraces, TheDetailFollowsTheMessageAfterOneSeparator) {
  struct TCase {
    const char* Name;
    const char* File;
    int32_t Sheet;  // -1: the globals
    uint16_t Id;
    Bytes Body;
    const char* Record;
  } cases[] = {
      {"HLINK cut to 7 bytes", "grid_excel/notes_links.xls", 0, 0x01B8, {1, 0, 1, 0, 1, 0, 1}, "HLINK"},
      {"NAME cut to 7 bytes", "grid_excel/real_formulas.xls", -1, 0x0018, {0, 0, 0, 4, 7, 0, 0}, "NAME"},
      {"TXO cut to 10 bytes", "grid_excel/notes_links.xls", 0, 0x01B6, Cut(TxoBody(22, 16), 10), "TXO"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordSplicer splicer(Fixture(c.File));
    splicer.ReplaceRecord(c.Sheet, c.Id, c.Body);
    TTrace trace;
    TXlsFile xls;
    xls.RecoveryMode = true;
    ASSERT_NO_THROW(xls.OpenBytes(splicer.File()));
    ASSERT_EQ(trace.Entries.size(), 1u);
    EXPECT_EQ(trace.Entries[0].Record, c.Record);
    EXPECT_TRUE(DetailFollowsOneSeparator(rtl::Utf8ToUtf16(trace.Entries[0].Message)))
        << trace.Entries[0].Message;
  }
}

}  // namespace
}  // namespace damaged_records
}  // namespace workbook
