// The named properties of a shape's property table, the facts of its neighbouring records, the
// picture extras from DrawingML, and the drawing's index of property tables by name and identifier.
#include <algorithm>
#include <charconv>

#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_tertiary_opt.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Each of these ids holds a group of flags. The low 16 bits carry the values and the same bit 16
// places higher marks the value as given, so 0x20002 is flag 0x2 together with its marker 0x20000.
constexpr int32_t kNamedPropHidden = 959, kPropPreferRelative = 831, kNamedPropLockAspect = 127,
                  kPropPicture = 319;
constexpr int32_t kNamedPropDescription = 897, kPictureTransparent = 263, kFillOpacity = 386;
// The four ids run without a gap, which SetCrop relies on when it deletes them as one range.
constexpr int32_t kCropTop = 256, kCropBottom = 257, kCropLeft = 258, kCropRight = 259;

// Filing, removal and lookup must all go through this key, or a name filed in one case would be
// missed in another.
std::u16string NameKey(const std::u16string& name) { return StrToUpperInvariant(name); }

// The table's words are signed; the flag masks are written as the unsigned words they are.
constexpr int32_t Word(uint32_t v) { return static_cast<int32_t>(v); }

// Carries over the transforms that the property table can express; other kinds are passed over
// here and survive in the cloned list that the callers keep.
void ApplyTransforms(TEscherOPTRecord& opt, const TBlipTransformList& list) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TBlipTransform* t = list.Item(i);
    if (const auto* change = dynamic_cast<const TColorChangeBlipTransform*>(t)) {
      const TUIColor from = change->From.ToUIColor(nullptr), to = change->To.ToUIColor(nullptr);
      // Only a change from an opaque colour to the same colour fully transparent fits the
      // property. It is packed with red in the low byte: R 255, G 128, B 0 gives 0x0080FF.
      if (!from.IsEmpty() && !to.IsEmpty() && from.A() == 255 && to.A() == 0 && from.R() == to.R() &&
          from.G() == to.G() && from.B() == to.B())
        opt.SetValue(
            kPictureTransparent,
            static_cast<int32_t>(uint32_t(from.R()) | (uint32_t(from.G()) << 8) | (uint32_t(from.B()) << 16)),
            std::nullopt);
    } else if (const auto* alpha = dynamic_cast<const TAlphaModFixBlipTransform*>(t)) {
      // Opacity multiplies into what is stored, with 1.0 standing in for a missing value, so two
      // transforms of 0.5 leave 0.25.
      opt.SetFixed(kFillOpacity, opt.GetFixed(kFillOpacity, 1.0) * alpha->Amount, 1.0);
    }
  }
}

}  // namespace

// ---- named properties

bool TEscherOPTRecord::GetVisible() const { return !HasFlags(kNamedPropHidden, 0x20002); }

// Showing the shape clears the value bit 0x2 and leaves the marker 0x20000 as it was; hiding sets
// both, which is the pair GetVisible tests.
void TEscherOPTRecord::SetVisible(bool visible) {
  if (visible)
    SetFlags(kNamedPropHidden, Word(~0x2u), true, false);
  else
    SetFlags(kNamedPropHidden, 0x20002, false, true);
}

void TEscherOPTRecord::SetPreferRelativeResize(bool value) {
  if (value) {
    SetFlags(kPropPreferRelative, 0x100010, false, true);
  } else {
    // An explicit "no" takes two steps: both bits are cleared, then the marker alone is set again.
    // Without the second step the property would read as not given, and a default could apply
    // instead of false.
    SetFlags(kPropPreferRelative, Word(0xFFEFFFEFu), true, false);
    SetFlags(kPropPreferRelative, 0x100000, false, true);
  }
}

