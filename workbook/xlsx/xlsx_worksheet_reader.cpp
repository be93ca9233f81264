/*
 * Turns a sheet part into a TXlsxWorksheet. ReadXlsxWorksheet resolves the relationship id to a
 * part, classifies its first root element and asks onRoot for the cell reader; ReadWorksheetRoot
 * then sends the root's children to helpers by tag. What handles a child has to leave the reader
 * past it, or the loop would meet the same element again. The expected row count and default row
 * height are handed to the cell reader as they are met, so they are there for the cells only when
 * they precede sheetData. Elements not modelled here are either kept as written or moved past.
 */
#include "workbook/xlsx/xlsx_worksheet_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_address.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/package/openxml_namespaces.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xml/name_tags.h"
#include "workbook/xlsx/custom_xml.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/value_reports.h"
#include "workbook/xlsx/xlsx_cf_reader.h"
#include "workbook/xlsx/xlsx_font_reader.h"
#include "workbook/xlsx/xlsx_sheet_features.h"
#include "workbook/xlsx/xlsx_table_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

// Numbers scaled into 32 bits; a value that does not fit is a range error.
int32_t ScaledInt32(double value, bool round) {
  // nearbyint follows the current rounding mode, by default to the nearest whole number with ties
  // to even; trunc drops the fraction towards zero.
  const double v = round ? std::nearbyint(value) : std::trunc(value);
  // Written as a negated range test so that NaN, which fails both comparisons, also ends in the
  // error and does not reach the cast.
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) throw ERangeError("Range check error");
  return static_cast<int32_t>(v);
}

// A size of the sheet scaled into 32 bits: past what a whole number holds, a tolerant read cuts it at
// its end (none is 0); a strict one ends in the range error.
int32_t ScaledSize(const TOpenXmlReader& reader, double value, bool round) {
  if (!reader.Tolerant()) return ScaledInt32(value, round);
  const double v = round ? std::nearbyint(value) : std::trunc(value);
  if (std::isnan(v)) return 0;
  // Both ends are returned directly because casting a double outside the 32-bit range is undefined
  // behaviour.
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// The widest a column can be, in characters; the highest a row can be, in points.
constexpr double kMaxColumnChars = 255;
// In twentieths of a point this is 409.5 * 20 = 8190, the same limit that ReadSheetFormatPr clamps
// the default row height to.
constexpr double kMaxRowPoints = 409.5;

// A width in characters cut at the widest a column can be, the cut traced.
double CutColumnChars(const TOpenXmlReader& reader, std::u16string_view element, std::u16string_view name,
                      double width) {
  // The attribute's own text goes along with the parsed number, so that the trace can show what
  // was written.
  return CutAttributeValue(reader, element, name, reader.AttributeView(name), width, kMaxColumnChars,
                           u"255 characters");
}

// Clears the bit when on is false, so a flag read as false overrides whatever the word held
// before. The casts are needed because the bit operators work in int.
void SetBit(uint16_t& word, uint16_t bit, bool on) {
  if (on)
    word = static_cast<uint16_t>(word | bit);
  else
    word = static_cast<uint16_t>(word & ~bit);
}

// Maps a pane name to its number. A missing or unknown name, and topLeft too, ends in the default
// and gives 3.
int32_t PaneFromName(std::u16string_view name) {
  static const TTagSwitch kPanes{TXlsxTag::bottomRight, TXlsxTag::topRight, TXlsxTag::bottomLeft};
  switch (kPanes(name)) {
    case TXlsxTag::bottomRight:
      return 0;
    case TXlsxTag::topRight:
      return 1;
    case TXlsxTag::bottomLeft:
      return 2;
    default:
      return 3;
  }
}

// A cell reference of an attribute as 0-based row and column; false when there is none or it does not
// parse (traced).
bool ReadCellAttribute(TOpenXmlReader& reader, std::u16string_view name, int32_t& row, int32_t& col) {
  const TCellAddress a = reader.GetAttributeCellAddress(name);
  // row and col are left untouched on this path, so a caller's preset values survive. A reference
  // such as B3 gives row 2 and col 1.
  if (a.IsNull()) return false;
  row = a.Row - 1;
  col = a.Col - 1;
  return true;
}

// Reads sheetPr into the sheet's flag word, sheet extension fields and names. The attributes come
// first, since the child walk at the end moves past the element.
void ReadSheetPr(TOpenXmlReader& reader, TXlsxWorksheet& sheet) {
  int32_t row = 0, col = 0;
  if (ReadCellAttribute(reader, u"syncRef", row, col)) {
    sheet.HasSync = true;
    sheet.SyncRow = row;
    sheet.SyncCol = col;
  }
  // These four bits are written whether or not the attribute is there; a missing one clears its
  // bit.
  SetBit(sheet.WsBool, 0x1000, reader.GetAttributeBool(u"syncHorizontal", false));
  SetBit(sheet.WsBool, 0x2000, reader.GetAttributeBool(u"syncVertical", false));
  SetBit(sheet.WsBool, 0x8000, reader.GetAttributeBool(u"transitionEntry", false));
  SetBit(sheet.WsBool, 0x4000, reader.GetAttributeBool(u"transitionEvaluation", false));
  // The extension is flagged only when the value differs from its default of true, so a sheet
  // without such a setting does not gain one here. The next test follows the same rule.
  if (!reader.GetAttributeBool(u"published", true)) {
    sheet.HasSheetExt = true;
    sheet.Published = false;
  }
  if (!reader.GetAttributeBool(u"enableFormatConditionsCalculation", true)) {
    sheet.HasSheetExt = true;
    sheet.ConditionalFormatsCalculated = false;
  }
  sheet.CodeName = reader.GetAttribute(u"codeName");
  sheet.FilterMode = reader.GetAttributeBool(u"filterMode", false);
  static const TTagSwitch kChildren{TXlsxTag::tabColor, TXlsxTag::outlinePr, TXlsxTag::pageSetUpPr};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == TXlsxTag::tabColor) {
      sheet.HasSheetExt = true;
      sheet.TabColor = ReadXlsxColor(reader, 0);
      reader.SkipElement();
    } else if (tag == TXlsxTag::outlinePr) {
      // The outline bits, like the page set-up bits below, change only when their element is
      // present. Without it WsBool keeps its earlier values, and the true defaults here apply to
      // attributes missing from an element that is there.
      SetBit(sheet.WsBool, 0x0020, reader.GetAttributeBool(u"applyStyles", false));
      SetBit(sheet.WsBool, 0x0040, reader.GetAttributeBool(u"summaryBelow", true));
      SetBit(sheet.WsBool, 0x0080, reader.GetAttributeBool(u"summaryRight", true));
      SetBit(sheet.WsBool, 0x0400, reader.GetAttributeBool(u"showOutlineSymbols", true));
      reader.SkipElement();
    } else if (tag == TXlsxTag::pageSetUpPr) {
      SetBit(sheet.WsBool, 0x0001, reader.GetAttributeBool(u"autoPageBreaks", true));
      SetBit(sheet.WsBool, 0x0100, reader.GetAttributeBool(u"fitToPage", false));
      reader.SkipElement();
    } else {
      reader.ReadOuterXml();
    }
  });
}

