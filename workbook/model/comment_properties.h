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

class TCommentProperties : public TObjectProperties {
 public:
  // An object's defaults, hidden and with an automatic text margin.
  TCommentProperties() {
    Hidden = true;
    AutoTextMargin = true;
  }

  // A new comment box for the 1-based cell: beside the cell, or beside the merged range holding it,
  // 75 x 130 pixels, 8 pixels below the top of the row above and 14 pixels into the column after the
  // range; hidden, with a default text setting and an automatic text margin. Measured through the
  // file object, so it is built with the file object's comments (facade/xls_file_comments.cpp).
  static ICommentProperties CreateStandard(int32_t row, int32_t col, const TXlsFile& sheet);

  // The image comparison, the text settings, the size and visibility flags.
  bool SameAs(const TBaseImageProperties* other) const override;

  TObjectTextProperties* GetTextProperties() const { return TextProperties.get(); }
  // Nil stores a default text setting.
  void SetTextProperties(std::unique_ptr<TObjectTextProperties> value) {
    TextProperties = value ? std::move(value) : std::make_unique<TObjectTextProperties>();
  }
  bool GetAutoSize() const { return AutoSize; }
  void SetAutoSize(bool v) { AutoSize = v; }
  bool GetHidden() const { return Hidden; }
  void SetHidden(bool v) { Hidden = v; }
  bool GetAutoTextMargin() const { return AutoTextMargin; }
  void SetAutoTextMargin(bool v) { AutoTextMargin = v; }

 protected:
  IBaseImageProperties NewSameClass() const override { return std::make_shared<TCommentProperties>(); }
};

}  // namespace workbook
