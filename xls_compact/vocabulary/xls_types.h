// The compact engine's shared vocabulary: values, ranges, pictures, anchors, hyperlinks, print settings.
// Rows, columns, sheets and palette entries count from 1 at the workbook interface and from 0 in the
// record layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"

namespace xls_compact {

class TStream;

// First column, first row, last column, last row; inclusive.
struct TXlsCellRange {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const TXlsCellRange&) const = default;
};

struct TXlsNamedRange {
  std::u16string Name;  // a built-in name is one character holding its code (7 print titles, 13 autofilter)
  std::u16string RangeFormula;  // "=..." with absolute references
  int32_t OptionFlags = 0;      // NAME option flags (33 = hidden and built-in)
  int32_t NameSheetIndex = 0;   // 1-based local sheet at the interface; 0 = workbook-wide
  bool operator==(const TXlsNamedRange&) const = default;
};

// Inches.
struct TXlsMargins {
  double Left = 0, Top = 0, Right = 0, Bottom = 0, Header = 0, Footer = 0;
  bool operator==(const TXlsMargins&) const = default;
};

enum TXlsSheetVisible : uint8_t { sv_Visible = 0, sv_Hidden = 1, sv_VeryHidden = 2 };

struct TRTFRun {
  uint16_t FirstChar = 0;  // position of the first character the run applies to
  uint16_t FontIndex = 0;  // Excel font index
  bool operator==(const TRTFRun&) const = default;
};
using TRTFRunList = std::vector<TRTFRun>;  // ascending FirstChar

struct TRichString {
  std::u16string Value;
  TRTFRunList RTFRuns;
  bool operator==(const TRichString&) const = default;
};

enum THyperLinkType : uint8_t { hl_URL, hl_LocalFile, hl_UNC, hl_CurrentWorkbook };

struct THyperLink {
  THyperLinkType LinkType = hl_URL;
  std::u16string Description;
  std::u16string TargetFrame;
  std::u16string TextMark;  // location inside the target
  std::u16string Text;      // the target
  std::u16string Hint;      // screen tip
  bool operator==(const THyperLink&) const = default;
};

// Lets the caller of Save change the file name, or supply the output stream, for one save format.
using TOnGetFileNameEvent = std::function<void(void* Sender, int32_t FileFormat, std::u16string& Filename)>;
using TOnGetOutStreamEvent = std::function<void(void* Sender, int32_t FileFormat, TStream*& OutStream)>;

enum TXlsImgTypes : uint8_t { xli_Emf, xli_Wmf, xli_Jpeg, xli_Png, xli_Bmp, xli_Unknown };

struct TXlsCellValue {
  rtl::Variant Value;      // empty, number, date, text or Boolean
  int32_t XF = -1;         // format index; -1: no cell (reading) / keep the present format (writing)
  bool IsFormula = false;  // Value is then the cached result
};

// Stored in a client anchor's flag as 0, 2 and 3.
enum TWbAnchorType : uint8_t { at_MoveAndResize, at_MoveAndDontResize, at_DontMoveAndDontResize };
uint16_t AnchorTypeToFlag(TWbAnchorType t);

// Cells 1-based at the interface; dx in 1/1024 of the column width, dy in 1/256 of the row height.
struct TImageProperties {
  int32_t Col1 = 0, dx1 = 0, Row1 = 0, dy1 = 0, Col2 = 0, dx2 = 0, Row2 = 0, dy2 = 0;
  std::u16string FileName;
  bool operator==(const TImageProperties&) const = default;
};

// The 18-byte client anchor of a drawing object as BIFF8 stores it (0-based cells in storage).
struct TClientAnchor {
  uint16_t Flag = 0, Col1 = 0, Dx1 = 0, Row1 = 0, Dy1 = 0, Col2 = 0, Dx2 = 0, Row2 = 0, Dy2 = 0;
  bool operator==(const TClientAnchor&) const = default;
};
using PClientAnchor = TClientAnchor*;

struct TPrinterDriverSettings {
  uint16_t OperatingEnviroment = 0;
  std::vector<uint8_t> Data;  // the driver's settings block as a PLS record carries it
  bool operator==(const TPrinterDriverSettings&) const = default;
};

// A palette entry, 1..56 (57 and 58: system window text and window background).
using TColorPaletteRange = int32_t;
inline constexpr int32_t ColorPaletteFirst = 1;
inline constexpr int32_t ColorPaletteLast = 56;

using WidestringArray = std::vector<std::u16string>;
using WideCharArray = std::vector<char16_t>;
using BooleanArray = std::vector<bool>;
using ByteArray = std::vector<uint8_t>;

}  // namespace xls_compact