void TEscherOPTRecord::SetLockAspectRatio(bool value) {
  if (value) {
    SetFlags(kNamedPropLockAspect, 0x800080, false, true);
  } else {
    // The mask is the complement of 0x800080. As with the relative resize flag, the marker
    // 0x800000 goes back afterwards so that false is recorded rather than merely absent.
    SetFlags(kNamedPropLockAspect, Word(0xFF7FFF7Fu), true, false);
    SetFlags(kNamedPropLockAspect, 0x800000, false, true);
  }
}

// Turning this off clears the marker along with the value, so the flag returns to "not given"
// instead of an explicit false. SetBiLevel does the same with its own pair of bits in the same
// property.
void TEscherOPTRecord::SetGrayscale(bool value) {
  if (value)
    SetFlags(kPropPicture, 0x40004, false, true);
  else
    SetFlags(kPropPicture, Word(~0x40004u), true, false);
}

void TEscherOPTRecord::SetBiLevel(bool value) {
  if (value)
    SetFlags(kPropPicture, 0x20002, false, true);
  else
    SetFlags(kPropPicture, Word(~0x20002u), true, false);
}

// The cache finds its entry through the record's current name, so the old name must leave the
// index before the string changes and the new one can enter only afterwards. In any other order
// the record would stay filed under a name it no longer has.
void TEscherOPTRecord::SetShapeNameProperty(const std::u16string& name) {
  if (name == GetShapeNameProperty()) return;
  TEscherOptByNameCache* cache = DwgCache ? DwgCache->OptByNameCache.get() : nullptr;
  if (cache) cache->RemoveName(this);
  SetString(896, name);
  if (cache) cache->AddName(this);
}

// An empty description counts as missing and falls back to the picture name.
std::u16string TEscherOPTRecord::GetDescription() const {
  std::u16string d = GetString(kNamedPropDescription);
  return d.empty() ? GetPictureName() : d;
}

// Sides without a property keep the value that CreateEmpty gave them, so an absent crop stays
// distinguishable from a stored one.
TCropArea TEscherOPTRecord::GetCrop() const {
  TCropArea crop = TCropArea::CreateEmpty();
  if (HasProperty(kCropTop)) crop.CropFromTop = GetValue(kCropTop, 0);
  if (HasProperty(kCropBottom)) crop.CropFromBottom = GetValue(kCropBottom, 0);
  if (HasProperty(kCropLeft)) crop.CropFromLeft = GetValue(kCropLeft, 0);
  if (HasProperty(kCropRight)) crop.CropFromRight = GetValue(kCropRight, 0);
  return crop;
}

void TEscherOPTRecord::SetCrop(const TCropArea& crop) {
  // An unset crop removes the four properties instead of writing zeros.
  if (crop.IsUnset()) {
    DeletePropertyRange(kCropTop, kCropRight);
    return;
  }
  SetValue(kCropTop, crop.CropFromTop, 0);
  SetValue(kCropBottom, crop.CropFromBottom, 0);
  SetValue(kCropLeft, crop.CropFromLeft, 0);
  SetValue(kCropRight, crop.CropFromRight, 0);
}

// ---- neighbours

TEscherSpContainerRecord* TEscherOPTRecord::GetShapeContainer() const {
  return dynamic_cast<TEscherSpContainerRecord*>(Parent);
}

// Answers 4095 when there is no enclosing shape container or it has no shape record yet; the
// setter does nothing in those cases.
int32_t TEscherOPTRecord::GetSpShapeType() const {
  const TEscherSpContainerRecord* sp = GetShapeContainer();
  return sp && sp->Sp ? sp->Sp->GetShapeType() : 4095;
}

void TEscherOPTRecord::SetSpShapeType(int32_t type) {
  TEscherSpContainerRecord* sp = GetShapeContainer();
  if (sp && sp->Sp) sp->Sp->SetShapeType(type);
}

// Shape ids are not negative, so -1 means the id is not known yet. The index depends on this to
// decide which records must wait in its pending list.
int64_t TEscherOPTRecord::GetShapeId() const {
  const TEscherSpContainerRecord* sp = GetShapeContainer();
  return sp && sp->Sp ? static_cast<int64_t>(sp->Sp->GetShapeId()) : -1;
}

