#include "workbook/foundations/xls_adapter_errors.h"

#include <gtest/gtest.h>

#include <string>

using namespace workbook;

namespace {

// The 114 file-format messages as the engine must hold them, trailing blanks and stray quotes
// included; code 8's wording is our own.
const char16_t* const kExpected[114] = {
    u"VadiDaz: Internal Error",                                                 // 0
    u"Too many entries for this kind of record ({0} out of a maximum of {1})",  // 1
    u"Trying to add more than one CONTINUE record to the same record",          // 2
    u"Record with ID 0x{0:X} is invalid",                                       // 3
    u"Error reading Excel records. File invalid",                               // 4
    u"File \"{0}\" is password protected",                                      // 5
    u"Feature not supported on Windows CE",                                     // 6
    u"The file format is not xls 2 or up.",                                     // 7
    nullptr,                                                                    // 8: wording of our own
    u"Error in Worksheet name: \"{0}\". Token Id: 0x{1:X2}",                    // 9
    u"Error reading formula, Token Id: 0x{0:X2} is not supported",              // 10
    u"Invalid type on collection: \"{0}\"",                                     // 11
    u"Invalid OLE Stream operation on stream: \"{0}\"",                         // 12
    u"End of stream reached with {0} bytes left to read",                       // 13
    u"Error reading record",                                                    // 14
    u"Invalid String. Probably too long.",                                      // 15
    u"File is saved on an old and unsupported Excel version.",                  // 16
    u"Duplicated ROW record",                                                   // 17
    u"Missing ROW Record for row {0}",                                          // 18
    u"Escher record is not fully loaded",                                       // 19
    u"Error loading Escher record",                                             // 20
    u"Error loading Escher record. Duplicated BStore",                          // 21
    u"Error loading Escher record. Duplicated Dg",                              // 22
    u"Error loading Escher record. Duplicated Dgg",                             // 23
    u"Error loading Escher record. Duplicated Solver container",                // 24
    u"Error processing Escher record",                                          // 25
    u"This file has a not implemented kind of record: {0}",                     // 26
    u"Can't copy OLE objects embedded on a sheet",                              // 27
    u"Error in Chart formula. Token Id: 0x{0:X2}",                              // 28
    u"A section of the workbook is not loaded",                                 // 29
    u"The file has an unsupported drawing record",                              // 30
    u"The index \"{0}\" of the property \"{1}\" is not in the range {2}-{3}",   // 31
    u"Bad Conditional format. Token Id: 0x{0:X2}",                              // 32
    u"Invalid conditional format record.",                                      // 33
    u"Sheet number \"{0}\" is invalid. Must be between {1} and {2}",            // 34
    u"Sheet name already exists: \"{0}\"",                                      // 35
    u"Too many manual Page breaks for this sheet. If you want to ignore this error, please set "
    u"the ErrorAction property to the right value.",                                           // 36
    u"Invalid Row ({0})",                                                                      // 37
    u"Invalid Column ({0})",                                                                   // 38
    u"Number of ROW record is not the same that the cell count",                               // 39
    u"Can't find Shared Formula",                                                              // 40
    u"To save this file, you must select a visible sheet",                                     // 41
    u"There are not visible sheets on the file",                                               // 42
    u"Invalid number of rows. Verify you are not trying to insert more than {0} rows.",        // 43
    u"Invalid number of columns. Verify you are not trying to insert more than {0} columns.",  // 44
    u"Invalid arguments to call MoveRange",                                                    // 45
    u"Sheet",                                                                                  // 46
    u"Can't delete sheets on files containing macros.",                                        // 47
    u"Can't rename a sheet code name on files containing macros.",                             // 48
    u"Too many rows ({0}): The maximum number of rows supported by this file format is {1}.",  // 49
    u"Too many columns ({0}): The maximum number of columns supported by this file format is "
    u"{1}.",                                                           // 50
    u"Too many sheets in the file ({0}): Maximum is {1}.",             // 51
    u"Invalid password to open or create a file.",                     // 52
    u"Password is too long. It must be less than 16 characters.",      // 53
    u"This encryption method is not currently supported by VadiDaz.",  // 54
    u"The name \"{0}\" is not valid for a named range. It should have no more than 255 "
    u"characters, must no start with a number, and must not contain special characters.",  // 55
    u"The name \"{0}\" already exists in the file at index \"{1}\" and you are trying to define "
    u"it again at index \"{2}\".",  // 56
    u"The name \"{0}\" references an existing table in Excel. Defined names can't have the same "
    u"name as a table.",                                                         // 57
    u"Can't find the ObjectPath \"{0}\". ",                                      // 58
    u"The array contains an invalid element: \"{0}\". ",                         // 59
    u"The Pocket Excel file (pxl) is not on a format VadiDaz can understand. ",  // 60
    u"The Pocket Excel file (pxl) is not on a format VadiDaz can understand. Unknown Token: "
    u"\"0x{0:X}\" ",                                                                        // 61
    u"The string \"{0}\" is longer than the maximum allowed by Excel ({1} characters)\" ",  // 62
    u"The string in method \"{0}\" can't be null or empty\" ",                              // 63
    u"The header or footer \"{0}\" is longer than the maximum allowed by Excel ({1} "
    u"characters)\" ",  // 64
    u"The file is not on any on the formats supported by VadiDaz (Excel 2 or newer, pxl, text or "
    u"xlsx).\" ",                                                                          // 65
    u"Pocket Excel does not have support for formulas that reference external files.\" ",  // 66
    u"VadiDaz can't read the properties of this file.\" ",                                 // 67
    u"The file contains a chart that is invalid.\" ",                                      // 68
    u"When TWbInsertMode is not NoneDown or NoneRight, dest row and dest col cannot be inside "
    u"the original range.\" ",                           // 69
    u"Cannot change part of a table.\" ",                // 70
    u"Cannot change part of an Array Formula.\" ",       // 71
    u"Cannot move a range outside the spreadsheet.\" ",  // 72
    u"There are too many rules for a conditional format. The maximum number of rules you can "
    u"have on one cell for Excel 97-2000 is 4.\" ",                                           // 73
    u"There are too many cell formats in this file. ",                                        // 74
    u"The first formula in the data validation has more than 255 characters: \"{0}\".",       // 75
    u"The second formula in the data validation has more than 255 characters: \"{0}\".",      // 76
    u"The first formula in the data validation cannot be null with the stated conditions.",   // 77
    u"The second formula in the data validation cannot be null with the stated conditions.",  // 78
    u"There is an invalid hyperlink in the file.",                                            // 79
    u"The type of Hyperlink is invalid: \"{0}\".",                                            // 80
    u"The format string is longer than 255 characters: \"{0}\".",                             // 81
    u"There are too many custom numeric formats in this file.",                               // 82
    u"In order to save as xlsx, you need to specify a stream with FileAccess equal to "
    u"FileAccess.ReadWrite.",     // 83
    u"The file has zero bytes.",  // 84
    u"The stream you are trying to open is at the end, with no bytes left to read. Try setting "
    u"Stream.Position = 0 before opening the stream.",  // 85
    u"If you specify a Gradient pattern style, then you need to ensure Pattern.Gradient property "
    u"is not null.",  // 86
    u"This object doesn't support ranges spanning more than one sheet. Sheets {0} and {1} must "
    u"be the same.",                                        // 87
    u"The file \"{0}\" doesn't contain the part \"{1}\".",  // 88
    u"The file contains invalid XML. Excel can sometimes create those files (normally when there "
    u"is a button or object with a carriage return in its text), and the XmlReader in .NET 3.5 "
    u"can't read them. You should be able to read this file in .NET 4.0",  // 89
    u"Sheet \"{0}\" has already been processed and can't be read again.",  // 90
    u"The file has an invalid name.",                                      // 91
    u"The file has an invalid formula.",                                   // 92
    u"The file has an invalid format.",                                    // 93
    u"There is more than one custom property with the same id \"{0}\". Every custom property "
    u"must have an unique id.",                                                               // 94
    u"The id \"{0}\" for the custom property \"{1}\" is invalid. It must be bigger than 1.",  // 95
    u"The value at cell \"{0}\" must be a string. Table headers can't have formulas or numbers "
    u"or be empty.",  // 96
    u"Cells used for table headers must be unique ignoring the case. The cells {0} and {1} have "
    u"the same value.",  // 97
    u"The name \"{0}\" is not valid for a table. Make sure the name starts with a letter or "
    u"underscore, contains only valid characters, and it doesn't conflict with existing names or "
    u"cell references.",  // 98
    u"The number of columns for table \"{0}\" is different from the number of columns in the "
    u"table range.",                                                                    // 99
    u"Table \"{0}\" has 0 rows of data and tables are required to have at least one.",  // 100
    u"Trying to delete too many sheets. The file has {2} sheets, and you are trying to delete "
    u"sheets from {0} to {1}.",                                                               // 101
    u"The chart options are invalid. For a {0} chart, you need to use options of type {1}.",  // 102
    u"The chart options are invalid. A Pie chart can't be converted into Doughnut.",          // 103
    u"The chart options are invalid. A Doughnut chart can't be converted into Pie.",          // 104
    u"The axis Id must be positive. \"{0}\" isn't a valid value.",                            // 105
    u"The axis Id \"{0}\" is too big. It must be less than {1}.",                             // 106
    u"Invalid sheet CodeName: \"{0}\". CodeNames must start with a letter, and while Excel "
    u"allows extended ANSI chars, those characters will change depending in the machine locale. "
    u"VadiDaz only allows ASCII characters.",  // 107
    u"Invalid sheet CodeName: Invalid character at position {1} in CodeName \"{0}\". CodeNames "
    u"must contain letters, numbers or underscores, and while Excel allows extended ANSI chars, "
    u"those characters will change depending in the machine locale. VadiDaz only allows ASCII "
    u"characters.",                                                                     // 108
    u"Sheet CodeName too long: \"{0}\". CodeNames must have less than 32 characters.",  // 109
    u"Trying to set the bubble values in a series which isn't a bubble series.",        // 110
    u"The chart has more than {0} series, which is the maximum Excel allows.",          // 111
    u"The chart type doesn't allow trendlines.",                                        // 112
    u"This version of the method doesn't support array formulas.",                      // 113
};

std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace

TEST(XlsAdapterErrors, EveryMessageByteForByte) {
  for (int32_t code = 0; code < 114; ++code) {
    const std::u16string text = FormatXlsAdapterMessage(code);
    if (kExpected[code] == nullptr) {
      EXPECT_FALSE(text.empty());
      continue;
    }
    EXPECT_EQ(text, kExpected[code]) << "code " << code << ": " << Utf8(text);
  }
}

TEST(XlsAdapterErrors, FormattedMessagesAndCodes) {
  try {
    RaiseXlsAdapterError(49, {int32_t(1048577), int32_t(1048576)});
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 49);
    EXPECT_EQ(
        e.Message(),
        u"Too many rows (1048577): The maximum number of rows supported by this file format is 1048576.");
  }
  EXPECT_EQ(FormatXlsAdapterMessage(3, {int32_t(515)}), u"Record with ID 0x203 is invalid");
  EXPECT_EQ(FormatXlsAdapterMessage(5), u"File \"{0}\" is password protected");
  EXPECT_EQ(FormatXlsAdapterMessage(10, {int32_t(7)}),
            u"Error reading formula, Token Id: 0x07 is not supported");
  const std::u16string eight = FormatXlsAdapterMessage(8, {int32_t(3), int32_t(4), int32_t(0x2A)});
  EXPECT_NE(eight.find(u"3"), std::u16string::npos);
  EXPECT_NE(eight.find(u"4"), std::u16string::npos);
  EXPECT_NE(eight.find(u"2A"), std::u16string::npos);
  try {
    RaiseXlsAdapterError(4);
    FAIL();
  } catch (const EVadiDazException& e) {  // caught through the engine's base class
    EXPECT_EQ(e.Message(), u"Error reading Excel records. File invalid");
  }
}
