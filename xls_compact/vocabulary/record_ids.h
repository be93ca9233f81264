// The ids of the BIFF8 records the compact engine handles by name.
#pragma once

#include <cstdint>

namespace xls_compact::RecordId {

inline constexpr uint16_t Formula = 0x0006, Eof = 0x000A, ExternSheet = 0x0017, Name = 0x0018,
                          VerticalPageBreaks = 0x001A, HorizontalPageBreaks = 0x001B, Note = 0x001C,
                          Font = 0x0031, Continue = 0x003C, ColInfo = 0x007D, BoundSheet = 0x0085,
                          MulRk = 0x00BD, MulBlank = 0x00BE, RString = 0x00D6, XF = 0x00E0,
                          MergeCells = 0x00E5, MsoDrawingGroup = 0x00EB, MsoDrawing = 0x00EC, Sst = 0x00FC,
                          LabelSst = 0x00FD, TabId = 0x013D, CondFmt = 0x01B0, Cf = 0x01B1, SupBook = 0x01AE,
                          Dimensions = 0x0200, Blank = 0x0201, Number = 0x0203, Label = 0x0204,
                          BoolErr = 0x0205, String = 0x0207, Row = 0x0208, Rk = 0x027E, Format = 0x041E,
                          ShrFmla = 0x04BC, Bof = 0x0809;

}  // namespace xls_compact::RecordId