bool TEscherOPTRecord::IsConnector() const {
  const TEscherSpContainerRecord* sp = GetShapeContainer();
  return sp && sp->Sp && (sp->Sp->GetFlags() & TEscherSpRecord::FConnector) != 0;
}

// Null covers every gap in the chain: no shape container, no client data record, or client data of
// another kind.
TMsObj* TEscherOPTRecord::GetClientObject() const {
  const TEscherSpContainerRecord* sp = GetShapeContainer();
  TEscherClientDataRecord* cd = sp ? sp->FindClientData() : nullptr;
  return cd ? dynamic_cast<TMsObj*>(cd->ClientData.get()) : nullptr;
}

const TObjFormula* TEscherOPTRecord::GetLinkedPictureFormula() const {
  const TMsObj* obj = GetClientObject();
  if (!obj) return nullptr;
  const TObjRecord& record = obj->Obj();
  // DDE objects and controls are turned away even when they carry a picture formula, since theirs
  // is not a link to cells.
  if (!record.HasPictFmla() || record.GetDde() || record.IsControl()) return nullptr;
  return obj->GetFormula(ObjFt::PictFmla);
}

TXlsCellRange TEscherOPTRecord::GetLinkedRange(const IObjectFormulaReader& reader,
                                               std::u16string* sheet) const {
  const TObjFormula* formula = GetLinkedPictureFormula();
  TXlsCellRange range;
  std::u16string name;
  // When there is no formula or the reader cannot turn it into a range, the result is a default
  // range and the caller's sheet string is left untouched.
  if (!formula || !reader.FormulaRange(*formula, range, name)) return TXlsCellRange();
  if (sheet) *sheet = name;
  return range;
}

std::u16string TEscherOPTRecord::GetLinkFormulaText(const IObjectFormulaReader& reader) const {
  const TObjFormula* formula = GetLinkedPictureFormula();
  return formula ? reader.FormulaText(*formula) : std::u16string();
}

// The first text box record decides. If its client data is not a text object the answer is null,
// and later records are not tried.
TTXO* TEscherOPTRecord::GetTextObject() const {
  if (!Parent) return nullptr;
  for (int32_t i = 0; i < Parent->ContainedRecords.GetCount(); ++i)
    if (auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(Parent->ContainedRecords.GetItem(i)))
      return dynamic_cast<TTXO*>(box->ClientData.get());
  return nullptr;
}

// ---- picture extras

void TEscherOPTRecord::SetPictureTransforms(const TBlipTransformList* transforms) {
  // A clone is kept, so the caller's list may change or go away afterwards. Null drops the kept
  // list.
  PictureExtra.Transforms = transforms ? transforms->Clone() : nullptr;
  if (transforms) ApplyTransforms(*this, *transforms);
}

void TEscherOPTRecord::SetFillTransforms(const TBlipTransformList* transforms) {
  FillExtra.Transforms = transforms ? transforms->Clone() : nullptr;
  if (transforms) ApplyTransforms(*this, *transforms);
}

void TEscherOPTRecord::SetPicturePhotoLayer(const TBlipPhotoLayer* layer) {
  PictureExtra.PhotoLayer = layer ? layer->Clone() : nullptr;
}

void TEscherOPTRecord::SetFillPhotoLayer(const TBlipPhotoLayer* layer) {
  FillExtra.PhotoLayer = layer ? layer->Clone() : nullptr;
}

// ---- the index by name and identifier

void TEscherOptByNameCache::File(int64_t shapeId, TEscherOPTRecord* opt) {
  // Ids are grouped in blocks of 1024, so id 2050 belongs to block 2. Inserting at the lower bound
  // keeps the block list sorted and free of duplicates, which the binary searches here and in
  // Remove need. A later record with the same id replaces the earlier one.
  const auto block = static_cast<int32_t>(shapeId / 1024);
  auto at = std::lower_bound(blocks_.begin(), blocks_.end(), block);
  if (at == blocks_.end() || *at != block) blocks_.insert(at, block);
  ids_[shapeId] = opt;
}