// Works out the default column width in 1/256 of a character and the default row height in 1/20 of
// a point, falling back on the default font's measures when the file gives none.
void ReadSheetFormatPr(TOpenXmlReader& reader, TXlsxWorksheet& sheet,
                       const TXlsxSheetReadSettings& settings) {
  sheet.HasFormatPr = true;
  // Widths past the widest column: a tolerant read cuts them there, a strict one ends in the range
  // error when they do not fit 32 bits.
  const bool tolerant = reader.Tolerant();
  double base = reader.GetAttributeDouble(u"baseColWidth", 8);
  // The negated test replaces zero, negative numbers and NaN alike with 8.
  if (!(base > 0)) base = 8;
  if (tolerant) base = CutColumnChars(reader, u"sheetFormatPr", u"baseColWidth", base);
  // XlsxDefaultColWidth rounds this number into 32 bits, so a strict read has to refuse larger
  // values before the call.
  if (!(base < 2147483647.0)) throw ERangeError("Range check error");
  if (reader.GetAttribute(u"defaultColWidth").empty()) {
    // Without a callback that measures the font, a digit width of 7 is assumed; with a base of 8
    // characters that gives a default width of 2340.
    const double digitWidth = settings.DefaultFontDigitWidth ? settings.DefaultFontDigitWidth() : 7;
    sheet.DefaultColWidth = XlsxDefaultColWidth(base, digitWidth);
  } else {
    double width = reader.GetAttributeDouble(u"defaultColWidth", 0);
    if (tolerant) width = std::max(CutColumnChars(reader, u"sheetFormatPr", u"defaultColWidth", width), 0.0);
    // The fraction is dropped here, whereas ReadCol rounds. A width of 9.140625 gives 9.140625 *
    // 256 = 2340.
    sheet.DefaultColWidth = ScaledInt32(width * 256, false);
  }
  int32_t height;
  if (!reader.GetAttribute(u"defaultRowHeight").empty()) {
    // A tolerant read cuts a height past the highest row there, traced, as it cuts widths.
    double points = reader.GetAttributeDouble(u"defaultRowHeight", 0);
    if (tolerant)
      points = CutAttributeValue(reader, u"sheetFormatPr", u"defaultRowHeight",
                                 reader.AttributeView(u"defaultRowHeight"), points, kMaxRowPoints,
                                 u"409.5 points");
    height = ScaledSize(reader, points * 20, false);
  } else {
    // The callback's value is used without scaling, so it has to be in twentieths of a point
    // already; 255 stands for 12.75 points.
    height = settings.DefaultFontRowHeight ? settings.DefaultFontRowHeight() : 255;
  }
  // Bounds the height from whichever source it came. A strict read has no earlier cut, so 500
  // points, scaled to 10000, become 8190 here.
  sheet.DefaultRowHeight = height < 0 ? 0 : height > 8190 ? 8190 : height;
  uint16_t options = 0;
  SetBit(options, 0x1, reader.GetAttributeBool(u"customHeight", false));
  SetBit(options, 0x2, reader.GetAttributeBool(u"zeroHeight", false));
  SetBit(options, 0x4, reader.GetAttributeBool(u"thickTop", false));
  SetBit(options, 0x8, reader.GetAttributeBool(u"thickBottom", false));
  sheet.DefaultRowOptions = options;
  reader.SkipElement();
}

