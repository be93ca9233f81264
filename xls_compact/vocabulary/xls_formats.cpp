/*
 * Converts underline styles to FONT record codes and back. The two switches must stay in step: a
 * code missing from the second reads back as fu_None, losing the style.
 */
#include "xls_compact/vocabulary/xls_formats.h"

namespace xls_compact {

uint8_t UnderlineToCode(TWbUnderline u) {
  switch (u) {
    case fu_None:
      return 0;
    case fu_Single:
      return 1;
    case fu_Double:
      return 2;
    case fu_SingleAccounting:
      return 33;
    case fu_DoubleAccounting:
      return 34;
  }
  return 0;
}

TWbUnderline CodeToUnderline(uint8_t code) {
  switch (code) {
    case 1:
      return fu_Single;
    case 2:
      return fu_Double;
    case 33:
      return fu_SingleAccounting;
    case 34:
      return fu_DoubleAccounting;
    default:
      return fu_None;
  }
}

}  // namespace xls_compact