// A record may arrive before its shape record has been read, when it has no id to be filed under.
// It then waits in the pending list until FlushPending asks for the id again. Items takes it once,
// however often it is added.
void TEscherOptByNameCache::Add(TEscherOPTRecord* opt) {
  if (!opt) return;
  if (std::find(Items.begin(), Items.end(), opt) == Items.end()) Items.push_back(opt);
  const int64_t id = opt->GetShapeId();
  if (id < 0)
    pending_.push_back(opt);
  else
    File(id, opt);
}

// Must not run until the shapes of the pending records are complete, because an id still missing
// at this point raises an error. The id lookups and Remove call it first, so the same holds for
// them.
void TEscherOptByNameCache::FlushPending() {
  for (TEscherOPTRecord* opt : pending_) {
    const int64_t id = opt->GetShapeId();
    // A shape container with options but no shape record is damaged input.
    if (id < 0) RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord);
    File(id, opt);
  }
  pending_.clear();
}

void TEscherOptByNameCache::AddName(TEscherOPTRecord* opt) {
  if (!opt) return;
  const std::u16string name = opt->GetShapeNameProperty();
  if (name.empty()) return;
  std::vector<TEscherOPTRecord*>& chain = names_[NameKey(name)];
  // Shapes may share a name, so each key leads to a chain of records, and a record appears in its
  // chain once.
  if (std::find(chain.begin(), chain.end(), opt) == chain.end()) chain.push_back(opt);
}

// Reads the name from the record itself, so it must be called while the old name is still set.
void TEscherOptByNameCache::RemoveName(TEscherOPTRecord* opt) {
  if (!opt) return;
  const std::u16string name = opt->GetShapeNameProperty();
  if (name.empty()) return;
  auto it = names_.find(NameKey(name));
  if (it == names_.end()) return;
  auto& chain = it->second;
  chain.erase(std::remove(chain.begin(), chain.end(), opt), chain.end());
  if (chain.empty()) names_.erase(it);
}

void TEscherOptByNameCache::Remove(int64_t shapeId) {
  // Filing the waiting records first matters: one with this id would otherwise be filed after the
  // removal and bring the id back.
  FlushPending();
  ids_.erase(shapeId);
  if (ids_.empty()) return;
  const int64_t block = shapeId / 1024;
  // A block is shared by its ids and stays while another one remains in it: with 1025 and 1030
  // filed, removing 1025 keeps block 1.
  for (const auto& entry : ids_)
    if (entry.first / 1024 == block) return;
  auto at = std::lower_bound(blocks_.begin(), blocks_.end(), static_cast<int32_t>(block));
  if (at != blocks_.end() && *at == block) blocks_.erase(at);
}

// Searches by pointer through every name chain and id instead of asking the record for its name or
// id, so it works even when those have changed or can no longer be read.
void TEscherOptByNameCache::RemoveRecord(TEscherOPTRecord* opt) {
  Items.erase(std::remove(Items.begin(), Items.end(), opt), Items.end());
  pending_.erase(std::remove(pending_.begin(), pending_.end(), opt), pending_.end());
  for (auto it = names_.begin(); it != names_.end();) {
    auto& chain = it->second;
    chain.erase(std::remove(chain.begin(), chain.end(), opt), chain.end());
    it = chain.empty() ? names_.erase(it) : std::next(it);
  }
  for (auto it = ids_.begin(); it != ids_.end();) it = it->second == opt ? ids_.erase(it) : std::next(it);
}

// A name borne by several shapes is ambiguous and gives null, just like an unknown one;
// GetNameReference then yields an empty string.
TEscherOPTRecord* TEscherOptByNameCache::FindByName(const std::u16string& name) const {
  auto it = names_.find(NameKey(name));
  return it != names_.end() && it->second.size() == 1 ? it->second.front() : nullptr;
}

