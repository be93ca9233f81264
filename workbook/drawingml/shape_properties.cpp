/*
 * Builds, compares, copies and resolves the properties of a drawing object. A fill or line holds
 * an explicit style, a theme index with a reference colour, or both; getters try the explicit
 * style first, then the list entry of the given theme, then a built-in default, so nothing
 * resolved is stored and a changed theme shows on the next call. Shapes own their group members in
 * a child list, and cloning passes between shape and list with a depth count that bounds the
 * recursion. The remaining methods decode packed text flags, option values and object paths held
 * in the shape's own fields.
 */
#include "workbook/drawingml/shape_properties.h"

#include <limits>

#include "workbook/drawingml/drawing_rich_convert.h"
#include "workbook/drawingml/image_data.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/streams.h"

namespace workbook {

namespace {

// Returns a borrowed pointer, so the theme must stay alive while the scheme is in use. The default
// theme is a function static, built on first need and kept, so pointers into it stay valid. Null
// means the theme has no elements or no format scheme, and callers have to handle it.
IThemeFormatScheme* FormatScheme(const ITheme* theme) {
  static const std::shared_ptr<ITheme> defaultTheme = TTheme::CreateDefaultTheme();
  const ITheme* t = theme ? theme : defaultTheme.get();
  const auto& elements = t->GetElements();
  if (!elements) return nullptr;
  return elements->GetFormatScheme().get();
}

[[noreturn]] void Overflow() { throw EIntOverflow("Arithmetic overflow"); }

// Unsigned arithmetic wraps, so long chains need no overflow check. The result depends on the
// order of the calls.
size_t MixShapeHash(size_t h, size_t v) { return h * 31u + v; }

// Reduces an index to its low byte read as signed, then widens it with the sign: 5 stays 5, 255
// becomes -1 and so the largest size_t. Indexes 1 and 257 hash alike, which Equals tells apart by
// comparing the full value.
size_t IndexByte(int32_t index) {
  return static_cast<size_t>(static_cast<int64_t>(static_cast<int8_t>(index & 0xFF)));
}

size_t ColorHash(const std::optional<TDrawingColor>& c) { return c ? c->GetHashCode() : 0; }

bool ColorsEqual(const std::optional<TDrawingColor>& a, const std::optional<TDrawingColor>& b) {
  if (a.has_value() != b.has_value()) return false;
  // Both have a value or neither does at this point, so an empty a means two absent colours, which
  // count as equal.
  return !a || a->Equals(*b);
}

}  // namespace

// Hands out the list's own entry, not a clone as GetThemeLineStyle does, and leaves its
// placeholder colour unreplaced; TShapeFill::GetFill is the path that puts in the reference
// colour.
IFillStyle GetThemeFillStyle(const ITheme* theme, int32_t index) {
  if (index < 0) return nullptr;
  IThemeFormatScheme* scheme = FormatScheme(theme);
  if (scheme && index < scheme->GetFillStyles().Count()) return scheme->GetFillStyles().GetItem(index);
  return DefaultFillStyle(index);
}

// Returns a clone on both paths, so a caller can change the result without altering the theme or
// the defaults. A null entry inside the list gives null and does not fall back to the default
// style.
ILineStyle GetThemeLineStyle(const ITheme* theme, int32_t index) {
  if (index < 0) return nullptr;
  IThemeFormatScheme* scheme = FormatScheme(theme);
  if (scheme && index < scheme->GetLineStyles().Count()) {
    const ILineStyle& line = scheme->GetLineStyles().GetItem(index);
    return line ? line->CloneLine() : nullptr;
  }
  const ILineStyle line = DefaultLineStyle(index);
  return line ? line->CloneLine() : nullptr;
}

// ---- fills

IShapeFill TShapeFill::CreateShapeFill(bool filled, IFillStyle fillStyle) {
  // With no reference colour, a null fillStyle makes GetFill return a no-fill even when filled is
  // true.
  return CreateShapeFillRef(std::move(fillStyle), filled, 0, std::nullopt, false);
}

IShapeFill TShapeFill::CreateShapeFillRef(IFillStyle fillStyle, bool filled, int32_t index,
                                          std::optional<TDrawingColor> refColor, bool isBackground) {
  auto f = std::make_shared<TShapeFill>();
  f->Filled = filled;
  f->FillStyle = std::move(fillStyle);
  f->RefColor = std::move(refColor);
  f->Index = index;
  f->IsBackground = isBackground;
  return f;
}

// Splits the file's index into list, filled state and zero-based position: 1003 becomes
// background, filled, Index 2, and 3 becomes the same entry number in the normal list. 0 and 1000
// leave Index at 0 with Filled false, so Filled must be tested before Index means anything.
// GetThemeIndex reverses this.
IShapeFill TShapeFill::CreateFromStyleRef(int32_t idx, const TDrawingColor& color) {
  bool background = false;
  if (idx >= 1000) {
    background = true;
    idx -= 1000;
  }
  const bool filled = idx > 0;
  return CreateShapeFillRef(nullptr, filled, filled ? idx - 1 : 0, color, background);
}

IFillStyle TShapeFill::GetFill(const ITheme* theme) const {
  // An explicit style is returned before Filled is looked at, so clearing Filled does not hide it
  // here; a caller that cares has to check GetFilled too.
  if (FillStyle) return FillStyle;
  if (!Filled || !RefColor || Index < 0) return TNoFill::CreateFillStyle();
  IThemeFormatScheme* scheme = FormatScheme(theme);
  // Without a scheme there are no lists to choose from, so IsBackground has no influence on the
  // default style.
  if (!scheme) return DefaultFillStyle(Index)->ReplacePlaceholderColor(*RefColor);
  return GetFillFromList(IsBackground ? scheme->GetBackgroundFillStyles() : scheme->GetFillStyles());
}

// Public, so it repeats the colour and index checks of GetFill for direct callers. It looks at
// neither FillStyle nor Filled.
IFillStyle TShapeFill::GetFillFromList(const TFillStyleList& list) const {
  if (!RefColor || Index < 0) return TNoFill::CreateFillStyle();
  if (Index < list.Count()) {
    // A null result for an index inside the list becomes a no-fill; the default style serves only
    // indexes past the end.
    IFillStyle resolved = list.GetResolved(Index, *RefColor);
    return resolved ? resolved : TNoFill::CreateFillStyle();
  }
  return DefaultFillStyle(Index)->ReplacePlaceholderColor(*RefColor);
}

// The sum is made in 64 bits so that adding 1 and 1000 cannot overflow before the range check.
// Index 2 in the background list gives 2 + 1 + 1000 = 1003; an unfilled background reference gives
// 1000.
int32_t TShapeFill::GetThemeIndex() const {
  int64_t result = 0;
  if (Filled) result = int64_t{Index} + 1;
  if (IsBackground) result += 1000;
  if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min())
    Overflow();
  return static_cast<int32_t>(result);
}

