/*
 * Turns the XML of a chart part into a TXlsxChartSpace tree in one forward pass, and lists the
 * chart ids a drawing refers to. LoadXlsxChartPart makes a reader, ReadChartPart moves the shared
 * XML reader into the related part, and from ReadChartSpace down an element's method walks its
 * children with Children and stores what it knows. These methods share one cursor: a method starts
 * on its element's start tag and has to leave the element behind, because the walking loop does
 * not advance by itself. Attributes must therefore be taken before the element is passed. Words of
 * enumerations go through one table of lists, and unknown elements are skipped or kept as future
 * storage. A failure that leaves the reading methods ends in LoadXlsxChartPart, which reports it
 * and returns null, except when memory runs out.
 */
#include "workbook/charts/xlsx_chart_reader.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <string>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/date_serial.h"
#include "workbook/cells/keywords.h"
#include "workbook/charts/chart_user_shapes.h"
#include "workbook/drawingml/chart_drawing_anchors.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_drawing_loader.h"
#include "workbook/xlsx/xlsx_sheet_features.h"

namespace workbook {

namespace {

namespace T = TXlsxTag;

// ExtensionChildren makes one of these two namespaces the default during a single tag lookup, so
// that an extension's own children are found under the local names the chart uses.
constexpr std::u16string_view kChartExtensionNamespace = TESS_NS_C14;
constexpr std::u16string_view kChart2012Namespace = TESS_NS_C15;
// The uri attribute of an ext element decides how it is read, and it is compared character by
// character: an ext whose uri differs even in letter case counts as unknown and is kept as future
// storage.
constexpr std::u16string_view kDataLabelsRangeUri = u"{02D57815-91ED-43cb-92C2-25804820EDAC}";
constexpr std::u16string_view kInvertSolidFillUri = u"{6F2FDCE9-48DA-4B69-8628-5D25D57E5C99}";
constexpr std::u16string_view kLabelExtensionUri = u"{CE6537A1-D6FC-4f65-9D91-7224C49458BB}";

// The words of each enumeration in the order of the values they stand for (0 holds a place no word
// stands for), with the value of any other word.
struct TEnumTable {
  // A word's position is its value, and these values are stored in the model or cast to enums.
  // Inserting or moving a word therefore changes the meaning of the values after it.
  TWordValues Words;
  // The tables that use -1 (Symbol and TimeUnit) do so because their callers must tell an unknown
  // word from the word at position 0.
  int32_t Default;
};

// The enumerator of TChartWords is the row index, so rows and enumerators must keep the same
// order. In the Grouping row "stacked" is at position 2 and gives 2, while an unknown word gives
// the default 1, the same value as "clustered". The table is built on the first call and lives to
// the end of the program, so the returned reference stays valid.
const TEnumTable& EnumTable(TChartWords kind) {
  static const TEnumTable tables[] = {
      // Grouping
      {{T::standard, T::clustered, T::stacked, T::percentStacked}, 1},
      // BarDir
      {{T::bar, T::col}, 1},
      // Shape
      {{T::box, T::cone, T::coneToMax, T::cylinder, T::pyramid, T::pyramidToMax}, 0},
      // OfPieType
      {{T::pie, T::bar}, 0},
      // SplitType
      {{T::auto_, T::cust, T::percent, T::pos, T::val}, 0},
      // RadarStyle
      {{T::standard, T::marker, T::filled}, 0},
      // ScatterStyle
      {{T::none, T::line, T::lineMarker, T::marker, T::smooth, T::smoothMarker}, 3},
      // SizeRepresents
      {{T::area, T::w}, 0},
      // DLblPos
      {{0, T::b, T::bestFit, T::ctr, T::inBase, T::inEnd, T::l, T::outEnd, T::r, T::t}, 0},
      // LegendPos
      {{T::b, T::tr, T::t, T::r, T::l}, 3},
      // BuiltInUnit
      {{0, T::hundreds, T::thousands, T::tenThousands, T::hundredThousands, T::millions, T::tenMillions,
        T::hundredMillions, T::billions, T::trillions},
       0},
      // DispBlanksAs
      {{T::gap, T::zero, T::span}, 1},
      // Symbol
      {{T::none, T::square, T::diamond, T::triangle, T::x, T::star, T::dot, T::dash, T::circle, T::plus,
        T::picture},
       -1},
      // TrendlineType
      {{T::exp, T::linear, T::log, T::movingAvg, T::poly, T::power}, 1},
      // ErrDir
      {{T::x, T::y}, 0},
      // ErrBarType
      {{T::both, T::minus, T::plus}, 0},
      // ErrValType
      {{T::cust, T::fixedVal, T::percentage, T::stdDev, T::stdErr}, 1},
      // AxPos
      {{T::l, T::t, T::r, T::b}, 0},
      // TickMark
      {{T::none, T::in, T::out, T::cross}, 3},
      // TickLblPos
      {{T::none, T::low, T::high, T::nextTo}, 3},
      // Crosses
      {{0, 0, T::autoZero, T::max, T::min}, 0},
      // CrossBetween
      {{T::between, T::midCat}, 0},
      // LblAlgn
      {{T::ctr, T::l, T::r}, 0},
      // Orientation
      {{T::minMax, T::maxMin}, 0},
      // TimeUnit
      {{T::days, T::months, T::years}, -1},
      // PictureFormat
      {{T::stretch, T::stack, T::stackScale}, 0},
      // LayoutTarget
      {{T::outer, T::inner}, 0},
      // LayoutMode
      {{T::factor, T::edge}, 0},
  };
  // Stops the build when a row is added without its enumerator or the other way round. It compares
  // the counts alone: two rows in the wrong order would still compile.
  static_assert(std::size(tables) == static_cast<size_t>(TChartWords::LayoutMode) + 1);
  return tables[static_cast<size_t>(kind)];
}

// The bytes of what() are taken to be UTF-8.
std::u16string ExceptionText(const std::exception& e) { return rtl::Utf8ToUtf16(e.what()); }

// Joins the 2-D and 3-D forms and the variants of a chart into one kind; pie, 3-D pie, doughnut
// and pie-of-pie elements all become Pie. The exact element is lost here, which is why ReadGroup
// stores the tag name next to the kind. None also serves ReadPlotArea as the answer "this is not a
// chart group".
TChartType GroupKind(int32_t element) {
  switch (element) {
    case T::areaChart:
    case T::area3DChart:
      return TChartType::Area;
    case T::barChart:
    case T::bar3DChart:
      return TChartType::Bar;
    case T::lineChart:
    case T::line3DChart:
      return TChartType::Line;
    case T::pieChart:
    case T::pie3DChart:
    case T::doughnutChart:
    case T::ofPieChart:
      return TChartType::Pie;
    case T::radarChart:
      return TChartType::Radar;
    case T::scatterChart:
      return TChartType::Scatter;
    case T::surfaceChart:
    case T::surface3DChart:
      return TChartType::Surface;
    case T::stockChart:
      return TChartType::Stock;
    case T::bubbleChart:
      return TChartType::Bubble;
    default:
      return TChartType::None;
  }
}

// ReadAxis takes what is not a value, category or date axis for a series axis, so this test has to
// keep other elements away from it.
bool IsAxis(int32_t element) {
  return element == T::valAx || element == T::catAx || element == T::dateAx || element == T::serAx;
}

// The children each group element reads besides "dLbls" and "extLst".
std::vector<int32_t> GroupChildren(int32_t element) {
  // The base of the area and line groups, both flat and 3-D. The order of the entries has no
  // effect, since the lists are only searched.
  std::vector<int32_t> area = {T::axId, T::dropLines, T::grouping, T::ser, T::varyColors};
  const std::vector<int32_t> bar = {T::axId, T::barDir, T::grouping, T::ser, T::varyColors};
  std::vector<int32_t> pie = {T::ser, T::varyColors};
  // The base comes in by value, so the list it is copied from stays as it was and the extended
  // copy is returned.
  auto plus = [](std::vector<int32_t> base, std::initializer_list<int32_t> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  // ReadGroup skips a child that is not listed for its element, even when it has a branch for that
  // name. A new child therefore needs an entry here as well as a branch there. For example,
  // "marker" is read in a lineChart but skipped in a line3DChart, whose list lacks it.
  switch (element) {
    case T::areaChart:
      return area;
    case T::area3DChart:
      return plus(area, {T::gapDepth});
    case T::lineChart:
      return plus(area, {T::hiLowLines, T::marker, T::smooth, T::upDownBars});
    case T::line3DChart:
      return plus(area, {T::gapDepth});
    case T::stockChart:
      // With neither grouping nor varyColors in the list, a stock chart keeps the values these
      // fields have in a new TXlsxChartDefinition.
      return {T::axId, T::dropLines, T::hiLowLines, T::ser, T::upDownBars};
    case T::radarChart:
      return {T::axId, T::radarStyle, T::ser, T::varyColors};
    case T::scatterChart:
      return {T::axId, T::scatterStyle, T::ser, T::varyColors};
    case T::pieChart:
      return plus(pie, {T::firstSliceAng});
    case T::pie3DChart:
      return pie;
    case T::doughnutChart:
      return plus(pie, {T::firstSliceAng, T::holeSize});
    case T::barChart:
      return plus(bar, {T::gapWidth, T::overlap, T::serLines});
    case T::bar3DChart:
      return plus(bar, {T::gapDepth, T::gapWidth, T::shape});
    case T::ofPieChart:
      return plus(pie, {T::custSplit, T::gapWidth, T::ofPieType, T::secondPieSize, T::serLines, T::splitPos,
                        T::splitType});
    case T::surfaceChart:
    case T::surface3DChart:
      return {T::axId, T::bandFmts, T::ser, T::wireframe};
    case T::bubbleChart:
      return {T::axId,           T::bubble3D,       T::bubbleScale, T::ser,
              T::showNegBubbles, T::sizeRepresents, T::varyColors};
    // Not reached from ReadPlotArea, because the elements GroupKind gives a kind to all have a
    // case above. An empty list would make ReadGroup pass over everything but dLbls and extLst.
    default:
      return {};
  }
}

// Needs low <= high. A value outside moves to the nearer bound: 120 with the range -90 to 90 gives
// 90.
int32_t Clamped(int32_t value, int32_t low, int32_t high) {
  return value < low ? low : value > high ? high : value;
}

// A number in invariant notation; false for text that is none.
bool TryParseChartDouble(const std::u16string& text, double& value) {
  // Text the plain number parser refuses gets a second try with StrToDoubleCulture before it
  // counts as no number.
  if (TryParseNumberText(text, false, value)) return true;
  try {
    value = StrToDoubleCulture(text, 0);
    // Infinity and NaN are turned down here although value has already been overwritten, so a
    // caller may use value only when the answer is true.
    return std::isfinite(value);
  } catch (const rtl::Exception&) {
    // Just the runtime library's own exception means "not a number"; other exceptions pass through
    // to the caller.
    return false;
  }
}

// The value of a number cache's point: a number or an error text ("#N/A"). Other text ends a strict
// read; a tolerant one traces it with the chart's part and answers false: the point is left out, as a
// point the cache holds no value for.
bool ReadCachedNumber(TOpenXmlReader& xml, int64_t idx, TCellValue& value) {
  // Reading the text also passes the "v" element, so the cursor is in the right place whichever
  // way the method returns.
  const std::u16string text = xml.ReadElementText();
  double number = 0;
  if (TryParseNumberText(text, false, number)) {
    value = TCellValue::FromNumber(number);
    return true;
  }
  if (!xml.Tolerant()) {
    // The second argument asks for the strict lookup, so text that names no error ends the read
    // here instead of becoming a value.
    value = TCellValue::FromError(TextToErrorCode(text, true));
    return true;
  }
  const int32_t code = TextToErrorCode(text, false);
  // The code alone does not show whether the text was recognised, so it is turned back into text
  // and compared. "#N/A" survives the round trip and becomes an error value; a word such as "abc"
  // does not and goes on to the trace below.
  if (ErrorCodeToText(code) == text) {
    value = TCellValue::FromError(code);
    return true;
  }
  // Without an active trace the message is not built at all and the point is dropped silently.
  if (!IsErrorTraceActive()) return false;
  const std::u16string part = xml.CurrentPart() ? xml.CurrentPart()->PartName : std::u16string();
  std::u16string message =
      u"The cached value \"" + text + u"\" of point " + rtl::Utf8ToUtf16(std::to_string(idx));
  // The part name is left out of the message when the reader has no current part.
  if (!part.empty()) message += u" in " + part;
  message += u" is not a number; the point is left out.";
  ReportRecoverableError(
      std::make_unique<TXlsxInvalidAttributeError>(std::move(message), part, u"v", std::u16string(), text));
  return false;
}

bool Contains(const std::vector<int32_t>& names, int32_t name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// The result is a position in the kind's word list or that list's default. Callers cast it
// straight to their enum, so the enumerators must follow the order of the words.
int32_t ChartEnumValue(TChartWords kind, std::u16string_view text) {
  const TEnumTable& t = EnumTable(kind);
  return t.Words.Value(text, t.Default);
}

// A null workbook is accepted: ReadFormula then parses nothing and returns records with an empty
// token list. Namespace 12 is the one under which ReadDrawingChartIds looks for the chart elements
// of a drawing.
TXlsxChartReader::TXlsxChartReader(IFormulaWorkbook* workbook, TOpenXmlReader& xml, int32_t sheetNumber,
                                   std::u16string chartName, const IWorkbookColors* colors)
    : workbook_(workbook),
      xml_(xml),
      sheetNumber_(sheetNumber),
      chartName_(std::move(chartName)),
      chartNamespace_(xml.Namespaces().Get(12)),
      colors_(colors) {}

// ---------------------------------------------------------------- the reading pattern

bool TXlsxChartReader::PassEmpty() {
  // True means that the element had no content and the cursor has already moved on, so the caller
  // must return without touching the reader again. Attributes that are needed have to be read
  // before this call.
  if (!xml_.IsEmptyElement()) return false;
  xml_.Read();
  return true;
}

// The names the chart reader knows: the chart namespace's (the chart part's default) by their local
// names, those of the extension namespaces with their namespace. A name that is none of them (an
// element of another namespace among them) is tag 0, which every context passes over.
const TTagSwitch& ChartTags() {
  using namespace TXlsxTag;
  // clang-format off
  static const TTagSwitch tags{
      absSizeAnchor, applyToEnd, applyToFront, applyToSides, area3DChart, areaChart, auto_, autoTitleDeleted,
      axId, axPos, backWall, backward, bandFmt, bandFmts, bar3DChart, barChart, barDir, baseTimeUnit,
      bubble3D, bubbleChart, bubbleScale, bubbleSize, builtInUnit, cat, catAx, chart, chartObject, clrMapOvr,
      crossAx, crossBetween, crosses, crossesAt, custSplit, custUnit, dLbl, dLblPos, dLbls, dPt, dTable, data,
      date1904, dateAx, delete_, depthPercent, dispBlanksAs, dispEq, dispRSqr, dispUnits, dispUnitsLbl,
      dlblRangeCache, doughnutChart, downBars, dropLines, errBarType, errBars, errDir, errValType, explosion,
      ext, extLst, externalData, f, firstSliceAng, floor, fmtId, formatCode, formatting, forward, from,
      gapDepth, gapWidth, grouping, h, hMode, hPercent, hiLowLines, holeSize, idx, intercept,
      invertIfNegative, lang, layout, layoutTarget, lblAlgn, lblOffset, leaderLines, legend, legendEntry,
      legendPos, line3DChart, lineChart, logBase, lvl, majorGridlines, majorTickMark, majorTimeUnit,
      majorUnit, manualLayout, marker, max, min, minorGridlines, minorTickMark, minorTimeUnit, minorUnit,
      minus, multiLvlStrCache, multiLvlStrRef, TXlsxTag::name, noEndCap, noMultiLvlLbl, numCache, numFmt,
      numLit, numRef, ofPieChart, ofPieType, order, orientation, overlap, overlay, pageMargins, period,
      perspective, pictureFormat, pictureOptions, pictureStackUnit, pie3DChart, pieChart, pivotFmt, pivotFmts,
      pivotSource, plotArea, plotVisOnly, plus, printSettings, protection, pt, rAngAx, radarChart, radarStyle,
      relSizeAnchor, rich, rotX, rotY, roundedCorners, scaling, scatterChart, scatterStyle, secondPiePt,
      secondPieSize, selection, separator, ser, serLines, shape, showBubbleSize, showCatName,
      showDLblsOverMax, showDataLabelsRange, showHorzBorder, showKeys, showLeaderLines, showLegendKey,
      showNegBubbles, showOutline, showPercent, showSerName, showVal, showVertBorder, sideWall, size,
      sizeRepresents, smooth, spPr, splitPos, splitType, stockChart, strCache, strLit, strRef, style,
      surface3DChart, surfaceChart, symbol, thickness, tickLblPos, tickLblSkip, tickMarkSkip, title, to,
      trendline, trendlineLbl, trendlineType, tx, txPr, upBars, upDownBars, userInterface, userShapes, v, val,
      valAx, varyColors, view3D, w, wMode, wireframe, x, xForSave, xMode, xVal, y, yMode, yVal, chartSpace,
      serAx, datalabelsRange, invertSolidFillFmt, c14_style};
  // clang-format on
  return tags;
}

// Hands the tag of one child after another to onChild. The callback must consume its child, by a
// reading method, Keep or Skip; if it does not, the loop meets the same child again and never
// ends. Elements may come in any order and may repeat, in which case a plain field ends up with
// the last value.
template <class F>
void TXlsxChartReader::Children(F&& onChild) {
  // An empty element gives no callback at all, so defaults that have to hold in that case must be
  // set before Children is called.
  if (PassEmpty()) return;
  // Taken before the cursor moves, since this is the name AtEndOf needs to recognise the end of
  // this very element.
  const std::u16string raw = xml_.GetRawName();
  if (!xml_.Read()) return;
  const TTagSwitch& tags = ChartTags();
  while (!xml_.AtEndOf(raw)) {
    // A part cut off before the end tag would otherwise keep the loop running with nothing left to
    // read.
    if (xml_.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    onChild(xml_.ElementTag(tags));
  }
}

// Works like Children, but looks up the direct children with the extension's namespace as the
// default one. That lets the shared tags "f", "layout" or "spPr" be recognised in an extension
// without tags of their own.
template <class F>
void TXlsxChartReader::ExtensionChildren(std::u16string_view extensionNamespace, F&& onChild) {
  if (PassEmpty()) return;
  const std::u16string raw = xml_.GetRawName();
  if (!xml_.Read()) return;
  const TTagSwitch& tags = ChartTags();
  // Saved ahead of the loop, because the default is switched and put back once for each child.
  const std::u16string chartDefault = xml_.DefaultNamespace();
  const std::u16string extensionDefault(extensionNamespace);
  while (!xml_.AtEndOf(raw)) {
    if (xml_.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    // The extension's children by their local names; what they hold in the chart's namespace again.
    xml_.SetDefaultNamespace(extensionDefault);
    const int32_t tag = xml_.ElementTag(tags);
    // Put back before the callback runs, not after it: the callback reads the child's content with
    // the ordinary lookups, which expect the chart's namespace as the default.
    xml_.SetDefaultNamespace(chartDefault);
    onChild(tag);
  }
}

void TXlsxChartReader::Skip() {
  if (PassEmpty()) return;
  // Tags only: every start tag is closed by its end tag, alternate content resolved on the way.
  int64_t depth = 1;
  // Counts open elements, beginning with the current one. For a holding b holding an empty c, b
  // raises the depth to 2, c leaves it, the end of b makes it 1 and the end of a makes it 0.
  while (depth > 0) {
    // Input that ends inside the element is an error, not the end of the skip.
    if (!xml_.Read()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    if (xml_.IsEndElement())
      --depth;
    else if (!xml_.IsEmptyElement())
      ++depth;
  }
  // The loop stops on the element's own end tag; this step leaves it, so that the caller's walk
  // goes on with the next sibling.
  xml_.Read();
}

// Reads from the element under the cursor, so it has to be called before Skip or any other method
// that moves on.
std::u16string TXlsxChartReader::Val() const { return xml_.GetAttribute(u"val"); }

void TXlsxChartReader::Keep(std::unique_ptr<TFutureStorage>& storage) {
  // The record is created from the live reader and takes the place of a Skip: callers do nothing
  // else to pass the element they keep.
  AddFutureStorage(storage, TFutureStorageRecord::Create(&xml_));
}

// ---------------------------------------------------------------- value readers

// "val" as a number; missing it is the default, text that is no number the default with a trace entry.
double TXlsxChartReader::ValDouble(const std::u16string& text, double defaultValue) const {
  // The text is a parameter of its own because ReadPercentValueDefault passes the attribute
  // without its percent sign.
  if (text.empty()) return defaultValue;
  double value = 0;
  if (TryParseChartDouble(text, value)) return value;
  // Reports the attribute as it stands in the file, not the trimmed text, and so must run while
  // the cursor is still on the element.
  xml_.ReportInvalidAttribute(xml_.LocalName(), u"val", Val(), u"a number");
  return defaultValue;
}

// The pattern of the value readers: take the attribute, pass the element with Skip, return the
// value. The other order would read the attribute of the following node.
bool TXlsxChartReader::ReadBoolValue() {
  // A boolean element without "val" is true; so is one whose value is no boolean (traced).
  const bool value = xml_.GetAttributeBool(u"val", true);
  Skip();
  return value;
}

// Both a missing and an unreadable "val" give 0; where 0 must differ from "not given",
// ReadNullableDoubleValue is the one to use.
double TXlsxChartReader::ReadDoubleValue() {
  const double value = ValDouble(Val(), 0);
  Skip();
  return value;
}

// Keeps "no value" apart from a real 0. ReadScaling depends on this for the limits of an axis,
// where a minimum of 0 is a setting of its own.
std::optional<double> TXlsxChartReader::ReadNullableDoubleValue() {
  const std::u16string v = Val();
  double value = 0;
  const bool read = !v.empty() && TryParseChartDouble(v, value);
  // An attribute that is missing or empty is an ordinary case and leaves no trace; only text that
  // cannot be read is reported.
  if (!read && !v.empty()) xml_.ReportInvalidAttribute(xml_.LocalName(), u"val", v, u"a number");
  Skip();
  return read ? std::optional<double>(value) : std::nullopt;
}

int64_t TXlsxChartReader::ReadInt64Value() {
  const int64_t value = xml_.GetAttributeInt64(u"val", 0);
  Skip();
  return value;
}

int32_t TXlsxChartReader::ReadIntValue() {
  const int32_t value = xml_.GetAttributeInt(u"val", 0);
  Skip();
  return value;
}

double TXlsxChartReader::ReadPercentValue() { return ReadPercentValueDefault(0); }

// Returns a fraction, while the default is given in percent and is divided too. "50%" is trimmed
// to "50" and gives 0.5; a missing value with the default 10 gives 0.1.
double TXlsxChartReader::ReadPercentValueDefault(double defaultValue) {
  // "val" may carry a percent sign ("50%").
  std::u16string v = Val();
  while (!v.empty() && (v.back() == u'%' || v.back() == u' ')) v.pop_back();
  // Text made of nothing but percent signs and spaces is empty by now, so it takes the default
  // without a trace entry.
  const double value = ValDouble(v, defaultValue);
  Skip();
  return value / 100;
}

// ---------------------------------------------------------------- chart part and chart space

void TXlsxChartReader::ReadChartPart(std::u16string_view relationshipId, TXlsxChartSpace& space) {
  // Stands outside the try block: if the part cannot be opened there is no state to pop.
  xml_.PushRelatedPart(relationshipId, chartNamespace_);
  // The 2007/8/2 chart vocabulary (the style of its alternate-content pair) is understood.
  const bool raise = xml_.FileFormatLevel() < TExcelFileFormat::v2010;
  if (raise) xml_.PushFileFormatLevel(TExcelFileFormat::v2010);
  try {
    ReadChartRoot(space);
  } catch (...) {
    // Both stacks are undone in reverse order before the exception goes on, because the caller
    // continues with the same XML reader after a chart that failed.
    if (raise) xml_.PopFileFormatLevel();
    xml_.PopState();
    throw;
  }
  if (raise) xml_.PopFileFormatLevel();
  xml_.PopState();
}

// A part without content, or with a root other than chartSpace, leaves the space as it was and is
// no error here. The result is then a space without a Chart, which AllSeries allows for.
void TXlsxChartReader::ReadChartRoot(TXlsxChartSpace& space) {
  // A part holds one root element.
  if (!xml_.Read()) return;
  if (xml_.IsEndElement()) return;
  if (xml_.ElementTag(ChartTags()) == T::chartSpace)
    ReadChartSpace(space);
  else
    Skip();
}

void TXlsxChartReader::ReadChartSpace(TXlsxChartSpace& space) {
  // Set before the children are read, so it holds when there is no style element. ReadStyle falls
  // back to the same number when "val" is missing.
  space.Style = 2;
  Children([&](const TName& name) {
    if (name == T::date1904) {
      space.Date1904 = ReadBoolValue();
    } else if (name == T::lang) {
      ReadLang(space);
    } else if (name == T::roundedCorners) {
      space.RoundedCorners = ReadBoolValue();
    } else if (name == T::style || name == T::c14_style) {
      // Both forms of the style element write the same field; if the reader delivers both, the
      // later one counts.
      ReadStyle(space);
    } else if (name == T::clrMapOvr) {
      ReadClrMapOvr(space);
    } else if (name == T::pivotSource) {
      ReadPivotSource(space);
    } else if (name == T::protection) {
      ReadProtection(space);
    } else if (name == T::chart) {
      // The record exists even for an empty chart element, so a Chart that is set may still have
      // no PlotArea.
      space.Chart = std::make_unique<TXlsxChartChartRecord>();
      ReadChart(*space.Chart);
    } else if (name == T::spPr) {
      ReadShapeProperties(space.SpPr);
    } else if (name == T::txPr) {
      ReadTextProperties(space.TxPr);
    } else if (name == T::printSettings) {
      ReadPrintSettings(space);
    } else if (name == T::userShapes) {
      ReadUserShapes(space);
    } else if (name == T::externalData) {
      SkipExternalData();
    } else if (name == T::extLst) {
      ReadChartSpaceExtLst(space);
    } else {
      Skip();
    }
  });
}

void TXlsxChartReader::ReadLang(TXlsxChartSpace& space) {
  space.Lang = Val();
  Skip();
}

// The workbook embedded for the chart's data: its values are the caches', nothing of it is kept.
void TXlsxChartReader::SkipExternalData() { Skip(); }

// The list is kept in one piece, unlike that of a series or a data label, where known extensions
// are picked out and read.
void TXlsxChartReader::ReadChartSpaceExtLst(TXlsxChartSpace& space) { Keep(space.FutureStorage); }

void TXlsxChartReader::ReadStyle(TXlsxChartSpace& space) {
  space.Style = xml_.GetAttributeInt(u"val", 2);
  Skip();
}

void TXlsxChartReader::ReadClrMapOvr(TXlsxChartSpace& space) {
  space.ClrMapOvr = std::make_unique<TColorMapOvr>();
  TColorMapOvr& o = *space.ClrMapOvr;
  // The slots are attributes of the start tag, so they have to be read before Children moves the
  // cursor into the element.
  auto slot = [&](std::u16string_view attribute) { return SchemeColorIndex(xml_.AttributeView(attribute)); };
  o.Bg1 = slot(u"bg1");
  o.Tx1 = slot(u"tx1");
  o.Bg2 = slot(u"bg2");
  o.Tx2 = slot(u"tx2");
  // The digit is appended to the name: i = 0 reads "accent1" and i = 5 reads "accent6".
  for (int i = 0; i < 6; ++i)
    o.Accent[i] = slot(u"accent" + std::u16string(1, static_cast<char16_t>(u'1' + i)));
  o.Hlink = slot(u"hlink");
  o.FolHlink = slot(u"folHlink");
  Children([&](const TName& name) {
    if (name == T::extLst)
      Keep(o.FutureStorage);
    else
      Skip();
  });
}

void TXlsxChartReader::ReadPivotSource(TXlsxChartSpace& space) {
  // An empty element leaves PivotSource null, just as a missing one does.
  if (PassEmpty()) return;
  space.PivotSource = std::make_unique<TPivotSource>();
  TPivotSource& p = *space.PivotSource;
  Children([&](const TName& name) {
    if (name == T::name) {
      p.Name = xml_.ReadElementText();
    } else if (name == T::fmtId) {
      p.FmtId = ReadIntValue();
    } else if (name == T::extLst) {
      Keep(p.FutureStorage);
    } else {
      Skip();
    }
  });
}

void TXlsxChartReader::ReadProtection(TXlsxChartSpace& space) {
  // An empty element creates no protection object. In one with children, the flags that are not
  // given keep the values of a new TChartProtection.
  if (PassEmpty()) return;
  space.Protection = std::make_unique<TChartProtection>();
  TChartProtection& p = *space.Protection;
  Children([&](const TName& name) {
    if (name == T::chartObject)
      p.ChartObject = ReadBoolValue();
    else if (name == T::data)
      p.Data = ReadBoolValue();
    else if (name == T::formatting)
      p.Formatting = ReadBoolValue();
    else if (name == T::selection)
      p.Selection = ReadBoolValue();
    else if (name == T::userInterface)
      p.UserInterface = ReadBoolValue();
    else
      Skip();
  });
}

namespace {

// Makes the object together with its inner property object and an option list, so the drawing
// loader finds all three in place. ReadChartLines uses the same object, unfilled, for lines that
// come without formatting.
IObjectProperties NewShapeProperties() {
  IObjectProperties p = TObjectProperties::NewAsInterface();
  p->ShapeProperties = TShapeProperties::CreateShapeProperties();
  p->ShapeProperties->ShapeOptions = CreateShapeOptionList();
  return p;
}

}  // namespace

void TXlsxChartReader::ReadShapeProperties(TChartSpPr& props) {
  // Starts from a new object, so a second spPr replaces the first completely. Data labels need the
  // two merged and use ReadLabelShapeProperties instead.
  props = NewShapeProperties();
  TXlsxDrawingLoader(xml_, colors_).ReadShapeProperties(*props, TSpPrType::ChartElement);
}

void TXlsxChartReader::ReadLabelShapeProperties(TChartSpPr& props, bool geometryOnly) {
  // A second spPr (the label extension's geometry) is read over the first.
  if (!props) props = NewShapeProperties();
  // The inner objects are made one by one only where they are missing, so the properties read from
  // the label's own spPr stay in place when the extension's geometry is added.
  if (!props->ShapeProperties) props->ShapeProperties = TShapeProperties::CreateShapeProperties();
  if (!props->ShapeProperties->ShapeOptions) props->ShapeProperties->ShapeOptions = CreateShapeOptionList();
  TXlsxDrawingLoader(xml_, colors_)
      .ReadShapeProperties(*props, geometryOnly ? TSpPrType::GeometryOnly : TSpPrType::ChartElement);
}

void TXlsxChartReader::ReadTextProperties(TChartTxPr& txPr) {
  // Cleared first, so that text from an earlier element of the same kind does not mix with this
  // one.
  txPr.Clear();
  TXlsxDrawingLoader(xml_, colors_).ReadTextBody(txPr, nullptr);
}

// A rich text has the same body as a txPr element, so both go through one reader.
void TXlsxChartReader::ReadRich(TChartTxPr& txPr) { ReadTextProperties(txPr); }

void TXlsxChartReader::ReadPrintSettings(TXlsxChartSpace& space) {
  // The workbook's readers of a sheet's page setup, margins and header and footer; also for an empty
  // element.
  // A chart's margins name their sides l, t, r and b where a sheet's spell them out.
  TXlsxSheetFeatures features;
  Children([&](const TName& name) {
    if (name == T::pageMargins) {
      TXlsxPageSetup& p = features.Page;
      // Marks the margins as given even when some attributes are missing; such a margin then reads
      // 0.
      p.HasMargins = true;
      p.LeftMargin = xml_.GetAttributeDouble(u"l", 0);
      p.TopMargin = xml_.GetAttributeDouble(u"t", 0);
      p.RightMargin = xml_.GetAttributeDouble(u"r", 0);
      p.BottomMargin = xml_.GetAttributeDouble(u"b", 0);
      p.HeaderMargin = xml_.GetAttributeDouble(u"header", 0);
      p.FooterMargin = xml_.GetAttributeDouble(u"footer", 0);
      Skip();
    } else if (!ReadXlsxSheetFeature(xml_, features, {})) {
      // Reached only if the sheet reader did not know the element. When it answers true it has
      // already consumed the element, and a Skip would lose the next one.
      Skip();
    }
  });
  // Just the page part of the features is kept. The object is made even if no child was found.
  space.PrintSettings = std::make_unique<TXlsxPageSetup>(std::move(features.Page));
}

void TXlsxChartReader::ReadPictureOptions(std::unique_ptr<TXlsxChartPictureOptions>& options) {
  // The pattern of the methods that fill a unique_ptr: reset, return on an empty element, then
  // create. The reset comes first so that nothing of an earlier element stays behind when a later
  // one is empty.
  options.reset();
  if (PassEmpty()) return;
  options = std::make_unique<TXlsxChartPictureOptions>();
  TXlsxChartPictureOptions& o = *options;
  Children([&](const TName& name) {
    if (name == T::applyToFront) {
      o.ApplyToFront = ReadBoolValue();
    } else if (name == T::applyToSides) {
      o.ApplyToSides = ReadBoolValue();
    } else if (name == T::applyToEnd) {
      o.ApplyToEnd = ReadBoolValue();
    } else if (name == T::pictureFormat) {
      // An unknown word gives position 0, which is "stretch".
      o.PictureFormat =
          static_cast<TXlsxChartPictureFormat>(ChartEnumValue(TChartWords::PictureFormat, Val()));
      // Val only looks at the attribute and does not move, so an element read through
      // ChartEnumValue needs its own Skip.
      Skip();
    } else if (name == T::pictureStackUnit) {
      o.PictureStackUnit = ReadDoubleValue();
    } else {
      Skip();
    }
  });
}

// ---------------------------------------------------------------- chart element and plot area

void TXlsxChartReader::ReadChart(TXlsxChartChartRecord& chart) {
  Children([&](const TName& name) {
    if (name == T::title) {
      // ReadTitle gives null for an empty title element, so a null Title covers both a missing and
      // an empty one.
      chart.Title = ReadTitle();
    } else if (name == T::autoTitleDeleted) {
      chart.AutoTitleDeleted = ReadBoolValue();
    } else if (name == T::pivotFmts) {
      ReadPivotFmts(chart.PivotFmts);
    } else if (name == T::view3D) {
      ReadView3D(chart.View3D);
    } else if (name == T::floor) {
      // The floor and the two walls have the same content and share ReadSurface.
      ReadSurface(chart.Floor);
    } else if (name == T::sideWall) {
      ReadSurface(chart.SideWall);
    } else if (name == T::backWall) {
      ReadSurface(chart.BackWall);
    } else if (name == T::plotArea) {
      ReadPlotArea(chart.PlotArea);
    } else if (name == T::legend) {
      chart.Legend = ReadLegend();
    } else if (name == T::plotVisOnly) {
      chart.PlotVisOnly = ReadBoolValue();
    } else if (name == T::dispBlanksAs) {
      chart.DispBlanksAs = ReadDispBlanksAs();
    } else if (name == T::showDLblsOverMax) {
      chart.ShowDLblsOverMax = ReadBoolValue();
    } else if (name == T::extLst) {
      Keep(chart.FutureStorage);
    } else {
      Skip();
    }
  });
}

void TXlsxChartReader::ReadPivotFmts(std::unique_ptr<TXlsxChartPivotFmts>& fmts) {
  fmts.reset();
  if (PassEmpty()) return;
  fmts = std::make_unique<TXlsxChartPivotFmts>();
  TXlsxChartPivotFmts& list = *fmts;
  Children([&](const TName& name) {
    // The callbacks return void, so returning the result of Skip passes the element and ends the
    // callback in one statement.
    if (name != T::pivotFmt) return Skip();
    // An empty pivotFmt adds no item, so positions in the list need not match positions in the
    // file; Idx tells which format it is.
    if (PassEmpty()) return;
    list.Items.push_back(std::make_unique<TXlsxChartPivotFmt>());
    TXlsxChartPivotFmt& f = *list.Items.back();
    Children([&](const TName& child) {
      if (child == T::idx)
        f.Idx = ReadInt64Value();
      else if (child == T::spPr)
        ReadShapeProperties(f.SpPr);
      else if (child == T::txPr)
        ReadTextProperties(f.TxPr);
      else if (child == T::marker)
        ReadMarker(f.Marker);
      else if (child == T::dLbl)
        f.DLbl = ReadDLbl();
      else if (child == T::extLst)
        Keep(f.FutureStorage);
      else
        Skip();
    });
  });
}

void TXlsxChartReader::ReadView3D(std::unique_ptr<TXlsxChartView3D>& view) {
  view.reset();
  if (PassEmpty()) return;
  view = std::make_unique<TXlsxChartView3D>();
  TXlsxChartView3D& v = *view;
  Children([&](const TName& name) {
    // Angles outside their range are moved to the bound and not wrapped round: a rotY of 400
    // becomes 360, not 40. The two percent values are stored as fractions, so 100 becomes 1.
    if (name == T::rotX)
      v.RotX = Clamped(ReadIntValue(), -90, 90);
    else if (name == T::hPercent)
      v.HPercent = ReadPercentValue();
    else if (name == T::rotY)
      v.RotY = Clamped(ReadIntValue(), 0, 360);
    else if (name == T::depthPercent)
      v.DepthPercent = ReadPercentValue();
    else if (name == T::rAngAx)
      v.RAngAx = ReadBoolValue();
    else if (name == T::perspective)
      v.Perspective = Clamped(ReadIntValue(), 0, 240);
    else if (name == T::extLst)
      Keep(v.FutureStorage);
    else
      Skip();
  });
}

// A surface without content leaves the pointer null; the same method is called with the floor, the
// side wall and the back wall.
void TXlsxChartReader::ReadSurface(std::unique_ptr<TXlsxChartSurface>& surface) {
  surface.reset();
  if (PassEmpty()) return;
  surface = std::make_unique<TXlsxChartSurface>();
  TXlsxChartSurface& s = *surface;
  Children([&](const TName& name) {
    if (name == T::thickness)
      s.Thickness = ReadDoubleValue();
    else if (name == T::spPr)
      ReadShapeProperties(s.SpPr);
    else if (name == T::pictureOptions)
      ReadPictureOptions(s.PictureOptions);
    else if (name == T::extLst)
      Keep(s.FutureStorage);
    else
      Skip();
  });
}

void TXlsxChartReader::ReadPlotArea(std::unique_ptr<TXlsxChartPlotArea>& plotArea) {
  plotArea.reset();
  if (PassEmpty()) return;
  plotArea = std::make_unique<TXlsxChartPlotArea>();
  TXlsxChartPlotArea& p = *plotArea;
  Children([&](const TName& name) {
    if (name == T::layout) {
      // A null layout means that the element was missing or empty.
      p.Layout = ReadLayout();
    } else if (GroupKind(name) != TChartType::None) {
      // Groups and axes are stored in two separate lists and tied together by numbers alone: the
      // AxisIds of a group name the AxId of its axes. That is why the axes may follow the groups
      // that use them.
      ReadGroup(name, p);
    } else if (IsAxis(name)) {
      ReadAxis(name, p);
    } else if (name == T::dTable) {
      ReadDTable(p.DTable);
    } else if (name == T::spPr) {
      ReadShapeProperties(p.SpPr);
    } else if (name == T::extLst) {
      Keep(p.FutureStorage);
    } else {
      Skip();
    }
  });
}

void TXlsxChartReader::ReadDTable(std::unique_ptr<TXlsxChartDTable>& table) {
  table.reset();
  // An empty dTable element counts as no data table.
  if (PassEmpty()) return;
  table = std::make_unique<TXlsxChartDTable>();
  TXlsxChartDTable& t = *table;
  Children([&](const TName& name) {
    if (name == T::showHorzBorder)
      t.ShowHorzBorder = ReadBoolValue();
    else if (name == T::showVertBorder)
      t.ShowVertBorder = ReadBoolValue();
    else if (name == T::showOutline)
      t.ShowOutline = ReadBoolValue();
    else if (name == T::showKeys)
      t.ShowKeys = ReadBoolValue();
    else if (name == T::spPr)
      ReadShapeProperties(t.SpPr);
    else if (name == T::txPr)
      ReadTextProperties(t.TxPr);
    else if (name == T::extLst)
      Keep(t.FutureStorage);
    else
      Skip();
  });
}

// ---------------------------------------------------------------- data references and caches

std::unique_ptr<TXlsxChartFormulaRecord> TXlsxChartReader::ReadFormula() {
  // The text is read before it is parsed, so a formula that fails still leaves the cursor behind
  // its element and the chart can be read on.
  const std::u16string text = xml_.ReadElementText();
  auto record = std::make_unique<TXlsxChartFormulaRecord>();
  if (workbook_) {
    try {
      // A chart formula names its cells whatever cell shows it: no reference is kept relative to a
      // cell, each cell or area is a 3-D one (an unqualified one on the chart's sheet, as a link typed
      // through the chart interface) and the whole formula is a reference. The "$" marks stay as
      // written. Read as the workbook's other formulas are, table references wait in the loader's list
      // until every table is read.
      const bool raiseOnUnsupported =
          !workbook_->TolerantLoading() && (workbook_->ErrorActions() & 0x20) != 0;
      // Sheet numbers start at 1. With a number outside 1 to SheetCount there is no sheet to
      // complete unqualified references with, and the converter gets an empty sheet name.
      const bool ownSheet = sheetNumber_ >= 1 && sheetNumber_ <= workbook_->SheetCount();
      // The text in the file comes without the leading formula symbol, so the symbol is put in
      // front of it for the converter.
      TFormulaConvertTextToInternal converter(
          workbook_, sheetNumber_, GetFormulaSymbol(3) + text, raiseOnUnsupported, false, ownSheet,
          ownSheet ? workbook_->GetSheetName(sheetNumber_) : u"", 1, false);
      // Has to be set before Parse, which is when table references may be met that cannot be
      // resolved yet.
      converter.SetPendingStructRefs(pending_);
      converter.Parse();
      record->Tokens = converter.ExtractTokens();
    } catch (const EVadiDazException& e) {
      // A formula that cannot be parsed costs only itself: the problem is reported and the cached
      // values beside the formula are still read. Exceptions of other types go on to the caller.
      ReportRecoverableError(std::make_unique<TRecoveryInvalidFormulaTokens>(
          u"A formula of chart " + chartName_ + u" cannot be read (" + text + u"): " + e.Message(),
          chartName_));
    }
  }
  // Keeps the rule that a record always has a token list, empty when there is no workbook or the
  // parse failed, so users of the record need no null check.
  if (!record->Tokens) record->Tokens = std::make_unique<TParsedTokenList>();
  return record;
}

// Null for an empty element. Otherwise the formula and the cache are independent, and either may
// be missing.
std::unique_ptr<TXlsxChartStrRef> TXlsxChartReader::ReadStrRef() {
  if (PassEmpty()) return nullptr;
  auto ref = std::make_unique<TXlsxChartStrRef>();
  Children([&](const TName& name) {
    if (name == T::f)
      ref->Formula = ReadFormula();
    else if (name == T::strCache)
      ref->Cache = ReadStrData();
    else if (name == T::extLst)
      Keep(ref->FutureStorage);
    else
      Skip();
  });
  return ref;
}

// The literal has the content of a cache, so it is stored as a reference whose Formula stays null.
std::unique_ptr<TXlsxChartStrRef> TXlsxChartReader::ReadStrLit() {
  auto ref = std::make_unique<TXlsxChartStrRef>();
  ref->Cache = ReadStrData();
  return ref;
}

// Returns an object even for an empty element, unlike ReadNumData, which returns null. The points
// keep their document order here and are not sorted.
std::unique_ptr<TXlsxChartStrData> TXlsxChartReader::ReadStrData() {
  auto data = std::make_unique<TXlsxChartStrData>();
  Children([&](const TName& name) {
    if (name == T::pt) {
      data->Points.emplace_back();
      // The reference to the new last point stays valid because ReadStrPoint adds nothing to the
      // vector.
      ReadStrPoint(data->Points.back());
    } else if (name == T::extLst) {
      Keep(data->FutureStorage);
    } else {
      Skip();
    }
  });
  // The vector grows with room to spare; the surplus is given back because the points stay in
  // memory with the chart.
  data->Points.shrink_to_fit();
  return data;
}

void TXlsxChartReader::ReadStrPoint(TXlsxChartStrVal& point) {
  // The index is an attribute of "pt" and has to be read before Children enters the element. A
  // missing one reads as 0.
  point.Idx = xml_.GetAttributeInt64(u"idx", 0);
  Children([&](const TName& name) {
    if (name == T::v)
      point.Value = xml_.ReadElementText();
    else
      Skip();
  });
}

std::unique_ptr<TXlsxChartNumRef> TXlsxChartReader::ReadNumRef() {
  if (PassEmpty()) return nullptr;
  auto ref = std::make_unique<TXlsxChartNumRef>();
  Children([&](const TName& name) {
    if (name == T::f)
      ref->Formula = ReadFormula();
    else if (name == T::numCache)
      ref->Cache = ReadNumData();
    else if (name == T::extLst)
      Keep(ref->FutureStorage);
    else
      Skip();
  });
  return ref;
}

// As with string literals, the Formula stays null. The Cache is null too when the numLit element
// is empty.
std::unique_ptr<TXlsxChartNumRef> TXlsxChartReader::ReadNumLit() {
  auto ref = std::make_unique<TXlsxChartNumRef>();
  ref->Cache = ReadNumData();
  return ref;
}

std::unique_ptr<TXlsxChartNumData> TXlsxChartReader::ReadNumData() {
  if (PassEmpty()) return nullptr;
  auto data = std::make_unique<TXlsxChartNumData>();
  Children([&](const TName& name) {
    if (name == T::formatCode) {
      data->FormatCode = xml_.ReadElementText();
    } else if (name == T::pt) {
      data->Points.emplace_back();
      // The reference holds because nothing is added to the vector until this point has been read.
      TXlsxChartNumVal& point = data->Points.back();
      point.Idx = xml_.GetAttributeInt64(u"idx", 0);
      // The point's own format; it is empty when the point does not give one.
      point.FormatCode = xml_.GetAttribute(u"formatCode");
      // Stays true for a point without a "v" element, so such a point is kept with its initial
      // value. Only a value that cannot be read removes the point.
      bool kept = true;
      Children([&](const TName& child) {
        if (child == T::v)
          kept = ReadCachedNumber(xml_, point.Idx, point.Value);
        else
          Skip();
      });
      // The removal waits until the children have been walked, because the callback still writes
      // through the reference to this last point.
      if (!kept) data->Points.pop_back();
    } else if (name == T::extLst) {
      Keep(data->FutureStorage);
    } else {
      Skip();
    }
  });
  // Puts the points in index order whatever their order in the file. The sort is stable, so points
  // with the same index keep their document order: 2, 0, 2 becomes 0, 2, 2 with the earlier 2 in
  // front.
  std::stable_sort(data->Points.begin(), data->Points.end(),
                   [](const TXlsxChartNumVal& a, const TXlsxChartNumVal& b) { return a.Idx < b.Idx; });
  data->Points.shrink_to_fit();
  return data;
}

std::unique_ptr<TXlsxChartMultiLvlStrRef> TXlsxChartReader::ReadMultiLvlStrRef() {
  if (PassEmpty()) return nullptr;
  auto ref = std::make_unique<TXlsxChartMultiLvlStrRef>();
  Children([&](const TName& name) {
    if (name == T::f) {
      ref->Formula = ReadFormula();
    } else if (name == T::multiLvlStrCache) {
      // Cleared before the check for an empty element, so a later empty cache also removes an
      // earlier one.
      ref->Cache.reset();
      if (PassEmpty()) return;
      ref->Cache = std::make_unique<TXlsxChartMultiLvlStrData>();
      TXlsxChartMultiLvlStrData& data = *ref->Cache;
      Children([&](const TName& child) {
        if (child == T::lvl) {
          // Levels are kept in document order, and a level without points still takes its place in
          // the list.
          data.Levels.emplace_back();
          TXlsxChartLvl& level = data.Levels.back();
          Children([&](const TName& pt) {
            if (pt == T::pt) {
              level.Points.emplace_back();
              ReadStrPoint(level.Points.back());
            } else {
              Skip();
            }
          });
        } else if (child == T::extLst) {
          Keep(data.FutureStorage);
        } else {
          Skip();
        }
      });
    } else if (name == T::extLst) {
      Keep(ref->FutureStorage);
    } else {
      Skip();
    }
  });
  return ref;
}

// Returns null when no known child is found, an empty element included.
std::unique_ptr<TXlsxChartAxDataSource> TXlsxChartReader::ReadAxDataSource() {
  std::unique_ptr<TXlsxChartAxDataSource> source;
  Children([&](const TName& name) {
    // Creates a new source for a recognised child, so of two children the later one replaces the
    // earlier one whole, and Kind always belongs to what was last put in Ref. Ref itself can be
    // null while Kind is set, namely for an empty reference element.
    auto make = [&](TAxDataSourceType kind) {
      source = std::make_unique<TXlsxChartAxDataSource>();
      source->Kind = kind;
    };
    if (name == T::strRef) {
      make(TAxDataSourceType::StrRef);
      source->Ref = ReadStrRef();
    } else if (name == T::multiLvlStrRef) {
      make(TAxDataSourceType::MultiLvlStrRef);
      source->Ref = ReadMultiLvlStrRef();
    } else if (name == T::numRef) {
      make(TAxDataSourceType::NumRef);
      source->Ref = ReadNumRef();
    } else if (name == T::strLit) {
      make(TAxDataSourceType::StrLit);
      source->Ref = ReadStrLit();
    } else if (name == T::numLit) {
      make(TAxDataSourceType::NumLit);
      source->Ref = ReadNumLit();
    } else {
      Skip();
    }
  });
  return source;
}

std::unique_ptr<TXlsxChartNumDataSource> TXlsxChartReader::ReadNumDataSource() {
  if (PassEmpty()) return nullptr;
  auto source = std::make_unique<TXlsxChartNumDataSource>();
  Children([&](const TName& name) {
    if (name == T::numLit) {
      // Kind 0 means literal values and 1 a reference with a formula. Unlike the category source
      // above, the object exists as soon as the element has content, even if no known child is in
      // it.
      source->Kind = 0;
      source->Ref = ReadNumLit();
    } else if (name == T::numRef) {
      source->Kind = 1;
      source->Ref = ReadNumRef();
    } else {
      Skip();
    }
  });
  return source;
}

// ---------------------------------------------------------------- texts, titles, layouts

std::unique_ptr<TXlsxChartTitle> TXlsxChartReader::ReadTitle() {
  if (PassEmpty()) return nullptr;
  auto title = std::make_unique<TXlsxChartTitle>();
  Children([&](const TName& name) {
    if (name == T::tx)
      title->Tx = ReadTx();
    else if (name == T::layout)
      title->Layout = ReadLayout();
    else if (name == T::overlay)
      title->Overlay = ReadBoolValue();
    else if (name == T::spPr)
      ReadShapeProperties(title->SpPr);
    else if (name == T::txPr)
      ReadTextProperties(title->TxPr);
    else if (name == T::extLst)
      Keep(title->FutureStorage);
    else
      Skip();
  });
  return title;
}

// The rich text and the reference are stored side by side, and reading one does not clear the
// other; the text of a series, read by ReadSerTx, works differently.
std::unique_ptr<TXlsxChartTx> TXlsxChartReader::ReadTx() {
  if (PassEmpty()) return nullptr;
  auto tx = std::make_unique<TXlsxChartTx>();
  Children([&](const TName& name) {
    if (name == T::rich)
      ReadRich(tx->Rich);
    else if (name == T::strRef)
      tx->StrRef = ReadStrRef();
    else
      Skip();
  });
  return tx;
}

std::unique_ptr<TXlsxChartLayout> TXlsxChartReader::ReadLayout() {
  if (PassEmpty()) return nullptr;
  auto layout = std::make_unique<TXlsxChartLayout>();
  Children([&](const TName& name) {
    // A layout without a manualLayout child stays an object with a null ManualLayout, which is
    // different from having no layout at all.
    if (name == T::manualLayout)
      layout->ManualLayout = ReadManualLayout();
    else if (name == T::extLst)
      Keep(layout->FutureStorage);
    else
      Skip();
  });
  return layout;
}

TXlsxChartLayoutTarget TXlsxChartReader::ReadLayoutTarget() {
  // An unknown word gives position 0, "outer".
  const auto value = static_cast<TXlsxChartLayoutTarget>(ChartEnumValue(TChartWords::LayoutTarget, Val()));
  Skip();
  return value;
}

TXlsxChartLayoutMode TXlsxChartReader::ReadLayoutMode() {
  // An unknown word gives position 0, "factor".
  const auto value = static_cast<TXlsxChartLayoutMode>(ChartEnumValue(TChartWords::LayoutMode, Val()));
  Skip();
  return value;
}

// Returns an object even for an empty element. Modes and numbers are stored independently, so it
// does not matter whether "xMode" comes before or after "x".
std::unique_ptr<TXlsxChartManualLayout> TXlsxChartReader::ReadManualLayout() {
  auto m = std::make_unique<TXlsxChartManualLayout>();
  Children([&](const TName& name) {
    if (name == T::layoutTarget) {
      m->LayoutTarget = ReadLayoutTarget();
    } else if (name == T::xMode) {
      m->XMode = ReadLayoutMode();
    } else if (name == T::yMode) {
      m->YMode = ReadLayoutMode();
    } else if (name == T::wMode) {
      m->WMode = ReadLayoutMode();
    } else if (name == T::hMode) {
      m->HMode = ReadLayoutMode();
    } else if (name == T::x) {
      m->X = ReadDoubleValue();
    } else if (name == T::y) {
      m->Y = ReadDoubleValue();
    } else if (name == T::w) {
      m->W = ReadDoubleValue();
    } else if (name == T::h) {
      m->H = ReadDoubleValue();
    } else if (name == T::extLst) {
      Keep(m->FutureStorage);
    } else {
      Skip();
    }
  });
  return m;
}

std::unique_ptr<TXlsxChartSerTx> TXlsxChartReader::ReadSerTx() {
  if (PassEmpty()) return nullptr;
  auto tx = std::make_unique<TXlsxChartSerTx>();
  Children([&](const TName& name) {
    if (name == T::strRef) {
      tx->StrRef = ReadStrRef();
      // A series name is either a reference or a plain text. Reading one clears the other, so
      // after two such children only the later one is set.
      tx->Value.clear();
    } else if (name == T::v) {
      tx->Value = xml_.ReadElementText();
      tx->StrRef.reset();
    } else {
      Skip();
    }
  });
  return tx;
}

// The last stop for a child that ReadSeries did not take itself. It must consume whatever it gets,
// hence the final Skip.
void TXlsxChartReader::ReadSeriesElement(const TName& name, TXlsxChartSerBaseWithAxis& series) {
  if (name == T::idx)
    series.Idx = ReadInt64Value();
  else if (name == T::order)
    series.Order = ReadInt64Value();
  else if (name == T::tx)
    series.Tx = ReadSerTx();
  else if (name == T::spPr)
    ReadShapeProperties(series.SpPr);
  else if (name == T::extLst)
    ReadSeriesExtLst(series);
  else
    Skip();
}

void TXlsxChartReader::ReadSeriesExtLst(TXlsxChartSerBaseWithAxis& series) {
  Children([&](const TName& name) {
    if (name != T::ext) {
      Skip();
      return;
    }
    const std::u16string uri = xml_.GetAttribute(u"uri");
    // The two known extensions become fields of the series and are not kept as future storage as
    // well; an ext with any other uri is kept as it is.
    if (uri == kDataLabelsRangeUri) {
      ExtensionChildren(kChart2012Namespace, [&](const TName& child) {
        if (child != T::datalabelsRange) return Skip();
        ReadDataLabelsRange(series);
      });
    } else if (uri == kInvertSolidFillUri) {
      ExtensionChildren(kChartExtensionNamespace, [&](const TName& child) {
        if (child != T::invertSolidFillFmt) return Skip();
        ReadInvertSolidFillFmt(series);
      });
    } else {
      Keep(series.FutureStorage);
    }
  });
}

void TXlsxChartReader::ReadDataLabelsRange(TXlsxChartSerBaseWithAxis& series) {
  // An empty element leaves DataLabelsRange as it was.
  if (PassEmpty()) return;
  series.DataLabelsRange = std::make_unique<TXlsxChartStrRef>();
  TXlsxChartStrRef& range = *series.DataLabelsRange;
  // The children of the range belong to the extension's namespace too, so this level also needs
  // ExtensionChildren; plain Children would not look them up under their local names.
  ExtensionChildren(kChart2012Namespace, [&](const TName& name) {
    if (name == T::f)
      range.Formula = ReadFormula();
    else if (name == T::dlblRangeCache)
      range.Cache = ReadStrData();
    else
      Skip();
  });
}

void TXlsxChartReader::ReadInvertSolidFillFmt(TXlsxChartSerBaseWithAxis& series) {
  ExtensionChildren(kChartExtensionNamespace, [&](const TName& name) {
    if (name != T::spPr) return Skip();
    // Its fill is the series' second fill (the series' own spPr comes first in the files).
    ReadShapeProperties(series.InvertSolidFill);
    // The fill is attached to the properties of the series if there are any; without them it stays
    // in InvertSolidFill alone.
    if (series.SpPr && series.InvertSolidFill) series.SpPr->SetSecondFill(series.InvertSolidFill->GetFill());
  });
}

// ---------------------------------------------------------------- data labels, legend, units

void TXlsxChartReader::ReadNumFmt(TXlsxChartNumFmt& numFmt) {
  // Reset first, so nothing of an earlier format remains. A missing sourceLinked reads false.
  numFmt = TXlsxChartNumFmt();
  numFmt.FormatCode = xml_.GetAttribute(u"formatCode");
  numFmt.SourceLinked = xml_.GetAttributeBool(u"sourceLinked", false);
  Skip();
}

// Reads the children that a single label and a set of labels have in common, from the main element
// as well as from its extension. A value in the extension overwrites one read before it. The flag
// inExtension matters for spPr alone, of which just the geometry is then taken.
void TXlsxChartReader::ReadDLblShared(const TName& name, TXlsxChartDLblShared& shared, bool inExtension) {
  if (name == T::dLblPos) {
    // Position 0 of this table has no word, so 0 means that the position word was not recognised.
    shared.DLblPos = static_cast<TXlsxChartDLblPos>(ChartEnumValue(TChartWords::DLblPos, Val()));
    Skip();
  } else if (name == T::numFmt) {
    ReadNumFmt(shared.NumFmt);
  } else if (name == T::separator) {
    shared.Separator = xml_.ReadElementText();
  } else if (name == T::showLegendKey) {
    shared.ShowLegendKey = ReadBoolValue();
  } else if (name == T::showVal) {
    shared.ShowVal = ReadBoolValue();
  } else if (name == T::showCatName) {
    shared.ShowCatName = ReadBoolValue();
  } else if (name == T::showSerName) {
    shared.ShowSerName = ReadBoolValue();
  } else if (name == T::showPercent) {
    shared.ShowPercent = ReadBoolValue();
  } else if (name == T::showBubbleSize) {
    shared.ShowBubbleSize = ReadBoolValue();
  } else if (name == T::showDataLabelsRange) {
    shared.ShowDataLabelsRange = ReadBoolValue();
  } else if (name == T::spPr) {
    ReadLabelShapeProperties(shared.SpPr, inExtension);
  } else if (name == T::txPr) {
    ReadTextProperties(shared.TxPr);
  } else {
    Skip();
  }
}

// Main element and label extension fill the same Group, so a user of the label need not know which
// of them a setting came from.
std::unique_ptr<TXlsxChartDLbl> TXlsxChartReader::ReadDLbl() {
  if (PassEmpty()) return nullptr;
  auto label = std::make_unique<TXlsxChartDLbl>();
  Children([&](const TName& name) {
    if (name == T::idx) {
      label->Idx = ReadInt64Value();
    } else if (name == T::delete_) {
      label->Delete = ReadBoolValue();
    } else if (name == T::layout) {
      label->Group.Layout = ReadLayout();
    } else if (name == T::tx) {
      label->Group.Tx = ReadTx();
    } else if (name == T::extLst) {
      Children([&](const TName& ext) {
        if (ext != T::ext) {
          Skip();
        } else if (xml_.GetAttribute(u"uri") == kLabelExtensionUri) {
          // The known extension is read into the label and not kept; other extensions go to
          // FutureStorage.
          ExtensionChildren(kChart2012Namespace,
                            [&](const TName& child) { ReadDLblExtElement(child, label->Group); });
        } else {
          Keep(label->FutureStorage);
        }
      });
    } else {
      ReadDLblShared(name, label->Group.Shared, false);
    }
  });
  return label;
}

void TXlsxChartReader::ReadDLblExtElement(const TName& name, TXlsxChartDLblGroup& group) {
  if (name == T::layout) {
    // The extension's layout is read into a temporary object because just its size is wanted.
    // Assigning it to the label would overwrite the position from the label's own layout.
    std::unique_ptr<TXlsxChartLayout> temporary = ReadLayout();
    if (temporary && temporary->ManualLayout) {
      if (!group.Layout) group.Layout = std::make_unique<TXlsxChartLayout>();
      // A label that had no layout of its own gets an empty one here to carry the size.
      if (!group.Layout->ManualLayout)
        group.Layout->ManualLayout = std::make_unique<TXlsxChartManualLayout>();
      TXlsxChartManualLayout& m = *group.Layout->ManualLayout;
      const TXlsxChartManualLayout& t = *temporary->ManualLayout;
      // Copies width, height and their modes and leaves X and Y alone. With x 0.1 and y 0.2 in the
      // main layout and w 0.3 and h 0.15 in the extension, the label ends up with all four.
      m.W = t.W;
      m.H = t.H;
      m.WMode = t.WMode;
      m.HMode = t.HMode;
    }
  } else if (name == T::xForSave) {
    group.XForSave = ReadBoolValue();
  } else {
    ReadDLblShared(name, group.Shared, true);
  }
}

// Returns an object even for an empty element, so a dLbls that is present can be told from one
// that is missing.
std::unique_ptr<TXlsxChartDLbls> TXlsxChartReader::ReadDLbls() {
  auto labels = std::make_unique<TXlsxChartDLbls>();
  Children([&](const TName& name) {
    if (name == T::delete_) {
      labels->Delete = ReadBoolValue();
    } else if (name == T::dLbl) {
      // An empty dLbl element gives a null entry, so code that walks this list has to test the
      // entries.
      labels->DLblList.push_back(ReadDLbl());
    } else if (name == T::extLst) {
      Children([&](const TName& ext) {
        if (ext != T::ext) {
          Skip();
        } else if (xml_.GetAttribute(u"uri") == kLabelExtensionUri) {
          ExtensionChildren(kChart2012Namespace,
                            [&](const TName& child) { ReadDLblsElement(child, labels->Group, true); });
        } else {
          Keep(labels->FutureStorage);
        }
      });
    } else {
      ReadDLblsElement(name, labels->Group, false);
    }
  });
  return labels;
}

// Adds the leader lines, which a single label does not have, to the shared children. Unknown names
// are passed on too and are skipped in ReadDLblShared.
void TXlsxChartReader::ReadDLblsElement(const TName& name, TXlsxChartDLblsGroup& group, bool inExtension) {
  if (name == T::leaderLines)
    ReadChartLines(group.LeaderLines);
  else if (name == T::showLeaderLines)
    group.ShowLeaderLines = ReadBoolValue();
  else
    ReadDLblShared(name, group.Shared, inExtension);
}

std::unique_ptr<TXlsxChartLegend> TXlsxChartReader::ReadLegend() {
  if (PassEmpty()) return nullptr;
  auto legend = std::make_unique<TXlsxChartLegend>();
  Children([&](const TName& name) {
    if (name == T::legendPos) {
      // Stored as the position in the word list: b is 0, tr 1, t 2, r 3 and l 4. An unknown word
      // gives 3, the right side.
      legend->LegendPos = ChartEnumValue(TChartWords::LegendPos, Val());
      Skip();
    } else if (name == T::legendEntry) {
      // As with data labels, an empty element gives a null entry.
      legend->LegendEntries.push_back(ReadLegendEntry());
    } else if (name == T::layout) {
      legend->Layout = ReadLayout();
    } else if (name == T::overlay) {
      legend->Overlay = ReadBoolValue();
    } else if (name == T::spPr) {
      ReadShapeProperties(legend->SpPr);
    } else if (name == T::txPr) {
      ReadTextProperties(legend->TxPr);
    } else if (name == T::extLst) {
      Keep(legend->FutureStorage);
    } else {
      Skip();
    }
  });
  return legend;
}

std::unique_ptr<TXlsxChartLegendEntry> TXlsxChartReader::ReadLegendEntry() {
  if (PassEmpty()) return nullptr;
  auto entry = std::make_unique<TXlsxChartLegendEntry>();
  Children([&](const TName& name) {
    if (name == T::idx)
      entry->Idx = ReadInt64Value();
    else if (name == T::delete_)
      entry->Delete = ReadBoolValue();
    else if (name == T::txPr)
      ReadTextProperties(entry->Data.TxPr);
    else if (name == T::extLst)
      Keep(entry->FutureStorage);
    else
      Skip();
  });
  return entry;
}

std::unique_ptr<TXlsxChartDispUnits> TXlsxChartReader::ReadDispUnits() {
  if (PassEmpty()) return nullptr;
  auto units = std::make_unique<TXlsxChartDispUnits>();
  Children([&](const TName& name) {
    if (name == T::builtInUnit) {
      units->BuiltInUnit = ChartEnumValue(TChartWords::BuiltInUnit, Val());
      // A unit is either built in or custom. Whichever element comes later sets the other field to
      // 0, the place in the word list that has no word.
      units->CustUnit = 0;
      Skip();
    } else if (name == T::custUnit) {
      units->BuiltInUnit = 0;
      units->CustUnit = ReadDoubleValue();
    } else if (name == T::dispUnitsLbl) {
      units->DispUnitsLbl = ReadDispUnitsLbl();
    } else if (name == T::extLst) {
      Keep(units->FutureStorage);
    } else {
      Skip();
    }
  });
  return units;
}

std::unique_ptr<TXlsxChartDispUnitsLbl> TXlsxChartReader::ReadDispUnitsLbl() {
  // An extLst in this label has no branch and is skipped, while the one in a trendline label is
  // kept.
  if (PassEmpty()) return nullptr;
  auto label = std::make_unique<TXlsxChartDispUnitsLbl>();
  Children([&](const TName& name) {
    if (name == T::layout)
      label->Layout = ReadLayout();
    else if (name == T::tx)
      label->Tx = ReadTx();
    else if (name == T::spPr)
      ReadShapeProperties(label->SpPr);
    else if (name == T::txPr)
      ReadTextProperties(label->TxPr);
    else
      Skip();
  });
  return label;
}

std::unique_ptr<TXlsxChartTrendlineLbl> TXlsxChartReader::ReadTrendlineLbl() {
  if (PassEmpty()) return nullptr;
  auto label = std::make_unique<TXlsxChartTrendlineLbl>();
  Children([&](const TName& name) {
    if (name == T::layout)
      label->Layout = ReadLayout();
    else if (name == T::tx)
      label->Tx = ReadTx();
    else if (name == T::numFmt)
      ReadNumFmt(label->NumFmt);
    else if (name == T::spPr)
      ReadShapeProperties(label->SpPr);
    else if (name == T::txPr)
      ReadTextProperties(label->TxPr);
    else if (name == T::extLst)
      Keep(label->FutureStorage);
    else
      Skip();
  });
  return label;
}

int32_t TXlsxChartReader::ReadDispBlanksAs() {
  // The values are gap 0, zero 1 and span 2; an unknown word gives 1.
  const int32_t value = ChartEnumValue(TChartWords::DispBlanksAs, Val());
  Skip();
  return value;
}

// ---------------------------------------------------------------- series and their parts

void TXlsxChartReader::ReadSeries(int32_t groupElement, TXlsxChartSerBaseWithAxis& series) {
  // The element, not the series object, decides whether data points are read; the remaining
  // choices follow the type of the object, which NewXlsxChartSeries made for the same kind.
  const TChartType kind = GroupKind(groupElement);
  // Null for series types that have no error bars or trendline; their elements then fall through
  // to ReadSeriesElement and are skipped.
  auto* withErrBars = dynamic_cast<TXlsxChartSerBaseWithAxisAndErrBars*>(&series);
  // Points are gathered here first, so that a series without data points keeps a null DPt instead
  // of an empty list.
  std::vector<std::unique_ptr<TXlsxChartDPt>> pending;
  Children([&](const TName& name) {
    // The kind's own children.
    if (name == T::dPt && kind != TChartType::Surface) {
      // A surface series does not get here, so a dPt in it runs through to the final Skip.
      ReadDPt(pending);
      return;
    }
    // From here on the tests ask for the concrete type and the name together. A name that does not
    // fit the type falls through to the shared part below, so a "marker" in a bar series ends up
    // skipped.
    if (auto* s = dynamic_cast<TXlsxChartAreaSer*>(&series); s && name == T::pictureOptions) {
      ReadPictureOptions(s->PictureOptions);
      return;
    }
    if (auto* s = dynamic_cast<TXlsxChartBarSer*>(&series)) {
      // The cast to void lets the assignment and the return from a void callback stand in one
      // statement; this form is used throughout the callbacks.
      if (name == T::invertIfNegative) return void(s->InvertIfNegative = ReadBoolValue());
      if (name == T::pictureOptions) return ReadPictureOptions(s->PictureOptions);
      if (name == T::shape) {
        s->Shape = ChartEnumValue(TChartWords::Shape, Val());
        return Skip();
      }
    }
    if (auto* s = dynamic_cast<TXlsxChartBubbleSer*>(&series)) {
      if (name == T::invertIfNegative) return void(s->InvertIfNegative = ReadBoolValue());
      if (name == T::bubbleSize) return void(s->BubbleSize = ReadNumDataSource());
      if (name == T::bubble3D) return void(s->Bubble3D = ReadBoolValue());
    }
    if (auto* s = dynamic_cast<TXlsxChartLineSer*>(&series)) {
      if (name == T::marker) return ReadMarker(s->Marker);
      if (name == T::smooth) return void(s->Smooth = ReadBoolValue());
    }
    if (auto* s = dynamic_cast<TXlsxChartScatterSer*>(&series)) {
      if (name == T::marker) return ReadMarker(s->Marker);
      if (name == T::smooth) return void(s->Smooth = ReadBoolValue());
    }
    if (auto* s = dynamic_cast<TXlsxChartPieSer*>(&series); s && name == T::explosion)
      return void(s->Explosion = ReadIntValue());
    if (auto* s = dynamic_cast<TXlsxChartRadarSer*>(&series); s && name == T::marker)
      return ReadMarker(s->Marker);
    // Error bars and trendline.
    if (withErrBars && name == T::errBars) {
      // A series can have several error bars, so a slot is added first and filled in place. An
      // empty errBars element leaves its slot null.
      withErrBars->ErrBars.emplace_back();
      return ReadErrBars(withErrBars->ErrBars.back());
    }
    // There is one field for the trendline, so a later trendline element replaces the earlier one.
    if (withErrBars && name == T::trendline) return ReadTrendline(withErrBars->Trendline);
    // What every series with axes shares.
    if (name == T::cat || name == T::xVal) return void(series.Cat = ReadAxDataSource());
    if (name == T::val || name == T::yVal) return void(series.Val = ReadNumDataSource());
    if (name == T::dLbls) return void(series.DLbls = ReadDLbls());
    ReadSeriesElement(name, series);
  });
  if (!pending.empty()) {
    series.DPt = std::make_unique<TXlsxChartDPtList>();
    series.DPt->Items = std::move(pending);
  }
}

// Appends to the caller's list; an empty element adds nothing. Idx says which point the entry
// belongs to, since the file lists just the points with settings of their own.
void TXlsxChartReader::ReadDPt(std::vector<std::unique_ptr<TXlsxChartDPt>>& pending) {
  if (PassEmpty()) return;
  pending.push_back(std::make_unique<TXlsxChartDPt>());
  TXlsxChartDPt& p = *pending.back();
  Children([&](const TName& name) {
    if (name == T::idx)
      p.Idx = ReadInt64Value();
    else if (name == T::invertIfNegative)
      p.InvertIfNegative = ReadBoolValue();
    else if (name == T::marker)
      ReadMarker(p.Marker);
    else if (name == T::bubble3D)
      p.Bubble3D = ReadBoolValue();
    else if (name == T::explosion)
      p.Explosion = ReadInt64Value();
    else if (name == T::spPr)
      ReadShapeProperties(p.SpPr);
    else if (name == T::pictureOptions)
      ReadPictureOptions(p.PictureOptions);
    else if (name == T::extLst)
      Keep(p.FutureStorage);
    else
      Skip();
  });
}

void TXlsxChartReader::ReadMarker(std::unique_ptr<TXlsxChartMarker>& marker) {
  marker.reset();
  if (PassEmpty()) return;
  marker = std::make_unique<TXlsxChartMarker>();
  TXlsxChartMarker& m = *marker;
  Children([&](const TName& name) {
    if (name == T::symbol) {
      const std::u16string v = Val();
      // "auto" is not in the word list, so it gives -1 and is recognised separately below. It is
      // stored as Symbol 0 with Automatic set; an unknown word also gives Symbol 0, but with
      // Automatic false, and "square" gives 1.
      const int32_t symbol = ChartEnumValue(TChartWords::Symbol, v);
      static const TTagSwitch kAuto{T::auto_};
      m.Automatic = kAuto(v) == T::auto_;
      m.Symbol = symbol < 0 ? 0 : symbol;
      Skip();
    } else if (name == T::size) {
      // A missing size and a size of 0 both become 5. Other sizes are limited to 2 to 72: 1
      // becomes 2 and 100 becomes 72.
      int32_t size = xml_.GetAttributeInt(u"val", 5);
      if (size == 0) size = 5;
      m.Size = Clamped(size, 2, 72);
      Skip();
    } else if (name == T::spPr) {
      ReadShapeProperties(m.SpPr);
    } else if (name == T::extLst) {
      Keep(m.FutureStorage);
    } else {
      Skip();
    }
  });
}

void TXlsxChartReader::ReadTrendline(std::unique_ptr<TXlsxChartTrendline>& trendline) {
  trendline.reset();
  if (PassEmpty()) return;
  // Built in a local object and moved to the target after the last child, so the series never
  // holds a half-read trendline.
  auto t = std::make_unique<TXlsxChartTrendline>();
  // A trendline that fails part-way is dropped; the failure goes on.
  Children([&](const TName& name) {
    if (name == T::name) {
      t->Name = xml_.ReadElementText();
    } else if (name == T::trendlineType) {
      // An unknown word gives position 1, "linear".
      t->TrendlineType =
          static_cast<TXlsxChartTrendlineType>(ChartEnumValue(TChartWords::TrendlineType, Val()));
      Skip();
    } else if (name == T::order) {
      const int32_t order = ReadIntValue();
      // An order outside 2 to 6 falls back to 2 and is not moved to the nearest bound: 7 gives 2,
      // not 6.
      t->Order = order < 2 || order > 6 ? 2 : order;
    } else if (name == T::period) {
      // The period has a lower limit only: 1 or a missing value becomes 2, while large values are
      // kept.
      t->Period = std::max<int64_t>(ReadInt64Value(), 2);
    } else if (name == T::forward) {
      t->Forward = ReadDoubleValue();
    } else if (name == T::backward) {
      t->Backward = ReadDoubleValue();
    } else if (name == T::intercept) {
      t->Intercept = ReadDoubleValue();
    } else if (name == T::dispRSqr) {
      t->DispRSqr = ReadBoolValue();
    } else if (name == T::dispEq) {
      t->DispEq = ReadBoolValue();
    } else if (name == T::trendlineLbl) {
      t->TrendlineLbl = ReadTrendlineLbl();
    } else if (name == T::spPr) {
      ReadShapeProperties(t->SpPr);
    } else if (name == T::extLst) {
      Keep(t->FutureStorage);
    } else {
      Skip();
    }
  });
  trendline = std::move(t);
}

void TXlsxChartReader::ReadErrBars(std::unique_ptr<TXlsxChartErrBars>& errBars) {
  errBars.reset();
  if (PassEmpty()) return;
  errBars = std::make_unique<TXlsxChartErrBars>();
  // Filled in place, unlike a trendline: after a failure part-way the object still holds what was
  // read until then.
  TXlsxChartErrBars& e = *errBars;
  Children([&](const TName& name) {
    if (name == T::errDir) {
      e.ErrDir = static_cast<TXlsxChartErrDir>(ChartEnumValue(TChartWords::ErrDir, Val()));
      Skip();
    } else if (name == T::errBarType) {
      e.ErrBarType = static_cast<TXlsxChartErrBarType>(ChartEnumValue(TChartWords::ErrBarType, Val()));
      Skip();
    } else if (name == T::errValType) {
      // An unknown word gives position 1, "fixedVal"; for the direction and the bar type above,
      // the first word of the list is the default.
      e.ErrValType = static_cast<TXlsxChartErrValType>(ChartEnumValue(TChartWords::ErrValType, Val()));
      Skip();
    } else if (name == T::noEndCap) {
      e.NoEndCap = ReadBoolValue();
    } else if (name == T::plus) {
      // Plus and minus are data sources with values per point, while "val" below is a single
      // number. They are stored side by side, and ErrValType tells which kind of amount is meant.
      e.Plus = ReadNumDataSource();
    } else if (name == T::minus) {
      e.Minus = ReadNumDataSource();
    } else if (name == T::val) {
      e.Val = ReadDoubleValue();
    } else if (name == T::spPr) {
      ReadShapeProperties(e.SpPr);
    } else if (name == T::extLst) {
      Keep(e.FutureStorage);
    } else {
      Skip();
    }
  });
}

// ---------------------------------------------------------------- groups

void TXlsxChartReader::ReadChartLines(TChartSpPr& target) {
  target.reset();
  if (PassEmpty()) {
    // An empty element still says that the lines are there, so it gets an empty property object.
    // Null would mean that the chart has no such lines.
    target = NewShapeProperties();
    return;
  }
  Children([&](const TName& name) {
    if (name == T::spPr)
      ReadShapeProperties(target);
    else
      Skip();
  });
}

void TXlsxChartReader::ReadUpDownBars(std::unique_ptr<TXlsxChartUpDownBars>& target) {
  target.reset();
  if (PassEmpty()) return;
  target = std::make_unique<TXlsxChartUpDownBars>();
  TXlsxChartUpDownBars& bars = *target;
  Children([&](const TName& name) {
    if (name == T::gapWidth)
      bars.GapWidth = ReadGapWidth();
    else if (name == T::upBars)
      ReadChartLines(bars.UpBars);
    else if (name == T::downBars)
      ReadChartLines(bars.DownBars);
    else if (name == T::extLst)
      Keep(bars.FutureStorage);
    else
      Skip();
  });
}

void TXlsxChartReader::ReadBandFmts(std::vector<std::unique_ptr<TXlsxChartBandFmt>>& list) {
  Children([&](const TName& name) {
    if (name != T::bandFmt) return Skip();
    if (PassEmpty()) return;
    auto band = std::make_unique<TXlsxChartBandFmt>();
    Children([&](const TName& child) {
      if (child == T::idx)
        band->Idx = ReadInt64Value();
      else if (child == T::spPr)
        ReadShapeProperties(band->SpPr);
      else
        Skip();
    });
    // Added after its children are read, so a band that fails part-way does not get into the list.
    list.push_back(std::move(band));
  });
}

void TXlsxChartReader::ReadGroup(int32_t element, TXlsxChartPlotArea& plotArea) {
  const TChartType kind = GroupKind(element);
  // Kind alone does not tell a barChart from a bar3DChart, so the element's name is stored with
  // it.
  plotArea.ChartGroups.push_back(
      std::make_unique<TXlsxChartDefinition>(kind, std::u16string(TagName(element))));
  TXlsxChartDefinition& g = *plotArea.ChartGroups.back();
  const std::vector<int32_t> own = GroupChildren(element);
  std::vector<std::unique_ptr<TXlsxChartBandFmt>> bands;
  Children([&](const TName& name) {
    // This element and extLst are handled before the filter below, because GroupChildren does not
    // list them and they would be skipped.
    if (name == T::dLbls) return void(g.DLbls = ReadDLbls());
    if (name == T::extLst) return Keep(g.FutureStorage);
    // From here on a name is known to belong to this element, so the branches below need not check
    // the kind of chart again.
    if (!Contains(own, name)) return Skip();
    // The ids are kept in document order and are looked up later among the axes; nothing is
    // checked here, as the axes may not have been read yet.
    if (name == T::axId) return g.AxisIds.push_back(ReadInt64Value());
    if (name == T::ser) {
      // The type created here must suit the kind, since ReadSeries finds out by dynamic_cast which
      // children the series can hold.
      g.Series.push_back(NewXlsxChartSeries(kind));
      return ReadSeries(element, *g.Series.back());
    }
    if (name == T::grouping) {
      g.Grouping = ChartEnumValue(TChartWords::Grouping, Val());
      return Skip();
    }
    if (name == T::varyColors) return void(g.VaryColors = ReadBoolValue());
    if (name == T::dropLines) return ReadChartLines(g.DropLines);
    if (name == T::hiLowLines) return ReadChartLines(g.HiLowLines);
    if (name == T::upDownBars) return ReadUpDownBars(g.UpDownBars);
    // In a group "marker" is a plain boolean, while in a line, scatter or radar series the same
    // name is an element with content.
    if (name == T::marker) return void(g.Marker = ReadBoolValue());
    if (name == T::smooth) return void(g.Smooth = ReadBoolValue());
    if (name == T::gapDepth) return void(g.GapDepth = ReadGapWidth());
    if (name == T::gapWidth) return void(g.GapWidth = ReadGapWidth());
    // Stored as a fraction that may be negative: -50 becomes -0.5.
    if (name == T::overlap) return void(g.Overlap = ReadPercentValue());
    if (name == T::serLines) {
      // There can be several of these elements, so a slot is added for the new one and filled in
      // place.
      g.SerLines.emplace_back();
      return ReadChartLines(g.SerLines.back());
    }
    // A further enumeration of this sort has to be added in three places: this condition, the
    // table of words and the assignments below.
    if (name == T::barDir || name == T::shape || name == T::ofPieType || name == T::splitType ||
        name == T::radarStyle || name == T::scatterStyle || name == T::sizeRepresents) {
      static constexpr std::pair<int32_t, TChartWords> kWords[] = {
          {T::barDir, TChartWords::BarDir},
          {T::shape, TChartWords::Shape},
          {T::ofPieType, TChartWords::OfPieType},
          {T::splitType, TChartWords::SplitType},
          {T::radarStyle, TChartWords::RadarStyle},
          {T::scatterStyle, TChartWords::ScatterStyle},
          {T::sizeRepresents, TChartWords::SizeRepresents}};
      // The start value is always replaced, because the condition above lets in exactly the names
      // that the table holds.
      TChartWords words = TChartWords::BarDir;
      for (const auto& [tag, table] : kWords)
        if (tag == name) words = table;
      // The word must be read before Skip leaves the element, which is why the assignments follow
      // afterwards.
      const int32_t value = ChartEnumValue(words, Val());
      Skip();
      if (name == T::barDir) g.BarDir = value;
      if (name == T::shape) g.Shape = value;
      if (name == T::ofPieType) g.OfPieType = value;
      if (name == T::splitType) g.SplitType = value;
      if (name == T::radarStyle) g.RadarStyle = value;
      if (name == T::scatterStyle) g.ScatterStyle = value;
      if (name == T::sizeRepresents) g.SizeRepresents = value;
      return;
    }
    if (name == T::firstSliceAng) return void(g.FirstSliceAng = ReadIntValue());
    // The default of 10 percent, stored as 0.1, is for an element whose value is missing or
    // unreadable. Without the element the field keeps the value of a new definition. The sizes
    // with 75 and 100 below work the same way.
    if (name == T::holeSize) return void(g.HoleSize = ReadPercentValueDefault(10));
    if (name == T::secondPieSize) return void(g.SecondPieSize = ReadPercentValueDefault(75));
    if (name == T::splitPos) return void(g.SplitPos = ReadDoubleValue());
    if (name == T::custSplit) {
      return Children([&](const TName& child) {
        // Collects the numbers of the points one by one, in document order.
        if (child == T::secondPiePt)
          g.CustSplit.push_back(ReadInt64Value());
        else
          Skip();
      });
    }
    if (name == T::wireframe) return void(g.Wireframe = ReadBoolValue());
    if (name == T::bandFmts) return ReadBandFmts(bands);
    if (name == T::bubble3D) return void(g.Bubble3D = ReadBoolValue());
    if (name == T::bubbleScale) return void(g.BubbleScale = ReadPercentValueDefault(100));
    if (name == T::showNegBubbles) return void(g.ShowNegBubbles = ReadBoolValue());
    Skip();
  });
  // Moved over after the walk, and so also for groups without bands, whose list is then empty.
  g.BandFmts = std::move(bands);
}

// ---------------------------------------------------------------- axes

void TXlsxChartReader::ReadScaling(std::unique_ptr<TXlsxChartScaling>& target) {
  target.reset();
  if (PassEmpty()) return;
  target = std::make_unique<TXlsxChartScaling>();
  TXlsxChartScaling& s = *target;
  Children([&](const TName& name) {
    if (name == T::logBase) {
      s.LogBase = ReadDoubleValue();
    } else if (name == T::orientation) {
      s.Orientation = ChartEnumValue(TChartWords::Orientation, Val());
      Skip();
    } else if (name == T::max) {
      // Unlike the log base, the limits stay unset when their value is missing or unreadable, so
      // that is not mistaken for a limit of 0.
      s.Max = ReadNullableDoubleValue();
    } else if (name == T::min) {
      s.Min = ReadNullableDoubleValue();
    } else if (name == T::extLst) {
      Keep(s.FutureStorage);
    } else {
      Skip();
    }
  });
}

void TXlsxChartReader::ReadAxis(int32_t element, TXlsxChartPlotArea& plotArea) {
  // The last case takes everything that is left, which is right as long as IsAxis admits just
  // these four elements.
  const TChartAxisType kind = element == T::valAx    ? TChartAxisType::Value
                              : element == T::catAx  ? TChartAxisType::Category
                              : element == T::dateAx ? TChartAxisType::Date
                                                     : TChartAxisType::Series;
  plotArea.Axes.push_back(std::make_unique<TXlsxChartAxis>(kind));
  TXlsxChartAxis& a = *plotArea.Axes.back();
  // 1.0 stands for 100 percent, the scale ReadPercentValue returns. It is set before the children
  // are read so that a lblOffset element can replace it; the other kinds keep the model's own
  // initial value.
  if (kind == TChartAxisType::Category) a.LblOffset = 1.0;
  // Also passes the element, so a callback that uses this helper can return at once.
  auto enumValue = [&](TChartWords table) {
    const int32_t value = ChartEnumValue(table, Val());
    Skip();
    return value;
  };
  // An unknown word comes back as -1 and becomes "no unit". Known ones are cast, so TDateUnits
  // must number its units like the word list: days 0, months 1, years 2.
  auto timeUnit = [&]() -> std::optional<TDateUnits> {
    const int32_t value = ChartEnumValue(TChartWords::TimeUnit, Val());
    Skip();
    if (value < 0) return std::nullopt;
    return static_cast<TDateUnits>(value);
  };
  Children([&](const TName& name) {
    // The kind's own children.
    if (kind == TChartAxisType::Value) {
      // The tests by kind come first because some names depend on it: "majorUnit" fills MajorUnit
      // on a value axis, DateMajorUnit on a date axis, and is skipped on the other two.
      if (name == T::crossBetween) return void(a.CrossBetween = enumValue(TChartWords::CrossBetween));
      if (name == T::dispUnits) return void(a.DispUnits = ReadDispUnits());
      if (name == T::majorUnit) return void(a.MajorUnit = ReadDoubleValue());
      if (name == T::minorUnit) return void(a.MinorUnit = ReadDoubleValue());
    }
    if (kind == TChartAxisType::Category || kind == TChartAxisType::Date) {
      if (name == T::auto_) return void(a.Auto = ReadBoolValue());
      if (name == T::lblOffset) return void(a.LblOffset = ReadPercentValue());
    }
    if (kind == TChartAxisType::Category) {
      if (name == T::lblAlgn) return void(a.LblAlgn = enumValue(TChartWords::LblAlgn));
      if (name == T::noMultiLvlLbl) return void(a.NoMultiLvlLbl = ReadBoolValue());
    }
    if (kind == TChartAxisType::Category || kind == TChartAxisType::Series) {
      if (name == T::tickLblSkip) return void(a.TickLblSkip = ReadInt64Value());
      if (name == T::tickMarkSkip) return void(a.TickMarkSkip = ReadInt64Value());
    }
    if (kind == TChartAxisType::Date) {
      if (name == T::baseTimeUnit) return void(a.BaseTimeUnit = timeUnit());
      // The major and minor units fall back to days when the word is unknown, while the base unit
      // above stays unset.
      if (name == T::majorTimeUnit) return void(a.MajorTimeUnit = timeUnit().value_or(TDateUnits::Days));
      if (name == T::minorTimeUnit) return void(a.MinorTimeUnit = timeUnit().value_or(TDateUnits::Days));
      if (name == T::majorUnit) return void(a.DateMajorUnit = ReadDoubleValue());
      if (name == T::minorUnit) return void(a.DateMinorUnit = ReadDoubleValue());
    }
    // What every axis shares.
    if (name == T::axId) return void(a.AxId = ReadInt64Value());
    if (name == T::axPos) return void(a.AxPos = enumValue(TChartWords::AxPos));
    if (name == T::crossAx) return void(a.CrossAx = ReadInt64Value());
    if (name == T::crosses) {
      // "crosses" and "crossesAt" exclude each other. Whichever comes later decides, and this
      // branch therefore clears the number an earlier crossesAt may have left.
      a.Crosses = enumValue(TChartWords::Crosses);
      a.CrossesAt = 0;
      return;
    }
    if (name == T::crossesAt) {
      // This value is set directly and not through the word table, since it follows from the
      // element being there.
      a.Crosses = static_cast<int32_t>(TXlsxChartCrosses::AtValue);
      a.CrossesAt = ReadDoubleValue();
      return;
    }
    if (name == T::delete_) return void(a.Delete = ReadBoolValue());
    if (name == T::extLst) return Keep(a.FutureStorage);
    if (name == T::majorGridlines) return ReadChartLines(a.MajorGridlines);
    if (name == T::minorGridlines) return ReadChartLines(a.MinorGridlines);
    if (name == T::majorTickMark) return void(a.MajorTickMark = enumValue(TChartWords::TickMark));
    if (name == T::minorTickMark) return void(a.MinorTickMark = enumValue(TChartWords::TickMark));
    if (name == T::numFmt) return ReadNumFmt(a.NumFmt);
    if (name == T::scaling) return ReadScaling(a.Scaling);
    if (name == T::spPr) return ReadShapeProperties(a.SpPr);
    if (name == T::tickLblPos) return void(a.TickLblPos = enumValue(TChartWords::TickLblPos));
    if (name == T::title) return void(a.Title = ReadTitle());
    if (name == T::txPr) return ReadTextProperties(a.TxPr);
    Skip();
  });
}

// ---------------------------------------------------------------- user shapes

void TXlsxChartReader::ReadUserShapes(TXlsxChartSpace& space) {
  // Made before anything can go wrong, so a chart with a userShapes element has a list, though an
  // empty one when the id or the part is missing.
  space.UserShapes = std::make_unique<TChartShapePropsList>();
  // The id is an attribute of the current element, so it is taken before Skip. The element is
  // passed before the other part is opened, so that PopState returns to a cursor that can go on.
  const std::u16string id = xml_.GetRelAttribute(u"id");
  Skip();
  if (id.empty()) return;
  TChartShapePropsList& list = *space.UserShapes;
  const std::u16string drawingNamespace = xml_.Namespaces().Get(13);
  // A user-shapes part the package lacks costs the shapes only (unless missing parts are errors).
  try {
    // Has a try block of its own, because a failure here means that no state was pushed and
    // PopState must not be called.
    xml_.PushRelatedPart(id, drawingNamespace);
  } catch (const std::bad_alloc&) {
    // Lack of memory is no sign of a missing part and must not be treated as one.
    throw;
  } catch (const std::exception&) {
    std::u16string missing = id;
    try {
      // Tries to name the missing part by its path, which says more than the relationship id. If
      // the id cannot be resolved, the id is used.
      missing = xml_.ResolveRelativeToCurrentPart(xml_.GetRelationshipTarget(id));
    } catch (const std::exception&) {
      // An id the chart part does not relate: the id names what is missing.
    }
    xml_.HandleMissingPart(missing);
    return;
  }
  try {
    // A coordinate whose element is missing keeps the value it had. The numbers are the text of
    // the elements, not "val" attributes, hence ReadElementDouble.
    auto point = [&](double& x, double& y) {
      Children([&](const TName& name) {
        if (name == T::x)
          x = xml_.ReadElementDouble();
        else if (name == T::y)
          y = xml_.ReadElementDouble();
        else
          Skip();
      });
    };
    // Anchors are read whole; any other element is entered, so the anchors of the root are met.
    bool more = xml_.Read();
    while (more) {
      // An end tag counts as tag 0, so it is stepped over below and is never taken for the start
      // of an anchor.
      const int32_t name = xml_.IsEndElement() ? 0 : xml_.ElementTag(ChartTags());
      if (name != T::relSizeAnchor && name != T::absSizeAnchor) {
        // A single Read enters the element; Skip would pass over the root together with the
        // anchors in it.
        more = xml_.Read();
        continue;
      }
      auto shape = std::make_unique<TChartShapeProps>();
      TChartShapeProps& s = *shape;
      s.AbsoluteSize = name == T::absSizeAnchor ? 1 : 0;
      // The list owns the shape from here on. The reference s stays valid when the list grows,
      // because it refers to the shape itself and not to the pointer in the list.
      list.push_back(std::move(shape));
      Children([&](const TName& child) {
        if (child == T::from) {
          point(s.FromX, s.FromY);
        } else if (child == T::to) {
          point(s.ToX, s.ToY);
        } else if (child == T::ext) {
          // In an anchor "ext" is the size of the shape, given as attributes, and has nothing to
          // do with the extension elements of the same name.
          s.ExtCx = static_cast<double>(xml_.GetAttributeInt64(u"cx", 0));
          s.ExtCy = static_cast<double>(xml_.GetAttributeInt64(u"cy", 0));
          Skip();
        } else {
          // Whatever is not position or size is the shape itself and is kept as XML text.
          // ReadOuterXml also passes the element, so no Skip follows.
          s.ShapeXml += xml_.ReadOuterXml();
        }
      });
      // Computed after the walk, when both corners have been read, whatever their order in the
      // file.
      s.Anchor = ChartUserShapeAnchor(s.FromX, s.FromY, s.ToX, s.ToY);
      if (!s.ShapeXml.empty()) {
        // The object is built from the saved text, since the live reader has already passed the
        // shape. It may come back null, and then the XML is all that is kept.
        s.Object = ReadShapeElementObject(xml_, drawingNamespace, s.ShapeXml, colors_);
        if (s.Object) s.Object->Properties->Anchor = s.Anchor;
      }
      // There is no Read here: after Children the cursor is already on the following node, which
      // may be the next anchor, and another step would lose it.
      more = xml_.IsEndElement() || xml_.IsEmptyElement() || !xml_.Eof();
    }
  } catch (...) {
    // The reader has to return to the chart part on the failing path too, since ReadChartPart pops
    // one more state after this one.
    xml_.PopState();
    throw;
  }
  xml_.PopState();
}

// ---------------------------------------------------------------- the model's helpers

int32_t TXlsxChartPlotArea::AxisIndexById(int64_t id) const {
  // With duplicate ids the first axis wins. The result is a position in Axes, or -1 if no axis has
  // the id.
  for (size_t i = 0; i < Axes.size(); ++i)
    if (Axes[i]->AxId == id) return static_cast<int32_t>(i);
  return -1;
}

// Goes through the groups in document order and through the series within each. The pointers are
// borrowed from the model, so they are good only while the space and its series lists stay
// unchanged.
std::vector<const TXlsxChartSerBaseWithAxis*> TXlsxChartSpace::AllSeries() const {
  std::vector<const TXlsxChartSerBaseWithAxis*> all;
  // Both can be null in a loaded space: Chart when the part had no chart element, PlotArea when
  // that element was missing or empty.
  if (!Chart || !Chart->PlotArea) return all;
  for (const auto& group : Chart->PlotArea->ChartGroups)
    for (const auto& series : group->Series)
      if (series) all.push_back(series.get());
  return all;
}

// ---------------------------------------------------------------- entries for the drawing readers

std::unique_ptr<TXlsxChartSpace> LoadXlsxChartPart(TOpenXmlReader& xml, IFormulaWorkbook* workbook,
                                                   int32_t sheetNumber, std::u16string_view relationshipId,
                                                   const std::u16string& where, const IWorkbookColors* colors,
                                                   TPendingStructRefList* pending) {
  auto space = std::make_unique<TXlsxChartSpace>();
  space->SheetNumber = sheetNumber;
  std::u16string reason;
  try {
    TXlsxChartReader reader(workbook, xml, sheetNumber, where, colors);
    // Has to be set before the part is read, because ReadFormula hands the list to its converter
    // during the read.
    reader.SetPendingStructRefs(pending);
    reader.ReadChartPart(relationshipId, *space);
    return space;
  } catch (const EVadiDazException& e) {
    reason = e.Message();
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, so that lack of memory reaches the caller
    // and is not reported as a bad chart.
    throw;
  } catch (const std::exception& e) {
    reason = ExceptionText(e);
  }
  // Reached only after a failure. The partly filled space is dropped, so the caller gets either a
  // chart read to its end or null.
  ReportRecoverableError(
      std::make_unique<TRecoveryInvalidRecord>(u"The chart " + where + u" was left out: " + reason, where));
  return nullptr;
}

// Reads the drawing to its end and returns the relationship ids of its charts in document order,
// duplicates included. The caller can match them with the frames by position.
std::vector<std::u16string> ReadDrawingChartIds(TOpenXmlReader& xml) {
  std::vector<std::u16string> ids;
  const std::u16string& chartNamespace = xml.Namespaces().Get(12);
  const std::u16string& drawingNamespace = xml.Namespaces().Get(11);
  const std::u16string& mainNamespace = xml.Namespaces().Get(10);
  // What an element of another namespace holds is not the drawing's: a chart in it has no frame of
  // the drawing's and would take the place of the chart of the next frame.
  int32_t foreignDepth = 0;
  while (xml.Read()) {
    if (xml.IsEndElement()) {
      // End tags are counted only inside a foreign element; those of the drawing's own elements
      // leave the depth at 0.
      if (foreignDepth > 0) --foreignDepth;
      continue;
    }
    const bool empty = xml.IsEmptyElement();
    if (foreignDepth > 0) {
      // An empty element has no end tag of its own, so counting it would leave the depth too high
      // for the rest of the drawing.
      if (!empty) ++foreignDepth;
      continue;
    }
    const std::u16string ns = xml.GetNamespaceUri();
    // Elements of these two namespaces are entered, not skipped, because the chart elements lie
    // inside them.
    if (ns == drawingNamespace || ns == mainNamespace) continue;
    if (ns == chartNamespace) {
      static const TTagSwitch kChart{T::chart};
      if (xml.ElementTagIn(kChart, chartNamespace) == T::chart) {
        std::u16string id = xml.GetRelAttribute(u"id");
        // A chart element without an id adds nothing to the list.
        if (!id.empty()) ids.push_back(std::move(id));
      }
    } else if (!empty) {
      // Starts the count for a foreign element. If it holds b, and b holds an empty chart element,
      // the depth goes to 1 and 2, the chart is passed over, and the two end tags bring it back to
      // 0.
      foreignDepth = 1;
    }
  }
  return ids;
}

}  // namespace workbook
