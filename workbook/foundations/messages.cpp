#include "workbook/foundations/messages.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/format_settings.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {

const char16_t* const kCoreMessages[CoreMessageCount] = {
    u"VadiDaz: Internal Error.",                                                     // 0
    u"Invalid cell value: \"{0}\"",                                                  // 1
    u"There is no open file.",                                                       // 2
    u"Invalid row index: \"{0}\"",                                                   // 3
    u"Invalid column index: \"{0}\"",                                                // 4
    u"Invalid value for parameter \"{0}\": {1} is not on the range {2} - {3}",       // 5
    u"Invalid value for parameter \"{0}\": {1} There are no elements in the list.",  // 6
    u"Invalid value for parameter \"{0}\": {1} is not a valid value.",               // 7
    u"The named range \"{1}\" on the Excel template refers to DataTable \"{0}\" which is not defined. "
    u"Verify that you added the dataset with VadiDazReport.AddTable method.",                  // 8
    u"Sheet does not exist: \"{0}\"",                                                          // 9
    u"Formula too long: \"{0}\"'",                                                             // 10
    u"String expected on formula: \"{0}\"",                                                    // 11
    u"Unterminated string on formula: \"{0}\"",                                                // 12
    u"Unexpected Identifier: \"{0}\" on formula \"{1}\"",                                      // 13
    u"Unexpected character \"{0}\" at pos {1} on formula: \"{2}\"",                            // 14
    u"Table \"{0}\" doesn't exist at pos {1} on formula: \"{2}\"",                             // 15
    u"Table \"{0}\" doesn't exist.",                                                           // 16
    u"Missing closing parentheses on formula: \"{0}\"",                                        // 17
    u"Missing closing square bracket on formula: \"{0}. The bracket opens at position {1}\"",  // 18
    u"Invalid number of parameters to function \"{0}\": Expected between {1} and {2} parameters and "
    u"found {3}",                                                        // 19
    u"Unexpected end of formula: \"{0}\"",                               // 20
    u"Formula must start with \"=\" or \"{{=\": \"{0}\"'",               // 21
    u"Formula can't be evaluated: \"{0}\"",                              // 22
    u"Filter can't be evaluated: \"{0}\"{1}",                            // 23
    u"Function not found: \"{0}\" on formula \"{1}\"",                   // 24
    u"The formula in cell \"{0}\" has a circular reference to itself.",  // 25
    u"Invalid Cell: \"{0}\"",                                            // 26
    u"Invalid Cell: \"{0}\". If you are trying to set a named range linked to other file, make sure to "
    u"create a workspace including all the files first.",           // 27
    u"Invalid range: \"{0}\". A valid range is for example A1:A2",  // 28
    u"The name defining band \"{0}\" has a negative number of rows or columns. Verify it has absolute "
    u"references ($A$1:$B$2) instead of relative ($A$1:B2).",                  // 29
    u"Missing Closing Tag on formula: \"{0}\"",                                // 30
    u"Missing Arguments on function \"{0}\" ",                                 // 31
    u"Too much arguments on function: \"{0}\"",                                // 32
    u"The number of arguments on function: \"{0}\" must be a multiple of 2.",  // 33
    u"Trying to read after the last record of the table.",                     // 34
    u"Trying to read before the first record of the table.",                   // 35
    u"Ranges \"{0}\" and \"{1}\" intersect.",                                  // 36
    u"Ranges \"{0}\" and \"{1}\" are the same, and VadiDaz can't determine which one is the master and "
    u"which one the detail. If you want {0} to be the master, try to define \"{2}\". If you want {1} to "
    u"be the master, try to define \"{3}\". ",                                                    // 37
    u"Function with index {0} is not defined. Verify your localized copy of FunctionNames.resx",  // 38
    u"Identifier \"{0}\" is not defined. Verify your localized copy of {1}",                      // 39
    u"Format \"{0}\" is not defined on the config sheet.",                                        // 40
    u"Format \"{0}\" was already defined the config sheet. You can't define a format twice in the same "
    u"config sheet.",                                                    // 41
    u"Expression \"{0}\" was already defined the config sheet.",         // 42
    u"Column \"{0}\" does not exist on table \"{1}\"",                   // 43
    u"Report Variable \"{0}\" is not defined.",                          // 44
    u"Dataset \"{0}\" does not have a corresponding field.",             // 45
    u"Dataset \"{0}\" is not inside any named range on the worksheet.",  // 46
    u"Image is invalid.",                                                // 47
    u"Error trying to create an empty image of dimensions {0} x {1} and PixelFormat \"{2}\". Probably "
    u"out of memory.",                                                             // 48
    u"Error while processing <#include> report \"{0}\": {1}",                      // 49
    u"Too many nested <#includes>. Probably a file is including itself: \"{0}\"",  // 50
    u"Too many nested objects. Probably there is an error in the file and an object is including itself.",  // 51
    u"Can't find named range \"{0}\"",                                                                   // 52
    u"Invalid range type on include: \"{1}\". It must be \"__\", \"_\", \"II_\", \"I_\" or \"FIXED\".",  // 53
    u"",                                                                                                 // 54
    u"User defined function \"{0}\" is null. Verify that on the code \"SetUserFunction({0}, "
    u"functionImp)\", functionImp is not null.",  // 55
    u"User defined format \"{0}\" is null. Verify that on the code \"SetUserFormat({0}, formatImp)\", "
    u"formatImp is not null.",  // 56
    u"The config sheet, cell \"{1}\", on the Excel template refers to DataTable \"{0}\" which is not "
    u"defined. Verify that you added the dataset with VadiDazReport.AddTable method.",  // 57
    u"The expression \"{1}\" on the Excel template refers to DataTable \"{0}\" which is not defined. "
    u"Verify that the cell with the expression is inside a \"__{0}__\" or similar named range.",  // 58
    u"Property \"RecalcMode\" can only be changed before opening any file.",                      // 59
    u"\"Workbook\" parameter cannot be null for this method.",                                    // 60
    u"Error with the compression engine",                                                         // 61
    u"Invalid relationship on cell \"{0}\" on the config sheet. You must specify both tables and fields "
    u"related.",  // 62
    u"Invalid relationship on cell \"{0}\" on the config sheet. \"{1}\" needs to specify 2 and only 2 "
    u"tables for the relationship.",  // 63
    u"Invalid relationship on cell \"{0}\" on the config sheet. \"{1}\" is not a valid field "
    u"relationship definition.",  // 64
    u"Invalid relationship on cell \"{0}\" on the config sheet. Table \"{1}\" does not belong to a "
    u"Dataset.",                                                      // 65
    u"Table \"{0}\" does not exist.",                                 // 66
    u"Field count of master and detail key field must be the same.",  // 67
    u"Invalid relationship on cell \"{0}\" on the config sheet. Field relation \"{1}\" must relate 2 and "
    u"only 2 fields.",  // 68
    u"Direct SQL calls on the config sheet should have 2 parameters (Connection and SQL string). \"{0}\" "
    u"is not a valid parameter list.",  // 69
    u"SPLIT calls on the config sheet should have 2 parameters (Table and row count). \"{0}\" is not a "
    u"valid parameter list.",  // 70
    u"Second Parameter on SPLIT calls must be a number bigger than 0 specifying the row count that you "
    u"want to use to split the dataset. \"{0}\" is not a valid parameter.",  // 71
    u"TOP calls on the config sheet should have 2 parameters (Table and row count). \"{0}\" is not a "
    u"valid parameter list.",  // 72
    u"Second Parameter on TOP calls must be a number bigger than 0 specifying the maximum row count that "
    u"you want in the dataset. \"{0}\" is not a valid parameter.",  // 73
    u"ATLEAST calls on the config sheet should have 2, 3 or 4 parameters (Table, row count and "
    u"optionally a default value, and a number of which the total of rows must be multiple of). \"{0}\" "
    u"is not a valid parameter list.",  // 74
    u"Second Parameter on ATLEAST calls must be a number equal or bigger than 0 specifying the minimum "
    u"row count that you want in the dataset. \"{0}\" is not a valid parameter.",  // 75
    u"Fourth Parameter on ATLEAST calls must be a number bigger than 0 specifying a number of which the "
    u"total number of rows will be multiple of \"{0}\" is not a valid parameter.",  // 76
    u"ROW calls on the config sheet should have 1 parameter (Table name). \"{0}\" is not a valid "
    u"parameter list.",  // 77
    u"Parameter on ROWS calls must be a number equal or bigger than 0 specifying the row count that you "
    u"want in the dataset. \"{0}\" is not a valid parameter.",  // 78
    u"COLUMN calls on the config sheet should have 1 parameter (Table name). \"{0}\" is not a valid "
    u"parameter list.",  // 79
    u"JOIN calls on the config sheet should have at least 2 parameters (Tables to join). \"{0}\" is not "
    u"a valid parameter list.",  // 80
    u"UNION calls on the config sheet should have at least 2 parameters (Tables to join). \"{0}\" is not "
    u"a valid parameter list.",                                                 // 81
    u"There is a missing closing parenthesis on DIRECT SQL: \"{0}\".",          // 82
    u"There is a missing closing parenthesis on SPLIT command: \"{0}\".",       // 83
    u"There is a missing closing parenthesis on TOP command: \"{0}\".",         // 84
    u"There is a missing closing parenthesis on ATLEAST command: \"{0}\".",     // 85
    u"There is a missing closing parenthesis on ROWS command: \"{0}\".",        // 86
    u"There is a missing closing parenthesis on COLUMNS command: \"{0}\".",     // 87
    u"There is a missing closing parenthesis on JOIN command: \"{0}\".",        // 88
    u"There is a missing closing parenthesis on UNION command: \"{0}\".",       // 89
    u"There is a missing closing parenthesis on USER TABLE command: \"{0}\".",  // 90
    u"The adapter \"{0}\" mentioned on a DIRECT SQL call cannot be found. Verify that you called "
    u"VadiDazReport.AddConnection();",  // 91
    u"The adapter \"{0}\" has not Insert Command defined. Edit the adapter and add any SQL command to "
    u"it.;",  // 92
    u"The SQL \"{0}\" is invalid. For security reasons, it cannot include special characters such as "
    u"\";\" and it must start with \"SELECT\". If you need to use this command anyway, set "
    u"VadiDazReport.DisableSQLValidation = true before running the report.",  // 93
    u"DataSet should not be null.",                                           // 94
    u"Adapter should not be null.",                                           // 95
    u"The SQL command associated to \"{0}\" should not be null.",             // 96
    u"There is a missing closing parenthesis on Filter: \"{0}\".",            // 97
    u"Error reading configuration sheet on row {0}: \"{1}\".",                // 98
    u"DISTINCT filter needs a list of fields as parameters.",                 // 99
    u"SQL parameter cannot be NULL",                                          // 100
    u"Sql parameter \"{0}\" not found. To add an SQL parameter to a report, use "
    u"VadiDazReport.AddSqlParameter().",                                                     // 101
    u"End of stream reached with {0} bytes left to read",                                    // 102
    u"Error on formula \"{0}\" Arrays must have the same number of columns on each row.",    // 103
    u"Invalid array column length: \"{0}\" Columns on an array must be between 1 and {1}.",  // 104
    u"Invalid array row length: \"{0}\" Rows on an array must be between 1 and {1}.",        // 105
    u"Invalid error code: \"{0}\".",                                                         // 106
    u"The folder \"{0}\" does not contain any file of type \"{1}\".",                        // 107
    u"The folder with truetype fonts: \"{0}\" does not exist.",                              // 108
    u"None of the font folders in the list: \"{0}\" exists.",                                // 109
    u"Cannot find the Tiff encoder.",                                                        // 110
    u"Invalid image format.",                                                                // 111
    u"The value \"{0}\" is not a valid parameter for the <#HTML> tag: The allowed values are: "
    u"\"<#HTML({1})>\" y \"<#HTML({2})>\"",  // 112
    u"The value \"{0}\" is not a valid parameter for the <#ROW HEIGHT> or <#COLUMN WIDTH> tags: The "
    u"allowed values are: \"{1}\", \"{2}\", \"{3}\" or a number indicating the row height or column "
    u"width.",  // 113
    u"The value \"{0}\" is not a valid second parameter for the <#ROW HEIGHT> or <#COLUMN WIDTH> tags: "
    u"It must be a number indicating the adjustment percent.",  // 114
    u"The value \"{0}\" is not a valid third parameter for the <#ROW HEIGHT> or <#COLUMN WIDTH> tags: It "
    u"must be a number indicating the absolute adjustment.",  // 115
    u"The value \"{0}\" is not a valid fourth or fifth parameter for the <#ROW HEIGHT> or <#COLUMN "
    u"WIDTH> tags: It must be \"{1}\", \"{2}\" or a number indicating the maximum or minimum width or "
    u"height of the column or row.",  // 116
    u"The value \"{0}\" is not a valid parameter for the <#REF> tag: When <#REF> is called with one or "
    u"three parameters, the first parameter should be a valid named range or a report expression that "
    u"contains a formula with a reference.",  // 117
    u"The value \"{0}\" is not a valid parameter for the <#REF> tag: When <#REF> is called with two "
    u"parameters, they should be numbers with the relative offsets from the current cell.",  // 118
    u"The value \"{0}\" is not a valid parameter for the <#REF> tag: When <#REF> is called with three "
    u"parameters, the second and third parameter should be \"{1}\" or \"{2}\".",  // 119
    u"The value \"{0}\" is not a valid parameter on <#AUTOFIT SETTINGS> tag: it must be a number "
    u"specifying the adjustment. (use 100 for default)\".",  // 120
    u"The value \"{0}\" is not a valid parameter on <#AUTOFIT SETTINGS> tag: it must be a number "
    u"specifying the adjustment. (use 0 for default)\".",  // 121
    u"The value \"{0}\" is not a valid parameter on <#AUTOFIT SETTINGS> tag: it must be \"{1}\" or "
    u"\"{2}\".",  // 122
    u"The value \"{0}\" is not a valid parameter on <#AUTOFIT SETTINGS> tag: it must be \"{1}\", "
    u"\"{2}\", \"{3}\" or \"{4}\".",  // 123
    u"The table \"{0}\" was created with a SPLIT tag, and so it needs to have a direct detail named "
    u"\"{1}\". Note that there can be only one detail, and it should be a direct child.",  // 124
    u"The table \"{0}\" has more than one SPLIT assigned (\"{1}\" and \"{2}\"). There can only be one "
    u"SPLIT tag per table.",                                                                       // 125
    u"The template has USER TABLE tags, but the report doesn't have a UserTable event assigned.",  // 126
    u"The table \"{0}\" does not support filtering on the config sheet.",                          // 127
    u"The table \"{0}\" cannot be used with the tag \"{1}\". Table might not support accessing its "
    u"records in random order.",                                                    // 128
    u"The table \"{0}\" cannot be used with the tag \"{1}\" on the config sheet.",  // 129
    u"The table \"{0}\" cannot be used in a master-detail relationship.",           // 130
    u"The table \"{0}\" cannot be used as source in a Lookup tag.",                 // 131
    u"Encoding \"{0}\" cannot be used to create a MIME file. Please use UTF-8, ASCII or any other "
    u"compatible encoding.",                                                                          // 132
    u"Before exporting a sheet you need to call BeginExport.",                                        // 133
    u"Before printing a sheet you need to call BeginPrint.",                                          // 134
    u"A \"preprocess\" tag cannot be nested.",                                                        // 135
    u"The value \"{0}\" is not a valid parameter on <#DEFINED> tag: it must be \"{1}\" or \"{2}\".",  // 136
    u"The value \"{0}\" is not a valid parameter on <#DELETE ROW/COL> tag: it must be \"{1}\" or "
    u"\"{2}\".",  // 137
    u"This operation requires UNMANAGED permissions, but VadiDaz has been compiled with the "
    u"\"FULLYMANAGED\" variable enabled. In order to execute this command, recompile VadiDaz without "
    u"defining FULLYMANAGED.",  // 138
    u"The name \"{0}\" in the format definition \"{1}\" (config sheet) is not valid. It should be a "
    u"valid format identifier, like \"Border\" or \"Font\".",                               // 139
    u"Error in cell {0}: \"{1}\"",                                                          // 140
    u"ERROR: {0}",                                                                          // 141
    u"ERROR: Parameter \"{0}\" is invalid in an include. Must be \"{1}\" or \"{2}\"",       // 142
    u"ERROR: Parameter \"{0}\" is invalid in an include. Must be \"{1}\", \"{2} or {3}\"",  // 143
    u"The value \"{0}\" is not a valid parameter for tag <#AUTO PAGE BREAKS>: It must be a number "
    u"between 0 and 100 indicating the minimum percent of the page that must be used in order to add an "
    u"automatic page break.",  // 144
    u"The value \"{0}\" is not a valid parameter for tag <#AUTO PAGE BREAKS>: It must be a number "
    u"between 50 and 100 indicating the percent of the page that will be used as real size when "
    u"calculating the page breaks.",                                                                 // 145
    u"Parameter \"{0}\" es invalid for tag <#IMGPOS>: Must be empty, \"{1}\", \"{2}\" or \"{3}\".",  // 146
    u"Parameter \"{0}\" es invalid for tag <#IMGFIT>: Must be empty or \"{1}\".",                    // 147
    u"Cannot add ExcelFile \"{0}\" to the Workspace, because the workspace already contains a reference "
    u"to it. ExcelFile references in a workspace must be unique.",  // 148
    u"First parameter for tag <#Aggregate> is invalid. It is \"{0}\" and should be \"Max\", \"Min\", "
    u"\"Sum\", \"Count\" or \"Avg\".",                                                  // 149
    u"Filter \"{0}\" in tag <#Aggregate> is invalid. It must return a boolean value.",  // 150
    u"Filter \"{0}\" is invalid. It must return a boolean value.",                      // 151
    u"Can't find font \"{0}\". We will use font \"{1}\" as a substitute font.",         // 152
    u"Font \"{0}\" doesn't contain character \"{1}\" (\"{2}\") so it will display as an empty square. "
    u"Try to use other font to get the real character, or set a suitable \"FallbackFont\".",  // 153
    u"Font \"{0}\" has been replaced by \"{1}\" in the characters it doesn't contain.",       // 154
    u"Font \"{0}\" doesn't contain a specific font definition for {1}. VadiDaz will try to fake {1}, but "
    u"it will not look as good as a dedicated font, and it will not work with fonts embedded.",       // 155
    u"The requested font (\"{0}\" size=\"{1}\" style=\"{2}\") cannot be created. Error is: \"{3}\"",  // 156
    u"The name cannot be empty.",                                                                     // 157
    u"The name cannot have more than {0} characters.",                                                // 158
    u"Style \"{0}\" doesn't exist.",                                                                  // 159
    u"Named style \"{0}\" already exists.",                                                           // 160
    u"Style \"{0}\" is a built-in style and can't be renamed.",                                       // 161
    u"Style \"{0}\" is a built-in style and can't be deleted.",                                       // 162
    u"Style formats cannot be added with AddFormat. If you want to create a style, use SetStyle instead. "
    u"If you want to format a cell, set TWbFormat.IsStyle = false  and TWbFormat.Parent = \"This Style\" "
    u"before calling AddFormat.",  // 163
    u"You can't replace a style format by a cell format or viceversa. When changing XF formats, you need "
    u"to replace them with formats of the same type.",  // 164
    u"Cannot read property \"{0}\". The class contains a color of type \"{1}\" and the property \"{0}\" "
    u"is only valid when ColorType is of kind \"{2}\".",                                           // 165
    u"The value \"{1}\" is invalid for TExcelColor.{0}. It must be between \"{2}\" and \"{3}\".",  // 166
    u"The value is invalid for TExcelColor.{0}. It must be a member of the enumeration, and not be "
    u"\"None\".",                                                              // 167
    u"String constant \"{0} in formula \"{1}\" is too long. (max 255 chars)",  // 168
    u"A cell in this file has a border style defined, but not a border color. This would make Excel "
    u"crash when loading this file. If you are setting a border style with TWbBorders.Style, make sure "
    u"you set a border color too with TWbBorders.Color.",      // 169
    u"You can't use a themed color to define a theme color.",  // 170
    u"The parameter \"{0}\" cannot be null.",                  // 171
    u"The parameter \"{0}\" cannot be null or empty.",         // 172
    u"The range name \"{0}\" already exists.",                 // 173
    u"The range name \"{0}\" contains invalid characters. It must contain only letters, numbers and "
    u"spaces and must begin with a letter. It can't be a valid cell reference either.",       // 174
    u"Enum is not defined.",                                                                  // 175
    u"Error in detail table \"{0}\" Can't find the master.",                                  // 176
    u"Error in table \"{0}\". Expression \"{1}\" is not a valid sort string.",                // 177
    u"\"Lookup\" tag key names can't be empty.",                                              // 178
    u"Error in Lookup tag. Key values and key names must have the same number of elements.",  // 179
    u"Table \"{0}\" doesn't support filters. To support them it must implement a \"Where(string)\" "
    u"method.",  // 180
    u"The count of records in a table is different from the actual number of records on it. This means "
    u"that someone else has inserted or deleted records while this report was running. To avoid this "
    u"issue, make sure you run the report with isolation level = SNAPSHOT.",                         // 181
    u"Format on date \"{0}\" in filter \"{1}\" is invalid. Format must be \"{2}\".",                 // 182
    u"Invalid xlsx file.",                                                                           // 183
    u"File doesn't have a valid content-type",                                                       // 184
    u"Invalid zip file.",                                                                            // 185
    u"Compression mode not supported.",                                                              // 186
    u"Trying to read after the end of the stream.",                                                  // 187
    u"Invalid local header in the zip file.",                                                        // 188
    u"File name for the file inside zip is too long.",                                               // 189
    u"Invalid Index.",                                                                               // 190
    u"Can't read from a compression stream.",                                                        // 191
    u"Can't seek in a compression stream.",                                                          // 192
    u"You must specify a folder to compress.",                                                       // 193
    u"Incompatible Types: Value is of type {0} and should be of type {1}.",                          // 194
    u"There are no pages to print. Verify that the print range is valid.",                           // 195
    u"Error trying to embed font \"{0}\" in the document. Font licensing doesn't allow embedding.",  // 196
    u"Conditional format can't be null.",                                                            // 197
    u"Value type is invalid for ShapeOption \"{0}\".",                                               // 198
    u"The XML that defines a ShapeGeom must begin with \"shapeGeom\" and it starts with \"{0}\".",   // 199
    u"The first element in a ShapeGeom must be \"prstGeom\" or \"custGeom\" and it is \"{0}\".",     // 200
    u"The column \"{0}\" in formula \"{1}\" doesn't exist.",                                         // 201
    u"A table style name cannot be empty.",                                                          // 202
    u"The table style name \"{0}\" does not exist in the workbook.",                                 // 203
    u"The table style name \"{0}\" already not exist in the workbook.",                              // 204
    u"Strict xlsx files don't support macros. You must save the file as xlsx (not xlsm), or set "
    u"ExcelFile.StrictXml = false.",  // 205
    u"Can't use table \"{0}\" as datasource for the report because it has a single row. In order to "
    u"expand, the table in the template must have at least 2 rows: One row for the data and one empty "
    u"row after that. The empty row will be removed automatically from the result.",                    // 206
    u"The stack is empty.",                                                                             // 207
    u"Empty array member in the formula \"{0}\". Arrays in Excel formulas can't have empty elements.",  // 208
    u"Invalid array member \"{0}\" in the formula \"{1}\". Arrays in Excel formulas can only have "
    u"elements of type number, string, boolean or error. Strings start with \", booleans are \"true\" or "
    u"\"false\", and errors start with #. If not any of those, it should be a valid number.",  // 209
    u"Charts can only be inserted in normal sheets. It is not possible to insert a chart inside a chart "
    u"sheet, dialog sheet or others.",  // 210
    u"The name \"{0}\" is not a valid parameter name in the function \"{1}\". Parameter names can't "
    u"start with a number, can't be valid cell references(like A1), etc. Note that depending on the "
    u"property ExcelFile.FormulaReferenceStyle a name like \"A1\" or \"R1C1\" might be valid or not.",  // 211
    u"The parameter \"{0}\" is defined more than once in the function \"{1}\".",                        // 212
    u"An Excel file must have at least one window. It is not possible to delete the only windows in the "
    u"file.",  // 213
    u"The parameter \"{0}\" is required, and cannot be defined after an optional parameter. Formula: "
    u"\"{1}\".",  // 214
    u"The 3D-reference \"{0}\" is invalid. It should contain a \"!\" character to specify the cell "
    u"range. Formula: \"{1}\".",  // 215
    u"The value \"{0}\" is not valid for the <#SHEET VISIBLE> tag: The allowed values are: \"{1}\", "
    u"\"{2}\" or \"{3}\".",  // 216
    u"The font \"{0}\" has invalid width or height. This normally means that there are no fonts at all "
    u"installed in the machine. If running inside a Docker container, make sure to copy the needed fonts "
    u"to the container.",  // 217
};

