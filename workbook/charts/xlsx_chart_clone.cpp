// The deep copy of an xlsx chart: every element, series, group, axis, reference and cache copied, so
// that the copy (a sheet's copy, or a chart copied with its drawing object) shares nothing with the
// chart it came from. Formulas are copied token by token; into another workbook their function tokens
// come from that workbook's cache.
#include <memory>

#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/drawingml/xlsx_drawing_object.h"
#include "workbook/formulas/token_list.h"

namespace workbook {

namespace {

// What every copy below needs: where function tokens come from.
struct TCloner {
  // Not owned, and it must stay valid while Clone runs. Null is allowed and makes Formula clone
  // the tokens without a target cache. Formula is the one method that reads it, which is why
  // Plain, Kept and Shape can be static.
  TFunctionCache* Cache = nullptr;

  // Uses T's own copy constructor, so it fits types that copy as a whole: picture options,
  // protection, print settings. A type that gains a unique_ptr member loses its implicit copy
  // constructor and then needs a method that rebuilds it field by field, as those below do.
  template <class T>
  static std::unique_ptr<T> Plain(const std::unique_ptr<T>& source) {
    return source ? std::make_unique<T>(*source) : nullptr;
  }
  // Future storage is uniquely owned, so it cannot be assigned and has to be cloned wherever it
  // occurs. The callers do not test for null first; the raw pointer is passed on either way.
  static std::unique_ptr<TFutureStorage> Kept(const std::unique_ptr<TFutureStorage>& source) {
    return CloneFutureStorage(source.get());
  }
  // Null stays null, so an absent element does not turn into a present but empty one. Gridlines,
  // drop lines, leader lines and series lines go through here as well, being held in the same type
  // as shape properties.
  static TChartSpPr Shape(const TChartSpPr& source) { return source ? source->CloneObject() : nullptr; }

  // All formulas of the chart end up here, by way of Ref. The first argument of the token clone is
  // true exactly when a cache was given, so the two arguments cannot disagree. A record without
  // tokens still gives a record, with its Tokens left null.
  std::unique_ptr<TXlsxChartFormulaRecord> Formula(
      const std::unique_ptr<TXlsxChartFormulaRecord>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartFormulaRecord>();
    if (source->Tokens) copy->Tokens = source->Tokens->Clone(Cache != nullptr, Cache);
    return copy;
  }

  // The cached points are copied as they stand and not worked out again from the formula, so the
  // copy has the same cached text as its source even when its tokens go to another workbook.
  std::unique_ptr<TXlsxChartStrData> StrData(const std::unique_ptr<TXlsxChartStrData>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartStrData>();
    copy->Points = source->Points;
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }
  std::unique_ptr<TXlsxChartNumData> NumData(const std::unique_ptr<TXlsxChartNumData>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartNumData>();
    copy->FormatCode = source->FormatCode;
    copy->Points = source->Points;
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }

  // A reference of any kind with its formula and cache.
  std::unique_ptr<TXlsxChartRef> Ref(const TXlsxChartRef* source) const {
    if (!source) return nullptr;
    // The class of the copy follows the run-time class of the source, because an axis data source
    // holds its reference through the base class. The base class itself is the last resort: a new
    // reference class without a branch here would come out as a plain TXlsxChartRef and lose its
    // cache.
    std::unique_ptr<TXlsxChartRef> copy;
    if (const auto* s = dynamic_cast<const TXlsxChartStrRef*>(source)) {
      auto r = std::make_unique<TXlsxChartStrRef>();
      r->Cache = StrData(s->Cache);
      copy = std::move(r);
    } else if (const auto* n = dynamic_cast<const TXlsxChartNumRef*>(source)) {
      auto r = std::make_unique<TXlsxChartNumRef>();
      r->Cache = NumData(n->Cache);
      copy = std::move(r);
    } else if (const auto* m = dynamic_cast<const TXlsxChartMultiLvlStrRef*>(source)) {
      auto r = std::make_unique<TXlsxChartMultiLvlStrRef>();
      // A multi-level reference without a cache keeps a null one, as StrData and NumData ensure
      // for the other two kinds.
      if (m->Cache) {
        r->Cache = std::make_unique<TXlsxChartMultiLvlStrData>();
        r->Cache->Levels = m->Cache->Levels;
        r->Cache->FutureStorage = Kept(m->Cache->FutureStorage);
      }
      copy = std::move(r);
    } else {
      copy = std::make_unique<TXlsxChartRef>();
    }
    // Formula and future storage belong to the base class, so they are set once here for whichever
    // branch made the object.
    copy->Formula = Formula(source->Formula);
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }
  // For a source already held by its exact class. The downcast holds because Ref builds the class
  // it finds: a TXlsxChartStrRef takes the first branch and comes back as one. Before this is used
  // with a further class, Ref needs a branch for it, or the cast would be applied to a base
  // object. Null passes through as null, and release hands the ownership over to the typed
  // pointer.
  template <class T>
  std::unique_ptr<T> TypedRef(const std::unique_ptr<T>& source) const {
    std::unique_ptr<TXlsxChartRef> copy = Ref(source.get());
    return std::unique_ptr<T>(static_cast<T*>(copy.release()));
  }

