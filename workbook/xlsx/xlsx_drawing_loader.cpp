/*
 * Turns an xlsx drawing part into drawing objects and hands them one by one to the caller's sink.
 * Each anchor's XML is copied out, read by ReadObjProps and ReadObject into a TXlsxDrawingObject,
 * then placed on the cell grid by ComputeAnchor. The methods share one forward-only reader, so a
 * method takes an element's attributes first and must leave the reader past that element. Names
 * are matched in the reader's default namespace, which TDrawingMainDefault switches for DrawingML
 * content and puts back. Colours, fills and effects go through elements_, which reads from the
 * same reader by way of TXlsxDrawingCursor.
 */
#include "workbook/xlsx/xlsx_drawing_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/rtl/convert.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/unicode.h"
#include "workbook/drawingml/drawing_values.h"
#include "workbook/drawingml/image_data.h"
#include "workbook/drawingml/line_style.h"
#include "workbook/drawingml/shape_geometry_reader.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/foundations/xml/xml_reader.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/value_reports.h"
#include "workbook/xlsx/xlsx_walk.h"
#include "workbook/xlsx/xlsx_web_extension.h"

namespace workbook {

namespace {

// Escher options that DrawingML says directly.
constexpr TShapeOption kRotation = 0x004;
constexpr TShapeOption kShadowObscured = 575;  // fshadowObscured
constexpr TShapeOption kBlackWhiteMode = 772;  // bWMode

// Both forms of the chart namespace are accepted, the transitional and the strict one. ReadGraphic
// then looks for the chart element in whichever of the two the uri gave.
constexpr std::u16string_view kChartUri = u"http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr std::u16string_view kStrictChartUri = u"http://purl.oclc.org/ooxml/drawingml/chart";
constexpr std::u16string_view kSlicerUri = u"http://schemas.microsoft.com/office/drawing/2010/slicer";
constexpr std::u16string_view kTimeslicerUri = u"http://schemas.microsoft.com/office/drawing/2012/timeslicer";
constexpr std::u16string_view kWebExtensionUri =
    u"http://schemas.microsoft.com/office/webextensions/webextension/2010/11";
// These identifiers are compared as plain text, braces and letter case included, so an ext element
// that writes one in lower case is handled as an extension not known here.
constexpr std::u16string_view kCompatExtUri = u"{63B3BB69-23CF-44E3-9099-C40C66FF867C}";
constexpr std::u16string_view kCameraToolUri = u"{84589F7E-364E-4C9E-8A38-B11213B215E9}";
constexpr std::u16string_view kShadowObscuredUri = u"{53640926-AAD7-44D8-BBD7-CCE9431645EC}";
constexpr std::u16string_view kHiddenFillUri = u"{909E8E84-426E-40DD-AFC4-6F175D3DCCD1}";
constexpr std::u16string_view kHiddenLineUri = u"{91240B29-F687-4F45-9708-019B960494DF}";

// Reports a piece of the drawing that is lost while reading goes on. The constructor hands the
// same function to elements_, so that it can report in the same way.
void Trace(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TRecoverySkippedObject>(message, u"drawing object"));
}

// The library's own exceptions carry a UTF-16 message, which is taken as it is; the text of other
// exceptions is converted from UTF-8.
std::u16string What(const std::exception& e) {
  if (auto* v = dynamic_cast<const EVadiDazException*>(&e)) return v->Message();
  return rtl::Utf8ToUtf16(e.what());
}

namespace T = TXlsxTag;

// The words of shape and text-body properties in the order of the values they stand for.
const TWordValues& BlackWhiteWords() {
  // A word's position, counted from 0, is the value stored, so inserting or reordering words
  // changes what files read as: clr is 0 and auto is 1. The same holds for the lists that follow.
  static const TWordValues w{T::clr,       T::auto_,      T::gray,  T::ltGray, T::invGray, T::grayWhite,
                             T::blackGray, T::blackWhite, T::black, T::white,  T::hidden};
  return w;
}
// The position also becomes VAlignment in ReadBodyProperties: t gives 0, ctr 1, b 2, just 3 and
// dist 4, the numbers that RemapRotatedTextAlignment switches on.
const TWordValues& TextAnchorWords() {
  static const TWordValues w{T::t, T::ctr, T::b, T::just, T::dist};
  return w;
}
const TWordValues& VerticalOverflowWords() {
  static const TWordValues w{T::overflow, T::clip, T::ellipsis};
  return w;
}
const TWordValues& HorizontalOverflowWords() {
  static const TWordValues w{T::overflow, T::clip};
  return w;
}
const TWordValues& TextVerticalWords() {
  static const TWordValues w{T::horz,   T::vert,          T::vert270,       T::wordArtVert,
                             T::eaVert, T::mongolianVert, T::wordArtVertRtl};
  return w;
}
// ReadParagraph asks for -1 when the word is missing or unknown, so that an alignment not given
// stays apart from an explicit left, which is 0.
const TWordValues& ParagraphAlignmentWords() {
  static const TWordValues w{T::l, T::ctr, T::r, T::just, T::justLow, T::dist, T::thaiDist};
  return w;
}
// base stands at position 3, and ReadParagraph names that 3 as its fallback, so the two have to
// change together.
const TWordValues& FontAlignmentWords() {
  static const TWordValues w{T::auto_, T::t, T::ctr, T::base, T::b};
  return w;
}
// none is a value of its own here, 0. A run without the attribute gets -1 instead, and its
// underline stays unset.
const TWordValues& UnderlineWords() {
  static const TWordValues w{
      T::none,          T::words,       T::sng,          T::dbl,        T::heavy,
      T::dotted,        T::dottedHeavy, T::dash,         T::dashHeavy,  T::dashLong,
      T::dashLongHeavy, T::dotDash,     T::dotDashHeavy, T::dotDotDash, T::dotDotDashHeavy,
      T::wavy,          T::wavyHeavy,   T::wavyDbl};
  return w;
}
const TWordValues& StrikeWords() {
  static const TWordValues w{T::noStrike, T::sngStrike, T::dblStrike};
  return w;
}
const TWordValues& CapitalizationWords() {
  static const TWordValues w{T::none, T::small, T::all};
  return w;
}

// Restores the file-format level pushed for an element, also when an exception passes.
class TLevelGuard {
 public:
  // The level is pushed here and popped in the destructor, so guards have to end in the reverse
  // order of their making, which block scope gives. Copying is barred because a copy would pop a
  // second time.
  TLevelGuard(TOpenXmlReader& reader, TExcelFileFormat level) : reader_(reader) {
    reader_.PushFileFormatLevel(level);
  }
  ~TLevelGuard() { reader_.PopFileFormatLevel(); }
  TLevelGuard(const TLevelGuard&) = delete;
  TLevelGuard& operator=(const TLevelGuard&) = delete;

 private:
  TOpenXmlReader& reader_;
};

// A namespace (the DrawingML main one unless given) as the reader's default while an element's
// children are read, the earlier default restored at the end, also when an exception passes.
class TDrawingMainDefault {
 public:
  explicit TDrawingMainDefault(TOpenXmlReader& reader)
      : TDrawingMainDefault(reader, reader.Namespaces().DrawingMainNamespace()) {}
  TDrawingMainDefault(TOpenXmlReader& reader, std::u16string_view ns)
      : reader_(reader), saved_(reader.DefaultNamespace()) {
    // saved_ has taken the earlier default in the initialiser list by now. ns is copied into a
    // string of its own, since a view says nothing about how long its text lives.
    reader_.SetDefaultNamespace(std::u16string(ns));
  }
  // Guards nest: ReadShapeProperties sets the main namespace, ReadTransform sets it again inside,
  // and each puts back what it found.
  ~TDrawingMainDefault() { reader_.SetDefaultNamespace(std::move(saved_)); }
  TDrawingMainDefault(const TDrawingMainDefault&) = delete;
  TDrawingMainDefault& operator=(const TDrawingMainDefault&) = delete;

 private:
  TOpenXmlReader& reader_;
  std::u16string saved_;
};

// Wraps a length as a nullable that holds a value, so a text inset is stored even when it equals
// the default.
NullableTDrawingCoordinate Coordinate(int64_t emu) {
  NullableTDrawingCoordinate c;
  c.Data = TNullable<TDrawingCoordinate>(TDrawingCoordinate::FromEmu(emu));
  return c;
}

// A null style gives false: naming no fill is not the same as an explicit noFill, and
// ReadHiddenFill and ReadStyle rely on the difference.
bool IsNoFill(const IFillStyle& fill) { return fill && fill->Kind() == TFillStyleType::NoFill; }

// Whether an XML text holds an element the switch gives the tag, the elements of the namespace known
// by their local names (the text is well-formed; a fault raises). The text's unprefixed elements lie
// in the default namespace it inherited.
bool HoldsElement(const std::u16string& xml, const std::u16string& inherited, std::u16string_view ns,
                  const TTagSwitch& tags, int32_t tag) {
  // The stream is given a pointer into bytes, so bytes is declared first and outlives both the
  // stream and the reader.
  const std::string bytes = rtl::Utf16ToUtf8(xml);
  TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
  TXmlReader reader(stream);
  // Without this binding an unprefixed element in the cut-out text would lie in no namespace and
  // could not match ns.
  if (!inherited.empty()) reader.DeclareOuterNamespace(u"", inherited);
  std::u16string scratch;
  while (reader.Read())
    if (!reader.IsEndElement() &&
        ElementTagOf(tags, reader.NamespaceUri(), ns, reader.LocalName(), scratch) == tag)
      return true;
  return false;
}

}  // namespace

int32_t DrawingEmuToPixels(int64_t emu) {
  // Halves go to the even neighbour: 2.5 pixels give 2 and 3.5 give 4. The range test below is
  // written as a negated "inside the range", so that a NaN, for which each comparison is false, is
  // refused as well instead of reaching the cast.
  const double px = RoundHalfEven(TDrawingCoordinate::FromEmu(emu).ToPixels());
  if (!(px >= std::numeric_limits<int32_t>::min() && px <= std::numeric_limits<int32_t>::max()))
    throw ERangeError("Range check error");
  return static_cast<int32_t>(px);
}

