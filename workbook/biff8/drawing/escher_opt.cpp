/*
 * Turns the raw property table of a drawing shape into a map from property id to a typed value,
 * and lets the rest of the program read and edit that map. Parsing needs the complete record and a
 * picture store that is already filled, because blip entries are indexes into it; afterwards the
 * raw bytes are dropped and the map alone holds the table. Setters that add or remove an entry go
 * through GrowBy, which keeps the record's sizes and entry count in line with the map. Pictures
 * belong to the store in DwgGroupCache and can be shared between shapes, so the table holds plain
 * pointers and edits add or release references.
 */
#include "workbook/biff8/drawing/escher_opt.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_tertiary_opt.h"
#include "workbook/cells/cell_range.h"
#include "workbook/cells/excel_color.h"
#include "workbook/drawingml/drawing_color.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/styles/drawing_fills.h"

namespace workbook {

namespace {

[[noreturn]] void EscherOptLoadError() { RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord); }

[[noreturn]] void NoBStore() { throw EVadiDazCoreException(u"BStore can't be null", 0); }

// Complex properties whose byte count comes from their array header.
bool IsArrayProperty(int32_t id) {
  static constexpr int32_t kIds[] = {325, 326, 337,  338,  341,  342,  343,  407, 463,
                                     899, 928, 1284, 1288, 1359, 1423, 1487, 1551};
  return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

// The two string properties that are not stored as UTF-16: the first has one byte per character,
// the second is UTF-8. GetString and SetString must treat them alike.
constexpr int32_t kGtextRtf = 193, kEquationXml = 780;

}  // namespace

// ---- values ----

TEscherSubRecordValue TEscherSubRecordValue::CreateEmpty(bool picture) {
  // The two empty kinds stay distinct so that a picture property without a picture can be told
  // from a value that was never set.
  TEscherSubRecordValue v;
  v.kind_ = picture ? TEscherSubRecordValueType::EmptyBlip : TEscherSubRecordValueType::Empty;
  return v;
}

TEscherSubRecordValue TEscherSubRecordValue::CreateNumber(int32_t value) {
  TEscherSubRecordValue v;
  v.kind_ = TEscherSubRecordValueType::Number;
  v.number_ = value;
  return v;
}

TEscherSubRecordValue TEscherSubRecordValue::CreateBSE(TEscherBSERecord* bse) {
  TEscherSubRecordValue v;
  v.kind_ = TEscherSubRecordValueType::BSE;
  v.bse_ = bse;
  return v;
}

// The flag is kept in number_, which complex data does not otherwise use, and comes back through
// IsBlipData. Null bytes become an empty array, so AsComplexData can dereference data_ without a
// test.
TEscherSubRecordValue TEscherSubRecordValue::CreateComplexData(
    bool flag, std::shared_ptr<const std::vector<uint8_t>> bytes) {
  TEscherSubRecordValue v;
  v.kind_ = TEscherSubRecordValueType::ComplexData;
  v.number_ = flag ? 1 : 0;
  v.data_ = bytes ? std::move(bytes) : std::make_shared<const std::vector<uint8_t>>();
  return v;
}

// Gives the copy a byte array of its own, where plain assignment would share it. A BSE pointer is
// copied as it is and no reference is added, so CopyFrom handles pictures separately.
TEscherSubRecordValue TEscherSubRecordValue::Copy(const TEscherSubRecordValue& source) {
  TEscherSubRecordValue v = source;
  if (source.data_) v.data_ = std::make_shared<const std::vector<uint8_t>>(*source.data_);
  return v;
}

// The numbers are those of TEscherSubRecordValueType; a new kind needs a case here, or the error
// raised by Check names it with an empty text.
std::u16string TEscherSubRecordValue::KindName(int32_t kind) {
  switch (kind) {
    case 0:
      return u"Empty";
    case 1:
      return u"Number";
    case 2:
      return u"BSE";
    case 3:
      return u"ComplexData";
    case 4:
      return u"EmptyBlip";
    default:
      return u"";
  }
}

// Guards the typed accessors: asking for the wrong kind raises an error with the actual kind first
// and the wanted one second. Callers that can meet several kinds test with IsNumber, IsBSE or
// IsComplexData beforehand.
void TEscherSubRecordValue::Check(TEscherSubRecordValueType wanted) const {
  if (kind_ != wanted)
    RaiseCoreError(TCoreError::IncompatibleTypes,
                   {KindName(static_cast<int32_t>(kind_)), KindName(static_cast<int32_t>(wanted))});
}

int32_t TEscherSubRecordValue::AsNumber() const {
  Check(TEscherSubRecordValueType::Number);
  return number_;
}

TEscherBSERecord* TEscherSubRecordValue::AsBSE() const {
  Check(TEscherSubRecordValueType::BSE);
  return bse_;
}

const std::vector<uint8_t>& TEscherSubRecordValue::AsComplexData() const {
  Check(TEscherSubRecordValueType::ComplexData);
  return *data_;
}

bool TEscherSubRecordValue::IsBlipData() const {
  Check(TEscherSubRecordValueType::ComplexData);
  return number_ != 0;
}

// ---- picture extras ----

void TBlipExtra::Clear() {
  Transforms.reset();
  PhotoLayer.reset();
  Svg = TSVGBlip::CreateEmpty();
  Strings.clear();
}

void TBlipExtra::Copy(const TBlipExtra& source, TBlipExtra& destination) {
  // Without this test a self copy would lose everything, since Clear empties the destination
  // before the source is read.
  if (&source == &destination) return;
  destination.Clear();
  // Transforms and photo layer are owned through unique_ptr, so the destination needs clones; a
  // null one stays null after Clear.
  if (source.Transforms) destination.Transforms = source.Transforms->Clone();
  if (source.PhotoLayer) destination.PhotoLayer = source.PhotoLayer->Clone();
  destination.Svg = source.Svg;
  destination.Strings = source.Strings;
}

void TBlipExtra::FreeObjects() {
  Transforms.reset();
  PhotoLayer.reset();
}

// ---- the record ----

TEscherOPTRecord::TEscherOPTRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                                   TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherDataRecord(header, groupCache, dwgCache, parent) {
  InitProperties();
  // InitProperties leaves BlipDefault at false; a new record goes back to unset until a table is
  // parsed or copied.
  BlipDefault.reset();
}

TEscherOPTRecord::~TEscherOPTRecord() {
  // While the whole drawing is being destroyed the caches and the store may be going away too, so
  // the table leaves them alone and skips the reference counting.
  if (DwgCache && !DwgCache->Destroying) {
    TEscherBStoreRecord* store = DwgGroupCache ? DwgGroupCache->BStore : nullptr;
    for (int32_t id : BlipProperties) {
      auto it = Properties.find(id);
      if (it == Properties.end() || !it->second.IsBSE()) continue;
      TEscherBSERecord* bse = it->second.AsBSE();
      // Only a picture still in the store gives a reference back.
      if (store && store->ContainedRecords.IndexOf(bse) >= 0) bse->Release();
    }
    if (!BlipProperties.empty() && DwgCache->BlipCache) DwgCache->BlipCache->Remove(this);
    if (DwgCache->OptByNameCache) DwgCache->OptByNameCache->RemoveRecord(this);
  }
  // The container's shortcut is cleared only while it still names this record; another table may
  // have taken its place through SetParent.
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(Parent))
    if (sp->Opt == this) sp->Opt = nullptr;
  PictureExtra.FreeObjects();
  FillExtra.FreeObjects();
}

