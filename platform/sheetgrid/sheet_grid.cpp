/*
 * Keeps a sheet as sparse rows of cells, where a cell holds ids into shared tables of texts,
 * styles and workbook sources. Reads go through Find, which gives null for a cell not stored, and
 * writes through Touch, which makes the cell; both first let a row filler deliver the rows it
 * owes. Merges, comments, links and pictures sit beside the cells, keyed by column and row. Row
 * and column positions are cached and rebuilt on the next question after a size, hiding or outline
 * change. Edits that show end in Changed, which raises the version and calls or postpones the
 * listener.
 */
#include "platform/sheetgrid/sheet_grid.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace sheetgrid {

namespace {

// Comments returns a reference, so a cell without a comment needs a string that outlives the call.
const std::u16string kEmpty;

// A style's bytes as a look-up key (styles are few; the key is built only when a style changes).
std::string StyleKey(const TCellStyle& s) {
  // Fields are appended one by one rather than as the whole struct, so padding bytes never enter
  // the key. The font name has no fixed length and comes last, which keeps two different styles
  // from running together into one key.
  std::string k;
  auto put = [&k](const void* p, size_t n) { k.append(static_cast<const char*>(p), n); };
  put(&s.Color, sizeof s.Color);
  put(&s.FontColor, sizeof s.FontColor);
  put(&s.FontSize, sizeof s.FontSize);
  put(&s.FontStyle, sizeof s.FontStyle);
  put(&s.HorzAlignment, sizeof s.HorzAlignment);
  put(&s.VertAlignment, sizeof s.VertAlignment);
  put(&s.Angle, sizeof s.Angle);
  // Both switches share one byte: word wrap alone gives 1, read-only alone 2, both 3.
  const char flags = static_cast<char>((s.WordWrap ? 1 : 0) | (s.ReadOnly ? 2 : 0));
  put(&flags, 1);
  for (const TBorderLine& b : s.Borders) {
    put(&b.Width, sizeof b.Width);
    put(&b.Color, sizeof b.Color);
  }
  put(s.FontName.data(), s.FontName.size() * sizeof(char16_t));
  return k;
}

}  // namespace

// The default style is interned first and so gets index 0, the index Style and StyleIndex fall
// back to for cells that are not stored.
TSheetGridData::TSheetGridData() { Intern(TCellStyle()); }

void TSheetGridData::Changed() {
  // Filling owed rows shows what the grid held all along: no change.
  if (filling_) return;
  // The version rises at once even inside an update; only the call to the listener waits. Ten
  // edits between BeginUpdate and EndUpdate raise it by ten and call OnChange once.
  ++version_;
  if (updating_ > 0) {
    pending_ = true;
    return;
  }
  if (OnChange) OnChange();
}

void TSheetGridData::EndUpdate() {
  // Only the outermost EndUpdate reports, and only if something changed meanwhile. A call without
  // an open update is ignored, so the count never goes below zero. The pending mark is cleared
  // before the listener runs, so an update the listener opens itself starts with a clean state.
  if (updating_ > 0 && --updating_ == 0 && pending_) {
    pending_ = false;
    if (OnChange) OnChange();
  }
}

// ---- size ----

void TSheetGridData::SetRowCount(int rows) {
  // Only the count is stored when the grid grows: rows past the end of rows_ read as blank and get
  // storage when Touch first writes to them.
  if (rows < 0 || rows > kMaxRows) throw ESheetGridError("Row count out of range: " + std::to_string(rows));
  if (rows == rowCount_) return;
  if (filler_ && rows <= owedLast_) {
    // Rows beyond the new end owe nothing any more.
    owedLast_ = rows - 1;
    if (owedLast_ < owedFirst_) {
      DropRowFiller();
    } else {
      // The block flags are cut to the new last block and the open blocks counted again from the
      // first owed one. If the blocks that remain were filled earlier, nothing is owed and the
      // filler is let go.
      blockFilled_.resize(static_cast<size_t>(owedLast_ / kFillBlockRows) + 1);
      blocksLeft_ = static_cast<size_t>(
          std::count(blockFilled_.begin() + owedFirst_ / kFillBlockRows, blockFilled_.end(), false));
      if (blocksLeft_ == 0) DropRowFiller();
    }
  }
  rowCount_ = rows;
  if (static_cast<int>(rows_.size()) > rows) rows_.resize(static_cast<size_t>(rows));
  // Heights past the new end are forgotten, so rows added again later start at the default height.
  if (static_cast<int>(rowHeights_.size()) > rows) rowHeights_.resize(static_cast<size_t>(rows));
  DropBeyond();
  rowTopsValid_ = false;
  Changed();
}

void TSheetGridData::SetColumnCount(int cols) {
  if (cols < 0) throw ESheetGridError("Column count out of range: " + std::to_string(cols));
  // The shown columns plus the hidden ones below the new end.
  int total = cols;
  // This relies on hidden_ being sorted, because each hidden column counted moves the end by one
  // and may bring the next hidden one below it. With columns 1 and 3 hidden, asking for 3 gives 3,
  // then 4, then 5: real columns 0 to 4, of which 0, 2 and 4 show.
  for (int h : hidden_) {
    if (h < total) ++total;
  }
  if (total > kMaxCols) throw ESheetGridError("Column count out of range: " + std::to_string(cols));
  if (total == colCount_) return;
  // Owed rows are filled before columns go, so a filler never writes past the grid's edge.
  if (total < colCount_) FillAllRows();
  colCount_ = total;
  hidden_.erase(std::remove_if(hidden_.begin(), hidden_.end(), [total](int h) { return h >= total; }),
                hidden_.end());
  for (size_t i = 0; i < rows_.size(); ++i) {
    const auto r = rows_[i];
    // A row's first stored cell belongs to column firstCol_, so a row may hold that many cells
    // fewer than there are columns. With no columns and firstCol_ at 1 the difference is -1, hence
    // the floor of 0.
    const int stored = std::max(0, total - firstCol_);
    if (static_cast<int>(r.size()) > stored) r.resize(static_cast<size_t>(stored));
  }
  if (static_cast<int>(colWidths_.size()) > total) colWidths_.resize(static_cast<size_t>(total));
  DropBeyond();
  colLeftsValid_ = false;
  Changed();
}

