#include "workbook/xlsx/xlsx_styles_reader.h"

#include <array>
#include <memory>

#include "workbook/styles/font_record.h"
#include "workbook/styles/format_record.h"
#include "workbook/styles/style_record.h"
#include "workbook/styles/workbook_styles.h"
#include "workbook/styles/xf_record.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_font_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

constexpr std::array<std::u16string_view, 19> kPatterns = {
    u"none",           u"solid",           u"mediumGray",    u"darkGray",  u"lightGray",
    u"darkHorizontal", u"darkVertical",    u"darkDown",      u"darkUp",    u"darkGrid",
    u"darkTrellis",    u"lightHorizontal", u"lightVertical", u"lightDown", u"lightUp",
    u"lightGrid",      u"lightTrellis",    u"gray125",       u"gray0625"};

constexpr std::array<std::u16string_view, 13> kBorderStyles = {
    u"thin",        u"medium",       u"dashed",  u"dotted",        u"thick",      u"double",
    u"hair",        u"mediumDashed", u"dashDot", u"mediumDashDot", u"dashDotDot", u"mediumDashDotDot",
    u"slantDashDot"};

constexpr std::array<std::u16string_view, 8> kHorizontal = {
    u"general", u"left", u"center", u"right", u"fill", u"justify", u"centerContinuous", u"distributed"};
constexpr std::array<std::u16string_view, 5> kVertical = {u"top", u"center", u"bottom", u"justify",
                                                          u"distributed"};

template <size_t N>
int32_t IndexIn(const std::array<std::u16string_view, N>& table, std::u16string_view text) {
  for (size_t i = 0; i < N; ++i)
    if (table[i] == text) return static_cast<int32_t>(i);
  return -1;
}

void ReadBorderSide(TOpenXmlReader& reader, TWbOneBorder& side) {
  side.Style = XlsxBorderStyleCode(reader.GetAttribute(u"style"));
  side.Color = TExcelColor::Automatic();
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local == u"color") {
      side.Color = ReadXlsxColor(reader, 1);
      reader.SkipElement();
    } else
      reader.ReadOuterXml();
  });
}

// The alignment and protection children of an xf; other children are kept in the record.
void ReadXfChildren(TOpenXmlReader& reader, TXFRecord& xf) {
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local == u"alignment") {
      TWbCellAlignment& a = xf.Alignment;
      int32_t h = IndexIn(kHorizontal, reader.GetAttribute(u"horizontal"));
      if (h >= 0) a.HAlignment = static_cast<THWbAlignment>(h);
      int32_t v = IndexIn(kVertical, reader.GetAttribute(u"vertical"));
      if (v >= 0) a.VAlignment = static_cast<TVWbAlignment>(v);
      a.Rotation = static_cast<uint8_t>(reader.GetAttributeInt(u"textRotation", 0) & 0xFF);
      a.WrapText = reader.GetAttributeBool(u"wrapText", false);
      a.Indent = static_cast<uint8_t>(reader.GetAttributeInt(u"indent", 0) & 0xFF);
      a.JustifyLast = reader.GetAttributeBool(u"justifyLastLine", false);
      a.ShrinkToFit = reader.GetAttributeBool(u"shrinkToFit", false);
      a.ReadingOrder = static_cast<uint8_t>(reader.GetAttributeInt(u"readingOrder", 0) & 3);
      a.RelativeIndent = reader.GetAttributeInt(u"relativeIndent", 0);
      reader.SkipElement();
    } else if (local == u"protection") {
      xf.Protection.Locked = reader.GetAttributeBool(u"locked", true);
      xf.Protection.Hidden = reader.GetAttributeBool(u"hidden", false);
      reader.SkipElement();
    } else {
      xf.AddFutureStorage(reader.ReadOuterXml());
    }
  });
}

