// Pictures of DrawingML (blips) and picture fills. A picture holds its image bytes, the state of
// their compression, the part they came from, a chain of colour transforms and optional companions
// (a photo layer, an SVG version, extension XML kept as text). Pictures and picture fills are
// immutable values shared through IBlip and IBlipFill; they compare, order and hash like every fill:
// nothing orders first, then the kind, then the data.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/drawingml/drawing_color.h"
#include "workbook/drawingml/drawing_fill_base.h"
#include "workbook/foundations/byte_utils.h"

namespace workbook {

enum class TBlipTransformType : int32_t { Unknown = 0, ColorChange = 1, AlphaModFix = 2 };

// 0 is none (also for an absent or unknown attribute); 1..4 are numbered by the drawing reader.
using TBlipCompression = int32_t;

// One colour transform of a picture; owned by the list that holds it.
class TBlipTransform {
 public:
  explicit TBlipTransform(TBlipTransformType type) : TransformType(type) {}
  virtual ~TBlipTransform() = default;
  virtual std::unique_ptr<TBlipTransform> Clone() const = 0;
  std::unique_ptr<TBlipTransform> CloneObject() const { return Clone(); }
  // 1 against nothing; else the types, then the fields of the type.
  virtual int32_t CompareTo(const TBlipTransform* other) const;
  virtual bool Equals(const TBlipTransform& other) const { return TransformType == other.TransformType; }
  virtual size_t GetHashCode() const;
  // Exact ordinal order in which an empty string sorts after every other.
  static int32_t CompareStrings(const std::u16string& a, const std::u16string& b);

  TBlipTransformType TransformType;
};

// A transform the model does not interpret: its element name and outer XML.
class TUnknownBlipTransform : public TBlipTransform {
 public:
  TUnknownBlipTransform(std::u16string name, std::u16string xml)
      : TBlipTransform(TBlipTransformType::Unknown), Name(std::move(name)), Xml(std::move(xml)) {}
  std::unique_ptr<TBlipTransform> Clone() const override {
    return std::make_unique<TUnknownBlipTransform>(*this);
  }
  int32_t CompareTo(const TBlipTransform* other) const override;
  bool Equals(const TBlipTransform& other) const override;
  size_t GetHashCode() const override;

  std::u16string Name, Xml;
};

// A colour changed into another (DrawingML clrChange).
class TColorChangeBlipTransform : public TBlipTransform {
 public:
  TColorChangeBlipTransform(const TDrawingColor& from, const TDrawingColor& to, bool useAlpha)
      : TBlipTransform(TBlipTransformType::ColorChange), From(from), To(to), UseAlpha(useAlpha) {}
  std::unique_ptr<TBlipTransform> Clone() const override {
    return std::make_unique<TColorChangeBlipTransform>(*this);
  }
  int32_t CompareTo(const TBlipTransform* other) const override;
  bool Equals(const TBlipTransform& other) const override;
  size_t GetHashCode() const override;

  TDrawingColor From, To;
  bool UseAlpha;
};

// A fixed alpha modulation (1.0 leaves the picture unchanged).
class TAlphaModFixBlipTransform : public TBlipTransform {
 public:
  explicit TAlphaModFixBlipTransform(double amount)
      : TBlipTransform(TBlipTransformType::AlphaModFix), Amount(amount) {}
  std::unique_ptr<TBlipTransform> Clone() const override {
    return std::make_unique<TAlphaModFixBlipTransform>(*this);
  }
  int32_t CompareTo(const TBlipTransform* other) const override;
  bool Equals(const TBlipTransform& other) const override;
  size_t GetHashCode() const override;

  double Amount;
};

// An owning list of transforms; a slot may be empty.
class TBlipTransformList {
 public:
  using Slots = std::vector<std::unique_ptr<TBlipTransform>>;
  TBlipTransformList() = default;
  explicit TBlipTransformList(size_t count) : slots_(count) {}
  // With the copy flag every filled slot is cloned; without it the list takes the transforms.
  static std::unique_ptr<TBlipTransformList> CreateFromArray(Slots&& slots, bool copy);
  std::unique_ptr<TBlipTransformList> Clone() const;
  int32_t Count() const { return static_cast<int32_t>(slots_.size()); }
  // An index outside the slots raises ERangeError.
  const TBlipTransform* Item(int32_t index) const;
  // A new list of the old slots and the transform last; the old list is consumed. With the copy
  // flag the new list holds copies, without it the very transforms.
  static std::unique_ptr<TBlipTransformList> Append(std::unique_ptr<TBlipTransformList> list,
                                                    const TBlipTransform& transform, bool copy);
  static std::unique_ptr<TBlipTransformList> Append(std::unique_ptr<TBlipTransformList> list,
                                                    std::unique_ptr<TBlipTransform> transform);
  // Nothing first; then the counts; then slot by slot (an empty slot before a filled one).
  static int32_t Compare(const TBlipTransformList* a, const TBlipTransformList* b);
  // Nothing equals only nothing (not an empty list).
  static bool ListsEqual(const TBlipTransformList* a, const TBlipTransformList* b);
  size_t GetHashCode() const;

 private:
  Slots slots_;
};

// The photo layer of the 2010 image-properties extension.
class TBlipPhotoLayer {
 public:
  TBlipPhotoLayer(TBytes data, std::u16string target, std::u16string contentType,
                  std::unique_ptr<TBlipTransformList> effects)
      : Data(std::move(data)),
        Target(std::move(target)),
        ContentType(std::move(contentType)),
        Effects(std::move(effects)) {}
  std::unique_ptr<TBlipPhotoLayer> Clone() const;

