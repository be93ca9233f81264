// The compact engine's small service routines: column letters, file lookup, cached locale settings,
// Unicode upper-casing, dates typed as text and date formatting that cannot fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/variant.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

// A for 1, Z for 26, AA for 27, IV for 256.
std::u16string ColumnNumberToLetters(int32_t column);

// True when the name has a drive part (a letter and a colon, or a network share "\\" / "//") or begins
// with a path delimiter.
bool IsAbsolutePath(std::u16string_view fileName);

// The full name of an existing file: the name itself when absolute, else below the base path, else in
// the program's folder. Raises "Can't find the file "%s"".
std::u16string LocateFile(std::u16string_view basePath, std::u16string_view fileName);

// The folder of the running program, with a trailing "/".
std::u16string ProgramFolder();

// An empty morning string becomes "AM", an empty afternoon string "PM".
void EnsureAmPmStrings(rtl::TFormatSettings& settings);

// The user's locale settings and the "en-US" settings, each built once and then returned unchanged.
const rtl::TFormatSettings& CachedCurrentFormatSettings();
const rtl::TFormatSettings& CachedEnUsFormatSettings();

// The whole text as a number in the invariant form (sign, digits, '.', optional exponent).
// On failure value is 0 and the result false.
bool TryValToFloat(std::u16string_view text, double& value);

// Full Unicode upper-casing; the engine's case-insensitive name comparisons compare these forms.
std::u16string XlsUpperCase(std::u16string_view text);

// The pattern stands in the text at the 1-based position; false when it would run past the end; true
// for an empty pattern.
bool TextMatchesAt(std::u16string_view pattern, std::u16string_view text, size_t position);

// Every occurrence of the pattern (case-insensitive) outside double-quoted sections is replaced; the rest
// keeps its case.
std::u16string ReplaceOutsideQuotes(std::u16string_view text, std::u16string_view pattern,
                                    std::u16string_view replacement);

// Whether a date value parsed from the text is acceptable (day 0 only for texts that are not plain
// dotted numbers of two or three parts).
bool IsAcceptableDateText(std::u16string_view text, rtl::TDateTime value);

// Whether a number format shows a date: it has a day or year part outside quotes, brackets and
// escaped characters ("dd/mm/yyyy", "mmm-yy", "d.m.yy h:mm"), or a month part beside a date separator.
bool IsDateNumberFormat(std::u16string_view format);

// Recognises a date typed as text and proposes the number format to show it. The day, month and year
// are read in the order the date format has them, with the separator it uses. Empty formats and a null
// settings pointer take the settings' short formats and CachedCurrentFormatSettings.
bool TryParseCellDate(std::u16string_view text, rtl::TDateTime& value, std::u16string& numberFormat,
                      bool& hasDate, bool& hasTime, std::u16string_view dateFormat = {},
                      std::u16string_view timeFormat = {}, const rtl::TFormatSettings* settings = nullptr);

// The value formatted by the run-time's date formatting, 1462 days later with the 1904 flag;
// "##" on any failure.
std::u16string FormatDateTimeSafe(std::u16string_view format, rtl::TDateTime value, bool dates1904,
                                  const rtl::TFormatSettings& settings);
std::u16string FormatDateTimeSafe(std::u16string_view format, rtl::TDateTime value, bool dates1904);

TXlsCellRange OffsetCellRange(const TXlsCellRange& range, int32_t rowOffset, int32_t colOffset);
void ClearNamedRange(TXlsNamedRange& range);
std::u16string VariantToText(const rtl::Variant& value);

}  // namespace xls_compact
