// The sheet grid's data: what a grid holding a worksheet shows, without any drawing. Cells hold a
// stored text and a shared style (fill and font colours, font name, size and style, alignment, text
// angle, wrapping, borders, read-only flag); the grid holds merged areas, comments, hyperlinks, pictures, row
// heights and column widths in pixels, hidden columns, fixed rows and columns, and outline nodes.
//
// Cells are addressed (column, row), both 0-based, as the grid counts; columns are real columns (a
// hidden column keeps its index). Each row holds its cells up to its last used column, cut from blocks
// shared by the rows; a cell is a text id, a style index and a source index, texts live end to end in a pool
// that holds equal texts once, and styles are shared, so a million cells cost little more than their
// characters.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sheetgrid/large_alloc.h"
#include "platform/sheetgrid/row_blocks.h"
#include "platform/sheetgrid/text_pool.h"

namespace sheetgrid {

// 32-bit ARGB colour; 0 (fully transparent) means "none" for fills.
using TUIColor = uint32_t;
inline constexpr TUIColor kNoColor = 0;
inline constexpr TUIColor kBlack = 0xFF000000;

// Font style bits.
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// Text alignment within a cell, as the platform names it: Leading is left (top), Trailing right (bottom).
enum class TTextAlign : uint8_t { Leading, Center, Trailing };

// The page orientation the grid prints in (the printing option `PrinterOrientation`).
enum class TPrinterOrientation : uint8_t { poPortrait, poLandscape };

// Which cell borders the grid draws for every cell (the border option `CellBorders`).
enum class TCellBorders : uint8_t { bAll, bHorizontal, bVertical, bNone };

// One side of a cell's own border: width 0 means none.
struct TBorderLine {
  uint8_t Width = 0;  // pixels
  TUIColor Color = kBlack;
  bool operator==(const TBorderLine&) const = default;
};
enum TBorderSide : uint8_t { bsLeft, bsTop, bsRight, bsBottom };

// The look of a cell. Cells share equal styles.
struct TCellStyle {
  TUIColor Color = kNoColor;  // fill
  TUIColor FontColor = kBlack;
  std::u16string FontName;  // empty: the grid's font
  double FontSize = 0;      // points; 0: the grid's font size
  uint8_t FontStyle = 0;    // TFontStyle bits
  TTextAlign HorzAlignment = TTextAlign::Leading;
  TTextAlign VertAlignment = TTextAlign::Center;
  int16_t Angle = 0;  // text rotation in degrees, counter-clockwise, -90..90 (255: stacked)
  bool WordWrap = false;
  bool ReadOnly = false;
  TBorderLine Borders[4];  // indexed by TBorderSide
  bool operator==(const TCellStyle&) const = default;
};

// A merged area: its base (top-left) cell and its size in cells.
struct TMergeArea {
  int Col = 0, Row = 0, ColSpan = 1, RowSpan = 1;
  bool Contains(int col, int row) const {
    return col >= Col && col < Col + ColSpan && row >= Row && row < Row + RowSpan;
  }
};

// What the grid knows of a cell's merging: the base cell of its area and the area's size (the cell
// itself with spans 1 when it is not merged).
struct TMergeInfo {
  int BaseCol = 0, BaseRow = 0, ColSpan = 1, RowSpan = 1;
  bool Merged() const { return ColSpan > 1 || RowSpan > 1; }
};

// A picture shown in a cell: encoded image bytes (PNG, JPEG, ...) drawn at an offset from the cell's
// top-left corner, at a size in pixels.
struct TCellPicture {
  int Col = 0, Row = 0;
  std::vector<uint8_t> Bytes;
  int Dx = 0, Dy = 0;         // offset inside the cell, pixels
  int Width = 0, Height = 0;  // drawn size, pixels (0: the picture's own size)
};

// A hyperlink of a cell, as a workbook holds it: where it leads and the cells it covers from its cell
// on. A link is text only: the grid never opens, resolves or follows it.
struct TCellHyperlink {
  // Numbered as both workbook formats number their link kinds.
  enum TKind : uint8_t { hkUrl = 0, hkFile = 1, hkUnc = 2, hkWorkbook = 3 };
  TKind Kind = hkUrl;
  std::u16string Target;       // the address or file (empty for a place in this workbook)
  std::u16string Location;     // the place inside the target ("Sheet2!A1"); empty for none
  std::u16string Description;  // the text the link was given
  std::u16string TargetFrame;
  std::u16string Hint;  // the screen tip
  int ColSpan = 1, RowSpan = 1;
  bool operator==(const TCellHyperlink&) const = default;
};

// An outline node: row `Row` heads a group spanning itself and the following rows (`Span` rows in
// all); a collapsed node hides the rows after it.
struct TOutlineNode {
  int Row = 0;
  int Span = 1;
  bool Expanded = true;
};

// What a cell held in the workbook it was read from. The grid shows a cell's value through its number
// format (a rounded number, a date, a formula's result); a save that wrote that shown text back would
// lose what the cell holds. The source keeps the value, formula and cached result, number format,
// alignment code and borders as the file has them, and the text the grid was given for it: while the
// cell still shows that text the user has not changed it, and a save writes the source back as it was.
struct TCellSource {
  enum TKind : uint8_t { skBlank, skNumber, skText, skBoolean, skError, skFormula };
  TKind Kind = skBlank;
  TKind ResultKind = skBlank;  // a formula's cached result (skBlank: none)
  double Number = 0;           // a number or date, a boolean as 0 or 1, or a formula's number result
  std::u16string Text;         // a text value, an error's text ("#N/A"), or a formula's text or error result
  std::u16string Formula;      // a formula with its leading "="
  std::u16string NumberFormat;
  std::u16string Shown;                          // the text the grid was given for the cell
  uint8_t HAlign = 0;                            // the file's horizontal alignment code (0: general)
  TTextAlign ShownHAlign = TTextAlign::Leading;  // the grid alignment that code was shown as
  bool WrapText = false;
  uint8_t BorderStyles[4] = {0, 0, 0, 0};  // the file's line style codes, in TBorderSide order
  TUIColor BorderColors[4] = {kBlack, kBlack, kBlack, kBlack};
  bool FontAutomatic = false;        // the font has the automatic colour (shown as ShownFontColor)
  TUIColor ShownFontColor = kBlack;  // the grid colour the font's colour was shown as
  uint8_t Underline = 0;             // the font's underline code (0 none, 1 single, 2 double, 0x21, 0x22)
};

// Raised for an address outside the grid's rows and columns.
class ESheetGridError : public std::exception {
 public:
  explicit ESheetGridError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class TSheetGridData;

// Fills a grid's cells (texts, styles, sources) for a range of rows the first time anything asks for
// them, so a big sheet's cells are copied into the grid only as they are needed. A grid and its copies
// share one filler: it keeps no state of a grid between calls.
class TRowFiller {
 public:
  virtual ~TRowFiller() = default;
  // Puts the cells of grid rows first..last into the grid.
  virtual void FillRows(TSheetGridData& grid, int first, int last) = 0;
};

class TSheetGridData {
 public:
  // Largest grid accepted (a sheet of the newer workbook format).
  static constexpr int kMaxRows = 1048576 + 64;
  static constexpr int kMaxCols = 16384 + 64;