// Adds one column range to the sheet, or nothing when its bounds are unusable. The reader stays on
// the col element in each case, and ReadCols moves past it.
void ReadCol(TOpenXmlReader& reader, TXlsxWorksheet& sheet) {
  const int32_t min = reader.GetAttributeInt(u"min", -1);
  const int32_t max = reader.GetAttributeInt(u"max", -1);
  if (min <= 0 || max <= 0) return;
  // Noted separately because the read below puts 8.43 in place of a missing width, after which the
  // two cases look the same.
  const bool hasWidth = !reader.GetAttribute(u"width").empty();
  TXlsxColumn c;
  double width = reader.GetAttributeDouble(u"width", 8.43);
  if (reader.Tolerant()) width = CutColumnChars(reader, u"col", u"width", width);
  // Rounded to the nearest 1/256 of a character: 8.43 * 256 = 2158.08 gives 2158.
  c.Width = ScaledSize(reader, width * 256, true);
  c.XF = reader.GetAttributeInt(u"style", 0);
  int32_t options = 0;
  if (reader.GetAttributeBool(u"hidden", false)) options |= 0x1;
  if (reader.GetAttributeBool(u"customWidth", false) && hasWidth) options |= 0x2;
  if (reader.GetAttributeBool(u"bestFit", false)) options |= 0x4;
  if (reader.GetAttributeBool(u"phonetic", false)) options |= 0x8;
  // The outline level takes bits 8 to 10, so level 3 adds 0x300. The mask keeps a larger number
  // from spilling into the collapsed bit at 0x1000.
  options |= (reader.GetAttributeInt(u"outlineLevel", 0) & 7) << 8;
  if (reader.GetAttributeBool(u"collapsed", false)) options |= 0x1000;
  c.Options = options;
  // Columns past the sheet's last one are cut at it; a range that starts past it holds nothing.
  if (min > XlsxMaxColumns) return;
  // The file counts columns from 1 with both ends included, the model from 0: min 3 and max 5
  // become First 2 and Last 4.
  c.First = min - 1;
  c.Last = (max > XlsxMaxColumns ? XlsxMaxColumns : max) - 1;
  // Reached when max is smaller than min; such a range is dropped, not swapped.
  if (c.Last < c.First) return;
  sheet.Columns.push_back(c);
}

void ReadBreaks(TOpenXmlReader& reader, std::vector<TXlsxPageBreak>& breaks) {
  static const TTagSwitch kChildren{TXlsxTag::brk};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    // Breaks not marked as manual are passed over, and the element is still consumed below.
    if (tag == TXlsxTag::brk && reader.GetAttributeBool(u"man", false)) {
      breaks.push_back(TXlsxPageBreak{reader.GetAttributeInt(u"id", 0), reader.GetAttributeInt(u"min", 0),
                                      reader.GetAttributeInt(u"max", 0)});
    }
    if (tag == TXlsxTag::brk)
      reader.SkipElement();
    else
      reader.ReadOuterXml();
  });
}

// The sheet's autoFilter: its range, and its children kept as written.
void ReadAutoFilter(TOpenXmlReader& reader, TXlsxWorksheet& sheet) {
  // Read before the walk, which leaves the autoFilter element behind. Creating a record has to
  // consume the child, as the walk expects of its callback.
  sheet.AutoFilterRange = reader.GetAttributeRange(u"ref", false);
  ForEachXlsxChild(reader, [&](const std::u16string&) {
    AddFutureStorage(sheet.AutoFilterKept, TFutureStorageRecord::Create(&reader));
  });
}

