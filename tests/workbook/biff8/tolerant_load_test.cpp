// Workbooks with one repairable fault open: the fault costs one cell or one style at most, and the
// error trace says what was repaired (fixtures made by tests/fixtures/biff8/make_tolerant.py).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/trace_separator.h"
#include "workbook/cells/cell_value.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

struct TTraceCapture {
  std::vector<std::u16string> Records, Messages;
  TTraceCapture() {
    SetErrorTraceHandler(
        [](void* context, const TVadiDazErrorInfo& info) {
          if (info.ErrorKind == TRecoveryInvalidRecord::Kind) {
            static_cast<TTraceCapture*>(context)->Records.push_back(
                static_cast<const TRecoveryInvalidRecord&>(info).Record);
            static_cast<TTraceCapture*>(context)->Messages.push_back(info.Message);
          }
        },
        this);
  }
  ~TTraceCapture() { SetErrorTraceHandler(nullptr, nullptr); }
};

TEST(TolerantLoad, RepairableFaultsOpenWithATraceEntry) {
  struct TCase {
    const char* File;
    const char16_t* Traced;  // the record the trace names
    const char16_t* A2;      // what A2 shows
    const char16_t* B1;      // what B1 shows
    bool Strict = true;      // a strict open repairs it too; else it ends with xls error 4
  };
  const TCase cases[] = {
      // The nameless user style is left out; the cells keep their formats.
      {"style_short.xls", u"STYLE", u"gone", u"1.235"},
      // The format keeps the characters it holds ("0.000").
      {"format_short.xls", u"FORMAT", u"gone", u"1.235"},
      // The differential format that cannot be read stays as an empty one.
      {"dxf_short.xls", u"DXF", u"gone", u"1.235"},
      // The font whose name runs past its record becomes the default font in its place.
      {"font_short.xls", u"FONT", u"gone", u"1.235"},
      // The cell whose shared string is missing is empty; the others read as written. Read from an .xls the
      // string is a LABELSST record's, which only a tolerant open repairs.
      {"sst_past_end.xls", u"SST", u"", u"1.235", false},
      {"sst_past_end.xlsx", u"SST", u"", u"1.235"},
      // The merged ranges that pass the record's end are left out, the record's cells are not.
      {"merged_short.xls", u"MERGEDCELLS", u"gone", u"1.235"},
      // The header and footer texts that pass the record's end are left out.
      {"headfoot_short.xls", u"HEADERFOOTER", u"gone", u"1.235"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string file = std::string(BIFF8_FIXTURES) + "/" + c.File;
    if (!c.Strict) {
      TXlsFile strict;
      try {
        strict.Open(file);
        ADD_FAILURE() << "a strict open read the file";
      } catch (const EVadiDazXlsAdapterException& e) {
        EXPECT_EQ(e.ErrorCode(), 4);
      }
    }
    TTraceCapture trace;
    TXlsFile xls;
    xls.RecoveryMode = !c.Strict;
    ASSERT_NO_THROW(xls.Open(file));
    EXPECT_EQ(trace.Records, std::vector<std::u16string>{c.Traced});
    // What was repaired follows the reader's message after one separator.
    for (const std::u16string& message : trace.Messages)
      EXPECT_TRUE(DetailFollowsOneSeparator(message)) << rtl::Utf16ToUtf8(message);
    EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 1, 1), u"kept");
    EXPECT_EQ(rtl::Utf16ToUtf8(xls.GetStringFromCellOnSheet(1, 2, 1)), rtl::Utf16ToUtf8(c.A2));
    EXPECT_EQ(rtl::Utf16ToUtf8(xls.GetStringFromCellOnSheet(1, 1, 2)), rtl::Utf16ToUtf8(c.B1));
    if (*c.A2 == u'\0') {
      int32_t xf = -1;
      EXPECT_TRUE(xls.GetCellValueOnSheet(1, 2, 1, xf).IsEmpty());
    }
  }
}

}  // namespace
}  // namespace workbook