std::u16string TEscherOptByNameCache::GetNameReference(const std::u16string& name) const {
  return !name.empty() && FindByName(name) ? u"@" + name : std::u16string();
}

TEscherOPTRecord* TEscherOptByNameCache::FindByIdText(const std::u16string& text) {
  FlushPending();
  const std::string ascii = rtl::Utf16ToUtf8(text);
  int64_t id = 0;
  const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), id);
  // The whole text must be a decimal number: "12" is looked up, while "12a", " 12" and an empty
  // text give null.
  if (error != std::errc() || end != ascii.data() + ascii.size() || ascii.empty()) return nullptr;
  return FindById(id);
}

TEscherOPTRecord* TEscherOptByNameCache::FindById(int64_t shapeId) {
  FlushPending();
  auto it = ids_.find(shapeId);
  return it == ids_.end() ? nullptr : it->second;
}

// ---- DrawingML kept with the shape

TEscherXlsxShapeRecord* TEscherOPTRecord::GetXlsxShapeRecord() const {
  TEscherSpContainerRecord* sp = GetShapeContainer();
  if (!sp) return nullptr;
  for (int32_t i = 0; i < sp->ContainedRecords.GetCount(); ++i)
    if (auto* x = dynamic_cast<TEscherXlsxShapeRecord*>(sp->ContainedRecords.GetItem(i))) return x;
  return nullptr;
}

namespace {

const TObjectProperties* DrawingMLOf(const TEscherOPTRecord& opt) {
  const TEscherXlsxShapeRecord* x = opt.GetXlsxShapeRecord();
  return x && x->DrawingMLShape ? x->DrawingMLShape.get() : nullptr;
}

}  // namespace

// The fill is taken from the DrawingML on first use and then kept, so a value already set wins
// over the one in the record. While nothing is found, the next call looks again. Line, font and
// effects follow the same pattern.
IShapeFill TEscherOPTRecord::GetShapeFill() {
  if (!ShapeFill)
    if (const TObjectProperties* p = DrawingMLOf(*this)) ShapeFill = p->Fill;
  return ShapeFill;
}

IShapeLine TEscherOPTRecord::GetShapeLine() {
  if (!ShapeLine)
    if (const TObjectProperties* p = DrawingMLOf(*this)) ShapeLine = p->Line;
  return ShapeLine;
}

IShapeFont TEscherOPTRecord::GetShapeFont() {
  if (!ShapeFont)
    if (const TObjectProperties* p = DrawingMLOf(*this))
      ShapeFont = p->ShapeProperties && p->ShapeProperties->ShapeFont ? p->ShapeProperties->ShapeFont
                                                                      : p->FontReference;
  return ShapeFont;
}

IShapeEffects TEscherOPTRecord::GetShapeEffects() {
  if (!ShapeEffects)
    if (const TObjectProperties* p = DrawingMLOf(*this)) ShapeEffects = p->EffectStyleRef;
  return ShapeEffects;
}

const TTxPr& TEscherOPTRecord::GetTextProperties() {
  // Text properties are a plain value with no null state, so a flag records the load. It is set
  // even when no DrawingML was found, and a record added later is not consulted.
  if (!TextPropertiesLoaded) {
    if (const TObjectProperties* p = DrawingMLOf(*this)) TTxPr::FromObjectText(p->TextBody, TextProperties);
    TextPropertiesLoaded = true;
  }
  return TextProperties;
}

void TEscherOPTRecord::SetTextRichString(const TDrawingRichString& text) {
  // Loading first keeps the other text properties and sets the flag; otherwise a later
  // GetTextProperties would load the DrawingML text over the new one.
  GetTextProperties();
  TextProperties.Text = text;
}

void TEscherOPTRecord::SetTextString(const std::u16string& text) {
  SetTextRichString(TDrawingRichString::CreateFromText(text));
}