int32_t SchemeColorIndex(std::u16string_view name) {
  const TDrawingThemeColor n = SchemeColorOfName(name);
  // Anything outside 0 to 11 becomes 0, so a caller cannot tell an unsuitable name from the colour
  // at index 0.
  return n >= 0 && n <= 11 ? n : 0;
}

// Swaps the alignments of turned text: the old vertical value picks the new horizontal one and the
// other way round. Vertical values run from 0 to 4; horizontal ones are 1, 2, 3, 5 and 7, as
// ReadTextBody sets them. With rotation 1, vertical 0 and horizontal 3 become horizontal 1 and
// vertical 0; with rotation 2 the same pair becomes horizontal 3 and vertical 2.
void RemapRotatedTextAlignment(TObjectTextProperties& text) {
  const int32_t rotation = static_cast<int32_t>(text.TextRotation);
  if (rotation == 0) return;
  // Both old values are saved first, because the first switch overwrites HAlignment, which the
  // second one still has to judge by its old value.
  const int32_t oldV = text.VAlignment, oldH = text.HAlignment;
  switch (oldV) {
    case 1:
      text.HAlignment = 2;
      break;
    case 2:
      text.HAlignment = rotation == 2 ? 1 : 3;
      break;
    case 3:
      text.HAlignment = 5;
      break;
    case 4:
      text.HAlignment = 7;
      break;
    default:
      text.HAlignment = rotation == 2 ? 3 : 1;
  }
  switch (oldH) {
    case 2:
      text.VAlignment = 1;
      break;
    case 3:
      text.VAlignment = rotation == 1 ? 0 : 2;
      break;
    case 4:
    case 5:
      text.VAlignment = 3;
      break;
    case 7:
      text.VAlignment = 4;
      break;
    default:
      text.VAlignment = rotation == 1 ? 2 : 0;
  }
}

// ---------------------------------------------------------------- the drawing part

TXlsxDrawingLoader::TXlsxDrawingLoader(TOpenXmlReader& reader, const IWorkbookColors* colors)
    : reader_(reader), cursor_(reader), elements_(cursor_, colors, &Trace) {}

// Makes the related part the reader's current one, reads it and steps back to the part before.
// When it cannot be opened, ErrorActionMissingPart decides: with the flag the exception goes on to
// the caller, without it HandleMissingPart is told and the sink gets nothing.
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
  // Set up only once the push has succeeded, so the failure path above does not pop a state that
  // was never pushed.
  const rtl::TScopeExit pop([this] { reader_.PopState(); });
  ReadDrawingPartContent(sizes, chartSheet, sink);
}