// Brings everything kept outside the rows back inside the grid. It reads rowCount_ and colCount_,
// so both size setters store the new count before calling it.
void TSheetGridData::DropBeyond() {
  const int rows = rowCount_, cols = colCount_;
  // Merged areas are cut to the grid; what falls outside goes.
  std::vector<TMergeArea> kept;
  for (TMergeArea m : merges_) {
    if (m.Col >= cols || m.Row >= rows) continue;
    m.ColSpan = std::min(m.ColSpan, cols - m.Col);
    m.RowSpan = std::min(m.RowSpan, rows - m.Row);
    // An area cut down to one cell is no merge any more: columns 2 to 4 of one row in a grid cut
    // to 3 columns leave a span of 1 by 1.
    if (m.ColSpan > 1 || m.RowSpan > 1) kept.push_back(m);
  }
  // The index is rebuilt even when no area went, since a surviving area may have lost cells that
  // mergeAt_ still names. Only a grid without merges skips this.
  if (kept.size() != merges_.size() || !kept.empty()) {
    merges_ = std::move(kept);
    RebuildMergeIndex();
  }
  for (auto it = comments_.begin(); it != comments_.end();) {
    // The key holds the row in its upper 32 bits and the column in its lower 32.
    const int col = static_cast<int>(it->first & 0xFFFFFFFFu), row = static_cast<int>(it->first >> 32);
    it = (col >= cols || row >= rows) ? comments_.erase(it) : std::next(it);
  }
  for (auto it = links_.begin(); it != links_.end();) {
    const int col = static_cast<int>(it->first & 0xFFFFFFFFu), row = static_cast<int>(it->first >> 32);
    if (col >= cols || row >= rows) {
      it = links_.erase(it);
      continue;
    }
    it->second.ColSpan = std::min(it->second.ColSpan, cols - col);
    it->second.RowSpan = std::min(it->second.RowSpan, rows - row);
    ++it;
  }
  const auto outside = [rows, cols](const TCellPicture& p) { return p.Col >= cols || p.Row >= rows; };
  if (std::any_of(pictures_.begin(), pictures_.end(), outside)) {
    pictures_.erase(std::remove_if(pictures_.begin(), pictures_.end(), outside), pictures_.end());
    // Erasing shifts the later pictures down, so every position in pictureAt_ has to be set anew.
    pictureAt_.clear();
    for (size_t i = 0; i < pictures_.size(); ++i)
      pictureAt_[Key(pictures_[i].Col, pictures_[i].Row)] = static_cast<uint32_t>(i);
  }
  nodes_.erase(
      std::remove_if(nodes_.begin(), nodes_.end(), [rows](const TOutlineNode& n) { return n.Row >= rows; }),
      nodes_.end());
  // A group cut to a span of 1 stays in the list but hides nothing, as a node's own row is never
  // among the rows it hides.
  for (TOutlineNode& n : nodes_) n.Span = std::min(n.Span, rows - n.Row);
}

void TSheetGridData::SetFixedRows(int n) {
  // A negative count is taken as 0. The count is not compared with the row count here, so a reader
  // has to allow for more fixed rows than rows.
  if (n < 0) n = 0;
  fixedRows_ = n;
  Changed();
}

void TSheetGridData::SetFixedColumns(int n) {
  if (n < 0) n = 0;
  fixedCols_ = n;
  Changed();
}

// ---- sizes ----

void TSheetGridData::SetDefaultRowHeight(int px) {
  defaultRowHeight_ = std::clamp(px, 0, 4096);
  rowTopsValid_ = false;
  Changed();
}

void TSheetGridData::SetDefaultColumnWidth(int px) {
  defaultColWidth_ = std::clamp(px, 0, 4096);
  colLeftsValid_ = false;
  Changed();
}

int TSheetGridData::RowHeights(int row) const {
  if (row < 0 || row >= rowCount_) return 0;
  // -1 marks a row without a height of its own, which therefore follows later changes of the
  // default. A stored 0 is a real height and makes the row take no space.
  const int h = static_cast<size_t>(row) < rowHeights_.size() ? rowHeights_[static_cast<size_t>(row)] : -1;
  return h < 0 ? defaultRowHeight_ : h;
}

void TSheetGridData::SetRowHeights(int row, int px) {
  if (row < 0 || row >= rowCount_) throw ESheetGridError("Row out of range: " + std::to_string(row));
  // The list grows only as far as the row being set, and the rows skipped on the way get -1, so
  // they keep the default.
  if (static_cast<size_t>(row) >= rowHeights_.size()) rowHeights_.resize(static_cast<size_t>(row) + 1, -1);
  rowHeights_[static_cast<size_t>(row)] = std::clamp(px, 0, 4096);
  rowTopsValid_ = false;
  Changed();
}

int TSheetGridData::ColWidths(int col) const {
  if (col < 0 || col >= colCount_) return 0;
  const int w = static_cast<size_t>(col) < colWidths_.size() ? colWidths_[static_cast<size_t>(col)] : -1;
  return w < 0 ? defaultColWidth_ : w;
}

void TSheetGridData::SetColWidths(int col, int px) {
  if (col < 0 || col >= colCount_) throw ESheetGridError("Column out of range: " + std::to_string(col));
  if (static_cast<size_t>(col) >= colWidths_.size()) colWidths_.resize(static_cast<size_t>(col) + 1, -1);
  colWidths_[static_cast<size_t>(col)] = std::clamp(px, 0, 4096);
  colLeftsValid_ = false;
  Changed();
}

int TSheetGridData::VisibleRowHeight(int row) const { return RowVisible(row) ? RowHeights(row) : 0; }

int TSheetGridData::VisibleColWidth(int col) const { return IsHiddenColumn(col) ? 0 : ColWidths(col); }

// Fills rowTops_ with one entry more than there are rows, the last being the height of the whole
// sheet. A hidden row gets the top of the next shown row: three rows of 20 pixels with the middle
// one hidden give tops 0, 20, 20 and a total of 40. It is const because it only refreshes cached
// values.
void TSheetGridData::RebuildRowTops() const {
  rowTops_.assign(static_cast<size_t>(rowCount_) + 1, 0);
  // Rows hidden by collapsed nodes, marked once.
  std::vector<bool> hiddenRow;
  for (const TOutlineNode& n : nodes_) {
    if (n.Expanded) continue;
    // The marks are made only once a collapsed node turns up. Sheets without one pay nothing, and
    // an empty vector then means that every row shows.
    if (hiddenRow.empty()) hiddenRow.assign(static_cast<size_t>(rowCount_), false);
    for (int r = n.Row + 1; r < n.Row + n.Span && r < rowCount_; ++r)
      hiddenRow[static_cast<size_t>(r)] = true;
  }
  int64_t y = 0;
  shownRows_.clear();
  for (int r = 0; r < rowCount_; ++r) {
    rowTops_[static_cast<size_t>(r)] = y;
    if (hiddenRow.empty() || !hiddenRow[static_cast<size_t>(r)]) {
      y += RowHeights(r);
      // shownRows_ is filled only when something is collapsed. Left empty it tells the display
      // index methods that displayed and real indexes are the same, which saves a list as long as
      // the sheet.
      if (!hiddenRow.empty()) shownRows_.push_back(r);
    }
  }
  rowTops_[static_cast<size_t>(rowCount_)] = y;
  rowTopsValid_ = true;
}

void TSheetGridData::RebuildColLefts() const {
  colLefts_.assign(static_cast<size_t>(colCount_) + 1, 0);
  int64_t x = 0;
  for (int c = 0; c < colCount_; ++c) {
    colLefts_[static_cast<size_t>(c)] = x;
    x += VisibleColWidth(c);
  }
  colLefts_[static_cast<size_t>(colCount_)] = x;
  colLeftsValid_ = true;
}

int64_t TSheetGridData::RowTop(int row) const {
  if (!rowTopsValid_) RebuildRowTops();
  // Rows out of range are clamped rather than refused: a negative row gives 0, and a row at or
  // past the end gives the height of the whole sheet.
  return rowTops_[static_cast<size_t>(std::clamp(row, 0, rowCount_))];
}

int64_t TSheetGridData::ColLeft(int col) const {
  if (!colLeftsValid_) RebuildColLefts();
  return colLefts_[static_cast<size_t>(std::clamp(col, 0, colCount_))];
}

int TSheetGridData::RowAt(int64_t y) const {
  if (!rowTopsValid_) RebuildRowTops();
  if (y < 0 || y >= rowTops_.back()) return -1;
  // The last row whose top is at or above y (rows of no height are passed over).
  const auto it = std::upper_bound(rowTops_.begin(), rowTops_.end(), y);
  return static_cast<int>(it - rowTops_.begin()) - 1;
}