const char16_t* const kLocalizedWords[4] = {u"Custom", u"Series", u"AM", u"PM"};

const char16_t* const kCheckMessages[14] = {
    u"No error was found.",
    u"There are no ranges.",
    u"There are no rules.",
    u"One range has a Top less than 0;",
    u"One range has bottom bigger than the maximum rows allowed in a sheet.",
    u"One range has the top bigger than the bottom.",
    u"One range has a Left less than 0;",
    u"One range has right bigger than the maximum columns allowed in a sheet.",
    u"One range has the left bigger than the right.",
    u"Priority must be bigger than 0.",
    // clang-format off
    u"An iconset must have a list of values with a count of the number of icons -1. So if the iconset has 3 icons, the values must be 2.",
    // clang-format on
    u"You can't specify an iconset of none. An iconset of none can only be used in custom icons.",
    u"A color scale must have at least 2 values.",
    u"The number of colors in the color scale must be the same as the number of values.",
};

const char16_t* const kFormulaSymbolTexts[39] = {
    u"#", u"TRUE", u"FALSE", u"=", u".",  u",", u",",  u",", u"",      u"{", u"}", u"(", u")",
    u";", u",",    u"$",     u":", u"'",  u"!", u"[",  u"]", u"TABLE", u"+", u"-", u"*", u"/",
    u"^", u"%",    u"&",     u"<", u"<=", u"=", u">=", u">", u"<>",    u"R", u"C", u"[", u"]",
};