TXFRecord* ReadXf(TOpenXmlReader& reader, bool isStyle) {
  TLinkedStyle links;
  static constexpr std::array<std::u16string_view, 6> kApply = {u"applyNumberFormat", u"applyFont",
                                                                u"applyAlignment",    u"applyBorder",
                                                                u"applyFill",         u"applyProtection"};
  for (size_t i = 0; i < kApply.size(); ++i) {
    links.Flags[i + 1] =
        isStyle ? reader.GetAttributeBool(kApply[i], true) : !reader.GetAttributeBool(kApply[i], false);
  }
  int32_t fontId = reader.GetAttributeInt(u"fontId", 0);
  if (fontId < 0) fontId = 0;
  const int32_t font = TFontRecordList::PositionToIndex(fontId);
  const int32_t format = reader.GetAttributeInt(u"numFmtId", 0);
  const int32_t fill = reader.GetAttributeInt(u"fillId", 0);
  const int32_t border = reader.GetAttributeInt(u"borderId", 0);
  const int32_t parent = isStyle ? TXFRecord::NoParent : reader.GetAttributeInt(u"xfId", 0);
  const bool quotePrefix = isStyle ? false : reader.GetAttributeBool(u"quotePrefix", false);
  const bool pivotButton = reader.GetAttributeBool(u"pivotButton", false);
  std::unique_ptr<TXFRecord> xf(TXFRecord::CreateFromValues(
      font, format < 0 ? 0 : format, fill < 0 ? 0 : fill, border < 0 ? 0 : border, isStyle,
      parent < 0 ? 0 : parent, THWbAlignment::General, TVWbAlignment::Bottom, true, false, false, false,
      quotePrefix, 0, 0, 0, pivotButton, links));
  ReadXfChildren(reader, *xf);
  return xf.release();
}

void ReadXfList(TOpenXmlReader& reader, TXFRecordList& list, bool isStyle) {
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local == u"xf")
      list.Add(ReadXf(reader, isStyle));
    else
      reader.ReadOuterXml();
  });
}

void ReadColors(TOpenXmlReader& reader, TWorkbookStyles& styles) {
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local != u"indexedColors") {
      reader.ReadOuterXml();
      return;
    }
    int32_t i = 0;
    ForEachXlsxChild(reader, [&](const std::u16string& child) {
      if (child == u"rgbColor") {
        if (i >= 8 && i < 64) {
          uint32_t rgb = static_cast<uint32_t>(reader.GetAttributeHex(u"rgb", 0)) | 0xFF000000u;
          styles.SetPaletteColor(i - 8, TUIColor::FromUInt32(rgb));
        }
        ++i;
      }
      reader.ReadOuterXml();
    });
  });
}

void ReadStyleSheet(TOpenXmlReader& reader, TWorkbookStyles& styles, bool allowLongFormats) {
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local == u"numFmts") {
      ForEachXlsxChild(reader, [&](const std::u16string& child) {
        if (child == u"numFmt") {
          const std::u16string code = reader.GetAttribute(u"formatCode");
          const int32_t id = reader.GetAttributeInt(u"numFmtId", -1);
          styles.Formats.AddFormat(TFormatRecord::Create(code, id, allowLongFormats, reader.FileName()));
        }
        reader.ReadOuterXml();
      });
    } else if (local == u"fonts") {
      ForEachXlsxChild(reader, [&](const std::u16string& child) {
        if (child != u"font") {
          reader.ReadOuterXml();
          return;
        }
        TWbFont font = TWbFont::CreateDefault();
        font.Name = u"Arial";
        font.Size20 = 200;
        ReadXlsxFont(reader, font, nullptr);
        styles.Fonts.Add(TFontRecord::BuildFromWbFont(font));
      });
    } else if (local == u"fills") {
      ForEachXlsxChild(reader, [&](const std::u16string& child) {
        if (child == u"fill")
          styles.Fills.Append(ReadXlsxFill(reader, false));
        else
          reader.ReadOuterXml();
      });
    } else if (local == u"borders") {
      ForEachXlsxChild(reader, [&](const std::u16string& child) {
        if (child == u"border")
          styles.Borders.Append(ReadXlsxBorder(reader));
        else
          reader.ReadOuterXml();
      });
    } else if (local == u"cellStyleXfs") {
      ReadXfList(reader, styles.StyleXFs, true);
    } else if (local == u"cellXfs") {
      ReadXfList(reader, styles.CellXFs, false);
    } else if (local == u"cellStyles") {
      ForEachXlsxChild(reader, [&](const std::u16string& child) {
        if (child != u"cellStyle") {
          reader.ReadOuterXml();
          return;
        }
        std::unique_ptr<TStyleRecord> style(TStyleRecord::CreateFromXlsx(
            reader.GetAttribute(u"name"), reader.GetAttributeInt(u"xfId", 0),
            reader.GetAttributeInt(u"builtinId", -1), reader.GetAttributeInt(u"iLevel", -1),
            reader.GetAttributeBool(u"hidden", false), reader.GetAttributeBool(u"customBuiltin", false)));
        ForEachXlsxChild(
            reader, [&](const std::u16string&) { style->KeptElements.push_back(reader.ReadOuterXml()); });
        // Two styles of one name: the first stays.
        if (!styles.Styles.HasStyle(style->Name)) styles.Styles.Add(style.release());
      });
    } else if (local == u"colors") {
      ReadColors(reader, styles);
    } else {
      // Differential formats, table styles and extensions wait for their readers.
      reader.ReadOuterXml();
    }
  });
}

}  // namespace