// The shape container keeps a direct pointer to its property table next to its list of records,
// and it is set here so that it follows the record to a new parent.
void TEscherOPTRecord::SetParent(TEscherContainerRecord* parent) {
  Parent = parent;
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(parent)) sp->Opt = this;
}

void TEscherOPTRecord::InitProperties() {
  SetParent(Parent);
  BlipProperties.clear();
  Properties.clear();
  BlipDefault = false;
}

void TEscherOPTRecord::AfterLoad(TExcelFile*) { LoadProperties(); }

// Works on the packed colour: the top byte holds flags, the rest a palette index or a colour. For
// 0x0800000A the flag 0x08 marks an index, 10 - 8 gives entry 2, and palette colour 3 is looked up
// in both workbooks. If the source has 0xFF3366 there and the destination something else, the
// result is 0x016633FF.
int32_t TEscherOPTRecord::RemapCopiedColor(int32_t id, int32_t value, const TCopyPalettes& palettes) {
  switch (id) {
    case 385:  // fillColor
    case 387:  // fillBackColor
    case 448:  // lineColor
    case 450:  // lineBackColor
    case 513:  // shadowColor
    case 647:  // c3DExtrusionColor
      break;
    default:
      return value;
  }
  // Within one workbook, or when a palette is missing, an index means the same on both sides and
  // needs no change.
  if (!palettes.Differ()) return value;
  const auto bits = static_cast<uint32_t>(value);
  const uint32_t flags = bits >> 24;
  // The upper test is needed as well as the bit test: a value such as -1 has all flag bits set,
  // 0x08 included, and must not be taken for a palette index.
  if (flags >= 0xF0 || (flags & 0x08) == 0) return value;
  // A palette index counts from 8; entries outside the 56 read as 0 in both workbooks.
  const int32_t entry = static_cast<int32_t>(bits & 0xFFFF) - 8;
  const auto colour = [&](const IWorkbookColors* colors) -> uint32_t {
    // Entries are 0-based here while GetPaletteColor counts from 1. The alpha byte is masked off
    // so that it plays no part in the comparison.
    return entry >= 0 && entry < 56 ? colors->GetPaletteColor(entry + 1).ToArgb() & 0xFFFFFF : 0;
  };
  const uint32_t from = colour(palettes.Source);
  // Where both palettes agree the index is kept, so the colour goes on following the destination's
  // palette.
  if (from == colour(palettes.Dest)) return value;
  // Red in the low byte, then green and blue; flags 0x01: an explicit colour.
  const uint32_t rgb = ((from >> 16) & 0xFF) | (from & 0xFF00) | ((from & 0xFF) << 16);
  return static_cast<int32_t>(rgb | 0x01000000u);
}

