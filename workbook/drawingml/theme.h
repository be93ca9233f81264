// The workbook-wide palette of DrawingML: a theme holds its elements, which hold a colour scheme
// (12 colours), a font scheme (major and minor fonts with their script typefaces) and a format
// scheme (style lists). A new theme is the default "Office Theme" built in code. Also the reader
// that fills a theme from a theme part's XML.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/ui_color.h"
#include "workbook/drawingml/drawing_color.h"
#include "workbook/drawingml/theme_font.h"
#include "workbook/drawingml/theme_format_scheme.h"

namespace workbook {

class IThemeColorScheme {
 public:
  virtual ~IThemeColorScheme() = default;
  virtual void Reset() = 0;
  virtual std::shared_ptr<IThemeColorScheme> Clone() const = 0;
  virtual std::u16string GetName() const = 0;
  virtual void SetName(const std::u16string& name) = 0;
  virtual bool IsDefault() const = 0;
  virtual const std::vector<TDrawingColor>& GetColors() const = 0;
  virtual void SetColors(const std::vector<TDrawingColor>& colors) = 0;
  // Index 0..11 and inside the list, else TCoreError::ColorValueNotInEnum naming "Theme".
  virtual TDrawingColor GetColor(int32_t index) const = 0;
  // As GetColor's index; a theme colour raises TCoreError::ThemedColorInTheme and changes nothing.
  virtual void SetColor(int32_t index, const TDrawingColor& color) = 0;
};

class IThemeFontScheme {
 public:
  virtual ~IThemeFontScheme() = default;
  virtual std::shared_ptr<IThemeFontScheme> Clone() const = 0;
  virtual std::u16string GetName() const = 0;
  virtual void SetName(const std::u16string& name) = 0;
  virtual TThemeFont* GetMajorFont() const = 0;
  // Takes ownership; no font makes a new default major font.
  virtual void SetMajorFont(std::unique_ptr<TThemeFont> font) = 0;
  virtual TThemeFont* GetMinorFont() const = 0;
  virtual void SetMinorFont(std::unique_ptr<TThemeFont> font) = 0;
  virtual bool IsDefault() const = 0;
};

class IThemeElements {
 public:
  virtual ~IThemeElements() = default;
  virtual std::shared_ptr<IThemeElements> Clone() const = 0;
  virtual bool IsDefault() const = 0;
  virtual const std::shared_ptr<IThemeColorScheme>& GetColorScheme() const = 0;
  virtual const std::shared_ptr<IThemeFontScheme>& GetFontScheme() const = 0;
  virtual const std::shared_ptr<IThemeFormatScheme>& GetFormatScheme() const = 0;
};

class ITheme {
 public:
  virtual ~ITheme() = default;
  virtual std::shared_ptr<ITheme> Clone() const = 0;
  virtual std::u16string GetName() const = 0;
  virtual void SetName(const std::u16string& name) = 0;
  virtual const std::shared_ptr<IThemeElements>& GetElements() const = 0;
  virtual int32_t GetThemeVersion() const = 0;
  virtual void SetThemeVersion(int32_t version) = 0;
  virtual bool IsDefault() const = 0;
};

// The colours of the Office 2007 theme; other indexes give the empty colour.
TDrawingColor DefaultThemeColor(int32_t index);

class TThemeColorScheme : public IThemeColorScheme {
 public:
  TThemeColorScheme();
  static std::shared_ptr<IThemeColorScheme> CreateColorScheme() {
    return std::make_shared<TThemeColorScheme>();
  }
  void FillDefaultColors();
  void Reset() override;
  std::shared_ptr<IThemeColorScheme> Clone() const override;
  std::u16string GetName() const override { return name_; }
  void SetName(const std::u16string& name) override { name_ = name; }
  bool IsDefault() const override;
  const std::vector<TDrawingColor>& GetColors() const override { return colors_; }
  void SetColors(const std::vector<TDrawingColor>& colors) override { colors_ = colors; }
  TDrawingColor GetColor(int32_t index) const override;
  void SetColor(int32_t index, const TDrawingColor& color) override;