  TSheetGridData();

  // ---- size ----
  int RowCount() const { return rowCount_; }
  void SetRowCount(int rows);  // cells, merges, comments, hyperlinks and pictures beyond it are dropped
  // Columns shown (hidden columns are not counted); TotalColCount counts them too.
  int ColumnCount() const { return colCount_ - static_cast<int>(hidden_.size()); }
  int TotalColCount() const { return colCount_; }
  // Sets the number of columns shown; hidden columns come on top of it.
  void SetColumnCount(int cols);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int n);
  int FixedColumns() const { return fixedCols_; }
  void SetFixedColumns(int n);
  int FixedFooterRows() const { return fixedFooterRows_; }
  void SetFixedFooterRows(int n) {
    fixedFooterRows_ = n < 0 ? 0 : n;
    Changed();
  }
  int FixedRightColumns() const { return fixedRightCols_; }
  void SetFixedRightColumns(int n) {
    fixedRightCols_ = n < 0 ? 0 : n;
    Changed();
  }

  // ---- sizes in pixels ----
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int px);
  int DefaultColumnWidth() const { return defaultColWidth_; }
  void SetDefaultColumnWidth(int px);
  int RowHeights(int row) const;
  void SetRowHeights(int row, int px);
  int ColWidths(int col) const;
  void SetColWidths(int col, int px);
  // Top of a row and left of a column in pixels from the grid's origin, hidden rows and columns
  // taking no room; RowAt/ColAt give the row or column at a position (-1 past the end).
  int64_t RowTop(int row) const;
  int64_t ColLeft(int col) const;
  int64_t TotalHeight() const { return RowTop(rowCount_); }
  int64_t TotalWidth() const { return ColLeft(colCount_); }
  int RowAt(int64_t y) const;
  int ColAt(int64_t x) const;
  // The height a row takes on screen: 0 when an outline node above it is collapsed.
  int VisibleRowHeight(int row) const;
  // The width a column takes on screen: 0 when it is hidden.
  int VisibleColWidth(int col) const;