void TEscherOPTRecord::CopyFrom(const TEscherOPTRecord& source, const TCopyPalettes& palettes) {
  InitProperties();
  // Tables under the same group cache share one picture store, so a picture can be referenced in
  // place instead of being copied.
  const bool sameStore = source.DwgGroupCache == DwgGroupCache;
  int64_t size = 0;
  for (const auto& [id, value] : source.Properties) {
    // Added up from the source's entries, because the assignments to Properties below bypass
    // GrowBy; the sizes and the entry count in Pre are set once after the loop.
    size += source.PropertySize(id);
    if (!value.IsBSE()) {
      Properties[id] =
          value.IsNumber()
              ? TEscherSubRecordValue::CreateNumber(RemapCopiedColor(id, value.AsNumber(), palettes))
              : TEscherSubRecordValue::Copy(value);
      // A value of another kind can still be listed as a picture property: SetEmptyBlipProperty
      // lists its EmptyBlip entry. The copy keeps that, so HasPicture answers the same for both
      // tables.
      if (std::find(source.BlipProperties.begin(), source.BlipProperties.end(), id) !=
          source.BlipProperties.end())
        BlipProperties.push_back(id);
      continue;
    }
    TEscherBSERecord* bse = value.AsBSE();
    if (!sameStore) {
      // The picture's bytes go into this workbook's store (an equal picture there is shared).
      TMemoryStream stream;
      TXlsImgType type = TXlsImgType::Unknown;
      source.GetImageData(stream, type, id);
      // StoreBlip already takes the reference for this property, which is why only the branch for
      // a shared store calls AddRef itself.
      const int32_t position = StoreBlip(stream.Bytes(), type);
      bse = static_cast<TEscherBSERecord*>(DwgGroupCache->BStore->ContainedRecords.GetItem(position));
    } else {
      bse->AddRef();
    }
    Properties[id] = TEscherSubRecordValue::CreateBSE(bse);
    BlipProperties.push_back(id);
  }
  if (!BlipProperties.empty()) RegisterInBlipCache();
  TotalDataSize = static_cast<int32_t>(size);
  LoadedDataSize = TotalDataSize;
  // The entry count sits above the low four bits of Pre, and those four bits are kept. With 5
  // properties and low bits 3 the result is 0x53.
  Pre = (static_cast<int32_t>(Properties.size()) << 4) | (Pre & 0x0F);
  OrderKey = source.OrderKey;
  BlipDefault = source.BlipDefault;
  ShadeAlphas = source.ShadeAlphas;
  ShapeName = source.ShapeName;
  Title = source.Title;
  ImageIndex = source.ImageIndex;
  TBlipExtra::Copy(source.PictureExtra, PictureExtra);
  TBlipExtra::Copy(source.FillExtra, FillExtra);
  TextProperties = source.TextProperties;
  TextPropertiesLoaded = source.TextPropertiesLoaded;
  ShapeFill = source.ShapeFill;
  ShapeLine = source.ShapeLine;
  Hyperlink = source.Hyperlink;
  // The name index is updated last, when the properties and ShapeName are in place.
  if (DwgCache && DwgCache->OptByNameCache) {
    DwgCache->OptByNameCache->Add(this);
    DwgCache->OptByNameCache->AddName(this);
  }
}

void TEscherOPTRecord::RegisterInBlipCache() {
  if (DwgCache && DwgCache->BlipCache) DwgCache->BlipCache->Add(this);
}

