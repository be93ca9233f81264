/*
 * Loads the styles part into a TWorkbookStyles: number formats, fonts, fills, borders, formats of
 * styles and cells, named styles, palette, differential formats and table styles. LoadXlsxStyles
 * selects the part and ReadStyleSheet hands its sections to the list readers. Formats refer to
 * fonts, fills, borders and parent formats by position, so entries are added in document order.
 * ReadXlsxFill and ReadXlsxBorder serve both full styles and differential formats; for the latter
 * they also report which properties were given, because the others must not override a cell. Some
 * entries that cannot be used are reported and left out so that the rest still loads.
 */
#include "workbook/xlsx/xlsx_styles_reader.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/styles/font_record.h"
#include "workbook/styles/format_record.h"
#include "workbook/styles/gradient.h"
#include "workbook/styles/style_record.h"
#include "workbook/styles/table_styles.h"
#include "workbook/styles/workbook_styles.h"
#include "workbook/styles/xf_record.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_font_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

// A number format whose id is missing or does not parse as a format number: no cell can refer to it,
// so it is left out.
void TraceUnnumberedFormat(const TOpenXmlReader& reader, const std::u16string& code) {
  // Names the part for the message, or the file when the reader has no current part.
  const std::u16string part = reader.CurrentPart() ? reader.CurrentPart()->PartName : reader.FileName();
  // The id is read again from the current element to quote it as written, so this has to be called
  // while the reader still stands on the numFmt element.
  ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(
      0, u"The number format \"" + code + u"\" in " + part + u" is left out: its id \"" +
             std::u16string(reader.AttributeView(u"numFmtId")) + u"\" does not parse as a format number."));
}

namespace T = TXlsxTag;

// The words of a fill's pattern type, a border's style and the two alignments, each in the order of
// the numbers it stands for (patterns and border styles from 1, alignments from 0).
const TWordValues& PatternWords() {
  // XlsxPatternCode adds 1 to the position: none gives 1, solid 2 and gray0625, the last, 19.
  // ReadXlsxFill tests for the 2 of solid, so the order must not change.
  static const TWordValues w{T::none,          T::solid,          T::mediumGray,   T::darkGray,
                             T::lightGray,     T::darkHorizontal, T::darkVertical, T::darkDown,
                             T::darkUp,        T::darkGrid,       T::darkTrellis,  T::lightHorizontal,
                             T::lightVertical, T::lightDown,      T::lightUp,      T::lightGrid,
                             T::lightTrellis,  T::gray125,        T::gray0625};
  return w;
}

const TWordValues& BorderStyleWords() {
  // "none" is not listed on purpose of the arithmetic in XlsxBorderStyleCode: a word that is not
  // found gives -1 + 1 = 0, while thin gives 1 and slantDashDot 13.
  static const TWordValues w{T::thin,        T::medium,        T::dashed,     T::dotted,
                             T::thick,       T::double_,       T::hair,       T::mediumDashed,
                             T::dashDot,     T::mediumDashDot, T::dashDotDot, T::mediumDashDotDot,
                             T::slantDashDot};
  return w;
}

const TWordValues& HorizontalWords() {
  // Positions run from general at 0 to distributed at 7 and are cast straight to THWbAlignment, so
  // the order has to match that enumeration.
  static const TWordValues w{T::general, T::left,    T::center,           T::right,
                             T::fill,    T::justify, T::centerContinuous, T::distributed};
  return w;
}

const TWordValues& VerticalWords() {
  // Positions are cast straight to TVWbAlignment. Bottom is 2, the number ReadDxfAlignment falls
  // back to.
  static const TWordValues w{T::top, T::center, T::bottom, T::justify, T::distributed};
  return w;
}

// Overwrites the style and colour of the side it is given, so when an element occurs twice the
// later one wins.
void ReadBorderSide(TOpenXmlReader& reader, TWbOneBorder& side) {
  side.Style = XlsxBorderStyleCode(reader.GetAttribute(u"style"));
  // Stands when the side has no color child. It is set before the walk, which may replace it.
  side.Color = TExcelColor::Automatic();
  static const TTagSwitch kChildren{TXlsxTag::color};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == TXlsxTag::color) {
      side.Color = ReadXlsxColor(reader, 1);
      // The colour is read from the element while the reader stands on it; this then moves past
      // it.
      reader.SkipElement();
    } else
      reader.ReadOuterXml();
  });
}

