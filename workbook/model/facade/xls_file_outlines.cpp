// Outlines of the active sheet through the workbook interface: levels of rows and columns, the
// summary rows and columns of groups (nodes), collapsing and expanding groups. Rows and columns are
// 1-based here and 0-based in the sheet.
#include <algorithm>

#include "workbook/foundations/messages.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"

namespace workbook {

namespace {

constexpr int32_t kRowCollapsed = 0x10;
constexpr int32_t kRowHidden = 0x20;
constexpr int32_t kColCollapsed = 0x1000;

// The rows or the columns of a sheet as one line of option words.
class TOutlineLine {
 public:
  TOutlineLine(TSheet& sheet, bool rows, int32_t count, bool summaryAfter)
      : sheet_(sheet), rows_(rows), count_(count), after_(summaryAfter) {}

  int32_t Count() const { return count_; }
  // The direction from a summary into its detail.
  int32_t Step() const { return after_ ? -1 : 1; }
  int32_t Level(int32_t p) const {  // 1-based
    if (rows_) return sheet_.Cells.HasRowRecord(p - 1) ? (sheet_.Cells.GetRowOptions(p - 1) & 7) : 0;
    return (sheet_.Columns.GetColOptions(p - 1) >> 8) & 7;
  }
  bool Hidden(int32_t p) const {
    return rows_ ? (sheet_.Cells.GetRowOptions(p - 1) & kRowHidden) != 0 : sheet_.Columns.GetColHidden(p - 1);
  }
  bool Collapsed(int32_t p) const {
    return rows_ ? (sheet_.Cells.GetRowOptions(p - 1) & kRowCollapsed) != 0
                 : (sheet_.Columns.GetColOptions(p - 1) & kColCollapsed) != 0;
  }
  // Summaries after the detail: a node from 3 on whose level is below the one before; before it: from
  // 2 on, below the one after.
  bool IsNode(int32_t p) const {
    if (after_) return p >= 3 && Level(p) < Level(p - 1);
    return p >= 2 && p < Max() && Level(p) < Level(p + 1);
  }
  void SetHidden(int32_t p, bool hidden) {
    if (rows_) {
      const int32_t o = sheet_.Cells.GetRowOptions(p - 1);
      sheet_.Cells.SetRowOptions(p - 1, hidden ? (o | kRowHidden) : (o & ~kRowHidden));
    } else {
      sheet_.Columns.SetColHidden(p - 1, p - 1, hidden);
    }
  }
  void SetCollapsed(int32_t p, bool collapsed) {
    if (rows_) {
      const int32_t o = sheet_.Cells.GetRowOptions(p - 1);
      sheet_.Cells.SetRowOptions(p - 1, collapsed ? (o | kRowCollapsed) : (o & ~kRowCollapsed));
    } else {
      const int32_t o = sheet_.Columns.GetColOptions(p - 1);
      sheet_.Columns.SetColOptions(p - 1, collapsed ? (o | kColCollapsed) : (o & ~kColCollapsed));
    }
  }

  // The collapse rule for one position at level L with collapse-flag mode M.
  void Collapse(int32_t p, int32_t level, int32_t mode, bool node) {
    const int32_t v = Level(p);
    if (v == 0) return;
    if (rows_) {
      // A row of an outline level has its ROW record, which knows the rule; only a summary row carries
      // the collapsed flag.
      sheet_.Cells.CellRow(p - 1)->RowRecord()->CollapseToLevel(level, mode, node);
      if (!node && v == level - 1) SetCollapsed(p, false);
      return;
    }
    if (v >= level) {
      SetHidden(p, true);
      if (node && mode == 1) SetCollapsed(p, true);
      if (node && mode == 2) SetCollapsed(p, false);
      return;
    }
    SetHidden(p, false);
    SetCollapsed(p, node && v == level - 1);
  }

  // Shows a group's detail from p, nested groups only when their summary is not collapsed; p ends
  // where the group ends. depth bounds the nesting (levels run to 7).
  void Expand(int32_t& p, int32_t level, bool show, int32_t depth = 0) {
    if (show) {
      SetCollapsed(p, false);
      SetHidden(p, false);
    }
    p += Step();
    while (p >= 1 && p <= count_) {
      const int32_t v = Level(p);
      if (v <= level) return;
      if (v == level + 1) {
        if (show) SetHidden(p, false);
        p += Step();
        continue;
      }
      if (depth >= 8) return;
      const bool nestedShown = show && !Collapsed(p - Step());
      const int32_t before = p;
      Expand(p, v - 1, nestedShown, depth + 1);
      if (p == before) p += Step();
    }
  }