int32_t XlsxBorderStyleCode(std::u16string_view text) { return IndexIn(kBorderStyles, text) + 1; }

int32_t XlsxPatternCode(std::u16string_view text) {
  int32_t i = IndexIn(kPatterns, text);
  return i < 0 ? 1 : i + 1;
}

TWbFillPattern ReadXlsxFill(TOpenXmlReader& reader, bool differential) {
  TWbFillPattern fill = TWbFillPattern::Create();
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local == u"patternFill") {
      if (differential) fill.Pattern = 2;
      const std::u16string type = reader.GetAttribute(u"patternType");
      if (!type.empty()) fill.Pattern = XlsxPatternCode(type);
      ForEachXlsxChild(reader, [&](const std::u16string& child) {
        const bool solid = fill.Pattern == 2 || fill.Pattern == 40;
        if (child == u"fgColor") {
          fill.FgColor = ReadXlsxColor(reader, solid ? 2 : 1);
          reader.SkipElement();
        } else if (child == u"bgColor") {
          fill.BgColor = ReadXlsxColor(reader, solid ? 1 : 2);
          reader.SkipElement();
        } else
          reader.ReadOuterXml();
      });
    } else if (local == u"gradientFill") {
      IExcelGradient gradient;
      if (reader.GetAttribute(u"type") == u"path") {
        gradient = std::make_shared<TExcelRectangularGradient>(
            reader.GetAttributeDouble(u"top", 0), reader.GetAttributeDouble(u"left", 0),
            reader.GetAttributeDouble(u"bottom", 0), reader.GetAttributeDouble(u"right", 0));
      } else {
        gradient = std::make_shared<TExcelLinearGradient>(reader.GetAttributeDouble(u"degree", 0));
      }
      const bool empty = reader.IsEmptyElement();
      std::vector<TGradientStop> stops;
      ForEachXlsxChild(reader, [&](const std::u16string& child) {
        if (child != u"stop") {
          reader.ReadOuterXml();
          return;
        }
        const double position = reader.GetAttributeDouble(u"position", 0);
        TExcelColor color = TExcelColor::FromUIColor(TUIColor::FromRgb(255, 255, 255));
        ForEachXlsxChild(reader, [&](const std::u16string& c) {
          if (c == u"color") {
            color = ReadXlsxColor(reader, 0);
            reader.SkipElement();
          } else
            reader.ReadOuterXml();
        });
        stops.push_back(TGradientStop::Create(position, color));
      });
      if (!empty) {
        gradient->SetStops(&stops);
        fill.SetGradient(gradient);
      }
    } else {
      reader.ReadOuterXml();
    }
  });
  // A gradient element without content leaves no gradient: such a fill stays a plain one.
  if (fill.Pattern == 40 && !fill.Gradient) fill.Pattern = 1;
  return fill;
}

TWbBorders ReadXlsxBorder(TOpenXmlReader& reader) {
  TWbBorders borders = TWbBorders::Create();
  if (reader.GetAttributeBool(u"diagonalUp", false)) borders.DiagonalStyle = TWbDiagonalBorder::DiagUp;
  if (reader.GetAttributeBool(u"diagonalDown", false))
    borders.DiagonalStyle = borders.DiagonalStyle == TWbDiagonalBorder::DiagUp ? TWbDiagonalBorder::Both
                                                                               : TWbDiagonalBorder::DiagDown;
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local == u"left" || local == u"start")
      ReadBorderSide(reader, borders.Left);
    else if (local == u"right" || local == u"end")
      ReadBorderSide(reader, borders.Right);
    else if (local == u"top")
      ReadBorderSide(reader, borders.Top);
    else if (local == u"bottom")
      ReadBorderSide(reader, borders.Bottom);
    else if (local == u"diagonal")
      ReadBorderSide(reader, borders.Diagonal);
    else
      reader.ReadOuterXml();
  });
  return borders;
}

void LoadXlsxStyles(TOpenXmlReader& reader, TWorkbookStyles& styles, bool allowLongFormats) {
  reader.SelectStylesPart();
  ForEachXlsxRoot(reader, [&](const std::u16string& local) {
    if (local == u"styleSheet")
      ReadStyleSheet(reader, styles, allowLongFormats);
    else
      reader.ReadOuterXml();
  });
}

}  // namespace workbook
