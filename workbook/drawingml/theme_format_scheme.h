// The format scheme of a theme: fill, line, effect and background fill style lists that shapes name
// by index, the effect style record, and the styles of the default theme produced on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/drawingml/drawing_effects.h"
#include "workbook/drawingml/drawing_gradient_fill.h"
#include "workbook/drawingml/line_style.h"

namespace workbook {

class TEffectStyle;
using IEffectStyle = std::shared_ptr<TEffectStyle>;

class TEffectStyle {
 public:
  static IEffectStyle CreateEffectStyle() { return std::make_shared<TEffectStyle>(); }
  IEffectStyle Clone() const;
  void EnsureEffectProperties();
  // The effect list of the properties, made (in place of a container) when there is none.
  TEffectList* GetEffectList();
  bool HasOuterShadow() const;
  const std::u16string& GetScene3D() const { return scene3D_; }
  void SetScene3D(const std::u16string& xml) { scene3D_ = xml; }
  const std::u16string& GetShape3D() const { return shape3D_; }
  void SetShape3D(const std::u16string& xml) { shape3D_ = xml; }
  const IEffectProperties& GetEffectProperties() const { return properties_; }
  void SetEffectProperties(IEffectProperties p) { properties_ = std::move(p); }
  // No properties equal only no properties.
  bool Equals(const TEffectStyle& other) const;
  size_t GetHashCode() const;

 private:
  IEffectProperties properties_;
  std::u16string scene3D_, shape3D_;
};

// An ordered list of styles; the position is the style's index. Out-of-range indexes raise
// "Index out of bounds".
template <class Ref>
class TStyleList {
 public:
  void Add(Ref style) { items_.push_back(std::move(style)); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const Ref& GetItem(int32_t index) const;
  void Clear() { items_.clear(); }

 protected:
  std::vector<Ref> items_;
};

[[noreturn]] void RaiseStyleIndexOutOfBounds();

template <class Ref>
const Ref& TStyleList<Ref>::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseStyleIndexOutOfBounds();
  return items_[static_cast<size_t>(index)];
}

class TFillStyleList : public TStyleList<IFillStyle> {
 public:
  // The entry with the placeholder colour replaced; an absent entry gives nothing.
  IFillStyle GetResolved(int32_t index, const TDrawingColor& color) const;
  std::unique_ptr<TFillStyleList> Clone() const;
  bool IsDefault(bool background) const;
};

class TLineStyleList : public TStyleList<ILineStyle> {
 public:
  IFillStyle GetResolved(int32_t index, const TDrawingColor& color) const;
  std::unique_ptr<TLineStyleList> Clone() const;
};

class TEffectStyleList : public TStyleList<IEffectStyle> {
 public:
  std::unique_ptr<TEffectStyleList> Clone() const;
  IEffectStyle Last() const { return items_.empty() ? nullptr : items_.back(); }
};

// The styles of the default theme: index 0 solid, 1 and 2 gradients, others no fill.
IFillStyle DefaultFillStyle(int32_t index);
IFillStyle DefaultBackgroundFillStyle(int32_t index);
// Index 0..2 lines of 9525, 25400, 38100 EMU; others no fill and width 0.
ILineStyle DefaultLineStyle(int32_t index);

class IThemeFormatScheme {
 public:
  virtual ~IThemeFormatScheme() = default;
  virtual std::shared_ptr<IThemeFormatScheme> Clone() const = 0;
  virtual void Clear() = 0;
  virtual std::u16string GetName() const = 0;
  virtual void SetName(const std::u16string& name) = 0;
  virtual TFillStyleList& GetFillStyles() = 0;
  virtual TLineStyleList& GetLineStyles() = 0;
  virtual TEffectStyleList& GetEffectStyles() = 0;
  virtual TFillStyleList& GetBackgroundFillStyles() = 0;
  virtual bool IsDefault() const = 0;
};

class TThemeFormatScheme : public IThemeFormatScheme {
 public:
  TThemeFormatScheme();
  TThemeFormatScheme(const std::u16string& name, std::unique_ptr<TFillStyleList> fills,
                     std::unique_ptr<TLineStyleList> lines, std::unique_ptr<TEffectStyleList> effects,
                     std::unique_ptr<TFillStyleList> backgroundFills);
  static std::shared_ptr<IThemeFormatScheme> CreateFormatScheme() {
    return std::make_shared<TThemeFormatScheme>();
  }
  std::shared_ptr<IThemeFormatScheme> Clone() const override;
  void Clear() override;
  std::u16string GetName() const override { return name_; }
  void SetName(const std::u16string& name) override { name_ = name; }
  TFillStyleList& GetFillStyles() override { return *fills_; }
  TLineStyleList& GetLineStyles() override { return *lines_; }
  TEffectStyleList& GetEffectStyles() override { return *effects_; }
  TFillStyleList& GetBackgroundFillStyles() override { return *backgroundFills_; }
  bool IsDefault() const override;

 private:
  std::u16string name_ = u"Office";
  std::unique_ptr<TFillStyleList> fills_;
  std::unique_ptr<TLineStyleList> lines_;
  std::unique_ptr<TEffectStyleList> effects_;
  std::unique_ptr<TFillStyleList> backgroundFills_;
};

}  // namespace workbook