// Built once: empty resource texts become one space.
struct FormulaSymbols {
  std::array<std::u16string, 39> texts;
  std::array<char16_t, 39> chars;
  FormulaSymbols() {
    for (size_t i = 0; i < texts.size(); ++i) {
      texts[i] = kFormulaSymbolTexts[i];
      if (texts[i].empty()) texts[i] = u" ";
      chars[i] = texts[i][0];
    }
  }
};

const FormulaSymbols& Symbols() {
  static const FormulaSymbols symbols;
  return symbols;
}

struct ErrorValueTable {
  std::array<std::u16string, 51> texts;
  ErrorValueTable() {
    texts[0] = u"#NULL!";
    texts[7] = u"#DIV/0!";
    texts[15] = u"#VALUE!";
    texts[23] = u"#REF!";
    texts[29] = u"#NAME?";
    texts[36] = u"#NUM!";
    texts[42] = u"#N/A";
    texts[43] = u"#GETTING_DATA";
    texts[48] = u"#CALC!";
    texts[49] = u"#SPILL!";
    texts[50] = u"#FIELD!";
  }
};

const ErrorValueTable& ErrorValues() {
  static const ErrorValueTable table;
  return table;
}

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string HexText(int32_t value, std::u16string_view spec) {
  // spec starts with X or x; an optional decimal width follows (default 1).
  int width = 1;
  if (spec.size() > 1) {
    int32_t w = 0;
    if (TryParseInt(spec.substr(1), w) && w >= 0 && w < 256) width = w;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, spec[0] == u'x' ? "%x" : "%X", static_cast<uint32_t>(value));
  std::string s = buf;
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return Ascii(s);
}

