// The file object's structural edits of ranges: insertion with copies (from this sheet, another sheet
// or another workbook), deletion over sheets, moves, and the data-sharing copy the block copy reads
// its source through.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/rtl/scope_exit.h"
#include "workbook/formulas/formula_transfer.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {

namespace {

// What names a drawing object while objects are added and removed around it: the wrappers of an .xls
// drawing are made again when its list is read again (after objects were copied into it), so there
// its records name it.
const void* ObjectIdentity(ISheetDrawing& drawing, int32_t index) {
  if (const auto* biff8 = dynamic_cast<const TBiff8SheetDrawing*>(&drawing))
    return biff8->ObjectIdentity(index);
  return drawing.Object(index);
}

// The objects of the sheet at the positions, named so that they are found again after other objects
// came or went.
std::vector<const void*> IdentitiesOf(TSheet& sheet, const std::vector<int32_t>& positions) {
  std::vector<const void*> out;
  if (ISheetDrawing* drawing = sheet.DrawingObjects.get())
    for (const int32_t i : positions)
      if (const void* identity = ObjectIdentity(*drawing, i)) out.push_back(identity);
  return out;
}

// Deletes those of the named objects still in the sheet's drawing.
void DeleteIdentified(TSheet& sheet, const std::vector<const void*>& objects) {
  ISheetDrawing* drawing = sheet.DrawingObjects.get();
  if (!drawing || objects.empty()) return;
  std::vector<IDrawingShape*> shapes;
  for (int32_t i = 0; i < drawing->ObjectCount(); ++i)
    if (std::find(objects.begin(), objects.end(), ObjectIdentity(*drawing, i)) != objects.end())
      shapes.push_back(drawing->Object(i));
  for (IDrawingShape* shape : shapes)
    if (shape) drawing->DeleteObject(shape);
}

// The 0-based range with its bounds in order.
TXlsCellRange ZeroBased(const TXlsCellRange& r) {
  return TXlsCellRange::Create(std::min(r.Top, r.Bottom) - 1, std::min(r.Left, r.Right) - 1,
                               std::max(r.Top, r.Bottom) - 1, std::max(r.Left, r.Right) - 1);
}

TXlsCellRange WidenByMode(TXlsCellRange r, int32_t mode) {
  if (mode == 2) {
    r.Left = 0;
    r.Right = WbConsts::MaxColumnIndex;
  } else if (mode == 3) {
    r.Top = 0;
    r.Bottom = WbConsts::MaxRowIndex;
  }
  return r;
}

bool IsVerticalInsertMode(int32_t mode) { return mode != 1 && mode != 3 && mode != 5; }

// Where a range stands after room was made for a block of its own size at (r, c) by shifting cells
// right in the block's rows (0-based): up to two pieces, D the row count of the first one.
struct TPieces {
  TXlsCellRange P1, P2;
  bool HasP2 = false;
  int32_t D = 0;
};

TPieces PiecesAfterRoom(const TXlsCellRange& g, int32_t r, int32_t c) {
  const int32_t h = g.Bottom - g.Top + 1, w = g.Right - g.Left + 1;
  TPieces p;
  p.P1 = g;
  if (!(c <= g.Left && r <= g.Bottom && r + h - 1 >= g.Top)) return p;
  if (r < g.Top) {
    p.P1 = TXlsCellRange::Create(g.Top, g.Left + w, r + h - 1, g.Right + w);
    p.P2 = TXlsCellRange::Create(r + h, g.Left, g.Bottom, g.Right);
    p.HasP2 = true;
    p.D = r + h - g.Top;
  } else if (r == g.Top) {
    p.P1 = TXlsCellRange::Create(g.Top, g.Left + w, g.Bottom, g.Right + w);
  } else {
    p.P1 = TXlsCellRange::Create(g.Top, g.Left, r - 1, g.Right);
    p.P2 = TXlsCellRange::Create(r, g.Left + w, g.Bottom, g.Right + w);
    p.HasP2 = true;
    p.D = r - g.Top;
  }
  return p;
}

}  // namespace

// A note of a range as a copy takes it: its cell (1-based), text and box (nil for a note whose drawing
// keeps no box of it: the copy gets the standard box).
struct TNoteAside {
  int32_t Row = 0, Col = 0;
  TRichString Text;
  ICommentProperties Box;
};