// The alignment and protection children of an xf; other children are kept in the record.
void ReadXfChildren(TOpenXmlReader& reader, TXFRecord& xf) {
  static const TTagSwitch kChildren{TXlsxTag::alignment, TXlsxTag::protection};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == TXlsxTag::alignment) {
      TWbCellAlignment& a = xf.Alignment;
      // A missing or unknown word gives -1 and leaves the alignment that ReadXf created the record
      // with, General across and Bottom down.
      const int32_t h = HorizontalWords().Value(reader.AttributeView(u"horizontal"), -1);
      if (h >= 0) a.HAlignment = static_cast<THWbAlignment>(h);
      const int32_t v = VerticalWords().Value(reader.AttributeView(u"vertical"), -1);
      if (v >= 0) a.VAlignment = static_cast<TVWbAlignment>(v);
      // Keeps the low byte, so 255 stays 255 and 300 would become 44.
      a.Rotation = static_cast<uint8_t>(reader.GetAttributeInt(u"textRotation", 0) & 0xFF);
      a.WrapText = reader.GetAttributeBool(u"wrapText", false);
      a.Indent = static_cast<uint8_t>(reader.GetAttributeInt(u"indent", 0) & 0xFF);
      a.JustifyLastLine = reader.GetAttributeBool(u"justifyLastLine", false);
      a.ShrinkToFit = reader.GetAttributeBool(u"shrinkToFit", false);
      // Keeps the two low bits, so the result is in 0..3.
      a.ReadingOrder = static_cast<uint8_t>(reader.GetAttributeInt(u"readingOrder", 0) & 3);
      a.RelativeIndent = reader.GetAttributeInt(u"relativeIndent", 0);
      reader.SkipElement();
    } else if (tag == TXlsxTag::protection) {
      // A protection element that does not mention locked still means locked, so the fallback is
      // true.
      xf.Protection.Locked = reader.GetAttributeBool(u"locked", true);
      xf.Protection.Hidden = reader.GetAttributeBool(u"hidden", false);
      reader.SkipElement();
    } else {
      xf.AddFutureStorage(reader.ReadOuterXml());
    }
  });
}

// Reads one xf, for a named style or for a cell. The attributes are gathered first and make the
// record; the children then adjust it in place.
TRecordPtr<TXFRecord> ReadXf(TOpenXmlReader& reader, bool isStyle) {
  TLinkedStyle links;
  static constexpr std::array<std::u16string_view, 6> kApply = {u"applyNumberFormat", u"applyFont",
                                                                u"applyAlignment",    u"applyBorder",
                                                                u"applyFill",         u"applyProtection"};
  // The position in kApply fixes the slot: number format 1, font 2, alignment 3, border 4, fill 5,
  // protection 6. Slot 0 is not written here.
  for (size_t i = 0; i < kApply.size(); ++i) {
    // The apply attributes are stored the other way round for cells. For a style the flag is the
    // attribute itself, true when missing. For a cell it is the negation: applyFont="1" clears
    // Flags[2], and a missing applyFont sets it, so the font stays linked to the parent style.
    links.Flags[i + 1] =
        isStyle ? reader.GetAttributeBool(kApply[i], true) : !reader.GetAttributeBool(kApply[i], false);
  }
  int32_t fontId = reader.GetAttributeInt(u"fontId", 0);
  // Brought to 0 before the conversion below, which is meant for positions in the list.
  if (fontId < 0) fontId = 0;
  // The file counts fonts by position in its list, while the records refer to them by font index,
  // so the number is converted.
  const int32_t font = TFontRecordList::PositionToIndex(fontId);
  const int32_t format = reader.GetAttributeInt(u"numFmtId", 0);
  const int32_t fill = reader.GetAttributeInt(u"fillId", 0);
  const int32_t border = reader.GetAttributeInt(u"borderId", 0);
  // A style format has no parent. A cell format without xfId belongs to the first style format.
  const int32_t parent = isStyle ? TXFRecord::NoParent : reader.GetAttributeInt(u"xfId", 0);
  const bool quotePrefix = isStyle ? false : reader.GetAttributeBool(u"quotePrefix", false);
  const bool pivotButton = reader.GetAttributeBool(u"pivotButton", false);
  // Negative ids fall back to entry 0. The upper limit is not checked here, as the lists may still
  // be incomplete at this point. General and Bottom are the values that ReadXfChildren leaves when
  // the file names no alignment.
  TRecordPtr<TXFRecord> xf = TXFRecord::CreateFromValues(
      font, format < 0 ? 0 : format, fill < 0 ? 0 : fill, border < 0 ? 0 : border, isStyle,
      parent < 0 ? 0 : parent, THWbAlignment::General, TVWbAlignment::Bottom, true, false, false, false,
      quotePrefix, 0, 0, 0, pivotButton, links);
  ReadXfChildren(reader, *xf);
  return xf;
}

