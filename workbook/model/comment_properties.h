// The box of a cell comment as the workbook interface hands it out and takes it back: the picture
// properties of its drawing object (anchor, names, object flags) with its text settings, its size
// and visibility.
#pragma once

#include <cstdint>
#include <memory>

#include "workbook/drawingml/image_properties.h"
#include "workbook/drawingml/object_properties.h"

namespace workbook {

class TXlsFile;

class TCommentProperties;
using ICommentProperties = std::shared_ptr<TCommentProperties>;

class TCommentProperties : public TImageProperties {
 public:
  TCommentProperties() { TextProperties = std::make_unique<TObjectTextProperties>(); }

  // A new comment box for the 1-based cell: beside the cell, or beside the merged range holding it,
  // 75 x 130 pixels, 8 pixels below the top of the row above and 14 pixels into the column after the
  // range; hidden, with a default text setting and an automatic text margin.
  static ICommentProperties CreateStandard(int32_t row, int32_t col, const TXlsFile& sheet);

  IBaseImageProperties Clone() const override;
  // The image comparison, the text settings, the size and visibility flags.
  bool SameAs(const TBaseImageProperties* other) const override;

  TObjectTextProperties* GetTextProperties() const { return TextProperties.get(); }
  // Nil stores a default text setting.
  void SetTextProperties(std::unique_ptr<TObjectTextProperties> value) {
    TextProperties = value ? std::move(value) : std::make_unique<TObjectTextProperties>();
  }

  std::unique_ptr<TObjectTextProperties> TextProperties;
  bool AutoSize = false;
  bool Hidden = true;
  bool ThreeD = false;
  bool AutoTextMargin = true;

 protected:
  IBaseImageProperties NewSameClass() const override { return std::make_shared<TCommentProperties>(); }
};

}  // namespace workbook