// The data starts with n entries of 6 bytes: a 16-bit id with two flag bits, then a 32-bit
// operand. The bytes of complex values follow in entry order, so complex starts at 6 * n and moves
// on by the length of each one. With 3 entries the first complex value begins at byte 18. Any read
// past the end raises the loading error.
void TEscherOPTRecord::LoadProperties() {
  // The declared size may exceed the bytes present, so the smaller of the two is the limit for all
  // checks below.
  const int64_t size = std::min<int64_t>(TotalDataSize, static_cast<int64_t>(Data.size()));
  const int64_t n = Instance();
  int64_t complex = 6 * n;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t at = 6 * i;
    if (at + 6 > size) EscherOptLoadError();
    const uint8_t* p = Data.data() + at;
    const uint16_t w = rtl::LoadLE<uint16_t>(p);
    const uint32_t op = rtl::LoadLE<uint32_t>(p + 2);
    // The low 14 bits are the id; 0x8000 marks complex data and 0x4000 a blip. The complex bit is
    // tested first, and there 0x4000 is merely stored as the value's flag.
    const int32_t id = w & 0x3FFF;
    if (w & 0x8000) {
      int64_t count = op;
      if (op > 0 && IsArrayProperty(id)) {
        // The array header: element count, reserved, element size (negative: a quarter of its magnitude).
        if (complex + 6 > size) EscherOptLoadError();
        const uint8_t* h = Data.data() + complex;
        const int64_t elements = rtl::LoadLE<uint16_t>(h);
        int64_t elementSize = rtl::LoadLE<int16_t>(h + 4);
        // An element size of -16 means 4 bytes, so 3 elements take 3 * 4 + 6 = 18 bytes with the
        // header. The operand is not used as the length here, except that 0 means no data and no
        // header to read.
        if (elementSize < 0) elementSize = -elementSize / 4;
        count = elements * elementSize + 6;
      }
      // Compared with the bytes left instead of adding to complex; it also fails when the entries
      // themselves reach past the end, as the difference is then negative.
      if (count > size - complex) EscherOptLoadError();
      auto it = Properties.find(id);
      // A second complex value for the same id is refused, whereas a repeated number simply
      // replaces the earlier one.
      if (it != Properties.end() && it->second.IsComplexData()) EscherOptLoadError();
      auto bytes = std::make_shared<const std::vector<uint8_t>>(Data.begin() + complex,
                                                                Data.begin() + complex + count);
      Properties[id] = TEscherSubRecordValue::CreateComplexData((w & 0x4000) != 0, std::move(bytes));
      complex += count;
    } else if (w & 0x4000) {
      BlipDefault = true;
      if (op == 0) {
        // An operand of 0 names no picture. The id is not added to BlipProperties, so HasPicture
        // does not count it, unlike an entry made by SetEmptyBlipProperty.
        Properties[id] = TEscherSubRecordValue::CreateEmpty(true);
        continue;
      }
      TEscherBStoreRecord* store = DwgGroupCache ? DwgGroupCache->BStore : nullptr;
      // Blip operands count from 1: operand 1 is store position 0, and the highest one allowed
      // equals the blip count.
      if (!store || op > static_cast<uint32_t>(store->GetBlipCount())) EscherOptLoadError();
      auto* bse =
          dynamic_cast<TEscherBSERecord*>(store->ContainedRecords.GetItem(static_cast<int32_t>(op - 1)));
      if (!bse) EscherOptLoadError();
      // The record enters the blip cache once, with its first picture property, and not again for
      // further ones.
      const bool first = BlipProperties.empty();
      if (std::find(BlipProperties.begin(), BlipProperties.end(), id) == BlipProperties.end())
        BlipProperties.push_back(id);
      Properties[id] = TEscherSubRecordValue::CreateBSE(bse);
      if (first) RegisterInBlipCache();
    } else {
      Properties[id] = TEscherSubRecordValue::CreateNumber(static_cast<int32_t>(op));
    }
  }
  // Indexing by name waits until the loop is done, because the shape's name is itself a property
  // (896) that any entry may hold.
  if (DwgCache && DwgCache->OptByNameCache) {
    DwgCache->OptByNameCache->Add(this);
    DwgCache->OptByNameCache->AddName(this);
  }
  // The complex values hold copies of their bytes, so the raw table can go; shrink_to_fit asks for
  // the memory back, which clear alone does not.
  Data.clear();
  Data.shrink_to_fit();
}

// The number of entries is not derived from the bytes: LoadProperties takes it from the header's
// instance, which must fit them before the call. TotalDataSize is set first because the parser
// uses it as a limit, and it is an int32_t, hence the size check.
void TEscherOPTRecord::SetDataAndLoad(std::vector<uint8_t> bytes) {
  if (bytes.size() > 0x7FFFFFFFu) EscherOptLoadError();
  Data = std::move(bytes);
  TotalDataSize = static_cast<int32_t>(Data.size());
  LoadProperties();
  LoadedDataSize = TotalDataSize;
}

