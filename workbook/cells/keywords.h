// Keyword look-ups: each turns a text into a keyword tag of one numbering shared by all of them (0
// for a text that is none of its keywords). Matching is exact; readers lower-case first where
// letter case does not matter. And the xlsx boolean attribute reader.
#pragma once

#include <cstdint>
#include <string_view>

namespace workbook {

int32_t StructRefItemTag(std::u16string_view text);
int32_t BuiltInNameTag(std::u16string_view text);
int32_t HtmlFontAttributeTag(std::u16string_view text);
int32_t CssPropertyTag(std::u16string_view text);
int32_t CssFontSizeTag(std::u16string_view text);
int32_t CssFontStyleTag(std::u16string_view text);
int32_t CssFontWeightTag(std::u16string_view text);
int32_t HtmlColorNameTag(std::u16string_view text);
// Opening forms ("b") and closing forms ("/b").
int32_t HtmlElementTag(std::u16string_view text);

// "true", "1", "on" / "false", "0", "off"; anything else is TCoreError::InvalidCellValue.
bool ParseXmlBoolean(std::u16string_view text);

}  // namespace workbook
