// The typed BIFF8 chart records: each keeps its body as read (LINEFORMAT and CHARTFORMAT normalise
// theirs when built) and adds getters over fixed positions of it; a field past the end reads 0. The
// record switch builds a chart record by id, and the Office CRC checks the XML of SHAPEPROPSSTREAM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/charts/chart_options.h"
#include "workbook/charts/chart_records.h"

namespace workbook {

struct TXlsxDrawingObject;
class IWorkbookColors;

class IWorkbookGlobals;
class TCrtLayout12Record;

// A typed chart record class: the same-class copy every typed record needs.
template <class Self, class Base = TxChartBaseRecord>
class TChartRecordOf : public Base {
 public:
  using Base::Base;
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return MakeRecord<Self>(this->id_, this->Data); }

 protected:
  // Fields of the kept body; one that runs past its end reads 0.
  template <rtl::LittleEndianValue T>
  T Field(size_t o) const {
    return rtl::ReadLEOr<T>(this->Data, static_cast<int64_t>(o));
  }
  uint8_t B(size_t o) const { return Field<uint8_t>(o); }
  uint16_t W(size_t o) const { return Field<uint16_t>(o); }
  int16_t SW(size_t o) const { return Field<int16_t>(o); }
  uint32_t C(size_t o) const { return Field<uint32_t>(o); }
  int32_t SC(size_t o) const { return Field<int32_t>(o); }
  double D(size_t o) const { return Field<double>(o); }
};

// ---- blocks and lines

class TBeginRecord : public TChartRecordOf<TBeginRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
};
class TEndRecord : public TChartRecordOf<TEndRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
};
class TStartBlockRecord : public TChartRecordOf<TStartBlockRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t ObjectKind() const { return W(4); }
};
class TEndBlockRecord : public TChartRecordOf<TEndBlockRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t ObjectKind() const { return W(4); }
};

// Built with automatic colour and colour index 77 made to agree.
class TChartLineFormatRecord : public TChartRecordOf<TChartLineFormatRecord> {
 public:
  static constexpr size_t MinSize = 12;
  TChartLineFormatRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain);
  TChartLineFormatRecord(int32_t id, std::vector<uint8_t> data);
  uint32_t Color() const { return C(0); }
  int32_t Pattern() const { return W(4); }
  int32_t Weight() const { return SW(6); }
  int32_t LineFlags() const { return W(8); }
  int32_t ColorIndex() const { return W(10); }
  // The line width in EMU of the weight.
  int64_t WidthInEmu() const;

 private:
  void Normalize();
};

// DrawingML shape properties of later charts. The XML is not read on load; these give what its
// header says and the bytes it covers inside the body.
class TChartShapePropsStreamRecord : public TChartRecordOf<TChartShapePropsStreamRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t StoredObjectContext() const { return W(12); }
  uint32_t Checksum() const { return C(16); }
  // The XML bytes, cut at the end of the body.
  std::vector<uint8_t> XmlBytes() const;
  bool ChecksumMatches(const std::vector<uint8_t>& bytes) const;
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;

  // Parsed on the first request (colors resolves theme colours; nil: the default theme): the spPr
  // element read as the shape properties of a drawing object (fill and line as escher options).
  // XML that cannot be read leaves no properties, no fill and no line, with a trace.
  std::shared_ptr<const TXlsxDrawingObject> GetShapeProperties(const IWorkbookColors* colors) const;
  bool GetNoFill(const IWorkbookColors* colors) const;
  bool GetNoLine(const IWorkbookColors* colors) const;
  // 1 + the stored object context for 0..3, else 0.
  int32_t GetObjectContext(const IWorkbookColors* colors) const;
  bool Parsed() const { return parsed_; }

 private:
  void Parse(const IWorkbookColors* colors) const;
  mutable bool parsed_ = false;
  mutable bool noFill_ = false, noLine_ = false;
  mutable int32_t objectContext_ = 0;
  mutable std::shared_ptr<const TXlsxDrawingObject> properties_;
};

