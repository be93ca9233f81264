// What the workbook globals keep of cell formats: fonts, number formats, styles, border and fill
// lists, the two XF lists, the palette, the theme, differential formats and table styles. It answers
// the palette and theme colours that resolving a format needs, and the format of a cell XF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/excel_color.h"
#include "workbook/cells/number_format.h"
#include "workbook/styles/border_fill_lists.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/styles/font_record.h"
#include "workbook/styles/format_record.h"
#include "workbook/styles/palette.h"
#include "workbook/styles/style_record.h"
#include "workbook/styles/table_styles.h"
#include "workbook/styles/theme_record.h"
#include "workbook/styles/xf_list.h"

namespace workbook {

class TWorkbookStyles : public IWorkbookColors {
 public:
  TWorkbookStyles();
  TWorkbookStyles(const TWorkbookStyles&) = delete;
  TWorkbookStyles& operator=(const TWorkbookStyles&) = delete;

  // IWorkbookColors. Palette entry 1..56 (BIFF colour index - 7); entries 1-8 resolve through the
  // palette, BIFF colour indexes 0-7 (palette index -7..0) are the fixed colours.
  TUIColor GetPaletteColor(int32_t index) const override;
  int32_t GetNearestPaletteIndex(TUIColor color) const override;
  TUIColor GetThemeColor(TThemeColor theme) const override;
  TDrawingColor GetThemeDrawingColor(TThemeColor theme) const override;
  int32_t GetCustomPaletteCount() const override;

  const TPaletteRecord& GetPalette() const { return palette_ ? *palette_ : DefaultPalette(); }
  void SetPalette(TRecordPtr<TPaletteRecord> palette) { palette_ = std::move(palette); }
  // Sets a palette colour, making the workbook's own palette first when it has none.
  void SetPaletteColor(int32_t k, TUIColor color);
  TThemeRecord& GetTheme() { return *theme_; }
  const TThemeRecord& GetTheme() const { return *theme_; }
  void SetTheme(TRecordPtr<TThemeRecord> theme) { theme_ = std::move(theme); }
  // The theme of an xlsx workbook: the package's theme part when there is one, else the built-in
  // theme that defaultThemeVersion names; the version number becomes the attribute's value.
  void LoadXlsxTheme(int32_t defaultThemeVersion, const std::vector<uint8_t>* themePart);

  // The resolved format of a cell XF; an index outside the list reads XF 0.
  TWbFormat GetCellFormat(int32_t xf) const;
  TWbFormat GetStyleFormat(int32_t xf) const;
  // The font of the "Normal" style (of style XF 0 when there is no such style; font 0 without style
  // XFs): the workbook's default font, on which column widths and row heights are measured.
  TWbFont GetDefaultFont() const;
  // The number format of a cell XF, parsed once and kept until the XF or its format changes (an
  // index outside the list reads XF 0). The text of a cell is this format applied to its value.
  const TCompiledNumberFormat& GetCompiledFormat(int32_t xf) const;
  // After a load: default cell and style XFs, (BIFF8) level styles, XFs made unique.
  void FinishLoad(bool biff8);
  void MakeXFsUnique();
  // After a Pocket Excel load: each cell XF's format index, a Pocket Excel number, becomes the index of
  // the same format text in this workbook (a text without one gets a FORMAT record). The named styles'
  // XFs are numbered as this workbook numbers formats and stay as they are.
  void ApplyPocketExcelFormats();
  // Option that turns the Excel 2007 extension records off (1) or on.
  int32_t Excel2007Extensions = 0;

  TFontRecordList Fonts;
  TFormatRecordList Formats;
  TStyleRecordList Styles;
  TBorderList Borders;
  TPatternList Fills;
  TXFRecordList StyleXFs;
  TXFRecordList CellXFs;
  TDXFRecordList Dxfs;
  TXlsxTableStyleRecordList TableStyles;
  // BIFF8 table-style and CLRTCLIENT records, kept in file order for writing back.
  std::vector<TRecordPtr<TxBaseRecord>> KeptRecords;
  // What an xlsx styles part holds that the styles do not interpret, each element as its XML in
  // document order: the recently used colours (colors/mruColors) and the styleSheet children no
  // reader takes (normally its extension list), kept for a later save.
  std::vector<std::u16string> KeptRecentColors;
  std::vector<std::u16string> KeptXlsxElements;

 private:
  TRecordPtr<TPaletteRecord> palette_;
  TRecordPtr<TThemeRecord> theme_;
  struct TCompiledEntry {
    const TXFRecord* Record = nullptr;
    int32_t FormatIndex = -1;
    const TCompiledNumberFormat* Format = nullptr;
  };
  mutable std::vector<TCompiledEntry> compiledByXF_;
  mutable TNumberFormatCache compiled_;
};

}  // namespace workbook
