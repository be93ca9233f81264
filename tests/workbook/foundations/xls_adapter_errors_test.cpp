/*
 * Checks the xls error messages in two ways: the whole table against its codes and stored texts,
 * and chosen messages with their arguments filled in. The table is generated from the same message
 * list that is included here as rows, so a new message joins the check without an edit to the
 * array. The raising cases also check the code an exception carries and that it can be caught
 * through the base class.
 */
#include "workbook/foundations/xls_adapter_errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "tests/workbook/foundations/message_table.h"

using namespace workbook;

namespace {

// Each row of the included list expands to the name as a string, the listed number, the enumerator
// of that name and the text, so number and enumerator can be compared. The macro must be defined
// before the include and is dropped right after it.
const message_table::TableEntry<TXlsAdapterError> kTable[] = {
#define TESS_XLS_ADAPTER_MESSAGE(name, code, text) {#name, code, TXlsAdapterError::name, text},
#include "workbook/foundations/xls_adapter_messages.inc"
#undef TESS_XLS_ADAPTER_MESSAGE
};

}  // namespace

// Every name of the table stands for its code, and the engine gives its text as stored.
TEST(XlsAdapterErrors, EveryNameGivesItsCodeAndText) {
  // The texts are the engine's own, trailing blanks and stray quotes included: a changed letter
  // anywhere changes this digest.
  EXPECT_EQ(message_table::CheckTable(kTable, XlsAdapterMessageCount,
                                      [](TXlsAdapterError e) { return FormatXlsAdapterMessage(e); }),
            0xdc216eae6b7a0d0bull);
  // Codes run from 0 to the count less one; the first code beyond them gives an empty text instead
  // of raising.
  EXPECT_TRUE(FormatXlsAdapterMessage(static_cast<TXlsAdapterError>(XlsAdapterMessageCount)).empty());
}

TEST(XlsAdapterErrors, FormattedMessagesAndCodes) {
  try {
    RaiseXlsAdapterError(TXlsAdapterError::TooManyRows, {int32_t(1048577), int32_t(1048576)});
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 49);
    EXPECT_EQ(
        e.Message(),
        u"Too many rows (1048577): The maximum number of rows supported by this file format is 1048576.");
  }
  // 515 is 2 * 256 + 3, written in hexadecimal as 0x203; the token id 7 below is padded to two
  // digits.
  EXPECT_EQ(FormatXlsAdapterMessage(TXlsAdapterError::InvalidRecordId, {int32_t(515)}),
            u"Record with ID 0x203 is invalid");
  // Without arguments the placeholder stays in the text as stored.
  EXPECT_EQ(FormatXlsAdapterMessage(TXlsAdapterError::FileIsPasswordProtected),
            u"File \"{0}\" is password protected");
  EXPECT_EQ(FormatXlsAdapterMessage(TXlsAdapterError::FormulaTokenNotSupported, {int32_t(7)}),
            u"Error reading formula, Token Id: 0x07 is not supported");
  const std::u16string eight =
      FormatXlsAdapterMessage(TXlsAdapterError::FormulaNotSupported, {int32_t(3), int32_t(4), int32_t(0x2A)});
  EXPECT_NE(eight.find(u"3"), std::u16string::npos);
  EXPECT_NE(eight.find(u"4"), std::u16string::npos);
  EXPECT_NE(eight.find(u"2A"), std::u16string::npos);
  try {
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    FAIL();
  } catch (const EVadiDazException& e) {  // caught through the engine's base class
    EXPECT_EQ(e.Message(), u"Error reading Excel records. File invalid");
  }
}
