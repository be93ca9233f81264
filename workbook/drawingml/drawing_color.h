// The colour of everything DrawingML paints: one of six kinds (HSL, preset, RGB, linear scRGB,
// system, theme) with an ordered list of colour transforms. Colours stay symbolic until ToUIColor
// resolves them, theme colours through the workbook's theme.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cells/ui_color.h"

namespace workbook {

class IWorkbookColors;

// Theme colour numbers: 0 lt1, 1 dk1, 2 lt2, 3 dk2, 4-9 accent1-6, 10 hlink, 11 folHlink, 256-259 the
// aliases bg1, tx1, bg2, tx2 of 0-3, -1 the placeholder (phClr).
using TDrawingThemeColor = int32_t;
// Preset colours 1..140 (alphabetical DrawingML names), system colours 1..30; 0 none.
using TPresetColor = int32_t;
using TSystemColor = int32_t;

// The scheme number of the placeholder colour (DrawingML "phClr").
inline constexpr TDrawingThemeColor PlaceholderSchemeColor = -1;

// The theme colour a DrawingML scheme-colour name stands for (lt1 … folHlink, bg1, tx1, bg2, tx2,
// phClr); -2 for an unknown name.
TDrawingThemeColor SchemeColorOfName(std::u16string_view name);

class TDrawingColor {
 public:
  TDrawingColor() = default;  // RGB black without transforms

  // The full initialiser: preset 1..140 and system 1..30 are checked (TCoreError::ColorValueNotInEnum).
  static TDrawingColor Create(TDrawingColorType kind, const THSLColor& hsl, uint32_t rgb,
                              const TScRGBColor& scRgb, TPresetColor preset, TSystemColor system,
                              TDrawingThemeColor theme, std::vector<TColorTransform> transforms);
  static TDrawingColor FromRgb(uint8_t red, uint8_t green, uint8_t blue);
  static TDrawingColor FromRgbTransforms(uint8_t red, uint8_t green, uint8_t blue,
                                         std::vector<TColorTransform> transforms);
  // 0x00RRGGBB (the high byte is ignored).
  static TDrawingColor FromRgb(uint32_t rgb);
  // The alpha byte is dropped; the empty colour gives white.
  static TDrawingColor FromUIColor(TUIColor color);
  static TDrawingColor CreateFromUIColor(TUIColor color) { return FromUIColor(color); }
  static TDrawingColor FromHsl(double hue, double saturation, double luminance);
  static TDrawingColor FromHsl(const THSLColor& hsl);
  static TDrawingColor FromScRgb(double red, double green, double blue);
  static TDrawingColor FromPreset(TPresetColor preset);
  static TDrawingColor FromSystemColor(TSystemColor system);
  static TDrawingColor FromTheme(TDrawingThemeColor theme);
  static TDrawingColor FromBiffSystemIndex(int32_t biffIndex);
  static int32_t SystemColorToBiffIndex(TSystemColor system);
  static TDrawingColor FromLegacyColorIndex(int32_t index);
  // Transparent black: RGB 000000 with alpha 0.
  static TDrawingColor EmptyColor();
  // A copy whose transform list is replaced by the given one.
  static TDrawingColor WithTransforms(const TDrawingColor& color,
                                      const std::vector<TColorTransform>& transforms);
  // A copy with the given transforms appended after its own.
  static TDrawingColor AddTransforms(const TDrawingColor& color,
                                     const std::vector<TColorTransform>& transforms);

  TDrawingColorType ColorType() const { return kind_; }
  // Each raises TCoreError::ColorPropertyWrongKind on a colour of another kind.
  THSLColor HSL() const;
  uint32_t RGB() const;
  TScRGBColor ScRGB() const;
  TPresetColor Preset() const;
  TSystemColor System() const;
  TDrawingThemeColor Theme() const;
  std::vector<TColorTransform> GetTransforms() const { return transforms_; }
  const std::vector<TColorTransform>& Transforms() const { return transforms_; }
  bool IsPlaceholder() const { return kind_ == TDrawingColorType::Theme && theme_ == PlaceholderSchemeColor; }

  // The concrete colour: theme colours through the workbook's theme (the default theme without a
  // workbook), then the transforms in order. Theme numbers outside 0..11 (after 256..259 are read
  // as 0..3) raise TCoreError::ColorValueNotInEnum.
  TUIColor ToUIColor(const IWorkbookColors* workbook) const;
  void GetRgbBytes(const IWorkbookColors* workbook, uint8_t& red, uint8_t& green, uint8_t& blue) const;
  // The base colour without this colour's transforms, for a colour other than a theme colour.
  TUIColor BaseColor() const;

  // The placeholder becomes the given colour with this colour's transforms after its own.
  TDrawingColor ReplacePlaceholder(const TDrawingColor& placeholder) const;

  // Kind, then transforms (none first, then fewer first, then pairwise), then the value. Doubles
  // compare at eight decimals, so the order is total and agrees with the hash.
  int32_t CompareTo(const TDrawingColor& other) const;
  bool Equals(const TDrawingColor& other) const { return CompareTo(other) == 0; }
  bool IsEqual(const TDrawingColor& other) const { return Equals(other); }
  bool Differs(const TDrawingColor& other) const { return !Equals(other); }
  bool operator==(const TDrawingColor& other) const { return Equals(other); }
  bool operator!=(const TDrawingColor& other) const { return !Equals(other); }
  bool operator<(const TDrawingColor& other) const { return CompareTo(other) < 0; }
  size_t GetHashCode() const;

 private:
  void CheckKind(TDrawingColorType needed, const char16_t* property) const;

  TDrawingColorType kind_ = TDrawingColorType::RGB;
  THSLColor hsl_{};
  uint32_t rgb_ = 0xFF000000u;
  TScRGBColor scRgb_{};
  TPresetColor preset_ = 0;
  TSystemColor system_ = 0;
  TDrawingThemeColor theme_ = -1;
  std::vector<TColorTransform> transforms_;
};

struct TDrawingColorHash {
  size_t operator()(const TDrawingColor& c) const { return c.GetHashCode(); }
};

// Colour order and hash for transforms, at eight decimals.
int32_t CompareColorTransforms(const std::vector<TColorTransform>& a, const std::vector<TColorTransform>& b);

// The fixed RGB (0x00RRGGBB) of preset colour 1..140 and system colour 1..30; -1 outside.
int64_t PresetColorRgb(TPresetColor preset);
int64_t SystemColorRgb(TSystemColor system);
// DrawingML names ("aliceBlue", "3dDkShadow") and back (0 for an unknown name).
std::u16string PresetColorName(TPresetColor preset);
TPresetColor PresetColorOfName(const std::u16string& name);
std::u16string SystemColorName(TSystemColor system);
TSystemColor SystemColorOfName(const std::u16string& name);
std::u16string SystemColorLegacyName(TSystemColor system);

}  // namespace workbook
