// The extension a graphic frame that shows a web extension carries: the web-extension part with the
// parts it relates to, kept as read (nothing in it is run) so that the object keeps it.
#pragma once

#include <memory>

#include "workbook/drawingml/object_properties.h"
#include "workbook/xlsx/kept_parts.h"

namespace workbook {

class TXlsxWebExtension : public TXlsxObjectExtension {
 public:
  // Takes the part tree over; kind 5.
  explicit TXlsxWebExtension(std::unique_ptr<TPartsAndRelationships> parts);
  // The same kind and part tree (shared).
  std::unique_ptr<TXlsxObjectExtension> Clone() const override;
  // A copy with a part tree of its own.
  std::unique_ptr<TXlsxObjectExtension> CloneDeep() const override;
  const TPartsAndRelationships* GetParts() const { return Parts.get(); }

  std::shared_ptr<const TPartsAndRelationships> Parts;
};

}  // namespace workbook
