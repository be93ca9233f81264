// What the drawing layer asks of the workbook about the pictures and objects of the active sheet: the
// file object answers it (indexes 1-based, object paths as the file object reads them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/rich_string.h"
#include "workbook/model/sheet_drawing.h"

namespace workbook {

class TShapeProperties;

class IEmbeddedObjects {
 public:
  virtual ~IEmbeddedObjects() = default;
  // The shape properties of a top-level object (with its members); with details also fill, line and
  // options.
  virtual std::shared_ptr<TShapeProperties> GetObjectPropertiesDefault(int32_t objectIndex,
                                                                       bool withDetails) const = 0;
  virtual void SetObjectText(int32_t objectIndex, const std::u16string& objectPath,
                             const std::u16string& text) = 0;
  virtual void SetObjectRichText(int32_t objectIndex, const std::u16string& objectPath,
                                 const TRichString& text) = 0;
  virtual void DeleteObjectDefault(int32_t objectIndex) = 0;
  virtual void DeleteObject(int32_t objectIndex, const std::u16string& objectPath) = 0;
  // The picture's bytes and type code (9 without a picture).
  virtual void GetImageEx(int32_t imageIndex, const std::u16string& objectPath, int32_t& imageType,
                          std::vector<uint8_t>& bytes, bool byObject) const = 0;
  virtual bool ImageHasSvg(int32_t imageIndex, const std::u16string& objectPath, bool byObject) const = 0;
  // As GetImageEx, the SVG form where the picture has one.
  virtual void GetImagePreferSvg(int32_t imageIndex, const std::u16string& objectPath, int32_t& imageType,
                                 std::vector<uint8_t>& bytes, bool byObject) const = 0;
  virtual IImageProperties GetImageProperties(int32_t imageIndex, bool byObject,
                                              const std::u16string& objectPath) const = 0;
  virtual void DeleteImageDefault(int32_t imageIndex) = 0;
  virtual std::u16string ObjectPathOfImage(int32_t imageIndex) const = 0;
  virtual int32_t GetObjectCount() const = 0;
  virtual int32_t GetImageCount() const = 0;
};

}  // namespace workbook