// The CRC of the Office file formats (polynomial 0xAF, 16-bit table entries) from 0.
uint32_t OfficeCrc(const uint8_t* data, size_t size, uint32_t start = 0);
uint16_t OfficeCrcTableEntry(int index);

// ---- linked data and texts

class TChartSeriesTextRecord : public TChartRecordOf<TChartSeriesTextRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  // A record holding the text (more than 255 characters: TXlsAdapterError::InvalidString).
  static TRecordPtr<TChartSeriesTextRecord> CreateFromText(const std::u16string& text);
  // The short unicode string at 2; a body too short for it gives the characters present.
  std::u16string Text() const;
};
// The last SERIESTEXT of a list, or nil.
TChartSeriesTextRecord* FindSeriesText(const TChartRecordList& list);

class TChartTextRecord : public TChartRecordOf<TChartTextRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t HorizontalAlignment() const { return B(0); }
  int32_t VerticalAlignment() const { return B(1); }
  int32_t BackgroundMode() const { return B(2); }
  uint32_t TextColor() const { return C(4); }
  int32_t X() const { return SC(8); }
  int32_t Y() const { return SC(12); }
  int32_t TextFlags() const { return W(24); }
  int32_t Placement() const { return W(28); }
  int32_t LabelPosition() const { return W(28) & 0x0F; }
  int32_t Rotation() const { return B(30); }
};
class TChartPosRecord : public TChartRecordOf<TChartPosRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t X1() const { return SW(4); }
  int32_t Y1() const { return SW(8); }
  int32_t X2() const { return SW(12); }
  int32_t Y2() const { return SW(16); }
};
class TChartFontXRecord : public TChartRecordOf<TChartFontXRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t FontIndex() const { return W(0); }
  // Into another workbook the copy names an equal font of that workbook.
  TRecordPtr<TBaseRecord> CreateFromData(TChartCache& cache, TRecordCopyContext* context) const override;
};
class TChartALRunsRecord : public TChartRecordOf<TChartALRunsRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  // Into another workbook every run of the copy names an equal font of that workbook.
  TRecordPtr<TBaseRecord> CreateFromData(TChartCache& cache, TRecordCopyContext* context) const override;
  int32_t RunCount() const { return W(0); }
  int32_t RunFirstChar(int32_t i) const { return W(2 + 4 * static_cast<size_t>(i)); }
  int32_t RunFont(int32_t i) const { return W(4 + 4 * static_cast<size_t>(i)); }
};
class TChartObjectLinkRecord : public TChartRecordOf<TChartObjectLinkRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t LinkedObject() const { return W(0); }
  int32_t SeriesIndex() const { return W(2); }
  int32_t PointIndex() const { return SW(4); }
};
class TChartDataLabExtContentsRecord : public TChartRecordOf<TChartDataLabExtContentsRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  bool ShowSeriesName() const { return Flag(0); }
  bool ShowCategoryName() const { return Flag(1); }
  bool ShowValue() const { return Flag(2); }
  bool ShowPercentage() const { return Flag(3); }
  bool ShowBubbleSize() const { return Flag(4); }
  // Empty for a body of 16 bytes or fewer; cut at the end of the body.
  std::u16string Separator() const;

 private:
  bool Flag(int bit) const { return Data.size() > 12 && ((Data[12] >> bit) & 1) != 0; }
};
class TChartDefaultTextRecord : public TChartRecordOf<TChartDefaultTextRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t TextId() const { return W(0); }
};
class TChartAttachedLabelRecord : public TChartRecordOf<TChartAttachedLabelRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
};
class TChartIFmtRecord : public TChartRecordOf<TChartIFmtRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t FormatIndex() const { return W(0); }
  // Into another workbook the copy names the same format string there.
  TRecordPtr<TBaseRecord> CreateFromData(TChartCache& cache, TRecordCopyContext* context) const override;
};

// The records of a chart substream as copied into another workbook (the records kept for saving, from
// which the chart is read again): every FONTX and ALRUNS font and every IFMT number format names the
// target's own entry, as the typed copies do. Within one workbook, or without a context, nothing changes.
void TranslateCopiedChartRecords(std::vector<TRecordPtr<TxBaseRecord>>& records, TRecordCopyContext* context);