  // ---- hidden columns ----
  void HideColumn(int col);
  void UnHideColumn(int col);
  void UnHideColumnsAll();
  bool IsHiddenColumn(int col) const;
  int HiddenColCount() const { return static_cast<int>(hidden_.size()); }
  // Displayed column (hidden columns skipped) to real column and back; -1 when there is none.
  int RealColIndex(int displayed) const;
  int DisplColIndex(int real) const;

  // ---- cell texts ----
  // A copy of the cell's text; CellText gives a view of it, valid until the grid is cleared or replaced.
  std::u16string Cells(int col, int row) const { return std::u16string(CellText(col, row)); }
  std::u16string_view CellText(int col, int row) const;
  void SetCells(int col, int row, std::u16string_view text);
  bool HasCell(int col, int row) const;
  // Room for about `cells` more cell texts, so a filler of known size grows the text pool's tables once.
  void ReserveTexts(size_t cells) { texts_.Reserve(cells, 0); }
  // Room for `cols` cells in the row, so a filler that knows a row's last column sizes it once.
  void ReserveRow(int row, int cols);
  // Room for `cells` more cell sources, so a filler of known size grows their table once.
  void ReserveSources(size_t cells);
  // Bytes held by the cells and their texts (the cells of rows still owed by a row filler are not held
  // yet and count nothing).
  size_t CellBytes() const;

  // ---- cells filled when first asked for ----
  // Grid rows first..last (cut to the grid) owe their cells to the filler: every read or change of a
  // cell of such a row, and every walk over all cells, fills its block of rows first. A fill is not a
  // change (no version step, no OnChange). Replaces any filler given before, whose rows are then
  // filled first. Clear and a smaller row count drop what is owed beyond.
  void SetRowFiller(std::shared_ptr<TRowFiller> filler, int first, int last);
  // Whether rows still owe their cells.
  bool OwesRows() const { return filler_ != nullptr; }
  bool RowOwed(int row) const;
  // Fills every row still owed.
  void FillAllRows() const;
  static constexpr int kFillBlockRows = 64;

