// Which parts of a cell format a table format applies: font attributes, fill parts and border sides,
// one flag each, compared and hashed as values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace workbook {

template <size_t N>
struct TTableApplyFlags {
  std::array<uint8_t, N> Flags{};

  void Clear() { Flags.fill(0); }
  bool IsEmpty() const {
    for (uint8_t f : Flags)
      if (f) return false;
    return true;
  }
  bool Get(size_t i) const { return Flags.at(i) != 0; }
  void Set(size_t i, bool on) { Flags.at(i) = on ? 1 : 0; }
  bool Equals(const TTableApplyFlags& o) const { return Flags == o.Flags; }
  bool NotEquals(const TTableApplyFlags& o) const { return !Equals(o); }
  bool operator==(const TTableApplyFlags& o) const { return Equals(o); }
  // The flags combined in order.
  int32_t GetHashCode() const {
    uint32_t h = 17;
    for (uint8_t f : Flags) h = h * 31u + f;
    return static_cast<int32_t>(h);
  }
};

// Font colour, two font-style flags, underline.
struct TTableApplyFont : TTableApplyFlags<4> {};

// The three parts of the fill, in the order the differential-format reader gives them.
struct TTableApplyFill : TTableApplyFlags<3> {
  static TTableApplyFill Create(bool first, bool second, bool third) {
    TTableApplyFill f;
    f.Clear();
    f.Set(0, first);
    f.Set(1, second);
    f.Set(2, third);
    return f;
  }
};

// The six border sides, in the format's order of sides.
struct TTableApplyBorders : TTableApplyFlags<6> {};

}  // namespace workbook