// ---- axes, legend and chart groups

class TChartAxisParentRecord : public TChartRecordOf<TChartAxisParentRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t AxisGroup() const { return W(0); }
  double XFraction() const { return SW(2) / 4000.0; }
  double YFraction() const { return SW(6) / 4000.0; }
  double WidthFraction() const { return SW(10) / 4000.0; }
  double HeightFraction() const { return SW(14) / 4000.0; }
};
class TChartAxisRecord : public TChartRecordOf<TChartAxisRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t AxisKind() const { return W(0); }
};
class TChartAxcExtRecord : public TChartRecordOf<TChartAxcExtRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t MinCategory() const { return W(0); }
  int32_t MaxCategory() const { return W(2); }
  int32_t MajorUnit() const { return W(4); }
  int32_t MajorUnitKind() const { return W(6); }
  int32_t MinorUnit() const { return W(8); }
  int32_t MinorUnitKind() const { return W(10); }
  int32_t BaseUnit() const { return W(12); }
  int32_t AxisFlags() const { return W(16); }
};
class TChartValueRangeRecord : public TChartRecordOf<TChartValueRangeRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  double Min() const { return D(0); }
  double Max() const { return D(8); }
  double Major() const { return D(16); }
  double Minor() const { return D(24); }
  double Cross() const { return D(32); }
  int32_t RangeFlags() const { return W(40); }
};
class TChartCatSerRangeRecord : public TChartRecordOf<TChartCatSerRangeRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t CrossCategory() const { return W(0); }
  int32_t LabelFrequency() const { return W(2); }
  int32_t TickFrequency() const { return W(4); }
  int32_t RangeFlags() const { return W(6); }
};
class TChartTickRecord : public TChartRecordOf<TChartTickRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t MajorTick() const { return B(0); }
  int32_t MinorTick() const { return B(1); }
  int32_t LabelPosition() const { return B(2); }
  int32_t BackgroundMode() const { return B(3); }
  uint32_t TickColor() const { return C(4); }
  int32_t Rotation() const { return W(28); }
};
class TChartAxisLineFormatRecord : public TChartRecordOf<TChartAxisLineFormatRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t LineKind() const { return W(0); }
};

// Built with its reserved bytes cleared: 0-15 and 17 become 0, byte 16 keeps bit 0.
class TChartChartFormatRecord : public TChartRecordOf<TChartChartFormatRecord> {
 public:
  static constexpr size_t MinSize = 18;
  TChartChartFormatRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain);
  TChartChartFormatRecord(int32_t id, std::vector<uint8_t> data);
  bool VaryColors() const { return (B(16) & 1) != 0; }
  int32_t DrawingOrder() const { return W(18); }

 private:
  void Normalize();
};

class TChartFormatBaseRecord : public TxChartBaseRecord {
 public:
  using TxChartBaseRecord::TxChartBaseRecord;
};
template <class Self>
using TChartGroupOf = TChartRecordOf<Self, TChartFormatBaseRecord>;