int TSheetGridData::ColAt(int64_t x) const {
  if (!colLeftsValid_) RebuildColLefts();
  if (x < 0 || x >= colLefts_.back()) return -1;
  const auto it = std::upper_bound(colLefts_.begin(), colLefts_.end(), x);
  return static_cast<int>(it - colLefts_.begin()) - 1;
}

// ---- hidden columns ----

void TSheetGridData::HideColumn(int col) {
  if (col < 0 || col >= colCount_) throw ESheetGridError("Column out of range: " + std::to_string(col));
  // The insertion point keeps hidden_ sorted and free of duplicates, as the binary searches and
  // the column index conversions need. Real column indexes are stored, not displayed ones.
  const auto it = std::lower_bound(hidden_.begin(), hidden_.end(), col);
  if (it != hidden_.end() && *it == col) return;
  hidden_.insert(it, col);
  colLeftsValid_ = false;
  Changed();
}

void TSheetGridData::UnHideColumn(int col) {
  const auto it = std::lower_bound(hidden_.begin(), hidden_.end(), col);
  if (it == hidden_.end() || *it != col) return;
  hidden_.erase(it);
  colLeftsValid_ = false;
  Changed();
}

void TSheetGridData::UnHideColumnsAll() {
  if (hidden_.empty()) return;
  hidden_.clear();
  colLeftsValid_ = false;
  Changed();
}

bool TSheetGridData::IsHiddenColumn(int col) const {
  return std::binary_search(hidden_.begin(), hidden_.end(), col);
}

// Turns a shown position into a real column by stepping over each hidden column at or before it.
// With columns 1 and 2 hidden, position 1 moves to 2 and then to 3. The first hidden column beyond
// the current result ends the walk, because the later ones are larger still.
int TSheetGridData::RealColIndex(int displayed) const {
  if (displayed < 0 || displayed >= ColumnCount()) return -1;
  int real = displayed;
  for (int h : hidden_) {
    if (h <= real)
      ++real;
    else
      break;
  }
  return real;
}

int TSheetGridData::DisplColIndex(int real) const {
  if (real < 0 || real >= colCount_ || IsHiddenColumn(real)) return -1;
  // The hidden columns before this one are exactly the steps RealColIndex added. With 1 and 2
  // hidden, real column 3 has two before it and is shown at position 1.
  const auto before = std::lower_bound(hidden_.begin(), hidden_.end(), real) - hidden_.begin();
  return real - static_cast<int>(before);
}

// ---- cells ----

namespace {

[[noreturn]] void ThrowCellOutOfRange(int col, int row) {
  throw ESheetGridError("Cell out of range: column " + std::to_string(col) + ", row " + std::to_string(row));
}

}  // namespace

// Checks against the real column count, so a hidden column is a valid cell.
void TSheetGridData::CheckCell(int col, int row) const {
  if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) ThrowCellOutOfRange(col, row);
}

// Gives null for any cell without storage, out-of-range ones included, so readers treat it as
// blank. The pointer leads into the shared row blocks: growing any row can pack them all and move
// every cell, so it must not be held across a write.
const TSheetGridData::Cell* TSheetGridData::Find(int col, int row) const {
  FillFor(row);
  if (row < 0 || col < firstCol_ || static_cast<size_t>(row) >= rows_.size()) return nullptr;
  const auto& r = rows_[static_cast<size_t>(row)];
  const auto at = static_cast<size_t>(col - firstCol_);
  return at < r.size() ? &r[at] : nullptr;
}

// Makes the cell if it is not there yet. The reference holds only until some row grows, since that
// may move the cells of every row.
TSheetGridData::Cell& TSheetGridData::Touch(int col, int row) {
  CheckCell(col, row);
  // A change goes on top of what the row owes, never under it.
  FillFor(row);
  if (col < firstCol_) StoreFirstColumn();
  if (static_cast<size_t>(row) >= rows_.size()) rows_.resize(static_cast<size_t>(row) + 1);
  // The row is looked up only after the filling, the shift for column 0 and the growth of rows_,
  // because each of these can move what the row reference points to.
  const auto r = rows_[static_cast<size_t>(row)];
  const auto at = static_cast<size_t>(col - firstCol_);
  if (at >= r.size()) r.resize(at + 1);
  return r[at];
}

// Column 0 has no storage until something writes to it, which saves a cell per row in sheets that
// leave it blank. The first such write moves each stored row one cell to the right, so the cells
// of columns 1 to 3 go from places 0 to 2 to places 1 to 3. Clear brings the compact layout back.
void TSheetGridData::StoreFirstColumn() {
  for (size_t i = 0; i < rows_.size(); ++i) {
    const auto r = rows_[i];
    const size_t n = r.size();
    // A row with no cells has nothing to move; its column 0 reads as blank through the size check
    // in Find.
    if (n == 0) continue;
    r.resize(n + 1);
    std::move_backward(r.begin(), r.begin() + n, r.begin() + n + 1);
    r[0] = Cell();
  }
  firstCol_ = 0;
}

std::u16string_view TSheetGridData::CellText(int col, int row) const {
  const Cell* c = Find(col, row);
  return c ? texts_.Get(c->text) : std::u16string_view();
}

void TSheetGridData::SetCells(int col, int row, std::u16string_view text) {
  Cell& c = Touch(col, row);
  SetText(c, texts_.Add(text));
  Changed();
}

// Changes the cell's text while its source goes on describing what was read. If a cell showing 5
// with an inline number source is set to 6, a table entry is made holding the value 5, the text id
// of 5 is noted as the one shown, and only then does the cell take the new text.
void TSheetGridData::SetText(Cell& c, uint32_t text) {
  if (text == c.text) return;
  if (Inline(c.source)) {
    // The source's value was the text the cell is losing: it is kept on its own from now on.
    TKeptSource k;
    const bool number = (c.source & kInlineNumber) != 0;
    // Parsing the old text gives back the very same number, because a number is kept inline only
    // when its text reads back to the same bits.
    k.Value = number ? std::bit_cast<uint64_t>(PlainNumber(texts_.Get(c.text)).value_or(0)) : c.text;
    k.Packed = (c.source & kLookMask) | uint32_t(number ? TCellSource::skNumber : TCellSource::skText)
                                            << kKindShift;
    // Entry 0 is a filler that no cell uses, since a source of 0 means the cell has none.
    if (sources_.empty()) sources_.emplace_back();
    if (sources_.size() >= UINT32_MAX / 2) throw ESheetGridError("Too many cell sources");
    c.source = static_cast<uint32_t>(sources_.size());
    sources_.push_back(k);
  }
  if (c.source != 0) {
    TKeptSource& k = sources_[c.source];
    // Only the first change notes the shown text; later ones leave it alone. Putting the original
    // text id back therefore makes Unchanged true again.
    if (!(k.Packed & kShownApart)) {
      shownApart_[c.source] = c.text;
      k.Packed |= kShownApart;
    }
  }
  c.text = text;
}

// Gives the id of the text the cell showed when its source was set. Without a separate note that
// is still the cell's own text. The cell must have a source: the callers test for 0 first.
uint32_t TSheetGridData::ShownOf(const Cell& c) const {
  if (Inline(c.source) || !(sources_[c.source].Packed & kShownApart)) return c.text;
  const auto it = shownApart_.find(c.source);
  return it != shownApart_.end() ? it->second : 0;
}

bool TSheetGridData::HasCell(int col, int row) const {
  const Cell* c = Find(col, row);
  // A cell counts when it has text or a style other than the default; one with only a source does
  // not.
  return c && (c->text != 0 || c->style != 0);
}

