#include "workbook/xlsx/xlsx_drawing_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/rtl/unicode.h"
#include "workbook/drawingml/image_data.h"
#include "workbook/drawingml/line_style.h"
#include "workbook/drawingml/shape_geometry_reader.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

// Escher options the drawing objects carry.
constexpr TShapeOption kFillType = 0x180;
constexpr TShapeOption kFillColor = 0x181;
constexpr TShapeOption kFillBackColor = 0x183;
constexpr TShapeOption kFilled = 0x1BB;  // fFilled
constexpr TShapeOption kLineColor = 0x1C0;
constexpr TShapeOption kLineWidth = 0x1CB;
constexpr TShapeOption kLine = 0x1FC;  // fLine
constexpr TShapeOption kRotation = 0x004;
// Text box insets (EMU), wrapping and anchoring.
constexpr TShapeOption kTextLeft = 0x081, kTextTop = 0x082, kTextRight = 0x083, kTextBottom = 0x084;
constexpr TShapeOption kWrapText = 0x085, kAnchorText = 0x087;
// Line details: dashing, arrow heads with their widths and lengths, join and cap.
constexpr TShapeOption kLineDashing = 0x1CE, kLineStartArrowhead = 0x1D0, kLineEndArrowhead = 0x1D1;
constexpr TShapeOption kLineStartArrowWidth = 0x1D2, kLineStartArrowLength = 0x1D3;
constexpr TShapeOption kLineEndArrowWidth = 0x1D4, kLineEndArrowLength = 0x1D5;
constexpr TShapeOption kLineJoinStyle = 0x1D6, kLineEndCapStyle = 0x1D7;
// The outer shadow: colour, opacity (16.16), offsets (EMU) and the flag group holding fShadow (bit 1).
constexpr TShapeOption kShadowColor = 0x201, kShadowOpacity = 0x204, kShadowOffsetX = 0x205,
                       kShadowOffsetY = 0x206, kShadowFlags = 0x23F;

constexpr std::u16string_view kChartUri = u"http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr std::u16string_view kStrictChartUri = u"http://purl.oclc.org/ooxml/drawingml/chart";
constexpr std::u16string_view kSlicerUri = u"http://schemas.microsoft.com/office/drawing/2010/slicer";
constexpr std::u16string_view kTimeslicerUri = u"http://schemas.microsoft.com/office/drawing/2012/timeslicer";
constexpr std::u16string_view kCompatExtUri = u"{63B3BB69-23CF-44E3-9099-C40C66FF867C}";
constexpr std::u16string_view kCameraToolUri = u"{84589F7E-364E-4C9E-8A38-B11213B215E9}";
constexpr std::u16string_view kDrawing2010Namespace =
    u"http://schemas.microsoft.com/office/drawing/2010/main";

void Trace(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(TXlsxMissingPartError::Kind, message));
}

std::u16string What(const std::exception& e) {
  if (auto* v = dynamic_cast<const EVadiDazException*>(&e)) return v->Message();
  return rtl::Utf8ToUtf16(e.what());
}

// The first fault of an anchor wins; later ones add nothing.
void Fault(std::u16string& fault, const std::u16string& text) {
  if (fault.empty()) fault = text;
}

// Runs an attribute read at the current element; a value that does not parse is a fault.
template <class F>
void Attributes(std::u16string& fault, F&& read) {
  try {
    read();
  } catch (const std::exception& e) {
    Fault(fault, u"A drawing attribute cannot be read: " + What(e));
  }
}

// The preset colour of a name in any of its spellings: dark, light, medium for dk, lt, med; Grey for Gray.
TPresetColor PresetColorOfSpelling(std::u16string name) {
  static constexpr std::pair<std::u16string_view, std::u16string_view> kPrefixes[] = {
      {u"dark", u"dk"}, {u"light", u"lt"}, {u"medium", u"med"}};
  for (const auto& [longForm, shortForm] : kPrefixes)
    if (name.size() > longForm.size() && name.compare(0, longForm.size(), longForm) == 0)
      name = std::u16string(shortForm) + name.substr(longForm.size());
  for (size_t at = name.find(u"Grey"); at != std::u16string::npos; at = name.find(u"Grey"))
    name[at + 2] = u'a';
  if (name == u"grey") name = u"gray";
  return PresetColorOfName(name);
}

bool TransformOfName(std::u16string_view name, TColorTransformType& kind) {
  for (int32_t k = 0; k <= static_cast<int32_t>(TColorTransformType::InvGamma); ++k) {
    if (ColorTransformName(static_cast<TColorTransformType>(k)) == name) {
      kind = static_cast<TColorTransformType>(k);
      return true;
    }
  }
  return false;
}

bool IsHueKind(TColorTransformType k) {
  return k == TColorTransformType::Hue || k == TColorTransformType::HueOff ||
         k == TColorTransformType::HueMod;
}

// A decimal integer element text; false for anything else or a value past the limit.
bool ParseWhole(std::u16string_view text, int64_t limit, int64_t& value) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t' || text.front() == u'\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\n'))
    text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
    if (value > limit) return false;
  }
  if (negative) value = -value;
  return true;
}

// Restores the file-format level pushed for an element, also when an exception passes.
class TLevelGuard {
 public:
  TLevelGuard(TOpenXmlReader& reader, TExcelFileFormat level) : reader_(reader) {
    reader_.PushFileFormatLevel(level);
  }
  ~TLevelGuard() { reader_.PopFileFormatLevel(); }
  TLevelGuard(const TLevelGuard&) = delete;
  TLevelGuard& operator=(const TLevelGuard&) = delete;

 private:
  TOpenXmlReader& reader_;
};

