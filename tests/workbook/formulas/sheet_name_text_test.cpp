// Sheet prefixes of formula texts kept as text follow a renamed sheet.
#include "workbook/formulas/sheet_name_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/unicode.h"

namespace workbook {
namespace {

struct TSheetNameCase {
  const char* Text;
  const char* Old;
  const char* New;
  const char* Expected;
};

TEST(RenameSheetInFormulaText, PrefixesOnlyAndQuotedWhereNeeded) {
  const TSheetNameCase cases[] = {
      {"=Data!A1+1", "Data", "Totals", "=Totals!A1+1"},
      {"=data!A1", "Data", "My Data", "='My Data'!A1"},
      {"='My Data'!A1", "my data", "Data", "=Data!A1"},
      {"=SUM(Data:Other!A1)", "Other", "Last one", "=SUM('Data:Last one'!A1)"},
      {"=SUM('Data:Other'!A1,Other!B2)", "Data", "D2", "=SUM('D2:Other'!A1,Other!B2)"},
      // A name that only begins or ends like the old one, a function, a text and another book stay.
      {"=DataX!A1+XData!A1", "Data", "New", "=DataX!A1+XData!A1"},
      {"=Data(1)&\"Data!A1\"", "Data", "New", "=Data(1)&\"Data!A1\""},
      {"=[1]Data!A1+'C:\\x\\[b.xls]Data'!A1", "Data", "New", "=[1]Data!A1+'C:\\x\\[b.xls]Data'!A1"},
      {"=#REF!A1", "REF", "New", "=#REF!A1"},
      // A quote inside the new name is doubled; one in the old is read.
      {"='It''s'!A1", "It's", "Ann's", "='Ann''s'!A1"},
      {"=Data!A1", "Data", "A1", "='A1'!A1"},
  };
  for (const TSheetNameCase& c : cases) {
    EXPECT_EQ(rtl::Utf16ToUtf8(RenameSheetInFormulaText(rtl::Utf8ToUtf16(c.Text), rtl::Utf8ToUtf16(c.Old),
                                                        rtl::Utf8ToUtf16(c.New))),
              c.Expected)
        << c.Text;
  }
}

}  // namespace
}  // namespace workbook