  std::unique_ptr<TXlsxChartNumDataSource> NumSource(
      const std::unique_ptr<TXlsxChartNumDataSource>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartNumDataSource>();
    copy->Kind = source->Kind;
    copy->Ref = TypedRef(source->Ref);
    return copy;
  }
  // Calls Ref directly, as the member is of the base class: string, number and multi-level
  // references each keep their own class in the copy.
  std::unique_ptr<TXlsxChartAxDataSource> AxSource(
      const std::unique_ptr<TXlsxChartAxDataSource>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartAxDataSource>();
    copy->Kind = source->Kind;
    copy->Ref = Ref(source->Ref.get());
    return copy;
  }

  // An absent manual layout stays null inside a layout that is present. The manual fields are
  // copied one by one because the struct owns its future storage. As in the other methods written
  // this way, a field added to the type must be added here too; otherwise the copy silently keeps
  // that field's default.
  std::unique_ptr<TXlsxChartLayout> Layout(const std::unique_ptr<TXlsxChartLayout>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartLayout>();
    if (const TXlsxChartManualLayout* m = source->ManualLayout.get()) {
      copy->ManualLayout = std::make_unique<TXlsxChartManualLayout>();
      TXlsxChartManualLayout& c = *copy->ManualLayout;
      c.LayoutTarget = m->LayoutTarget;
      c.XMode = m->XMode;
      c.YMode = m->YMode;
      c.WMode = m->WMode;
      c.HMode = m->HMode;
      c.X = m->X;
      c.Y = m->Y;
      c.W = m->W;
      c.H = m->H;
      c.FutureStorage = Kept(m->FutureStorage);
    }
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }

  // Takes both the rich text and the string reference without asking which is in use, so no rule
  // about choosing between them is needed here. The reference leads on to Formula, so titles and
  // labels depend on the cache too.
  std::unique_ptr<TXlsxChartTx> Tx(const std::unique_ptr<TXlsxChartTx>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartTx>();
    copy->Rich = source->Rich;
    copy->StrRef = TypedRef(source->StrRef);
    return copy;
  }

  // Serves the chart's title and the titles of the axes alike.
  std::unique_ptr<TXlsxChartTitle> Title(const std::unique_ptr<TXlsxChartTitle>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartTitle>();
    copy->Tx = Tx(source->Tx);
    copy->Layout = Layout(source->Layout);
    copy->Overlay = source->Overlay;
    copy->SpPr = Shape(source->SpPr);
    copy->TxPr = source->TxPr;
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }

  // Assigning the whole struct brings over its plain settings, including ones added later. SpPr is
  // the exception: it is replaced by a clone so that the two label groups do not end up with one
  // shape object.
  TXlsxChartDLblShared Shared(const TXlsxChartDLblShared& source) const {
    TXlsxChartDLblShared copy = source;
    copy.SpPr = Shape(source.SpPr);
    return copy;
  }
  // Serves the entries of a label list and the single label of a pivot format. The null result for
  // a null source is what lets Labels keep its nil entries without a test of its own.
  std::unique_ptr<TXlsxChartDLbl> Label(const std::unique_ptr<TXlsxChartDLbl>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartDLbl>();
    copy->Idx = source->Idx;
    copy->Delete = source->Delete;
    copy->Group.Shared = Shared(source->Group.Shared);
    copy->Group.Layout = Layout(source->Group.Layout);
    copy->Group.Tx = Tx(source->Group.Tx);
    copy->Group.XForSave = source->Group.XForSave;
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }
  // Used for the labels of a series and for those of a whole chart group. Delete is copied beside
  // the settings and does not cut them short, so labels marked as deleted still bring their group
  // along.
  std::unique_ptr<TXlsxChartDLbls> Labels(const std::unique_ptr<TXlsxChartDLbls>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartDLbls>();
    // Entry by entry, nil entries included.
    for (const std::unique_ptr<TXlsxChartDLbl>& label : source->DLblList)
      copy->DLblList.push_back(Label(label));
    copy->Delete = source->Delete;
    copy->Group.Shared = Shared(source->Group.Shared);
    copy->Group.ShowLeaderLines = source->Group.ShowLeaderLines;
    copy->Group.LeaderLines = Shape(source->Group.LeaderLines);
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }

  // Shared by line, scatter and radar series, by single data points and by pivot formats. A
  // group's Marker is a different, plain member and does not come through here.
  std::unique_ptr<TXlsxChartMarker> Marker(const std::unique_ptr<TXlsxChartMarker>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartMarker>();
    copy->Automatic = source->Automatic;
    copy->Symbol = source->Symbol;
    copy->Size = source->Size;
    copy->SpPr = Shape(source->SpPr);
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }

  // An entry's position in Items and its Idx are independent, and both are kept. A list of an
  // entry with Idx 0, a null and an entry with Idx 7 gives three items in that order, the null
  // still in the middle.
  std::unique_ptr<TXlsxChartDPtList> Points(const std::unique_ptr<TXlsxChartDPtList>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartDPtList>();
    for (const std::unique_ptr<TXlsxChartDPt>& p : source->Items) {
      if (!p) {
        copy->Items.push_back(nullptr);
        continue;
      }
      auto c = std::make_unique<TXlsxChartDPt>();
      c->Idx = p->Idx;
      c->InvertIfNegative = p->InvertIfNegative;
      c->Marker = Marker(p->Marker);
      c->Bubble3D = p->Bubble3D;
      c->Explosion = p->Explosion;
      c->SpPr = Shape(p->SpPr);
      c->PictureOptions = Plain(p->PictureOptions);
      c->FutureStorage = Kept(p->FutureStorage);
      copy->Items.push_back(std::move(c));
    }
    return copy;
  }

  // The label's text may hold a string reference, so even a trendline can lead to a formula that
  // needs the cache.
  std::unique_ptr<TXlsxChartTrendlineLbl> TrendlineLabel(
      const std::unique_ptr<TXlsxChartTrendlineLbl>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartTrendlineLbl>();
    copy->Layout = Layout(source->Layout);
    copy->Tx = Tx(source->Tx);
    copy->NumFmt = source->NumFmt;
    copy->SpPr = Shape(source->SpPr);
    copy->TxPr = source->TxPr;
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }

  std::unique_ptr<TXlsxChartTrendline> Trendline(const std::unique_ptr<TXlsxChartTrendline>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartTrendline>();
    copy->Name = source->Name;
    copy->SpPr = Shape(source->SpPr);
    copy->TrendlineType = source->TrendlineType;
    copy->Order = source->Order;
    copy->Period = source->Period;
    copy->Forward = source->Forward;
    copy->Backward = source->Backward;
    copy->Intercept = source->Intercept;
    copy->DispRSqr = source->DispRSqr;
    copy->DispEq = source->DispEq;
    copy->TrendlineLbl = TrendlineLabel(source->TrendlineLbl);
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }

  // Plus and Minus are data sources with references of their own and need a deep copy, while Val
  // is assigned directly. All three are copied whatever ErrValType says.
  std::unique_ptr<TXlsxChartErrBars> ErrBars(const std::unique_ptr<TXlsxChartErrBars>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartErrBars>();
    copy->ErrDir = source->ErrDir;
    copy->ErrBarType = source->ErrBarType;
    copy->ErrValType = source->ErrValType;
    copy->NoEndCap = source->NoEndCap;
    copy->Plus = NumSource(source->Plus);
    copy->Minus = NumSource(source->Minus);
    copy->Val = source->Val;
    copy->SpPr = Shape(source->SpPr);
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }

  // The parts every series has, then those of its class.
  std::unique_ptr<TXlsxChartSerBaseWithAxis> Series(const TXlsxChartSerBaseWithAxis& source) const {
    // Built in three passes: the branches create the right class and fill what only that class
    // has, the block after them adds error bars and trendline where the class has them, and the
    // rest fills the members common to all series.
    std::unique_ptr<TXlsxChartSerBaseWithAxis> copy;
    // dynamic_cast also matches derived classes, so the specific classes must be tested before the
    // two base classes at the end of the chain. With TXlsxChartSerBaseWithAxisAndErrBars first,
    // any class derived from it would be copied as that base and lose its own fields. A new series
    // class therefore needs its branch above those two.
    if (const auto* area = dynamic_cast<const TXlsxChartAreaSer*>(&source)) {
      auto c = std::make_unique<TXlsxChartAreaSer>();
      c->PictureOptions = Plain(area->PictureOptions);
      copy = std::move(c);
    } else if (const auto* bar = dynamic_cast<const TXlsxChartBarSer*>(&source)) {
      auto c = std::make_unique<TXlsxChartBarSer>();
      c->InvertIfNegative = bar->InvertIfNegative;
      c->PictureOptions = Plain(bar->PictureOptions);
      c->Shape = bar->Shape;
      copy = std::move(c);
    } else if (const auto* bubble = dynamic_cast<const TXlsxChartBubbleSer*>(&source)) {
      auto c = std::make_unique<TXlsxChartBubbleSer>();
      c->InvertIfNegative = bubble->InvertIfNegative;
      c->BubbleSize = NumSource(bubble->BubbleSize);
      c->Bubble3D = bubble->Bubble3D;
      copy = std::move(c);
    } else if (const auto* line = dynamic_cast<const TXlsxChartLineSer*>(&source)) {
      auto c = std::make_unique<TXlsxChartLineSer>();
      c->Marker = Marker(line->Marker);
      c->Smooth = line->Smooth;
      copy = std::move(c);
    } else if (const auto* scatter = dynamic_cast<const TXlsxChartScatterSer*>(&source)) {
      auto c = std::make_unique<TXlsxChartScatterSer>();
      c->Marker = Marker(scatter->Marker);
      c->Smooth = scatter->Smooth;
      copy = std::move(c);
    } else if (const auto* pie = dynamic_cast<const TXlsxChartPieSer*>(&source)) {
      auto c = std::make_unique<TXlsxChartPieSer>();
      c->Explosion = pie->Explosion;
      copy = std::move(c);
    } else if (const auto* radar = dynamic_cast<const TXlsxChartRadarSer*>(&source)) {
      auto c = std::make_unique<TXlsxChartRadarSer>();
      c->Marker = Marker(radar->Marker);
      copy = std::move(c);
    } else if (dynamic_cast<const TXlsxChartSurfaceSer*>(&source)) {
      copy = std::make_unique<TXlsxChartSurfaceSer>();
    } else if (dynamic_cast<const TXlsxChartSerBaseWithAxisAndErrBars*>(&source)) {
      copy = std::make_unique<TXlsxChartSerBaseWithAxisAndErrBars>();
    } else {
      copy = std::make_unique<TXlsxChartSerBaseWithAxis>();
    }
    // The source is asked again, since this base is common to several of the classes above. The
    // static_cast on the copy relies on the branch above having created the same class as the
    // source. Null error bars are pushed as null, so the list keeps its length and order.
    if (const auto* s = dynamic_cast<const TXlsxChartSerBaseWithAxisAndErrBars*>(&source)) {
      auto* c = static_cast<TXlsxChartSerBaseWithAxisAndErrBars*>(copy.get());
      for (const std::unique_ptr<TXlsxChartErrBars>& bars : s->ErrBars) c->ErrBars.push_back(ErrBars(bars));
      c->Trendline = Trendline(s->Trendline);
    }
    copy->Idx = source.Idx;
    copy->Order = source.Order;
    // The series name can come from a reference, from a literal value or from both; each is taken
    // over as found. An absent name stays null and does not become an empty one.
    if (source.Tx) {
      copy->Tx = std::make_unique<TXlsxChartSerTx>();
      copy->Tx->StrRef = TypedRef(source.Tx->StrRef);
      copy->Tx->Value = source.Tx->Value;
    }
    copy->SpPr = Shape(source.SpPr);
    // The fill for inverted values is held as shape properties, so it is cloned in the same way.
    copy->InvertSolidFill = Shape(source.InvertSolidFill);
    copy->FutureStorage = Kept(source.FutureStorage);
    // The categories can be of any reference kind and go through AxSource; the values go through
    // NumSource, whose references are typed.
    copy->Cat = AxSource(source.Cat);
    copy->Val = NumSource(source.Val);
    copy->DataLabelsRange = TypedRef(source.DataLabelsRange);
    copy->DLbls = Labels(source.DLbls);
    copy->DPt = Points(source.DPt);
    return copy;
  }

