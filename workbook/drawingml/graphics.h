// The platform graphics the picture code relies on: one registered factory decodes picture bytes
// into an image, which saves itself as PNG or as bitmap and can recolour a two-colour pattern. The
// engine has no decoder of its own; the program registers one at start and tests their own.
// Picture bytes come from files: every factory refuses pictures beyond the limits below before it
// allocates their pixels.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/errors.h"
#include "workbook/cells/ui_color.h"
#include "workbook/drawingml/image_data.h"
#include "workbook/foundations/streams.h"

namespace workbook {

// Largest width or height, pixel count and decoder allocation a factory accepts.
inline constexpr int32_t MaxImageDimension = 32767;
inline constexpr int64_t MaxImagePixels = 64LL * 1024 * 1024;
inline constexpr int32_t ImageAllocationLimitMiB = 512;

// No factory is registered, or the platform failed to save an image.
class EGraphicsError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

class TUIImage {
 public:
  virtual ~TUIImage() = default;
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  // Writes the image in the type asked for (Png or Bmp; any other type writes Png) and returns the
  // type written.
  virtual TXlsImgType SaveToStream(TStream& stream, TXlsImgType type) const = 0;
  // Dark pixels (luma below one half) take the fore colour, the others the back colour.
  virtual void RecolorTwoColors(TUIColor back, TUIColor fore) = 0;

  // Decodes through the registered factory: nothing when the bytes are not a picture the platform
  // reads or exceed the limits; EGraphicsError when no factory is registered.
  static std::unique_ptr<TUIImage> CreateFromStream(TStream& stream);
};

class TGraphicsFactory {
 public:
  virtual ~TGraphicsFactory() = default;
  // The image, or nothing (unreadable bytes, or beyond the limits).
  virtual std::unique_ptr<TUIImage> DecodeImage(TStream& stream) = 0;
};

// Registered once at start (nothing clears it); the engine only reads it.
void RegisterGraphicsFactory(std::shared_ptr<TGraphicsFactory> factory);
std::shared_ptr<TGraphicsFactory> GetGraphicsFactory();

// True when the dimensions lie within the limits above.
bool ImageSizeAllowed(int64_t width, int64_t height);

// The picture decoded, recoloured (dark pixels fore, light ones back) and written as PNG; the bytes
// unchanged when they do not decode.
TBytes RecolorPattern(const TBytes& bytes, TUIColor back, TUIColor fore);

}  // namespace workbook
