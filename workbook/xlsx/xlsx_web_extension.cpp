/*
 * Carries a web extension's part tree for a drawing object; a plain copy shares the tree.
 */
#include "workbook/xlsx/xlsx_web_extension.h"

namespace workbook {

TXlsxWebExtension::TXlsxWebExtension(std::unique_ptr<TPartsAndRelationships> parts)
    : Parts(std::move(parts)) {
  Kind = TExtensionType::WebExtension;
}

std::unique_ptr<TXlsxObjectExtension> TXlsxWebExtension::Clone() const {
  return std::make_unique<TXlsxWebExtension>(*this);
}

std::unique_ptr<TXlsxObjectExtension> TXlsxWebExtension::CloneDeep() const {
  auto copy = std::make_unique<TXlsxWebExtension>(*this);
  // Replaces the shared pointer; a null tree stays null.
  if (Parts) copy->Parts = Parts->Clone();
  return copy;
}

}  // namespace workbook