// The notes of the file's active sheet in a range (1-based).
std::vector<TNoteAside> NotesIn(const TXlsFile& file, const TXlsCellRange& range) {
  std::vector<TNoteAside> notes;
  const int32_t lastRow = std::min(range.Bottom, file.GetCommentRowCount());
  for (int32_t r = range.Top; r <= lastRow; ++r) {
    for (int32_t i = 1; i <= file.GetCommentCountInRow(r); ++i) {
      const int32_t col = file.GetCommentCol(r, i);
      if (col < range.Left || col > range.Right) continue;
      notes.push_back({r, col, file.GetCommentText(r, i), file.GetCommentProperties(r, i)});
    }
  }
  return notes;
}

// What a range (1-based) holds, taken aside before a copy within its own sheet writes over it: every
// block of the copy reads the range as it stood before. Cells, row settings, notes and the hyperlinks
// lying wholly in the range (set by the file object) are kept here; the drawing objects stay on the
// sheet until the copies are made (only the objects the sheet had before the copy are copied).
struct TRangeAside {
  struct TRowSettings {
    bool Empty = true;
    int32_t Height = 0, XF = -1, Options = 0, Keep = 0;
  };
  // The settings of the file's row (1-based) on its active sheet; Empty for an empty row.
  static TRowSettings RowSettingsOf(const TXlsFile& file, int32_t row) {
    if (file.IsEmptyRow(row)) return {};
    return {false, file.GetRowHeight(row), file.GetRowFormat(row), file.GetRowOptions(row),
            file.GetKeepRowsTogether(row)};
  }
  TRangeAside(TXlsFile& file, const TSheet& sheet, const TXlsCellRange& range)
      : Cells(sheet.Cells.GetGlobals(), nullptr, nullptr, sheet.Cells.MacroSheet()),
        Notes(NotesIn(file, range)),
        Objects(sheet.DrawingObjects ? sheet.DrawingObjects->ObjectCount() : 0) {
    const TCellList& cells = sheet.Cells;
    Cells.SetFormulaFactory(cells.FormulaFactory());
    const int32_t last = std::min(range.Bottom, cells.Count());
    for (int32_t row = range.Top; row <= last; ++row) {
      Rows.push_back(RowSettingsOf(file, row));
      const TCellAndRowRecordList* r = cells.CellRow(row - 1);
      for (int32_t i = 0; r && i < r->Count(); ++i) {
        const TCell& c = r->At(i);
        if (c.Col() < range.Left - 1 || c.Col() > range.Right - 1) continue;
        if (c.IsBlank()) {
          // A blank of format 0 stays too: a copy of formats copies it.
          Cells.EnsureRowRecord(row - 1);
          Cells.GetRow(row - 1).AddOrReplace(TCell::CreateBlank(c.Col(), c.XF()));
        } else {
          Cells.CopyCell(cells, row - 1, c.Col(), row - 1, c.Col(), 0);
        }
      }
    }
  }
  TCellList Cells;
  std::vector<TRowSettings> Rows;  // from the range's first row
  std::vector<TNoteAside> Notes;
  std::vector<TSheetHyperLink> Links;
  int32_t Objects;  // the sheet's drawing objects before the copy
};

// One block of a copy: the range (1-based) of the source's sheet, seen through a view that shares the
// source's workbook, copied to the active sheet of the file at (destRow, destCol); the offsets move the
// range onto the block. Each part of the sheet is copied by its own step.
class TXlsFile::TBlockCopy {
 public:
  TBlockCopy(TXlsFile& file, const TXlsCellRange& range, int32_t destRow, int32_t destCol,
             const TXlsFile& source, int32_t sourceSheet, const TRangeAside* aside)
      : file_(file),
        dest_(file.Active()),
        view_(source.CloneSharingData()),
        sourceSheet_(sourceSheet),
        src_(ActiveAfterSelecting(*view_, sourceSheet)),
        aside_(aside),
        range_(range),
        range0_(range.Dec()),
        rowOffset_(destRow - range.Top),
        colOffset_(destCol - range.Left),
        sameBook_(view_->workbook_ == file.workbook_),
        sameSheet_(&src_ == &dest_),
        worksheets_(src_.SheetType() == TSheetType::Worksheet && dest_.SheetType() == TSheetType::Worksheet),
        allRows_(range.Top <= 1 && range.Bottom >= WbConsts::MaxRowCount),
        allCols_(range.Left <= 1 && range.Right >= WbConsts::MaxColumnCount),
        wholeSheet_(allRows_ && allCols_ && destRow == 1 && destCol == 1),
        formatMap_(static_cast<size_t>(view_->GetFormatCount()) + 5, -2) {}