// Shared by cellStyleXfs and cellXfs. The list position of a record is what xfId refers to, so the
// order of the file is kept.
void ReadXfList(TOpenXmlReader& reader, TXFRecordList& list, bool isStyle) {
  static const TTagSwitch kChildren{TXlsxTag::xf};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == TXlsxTag::xf)
      list.Add(ReadXf(reader, isStyle));
    else
      reader.ReadOuterXml();
  });
}

void ReadColors(TOpenXmlReader& reader, TWorkbookStyles& styles) {
  static const TTagSwitch kChildren{TXlsxTag::mruColors, TXlsxTag::indexedColors};
  static const TTagSwitch kIndexed{TXlsxTag::rgbColor};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == TXlsxTag::mruColors) {
      // Recent colours are not interpreted, just stored as XML.
      styles.KeptRecentColors.push_back(reader.ReadOuterXml());
      return;
    }
    if (tag != TXlsxTag::indexedColors) {
      reader.ReadOuterXml();
      return;
    }
    // Counts rgbColor elements only, so a foreign child does not shift the entries after it.
    int32_t i = 0;
    ForEachXlsxTag(reader, kIndexed, [&](int32_t child) {
      if (child == TXlsxTag::rgbColor) {
        // The first eight entries are skipped and those from 64 on are ignored: the entry with i =
        // 8 sets palette colour 0, and i = 63 sets colour 55.
        if (i >= 8 && i < 64) {
          // The alpha byte is forced to opaque whatever the file holds: 00FF0000 becomes FFFF0000.
          uint32_t rgb = static_cast<uint32_t>(reader.GetAttributeHex(u"rgb", 0)) | 0xFF000000u;
          styles.SetPaletteColor(i - 8, TUIColor::FromUInt32(rgb));
        }
        ++i;
      }
      reader.ReadOuterXml();
    });
  });
}