void SetRgbOption(TShapeOptionList& options, TShapeOption option, uint32_t rgb) {
  // Escher colours are 0x00BBGGRR.
  options.SetNumber(option, SwapRedBlue(rgb) & 0xFFFFFF, -1);
}

}  // namespace

int32_t DrawingEmuToPixels(int64_t emu) {
  const double px = RoundHalfEven(static_cast<double>(emu) / 12700.0 * 4.0 / 3.0);
  if (!(px >= std::numeric_limits<int32_t>::min() && px <= std::numeric_limits<int32_t>::max()))
    throw ERangeError("Range check error");
  return static_cast<int32_t>(px);
}

int64_t DrawingPixelsToEmu(double pixels) {
  return static_cast<int64_t>(RoundHalfEven(pixels / (4.0 / 3.0) * 12700.0));
}

void TXlsxDrawingLoader::LoadDrawingPart(std::u16string_view relationshipId, IRowColSize* sizes,
                                         bool chartSheet, const TObjectSink& sink) {
  const std::u16string id(relationshipId);
  try {
    reader_.PushRelatedPart(id, reader_.Namespaces().SpreadsheetDrawingNamespace());
  } catch (const rtl::Exception&) {
    if (reader_.ErrorActions() & TOpenXmlReader::ErrorActionMissingPart) throw;
    reader_.HandleMissingPart(id);
    return;
  }
  struct TPop {
    TOpenXmlReader& r;
    ~TPop() { r.PopState(); }
  } pop{reader_};
  ReadDrawingPartContent(sizes, chartSheet, sink);
}

void TXlsxDrawingLoader::ReadDrawingPartContent(IRowColSize* sizes, bool chartSheet,
                                                const TObjectSink& sink) {
  try {
    ForEachXlsxRoot(reader_, [&](const std::u16string& local) {
      // The DrawingML copy of a shape kept in an .xls holds its anchor under an "anchor" root.
      if (local == u"wsDr" || local == u"anchor")
        ReadWsDr(sizes, chartSheet, sink);
      else
        reader_.ReadOuterXml();
    });
  } catch (const std::exception& e) {
    Trace(u"A drawing part cannot be read to its end: " + What(e));
  }
}

void TXlsxDrawingLoader::ReadWsDr(IRowColSize* sizes, bool chartSheet, const TObjectSink& sink) {
  TLevelGuard level(reader_, TExcelFileFormat::v2013);
  ForEachXlsxChild(reader_, [&](const std::u16string& local) {
    const int32_t kind = local == u"absoluteAnchor"  ? 0
                         : local == u"oneCellAnchor" ? 1
                         : local == u"twoCellAnchor" ? 2
                                                     : -1;
    if (kind < 0) {
      reader_.ReadOuterXml();
      return;
    }
    std::u16string fault;
    std::unique_ptr<TXlsxDrawingObject> o = ReadAnchor(kind, fault);
    if (!fault.empty()) {
      Trace(u"A drawing object is left out: " + fault);
      return;
    }
    ComputeAnchor(*o, sizes, chartSheet);
    sink(std::move(o));
  });
}

std::unique_ptr<TXlsxDrawingObject> TXlsxDrawingLoader::ReadAnchor(int32_t kind, std::u16string& fault) {
  auto o = std::make_unique<TXlsxDrawingObject>();
  TXlsxRawAnchor& a = o->RawAnchor;
  a.Kind = kind;
  const std::u16string_view editAs = reader_.AttributeView(u"editAs");
  a.EditAs = editAs == u"absolute" ? 3 : editAs == u"oneCell" ? 2 : 0;
  TLevelGuard level(reader_, TExcelFileFormat::v2013);
  ForEachXlsxChild(reader_, [&](const std::u16string& local) {
    if ((local == u"from" && kind >= 1) || (local == u"to" && kind == 2)) {
      ReadCellPosition(local == u"from", a, fault);
    } else if (local == u"ext" && kind <= 1) {
      Attributes(fault, [&] {
        a.Cx = reader_.GetAttributeCoordinate(u"cx", 0);
        a.Cy = reader_.GetAttributeCoordinate(u"cy", 0);
      });
      reader_.ReadOuterXml();
    } else if (local == u"pos" && kind == 0) {
      Attributes(fault, [&] {
        a.X = reader_.GetAttributeCoordinate(u"x", 0);
        a.Y = reader_.GetAttributeCoordinate(u"y", 0);
      });
      reader_.ReadOuterXml();
    } else if (local == u"clientData") {
      Attributes(fault, [&] {
        o->Locked = reader_.GetAttributeBool(u"fLocksWithSheet", true);
        o->Print = reader_.GetAttributeBool(u"fPrintsWithSheet", true);
      });
      reader_.ReadOuterXml();
    } else if (local == u"sp" || local == u"pic" || local == u"graphicFrame" || local == u"grpSp" ||
               local == u"cxnSp") {
      o->Children.clear();
      ReadObject(*o, local, 0, fault);
    } else {
      reader_.ReadOuterXml();
    }
  });
  return o;
}

void TXlsxDrawingLoader::ReadCellPosition(bool from, TXlsxRawAnchor& a, std::u16string& fault) {
  ForEachXlsxChild(reader_, [&](const std::u16string& part) {
    if (part == u"col" || part == u"row") {
      int64_t v = 0;
      if (!ParseWhole(reader_.ReadElementText(), 0x7FFFFFFE, v) || v < 0) {
        Fault(fault, u"A drawing anchor names no cell.");
        return;
      }
      (part == u"col" ? (from ? a.FromCol : a.ToCol) : (from ? a.FromRow : a.ToRow)) =
          static_cast<int32_t>(v + 1);
    } else if (part == u"colOff" || part == u"rowOff") {
      const std::u16string text = reader_.ReadElementText();
      try {
        (part == u"colOff" ? (from ? a.FromColOff : a.ToColOff) : (from ? a.FromRowOff : a.ToRowOff)) =
            ParseDrawingCoordinate(text);
      } catch (const std::exception& e) {
        Fault(fault, u"A drawing anchor's offset cannot be read: " + What(e));
      }
    } else {
      reader_.ReadOuterXml();
    }
  });
}