  bool AllRows() const { return allRows_; }
  bool AllCols() const { return allCols_; }
  bool WholeSheet() const { return wholeSheet_; }

  // The whole sheet onto the whole sheet: the source's default column width and row height.
  void CopyDefaultSizes() {
    file_.SetDefaultColWidth(view_->GetDefaultColWidth());
    file_.SetDefaultRowHeight(view_->GetDefaultRowHeight());
  }

  // The whole sheet from another worksheet: its tables replace this sheet's.
  void ReplaceTables() {
    if (worksheets_ && !sameSheet_) dest_.ReplaceTablesFrom(src_, file_.activeSheet_);
  }

  // The cells, and with rowSettings the settings of their rows. They come from the range taken aside
  // when there is one, else from the source sheet; the columns of a row are taken before any copy is
  // made into it. What lands past the last row or column is left out.
  void CopyCells(bool rowSettings, int32_t copyMode) {
    const TCellList& cells = aside_ ? aside_->Cells : src_.Cells;
    const int32_t lastRow = std::min(range_.Bottom, cells.Count());
    std::vector<int32_t> cols;
    for (int32_t r = range_.Top; r <= lastRow; ++r) {
      const int32_t dr = r + rowOffset_;
      if (dr > WbConsts::MaxRowCount) break;
      if (rowSettings) CopyRowSettings(r, dr);
      cols.clear();
      if (const TCellAndRowRecordList* list = cells.CellRow(r - 1))
        for (int32_t i = 0; i < list->Count(); ++i) cols.push_back(list->At(i).Col() + 1);
      for (const int32_t col : cols) {
        if (col < range_.Left) continue;
        if (col > range_.Right) break;
        const int32_t dc = col + colOffset_;
        if (dc > WbConsts::MaxColumnCount) break;
        dest_.Cells.CopyCell(cells, r - 1, col - 1, dr - 1, dc - 1, copyMode, wholeSheet_);
        if (!sameBook_) {
          const int32_t xf = view_->GetCellFormat(r, col);
          if (xf >= 0) file_.SetCellFormat(dr, dc, MapFormat(xf));
        }
      }
    }
  }

  // Comments, a box moved with the cell.
  void CopyComments() {
    for (const TNoteAside& note : aside_ ? aside_->Notes : NotesIn(*view_, range_)) {
      if (!note.Box) {
        file_.SetCommentAt(note.Row + rowOffset_, note.Col + colOffset_, note.Text, u"", nullptr, false,
                           false);
        continue;
      }
      // The box is moved for the copy and put back: the notes set aside serve every block.
      TClientAnchor& a = note.Box->Anchor;
      const auto move = [&](int32_t sign) {
        a.Row1 += sign * rowOffset_;
        a.Row2 += sign * rowOffset_;
        a.Col1 += sign * colOffset_;
        a.Col2 += sign * colOffset_;
      };
      move(1);
      const rtl::TScopeExit back([&] { move(-1); });
      file_.SetCommentAt(note.Row + rowOffset_, note.Col + colOffset_, note.Text, u"", note.Box, false,
                         false);
    }
  }

  // Hyperlinks wholly inside the range.
  void CopyHyperlinks() {
    THLinkList& own = file_.HLinks();
    std::vector<TSheetHyperLink> links;
    if (aside_)
      links = aside_->Links;
    else
      view_->HLinks().Visit(range0_, true, [&](const TSheetHyperLink& l) { links.push_back(l); });
    for (const TSheetHyperLink& l : links) {
      TXlsCellRange moved = l.Range;
      moved.Top += rowOffset_;
      moved.Bottom += rowOffset_;
      moved.Left += colOffset_;
      moved.Right += colOffset_;
      if (moved.Bottom <= WbConsts::MaxRowIndex && moved.Right <= WbConsts::MaxColumnIndex)
        own.Add(moved, l.Link);
    }
  }

  // The drawing objects lying in the range, moved with it; withFirstCell takes every object whose first
  // cell lies in the range.
  void CopyObjects(bool withFirstCell) {
    if (worksheets_)
      dest_.CopyObjectsFrom(src_, range0_, rowOffset_, colOffset_, withFirstCell,
                            aside_ ? aside_->Objects : -1);
  }