void TSheetGridData::ReserveRow(int row, int cols) {
  if (row < 0 || row >= rowCount_ || cols <= 0) return;
  // The caller counts columns from 0, but the row stores none before firstCol_: reserving 10 while
  // column 0 is not stored makes room for 9 cells. Bad arguments are ignored, as this only saves
  // later moves and changes nothing a reader sees.
  cols = std::min(cols, colCount_) - firstCol_;
  if (cols <= 0) return;
  if (static_cast<size_t>(row) >= rows_.size()) rows_.resize(static_cast<size_t>(row) + 1);
  rows_[static_cast<size_t>(row)].reserve(static_cast<size_t>(cols));
}

void TSheetGridData::ReserveSources(size_t cells) {
  if (sources_.empty()) sources_.emplace_back();
  // A request that would take the table past 32-bit indexes is skipped; the table then simply
  // grows as sources arrive.
  if (cells < UINT32_MAX - sources_.size()) sources_.reserve(sources_.size() + cells);
}

size_t TSheetGridData::CellBytes() const {
  // A large table's room reserved and not yet used takes no memory (its pages are the system's until
  // touched).
  const size_t sourceBytes =
      sources_.capacity() * sizeof(TKeptSource) >= TLargeAllocator<TKeptSource>::kLargeBytes
          ? sources_.size() * sizeof(TKeptSource)
          : sources_.capacity() * sizeof(TKeptSource);
  // An estimate for the cell tables alone: styles, merges, comments, links and pictures are not
  // counted, and the shown-text map counts just its keys and values.
  size_t bytes = rows_.Bytes() + texts_.Bytes() + sourceBytes +
                 sourceLooks_.capacity() * sizeof(TSourceLook) + shownApart_.size() * 2 * sizeof(uint32_t);
  return bytes;
}

// Gives equal styles one index, so a cell needs only a number for its look. Styles are not removed
// before Clear, so an index stays good until then, but a new style can move the table and with it
// any reference Style or StyleAt returned.
uint32_t TSheetGridData::Intern(const TCellStyle& style) {
  const std::string key = StyleKey(style);
  if (const auto it = styleIndex_.find(key); it != styleIndex_.end()) return it->second;
  const auto id = static_cast<uint32_t>(styles_.size());
  styles_.push_back(style);
  styleIndex_.emplace(key, id);
  return id;
}

const TCellStyle& TSheetGridData::Style(int col, int row) const {
  const Cell* c = Find(col, row);
  return styles_[c ? c->style : 0];
}

void TSheetGridData::SetStyle(int col, int row, const TCellStyle& style) {
  Cell& c = Touch(col, row);
  c.style = Intern(style);
  Changed();
}

uint32_t TSheetGridData::StyleIndex(int col, int row) const {
  const Cell* c = Find(col, row);
  return c ? c->style : 0;
}

const TCellStyle& TSheetGridData::StyleAt(uint32_t index) const {
  if (index >= styles_.size()) throw ESheetGridError("Style index out of range: " + std::to_string(index));
  return styles_[index];
}

void TSheetGridData::SetStyleIndex(int col, int row, uint32_t index) {
  // The index is tested before Touch, so a refused call neither makes a cell nor lengthens the
  // row.
  if (index >= styles_.size()) throw ESheetGridError("Style index out of range: " + std::to_string(index));
  Touch(col, row).style = index;
  Changed();
}

void TSheetGridData::SetCell(int col, int row, std::u16string_view text, uint32_t styleIndex) {
  if (styleIndex >= styles_.size()) {
    throw ESheetGridError("Style index out of range: " + std::to_string(styleIndex));
  }
  Cell& c = Touch(col, row);
  SetText(c, texts_.Add(text));
  c.style = styleIndex;
  Changed();
}

void TSheetGridData::SetRowCells(int row, const int* cols, const std::u16string_view* texts,
                                 const uint32_t* styleIndexes, size_t count) {
  if (count == 0) {
    Changed();
    return;
  }
  int firstCol = cols[0], lastCol = cols[0];
  // The whole row is checked before anything is written, so one bad column or style index leaves
  // the cells as they were. The same pass finds the outermost columns.
  for (size_t i = 0; i < count; ++i) {
    if (styleIndexes[i] >= styles_.size()) {
      throw ESheetGridError("Style index out of range: " + std::to_string(styleIndexes[i]));
    }
    CheckCell(cols[i], row);
    firstCol = std::min(firstCol, cols[i]);
    lastCol = std::max(lastCol, cols[i]);
  }
  rowIds_.resize(count);
  texts_.AddAll(texts, count, rowIds_.data());
  // The row is made long enough once; setting the texts grows no row, so it stays where it is.
  Touch(firstCol, row);
  const auto cells = rows_[static_cast<size_t>(row)];
  if (static_cast<size_t>(lastCol - firstCol_) >= cells.size())
    cells.resize(static_cast<size_t>(lastCol - firstCol_) + 1);
  for (size_t i = 0; i < count; ++i) {
    Cell& c = cells[static_cast<size_t>(cols[i] - firstCol_)];
    SetText(c, rowIds_[i]);
    // If a column is given twice, the later entry wins.
    c.style = styleIndexes[i];
  }
  Changed();
}

template <typename F>
void TSheetGridData::ChangeStyle(int col, int row, F&& change) {
  Cell& c = Touch(col, row);
  // The style is copied because other cells may share the entry, and because Intern may move the
  // table while adding the changed one. The cell is then pointed at the result, and the old entry
  // stays for the others.
  TCellStyle s = styles_[c.style];
  change(s);
  c.style = Intern(s);
  Changed();
}

void TSheetGridData::SetColors(int col, int row, TUIColor v) {
  ChangeStyle(col, row, [v](TCellStyle& s) { s.Color = v; });
}
void TSheetGridData::SetFontColors(int col, int row, TUIColor v) {
  ChangeStyle(col, row, [v](TCellStyle& s) { s.FontColor = v; });
}
void TSheetGridData::SetFontNames(int col, int row, std::u16string v) {
  ChangeStyle(col, row, [&v](TCellStyle& s) { s.FontName = std::move(v); });
}
void TSheetGridData::SetFontSizes(int col, int row, double v) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(v >= 0 && v <= 409)) throw ESheetGridError("Font size out of range");
  ChangeStyle(col, row, [v](TCellStyle& s) { s.FontSize = v; });
}
void TSheetGridData::SetFontStyles(int col, int row, uint8_t v) {
  // Only the lower four bits are kept; higher ones are dropped without an error.
  ChangeStyle(col, row, [v](TCellStyle& s) { s.FontStyle = v & 0x0F; });
}
void TSheetGridData::SetHorzAlignments(int col, int row, TTextAlign v) {
  ChangeStyle(col, row, [v](TCellStyle& s) { s.HorzAlignment = v; });
}
void TSheetGridData::SetVertAlignments(int col, int row, TTextAlign v) {
  ChangeStyle(col, row, [v](TCellStyle& s) { s.VertAlignment = v; });
}
void TSheetGridData::SetAngles(int col, int row, int v) {
  // -90..90 degrees, or 255 for text stacked one character a line.
  if (v != 255 && (v < -90 || v > 90)) throw ESheetGridError("Text angle out of range: " + std::to_string(v));
  ChangeStyle(col, row, [v](TCellStyle& s) { s.Angle = static_cast<int16_t>(v); });
}
void TSheetGridData::SetWordWraps(int col, int row, bool v) {
  ChangeStyle(col, row, [v](TCellStyle& s) { s.WordWrap = v; });
}
void TSheetGridData::SetReadOnlys(int col, int row, bool v) {
  ChangeStyle(col, row, [v](TCellStyle& s) { s.ReadOnly = v; });
}
void TSheetGridData::SetBorders(int col, int row, TBorderSide side, TBorderLine line) {
  // The side is used as an index into the style's borders, so it is checked before the change is
  // made.
  if (side > bsBottom) throw ESheetGridError("Border side out of range");
  ChangeStyle(col, row, [side, line](TCellStyle& s) { s.Borders[side] = line; });
}