void TXlsxDrawingLoader::ComputeAnchor(TXlsxDrawingObject& o, IRowColSize* sizes, bool chartSheet) {
  if (!sizes) return;
  TXlsxRawAnchor& a = o.RawAnchor;
  try {
    TClientAnchor anchor = TClientAnchor::CreateNull();
    bool made = false;
    if (a.Kind == 0) {
      // The point becomes the top-left cell and the offsets within it.
      const TClientAnchor at = TClientAnchor::CreateFromSize(
          TWbAnchorType::MoveAndResize, 1, 0, 1, 0, DrawingEmuToPixels(a.Y), DrawingEmuToPixels(a.X), sizes);
      a.FromRow = at.Row2;
      a.FromCol = at.Col2;
      a.FromRowOff = DrawingPixelsToEmu(RoundHalfEven(at.Dy2 * RowHeightPx(*sizes, at.Row2) / 255.0));
      a.FromColOff = DrawingPixelsToEmu(RoundHalfEven(at.Dx2 * ColWidthPx(*sizes, at.Col2) / 1024.0));
    }
    if (a.Kind <= 1) {
      const TWbAnchorType type =
          a.Kind == 0 ? TWbAnchorType::DontMoveDontResize : TWbAnchorType::MoveDontResize;
      if (a.Cx > 0 && a.Cy > 0 && a.FromRow > 0 && a.FromCol > 0) {
        anchor = TClientAnchor::CreateFromSize(type, a.FromRow, DrawingEmuToPixels(a.FromRowOff), a.FromCol,
                                               DrawingEmuToPixels(a.FromColOff), DrawingEmuToPixels(a.Cy),
                                               DrawingEmuToPixels(a.Cx), sizes);
        made = true;
      }
    } else if (a.FromRow > 0 && a.ToRow > 0 && a.FromCol > 0 && a.ToCol > 0) {
      anchor = TClientAnchor::CreateFromPixelCorners(
          static_cast<TWbAnchorType>(a.EditAs), a.FromRow, DrawingEmuToPixels(a.FromRowOff), a.FromCol,
          DrawingEmuToPixels(a.FromColOff), a.ToRow, DrawingEmuToPixels(a.ToRowOff), a.ToCol,
          DrawingEmuToPixels(a.ToColOff), sizes, false);
      made = true;
    }
    if (!made) return;
    anchor = anchor.DecCellRefs();
    anchor.InChartCoordinates = chartSheet;
    anchor.CellAnchorType = static_cast<TCellAnchorType>(a.Kind);
    o.Anchor = anchor;
  } catch (const std::exception& e) {
    Trace(u"A drawing object's anchor cannot be placed: " + What(e));
  }
}

void TXlsxDrawingLoader::ReadObject(TXlsxDrawingObject& o, const std::u16string& local, int32_t depth,
                                    std::u16string& fault) {
  o.Published = true;
  o.Macro.clear();
  if (local == u"sp" || local == u"pic" || local == u"graphicFrame") {
    Attributes(fault, [&] {
      o.Macro = reader_.GetAttribute(u"macro");
      o.Published = reader_.GetAttributeBool(u"fPublished", false);
    });
  }
  if (local == u"sp") {
    o.Kind = TXlsxDrawingObjectKind::Shape;
    Attributes(fault, [&] {
      o.LockText = reader_.GetAttributeBool(u"fLocksText", true);
      o.LinkedRangeText = reader_.GetAttribute(u"textlink");
    });
    ForEachXlsxChild(reader_, [&](const std::u16string& child) {
      if (child == u"nvSpPr")
        ReadNonVisual(o, fault);
      else if (child == u"spPr")
        ReadShapeProperties(o, fault);
      else if (child == u"style")
        ReadStyle(o, fault);
      else if (child == u"txBody")
        ReadTextBody(o);
      else
        reader_.ReadOuterXml();
    });
    if (o.FontRef.empty()) o.FontRef = u"minor";
  } else if (local == u"pic") {
    o.Kind = TXlsxDrawingObjectKind::Picture;
    ForEachXlsxChild(reader_, [&](const std::u16string& child) {
      if (child == u"blipFill")
        ReadBlipFill(o.BlipFill, fault);
      else if (child == u"nvPicPr")
        ReadNonVisual(o, fault);
      else if (child == u"spPr")
        ReadShapeProperties(o, fault);
      else if (child == u"style")
        ReadStyle(o, fault);
      else
        reader_.ReadOuterXml();
    });
  } else if (local == u"cxnSp") {
    o.Kind = TXlsxDrawingObjectKind::Connector;
    ForEachXlsxChild(reader_, [&](const std::u16string& child) {
      if (child == u"nvCxnSpPr")
        ReadNonVisual(o, fault);
      else if (child == u"spPr")
        ReadShapeProperties(o, fault);
      else if (child == u"style")
        ReadStyle(o, fault);
      else
        reader_.ReadOuterXml();
    });
  } else if (local == u"graphicFrame") {
    o.Kind = TXlsxDrawingObjectKind::GraphicFrame;
    ForEachXlsxChild(reader_, [&](const std::u16string& child) {
      if (child == u"graphic")
        ReadGraphic(o);
      else if (child == u"nvGraphicFramePr")
        ReadNonVisual(o, fault);
      else if (child == u"xfrm")
        ReadTransform(o.Transform);
      else
        reader_.ReadOuterXml();
    });
  } else if (local == u"grpSp") {
    o.Kind = TXlsxDrawingObjectKind::Group;
    ForEachXlsxChild(reader_, [&](const std::u16string& child) {
      if (child == u"grpSpPr") {
        ForEachXlsxChild(reader_, [&](const std::u16string& part) {
          if (part == u"xfrm")
            ReadTransform(o.Transform);
          else
            reader_.ReadOuterXml();
        });
      } else if (child == u"nvGrpSpPr") {
        ReadNonVisual(o, fault);
      } else if (depth + 1 >= MaxGroupDepth) {
        // Nesting past the bound: the deeper members are dropped, once traced per group.
        reader_.ReadOuterXml();
        static constexpr char16_t kText[] = u"Drawing groups nest too deep: the deeper members are left out.";
        Trace(kText);
      } else {
        auto member = std::make_unique<TXlsxDrawingObject>();
        member->Locked = o.Locked;
        member->Print = o.Print;
        ReadObject(*member, child, depth + 1, fault);
        if (member->Kind != TXlsxDrawingObjectKind::None) o.Children.push_back(std::move(member));
      }
    });
  } else {
    reader_.ReadOuterXml();
  }
}