  // The autofilter, when this sheet has none and the source's lies in the range.
  void CopyAutoFilter() {
    if (file_.HasAutoFilter()) return;
    const TXlsCellRange filter = view_->GetAutoFilterRange();
    if (!filter.IsNull() && range_.HasCell(filter.Top, filter.Left) &&
        range_.HasCell(filter.Bottom, filter.Right) && filter.Top + rowOffset_ <= WbConsts::MaxRowCount &&
        filter.Right + colOffset_ <= WbConsts::MaxColumnCount)
      file_.SetAutoFilter(filter.Top + rowOffset_, filter.Left + colOffset_, filter.Top + rowOffset_,
                          filter.Right + colOffset_);
  }

  // Conditional formats, validations and tables of the same sheet lying inside the range cover the copy
  // too.
  void CopySameSheetRules() {
    if (!sameSheet_) return;
    dest_.ConditionalFormats.CopyRanges(TExcelRange::FromCellRange(range_, true), rowOffset_, colOffset_);
    dest_.DataValidations.CopyRanges(range0_, rowOffset_, colOffset_);
    dest_.CopyTablesInRange(range0_, rowOffset_, colOffset_, file_.activeSheet_);
  }

  // Merged ranges inside the range.
  void CopyMergedRanges() {
    std::vector<TXlsCellRange> merged;
    for (int32_t i = 1; i <= view_->GetCellMergedListCount(); ++i) {
      const TXlsCellRange m = view_->GetCellMergedList(i);
      if (m.Top >= range_.Top && m.Bottom <= range_.Bottom && m.Left >= range_.Left &&
          m.Right <= range_.Right)
        merged.push_back(m);
    }
    for (const TXlsCellRange& m : merged)
      if (m.Bottom + rowOffset_ <= WbConsts::MaxRowCount && m.Right + colOffset_ <= WbConsts::MaxColumnCount)
        file_.MergeCells(m.Top + rowOffset_, m.Left + colOffset_, m.Bottom + rowOffset_,
                         m.Right + colOffset_);
  }