  // ---- what cells held in the workbook they were read from ----
  // Empty when the cell was not read from a workbook. Sources are kept compactly (their texts in the
  // cells' text pool, shared where equal) and handed out as copies. A source keeps the fields its kind
  // uses: Number for a number, boolean or a formula's number or boolean result, Text for a text, an
  // error or a formula's text or error result; the other one reads back as 0 or empty.
  std::optional<TCellSource> Source(int col, int row) const;
  void SetSource(int col, int row, const TCellSource& source);
  // For a reader filling the grid: the look of a source (its number format, alignment, borders and
  // font; not its value or texts), kept once; and the source of a cell read as a plain text or number
  // that shows as itself, kept in the cell with such a look, as SetSource keeps it. A text's caller
  // has made sure the cell's text is the value; a number is kept so only when the cell's text reads back
  // as that very number, else nothing is kept and the answer is false.
  uint32_t SourceLook(const TCellSource& look) { return LookOf(look); }
  bool SetInlineSource(int col, int row, bool number, double value, uint32_t look);
  // The source of a cell read as a number (a date too) shown as its cell's text, with such a look: as
  // SetSource keeps it, in the cell when the text reads back as the number, else kept apart.
  void SetNumberSource(int col, int row, double value, uint32_t look);
  void RemoveSource(int col, int row);
  int SourceCount() const;
  // True when the cell was read from a workbook and still shows the text it was read with.
  bool Unchanged(int col, int row) const;
  // True when the cell was read as a number, a date or a formula with a number result and still shows
  // the text it was read with: its text is a number however it is formatted. A formula shown as its
  // own text ("=SUM(A1:A8)") is no number.
  bool ShowsReadNumber(int col, int row) const;

  // ---- cell style properties ----
  const TCellStyle& Style(int col, int row) const;
  void SetStyle(int col, int row, const TCellStyle& style);
  TUIColor Colors(int col, int row) const { return Style(col, row).Color; }
  void SetColors(int col, int row, TUIColor c);
  TUIColor FontColors(int col, int row) const { return Style(col, row).FontColor; }
  void SetFontColors(int col, int row, TUIColor c);
  const std::u16string& FontNames(int col, int row) const { return Style(col, row).FontName; }
  void SetFontNames(int col, int row, std::u16string name);
  double FontSizes(int col, int row) const { return Style(col, row).FontSize; }
  void SetFontSizes(int col, int row, double points);
  uint8_t FontStyles(int col, int row) const { return Style(col, row).FontStyle; }
  void SetFontStyles(int col, int row, uint8_t styles);
  TTextAlign HorzAlignments(int col, int row) const { return Style(col, row).HorzAlignment; }
  void SetHorzAlignments(int col, int row, TTextAlign a);
  TTextAlign VertAlignments(int col, int row) const { return Style(col, row).VertAlignment; }
  void SetVertAlignments(int col, int row, TTextAlign a);
  int Angles(int col, int row) const { return Style(col, row).Angle; }
  void SetAngles(int col, int row, int degrees);
  bool WordWraps(int col, int row) const { return Style(col, row).WordWrap; }
  void SetWordWraps(int col, int row, bool wrap);
  bool ReadOnlys(int col, int row) const { return Style(col, row).ReadOnly; }
  void SetReadOnlys(int col, int row, bool readOnly);
  TBorderLine Borders(int col, int row, TBorderSide side) const { return Style(col, row).Borders[side]; }
  void SetBorders(int col, int row, TBorderSide side, TBorderLine line);
  // Number of distinct styles in use (the default style counts).
  int StyleCount() const { return static_cast<int>(styles_.size()); }
  // Styles by their shared index, for fillers that give many cells one look: InternStyle returns the
  // index of a style (adding it when new), SetStyleIndex gives a cell that style without comparing it.
  uint32_t InternStyle(const TCellStyle& style) { return Intern(style); }
  uint32_t StyleIndex(int col, int row) const;
  const TCellStyle& StyleAt(uint32_t index) const;
  void SetStyleIndex(int col, int row, uint32_t index);
  // Sets text and style in one step (the style by its index).
  void SetCell(int col, int row, std::u16string_view text, uint32_t styleIndex);
  // SetCell for `count` cells of one row: cols[i] gets texts[i] and styleIndexes[i]. Quicker than cell
  // by cell for a filler that has a row's texts together.
  void SetRowCells(int row, const int* cols, const std::u16string_view* texts, const uint32_t* styleIndexes,
                   size_t count);