void TXlsxDrawingLoader::ReadNonVisual(TXlsxDrawingObject& o, std::u16string& fault) {
  ForEachXlsxChild(reader_, [&](const std::u16string& child) {
    if (child == u"cNvPr") {
      ReadCNvPr(o, fault);
    } else if (child == u"cNvSpPr") {
      Attributes(fault, [&] { o.TextBox = reader_.GetAttributeBool(u"txBox", false); });
      reader_.ReadOuterXml();
    } else if (child == u"cNvPicPr") {
      Attributes(fault,
                 [&] { o.PreferRelativeResize = reader_.GetAttributeBool(u"preferRelativeResize", true); });
      ForEachXlsxChild(reader_, [&](const std::u16string& part) {
        if (part == u"picLocks") {
          Attributes(fault, [&] { o.LockAspectRatio = reader_.GetAttributeBool(u"noChangeAspect", false); });
          reader_.ReadOuterXml();
          return;
        }
        // Anything else is read as an extension list.
        ForEachXlsxChild(reader_, [&](const std::u16string& ext) {
          if (ext != u"ext" || reader_.AttributeView(u"uri") != kCameraToolUri) {
            reader_.ReadOuterXml();
            return;
          }
          ForEachXlsxChild(reader_, [&](const std::u16string& tool) {
            if (tool == u"cameraTool") {
              o.HasLinkedRange = true;
              o.LinkedRangeText = reader_.GetAttribute(u"cellRange");
              o.SourceShapeId = reader_.GetAttribute(u"spid");
              reader_.ReadOuterXml();
            } else {
              reader_.ReadOuterXml();
            }
          });
        });
      });
    } else if (child == u"cNvCxnSpPr") {
      ForEachXlsxChild(reader_, [&](const std::u16string& part) {
        if (part == u"stCxn" || part == u"endCxn") {
          Attributes(fault, [&] {
            const bool start = part == u"stCxn";
            (start ? o.StartConnectionId : o.EndConnectionId) = reader_.GetAttributeInt64(u"id", -1);
            (start ? o.StartConnectionIdx : o.EndConnectionIdx) = reader_.GetAttributeInt64(u"idx", -1);
          });
          reader_.ReadOuterXml();
        } else {
          reader_.ReadOuterXml();
        }
      });
    } else if (child == u"cNvGraphicFramePr") {
      ForEachXlsxChild(reader_, [&](const std::u16string& part) {
        if (part == u"graphicFrameLocks") {
          Attributes(fault, [&] { o.LockAspectRatio = reader_.GetAttributeBool(u"noChangeAspect", false); });
          reader_.ReadOuterXml();
        } else {
          reader_.ReadOuterXml();
        }
      });
    } else {
      reader_.ReadOuterXml();
    }
  });
}

void TXlsxDrawingLoader::ReadCNvPr(TXlsxDrawingObject& o, std::u16string& fault) {
  Attributes(fault, [&] {
    o.ShapeId = reader_.GetAttributeInt64(u"id", -1);
    o.ShapeName = reader_.GetAttribute(u"name");
    o.Description = reader_.GetAttribute(u"descr");
    o.Hidden = reader_.GetAttributeBool(u"hidden", false);
    o.Title = reader_.GetAttribute(u"title");
  });
  if (o.ShapeId < 0) Fault(fault, u"A drawing object has no valid shape id.");
  ForEachXlsxChild(reader_, [&](const std::u16string& child) {
    if (child == u"hlinkClick" || child == u"hlinkHover") {
      ReadHyperlink(child == u"hlinkClick" ? o.ClickHyperlink : o.HoverHyperlink);
    } else if (child == u"extLst") {
      ForEachXlsxChild(reader_, [&](const std::u16string& ext) {
        if (ext == u"ext" && reader_.AttributeView(u"uri") == kCompatExtUri) {
          ForEachXlsxChild(reader_, [&](const std::u16string& compat) {
            if (compat == u"compatExt") {
              o.SourceShapeId = reader_.GetAttribute(u"spid");
              reader_.ReadOuterXml();
            } else {
              reader_.ReadOuterXml();
            }
          });
        } else {
          o.CompatExtensionXml = reader_.ReadOuterXml();
        }
      });
    } else {
      reader_.ReadOuterXml();
    }
  });
}

void TXlsxDrawingLoader::ReadHyperlink(TXlsxDrawingLink& link) {
  link = TXlsxDrawingLink();
  link.Present = true;
  const std::u16string id = reader_.GetRelAttribute(u"id");
  if (!id.empty()) {
    try {
      // The target is kept as text: never opened, whether inside the package or outside.
      link.Target = reader_.GetRelationshipTarget(id);
    } catch (const std::exception&) {
      Trace(u"A drawing hyperlink names no relationship: " + id);
    }
  }
  link.Tooltip = reader_.GetAttribute(u"tooltip");
  link.Action = reader_.GetAttribute(u"action");
  reader_.ReadOuterXml();
}

