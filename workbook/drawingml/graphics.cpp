/*
 * Holds the one graphics factory of the process and decodes images through it. A factory must be
 * registered before the first decoding, and a lock guards both registering and fetching it.
 * Decoded images pass a size check before callers see them.
 */
#include "workbook/drawingml/graphics.h"

#include <mutex>

namespace workbook {

namespace {

std::mutex& FactoryLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<TGraphicsFactory>& Factory() {
  static std::shared_ptr<TGraphicsFactory> factory;
  return factory;
}

}  // namespace

void RegisterGraphicsFactory(std::shared_ptr<TGraphicsFactory> factory) {
  std::lock_guard<std::mutex> guard(FactoryLock());
  Factory() = std::move(factory);
}

std::shared_ptr<TGraphicsFactory> GetGraphicsFactory() {
  std::lock_guard<std::mutex> guard(FactoryLock());
  // Returns a shared copy, so a factory in use survives being replaced by another thread.
  return Factory();
}

bool ImageSizeAllowed(int64_t width, int64_t height) {
  // Both sides are bounded before they are multiplied.
  return width > 0 && height > 0 && width <= MaxImageDimension && height <= MaxImageDimension &&
         width * height <= MaxImagePixels;
}

std::unique_ptr<TUIImage> TUIImage::CreateFromStream(TStream& stream) {
  std::shared_ptr<TGraphicsFactory> factory = GetGraphicsFactory();
  if (!factory) throw EGraphicsError("The workbook engine is not initialized for the current platform.");
  std::unique_ptr<TUIImage> image = factory->DecodeImage(stream);
  // Oversized images give null, just like a null from the decoder.
  if (image && !ImageSizeAllowed(image->GetWidth(), image->GetHeight())) return nullptr;
  return image;
}

TBytes RecolorPattern(const TBytes& bytes, TUIColor back, TUIColor fore) {
  if (bytes.empty()) return bytes;
  TReadOnlyMemoryStream in(bytes);
  std::unique_ptr<TUIImage> image = TUIImage::CreateFromStream(in);
  // Undecodable bytes come back unchanged; a recoloured image is PNG whatever its source format.
  if (!image) return bytes;
  image->RecolorTwoColors(back, fore);
  TMemoryStream out;
  image->SaveToStream(out, TXlsImgType::Png);
  return out.Bytes();
}

}  // namespace workbook