void ReadMergeCells(TOpenXmlReader& reader, TXlsxWorksheet& sheet) {
  static const TTagSwitch kChildren{TXlsxTag::mergeCell};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag != TXlsxTag::mergeCell) {
      reader.ReadOuterXml();
      return;
    }
    // The range is copied out before the element is skipped, so the early returns that follow
    // leave the reader in the right place.
    TXlsCellRange r = reader.GetAttributeRange(u"ref", false);
    reader.SkipElement();
    if (r.IsNull()) return;
    // Corners are 0-based here, which is why the limits below are tested with >=. Ranges that are
    // reversed or reach past the sheet are dropped whole, not cut.
    if (r.Top < 0 || r.Left < 0 || r.Bottom < r.Top || r.Right < r.Left) return;
    if (r.Bottom >= XlsxMaxRows || r.Right >= XlsxMaxColumns) return;
    // A merge of a single cell, such as B2:B2, joins nothing and is left out.
    if (r.Top == r.Bottom && r.Left == r.Right) return;
    sheet.MergedCells.push_back(r);
  });
}

// Fills the pane fields of a view whose Options are already set, because the frozen bits are added
// to them here.
void ReadPane(TOpenXmlReader& reader, TXlsxSheetView& view) {
  view.HasPane = true;
  view.XSplit = ScaledSize(reader, reader.GetAttributeDouble(u"xSplit", 0), false);
  view.YSplit = ScaledSize(reader, reader.GetAttributeDouble(u"ySplit", 0), false);
  int32_t row = 0, col = 0;
  // Without a readable topLeftCell the view keeps its own defaults for the pane's first row and
  // column.
  if (ReadCellAttribute(reader, u"topLeftCell", row, col)) {
    view.PaneTopRow = row;
    view.PaneLeftCol = col;
  }
  view.ActivePane = PaneFromName(reader.GetAttribute(u"activePane"));
  static const TTagSwitch kStates{TXlsxTag::frozen, TXlsxTag::frozenSplit};
  const int32_t state = kStates(reader.AttributeView(u"state"));
  if (state == TXlsxTag::frozen) {
    // frozen sets two bits, 0x100 and 0x8, while frozenSplit sets just 0x8. Other states, or none,
    // leave both as they were.
    view.Options |= 0x108;
  } else if (state == TXlsxTag::frozenSplit) {
    view.Options |= 0x8;
  }
  reader.SkipElement();
}

void ReadSelection(TOpenXmlReader& reader, TXlsxSheetView& view) {
  TXlsxSelection s;
  ReadCellAttribute(reader, u"activeCell", s.ActiveRow, s.ActiveCol);
  s.Pane = PaneFromName(reader.GetAttribute(u"pane"));
  std::optional<std::vector<TXlsCellRange>> ranges = reader.GetAttributeRangeList(u"sqref", false);
  s.ActiveRange = reader.GetAttributeInt(u"activeCellId", 0);
  // Everything needed has been read by now, so the element is skipped before the early return and
  // the walk can go on either way.
  reader.SkipElement();
  if (!ranges) return;  // the selected cells cannot be read (traced): the pane keeps what it had
  s.Ranges = std::move(*ranges);
  // A later selection for the same pane replaces the earlier one in place, so this function does
  // not add a second entry for a pane.
  for (TXlsxSelection& old : view.Selections) {
    if (old.Pane == s.Pane) {
      old = std::move(s);
      return;
    }
  }
  view.Selections.push_back(std::move(s));
}