void TXlsxDrawingLoader::ReadTransform(TXlsxTransform& t) {
  t.Present = true;
  try {
    t.Rotation = reader_.GetAttributeAngle(u"rot", 0);
    t.FlipH = reader_.GetAttributeBool(u"flipH", false);
    t.FlipV = reader_.GetAttributeBool(u"flipV", false);
  } catch (const std::exception& e) {
    Trace(u"A drawing transform's attribute is left out: " + What(e));
  }
  ForEachXlsxChild(reader_, [&](const std::u16string& child) {
    try {
      if (child == u"off" || child == u"chOff") {
        (child == u"off" ? t.X : t.ChildX) = reader_.GetAttributeCoordinate(u"x", 0);
        (child == u"off" ? t.Y : t.ChildY) = reader_.GetAttributeCoordinate(u"y", 0);
      } else if (child == u"ext" || child == u"chExt") {
        (child == u"ext" ? t.Cx : t.ChildCx) = reader_.GetAttributeCoordinate(u"cx", 0);
        (child == u"ext" ? t.Cy : t.ChildCy) = reader_.GetAttributeCoordinate(u"cy", 0);
      }
    } catch (const std::exception& e) {
      Trace(u"A drawing transform's value is left out: " + What(e));
    }
    reader_.ReadOuterXml();
  });
}

void TXlsxDrawingLoader::ReadShapeProperties(TXlsxDrawingObject& o, std::u16string& fault) {
  ForEachXlsxChild(reader_, [&](const std::u16string& child) {
    if (child == u"xfrm") {
      ReadTransform(o.Transform);
      if (o.Transform.Rotation != 0)
        o.Options.SetNumber(kRotation, static_cast<int64_t>(std::llround(o.Transform.Rotation * 65536.0)), 0);
    } else if (child == u"prstGeom" || child == u"custGeom") {
      ReadGeometry(o, child == u"custGeom");
    } else if (child == u"noFill" || child == u"solidFill" || child == u"gradFill" || child == u"blipFill" ||
               child == u"pattFill" || child == u"grpFill") {
      ReadFill(o, child, fault);
    } else if (child == u"ln") {
      ReadLine(o, fault);
    } else if (child == u"effectLst") {
      ReadEffectList(o, fault);
    } else {
      reader_.ReadOuterXml();
    }
  });
}

// The outer shadow of an effect list becomes the escher shadow (on, colour, opacity and offsets);
// the other effects have no escher form and are passed over.
void TXlsxDrawingLoader::ReadEffectList(TXlsxDrawingObject& o, std::u16string& fault) {
  ForEachXlsxChild(reader_, [&](const std::u16string& child) {
    if (child != u"outerShdw") {
      reader_.ReadOuterXml();
      return;
    }
    int64_t distance = 0;
    double direction = 0;
    try {
      distance = reader_.GetAttributeCoordinate(u"dist", 0);
      direction = reader_.GetAttributeAngle(u"dir", 0);
    } catch (const std::exception& e) {
      Trace(u"A shadow's offset is left out: " + What(e));
    }
    const std::optional<TDrawingColor> color = ReadColorChild(fault);
    TShapeOptionList& opt = o.Options;
    opt.SetFlagBit(kShadowFlags, true, 1);
    const double radians = direction * 3.141592653589793 / 180.0;
    const auto offset = [](double v) {
      return std::clamp<int64_t>(static_cast<int64_t>(std::llround(v)), INT32_MIN, INT32_MAX);
    };
    opt.SetNumber(kShadowOffsetX, offset(static_cast<double>(distance) * std::cos(radians)), 25400);
    opt.SetNumber(kShadowOffsetY, offset(static_cast<double>(distance) * std::sin(radians)), 25400);
    if (color) {
      SetRgbOption(opt, kShadowColor, ColorToRgb(*color));
      for (const TColorTransform& t : color->GetTransforms())
        if (t.Kind == TColorTransformType::Alpha)
          opt.SetNumber(kShadowOpacity, std::llround(std::clamp(t.Value, 0.0, 1.0) * 65536.0), 65536);
    }
  });
}

// The shape's geometry; a prstGeom's adjust values also become the escher adjust options. A geometry
// that cannot be read (a guide named before it is defined, a formula without its arguments) costs the
// geometry only.
void TXlsxDrawingLoader::ReadGeometry(TXlsxDrawingObject& o, bool custom) {
  o.PresetGeometry = custom ? std::u16string(u"custom") : reader_.GetAttribute(u"prst");
  const std::u16string xml = reader_.ReadOuterXml();
  try {
    o.Geometry = ReadShapeGeometryXml(xml, custom ? std::u16string() : o.PresetGeometry);
  } catch (const std::exception& e) {
    Trace(u"A shape's geometry is left out: " + What(e));
    return;
  }
  if (custom) return;
  const int32_t shapeType = XlsxDrawingObjectShapeType(o);
  const TShapeGuideList& values = o.Geometry->GetAdjustValues();
  for (int32_t i = 0; i < values.Count(); ++i) {
    const IShapeGuide& guide = values.GetItem(i);
    int32_t id = 0;
    const auto* value = guide ? dynamic_cast<const TShapeVal*>(&guide->GetFormula()) : nullptr;
    if (!value || !AdjustNameToPropertyId(guide->GetName(), id)) continue;
    int64_t escherDefault = 0;
    const int64_t v = DrawingMLAdjustToEscher(id, shapeType, value->Value(), escherDefault);
    o.Options.SetNumber(id, v, escherDefault);
  }
}

