// The chart option model: small value objects in which the formatting of a chart is handed out for
// inspection (fills, lines, texts, frames, data labels, the options of a series and of its data
// points, legend entries and chart-group options), with the records they share (relative
// rectangles, data-label values). Nothing here reads a file: the objects are built on request from a
// chart's stored records, afresh on every request, and the stored chart keeps no reference to them.
// Reference-counted objects are held through their I... aliases (shared pointers); owned objects
// through unique pointers, whose setters free what they replace.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/cells/cell_value.h"
#include "workbook/cells/rich_string.h"
#include "workbook/charts/chart_enums.h"
#include "workbook/drawingml/drawing_rich_string.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/foundations/core_types.h"

namespace workbook {

// ---- Shared records.

enum class TChartLayoutMode : int32_t { Automatic = 0, Factor = 1, Edge = 2 };

// A rectangle in fractions of the chart area.
struct TChartRelativeRectangle {
  double X = 0, Y = 0, Width = 0, Height = 0;
  TChartLayoutMode XMode = TChartLayoutMode::Automatic, YMode = TChartLayoutMode::Automatic,
                   WidthMode = TChartLayoutMode::Automatic, HeightMode = TChartLayoutMode::Automatic;

  static TChartRelativeRectangle Empty() { return {}; }
  // All modes automatic, every number -1.
  static TChartRelativeRectangle Unset() { return {-1.0, -1.0, -1.0, -1.0}; }
  bool operator==(const TChartRelativeRectangle&) const = default;
};

class NullableTChartRelativeRectangle {
 public:
  bool HasValue() const { return has_; }
  bool IsNull() const { return !has_; }
  // An unset value raises a plain exception.
  const TChartRelativeRectangle& Value() const;
  TChartRelativeRectangle ValueOrUnset() const { return has_ ? value_ : TChartRelativeRectangle::Unset(); }
  void Assign(const TChartRelativeRectangle& v) {
    value_ = v;
    has_ = true;
  }
  void Clear() { has_ = false; }

 private:
  TChartRelativeRectangle value_;
  bool has_ = false;
};

// The value of one text run of a data label: empty, a cell value or a drawing rich string.
class TDrawingValue {
 public:
  enum class TKind : int32_t { Empty = 0, CellValue = 1, DrawingRichString = 2 };

  static TDrawingValue FromCellValue(const TCellValue& v);
  static TDrawingValue FromRichString(const TDrawingRichString& v);
  // The rich string turned into a cell value first.
  static TDrawingValue FromRichStringCell(const TRichString& v);
  static std::vector<TDrawingValue> FromCellValues(const std::vector<TCellValue>& values);

  TKind Kind() const { return kind_; }
  bool IsCellValue() const { return kind_ == TKind::CellValue; }
  bool IsRichString() const { return kind_ == TKind::DrawingRichString; }
  // The wrong kind raises EVadiDazCoreException.
  const TCellValue& AsCellValue() const;
  const TDrawingRichString& AsRichString() const;

 private:
  TKind kind_ = TKind::Empty;
  TCellValue cell_;
  TDrawingRichString rich_;
};

// The text of a data label taken from a range, with its runs.
struct TDataLabelsRange {
  std::u16string Text;
  std::vector<TRichString> Runs;
  static TDataLabelsRange Empty() { return {}; }
  static TDataLabelsRange Create(std::u16string text, std::vector<TRichString> runs) {
    return {std::move(text), std::move(runs)};
  }
};

// ---- Fill and line options.

class TChartFillOptions;
using IChartFillOptions = std::shared_ptr<TChartFillOptions>;
class TChartSeriesFillOptions;
using IChartSeriesFillOptions = std::shared_ptr<TChartSeriesFillOptions>;
class TChartLineOptions;
using IChartLineOptions = std::shared_ptr<TChartLineOptions>;
class TChartSeriesLineOptions;
using IChartSeriesLineOptions = std::shared_ptr<TChartSeriesLineOptions>;

class TChartFillOptions : public TRefCountObject {
 public:
  explicit TChartFillOptions(IShapeFill fill) : shapeFill_(std::move(fill)) {}
  static IChartFillOptions Create(IShapeFill fill) {
    return std::make_shared<TChartFillOptions>(std::move(fill));
  }
  // A solid fill of the colour, filled as given.
  static IChartFillOptions CreateFromColor(TUIColor color, bool hasFill);
  // A copy whose shape fill is the shape fill's own copy (empty stays empty).
  virtual IChartFillOptions Clone() const;
  const IShapeFill& GetShapeFill() const { return shapeFill_; }

