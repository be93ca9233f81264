/*
 * Builds typed chart records from raw BIFF8 bodies and decodes the fields that take more than one
 * fixed read. CreateChartRecord pads a short body, then picks the class by id; most getters
 * afterwards read the kept bytes on each call. Shape properties differ: their XML is parsed on the
 * first request, and the result stays in the record and passes to its copies. When records go to
 * another workbook, font and format indexes are rewritten through the copy context, by the typed
 * CreateFromData methods or over a whole list by TranslateCopiedChartRecords.
 */
#include "workbook/charts/chart_typed_records.h"

#include <array>
#include <cctype>
#include <string>

#include "platform/rtl/byte_reader.h"
#include "workbook/drawingml/xlsx_drawing_object.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/ole2/biff8_limits.h"
#include "workbook/foundations/streams.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_drawing_loader.h"

namespace workbook {

namespace {

// A BIFF8 unicode string at offset: count (countWidth bytes), option byte, then the characters;
// whatever runs past the body is left out.
std::u16string ReadChartString(const std::vector<uint8_t>& data, size_t offset, int countWidth) {
  // The count is in characters, not bytes, and reads 0 when the body ends before it.
  const size_t count =
      countWidth == 1 ? rtl::ReadLEOr<uint8_t>(data, offset) : rtl::ReadLEOr<uint16_t>(data, offset);
  size_t pos = offset + static_cast<size_t>(countWidth);
  if (pos >= data.size()) return {};
  const uint8_t options = data[pos++];
  // Bit 0x08 announces a 2-byte count of formatting runs and bit 0x04 a 4-byte size of phonetic
  // data. Both stand before the characters, so they are skipped here; the data they describe
  // follows the text and is not read.
  if (options & 0x08) pos += 2;
  if (options & 0x04) pos += 4;
  const bool wide = (options & 0x01) != 0;
  std::u16string text;
  for (size_t i = 0; i < count; ++i) {
    if (wide) {
      // The skips above can put pos past the end, so that is tested first; otherwise the unsigned
      // subtraction would wrap to a huge number and let the read through.
      if (pos > data.size() || data.size() - pos < 2) break;
      text.push_back(rtl::LoadLE<char16_t>(data.data() + pos));
      pos += 2;
    } else {
      if (pos >= data.size()) break;
      // Narrow characters hold only the low byte of the UTF-16 unit: 0xE9 becomes U+00E9.
      text.push_back(static_cast<char16_t>(data[pos++]));
    }
  }
  return text;
}

}  // namespace

// ---- LINEFORMAT

TChartLineFormatRecord::TChartLineFormatRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain)
    : TChartRecordOf(id, std::move(data), std::move(chain)) {
  Normalize();
}

TChartLineFormatRecord::TChartLineFormatRecord(int32_t id, std::vector<uint8_t> data)
    : TChartRecordOf(id, std::move(data)) {
  Normalize();
}

// Flag bit 0x08 wins over the colour index: with the bit set, index 10 becomes 77. Only with the
// bit clear does an index of 77 set it. The resize comes first because bytes 8 to 11 are accessed
// directly.
void TChartLineFormatRecord::Normalize() {
  if (Data.size() < MinSize) Data.resize(MinSize, 0);
  if (Data[8] & 0x08) {
    Data[10] = 77;
    Data[11] = 0;
  } else if (W(10) == 77) {
    Data[8] |= 0x08;
  }
}

// A point is 12700 EMU, so weight -1 gives a quarter point, 1 gives two points and 2 gives three.
// Weight 0 and any unknown weight give one point.
int64_t TChartLineFormatRecord::WidthInEmu() const {
  switch (Weight()) {
    case -1:
      return 3175;
    case 1:
      return 25400;
    case 2:
      return 38100;
    default:
      return 12700;
  }
}

// ---- SHAPEPROPSSTREAM and the Office CRC

namespace {
// Entry i is i placed in the top byte and shifted out through eight steps, with 0xAF mixed in for
// each 1 bit that leaves. For i = 1 the bit leaves on the last step, giving 0x00AF; for i = 2 it
// leaves one step earlier, giving 0x015E. The value 0xAF moves at most seven places, which stays
// below 0x8000, so the 16-bit cut loses nothing.
std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      const bool top = (v & 0x80000000u) != 0;
      v <<= 1;
      if (top) v ^= 0xAF;
    }
    table[i] = static_cast<uint16_t>(v & 0xFFFF);
  }
  return table;
}
const std::array<uint16_t, 256>& CrcTable() {
  // Built on the first call and then shared; as a function-local static it is ready even for
  // callers that run during static initialisation.
  static const std::array<uint16_t, 256> table = MakeCrcTable();
  return table;
}
}  // namespace