bool TShapeFill::Equals(const TShapeFill* o) const {
  if (!o) return false;
  return Filled == o->Filled && FillsEqual(FillStyle.get(), o->FillStyle.get()) &&
         ColorsEqual(RefColor, o->RefColor) && Index == o->Index && IsBackground == o->IsBackground;
}

// FillStyle is left out of the hash. Fills that differ only there share a hash value and are
// separated by Equals, while equal fills still hash alike. A field added to Equals may be left out
// here, but not the reverse.
size_t TShapeFill::GetHashCode() const {
  size_t h = MixShapeHash(17, Filled ? 1 : 0);
  h = MixShapeHash(h, ColorHash(RefColor));
  h = MixShapeHash(h, IndexByte(Index));
  return MixShapeHash(h, IsBackground ? 1 : 0);
}

// ---- lines

IShapeLine TShapeLine::CreateShapeLine(bool hasLine, ILineStyle lineStyle) {
  return CreateShapeLineRef(hasLine, std::move(lineStyle), std::nullopt, 0);
}

IShapeLine TShapeLine::CreateShapeLineRef(bool hasLine, ILineStyle lineStyle,
                                          std::optional<TDrawingColor> refColor, int32_t index) {
  auto l = std::make_shared<TShapeLine>();
  l->HasLine = hasLine;
  l->LineStyle = std::move(lineStyle);
  l->RefColor = std::move(refColor);
  l->Index = index;
  return l;
}