void TXlsxDrawingLoader::ReadFill(TXlsxDrawingObject& o, const std::u16string& local, std::u16string& fault) {
  TShapeOptionList& opt = o.Options;
  if (local == u"noFill") {
    opt.SetBool(kFilled, false);
    reader_.ReadOuterXml();
  } else if (local == u"solidFill") {
    std::optional<TDrawingColor> c = ReadColorChild(fault);
    if (c) {
      opt.SetNumber(kFillType, 0, -1);
      SetRgbOption(opt, kFillColor, ColorToRgb(*c));
      opt.SetBool(kFilled, true);
    }
  } else if (local == u"gradFill") {
    std::vector<TDrawingColor> stops;
    bool sawList = false;
    ForEachXlsxChild(reader_, [&](const std::u16string& child) {
      if (child != u"gsLst") {
        reader_.ReadOuterXml();
        return;
      }
      sawList = true;
      ForEachXlsxChild(reader_, [&](const std::u16string& gs) {
        if (gs != u"gs") {
          reader_.ReadOuterXml();
          return;
        }
        if (std::optional<TDrawingColor> c = ReadColorChild(fault)) stops.push_back(*c);
      });
    });
    if (stops.empty()) {
      // A gradient without stops fills nothing; the shape keeps the rest.
      Trace(sawList ? u"A gradient fill without stops is left out."
                    : u"A gradient fill without a stop list is left out.");
      return;
    }
    opt.SetNumber(kFillType, 7, -1);
    SetRgbOption(opt, kFillColor, ColorToRgb(stops.front()));
    SetRgbOption(opt, kFillBackColor, ColorToRgb(stops.back()));
    opt.SetBool(kFilled, true);
  } else if (local == u"blipFill") {
    ReadBlipFill(o.FillBlip, fault);
    if (o.FillBlip.HasPicture()) {
      opt.SetNumber(kFillType, 3, -1);
      opt.SetBool(kFilled, true);
    }
  } else if (local == u"pattFill") {
    std::optional<TDrawingColor> fg, bg;
    ForEachXlsxChild(reader_, [&](const std::u16string& child) {
      if (child == u"fgClr")
        fg = ReadColorChild(fault);
      else if (child == u"bgClr")
        bg = ReadColorChild(fault);
      else
        reader_.ReadOuterXml();
    });
    opt.SetNumber(kFillType, 1, -1);
    if (fg) SetRgbOption(opt, kFillColor, ColorToRgb(*fg));
    if (bg) SetRgbOption(opt, kFillBackColor, ColorToRgb(*bg));
    opt.SetBool(kFilled, true);
  } else {
    reader_.ReadOuterXml();
  }
}

void TXlsxDrawingLoader::ReadLine(TXlsxDrawingObject& o, std::u16string& fault) {
  TShapeOptionList& opt = o.Options;
  try {
    if (std::optional<int64_t> w = reader_.GetAttributeNullableCoordinate(u"w"))
      opt.SetNumber(kLineWidth, std::clamp<int64_t>(*w, 0, 20116800), 9525);
  } catch (const std::exception& e) {
    Trace(u"A line width is left out: " + What(e));
  }
  // The escher cap style numbers round, square and flat as DrawingML's rnd, sq and flat.
  const std::u16string cap = reader_.GetAttribute(u"cap");
  if (const std::optional<TLineCap> c = LineCapOfName(cap))
    opt.SetNumber(kLineEndCapStyle, static_cast<int64_t>(*c), 2);
  ForEachXlsxChild(reader_, [&](const std::u16string& child) {
    if (child == u"noFill") {
      opt.SetBool(kLine, false);
      reader_.ReadOuterXml();
    } else if (child == u"solidFill") {
      if (std::optional<TDrawingColor> c = ReadColorChild(fault)) {
        SetRgbOption(opt, kLineColor, ColorToRgb(*c));
        opt.SetBool(kLine, true);
      }
    } else if (child == u"prstDash") {
      // The escher dashing styles follow the DrawingML presets in the same order.
      opt.SetNumber(kLineDashing, static_cast<int64_t>(LineDashingOfName(reader_.GetAttribute(u"val"))), 0);
      reader_.ReadOuterXml();
    } else if (child == u"round" || child == u"bevel" || child == u"miter") {
      const TLineJoin join = child == u"round"   ? TLineJoin::Round
                             : child == u"bevel" ? TLineJoin::Bevel
                                                 : TLineJoin::Miter;
      opt.SetNumber(kLineJoinStyle, static_cast<int64_t>(join), 2);
      reader_.ReadOuterXml();
    } else if (child == u"headEnd" || child == u"tailEnd") {
      const bool head = child == u"headEnd";
      const std::u16string type = reader_.GetAttribute(u"type");
      const int64_t style = type == u"triangle"  ? 1
                            : type == u"stealth" ? 2
                            : type == u"diamond" ? 3
                            : type == u"oval"    ? 4
                            : type == u"arrow"   ? 5
                                                 : 0;
      const auto size = [&](std::u16string_view attr) -> int64_t {
        const std::u16string v = reader_.GetAttribute(attr);
        return v == u"sm" ? 0 : v == u"lg" ? 2 : 1;
      };
      opt.SetNumber(head ? kLineStartArrowhead : kLineEndArrowhead, style, 0);
      opt.SetNumber(head ? kLineStartArrowWidth : kLineEndArrowWidth, size(u"w"), 1);
      opt.SetNumber(head ? kLineStartArrowLength : kLineEndArrowLength, size(u"len"), 1);
      reader_.ReadOuterXml();
    } else {
      reader_.ReadOuterXml();
    }
  });
}