  std::unique_ptr<TXlsxChartDefinition> Group(const TXlsxChartDefinition& source) const {
    // Kind and Element are given to the constructor; everything else is set afterwards. The fields
    // of all chart kinds are copied whatever Kind is, so no table of which field belongs to which
    // kind has to be kept here.
    auto copy = std::make_unique<TXlsxChartDefinition>(source.Kind, source.Element);
    copy->DLbls = Labels(source.DLbls);
    copy->FutureStorage = Kept(source.FutureStorage);
    // Taken over unchanged, as are AxId and CrossAx in Axis. Groups and axes refer to each other
    // by these ids and not by pointers, so the links hold within the copy without any remapping.
    copy->AxisIds = source.AxisIds;
    // A null series keeps its place, so the series positions in the copy match those in the
    // source.
    for (const std::unique_ptr<TXlsxChartSerBaseWithAxis>& s : source.Series)
      copy->Series.push_back(s ? Series(*s) : nullptr);
    copy->Grouping = source.Grouping;
    copy->VaryColors = source.VaryColors;
    copy->DropLines = Shape(source.DropLines);
    copy->HiLowLines = Shape(source.HiLowLines);
    // Present bars with both shapes null stay present: the object itself says that the group has
    // up and down bars.
    if (source.UpDownBars) {
      copy->UpDownBars = std::make_unique<TXlsxChartUpDownBars>();
      copy->UpDownBars->GapWidth = source.UpDownBars->GapWidth;
      copy->UpDownBars->UpBars = Shape(source.UpDownBars->UpBars);
      copy->UpDownBars->DownBars = Shape(source.UpDownBars->DownBars);
      copy->UpDownBars->FutureStorage = Kept(source.UpDownBars->FutureStorage);
    }
    copy->Marker = source.Marker;
    copy->Smooth = source.Smooth;
    copy->GapDepth = source.GapDepth;
    copy->BarDir = source.BarDir;
    copy->GapWidth = source.GapWidth;
    copy->Overlap = source.Overlap;
    // A list, unlike the drop lines and high-low lines; null entries in it are kept because Shape
    // returns null for them.
    for (const TChartSpPr& lines : source.SerLines) copy->SerLines.push_back(Shape(lines));
    copy->Shape = source.Shape;
    copy->FirstSliceAng = source.FirstSliceAng;
    copy->HoleSize = source.HoleSize;
    copy->OfPieType = source.OfPieType;
    copy->SplitType = source.SplitType;
    copy->SplitPos = source.SplitPos;
    copy->CustSplit = source.CustSplit;
    copy->SecondPieSize = source.SecondPieSize;
    copy->Wireframe = source.Wireframe;
    // Band formats are rebuilt by hand because each one holds shape properties that must not be
    // shared. Null entries stay in place, as with data points.
    for (const std::unique_ptr<TXlsxChartBandFmt>& band : source.BandFmts) {
      if (!band) {
        copy->BandFmts.push_back(nullptr);
        continue;
      }
      auto b = std::make_unique<TXlsxChartBandFmt>();
      b->Idx = band->Idx;
      b->SpPr = Shape(band->SpPr);
      copy->BandFmts.push_back(std::move(b));
    }
    copy->RadarStyle = source.RadarStyle;
    copy->ScatterStyle = source.ScatterStyle;
    copy->Bubble3D = source.Bubble3D;
    copy->BubbleScale = source.BubbleScale;
    copy->ShowNegBubbles = source.ShowNegBubbles;
    copy->SizeRepresents = source.SizeRepresents;
    return copy;
  }