// The mask keeps the index inside the table, so 256 gives entry 0.
uint16_t OfficeCrcTableEntry(int index) { return CrcTable()[static_cast<size_t>(index & 0xFF)]; }

// Each byte is combined with the top byte of the running value to pick the table entry. From 0,
// the single byte 1 picks entry 1 and gives 0xAF. No data returns start unchanged, and passing an
// earlier result as start continues the sum over a further block.
uint32_t OfficeCrc(const uint8_t* data, size_t size, uint32_t start) {
  uint32_t crc = start;
  const auto& table = CrcTable();
  for (size_t i = 0; i < size; ++i) {
    const uint32_t index = ((crc ^ (static_cast<uint32_t>(data[i]) << 24)) >> 24) & 0xFF;
    crc = (crc << 8) ^ table[index];
  }
  return crc;
}

std::vector<uint8_t> TChartShapePropsStreamRecord::XmlBytes() const {
  // The XML follows a 24-byte header whose last four bytes hold its length. The smaller of that
  // length and the bytes present is taken: a 100-byte body that claims 200 gives 76.
  if (Data.size() < 25) return {};
  const size_t n = std::min<size_t>(Data.size() - 24, C(20));
  return std::vector<uint8_t>(Data.begin() + 24, Data.begin() + 24 + static_cast<std::ptrdiff_t>(n));
}

bool TChartShapePropsStreamRecord::ChecksumMatches(const std::vector<uint8_t>& bytes) const {
  return OfficeCrc(bytes.data(), bytes.size()) == Checksum();
}

// The parse results go along, so a copy of a parsed record does not parse again and shares the
// same read-only properties object. A copy of an unparsed record parses for itself on its first
// request.
TRecordPtr<TBaseRecord> TChartShapePropsStreamRecord::NewInstanceCopy() const {
  auto copy = MakeRecord<TChartShapePropsStreamRecord>(id_, Data);
  copy->parsed_ = parsed_;
  copy->noFill_ = noFill_;
  copy->noLine_ = noLine_;
  copy->objectContext_ = objectContext_;
  copy->properties_ = properties_;
  return copy;
}

namespace {

// The spPr element of the stream as the shape of a drawing part, so the drawing reader reads it:
// its root renamed to the drawing namespace's spPr, its own namespace declarations kept.
std::string AsDrawingPart(const std::string& xml) {
  size_t start = 0;
  for (;;) {
    start = xml.find('<', start);
    if (start == std::string::npos) return {};
    // An XML declaration, comment or doctype also starts with '<'; stepping one past it lets the
    // next search move on towards the root element.
    if (start + 1 < xml.size() && (xml[start + 1] == '?' || xml[start + 1] == '!')) {
      ++start;
      continue;
    }
    break;
  }
  size_t nameEnd = start + 1;
  // The name keeps its prefix, as in c:spPr, because the closing tag has to be found under the
  // same spelling.
  while (nameEnd < xml.size() && !std::isspace(static_cast<unsigned char>(xml[nameEnd])) &&
         xml[nameEnd] != '>' && xml[nameEnd] != '/')
    ++nameEnd;
  const std::string name = xml.substr(start + 1, nameEnd - start - 1);
  if (name.empty()) return {};
  std::string body = "<xdr:spPr" + xml.substr(nameEnd);
  const std::string close = "</" + name + ">";
  // The search runs from the end, so the root's own closing tag is the one replaced. A self-closed
  // root has none and needs no change: <c:spPr/> becomes <xdr:spPr/>.
  const size_t closeAt = body.rfind(close);
  if (closeAt != std::string::npos) body.replace(closeAt, close.size(), "</xdr:spPr>");
  // The anchor has no size and the shape an empty name because only the spPr inside it is wanted.
  // The wrapper declares the a prefix, which the element inherits unless it declares that prefix
  // itself.
  return "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:absoluteAnchor>"
         "<xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"0\" cy=\"0\"/><xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"1\" "
         "name=\"\"/><xdr:cNvSpPr/></xdr:nvSpPr>" +
         body + "</xdr:sp><xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>";
}

}  // namespace