  TBytes Data;
  std::u16string Target, ContentType;
  std::unique_ptr<TBlipTransformList> Effects;
};

// The SVG version of a picture; empty when it has no bytes.
struct TSVGBlip {
  TBytes Data;
  std::u16string Target, ContentType;
  static TSVGBlip CreateEmpty() { return {}; }
  bool IsEmpty() const { return Data.empty(); }
};

class TBlip;
using IBlip = std::shared_ptr<const TBlip>;

// What a picture is built from; named fields so that the two strings cannot change places.
struct TBlipParts {
  TBlipCompression CompressionState = 0;
  TBytes Data;
  std::u16string Target;
  std::u16string ContentType;
  const TBlipTransformList* Transforms = nullptr;  // copied
  int32_t BlipStorePosition = -1;
  const TBlipPhotoLayer* PhotoLayer = nullptr;  // copied
  std::vector<std::u16string> ExtensionXml;
  TSVGBlip SvgBlip;
};

class TBlip {
 public:
  explicit TBlip(TBlipParts parts);
  TBlip(const TBlip& other);
  TBlip& operator=(const TBlip&) = delete;

  // Only the bytes and their part: the transforms, layer and companions empty, no store position.
  static IBlip CreateBlip(TBlipCompression compression, TBytes data, std::u16string target,
                          std::u16string contentType);
  // Every part but the store position (-1).
  static IBlip CreateBlipEx(TBlipParts parts);
  static IBlip CreateBlipFull(TBlipParts parts) { return std::make_shared<const TBlip>(std::move(parts)); }
  IBlip Clone() const { return std::make_shared<const TBlip>(*this); }

  // Compression, bytes, target, content type and transforms; the rest takes no part.
  bool Equals(const TBlip& other) const;
  // 1 against nothing; then compression, bytes (empty first, shorter first, first different
  // byte), target, content type (ordinal), transforms.
  int32_t CompareTo(const TBlip* other) const;
  size_t GetHashCode() const;

  TBlipCompression GetCompressionState() const { return compression_; }
  const TBytes& GetData() const { return *data_; }
  const TBlipTransformList* GetTransforms() const { return transforms_.get(); }
  const std::u16string& GetTarget() const { return target_; }
  const std::u16string& GetContentType() const { return contentType_; }
  int32_t GetBlipStorePosition() const { return blipStorePosition_; }
  const TBlipPhotoLayer* GetPhotoLayer() const { return photoLayer_.get(); }
  const TSVGBlip& GetSvgBlip() const { return svgBlip_; }
  const std::vector<std::u16string>& GetExtensionXml() const { return extensionXml_; }

 private:
  TBlipCompression compression_;
  // Nobody changes the bytes after construction, so copies share them.
  std::shared_ptr<const TBytes> data_;
  std::u16string target_, contentType_;
  std::unique_ptr<TBlipTransformList> transforms_;
  int32_t blipStorePosition_;
  std::unique_ptr<TBlipPhotoLayer> photoLayer_;
  TSVGBlip svgBlip_;
  std::vector<std::u16string> extensionXml_;
};

// Nothing equals only nothing; nothing orders first.
bool BlipsEqual(const TBlip* a, const TBlip* b);
int32_t CompareBlips(const TBlip* a, const TBlip* b);

class TBlipFill;
using IBlipFill = std::shared_ptr<TBlipFill>;

// A picture fill: the picture, the part of it used, and how it is placed (tiled or stretched).
class TBlipFill : public TFillStyle {
 public:
  // The fill holds a copy of the picture and takes the fill mode.
  TBlipFill(int32_t dpi, bool rotateWithShape, const IBlip& blip,
            std::optional<TDrawingRelativeRect> sourceRect, std::unique_ptr<TBlipFillMode> fillMode);
  static IBlipFill CreateFillStyle(int32_t dpi, bool rotateWithShape, const IBlip& blip,
                                   std::optional<TDrawingRelativeRect> sourceRect,
                                   std::unique_ptr<TBlipFillMode> fillMode) {
    return std::make_shared<TBlipFill>(dpi, rotateWithShape, blip, sourceRect, std::move(fillMode));
  }
  // A copy that shares the picture and holds a copy of the fill mode.
  IFillStyle Clone() const override;
  IBlipFill CloneBlipFill() const;
  bool Equals(const TFillStyle& o) const override;
  size_t GetHashCode() const override;

  int32_t GetDpi() const { return dpi_; }
  bool GetRotateWithShape() const { return rotateWithShape_; }
  const IBlip& GetBlip() const { return blip_; }
  const std::optional<TDrawingRelativeRect>& GetSourceRect() const { return sourceRect_; }
  const TBlipFillMode* GetFillMode() const { return fillMode_.get(); }
  // Hands the fill mode to the caller; the fill is left without one.
  std::unique_ptr<TBlipFillMode> ExtractFillMode() { return std::move(fillMode_); }

 protected:
  // Dpi, rotation, picture, source rectangle, fill mode; nothing first each time.
  int32_t CompareSameKind(const TFillStyle& other) const override;

 private:
  int32_t dpi_;
  bool rotateWithShape_;
  IBlip blip_;
  std::optional<TDrawingRelativeRect> sourceRect_;
  std::unique_ptr<TBlipFillMode> fillMode_;
};

}  // namespace workbook