 private:
  int32_t Max() const { return rows_ ? WbConsts::MaxRowCount : WbConsts::MaxColumnCount; }
  TSheet& sheet_;
  bool rows_;
  int32_t count_;
  bool after_;
};

TOutlineLine Line(const TXlsFile& xls, TSheet& sheet, bool rows) {
  return rows ? TOutlineLine(sheet, true, xls.GetRowCount(), xls.GetOutlineSummaryRowsBelowDetail())
              : TOutlineLine(sheet, false, xls.GetColCount(), xls.GetOutlineSummaryColsRightOfDetail());
}

void MarkGutsForRecalc(TSheet& sheet) {
  if (!sheet.SheetGlobals.Guts) sheet.SheetGlobals.Guts = TGutsRecord::Create();
  sheet.SheetGlobals.Guts->NeedsRecalc = true;
}

}  // namespace

void TXlsFile::SetRowOutlineLevel(int32_t firstRow, int32_t lastRow, int32_t level) {
  TSheet& s = Active();
  CheckRow(firstRow);
  CheckRow(lastRow);
  CheckIndexRange(level, 0, 7, u"OutlineLevel");
  if (lastRow < firstRow) return;
  for (int32_t r = firstRow - 1; r < lastRow; ++r) {
    if (level == 0 && !s.Cells.HasRowRecord(r)) continue;
    s.Cells.SetRowOptions(r, (s.Cells.GetRowOptions(r) & ~7) | level);
  }
  MarkGutsForRecalc(s);
}

void TXlsFile::SetColOutlineLevel(int32_t firstCol, int32_t lastCol, int32_t level) {
  TSheet& s = Active();
  CheckCol(firstCol);
  CheckCol(lastCol);
  CheckIndexRange(level, 0, 7, u"OutlineLevel");
  if (lastCol < firstCol) return;
  s.Columns.SetColOutlineLevel(firstCol - 1, lastCol - 1, level);
  MarkGutsForRecalc(s);
}

void TXlsFile::CollapseOutline(bool rows, int32_t level, int32_t mode, int32_t first, int32_t last) {
  TSheet& s = Active();
  level = std::clamp(level, 1, 8);
  if (rows) {
    CheckRow(first);
    CheckRow(last);
  } else {
    CheckCol(first);
    CheckCol(last);
  }
  if (last < first) return;
  TOutlineLine line = Line(*this, s, rows);
  last = std::min(last, line.Count());
  for (int32_t p = first; p <= last; ++p) line.Collapse(p, level, mode, line.IsNode(p));
  UpdateObjectPositions();
}

void TXlsFile::CollapseOutlineRows(int32_t level, int32_t mode, int32_t firstRow, int32_t lastRow) {
  CollapseOutline(true, level, mode, firstRow, lastRow);
}

void TXlsFile::CollapseOutlineCols(int32_t level, int32_t mode, int32_t firstCol, int32_t lastCol) {
  CollapseOutline(false, level, mode, firstCol, lastCol);
}

bool TXlsFile::IsOutlineNode(bool rows, int32_t p) const {
  TSheet& s = Active();
  rows ? CheckRow(p) : CheckCol(p);
  return Line(*this, s, rows).IsNode(p);
}

bool TXlsFile::IsOutlineNodeRow(int32_t row) const { return IsOutlineNode(true, row); }
bool TXlsFile::IsOutlineNodeCol(int32_t col) const { return IsOutlineNode(false, col); }

bool TXlsFile::IsOutlineCollapsed(bool rows, int32_t p) const {
  TSheet& s = Active();
  rows ? CheckRow(p) : CheckCol(p);
  TOutlineLine line = Line(*this, s, rows);
  if (!line.IsNode(p)) return false;
  const int32_t level = line.Level(p);
  for (int32_t q = p + line.Step(); q >= 1 && q <= line.Count() && line.Level(q) > level; q += line.Step())
    if (!line.Hidden(q)) return false;
  return true;
}

bool TXlsFile::IsOutlineRowCollapsed(int32_t row) const { return IsOutlineCollapsed(true, row); }
bool TXlsFile::IsOutlineColCollapsed(int32_t col) const { return IsOutlineCollapsed(false, col); }

void TXlsFile::CollapseOutlineNode(bool rows, int32_t p, bool collapse) {
  TSheet& s = Active();
  rows ? CheckRow(p) : CheckCol(p);
  TOutlineLine line = Line(*this, s, rows);
  if (!line.IsNode(p)) return;
  const int32_t level = line.Level(p);
  if (!collapse) {
    line.Expand(p, level, true);
  } else {
    for (int32_t q = p; q >= 1 && q <= line.Count(); q += line.Step()) {
      if (q != p && line.Level(q) <= level) break;
      line.Collapse(q, level + 1, 0, line.IsNode(q));
    }
  }
  UpdateObjectPositions();
}

void TXlsFile::CollapseOutlineNodeRow(int32_t row, bool collapse) {
  CollapseOutlineNode(true, row, collapse);
}
void TXlsFile::CollapseOutlineNodeCol(int32_t col, bool collapse) {
  CollapseOutlineNode(false, col, collapse);
}

std::u16string TXlsFile::GetSubtotalFunctionName(int32_t function) {
  switch (function % 100) {
    case 1:
      return u"Average";
    case 2:
    case 3:
      return u"Count";
    case 4:
      return u"Max";
    case 5:
      return u"Min";
    case 6:
      return u"Product";
    case 7:
      return u"StdDev";
    case 8:
      return u"StdDevp";
    case 10:
      return u"Var";
    case 11:
      return u"Varp";
    default:
      return u"Total";
  }
}

}  // namespace workbook