void TChartShapePropsStreamRecord::Parse(const IWorkbookColors* colors) const {
  if (parsed_) return;
  // Set before any work, so a failed parse is not tried and traced again on each getter call. It
  // also means the colors of the first call decide the result, and later calls get the kept one.
  parsed_ = true;
  if (Data.size() < 16) return;
  objectContext_ = W(12);
  // These values hold for each early return below: empty XML, no root element, a read failure or
  // no shape all end as no fill, no line and no properties.
  noFill_ = noLine_ = true;
  properties_.reset();
  const std::vector<uint8_t> bytes = XmlBytes();
  if (bytes.empty()) return;
  const std::string part = AsDrawingPart(std::string(bytes.begin(), bytes.end()));
  if (part.empty()) return;
  std::unique_ptr<TXlsxDrawingObject> shape;
  try {
    TReadOnlyMemoryStream stream(part.data(), part.size());
    auto reader = TOpenXmlReader::CreateOnXmlStream(stream, false);
    TXlsxDrawingLoader loader(*reader, colors);
    loader.ReadDrawingPartContent(nullptr, false, [&](std::unique_ptr<TXlsxDrawingObject> o) {
      // Only the first object is kept; the part built above holds a single shape.
      if (!shape) shape = std::move(o);
    });
  } catch (const std::exception&) {
    // The failure is reported as recoverable and not passed on, so a getter can still answer with
    // the values set before the read.
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
        u"The shape properties of a chart element could not be read.", u"SHAPEPROPSSTREAM"));
    return;
  }
  if (!shape) return;
  // No fill without an enabled fill that paints; no line without an enabled line that paints.
  const TObjectProperties& p = *shape->Properties;
  noFill_ = !p.Fill || !p.Fill->GetFilled() ||
            (p.Fill->GetFillStyle() && p.Fill->GetFillStyle()->Kind() == TFillStyleType::NoFill);
  // A line without a fill of its own leaves this null and still counts as a line; only an explicit
  // NoFill, a missing line or a cleared line flag rules it out.
  const IFillStyle lineFill = p.Line && p.Line->GetLineStyle() ? p.Line->GetLineStyle()->GetFill() : nullptr;
  noLine_ = !p.Line || !p.Line->GetHasLine() || (lineFill && lineFill->Kind() == TFillStyleType::NoFill);
  properties_ = std::move(shape);
}

std::shared_ptr<const TXlsxDrawingObject> TChartShapePropsStreamRecord::GetShapeProperties(
    const IWorkbookColors* colors) const {
  Parse(colors);
  return properties_;
}

bool TChartShapePropsStreamRecord::GetNoFill(const IWorkbookColors* colors) const {
  Parse(colors);
  return noFill_;
}

bool TChartShapePropsStreamRecord::GetNoLine(const IWorkbookColors* colors) const {
  Parse(colors);
  return noLine_;
}

int32_t TChartShapePropsStreamRecord::GetObjectContext(const IWorkbookColors* colors) const {
  Parse(colors);
  return objectContext_ >= 0 && objectContext_ <= 3 ? objectContext_ + 1 : 0;
}

// ---- texts

std::u16string TChartSeriesTextRecord::Text() const { return ReadChartString(Data, 2, 1); }

TChartSeriesTextRecord* FindSeriesText(const TChartRecordList& list) {
  const auto& records = list.Records();
  // The index is tested before it is lowered, so an empty list ends the loop at once and the
  // unsigned counter is not used after wrapping.
  for (size_t i = records.size(); i-- > 0;)
    if (auto* t = dynamic_cast<TChartSeriesTextRecord*>(records[i].get())) return t;
  return nullptr;
}

std::u16string TChartDataLabExtContentsRecord::Separator() const {
  // The character count is at 14 and the option byte at 16, so a body needs at least 17 bytes
  // before there is anything to read.
  if (Data.size() <= 16) return {};
  return ReadChartString(Data, 14, 2);
}

// ---- CHARTFORMAT

TChartChartFormatRecord::TChartChartFormatRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain)
    : TChartRecordOf(id, std::move(data), std::move(chain)) {
  Normalize();
}

