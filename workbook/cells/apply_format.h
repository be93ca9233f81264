// Partial (differential) formats: which parts of a format to apply, and applying them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "workbook/cells/cell_format.h"

namespace workbook {

// The flags say which font parts to copy, and by default none are selected. Assigned is separate
// from them: it tells a null set from one that exists but selects nothing, and Apply does not look
// at it.
struct TWbApplyFont {
  bool Assigned = false;
  bool Name = false, Size = false, Color = false;
  uint16_t StyleMask = 0;  // TWbFontStyles bits to apply; 511 all
  bool Underline = false, Family = false, CharSet = false, Scheme = false;

  static TWbApplyFont Create() {
    TWbApplyFont a;
    a.Assigned = true;
    return a;
  }
  static TWbApplyFont CreateNull() { return TWbApplyFont(); }
  bool HasValue() const { return Assigned; }
  bool IsNull() const { return !Assigned; }
  // True only for exactly the nine low bits; a mask with one of them missing is a partial
  // selection.
  bool AllStyles() const { return StyleMask == 511; }
  // Either of the two low bits is enough: mask 2 gives true, mask 4 gives false.
  bool AppliesBoldOrItalic() const { return (StyleMask & 3) != 0; }
  bool AppliesStrikeOut() const { return (StyleMask & 4) != 0; }
  // 24 is 8 + 16, so bit 3 or bit 4 alone makes this true.
  bool AppliesScript() const { return (StyleMask & 24) != 0; }
  bool AppliesNothing() const;
  // Copies the selected parts that differ; true when anything changed.
  bool Apply(TWbFont& target, const TWbFont& source) const;
  bool Equals(const TWbApplyFont& o) const;
  size_t GetHashCode() const;
  TWbApplyFont Copy() const { return *this; }
};

struct TWbApplyBorders {
  bool Assigned = false;
  bool Left = false, Right = false, Top = false, Bottom = false, Diagonal = false, DiagonalKind = false;

  static TWbApplyBorders Create() {
    TWbApplyBorders a;
    a.Assigned = true;
    return a;
  }
  static TWbApplyBorders CreateNull() { return TWbApplyBorders(); }
  static TWbApplyBorders CreateAll(bool value);
  void SetAll(bool value);
  // Drops Assigned as well, so the set becomes null. SetAll(false) also deselects everything but
  // leaves Assigned as it was.
  void Clear() { *this = TWbApplyBorders(); }
  bool HasValue() const { return Assigned; }
  bool IsNull() const { return !Assigned; }
  bool AppliesNothing() const { return !(Left || Right || Top || Bottom || Diagonal || DiagonalKind); }
  bool Apply(TWbBorders& target, const TWbBorders& source) const;
  bool Equals(const TWbApplyBorders& o) const;
  size_t GetHashCode() const;
};

// Has no Assigned flag and so no null state; selecting nothing is its only empty form.
struct TWbApplyFillPattern {
  bool Pattern = false, FgColor = false, BgColor = false, Gradient = false;

  bool AppliesNothing() const { return !(Pattern || FgColor || BgColor || Gradient); }
  bool Apply(TWbFillPattern& target, const TWbFillPattern& source) const;
};

// Groups the flags for simple fields with the nested sets for fill, font and borders. A default
// object selects nothing, and its font and border sets are null.
struct TWbApplyFormat {
  bool NumberFormat = false, HAlignment = false, VAlignment = false, Locked = false, Hidden = false,
       ParentStyle = false, WrapText = false, ShrinkToFit = false, Rotation = false, Indent = false,
       ReadingOrder = false, Lotus123Prefix = false;
  TWbApplyFillPattern FillPattern;
  TWbApplyFont Font;
  TWbApplyBorders Borders;

  bool Apply(TWbFormat& target, const TWbFormat& source) const;
  bool IsEmptyEx(bool countBorders) const;
  // Ignores borders, so true does not mean that Apply would do nothing; IsEmptyEx(true) tests
  // that.
  bool IsEmpty() const { return IsEmptyEx(false); }
  TWbApplyFormat Copy() const { return *this; }
};

}  // namespace workbook