// One entry counts 16 in Pre because the count sits above the low four bits: 0x33 with one entry
// added becomes 0x43. Negative arguments take entries away.
void TEscherOPTRecord::GrowBy(int64_t bytes, int32_t entries) {
  TotalDataSize = static_cast<int32_t>(TotalDataSize + bytes);
  LoadedDataSize = static_cast<int32_t>(LoadedDataSize + bytes);
  Pre = (Pre + entries * 16) & 0xFFFF;
}

int32_t TEscherOPTRecord::GetValue(int32_t id, int32_t defaultValue) const {
  auto it = Properties.find(id);
  // A value of another kind where a number is asked reads as the default.
  if (it == Properties.end() || !it->second.IsNumber()) return defaultValue;
  return it->second.AsNumber();
}

// Reads 16.16 fixed point: the signed high half is the whole part and the low half an always
// positive fraction. 0xFFFE8000 gives -2 + 0.5 = -1.5.
double TEscherOPTRecord::GetFixed(int32_t id, double defaultValue) const {
  auto it = Properties.find(id);
  if (it == Properties.end() || !it->second.IsNumber()) return defaultValue;
  const int32_t v = it->second.AsNumber();
  return static_cast<double>(v >> 16) + static_cast<double>(v & 0xFFFF) / 65536.0;
}

// Each flag has two bits: the one in the high half says whether the flag is set explicitly, the
// one in the low half gives its value. For bit 0x10, 0x00100010 is true, 0x00100000 is false, and
// 0x00000010 falls back to the default.
bool TEscherOPTRecord::GetFlag(int32_t id, int32_t bit, std::optional<bool> defaultValue) const {
  const uint32_t v = static_cast<uint32_t>(GetValue(id, 0));
  const uint32_t b = static_cast<uint32_t>(bit) & 0xFFFF;
  if (v & (b << 16)) return (v & b) != 0;
  return defaultValue.value_or(false);
}

// Unlike GetFlag this wants all the given bits at once, so a caller passes both halves, as in
// 0x80008.
bool TEscherOPTRecord::HasFlags(int32_t id, int32_t bits) const { return (GetValue(id, 0) & bits) == bits; }

std::vector<uint8_t> TEscherOPTRecord::GetComplex(int32_t id) const {
  auto it = Properties.find(id);
  if (it == Properties.end() || !it->second.IsComplexData()) return {};
  return it->second.AsComplexData();
}

std::u16string TEscherOPTRecord::GetString(int32_t id) const {
  const std::vector<uint8_t> bytes = GetComplex(id);
  std::u16string text;
  if (bytes.empty()) return text;
  if (id == kGtextRtf) {
    for (uint8_t b : bytes) text.push_back(static_cast<char16_t>(b & 0x7F));
  } else if (id == kEquationXml) {
    text = rtl::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } else {
    // Stops before an odd last byte. Trailing NULs are dropped below, since SetString stores the
    // terminator as part of the data.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) text.push_back(rtl::LoadLE<char16_t>(bytes.data() + i));
  }
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

TEscherBSERecord* TEscherOPTRecord::GetBlip(int32_t id) const {
  auto it = Properties.find(id);
  if (it == Properties.end()) return nullptr;
  // Raises the type error when the property holds something other than a picture, an empty blip
  // included; FindBlip returns null in that case.
  return it->second.AsBSE();
}

// The size in the record: 6 bytes for the entry plus the complex bytes, and 0 for an absent
// property. DeleteProperty relies on this being what was added with the entry.
int64_t TEscherOPTRecord::PropertySize(int32_t id) const {
  auto it = Properties.find(id);
  if (it == Properties.end()) return 0;
  if (it->second.IsComplexData()) return 6 + static_cast<int64_t>(it->second.AsComplexData().size());
  return 6;
}

void TEscherOPTRecord::SetValue(int32_t id, int32_t value, std::optional<int32_t> defaultValue) {
  if (id == PropFillColor) {
    // A fill colour of the table's own replaces the DrawingML fill given with the shape.
    ShapeFill = nullptr;
    // Both places are cleared because the shape's fill can be taken from the xlsx shape record
    // when the table has none of its own.
    if (TEscherXlsxShapeRecord* x = GetXlsxShapeRecord(); x && x->DrawingMLShape)
      x->DrawingMLShape->Fill = nullptr;
  }
  // A value equal to the default is expressed by having no entry, so getters must be called with
  // the same default.
  if (defaultValue && *defaultValue == value) {
    DeleteProperty(id);
    return;
  }
  auto it = Properties.find(id);
  if (it != Properties.end() && !it->second.IsNumber()) {
    // Removing the old value first gives back its complex bytes or its picture reference. That
    // erase invalidates the iterator, so it is reset, which also makes the new entry count below.
    DeleteProperty(id);
    it = Properties.end();
  }
  if (it == Properties.end()) GrowBy(6, 1);
  Properties[id] = TEscherSubRecordValue::CreateNumber(value);
}

// The whole part is rounded down so that the fraction is not negative: -1.5 becomes -2 and 0.5,
// stored as 0xFFFE8000. The small addition lets a value just under 3 count as 3 instead of 2 and
// 65535/65536; the fraction is then slightly negative and is raised to 0. Whole parts outside
// -32768 to 32767 do not survive the shift.
int32_t TEscherOPTRecord::FloatToFixed(double value) {
  const double whole = std::floor(value + 1e-12);
  const double fraction = value - whole;
  const int32_t high = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(whole)) << 16);
  const int32_t low = static_cast<int32_t>(std::trunc(std::max(0.0, fraction) * 65536.0)) & 0xFFFF;
  return high | low;
}

