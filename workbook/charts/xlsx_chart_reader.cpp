#include "workbook/charts/xlsx_chart_reader.h"

#include <algorithm>
#include <exception>
#include <new>

#include "platform/rtl/unicode.h"
#include "workbook/cells/date_serial.h"
#include "workbook/cells/keywords.h"
#include "workbook/charts/chart_user_shapes.h"
#include "workbook/drawingml/chart_drawing_anchors.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_drawing_loader.h"
#include "workbook/xlsx/xlsx_sheet_features.h"

namespace workbook {

namespace {

constexpr std::u16string_view kChartExtensionNamespace =
    u"http://schemas.microsoft.com/office/drawing/2007/8/2/chart";
constexpr std::u16string_view kDataLabelsRangeUri = u"{02D57815-91ED-43cb-92C2-25804820EDAC}";
constexpr std::u16string_view kInvertSolidFillUri = u"{6F2FDCE9-48DA-4B69-8628-5D25D57E5C99}";
constexpr std::u16string_view kLabelExtensionUri = u"{CE6537A1-D6FC-4f65-9D91-7224C49458BB}";

struct TEnumTable {
  std::u16string_view Kind;
  std::vector<std::u16string_view> Names;  // value = position
  int32_t Default;
};

const std::vector<TEnumTable>& EnumTables() {
  static const std::vector<TEnumTable> tables = {
      {u"grouping", {u"standard", u"clustered", u"stacked", u"percentStacked"}, 1},
      {u"barDir", {u"bar", u"col"}, 1},
      {u"shape", {u"box", u"cone", u"coneToMax", u"cylinder", u"pyramid", u"pyramidToMax"}, 0},
      {u"ofPieType", {u"pie", u"bar"}, 0},
      {u"splitType", {u"auto", u"cust", u"percent", u"pos", u"val"}, 0},
      {u"radarStyle", {u"standard", u"marker", u"filled"}, 0},
      {u"scatterStyle", {u"none", u"line", u"lineMarker", u"marker", u"smooth", u"smoothMarker"}, 3},
      {u"sizeRepresents", {u"area", u"w"}, 0},
      {u"dLblPos", {u"", u"b", u"bestFit", u"ctr", u"inBase", u"inEnd", u"l", u"outEnd", u"r", u"t"}, 0},
      {u"legendPos", {u"b", u"tr", u"t", u"r", u"l"}, 3},
      {u"builtInUnit",
       {u"", u"hundreds", u"thousands", u"tenThousands", u"hundredThousands", u"millions", u"tenMillions",
        u"hundredMillions", u"billions", u"trillions"},
       0},
      {u"dispBlanksAs", {u"gap", u"zero", u"span"}, 1},
      {u"symbol",
       {u"none", u"square", u"diamond", u"triangle", u"x", u"star", u"dot", u"dash", u"circle", u"plus",
        u"picture"},
       -1},
      {u"trendlineType", {u"exp", u"linear", u"log", u"movingAvg", u"poly", u"power"}, 1},
      {u"errDir", {u"x", u"y"}, 0},
      {u"errBarType", {u"both", u"minus", u"plus"}, 0},
      {u"errValType", {u"cust", u"fixedVal", u"percentage", u"stdDev", u"stdErr"}, 1},
      {u"axPos", {u"l", u"t", u"r", u"b"}, 0},
      {u"tickMark", {u"none", u"in", u"out", u"cross"}, 3},
      {u"tickLblPos", {u"none", u"low", u"high", u"nextTo"}, 3},
      {u"crosses", {u"", u"", u"autoZero", u"max", u"min"}, 0},
      {u"crossBetween", {u"between", u"midCat"}, 0},
      {u"lblAlgn", {u"ctr", u"l", u"r"}, 0},
      {u"orientation", {u"minMax", u"maxMin"}, 0},
      {u"timeUnit", {u"days", u"months", u"years"}, -1},
      {u"pictureFormat", {u"stretch", u"stack", u"stackScale"}, 0},
      {u"layoutTarget", {u"outer", u"inner"}, 0},
      {u"layoutMode", {u"factor", u"edge"}, 0},
  };
  return tables;
}

bool IsOneOf(std::u16string_view name, std::initializer_list<std::u16string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::u16string ExceptionText(const std::exception& e) { return rtl::Utf8ToUtf16(e.what()); }

TChartType GroupKind(std::u16string_view element) {
  if (element == u"areaChart" || element == u"area3DChart") return TChartType::Area;
  if (element == u"barChart" || element == u"bar3DChart") return TChartType::Bar;
  if (element == u"lineChart" || element == u"line3DChart") return TChartType::Line;
  if (IsOneOf(element, {u"pieChart", u"pie3DChart", u"doughnutChart", u"ofPieChart"})) return TChartType::Pie;
  if (element == u"radarChart") return TChartType::Radar;
  if (element == u"scatterChart") return TChartType::Scatter;
  if (element == u"surfaceChart" || element == u"surface3DChart") return TChartType::Surface;
  if (element == u"stockChart") return TChartType::Stock;
  if (element == u"bubbleChart") return TChartType::Bubble;
  return TChartType::None;
}

// The children each group element reads besides "dLbls" and "extLst".
std::vector<std::u16string_view> GroupChildren(std::u16string_view element) {
  std::vector<std::u16string_view> area = {u"axId", u"dropLines", u"grouping", u"ser", u"varyColors"};
  const std::vector<std::u16string_view> bar = {u"axId", u"barDir", u"grouping", u"ser", u"varyColors"};
  std::vector<std::u16string_view> pie = {u"ser", u"varyColors"};
  auto plus = [](std::vector<std::u16string_view> base, std::initializer_list<std::u16string_view> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  if (element == u"areaChart") return area;
  if (element == u"area3DChart") return plus(area, {u"gapDepth"});
  if (element == u"lineChart") return plus(area, {u"hiLowLines", u"marker", u"smooth", u"upDownBars"});
  if (element == u"line3DChart") return plus(area, {u"gapDepth"});
  if (element == u"stockChart") return {u"axId", u"dropLines", u"hiLowLines", u"ser", u"upDownBars"};
  if (element == u"radarChart") return {u"axId", u"radarStyle", u"ser", u"varyColors"};
  if (element == u"scatterChart") return {u"axId", u"scatterStyle", u"ser", u"varyColors"};
  if (element == u"pieChart") return plus(pie, {u"firstSliceAng"});
  if (element == u"pie3DChart") return pie;
  if (element == u"doughnutChart") return plus(pie, {u"firstSliceAng", u"holeSize"});
  if (element == u"barChart") return plus(bar, {u"gapWidth", u"overlap", u"serLines"});
  if (element == u"bar3DChart") return plus(bar, {u"gapDepth", u"gapWidth", u"shape"});
  if (element == u"ofPieChart")
    return plus(pie, {u"custSplit", u"gapWidth", u"ofPieType", u"secondPieSize", u"serLines", u"splitPos",
                      u"splitType"});
  if (element == u"surfaceChart" || element == u"surface3DChart")
    return {u"axId", u"bandFmts", u"ser", u"wireframe"};
  if (element == u"bubbleChart")
    return {u"axId",           u"bubble3D",       u"bubbleScale", u"ser",
            u"showNegBubbles", u"sizeRepresents", u"varyColors"};
  return {};
}

int32_t Clamped(int32_t value, int32_t low, int32_t high) {
  return value < low ? low : value > high ? high : value;
}

// A number in invariant notation; empty text gives the default, other text the conversion error.
double ParseChartDouble(const std::u16string& text, double defaultValue) {
  if (text.empty()) return defaultValue;
  double value = 0;
  if (TryParseNumberText(text, false, value)) return value;
  return StrToDoubleCulture(text, 0);
}

bool Contains(const std::vector<std::u16string_view>& names, std::u16string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

int32_t ChartEnumValue(std::u16string_view kind, std::u16string_view text) {
  for (const TEnumTable& t : EnumTables()) {
    if (t.Kind != kind) continue;
    for (size_t i = 0; i < t.Names.size(); ++i)
      if (!t.Names[i].empty() && t.Names[i] == text) return static_cast<int32_t>(i);
    return t.Default;
  }
  return 0;
}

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
  if (!xml_.IsEmptyElement()) return false;
  xml_.Read();
  return true;
}

template <class F>
void TXlsxChartReader::Children(F&& onChild) {
  if (PassEmpty()) return;
  const std::u16string raw = xml_.GetRawName();
  if (!xml_.Read()) return;
  while (!xml_.AtEndOf(raw)) {
    if (xml_.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    onChild(xml_.GetElementName());
  }
}

void TXlsxChartReader::Skip() {
  if (PassEmpty()) return;
  // Tags only: every start tag is closed by its end tag, alternate content resolved on the way.
  int64_t depth = 1;
  while (depth > 0) {
    if (!xml_.Read()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    if (xml_.IsEndElement())
      --depth;
    else if (!xml_.IsEmptyElement())
      ++depth;
  }
  xml_.Read();
}

std::u16string TXlsxChartReader::Val() const { return xml_.GetAttribute(u"val"); }

void TXlsxChartReader::Keep(std::unique_ptr<TFutureStorage>& storage) {
  AddFutureStorage(storage, TFutureStorageRecord::Create(&xml_));
}

// ---------------------------------------------------------------- value readers

bool TXlsxChartReader::ReadBoolValue() {
  const std::u16string v = Val();
  const bool value = v.empty() ? true : ParseXmlBoolean(v);
  Skip();
  return value;
}

double TXlsxChartReader::ReadDoubleValue() {
  const double value = ParseChartDouble(Val(), 0);
  Skip();
  return value;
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

double TXlsxChartReader::ReadPercentValueDefault(double defaultValue) {
  // "val" may carry a percent sign ("50%").
  std::u16string v = Val();
  while (!v.empty() && (v.back() == u'%' || v.back() == u' ')) v.pop_back();
  const double value = ParseChartDouble(v, defaultValue);
  Skip();
  return value / 100;
}

// ---------------------------------------------------------------- chart part and chart space

void TXlsxChartReader::ReadChartPart(std::u16string_view relationshipId, TXlsxChartSpace& space) {
  xml_.PushRelatedPart(relationshipId, chartNamespace_);
  // The 2007/8/2 chart vocabulary (the style of its alternate-content pair) is understood.
  const bool raise = xml_.FileFormatLevel() < TExcelFileFormat::v2010;
  if (raise) xml_.PushFileFormatLevel(TExcelFileFormat::v2010);
  try {
    ReadChartRoot(space);
  } catch (...) {
    if (raise) xml_.PopFileFormatLevel();
    xml_.PopState();
    throw;
  }
  if (raise) xml_.PopFileFormatLevel();
  xml_.PopState();
}

void TXlsxChartReader::ReadChartRoot(TXlsxChartSpace& space) {
  // A part holds one root element.
  if (!xml_.Read()) return;
  if (xml_.IsEndElement()) return;
  if (xml_.GetElementName() == u"chartSpace")
    ReadChartSpace(space);
  else
    Skip();
}

void TXlsxChartReader::ReadChartSpace(TXlsxChartSpace& space) {
  space.Style = 2;
  const std::u16string c14Style = std::u16string(kChartExtensionNamespace) + u":style";
  Children([&](const TName& name) {
    if (name == u"date1904") {
      space.Date1904 = ReadBoolValue();
    } else if (name == u"lang") {
      ReadLang(space);
    } else if (name == u"roundedCorners") {
      space.RoundedCorners = ReadBoolValue();
    } else if (name == u"style" || name == c14Style) {
      ReadStyle(space);
    } else if (name == u"clrMapOvr") {
      ReadClrMapOvr(space);
    } else if (name == u"pivotSource") {
      ReadPivotSource(space);
    } else if (name == u"protection") {
      ReadProtection(space);
    } else if (name == u"chart") {
      space.Chart = std::make_unique<TXlsxChartChartRecord>();
      ReadChart(*space.Chart);
    } else if (name == u"spPr") {
      ReadShapeProperties(space.SpPr);
    } else if (name == u"txPr") {
      ReadTextProperties(space.TxPr);
    } else if (name == u"printSettings") {
      ReadPrintSettings(space);
    } else if (name == u"userShapes") {
      ReadUserShapes(space);
    } else if (name == u"externalData") {
      SkipExternalData();
    } else if (name == u"extLst") {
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

void TXlsxChartReader::ReadChartSpaceExtLst(TXlsxChartSpace& space) { Keep(space.FutureStorage); }

void TXlsxChartReader::ReadStyle(TXlsxChartSpace& space) {
  space.Style = xml_.GetAttributeInt(u"val", 2);
  Skip();
}

void TXlsxChartReader::ReadClrMapOvr(TXlsxChartSpace& space) {
  space.ClrMapOvr = std::make_unique<TColorMapOvr>();
  TColorMapOvr& o = *space.ClrMapOvr;
  auto slot = [&](std::u16string_view attribute) { return SchemeColorIndex(xml_.AttributeView(attribute)); };
  o.Bg1 = slot(u"bg1");
  o.Tx1 = slot(u"tx1");
  o.Bg2 = slot(u"bg2");
  o.Tx2 = slot(u"tx2");
  for (int i = 0; i < 6; ++i)
    o.Accent[i] = slot(u"accent" + std::u16string(1, static_cast<char16_t>(u'1' + i)));
  o.Hlink = slot(u"hlink");
  o.FolHlink = slot(u"folHlink");
  Children([&](const TName& name) {
    if (name == u"extLst")
      Keep(o.FutureStorage);
    else
      Skip();
  });
}

void TXlsxChartReader::ReadPivotSource(TXlsxChartSpace& space) {
  if (PassEmpty()) return;
  space.PivotSource = std::make_unique<TPivotSource>();
  TPivotSource& p = *space.PivotSource;
  Children([&](const TName& name) {
    if (name == u"name") {
      p.Name = xml_.ReadElementText();
    } else if (name == u"fmtId") {
      p.FmtId = ReadIntValue();
    } else if (name == u"extLst") {
      Keep(p.FutureStorage);
    } else {
      Skip();
    }
  });
}

void TXlsxChartReader::ReadProtection(TXlsxChartSpace& space) {
  if (PassEmpty()) return;
  space.Protection = std::make_unique<TChartProtection>();
  TChartProtection& p = *space.Protection;
  Children([&](const TName& name) {
    if (name == u"chartObject")
      p.ChartObject = ReadBoolValue();
    else if (name == u"data")
      p.Data = ReadBoolValue();
    else if (name == u"formatting")
      p.Formatting = ReadBoolValue();
    else if (name == u"selection")
      p.Selection = ReadBoolValue();
    else if (name == u"userInterface")
      p.UserInterface = ReadBoolValue();
    else
      Skip();
  });
}

namespace {

IObjectProperties NewShapeProperties() {
  IObjectProperties p = TObjectProperties::NewAsInterface();
  p->ShapeProperties = TShapeProperties::CreateShapeProperties();
  p->ShapeProperties->ShapeOptions = CreateShapeOptionList();
  return p;
}

}  // namespace

void TXlsxChartReader::ReadShapeProperties(TChartSpPr& props) {
  props = NewShapeProperties();
  TXlsxDrawingLoader(xml_, colors_).ReadShapeProperties(*props, TSpPrType::ChartElement);
}

void TXlsxChartReader::ReadLabelShapeProperties(TChartSpPr& props, bool geometryOnly) {
  // A second spPr (the label extension's geometry) is read over the first.
  if (!props) props = NewShapeProperties();
  if (!props->ShapeProperties) props->ShapeProperties = TShapeProperties::CreateShapeProperties();
  if (!props->ShapeProperties->ShapeOptions) props->ShapeProperties->ShapeOptions = CreateShapeOptionList();
  TXlsxDrawingLoader(xml_, colors_)
      .ReadShapeProperties(*props, geometryOnly ? TSpPrType::GeometryOnly : TSpPrType::ChartElement);
}

void TXlsxChartReader::ReadTextProperties(TChartTxPr& txPr) {
  txPr.Clear();
  TXlsxDrawingLoader(xml_, colors_).ReadTextBody(txPr, nullptr);
}

void TXlsxChartReader::ReadRich(TChartTxPr& txPr) { ReadTextProperties(txPr); }

void TXlsxChartReader::ReadPrintSettings(TXlsxChartSpace& space) {
  // The workbook's readers of a sheet's page setup, margins and header and footer; also for an empty
  // element.
  // A chart's margins name their sides l, t, r and b where a sheet's spell them out.
  TXlsxSheetFeatures features;
  Children([&](const TName& name) {
    if (name == u"pageMargins") {
      TXlsxPageSetup& p = features.Page;
      p.HasMargins = true;
      p.LeftMargin = xml_.GetAttributeDouble(u"l", 0);
      p.TopMargin = xml_.GetAttributeDouble(u"t", 0);
      p.RightMargin = xml_.GetAttributeDouble(u"r", 0);
      p.BottomMargin = xml_.GetAttributeDouble(u"b", 0);
      p.HeaderMargin = xml_.GetAttributeDouble(u"header", 0);
      p.FooterMargin = xml_.GetAttributeDouble(u"footer", 0);
      Skip();
    } else if (!ReadXlsxSheetFeature(xml_, features, {})) {
      Skip();
    }
  });
  space.PrintSettings = std::make_unique<TXlsxPageSetup>(std::move(features.Page));
}

void TXlsxChartReader::ReadPictureOptions(std::unique_ptr<TXlsxChartPictureOptions>& options) {
  options.reset();
  if (PassEmpty()) return;
  options = std::make_unique<TXlsxChartPictureOptions>();
  TXlsxChartPictureOptions& o = *options;
  Children([&](const TName& name) {
    if (name == u"applyToFront") {
      o.ApplyToFront = ReadBoolValue();
    } else if (name == u"applyToSides") {
      o.ApplyToSides = ReadBoolValue();
    } else if (name == u"applyToEnd") {
      o.ApplyToEnd = ReadBoolValue();
    } else if (name == u"pictureFormat") {
      o.PictureFormat = static_cast<TXlsxChartPictureFormat>(ChartEnumValue(u"pictureFormat", Val()));
      Skip();
    } else if (name == u"pictureStackUnit") {
      o.PictureStackUnit = ReadDoubleValue();
    } else {
      Skip();
    }
  });
}

// ---------------------------------------------------------------- chart element and plot area

void TXlsxChartReader::ReadChart(TXlsxChartChartRecord& chart) {
  Children([&](const TName& name) {
    if (name == u"title") {
      chart.Title = ReadTitle();
    } else if (name == u"autoTitleDeleted") {
      chart.AutoTitleDeleted = ReadBoolValue();
    } else if (name == u"pivotFmts") {
      ReadPivotFmts(chart.PivotFmts);
    } else if (name == u"view3D") {
      ReadView3D(chart.View3D);
    } else if (name == u"floor") {
      ReadSurface(chart.Floor);
    } else if (name == u"sideWall") {
      ReadSurface(chart.SideWall);
    } else if (name == u"backWall") {
      ReadSurface(chart.BackWall);
    } else if (name == u"plotArea") {
      ReadPlotArea(chart.PlotArea);
    } else if (name == u"legend") {
      chart.Legend = ReadLegend();
    } else if (name == u"plotVisOnly") {
      chart.PlotVisOnly = ReadBoolValue();
    } else if (name == u"dispBlanksAs") {
      chart.DispBlanksAs = ReadDispBlanksAs();
    } else if (name == u"showDLblsOverMax") {
      chart.ShowDLblsOverMax = ReadBoolValue();
    } else if (name == u"extLst") {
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
    if (name != u"pivotFmt") return Skip();
    if (PassEmpty()) return;
    list.Items.push_back(std::make_unique<TXlsxChartPivotFmt>());
    TXlsxChartPivotFmt& f = *list.Items.back();
    Children([&](const TName& child) {
      if (child == u"idx")
        f.Idx = ReadInt64Value();
      else if (child == u"spPr")
        ReadShapeProperties(f.SpPr);
      else if (child == u"txPr")
        ReadTextProperties(f.TxPr);
      else if (child == u"marker")
        ReadMarker(f.Marker);
      else if (child == u"dLbl")
        f.DLbl = ReadDLbl();
      else if (child == u"extLst")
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
    if (name == u"rotX")
      v.RotX = Clamped(ReadIntValue(), -90, 90);
    else if (name == u"hPercent")
      v.HPercent = ReadPercentValue();
    else if (name == u"rotY")
      v.RotY = Clamped(ReadIntValue(), 0, 360);
    else if (name == u"depthPercent")
      v.DepthPercent = ReadPercentValue();
    else if (name == u"rAngAx")
      v.RAngAx = ReadBoolValue();
    else if (name == u"perspective")
      v.Perspective = Clamped(ReadIntValue(), 0, 240);
    else if (name == u"extLst")
      Keep(v.FutureStorage);
    else
      Skip();
  });
}

void TXlsxChartReader::ReadSurface(std::unique_ptr<TXlsxChartSurface>& surface) {
  surface.reset();
  if (PassEmpty()) return;
  surface = std::make_unique<TXlsxChartSurface>();
  TXlsxChartSurface& s = *surface;
  Children([&](const TName& name) {
    if (name == u"thickness")
      s.Thickness = ReadDoubleValue();
    else if (name == u"spPr")
      ReadShapeProperties(s.SpPr);
    else if (name == u"pictureOptions")
      ReadPictureOptions(s.PictureOptions);
    else if (name == u"extLst")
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
    if (name == u"layout") {
      p.Layout = ReadLayout();
    } else if (GroupKind(name) != TChartType::None) {
      ReadGroup(name, p);
    } else if (IsOneOf(name, {u"valAx", u"catAx", u"dateAx", u"serAx"})) {
      ReadAxis(name, p);
    } else if (name == u"dTable") {
      ReadDTable(p.DTable);
    } else if (name == u"spPr") {
      ReadShapeProperties(p.SpPr);
    } else if (name == u"extLst") {
      Keep(p.FutureStorage);
    } else {
      Skip();
    }
  });
}

void TXlsxChartReader::ReadDTable(std::unique_ptr<TXlsxChartDTable>& table) {
  table.reset();
  if (PassEmpty()) return;
  table = std::make_unique<TXlsxChartDTable>();
  TXlsxChartDTable& t = *table;
  Children([&](const TName& name) {
    if (name == u"showHorzBorder")
      t.ShowHorzBorder = ReadBoolValue();
    else if (name == u"showVertBorder")
      t.ShowVertBorder = ReadBoolValue();
    else if (name == u"showOutline")
      t.ShowOutline = ReadBoolValue();
    else if (name == u"showKeys")
      t.ShowKeys = ReadBoolValue();
    else if (name == u"spPr")
      ReadShapeProperties(t.SpPr);
    else if (name == u"txPr")
      ReadTextProperties(t.TxPr);
    else if (name == u"extLst")
      Keep(t.FutureStorage);
    else
      Skip();
  });
}

// ---------------------------------------------------------------- data references and caches

std::unique_ptr<TXlsxChartFormulaRecord> TXlsxChartReader::ReadFormula() {
  const std::u16string text = xml_.ReadElementText();
  auto record = std::make_unique<TXlsxChartFormulaRecord>();
  if (workbook_) {
    try {
      auto converter = TFormulaConvertTextToInternal::CreateForReader(
          workbook_, sheetNumber_, GetFormulaSymbol(3) + text, false, false);
      converter->SetPendingStructRefs(nullptr);
      converter->Parse();
      record->Tokens = converter->ExtractTokens();
    } catch (const EVadiDazException& e) {
      ReportRecoverableError(std::make_unique<TRecoveryInvalidFormulaTokens>(
          u"A formula of chart " + chartName_ + u" cannot be read (" + text + u"): " + e.Message(),
          chartName_));
    }
  }
  if (!record->Tokens) record->Tokens = std::make_unique<TParsedTokenList>();
  return record;
}

std::unique_ptr<TXlsxChartStrRef> TXlsxChartReader::ReadStrRef() {
  if (PassEmpty()) return nullptr;
  auto ref = std::make_unique<TXlsxChartStrRef>();
  Children([&](const TName& name) {
    if (name == u"f")
      ref->Formula = ReadFormula();
    else if (name == u"strCache")
      ref->Cache = ReadStrData();
    else if (name == u"extLst")
      Keep(ref->FutureStorage);
    else
      Skip();
  });
  return ref;
}

std::unique_ptr<TXlsxChartStrRef> TXlsxChartReader::ReadStrLit() {
  auto ref = std::make_unique<TXlsxChartStrRef>();
  ref->Cache = ReadStrData();
  return ref;
}

std::unique_ptr<TXlsxChartStrData> TXlsxChartReader::ReadStrData() {
  auto data = std::make_unique<TXlsxChartStrData>();
  Children([&](const TName& name) {
    if (name == u"pt") {
      data->Points.emplace_back();
      ReadStrPoint(data->Points.back());
    } else if (name == u"extLst") {
      Keep(data->FutureStorage);
    } else {
      Skip();
    }
  });
  data->Points.shrink_to_fit();
  return data;
}

void TXlsxChartReader::ReadStrPoint(TXlsxChartStrVal& point) {
  point.Idx = xml_.GetAttributeInt64(u"idx", 0);
  Children([&](const TName& name) {
    if (name == u"v")
      point.Value = xml_.ReadElementText();
    else
      Skip();
  });
}

std::unique_ptr<TXlsxChartNumRef> TXlsxChartReader::ReadNumRef() {
  if (PassEmpty()) return nullptr;
  auto ref = std::make_unique<TXlsxChartNumRef>();
  Children([&](const TName& name) {
    if (name == u"f")
      ref->Formula = ReadFormula();
    else if (name == u"numCache")
      ref->Cache = ReadNumData();
    else if (name == u"extLst")
      Keep(ref->FutureStorage);
    else
      Skip();
  });
  return ref;
}

std::unique_ptr<TXlsxChartNumRef> TXlsxChartReader::ReadNumLit() {
  auto ref = std::make_unique<TXlsxChartNumRef>();
  ref->Cache = ReadNumData();
  return ref;
}

std::unique_ptr<TXlsxChartNumData> TXlsxChartReader::ReadNumData() {
  if (PassEmpty()) return nullptr;
  auto data = std::make_unique<TXlsxChartNumData>();
  Children([&](const TName& name) {
    if (name == u"formatCode") {
      data->FormatCode = xml_.ReadElementText();
    } else if (name == u"pt") {
      data->Points.emplace_back();
      TXlsxChartNumVal& point = data->Points.back();
      point.Idx = xml_.GetAttributeInt64(u"idx", 0);
      point.FormatCode = xml_.GetAttribute(u"formatCode");
      Children([&](const TName& child) {
        if (child == u"v")
          point.Value = xml_.ReadElementCellValue();
        else
          Skip();
      });
    } else if (name == u"extLst") {
      Keep(data->FutureStorage);
    } else {
      Skip();
    }
  });
  std::stable_sort(data->Points.begin(), data->Points.end(),
                   [](const TXlsxChartNumVal& a, const TXlsxChartNumVal& b) { return a.Idx < b.Idx; });
  data->Points.shrink_to_fit();
  return data;
}

std::unique_ptr<TXlsxChartMultiLvlStrRef> TXlsxChartReader::ReadMultiLvlStrRef() {
  if (PassEmpty()) return nullptr;
  auto ref = std::make_unique<TXlsxChartMultiLvlStrRef>();
  Children([&](const TName& name) {
    if (name == u"f") {
      ref->Formula = ReadFormula();
    } else if (name == u"multiLvlStrCache") {
      ref->Cache.reset();
      if (PassEmpty()) return;
      ref->Cache = std::make_unique<TXlsxChartMultiLvlStrData>();
      TXlsxChartMultiLvlStrData& data = *ref->Cache;
      Children([&](const TName& child) {
        if (child == u"lvl") {
          data.Levels.emplace_back();
          TXlsxChartLvl& level = data.Levels.back();
          Children([&](const TName& pt) {
            if (pt == u"pt") {
              level.Points.emplace_back();
              ReadStrPoint(level.Points.back());
            } else {
              Skip();
            }
          });
        } else if (child == u"extLst") {
          Keep(data.FutureStorage);
        } else {
          Skip();
        }
      });
    } else if (name == u"extLst") {
      Keep(ref->FutureStorage);
    } else {
      Skip();
    }
  });
  return ref;
}

std::unique_ptr<TXlsxChartAxDataSource> TXlsxChartReader::ReadAxDataSource() {
  std::unique_ptr<TXlsxChartAxDataSource> source;
  Children([&](const TName& name) {
    auto make = [&](TAxDataSourceType kind) {
      source = std::make_unique<TXlsxChartAxDataSource>();
      source->Kind = kind;
    };
    if (name == u"strRef") {
      make(TAxDataSourceType::StrRef);
      source->Ref = ReadStrRef();
    } else if (name == u"multiLvlStrRef") {
      make(TAxDataSourceType::MultiLvlStrRef);
      source->Ref = ReadMultiLvlStrRef();
    } else if (name == u"numRef") {
      make(TAxDataSourceType::NumRef);
      source->Ref = ReadNumRef();
    } else if (name == u"strLit") {
      make(TAxDataSourceType::StrLit);
      source->Ref = ReadStrLit();
    } else if (name == u"numLit") {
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
    if (name == u"numLit") {
      source->Kind = 0;
      source->Ref = ReadNumLit();
    } else if (name == u"numRef") {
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
    if (name == u"tx")
      title->Tx = ReadTx();
    else if (name == u"layout")
      title->Layout = ReadLayout();
    else if (name == u"overlay")
      title->Overlay = ReadBoolValue();
    else if (name == u"spPr")
      ReadShapeProperties(title->SpPr);
    else if (name == u"txPr")
      ReadTextProperties(title->TxPr);
    else if (name == u"extLst")
      Keep(title->FutureStorage);
    else
      Skip();
  });
  return title;
}

std::unique_ptr<TXlsxChartTx> TXlsxChartReader::ReadTx() {
  if (PassEmpty()) return nullptr;
  auto tx = std::make_unique<TXlsxChartTx>();
  Children([&](const TName& name) {
    if (name == u"rich")
      ReadRich(tx->Rich);
    else if (name == u"strRef")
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
    if (name == u"manualLayout")
      layout->ManualLayout = ReadManualLayout();
    else if (name == u"extLst")
      Keep(layout->FutureStorage);
    else
      Skip();
  });
  return layout;
}

TXlsxChartLayoutTarget TXlsxChartReader::ReadLayoutTarget() {
  const auto value = static_cast<TXlsxChartLayoutTarget>(ChartEnumValue(u"layoutTarget", Val()));
  Skip();
  return value;
}

TXlsxChartLayoutMode TXlsxChartReader::ReadLayoutMode() {
  const auto value = static_cast<TXlsxChartLayoutMode>(ChartEnumValue(u"layoutMode", Val()));
  Skip();
  return value;
}

std::unique_ptr<TXlsxChartManualLayout> TXlsxChartReader::ReadManualLayout() {
  auto m = std::make_unique<TXlsxChartManualLayout>();
  Children([&](const TName& name) {
    if (name == u"layoutTarget") {
      m->LayoutTarget = ReadLayoutTarget();
    } else if (name == u"xMode") {
      m->XMode = ReadLayoutMode();
    } else if (name == u"yMode") {
      m->YMode = ReadLayoutMode();
    } else if (name == u"wMode") {
      m->WMode = ReadLayoutMode();
    } else if (name == u"hMode") {
      m->HMode = ReadLayoutMode();
    } else if (name == u"x") {
      m->X = ReadDoubleValue();
    } else if (name == u"y") {
      m->Y = ReadDoubleValue();
    } else if (name == u"w") {
      m->W = ReadDoubleValue();
    } else if (name == u"h") {
      m->H = ReadDoubleValue();
    } else if (name == u"extLst") {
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
    if (name == u"strRef") {
      tx->StrRef = ReadStrRef();
      tx->Value.clear();
    } else if (name == u"v") {
      tx->Value = xml_.ReadElementText();
      tx->StrRef.reset();
    } else {
      Skip();
    }
  });
  return tx;
}

void TXlsxChartReader::ReadSeriesElement(const TName& name, TXlsxChartSerBaseWithAxis& series) {
  if (name == u"idx")
    series.Idx = ReadInt64Value();
  else if (name == u"order")
    series.Order = ReadInt64Value();
  else if (name == u"tx")
    series.Tx = ReadSerTx();
  else if (name == u"spPr")
    ReadShapeProperties(series.SpPr);
  else if (name == u"extLst")
    ReadSeriesExtLst(series);
  else
    Skip();
}

void TXlsxChartReader::ReadSeriesExtLst(TXlsxChartSerBaseWithAxis& series) {
  Children([&](const TName& name) {
    if (name != u"ext") {
      Skip();
      return;
    }
    const std::u16string uri = xml_.GetAttribute(u"uri");
    if (uri == kDataLabelsRangeUri) {
      Children([&](const TName&) {
        if (xml_.GetLocalName() != u"datalabelsRange") return Skip();
        ReadDataLabelsRange(series);
      });
    } else if (uri == kInvertSolidFillUri) {
      Children([&](const TName&) {
        if (xml_.GetLocalName() != u"invertSolidFillFmt") return Skip();
        ReadInvertSolidFillFmt(series);
      });
    } else {
      Keep(series.FutureStorage);
    }
  });
}

void TXlsxChartReader::ReadDataLabelsRange(TXlsxChartSerBaseWithAxis& series) {
  if (PassEmpty()) return;
  series.DataLabelsRange = std::make_unique<TXlsxChartStrRef>();
  TXlsxChartStrRef& range = *series.DataLabelsRange;
  Children([&](const TName&) {
    const std::u16string local = xml_.GetLocalName();
    if (local == u"f")
      range.Formula = ReadFormula();
    else if (local == u"dlblRangeCache")
      range.Cache = ReadStrData();
    else
      Skip();
  });
}

void TXlsxChartReader::ReadInvertSolidFillFmt(TXlsxChartSerBaseWithAxis& series) {
  Children([&](const TName&) {
    if (xml_.GetLocalName() != u"spPr") return Skip();
    // Its fill is the series' second fill (the series' own spPr comes first in the files).
    ReadShapeProperties(series.InvertSolidFill);
    if (series.SpPr && series.InvertSolidFill) series.SpPr->SetSecondFill(series.InvertSolidFill->GetFill());
  });
}

// ---------------------------------------------------------------- data labels, legend, units

void TXlsxChartReader::ReadNumFmt(TXlsxChartNumFmt& numFmt) {
  numFmt = TXlsxChartNumFmt();
  numFmt.FormatCode = xml_.GetAttribute(u"formatCode");
  numFmt.SourceLinked = xml_.GetAttributeBool(u"sourceLinked", false);
  Skip();
}

void TXlsxChartReader::ReadDLblShared(const TName& name, TXlsxChartDLblShared& shared, bool inExtension) {
  const std::u16string local = xml_.GetLocalName();
  if (local == u"dLblPos") {
    shared.DLblPos = static_cast<TXlsxChartDLblPos>(ChartEnumValue(u"dLblPos", Val()));
    Skip();
  } else if (local == u"numFmt") {
    ReadNumFmt(shared.NumFmt);
  } else if (local == u"separator") {
    shared.Separator = xml_.ReadElementText();
  } else if (local == u"showLegendKey") {
    shared.ShowLegendKey = ReadBoolValue();
  } else if (local == u"showVal") {
    shared.ShowVal = ReadBoolValue();
  } else if (local == u"showCatName") {
    shared.ShowCatName = ReadBoolValue();
  } else if (local == u"showSerName") {
    shared.ShowSerName = ReadBoolValue();
  } else if (local == u"showPercent") {
    shared.ShowPercent = ReadBoolValue();
  } else if (local == u"showBubbleSize") {
    shared.ShowBubbleSize = ReadBoolValue();
  } else if (local == u"showDataLabelsRange") {
    shared.ShowDataLabelsRange = ReadBoolValue();
  } else if (local == u"spPr") {
    ReadLabelShapeProperties(shared.SpPr, inExtension);
  } else if (local == u"txPr") {
    ReadTextProperties(shared.TxPr);
  } else {
    (void)name;
    (void)inExtension;
    Skip();
  }
}

std::unique_ptr<TXlsxChartDLbl> TXlsxChartReader::ReadDLbl() {
  if (PassEmpty()) return nullptr;
  auto label = std::make_unique<TXlsxChartDLbl>();
  Children([&](const TName& name) {
    if (name == u"idx") {
      label->Idx = ReadInt64Value();
    } else if (name == u"delete") {
      label->Delete = ReadBoolValue();
    } else if (name == u"layout") {
      label->Group.Layout = ReadLayout();
    } else if (name == u"tx") {
      label->Group.Tx = ReadTx();
    } else if (name == u"extLst") {
      Children([&](const TName& ext) {
        if (ext != u"ext") {
          Skip();
        } else if (xml_.GetAttribute(u"uri") == kLabelExtensionUri) {
          Children([&](const TName& child) { ReadDLblExtElement(child, label->Group); });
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
  const std::u16string local = xml_.GetLocalName();
  if (local == u"layout") {
    std::unique_ptr<TXlsxChartLayout> temporary = ReadLayout();
    if (temporary && temporary->ManualLayout) {
      if (!group.Layout) group.Layout = std::make_unique<TXlsxChartLayout>();
      if (!group.Layout->ManualLayout)
        group.Layout->ManualLayout = std::make_unique<TXlsxChartManualLayout>();
      TXlsxChartManualLayout& m = *group.Layout->ManualLayout;
      const TXlsxChartManualLayout& t = *temporary->ManualLayout;
      m.W = t.W;
      m.H = t.H;
      m.WMode = t.WMode;
      m.HMode = t.HMode;
    }
  } else if (local == u"xForSave") {
    group.XForSave = ReadBoolValue();
  } else {
    ReadDLblShared(name, group.Shared, true);
  }
}

std::unique_ptr<TXlsxChartDLbls> TXlsxChartReader::ReadDLbls() {
  auto labels = std::make_unique<TXlsxChartDLbls>();
  Children([&](const TName& name) {
    if (name == u"delete") {
      labels->Delete = ReadBoolValue();
    } else if (name == u"dLbl") {
      labels->DLblList.push_back(ReadDLbl());
    } else if (name == u"extLst") {
      Children([&](const TName& ext) {
        if (ext != u"ext") {
          Skip();
        } else if (xml_.GetAttribute(u"uri") == kLabelExtensionUri) {
          Children([&](const TName& child) { ReadDLblsElement(child, labels->Group, true); });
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

void TXlsxChartReader::ReadDLblsElement(const TName& name, TXlsxChartDLblsGroup& group, bool inExtension) {
  const std::u16string local = xml_.GetLocalName();
  if (local == u"leaderLines")
    ReadChartLines(group.LeaderLines);
  else if (local == u"showLeaderLines")
    group.ShowLeaderLines = ReadBoolValue();
  else
    ReadDLblShared(name, group.Shared, inExtension);
}

std::unique_ptr<TXlsxChartLegend> TXlsxChartReader::ReadLegend() {
  if (PassEmpty()) return nullptr;
  auto legend = std::make_unique<TXlsxChartLegend>();
  Children([&](const TName& name) {
    if (name == u"legendPos") {
      legend->LegendPos = ChartEnumValue(u"legendPos", Val());
      Skip();
    } else if (name == u"legendEntry") {
      legend->LegendEntries.push_back(ReadLegendEntry());
    } else if (name == u"layout") {
      legend->Layout = ReadLayout();
    } else if (name == u"overlay") {
      legend->Overlay = ReadBoolValue();
    } else if (name == u"spPr") {
      ReadShapeProperties(legend->SpPr);
    } else if (name == u"txPr") {
      ReadTextProperties(legend->TxPr);
    } else if (name == u"extLst") {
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
    if (name == u"idx")
      entry->Idx = ReadInt64Value();
    else if (name == u"delete")
      entry->Delete = ReadBoolValue();
    else if (name == u"txPr")
      ReadTextProperties(entry->Data.TxPr);
    else if (name == u"extLst")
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
    if (name == u"builtInUnit") {
      units->BuiltInUnit = ChartEnumValue(u"builtInUnit", Val());
      units->CustUnit = 0;
      Skip();
    } else if (name == u"custUnit") {
      units->BuiltInUnit = 0;
      units->CustUnit = ReadDoubleValue();
    } else if (name == u"dispUnitsLbl") {
      units->DispUnitsLbl = ReadDispUnitsLbl();
    } else if (name == u"extLst") {
      Keep(units->FutureStorage);
    } else {
      Skip();
    }
  });
  return units;
}

std::unique_ptr<TXlsxChartDispUnitsLbl> TXlsxChartReader::ReadDispUnitsLbl() {
  if (PassEmpty()) return nullptr;
  auto label = std::make_unique<TXlsxChartDispUnitsLbl>();
  Children([&](const TName& name) {
    if (name == u"layout")
      label->Layout = ReadLayout();
    else if (name == u"tx")
      label->Tx = ReadTx();
    else if (name == u"spPr")
      ReadShapeProperties(label->SpPr);
    else if (name == u"txPr")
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
    if (name == u"layout")
      label->Layout = ReadLayout();
    else if (name == u"tx")
      label->Tx = ReadTx();
    else if (name == u"numFmt")
      ReadNumFmt(label->NumFmt);
    else if (name == u"spPr")
      ReadShapeProperties(label->SpPr);
    else if (name == u"txPr")
      ReadTextProperties(label->TxPr);
    else if (name == u"extLst")
      Keep(label->FutureStorage);
    else
      Skip();
  });
  return label;
}

int32_t TXlsxChartReader::ReadDispBlanksAs() {
  const int32_t value = ChartEnumValue(u"dispBlanksAs", Val());
  Skip();
  return value;
}

// ---------------------------------------------------------------- series and their parts

void TXlsxChartReader::ReadSeries(const std::u16string& groupElement, TXlsxChartSerBaseWithAxis& series) {
  const TChartType kind = GroupKind(groupElement);
  auto* withErrBars = dynamic_cast<TXlsxChartSerBaseWithAxisAndErrBars*>(&series);
  std::vector<std::unique_ptr<TXlsxChartDPt>> pending;
  Children([&](const TName& name) {
    // The kind's own children.
    if (name == u"dPt" && kind != TChartType::Surface) {
      ReadDPt(pending);
      return;
    }
    if (auto* s = dynamic_cast<TXlsxChartAreaSer*>(&series); s && name == u"pictureOptions") {
      ReadPictureOptions(s->PictureOptions);
      return;
    }
    if (auto* s = dynamic_cast<TXlsxChartBarSer*>(&series)) {
      if (name == u"invertIfNegative") return void(s->InvertIfNegative = ReadBoolValue());
      if (name == u"pictureOptions") return ReadPictureOptions(s->PictureOptions);
      if (name == u"shape") {
        s->Shape = ChartEnumValue(u"shape", Val());
        return Skip();
      }
    }
    if (auto* s = dynamic_cast<TXlsxChartBubbleSer*>(&series)) {
      if (name == u"invertIfNegative") return void(s->InvertIfNegative = ReadBoolValue());
      if (name == u"bubbleSize") return void(s->BubbleSize = ReadNumDataSource());
      if (name == u"bubble3D") return void(s->Bubble3D = ReadBoolValue());
    }
    if (auto* s = dynamic_cast<TXlsxChartLineSer*>(&series)) {
      if (name == u"marker") return ReadMarker(s->Marker);
      if (name == u"smooth") return void(s->Smooth = ReadBoolValue());
    }
    if (auto* s = dynamic_cast<TXlsxChartScatterSer*>(&series)) {
      if (name == u"marker") return ReadMarker(s->Marker);
      if (name == u"smooth") return void(s->Smooth = ReadBoolValue());
    }
    if (auto* s = dynamic_cast<TXlsxChartPieSer*>(&series); s && name == u"explosion")
      return void(s->Explosion = ReadIntValue());
    if (auto* s = dynamic_cast<TXlsxChartRadarSer*>(&series); s && name == u"marker")
      return ReadMarker(s->Marker);
    // Error bars and trendline.
    if (withErrBars && name == u"errBars") {
      withErrBars->ErrBars.emplace_back();
      return ReadErrBars(withErrBars->ErrBars.back());
    }
    if (withErrBars && name == u"trendline") return ReadTrendline(withErrBars->Trendline);
    // What every series with axes shares.
    if (name == u"cat" || name == u"xVal") return void(series.Cat = ReadAxDataSource());
    if (name == u"val" || name == u"yVal") return void(series.Val = ReadNumDataSource());
    if (name == u"dLbls") return void(series.DLbls = ReadDLbls());
    ReadSeriesElement(name, series);
  });
  if (!pending.empty()) {
    series.DPt = std::make_unique<TXlsxChartDPtList>();
    series.DPt->Items = std::move(pending);
  }
}

void TXlsxChartReader::ReadDPt(std::vector<std::unique_ptr<TXlsxChartDPt>>& pending) {
  if (PassEmpty()) return;
  pending.push_back(std::make_unique<TXlsxChartDPt>());
  TXlsxChartDPt& p = *pending.back();
  Children([&](const TName& name) {
    if (name == u"idx")
      p.Idx = ReadInt64Value();
    else if (name == u"invertIfNegative")
      p.InvertIfNegative = ReadBoolValue();
    else if (name == u"marker")
      ReadMarker(p.Marker);
    else if (name == u"bubble3D")
      p.Bubble3D = ReadBoolValue();
    else if (name == u"explosion")
      p.Explosion = ReadInt64Value();
    else if (name == u"spPr")
      ReadShapeProperties(p.SpPr);
    else if (name == u"pictureOptions")
      ReadPictureOptions(p.PictureOptions);
    else if (name == u"extLst")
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
    if (name == u"symbol") {
      const std::u16string v = Val();
      const int32_t symbol = ChartEnumValue(u"symbol", v);
      m.Automatic = v == u"auto";
      m.Symbol = symbol < 0 ? 0 : symbol;
      Skip();
    } else if (name == u"size") {
      int32_t size = xml_.GetAttributeInt(u"val", 5);
      if (size == 0) size = 5;
      m.Size = Clamped(size, 2, 72);
      Skip();
    } else if (name == u"spPr") {
      ReadShapeProperties(m.SpPr);
    } else if (name == u"extLst") {
      Keep(m.FutureStorage);
    } else {
      Skip();
    }
  });
}

void TXlsxChartReader::ReadTrendline(std::unique_ptr<TXlsxChartTrendline>& trendline) {
  trendline.reset();
  if (PassEmpty()) return;
  auto t = std::make_unique<TXlsxChartTrendline>();
  // A trendline that fails part-way is dropped; the failure goes on.
  Children([&](const TName& name) {
    if (name == u"name") {
      t->Name = xml_.ReadElementText();
    } else if (name == u"trendlineType") {
      t->TrendlineType = static_cast<TXlsxChartTrendlineType>(ChartEnumValue(u"trendlineType", Val()));
      Skip();
    } else if (name == u"order") {
      const int32_t order = ReadIntValue();
      t->Order = order < 2 || order > 6 ? 2 : order;
    } else if (name == u"period") {
      t->Period = std::max<int64_t>(ReadInt64Value(), 2);
    } else if (name == u"forward") {
      t->Forward = ReadDoubleValue();
    } else if (name == u"backward") {
      t->Backward = ReadDoubleValue();
    } else if (name == u"intercept") {
      t->Intercept = ReadDoubleValue();
    } else if (name == u"dispRSqr") {
      t->DispRSqr = ReadBoolValue();
    } else if (name == u"dispEq") {
      t->DispEq = ReadBoolValue();
    } else if (name == u"trendlineLbl") {
      t->TrendlineLbl = ReadTrendlineLbl();
    } else if (name == u"spPr") {
      ReadShapeProperties(t->SpPr);
    } else if (name == u"extLst") {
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
  TXlsxChartErrBars& e = *errBars;
  Children([&](const TName& name) {
    if (name == u"errDir") {
      e.ErrDir = static_cast<TXlsxChartErrDir>(ChartEnumValue(u"errDir", Val()));
      Skip();
    } else if (name == u"errBarType") {
      e.ErrBarType = static_cast<TXlsxChartErrBarType>(ChartEnumValue(u"errBarType", Val()));
      Skip();
    } else if (name == u"errValType") {
      e.ErrValType = static_cast<TXlsxChartErrValType>(ChartEnumValue(u"errValType", Val()));
      Skip();
    } else if (name == u"noEndCap") {
      e.NoEndCap = ReadBoolValue();
    } else if (name == u"plus") {
      e.Plus = ReadNumDataSource();
    } else if (name == u"minus") {
      e.Minus = ReadNumDataSource();
    } else if (name == u"val") {
      e.Val = ReadDoubleValue();
    } else if (name == u"spPr") {
      ReadShapeProperties(e.SpPr);
    } else if (name == u"extLst") {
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
    target = NewShapeProperties();
    return;
  }
  Children([&](const TName& name) {
    if (name == u"spPr")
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
    if (name == u"gapWidth")
      bars.GapWidth = ReadGapWidth();
    else if (name == u"upBars")
      ReadChartLines(bars.UpBars);
    else if (name == u"downBars")
      ReadChartLines(bars.DownBars);
    else if (name == u"extLst")
      Keep(bars.FutureStorage);
    else
      Skip();
  });
}

void TXlsxChartReader::ReadBandFmts(std::vector<std::unique_ptr<TXlsxChartBandFmt>>& list) {
  Children([&](const TName& name) {
    if (name != u"bandFmt") return Skip();
    if (PassEmpty()) return;
    auto band = std::make_unique<TXlsxChartBandFmt>();
    Children([&](const TName& child) {
      if (child == u"idx")
        band->Idx = ReadInt64Value();
      else if (child == u"spPr")
        ReadShapeProperties(band->SpPr);
      else
        Skip();
    });
    list.push_back(std::move(band));
  });
}

void TXlsxChartReader::ReadGroup(const std::u16string& element, TXlsxChartPlotArea& plotArea) {
  const TChartType kind = GroupKind(element);
  plotArea.ChartGroups.push_back(std::make_unique<TXlsxChartDefinition>(kind, element));
  TXlsxChartDefinition& g = *plotArea.ChartGroups.back();
  const std::vector<std::u16string_view> own = GroupChildren(element);
  std::vector<std::unique_ptr<TXlsxChartBandFmt>> bands;
  Children([&](const TName& name) {
    if (name == u"dLbls") return void(g.DLbls = ReadDLbls());
    if (name == u"extLst") return Keep(g.FutureStorage);
    if (!Contains(own, name)) return Skip();
    if (name == u"axId") return g.AxisIds.push_back(ReadInt64Value());
    if (name == u"ser") {
      g.Series.push_back(NewXlsxChartSeries(kind));
      return ReadSeries(element, *g.Series.back());
    }
    if (name == u"grouping") {
      g.Grouping = ChartEnumValue(u"grouping", Val());
      return Skip();
    }
    if (name == u"varyColors") return void(g.VaryColors = ReadBoolValue());
    if (name == u"dropLines") return ReadChartLines(g.DropLines);
    if (name == u"hiLowLines") return ReadChartLines(g.HiLowLines);
    if (name == u"upDownBars") return ReadUpDownBars(g.UpDownBars);
    if (name == u"marker") return void(g.Marker = ReadBoolValue());
    if (name == u"smooth") return void(g.Smooth = ReadBoolValue());
    if (name == u"gapDepth") return void(g.GapDepth = ReadGapWidth());
    if (name == u"gapWidth") return void(g.GapWidth = ReadGapWidth());
    if (name == u"overlap") return void(g.Overlap = ReadPercentValue());
    if (name == u"serLines") {
      g.SerLines.emplace_back();
      return ReadChartLines(g.SerLines.back());
    }
    if (name == u"barDir" || name == u"shape" || name == u"ofPieType" || name == u"splitType" ||
        name == u"radarStyle" || name == u"scatterStyle" || name == u"sizeRepresents") {
      const int32_t value = ChartEnumValue(name, Val());
      Skip();
      if (name == u"barDir") g.BarDir = value;
      if (name == u"shape") g.Shape = value;
      if (name == u"ofPieType") g.OfPieType = value;
      if (name == u"splitType") g.SplitType = value;
      if (name == u"radarStyle") g.RadarStyle = value;
      if (name == u"scatterStyle") g.ScatterStyle = value;
      if (name == u"sizeRepresents") g.SizeRepresents = value;
      return;
    }
    if (name == u"firstSliceAng") return void(g.FirstSliceAng = ReadIntValue());
    if (name == u"holeSize") return void(g.HoleSize = ReadPercentValueDefault(10));
    if (name == u"secondPieSize") return void(g.SecondPieSize = ReadPercentValueDefault(75));
    if (name == u"splitPos") return void(g.SplitPos = ReadDoubleValue());
    if (name == u"custSplit") {
      return Children([&](const TName& child) {
        if (child == u"secondPiePt")
          g.CustSplit.push_back(ReadInt64Value());
        else
          Skip();
      });
    }
    if (name == u"wireframe") return void(g.Wireframe = ReadBoolValue());
    if (name == u"bandFmts") return ReadBandFmts(bands);
    if (name == u"bubble3D") return void(g.Bubble3D = ReadBoolValue());
    if (name == u"bubbleScale") return void(g.BubbleScale = ReadPercentValueDefault(100));
    if (name == u"showNegBubbles") return void(g.ShowNegBubbles = ReadBoolValue());
    Skip();
  });
  g.BandFmts = std::move(bands);
}

// ---------------------------------------------------------------- axes

void TXlsxChartReader::ReadScaling(std::unique_ptr<TXlsxChartScaling>& target) {
  target.reset();
  if (PassEmpty()) return;
  target = std::make_unique<TXlsxChartScaling>();
  TXlsxChartScaling& s = *target;
  Children([&](const TName& name) {
    if (name == u"logBase") {
      s.LogBase = ReadDoubleValue();
    } else if (name == u"orientation") {
      s.Orientation = ChartEnumValue(u"orientation", Val());
      Skip();
    } else if (name == u"max") {
      s.Max = ReadDoubleValue();
    } else if (name == u"min") {
      s.Min = ReadDoubleValue();
    } else if (name == u"extLst") {
      Keep(s.FutureStorage);
    } else {
      Skip();
    }
  });
}

void TXlsxChartReader::ReadAxis(const std::u16string& element, TXlsxChartPlotArea& plotArea) {
  const TChartAxisType kind = element == u"valAx"    ? TChartAxisType::Value
                              : element == u"catAx"  ? TChartAxisType::Category
                              : element == u"dateAx" ? TChartAxisType::Date
                                                     : TChartAxisType::Series;
  plotArea.Axes.push_back(std::make_unique<TXlsxChartAxis>(kind));
  TXlsxChartAxis& a = *plotArea.Axes.back();
  if (kind == TChartAxisType::Category) a.LblOffset = 1.0;
  auto enumValue = [&](std::u16string_view table) {
    const int32_t value = ChartEnumValue(table, Val());
    Skip();
    return value;
  };
  auto timeUnit = [&]() -> std::optional<TDateUnits> {
    const int32_t value = ChartEnumValue(u"timeUnit", Val());
    Skip();
    if (value < 0) return std::nullopt;
    return static_cast<TDateUnits>(value);
  };
  Children([&](const TName& name) {
    // The kind's own children.
    if (kind == TChartAxisType::Value) {
      if (name == u"crossBetween") return void(a.CrossBetween = enumValue(u"crossBetween"));
      if (name == u"dispUnits") return void(a.DispUnits = ReadDispUnits());
      if (name == u"majorUnit") return void(a.MajorUnit = ReadDoubleValue());
      if (name == u"minorUnit") return void(a.MinorUnit = ReadDoubleValue());
    }
    if (kind == TChartAxisType::Category || kind == TChartAxisType::Date) {
      if (name == u"auto") return void(a.Auto = ReadBoolValue());
      if (name == u"lblOffset") return void(a.LblOffset = ReadPercentValue());
    }
    if (kind == TChartAxisType::Category) {
      if (name == u"lblAlgn") return void(a.LblAlgn = enumValue(u"lblAlgn"));
      if (name == u"noMultiLvlLbl") return void(a.NoMultiLvlLbl = ReadBoolValue());
    }
    if (kind == TChartAxisType::Category || kind == TChartAxisType::Series) {
      if (name == u"tickLblSkip") return void(a.TickLblSkip = ReadInt64Value());
      if (name == u"tickMarkSkip") return void(a.TickMarkSkip = ReadInt64Value());
    }
    if (kind == TChartAxisType::Date) {
      if (name == u"baseTimeUnit") return void(a.BaseTimeUnit = timeUnit());
      if (name == u"majorTimeUnit") return void(a.MajorTimeUnit = timeUnit().value_or(TDateUnits::Days));
      if (name == u"minorTimeUnit") return void(a.MinorTimeUnit = timeUnit().value_or(TDateUnits::Days));
      if (name == u"majorUnit") return void(a.DateMajorUnit = ReadDoubleValue());
      if (name == u"minorUnit") return void(a.DateMinorUnit = ReadDoubleValue());
    }
    // What every axis shares.
    if (name == u"axId") return void(a.AxId = ReadInt64Value());
    if (name == u"axPos") return void(a.AxPos = enumValue(u"axPos"));
    if (name == u"crossAx") return void(a.CrossAx = ReadInt64Value());
    if (name == u"crosses") {
      a.Crosses = enumValue(u"crosses");
      a.CrossesAt = 0;
      return;
    }
    if (name == u"crossesAt") {
      a.Crosses = static_cast<int32_t>(TXlsxChartCrosses::AtValue);
      a.CrossesAt = ReadDoubleValue();
      return;
    }
    if (name == u"delete") return void(a.Delete = ReadBoolValue());
    if (name == u"extLst") return Keep(a.FutureStorage);
    if (name == u"majorGridlines") return ReadChartLines(a.MajorGridlines);
    if (name == u"minorGridlines") return ReadChartLines(a.MinorGridlines);
    if (name == u"majorTickMark") return void(a.MajorTickMark = enumValue(u"tickMark"));
    if (name == u"minorTickMark") return void(a.MinorTickMark = enumValue(u"tickMark"));
    if (name == u"numFmt") return ReadNumFmt(a.NumFmt);
    if (name == u"scaling") return ReadScaling(a.Scaling);
    if (name == u"spPr") return ReadShapeProperties(a.SpPr);
    if (name == u"tickLblPos") return void(a.TickLblPos = enumValue(u"tickLblPos"));
    if (name == u"title") return void(a.Title = ReadTitle());
    if (name == u"txPr") return ReadTextProperties(a.TxPr);
    Skip();
  });
}

// ---------------------------------------------------------------- user shapes

void TXlsxChartReader::ReadUserShapes(TXlsxChartSpace& space) {
  space.UserShapes = std::make_unique<TChartShapePropsList>();
  const std::u16string id = xml_.GetRelAttribute(u"id");
  Skip();
  if (id.empty()) return;
  TChartShapePropsList& list = *space.UserShapes;
  const std::u16string drawingNamespace = xml_.Namespaces().Get(13);
  // A user-shapes part the package lacks costs the shapes only (unless missing parts are errors).
  try {
    xml_.PushRelatedPart(id, drawingNamespace);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    std::u16string missing = id;
    try {
      missing = xml_.ResolveRelativeToCurrentPart(xml_.GetRelationshipTarget(id));
    } catch (const std::exception&) {
      // An id the chart part does not relate: the id names what is missing.
    }
    xml_.HandleMissingPart(missing);
    return;
  }
  try {
    auto point = [&](double& x, double& y) {
      Children([&](const TName& name) {
        if (name == u"x")
          x = xml_.ReadElementDouble();
        else if (name == u"y")
          y = xml_.ReadElementDouble();
        else
          Skip();
      });
    };
    // Anchors are read whole; any other element is entered, so the anchors of the root are met.
    bool more = xml_.Read();
    while (more) {
      const std::u16string name = xml_.IsEndElement() ? std::u16string() : xml_.GetElementName();
      if (name != u"relSizeAnchor" && name != u"absSizeAnchor") {
        more = xml_.Read();
        continue;
      }
      auto shape = std::make_unique<TChartShapeProps>();
      TChartShapeProps& s = *shape;
      s.AbsoluteSize = name == u"absSizeAnchor" ? 1 : 0;
      list.push_back(std::move(shape));
      Children([&](const TName& child) {
        if (child == u"from") {
          point(s.FromX, s.FromY);
        } else if (child == u"to") {
          point(s.ToX, s.ToY);
        } else if (child == u"ext") {
          s.ExtCx = static_cast<double>(xml_.GetAttributeInt64(u"cx", 0));
          s.ExtCy = static_cast<double>(xml_.GetAttributeInt64(u"cy", 0));
          Skip();
        } else {
          s.ShapeXml += xml_.ReadOuterXml();
        }
      });
      s.Anchor = ChartUserShapeAnchor(s.FromX, s.FromY, s.ToX, s.ToY);
      if (!s.ShapeXml.empty()) {
        s.Object = ReadShapeElementObject(xml_, s.ShapeXml, colors_);
        if (s.Object) s.Object->Properties->Anchor = s.Anchor;
      }
      more = xml_.IsEndElement() || xml_.IsEmptyElement() || !xml_.Eof();
    }
  } catch (...) {
    xml_.PopState();
    throw;
  }
  xml_.PopState();
}

// ---------------------------------------------------------------- the model's helpers

int32_t TXlsxChartPlotArea::AxisIndexById(int64_t id) const {
  for (size_t i = 0; i < Axes.size(); ++i)
    if (Axes[i]->AxId == id) return static_cast<int32_t>(i);
  return -1;
}

std::vector<const TXlsxChartSerBaseWithAxis*> TXlsxChartSpace::AllSeries() const {
  std::vector<const TXlsxChartSerBaseWithAxis*> all;
  if (!Chart || !Chart->PlotArea) return all;
  for (const auto& group : Chart->PlotArea->ChartGroups)
    for (const auto& series : group->Series)
      if (series) all.push_back(series.get());
  return all;
}

// ---------------------------------------------------------------- entries for the drawing readers

std::unique_ptr<TXlsxChartSpace> LoadXlsxChartPart(TOpenXmlReader& xml, IFormulaWorkbook* workbook,
                                                   int32_t sheetNumber, std::u16string_view relationshipId,
                                                   const std::u16string& where,
                                                   const IWorkbookColors* colors) {
  auto space = std::make_unique<TXlsxChartSpace>();
  space->SheetNumber = sheetNumber;
  std::u16string reason;
  try {
    TXlsxChartReader reader(workbook, xml, sheetNumber, where, colors);
    reader.ReadChartPart(relationshipId, *space);
    return space;
  } catch (const EVadiDazException& e) {
    reason = e.Message();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    reason = ExceptionText(e);
  }
  ReportRecoverableError(
      std::make_unique<TRecoveryInvalidRecord>(u"The chart " + where + u" was left out: " + reason, where));
  return nullptr;
}

std::vector<std::u16string> ReadDrawingChartIds(TOpenXmlReader& xml) {
  std::vector<std::u16string> ids;
  const std::u16string& chartNamespace = xml.Namespaces().Get(12);
  while (xml.Read()) {
    if (xml.IsEndElement()) continue;
    if (xml.LocalName() == u"chart" && xml.GetNamespaceUri() == chartNamespace) {
      std::u16string id = xml.GetRelAttribute(u"id");
      if (!id.empty()) ids.push_back(std::move(id));
    }
  }
  return ids;
}

}  // namespace workbook