TChartChartFormatRecord::TChartChartFormatRecord(int32_t id, std::vector<uint8_t> data)
    : TChartRecordOf(id, std::move(data)) {
  Normalize();
}

void TChartChartFormatRecord::Normalize() {
  // The resize must come before the writes to bytes 16 and 17, which need all 18 bytes. The
  // drawing order at 18 lies past this minimum, so it is neither cleared nor guaranteed, and reads
  // 0 when absent.
  if (Data.size() < MinSize) Data.resize(MinSize, 0);
  FillZeroAt(Data, std::ssize(Data) - 1, 0, 16);
  Data[16] &= 0x01;
  Data[17] = 0;
}

// ---- legend, data formats, error bars, FBI

int32_t TChartLegendRecord::Position() const {
  // The search goes backwards and the first FRAME met decides, even if earlier ones differ: frame
  // flags 0 give 7, flags 1 give byte 16. A legend without a child list or without a FRAME uses
  // byte 16.
  if (ChildRecords) {
    const auto& records = ChildRecords->Records();
    for (size_t i = records.size(); i-- > 0;)
      if (auto* frame = dynamic_cast<TChartFrameRecord*>(records[i].get()))
        return (frame->FrameFlags() & 1) == 0 ? 7 : B(16);
  }
  return B(16);
}

// The result points into the child list, which keeps ownership; it must not be used after that
// child is gone.
const TCrtLayout12Record* TChartLegendRecord::Layout() const {
  if (!ChildRecords) return nullptr;
  const auto& records = ChildRecords->Records();
  for (size_t i = records.size(); i-- > 0;)
    if (const auto* layout = dynamic_cast<const TCrtLayout12Record*>(records[i].get())) return layout;
  return nullptr;
}

bool TCrtLayout12Record::ChecksumMatches(int32_t a, int32_t b, int32_t c) const {
  // Only the low 16 bits count, and the sign is then extended to match the stored 32-bit value: an
  // exclusive-or of 0x8000 becomes -32768. The size test keeps a missing checksum, which would
  // read 0, from matching a result of 0.
  const auto x = static_cast<int16_t>(static_cast<uint16_t>(a ^ b ^ c));
  return Data.size() >= 16 && static_cast<int32_t>(x) == SC(12);
}

int32_t TCrtLayout12Record::AutoLayoutType() const {
  // The raw words are tested here, not the result of Mode: a word of 3 gives 7 although Mode reads
  // it as automatic. With all four at 0, flags of 0x0006 give type 3.
  for (size_t offset : {18u, 20u, 22u, 24u})
    if (W(offset) != 0) return 7;
  return (W(16) >> 1) & 0xF;
}

TChartLayoutMode TCrtLayout12Record::Mode(size_t offset) const {
  // Other numbers are turned into Automatic before the cast, so the enum does not take a value
  // from the file that it does not name.
  const int32_t m = W(offset);
  return m == 1 || m == 2 ? static_cast<TChartLayoutMode>(m) : TChartLayoutMode::Automatic;
}

bool TCrtLayout12Record::IsAutomaticPosition() const {
  return Mode(18) == TChartLayoutMode::Automatic || Mode(20) == TChartLayoutMode::Automatic;
}

TChartRelativeRectangle TCrtLayout12Record::GetPosition() const {
  TChartRelativeRectangle r;
  r.XMode = Mode(18);
  r.YMode = Mode(20);
  r.X = D(26);
  r.Y = D(34);
  return r;
}

TChartRelativeRectangle TCrtLayout12Record::GetLayout() const {
  TChartRelativeRectangle r = GetPosition();
  r.WidthMode = Mode(22);
  r.HeightMode = Mode(24);
  r.Width = D(42);
  r.Height = D(50);
  return r;
}

// The index is stored low byte first, so 0x0102 becomes 02 01, as SeriesIndex reads it back.
// Growing a short body fills with zeros, and bytes 0 and 1 with the point index are kept.
void TChartDataFormatRecord::SetSeriesIndex(uint16_t v) {
  if (Data.size() < 4) Data.resize(4, 0);
  Data[2] = static_cast<uint8_t>(v);
  Data[3] = static_cast<uint8_t>(v >> 8);
}

int32_t TChartSerAuxErrBarRecord::Side() const {
  switch (B(0)) {
    case 1:
    case 3:
      return 2;
    case 2:
    case 4:
      return 3;
    default:
      return 0;
  }
}

