// The preset table styles the program ships (the 144 table and pivot styles published with the
// OpenXML standard), kept in the layout of a styles part: one element per style, named after it,
// holding the style's own dxfs and a tableStyles list with its one style (dxfId counting from 1, 0 for
// none). The registry is read on first use and read-only afterwards.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "workbook/styles/dxf_record.h"
#include "workbook/styles/table_styles.h"

namespace workbook {

struct TBuiltinTableStyle {
  TXlsxTableStyleRecordList Styles;
  TDXFRecordList Dxfs;
};

// The published preset table styles as the program carries them (built from the data file).
std::string_view PresetTableStylesXml();

namespace BuiltinTableStyles {

// Finds a shipped style by name (ignoring case); false and nils when the program has none.
bool TryGetStyle(std::u16string_view name, const TXlsxTableStyleRecord*& style, const TDXFRecordList*& dxfs);
// The number of shipped styles (reads them when that has not happened yet).
int32_t Count();
// The shipped definitions as text (the layout described above).
std::string_view ResourceText();
// Reads a text in that layout; rtl::Exception on a text that breaks it (wrong element, two styles of
// one name, a style element without exactly one table style).
void LoadFromText(std::string_view text,
                  std::unordered_map<std::u16string, std::unique_ptr<TBuiltinTableStyle>, TWbIStringComparer,
                                     TWbIStringComparer>& registry);

}  // namespace BuiltinTableStyles

}  // namespace workbook
