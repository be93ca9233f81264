/*
 * Checks the message texts on several levels. The core and check tables are compared row by row
 * with what the engine returns, then single cases cover argument formatting, error values, formula
 * symbols and words. Other tests raise errors and look at the code and text that the caught
 * exception carries.
 */
#include "workbook/foundations/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/workbook/foundations/message_table.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {
namespace {

using message_table::CheckTable;
using message_table::TableEntry;

// Each line of the included list expands to one row: the name becomes both a string for failure
// reports and the enumerator itself. The list has to be in code order without gaps, because
// CheckTable expects a row's code to equal its index.
const TableEntry<TCoreError> kCoreTable[] = {
#define TESS_CORE_MESSAGE(name, code, text) {#name, code, TCoreError::name, text},
#include "workbook/foundations/core_messages.inc"
#undef TESS_CORE_MESSAGE
};

const TableEntry<TCFCheck> kCheckTable[] = {
#define TESS_CF_CHECK_MESSAGE(name, code, text) {#name, code, TCFCheck::name, text},
#include "workbook/foundations/conditional_format_checks.inc"
#undef TESS_CF_CHECK_MESSAGE
};

// Every name stands for its code and the engine gives its text as stored; the digests pin the texts
// (a changed letter anywhere changes them).
TEST(MessagesTest, EveryCoreAndCheckNameGivesItsCodeAndText) {
  // Comparing with the table cannot notice an edit to the table itself, since both sides may
  // change together; the fixed digest does. An intended change of a text therefore needs a new
  // digest here.
  EXPECT_EQ(CheckTable(kCoreTable, CoreMessageCount, [](TCoreError e) { return FormatErrorMessage(e); }),
            0xceb405c5a5726b39ull);
  EXPECT_EQ(CheckTable(kCheckTable, CFCheckMessageCount,
                       [](TCFCheck e) { return GetConditionalFormatCheckMessage(e); }),
            0x2a7b703150308c27ull);
  // The count is the first code past the end. CoreMessageText answers it, and a negative code,
  // with an empty text, while the lookup of check messages throws.
  EXPECT_TRUE(CoreMessageText(CoreMessageCount).empty());
  EXPECT_TRUE(CoreMessageText(-1).empty());
  EXPECT_THROW(GetConditionalFormatCheckMessage(static_cast<TCFCheck>(CFCheckMessageCount)), ERangeError);
}

TEST(MessagesTest, CoreMessageWithoutArgumentsComesBackAsStored) {
  // Without arguments the text is not formatted at all, so the doubled brace and {0} remain. With
  // one argument, "{{" shrinks to "{" and {0} is filled in.
  EXPECT_EQ(FormatErrorMessage(TCoreError::FormulaMustStartWithEquals),
            u"Formula must start with \"=\" or \"{{=\": \"{0}\"'");
  EXPECT_EQ(FormatErrorMessage(TCoreError::FormulaMustStartWithEquals, {std::u16string(u"x")}),
            u"Formula must start with \"=\" or \"{=\": \"x\"'");
  EXPECT_EQ(FormatErrorMessage(TCoreError::InternalError), u"VadiDaz: Internal Error.");
  EXPECT_EQ(FormatErrorMessage(TCoreError::FontHasInvalidSize).substr(0, 10), u"The font \"");
}

TEST(MessagesTest, RaiseCoreErrorCarriesCodeAndMessage) {
  try {
    RaiseCoreError(TCoreError::SheetDoesNotExist, {std::u16string(u"Sheet9")});
    // Reached only if the call above returns, which would otherwise let the test pass without
    // checking anything.
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 9);
    EXPECT_EQ(e.Message(), u"Sheet does not exist: \"Sheet9\"");
    EXPECT_STREQ(e.what(), "Sheet does not exist: \"Sheet9\"");
  }
  // Every engine failure is caught as the base class.
  EXPECT_THROW(RaiseCoreError(TCoreError::InvalidZipFile), EVadiDazException);
}

struct FormatCase {
  const char16_t* format;
  std::vector<TFormatArg> args;
  const char16_t* expected;
};