 protected:
  static IShapeFill SolidShapeFill(TUIColor color, bool hasFill);
  static IShapeFill CopyOf(const IShapeFill& f) { return f ? f->Clone() : nullptr; }
  IShapeFill shapeFill_;
};

class TChartSeriesFillOptions : public TChartFillOptions {
 public:
  TChartSeriesFillOptions(IShapeFill fill, IShapeFill inverted, bool automatic, bool invertIfNegative)
      : TChartFillOptions(std::move(fill)),
        Automatic(automatic),
        InvertIfNegative(invertIfNegative),
        inverted_(std::move(inverted)) {}
  static IChartSeriesFillOptions Create(IShapeFill fill, IShapeFill inverted, bool automatic,
                                        bool invertIfNegative) {
    return std::make_shared<TChartSeriesFillOptions>(std::move(fill), std::move(inverted), automatic,
                                                     invertIfNegative);
  }
  static IChartSeriesFillOptions CreateFromColor(TUIColor color, bool hasFill, bool automatic,
                                                 bool invertIfNegative);
  IChartFillOptions Clone() const override;
  const IShapeFill& GetInvertedShapeFill() const { return inverted_; }
  bool GetAutomatic() const { return Automatic; }
  void SetAutomatic(bool v) { Automatic = v; }
  bool GetInvertIfNegative() const { return InvertIfNegative; }
  void SetInvertIfNegative(bool v) { InvertIfNegative = v; }

  bool Automatic;
  bool InvertIfNegative;

 private:
  IShapeFill inverted_;
};

class TChartLineOptions : public TRefCountObject {
 public:
  explicit TChartLineOptions(IShapeLine line) : shapeLine_(std::move(line)) {}
  static IChartLineOptions Create(IShapeLine line) {
    return std::make_shared<TChartLineOptions>(std::move(line));
  }
  virtual IChartLineOptions Clone() const;
  const IShapeLine& GetShapeLine() const { return shapeLine_; }

 protected:
  IShapeLine shapeLine_;
};

class TChartSeriesLineOptions : public TChartLineOptions {
 public:
  TChartSeriesLineOptions(IShapeLine line, bool automatic)
      : TChartLineOptions(std::move(line)), Automatic(automatic) {}
  static IChartSeriesLineOptions Create(IShapeLine line, bool automatic) {
    return std::make_shared<TChartSeriesLineOptions>(std::move(line), automatic);
  }
  IChartLineOptions Clone() const override;
  bool GetAutomatic() const { return Automatic; }
  void SetAutomatic(bool v) { Automatic = v; }

  bool Automatic;
};

// ---- Per-series and per-point options (owned objects).

class TChartSeriesPieOptions : public TVadiDazObject {
 public:
  explicit TChartSeriesPieOptions(int32_t explosion) : Explosion(explosion) {}
  std::unique_ptr<TChartSeriesPieOptions> Clone() const {
    return std::make_unique<TChartSeriesPieOptions>(*this);
  }
  int32_t Explosion;  // percent of the radius
};

class TChartSeriesMarkerOptions : public TVadiDazObject {
 public:
  TChartSeriesMarkerOptions(IChartLineOptions line, IFillStyle fill, TChartMarkerType type,
                            bool automaticFill, bool automaticLine, int32_t size, double pictureWidth,
                            double pictureHeight, bool automatic)
      : Line(std::move(line)),
        Fill(std::move(fill)),
        MarkerType(type),
        AutomaticFill(automaticFill),
        AutomaticLine(automaticLine),
        Size(size),
        PictureWidth(pictureWidth),
        PictureHeight(pictureHeight),
        Automatic(automatic) {}
  std::unique_ptr<TChartSeriesMarkerOptions> Clone() const {
    return std::make_unique<TChartSeriesMarkerOptions>(*this);
  }
  IChartLineOptions Line;  // the marker's border
  IFillStyle Fill;
  TChartMarkerType MarkerType;
  bool AutomaticFill;
  bool AutomaticLine;
  int32_t Size;  // twentieths of a point
  double PictureWidth, PictureHeight;
  bool Automatic;
};

class TChartSeriesMiscOptions : public TVadiDazObject {
 public:
  TChartSeriesMiscOptions(bool smooth, bool bubble3D, bool shadow)
      : Smooth(smooth), Bubble3D(bubble3D), Shadow(shadow) {}
  std::unique_ptr<TChartSeriesMiscOptions> Clone() const {
    return std::make_unique<TChartSeriesMiscOptions>(*this);
  }
  bool Smooth, Bubble3D, Shadow;
};

// The options of a series (PointIndex -1) or of one of its data points.
class TChartSeriesOptions : public TVadiDazObject {
 public:
  // Adopting: the references are stored and the three parts taken over.
  TChartSeriesOptions(int32_t pointIndex, IChartSeriesFillOptions fill, IChartSeriesLineOptions line,
                      std::unique_ptr<TChartSeriesPieOptions> pie,
                      std::unique_ptr<TChartSeriesMarkerOptions> marker,
                      std::unique_ptr<TChartSeriesMiscOptions> misc, bool hasShapeProperties);
  // Copying: fill and line through their Clone, the parts through theirs; nil stays nil.
  static std::unique_ptr<TChartSeriesOptions> CreateCopying(
      int32_t pointIndex, const IChartSeriesFillOptions& fill, const IChartSeriesLineOptions& line,
      const TChartSeriesPieOptions* pie, const TChartSeriesMarkerOptions* marker,
      const TChartSeriesMiscOptions* misc, bool hasShapeProperties);
  // Own copies of pie, marker and misc; fill and line shared.
  std::unique_ptr<TChartSeriesOptions> Clone() const;