// A fault that gets this far ends the part: objects already handed to the sink stay with it, and
// the anchors after the fault are not read. A fault in reading the content of one anchor does not
// come here, as ReadAnchorIsolated keeps it, but an exception thrown by the sink does.
void TXlsxDrawingLoader::ReadDrawingPartContent(IRowColSize* sizes, bool chartSheet,
                                                const TObjectSink& sink) {
  static const TTagSwitch kRoots{T::wsDr, T::anchor};
  try {
    ForEachXlsxRootTag(reader_, kRoots, [&](int32_t root) {
      // The DrawingML copy of a shape kept in an .xls holds its anchor under an "anchor" root.
      if (root != 0)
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
  static const TTagSwitch kAnchors{T::absoluteAnchor, T::oneCellAnchor, T::twoCellAnchor};
  ForEachXlsxTag(reader_, kAnchors, [&](int32_t anchor) {
    // The kinds 0, 1 and 2 are more than labels: ReadObjProps and ComputeAnchor compare them by
    // size, and ComputeAnchor casts them to TCellAnchorType.
    const int32_t kind = anchor == T::absoluteAnchor  ? 0
                         : anchor == T::oneCellAnchor ? 1
                         : anchor == T::twoCellAnchor ? 2
                                                      : -1;
    if (kind < 0) {
      reader_.ReadOuterXml();
      return;
    }
    std::u16string fault;
    std::unique_ptr<TXlsxDrawingObject> o = ReadAnchorIsolated(kind, fault);
    if (!o) {
      Trace(u"A drawing object is left out: " + fault);
      return;
    }
    // Placing comes before the hand-over, because the sink owns the object from then on. An object
    // that cannot be placed is still handed over.
    ComputeAnchor(*o, sizes, chartSheet);
    sink(std::move(o));
  });
}

// The anchor is read from its own copy of the XML, so that a fault inside it costs this anchor only and
// leaves the part's reader past it.
std::unique_ptr<TXlsxDrawingObject> TXlsxDrawingLoader::ReadAnchorIsolated(int32_t kind,
                                                                           std::u16string& fault) {
  // The anchor's text keeps no declaration of the default namespace it inherited: its reader binds it.
  const std::u16string inherited = reader_.XmlReader()->InScopeDefaultNamespace();
  // This moves the part's reader past the anchor, so the loop in ReadWsDr goes on with the next
  // one whatever the copy holds. xml is declared ahead of pop, so the pushed reader is gone before
  // its text is.
  const std::string xml = rtl::Utf16ToUtf8(reader_.ReadOuterXml());
  reader_.PushContentOfCurrentPart(xml, reader_.DefaultNamespace());
  const rtl::TScopeExit pop([this] { reader_.PopState(); });
  if (!inherited.empty()) reader_.XmlReader()->DeclareOuterNamespace(u"", inherited);
  try {
    // The loop gets no further than the first start element, which is the anchor itself. Only a
    // copy without one falls through to the fault text below.
    while (reader_.Read()) {
      if (reader_.IsEndElement()) continue;
      std::unique_ptr<TXlsxDrawingObject> o = ReadObjProps(kind);
      // A web-extension frame keeps the picture of the fallback its reader passed over.
      if (o->ExtensionKind() == static_cast<int32_t>(TExtensionType::WebExtension) && !o->BlipFill())
        ReadFallbackPicture(xml, inherited, *o);
      return o;
    }
    fault = u"the anchor holds nothing.";
  } catch (const std::exception& e) {
    // The exception ends here as text; the null result makes ReadWsDr trace it and go on.
    fault = What(e);
  }
  return nullptr;
}

// Goes through the anchor's text a second time with a plain XML reader, looking for the first
// blipFill inside a Fallback, and then reads that piece through the loader's own reader. An anchor
// without one leaves the object as it is.
void TXlsxDrawingLoader::ReadFallbackPicture(const std::string& anchorXml, const std::u16string& inherited,
                                             TXlsxDrawingObject& o) {
  std::u16string fill, fillInherited;
  {
    TReadOnlyMemoryStream stream(anchorXml.data(), anchorXml.size());
    TXmlReader xml(stream);
    if (!inherited.empty()) xml.DeclareOuterNamespace(u"", inherited);
    const std::u16string& part = reader_.DefaultNamespace();
    static const TTagSwitch kFallback{T::McFallback};
    static const TTagSwitch kPicture{T::blipFill};
    std::u16string scratch;
    const auto tag = [&](const TTagSwitch& tags) {
      return ElementTagOf(tags, xml.NamespaceUri(), part, xml.LocalName(), scratch);
    };
    // Counts the Fallback elements that are open. An empty one has no end element to bring the
    // count down again, so it is not counted; otherwise a blipFill after it would pass for one
    // inside it.
    int32_t fallbackDepth = 0;
    bool more = xml.Read();
    while (more && fill.empty()) {
      if (xml.IsEndElement()) {
        if (tag(kFallback) != 0) --fallbackDepth;
        more = xml.Read();
      } else if (fallbackDepth > 0 && tag(kPicture) != 0) {
        // Taken before ReadOuterXml moves the reader on. The piece is cut from its surroundings,
        // so the namespace of its unprefixed names has to be bound again further down.
        fillInherited = xml.InScopeDefaultNamespace();
        // No Read follows, as ReadOuterXml has already moved on; the text just stored ends the
        // loop, so the first match is the one used.
        fill = xml.ReadOuterXml();
      } else {
        if (tag(kFallback) != 0 && !xml.IsEmptyElement()) ++fallbackDepth;
        more = xml.Read();
      }
    }
  }
  if (fill.empty()) return;
  // Declared before pop, like the anchor's text in ReadAnchorIsolated, so the pushed content does
  // not outlast its bytes.
  const std::string bytes = rtl::Utf16ToUtf8(fill);
  reader_.PushContentOfCurrentPart(bytes, reader_.DefaultNamespace());
  const rtl::TScopeExit pop([this] { reader_.PopState(); });
  if (!fillInherited.empty()) reader_.XmlReader()->DeclareOuterNamespace(u"", fillInherited);
  while (reader_.Read()) {
    if (reader_.IsEndElement()) continue;
    if (IBlipFill picture = ReadBlipFill()) o.Properties->SetPicture(std::move(picture));
    return;
  }
}

// Reads one anchor in document order, its position into RawAnchor and its object into o. The kind
// decides which position parts count: from for 1 and 2, to for 2, ext for 0 and 1, pos for 0. A
// part that does not fit the kind is read past.
std::unique_ptr<TXlsxDrawingObject> TXlsxDrawingLoader::ReadObjProps(int32_t kind) {
  auto o = std::make_unique<TXlsxDrawingObject>();
  TXlsxRawAnchor& a = o->RawAnchor;
  a.Kind = kind;
  static const TTagSwitch kEditAs{T::absolute, T::oneCell};
  const int32_t editAs = kEditAs(reader_.AttributeView(u"editAs"));
  // ComputeAnchor casts these numbers to TWbAnchorType for two-cell anchors: absolute gives 3,
  // oneCell 2, and anything else, a missing attribute included, 0.
  a.EditAs = editAs == T::absolute ? 3 : editAs == T::oneCell ? 2 : 0;
  TLevelGuard level(reader_, TExcelFileFormat::v2013);
  static const TTagSwitch kChildren{T::from, T::to,           T::ext, T::pos,   T::clientData,
                                    T::sp,   T::graphicFrame, T::pic, T::grpSp, T::cxnSp};
  ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
    if ((child == T::from && kind >= 1) || (child == T::to && kind == 2)) {
      ReadCellPosition(child == T::from, a);
    } else if (child == T::ext && kind <= 1) {
      a.Cx = reader_.GetAttributeCoordinate(u"cx", 0);
      a.Cy = reader_.GetAttributeCoordinate(u"cy", 0);
      reader_.ReadOuterXml();
    } else if (child == T::pos && kind == 0) {
      a.X = reader_.GetAttributeCoordinate(u"x", 0);
      a.Y = reader_.GetAttributeCoordinate(u"y", 0);
      reader_.ReadOuterXml();
    } else if (child == T::clientData) {
      o->Properties->Lock = reader_.GetAttributeBool(u"fLocksWithSheet", true);
      o->Properties->Print = reader_.GetAttributeBool(u"fPrintsWithSheet", true);
      reader_.ReadOuterXml();
    } else if (child == T::sp || child == T::pic || child == T::graphicFrame || child == T::grpSp ||
               child == T::cxnSp) {
      // An anchor holding several objects keeps what the last one wrote.
      o->Children.clear();
      // Depth 0 is the anchor's own object; ReadGroup counts up from there.
      ReadObject(*o, child, 0);
    } else {
      reader_.ReadOuterXml();
    }
  });
  return o;
}

// A cell index of an anchor's corner that is negative or no number, or an offset that is no length,
// ends a strict read of the object; a tolerant one reads it as 0, traced with the part, and the object
// keeps its place. (A negative offset reaches back into the cell before.)
int64_t TXlsxDrawingLoader::ReadCornerValue(bool offset) {
  // The name is taken before ReadElementText moves the reader off the element, since the report at
  // the end still needs it.
  const std::u16string element = reader_.LocalName();
  const std::u16string text = reader_.ReadElementText();
  int64_t v = 0;
  if (offset) {
    try {
      return TDrawingCoordinate::Parse(text).Emu;
    } catch (const rtl::Exception&) {
      if (!reader_.Tolerant()) throw;
    }
  } else {
    // The upper bound leaves room for the 1 that ReadCellPosition adds: 0x7FFFFFFE becomes
    // 0x7FFFFFFF, the largest int32_t.
    if (rtl::TryStrToInt(text, v) && v >= 0 && v <= 0x7FFFFFFE) return v;
    if (!reader_.Tolerant()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  }
  ReportInvalidElementText(reader_, element, text, offset ? u"a length" : u"a cell index of at least 0");
  return 0;
}

// The file counts cells from 0 and RawAnchor from 1: a col of 3 is stored as 4. An index that a
// tolerant read gives as 0 becomes cell 1 and so passes ComputeAnchor's test for cells above 0.
// Offsets stay in EMU.
void TXlsxDrawingLoader::ReadCellPosition(bool from, TXlsxRawAnchor& a) {
  static const TTagSwitch kParts{T::col, T::row, T::colOff, T::rowOff};
  ForEachXlsxTag(reader_, kParts, [&](int32_t part) {
    if (part == T::col || part == T::row) {
      const int64_t v = ReadCornerValue(false);
      (part == T::col ? (from ? a.FromCol : a.ToCol) : (from ? a.FromRow : a.ToRow)) =
          static_cast<int32_t>(v + 1);
    } else if (part == T::colOff || part == T::rowOff) {
      (part == T::colOff ? (from ? a.FromColOff : a.ToColOff) : (from ? a.FromRowOff : a.ToRowOff)) =
          ReadCornerValue(true);
    } else {
      reader_.ReadOuterXml();
    }
  });
}

void TXlsxDrawingLoader::ComputeAnchor(TXlsxDrawingObject& o, IRowColSize* sizes, bool chartSheet) {
  // Without row and column sizes nothing can be measured, and the object keeps only its raw
  // anchor.
  if (!sizes) return;
  TXlsxRawAnchor& a = o.RawAnchor;
  try {
    TClientAnchor anchor = TClientAnchor::CreateNull();
    bool made = false;
    // Starting at row 1 and column 1, a size of X by Y ends at the wanted point, so the far corner
    // names the cell that holds it. Dy2 counts in 255ths of the row height and Dx2 in 1024ths of
    // the column width: a Dy2 of 51 in a row of 20 pixels is 51 * 20 / 255 = 4 pixels, and a Dx2
    // of 256 in a column of 64 pixels is 16. The cell and offsets go back into RawAnchor, where
    // the next block finds them as the from corner.
    if (a.Kind == 0) {
      // The point becomes the top-left cell and the offsets within it.
      const TClientAnchor at = TClientAnchor::CreateFromSize(
          TWbAnchorType::MoveAndResize, 1, 0, 1, 0, DrawingEmuToPixels(a.Y), DrawingEmuToPixels(a.X), sizes);
      a.FromRow = at.Row2;
      a.FromCol = at.Col2;
      a.FromRowOff =
          TDrawingCoordinate::PixelsToEmu(RoundHalfEven(at.Dy2 * RowHeightPx(*sizes, at.Row2) / 255.0)).Emu;
      a.FromColOff =
          TDrawingCoordinate::PixelsToEmu(RoundHalfEven(at.Dx2 * ColWidthPx(*sizes, at.Col2) / 1024.0)).Emu;
    }
    if (a.Kind <= 1) {
      const TWbAnchorType type =
          a.Kind == 0 ? TWbAnchorType::DontMoveDontResize : TWbAnchorType::MoveDontResize;
      // A width or height of 0, or a from cell that is not above 0, makes no anchor, and the
      // object's Anchor stays as it was.
      if (a.Cx > 0 && a.Cy > 0 && a.FromRow > 0 && a.FromCol > 0) {
        anchor = TClientAnchor::CreateFromSize(type, a.FromRow, DrawingEmuToPixels(a.FromRowOff), a.FromCol,
                                               DrawingEmuToPixels(a.FromColOff), DrawingEmuToPixels(a.Cy),
                                               DrawingEmuToPixels(a.Cx), sizes);
        made = true;
      }
    } else if (a.FromRow > 0 && a.ToRow > 0 && a.FromCol > 0 && a.ToCol > 0) {
      // A two-cell anchor is placed by its two corners alone; its size follows from them, so Cx
      // and Cy play no part.
      anchor = TClientAnchor::CreateFromPixelCorners(
          static_cast<TWbAnchorType>(a.EditAs), a.FromRow, DrawingEmuToPixels(a.FromRowOff), a.FromCol,
          DrawingEmuToPixels(a.FromColOff), a.ToRow, DrawingEmuToPixels(a.ToRowOff), a.ToCol,
          DrawingEmuToPixels(a.ToColOff), sizes, false);
      made = true;
    }
    if (!made) return;
    // The cells above are counted from 1. The raw anchor keeps them so, and only the placed anchor
    // takes the decremented ones.
    anchor = anchor.DecCellRefs();
    anchor.InChartCoordinates = chartSheet;
    anchor.CellAnchorType = static_cast<TCellAnchorType>(a.Kind);
    o.Properties->Anchor = anchor;
  } catch (const std::exception& e) {
    // Pixel values out of range end here too; the object loses its placing, not its content.
    Trace(u"A drawing object's anchor cannot be placed: " + What(e));
  }
}

// ---------------------------------------------------------------- drawing objects

void TXlsxDrawingLoader::ReadObject(TXlsxDrawingObject& o, int32_t kind, int32_t depth) {
  TObjectProperties& p = *o.Properties;
  // Set anew for each object, because an anchor with several objects reads them into the same
  // properties. Connectors and groups keep these values, while for a shape, picture or frame a
  // missing fPublished means false.
  p.Published = true;
  p.Macro.clear();
  if (kind == T::sp || kind == T::pic || kind == T::graphicFrame) {
    p.Macro = reader_.GetAttribute(u"macro");
    p.Published = reader_.GetAttributeBool(u"fPublished", false);
  }
  if (kind == T::sp) {
    o.Kind = TXlsxDrawingObjectKind::Shape;
    // Has to exist before the children are read, as ReadTextBody is given a pointer to it.
    if (!p.TextProperties) p.TextProperties = std::make_unique<TObjectTextProperties>();
    p.TextProperties->LockText = reader_.GetAttributeBool(u"fLocksText", true);
    p.LinkedRangeText = reader_.GetAttribute(u"textlink");
    static const TTagSwitch kChildren{T::nvSpPr, T::spPr, T::style, T::txBody};
    ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
      if (child == T::nvSpPr) {
        ReadNonVisual(o);
      } else if (child == T::spPr) {
        ReadShapeProperties(p, TSpPrType::Shape);
      } else if (child == T::style) {
        ReadStyle(p);
      } else if (child == T::txBody) {
        o.HasText = true;
        ReadTextBody(p.TextBody, p.TextProperties.get());
      } else {
        reader_.ReadOuterXml();
      }
    });
    // Waits for the end of the loop: the rotation comes from bodyPr and the horizontal alignment
    // from the first paragraph, and the swap needs both.
    RemapRotatedTextAlignment(*p.TextProperties);
    // A fontRef in the style element sets ShapeFont, so the default below is for a shape that has
    // none.
    if (!p.ShapeProperties->ShapeFont) {
      // The text's font: the theme's minor font in the window text colour.
      p.ShapeProperties->ShapeFont = TShapeFont::CreateShapeFont(
          TFontScheme::Minor, TDrawingColor::FromSystemColor(SystemColorOfName(u"windowText")));
      p.FontReference = p.ShapeProperties->ShapeFont;
    }
  } else if (kind == T::pic) {
    o.Kind = TXlsxDrawingObjectKind::Picture;
    static const TTagSwitch kChildren{T::blipFill, T::nvPicPr, T::spPr, T::style};
    ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
      if (child == T::blipFill) {
        if (IBlipFill fill = ReadBlipFill()) {
          p.SetPicture(fill);
          if (const IBlip& blip = fill->GetBlip()) {
            p.FileName = blip->GetTarget();
            const TBytes& bytes = blip->GetData();
            // The type is judged by the image's first-hand bytes and not by the name in FileName;
            // without bytes it is 9.
            o.PictureType =
                bytes.empty() ? 9 : static_cast<int32_t>(GetImageType(TByteView(bytes.data(), bytes.size())));
          }
        }
      } else if (child == T::nvPicPr) {
        ReadNonVisual(o);
      } else if (child == T::spPr) {
        ReadShapeProperties(p, TSpPrType::Shape);
      } else if (child == T::style) {
        ReadStyle(p);
      } else {
        reader_.ReadOuterXml();
      }
    });
  } else if (kind == T::cxnSp) {
    o.Kind = TXlsxDrawingObjectKind::Connector;
    p.ShapeProperties->IsConnector = true;
    static const TTagSwitch kChildren{T::nvCxnSpPr, T::spPr, T::style};
    ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
      if (child == T::nvCxnSpPr)
        ReadNonVisual(o);
      else if (child == T::spPr)
        ReadShapeProperties(p, TSpPrType::Shape);
      else if (child == T::style)
        ReadStyle(p);
      else
        reader_.ReadOuterXml();
    });
  } else if (kind == T::graphicFrame) {
    o.Kind = TXlsxDrawingObjectKind::GraphicFrame;
    // The frame's graphic is an element of the DrawingML main namespace among the part's own.
    static const TTagSwitch kChildren{T::nvGraphicFramePr, T::xfrm};
    static const TTagSwitch kGraphic{T::graphic};
    const std::u16string& main = reader_.Namespaces().DrawingMainNamespace();
    ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
      // The part's own namespace is tried first, and graphic gives 0 there. Only such a child is
      // looked up again in the main namespace, and one unknown in both is read past.
      if (child == 0 && reader_.ElementTagIn(kGraphic, main) == T::graphic)
        ReadGraphic(o);
      else if (child == T::nvGraphicFramePr)
        ReadNonVisual(o);
      else if (child == T::xfrm)
        ReadTransform(p);
      else
        reader_.ReadOuterXml();
    });
  } else if (kind == T::grpSp) {
    ReadGroup(o, depth);
  } else {
    reader_.ReadOuterXml();
  }
}