void TEscherOPTRecord::SetFixed(int32_t id, double value, std::optional<double> defaultValue) {
  std::optional<int32_t> d;
  // The default goes through the same conversion, so SetValue compares two fixed-point numbers and
  // differences too small to store count as equal.
  if (defaultValue) d = FloatToFixed(*defaultValue);
  SetValue(id, FloatToFixed(value), d);
}

// With andFlag the value is a mask for the current bits, with orFlag it is added to them, and with
// neither it replaces them. The result is stored even when it is 0, since no default is passed.
void TEscherOPTRecord::SetFlags(int32_t id, int32_t value, bool andFlag, bool orFlag) {
  const int32_t current = GetValue(id, 0);
  if (andFlag) value &= current;
  if (orFlag) value |= current;
  SetValue(id, value, std::nullopt);
}

// A null pointer removes the property, while an empty array keeps an entry of 6 bytes. The blip
// flag of an existing complex value carries over; a new one gets it set.
void TEscherOPTRecord::SetComplex(int32_t id, const std::vector<uint8_t>* bytes) {
  bool flag = true;
  auto it = Properties.find(id);
  if (it != Properties.end() && it->second.IsComplexData()) flag = it->second.IsBlipData();
  DeleteProperty(id);
  if (!bytes) return;
  Properties[id] =
      TEscherSubRecordValue::CreateComplexData(flag, std::make_shared<const std::vector<uint8_t>>(*bytes));
  GrowBy(6 + static_cast<int64_t>(bytes->size()), 1);
}