  const TChartSeriesPieOptions* GetPie() const { return pie_.get(); }
  void SetPie(std::unique_ptr<TChartSeriesPieOptions> v) { pie_ = std::move(v); }
  const TChartSeriesMarkerOptions* GetMarker() const { return marker_.get(); }
  void SetMarker(std::unique_ptr<TChartSeriesMarkerOptions> v) { marker_ = std::move(v); }
  const TChartSeriesMiscOptions* GetMisc() const { return misc_.get(); }
  void SetMisc(std::unique_ptr<TChartSeriesMiscOptions> v) { misc_ = std::move(v); }

  int32_t PointIndex;
  IChartSeriesFillOptions Fill;
  IChartSeriesLineOptions Line;
  bool HasShapeProperties;

 private:
  std::unique_ptr<TChartSeriesPieOptions> pie_;
  std::unique_ptr<TChartSeriesMarkerOptions> marker_;
  std::unique_ptr<TChartSeriesMiscOptions> misc_;
};

// Series options by point index; -1 holds the options of the whole series.
class TSeriesOptionsList : public TVadiDazObject {
 public:
  // Stored under the options' own PointIndex; nil is ignored.
  void Add(std::unique_ptr<TChartSeriesOptions> options);
  // Stored under the index, the options there before freed.
  void Set(int32_t index, std::unique_ptr<TChartSeriesOptions> options);
  TChartSeriesOptions* TryGet(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::map<int32_t, std::unique_ptr<TChartSeriesOptions>> items_;
};

// ---- Text, frame and data labels.

enum class TBackgroundMode : int32_t { None = 0, Transparent = 1, Opaque = 2 };

class TChartTextOptions;
using IChartTextOptions = std::shared_ptr<TChartTextOptions>;

class TChartTextOptions : public TRefCountObject {
 public:
  static IChartTextOptions Create() { return std::make_shared<TChartTextOptions>(); }
  // A copy with its own copy of the text fill.
  IChartTextOptions Clone() const;

  TWbChartFont Font = TWbChartFont::CreateEmpty();
  int32_t HAlign = 0;  // 1 left, 2 center, 3 right, 5 justify
  int32_t VAlign = 0;  // 0 top, 1 center, 2 bottom, 3 justify
  TBackgroundMode BackgroundMode = TBackgroundMode::None;
  IChartFillOptions TextFill;
  std::optional<int32_t> Rotation;
};

class TChartFrameOptions;
using IChartFrameOptions = std::shared_ptr<TChartFrameOptions>;

class TChartFrameOptions : public TRefCountObject {
 public:
  TChartFrameOptions(IChartLineOptions line, IChartFillOptions fill, bool invertIfNegative)
      : Line(std::move(line)), Fill(std::move(fill)), InvertIfNegative(invertIfNegative) {}
  static IChartFrameOptions Create(IChartLineOptions line, IChartFillOptions fill, bool invertIfNegative) {
    return std::make_shared<TChartFrameOptions>(std::move(line), std::move(fill), invertIfNegative);
  }
  // Own copies of line and fill; HasShapeProperties of the copy is false.
  IChartFrameOptions Clone() const;

  IChartLineOptions Line;
  IChartFillOptions Fill;
  bool InvertIfNegative;
  bool HasShapeProperties = false;
};

class TDataLabelOptions : public TVadiDazObject {
 public:
  std::unique_ptr<TDataLabelOptions> Clone() const { return std::make_unique<TDataLabelOptions>(*this); }
  bool AutoColor = false, ShowLegendKey = false, ShowSeriesName = false, ShowCategoryName = false,
       ShowValue = false, ShowPercentage = false, ShowBubbleSize = false;
  std::u16string Separator;
  int32_t AutoText = 0;  // 1 when the label shows generated text
  bool Deleted = false;
  int32_t Position = 0;  // data label position code
  bool Overlay = false;
};

// Where a label was placed: Kind 0 from a position record, 1 from a text record; X, Y in 1/4000 of
// the chart area.
struct TDataLabelOffset {
  int32_t Kind = 0;
  int32_t X = 0, Y = 0;
};

// The object a label is linked to: 1 chart title, 2 value axis title, 3 category axis title, 4 a
// data label of a series or point; other codes kept as read.
using TLinkOption = int32_t;

class TDataLabel;
using IDataLabel = std::shared_ptr<TDataLabel>;

class TDataLabel : public TRefCountObject {
 public:
  static IDataLabel Create() { return std::make_shared<TDataLabel>(); }
  // A copy with its own text options, label options and frame.
  IDataLabel Clone() const;

