// Writing a sheet grid as an HTML page: one table whose cells carry CSS classes for their font,
// colours and alignment, merged areas as spans, cell pictures saved beside the page (as PNG where the
// platform graphics decode them, else as they are with the extension of their kind, and a line in the
// writer's report) and web and mail addresses as links.
//
// Cell texts are always escaped (&, <, > and ") and attribute values quoted, so a text from an opened
// file never becomes markup of the page; only http, https and mailto addresses become links.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sheetgrid/sheet_grid.h"

namespace grid_excel {

// The grid's HTML export options.
class TSheetGridHTMLExportOptions {
 public:
  int BorderSize = 1;                // the table's BORDER
  int CellSpacing = 0;               // CELLSPACING
  int CellPadding = 0;               // CELLPADDING
  bool ConvertSpecialChars = false;  // characters outside ASCII become character references
  bool ExportImages = true;          // cell pictures are saved and shown
  std::u16string FooterFile;         // a text file whose lines follow the table
  std::u16string HeaderFile;         // a text file whose lines precede the table
  bool NonBreakingText = false;      // blanks of data cells become non-breaking spaces
  std::u16string PrefixTag;          // text before the style block
  bool SaveColors = true;            // fill and text colours go into the styles
  bool SaveFonts = true;             // kept; the font part of the styles is written in any case
  std::u16string SuffixTag;          // a line after the table
  bool Show = false;                 // the page is opened after writing
  std::u16string Summary;            // the table's SUMMARY when not empty
  std::u16string TableStyle;         // free text put into the TABLE tag when not empty
  int Width = 100;                   // the table's WIDTH in percent
  bool XHTML = false;                // the page is wrapped as an XHTML 1.0 Strict document
  // Per column, a width for the cells' width attributes.
  std::vector<int> ColumnWidths;

  // Copies every option but ColumnWidths.
  void Assign(const TSheetGridHTMLExportOptions& source);
};

enum TExportState : uint8_t { esExportStart, esExportNextRow, esExportDone };

// Writes one grid's page. The grid settings the page depends on beyond the grid's data are members.
class TSheetGridHTMLWriter {
 public:
  explicit TSheetGridHTMLWriter(const sheetgrid::TSheetGridData& grid) : grid_(grid) {}

  TSheetGridHTMLExportOptions HTMLExport;
  // The grid's URL options: addresses become links; the link text is the whole address (Full) or the
  // part after "://" or "mailto:".
  bool URLShow = true;
  bool URLFull = true;
  // The first column and row written.
  int IOOffsetCol = 0;
  int IOOffsetRow = 0;
  // The grid's font, for cells without a font name or size of their own.
  std::u16string FontName = u"Arial";
  double FontSize = 10;
  // Told when the export starts, before each data row and at the end.
  std::function<void(TExportState state, int row)> ExportNotification;
  // Opens the written page (the shell's "open" action); nothing is opened without it.
  std::function<void(const std::u16string& fileName)> ShellOpen;
  // What the last page could not show as it should, one line each (a picture kept in a form that
  // cannot be converted to PNG, or one of a kind not known); empty when all went well.
  std::vector<std::u16string> Report;

  // Writes the page into FileName, replacing the file: UTF-16 with its byte-order mark when Unicode is
  // true, else ASCII (other characters become "?"). Opens it when Show or the option Show is set.
  void SaveToHTML(const std::u16string& FileName, bool Show, bool Unicode);
  // As SaveToHTML; with Append the page follows the lines the file holds now.
  void ExportHtmlFile(const std::u16string& FileName, bool Append, bool Show, bool Unicode);
  // The page text; cell pictures are saved below pageFolder (which ends in "/" or is empty).
  std::u16string BuildHtmlTable(const std::u16string& pageFolder);

 private:
  struct TCellOutput {
    int ClassIndex = 0;
    std::u16string Spans;
    std::u16string Image;
  };
  TCellOutput CommonCellPart(int col, int row, const std::u16string& pageFolder);
  int StyleClass(const std::u16string& style);
  std::u16string LinkOf(const std::u16string& text) const;

  const sheetgrid::TSheetGridData& grid_;
  std::vector<std::u16string> styles_;
  std::vector<std::u16string> styleKeys_;  // lower-case forms, for the comparison without letter case
  int pictureCounter_ = 1;
  bool pictureFolderReady_ = false;
};

// SaveToHTML of the grid with the options (URL options and IO offset at their defaults).
void SaveToHTML(const sheetgrid::TSheetGridData& grid, const TSheetGridHTMLExportOptions& options,
                const std::u16string& FileName, bool Show, bool Unicode);

// The text with &, <, > and " written as character references; with allChars every character outside
// ASCII too (as &#N; of its code point).
std::u16string HtmlEscape(std::u16string_view text, bool allChars = false);

}  // namespace grid_excel