// ---- merged areas ----

void TSheetGridData::IndexMerge(size_t i) {
  const TMergeArea& m = merges_[i];
  // The area is worked out in 64 bits, as two large spans can exceed an int. Larger areas go on a
  // short list that look-ups walk, which keeps one merge over a huge range from writing an entry
  // for each of its cells.
  if (static_cast<int64_t>(m.ColSpan) * m.RowSpan > kIndexedMergeCells) {
    bigMerges_.push_back(static_cast<uint32_t>(i));
    return;
  }
  for (int r = m.Row; r < m.Row + m.RowSpan; ++r)
    for (int c = m.Col; c < m.Col + m.ColSpan; ++c) mergeAt_[Key(c, r)] = static_cast<uint32_t>(i);
}

void TSheetGridData::RebuildMergeIndex() {
  mergeAt_.clear();
  bigMerges_.clear();
  for (size_t i = 0; i < merges_.size(); ++i) IndexMerge(i);
}

// Areas never overlap: the new one replaces any it meets, even those it only touches in part. A
// span of 1 by 1 is not stored, so merging a single cell just removes the area that covers it.
void TSheetGridData::MergeCells(int col, int row, int colSpan, int rowSpan) {
  CheckCell(col, row);
  if (colSpan < 1 || rowSpan < 1) throw ESheetGridError("Merged area of no size");
  TMergeArea area{col, row, std::min(colSpan, colCount_ - col), std::min(rowSpan, rowCount_ - row)};
  const auto overlaps = [&area](const TMergeArea& m) {
    // Spans are half open, so neighbours do not count as overlapping: columns 1 and 2 against an
    // area starting at column 3 fail because 3 is not below 1 + 2.
    return m.Col < area.Col + area.ColSpan && area.Col < m.Col + m.ColSpan &&
           m.Row < area.Row + area.RowSpan && area.Row < m.Row + m.RowSpan;
  };
  // Whether an existing area overlaps: a small new area asks the index for each of its cells, so a
  // sheet's merges are added in time linear in their cells, not in the square of their number.
  bool overlapping = false;
  if (static_cast<int64_t>(area.ColSpan) * area.RowSpan <= kIndexedMergeCells) {
    for (int r = area.Row; r < area.Row + area.RowSpan && !overlapping; ++r)
      for (int c = area.Col; c < area.Col + area.ColSpan && !overlapping; ++c)
        overlapping = mergeAt_.count(Key(c, r)) != 0;
    for (size_t i = 0; i < bigMerges_.size() && !overlapping; ++i)
      overlapping = overlaps(merges_[bigMerges_[i]]);
  } else {
    overlapping = std::any_of(merges_.begin(), merges_.end(), overlaps);
  }
  const bool merged = area.ColSpan > 1 || area.RowSpan > 1;
  if (overlapping) {
    // Removing areas shifts the positions both indexes hold, so everything is indexed again; a
    // plain addition at the end needs only its own entries.
    merges_.erase(std::remove_if(merges_.begin(), merges_.end(), overlaps), merges_.end());
    if (merged) merges_.push_back(area);
    RebuildMergeIndex();
  } else if (merged) {
    merges_.push_back(area);
    IndexMerge(merges_.size() - 1);
  }
  Changed();
}

void TSheetGridData::UnMergeCells(int col, int row) {
  const size_t before = merges_.size();
  merges_.erase(std::remove_if(merges_.begin(), merges_.end(),
                               [col, row](const TMergeArea& m) { return m.Contains(col, row); }),
                merges_.end());
  if (merges_.size() == before) return;
  RebuildMergeIndex();
  Changed();
}

TMergeInfo TSheetGridData::MergeInfo(int col, int row) const {
  const TMergeArea* hit = nullptr;
  if (const auto it = mergeAt_.find(Key(col, row)); it != mergeAt_.end()) {
    hit = &merges_[it->second];
  } else {
    for (uint32_t i : bigMerges_) {
      if (merges_[i].Contains(col, row)) {
        hit = &merges_[i];
        break;
      }
    }
  }
  // A cell outside all areas is its own base with a span of 1 by 1, so callers need no special
  // case.
  if (!hit) return TMergeInfo{col, row, 1, 1};
  return TMergeInfo{hit->Col, hit->Row, hit->ColSpan, hit->RowSpan};
}

bool TSheetGridData::IsBaseCell(int col, int row) const {
  const TMergeInfo m = MergeInfo(col, row);
  return m.BaseCol == col && m.BaseRow == row;
}

std::vector<TMergeArea> TSheetGridData::MergesIn(int col1, int row1, int col2, int row2) const {
  std::vector<TMergeArea> out;
  for (const TMergeArea& m : merges_) {
    // The corners are inclusive, and an area that only partly reaches into the range is returned
    // at its full size.
    if (m.Col <= col2 && col1 < m.Col + m.ColSpan && m.Row <= row2 && row1 < m.Row + m.RowSpan)
      out.push_back(m);
  }
  return out;
}

// ---- what cells held in the workbook they were read from ----

uint32_t TSheetGridData::PackedOf(const Cell& c) const {
  if (!Inline(c.source)) return sources_[c.source].Packed;
  return (c.source & kLookMask) |
         uint32_t((c.source & kInlineNumber) ? TCellSource::skNumber : TCellSource::skText) << kKindShift;
}

// Reads only an optional leading minus, digits and one point. "-12.50" gives the integer 1250 with
// two decimals, so 1250 / 100 and then -12.5. "+5", "1e3", "1,000" and a lone "-" give nothing,
// which sends such numbers to the source table instead of the cell.
std::optional<double> TSheetGridData::PlainNumber(std::u16string_view text) {
  // At most 17 significant digits, a sign and a point: longer texts are not kept inline.
  char buffer[40];
  if (text.empty() || text.size() > sizeof buffer) return std::nullopt;
  bool digit = false, point = false;
  // The digits as one integer and the count of those after the point, while they are few enough for
  // the integer to be exact in a double.
  uint64_t mantissa = 0;
  int digits = 0, decimals = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (ch >= u'0' && ch <= u'9') {
      digit = true;
      // With more than 19 digits this can wrap around, which does no harm: the integer is used
      // only for 15 digits or fewer.
      mantissa = mantissa * 10 + static_cast<uint64_t>(ch - u'0');
      ++digits;
      decimals += point ? 1 : 0;
    } else if (ch == u'.' && !point) {
      point = true;
    } else if (!(ch == u'-' && i == 0)) {
      return std::nullopt;
    }
    buffer[i] = static_cast<char>(ch);
  }
  if (!digit) return std::nullopt;
  // Up to 15 digits the integer and the power of ten are exact doubles, so one division rounds the
  // quotient correctly: the value the full conversion below reads.
  if (digits <= 15) {
    static constexpr double kTens[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double magnitude = static_cast<double>(mantissa) / kTens[decimals];
    return text[0] == u'-' ? -magnitude : magnitude;
  }
  double value = 0;
  // Longer numbers need a correctly rounded conversion, and the text must be used up to its last
  // character to count.
  const auto [end, error] = std::from_chars(buffer, buffer + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != buffer + text.size()) return std::nullopt;
  return value;
}