// A group and its members, each read as an object of its own.
void TXlsxDrawingLoader::ReadGroup(TXlsxDrawingObject& o, int32_t depth) {
  TObjectProperties& p = *o.Properties;
  o.Kind = TXlsxDrawingObjectKind::Group;
  p.ShapeProperties->ShapeType = 0;
  static const TTagSwitch kChildren{T::grpSpPr,      T::nvGrpSpPr, T::sp,   T::pic,
                                    T::graphicFrame, T::grpSp,     T::cxnSp};
  static const TTagSwitch kProperties{T::xfrm};
  ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
    if (child == T::grpSpPr) {
      // Only the content of grpSpPr lies in the main namespace. The guard ends with this branch,
      // so the group's next child is matched in the drawing's own namespace again.
      TDrawingMainDefault main(reader_);
      ForEachXlsxTag(reader_, kProperties, [&](int32_t part) {
        if (part == T::xfrm)
          ReadTransform(p);
        else
          reader_.ReadOuterXml();
      });
    } else if (child == T::nvGrpSpPr) {
      ReadNonVisual(o);
    } else if (depth + 1 >= MaxGroupDepth) {
      // Nesting past the bound: the deeper members are dropped.
      reader_.ReadOuterXml();
      // The group itself stays, with the members above the bound. The bound also limits how deep
      // ReadObject and ReadGroup can call each other, which the file's nesting would otherwise
      // decide.
      Trace(u"Drawing groups nest too deep: the deeper members are left out.");
    } else {
      auto member = std::make_unique<TXlsxDrawingObject>();
      member->Properties->Lock = p.Lock;
      member->Properties->Print = p.Print;
      // A child that is no drawing object comes here as well: ReadObject reads past it, Kind stays
      // None and the member is dropped. An exception in a member is not caught here, so it costs
      // the whole anchor.
      ReadObject(*member, child, depth + 1);
      if (member->Kind != TXlsxDrawingObjectKind::None) o.Children.push_back(std::move(member));
    }
  });
}

// Serves shapes, pictures, connectors, frames and groups alike, as the child's own name tells
// which fields to fill.
void TXlsxDrawingLoader::ReadNonVisual(TXlsxDrawingObject& o) {
  TObjectProperties& p = *o.Properties;
  static const TTagSwitch kChildren{T::cNvPr, T::cNvSpPr, T::cNvPicPr, T::cNvCxnSpPr, T::cNvGraphicFramePr};
  // The children of the locks elements lie in the DrawingML main namespace.
  static const TTagSwitch kPictureParts{T::picLocks, T::extLst};
  static const TTagSwitch kExt{T::ext};
  static const TTagSwitch kCamera{T::a14_cameraTool};
  static const TTagSwitch kConnectionParts{T::stCxn, T::endCxn};
  static const TTagSwitch kFrameParts{T::graphicFrameLocks};
  ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
    if (child == T::cNvPr) {
      ReadCNvPr(p);
    } else if (child == T::cNvSpPr) {
      o.TextBox = reader_.GetAttributeBool(u"txBox", false);
      reader_.ReadOuterXml();
    } else if (child == T::cNvPicPr) {
      p.PreferRelativeResize = reader_.GetAttributeBool(u"preferRelativeResize", true);
      // Switched after the attributes of cNvPicPr and only for its children; at the end of the
      // branch the siblings are matched in the drawing's namespace again.
      TDrawingMainDefault main(reader_);
      ForEachXlsxTag(reader_, kPictureParts, [&](int32_t part) {
        if (part == T::picLocks) {
          p.LockAspectRatio = reader_.GetAttributeBool(u"noChangeAspect", false);
          reader_.ReadOuterXml();
          return;
        }
        if (part != T::extLst) {
          reader_.ReadOuterXml();
          return;
        }
        ForEachXlsxTag(reader_, kExt, [&](int32_t ext) {
          // An extension other than the camera tool's is read past, so HasLinkedRange is set only
          // for a picture that carries this one.
          if (ext != T::ext || reader_.AttributeView(u"uri") != kCameraToolUri) {
            reader_.ReadOuterXml();
            return;
          }
          ForEachXlsxTag(reader_, kCamera, [&](int32_t tool) {
            if (tool == T::a14_cameraTool) {
              p.HasLinkedRange = true;
              p.LinkedRangeText = reader_.GetAttribute(u"cellRange");
              p.SourceShapeId = reader_.GetAttribute(u"spid");
            }
            reader_.ReadOuterXml();
          });
        });
      });
    } else if (child == T::cNvCxnSpPr) {
      TDrawingMainDefault main(reader_);
      ForEachXlsxTag(reader_, kConnectionParts, [&](int32_t part) {
        if (part == T::stCxn || part == T::endCxn) {
          // A connection without id or index is not attached; one that no 32-bit number holds neither.
          const int64_t id = reader_.GetAttributeInt64(u"id", -1);
          const int64_t idx = reader_.GetAttributeInt64(u"idx", -1);
          // Stays as constructed unless both numbers pass: an id of 7 without idx has -1 for idx
          // and gives no connection. It is assigned in either case, so it also replaces a
          // connection read before.
          TShapeConnector c;
          if (id >= 0 && id < std::numeric_limits<int32_t>::max() && idx >= 0 &&
              idx < std::numeric_limits<int32_t>::max())
            c = TShapeConnector::Create(static_cast<int32_t>(id), static_cast<int32_t>(idx));
          (part == T::stCxn ? p.ShapeProperties->StartConnection : p.ShapeProperties->EndConnection) = c;
        }
        reader_.ReadOuterXml();
      });
    } else if (child == T::cNvGraphicFramePr) {
      TDrawingMainDefault main(reader_);
      ForEachXlsxTag(reader_, kFrameParts, [&](int32_t part) {
        if (part == T::graphicFrameLocks)
          p.LockAspectRatio = reader_.GetAttributeBool(u"noChangeAspect", false);
        reader_.ReadOuterXml();
      });
    } else {
      reader_.ReadOuterXml();
    }
  });
}

// Switches to the main namespace for the links and extensions inside; unprefixed attributes have
// no namespace and are not touched by that. An id of -7 ends up as -1, just as a missing one does.
void TXlsxDrawingLoader::ReadCNvPr(TObjectProperties& p) {
  TDrawingMainDefault main(reader_);
  // An id that is missing, negative or no number stays -1: the sheet gives the object a fresh one.
  p.ShapeId = std::max<int64_t>(reader_.GetAttributeInt64(u"id", -1), -1);
  p.ShapeName = reader_.GetAttribute(u"name");
  p.Description = reader_.GetAttribute(u"descr");
  p.Hidden = reader_.GetAttributeBool(u"hidden", false);
  p.AltTitle = reader_.GetAttribute(u"title");
  static const TTagSwitch kChildren{T::hlinkClick, T::hlinkHover, T::extLst};
  static const TTagSwitch kExt{T::ext};
  static const TTagSwitch kCompat{T::a14_compatExt};
  ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
    if (child == T::hlinkClick || child == T::hlinkHover) {
      ReadHyperlink(child == T::hlinkClick ? p.HyperlinkClick : p.HyperlinkHover);
    } else if (child == T::extLst) {
      ForEachXlsxTag(reader_, kExt, [&](int32_t ext) {
        if (ext == T::ext && reader_.AttributeView(u"uri") == kCompatExtUri) {
          ForEachXlsxTag(reader_, kCompat, [&](int32_t compat) {
            if (compat == T::a14_compatExt) p.SourceShapeId = reader_.GetAttribute(u"spid");
            // Reading an attribute does not move the reader, so this call is needed whether or not
            // the element was the one looked for.
            reader_.ReadOuterXml();
          });
        } else {
          // An extension with another identifier is kept as its XML. With several of them the last
          // one stays, as each overwrites the one before.
          p.CompatExtXml = reader_.ReadOuterXml();
        }
      });
    } else {
      reader_.ReadOuterXml();
    }
  });
}