TRecordPtr<TBaseRecord> TChartFBIRecord::NewInstanceCopy() const {
  auto copy = MakeRecord<TChartFBIRecord>(id_, Data);
  // The new record is built from the id and body alone, so the globals pointer has to be set
  // separately. Both records then point at the same globals, which neither owns.
  copy->Globals = Globals;
  return copy;
}

void TChartFBIRecord::SetFontIndex(uint16_t index) {
  if (Data.size() < MinSize) Data.resize(MinSize, 0);
  Data[8] = static_cast<uint8_t>(index);
  Data[9] = static_cast<uint8_t>(index >> 8);
}

// ---- the record switch

size_t ChartRecordMinSize(int32_t id) {
  // Only layouts that must be complete are listed; the other classes accept a short body because
  // their getters read 0 past its end. AI is listed although CreateChartRecord has no case for it.
  switch (id) {
    case ChartIds::AI:
      return TChartAIRecord::FixedSize;
    case ChartIds::LineFormat:
      return TChartLineFormatRecord::MinSize;
    case ChartIds::ChartFormat:
      return TChartChartFormatRecord::MinSize;
    case Biff8Id::Fbi:
      return TChartFBIRecord::MinSize;
    default:
      return 0;
  }
}

namespace {
template <class T>
TRecordPtr<TBaseRecord> Make(int32_t id, std::vector<uint8_t>& data, TContinueChain& chain) {
  // Both arguments are references that are moved from, so data and chain must not be used after
  // this call; each case of the switch returns at once.
  return MakeRecord<T>(id, std::move(data), std::move(chain));
}
}  // namespace