// Reads one sheetView and moves past it: first its attributes, then pane and selection children,
// which add to the same view.
TXlsxSheetView ReadSheetView(TOpenXmlReader& reader) {
  TXlsxSheetView v;
  v.GridColorIndex = reader.GetAttributeInt(u"colorId", 64);
  static const TTagSwitch kModes{TXlsxTag::pageBreakPreview, TXlsxTag::pageLayout};
  const int32_t mode = kModes(reader.AttributeView(u"view"));
  uint16_t o = 0;
  SetBit(o, 0x1, reader.GetAttributeBool(u"showFormulas", false));
  SetBit(o, 0x2, reader.GetAttributeBool(u"showGridLines", true));
  SetBit(o, 0x4, reader.GetAttributeBool(u"showRowColHeaders", true));
  SetBit(o, 0x10, reader.GetAttributeBool(u"showZeros", true));
  SetBit(o, 0x20, reader.GetAttributeBool(u"defaultGridColor", true));
  SetBit(o, 0x40, reader.GetAttributeBool(u"rightToLeft", false));
  SetBit(o, 0x80, reader.GetAttributeBool(u"showOutlineSymbols", true));
  SetBit(o, 0x200, reader.GetAttributeBool(u"tabSelected", false));
  // Page-break preview is a bit of Options, whereas page layout has a field of its own, set
  // further down.
  SetBit(o, 0x800, mode == TXlsxTag::pageBreakPreview);
  // Has to be stored before the child walk: ReadPane adds the frozen bits to v.Options, and an
  // assignment afterwards would wipe them out.
  v.Options = o;
  ReadCellAttribute(reader, u"topLeftCell", v.TopRow, v.LeftCol);
  v.WorkbookViewId = reader.GetAttributeInt(u"workbookViewId", 0);
  v.PageLayoutZoom = reader.GetAttributeInt(u"zoomScalePageLayoutView", 0);
  v.PageLayout = mode == TXlsxTag::pageLayout;
  v.Ruler = reader.GetAttributeBool(u"showRuler", true);
  v.WhiteSpaceHidden = !reader.GetAttributeBool(u"showWhiteSpace", true);
  // Zoom is touched only when the attribute has text, so the view's own default stands otherwise.
  // The other zoom fields take 0 for a missing value.
  if (!reader.GetAttribute(u"zoomScale").empty()) v.Zoom = reader.GetAttributeInt(u"zoomScale", 100);
  v.ZoomToFit = reader.GetAttributeBool(u"zoomToFit", false);
  v.ZoomNormal = reader.GetAttributeInt(u"zoomScaleNormal", 0);
  v.ZoomPageBreakPreview = reader.GetAttributeInt(u"zoomScaleSheetLayoutView", 0);
  static const TTagSwitch kChildren{TXlsxTag::pane, TXlsxTag::selection, TXlsxTag::pivotSelection};
  // pivotSelection is moved past without being stored, while a child the switch does not know is
  // kept as raw XML.
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == TXlsxTag::pane)
      ReadPane(reader, v);
    else if (tag == TXlsxTag::selection)
      ReadSelection(reader, v);
    else if (tag == TXlsxTag::pivotSelection)
      reader.ReadOuterXml();
    else
      v.KeptElements.push_back(reader.ReadOuterXml());
  });
  return v;
}

void ReadSheetViews(TOpenXmlReader& reader, TXlsxWorksheet& sheet) {
  static const TTagSwitch kChildren{TXlsxTag::sheetView};
  ForEachXlsxTag(reader, kChildren, [&](int32_t tag) {
    if (tag == TXlsxTag::sheetView)
      sheet.Views.push_back(ReadSheetView(reader));
    else
      sheet.SheetViewsKept.push_back(reader.ReadOuterXml());
  });
}

// The last row a reference such as "A1:J300" names (300); 0 when it names none.
int32_t LastRowOfRef(std::u16string_view ref) {
  // Trailing blanks are cut first, then digits are collected backwards from the end. For "A1:J300"
  // end is 7 and start stops at 4, after the J, so the number read is 300.
  size_t end = ref.size();
  while (end > 0 && (ref[end - 1] == u' ' || ref[end - 1] == u'\t')) --end;
  size_t start = end;
  while (start > 0 && ref[start - 1] >= u'0' && ref[start - 1] <= u'9' && end - start < 8) --start;
  const auto row = static_cast<int32_t>(rtl::ReadDigits(ref.substr(0, end), start).Value);
  // At most eight digits were taken, so the value fits 32 bits before this test. A row past the
  // sheet's last one counts as no row.
  return row <= XlsxMaxRows ? row : 0;
}

// The extensions of a sheet's extension list that readers take, by their uri (letter case aside).
enum class TSheetExtension { None, ConditionalFormats, Validations, Slicers, TableSlicers, Timelines };

TSheetExtension SheetExtensionOfUri(std::u16string_view uri) {
  // A helper decides for conditional formats; the uris below are compared whole, braces included.
  if (IsXlsxX14ConditionalFormatsUri(uri)) return TSheetExtension::ConditionalFormats;
  if (rtl::SameTextAscii(uri, u"{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}")) return TSheetExtension::Validations;
  if (rtl::SameTextAscii(uri, u"{A8765BA9-456A-4dab-B4F3-ACF838C121DE}")) return TSheetExtension::Slicers;
  if (rtl::SameTextAscii(uri, u"{3A4CF648-6AED-40f4-86FF-DC5316D8AED3}"))
    return TSheetExtension::TableSlicers;
  if (rtl::SameTextAscii(uri, u"{7E03D99C-DC04-49d9-9315-930204A7B6E9}")) return TSheetExtension::Timelines;
  return TSheetExtension::None;
}