 private:
  void CheckIndex(int32_t index) const;
  std::u16string name_ = u"Office";
  std::vector<TDrawingColor> colors_;
};

// A script tag and its typeface.
struct TFontScriptDef {
  const char16_t* Script;
  const char16_t* Typeface;
};
// The 30 script typefaces of the default major and minor fonts, in order.
const std::vector<TFontScriptDef>& DefaultMajorScriptFonts();
const std::vector<TFontScriptDef>& DefaultMinorScriptFonts();
std::unique_ptr<TThemeFont> DefaultMajorFont();
std::unique_ptr<TThemeFont> DefaultMinorFont();
// The latin font has exactly that typeface and says nothing else; the other text fonts are empty;
// the script fonts of the font match the default tables.
bool IsDefaultThemeFont(const TThemeFont& font, const std::u16string& typeface, bool major);

class TThemeFontScheme : public IThemeFontScheme {
 public:
  TThemeFontScheme();
  // Deep copies of the fonts; an absent font becomes the default of its role.
  TThemeFontScheme(const std::u16string& name, const TThemeFont* major, const TThemeFont* minor);
  static std::shared_ptr<IThemeFontScheme> CreateFontScheme() { return std::make_shared<TThemeFontScheme>(); }
  std::shared_ptr<IThemeFontScheme> Clone() const override;
  std::u16string GetName() const override { return name_; }
  void SetName(const std::u16string& name) override { name_ = name; }
  TThemeFont* GetMajorFont() const override { return major_.get(); }
  void SetMajorFont(std::unique_ptr<TThemeFont> font) override;
  TThemeFont* GetMinorFont() const override { return minor_.get(); }
  void SetMinorFont(std::unique_ptr<TThemeFont> font) override;
  bool IsDefault() const override;

 private:
  std::u16string name_ = u"Office";
  std::unique_ptr<TThemeFont> major_, minor_;
};

class TThemeElements : public IThemeElements {
 public:
  TThemeElements();
  TThemeElements(std::shared_ptr<IThemeColorScheme> colors, std::shared_ptr<IThemeFontScheme> fonts,
                 std::shared_ptr<IThemeFormatScheme> formats);
  static std::shared_ptr<IThemeElements> CreateThemeElements() { return std::make_shared<TThemeElements>(); }
  std::shared_ptr<IThemeElements> Clone() const override;
  bool IsDefault() const override;
  const std::shared_ptr<IThemeColorScheme>& GetColorScheme() const override { return colors_; }
  const std::shared_ptr<IThemeFontScheme>& GetFontScheme() const override { return fonts_; }
  const std::shared_ptr<IThemeFormatScheme>& GetFormatScheme() const override { return formats_; }

 private:
  std::shared_ptr<IThemeColorScheme> colors_;
  std::shared_ptr<IThemeFontScheme> fonts_;
  std::shared_ptr<IThemeFormatScheme> formats_;
};

class TTheme : public ITheme {
 public:
  static constexpr int32_t DefaultThemeVersion = 124226;
  TTheme();  // "Office Theme", 124226, default elements
  TTheme(int32_t version, std::shared_ptr<IThemeElements> elements, const std::u16string& name);
  // The factory the theme record uses for a new default theme.
  static std::shared_ptr<ITheme> CreateDefaultTheme() { return std::make_shared<TTheme>(); }
  std::shared_ptr<ITheme> Clone() const override;
  std::u16string GetName() const override { return name_; }
  void SetName(const std::u16string& name) override { name_ = name; }
  const std::shared_ptr<IThemeElements>& GetElements() const override { return elements_; }
  int32_t GetThemeVersion() const override { return version_; }
  void SetThemeVersion(int32_t version) override { version_ = version; }
  bool IsDefault() const override;

 private:
  std::u16string name_ = u"Office Theme";
  int32_t version_ = DefaultThemeVersion;
  std::shared_ptr<IThemeElements> elements_;
};

// The theme version of the built-in theme of an Excel version number (1, 2 → 124226; 3 → 153222;
// 4 → 164011; 5, 6 → 166925; else -1).
int32_t ThemeVersionOfExcelVersion(int32_t excelVersion);

// Theme colour 0..11 (256..259 read as 0..3) of the theme (the default theme when nil), resolved
// with its transforms. Other numbers raise TCoreError::ColorValueNotInEnum; a scheme colour that is itself a
// theme colour raises TCoreError::InternalError.
TUIColor ResolveThemeColor(const ITheme* theme, int32_t index);
// The scheme's DrawingML colour, with the same checks.
TDrawingColor ThemeSchemeColor(const ITheme* theme, int32_t index);

}  // namespace workbook