std::u16string ArgText(const TFormatArg& arg, std::u16string_view spec, bool invariant) {
  struct Visitor {
    std::u16string_view spec;
    bool invariant;
    std::u16string operator()(int32_t v) const {
      if (!spec.empty() && (spec[0] == u'X' || spec[0] == u'x')) return HexText(v, spec);
      return Ascii(std::to_string(v));
    }
    std::u16string operator()(bool v) const { return BoolToFormulaText(v); }
    std::u16string operator()(char16_t v) const { return std::u16string(1, v); }
    std::u16string operator()(double v) const { return FormatFloatCulture(v, spec, invariant); }
    std::u16string operator()(const std::u16string& v) const { return v; }
    std::u16string operator()(int64_t v) const { return Ascii(std::to_string(v)); }
    std::u16string operator()(TCurrency v) const {
      return FormatGeneral(
          CurrencyToDouble(v.Value), 19, 0,
          invariant ? GetInvariantFormatSettings().Format() : GetCurrentFormatSettings().Format());
    }
    std::u16string operator()(TNothingArg) const { return std::u16string(); }
  };
  return std::visit(Visitor{spec, invariant}, arg);
}

std::u16string Compose(std::u16string_view format, TFormatArgs args, bool invariant) {
  const int64_t argsHigh = static_cast<int64_t>(args.size()) - 1;
  std::u16string out;
  out.reserve(format.size() + 16);
  const size_t n = format.size();
  size_t i = 0;
  while (i < n) {
    char16_t c = format[i];
    if (c == u'}') {
      if (i + 1 < n && format[i + 1] == u'}') {
        out += u'}';
        i += 2;
      } else {
        out += c;
        ++i;
      }
      continue;
    }
    if (c != u'{') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < n && format[i + 1] == u'{') {
      out += u'{';
      i += 2;
      continue;
    }
    // An item: digits, optional ":format", "}".
    size_t j = i + 1;
    int64_t index = 0;
    bool digits = false, tooLong = false;
    while (j < n && format[j] >= u'0' && format[j] <= u'9') {
      if (index > 100) {
        tooLong = true;
        break;
      }
      index = index * 10 + (format[j] - u'0');
      digits = true;
      ++j;
    }
    bool ok = digits && !tooLong && index <= argsHigh;
    std::u16string_view spec;
    if (ok) {
      if (j < n && format[j] == u':') {
        size_t close = format.find(u'}', j + 1);
        if (close == std::u16string_view::npos) {
          ok = false;
        } else {
          spec = format.substr(j + 1, close - j - 1);
          j = close;
        }
      }
      if (ok && (j >= n || format[j] != u'}')) ok = false;
    }
    if (!ok) {
      out += u'{';
      ++i;
      continue;
    }
    out += ArgText(args[static_cast<size_t>(index)], spec, invariant);
    i = j + 1;
  }
  return out;
}

}  // namespace