TRecordPtr<TBaseRecord> CreateChartRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain) {
  const size_t least = ChartRecordMinSize(id);
  // Padding happens here, before construction, so that the shortage is traced; the constructors
  // that pad do so silently. An 8-byte LINEFORMAT, for example, is reported and grows to 12 bytes.
  if (data.size() < least) {
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
        u"A chart record shorter than its fixed fields was padded with zeros.", u"0x" + [id] {
          static const char16_t* const kHex = u"0123456789ABCDEF";
          std::u16string s;
          // Writes four hex digits, highest first: id 0x1007 gives 1, 0, 0, 7.
          for (int shift = 12; shift >= 0; shift -= 4) s.push_back(kHex[(id >> shift) & 0xF]);
          return s;
        }()));
    data.resize(least, 0);
  }
  switch (id) {
    case ChartIds::StartBlock:
      return Make<TStartBlockRecord>(id, data, chain);
    case ChartIds::EndBlock:
      return Make<TEndBlockRecord>(id, data, chain);
    case ChartIds::DataLabExtContents:
      return Make<TChartDataLabExtContentsRecord>(id, data, chain);
    case ChartIds::CrtLayout12:
      return Make<TCrtLayout12Record>(id, data, chain);
    case ChartIds::CrtMlFrt:
      // A later-format record that holds no block: kept plain.
      return MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain));
    case ChartIds::ShapePropsStream:
      return Make<TChartShapePropsStreamRecord>(id, data, chain);
    case ChartIds::CrtLayout12A:
      return Make<TCrtLayout12ARecord>(id, data, chain);
    case ChartIds::Chart:
      return Make<TChartChartRecord>(id, data, chain);
    case ChartIds::Series:
      return Make<TChartSeriesRecord>(id, data, chain);
    case ChartIds::DataFormat:
      return Make<TChartDataFormatRecord>(id, data, chain);
    case ChartIds::LineFormat:
      return Make<TChartLineFormatRecord>(id, data, chain);
    case ChartIds::MarkerFormat:
      return Make<TChartMarkerFormatRecord>(id, data, chain);
    case ChartIds::AreaFormat:
      return Make<TChartAreaFormatRecord>(id, data, chain);
    case ChartIds::PieFormat:
      return Make<TChartPieFormatRecord>(id, data, chain);
    case ChartIds::AttachedLabel:
      return Make<TChartAttachedLabelRecord>(id, data, chain);
    case ChartIds::SeriesText:
      return Make<TChartSeriesTextRecord>(id, data, chain);
    case ChartIds::ChartFormat:
      return Make<TChartChartFormatRecord>(id, data, chain);
    case ChartIds::Legend:
      return Make<TChartLegendRecord>(id, data, chain);
    case ChartIds::Bar:
      return Make<TChartBarRecord>(id, data, chain);
    case ChartIds::Line:
      return Make<TChartLineRecord>(id, data, chain);
    case ChartIds::Pie:
      return Make<TChartPieRecord>(id, data, chain);
    case ChartIds::Area:
      return Make<TChartAreaRecord>(id, data, chain);
    case ChartIds::Scatter:
      return Make<TChartScatterRecord>(id, data, chain);
    case ChartIds::ChartLine:
      return Make<TChartChartLineRecord>(id, data, chain);
    case ChartIds::Axis:
      return Make<TChartAxisRecord>(id, data, chain);
    case ChartIds::Tick:
      return Make<TChartTickRecord>(id, data, chain);
    case ChartIds::ValueRange:
      return Make<TChartValueRangeRecord>(id, data, chain);
    case ChartIds::CatSerRange:
      return Make<TChartCatSerRangeRecord>(id, data, chain);
    case ChartIds::AxisLineFormat:
      return Make<TChartAxisLineFormatRecord>(id, data, chain);
    case ChartIds::DefaultText:
      return Make<TChartDefaultTextRecord>(id, data, chain);
    case ChartIds::Text:
      return Make<TChartTextRecord>(id, data, chain);
    case ChartIds::FontX:
      return Make<TChartFontXRecord>(id, data, chain);
    case ChartIds::ObjectLink:
      return Make<TChartObjectLinkRecord>(id, data, chain);
    case ChartIds::Frame:
      return Make<TChartFrameRecord>(id, data, chain);
    case ChartIds::Begin:
      return Make<TBeginRecord>(id, data, chain);
    case ChartIds::End:
      return Make<TEndRecord>(id, data, chain);
    case ChartIds::PlotArea:
      return Make<TChartPlotAreaRecord>(id, data, chain);
    case ChartIds::Chart3D:
      return Make<TChart3DRecord>(id, data, chain);
    case ChartIds::DropBar:
      return Make<TChartDropBarRecord>(id, data, chain);
    case ChartIds::Radar:
      return Make<TChartRadarRecord>(id, data, chain);
    case ChartIds::Surface:
      return Make<TChartSurfaceRecord>(id, data, chain);
    case ChartIds::AxisParent:
      return Make<TChartAxisParentRecord>(id, data, chain);
    case ChartIds::LegendException:
      return Make<TChartLegendXnRecord>(id, data, chain);
    case ChartIds::ShtProps:
      return Make<TChartShtPropsRecord>(id, data, chain);
    case ChartIds::SerParent:
      return Make<TChartSerParentRecord>(id, data, chain);
    case ChartIds::IFmt:
      return Make<TChartIFmtRecord>(id, data, chain);
    case ChartIds::Pos:
      return Make<TChartPosRecord>(id, data, chain);
    case ChartIds::ALRuns:
      return Make<TChartALRunsRecord>(id, data, chain);
    case ChartIds::SerAuxErrBar:
      return Make<TChartSerAuxErrBarRecord>(id, data, chain);
    case ChartIds::SerFmt:
      return Make<TChartSerFmtRecord>(id, data, chain);
    case Biff8Id::Fbi:
      return Make<TChartFBIRecord>(id, data, chain);
    case ChartIds::AxcExt:
      return Make<TChartAxcExtRecord>(id, data, chain);
    case ChartIds::PlotGrowth:
      return Make<TChartPlotGrowthRecord>(id, data, chain);
    case ChartIds::GelFrame:
      return Make<TChartGelFrameRecord>(id, data, chain);
    default:
      // An id without a class of its own is still kept with its body and continuation chain, so
      // the record is not lost.
      if (id >= Biff8Id::ChartUnits) return Make<TxChartBaseRecord>(id, data, chain);
      return MakeRecord<TxBaseRecord>(id, std::move(data), std::move(chain));
  }
}

namespace {
void PutChartWord(std::vector<uint8_t>& data, size_t offset, int32_t value) {
  // A word that would run past the end is left unwritten, so the body never changes length here.
  if (offset + 2 > data.size()) return;
  rtl::StoreLE<uint16_t>(data.data() + offset, static_cast<uint16_t>(value));
}
// No context counts as the same workbook, and the indexes then stay as they are.
bool OtherWorkbook(const TRecordCopyContext* context) { return context && !context->SameWorkbook(); }
}  // namespace

