/*
 * Checks how message texts are built from a format and its arguments, how they are raised as
 * exceptions, and how cell error codes map to their texts and back. The formatting test walks a
 * table of cases, while the raising test relies on the order of its catch handlers.
 */
#include "xls_compact/vocabulary/xls_message.h"

#include <gtest/gtest.h>

#include "platform/rtl/unicode.h"

namespace xls_compact {
namespace {

TEST(XlsMessage, FormatsPlaceholders) {
  struct Case {
    std::u16string_view format;
    std::vector<FmtArg> args;
    std::u16string expect;
  };
  // The expected texts also pin number handling: 0x7 must come out as "0x 7" with a blank, and 1
  // << 33 as 8589934592, which needs more than 32 bits.
  const std::vector<Case> cases = {
      {ErrTooManyEntries,
       {65536, 65535},
       u"Too many entries for this kind of record (65536 out of a maximum of 65535)"},
      {ErrTooManyEntries,
       {-1, 255},
       u"Too many entries for this kind of record (-1 out of a maximum of 255)"},
      {ErrInvalidRecordId, {0x1AE}, u"Record with ID 0x1AE is invalid"},
      {ErrBadToken, {0x7}, u"Error reading formula, Token Id: 0x 7 is not supported"},
      {ErrBadFormula, {3, 4, 0xFF}, u"Formula at Row 3, column 4 is not supported. Token Id: 0xFF"},
      {ErrExcelInvalid, {u""}, u"The file \"\" is invalid"},
      {ErrUnexpectedChar, {u"#", 5, u"=A1#"}, u"Unexpected char \"#\" at pos 5 on formula: \"=A1#\""},
      {ErrIndexOutOfBounds,
       {7, u"ImageIndex", 0, 3},
       u"The index \"7\" of the property \"ImageIndex\" is not in the range 0-3"},
      {ErrEofReached, {int64_t{1} << 33}, u"End of stream reached with 8589934592 bytes left to read"},
      {u"100%% of %s", {u"x"}, u"100% of x"},
  };
  for (const Case& c : cases) {
    std::u16string got;
    // A braced list has its length fixed in the source, so each argument count needs its own call.
    // A case with no arguments or more than four would leave got empty and fail the comparison
    // below.
    switch (c.args.size()) {
      case 1:
        got = FormatMessage(c.format, {c.args[0]});
        break;
      case 2:
        got = FormatMessage(c.format, {c.args[0], c.args[1]});
        break;
      case 3:
        got = FormatMessage(c.format, {c.args[0], c.args[1], c.args[2]});
        break;
      case 4:
        got = FormatMessage(c.format, {c.args[0], c.args[1], c.args[2], c.args[3]});
        break;
    }
    EXPECT_EQ(rtl::Utf16ToUtf8(got), rtl::Utf16ToUtf8(c.expect));
  }
}

TEST(XlsMessage, RaisesTheGeneralExceptionWithTheText) {
  try {
    RaiseMessage(ErrCantFindFile, {u"d\u00e9j\u00e0.xls"});
    // Reached only if RaiseMessage returns normally.
    FAIL();
  } catch (const EExcelException&) {
    FAIL() << "engine errors are raised as the general exception";
  } catch (const rtl::Exception& e) {
    // what() carries UTF-8, so U+00E9 is expected as the two bytes C3 A9.
    EXPECT_STREQ(e.what(), "Can't find the file \"d\xc3\xa9j\xc3\xa0.xls\"");
  }
}

TEST(XlsMessage, ErrorCodesAndTexts) {
  const std::pair<uint8_t, std::u16string_view> cases[] = {{0, u"#NULL!"}, {7, u"#DIV/0!"}, {15, u"#VALUE!"},
                                                           {23, u"#REF!"}, {29, u"#NAME?"}, {36, u"#NUM!"},
                                                           {42, u"#N/A"}};
  for (auto [code, text] : cases) {
    EXPECT_EQ(ErrorCodeToText(code), text);
    EXPECT_EQ(ErrorTextToCode(text), code);
  }
  EXPECT_TRUE(ErrorCodeToText(1).empty());
  // Lookup by text is case-sensitive: "#N/A" gives 42, but its lower-case form gives -1.
  EXPECT_EQ(ErrorTextToCode(u"#n/a"), -1);
}

}  // namespace
}  // namespace xls_compact