std::mutex& MessageLock() {
  static std::mutex lock;
  return lock;
}

std::u16string LoadResStringLocked(std::u16string_view text) {
  std::lock_guard<std::mutex> guard(MessageLock());
  return std::u16string(text);
}

std::u16string CoreMessageText(int32_t code) {
  if (code < 0 || code >= CoreMessageCount) return std::u16string();
  return LoadResStringLocked(kCoreMessages[code]);
}

std::u16string FormatErrorMessage(int32_t code, TFormatArgs args) {
  std::u16string text = CoreMessageText(code);
  if (args.empty()) return text;
  return StrFormat(text, args);
}

std::u16string FormatErrorMessage(int32_t code, std::initializer_list<TFormatArg> args) {
  return FormatErrorMessage(code, TFormatArgs(args.begin(), args.size()));
}

void RaiseCoreError(int32_t code, TFormatArgs args) {
  throw EVadiDazCoreException(FormatErrorMessage(code, args), code);
}

void RaiseCoreError(int32_t code, std::initializer_list<TFormatArg> args) {
  RaiseCoreError(code, TFormatArgs(args.begin(), args.size()));
}

std::u16string StrFormat(std::u16string_view format, TFormatArgs args) {
  return Compose(format, args, false);
}
std::u16string StrFormat(std::u16string_view format, std::initializer_list<TFormatArg> args) {
  return Compose(format, TFormatArgs(args.begin(), args.size()), false);
}
std::u16string StrFormatInvariant(std::u16string_view format, TFormatArgs args) {
  return Compose(format, args, true);
}
std::u16string StrFormatInvariant(std::u16string_view format, std::initializer_list<TFormatArg> args) {
  return Compose(format, TFormatArgs(args.begin(), args.size()), true);
}