class TChartAreaRecord : public TChartGroupOf<TChartAreaRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t GroupFlags() const { return W(0); }
};
class TChartBarRecord : public TChartGroupOf<TChartBarRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Overlap() const { return SW(0); }
  int32_t Gap() const { return SW(2); }
  int32_t GroupFlags() const { return W(4); }
};
class TChartLineRecord : public TChartGroupOf<TChartLineRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t GroupFlags() const { return W(0); }
};
class TChartPieRecord : public TChartGroupOf<TChartPieRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t FirstSliceAngle() const { return W(0); }
  int32_t HoleSize() const { return W(2); }
  int32_t GroupFlags() const { return W(4); }
};
class TChartRadarRecord : public TChartGroupOf<TChartRadarRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
};
class TChartScatterRecord : public TChartGroupOf<TChartScatterRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t BubbleRatio() const { return W(0); }
  int32_t BubbleSizeKind() const { return W(2); }
  int32_t GroupFlags() const { return W(4); }
};
class TChartSurfaceRecord : public TChartGroupOf<TChartSurfaceRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
};
class TChartDropBarRecord : public TChartRecordOf<TChartDropBarRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t GapWidth() const { return W(0); }
};
class TChartChartLineRecord : public TChartRecordOf<TChartChartLineRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t LineKind() const { return W(0); }
  bool DropLines() const { return W(0) == 0; }
  bool HighLowLines() const { return W(0) == 1; }
  bool SeriesLines() const { return W(0) == 2; }
};
class TChart3DRecord : public TChartRecordOf<TChart3DRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Rotation() const { return W(0); }
  int32_t Elevation() const { return W(2); }
  int32_t Distance() const { return W(4); }
  int32_t HeightPercent() const { return W(6); }
  int32_t DepthPercent() const { return W(8); }
  int32_t Chart3DFlags() const { return W(12); }
};
class TChartLegendRecord : public TChartRecordOf<TChartLegendRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t X() const { return SC(0); }
  int32_t Y() const { return SC(4); }
  int32_t Width() const { return SC(8); }
  int32_t Height() const { return SC(12); }
  // 7 (not docked) when the last FRAME child has automatic size clear, else byte 16.
  int32_t Position() const;
  // The last CRTLAYOUT12 child, or nil.
  const TCrtLayout12Record* Layout() const;
};
class TChartLegendXnRecord : public TChartRecordOf<TChartLegendXnRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Entry() const { return SW(0); }
  bool Deleted() const { return (W(2) & 1) != 0; }
  bool HasOwnText() const { return (W(2) & 2) != 0; }
};
class TChartShtPropsRecord : public TChartRecordOf<TChartShtPropsRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t EmptyCells() const { return B(2); }
  bool PlotHiddenCells() const { return (B(0) & 0x02) == 0; }
  bool PlotAreaNotAutomatic() const { return (B(0) & 0x10) == 0; }
};
class TChartPlotAreaRecord : public TChartRecordOf<TChartPlotAreaRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
};
class TChartSerParentRecord : public TChartRecordOf<TChartSerParentRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t ParentSeries() const { return W(0); }
};
class TChartPlotGrowthRecord : public TChartRecordOf<TChartPlotGrowthRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Horizontal() const { return SC(0); }
  int32_t Vertical() const { return SC(4); }
};

// ---- data formats, fills and frames

class TChartDataFormatRecord : public TChartRecordOf<TChartDataFormatRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t PointIndex() const { return SW(0); }
  int32_t SeriesIndex() const { return W(2); }
  void SetSeriesIndex(uint16_t v);
  int32_t SeriesNumber() const { return W(4); }
};
class TChartAreaFormatRecord : public TChartRecordOf<TChartAreaFormatRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  uint32_t Foreground() const { return C(0); }
  uint32_t Background() const { return C(4); }
  int32_t FillPattern() const { return W(8); }
  int32_t AreaFlags() const { return W(10); }
  bool Automatic() const { return (B(10) & 1) != 0; }
  bool InvertIfNegative() const { return (B(10) & 2) != 0; }
};
class TChartGelFrameRecord : public TChartRecordOf<TChartGelFrameRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
};
class TChartFrameRecord : public TChartRecordOf<TChartFrameRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t FrameFlags() const { return W(2); }
};
class TChartMarkerFormatRecord : public TChartRecordOf<TChartMarkerFormatRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  uint32_t Foreground() const { return C(0) & 0xFFFFFF; }
  uint32_t Background() const { return C(4) & 0xFFFFFF; }
  int32_t MarkerKind() const { return W(8); }
  int32_t MarkerFlags() const { return W(10); }
  int32_t MarkerSize() const { return W(16); }
};
class TChartPieFormatRecord : public TChartRecordOf<TChartPieFormatRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Explosion() const { return W(0); }
};
class TChartSerFmtRecord : public TChartRecordOf<TChartSerFmtRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  bool Smoothed() const { return (W(0) & 1) != 0; }
  bool Bubbles3D() const { return (W(0) & 2) != 0; }
  bool Shadow() const { return (W(0) & 4) != 0; }
};
class TChartSerAuxErrBarRecord : public TChartRecordOf<TChartSerAuxErrBarRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  int32_t DirectionCode() const { return B(0); }
  // 1 horizontal for codes 1 and 2, else 0.
  int32_t Direction() const { return (B(0) == 1 || B(0) == 2) ? 1 : 0; }
  // 2 plus side for codes 1 and 3, 3 minus side for 2 and 4, else 0.
  int32_t Side() const;
  int32_t ValueSource() const { return B(1); }
  bool Cap() const { return B(2) != 0; }
  double Value() const { return D(4); }
};