// Index stays 0, so a width, dash or other property missing from this line is still looked up in
// the theme's first line style; only the fill is settled here.
IShapeLine TShapeLine::CreateDefaultShapeLine() {
  TDrawingColor black = TDrawingColor::FromRgb(0, 0, 0);
  return CreateShapeLine(true, TLineStyle::CreateLineStyle(TSolidFill::CreateFillStyle(black)));
}

// Clones the line style as well, so changes to the copy's style do not reach the original.
// TShapeFill::Clone, in contrast, copies the pointer and shares its fill style.
IShapeLine TShapeLine::Clone() const {
  return CreateShapeLineRef(HasLine, LineStyle ? LineStyle->CloneLine() : nullptr, RefColor, Index);
}

// Falls back when the explicit line exists but has no fill of its own, so a line that sets only a
// width still gets its colour from the reference. HasLine is not consulted, and null means no fill
// could be found.
IFillStyle TShapeLine::GetLineFill(const ITheme* theme) const {
  if (LineStyle && LineStyle->GetFill()) return LineStyle->GetFill();
  if (!RefColor || Index < 0) return nullptr;
  IThemeFormatScheme* scheme = FormatScheme(theme);
  if (scheme && Index < scheme->GetLineStyles().Count())
    return scheme->GetLineStyles().GetResolved(Index, *RefColor);
  const ILineStyle line = DefaultLineStyle(Index);
  return line ? line->GetFillWithColor(*RefColor) : nullptr;
}

// Decides for one property at a time: a line with a width but no dashing gives its own width and
// the theme's dashing. The theme line is a fresh clone owned by holder, so the returned pointer is
// good only while the caller keeps holder alive, and the getters below therefore read the value
// before returning. Null means neither line has the property. RefColor plays no part, so the theme
// line at Index counts even without a reference colour.
template <class Pred>
const TLineStyle* TShapeLine::FindLineWith(const ITheme* theme, ILineStyle& holder, Pred pred) const {
  if (LineStyle && pred(*LineStyle)) return LineStyle.get();
  holder = GetThemeLineStyle(theme, Index);
  if (holder && pred(*holder)) return holder.get();
  return nullptr;
}

// The caller supplies the fallback width, whereas the dashing, cap, compound, join and arrow
// getters have fixed ones. The optional is dereferenced only after the predicate has found a value
// in it.
int32_t TShapeLine::GetWidth(const ITheme* theme, int32_t defaultWidth) const {
  ILineStyle h;
  const TLineStyle* l = FindLineWith(theme, h, [](const TLineStyle& s) { return s.GetWidth().has_value(); });
  return l ? *l->GetWidth() : defaultWidth;
}

TLineDashing TShapeLine::GetDashing(const ITheme* theme) const {
  ILineStyle h;
  const TLineStyle* l =
      FindLineWith(theme, h, [](const TLineStyle& s) { return s.GetDashing().has_value(); });
  return l ? *l->GetDashing() : TLineDashing::Solid;
}

TLineCap TShapeLine::GetCap(const ITheme* theme) const {
  ILineStyle h;
  const TLineStyle* l =
      FindLineWith(theme, h, [](const TLineStyle& s) { return s.GetLineCap().has_value(); });
  return l ? *l->GetLineCap() : TLineCap::Flat;
}

TCompoundLineType TShapeLine::GetCompoundLineType(const ITheme* theme) const {
  ILineStyle h;
  const TLineStyle* l =
      FindLineWith(theme, h, [](const TLineStyle& s) { return s.GetCompoundLineType().has_value(); });
  return l ? *l->GetCompoundLineType() : TCompoundLineType::Single;
}

TLineJoin TShapeLine::GetJoin(const ITheme* theme) const {
  ILineStyle h;
  const TLineStyle* l =
      FindLineWith(theme, h, [](const TLineStyle& s) { return s.GetLineJoin().has_value(); });
  return l ? *l->GetLineJoin() : TLineJoin::Miter;
}