  // The whole sheet from another sheet or workbook: its conditional formats and data validations
  // replace this sheet's, their formulas said in this workbook's terms as the cells' formulas are (a
  // sheet or name this workbook lacks becomes #REF!) and their formats made differential formats of
  // this workbook. One whose formulas cannot be read is left out with a trace entry.
  void ReplaceRules() {
    if (sameSheet_) return;
    const TFormulaTransfer transfer = Transfer();
    TWorkbookGlobals& globals = *file_.workbook_->Globals;
    const TWorkbookGlobals& sourceGlobals = *view_->workbook_->Globals;
    file_.ClearConditionalFormats();
    for (int32_t i = 0; i < src_.ConditionalFormats.Count(); ++i) {
      try {
        TConditionalFormatDXF format = src_.ConditionalFormats.GetItem(i);
        for (TConditionalFormatRuleDXF& rule : format.Rules) {
          rule.DxfIndex = globals.ImportDxf(sourceGlobals, rule.DxfIndex);
          rule.Formula1 = TransferRuleFormula(rule.Formula1, transfer);
          rule.Formula2 = TransferRuleFormula(rule.Formula2, transfer);
          for (TConditionalFormatValueListDXF* values :
               {rule.DataBarDef ? &rule.DataBarDef->Values : nullptr,
                rule.IconSetDef ? &rule.IconSetDef->Values : nullptr,
                rule.ColorScaleDef ? &rule.ColorScaleDef->Values : nullptr})
            if (values)
              for (TConditionalFormatValueObjectDXF& v : *values)
                v.Formula = TransferRuleFormula(v.Formula, transfer);
        }
        dest_.ConditionalFormats.Add(std::move(format));
      } catch (const EVadiDazException& e) {
        ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(
            0, u"A conditional format of the copied sheet is left out: " + e.Message()));
      }
    }
    ReplaceValidations(transfer);
  }

 private:
  static TSheet& ActiveAfterSelecting(TXlsFile& view, int32_t sheet) {
    view.SetActiveSheet(sheet);
    return view.Active();
  }

  // A format of the source is added here once, on first use, with its colours as they look there; a
  // style it names that this workbook lacks comes along first.
  int32_t MapFormat(int32_t xf) {
    if (sameBook_ || xf < 0) return xf;
    if (static_cast<size_t>(xf) >= formatMap_.size()) return 0;
    int32_t& mapped = formatMap_[static_cast<size_t>(xf)];
    if (mapped == -2) mapped = file_.workbook_->Globals->ImportCellXF(*view_->workbook_->Globals, xf);
    return mapped;
  }

  // The source's row r onto row dr: from the range taken aside when there is one.
  void CopyRowSettings(int32_t r, int32_t dr) {
    TRangeAside::TRowSettings row;
    if (!aside_)
      row = TRangeAside::RowSettingsOf(*view_, r);
    else if (static_cast<size_t>(r - range_.Top) < aside_->Rows.size())
      row = aside_->Rows[static_cast<size_t>(r - range_.Top)];
    if (row.Empty) return;
    file_.SetRowHeight(dr, row.Height);
    if (row.XF >= 0) file_.SetRowFormat(dr, MapFormat(row.XF), false);
    file_.SetRowOptions(dr, row.Options);
    if (row.Keep != file_.GetKeepRowsTogether(dr)) file_.KeepRowsTogether(dr, dr, row.Keep, true);
  }

  // The formulas of the source sheet said in this workbook, on the active sheet; the whole sheet copied
  // names itself here.
  TFormulaTransfer Transfer() const {
    return {view_->workbook_.get(), file_.workbook_.get(), sourceSheet_, file_.activeSheet_ + 1, wholeSheet_};
  }

  // The source's data validations replace this sheet's: each keeps its ranges and settings, its
  // formulas said in this workbook's terms.
  void ReplaceValidations(const TFormulaTransfer& transfer) {
    file_.ClearDataValidations();
    TDataValidationList& validations = file_.Validations(file_.activeSheet_ + 1);
    const TDataValidationList& source = view_->Validations(sourceSheet_);
    for (int32_t i = 0; i < source.Count(); ++i) {
      const TDataValidation& v = source.Item(i);
      try {
        TDataValidationRule rule = v.Rule;
        rule.FirstFormula = TransferRuleFormula(v.Rule.FirstFormula, transfer);
        rule.SecondFormula = TransferRuleFormula(v.Rule.SecondFormula, transfer);
        for (const TXlsCellRange& r : v.Ranges) validations.Add(r, rule);
      } catch (const EVadiDazException& e) {
        ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(
            0, u"A data validation of the copied sheet is left out: " + e.Message()));
      }
    }
  }

  TXlsFile& file_;
  TSheet& dest_;
  const std::unique_ptr<TXlsFile> view_;
  const int32_t sourceSheet_;
  TSheet& src_;
  const TRangeAside* aside_;
  const TXlsCellRange range_, range0_;
  const int32_t rowOffset_, colOffset_;
  const bool sameBook_, sameSheet_, worksheets_, allRows_, allCols_, wholeSheet_;
  std::vector<int32_t> formatMap_;
};

void TXlsFile::UpdateObjectPositions() {
  if (!IsOpen() || activeSheet_ < 0 || activeSheet_ >= SheetCount()) return;
  if (ISheetDrawing* drawing = Active().DrawingObjects.get()) drawing->UpdateAnchors();
}

std::unique_ptr<TXlsFile> TXlsFile::CloneSharingData() const {
  CheckOpen();
  auto copy = std::make_unique<TXlsFile>();
  copy->workbook_ = workbook_;
  copy->activeSheet_ = activeSheet_;
  copy->formatName_ = formatName_;
  copy->kept_ = kept_;
  copy->formulaReferenceMode_ = formulaReferenceMode_;
  copy->omitRangeNameFormulas_ = omitRangeNameFormulas_;
  // The caller's settings and events come along.
  copy->ErrorActions = ErrorActions;
  copy->RecoveryMode = RecoveryMode;
  copy->SheetCopyOption = SheetCopyOption;
  copy->workspace_ = workspace_;
  copy->VirtualMode = VirtualMode;
  copy->OnEndReading = OnEndReading;
  copy->OnVirtualCellStartReading = OnVirtualCellStartReading;
  copy->OnVirtualCellRead = OnVirtualCellRead;
  copy->sharesData_ = true;
  return copy;
}