// The sheet's extension list: the extensions with readers go to them, every other child is kept in
// the sheet's extension list (with its uri, empty for a child that is no extension); an empty list is
// kept whole with the sheet's kept elements.
void ReadSheetExtLst(TOpenXmlReader& reader, TXlsxWorksheet& sheet, TXlsxCfReader* cf) {
  if (reader.IsEmptyElement()) {
    AddFutureStorage(sheet.KeptElements, TFutureStorageRecord::Create(&reader));
    return;
  }
  const auto known = [cf](const std::u16string& uri) {
    const TSheetExtension kind = SheetExtensionOfUri(uri);
    // Without a conditional-format reader that extension is reported as unknown, so it is kept
    // with the other unread ones and the cf call below is not made on null.
    return kind != TSheetExtension::None && (cf || kind != TSheetExtension::ConditionalFormats);
  };
  const auto read = [&](TOpenXmlReader& r, const std::u16string& uri) {
    TXlsxSheetFeatures& features = sheet.Features;
    switch (SheetExtensionOfUri(uri)) {
      case TSheetExtension::ConditionalFormats:
        cf->ReadX14Extension(r);
        break;
      case TSheetExtension::Validations:
        ReadXlsxX14ValidationsExtension(r, features);
        break;
      case TSheetExtension::Slicers:
        ReadXlsxSlicerListExtension(r, features.SlicerIds);
        break;
      case TSheetExtension::TableSlicers:
        ReadXlsxSlicerListExtension(r, features.TableSlicerIds);
        break;
      case TSheetExtension::Timelines:
        ReadXlsxTimelineRefsExtension(r, features.TimelineIds);
        break;
      // Still consumes the element, so that the reader moves on if an unknown uri gets here.
      case TSheetExtension::None:
        r.ReadOuterXml();
        break;
    }
  };
  ReadExtLst(reader, sheet.WorksheetExtLst, known, read);
}

// The children of a worksheet's root: its own elements and the sheet features'.
const TTagSwitch& WorksheetTags() {
  using namespace TXlsxTag;
  // Built once and shared by later calls. A name missing from this list gets tag 0, so a child
  // that is to have its own case in ReadWorksheetRoot must be added here too.
  static const TTagSwitch tags{sheetPr,
                               dimension,
                               sheetViews,
                               sheetFormatPr,
                               cols,
                               sheetData,
                               sheetCalcPr,
                               sheetProtection,
                               protectedRanges,
                               scenarios,
                               autoFilter,
                               sortState,
                               dataConsolidate,
                               customSheetViews,
                               mergeCells,
                               phoneticPr,
                               conditionalFormatting,
                               dataValidations,
                               hyperlinks,
                               printOptions,
                               pageMargins,
                               pageSetup,
                               headerFooter,
                               rowBreaks,
                               colBreaks,
                               customProperties,
                               cellWatches,
                               ignoredErrors,
                               smartTags,
                               drawing,
                               legacyDrawing,
                               legacyDrawingHF,
                               picture,
                               oleObjects,
                               controls,
                               webPublishItems,
                               tableParts,
                               extLst};
  return tags;
}

// On cols: each col element's columns.
void ReadCols(TOpenXmlReader& reader, TXlsxWorksheet& sheet) {
  static const TTagSwitch kColumns{TXlsxTag::col};
  ForEachXlsxTag(reader, kColumns, [&](int32_t child) {
    if (child == TXlsxTag::col) {
      // ReadCol can return early and does not move the reader, so the skip stands here and covers
      // each of its ways out.
      ReadCol(reader, sheet);
      reader.SkipElement();
    } else {
      reader.ReadOuterXml();
    }
  });
}

// On sheetData: its cells into cells, or passed over without a cell store; false when a virtual-mode
// reading gave the sheet up there.
bool ReadCells(TOpenXmlReader& reader, TXlsxSheetDataReader* cells) {
  // A null cell store is a normal case: the cells are passed over and reading goes on with the
  // next element.
  if (!cells) {
    reader.ReadOuterXml();
    return true;
  }
  cells->ReadSheetData();
  return !cells->ReadingCancelled();
}