void TEscherOPTRecord::SetString(int32_t id, const std::u16string& text) {
  if (text.empty()) {
    DeleteProperty(id);
    return;
  }
  // The terminator is part of the stored length: "ab" as UTF-16 takes 6 bytes, and 12 together
  // with its entry.
  std::u16string withNul = text + u'\0';
  std::vector<uint8_t> bytes;
  if (id == kGtextRtf) {
    // This property holds plain 7-bit characters, so anything from 0x80 up is written as a
    // question mark.
    for (char16_t c : withNul) bytes.push_back(static_cast<uint8_t>(c < 0x80 ? c : '?'));
  } else if (id == kEquationXml) {
    const std::string utf8 = rtl::Utf16ToUtf8(withNul);
    bytes.assign(utf8.begin(), utf8.end());
  } else {
    for (char16_t c : withNul) {
      bytes.push_back(static_cast<uint8_t>(c));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  SetComplex(id, &bytes);
}

void TEscherOPTRecord::DeleteProperty(int32_t id) {
  auto it = Properties.find(id);
  if (it == Properties.end()) return;
  // The size has to be taken before the entry is erased, because PropertySize looks it up in the
  // map.
  GrowBy(-PropertySize(id), -1);
  if (it->second.IsBSE()) {
    TEscherBSERecord* bse = it->second.AsBSE();
    BlipProperties.erase(std::remove(BlipProperties.begin(), BlipProperties.end(), id), BlipProperties.end());
    // The entry goes before the reference is released, so the table no longer names the picture
    // when its count drops.
    Properties.erase(it);
    TEscherBStoreRecord* store = DwgGroupCache ? DwgGroupCache->BStore : nullptr;
    if (store && store->ContainedRecords.IndexOf(bse) >= 0) bse->Release();
    return;
  }
  Properties.erase(it);
}

// Both ends are included. The ids are collected first because DeleteProperty erases from the map
// that the loop walks.
void TEscherOPTRecord::DeletePropertyRange(int32_t first, int32_t last) {
  std::vector<int32_t> ids;
  for (auto& [id, value] : Properties)
    if (id >= first && id <= last) ids.push_back(id);
  for (auto i = ids.rbegin(); i != ids.rend(); ++i) DeleteProperty(*i);
}

void TEscherOPTRecord::DeleteAllProperties() { DeletePropertyRange(INT32_MIN, INT32_MAX); }

// ---- pictures ----

bool TEscherOPTRecord::HasPicture() const {
  return std::find(BlipProperties.begin(), BlipProperties.end(), PropPib) != BlipProperties.end();
}

TEscherBSERecord* TEscherOPTRecord::FindBlip(int32_t id) const {
  if (std::find(BlipProperties.begin(), BlipProperties.end(), id) == BlipProperties.end()) return nullptr;
  auto it = Properties.find(id);
  return it != Properties.end() && it->second.IsBSE() ? it->second.AsBSE() : nullptr;
}

// Counts from 1, as blip operands in the table do, so store position 0 gives 1; -1 means no
// picture, no store, or a picture that is no longer in it.
int32_t TEscherOPTRecord::GetBlipPosition(int32_t id) const {
  TEscherBSERecord* bse = FindBlip(id);
  TEscherBStoreRecord* store = DwgGroupCache ? DwgGroupCache->BStore : nullptr;
  if (!bse || !store) return -1;
  const int32_t i = store->ContainedRecords.IndexOf(bse);
  return i < 0 ? -1 : i + 1;
}

void TEscherOPTRecord::GetImageData(TStream& stream, TXlsImgType& imageType, int32_t id) const {
  if (TEscherBSERecord* bse = FindBlip(id)) bse->SaveGraphicToStream(&stream, imageType);
}

TXlsImgType TEscherOPTRecord::GetBlipImageType(int32_t id) const {
  TEscherBSERecord* bse = FindBlip(id);
  if (!bse) return TXlsImgType::Unknown;
  const TXlsCellRange& r = bse->LinkedRange;
  // A picture tied to a valid cell range is reported as PNG whatever type its stored bytes have.
  // Rows and columns count from 1, and a range that is reversed or outside the sheet falls through
  // to the stored type.
  if (!r.IsNull() && r.Top > 0 && r.Left > 0 && r.Bottom >= r.Top && r.Right >= r.Left &&
      r.Bottom <= WbConsts::MaxRowCount && r.Right <= WbConsts::MaxColumnCount)
    return TXlsImgType::Png;
  return bse->GetImageType();
}

void TEscherOPTRecord::SetPictureCellRange(const TXlsCellRange& range) {
  if (TEscherBSERecord* bse = FindBlip(PropPib)) bse->LinkedRange = range;
}

namespace {

// The store's first entry equal to the record, else the record appended. The entries keep their
// places: picture references written before (drawings saved as they were read) still name them.
int32_t FindOrAppendBlip(TEscherBStoreRecord& store, std::unique_ptr<TEscherBSERecord> fresh) {
  for (int32_t i = 0; i < store.ContainedRecords.GetCount(); ++i) {
    const TEscherRecord* entry = store.ContainedRecords.GetItem(i);
    if (entry && entry->CompareRec(*fresh) == 0) return i;
  }
  return store.ContainedRecords.Add(std::move(fresh));
}

}  // namespace

// Adds one reference for the property the caller is about to set; that property gives it back when
// it is deleted or replaced.
int32_t TEscherOPTRecord::StoreBlip(const std::vector<uint8_t>& bytes, TXlsImgType type) {
  TEscherBStoreRecord* store = DwgGroupCache ? DwgGroupCache->BStore : nullptr;
  if (!store) NoBStore();
  const int32_t index =
      FindOrAppendBlip(*store, EscherGraphToBSE::Convert(bytes, type, DwgGroupCache, DwgCache));
  static_cast<TEscherBSERecord*>(store->ContainedRecords.GetItem(index))->AddRef();
  return index;
}

void TEscherOPTRecord::ReplacePicture(const std::vector<uint8_t>& bytes, TXlsImgType type) {
  TEscherBStoreRecord* store = DwgGroupCache ? DwgGroupCache->BStore : nullptr;
  if (!store) NoBStore();
  // StoreBlip is not used here because ReplaceBlip adds its own reference for each property it
  // changes; going through both would count one too many.
  const int32_t index =
      FindOrAppendBlip(*store, EscherGraphToBSE::Convert(bytes, type, DwgGroupCache, DwgCache));
  ReplaceBlip(static_cast<TEscherBSERecord*>(store->ContainedRecords.GetItem(index)));
}

void TEscherOPTRecord::ReplaceBlip(TEscherBSERecord* bse) {
  if (BlipProperties.empty()) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
  TEscherBStoreRecord* store = DwgGroupCache ? DwgGroupCache->BStore : nullptr;
  // Puts the picture in all blip properties that hold one, not just in the main picture.
  // Properties already showing it are skipped, so replacing a picture by an equal one leaves the
  // counts alone. Entry sizes stay the same, so GrowBy is not needed.
  for (int32_t id : BlipProperties) {
    auto it = Properties.find(id);
    if (it == Properties.end() || !it->second.IsBSE() || it->second.AsBSE() == bse) continue;
    TEscherBSERecord* old = it->second.AsBSE();
    bse->AddRef();
    it->second = TEscherSubRecordValue::CreateBSE(bse);
    if (store && store->ContainedRecords.IndexOf(old) >= 0) old->Release();
  }
}

void TEscherOPTRecord::SetBlipProperty(int32_t id, const std::vector<uint8_t>& bytes) {
  SetBlipPropertyTyped(id, bytes, GetImageType(TByteView(bytes)));
}

void TEscherOPTRecord::SetFillBlip(const TBlipFill& fill) {
  constexpr int32_t kFillType = 384;
  if (Properties.count(PropFillBlip)) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
  static const std::vector<uint8_t> kNoBytes;
  // The blip is set before the fill type, so if storing the picture raises an error the old fill
  // type is still there.
  SetBlipProperty(PropFillBlip, fill.GetBlip() ? fill.GetBlip()->GetData() : kNoBytes);
  SetValue(kFillType, dynamic_cast<const TBlipFillStretch*>(fill.GetFillMode()) ? 3 : 2, std::nullopt);
}

void TEscherOPTRecord::SetEmptyBlipProperty(int32_t id) {
  if (Properties.count(id)) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
  const bool first = BlipProperties.empty();
  BlipProperties.push_back(id);
  GrowBy(6, 1);
  Properties[id] = TEscherSubRecordValue::CreateEmpty(true);
  if (first) RegisterInBlipCache();
}

void TEscherOPTRecord::SetBlipPropertyTyped(int32_t id, const std::vector<uint8_t>& bytes, TXlsImgType type) {
  // Checked before StoreBlip, so a refused call neither adds a picture to the store nor takes a
  // reference.
  if (Properties.count(id)) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
  const int32_t position = StoreBlip(bytes, type);
  const bool first = BlipProperties.empty();
  BlipProperties.push_back(id);
  GrowBy(6, 1);
  Properties[id] = TEscherSubRecordValue::CreateBSE(
      static_cast<TEscherBSERecord*>(DwgGroupCache->BStore->ContainedRecords.GetItem(position)));
  BlipDefault = true;
  if (first) RegisterInBlipCache();
}

// Gives null when neither property has an effect, so the list is created by whichever transform
// comes first. The transparent colour turns into a change from that colour to the same colour with
// alpha 0, and a fill opacity of 0x8000 into a fixed alpha of 0.5.
std::unique_ptr<TBlipTransformList> TEscherOPTRecord::BuildTransforms() const {
  constexpr int32_t kPictureTransparent = 263, kFillOpacity = 386;
  std::unique_ptr<TBlipTransformList> list;
  if (HasProperty(kPictureTransparent)) {
    const uint32_t v = static_cast<uint32_t>(GetValue(kPictureTransparent, 0));
    // Red is in the lowest byte: 0x00FF8000 reads as red 0, green 128, blue 255. The top byte is
    // ignored.
    const auto r = static_cast<uint8_t>(v), g = static_cast<uint8_t>(v >> 8),
               b = static_cast<uint8_t>(v >> 16);
    list =
        TBlipTransformList::Append(std::make_unique<TBlipTransformList>(),
                                   std::make_unique<TColorChangeBlipTransform>(
                                       TDrawingColor::FromRgb(r, g, b),
                                       TDrawingColor::FromRgbTransforms(
                                           r, g, b, {TColorTransform::Create(TColorTransformType::Alpha, 0)}),
                                       true));
  }
  const double opacity = GetFixed(kFillOpacity, 1.0);
  if (opacity != 1.0)
    list = TBlipTransformList::Append(list ? std::move(list) : std::make_unique<TBlipTransformList>(),
                                      std::make_unique<TAlphaModFixBlipTransform>(opacity));
  return list;
}

// Transforms given from DrawingML win as a whole and are not merged with the properties. The
// caller gets a clone it owns, so changing it does not touch PictureExtra.
std::unique_ptr<TBlipTransformList> TEscherOPTRecord::GetPictureTransforms() const {
  return PictureExtra.Transforms ? PictureExtra.Transforms->Clone() : BuildTransforms();
}

std::unique_ptr<TBlipTransformList> TEscherOPTRecord::GetFillTransforms() const {
  return FillExtra.Transforms ? FillExtra.Transforms->Clone() : BuildTransforms();
}

}  // namespace workbook