void TXlsFile::InsertAndCopyRange(const TXlsCellRange& range, int32_t destRow, int32_t destCol, int32_t count,
                                  int32_t insertMode, int32_t copyMode, const TXlsFile* source,
                                  int32_t sourceSheet) {
  TWorkbook& book = CheckOpen();
  CheckCellRanges({range});
  CheckRow(destRow);
  CheckCol(destCol);
  recalcPending_ = true;
  // The sheet's links and validations are read before their ranges follow the edit.
  HLinks();
  Validations(activeSheet_ + 1);
  const TXlsCellRange g0 = ZeroBased(range);
  const TXlsCellRange g = g0.Inc();
  int32_t mode = copyMode;
  if (source) {
    CheckIndexRange(sourceSheet, 1, source->SheetCount(), u"SourceSheet");
    if (source == this && sourceSheet == activeSheet_ + 1)
      source = nullptr;
    else
      mode = 2;
  }
  const int32_t h = g.Bottom - g.Top + 1, w = g.Right - g.Left + 1;
  TSheet& sheet = Active();
  // A copy within the sheet (the modes that make no room) may write over its own source: the source is
  // taken aside before the destination is cleared. The modes that make room copy within the sheet in
  // the workbook; copies from elsewhere are made below, block by block, into the room made.
  std::unique_ptr<TRangeAside> aside;
  // The objects under the block, deleted once the copies are made (the copied notes and objects
  // change the drawing meanwhile).
  std::vector<const void*> covered;
  switch (insertMode) {
    case 0:
    case 1: {
      const bool down = insertMode == 0;
      if (!source && copyMode != 2 && count > 0) {
        aside = std::make_unique<TRangeAside>(*this, sheet, g);
        HLinks().Visit(g0, true, [&](const TSheetHyperLink& l) { aside->Links.push_back(l); });
      }
      const int64_t lastRow = destRow - 1 + static_cast<int64_t>(down ? count * int64_t{h} : h) - 1;
      const int64_t lastCol = destCol - 1 + static_cast<int64_t>(down ? w : count * int64_t{w}) - 1;
      if (count > 0 && lastRow <= WbConsts::MaxRowIndex && lastCol <= WbConsts::MaxColumnIndex &&
          copyMode != 5) {
        const TXlsCellRange block = TXlsCellRange::Create(
            destRow - 1, destCol - 1, static_cast<int32_t>(lastRow), static_cast<int32_t>(lastCol));
        // A copy within the sheet copies the objects of its range before those under the block go.
        if (aside) covered = IdentitiesOf(sheet, book.ObjectsInRange(activeSheet_, block));
        book.ArrangeSetRange(activeSheet_, block, !aside);
      }
      if (!source) {
        source = this;
        sourceSheet = activeSheet_ + 1;
      }
      break;
    }
    case 2:
      book.InsertAndCopyRange(activeSheet_, WidenByMode(g0, 2), destRow - 1, destCol - 1, count, 0, mode);
      break;
    case 3:
      book.InsertAndCopyRange(activeSheet_, WidenByMode(g0, 3), destRow - 1, destCol - 1, 0, count, mode);
      break;
    case 4:
      book.InsertAndCopyRange(activeSheet_, g0, destRow - 1, destCol - 1, count, 0, mode);
      break;
    case 5:
      book.InsertAndCopyRange(activeSheet_, g0, destRow - 1, destCol - 1, 0, count, mode);
      break;
    default:
      break;
  }
  if (!source || copyMode == 2 || insertMode < 0 || insertMode > 5) return;
  // The copies, one block at a time.
  const bool vertical = IsVerticalInsertMode(insertMode);
  const int32_t step = vertical ? h : w;
  for (int64_t k = 0; k < int64_t{count} * step; k += step) {
    const int64_t r = vertical ? destRow + k : destRow;
    const int64_t c = vertical ? destCol : destCol + k;
    if (r > WbConsts::MaxRowCount || c > WbConsts::MaxColumnCount) break;
    CopyRangeBlock(g, static_cast<int32_t>(r), static_cast<int32_t>(c), insertMode, copyMode, *source,
                   sourceSheet, aside.get());
  }
  DeleteIdentified(sheet, covered);
}