std::u16string FormatFloatCulture(double value, std::u16string_view pattern, bool invariant) {
  const rtl::TFormatSettings& fs =
      invariant ? GetInvariantFormatSettings().Format() : GetCurrentFormatSettings().Format();
  // No message of the engine uses a float pattern: every pattern writes the general format.
  (void)pattern;
  return FormatGeneral(value, 15, 0, fs);
}

std::u16string DoubleToStrInvariant(double value) { return DoubleToStrCulture(value, 0); }

std::u16string GetLocalizedWord(int32_t index) {
  if (index < 0 || index >= 4) RaiseRangeError();
  return LoadResStringLocked(kLocalizedWords[index]);
}

std::u16string GetConditionalFormatCheckMessage(int32_t index) {
  if (index < 0 || index >= 14) RaiseRangeError();
  return LoadResStringLocked(kCheckMessages[index]);
}

void RaiseConditionalFormatError(int32_t index) {
  throw EVadiDazException(GetConditionalFormatCheckMessage(index));
}

std::u16string ErrorCodeToText(int32_t code) {
  if (code < 0 || code > 50) code = 42;
  return ErrorValues().texts[static_cast<size_t>(code)];
}

int32_t TextToErrorCode(std::u16string_view text, bool raiseIfUnknown) {
  static const int32_t order[] = {7, 42, 29, 0, 36, 23, 15, 43, 48, 49, 50};
  const auto& table = ErrorValues();
  for (int32_t code : order)
    if (table.texts[static_cast<size_t>(code)] == text) return code;
  if (raiseIfUnknown) RaiseCoreError(106, {std::u16string(text)});
  return 42;
}

const std::u16string& GetFormulaSymbol(int32_t index) {
  if (index < 0 || index >= 39) RaiseRangeError();
  return Symbols().texts[static_cast<size_t>(index)];
}

char16_t GetFormulaSymbolChar(int32_t index) {
  if (index < 0 || index >= 39) RaiseRangeError();
  return Symbols().chars[static_cast<size_t>(index)];
}

const std::u16string& BoolToFormulaText(bool value) { return GetFormulaSymbol(value ? 1 : 2); }

}  // namespace workbook