std::optional<TCellSource> TSheetGridData::Source(int col, int row) const {
  const Cell* c = Find(col, row);
  if (!c || c->source == 0) return std::nullopt;
  TKeptSource k;
  if (Inline(c->source)) {
    // Only an unchanged cell keeps its source inline: the value is the cell's text.
    k.Packed = PackedOf(*c);
    k.Value = (c->source & kInlineNumber)
                  ? std::bit_cast<uint64_t>(PlainNumber(texts_.Get(c->text)).value_or(0))
                  : c->text;
  } else {
    k = sources_[c->source];
  }
  const TSourceLook& l = sourceLooks_[k.Packed & kLookMask];
  TCellSource s;
  s.Kind = KindOf(k.Packed);
  s.ResultKind = ResultKindOf(k.Packed);
  // A formula's value is its result, so its result kind decides how the 64 bits are read: as a
  // double for numbers and booleans, as a text id for texts and errors. A blank leaves both fields
  // at their defaults.
  switch (s.Kind == TCellSource::skFormula ? s.ResultKind : s.Kind) {
    case TCellSource::skNumber:
    case TCellSource::skBoolean:
      s.Number = std::bit_cast<double>(k.Value);
      break;
    case TCellSource::skText:
    case TCellSource::skError:
      s.Text = texts_.Get(static_cast<uint32_t>(k.Value));
      break;
    default:
      break;
  }
  s.Formula = texts_.Get(k.Formula);
  s.NumberFormat = texts_.Get(l.NumberFormat);
  s.Shown = texts_.Get(ShownOf(*c));
  s.HAlign = l.HAlign;
  s.ShownHAlign = l.ShownHAlign;
  s.WrapText = l.WrapText;
  for (int i = 0; i < 4; ++i) {
    s.BorderStyles[i] = l.Styles[i];
    s.BorderColors[i] = l.Colors[i];
  }
  s.FontAutomatic = l.FontAutomatic;
  s.ShownFontColor = l.ShownFontColor;
  s.Underline = l.Underline;
  return s;
}

// The index of the source's look, added when new. Fillers give runs of cells one look, so the last
// look is tried first.
uint32_t TSheetGridData::LookOf(const TCellSource& source) {
  auto same = [&source](const TSourceLook& l) {
    if (l.HAlign != source.HAlign || l.ShownHAlign != source.ShownHAlign || l.WrapText != source.WrapText ||
        l.FontAutomatic != source.FontAutomatic || l.ShownFontColor != source.ShownFontColor ||
        l.Underline != source.Underline)
      return false;
    for (int i = 0; i < 4; ++i) {
      if (l.Styles[i] != source.BorderStyles[i] || l.Colors[i] != source.BorderColors[i]) return false;
    }
    return true;
  };
  if (lastLook_ < sourceLooks_.size()) {
    const TSourceLook& last = sourceLooks_[lastLook_];
    // The number format is compared as text, so a hit adds nothing to the text pool and needs no
    // hashing.
    if (same(last) && texts_.Get(last.NumberFormat) == source.NumberFormat) return lastLook_;
  }
  TSourceLook l;
  l.NumberFormat = texts_.Add(source.NumberFormat);
  l.HAlign = source.HAlign;
  l.ShownHAlign = source.ShownHAlign;
  l.WrapText = source.WrapText;
  for (int i = 0; i < 4; ++i) {
    l.Styles[i] = source.BorderStyles[i];
    l.Colors[i] = source.BorderColors[i];
  }
  l.FontAutomatic = source.FontAutomatic;
  l.ShownFontColor = source.ShownFontColor;
  l.Underline = source.Underline;
  const auto [it, added] = sourceLookIndex_.try_emplace(l, static_cast<uint32_t>(sourceLooks_.size()));
  if (added) {
    if (sourceLooks_.size() > kLookMask) throw ESheetGridError("Too many cell source formats");
    sourceLooks_.push_back(l);
  }
  lastLook_ = it->second;
  return lastLook_;
}

// Records what the cell held in its workbook without touching its text and without reporting a
// change. Setting the cell's text first lets a plain source be kept inline; the other way round it
// takes a table entry, because the shown text then differs from the cell's.
void TSheetGridData::SetSource(int col, int row, const TCellSource& source) {
  Cell& c = Touch(col, row);
  // Texts equal to the cell's own are found without a look-up.
  const std::u16string_view cellText = texts_.Get(c.text);
  auto idOf = [&](const std::u16string& text) { return text == cellText ? c.text : texts_.Add(text); };
  TKeptSource k;
  switch (source.Kind == TCellSource::skFormula ? source.ResultKind : source.Kind) {
    case TCellSource::skNumber:
    case TCellSource::skBoolean:
      k.Value = std::bit_cast<uint64_t>(source.Number);
      break;
    case TCellSource::skText:
    case TCellSource::skError:
      k.Value = idOf(source.Text);
      break;
    default:
      break;
  }
  k.Formula = texts_.Add(source.Formula);
  const uint32_t look = LookOf(source);
  k.Packed =
      look | uint32_t(source.Kind & 7) << kKindShift | uint32_t(source.ResultKind & 7) << kResultKindShift;
  const uint32_t shown = idOf(source.Shown);
  // A plain text or number shown as itself is kept in the cell (see kInlineSource); a kept source it had
  // stays unused until the grid is cleared.
  if (shown == c.text && k.Formula == 0) {
    if (source.Kind == TCellSource::skText && k.Value == c.text) {
      c.source = kInlineSource | look;
      return;
    }
    if (source.Kind == TCellSource::skNumber) {
      const std::optional<double> n = PlainNumber(cellText);
      // The bits must match, not just the look. Text 0.5 for the value 0.5 goes inline, while 0.33
      // for a third would lose the remaining digits and is kept in the table.
      if (n && std::bit_cast<uint64_t>(*n) == k.Value) {
        c.source = kInlineSource | kInlineNumber | look;
        return;
      }
    }
  }
  Keep(c, k);
  if (shown != c.text) {
    // This comes after Keep, which overwrites the packed bits and drops an earlier shown text.
    sources_[c.source].Packed |= kShownApart;
    shownApart_[c.source] = shown;
  }
}

// A cell that already has a table entry gets it overwritten; otherwise a new one is appended.
// Entries are not shared between cells, so overwriting affects this cell alone.
void TSheetGridData::Keep(Cell& c, const TKeptSource& k) {
  if (c.source == 0 || Inline(c.source)) {
    if (sources_.empty()) sources_.emplace_back();
    if (sources_.size() >= UINT32_MAX / 2) throw ESheetGridError("Too many cell sources");
    c.source = static_cast<uint32_t>(sources_.size());
    sources_.push_back(k);
  } else {
    sources_[c.source] = k;
    shownApart_.erase(c.source);
  }
}

// Returns false and leaves the source as it was when the cell's text does not read back to the
// number: 2 shown for 1.5 fails. For a text there is nothing to compare, so the caller must have
// set the cell's text to the source's. The look is stored unchecked, which leaves that to the
// caller as well.
bool TSheetGridData::SetInlineSource(int col, int row, bool number, double value, uint32_t look) {
  Cell& c = Touch(col, row);
  if (number) {
    const std::optional<double> n = PlainNumber(texts_.Get(c.text));
    if (!n || std::bit_cast<uint64_t>(*n) != std::bit_cast<uint64_t>(value)) return false;
    c.source = kInlineSource | kInlineNumber | look;
    return true;
  }
  c.source = kInlineSource | look;
  return true;
}