std::optional<TDrawingColor> TXlsxDrawingLoader::ReadColorChild(std::u16string& fault) {
  std::optional<TDrawingColor> color;
  ForEachXlsxChild(reader_, [&](const std::u16string&) {
    std::optional<TDrawingColor> c = ReadColor(fault);
    if (c && !color) color = c;
  });
  return color;
}

std::optional<TDrawingColor> TXlsxDrawingLoader::ReadColor(std::u16string& /*fault*/) {
  const std::u16string local = reader_.GetLocalName();
  std::optional<TDrawingColor> color;
  try {
    if (local == u"srgbClr") {
      const std::u16string legacy =
          reader_.GetAttributeNs(u"legacySpreadsheetColorIndex", kDrawing2010Namespace);
      int64_t n = 0;
      if (!legacy.empty() && ParseWhole(legacy, 0x7FFFFFFF, n)) {
        // The palette colour an older writer meant; val is ignored.
        static constexpr std::u16string_view kFixed[8] = {u"black", u"white",  u"red",     u"lime",
                                                          u"blue",  u"yellow", u"fuchsia", u"aqua"};
        if (n < 0) {
          color = TDrawingColor::EmptyColor();
        } else if (n <= 7) {
          color = TDrawingColor::FromPreset(PresetColorOfName(std::u16string(kFixed[n])));
        } else {
          const TUIColor c = colors_ && n - 7 <= 56 ? colors_->GetPaletteColor(static_cast<int32_t>(n - 7))
                                                    : TUIColor::Empty();
          color = c.IsEmpty() ? TDrawingColor::EmptyColor() : TDrawingColor::FromRgb(c.R(), c.G(), c.B());
        }
      } else {
        const std::u16string v = reader_.GetAttribute(u"val");
        int64_t rgb = 0;
        bool ok = !v.empty() && v.size() <= 8;
        for (char16_t ch : v) {
          const int32_t d = ch >= u'0' && ch <= u'9'   ? ch - u'0'
                            : ch >= u'a' && ch <= u'f' ? ch - u'a' + 10
                            : ch >= u'A' && ch <= u'F' ? ch - u'A' + 10
                                                       : -1;
          if (d < 0) ok = false;
          rgb = rgb * 16 + std::max(d, 0);
        }
        if (ok)
          color = TDrawingColor::FromRgb(static_cast<uint32_t>(rgb));
        else
          Trace(u"An RGB colour \"" + v + u"\" is left out.");
      }
    } else if (local == u"schemeClr") {
      const std::u16string v = reader_.GetAttribute(u"val");
      const int32_t n = SchemeColorOfName(v);
      if (n >= -1)
        color = TDrawingColor::FromTheme(n);
      else
        Trace(u"A scheme colour \"" + v + u"\" is left out.");
    } else if (local == u"sysClr") {
      const std::u16string v = reader_.GetAttribute(u"val");
      const TSystemColor n = SystemColorOfName(v);
      if (n > 0)
        color = TDrawingColor::FromSystemColor(n);
      else
        Trace(u"A system colour \"" + v + u"\" is left out.");
    } else if (local == u"prstClr") {
      const std::u16string v = reader_.GetAttribute(u"val");
      const TPresetColor n = PresetColorOfSpelling(v);
      if (n > 0)
        color = TDrawingColor::FromPreset(n);
      else
        Trace(u"A preset colour \"" + v + u"\" is left out.");
    } else if (local == u"scrgbClr") {
      color =
          TDrawingColor::FromScRgb(reader_.GetAttributePercent(u"r", 0), reader_.GetAttributePercent(u"g", 0),
                                   reader_.GetAttributePercent(u"b", 0));
    } else if (local == u"hslClr") {
      color =
          TDrawingColor::FromHsl(reader_.GetAttributeAngle(u"hue", 0), reader_.GetAttributePercent(u"sat", 0),
                                 reader_.GetAttributePercent(u"lum", 0));
    } else {
      reader_.ReadOuterXml();
      return std::nullopt;
    }
  } catch (const std::exception& e) {
    Trace(u"A drawing colour is left out: " + What(e));
    color.reset();
  }
  // The transforms.
  std::vector<TColorTransform> transforms;
  ForEachXlsxChild(reader_, [&](const std::u16string& child) {
    TColorTransformType kind{};
    if (TransformOfName(child, kind)) {
      try {
        const std::u16string v = reader_.GetAttribute(u"val");
        double value = 0;
        if (!v.empty())
          value = IsHueKind(kind) ? reader_.GetAttributeAngle(u"val", 0) : ParseDrawingPercent(v);
        transforms.push_back(TColorTransform::Create(kind, value));
      } catch (const std::exception& e) {
        Trace(u"A colour transform is left out: " + What(e));
      }
    }
    reader_.ReadOuterXml();
  });
  if (color && !transforms.empty()) color = TDrawingColor::AddTransforms(*color, transforms);
  return color;
}