// Serves the links of objects and of text runs. Without an id the link is an error only under
// ErrorActionInvalidHyperlink; otherwise it is read like the others but gets no target, so a link
// that has only an action survives.
void TXlsxDrawingLoader::ReadHyperlink(TDrawingHyperlink& link) {
  link = TDrawingHyperlink::Empty();
  const std::u16string id = reader_.GetRelAttribute(u"id");
  if (id.empty()) {
    if (reader_.ErrorActions() & TOpenXmlReader::ErrorActionInvalidHyperlink)
      RaiseXlsAdapterError(TXlsAdapterError::InvalidHyperlink);
  } else {
    try {
      // The target is kept as text: never opened, whether inside the package or outside.
      link.Target = reader_.GetRelationshipTarget(id);
    } catch (const std::exception&) {
      // Target stays empty as set by the reset above, and the action, the tooltip and the flags
      // are still read.
      Trace(u"A drawing hyperlink names no relationship: " + id);
    }
  }
  link.HyperlinkBase = hyperlinkBase_;
  link.Action = reader_.GetAttribute(u"action");
  link.Tooltip = reader_.GetAttribute(u"tooltip");
  link.TargetFrame = reader_.GetAttribute(u"tgtFrame");
  link.HighlightClick = reader_.GetAttributeBool(u"highlightClick", false);
  link.History = reader_.GetAttributeBool(u"history", true);
  link.EndSound = reader_.GetAttributeBool(u"endSnd", false);
  // Comes last, because the attributes above belong to the element that this call leaves.
  reader_.ReadOuterXml();
}

void TXlsxDrawingLoader::ReadGraphic(TXlsxDrawingObject& o) {
  TObjectProperties& p = *o.Properties;
  // graphic and graphicData lie in the main namespace, while what graphicData holds lies in the
  // one its uri names, so the branches below put a second guard inside this one.
  TDrawingMainDefault main(reader_);
  static const TTagSwitch kChildren{T::graphicData};
  static const TTagSwitch kChart{T::chart};
  static const TTagSwitch kWebExtension{T::webextensionref};
  ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
    if (child != T::graphicData) {
      reader_.ReadOuterXml();
      return;
    }
    // With several graphicData children the last one wins.
    p.Extension.reset();
    const std::u16string uri = reader_.GetAttribute(u"uri");
    // The data's elements lie in the namespace its uri names.
    if (uri == kChartUri || uri == kStrictChartUri) {
      TDrawingMainDefault chart(reader_, uri);
      ForEachXlsxTag(reader_, kChart, [&](int32_t part) {
        if (part == T::chart) {
          auto e = std::make_shared<TXlsxObjectExtension>();
          e->Kind = TExtensionType::Chart;
          e->RelationshipId = reader_.GetRelAttribute(u"id");
          p.Extension = std::move(e);
          // The frame is only marked as a chart and given its relationship id; the chart's own
          // part is not opened here.
          p.ShapeProperties->ShapeType = 201;
        }
        reader_.ReadOuterXml();
      });
    } else if (uri == kSlicerUri || uri == kTimeslicerUri) {
      // Both slicer kinds come under one uri, so the namespace required around the element tells
      // them apart; a timeline is settled by its uri before this counts. It is asked for here,
      // before ReadOuterXml moves the reader away.
      const bool slicer2012 = reader_.CurrentRequiresNamespace().find(u"2012/slicer") != std::u16string::npos;
      auto e = std::make_shared<TXlsxObjectExtension>();
      e->Kind = uri == kTimeslicerUri ? TExtensionType::Timeline
                : slicer2012          ? TExtensionType::TableSlicer
                                      : TExtensionType::Slicer;
      e->Xml = reader_.ReadOuterXml();
      p.Extension = std::move(e);
    } else if (uri == kWebExtensionUri) {
      TDrawingMainDefault extension(reader_, uri);
      ForEachXlsxTag(reader_, kWebExtension, [&](int32_t part) {
        if (part == T::webextensionref) {
          const std::u16string id = reader_.GetRelAttribute(u"id");
          // Without an id there is no part to read, and the frame gets no extension. With one the
          // part is read at once, unlike a chart's, so an exception from it costs the anchor.
          if (!id.empty()) {
            auto e = std::make_shared<TXlsxWebExtension>(reader_.ReadRelatedPartTree(id));
            e->RelationshipId = id;
            p.Extension = std::move(e);
          }
        }
        reader_.ReadOuterXml();
      });
    } else {
      reader_.ReadOuterXml();
    }
  });
}

// ---------------------------------------------------------------- shape properties

void TXlsxDrawingLoader::ReadShapeProperties(TObjectProperties& p, TSpPrType mode) {
  TDrawingMainDefault main(reader_);
  TShapeProperties& shape = *p.ShapeProperties;
  // Made before the children are read, because ReadGeometry and the extensions write to the
  // options without a check. ReadTransform has a check of its own, as groups and frames call it
  // without coming through here.
  if (!shape.ShapeOptions) shape.ShapeOptions = CreateShapeOptionList();
  const int32_t blackWhite = BlackWhiteWords().Value(reader_.AttributeView(u"bwMode"), 0);
  shape.ShapeOptions->SetNumber(kBlackWhiteMode, blackWhite, 0);
  static const TTagSwitch kChildren{T::noFill,   T::solidFill, T::gradFill,  T::blipFill, T::pattFill,
                                    T::grpFill,  T::effectLst, T::effectDag, T::scene3d,  T::sp3d,
                                    T::custGeom, T::prstGeom,  T::ln,        T::extLst,   T::xfrm};
  ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
    // The mode narrows which children count: Shape takes them all, ChartElement leaves out
    // geometry and transform, and GeometryOnly takes the geometry alone. Children left out are
    // still read past.
    const bool isFill = child == T::noFill || child == T::solidFill || child == T::gradFill ||
                        child == T::blipFill || child == T::pattFill || child == T::grpFill;
    if (mode != TSpPrType::GeometryOnly && isFill) {
      IFillStyle fill;
      ReadFill(fill);
      // A fill that yields none (an empty solidFill) leaves the shape's fill as it was.
      if (fill) p.Fill = TShapeFill::CreateShapeFill(fill->Kind() != TFillStyleType::NoFill, fill);
    } else if (mode != TSpPrType::GeometryOnly &&
               (child == T::effectLst || child == T::effectDag || child == T::scene3d || child == T::sp3d)) {
      // One style gathers these elements, so a scene3d after an effectLst is read into the same
      // object rather than into a new one.
      if (!p.Effects) p.Effects = TEffectStyle::CreateEffectStyle();
      ReadEffectElement(*p.Effects);
    } else if ((child == T::custGeom || child == T::prstGeom) && mode != TSpPrType::ChartElement) {
      ReadGeometry(p, child == T::custGeom);
    } else if (child == T::ln && mode != TSpPrType::GeometryOnly) {
      // An ln element switches the line on whatever fill it holds, and a later lnRef does not
      // switch it off again.
      ReadLine(p, true);
    } else if (child == T::extLst && mode != TSpPrType::GeometryOnly) {
      ReadShapePropertiesExtensions(p);
    } else if (child == T::xfrm && mode == TSpPrType::Shape) {
      ReadTransform(p);
    } else {
      reader_.ReadOuterXml();
    }
  });
}

// The hidden fill and line are weighed against p.Fill and p.Line as read so far. This counts on
// the extension list standing after the fill and line elements, as it does in DrawingML.
void TXlsxDrawingLoader::ReadShapePropertiesExtensions(TObjectProperties& p) {
  static const TTagSwitch kExt{T::ext};
  static const TTagSwitch kInner{T::a14_shadowObscured, T::a14_hiddenFill, T::a14_hiddenLine};
  ForEachXlsxTag(reader_, kExt, [&](int32_t ext) {
    const std::u16string uri = ext == T::ext ? reader_.GetAttribute(u"uri") : std::u16string();
    if (uri == kShadowObscuredUri) {
      ForEachXlsxTag(reader_, kInner, [&](int32_t inner) {
        if (inner == T::a14_shadowObscured)
          p.ShapeProperties->ShapeOptions->SetBool(kShadowObscured, reader_.GetAttributeBool(u"val", false));
        reader_.ReadOuterXml();
      });
    } else if (uri == kHiddenFillUri) {
      ForEachXlsxTag(reader_, kInner, [&](int32_t inner) {
        if (inner == T::a14_hiddenFill)
          ReadHiddenFill(p);
        else
          reader_.ReadOuterXml();
      });
    } else if (uri == kHiddenLineUri) {
      ForEachXlsxTag(reader_, kInner, [&](int32_t inner) {
        if (inner == T::a14_hiddenLine)
          ReadHiddenLine(p);
        else
          reader_.ReadOuterXml();
      });
    } else {
      reader_.ReadOuterXml();
    }
  });
}

// The fill Office 2010 keeps for a shape whose own fill is none: it stands in for the fill, disabled.
void TXlsxDrawingLoader::ReadHiddenFill(TObjectProperties& p) {
  bool first = true;
  // The first fill element among the children is the hidden fill.
  static const TTagSwitch kNone{};
  ForEachXlsxTag(reader_, kNone, [&](int32_t) {
    IFillStyle hidden;
    // ReadFill answers false and leaves the reader in place when the element is no fill, which is
    // why ReadOuterXml can still take it here. Once one fill has been read, first keeps the later
    // ones from being tried.
    if (!first || !ReadFill(hidden)) {
      reader_.ReadOuterXml();
      return;
    }
    first = false;
    const IShapeFill& current = p.Fill;
    // True when the shape has no fill, an explicit noFill or a fill that is switched off. A fill
    // that is on stays, and the hidden one just read is dropped.
    const bool standsIn =
        !current || !current->GetFillStyle() || IsNoFill(current->GetFillStyle()) || !current->GetFilled();
    if (!hidden || !standsIn) return;
    // current refers to p.Fill itself, so this has to be worked out before p.Fill is replaced. It
    // is true only over an explicit noFill, and ReadStyle then keeps the fill off. A shape that
    // named no fill leaves it false, and its style may still switch one on.
    p.HiddenFillOverNoFill = current && IsNoFill(current->GetFillStyle());
    p.HasHiddenFill = true;
    p.Fill = TShapeFill::CreateShapeFill(false, hidden);
  });
}

