#include "workbook/foundations/xls_adapter_errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

using namespace workbook;

namespace {

// One line of the message table, read from the table itself.
struct TableEntry {
  const char* Name;
  int32_t Code;
  TXlsAdapterError Error;
  const char16_t* Text;
};

const TableEntry kTable[] = {
#define TESS_XLS_ADAPTER_MESSAGE(name, code, text) {#name, code, TXlsAdapterError::name, text},
#include "workbook/foundations/xls_adapter_messages.inc"
#undef TESS_XLS_ADAPTER_MESSAGE
};

// FNV-1a over the UTF-16 units of every text, each followed by a zero unit.
uint64_t TextsDigest(const std::u16string& texts) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char16_t unit : texts) {
    h ^= unit;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace

// Every name of the table stands for its code, and the engine gives its text as stored.
TEST(XlsAdapterErrors, EveryNameGivesItsCodeAndText) {
  ASSERT_EQ(std::size(kTable), static_cast<size_t>(XlsAdapterMessageCount));
  std::u16string all;
  for (size_t i = 0; i < std::size(kTable); ++i) {
    const TableEntry& entry = kTable[i];
    EXPECT_EQ(entry.Code, static_cast<int32_t>(i)) << entry.Name;
    EXPECT_EQ(static_cast<int32_t>(entry.Error), entry.Code) << entry.Name;
    const std::u16string text = FormatXlsAdapterMessage(entry.Error);
    EXPECT_EQ(text, entry.Text) << entry.Name << ": " << Utf8(text);
    all += text;
    all += char16_t(0);
  }
  EXPECT_TRUE(FormatXlsAdapterMessage(static_cast<TXlsAdapterError>(XlsAdapterMessageCount)).empty());
  // The texts are the engine's own, trailing blanks and stray quotes included: a changed letter
  // anywhere changes this digest.
  EXPECT_EQ(TextsDigest(all), 0x4b16a73bb78b139bull);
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
  EXPECT_EQ(FormatXlsAdapterMessage(TXlsAdapterError::InvalidRecordId, {int32_t(515)}),
            u"Record with ID 0x203 is invalid");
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