// Sends each section to the list it fills. Children that kChildren does not name are stored as XML
// in KeptXlsxElements.
void ReadStyleSheet(TOpenXmlReader& reader, TWorkbookStyles& styles, bool allowLongFormats) {
  using namespace TXlsxTag;
  static const TTagSwitch kChildren{numFmts, fonts,      fills,  borders, cellStyleXfs,
                                    cellXfs, cellStyles, colors, dxfs,    tableStyles};
  static const TTagSwitch kFormats{numFmt};
  static const TTagSwitch kFonts{font};
  static const TTagSwitch kFills{fill};
  static const TTagSwitch kBorders{border};
  static const TTagSwitch kStyles{cellStyle};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == numFmts) {
      ForEachXlsxTag(reader, kFormats, [&](int32_t child) {
        if (child == numFmt) {
          const std::u16string code = reader.GetAttribute(u"formatCode");
          // The -1 marks an id that is missing, so the test below can tell it from format 0.
          const int32_t id = reader.GetAttributeInt(u"numFmtId", -1);
          if (id < 0 && reader.Tolerant()) {
            // A format without a number cannot be referred to by any cell: a tolerant read leaves it
            // out (a strict one ends in TFormatRecord::Create).
            TraceUnnumberedFormat(reader, code);
          } else {
            styles.Formats.AddFormat(TFormatRecord::Create(code, id, allowLongFormats, reader.FileName()));
          }
        }
        // Runs for a format that was added, one that was left out and a foreign child alike, so
        // the reader moves on in each case.
        reader.ReadOuterXml();
      });
    } else if (tag == fonts) {
      ForEachXlsxTag(reader, kFonts, [&](int32_t child) {
        if (child != font) {
          reader.ReadOuterXml();
          return;
        }
        // What the font element does not mention stays at these values: Arial at 200 twentieths of
        // a point, which is 10 points.
        TWbFont read = TWbFont::CreateDefault();
        read.Name = u"Arial";
        read.Size20 = 200;
        // The null pointer says that no record of the given attributes is wanted; ReadDxf passes
        // one.
        ReadXlsxFont(reader, read, nullptr);
        styles.Fonts.Add(TFontRecord::BuildFromWbFont(read));
      });
    } else if (tag == fills) {
      ForEachXlsxTag(reader, kFills, [&](int32_t child) {
        // Not differential: a patternFill without a type keeps the pattern of a newly created fill
        // instead of becoming solid.
        if (child == fill)
          styles.Fills.Append(ReadXlsxFill(reader, false));
        else
          reader.ReadOuterXml();
      });
    } else if (tag == borders) {
      ForEachXlsxTag(reader, kBorders, [&](int32_t child) {
        if (child == border)
          styles.Borders.Append(ReadXlsxBorder(reader));
        else
          reader.ReadOuterXml();
      });
    } else if (tag == cellStyleXfs) {
      // The last argument makes these style formats, which have no parent and read the apply
      // attributes directly.
      ReadXfList(reader, styles.StyleXFs, true);
    } else if (tag == cellXfs) {
      ReadXfList(reader, styles.CellXFs, false);
    } else if (tag == cellStyles) {
      ForEachXlsxTag(reader, kStyles, [&](int32_t child) {
        if (child != cellStyle) {
          reader.ReadOuterXml();
          return;
        }
        TRecordPtr<TStyleRecord> style;
        // The attributes are read and checked inside the try, so an exception leaves the reader on
        // the cellStyle element and the handler has to consume it.
        try {
          style = TStyleRecord::CreateFromXlsx(
              reader.GetAttribute(u"name"), reader.GetAttributeInt(u"xfId", 0),
              reader.GetAttributeInt(u"builtinId", -1), reader.GetAttributeInt(u"iLevel", -1),
              reader.GetAttributeBool(u"hidden", false), reader.GetAttributeBool(u"customBuiltin", false));
        } catch (const EVadiDazCoreException& e) {
          // A user style without a usable name (empty or too long) is left out; the cells keep
          // their formats.
          ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
              e.Message() + u" (" + reader.FileName() + u")", u"cellStyle"));
          reader.ReadOuterXml();
          return;
        }
        // The children are walked before the duplicate test, because the reader must pass the
        // element even when the style is then discarded.
        ForEachXlsxChild(
            reader, [&](const std::u16string&) { style->KeptElements.push_back(reader.ReadOuterXml()); });
        // Two styles of one name: the first stays.
        if (!styles.Styles.HasStyle(style->Name)) styles.Styles.Add(std::move(style));
      });
    } else if (tag == colors) {
      ReadColors(reader, styles);
    } else if (tag == dxfs) {
      // Differential formats are appended in file order, which is the order the dxfId of a table
      // style element counts in.
      LoadXlsxDxfs(reader, styles.Dxfs, allowLongFormats);
    } else if (tag == tableStyles) {
      // With offset 0 a dxfId is used as written.
      LoadXlsxTableStyles(reader, styles.TableStyles, 0);
    } else {
      styles.KeptXlsxElements.push_back(reader.ReadOuterXml());
    }
  });
}

}  // namespace

// A missing or unknown word gives 0, that is no line; thin, at position 0, gives 1.
int32_t XlsxBorderStyleCode(std::u16string_view text) { return BorderStyleWords().Value(text, -1) + 1; }