void TXlsxDrawingLoader::ReadHiddenLine(TObjectProperties& p) {
  const IShapeLine& current = p.Line;
  const IFillStyle currentFill =
      current && current->GetLineStyle() ? current->GetLineStyle()->GetFill() : nullptr;
  const bool standsIn =
      !current || !current->GetLineStyle() || !currentFill || IsNoFill(currentFill) || !current->GetHasLine();
  if (!standsIn) {
    reader_.ReadOuterXml();
    return;
  }
  // True only over a line with an explicit noFill, which ReadStyle then keeps off. When the shape
  // named no line at all it is false, and a style reference may switch the line on.
  p.HiddenLineOverNoLine = current && IsNoFill(currentFill);
  p.HasHiddenLine = true;
  ReadLine(p, false);
}

void TXlsxDrawingLoader::ReadTransform(TObjectProperties& p) {
  TDrawingMainDefault main(reader_);
  TShapeProperties& shape = *p.ShapeProperties;
  shape.FlipH = reader_.GetAttributeBool(u"flipH", false);
  shape.FlipV = reader_.GetAttributeBool(u"flipV", false);
  double rotation = reader_.GetAttributeAngle(u"rot", 0);
  // A flip in one direction alone mirrors the sense of the turn: an angle of 30 with flipH only is
  // stored as -30, with both flips or none as 30.
  if (shape.FlipH != shape.FlipV) rotation = -rotation;
  if (!shape.ShapeOptions) shape.ShapeOptions = CreateShapeOptionList();
  shape.ShapeOptions->SetFixed(kRotation, rotation, 0.0);
  static const TTagSwitch kChildren{T::off, T::ext, T::chOff, T::chExt};
  ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
    if (child == T::off) {
      p.Offset = {reader_.GetAttributeCoordinate(u"x", 0), reader_.GetAttributeCoordinate(u"y", 0)};
    } else if (child == T::ext) {
      p.Extent = {reader_.GetAttributeInt64(u"cx", 0), reader_.GetAttributeInt64(u"cy", 0)};
    } else if (child == T::chOff) {
      // chOff and chExt belong to a group's transform. They are kept as read, and no member is
      // moved or scaled by them here.
      p.ChildOffset =
          TDrawingPoint{reader_.GetAttributeCoordinate(u"x", 0), reader_.GetAttributeCoordinate(u"y", 0)};
    } else if (child == T::chExt) {
      p.ChildExtent = TDrawingSize{reader_.GetAttributeInt64(u"cx", 0), reader_.GetAttributeInt64(u"cy", 0)};
    }
    reader_.ReadOuterXml();
  });
}

// The trace entry of a guide of a geometry read with the guide at its default.
void TXlsxDrawingLoader::TraceBadGuide(const std::u16string& name, const std::u16string& formula) const {
  // Leaves early so that no message is put together when no trace is being kept.
  if (!IsErrorTraceActive()) return;
  // The reader may have no current part; the message then does without its name.
  const std::u16string part = reader_.CurrentPart() ? reader_.CurrentPart()->PartName : std::u16string();
  std::u16string message = u"The guide \"" + name + u"\" of a shape's geometry";
  if (!part.empty()) message += u" in " + part;
  message += u" holds \"" + formula + u"\", which is not a formula it can read; it reads as its default.";
  ReportRecoverableError(
      std::make_unique<TXlsxInvalidAttributeError>(std::move(message), part, u"gd", u"fmla", formula));
}

// The shape's geometry; a prstGeom's adjust values also become the escher adjust options.
void TXlsxDrawingLoader::ReadGeometry(TObjectProperties& p, bool custom) {
  TShapeProperties& shape = *p.ShapeProperties;
  const std::u16string preset = custom ? std::u16string() : reader_.GetAttribute(u"prst");
  // Set from the name before the geometry is read, so the type stays even when the geometry is
  // left out below.
  if (!custom) shape.ShapeType = PresetNameToShapeType(preset);
  // The text keeps no declaration of the default namespace it inherited: the geometry's reader binds it.
  const std::u16string inherited = reader_.XmlReader()->InScopeDefaultNamespace();
  // The geometry is read from its own text, so that a fault in it finds the reader already past
  // the element and the shape's other properties can follow.
  const std::u16string xml = reader_.ReadOuterXml();
  // A tolerant read gives a guide it cannot read its default and keeps the geometry.
  TBadGuideHandler onBadGuide;
  if (reader_.Tolerant()) {
    onBadGuide = [this](const std::u16string& name, const std::u16string& formula) {
      TraceBadGuide(name, formula);
    };
  }
  try {
    shape.ShapeGeom = ReadShapeGeometryXml(xml, preset, inherited, onBadGuide);
  } catch (const std::exception& e) {
    // A geometry that cannot be read (a path or a handle naming a guide before it is defined; in a
    // strict read also a guide's formula without its arguments) costs the geometry only; the preset's
    // name stays.
    Trace(u"A shape's geometry is left out: " + What(e));
    // A preset falls back to the geometry of its name, without the file's adjust values; a custom
    // one has nothing to fall back to. The return skips the adjust options too.
    shape.ShapeGeom = custom ? nullptr : TShapeGeom::Create(preset);
    return;
  }
  if (custom || !shape.ShapeGeom) return;
  const TShapeGuideList& values = shape.ShapeGeom->GetAdjustValues();
  for (int32_t i = 0; i < values.Count(); ++i) {
    const IShapeGuide& guide = values.GetItem(i);
    int32_t id = 0;
    // Only a guide with a constant value has a number to pass on. A guide with another formula, or
    // with a name that stands for no escher option, is skipped.
    const auto* value = guide ? dynamic_cast<const TShapeVal*>(&guide->GetFormula()) : nullptr;
    if (!value || !AdjustNameToPropertyId(guide->GetName(), id)) continue;
    int64_t escherDefault = 0;
    // The conversion depends on the option and on the shape type, so ShapeType has to be set by
    // now. It also hands back the escher default, which SetNumber gets along with the value.
    const int64_t v = DrawingMLAdjustToEscher(id, shape.ShapeType, value->Value(), escherDefault);
    shape.ShapeOptions->SetNumber(id, v, escherDefault);
  }
}

// ---------------------------------------------------------------- lines and effects

void TXlsxDrawingLoader::ReadLine(TObjectProperties& p, bool enabled) {
  ILineStyle style = ReadLineStyle();
  // A line the shape already has is kept and given the new style; one is made only when there is
  // none. ReadHiddenLine passes false for enabled, so its style is stored without the line being
  // shown.
  if (p.Line) {
    p.Line->SetLineStyle(std::move(style));
    p.Line->SetHasLine(enabled);
  } else {
    p.Line = TShapeLine::CreateShapeLine(enabled, std::move(style));
  }
}

// ---------------------------------------------------------------- style references

void TXlsxDrawingLoader::ReadStyle(TObjectProperties& p) {
  // Adds the theme references to what spPr gave. It looks at p.Fill, p.Line and the hidden flags,
  // so spPr has to be read first, which is the order DrawingML sets. In each branch idx is read
  // before ReadColor, as that moves the reader on.
  TDrawingMainDefault main(reader_);
  static const TTagSwitch kChildren{T::fillRef, T::lnRef, T::effectRef, T::fontRef};
  ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
    if (child == T::fillRef) {
      const int32_t idx = reader_.GetAttributeInt(u"idx", 0);
      const std::optional<TDrawingColor> color = ReadColor();
      // References count from 1, and those above 1000 point into a second list: 3 gives index 2,
      // and 1002 gives index 1 with the last argument below true. 0 and 1000 give index 0.
      const int32_t index = idx >= 1 && idx <= 999 ? idx - 1 : idx > 1000 ? idx - 1001 : 0;
      const IShapeFill current = p.Fill;
      const bool currentNoFill = current && IsNoFill(current->GetFillStyle());
      // An explicit noFill wins over the reference. An idx of 0 or 1000 switches the fill off only
      // when the shape has none of its own: a shape with a solidFill and idx 0 stays filled.
      bool enabled = idx >= 0 && !p.HiddenFillOverNoFill && !currentNoFill;
      if ((idx == 0 || idx == 1000) && !current) enabled = false;
      IFillStyle own = current ? current->GetFillStyle() : nullptr;
      // A hidden fill that stands in for the shape's own is not its fill once the style gives one.
      if (p.HasHiddenFill && enabled) own = nullptr;
      p.Fill = TShapeFill::CreateShapeFillRef(own, enabled, index, color, idx >= 1000);
    } else if (child == T::lnRef) {
      const int32_t idx = reader_.GetAttributeInt(u"idx", 0);
      const std::optional<TDrawingColor> color = ReadColor();
      const bool enabled = idx != 0 && idx != 1000;
      // Both ranges are brought to an index from 0: 2 gives 1, 1002 becomes 2 and then 1 as well,
      // and 0, 1000 or a negative number gives 0.
      int32_t index = idx >= 1000 ? idx - 1000 : idx;
      index = index <= 0 ? 0 : index - 1;
      // A line hidden over an explicit noFill stays off. Otherwise a line that is on stays on, and
      // only one that is off takes its state from the reference.
      if (p.HiddenLineOverNoLine) {
        if (p.Line) p.Line->SetHasLine(false);
      } else if (p.Line) {
        if (!p.Line->GetHasLine()) p.Line->SetHasLine(enabled);
      } else {
        p.Line = TShapeLine::CreateShapeLineRef(enabled, nullptr, color, index);
      }
      // Index and colour go onto the line even when its style came from the shape, so a line can
      // hold both a style of its own and the reference.
      if (p.Line) {
        p.Line->SetIndex(index);
        p.Line->SetColor(color);
      }
    } else if (child == T::effectRef) {
      const int32_t idx = reader_.GetAttributeInt(u"idx", 0);
      const std::optional<TDrawingColor> color = ReadColor();
      // A reference without a colour gets the empty colour, as this call takes no optional; the
      // font reference below does the same.
      p.EffectStyleRef = TShapeEffects::CreateShapeEffects(idx, color.value_or(TDrawingColor::EmptyColor()));
      p.ShapeProperties->ShapeEffects = p.EffectStyleRef;
    } else if (child == T::fontRef) {
      const int32_t idx = FontSchemeTag(reader_.AttributeView(u"idx"));
      const TFontScheme scheme = idx == T::minor   ? TFontScheme::Minor
                                 : idx == T::major ? TFontScheme::Major
                                                   : TFontScheme::None;
      const std::optional<TDrawingColor> color = ReadColor();
      p.FontReference = TShapeFont::CreateShapeFont(scheme, color.value_or(TDrawingColor::EmptyColor()));
      // This is what keeps ReadObject from putting in its default font. It holds for an idx other
      // than minor and major too, which gives the scheme None.
      p.ShapeProperties->ShapeFont = p.FontReference;
    } else {
      reader_.ReadOuterXml();
    }
  });
}

