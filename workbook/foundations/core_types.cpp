/*
 * Turns averages and GUIDs into text and compares objects that may be null. The GUID forms share
 * one formatter that varies only letter case and dashes; the braced form wraps the dashed
 * lower-case one.
 */
#include "workbook/foundations/core_types.h"

#include <unistd.h>

#include <cstdio>

#include "platform/rtl/unicode.h"
#include "workbook/foundations/format_settings.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/number_utils.h"

namespace workbook {

std::u16string TAverageValue::ToString() const {
  if (Count == 0) return ErrorCodeToText(7);
  return FormatGeneral(Sum / static_cast<double>(Count), 15, 0, GetCurrentFormatSettings().Format());
}

namespace {
std::u16string GuidText(const TGuid& g, bool upper, bool dashes) {
  char buf[64];
  const char* f = upper ? (dashes ? "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
                                  : "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X")
                        : (dashes ? "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x"
                                  : "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x");
  // At most 36 characters plus the terminator go into buf; they are all ASCII, so widening them
  // one by one gives valid UTF-16.
  std::snprintf(buf, sizeof buf, f, g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  std::string s = buf;
  return std::u16string(s.begin(), s.end());
}
}  // namespace

std::u16string GuidToHexString(const TGuid& guid) { return GuidText(guid, false, true); }
std::u16string GuidToBracedString(const TGuid& guid) { return u"{" + GuidToHexString(guid) + u"}"; }
std::u16string GuidToCompactHex(const TGuid& guid) { return GuidText(guid, true, false); }

bool ObjectEqualsNullSafe(const TVadiDazObject* a, const TVadiDazObject* b) {
  if (a == nullptr) return b == nullptr;
  // Here b may still be null, so an override of Equals must accept null.
  return a->Equals(b);
}

}  // namespace workbook