// Reads the root the reader stands on, child by child. cells and cf may both be null: cells are
// then passed over, and conditional formats are kept as written.
void ReadWorksheetRoot(TOpenXmlReader& reader, TXlsxWorksheet& sheet, TXlsxSheetDataReader* cells,
                       TXlsxCfReader* cf, const TXlsxSheetReadSettings& settings) {
  // The ways out ahead of the loop and the one for a cancelled sheet pop this level by hand. No
  // pop follows the loop, because AtEndOfRestoringLevel handles the regular end.
  reader.PushFileFormatLevel(TExcelFileFormat::v2013);
  if (reader.IsEmptyElement()) {
    reader.PopFileFormatLevel();
    reader.Read();
    return;
  }
  // Taken before the first Read, since the loop recognises the root's end tag by this name.
  const std::u16string raw = reader.GetRawName();
  if (!reader.Read()) {
    reader.PopFileFormatLevel();
    return;
  }
  const TTagSwitch& tags = WorksheetTags();
  while (!reader.AtEndOfRestoringLevel(raw)) {
    // Input that ends before the root is closed raises an error; without this check the loop would
    // not come to an end.
    if (reader.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    const int32_t tag = reader.ElementTag(tags);
    switch (tag) {
      case TXlsxTag::sheetData:
        // A sheet given up during its cells: the rest of the part is passed over unread.
        if (!ReadCells(reader, cells)) {
          // Elements after sheetData, such as merged cells or tables, are then missing from the
          // returned sheet.
          reader.PopFileFormatLevel();
          return;
        }
        break;
      case TXlsxTag::sheetPr:
        ReadSheetPr(reader, sheet);
        break;
      case TXlsxTag::dimension:
        sheet.Dimension = reader.GetAttribute(u"ref");
        // Passed on at once because sheetData may be the next element. A dimension without a
        // usable row gives 0.
        if (cells) cells->ExpectedRows = LastRowOfRef(sheet.Dimension);
        reader.ReadOuterXml();
        break;
      case TXlsxTag::sheetViews:
        ReadSheetViews(reader, sheet);
        break;
      case TXlsxTag::sheetFormatPr:
        ReadSheetFormatPr(reader, sheet, settings);
        // Hands over the clamped height, not the one written in the file.
        if (cells) cells->DefaultRowHeight = sheet.DefaultRowHeight;
        break;
      case TXlsxTag::cols:
        ReadCols(reader, sheet);
        break;
      case TXlsxTag::mergeCells:
        ReadMergeCells(reader, sheet);
        break;
      case TXlsxTag::rowBreaks:
        ReadBreaks(reader, sheet.RowBreaks);
        break;
      case TXlsxTag::colBreaks:
        ReadBreaks(reader, sheet.ColBreaks);
        break;
      case TXlsxTag::autoFilter:
        ReadAutoFilter(reader, sheet);
        break;
      case TXlsxTag::drawing:
      case TXlsxTag::legacyDrawing:
      case TXlsxTag::legacyDrawingHF: {
        // The three drawing elements differ only in the list that takes their relationship id. The
        // ids are collected here and not resolved.
        std::vector<std::u16string>& ids = tag == TXlsxTag::drawing         ? sheet.DrawingIds
                                           : tag == TXlsxTag::legacyDrawing ? sheet.LegacyDrawingIds
                                                                            : sheet.LegacyDrawingHFIds;
        ids.push_back(reader.GetRelAttribute(u"id"));
        reader.SkipElement();
        break;
      }
      case TXlsxTag::tableParts:
        ReadXlsxTableParts(reader, sheet.Tables);
        break;
      case TXlsxTag::conditionalFormatting:
        if (cf)
          cf->ReadConditionalFormatting(reader);
        else
          AddFutureStorage(sheet.KeptElements, TFutureStorageRecord::Create(&reader));
        break;
      case TXlsxTag::extLst:
        ReadSheetExtLst(reader, sheet, cf);
        break;
      // These elements are recognised only to be moved past. Without their cases they would go to
      // the default branch and be offered to the feature reader.
      case TXlsxTag::sheetCalcPr:
      case TXlsxTag::scenarios:
      case TXlsxTag::sortState:
      case TXlsxTag::dataConsolidate:
      case TXlsxTag::customSheetViews:
      case TXlsxTag::phoneticPr:
      case TXlsxTag::customProperties:
      case TXlsxTag::cellWatches:
      case TXlsxTag::ignoredErrors:
      case TXlsxTag::smartTags:
      case TXlsxTag::webPublishItems:
        reader.ReadOuterXml();
        break;
      default:
        // The sheet features; anything else (an element of another namespace among them) is kept as
        // written.
        if (!ReadXlsxSheetFeature(reader, tag, sheet.Features, settings))
          AddFutureStorage(sheet.KeptElements, TFutureStorageRecord::Create(&reader));
        break;
    }
  }
}

// The roots of the sheet parts.
const TTagSwitch& SheetRootTags() {
  static const TTagSwitch tags{TXlsxTag::worksheet, TXlsxTag::chartsheet, TXlsxTag::dialogsheet};
  return tags;
}

// A macro sheet's root is known by its local name in any namespace, and so is every root of the Excel
// 2006 namespace.
bool IsMacroRoot(TOpenXmlReader& reader) {
  // Asked only after the three known root tags have failed, so it does not override them.
  return reader.LocalName() == u"macrosheet" || reader.GetNamespaceUri() == TESS_NS_XM;
}

}  // namespace

