// Header and footer texts of a page setup, and the conversion of one header or footer section with
// its "&" codes into an HTML fragment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "workbook/cells/html.h"
#include "workbook/foundations/text_encoding.h"

namespace workbook {

// Which header or footer a page takes.
enum class THeaderAndFooterKind : int32_t { Default = 0, FirstPage = 1, EvenPages = 2 };

// The header and footer texts of a sheet with their page rules. The default value (and Clear) has
// every text empty and every flag false.
struct THeaderAndFooter {
  std::u16string DefaultHeader;
  std::u16string DefaultFooter;
  std::u16string EvenHeader;
  std::u16string EvenFooter;
  std::u16string FirstHeader;
  std::u16string FirstFooter;
  bool DiffEvenPages = false;
  bool DiffFirstPage = false;
  bool ScaleWithDoc = false;
  bool AlignMargins = false;

  void Clear() { *this = THeaderAndFooter(); }
  // The default text; the even and first-page rules are switched off (their texts stay).
  void SetAllHeaders(const std::u16string& text) {
    DefaultHeader = text;
    DiffEvenPages = DiffFirstPage = false;
  }
  void SetAllFooters(const std::u16string& text) {
    DefaultFooter = text;
    DiffEvenPages = DiffFirstPage = false;
  }
  // Page 1 is the first page when it has its own texts; other even pages (0 and negative ones too)
  // are even pages when they have their own.
  THeaderAndFooterKind GetPageKind(int32_t page) const;
  const std::u16string& GetHeader(int32_t page) const;
  const std::u16string& GetFooter(int32_t page) const;
  bool operator==(const THeaderAndFooter&) const = default;
};

// The size of a header or footer picture; empty when both are 0.
struct THeaderOrFooterAnchor {
  int64_t Width = 0;
  int64_t Height = 0;
  static THeaderOrFooterAnchor Create(int64_t width, int64_t height) { return {width, height}; }
  void Clear() { Width = Height = 0; }
  bool IsEmpty() const { return Width == 0 && Height == 0; }
  bool IsSet() const { return !IsEmpty(); }
  bool Equals(const THeaderOrFooterAnchor& o) const {
    return (IsEmpty() && o.IsEmpty()) || (Width == o.Width && Height == o.Height);
  }
};

// The printer driver settings a sheet keeps (its PLS record's data); empty means none.
struct TPrinterDriverSettings {
  std::vector<uint8_t> Data;
  TPrinterDriverSettings() = default;
  // A fresh copy of the bytes; nil gives empty settings.
  explicit TPrinterDriverSettings(const std::vector<uint8_t>* bytes) {
    if (bytes) Data = *bytes;
  }
  void Clear() { Data.clear(); }
  const std::vector<uint8_t>& GetData() const { return Data; }
  bool IsEmpty() const { return Data.empty(); }
  bool HasData() const { return !Data.empty(); }
};

// The six page margins, in inches.
struct TXlsMargins {
  double Left = 0, Top = 0, Right = 0, Bottom = 0, Header = 0, Footer = 0;
  void Clear() { *this = TXlsMargins(); }
};

// What a section's codes refer to besides the text itself.
struct THeaderFooterContext {
  std::u16string SheetName;    // &A
  std::u16string FilePath;     // &Z (and &F: its file name part)
  std::u16string PictureHtml;  // &G, appended as given
  // &D and &T: this moment's date (short date) and time (short time) in the user's format settings;
  // the current date and time when none is given.
  std::optional<rtl::TDateTime> Now;
  int32_t PageNumber = 1;   // &P
  int32_t PageCount = 1;    // &N
  int32_t HtmlVersion = 0;  // 1: XHTML empty elements
  // As for cell HTML, the encoding changes nothing: code units without an entity are written as
  // they are.
  std::optional<TTextEncoding> Encoding;
  // Colours of &K codes resolve through the workbook (its palette and theme); none resolves theme
  // colours through the default theme.
  const IWorkbookColors* Workbook = nullptr;
  // Told of each font a font code names; may change the CSS family written.
  IHtmlFontEvent* FontEvent = nullptr;
};

// The section as HTML: text HTML-encoded, style codes as span elements. Font names from the section
// keep only letters, digits, blanks, hyphens and underscores, and the style text is escaped as an
// attribute value, so that nothing from a file leaves its attribute.
std::u16string HeaderFooterToHtml(const std::u16string& section, const THeaderFooterContext& context);

}  // namespace workbook