// ---- the chart and its fonts

class TChartChartRecord : public TChartRecordOf<TChartChartRecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
};
// The manual layout of a legend or a text: the checksum at 12 of the values of the element it lays
// out, the automatic layout type in bits 1-4 of the flags at 16, the x, y, width and height modes at
// 18-24 (1 and 2 read as themselves, anything else as 0) and x, y, width and height as doubles from 26.
class TCrtLayout12Record : public TChartRecordOf<TCrtLayout12Record> {
 public:
  using TChartRecordOf::TChartRecordOf;
  bool IsValid() const { return true; }
  // The 16-bit exclusive-or of the three, sign-extended, is the checksum.
  bool ChecksumMatches(int32_t a, int32_t b, int32_t c) const;
  // 7 when a mode word is not 0; else the flags' type bits.
  int32_t AutoLayoutType() const;
  // False only when both the x and the y mode are set.
  bool IsAutomaticPosition() const;
  // The x and y with their modes (width and height 0, automatic).
  TChartRelativeRectangle GetPosition() const;
  TChartRelativeRectangle GetLayout() const;

 private:
  TChartLayoutMode Mode(size_t offset) const;
};
// The manual layout of a chart's plot area: the flags at 16 (bit 0: the inner plot area), the corners
// xTL, yTL, xBR, yBR at 18-24, the x, y, width and height modes at 26-32 (1 and 2 read as themselves,
// anything else as 0) and x, y, width and height as doubles from 34.
struct TCrtLayoutRect {
  int32_t XMode = 0, YMode = 0, WidthMode = 0, HeightMode = 0;
  double X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const TCrtLayoutRect&) const = default;
};
class TCrtLayout12ARecord : public TChartRecordOf<TCrtLayout12ARecord> {
 public:
  using TChartRecordOf::TChartRecordOf;
  TCrtLayoutRect GetLayout() const;
  bool IsInnerTarget() const { return (W(16) & 1) != 0; }
  // The x and y modes (the 32-bit value at 26) are both 0.
  bool IsAutoLayout() const { return C(26) == 0; }
  bool MatchesRect(int32_t xTL, int32_t yTL, int32_t xBR, int32_t yBR) const {
    return SW(18) == xTL && SW(20) == yTL && SW(22) == xBR && SW(24) == yBR;
  }
  bool HasLayout() const { return true; }
};

// The font basis of a chart: the BIFF font index at 8; Globals is the workbook globals (not owned).
class TChartFBIRecord : public TChartRecordOf<TChartFBIRecord> {
 public:
  static constexpr size_t MinSize = 10;
  using TChartRecordOf::TChartRecordOf;
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t FontIndex() const { return W(8); }
  void SetFontIndex(uint16_t index);
  IWorkbookGlobals* Globals = nullptr;
};

class TCoreChartDef {
 public:
  virtual ~TCoreChartDef() = default;
};

// The record switch inside a chart substream for every id but AI (which the loader parses): typed
// classes by the table, any other id from 0x1001 on a generic chart record, below it a plain record.
// Bodies of the fixed-layout records that are too short are padded with zeros (with a trace).
TRecordPtr<TBaseRecord> CreateChartRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain);
// The least body of the records whose layout the load itself reads (0: any body).
size_t ChartRecordMinSize(int32_t id);

}  // namespace workbook
