// The data and text pieces of an xlsx chart: formulas, references with their caches and literals,
// the data sources of series, texts, titles and layouts, number formats, data labels, the legend,
// display units and trendline labels. Everything is kept as the chart part says; nothing is
// evaluated, refreshed or checked against the cells.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/cells/cell_value.h"
#include "workbook/drawingml/object_properties.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/core_types.h"
#include "workbook/xlsx/kept_xml.h"

namespace workbook {

// The shape properties of a chart element (fill, line, effects) as object properties; nil when the
// element has none. A deep copy is CloneObject.
using TChartSpPr = IObjectProperties;

// The text properties of a chart element (body properties, list style, paragraphs) and the rich text of
// titles and labels; empty when absent. A value: copies share nothing that changes.
using TChartTxPr = TTxPr;

// A chart formula: its tokens only (an empty list when the text did not parse).
class TXlsxChartFormulaRecord : public TVadiDazObject {
 public:
  std::unique_ptr<TParsedTokenList> Tokens;
};

class TXlsxChartStrVal {
 public:
  std::u16string Value;
  int64_t Idx = 0;
};

class TXlsxChartStrData : public TVadiDazObject {
 public:
  std::vector<TXlsxChartStrVal> Points;  // document order
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartNumVal {
 public:
  std::u16string FormatCode;
  TCellValue Value;
  int64_t Idx = 0;
};

class TXlsxChartNumData : public TVadiDazObject {
 public:
  std::u16string FormatCode;
  std::vector<TXlsxChartNumVal> Points;  // sorted by Idx
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartLvl {
 public:
  std::vector<TXlsxChartStrVal> Points;
};

class TXlsxChartMultiLvlStrData : public TVadiDazObject {
 public:
  std::vector<TXlsxChartLvl> Levels;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

// A reference: its formula (nil for a literal) and its cache.
class TXlsxChartRef : public TVadiDazObject {
 public:
  std::unique_ptr<TXlsxChartFormulaRecord> Formula;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartStrRef : public TXlsxChartRef {
 public:
  std::unique_ptr<TXlsxChartStrData> Cache;
};

class TXlsxChartNumRef : public TXlsxChartRef {
 public:
  std::unique_ptr<TXlsxChartNumData> Cache;
};

class TXlsxChartMultiLvlStrRef : public TXlsxChartRef {
 public:
  std::unique_ptr<TXlsxChartMultiLvlStrData> Cache;
};

// The kind of a category source.
enum class TAxDataSourceType : int32_t { StrRef = 0, MultiLvlStrRef = 1, NumRef = 2, StrLit = 3, NumLit = 4 };

// Category values (`cat`, `xVal`).
class TXlsxChartAxDataSource : public TVadiDazObject {
 public:
  TAxDataSourceType Kind = TAxDataSourceType::StrRef;
  std::unique_ptr<TXlsxChartRef> Ref;
};

// Numeric values (`val`, `yVal`, `bubbleSize`, error-bar `plus` and `minus`): Kind 0 literal, 1 reference.
class TXlsxChartNumDataSource : public TVadiDazObject {
 public:
  uint8_t Kind = 0;
  std::unique_ptr<TXlsxChartNumRef> Ref;
};

enum class TXlsxChartLayoutTarget : int32_t { Outer = 0, Inner = 1 };
enum class TXlsxChartLayoutMode : int32_t { Factor = 0, Edge = 1 };

class TXlsxChartManualLayout : public TVadiDazObject {
 public:
  std::optional<TXlsxChartLayoutTarget> LayoutTarget;
  std::optional<TXlsxChartLayoutMode> XMode, YMode, WMode, HMode;
  std::optional<double> X, Y, W, H;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartLayout : public TVadiDazObject {
 public:
  std::unique_ptr<TXlsxChartManualLayout> ManualLayout;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

// The `tx` of a title or label: rich text, a cell reference, or both.
class TXlsxChartTx : public TVadiDazObject {
 public:
  TChartTxPr Rich;
  std::unique_ptr<TXlsxChartStrRef> StrRef;
};

class TXlsxChartTitle : public TVadiDazObject {
 public:
  std::unique_ptr<TXlsxChartTx> Tx;
  std::unique_ptr<TXlsxChartLayout> Layout;
  std::optional<bool> Overlay;
  TChartSpPr SpPr;
  TChartTxPr TxPr;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

// The `tx` of a series: a reference or a literal name (the later of the two wins).
class TXlsxChartSerTx : public TVadiDazObject {
 public:
  std::unique_ptr<TXlsxChartStrRef> StrRef;
  std::u16string Value;
};

struct TXlsxChartNumFmt {
  std::u16string FormatCode;
  bool SourceLinked = false;
};

// Where a data label sits: 0 not given, then b, bestFit, ctr, inBase, inEnd, l, outEnd, r, t.
enum class TXlsxChartDLblPos : int32_t {
  NotGiven = 0,
  B = 1,
  BestFit = 2,
  Ctr = 3,
  InBase = 4,
  InEnd = 5,
  L = 6,
  OutEnd = 7,
  R = 8,
  T = 9
};

struct TXlsxChartDLblShared {
  TXlsxChartNumFmt NumFmt;
  TChartSpPr SpPr;
  TChartTxPr TxPr;
  TXlsxChartDLblPos DLblPos = TXlsxChartDLblPos::NotGiven;
  std::optional<bool> ShowLegendKey, ShowVal, ShowCatName, ShowSerName, ShowPercent, ShowBubbleSize,
      ShowDataLabelsRange;
  std::u16string Separator;
};

struct TXlsxChartDLblGroup {
  TXlsxChartDLblShared Shared;
  std::unique_ptr<TXlsxChartLayout> Layout;
  std::unique_ptr<TXlsxChartTx> Tx;
  std::optional<bool> XForSave;
};

struct TXlsxChartDLblsGroup {
  TXlsxChartDLblShared Shared;
  std::optional<bool> ShowLeaderLines;
  TChartSpPr LeaderLines;
};

class TXlsxChartDLbl : public TVadiDazObject {
 public:
  int64_t Idx = 0;
  bool Delete = false;
  TXlsxChartDLblGroup Group;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartDLbls : public TVadiDazObject {
 public:
  std::vector<std::unique_ptr<TXlsxChartDLbl>> DLblList;  // entries may be nil
  bool Delete = false;
  TXlsxChartDLblsGroup Group;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartLegendEntry : public TVadiDazObject {
 public:
  int64_t Idx = 0;
  bool Delete = false;
  struct {
    TChartTxPr TxPr;
  } Data;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartLegend : public TVadiDazObject {
 public:
  int32_t LegendPos = 3;                                              // 0 b, 1 tr, 2 t, 3 r, 4 l
  std::vector<std::unique_ptr<TXlsxChartLegendEntry>> LegendEntries;  // entries may be nil
  std::unique_ptr<TXlsxChartLayout> Layout;
  std::optional<bool> Overlay;
  TChartSpPr SpPr;
  TChartTxPr TxPr;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartDispUnitsLbl : public TVadiDazObject {
 public:
  std::unique_ptr<TXlsxChartLayout> Layout;
  std::unique_ptr<TXlsxChartTx> Tx;
  TChartSpPr SpPr;
  TChartTxPr TxPr;
};

// 0 none, 1 hundreds … 9 trillions.
class TXlsxChartDispUnits : public TVadiDazObject {
 public:
  int32_t BuiltInUnit = 0;
  double CustUnit = 0;
  std::unique_ptr<TXlsxChartDispUnitsLbl> DispUnitsLbl;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartTrendlineLbl : public TVadiDazObject {
 public:
  std::unique_ptr<TXlsxChartLayout> Layout;
  std::unique_ptr<TXlsxChartTx> Tx;
  TXlsxChartNumFmt NumFmt;
  TChartSpPr SpPr;
  TChartTxPr TxPr;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

}  // namespace workbook