void TSheetGridData::SetNumberSource(int col, int row, double value, uint32_t look) {
  if (look > kLookMask || look >= sourceLooks_.size())
    throw ESheetGridError("Cell source format out of range");
  if (SetInlineSource(col, row, true, value, look)) return;
  Cell& c = Touch(col, row);
  TKeptSource k;
  k.Value = std::bit_cast<uint64_t>(value);
  // The entry carries no separate shown text, so the text the cell has now counts as the one that
  // was read.
  k.Packed = look | uint32_t(TCellSource::skNumber) << kKindShift |
             uint32_t(TCellSource::skBlank) << kResultKindShift;
  Keep(c, k);
}

// Cannot use Touch, which would make a cell just to clear it. Text and style stay; a table entry
// the cell had is left unused until Clear.
void TSheetGridData::RemoveSource(int col, int row) {
  FillFor(row);
  if (row < 0 || col < firstCol_ || static_cast<size_t>(row) >= rows_.size()) return;
  const auto r = rows_[static_cast<size_t>(row)];
  const auto at = static_cast<size_t>(col - firstCol_);
  if (at < r.size()) r[at].source = 0;
}

int TSheetGridData::SourceCount() const {
  // Rows still owed may bring sources too, so counting makes the filler deliver all of them.
  FillAllRows();
  int n = 0;
  rows_.ForEachRow([&n](auto r) {
    for (const Cell& c : r) n += c.source != 0 ? 1 : 0;
  });
  return n;
}

bool TSheetGridData::Unchanged(int col, int row) const {
  const Cell* c = Find(col, row);
  // Text ids are compared, not characters. A cell without a source is never unchanged.
  return c && c->source != 0 && c->text == ShownOf(*c);
}

bool TSheetGridData::ShowsReadNumber(int col, int row) const {
  const Cell* c = Find(col, row);
  if (!c || c->source == 0 || c->text != ShownOf(*c)) return false;
  const uint32_t packed = PackedOf(*c);
  const TCellSource::TKind kind = KindOf(packed);
  if (kind == TCellSource::skNumber) return true;
  // A formula shows its number result, or (in a grid that edits formulas) the formula itself.
  const std::u16string_view text = texts_.Get(c->text);
  // For a formula with a numeric result, the text 10 counts as the number read, while =A1*2 does
  // not. Booleans and errors do not count.
  return kind == TCellSource::skFormula && ResultKindOf(packed) == TCellSource::skNumber &&
         (text.empty() || text.front() != u'=');
}

// ---- comments and pictures ----

const std::u16string& TSheetGridData::Comments(int col, int row) const {
  const auto it = comments_.find(Key(col, row));
  return it == comments_.end() ? kEmpty : it->second;
}

void TSheetGridData::SetComments(int col, int row, std::u16string text) {
  CheckCell(col, row);
  // An empty text removes the comment, so HasComment holds just for cells with something to show.
  if (text.empty())
    comments_.erase(Key(col, row));
  else
    comments_[Key(col, row)] = std::move(text);
  Changed();
}

bool TSheetGridData::HasComment(int col, int row) const { return comments_.count(Key(col, row)) != 0; }

int TSheetGridData::LastObjectRow() const {
  // With no objects the answer is 0, the same as for an object on the first row. Spans count to
  // their last row: a merge at row 3 over 2 rows gives 4.
  int last = 0;
  for (const TMergeArea& m : merges_) last = std::max(last, m.Row + m.RowSpan - 1);
  for (const auto& [key, text] : comments_) last = std::max(last, static_cast<int>(key >> 32));
  for (const auto& [key, link] : links_)
    last = std::max(last, static_cast<int>(key >> 32) + std::max(link.RowSpan, 1) - 1);
  for (const TCellPicture& p : pictures_) last = std::max(last, p.Row);
  return last;
}

const TCellHyperlink* TSheetGridData::Hyperlink(int col, int row) const {
  const auto it = links_.find(Key(col, row));
  return it == links_.end() ? nullptr : &it->second;
}

void TSheetGridData::SetHyperlink(int col, int row, TCellHyperlink link) {
  CheckCell(col, row);
  // CheckCell has to come first: it ensures at least one column and row are left, without which
  // the clamp's upper bound would lie below 1. The link is stored under its top left cell alone,
  // so Hyperlink does not find it from the other cells it spans.
  link.ColSpan = std::clamp(link.ColSpan, 1, colCount_ - col);
  link.RowSpan = std::clamp(link.RowSpan, 1, rowCount_ - row);
  links_[Key(col, row)] = std::move(link);
  Changed();
}

void TSheetGridData::RemoveHyperlink(int col, int row) {
  if (links_.erase(Key(col, row)) != 0) Changed();
}

int TSheetGridData::CreateBitmap(int col, int row, std::vector<uint8_t> bytes, int width, int height, int dx,
                                 int dy) {
  CheckCell(col, row);
  TCellPicture p{
      col, row, std::move(bytes), std::max(0, dx), std::max(0, dy), std::max(0, width), std::max(0, height)};
  uint32_t index;
  // A cell has at most one picture. A second one takes the place of the first and keeps its index;
  // the returned index holds until a picture is removed or the grid is cut.
  if (const auto it = pictureAt_.find(Key(col, row)); it != pictureAt_.end()) {
    index = it->second;
    pictures_[index] = std::move(p);
  } else {
    index = static_cast<uint32_t>(pictures_.size());
    pictures_.push_back(std::move(p));
    pictureAt_[Key(col, row)] = index;
  }
  Changed();
  return static_cast<int>(index);
}

const TCellPicture* TSheetGridData::Bitmap(int col, int row) const {
  const auto it = pictureAt_.find(Key(col, row));
  return it == pictureAt_.end() ? nullptr : &pictures_[it->second];
}

void TSheetGridData::RemoveBitmap(int col, int row) {
  const auto it = pictureAt_.find(Key(col, row));
  if (it == pictureAt_.end()) return;
  pictures_.erase(pictures_.begin() + it->second);
  pictureAt_.clear();
  // The pictures after the removed one moved down by one, so the positions are written anew.
  for (size_t i = 0; i < pictures_.size(); ++i)
    pictureAt_[Key(pictures_[i].Col, pictures_[i].Row)] = static_cast<uint32_t>(i);
  Changed();
}

// ---- outline ----

void TSheetGridData::AddNode(int row, int span) {
  if (row < 0 || row >= rowCount_) throw ESheetGridError("Row out of range: " + std::to_string(row));
  if (span < 1) throw ESheetGridError("Outline group of no rows");
  // The span includes the node's own row and is cut at the end of the grid. A new group starts
  // expanded, so adding it hides nothing.
  nodes_.push_back(TOutlineNode{row, std::min(span, rowCount_ - row), true});
  rowTopsValid_ = false;
  Changed();
}

void TSheetGridData::SetNodeExpanded(int index, bool expanded) {
  if (index < 0 || static_cast<size_t>(index) >= nodes_.size())
    throw ESheetGridError("No outline node " + std::to_string(index));
  nodes_[static_cast<size_t>(index)].Expanded = expanded;
  rowTopsValid_ = false;
  Changed();
}