// A missing or unknown word falls back to position 0 and so to 1, the code of none, and never to
// 0.
int32_t XlsxPatternCode(std::u16string_view text) { return PatternWords().Value(text, 0) + 1; }

// Reads the patternFill or gradientFill below the current element. With differential set, a
// pattern without a type counts as solid; given, when not null, receives which properties the file
// named.
TWbFillPattern ReadXlsxFill(TOpenXmlReader& reader, bool differential, TWbApplyFillPattern* given) {
  TWbFillPattern fill = TWbFillPattern::Create();
  TWbApplyFillPattern flags;
  static const TTagSwitch kChildren{TXlsxTag::patternFill, TXlsxTag::gradientFill};
  static const TTagSwitch kColors{TXlsxTag::fgColor, TXlsxTag::bgColor};
  static const TTagSwitch kStops{TXlsxTag::stop};
  static const TTagSwitch kStopColor{TXlsxTag::color};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == TXlsxTag::patternFill) {
      // Differential fills often name just a colour, so solid (2) is assumed. The Pattern flag
      // stays false unless patternType is there.
      if (differential) fill.Pattern = 2;
      const std::u16string type = reader.GetAttribute(u"patternType");
      if (!type.empty()) {
        fill.Pattern = XlsxPatternCode(type);
        flags.Pattern = true;
      }
      ForEachXlsxTag(reader, kColors, [&](int32_t child) {
        // Worked out from the pattern, which is settled before the children are walked. For a
        // solid fill the second argument of ReadXlsxColor is swapped between the two colours: 2
        // for fgColor and 1 for bgColor, and the reverse for other patterns.
        const bool solid = fill.Pattern == 2 || fill.Pattern == 40;
        if (child == TXlsxTag::fgColor) {
          fill.FgColor = ReadXlsxColor(reader, solid ? 2 : 1);
          flags.FgColor = true;
          reader.SkipElement();
        } else if (child == TXlsxTag::bgColor) {
          fill.BgColor = ReadXlsxColor(reader, solid ? 1 : 2);
          flags.BgColor = true;
          reader.SkipElement();
        } else
          reader.ReadOuterXml();
      });
    } else if (tag == TXlsxTag::gradientFill) {
      static const TTagSwitch kTypes{TXlsxTag::path};
      // A missing type or another word than path means a linear gradient. The four edges are then
      // left at 0 and the angle is used; for a path it is the other way round.
      const bool path = kTypes(reader.AttributeView(u"type")) == TXlsxTag::path;
      const double top = path ? reader.GetAttributeDouble(u"top", 0) : 0;
      const double left = path ? reader.GetAttributeDouble(u"left", 0) : 0;
      const double bottom = path ? reader.GetAttributeDouble(u"bottom", 0) : 0;
      const double right = path ? reader.GetAttributeDouble(u"right", 0) : 0;
      const double degree = path ? 0 : reader.GetAttributeDouble(u"degree", 0);
      // Must be asked before the stops are walked, because the walk takes the reader off the start
      // tag.
      const bool empty = reader.IsEmptyElement();
      // Set for a gradient element even if the gradient is dropped later on.
      flags.Pattern = true;
      // The stops are collected first and turned into a gradient after the walk, so an exception
      // from an invalid value comes when the element is already consumed.
      std::vector<std::pair<double, TExcelColor>> read;
      ForEachXlsxTag(reader, kStops, [&](int32_t child) {
        if (child != TXlsxTag::stop) {
          reader.ReadOuterXml();
          return;
        }
        const double position = reader.GetAttributeDouble(u"position", 0);
        // A stop without a color child is white.
        TExcelColor color = TExcelColor::FromUIColor(TUIColor::FromRgb(255, 255, 255));
        ForEachXlsxTag(reader, kStopColor, [&](int32_t c) {
          if (c == TXlsxTag::color) {
            color = ReadXlsxColor(reader, 0);
            reader.SkipElement();
          } else
            reader.ReadOuterXml();
        });
        read.emplace_back(position, color);
      });
      if (!empty) {
        // An edge or a stop outside 0..1 makes the gradient unreadable: the fill stays a plain one and
        // the rest of the styles load.
        try {
          IExcelGradient gradient =
              path ? IExcelGradient(NewRectangularGradient(nullptr, top, left, bottom, right))
                   : IExcelGradient(NewLinearGradient(nullptr, degree));
          std::vector<TGradientStop> stops;
          stops.reserve(read.size());
          for (const auto& [position, color] : read) stops.push_back(TGradientStop::Create(position, color));
          gradient->SetStops(&stops);
          // Comes last in the try, so an exception from the edges, the angle or the stops leaves
          // the fill without a half-built gradient.
          fill.SetGradient(gradient);
        } catch (const EVadiDazCoreException& e) {
          ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
              e.Message() + u" (" + reader.FileName() + u")", u"gradientFill"));
        }
      }
    } else {
      reader.ReadOuterXml();
    }
  });
  // A gradient element without content leaves no gradient: such a fill stays a plain one.
  if (fill.Pattern == 40 && !fill.Gradient) fill.Pattern = 1;
  // Full styles pass no pointer, since they define the whole fill.
  if (given) *given = flags;
  return fill;
}

