/*
 * Builds, compares, hashes and copies the values that make up a cell format: fonts, borders,
 * gradients, fills, style links and the format itself. Equality and hashing come in pairs: a field
 * that an Equals ignores must stay out of the matching GetHashCode, or equal values would hash
 * apart. Larger types delegate to their parts, so a fill asks its gradient, a gradient its stops
 * and a stop its colour. Gradients are held by shared pointer, so a plain copy of a fill or format
 * shares them until Clone or DeepCopy separates the two.
 */
#include "workbook/cells/cell_format.h"

#include <functional>

#include "workbook/cells/core_error_bridge.h"
#include "workbook/foundations/number_utils.h"

namespace workbook {

namespace {

size_t IntHash(int64_t v) { return std::hash<int64_t>()(v); }
// Negative zero compares equal to zero, so both are hashed as 0.0 and equal values keep equal
// hashes.
size_t DoubleHash(double v) { return std::hash<double>()(v == 0 ? 0.0 : v); }

}  // namespace

// Fonts

TWbFont TWbFont::CreateDefault() {
  // Sizes are in twentieths of a point: 200 is 10 points.
  return Create(u"Arial", 200, TExcelColor::FromAutomatic(8), 0, TWbUnderline::None, 0, 0, TFontScheme::None);
}

TWbFont TWbFont::Create(std::u16string name, int32_t size20, TExcelColor color, TWbFontStyles style,
                        TWbUnderline underline, uint8_t family, uint8_t charSet, TFontScheme scheme) {
  TWbFont f;
  f.Name = std::move(name);
  f.Size20 = size20;
  f.Color = color;
  f.Style = style;
  f.Underline = underline;
  f.Family = family;
  f.CharSet = charSet;
  f.Scheme = scheme;
  return f;
}

TWbFont TWbFont::CreateEmpty() {
  // The size of -1 keeps this font unequal to a default-constructed one, whose Size20 is 0.
  return Create(u"", -1, TExcelColor::Automatic(), 0, TWbUnderline::None, 0, 0, TFontScheme::None);
}

bool TWbFont::Equals(const TWbFont& o) const {
  return Name == o.Name && Size20 == o.Size20 && Color.Equals(o.Color) && Style == o.Style &&
         Underline == o.Underline && Family == o.Family && CharSet == o.CharSet && Scheme == o.Scheme;
}

// Fonts that differ in Style alone collide here and are told apart by Equals.
size_t TWbFont::GetHashCode() const {
  size_t h = std::hash<std::u16string>()(Name);
  h = HashMix(h, IntHash(Size20));
  h = HashMix(h, Color.GetHashCode());
  h = HashMix(h, IntHash(static_cast<int32_t>(Underline)));
  h = HashMix(h, IntHash(Family));
  h = HashMix(h, IntHash(CharSet));
  return HashMix(h, IntHash(static_cast<int32_t>(Scheme)));
}

// Borders

bool TWbOneBorder::Equals(const TWbOneBorder& o) const {
  // Without a line the colour does not count: two borders of style 0 are equal whatever their
  // colours, and style 0 differs from every other style.
  if (Style == 0 || o.Style == 0) return Style == o.Style;
  // This colour test and HashAutomaticAsOne in the hash go together; changing one means changing
  // the other.
  return Style == o.Style && TExcelColor::SameOrBothAutomatic(Color, o.Color);
}

size_t TWbOneBorder::GetHashCode() const {
  // Returns before the colour is mixed in, because Equals ignores it for style 0.
  if (Style == 0) return IntHash(0);
  return HashMix(IntHash(Style), Color.HashAutomaticAsOne());
}

TWbBorders TWbBorders::Create() {
  TWbBorders b;
  TWbOneBorder none{0, TExcelColor::Automatic()};
  b.Left = b.Right = b.Top = b.Bottom = b.Diagonal = none;
  b.DiagonalStyle = TWbDiagonalBorder::None;
  // Separates these borders from default-constructed ones, which have no lines either but report
  // IsNull. Equals does not look at this mark, so the two still compare equal.
  b.assigned_ = true;
  return b;
}

bool TWbBorders::Equals(const TWbBorders& o) const {
  return Left.Equals(o.Left) && Right.Equals(o.Right) && Top.Equals(o.Top) && Bottom.Equals(o.Bottom) &&
         Diagonal.Equals(o.Diagonal) && DiagonalStyle == o.DiagonalStyle;
}

size_t TWbBorders::GetHashCode() const {
  size_t h = Left.GetHashCode();
  h = HashMix(h, Right.GetHashCode());
  h = HashMix(h, Top.GetHashCode());
  h = HashMix(h, Bottom.GetHashCode());
  h = HashMix(h, Diagonal.GetHashCode());
  return HashMix(h, IntHash(static_cast<int32_t>(DiagonalStyle)));
}

// Gradients

TGradientStop TGradientStop::Create(double position, const TExcelColor& color) {
  // Written as a negated range test so that NaN fails too: every comparison with NaN is false, and
  // a test for "below 0 or above 1" would let it pass.
  if (!(position >= 0 && position <= 1))
    cells_detail::CoreError(
        TCoreError::ParameterOutOfRange,
        {u"Position", cells_detail::FloatText(position, cells_detail::CurrentSettings()), u"0", u"1"});
  return TGradientStop{position, color};
}

int32_t TGradientStop::CompareTo(const TGradientStop& o) const {
  // The colour decides only when CompareDouble finds the positions equal. Equals relies on a
  // result of 0 here.
  if (int32_t r = CompareDouble(Position, o.Position)) return r;
  return Color.CompareTo(o.Color);
}

size_t TGradientStop::GetHashCode() const {
  // Positions equal within the tolerance must hash alike: hash them at a coarse grid.
  return HashMix(DoubleHash(RoundHalfEvenDigits(Position, 8)), Color.GetHashCode());
}

// Each subclass overrides this with its own type; a clone made by this version would lose the
// angle or the edges.
IExcelGradient TExcelGradient::Clone() const { return std::make_shared<TExcelGradient>(*this); }

void TExcelGradient::SetStops(const std::vector<TGradientStop>* stops) {
  // A null pointer means "no stops" and an empty vector means "a list of zero stops". GetStops and
  // Equals keep the two apart.
  hasStops_ = stops != nullptr;
  stops_ = stops ? *stops : std::vector<TGradientStop>();
}

void TExcelGradient::SetStopCount(int32_t count) {
  hasStops_ = true;
  // A negative count becomes 0. Growing appends default stops at position 0, shrinking drops stops
  // from the end. SetStop does not grow the list, so the count has to be set before it.
  stops_.resize(count < 0 ? 0 : static_cast<size_t>(count));
}

bool TExcelGradient::Equals(const TExcelGradient& o) const {
  if (kind_ != o.kind_) return false;
  if (!hasStops_) return !o.hasStops_;
  if (!o.hasStops_ || stops_.size() != o.stops_.size()) return false;
  for (size_t i = 0; i < stops_.size(); ++i)
    if (!stops_[i].Equals(o.stops_[i])) return false;
  return true;
}

size_t TExcelGradient::StopsHash() const {
  size_t h = 0;
  for (const auto& s : stops_) h = HashMix(h, s.GetHashCode());
  return h;
}

size_t TExcelGradient::GetHashCode() const {
  return HashMix(IntHash(static_cast<int32_t>(kind_)), StopsHash());
}

IExcelGradient TExcelLinearGradient::Clone() const { return std::make_shared<TExcelLinearGradient>(*this); }

bool TExcelLinearGradient::Equals(const TExcelGradient& o) const {
  // The cast gives null for a gradient of another class, which then compares unequal before the
  // angle is read.
  auto* other = dynamic_cast<const TExcelLinearGradient*>(&o);
  return other && TExcelGradient::Equals(o) && RotationAngle == other->RotationAngle;
}

size_t TExcelLinearGradient::GetHashCode() const {
  return HashMix(TExcelGradient::GetHashCode(), DoubleHash(RotationAngle));
}

double ValidateGradientFraction(double value, const std::u16string& side) {
  if (!(value >= 0 && value <= 1))
    cells_detail::CoreError(
        TCoreError::ParameterOutOfRange,
        {side, cells_detail::FloatText(value, cells_detail::CurrentSettings()), u"0", u"1"});
  // The setters assign only after this returns, so a rejected value leaves the old edge in place.
  return value;
}

TExcelRectangularGradient::TExcelRectangularGradient(double top, double left, double bottom, double right)
    : TExcelGradient(TGradientType::Rectangular) {
  SetTop(top);
  SetLeft(left);
  SetBottom(bottom);
  SetRight(right);
}

void TExcelRectangularGradient::SetTop(double value) { top_ = ValidateGradientFraction(value, u"Top"); }
void TExcelRectangularGradient::SetLeft(double value) { left_ = ValidateGradientFraction(value, u"Left"); }
void TExcelRectangularGradient::SetBottom(double value) {
  bottom_ = ValidateGradientFraction(value, u"Bottom");
}
void TExcelRectangularGradient::SetRight(double value) { right_ = ValidateGradientFraction(value, u"Right"); }

IExcelGradient TExcelRectangularGradient::Clone() const {
  return std::make_shared<TExcelRectangularGradient>(*this);
}

bool TExcelRectangularGradient::Equals(const TExcelGradient& o) const {
  auto* other = dynamic_cast<const TExcelRectangularGradient*>(&o);
  return other && TExcelGradient::Equals(o) && top_ == other->top_ && left_ == other->left_ &&
         bottom_ == other->bottom_ && right_ == other->right_;
}

size_t TExcelRectangularGradient::GetHashCode() const {
  size_t h = TExcelGradient::GetHashCode();
  for (double v : {top_, left_, bottom_, right_}) h = HashMix(h, DoubleHash(v));
  return h;
}

bool GradientsEqual(const IExcelGradient& a, const IExcelGradient& b) {
  // Past this line both pointers are set and can be dereferenced.
  if (!a || !b) return !a && !b;
  return a->Equals(*b);
}

// Fills

TWbFillPattern TWbFillPattern::Create() {
  TWbFillPattern f;
  f.Pattern = 1;
  f.FgColor = TExcelColor::Automatic();
  f.BgColor = TExcelColor::Automatic();
  return f;
}

void TWbFillPattern::SetGradient(const IExcelGradient& gradient) {
  if (!gradient) {
    // This can leave pattern 40 without a gradient, a state that Equals and GetHashCode both
    // handle.
    Gradient.reset();
    return;
  }
  // The clone keeps later changes to the caller's gradient, such as SetStop, out of this fill.
  Gradient = gradient->Clone();
  Pattern = 40;
}

TWbFillPattern TWbFillPattern::Clone() const {
  TWbFillPattern f = *this;
  // The copy above still shares the gradient object; this gives it one of its own.
  if (Gradient) f.Gradient = Gradient->Clone();
  return f;
}

bool TWbFillPattern::Equals(const TWbFillPattern& o) const {
  // The pattern decides which fields count: none for 1, the gradient for 40, the foreground for 2,
  // both colours for the rest. Two solid fills with the same foreground are equal even if their
  // backgrounds differ.
  if (Pattern == 1 || o.Pattern == 1) return Pattern == o.Pattern;
  if (Pattern != o.Pattern) return false;
  if (Pattern == 40) return GradientsEqual(Gradient, o.Gradient);
  if (Pattern == 2) return FgColor.Equals(o.FgColor);
  return FgColor.Equals(o.FgColor) && BgColor.Equals(o.BgColor);
}

size_t TWbFillPattern::GetHashCode() const {
  // The cases mirror Equals. Mixing BgColor in for pattern 2, for example, would give equal fills
  // different hashes.
  if (Pattern == 1) return IntHash(Pattern);
  if (Pattern == 40) return Gradient ? HashMix(IntHash(Pattern), Gradient->GetHashCode()) : IntHash(Pattern);
  if (Pattern == 2) return HashMix(IntHash(Pattern), FgColor.GetHashCode());
  return HashMix(IntHash(Pattern), HashMix(FgColor.GetHashCode(), BgColor.GetHashCode()));
}

// Style links

bool TLinkedStyle::EqualsParts(const TLinkedStyle& o) const {
  // Starts at 1 to leave out the automatic flag, which the plain Equals does compare.
  for (size_t i = 1; i < 7; ++i)
    if (Flags[i] != o.Flags[i]) return false;
  return true;
}

void TLinkedStyle::CopyParts(const TLinkedStyle& source) {
  // The target keeps its own automatic flag, at index 0.
  for (size_t i = 1; i < 7; ++i) Flags[i] = source.Flags[i];
}

size_t TLinkedStyle::GetHashCode() const {
  size_t bits = 0;
  // Each flag gets its own bit, so every combination has its own number: flags 0 and 2 alone give
  // 1 + 4 = 5.
  for (size_t i = 0; i < 7; ++i) bits |= size_t(Flags[i]) << i;
  return IntHash(static_cast<int64_t>(bits));
}

void InitStyleLinkFlags(TLinkedStyle& links) { links.Flags.fill(true); }

// Cell formats

TWbFormat TWbFormat::Init() {
  TWbFormat f;
  // Differs from the pattern 1 of a default fill, so a format that needs "no fill" must replace
  // it, as CreateStandard does.
  f.FillPattern.Pattern = 0;
  f.FillPattern.FgColor = TExcelColor();
  f.FillPattern.BgColor = TExcelColor();
  f.Font.Size20 = 0;
  f.VAlignment = TVWbAlignment::Top;
  InitStyleLinkFlags(f.LinkedStyle);
  f.assigned_ = true;
  return f;
}

TWbFormat TWbFormat::CreateStandard() {
  TWbFormat f = Init();
  f.Font = TWbFont::CreateDefault();
  f.Font.Name = u"Calibri";
  // 220 twentieths are 11 points.
  f.Font.Size20 = 220;
  f.Font.Color = TExcelColor::FromTheme(257);
  f.Font.Family = 2;
  f.Font.Scheme = TFontScheme::Minor;
  f.FillPattern = TWbFillPattern::Create();
  f.Borders = TWbBorders::Create();
  f.HAlignment = THWbAlignment::General;
  f.VAlignment = TVWbAlignment::Bottom;
  f.Locked = true;
  return f;
}

TWbFormat TWbFormat::CreateEmpty() {
  TWbFormat f = Init();
  f.Font = TWbFont::CreateEmpty();
  // Init sets the mark; taking it back makes IsNull true although the fields are filled. Copies
  // carry the mark along.
  f.assigned_ = false;
  return f;
}

TWbFormat TWbFormat::DeepCopy() const {
  TWbFormat f = *this;
  f.FillPattern = FillPattern.Clone();
  return f;
}

bool TWbFormat::WrapsText() const {
  // Justified and distributed alignments wrap even when WrapText is false, so reading that field
  // alone is not enough.
  return WrapText || HAlignment == THWbAlignment::Justify || HAlignment == THWbAlignment::Distributed ||
         VAlignment == TVWbAlignment::Justify || VAlignment == TVWbAlignment::Distributed;
}

void TWbFormat::RebaseColors(TWbFormat& format, const IWorkbookColors* source,
                             const IWorkbookColors* target) {
  // Overwrites the colours in the caller's format. Border colours are rebased even for style 0,
  // where Equals ignores them.
  auto rebase = [&](TExcelColor& c) { c = c.RebaseForWorkbook(source, target); };
  rebase(format.Font.Color);
  rebase(format.FillPattern.FgColor);
  rebase(format.FillPattern.BgColor);
  rebase(format.Borders.Left.Color);
  rebase(format.Borders.Right.Color);
  rebase(format.Borders.Top.Color);
  rebase(format.Borders.Bottom.Color);
  rebase(format.Borders.Diagonal.Color);
}

}  // namespace workbook
