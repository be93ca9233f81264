/*
 * Copies chosen parts of one cell format into another and reports whether the target changed. The
 * whole-format Apply passes fonts, borders and fills to the flag structs for those parts, copies
 * the remaining fields itself and merges the results into one flag. A part is written only when it
 * is selected and its comparison finds a difference, so unselected parts of the target stay as
 * they were. The font and border flag sets can also be compared and hashed by what they select.
 */
#include "workbook/cells/apply_format.h"

#include <functional>

#include "workbook/foundations/number_utils.h"

namespace workbook {

namespace {

// False covers two cases, a part that is not selected and one that already matches; true means the
// target was written.
template <class T>
bool CopyIf(bool selected, T& target, const T& source) {
  if (!selected || target == source) return false;
  target = source;
  return true;
}

}  // namespace

bool TWbApplyFont::AppliesNothing() const {
  return !(Name || Size || Color || Underline || Family || CharSet || Scheme) && StyleMask == 0;
}

bool TWbApplyFont::Apply(TWbFont& target, const TWbFont& source) const {
  bool changed = CopyIf(Name, target.Name, source.Name);
  changed |= CopyIf(Size, target.Size20, source.Size20);
  if (Color && target.Color.Differs(source.Color)) {
    target.Color = source.Color;
    changed = true;
  }
  // Equal style words need no bit-by-bit work. Otherwise the loop visits bits 0 to 8, the nine
  // bits that a mask of 511 selects.
  if (target.Style != source.Style) {
    for (int bit = 0; bit <= 8; ++bit) {
      const uint16_t m = uint16_t(1u << bit);
      if ((StyleMask & m) && (target.Style & m) != (source.Style & m)) {
        // Replaces one bit and leaves the others alone. With mask 1, target 2 and source 5, bit 0
        // is taken over and the result is 3; bit 2 also differs but is not in the mask, so it
        // stays clear.
        target.Style = uint16_t((target.Style & ~m) | (source.Style & m));
        changed = true;
      }
    }
  }
  changed |= CopyIf(Underline, target.Underline, source.Underline);
  changed |= CopyIf(Family, target.Family, source.Family);
  changed |= CopyIf(CharSet, target.CharSet, source.CharSet);
  changed |= CopyIf(Scheme, target.Scheme, source.Scheme);
  return changed;
}

// Assigned takes no part here or in the hash, so CreateNull() equals a Create() with nothing
// selected. A field added to this comparison may join the hash too, but the hash must not use one
// that is ignored here.
bool TWbApplyFont::Equals(const TWbApplyFont& o) const {
  return Name == o.Name && Size == o.Size && Color == o.Color && StyleMask == o.StyleMask &&
         Underline == o.Underline && Family == o.Family && CharSet == o.CharSet && Scheme == o.Scheme;
}

size_t TWbApplyFont::GetHashCode() const {
  // Each flag gets a bit of its own, so different selections give different values before mixing:
  // Name with Color is 1 | 4 = 5.
  size_t bits = size_t(Name) | size_t(Size) << 1 | size_t(Color) << 2 | size_t(Underline) << 3 |
                size_t(Family) << 4 | size_t(CharSet) << 5 | size_t(Scheme) << 6;
  return HashMix(std::hash<size_t>()(bits), std::hash<uint16_t>()(StyleMask));
}

TWbApplyBorders TWbApplyBorders::CreateAll(bool value) {
  // Starting from Create() keeps the result assigned even for false: CreateAll(false) has a value
  // but selects nothing.
  TWbApplyBorders a = Create();
  a.SetAll(value);
  return a;
}

void TWbApplyBorders::SetAll(bool value) { Left = Right = Top = Bottom = Diagonal = DiagonalKind = value; }

bool TWbApplyBorders::Apply(TWbBorders& target, const TWbBorders& source) const {
  bool changed = false;
  // Captures changed by reference, so one differing side is enough to make the result true and
  // later equal sides cannot reset it.
  auto side = [&](bool selected, TWbOneBorder& t, const TWbOneBorder& s) {
    if (selected && !t.Equals(s)) {
      t = s;
      changed = true;
    }
  };
  side(Left, target.Left, source.Left);
  side(Right, target.Right, source.Right);
  side(Top, target.Top, source.Top);
  side(Bottom, target.Bottom, source.Bottom);
  side(Diagonal, target.Diagonal, source.Diagonal);
  changed |= CopyIf(DiagonalKind, target.DiagonalStyle, source.DiagonalStyle);
  return changed;
}

bool TWbApplyBorders::Equals(const TWbApplyBorders& o) const {
  return Left == o.Left && Right == o.Right && Top == o.Top && Bottom == o.Bottom && Diagonal == o.Diagonal &&
         DiagonalKind == o.DiagonalKind;
}

size_t TWbApplyBorders::GetHashCode() const {
  // One bit per flag, for example Left with Bottom gives 1 | 8 = 9.
  return std::hash<int>()(int(Left) | int(Right) << 1 | int(Top) << 2 | int(Bottom) << 3 |
                          int(Diagonal) << 4 | int(DiagonalKind) << 5);
}

bool TWbApplyFillPattern::Apply(TWbFillPattern& target, const TWbFillPattern& source) const {
  bool changed = CopyIf(Pattern, target.Pattern, source.Pattern);
  if (FgColor && target.FgColor.Differs(source.FgColor)) {
    target.FgColor = source.FgColor;
    changed = true;
  }
  if (BgColor && target.BgColor.Differs(source.BgColor)) {
    target.BgColor = source.BgColor;
    changed = true;
  }
  // The gradient goes in through SetGradient rather than by assignment, and only when
  // GradientsEqual finds a difference.
  if (Gradient && !GradientsEqual(target.Gradient, source.Gradient)) {
    target.SetGradient(source.Gradient);
    changed = true;
  }
  return changed;
}

bool TWbApplyFormat::Apply(TWbFormat& target, const TWbFormat& source) const {
  bool changed = Font.Apply(target.Font, source.Font);
  // The |= operator always evaluates its right side. A short-circuiting || would skip the
  // remaining parts once one had changed.
  changed |= Borders.Apply(target.Borders, source.Borders);
  changed |= CopyIf(NumberFormat, target.Format, source.Format);
  changed |= FillPattern.Apply(target.FillPattern, source.FillPattern);
  changed |= CopyIf(HAlignment, target.HAlignment, source.HAlignment);
  changed |= CopyIf(VAlignment, target.VAlignment, source.VAlignment);
  changed |= CopyIf(Locked, target.Locked, source.Locked);
  changed |= CopyIf(Hidden, target.Hidden, source.Hidden);
  // The parent style and the linked parts travel together: a difference in either one copies both.
  if (ParentStyle && (target.ParentStyleName() != source.ParentStyleName() ||
                      !target.LinkedStyle.EqualsParts(source.LinkedStyle))) {
    target.ParentStyle = source.ParentStyle;
    target.LinkedStyle.CopyParts(source.LinkedStyle);
    changed = true;
  }
  changed |= CopyIf(WrapText, target.WrapText, source.WrapText);
  changed |= CopyIf(ShrinkToFit, target.ShrinkToFit, source.ShrinkToFit);
  changed |= CopyIf(Rotation, target.Rotation, source.Rotation);
  changed |= CopyIf(Indent, target.Indent, source.Indent);
  changed |= CopyIf(ReadingOrder, target.ReadingOrder, source.ReadingOrder);
  changed |= CopyIf(Lotus123Prefix, target.Lotus123Prefix, source.Lotus123Prefix);
  return changed;
}

// Borders count only on request. A set that selects just the left border is empty for
// IsEmptyEx(false) but not for IsEmptyEx(true).
bool TWbApplyFormat::IsEmptyEx(bool countBorders) const {
  if (!Font.AppliesNothing() || !FillPattern.AppliesNothing()) return false;
  if (NumberFormat || HAlignment || VAlignment || Locked || Hidden || ParentStyle || WrapText ||
      ShrinkToFit || Rotation || Indent || ReadingOrder || Lotus123Prefix)
    return false;
  return !countBorders || Borders.AppliesNothing();
}

}  // namespace workbook