// Reads the sides of a border. The optional given receives which sides were named; the optional
// inside receives the horizontal and vertical lines between cells.
TWbBorders ReadXlsxBorder(TOpenXmlReader& reader, TWbApplyBorders* given, TWbOutsideBorders* inside) {
  TWbBorders borders = TWbBorders::Create();
  TWbApplyBorders flags = TWbApplyBorders::Create();
  if (reader.GetAttributeBool(u"diagonalUp", false)) borders.DiagonalStyle = TWbDiagonalBorder::DiagUp;
  // Looks at the value set just before: up and down together give Both, down alone gives DiagDown.
  if (reader.GetAttributeBool(u"diagonalDown", false))
    borders.DiagonalStyle = borders.DiagonalStyle == TWbDiagonalBorder::DiagUp ? TWbDiagonalBorder::Both
                                                                               : TWbDiagonalBorder::DiagDown;
  // Presence counts, not the value: diagonalUp="0" also marks the direction as given, so a
  // differential format can switch a diagonal off.
  flags.DiagonalKind = reader.HasAttribute(u"diagonalUp") || reader.HasAttribute(u"diagonalDown");
  using namespace TXlsxTag;
  static const TTagSwitch kSides{left, start, right, end, top, bottom, diagonal, horizontal, vertical};
  ForEachXlsxTag(reader, kSides, [&](int32_t tag) {
    // The file may call the sides left and right or start and end; both pairs end up in the same
    // two fields.
    if (tag == left || tag == start) {
      ReadBorderSide(reader, borders.Left);
      flags.Left = true;
    } else if (tag == right || tag == end) {
      ReadBorderSide(reader, borders.Right);
      flags.Right = true;
    } else if (tag == top) {
      ReadBorderSide(reader, borders.Top);
      flags.Top = true;
    } else if (tag == bottom) {
      ReadBorderSide(reader, borders.Bottom);
      flags.Bottom = true;
    } else if (tag == diagonal) {
      ReadBorderSide(reader, borders.Diagonal);
      flags.Diagonal = true;
    } else if (tag == horizontal && inside) {
      ReadBorderSide(reader, inside->Horizontal);
      inside->HorizontalPresent = true;
    } else if (tag == vertical && inside) {
      ReadBorderSide(reader, inside->Vertical);
      inside->VerticalPresent = true;
    } else {
      reader.ReadOuterXml();
    }
  });
  if (given) *given = flags;
  return borders;
}