  TPrinterOrientation PrinterOrientation() const { return orientation_; }
  void SetPrinterOrientation(TPrinterOrientation o) { orientation_ = o; }

  TCellBorders CellBorders() const { return cellBorders_; }
  void SetCellBorders(TCellBorders b) {
    cellBorders_ = b;
    Changed();
  }

  // ---- merged areas ----
  // Merges colSpan x rowSpan cells from (col, row). Areas that overlap the new one are unmerged
  // first; a 1 x 1 area merges nothing. The area is cut to the grid.
  void MergeCells(int col, int row, int colSpan, int rowSpan);
  void UnMergeCells(int col, int row);
  TMergeInfo MergeInfo(int col, int row) const;
  // Whether (col, row) is the base cell of its area (every unmerged cell is).
  bool IsBaseCell(int col, int row) const;
  const std::vector<TMergeArea>& MergedAreas() const { return merges_; }
  // Merged areas that overlap the cells [col1..col2] x [row1..row2].
  std::vector<TMergeArea> MergesIn(int col1, int row1, int col2, int row2) const;

  // ---- comments, hyperlinks and pictures ----
  const std::u16string& Comments(int col, int row) const;
  void SetComments(int col, int row, std::u16string text);  // empty removes it
  bool HasComment(int col, int row) const;
  int CommentCount() const { return static_cast<int>(comments_.size()); }
  // The hyperlink of a cell (the first cell of the cells it covers); nullptr when it has none.
  const TCellHyperlink* Hyperlink(int col, int row) const;
  void SetHyperlink(int col, int row, TCellHyperlink link);
  void RemoveHyperlink(int col, int row);
  int HyperlinkCount() const { return static_cast<int>(links_.size()); }
  // Puts a picture into a cell (replacing the one it had); returns its index.
  int CreateBitmap(int col, int row, std::vector<uint8_t> bytes, int width = 0, int height = 0, int dx = 0,
                   int dy = 0);
  const TCellPicture* Bitmap(int col, int row) const;
  void RemoveBitmap(int col, int row);
  const std::vector<TCellPicture>& Pictures() const { return pictures_; }
  // The last row that a merged area, a comment, a hyperlink or a picture's cell reaches; 0 when there
  // are none.
  int LastObjectRow() const;

  // ---- outline ----
  // Row `row` becomes the node of a group of `span` rows (itself and the span - 1 rows below it).
  void AddNode(int row, int span);
  const std::vector<TOutlineNode>& Nodes() const { return nodes_; }
  void SetNodeExpanded(int index, bool expanded);
  // False when a collapsed node hides the row.
  bool RowVisible(int row) const;
  // Rows shown (those no collapsed node hides), and the displayed-to-real row mapping and back (-1
  // when there is none).
  int DisplayedRowCount() const;
  int RealRowIndex(int displayed) const;
  int DisplRowIndex(int real) const;

  // ---- whole grid ----
  // Empties every cell, merge, comment, hyperlink, picture, node and size, and shows hidden columns again
  // (the row and column counts stay).
  void Clear();
  // Takes every cell, style, size and setting of `other`, which is left empty; this grid keeps its
  // change listener and tells the whole exchange as one change. A grid filled away from the screen
  // replaces the one shown in a single step.
  void TakeContents(TSheetGridData&& other);
  // Exchanges every cell, style, size and setting with `other`; each grid keeps its change listener and
  // tells the exchange as one change, its version counting on from the higher of the two.
  void SwapContents(TSheetGridData& other);
  // Changes between BeginUpdate and EndUpdate are told once, at the end.
  void BeginUpdate() { ++updating_; }
  void EndUpdate();
  // Told after every change (or once at the end of an update).
  std::function<void()> OnChange;
  // Counts changes; a view compares it to redraw only when needed.
  uint64_t Version() const { return version_; }

