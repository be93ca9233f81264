// External link parts: each becomes a SUPBOOK record (an external workbook with its sheet names and
// external names, an OLE link or a DDE link) and the cell values the package cached for the linked
// workbook. Link targets are text only: nothing is opened, looked up or followed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "workbook/cells/cell_value.h"
#include "workbook/formulas/references.h"

namespace workbook {

class TOpenXmlReader;

struct TXlsxExternalLink {
  // The link, with the values the package cached for each sheet of the linked workbook and the
  // children of the part after the link that the model does not interpret (KeptElements).
  std::unique_ptr<TSupBookRecord> Book;
};

// "file:///" taken off the front, "%xx" escapes decoded.
std::u16string XlsxLinkTargetToFileName(std::u16string_view target);

// The value of a cached cell of the type word ("n" or none a number, "b", "d", "e", "str"), an empty
// value for a string of the shared table or an inline one, a word of no type, and an empty text.
TCellValue XlsxCachedCellValue(std::u16string_view type, const std::u16string& text, bool dates1904);

// Reads the external link part the main part's relationship id names. A part the package lacks, or one
// that holds no link, gives an empty external SUPBOOK (reported through the error trace), so the
// links after it keep their positions. A cached value that cannot be read is left out with a trace entry.
TXlsxExternalLink ReadXlsxExternalLink(TOpenXmlReader& reader, std::u16string_view relationshipId,
                                       bool dates1904);

}  // namespace workbook