namespace {

// The alignment child of a dxf: each attribute present and not empty is given.
void ReadDxfAlignment(TOpenXmlReader& reader, TDXFRecord& dxf) {
  TWbCellAlignment& a = dxf.Alignment;
  TWbApplyCellAlignment& f = dxf.AlignmentFlags;
  if (reader.HasAttribute(u"horizontal")) {
    const int32_t h = HorizontalWords().Value(reader.AttributeView(u"horizontal"), -1);
    // An unknown word becomes general (0) and still counts as given, while ReadXfChildren would
    // leave the alignment as it was.
    a.HAlignment = static_cast<THWbAlignment>(h < 0 ? 0 : h);
    f.HAlignment = true;
  }
  if (reader.HasAttribute(u"vertical")) {
    const int32_t v = VerticalWords().Value(reader.AttributeView(u"vertical"), -1);
    // An unknown word becomes bottom, which is position 2 in VerticalWords.
    a.VAlignment = static_cast<TVWbAlignment>(v < 0 ? 2 : v);
    f.VAlignment = true;
  }
  // The single = is intended here and in the tests below: it stores the flag and tests it in one
  // step, so the value is read only when the attribute is there.
  if ((f.Rotation = reader.HasAttribute(u"textRotation")))
    a.Rotation = static_cast<uint8_t>(reader.GetAttributeInt(u"textRotation", 0) & 0xFF);
  if ((f.WrapText = reader.HasAttribute(u"wrapText")))
    a.WrapText = reader.GetAttributeBool(u"wrapText", false);
  if ((f.Indent = reader.HasAttribute(u"indent")))
    a.Indent = static_cast<uint8_t>(reader.GetAttributeInt(u"indent", 0) & 0xFF);
  if ((f.JustifyLastLine = reader.HasAttribute(u"justifyLastLine")))
    a.JustifyLastLine = reader.GetAttributeBool(u"justifyLastLine", false);
  if ((f.ShrinkToFit = reader.HasAttribute(u"shrinkToFit")))
    a.ShrinkToFit = reader.GetAttributeBool(u"shrinkToFit", false);
  if ((f.ReadingOrder = reader.HasAttribute(u"readingOrder")))
    a.ReadingOrder = static_cast<uint8_t>(reader.GetAttributeInt(u"readingOrder", 0) & 3);
  if ((f.RelativeIndent = reader.HasAttribute(u"relativeIndent")))
    a.RelativeIndent = reader.GetAttributeInt(u"relativeIndent", 0);
  reader.ReadOuterXml();
}

// Reads one differential format. The flags next to each value tell what the file really set; a
// value without its flag is a default and must not be applied.
TRecordPtr<TDXFRecord> ReadDxf(TOpenXmlReader& reader, bool allowLongFormats) {
  TRecordPtr<TDXFRecord> dxf = TDXFRecord::CreateEmpty();
  using namespace TXlsxTag;
  static const TTagSwitch kChildren{alignment, border, fill, font, numFmt, protection};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == alignment) {
      ReadDxfAlignment(reader, *dxf);
    } else if (tag == border) {
      // Made for the call and handed to the record only if it holds something, so InnerBorders
      // stays null for a format without inner lines.
      std::unique_ptr<TWbOutsideBorders> inside = std::make_unique<TWbOutsideBorders>();
      dxf->Borders = ReadXlsxBorder(reader, &dxf->BorderFlags, inside.get());
      if (!inside->IsEmpty()) dxf->InnerBorders = std::move(inside);
    } else if (tag == fill) {
      dxf->Fill = ReadXlsxFill(reader, true, &dxf->FillFlags);
    } else if (tag == font) {
      // No font name or size is preset here, unlike in ReadStyleSheet, because the apply flags say
      // which parts of the font count.
      TWbFont read = TWbFont::CreateDefault();
      TWbApplyFont apply = TWbApplyFont::Create();
      ReadXlsxFont(reader, read, &apply);
      dxf->Font = read;
      dxf->FontFlags = apply;
    } else if (tag == numFmt) {
      const int32_t id = reader.GetAttributeInt(u"numFmtId", -1);
      // Applies to strict reads as well: unlike ReadStyleSheet, there is no test of Tolerant()
      // before the format is left out.
      if (id < 0) {
        // The format cannot be numbered: the rest of the format still applies.
        TraceUnnumberedFormat(reader, reader.GetAttribute(u"formatCode"));
      } else {
        // The record carries its own code and id, so it does not go through the workbook's list of
        // formats.
        dxf->NumberFormat = TFormatRecord::Create(reader.GetAttribute(u"formatCode"), id, allowLongFormats,
                                                  reader.FileName());
      }
      reader.ReadOuterXml();
    } else if (tag == protection) {
      // The flag is stored and tested in one step; locked="0" gives a flag that is set with a
      // value of false.
      if ((dxf->ProtectionFlags.Locked = reader.HasAttribute(u"locked")))
        dxf->Protection.Locked = reader.GetAttributeBool(u"locked", true);
      if ((dxf->ProtectionFlags.Hidden = reader.HasAttribute(u"hidden")))
        dxf->Protection.Hidden = reader.GetAttributeBool(u"hidden", false);
      reader.ReadOuterXml();
    } else {
      dxf->KeptElements.push_back(reader.ReadOuterXml());
    }
  });
  return dxf;
}

}  // namespace