TRecordPtr<TBaseRecord> TChartFontXRecord::CreateFromData(TChartCache& cache,
                                                          TRecordCopyContext* context) const {
  TRecordPtr<TBaseRecord> copy = TChartRecordOf::CreateFromData(cache, context);
  // A font index has meaning only inside its own workbook. The size test keeps an empty body,
  // whose index would read 0, from being looked up as font 0. The index is read from this record
  // and written to the copy, so the source does not change.
  if (OtherWorkbook(context) && Data.size() >= 2)
    PutChartWord(static_cast<TChartFontXRecord*>(copy.get())->Data, 0,
                 context->CopyChartFontIndex(FontIndex()));
  return copy;
}

TRecordPtr<TBaseRecord> TChartALRunsRecord::CreateFromData(TChartCache& cache,
                                                           TRecordCopyContext* context) const {
  TRecordPtr<TBaseRecord> copy = TChartRecordOf::CreateFromData(cache, context);
  if (!OtherWorkbook(context)) return copy;
  std::vector<uint8_t>& data = static_cast<TChartALRunsRecord*>(copy.get())->Data;
  // The loop is bounded by the copy's length but reads from this record, so both bodies must be
  // equally long.
  if (data.size() != Data.size()) RaiseBrokenInvariant();
  // Each run takes four bytes from offset 2, a first character and then a font, so fonts stand at
  // 4, 8, 12 and so on. A 10-byte body has fonts at 4 and 8. The body length sets the limit, not
  // the stored run count.
  for (size_t offset = 4; offset + 2 <= data.size(); offset += 4)
    PutChartWord(data, offset, context->CopyChartFontIndex(W(offset)));
  return copy;
}

TRecordPtr<TBaseRecord> TChartIFmtRecord::CreateFromData(TChartCache& cache,
                                                         TRecordCopyContext* context) const {
  TRecordPtr<TBaseRecord> copy = TChartRecordOf::CreateFromData(cache, context);
  // The same pattern as for FONTX, but the number format is looked up in the target and added
  // there if it is missing.
  if (OtherWorkbook(context) && Data.size() >= 2)
    PutChartWord(static_cast<TChartIFmtRecord*>(copy.get())->Data, 0,
                 context->FindOrAddFormat(FormatIndex()));
  return copy;
}

// Records are chosen by id because the list holds plain records without the typed getters. Bodies
// are changed in place, so run this once, on the copies: a second pass would take target indexes
// for source ones.
void TranslateCopiedChartRecords(std::vector<TRecordPtr<TxBaseRecord>>& records,
                                 TRecordCopyContext* context) {
  if (!OtherWorkbook(context)) return;
  for (const TRecordPtr<TxBaseRecord>& r : records) {
    if (!r) continue;
    std::vector<uint8_t>& data = r->Data;
    // Unlike the typed getters, this read has no bounds check, so each use below comes after a
    // test of the body length.
    const auto word = [&data](size_t offset) {
      return static_cast<int32_t>(rtl::LoadLE<uint16_t>(&data[offset]));
    };
    switch (r->Id()) {
      case ChartIds::FontX:
        if (data.size() >= 2) PutChartWord(data, 0, context->CopyChartFontIndex(word(0)));
        break;
      case ChartIds::ALRuns:
        for (size_t offset = 4; offset + 2 <= data.size(); offset += 4)
          PutChartWord(data, offset, context->CopyChartFontIndex(word(offset)));
        break;
      case ChartIds::IFmt:
        if (data.size() >= 2) PutChartWord(data, 0, context->FindOrAddFormat(word(0)));
        break;
      default:
        break;
    }
  }
}

TCrtLayoutRect TCrtLayout12ARecord::GetLayout() const {
  // The modes stay plain integers here, and a value such as 3 becomes 0. All fields sit 8 bytes
  // later than in TCrtLayout12Record, because the four corner words come first.
  const auto mode = [this](size_t offset) {
    const int32_t m = W(offset);
    return m == 1 || m == 2 ? m : 0;
  };
  TCrtLayoutRect r;
  r.XMode = mode(26);
  r.YMode = mode(28);
  r.WidthMode = mode(30);
  r.HeightMode = mode(32);
  r.X = D(34);
  r.Y = D(42);
  r.Width = D(50);
  r.Height = D(58);
  return r;
}

}  // namespace workbook