  std::unique_ptr<TXlsxChartAxis> Axis(const TXlsxChartAxis& source) const {
    // One class stands for every axis kind, told apart by the Kind given here. The category, value
    // and date settings below are all copied regardless of it.
    auto copy = std::make_unique<TXlsxChartAxis>(source.Kind);
    copy->AxId = source.AxId;
    // Scaling owns future storage, so it is rebuilt and not assigned. An axis without scaling
    // keeps a null one, distinct from a scaling whose limits are not set.
    if (source.Scaling) {
      copy->Scaling = std::make_unique<TXlsxChartScaling>();
      copy->Scaling->LogBase = source.Scaling->LogBase;
      copy->Scaling->Orientation = source.Scaling->Orientation;
      copy->Scaling->Max = source.Scaling->Max;
      copy->Scaling->Min = source.Scaling->Min;
      copy->Scaling->FutureStorage = Kept(source.Scaling->FutureStorage);
    }
    copy->Delete = source.Delete;
    copy->AxPos = source.AxPos;
    copy->MajorGridlines = Shape(source.MajorGridlines);
    copy->MinorGridlines = Shape(source.MinorGridlines);
    copy->Title = Title(source.Title);
    copy->NumFmt = source.NumFmt;
    copy->MajorTickMark = source.MajorTickMark;
    copy->MinorTickMark = source.MinorTickMark;
    copy->TickLblPos = source.TickLblPos;
    copy->SpPr = Shape(source.SpPr);
    copy->TxPr = source.TxPr;
    copy->CrossAx = source.CrossAx;
    copy->Crosses = source.Crosses;
    copy->CrossesAt = source.CrossesAt;
    copy->FutureStorage = Kept(source.FutureStorage);
    copy->CrossBetween = source.CrossBetween;
    copy->MajorUnit = source.MajorUnit;
    copy->MinorUnit = source.MinorUnit;
    // Display units nest three levels deep: the units, their label, and the label's layout and
    // text. Each level is created only if the source has it, so units without a label do not gain
    // an empty one.
    if (const TXlsxChartDispUnits* d = source.DispUnits.get()) {
      copy->DispUnits = std::make_unique<TXlsxChartDispUnits>();
      copy->DispUnits->BuiltInUnit = d->BuiltInUnit;
      copy->DispUnits->CustUnit = d->CustUnit;
      if (const TXlsxChartDispUnitsLbl* l = d->DispUnitsLbl.get()) {
        copy->DispUnits->DispUnitsLbl = std::make_unique<TXlsxChartDispUnitsLbl>();
        copy->DispUnits->DispUnitsLbl->Layout = Layout(l->Layout);
        copy->DispUnits->DispUnitsLbl->Tx = Tx(l->Tx);
        copy->DispUnits->DispUnitsLbl->SpPr = Shape(l->SpPr);
        copy->DispUnits->DispUnitsLbl->TxPr = l->TxPr;
      }
      copy->DispUnits->FutureStorage = Kept(d->FutureStorage);
    }
    copy->Auto = source.Auto;
    copy->LblAlgn = source.LblAlgn;
    copy->LblOffset = source.LblOffset;
    copy->TickLblSkip = source.TickLblSkip;
    copy->TickMarkSkip = source.TickMarkSkip;
    copy->NoMultiLvlLbl = source.NoMultiLvlLbl;
    copy->BaseTimeUnit = source.BaseTimeUnit;
    copy->MajorTimeUnit = source.MajorTimeUnit;
    copy->MinorTimeUnit = source.MinorTimeUnit;
    copy->DateMajorUnit = source.DateMajorUnit;
    copy->DateMinorUnit = source.DateMinorUnit;
    return copy;
  }

  // Used for the floor, the side wall and the back wall, which have the same type. Each call makes
  // an object of its own, so changing one wall of the copy leaves the others alone.
  std::unique_ptr<TXlsxChartSurface> Surface(const std::unique_ptr<TXlsxChartSurface>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartSurface>();
    copy->Thickness = source->Thickness;
    copy->SpPr = Shape(source->SpPr);
    copy->PictureOptions = Plain(source->PictureOptions);
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }

  std::unique_ptr<TXlsxChartLegend> Legend(const std::unique_ptr<TXlsxChartLegend>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartLegend>();
    copy->LegendPos = source->LegendPos;
    // Null entries keep their place. Idx says which legend entry is meant and is copied as stored,
    // so it stays right as long as the series of the copy keep their order, which PlotArea and
    // Group see to.
    for (const std::unique_ptr<TXlsxChartLegendEntry>& e : source->LegendEntries) {
      if (!e) {
        copy->LegendEntries.push_back(nullptr);
        continue;
      }
      auto c = std::make_unique<TXlsxChartLegendEntry>();
      c->Idx = e->Idx;
      c->Delete = e->Delete;
      c->Data.TxPr = e->Data.TxPr;
      c->FutureStorage = Kept(e->FutureStorage);
      copy->LegendEntries.push_back(std::move(c));
    }
    copy->Layout = Layout(source->Layout);
    copy->Overlay = source->Overlay;
    copy->SpPr = Shape(source->SpPr);
    copy->TxPr = source->TxPr;
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }

  std::unique_ptr<TXlsxChartPlotArea> PlotArea(const std::unique_ptr<TXlsxChartPlotArea>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartPlotArea>();
    copy->Layout = Layout(source->Layout);
    // Groups and axes are copied in source order with nulls kept, so code that goes by position
    // finds the same element in the copy as in the source.
    for (const std::unique_ptr<TXlsxChartDefinition>& g : source->ChartGroups)
      copy->ChartGroups.push_back(g ? Group(*g) : nullptr);
    for (const std::unique_ptr<TXlsxChartAxis>& a : source->Axes)
      copy->Axes.push_back(a ? Axis(*a) : nullptr);
    // The data table owns its future storage and shape properties, so it is rebuilt field by
    // field; a chart without one keeps null.
    if (const TXlsxChartDTable* t = source->DTable.get()) {
      copy->DTable = std::make_unique<TXlsxChartDTable>();
      copy->DTable->ShowHorzBorder = t->ShowHorzBorder;
      copy->DTable->ShowVertBorder = t->ShowVertBorder;
      copy->DTable->ShowOutline = t->ShowOutline;
      copy->DTable->ShowKeys = t->ShowKeys;
      copy->DTable->SpPr = Shape(t->SpPr);
      copy->DTable->TxPr = t->TxPr;
      copy->DTable->FutureStorage = Kept(t->FutureStorage);
    }
    copy->SpPr = Shape(source->SpPr);
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }

  std::unique_ptr<TXlsxChartChartRecord> Chart(const std::unique_ptr<TXlsxChartChartRecord>& source) const {
    if (!source) return nullptr;
    auto copy = std::make_unique<TXlsxChartChartRecord>();
    copy->Title = Title(source->Title);
    copy->AutoTitleDeleted = source->AutoTitleDeleted;
    // An empty list is kept as an empty list and a missing one as null. Each format draws on
    // Marker and Label, so its label may hold a formula that needs the cache as well.
    if (source->PivotFmts) {
      copy->PivotFmts = std::make_unique<TXlsxChartPivotFmts>();
      for (const std::unique_ptr<TXlsxChartPivotFmt>& f : source->PivotFmts->Items) {
        if (!f) {
          copy->PivotFmts->Items.push_back(nullptr);
          continue;
        }
        auto c = std::make_unique<TXlsxChartPivotFmt>();
        c->Idx = f->Idx;
        c->SpPr = Shape(f->SpPr);
        c->TxPr = f->TxPr;
        c->Marker = Marker(f->Marker);
        c->DLbl = Label(f->DLbl);
        c->FutureStorage = Kept(f->FutureStorage);
        copy->PivotFmts->Items.push_back(std::move(c));
      }
    }
    // View3D is rebuilt because of its future storage. Its presence is kept apart from its values,
    // so a view with nothing set is still a view in the copy.
    if (const TXlsxChartView3D* v = source->View3D.get()) {
      copy->View3D = std::make_unique<TXlsxChartView3D>();
      copy->View3D->RotX = v->RotX;
      copy->View3D->HPercent = v->HPercent;
      copy->View3D->RotY = v->RotY;
      copy->View3D->DepthPercent = v->DepthPercent;
      copy->View3D->RAngAx = v->RAngAx;
      copy->View3D->Perspective = v->Perspective;
      copy->View3D->FutureStorage = Kept(v->FutureStorage);
    }
    // The three surfaces are copied independently of View3D, so they survive even where the source
    // has no 3D view.
    copy->Floor = Surface(source->Floor);
    copy->SideWall = Surface(source->SideWall);
    copy->BackWall = Surface(source->BackWall);
    copy->PlotArea = PlotArea(source->PlotArea);
    copy->Legend = Legend(source->Legend);
    copy->PlotVisOnly = source->PlotVisOnly;
    copy->DispBlanksAs = source->DispBlanksAs;
    copy->ShowDLblsOverMax = source->ShowDLblsOverMax;
    copy->FutureStorage = Kept(source->FutureStorage);
    return copy;
  }
};

}  // namespace

// Starts the copy at the chart space and descends through Chart to plot area, groups, series and
// references, where the function cache is used. The source is only read. The new space belongs to
// the caller and is returned complete. With a null targetCache the formulas are cloned without a
// cache.
std::unique_ptr<TXlsxChartSpace> TXlsxChartSpace::Clone(TFunctionCache* targetCache) const {
  const TCloner c{targetCache};
  auto copy = std::make_unique<TXlsxChartSpace>();
  // Uri is copied as it stands, and so is SheetNumber at the end. A caller that needs other values
  // for the copy has to set them afterwards.
  copy->Uri = Uri;
  copy->Kind = Kind;
  copy->Date1904 = Date1904;
  copy->Lang = Lang;
  copy->RoundedCorners = RoundedCorners;
  copy->Style = Style;
  // Copied colour by colour because the override owns future storage. The loop covers the six
  // accents; a missing override stays null.
  if (ClrMapOvr) {
    copy->ClrMapOvr = std::make_unique<TColorMapOvr>();
    TColorMapOvr& m = *copy->ClrMapOvr;
    m.Bg1 = ClrMapOvr->Bg1;
    m.Tx1 = ClrMapOvr->Tx1;
    m.Bg2 = ClrMapOvr->Bg2;
    m.Tx2 = ClrMapOvr->Tx2;
    for (size_t i = 0; i < 6; ++i) m.Accent[i] = ClrMapOvr->Accent[i];
    m.Hlink = ClrMapOvr->Hlink;
    m.FolHlink = ClrMapOvr->FolHlink;
    m.FutureStorage = TCloner::Kept(ClrMapOvr->FutureStorage);
  }
  if (PivotSource) {
    copy->PivotSource = std::make_unique<TPivotSource>();
    copy->PivotSource->Name = PivotSource->Name;
    copy->PivotSource->FmtId = PivotSource->FmtId;
    copy->PivotSource->FutureStorage = TCloner::Kept(PivotSource->FutureStorage);
  }
  // Protection and the print settings hold nothing that needs the cache or separate cloning, so
  // their copy constructors do. Protection, like the other optional parts, stays null when absent.
  copy->Protection = TCloner::Plain(Protection);
  // The one call here that needs the cloner object, as formulas are found only below the chart
  // record. The other helpers are called as static functions.
  copy->Chart = c.Chart(Chart);
  copy->SpPr = TCloner::Shape(SpPr);
  copy->TxPr = TxPr;
  copy->PrintSettings = TCloner::Plain(PrintSettings);
  if (UserShapes) {
    // The shapes drawn over the chart keep their anchors and DrawingML; a chart sheet's shapes belong
    // to that sheet's drawing, which a copy of the chart does not take along.
    copy->UserShapes = std::make_unique<TChartShapePropsList>();
    // Null shapes keep their place, so the order of the list, and with it each shape's index, is
    // the same in the copy. An empty list gives an empty list, not null.
    for (const std::unique_ptr<TChartShapeProps>& shape : *UserShapes) {
      if (!shape) {
        copy->UserShapes->push_back(nullptr);
        continue;
      }
      auto s = std::make_unique<TChartShapeProps>();
      s->FromX = shape->FromX;
      s->FromY = shape->FromY;
      s->ToX = shape->ToX;
      s->ToY = shape->ToY;
      s->ExtCx = shape->ExtCx;
      s->ExtCy = shape->ExtCy;
      s->AbsoluteSize = shape->AbsoluteSize;
      s->Anchor = shape->Anchor;
      // The shape travels as its markup; no drawing object is built from it during the copy.
      s->ShapeXml = shape->ShapeXml;
      copy->UserShapes->push_back(std::move(s));
    }
  }
  copy->FutureStorage = TCloner::Kept(FutureStorage);
  copy->SheetNumber = SheetNumber;
  return copy;
}

}  // namespace workbook