  TDataLabelOptions* GetLabelOptions() const { return labelOptions_.get(); }
  // Takes the options over; the ones held before are freed.
  void SetLabelOptions(std::unique_ptr<TDataLabelOptions> v) { labelOptions_ = std::move(v); }

  TDataLabelOffset Offset;
  NullableTChartRelativeRectangle ManualLayout;
  IChartTextOptions TextOptions;
  IChartFrameOptions Frame;
  std::vector<TDrawingValue> Values;
  std::u16string TextFormula;
  TLinkOption LinkKind = 0;
  int32_t SeriesIndex = 0;
  int32_t PointIndex = 0;
  std::u16string NumberFormat;
  bool NumberFormatLinked = false;
  bool ShowLeaderLines = false;
  IChartLineOptions LeaderLines;
  // Kept for drawing; stored, copied and handed out unchanged.
  int64_t DrawnBounds[4] = {0, 0, 0, 0};
  double DrawnValue = 0;

 private:
  std::unique_ptr<TDataLabelOptions> labelOptions_;
};

// ---- Legend entries.

class TLegendEntryOptions : public TVadiDazObject {
 public:
  TLegendEntryOptions(bool deleted, IChartTextOptions text)
      : Deleted(deleted), TextOptions(std::move(text)) {}
  std::unique_ptr<TLegendEntryOptions> Clone() const { return std::make_unique<TLegendEntryOptions>(*this); }
  bool Deleted;
  IChartTextOptions TextOptions;
};

class TLegendOptionsList : public TVadiDazObject {
 public:
  // Nil is ignored; an entry held under the index is freed.
  void Add(int32_t index, std::unique_ptr<TLegendEntryOptions> entry);
  TLegendEntryOptions* TryGet(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }

 private:
  std::map<int32_t, std::unique_ptr<TLegendEntryOptions>> items_;
};

// ---- Chart-group options.

class TChartOptions;
using IChartOptions = std::shared_ptr<TChartOptions>;

// The options of one chart group. Groups rank by ZOrder alone: two with the same ZOrder are equal,
// whatever else they hold, and hash alike.
class TChartOptions : public TRefCountObject {
 public:
  TChartOptions(TChartType type, int32_t varyColors, int32_t zOrder, int32_t axisGroup,
                std::unique_ptr<TChartSeriesOptions> seriesOptions, IDataLabel defaultLabel);
  virtual IChartOptions Clone() const = 0;

  // -1 against nil; else the three-way comparison of the ZOrders.
  int32_t CompareTo(const TChartOptions* other) const;
  // -1 when the object is no chart-group options.
  int32_t CompareTo(const TVadiDazObject* other) const;
  bool Equals(const TVadiDazObject* other) const override;
  // MurmurHash3 (x86, 32-bit, seed 0) of ZOrder as a little-endian 64-bit integer.
  uint32_t GetHashCode() const;

  TChartType GetChartType() const { return chartType_; }
  TChartSeriesOptions* GetSeriesOptions() const { return seriesOptions_.get(); }
  void SetSeriesOptions(std::unique_ptr<TChartSeriesOptions> v) { seriesOptions_ = std::move(v); }

  int32_t VaryColors;
  int32_t ZOrder;
  int32_t AxisGroup;
  IDataLabel DefaultLabel;

 protected:
  TChartType chartType_;
  std::unique_ptr<TChartSeriesOptions> seriesOptions_;
};

// The options of a chart group of any kind; the kind is its ChartType.
class TChartGroupOptions : public TChartOptions {
 public:
  using TChartOptions::TChartOptions;
  static IChartOptions Create(TChartType type, int32_t varyColors, int32_t zOrder, int32_t axisGroup,
                              std::unique_ptr<TChartSeriesOptions> seriesOptions, IDataLabel defaultLabel) {
    return std::make_shared<TChartGroupOptions>(type, varyColors, zOrder, axisGroup, std::move(seriesOptions),
                                                std::move(defaultLabel));
  }
  IChartOptions Clone() const override;
};

class TChartOptionsComparer : public TRefCountObject {
 public:
  int32_t Compare(const IChartOptions& a, const IChartOptions& b) const {
    if (!a) return b ? 1 : 0;
    return a->CompareTo(b.get());
  }
  bool operator()(const IChartOptions& a, const IChartOptions& b) const { return Compare(a, b) < 0; }
};

}  // namespace workbook