std::optional<TLineArrow> TShapeLine::GetHeadArrow(const ITheme* theme) const {
  ILineStyle h;
  const TLineStyle* l =
      FindLineWith(theme, h, [](const TLineStyle& s) { return s.GetHeadArrow().has_value(); });
  return l ? l->GetHeadArrow() : std::nullopt;
}

std::optional<TLineArrow> TShapeLine::GetTailArrow(const ITheme* theme) const {
  ILineStyle h;
  const TLineStyle* l =
      FindLineWith(theme, h, [](const TLineStyle& s) { return s.GetTailArrow().has_value(); });
  return l ? l->GetTailArrow() : std::nullopt;
}

// Index 2 gives 3, and 0 is reserved for no line. The largest integer is refused first because
// adding 1 to it would be signed overflow, which C++ leaves undefined.
int32_t TShapeLine::GetThemeIndex() const {
  if (!HasLine) return 0;
  if (Index == std::numeric_limits<int32_t>::max()) Overflow();
  return Index + 1;
}

bool TShapeLine::Equals(const TShapeLine* o) const {
  if (!o) return false;
  return HasLine == o->HasLine && LinesEqual(LineStyle.get(), o->LineStyle.get()) &&
         ColorsEqual(RefColor, o->RefColor) && Index == o->Index;
}

// As with fills, the explicit style is not hashed, so lines differing only in LineStyle collide
// and Equals decides.
size_t TShapeLine::GetHashCode() const {
  size_t h = MixShapeHash(19, HasLine ? 1 : 0);
  h = MixShapeHash(h, ColorHash(RefColor));
  return MixShapeHash(h, IndexByte(Index));
}

bool TShapeEffects::Equals(const TShapeEffects* o) const {
  return o && Index == o->Index && RefColor.Equals(o->RefColor);
}

size_t TShapeEffects::GetHashCode() const {
  return MixShapeHash(MixShapeHash(23, IndexByte(Index)), RefColor.GetHashCode());
}

// ---- connectors

TShapeConnector TShapeConnector::Create(int32_t shapeId, int32_t siteIndex) {
  if (shapeId == std::numeric_limits<int32_t>::max() || siteIndex == std::numeric_limits<int32_t>::max())
    Overflow();
  return {shapeId + 1, siteIndex + 1};
}

// A cleared record gives -1. Subtracting 1 from the lowest integer would overflow, so that value
// throws instead.
int32_t TShapeConnector::ShapeId() const {
  if (ShapeIdPlus1 == std::numeric_limits<int32_t>::min()) Overflow();
  return ShapeIdPlus1 - 1;
}

int32_t TShapeConnector::SiteIndex() const {
  if (SiteIndexPlus1 == std::numeric_limits<int32_t>::min()) Overflow();
  return SiteIndexPlus1 - 1;
}

// The ranges adjoin without overlap: 32 is straight, 33 to 36 bent, 37 to 40 curved. Anything
// else, such as 41, is None.
TEscherConnectorType ConnectorTypeOfShapeType(int32_t shapeType) {
  if (shapeType == 32) return TEscherConnectorType::Straight;
  if (shapeType >= 33 && shapeType <= 36) return TEscherConnectorType::Bent;
  if (shapeType >= 37 && shapeType <= 40) return TEscherConnectorType::Curved;
  return TEscherConnectorType::None;
}

// ---- the child list

int32_t TShapePropertiesList::Add(IShapeProperties item) {
  items_.push_back(std::move(item));
  return Count() - 1;
}

void TShapePropertiesList::Insert(int32_t index, IShapeProperties item) {
  // An index equal to Count is allowed and appends; Get rejects the same index.
  if (index < 0 || index > Count()) RaiseRangeError();
  items_.insert(items_.begin() + index, std::move(item));
}

const IShapeProperties& TShapePropertiesList::Get(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseRangeError();
  return items_[static_cast<size_t>(index)];
}