void TXlsFile::CopyRangeBlock(const TXlsCellRange& range, int32_t destRow, int32_t destCol,
                              int32_t insertMode, int32_t copyMode, const TXlsFile& source,
                              int32_t sourceSheet, const TRangeAside* aside) {
  TBlockCopy block(*this, range, destRow, destCol, source, sourceSheet, aside);
  if (block.WholeSheet()) block.CopyDefaultSizes();
  if (insertMode == 3 || block.AllRows())
    CopyColumnsFromFile(source, sourceSheet, range.Left, destCol, range.ColCount());
  if (block.WholeSheet()) block.ReplaceTables();
  block.CopyCells(insertMode == 2 || block.AllCols(), copyMode);
  block.CopyComments();
  block.CopyHyperlinks();
  // Not for copy mode 3; mode 4 takes every object whose first cell lies in the range.
  if (copyMode != 3) {
    block.CopyObjects(copyMode == 4);
    block.CopyAutoFilter();
  }
  if (block.AllRows() && block.AllCols()) {
    block.ReplaceRules();
  } else {
    block.CopySameSheetRules();
    block.CopyMergedRanges();
  }
}

void TXlsFile::DeleteRange(const TXlsCellRange& range, int32_t insertMode) {
  CheckOpen();
  DeleteRangeOnSheets(activeSheet_ + 1, activeSheet_ + 1, range, insertMode, true);
}

void TXlsFile::DeleteRangeOnSheets(int32_t firstSheet, int32_t lastSheet, const TXlsCellRange& range,
                                   int32_t insertMode, bool clearOnly) {
  TWorkbook& book = CheckOpen();
  CheckCellRanges({range});
  recalcPending_ = true;
  if (lastSheet < firstSheet) return;
  if (insertMode < 0 || insertMode > 5) return;
  const TXlsCellRange g0 = WidenByMode(ZeroBased(range), insertMode);
  for (int32_t sheet = firstSheet; sheet <= lastSheet; ++sheet) {
    CheckSheet(sheet);
    // The sheet's links and validations are read before their ranges follow the edit.
    const int32_t before = activeSheet_;
    activeSheet_ = sheet - 1;
    try {
      HLinks();
      Validations(sheet);
    } catch (...) {
      activeSheet_ = before;
      throw;
    }
    activeSheet_ = before;
    book.DeleteRange(sheet - 1, g0, insertMode, clearOnly);
  }
}

void TXlsFile::MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, int32_t insertMode,
                         bool moveFormulas) {
  TWorkbook& book = CheckOpen();
  CheckCellRanges({range});
  CheckRow(newRow);
  CheckCol(newCol);
  TXlsCellRange g0 = ZeroBased(range);
  if (newRow - 1 == g0.Top && newCol - 1 == g0.Left) return;
  const int32_t h = g0.Bottom - g0.Top + 1, w = g0.Right - g0.Left + 1;
  if (int64_t{newRow} + h - 1 > WbConsts::MaxRowCount || int64_t{newCol} + w - 1 > WbConsts::MaxColumnCount)
    RaiseXlsAdapterError(TXlsAdapterError::CantMoveRangeOutsideSheet);
  recalcPending_ = true;
  HLinks();
  Validations(activeSheet_ + 1);
  g0 = WidenByMode(g0, insertMode);
  const int32_t r = newRow - 1, c = newCol - 1;
  if (insertMode == 0 || insertMode == 1) {
    book.MoveRange(activeSheet_, g0, r, c, moveFormulas);
    UpdateObjectPositions();
    return;
  }
  if (ZeroBased(range).HasCell(r, c)) RaiseXlsAdapterError(TXlsAdapterError::InsertDestinationInsideRange);
  // Where the range stands once room is made: cells shift right (modes 3 and 5) or down (2 and 4).
  const bool right = insertMode == 3 || insertMode == 5;
  TPieces p = right ? PiecesAfterRoom(g0, r, c) : PiecesAfterRoom(g0.Transpose(), c, r);
  if (!right) {
    p.P1 = p.P1.Transpose();
    if (p.HasP2) p.P2 = p.P2.Transpose();
  }
  InsertAndCopyRange(range, newRow, newCol, 1, insertMode, 2);
  book.MoveRange(activeSheet_, p.P1, r, c, moveFormulas);
  if (p.HasP2) book.MoveRange(activeSheet_, p.P2, right ? r + p.D : r, right ? c : c + p.D, moveFormulas);
  if (p.HasP2) book.DeleteRange(activeSheet_, p.P2, insertMode, true);
  book.DeleteRange(activeSheet_, p.P1, insertMode, true);
  UpdateObjectPositions();
}

}  // namespace workbook
