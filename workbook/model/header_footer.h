// Header and footer texts of a page setup, and the conversion of one header or footer section with
// its "&" codes into an HTML fragment.
#pragma once

#include <cstdint>
#include <string>

namespace workbook {

// What a section's codes refer to besides the text itself.
struct THeaderFooterContext {
  std::u16string SheetName;    // &A
  std::u16string FilePath;     // &Z (and &F: its file name part)
  std::u16string PictureHtml;  // &G, appended as given
  std::u16string DateText;     // &D
  std::u16string TimeText;     // &T
  int32_t PageNumber = 1;      // &P
  int32_t PageCount = 1;       // &N
  int32_t HtmlVersion = 0;     // 1: XHTML empty elements
};

// The section as HTML: text HTML-encoded, style codes as span elements. Font names keep only letters,
// digits, blanks, hyphens and underscores, so that no name from a file leaves its attribute.
std::u16string HeaderFooterToHtml(const std::u16string& section, const THeaderFooterContext& context);

}  // namespace workbook