// ---------------------------------------------------------------- text

void TXlsxDrawingLoader::ReadTextBody(TTxPr& txPr, TObjectTextProperties* textProperties) {
  // An empty element has no children and no end element, so one Read steps past it and txPr stays
  // as the caller passed it.
  if (reader_.IsEmptyElement()) {
    reader_.Read();
    return;
  }
  TDrawingMainDefault main(reader_);
  std::vector<TDrawingTextParagraph> paragraphs;
  static const TTagSwitch kChildren{T::bodyPr, T::lstStyle, T::p};
  ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
    if (child == T::bodyPr) {
      ReadBodyProperties(txPr, textProperties);
    } else if (child == T::lstStyle) {
      txPr.ListStyle.clear();
      txPr.ListStyle = reader_.ReadOuterXml();
    } else if (child == T::p) {
      paragraphs.push_back(ReadParagraph());
    } else {
      reader_.ReadOuterXml();
    }
  });
  if (!paragraphs.empty() && textProperties) {
    // The object has a single alignment, so the first paragraph speaks for the whole text. Its
    // value replaces the one ReadBodyProperties took from anchorCtr, which stays only when there
    // are no paragraphs. Both justified forms give 5, distributed 7, and a missing alignment 1.
    const NullableTDrawingAlignment& algn = paragraphs.front().GetProperties().Alignment;
    int32_t h = 1;
    if (algn.HasValue()) {
      switch (algn.Value()) {
        case TDrawingAlignment::Center:
          h = 2;
          break;
        case TDrawingAlignment::Right:
          h = 3;
          break;
        case TDrawingAlignment::Justified:
        case TDrawingAlignment::JustifiedLow:
          h = 5;
          break;
        case TDrawingAlignment::Distributed:
          h = 7;
          break;
        default:
          h = 1;
      }
    }
    textProperties->HAlignment = h;
  }
  txPr.Text = TDrawingRichString::Create(std::move(paragraphs));
}

void TXlsxDrawingLoader::ReadBodyProperties(TTxPr& txPr, TObjectTextProperties* textProperties) {
  const TOpenXmlReader& r = reader_;
  // The defaults are DrawingML's own: at 914400 EMU to the inch, 91440 is a tenth of an inch and
  // 45720 half of that. The attributes are all read before ReadOuterXml below takes the element
  // from the reader.
  const int64_t left = r.GetAttributeCoordinate(u"lIns", 91440),
                top = r.GetAttributeCoordinate(u"tIns", 45720);
  const int64_t right = r.GetAttributeCoordinate(u"rIns", 91440);
  const int64_t bottom = r.GetAttributeCoordinate(u"bIns", 45720);
  const auto anchor = static_cast<TTextAnchoringType>(TextAnchorWords().Value(r.AttributeView(u"anchor"), 0));
  const bool anchorCenter = r.GetAttributeBool(u"anchorCtr", false);
  const bool upright = r.GetAttributeBool(u"upright", false);
  std::optional<double> rotation;
  // A rot written out as 0 is kept as 0, while a missing one leaves rotation without a value.
  if (!r.GetAttribute(u"rot").empty()) rotation = r.GetAttributeAngle(u"rot", 0);
  const auto vertOverflow =
      static_cast<TTextVertOverflow>(VerticalOverflowWords().Value(r.AttributeView(u"vertOverflow"), 0));
  const auto horzOverflow =
      static_cast<TTextHorzOverflow>(HorizontalOverflowWords().Value(r.AttributeView(u"horzOverflow"), 0));
  const auto vertical =
      static_cast<TTextVerticalType>(TextVerticalWords().Value(r.AttributeView(u"vert"), 0));
  static const TTagSwitch kWraps{T::none};
  // Text wraps unless the attribute says none, so a missing or unknown word means wrapping.
  const bool wrap = kWraps(r.AttributeView(u"wrap")) != T::none;
  const std::u16string inherited = reader_.XmlReader()->InScopeDefaultNamespace();
  std::u16string xml = reader_.ReadOuterXml();
  static const TTagSwitch kAutoFit{T::spAutoFit};
  // The reader is past the element by now, so the autofit is looked for in the kept text. This has
  // to run before Create below, which moves xml away.
  const bool autoFit = HoldsElement(xml, inherited, reader_.DefaultNamespace(), kAutoFit, T::spAutoFit);
  txPr.BodyPr = TBodyPr::Create(Coordinate(left), Coordinate(top), Coordinate(right), Coordinate(bottom),
                                anchor, anchorCenter, upright, vertical, rotation, std::move(xml), autoFit,
                                wrap, vertOverflow, horzOverflow);
  if (!textProperties) return;
  // Three of the vertical forms become a rotation. The others, such as eaVert and mongolianVert,
  // give None here and are kept only in BodyPr.
  textProperties->TextRotation = vertical == TTextVerticalType::Vert          ? TTextRotation::Rotated90Cw
                                 : vertical == TTextVerticalType::Vert270     ? TTextRotation::Rotated90Ccw
                                 : vertical == TTextVerticalType::WordArtVert ? TTextRotation::Vertical
                                                                              : TTextRotation::None;
  textProperties->VAlignment = static_cast<int32_t>(anchor);
  textProperties->HAlignment = anchorCenter ? 2 : 1;
}

TDrawingTextParagraph TXlsxDrawingLoader::ReadParagraph() {
  std::vector<TDrawingTextRun> runs;
  TDrawingParagraphProperties properties = TDrawingParagraphProperties::Default();
  TDrawingTextProperties endProperties = TDrawingTextProperties::Empty();
  std::u16string kept;
  // A run, a line break or a field: its rPr and the text of its t.
  const auto readRun = [&](std::u16string& text) {
    // text is written only when the element holds a t, so the callers pass in an empty string.
    TMutableDrawingTextProperties run = TMutableDrawingTextProperties::CreateFromEmpty();
    static const TTagSwitch kRunParts{T::t, T::rPr};
    ForEachXlsxTag(reader_, kRunParts, [&](int32_t part) {
      if (part == T::t)
        text = reader_.ReadElementText();
      else if (part == T::rPr)
        ReadRunProperties(run);
      else
        reader_.ReadOuterXml();
    });
    return run.ToProperties();
  };
  static const TTagSwitch kChildren{T::pPr, T::r, T::br, T::fld, T::endParaRPr};
  static const TTagSwitch kDefaults{T::defRPr};
  ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
    if (child == T::pPr) {
      const TOpenXmlReader& r = reader_;
      // These defaults are for attributes missing from a pPr that is there; a paragraph without
      // pPr keeps what Default gave.
      properties.MarginLeft = r.GetAttributeInt(u"marL", 347663);
      properties.MarginRight = r.GetAttributeInt(u"marR", 0);
      properties.Level = r.GetAttributeInt(u"lvl", 0);
      properties.Indent = TDrawingCoordinate::FromEmu(r.GetAttributeCoordinate(u"indent", -342900));
      const int32_t algn = ParagraphAlignmentWords().Value(r.AttributeView(u"algn"), -1);
      properties.Alignment.Clear();
      if (algn >= 0)
        properties.Alignment = NullableTDrawingAlignment::Create(static_cast<TDrawingAlignment>(algn));
      properties.DefaultTabSize = TDrawingCoordinate::FromEmu(r.GetAttributeCoordinate(u"defTabSz", 0));
      properties.RightToLeft = r.GetAttributeNullableBool(u"rtl");
      properties.EastAsianLineBreak = r.GetAttributeBool(u"eaLnBrk", true);
      properties.LatinLineBreak = r.GetAttributeBool(u"latinLnBrk", true);
      properties.HangingPunctuation = r.GetAttributeBool(u"hangingPunct", false);
      properties.FontAlignment =
          static_cast<TDrawingFontAlign>(FontAlignmentWords().Value(r.AttributeView(u"fontAlgn"), 3));
      ForEachXlsxTag(reader_, kDefaults, [&](int32_t part) {
        if (part != T::defRPr) {
          reader_.ReadOuterXml();
          return;
        }
        TMutableDrawingTextProperties defaults = TMutableDrawingTextProperties::CreateFromEmpty();
        ReadRunProperties(defaults);
        // Done after the attributes above are set, because the result replaces properties as a
        // whole.
        properties = properties.WithDefaultRunProperties(defaults.ToProperties());
      });
    } else if (child == T::r) {
      std::u16string text;
      const TDrawingTextProperties run = readRun(text);
      runs.push_back(TDrawingTextRun::Create(std::move(text), run));
    } else if (child == T::br) {
      std::u16string ignored;
      const TDrawingTextProperties run = readRun(ignored);
      // A break becomes a run holding one line feed with the break's own properties, and a text
      // found inside it is dropped.
      runs.push_back(TDrawingTextRun::Create(u"\n", run));
    } else if (child == T::fld) {
      // type and id are attributes of the field itself, so they are read before readRun goes into
      // its children.
      std::u16string type = reader_.GetAttribute(u"type"), id = reader_.GetAttribute(u"id"), text;
      const TDrawingTextProperties run = readRun(text);
      runs.push_back(TDrawingTextRun::CreateField(std::move(type), std::move(id), std::move(text), run));
    } else if (child == T::endParaRPr) {
      TMutableDrawingTextProperties end = TMutableDrawingTextProperties::CreateFromEmpty();
      ReadRunProperties(end);
      endProperties = end.ToProperties();
    } else {
      // Each unknown child overwrites the one before, so the last of them is kept.
      kept = reader_.ReadOuterXml();
    }
  });
  return TDrawingTextParagraph::Create(std::move(runs), properties, endProperties, std::move(kept));
}