TEST(MessagesTest, CompositeFormatting) {
  // The rows fix what happens to odd input: a placeholder that has no argument, no number or no
  // closing brace stays as written, and a lone "}" is kept. After X, the digits give a minimum
  // width (255 with X4 is 00FF) and a width that is no number is ignored. Negative 32-bit values
  // print as two's complement, and leading zeros in an index do not count.
  const FormatCase cases[] = {
      {u"{0} and {1}", {int32_t{5}}, u"5 and {1}"},
      {u"{a} stays", {int32_t{5}}, u"{a} stays"},
      {u"a}}b{{c", {int32_t{5}}, u"a}b{c"},
      {u"a}b", {int32_t{5}}, u"a}b"},
      {u"{0:X4}", {int32_t{255}}, u"00FF"},
      {u"{0:x}", {int32_t{255}}, u"ff"},
      {u"{0:X}", {int32_t{-1}}, u"FFFFFFFF"},
      {u"{0:X2}{1:X2}{2:X2}", {int32_t{1}, int32_t{171}, int32_t{16}}, u"01AB10"},
      {u"{0:Xz}", {int32_t{10}}, u"A"},
      {u"{0}/{1}/{2}", {true, false, char16_t{u'q'}}, u"TRUE/FALSE/q"},
      {u"{0}", {std::u16string(u"text")}, u"text"},
      {u"{0}", {int64_t{-9000000000}}, u"-9000000000"},
      {u"[{0}]", {TNothingArg{}}, u"[]"},
      {u"{0", {int32_t{1}}, u"{0"},
      {u"{0:X", {int32_t{1}}, u"{0:X"},
      {u"{000000000000000000000000001}", {int32_t{1}, int32_t{2}}, u"2"},
      {u"{1000}", {int32_t{1}}, u"{1000}"},
  };
  for (const auto& c : cases) {
    // The label takes three units of the format without looking at its length, so a row needs at
    // least two units before the terminator; "{0" just fits.
    EXPECT_EQ(StrFormat(c.format, TFormatArgs(c.args)), c.expected) << std::string(c.format, c.format + 3);
  }
}

TEST(MessagesTest, ErrorValueTexts) {
  // Codes on either side of the known range, -1 and 51, fall back to #N/A, but 1 gives an empty
  // text.
  EXPECT_EQ(ErrorCodeToText(-1), u"#N/A");
  EXPECT_EQ(ErrorCodeToText(51), u"#N/A");
  EXPECT_EQ(ErrorCodeToText(1), u"");
  EXPECT_EQ(ErrorCodeToText(7), u"#DIV/0!");
  EXPECT_EQ(TextToErrorCode(u"#n/a", false), 42);
  EXPECT_EQ(TextToErrorCode(u"#SPILL!", false), 49);
  EXPECT_EQ(TextToErrorCode(u"#NULL!", true), 0);
  try {
    // The same text gave 42 above with false; with true it is refused, and the message quotes it
    // in the case it was passed.
    TextToErrorCode(u"#n/a", true);
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 106);
    EXPECT_EQ(e.Message(), u"Invalid error code: \"#n/a\".");
  }
}

TEST(MessagesTest, FormulaSymbolsAndWords) {
  EXPECT_EQ(GetFormulaSymbol(8), u" ");
  EXPECT_EQ(GetFormulaSymbolChar(30), u'<');
  EXPECT_EQ(GetFormulaSymbol(21), u"TABLE");
  EXPECT_EQ(BoolToFormulaText(true), u"TRUE");
  EXPECT_THROW(GetFormulaSymbol(39), ERangeError);
  EXPECT_EQ(GetLocalizedWord(3), u"PM");
  EXPECT_EQ(GetConditionalFormatCheckMessage(TCFCheck::ColorScaleTooFewValues),
            u"A color scale must have at least 2 values.");
  // Only the base class is required here, so the test does not fix which derived exception is
  // thrown.
  EXPECT_THROW(RaiseConditionalFormatError(TCFCheck::NoRanges), EVadiDazException);
}

TEST(MessagesTest, AdapterErrors) {
  try {
    RaiseXlsAdapterError(TXlsAdapterError::TooManyRows, {int32_t{1048577}, int32_t{1048576}});
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 49);
    EXPECT_EQ(
        e.Message(),
        u"Too many rows (1048577): The maximum number of rows supported by this file format is 1048576.");
  }
  // The number is written in hexadecimal: 515 = 2 * 256 + 3, hence 203.
  EXPECT_EQ(FormatXlsAdapterMessage(TXlsAdapterError::InvalidRecordId, {int32_t{515}}),
            u"Record with ID 0x203 is invalid");
  // As with the core messages, leaving out the arguments keeps {0} in the text.
  EXPECT_EQ(FormatXlsAdapterMessage(TXlsAdapterError::FileIsPasswordProtected),
            u"File \"{0}\" is password protected");
  // The space after the full stop belongs to the stored text and must stay.
  EXPECT_EQ(FormatXlsAdapterMessage(TXlsAdapterError::ObjectPathNotFound),
            u"Can't find the ObjectPath \"{0}\". ");
  EXPECT_EQ(FormatXlsAdapterMessage(TXlsAdapterError::MissingPart,
                                    {std::u16string(u"a.xlsx"), std::u16string(u"/xl/workbook.xml")}),
            u"The file \"a.xlsx\" doesn't contain the part \"/xl/workbook.xml\".");
  EXPECT_EQ(FormatXlsAdapterMessage(TXlsAdapterError::ArrayFormulasNotSupported),
            u"This version of the method doesn't support array formulas.");
}

}  // namespace
}  // namespace workbook