// Gives callers outside this unit access to ReadDxf for a single format; the reader must stand on
// the element that holds it.
TRecordPtr<TDXFRecord> ReadXlsxDxf(TOpenXmlReader& reader, bool allowLongFormats) {
  return ReadDxf(reader, allowLongFormats);
}

// Adds to what the list already holds, and foreign children do not take up a position.
void LoadXlsxDxfs(TOpenXmlReader& reader, TDXFRecordList& dxfs, bool allowLongFormats) {
  static const TTagSwitch kChildren{TXlsxTag::dxf};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == TXlsxTag::dxf)
      dxfs.Add(ReadDxf(reader, allowLongFormats));
    else
      reader.ReadOuterXml();
  });
}

// Reads the table styles and the two default names. dxfOffset is added to each dxfId, for a list
// of differential formats in which those of this file do not start at 0.
void LoadXlsxTableStyles(TOpenXmlReader& reader, TXlsxTableStyleRecordList& styles, int32_t dxfOffset) {
  // The default names are attributes of the container, so they are read before its children are
  // walked.
  styles.DefaultTableStyle = reader.GetAttribute(u"defaultTableStyle");
  styles.DefaultPivotStyle = reader.GetAttribute(u"defaultPivotStyle");
  static const TTagSwitch kChildren{TXlsxTag::tableStyle};
  static const TTagSwitch kElements{TXlsxTag::tableStyleElement};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag != TXlsxTag::tableStyle) {
      reader.ReadOuterXml();
      return;
    }
    // A style that does not say otherwise is offered for both pivot tables and tables.
    auto style = std::make_unique<TXlsxTableStyleRecord>(reader.GetAttribute(u"name"),
                                                         reader.GetAttributeBool(u"pivot", true),
                                                         reader.GetAttributeBool(u"table", true));
    ForEachXlsxTag(reader, kElements, [&](int32_t child) {
      if (child == TXlsxTag::tableStyleElement) {
        const int32_t type = TableStyleElementType(reader.GetAttribute(u"type"));
        const int32_t size = reader.GetAttributeInt(u"size", 1);
        // Without a dxfId the index is -1 after the offset: the element is dropped.
        const int64_t dxf =
            reader.HasAttribute(u"dxfId") ? int64_t(reader.GetAttributeInt(u"dxfId", 0)) + dxfOffset : -1;
        // The sum is made in 64 bits so that it cannot overflow, and it is checked before it is
        // narrowed: dxfId 3 with offset 10 gives 13, and a sum above INT32_MAX drops the element.
        if (dxf >= 0 && dxf <= INT32_MAX) style->SetElement(type, size, static_cast<int32_t>(dxf));
      }
      reader.ReadOuterXml();
    });
    // The style is added even when none of its elements was usable, so its name can still be
    // found.
    styles.Add(std::move(style));
  });
}

void LoadXlsxStyles(TOpenXmlReader& reader, TWorkbookStyles& styles, bool allowLongFormats) {
  // Moves the reader to the styles part, so another part must not be in the middle of being read.
  reader.SelectStylesPart();
  static const TTagSwitch kRoot{TXlsxTag::styleSheet};
  // A root other than styleSheet is passed over and adds nothing to the styles.
  ForEachXlsxRootTag(reader, kRoot, [&](int32_t tag) {
    if (tag == TXlsxTag::styleSheet)
      ReadStyleSheet(reader, styles, allowLongFormats);
    else
      reader.ReadOuterXml();
  });
}

}  // namespace workbook
