// The types of the XFProp entries of BIFF8 differential formats (DXF records and the DXFN12 blocks of
// conditional formats and table styles): one property of a cell format each.
#pragma once

#include <cstdint>

namespace workbook {

namespace XFPropId {
inline constexpr uint16_t FillPattern = 0x00, ForegroundColor = 0x01, BackgroundColor = 0x02,
                          GradientFill = 0x03, GradientStop = 0x04, TextColor = 0x05, TopBorder = 0x06,
                          BottomBorder = 0x07, LeftBorder = 0x08, RightBorder = 0x09, DiagonalBorder = 0x0A,
                          VerticalBorder = 0x0B, HorizontalBorder = 0x0C, HorizontalAlignment = 0x0F,
                          VerticalAlignment = 0x10, TextRotation = 0x11, Indent = 0x12, ReadingOrder = 0x13,
                          WrapText = 0x14, ShrinkToFit = 0x16, FontName = 0x18, FontBold = 0x19,
                          FontUnderline = 0x1A, FontScript = 0x1B, FontItalic = 0x1C, FontStrikeOut = 0x1D,
                          FontOutline = 0x1E, FontShadow = 0x1F, FontCondense = 0x20, FontExtend = 0x21,
                          FontCharSet = 0x22, FontFamily = 0x23, FontSize = 0x24, FontScheme = 0x25,
                          NumberFormatText = 0x26, NumberFormatId = 0x29, RelativeIndent = 0x2A,
                          Locked = 0x2B, Hidden = 0x2C;
}

}  // namespace workbook