// Adds to n digits of width w a margin that brings the total to a multiple of 8 for whole n and w,
// then expresses it in 1/256 of a character. For n 8 and w 7 start is 8, the total is 8 * 7 + 8 =
// 64, and 64 / 7 * 256 cut to a whole number gives 2340.
int32_t XlsxDefaultColWidth(double n, double w) {
  const int32_t rw = static_cast<int32_t>(std::nearbyint(w));
  const int32_t rn = static_cast<int32_t>(std::nearbyint(n));
  int32_t start = (static_cast<int32_t>(std::trunc((w + 3) / 16)) + 1) * 8 + (4 - ((rw + 4) % 8)) * (rn % 8);
  // start is moved in steps of 8, which keeps the total a multiple of 8, until it lies between hi
  // - 7 and hi. With w 7, hi is 12; n 13 gives start 13, which drops to 5, and the total is 91 + 5
  // = 96.
  const int32_t hi = static_cast<int32_t>(std::trunc((w - 1) / 4)) * 2 + 10;
  while (start < hi - 7) start += 8;
  while (start > hi) start -= 8;
  const double width = std::trunc((n * w + start) / w * 256) / 256;
  return ScaledInt32(width * 256, false);
}

TXlsxWorksheet ReadXlsxWorksheet(TOpenXmlReader& reader, std::u16string_view relationshipId,
                                 const std::function<TXlsxSheetDataReader*(TXlsxSheetRoot)>& onRoot) {
  // Passes no conditional-format reader, so those elements end up among the sheet's kept elements.
  return ReadXlsxWorksheet(reader, relationshipId, nullptr, onRoot);
}

TXlsxWorksheet ReadXlsxWorksheet(TOpenXmlReader& reader, std::u16string_view relationshipId,
                                 TXlsxCfReader* conditionalFormats,
                                 const std::function<TXlsxSheetDataReader*(TXlsxSheetRoot)>& onRoot,
                                 const TXlsxSheetReadSettings& settings) {
  TXlsxWorksheet sheet;
  std::u16string id(relationshipId);
  while (!id.empty() && (id.back() == u' ' || id.back() == u'\t')) id.pop_back();
  while (!id.empty() && (id.front() == u' ' || id.front() == u'\t')) id.erase(0, 1);
  // An id of nothing but blanks gives a default sheet, and onRoot is not called.
  if (id.empty()) return sheet;

  // A sheet whose part the package lacks is an empty worksheet unless missing parts are errors.
  std::u16string partName;
  const std::u16string& main = reader.MainPartName();
  const TRelationship* rel =
      reader.Package() ? reader.Package()->GetPartRelationships(main).Find(id) : nullptr;
  // An external target leaves partName empty and is therefore handled like a missing part.
  if (rel && !rel->IsExternal()) partName = ResolvePartTarget(main, rel->Target);
  // Without a package partName is empty as well, so the first half of this test also guards the
  // package access in the second.
  if (partName.empty() || !reader.Package()->PartExists(partName)) {
    reader.HandleMissingPart(partName.empty() ? id : partName);
    return sheet;
  }
  reader.SelectWorkbookRelatedPart(id);
  // Only the first root decides the sheet; further ones are consumed and dropped, and onRoot runs
  // at most once.
  bool seenRoot = false;
  ForEachXlsxRootTag(reader, SheetRootTags(), [&](int32_t tag) {
    if (seenRoot) {
      reader.ReadOuterXml();
      return;
    }
    seenRoot = true;
    if (tag == TXlsxTag::worksheet) {
      sheet.Root = TXlsxSheetRoot::Worksheet;
    } else if (tag == TXlsxTag::chartsheet) {
      sheet.Root = TXlsxSheetRoot::Chart;
    } else if (tag == TXlsxTag::dialogsheet) {
      sheet.Root = TXlsxSheetRoot::Dialog;
    } else if (IsMacroRoot(reader)) {
      sheet.Root = TXlsxSheetRoot::Macro;
    } else {
      sheet.Root = TXlsxSheetRoot::Unsupported;
      // The caller is still told of the root, but the cell reader it may return is not used; the
      // element is kept as raw XML instead.
      onRoot(sheet.Root);
      sheet.KeptRoot = reader.ReadOuterXml();
      return;
    }
    // sheet.Root is set before this call, so onRoot can choose a cell reader by the kind of sheet,
    // or return null to have the cells passed over.
    ReadWorksheetRoot(reader, sheet, onRoot(sheet.Root), conditionalFormats, settings);
  });
  return sheet;
}

}  // namespace workbook
