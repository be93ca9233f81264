// The engine's hyperlink factory: shapes hand it the HLINK bytes of their hyperlink option, and it
// gives the legacy password verifier. The process-wide slot is filled once, when the first file object
// is made.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/drawingml/shape_options.h"

namespace workbook {

class THLinkFactoryImpl : public THLinkFactory {
 public:
  // The bytes read as an HLINK record's data (cell range first); a record that cannot be read is
  // xls error 79. The link carries the base.
  THyperLink ParseHLink(const TBytes& data, const std::u16string& hyperlinkBase) override;
  TBytes WriteHLink(const THyperLink& link) override;
  // 0 for an empty password, as the PASSWORD, FILESHARING and PROT4REVPASS records keep it; xls
  // error 53 for 16 characters or more.
  uint16_t GetPasswordVerifier(const std::u16string& password) const;
};

// Puts a THLinkFactoryImpl into the slot unless a factory is there already.
void RegisterHLinkFactory();

// The legacy password verifier of THLinkFactoryImpl.
uint16_t GetPasswordVerifier(const std::u16string& password);

}  // namespace workbook
