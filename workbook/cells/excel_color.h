// Colours as a workbook stores them: automatic, RGB, theme or palette, each with a tint.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workbook/cells/ui_color.h"

namespace workbook {

enum class TColorType : int32_t { Automatic = 0, RGB = 1, Theme = 2, Indexed = 3 };

// Which automatic colour (0 none .. 20); see AutomaticTypeToBiffIndex for their BIFF indices.
using TAutomaticColor = int32_t;
// Theme colour 0..11, or 256..259 (aliases of 0..3).
using TThemeColor = int32_t;

std::u16string ColorTypeName(int32_t kind);
bool IsValidThemeColor(int32_t theme);
TAutomaticColor BiffIndexToAutomaticType(int32_t biffIndex);
int32_t AutomaticTypeToBiffIndex(TAutomaticColor kind);

// What resolving a colour needs of its workbook.
class TDrawingColor;

class IWorkbookColors {
 public:
  virtual ~IWorkbookColors() = default;
  // Palette entry 1..56.
  virtual TUIColor GetPaletteColor(int32_t index) const = 0;
  // The 1-based palette entry nearest to the colour.
  virtual int32_t GetNearestPaletteIndex(TUIColor color) const = 0;
  // A theme colour (0..11) resolved against the workbook's theme.
  virtual TUIColor GetThemeColor(TThemeColor theme) const = 0;
  // The theme's DrawingML colour (0..11); by default the resolved colour as an RGB colour.
  virtual TDrawingColor GetThemeDrawingColor(TThemeColor theme) const;
  virtual int32_t GetCustomPaletteCount() const = 0;
};

struct TColorIndexCache;

struct TExcelColor {
  TColorType Kind = TColorType::Automatic;
  TAutomaticColor AutoKind = 0;
  int64_t RgbValue = 0;
  int32_t PaletteIndex = 0;
  TThemeColor ThemeColor = 0;
  double Tint = 0;

  static TExcelColor CreateFull(TColorType kind, TAutomaticColor automaticKind, uint32_t rgb,
                                TThemeColor theme, int32_t index, double tint, bool biff);
  static TExcelColor Create(TColorType kind, TAutomaticColor automaticKind, uint32_t rgb, TThemeColor theme,
                            int32_t index, double tint) {
    return CreateFull(kind, automaticKind, rgb, theme, index, tint, false);
  }
  static TExcelColor Automatic();
  static TExcelColor FromAutomatic(TAutomaticColor kind);
  static TExcelColor FromArgb(uint32_t argb) { return FromArgbTint(argb, 0); }
  static TExcelColor FromArgbTint(uint32_t argb, double tint);
  static TExcelColor FromRgbTint(uint8_t r, uint8_t g, uint8_t b, double tint);
  static TExcelColor FromUIColor(TUIColor color) { return FromArgb(color.ToArgb()); }
  static TExcelColor FromIndex(int32_t index) { return FromIndexTint(index, 0); }
  static TExcelColor FromIndexTint(int32_t index, double tint);
  static TExcelColor FromTheme(TThemeColor theme) { return FromThemeTint(theme, 0); }
  static TExcelColor FromThemeTint(TThemeColor theme, double tint);
  static TExcelColor FromBiffIndex(int32_t biffIndex);
  // Reads a colour structure (kind, tint, value); offsets outside the bytes raise ERangeError.
  static TExcelColor FromFullColorBytes(const std::vector<uint8_t>& data, int64_t kindOffset,
                                        int64_t tintOffset, int64_t valueOffset, int64_t indexOffset,
                                        bool tintIs16Bit, int32_t kindOverride);
  static TExcelColor FromFullColorExt(const std::vector<uint8_t>& data, int64_t offset = 0);

  TColorType ColorType() const { return Kind; }
  // Getters raise TCoreError::ColorPropertyWrongKind for the wrong kind.
  uint32_t RGB() const;
  TAutomaticColor AutomaticKind() const;
  int32_t Index() const;
  TThemeColor Theme() const;
  int32_t ThemeIndexOrZero() const;
  bool IsAutomatic() const { return Kind == TColorType::Automatic; }
  // The system colour number (1..30) an automatic kind stands for, or 0.
  static int32_t AutomaticSystemColor(TAutomaticColor kind);
  static TUIColor AutomaticToColor(TAutomaticColor kind);

  int32_t CompareTo(const TExcelColor& o) const;
  bool Equals(const TExcelColor& o) const { return CompareTo(o) == 0; }
  bool Differs(const TExcelColor& o) const { return !Equals(o); }
  bool operator==(const TExcelColor& o) const { return Equals(o); }
  size_t GetHashCode() const;
  static bool SameOrBothAutomatic(const TExcelColor& a, const TExcelColor& b);
  size_t HashAutomaticAsOne() const;

  TUIColor ToColorOr(const IWorkbookColors* workbook, TUIColor defaultColor) const;
  TUIColor ToColor(const IWorkbookColors* workbook) const { return ToColorOr(workbook, TUIColor::Empty()); }
  TUIColor ApplyTint(TUIColor color) const;
  int32_t ToBiffIndex(const IWorkbookColors* workbook, TAutomaticColor defaultKind) const;
  int32_t ToPaletteIndex(const IWorkbookColors* workbook) const;
  int32_t ToBiffIndexCached(const IWorkbookColors* workbook, TAutomaticColor defaultKind,
                            TColorIndexCache& cache) const;
  TExcelColor RebaseForWorkbook(const IWorkbookColors* source, const IWorkbookColors* target) const;
  // A theme colour without transforms stays a theme colour; any other is its resolved colour.
  static TExcelColor FromDrawingColor(const TDrawingColor& color, const IWorkbookColors* workbook);
  // Untinted colours keep their kind (automatic as a system colour, theme as the theme's colour);
  // tinted ones become their resolved colour.
  TDrawingColor ToDrawingColor(const IWorkbookColors* workbook) const;

 private:
  void CheckKind(TColorType needed, const char16_t* property) const;
};

// The palette entry last chosen for one colour of a format.
struct TColorIndexCache {
  bool Filled = false;
  TExcelColor Color;
  uint32_t Argb = 0;
  TUIColor ThemeColor;
  int32_t IndexMinus7 = 0;
  int32_t CustomPaletteCount = 0;
};

struct TExcelColorHash {
  size_t operator()(const TExcelColor& c) const { return c.GetHashCode(); }
};

}  // namespace workbook
