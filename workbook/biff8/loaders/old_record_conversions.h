// The record bodies of Excel 2, 3, 4 and 5/95 rewritten into the bodies of the BIFF8 records of the same
// meaning. Each takes the old body and returns a new one; a body too short for a field it reads is
// TXlsAdapterError::ErrorReadingRecords.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "workbook/biff8/loaders/old_text.h"

namespace workbook::old_records {

// Colour indexes of the old formats: 24 and 25 are the automatic colours 64 and 65.
uint16_t MapColorIndex(uint16_t index);

// BIFF2 NUMBER and BOOLERR: bytes 0-5 kept, byte 6 (the third attribute byte) dropped.
std::vector<uint8_t> ShortenCellAttributes(const TOldBody& body);
// BIFF2 ROW (row, first and last column + 1, height; byte 10 set when the word at 16 is the row's XF)
// as the 16-byte BIFF8 body.
std::vector<uint8_t> ConvertRowBiff2(const TOldBody& body);
// BIFF2 COLWIDTH (first and last column bytes, width) as a 12-byte COLINFO body set by the user.
std::vector<uint8_t> ConvertColWidth(const TOldBody& body);
// COLINFO of BIFF3-5: padded to 12 bytes, with the user-set bit (0x0002) of the option word.
std::vector<uint8_t> SetColumnsUserSetBit(const TOldBody& body);
// BIFF2 COLUMNDEFAULT (first column F, last column + 1 G, three attribute bytes a column): G - F + 1
// XF numbers of the file plus 2, 0 for a column without one and for the last entry.
std::vector<int32_t> ConvertColumnDefault(const TOldBody& body);
// BIFF2 DEFAULTROWHEIGHT as the 4-byte BIFF8 body.
std::vector<uint8_t> ConvertDefaultRowHeightBiff2(const TOldBody& body);
// Page breaks: one 6-byte BIFF8 entry for each position word the body holds, whatever its count says,
// spanning the whole sheet the other way: columns 0-255 for a break between rows (horizontal), rows
// 0-65535 for a break between columns (vertical).
std::vector<uint8_t> ConvertPageBreaks(const TOldBody& body, bool vertical);
// WINDOW1 of BIFF2-4 as the 18-byte BIFF8 body.
std::vector<uint8_t> ConvertWindow1(const TOldBody& body);
// WINDOW2 as the 18-byte BIFF8 body: BIFF2 (one flag byte each: formulas, gridlines, headers, frozen
// panes, zero values; first row at 5, first column at 7) and BIFF3-5 (option word, first row, first
// column).
std::vector<uint8_t> Window2FromBiff2(const TOldBody& body);
std::vector<uint8_t> Window2FromBiff3(const TOldBody& body);
// SETUP of BIFF2-4 as the 34-byte BIFF8 body.
std::vector<uint8_t> ConvertSetup(const TOldBody& body);
// BIFF2 TABLE (one input) and TABLE2 (two inputs) as the 16-byte BIFF8 TABLE body.
std::vector<uint8_t> ConvertTable(const TOldBody& body);
std::vector<uint8_t> ConvertTable2(const TOldBody& body);
// FONT of BIFF2 (height, options, name) or BIFF3-4 (height, options, colour, name) as the Excel 5 body.
std::vector<uint8_t> ConvertFont(const TOldBody& body, bool biff2);
// BIFF2 XF (4 bytes) as the 16-byte Excel 5 XF: a style XF or a cell XF, plain (no number format, fill
// or borders) or complete.
std::vector<uint8_t> ConvertXF2(const TOldBody& body, bool style, bool plain);
// BIFF3 and BIFF4 XFs (12 bytes) as the Excel 5 XF.
std::vector<uint8_t> ConvertXF3(const TOldBody& body);
std::vector<uint8_t> ConvertXF4(const TOldBody& body);
// The Excel 5 XF (16 bytes) as the 20-byte BIFF8 XF.
std::vector<uint8_t> Biff5XFToBiff8(const TOldBody& body);
// The Excel 5 FONT (name with an 8-bit count in the code page) as the BIFF8 FONT; the font's character
// set (byte 12).
std::vector<uint8_t> Biff5FontToBiff8(const TOldBody& body, const TOldCodePage& codePage);

// The one-character code (0 to 9) of a built-in name of an Excel 2-4 file ("Consolidate_Area" 0 ...
// "Data_Form" 9, as written, letter case included); -1 for any other name.
int32_t OldBuiltInNameCode(std::u16string_view name);

}  // namespace workbook::old_records