// Serves runs, paragraph ends and default run properties. The nullable attributes keep missing and
// false apart: a b of 0 gives false, and no b gives no value.
void TXlsxDrawingLoader::ReadRunProperties(TMutableDrawingTextProperties& m) {
  TDrawingMainDefault main(reader_);
  const TOpenXmlReader& r = reader_;
  TDrawingTextAttributes& a = m.Attributes;
  a.Kumimoji = r.GetAttributeNullableBool(u"kumimoji");
  a.Lang = r.GetAttribute(u"lang");
  a.AltLang = r.GetAttribute(u"altLang");
  a.Size = r.GetAttributeNullableInt(u"sz");
  a.Bold = r.GetAttributeNullableBool(u"b");
  a.Italic = r.GetAttributeNullableBool(u"i");
  const int32_t u = UnderlineWords().Value(r.AttributeView(u"u"), -1);
  // An unknown word is treated like a missing one: the value stays cleared instead of taking the
  // first word of the list.
  a.Underline.Clear();
  if (u >= 0) a.Underline = NullableTDrawingUnderlineStyle::Create(static_cast<TDrawingUnderlineStyle>(u));
  const int32_t strike = StrikeWords().Value(r.AttributeView(u"strike"), -1);
  a.Strike.Clear();
  if (strike >= 0) a.Strike = NullableTDrawingTextStrike::Create(static_cast<TDrawingTextStrike>(strike));
  a.Kern = r.GetAttributeNullableInt(u"kern");
  const int32_t cap = CapitalizationWords().Value(r.AttributeView(u"cap"), -1);
  a.Capitalization.Clear();
  if (cap >= 0)
    a.Capitalization =
        NullableTDrawingTextCapitalization::Create(static_cast<TDrawingTextCapitalization>(cap));
  a.Spacing.reset();
  if (const std::optional<int64_t> spc = r.GetAttributeNullableCoordinate(u"spc"))
    a.Spacing = TDrawingCoordinate::FromEmu(*spc);
  a.NormalizeHeight = r.GetAttributeNullableBool(u"normalizeH");
  a.Baseline = r.GetAttributeNullablePercent(u"baseline");
  a.NoProof = r.GetAttributeNullableBool(u"noProof");
  a.Dirty = r.GetAttributeBool(u"dirty", false);
  a.Err = r.GetAttributeBool(u"err", false);
  a.SmartTagClean = r.GetAttributeBool(u"smtClean", false);
  a.SmartTagId = r.GetAttributeInt(u"smtId", 0);
  a.Bmk = r.GetAttribute(u"bmk");
  const auto font = [&]() {
    const auto small = [&](std::u16string_view name, int32_t fallback) {
      // A number that does not fit a byte gives way to the fallback: a charset of 300 reads as 1
      // and a pitchFamily of -5 as 0.
      const std::optional<int32_t> v = r.GetAttributeNullableInt(name);
      return v && *v >= 0 && *v <= 255 ? *v : fallback;
    };
    NullableTThemeTextFont f;
    f.Data = TNullable<TThemeTextFont>(
        TThemeTextFont::Create(r.GetAttribute(u"typeface"), r.GetAttribute(u"panose"),
                               small(u"pitchFamily", 0), small(u"charset", 1)));
    reader_.ReadOuterXml();
    return f;
  };
  static const TTagSwitch kChildren{T::ln,   T::effectLst, T::effectDag, T::highlight,  T::latin,
                                    T::ea,   T::cs,        T::sym,       T::hlinkClick, T::hlinkMouseOver,
                                    T::rtl_, T::uLn,       T::uLnTx,     T::uFill,      T::uFillTx};
  ForEachXlsxTag(reader_, kChildren, [&](int32_t child) {
    IFillStyle fill;
    // Fills are tried first, as kChildren does not name them. ReadFill leaves an element of
    // another kind where it is, so the branches below can still read it.
    if (ReadFill(fill)) {
      m.Fill = fill;
    } else if (child == T::ln) {
      m.Line = ReadLineStyle();
    } else if (child == T::effectLst || child == T::effectDag) {
      if (!m.Effects) m.Effects = TEffectProperties::CreateEffectProperties();
      if (child == T::effectLst)
        m.Effects->SetEffectList(ReadEffectList());
      else
        m.Effects->SetEffectContainer(std::make_unique<TEffectContainer>(reader_.ReadOuterXml()));
    } else if (child == T::highlight) {
      bool present = false;
      const TDrawingColor c = ReadColor(present);
      // A highlight in which no colour is found stays without a value instead of holding an empty
      // colour.
      m.Highlight = present ? NullableTDrawingColor::Create(c) : NullableTDrawingColor();
    } else if (child == T::latin) {
      m.Latin = font();
    } else if (child == T::ea) {
      m.EastAsian = font();
    } else if (child == T::cs) {
      m.ComplexScript = font();
    } else if (child == T::sym) {
      m.Symbol = font();
    } else if (child == T::hlinkClick) {
      ReadHyperlink(m.HyperlinkClick);
    } else if (child == T::hlinkMouseOver) {
      ReadHyperlink(m.HyperlinkMouseOver);
    } else if (child == T::rtl_) {
      m.RightToLeft = r.GetAttributeBool(u"val", false);
      reader_.ReadOuterXml();
    } else if (child == T::uLn || child == T::uLnTx) {
      // uLn and uLnTx share this field, so the later one in the element stays; uFill and uFillTx
      // share theirs in the same way.
      m.UnderlineFormat.LineXml = reader_.ReadOuterXml();
    } else if (child == T::uFill || child == T::uFillTx) {
      m.UnderlineFormat.FillXml = reader_.ReadOuterXml();
    } else {
      reader_.ReadOuterXml();
    }
  });
}

// ---------------------------------------------------------------- colours, fills, lines, effects

TXlsxDrawingCursor::TXlsxDrawingCursor(TOpenXmlReader& reader) : r_(reader) {}

std::u16string TXlsxDrawingCursor::LocalName() const { return r_.GetLocalName(); }

int32_t TXlsxDrawingCursor::Tag(const TTagSwitch& tags) { return r_.ElementTag(tags); }

// Uses the same walk as the loader, so onChild is under the same rule: it has to read past its
// element, wanted or not.
void TXlsxDrawingCursor::ChildTags(const TTagSwitch& tags, const std::function<void(int32_t)>& onChild) {
  ForEachXlsxTag(r_, tags, onChild);
}

std::u16string TXlsxDrawingCursor::OuterXml() { return r_.ReadOuterXml(); }

const std::u16string* TXlsxDrawingCursor::Attribute(std::u16string_view name) const {
  // Null also stands for a reader that has no XML reader at the moment.
  return r_.XmlReader() ? r_.XmlReader()->FindAttribute(name) : nullptr;
}

std::u16string TXlsxDrawingCursor::AttributeNs(std::u16string_view name, std::u16string_view ns) const {
  return r_.GetAttributeNs(name, ns);
}

std::u16string TXlsxDrawingCursor::RelationshipAttribute(std::u16string_view name) const {
  return r_.GetRelAttribute(name);
}

TBytes TXlsxDrawingCursor::RelatedPartBytes(const std::u16string& id, std::u16string& contentType,
                                            std::u16string& target) {
  // Declared outside the try, so that the last handler can still pass on whatever target was found
  // before the failure.
  TRelationship relationship;
  try {
    // External targets give no bytes: the reader never opens them.
    TBytes bytes = r_.ReadRelatedPartBytesById(id, 0, 0, contentType, relationship);
    target = relationship.Target;
    // An Id still empty after the call means that no relationship had the name asked for. An empty
    // id asks for none and is not traced.
    if (!id.empty() && relationship.Id.empty()) {
      const TPackagePartReader* part = r_.CurrentPart();
      Trace(u"A picture names no relationship: \"" + id + u"\"" +
            (part ? u" in " + part->PartName : std::u16string()) + u"; its image is left out.");
    }
    return bytes;
  } catch (const EVadiDazXlsAdapterException&) {
    // This handler has to stand before the one for std::exception: handlers are tried in order,
    // and the general one would turn the error into a trace and an empty image.
    throw;  // a missing part when missing parts are errors
  } catch (const std::exception& e) {
    Trace(u"A picture cannot be read: " + What(e));
    target = relationship.Target;
    return TBytes();
  }
}

void TXlsxDrawingCursor::ReportInvalidAttribute(std::u16string_view name, std::u16string_view text,
                                                std::u16string_view expected) const {
  // The caller names only the attribute; the element's name is taken from the reader, so the
  // report has to be made while the reader is still on that element.
  r_.ReportInvalidAttribute(r_.LocalName(), name, text, expected);
}

// These methods pass straight on to elements_. Apart from ReadBlipFill they do not set the
// namespace, so the caller has to do it first, as ReadShapeProperties, ReadStyle and
// ReadRunProperties do with TDrawingMainDefault.
std::optional<TDrawingColor> TXlsxDrawingLoader::ReadColor() { return elements_.ReadColor(); }
TDrawingColor TXlsxDrawingLoader::ReadColor(bool& present) { return elements_.ReadColor(present); }
bool TXlsxDrawingLoader::ReadFill(IFillStyle& fill) { return elements_.ReadFill(fill); }
IBlipFill TXlsxDrawingLoader::ReadBlipFill() {
  // A picture's blipFill lies in the drawing's own namespace, what it holds in the DrawingML one.
  TDrawingMainDefault main(reader_);
  return elements_.ReadBlipFill();
}
void TXlsxDrawingLoader::ReadFillStyleList(TFillStyleList& list) { elements_.ReadFillStyleList(list); }
ILineStyle TXlsxDrawingLoader::ReadLineStyle() { return elements_.ReadLineStyle(); }
std::unique_ptr<TEffectList> TXlsxDrawingLoader::ReadEffectList() { return elements_.ReadEffectList(); }
void TXlsxDrawingLoader::ReadEffectElement(TEffectStyle& style) { elements_.ReadEffectElement(style); }

}  // namespace workbook