// Recurses through TShapeProperties::CloneAt, which calls back here with the depth raised by one
// per level. The root shape starts at 0, so shapes at depth 100 are still copied but get an empty
// child list. Without this limit a group that contains itself would recurse without end.
std::unique_ptr<TShapePropertiesList> TShapePropertiesList::CloneDeep(int32_t depth) const {
  auto copy = std::make_unique<TShapePropertiesList>();
  if (depth >= MaxShapeNesting) return copy;
  // Null entries are copied as null so that every member keeps its position in the copy.
  for (const IShapeProperties& item : items_) copy->Add(item ? item->CloneAt(depth + 1) : nullptr);
  return copy;
}

// The comparer gets the list entry first and the searched item second, and swapping them would
// reverse the search. If the item belongs between the first and second of three entries, low ends
// at 1 and the result is ~1 = -2; applying ~ again gives the insert position 1. A miss is negative
// even at position 0, where it is -1, as in an empty list. Among several equal entries any one may
// be returned.
int32_t TShapePropertiesList::BinarySearch(
    const IShapeProperties& item,
    const std::function<int32_t(const IShapeProperties&, const IShapeProperties&)>& compare) const {
  int32_t low = 0, high = Count() - 1;
  while (low <= high) {
    const int32_t mid = low + (high - low) / 2;
    const int32_t c = compare(items_[static_cast<size_t>(mid)], item);
    if (c == 0) return mid;
    if (c < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return ~low;
}

// ---- shape properties

TShapeProperties::TShapeProperties()
    : Children(std::make_unique<TShapePropertiesList>()),
      ShapeOptions(CreateShapeOptionList()),
      EffectStyle(TEffectStyle::CreateEffectStyle()) {}

// Leaves Children empty: the copy constructor has no depth to pass on, so CloneAt fills the list
// afterwards. Use Clone to copy a group with its members. A missing effect style becomes an empty
// one, and ShapeEffects is shared with the source. A new field has to be added to this list by
// hand, or copies silently get its default.
TShapeProperties::TShapeProperties(const TShapeProperties& o)
    : ShapeId(o.ShapeId),
      Text(o.Text),
      TextFlags(o.TextFlags),
      TextRotationCode(o.TextRotationCode),
      TextRotatesWithShape(o.TextRotatesWithShape),
      TextVertOverflow(o.TextVertOverflow),
      TextHorzOverflow(o.TextHorzOverflow),
      FlipH(o.FlipH),
      FlipV(o.FlipV),
      IsConnector(o.IsConnector),
      StartConnection(o.StartConnection),
      EndConnection(o.EndConnection),
      Anchor(o.Anchor.Clone()),
      ChildAnchor(o.ChildAnchor),
      Children(std::make_unique<TShapePropertiesList>()),
      ShapeType(o.ShapeType),
      ObjectType(o.ObjectType),
      ShapeName(o.ShapeName),
      ObjectPath(o.ObjectPath),
      ShapeOptions(o.ShapeOptions ? o.ShapeOptions->Clone() : nullptr),
      Print(o.Print),
      Locked(o.Locked),
      Visible(o.Visible),
      ShapeFont(o.ShapeFont ? o.ShapeFont->Clone() : nullptr),
      ShapeGeom(o.ShapeGeom ? o.ShapeGeom->Clone() : nullptr),
      ShapeGeomXml(o.ShapeGeomXml),
      IsActiveX(o.IsActiveX),
      IsOleObject(o.IsOleObject),
      IsInternal(o.IsInternal),
      ShapeFill(o.ShapeFill ? o.ShapeFill->Clone() : nullptr),
      ShapeLine(o.ShapeLine ? o.ShapeLine->Clone() : nullptr),
      EffectStyle(o.EffectStyle ? o.EffectStyle->Clone() : TEffectStyle::CreateEffectStyle()),
      ShapeEffects(o.ShapeEffects),
      ObjectIndex(o.ObjectIndex) {}

// The depth is that of this shape, with 0 for the shape Clone was called on. The empty list made
// by the copy constructor is replaced by the cloned members.
IShapeProperties TShapeProperties::CloneAt(int32_t depth) const {
  auto copy = std::make_shared<TShapeProperties>(*this);
  copy->Children = Children->CloneDeep(depth);
  return copy;
}

// Index 0 becomes -1 and fails the range check in Get; only the lowest integer needs its own test,
// since subtracting 1 would overflow.
const IShapeProperties& TShapeProperties::GetChild(int32_t index) const {
  if (index == std::numeric_limits<int32_t>::min()) Overflow();
  return Children->Get(index - 1);
}

TRichString TShapeProperties::GetRichText(const IDrawingTextWorkbook* workbook) const {
  if (Text.ParagraphCount() == 0) return TRichString();
  return ToRichString(Text, workbook, ShapeFont.get());
}

// Reads this shape's own options, not those of GetEffectiveShapeOptions. The option's value kind
// selects the source: bytes are decoded in place, a positive number is looked up in the workbook.
TBytes TShapeProperties::GetFillPicture(IShapePictureSource* workbook, double& width, double& height) const {
  constexpr TShapeOption kFillBlip = 390, kFillWidth = 393, kFillHeight = 394;
  // Cleared first so that every early return leaves a zero size with the empty bytes.
  width = height = 0;
  if (!ShapeOptions) return {};
  const TShapeOptionValue value = ShapeOptions->GetValue(kFillBlip);
  TBytes bytes;
  if (value.Kind() == TShapeOptionValueType::ByteArray) {
    // A picture record kept in the option itself.
    TMemoryStream stream;
    if (GetEscherBlipImage(workbook, TBytes(value.GetBytes().begin(), value.GetBytes().end()), stream) ==
        TXlsImgType::Unknown)
      return {};
    bytes = stream.Bytes();
  } else if (value.IsNumber() && value.AsNumber() > 0 && workbook) {
    TMemoryStream stream;
    workbook->GetImageData(static_cast<int32_t>(value.AsNumber()), GetNestedObjectPath(), stream, true,
                           false);
    bytes = stream.Bytes();
  }
  if (bytes.empty()) return {};
  // The stored size is in EMU, 12700 to a point, so 914400 gives 72 points. A missing option gives
  // 0.
  width = static_cast<double>(ShapeOptions->GetNumber(kFillWidth, int64_t{0})) / 12700.0;
  height = static_cast<double>(ShapeOptions->GetNumber(kFillHeight, int64_t{0})) / 12700.0;
  return bytes;
}

// For a group without an anchor the strings come from its header's options, but the fallback name
// is this shape's own. Without any options the result is empty and the name is not used.
std::u16string TShapeProperties::GetAlternativeText() const {
  constexpr TShapeOption kDescription = 897, kGtextUnicode = 192, kGtextRtf = 193;
  const IShapeOptionList options = GetEffectiveShapeOptions();
  if (!options) return {};
  std::u16string s = options->GetString(kDescription, u"");
  if (!s.empty()) return s;
  s = options->GetString(kGtextUnicode, u"");
  if (!s.empty()) return s;
  return options->GetString(kGtextRtf, ShapeName);
}

// Either source is enough: an outer shadow in the effect style, or the flag bit in the shape
// options, which counts as off when absent.
bool TShapeProperties::HasShadow() const {
  constexpr TShapeOption kShadowFlags = 575;
  if (EffectStyle && EffectStyle->HasOuterShadow()) return true;
  if (!ShapeOptions) return false;
  return ShapeOptions->GetFlagBit(kShadowFlags, false, 1);
}

// Steps down through first children until a shape has an anchor, has no children or has a null
// first child, and returns that shape's options, which may be null. The loop limit ends the walk
// in very deep or cyclic groups.
IShapeOptionList TShapeProperties::GetEffectiveShapeOptions() const {
  const TShapeProperties* p = this;
  for (int32_t depth = 0; depth < MaxShapeNesting; ++depth) {
    if (p->Anchor.HasValue() || p->GetChildCount() == 0 || !p->Children->Get(0)) return p->ShapeOptions;
    p = p->Children->Get(0).get();
  }
  return p->ShapeOptions;
}

// Looks one level down only. A group without an anchor borrows its first child's when that child
// has shape type 0 and at least one more member follows; otherwise its own anchor is returned,
// even if empty.
TClientAnchor TShapeProperties::GetEffectiveAnchor() const {
  if (!Anchor.HasValue() && GetChildCount() >= 2 && Children->Get(0) && Children->Get(0)->ShapeType == 0)
    return Children->Get(0)->Anchor;
  return Anchor;
}

std::u16string TShapeProperties::GetNestedObjectPath() const {
  if (ObjectPath.empty() || ObjectPath[0] != u'\\') return {};
  const std::u16string rest = ObjectPath.substr(1);
  const size_t cut = rest.find(u'\\');
  // No second separator means there is nothing nested: "\1" gives an empty path, and so does an
  // empty first segment.
  if (cut == std::u16string::npos || cut == 0) return {};
  return rest.substr(cut + 1);
}

std::u16string TShapeProperties::GetObjectPathById() const {
  std::u16string s = u"|";
  const std::string digits = std::to_string(ShapeId);
  // Decimal digits and the minus sign are ASCII, so each char widens directly to one UTF-16 unit;
  // id 12 gives "|12".
  s.append(digits.begin(), digits.end());
  return s;
}

// The code sits in bits 1 to 3 of TextFlags. Code 4 reads back as alignment 5, and codes outside 2
// to 4 read as 1.
THWbAlignment TShapeProperties::GetTextHAlign() const {
  switch ((TextFlags >> 1) & 7) {
    case 2:
      return static_cast<THWbAlignment>(2);
    case 3:
      return static_cast<THWbAlignment>(3);
    case 4:
      return static_cast<THWbAlignment>(5);
    default:
      return static_cast<THWbAlignment>(1);
  }
}

// Several alignments share a code, so a round trip can change the value: 6 is stored as 2 and
// returned as 2, while 4 and 7 come back as 5.
void TShapeProperties::SetTextHAlign(THWbAlignment value) {
  int32_t code = 1;
  switch (static_cast<int32_t>(value)) {
    case 2:
    case 6:
      code = 2;
      break;
    case 3:
      code = 3;
      break;
    case 4:
    case 5:
    case 7:
      code = 4;
      break;
    default:
      break;
  }
  // Clears only bits 1 to 3, keeping the vertical code and the lock bit: setting alignment 3 on
  // 0x0212 gives 0x0210 | 0x06 = 0x0216.
  TextFlags = (TextFlags & ~0x0E) | (code << 1);
}

// The code sits in bits 4 to 6; a value outside 2 to 4, including the initial 0, reads as Top.
TVWbAlignment TShapeProperties::GetTextVAlign() const {
  switch ((TextFlags >> 4) & 7) {
    case 2:
      return TVWbAlignment::Center;
    case 3:
      return TVWbAlignment::Bottom;
    case 4:
      return TVWbAlignment::Justify;
    default:
      return TVWbAlignment::Top;
  }
}

// Justify and Distributed share code 4, so Distributed reads back as Justify.
void TShapeProperties::SetTextVAlign(TVWbAlignment value) {
  int32_t code = 1;
  switch (value) {
    case TVWbAlignment::Center:
      code = 2;
      break;
    case TVWbAlignment::Bottom:
      code = 3;
      break;
    case TVWbAlignment::Justify:
    case TVWbAlignment::Distributed:
      code = 4;
      break;
    default:
      break;
  }
  // Only bits 4 to 6 change: Center on 0x0216 gives 0x0206 | 0x20 = 0x0226.
  TextFlags = (TextFlags & ~0x70) | (code << 4);
}

// The stored codes number the rotations differently from the public values, so 1, 2, 3 map to 3,
// 1, 2. SetTextRotation holds the inverse table, and the two must be changed together.
int32_t TShapeProperties::GetTextRotation() const {
  switch (TextRotationCode) {
    case 1:
      return 3;
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      return 0;
  }
}

// Values outside 1 to 3 store 0, no rotation, rather than raising an error.
void TShapeProperties::SetTextRotation(int32_t value) {
  switch (value) {
    case 1:
      TextRotationCode = 2;
      break;
    case 2:
      TextRotationCode = 3;
      break;
    case 3:
      TextRotationCode = 1;
      break;
    default:
      TextRotationCode = 0;
      break;
  }
}

}  // namespace workbook