void TEscherOPTRecord::SetShapeGeometry(IShapeGeom geometry, const TShapeProperties* shape) {
  ShapeGeometry = std::move(geometry);
  TEscherXlsxShapeRecord* x = GetXlsxShapeRecord();
  // A record is created only when there is a geometry to store. It goes in directly after this
  // property table, and the container takes ownership, so the plain pointer is fetched before the
  // move.
  if (!x && ShapeGeometry) {
    TEscherSpContainerRecord* sp = GetShapeContainer();
    if (!sp) return;
    auto record = TEscherXlsxShapeRecord::CreateWithTooltip(u"", DwgGroupCache, DwgCache, sp);
    x = record.get();
    const int32_t at = sp->ContainedRecords.IndexOf(this);
    sp->ContainedRecords.Insert(at + 1, std::move(record));
  }
  if (!x) return;
  if (!x->DrawingMLShape) x->DrawingMLShape = TObjectProperties::NewAsInterface();
  if (shape)
    x->DrawingMLShape->ShapeProperties = shape->Clone();
  else if (!x->DrawingMLShape->ShapeProperties)
    x->DrawingMLShape->ShapeProperties = TShapeProperties::CreateShapeProperties();
  // Comes last so that the given geometry replaces whatever the cloned shape properties brought
  // with them.
  x->DrawingMLShape->ShapeProperties->ShapeGeom = ShapeGeometry;
}

// Only property 898 has an in-memory copy and a hint; for other ids the property alone is written.
// An empty link deletes the property, and for 898 clears the hint as well.
void TEscherOPTRecord::SetHyperlinkProperty(int32_t id, const TDrawingHyperlink& hyperlink) {
  constexpr int32_t kShapeLink = 898;
  if (id == kShapeLink) Hyperlink = hyperlink;
  if (hyperlink.IsEmpty()) {
    DeleteProperty(id);
    if (id == kShapeLink) SetHyperlinkHint(u"");
    return;
  }
  // The property keeps the record's data without its cell range, as GetHyperlink reads it.
  std::vector<uint8_t> bytes = THLinkFactory::Instance().WriteHLink(hyperlink.ToHyperLink());
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(8, bytes.size())));
  SetComplex(id, &bytes);
  if (id == kShapeLink) SetHyperlinkHint(hyperlink.Tooltip);
}

TDrawingHyperlink TEscherOPTRecord::GetHyperlink(const std::u16string& hyperlinkBase) const {
  // A link set in memory wins over the stored bytes. Otherwise the bytes are parsed on each call,
  // with eight zero bytes in front to replace the cell range that SetHyperlinkProperty cut off.
  if (!Hyperlink.IsEmpty()) return Hyperlink;
  const auto it = Properties.find(898);
  if (it == Properties.end() || !it->second.IsComplexData()) return TDrawingHyperlink::Empty();
  // The property holds the record without its cells.
  TBytes data(8, 0);
  const std::vector<uint8_t>& bytes = it->second.AsComplexData();
  data.insert(data.end(), bytes.begin(), bytes.end());
  TDrawingHyperlink link =
      TDrawingHyperlink::FromHyperLink(THLinkFactory::Instance().ParseHLink(data, hyperlinkBase));
  if (TEscherXlsxShapeRecord* x = GetXlsxShapeRecord()) link.Tooltip = x->GetTooltip();
  return link;
}

void TEscherOPTRecord::SetHyperlinkHint(const std::u16string& text) {
  HyperlinkHint = text;
  // An existing record takes the text even when it is empty, which clears an old tooltip. A new
  // record is created only for a text that is not empty.
  if (TEscherXlsxShapeRecord* x = GetXlsxShapeRecord()) {
    x->SetTooltip(text);
    return;
  }
  if (text.empty()) return;
  TEscherSpContainerRecord* sp = GetShapeContainer();
  if (!sp) return;
  const int32_t at = sp->ContainedRecords.IndexOf(this);
  sp->ContainedRecords.Insert(at + 1,
                              TEscherXlsxShapeRecord::CreateWithTooltip(text, DwgGroupCache, DwgCache, sp));
}

}  // namespace workbook
