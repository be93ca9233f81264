// The properties a picture (or another drawing object) reports beside its bytes: crop, colour
// adjustments, the object flags Excel keeps for every drawing object and, for pictures on a sheet,
// the anchor and the names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "workbook/drawingml/blip.h"
#include "workbook/drawingml/client_anchor.h"

namespace workbook {

// Four 16.16 fractions of the picture's height or width cut away.
struct TCropArea {
  int32_t CropFromTop = 0;
  int32_t CropFromBottom = 0;
  int32_t CropFromLeft = 0;
  int32_t CropFromRight = 0;

  static TCropArea CreateEmpty() { return {}; }
  static TCropArea CreateUnset() { return {-1, -1, -1, -1}; }
  static TCropArea Create(int32_t top, int32_t bottom, int32_t left, int32_t right) {
    return {top, bottom, left, right};
  }
  bool Equals(const TCropArea& o) const {
    return CropFromTop == o.CropFromTop && CropFromBottom == o.CropFromBottom &&
           CropFromLeft == o.CropFromLeft && CropFromRight == o.CropFromRight;
  }
  // All four negative.
  bool IsUnset() const {
    return CropFromTop < 0 && CropFromBottom < 0 && CropFromLeft < 0 && CropFromRight < 0;
  }
};

// A DrawingML source rectangle (fractions cut from each side) as the crop of a picture in 16.16
// fractions; ERangeError for a fraction past the 32-bit range.
TCropArea CropAreaOfSourceRect(const TDrawingRelativeRect& rect);

class TBaseImageProperties;
using IBaseImageProperties = std::shared_ptr<TBaseImageProperties>;

class TBaseImageProperties : public std::enable_shared_from_this<TBaseImageProperties> {
 public:
  TBaseImageProperties() = default;
  virtual ~TBaseImageProperties() = default;

  // A copy of the same run-time class with every field as it stands (the picture fill shared).
  virtual IBaseImageProperties Clone() const;
  // Clone, with an unset crop made empty and a picture fill of its own.
  virtual IBaseImageProperties CloneAsInterface() const;
  // Same run-time class and equal file name, crop, colour adjustments, lock, print, published,
  // macro, relative resize, aspect lock, bi-level and greyscale.
  virtual bool SameAs(const TBaseImageProperties* other) const;

  bool GetIsPicture() const { return IsPicture; }
  const std::u16string& GetFileName() const { return FileName; }
  void SetFileName(std::u16string v) { FileName = std::move(v); }
  const TCropArea& GetCropArea() const { return CropArea; }
  // An unset crop is stored as the empty one.
  void SetCropArea(const TCropArea& crop) { CropArea = crop.IsUnset() ? TCropArea::CreateEmpty() : crop; }
  const IBlipFill& GetPictureFill() const { return PictureFill; }

  std::u16string FileName;
  TCropArea CropArea;
  int64_t TransparentColor = -1;
  int32_t Contrast = 65536;
  int32_t Brightness = 0;
  int32_t Gamma = 0;
  bool Lock = true;
  bool Print = true;
  bool Published = false;
  bool Disabled = false;
  bool DefaultSize = false;
  bool AutoFill = false;
  bool AutoLine = false;
  bool AutoPict = true;
  std::u16string Macro;
  bool PreferRelativeResize = true;
  bool LockAspectRatio = true;
  bool Grayscale = false;
  bool BiLevel = false;
  bool IsPicture = false;

 protected:
  // Set by the kinds of objects that are filled with a picture.
  IBlipFill PictureFill;

  virtual IBaseImageProperties NewSameClass() const { return std::make_shared<TBaseImageProperties>(); }
  void CopyBaseFieldsTo(TBaseImageProperties& target) const;
};

class TImageProperties;
using IImageProperties = std::shared_ptr<TImageProperties>;

// Every argument of the full constructor, by name.
struct TImagePropertiesParts {
  TClientAnchor Anchor;
  std::u16string FileName;
  std::u16string ShapeName;
  TCropArea CropArea = TCropArea::CreateUnset();
  int64_t TransparentColor = -1;
  int32_t Brightness = 0;
  int32_t Contrast = 65536;
  int32_t Gamma = 0;
  bool Lock = true;
  bool Print = true;
  bool Published = false;
  bool Disabled = false;
  bool DefaultSize = false;
  bool AutoFill = false;
  bool AutoLine = false;
  bool AutoPict = true;
  std::u16string DrawingShapeName;
  std::u16string Description;
  std::u16string Macro;
  bool PreferRelativeResize = true;
  bool LockAspectRatio = true;
  bool BiLevel = false;
  bool Grayscale = false;
  bool RawAnchor = false;
  bool HasLinkedRange = false;
};

class TImageProperties : public TBaseImageProperties {
 public:
  // Base defaults, not a picture.
  TImageProperties() = default;
  static IImageProperties CreateImageProperties(const TClientAnchor& anchor, std::u16string fileName,
                                                std::u16string shapeName);
  static IImageProperties CreateImagePropertiesFull(const TImagePropertiesParts& parts);

  IBaseImageProperties Clone() const override;
  IBaseImageProperties CloneAsInterface() const override;
  // The base comparison, the anchors and the three names.
  bool SameAs(const TBaseImageProperties* other) const override;

  // Rows and columns of the anchor one up (drawing records → workbook interface) or one down;
  // EIntOverflow at the 32-bit limits.
  IImageProperties IncCellRefs() const;
  // The in-place forms hand out this very object (held by a shared pointer).
  IImageProperties IncCellRefsInPlace();
  IImageProperties DecCellRefs() const;
  IImageProperties DecCellRefsInPlace();

  const TClientAnchor& GetAnchor() const { return Anchor; }
  void SetAnchor(const TClientAnchor& a) { Anchor = a; }

  TClientAnchor Anchor = TClientAnchor::CreateNull();
  std::u16string ShapeName;
  std::u16string Description;
  // The title a DrawingML shape gives beside its description (none in .xls drawings).
  std::u16string Title;
  std::u16string DrawingShapeName;
  bool HasLinkedRange = false;

 protected:
  IBaseImageProperties NewSameClass() const override { return std::make_shared<TImageProperties>(); }
  void CopyImageFieldsTo(TImageProperties& target) const;
};

}  // namespace workbook