bool TSheetGridData::RowVisible(int row) const {
  for (const TOutlineNode& n : nodes_) {
    // The node's own row stays in sight so the group can be opened again: collapsed at row 4 with
    // span 3 it hides rows 5 and 6. A row inside several groups shows only if all of them are
    // expanded.
    if (!n.Expanded && row > n.Row && row < n.Row + n.Span) return false;
  }
  return true;
}

int TSheetGridData::DisplayedRowCount() const {
  if (!rowTopsValid_) RebuildRowTops();
  // The empty list is ambiguous by itself, so AnyCollapsed decides whether it stands for all rows.
  // Rows of height 0 still count as displayed.
  return shownRows_.empty() && !AnyCollapsed() ? rowCount_ : static_cast<int>(shownRows_.size());
}

int TSheetGridData::RealRowIndex(int displayed) const {
  if (displayed < 0 || displayed >= DisplayedRowCount()) return -1;
  return shownRows_.empty() ? displayed : shownRows_[static_cast<size_t>(displayed)];
}

int TSheetGridData::DisplRowIndex(int real) const {
  if (real < 0 || real >= rowCount_ || !RowVisible(real)) return -1;
  if (!rowTopsValid_) RebuildRowTops();
  if (shownRows_.empty()) return real;
  // shownRows_ is in ascending order, and RowVisible has already confirmed the row is in it, so
  // the search lands on the row itself.
  const auto it = std::lower_bound(shownRows_.begin(), shownRows_.end(), real);
  return static_cast<int>(it - shownRows_.begin());
}

bool TSheetGridData::AnyCollapsed() const {
  return std::any_of(nodes_.begin(), nodes_.end(), [](const TOutlineNode& n) { return !n.Expanded; });
}

// ---- cells filled when first asked for ----

void TSheetGridData::SetRowFiller(std::shared_ptr<TRowFiller> filler, int first, int last) {
  // Rows owed by an earlier filler are delivered before it is replaced, so none are lost.
  FillAllRows();
  DropRowFiller();
  first = std::max(first, 0);
  last = std::min(last, rowCount_ - 1);
  if (!filler || first > last) return;
  filler_ = std::move(filler);
  owedFirst_ = first;
  owedLast_ = last;
  blockFilled_.assign(static_cast<size_t>(last / kFillBlockRows) + 1, false);
  // Blocks above the first owed row owe nothing.
  std::fill(blockFilled_.begin(), blockFilled_.begin() + first / kFillBlockRows, true);
  // Blocks start at multiples of kFillBlockRows, not at the first owed row. Taking 64 rows a block
  // for illustration, rows 70 to 200 give four flags, the first already set, and three blocks
  // left.
  blocksLeft_ = static_cast<size_t>(last / kFillBlockRows) - static_cast<size_t>(first / kFillBlockRows) + 1;
}

void TSheetGridData::DropRowFiller() {
  filler_.reset();
  owedFirst_ = 0;
  owedLast_ = -1;
  blockFilled_.clear();
  blocksLeft_ = 0;
}

bool TSheetGridData::RowOwed(int row) const {
  return filler_ && row >= owedFirst_ && row <= owedLast_ &&
         !blockFilled_[static_cast<size_t>(row / kFillBlockRows)];
}

void TSheetGridData::Fill(int row) {
  // The block is marked before the filler runs, so the filler's own writes to these rows find them
  // no longer owed and do not start the filling again.
  blockFilled_[static_cast<size_t>(row / kFillBlockRows)] = true;
  // The first and last blocks are cut to the owed range. With 64 rows a block and rows 70 to 200
  // owed, asking for row 100 fills 70 to 127 and asking for row 200 fills 192 to 200.
  const int first = std::max(owedFirst_, row / kFillBlockRows * kFillBlockRows);
  const int last = std::min(owedLast_, first / kFillBlockRows * kFillBlockRows + kFillBlockRows - 1);
  // The filler stays alive through its call even when this was its last block.
  const std::shared_ptr<TRowFiller> filler = filler_;
  // Must follow the working out of first and last, since dropping the filler resets the owed range
  // they come from.
  if (--blocksLeft_ == 0) DropRowFiller();
  filling_ = true;
  // The destructor lowers the mark even if the filler throws; left up, it would silence every
  // later change.
  struct TDone {
    bool& filling;
    ~TDone() { filling = false; }
  } done{filling_};
  filler->FillRows(*this, first, last);
}

void TSheetGridData::FillAllRows() const {
  // Blocks are only marked filled meanwhile: each search goes on from the block the last one found.
  size_t from = 0;
  while (filler_ && !filling_) {
    from = std::min(from, blockFilled_.size());
    const auto it =
        std::find(blockFilled_.begin() + static_cast<std::ptrdiff_t>(from), blockFilled_.end(), false);
    if (it == blockFilled_.end()) break;
    from = static_cast<size_t>(it - blockFilled_.begin());
    // The first block may begin above the first owed row, and a row up there owes nothing, so the
    // request is moved down to owedFirst_. Filling the last block drops the filler, which ends the
    // loop.
    FillFor(std::max(owedFirst_, static_cast<int>(from) * kFillBlockRows));
  }
}

// ---- whole grid ----

void TSheetGridData::TakeContents(TSheetGridData&& other) {
  if (&other == this) return;
  std::function<void()> listener = std::move(OnChange);
  // Taking the larger version and letting Changed add one gives a number neither grid has had: 5
  // taking over 9 becomes 10, so a reader comparing versions notices.
  const uint64_t version = std::max(version_, other.version_);
  const int updating = updating_;
  const bool pending = pending_;
  *this = std::move(other);
  other = TSheetGridData();
  OnChange = std::move(listener);
  updating_ = updating;
  pending_ = pending;
  version_ = version;
  rowTopsValid_ = colLeftsValid_ = false;
  Changed();
}

void TSheetGridData::SwapContents(TSheetGridData& other) {
  if (&other == this) return;
  TSheetGridData held = std::move(other);
  other = std::move(*this);
  *this = std::move(held);
  // The listeners, update states and versions stay with their grids.
  std::swap(OnChange, other.OnChange);
  std::swap(updating_, other.updating_);
  std::swap(pending_, other.pending_);
  const uint64_t version = std::max(version_, other.version_);
  for (TSheetGridData* g : {this, &other}) {
    g->version_ = version;
    g->rowTopsValid_ = g->colLeftsValid_ = false;
    g->Changed();
  }
}

// Empties the contents but keeps the row and column counts, default sizes, fixed rows and columns,
// and the listener. Owed rows are dropped without being filled. Style indexes and source looks
// obtained before are no longer valid.
void TSheetGridData::Clear() {
  DropRowFiller();
  rows_.clear();
  firstCol_ = 1;
  texts_.Clear();
  rowHeights_.clear();
  colWidths_.clear();
  hidden_.clear();
  styles_.clear();
  styleIndex_.clear();
  // Puts the default style back at index 0 before anything can ask for a blank cell's style.
  Intern(TCellStyle());
  merges_.clear();
  mergeAt_.clear();
  bigMerges_.clear();
  comments_.clear();
  links_.clear();
  sources_.clear();
  shownApart_.clear();
  // No look has this number, so LookOf skips its shortcut until a first look has been stored.
  lastLook_ = UINT32_MAX;
  sourceLooks_.clear();
  sourceLookIndex_.clear();
  pictures_.clear();
  pictureAt_.clear();
  nodes_.clear();
  rowTopsValid_ = colLeftsValid_ = false;
  Changed();
}

}  // namespace sheetgrid