uint32_t TXlsxDrawingLoader::ColorToRgb(const TDrawingColor& color) const {
  uint8_t r = 0, g = 0, b = 0;
  try {
    color.GetRgbBytes(colors_, r, g, b);
  } catch (const std::exception&) {
    // A theme number outside the scheme gives black.
  }
  return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

void TXlsxDrawingLoader::ReadBlipFill(TXlsxBlipData& blip, std::u16string& /*fault*/) {
  ForEachXlsxChild(reader_, [&](const std::u16string& child) {
    if (child != u"blip") {
      reader_.ReadOuterXml();
      return;
    }
    blip.EmbedId = reader_.GetRelAttribute(u"embed");
    blip.LinkId = reader_.GetRelAttribute(u"link");
    if (!blip.EmbedId.empty()) {
      try {
        std::u16string contentType;
        TRelationship relationship;
        // External targets give no bytes: the reader never opens them.
        blip.Bytes = reader_.ReadRelatedPartBytesById(blip.EmbedId, 0, 0, contentType, relationship);
        blip.Target = relationship.Target;
        if (blip.Bytes.empty())
          Trace(u"A picture's bytes are not in the package: \"" + blip.EmbedId + u"\" (" +
                relationship.Target + u")");
        else
          blip.Type = static_cast<int32_t>(GetImageType(TByteView(blip.Bytes.data(), blip.Bytes.size())));
      } catch (const std::exception& e) {
        Trace(u"A picture cannot be read: " + What(e));
        blip.Bytes.clear();
      }
    } else if (!blip.LinkId.empty()) {
      Trace(u"A linked picture is kept as a name only: \"" + blip.LinkId + u"\"");
    }
    reader_.ReadOuterXml();
  });
}

void TXlsxDrawingLoader::ReadStyle(TXlsxDrawingObject& o, std::u16string& fault) {
  ForEachXlsxChild(reader_, [&](const std::u16string& child) {
    int32_t* idx = child == u"lnRef"       ? &o.LineRefIdx
                   : child == u"fillRef"   ? &o.FillRefIdx
                   : child == u"effectRef" ? &o.EffectRefIdx
                                           : nullptr;
    if (idx) {
      Attributes(fault, [&] { *idx = reader_.GetAttributeInt(u"idx", -1); });
      // fillRef 0 and 1000 name no style; a negative index no fill at all.
      if (child == u"fillRef" && *idx < 0) o.Options.SetBool(kFilled, false);
      if (child == u"fillRef")
        o.FillRefColor = ReadColorChild(fault);
      else if (child == u"lnRef")
        o.LineRefColor = ReadColorChild(fault);
      else
        reader_.ReadOuterXml();
    } else if (child == u"fontRef") {
      o.FontRef = reader_.GetAttribute(u"idx");
      reader_.ReadOuterXml();
    } else {
      reader_.ReadOuterXml();
    }
  });
}

// The body properties: the insets (EMU, each with its default when absent), wrapping and the vertical
// anchor with its centring as escher text options.
void TXlsxDrawingLoader::ReadBodyProperties(TXlsxDrawingObject& o) {
  TShapeOptionList& opt = o.Options;
  const std::pair<const char16_t*, TShapeOption> insets[] = {
      {u"lIns", kTextLeft}, {u"tIns", kTextTop}, {u"rIns", kTextRight}, {u"bIns", kTextBottom}};
  for (const auto& [name, option] : insets) {
    try {
      const int64_t fallback = option == kTextLeft || option == kTextRight ? 91440 : 45720;
      const int64_t v = reader_.GetAttributeCoordinate(name, fallback);
      opt.SetNumber(option, std::clamp<int64_t>(v, 0, INT32_MAX), fallback);
    } catch (const std::exception& e) {
      Trace(u"A text inset is left out: " + What(e));
    }
  }
  if (reader_.GetAttribute(u"wrap") == u"none") opt.SetNumber(kWrapText, 2, 0);
  const std::u16string anchor = reader_.GetAttribute(u"anchor");
  int64_t vertical = anchor == u"ctr" ? 1 : anchor == u"b" ? 2 : 0;
  try {
    if (reader_.GetAttributeBool(u"anchorCtr", false)) vertical += 3;
  } catch (const std::exception& e) {
    Trace(u"A text anchor's centring is left out: " + What(e));
  }
  opt.SetNumber(kAnchorText, vertical, 0);
  reader_.ReadOuterXml();
}

void TXlsxDrawingLoader::ReadTextBody(TXlsxDrawingObject& o) {
  o.HasText = true;
  bool firstParagraph = true;
  ForEachXlsxChild(reader_, [&](const std::u16string& child) {
    if (child == u"bodyPr") {
      ReadBodyProperties(o);
      return;
    }
    if (child != u"p") {
      reader_.ReadOuterXml();
      return;
    }
    if (!firstParagraph) o.Text.push_back(u'\n');
    firstParagraph = false;
    ForEachXlsxChild(reader_, [&](const std::u16string& run) {
      if (run == u"r" || run == u"fld") {
        ForEachXlsxChild(reader_, [&](const std::u16string& part) {
          if (part == u"t")
            o.Text += reader_.ReadElementText();
          else
            reader_.ReadOuterXml();
        });
      } else if (run == u"br") {
        o.Text.push_back(u'\n');
        reader_.ReadOuterXml();
      } else {
        reader_.ReadOuterXml();
      }
    });
  });
}

void TXlsxDrawingLoader::ReadGraphic(TXlsxDrawingObject& o) {
  ForEachXlsxChild(reader_, [&](const std::u16string& child) {
    if (child != u"graphicData") {
      reader_.ReadOuterXml();
      return;
    }
    const std::u16string uri = reader_.GetAttribute(u"uri");
    o.ExtensionKind = 0;
    o.ChartRelationshipId.clear();
    o.ExtensionXml.clear();
    if (uri == kChartUri || uri == kStrictChartUri) {
      ForEachXlsxChild(reader_, [&](const std::u16string& part) {
        if (part == u"chart") {
          o.ExtensionKind = 1;
          o.ChartRelationshipId = reader_.GetRelAttribute(u"id");
          reader_.ReadOuterXml();
        } else {
          reader_.ReadOuterXml();
        }
      });
    } else if (uri == kSlicerUri || uri == kTimeslicerUri) {
      const bool slicer2012 = reader_.CurrentRequiresNamespace().find(u"2012/slicer") != std::u16string::npos;
      o.ExtensionKind = uri == kTimeslicerUri ? 4 : slicer2012 ? 3 : 2;
      o.ExtensionXml = reader_.ReadOuterXml();
    } else {
      reader_.ReadOuterXml();
    }
  });
}

}  // namespace workbook