 private:
  struct Cell {
    uint32_t text = 0;  // id in texts_
    uint32_t style = 0;
    uint32_t source = 0;  // index in sources_; 0: none
  };
  // A cell's source as kept, in 16 bytes: the value is a number (a boolean as 0 or 1) or the id of a
  // text in texts_, as the kind (a formula's result kind) says; the format's part (number format,
  // alignment, wrapping, borders; shared by the cells of one look) is an index in sourceLooks_. The
  // text the cell was shown with is the cell's own text until the cell's text changes; then it is
  // kept in shownApart_.
  struct TKeptSource {
    uint64_t Value = 0;    // the number's bits or a text id
    uint32_t Formula = 0;  // id in texts_
    uint32_t Packed = 0;   // look index, kinds and the shown-apart flag (see the k* masks)
  };
  // A cell read as a plain text, or as a number whose shown text reads back as that very number, needs
  // no kept source of its own while it shows that text: its source index then carries kInlineSource,
  // kInlineNumber for a number, and the look index, and the value is the cell's text. A change of the
  // cell's text first moves such a source into sources_.
  static constexpr uint32_t kInlineSource = uint32_t(1) << 31;
  static constexpr uint32_t kInlineNumber = uint32_t(1) << 30;
  static bool Inline(uint32_t source) { return (source & kInlineSource) != 0; }
  // The number a text reads as when it is a plain decimal ("-12.25"); nullopt for any other text.
  static std::optional<double> PlainNumber(std::u16string_view text);
  static constexpr uint32_t kLookMask = (uint32_t(1) << 24) - 1;
  static constexpr unsigned kKindShift = 24, kResultKindShift = 27;
  static constexpr uint32_t kShownApart = uint32_t(1) << 31;
  static TCellSource::TKind KindOf(uint32_t packed) {
    return static_cast<TCellSource::TKind>(packed >> kKindShift & 7);
  }
  static TCellSource::TKind ResultKindOf(uint32_t packed) {
    return static_cast<TCellSource::TKind>(packed >> kResultKindShift & 7);
  }
  // A cell's text changes: a source that showed the old text keeps it apart.
  void SetText(Cell& c, uint32_t text);
  uint32_t ShownOf(const Cell& c) const;
  // The packed kinds and look of a cell's source, inline or kept.
  uint32_t PackedOf(const Cell& c) const;
  uint32_t LookOf(const TCellSource& source);
  struct TSourceLook {
    uint32_t NumberFormat = 0;  // id in texts_
    uint8_t HAlign = 0;
    TTextAlign ShownHAlign = TTextAlign::Leading;
    bool WrapText = false;
    uint8_t Styles[4] = {0, 0, 0, 0};
    TUIColor Colors[4] = {kBlack, kBlack, kBlack, kBlack};
    bool FontAutomatic = false;
    TUIColor ShownFontColor = kBlack;
    uint8_t Underline = 0;
    bool operator==(const TSourceLook&) const = default;
  };
  struct TSourceLookHash {
    size_t operator()(const TSourceLook& b) const {
      uint64_t h = (uint64_t(b.NumberFormat) << 24 | uint64_t(b.HAlign) << 16 | uint64_t(b.ShownHAlign) << 8 |
                    uint64_t(b.WrapText)) *
                   1099511628211ull;
      for (int i = 0; i < 4; ++i) h = (h ^ (uint64_t(b.Styles[i]) << 32 ^ b.Colors[i])) * 1099511628211ull;
      h = (h ^ (uint64_t(b.FontAutomatic) << 40 ^ uint64_t(b.Underline) << 32 ^ b.ShownFontColor)) *
          1099511628211ull;
      return static_cast<size_t>(h);
    }
  };
  static uint64_t Key(int col, int row) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(col);
  }
  void CheckCell(int col, int row) const;
  // The one road by which readers that do not change the grid fill owed rows.
  void FillFor(int row) const {
    if (filler_ && !filling_ && row >= owedFirst_ && row <= owedLast_ &&
        !blockFilled_[static_cast<size_t>(row / kFillBlockRows)])
      const_cast<TSheetGridData*>(this)->Fill(row);
  }
  // Fills the block of `row`, which FillFor found owed.
  void Fill(int row);
  void DropRowFiller();
  const Cell* Find(int col, int row) const;
  Cell& Touch(int col, int row);
  // Gives the cell a kept source of its own (a new one for a cell without or with an inline source),
  // holding `k`; the shown text kept apart for an earlier source goes.
  void Keep(Cell& c, const TKeptSource& k);
  uint32_t Intern(const TCellStyle& style);
  template <typename F>
  void ChangeStyle(int col, int row, F&& change);
  void Changed();
  void RebuildRowTops() const;
  bool AnyCollapsed() const;
  void RebuildColLefts() const;
  void RebuildMergeIndex();
  void IndexMerge(size_t i);  // adds merges_[i] to the index
  void DropBeyond();
  // Stores column 0 in every row from now on (moving each row's cells one place right).
  void StoreFirstColumn();

  int rowCount_ = 0, colCount_ = 0;
  // The first column a row stores: 1 until a cell of column 0 (the margin, empty in most grids) is
  // touched, so the margin costs no cell per row.
  int firstCol_ = 1;
  int fixedRows_ = 0, fixedCols_ = 0, fixedFooterRows_ = 0, fixedRightCols_ = 0;
  int defaultRowHeight_ = 21, defaultColWidth_ = 64;
  TRowBlocks<Cell> rows_;
  TTextPool texts_;
  std::vector<int> rowHeights_, colWidths_;  // -1: the default
  std::vector<int> hidden_;                  // sorted real columns
  // A deque, so a reference to a style stays good while a fill adds styles.
  std::deque<TCellStyle> styles_;
  std::unordered_map<std::string, uint32_t> styleIndex_;
  TCellBorders cellBorders_ = TCellBorders::bAll;
  TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
  std::vector<TMergeArea> merges_;
  // Covered cell -> merge index, for areas of at most kIndexedMergeCells cells; larger areas are
  // searched in bigMerges_.
  static constexpr int64_t kIndexedMergeCells = 4096;
  std::unordered_map<uint64_t, uint32_t> mergeAt_;
  std::vector<uint32_t> bigMerges_;
  std::unordered_map<uint64_t, std::u16string> comments_;
  std::unordered_map<uint64_t, TCellHyperlink> links_;
  std::vector<TKeptSource, TLargeAllocator<TKeptSource>> sources_;  // [0] unused
  std::unordered_map<uint32_t, uint32_t> shownApart_;               // source index -> text id
  std::vector<TSourceLook> sourceLooks_;
  std::unordered_map<TSourceLook, uint32_t, TSourceLookHash> sourceLookIndex_;
  uint32_t lastLook_ = UINT32_MAX;
  std::vector<uint32_t>
      rowIds_;  // SetRowCells' text ids  // the look the last source set had, for runs of one look
  std::vector<TCellPicture> pictures_;
  std::unordered_map<uint64_t, uint32_t> pictureAt_;
  std::vector<TOutlineNode> nodes_;
  int updating_ = 0;
  bool pending_ = false;
  // Rows owedFirst_..owedLast_ owe their cells to filler_, by blocks of kFillBlockRows (from row 0): a
  // block whose bit is set is filled.
  std::shared_ptr<TRowFiller> filler_;
  int owedFirst_ = 0, owedLast_ = -1;
  std::vector<bool> blockFilled_;
  size_t blocksLeft_ = 0;
  bool filling_ = false;
  uint64_t version_ = 0;
  // Prefix sums of the visible sizes, rebuilt when a size or the visibility changes.
  mutable std::vector<int64_t> rowTops_, colLefts_;
  // Real rows in display order, kept only while a node is collapsed (empty: every row shows).
  mutable std::vector<int> shownRows_;
  mutable bool rowTopsValid_ = false, colLeftsValid_ = false;
};

}  // namespace sheetgrid
