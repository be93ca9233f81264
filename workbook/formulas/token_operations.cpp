/*
 * Walks over a formula's tokens and adapts cell references, sheet references and name indexes when
 * cells, sheets or names around them change. For a structural edit, a reference is read into
 * absolute coordinates against the formula's old cell, moved by the edit, and written back against
 * the new cell. Removing names takes two passes that share one TDeletedRanges: with Renumbering
 * off, names in use are marked in Used; with it on, the surviving indexes are lowered by the
 * counts in RemovedBefore. The marking pass must have covered every formula first, or renumbering
 * throws.
 */
#include "workbook/formulas/token_operations.h"

#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/function_table.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/name_records.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/references.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/formulas/table_tokens.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/sheet_limits.h"

namespace workbook {

// Indexes are positions before any removal. With five zero counts, removing 1 and then 3 gives 0,
// 1, 1, 2, 2, so the name at position 4 moves down by 2. A negative index raises every count.
void TDeletedRanges::AddRemovedName(int32_t index) {
  for (size_t i = index < 0 ? 0 : static_cast<size_t>(index); i < RemovedBefore.size(); ++i)
    ++RemovedBefore[i];
}

bool UsesExternSheets(const TParsedTokenList& tokens, bool includeNames) {
  for (int32_t i = tokens.Count() - 1; i >= 0; --i) {
    const int32_t base = tokens.GetToken(i)->GetBaseId();
    if (base == ptg::NameX || base == ptg::Ref3d || base == ptg::Area3d) return true;
    if (includeNames && base == ptg::Name) return true;
  }
  return false;
}

void AnchorRelativeRefs(TParsedTokenList& tokens, int32_t row, int32_t col, int32_t kind) {
  for (int32_t i = tokens.Count() - 1; i >= 0; --i) {
    const int32_t base = tokens.GetToken(i)->GetBaseId();
    if (base != ptg::RefN && base != ptg::AreaN) continue;
    // MakeCurrentAbsolute works at the read position, so the caller's position is lost. Tokens are
    // replaced one for one, which keeps the loop's indexes right.
    tokens.SetPosition(i);
    tokens.MakeCurrentAbsolute(row, col, kind);
  }
}

void ShiftRelativeRefs(TParsedTokenList& tokens, int32_t rowOffset, int32_t colOffset, int32_t kind) {
  for (int32_t i = tokens.Count() - 1; i >= 0; --i) {
    TBaseParsedToken* t = tokens.GetToken(i);
    const int32_t base = t->GetBaseId();
    if (base != ptg::RefN && base != ptg::AreaN && base != ptg::Ref3d && base != ptg::Area3d) continue;
    // Changes the tokens in place and leaves the read position alone, unlike AnchorRelativeRefs.
    if (auto* ref = dynamic_cast<TBaseRefToken*>(t)) ref->ShiftRelative(rowOffset, colOffset, kind);
  }
}

// ---- structural edits ----

int32_t LocalSheetOfExternSheet(IFormulaWorkbook* workbook, int32_t externSheet) {
  // Answers a 0-based sheet, or -1 whenever the reference is not to exactly one sheet of this
  // workbook.
  if (workbook == nullptr || externSheet < 0 || externSheet == 0xFFFF) return -1;
  bool outside = false;
  std::u16string file, first, last;
  try {
    workbook->GetExternSheetInfo(externSheet, outside, file, first, last);
  } catch (const EVadiDazException&) {
    // A lookup that raises counts as not local, so one bad index does not stop the whole edit.
    return -1;
  }
  // A span over several sheets has different first and last names and is not resolved to a single
  // sheet.
  if (outside || first.empty() || first != last) return -1;
  const int32_t sheet = workbook->GetSheetIndex(first, false);
  // GetSheetIndex counts from 1: an answer of 3 becomes 2, and anything below 1 becomes -1.
  return sheet >= 1 ? sheet - 1 : -1;
}

namespace {

// A reference token's cells as absolute 0-based coordinates, read against a base cell (N forms).
struct TRefBox {
  int32_t R1 = 0, C1 = 0, R2 = 0, C2 = 0;
};

bool HasRelativePart(const TBaseRefToken& t) {
  if (const auto* r = dynamic_cast<const TRefToken*>(&t)) return !r->RowAbsolute || !r->ColAbsolute;
  // The cast is unchecked: a reference token that is not a TRefToken has to be a TAreaToken.
  // ReadBox and WriteBox rely on the same rule.
  const auto& a = static_cast<const TAreaToken&>(t);
  return !a.Row1Absolute || !a.Col1Absolute || !a.Row2Absolute || !a.Col2Absolute;
}

// kind: the sheet the N form's offsets wrap in.
int32_t ReadRow(int32_t v, bool absolute, bool relativeForm, int32_t baseRow, int32_t kind) {
  if (absolute || !relativeForm) return v;
  // An offset of -3 read from base row 10 is row 7. The sum is made in 64 bits so that it cannot
  // overflow before the cast.
  return WrapRowIndex(static_cast<int32_t>(static_cast<int64_t>(v) + baseRow), kind);
}
int32_t ReadCol(int32_t v, bool absolute, bool relativeForm, int32_t baseCol, int32_t kind) {
  if (absolute || !relativeForm) return v;
  return WrapColIndex(v + baseCol, kind);
}
int32_t WriteRow(int32_t v, bool absolute, bool relativeForm, int32_t baseRow, int32_t kind) {
  if (absolute || !relativeForm) return v;
  // The reverse of ReadRow: row 7 written from base row 12 is the offset -5.
  return WrapRowOffset(v - baseRow, false, kind);
}
int16_t WriteCol(int32_t v, bool absolute, bool relativeForm, int32_t baseCol, int32_t kind) {
  if (absolute || !relativeForm) return static_cast<int16_t>(v);
  return static_cast<int16_t>(WrapColOffset(v - baseCol, false, kind));
}

TRefBox ReadBox(const TBaseRefToken& t, int32_t baseRow, int32_t baseCol) {
  const bool n = t.IsRelativeForm();
  TRefBox b;
  if (const auto* r = dynamic_cast<const TRefToken*>(&t)) {
    b.R1 = b.R2 = ReadRow(r->Row, r->RowAbsolute, n, baseRow, t.WrapKind);
    b.C1 = b.C2 = ReadCol(r->Col, r->ColAbsolute, n, baseCol, t.WrapKind);
    return b;
  }
  const auto& a = static_cast<const TAreaToken&>(t);
  b.R1 = ReadRow(a.Row1, a.Row1Absolute, n, baseRow, t.WrapKind);
  b.R2 = ReadRow(a.Row2, a.Row2Absolute, n, baseRow, t.WrapKind);
  b.C1 = ReadCol(a.Col1, a.Col1Absolute, n, baseCol, t.WrapKind);
  b.C2 = ReadCol(a.Col2, a.Col2Absolute, n, baseCol, t.WrapKind);
  return b;
}

// The base may differ from the one the box was read with. If the formula's cell moves from row 10
// to 12 and the target stays at row 7, the stored offset goes from -3 to -5. For a single cell
// only R1 and C1 are used.
void WriteBox(TBaseRefToken& t, const TRefBox& b, int32_t baseRow, int32_t baseCol) {
  const bool n = t.IsRelativeForm();
  if (auto* r = dynamic_cast<TRefToken*>(&t)) {
    r->Row = WriteRow(b.R1, r->RowAbsolute, n, baseRow, t.WrapKind);
    r->Col = WriteCol(b.C1, r->ColAbsolute, n, baseCol, t.WrapKind);
    return;
  }
  auto& a = static_cast<TAreaToken&>(t);
  a.Row1 = WriteRow(b.R1, a.Row1Absolute, n, baseRow, t.WrapKind);
  a.Row2 = WriteRow(b.R2, a.Row2Absolute, n, baseRow, t.WrapKind);
  a.Col1 = WriteCol(b.C1, a.Col1Absolute, n, baseCol, t.WrapKind);
  a.Col2 = WriteCol(b.C2, a.Col2Absolute, n, baseCol, t.WrapKind);
}

bool IsSingleCell(int32_t base) { return base == ptg::Ref || base == ptg::RefN || base == ptg::Ref3d; }

}  // namespace

bool ArrangeTokens(TParsedTokenList& tokens, const TStructuralEdit& edit, const TFormulaPlace& place,
                   IFormulaWorkbook* workbook) {
  if (edit.IsEmpty()) return false;
  // Where the formula's own cell stands after the edit (N forms are offsets from it).
  int32_t newRow = place.Row, newCol = place.Col;
  if (place.Sheet >= 0 && place.Sheet == edit.Sheet && place.Row >= 0 && place.Col >= 0 &&
      ArrangeCell(edit, newRow, newCol) == TEditResult::Deleted) {
    // A formula cell that is itself deleted has no new place, so the old one is kept and cellMoved
    // stays false.
    newRow = place.Row;
    newCol = place.Col;
  }
  const bool cellMoved = newRow != place.Row || newCol != place.Col;
  bool changed = false;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    TBaseParsedToken* t = tokens.GetToken(i);
    const int32_t base = t->GetBaseId();
    int32_t sheet;
    switch (base) {
      case ptg::Ref:
      case ptg::Area:
      case ptg::RefN:
      case ptg::AreaN:
      case ptg::Exp:
      case ptg::Tbl:
        // References without a sheet belong to the sheet the formula stands on.
        sheet = place.Sheet;
        break;
      case ptg::Ref3d:
      case ptg::Area3d:
        sheet = LocalSheetOfExternSheet(workbook, t->GetExternSheet());
        break;
      default:
        continue;
    }
    // Unresolved sheets are -1, and the first test keeps them from matching an edit whose sheet is
    // also negative.
    const bool onSheet = sheet >= 0 && sheet == edit.Sheet;
    if (base == ptg::Exp || base == ptg::Tbl) {
      if (!onSheet) continue;
      int32_t* row;
      int32_t* col;
      if (auto* e = AsExp_TokenOrNil(t)) {
        row = &e->Row;
        col = &e->Col;
      } else if (auto* tbl = dynamic_cast<TTableToken*>(t)) {
        row = &tbl->Row;
        col = &tbl->Col;
      } else {
        continue;
      }
      // The edit works on copies, and only a Moved result is written back; any other result leaves
      // the token as it was.
      int32_t r = *row, c = *col;
      if (ArrangeCell(edit, r, c) == TEditResult::Moved) {
        *row = r;
        *col = c;
        changed = true;
      }
      continue;
    }
    auto* ref = dynamic_cast<TBaseRefToken*>(t);
    if (ref == nullptr) continue;
    const bool rebase = ref->IsRelativeForm() && HasRelativePart(*ref);
    // Offsets from an unknown cell (a defined name) cannot be placed on the sheet.
    if (rebase && (place.Row < 0 || place.Col < 0)) continue;
    // A reference to another sheet still has to be rewritten when its offsets count from a cell
    // that has moved.
    if (!onSheet && !(rebase && cellMoved)) continue;
    // Read against the old cell, since the stored offsets still count from there.
    TRefBox box = ReadBox(*ref, place.Row, place.Col);
    TEditResult result = TEditResult::Unchanged;
    if (onSheet) {
      result = IsSingleCell(base) ? ArrangeCell(edit, box.R1, box.C1)
                                  : ArrangeArea(edit, box.R1, box.C1, box.R2, box.C2);
      if (IsSingleCell(base)) {
        // ArrangeCell was given only the first corner, so the second follows it to keep the box
        // one cell.
        box.R2 = box.R1;
        box.C2 = box.C1;
      }
    }
    if (result == TEditResult::Deleted) {
      ref->MakeRefError();
      changed = true;
      continue;
    }
    // An unchanged target is not enough to stop: relative offsets must be recomputed if the
    // formula's own cell moved.
    if (result == TEditResult::Unchanged && !(rebase && cellMoved)) continue;
    WriteBox(*ref, box, newRow, newCol);
    changed = true;
  }
  return changed;
}

// Points the 3-D references that name the source sheet at the copy. References without a sheet
// need nothing, as they follow the sheet their formula is on. Both sheet arguments are 0-based.
bool ArrangeCopiedSheetTokens(TParsedTokenList& tokens, int32_t fromSheet, int32_t toSheet,
                              IFormulaWorkbook* workbook) {
  if (workbook == nullptr || fromSheet == toSheet || fromSheet < 0 || toSheet < 0) return false;
  bool changed = false;
  int32_t target = -1;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    TBaseParsedToken* t = tokens.GetToken(i);
    const int32_t base = t->GetBaseId();
    if (base != ptg::Ref3d && base != ptg::Area3d) continue;
    if (LocalSheetOfExternSheet(workbook, t->GetExternSheet()) != fromSheet) continue;
    // Added at the first match and reused for later ones, so a formula without such references
    // adds no entry to the workbook. The call counts sheets from 1.
    if (target < 0) target = workbook->AddLocalSheetReference(toSheet + 1);
    t->SetExternSheet(target);
    changed = true;
  }
  return changed;
}

void ArrangeCopiedTokens(TParsedTokenList& tokens, int32_t rowOffset, int32_t colOffset) {
  if (rowOffset == 0 && colOffset == 0) return;
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    TBaseParsedToken* t = tokens.GetToken(i);
    const int32_t base = t->GetBaseId();
    if (auto* e = AsExp_TokenOrNil(t)) {
      // The cell these tokens point to moves by the full offset, without the range check made for
      // references below.
      e->Row += rowOffset;
      e->Col += colOffset;
      continue;
    }
    if (auto* tbl = dynamic_cast<TTableToken*>(t)) {
      tbl->Row += rowOffset;
      tbl->Col += colOffset;
      continue;
    }
    if (base != ptg::Ref && base != ptg::Area && base != ptg::Ref3d && base != ptg::Area3d) continue;
    auto* ref = dynamic_cast<TBaseRefToken*>(t);
    // Relative forms store offsets from their cell, so they are already right at the new place.
    if (ref == nullptr || ref->IsRelativeForm()) continue;
    bool off = false;
    // Absolute parts stay. Row 2 with an offset of -5 gives -3, which leaves the value alone and
    // sets off; the 64-bit sum keeps large offsets from overflowing.
    auto row = [&](int32_t& v, bool absolute) {
      if (absolute) return;
      const int64_t n = static_cast<int64_t>(v) + rowOffset;
      if (n < 0 || n > WbConsts::MaxRowIndex)
        off = true;
      else
        v = static_cast<int32_t>(n);
    };
    auto col = [&](int16_t& v, bool absolute) {
      if (absolute) return;
      const int64_t n = static_cast<int64_t>(v) + colOffset;
      if (n < 0 || n > WbConsts::MaxColumnIndex)
        off = true;
      else
        v = static_cast<int16_t>(n);
    };
    if (auto* r = dynamic_cast<TRefToken*>(ref)) {
      row(r->Row, r->RowAbsolute);
      col(r->Col, r->ColAbsolute);
    } else {
      auto* a = static_cast<TAreaToken*>(ref);
      row(a->Row1, a->Row1Absolute);
      row(a->Row2, a->Row2Absolute);
      col(a->Col1, a->Col1Absolute);
      col(a->Col2, a->Col2Absolute);
    }
    // One corner off the sheet turns the whole reference into an error, even if the other corner
    // still fits.
    if (off) ref->MakeRefError();
  }
}

namespace {

// A name token that refers to a removed name: the flagging pass was not run over every formula.
class ERemovedNameReference : public EVadiDazException {
 public:
  ERemovedNameReference()
      : EVadiDazException(
            u"Can't delete ranges that have references. Excel does not do it, and doesn't provide a way to "
            u"create invalid references for ranges.") {}
};

void FlagName(TDeletedRanges& ranges, int32_t position) {
  if (position < 0 || position >= ranges.NameCount()) return;
  // Ends the recursion for names that refer to each other: if A uses B and B uses A, the second
  // visit to A returns here. The mark must therefore be set before descending into the name's
  // record.
  if (ranges.Used[static_cast<size_t>(position)] != 0) return;
  ranges.Used[static_cast<size_t>(position)] = 1;
  // A used name keeps the names in its own formula in use as well, so the marking goes on through
  // its record.
  if (ranges.Names != nullptr && position < ranges.Names->Count())
    ranges.Names->GetItem(position)->FlagUsedNames(ranges);
}

void HandleNameToken(TNameToken& name, TDeletedRanges& ranges) {
  // Tokens count names from 1, the arrays from 0. Indexes outside the arrays are left untouched in
  // both passes.
  const int32_t p = name.NameIndex - 1;
  if (p < 0 || p >= ranges.NameCount()) return;
  if (!ranges.Renumbering) {
    FlagName(ranges, p);
    return;
  }
  // Raised instead of renumbering, because a name that was never marked may be among those
  // removed.
  if (ranges.Used[static_cast<size_t>(p)] == 0) throw ERemovedNameReference();
  // Index 5 is position 4; with two names removed before it, the token ends up with index 3.
  name.NameIndex -= ranges.RemovedBefore[static_cast<size_t>(p)];
}

}  // namespace

void TTokenManipulator::FlagUsedNames(TParsedTokenList& tokens, TDeletedRanges& ranges) {
  for (int32_t i = tokens.Count() - 1; i >= 0; --i) {
    TBaseParsedToken* t = tokens.GetToken(i);
    try {
      if (TBaseFunctionToken* f = AsFunctionTokenOrNil(t); f != nullptr && f->GetFunctionData() != nullptr &&
                                                           !f->GetFunctionData()->GetPrefixedName().empty()) {
        if (!ranges.Renumbering && ranges.Names != nullptr) {
          const auto* data = f->GetFunctionData();
          // Such a function is matched to a name record by its text, which keeps that record in
          // use. No index is involved, so the renumbering pass passes over these tokens.
          const int32_t n = ranges.Names->FindName(-1, data->GetPrefixedName());
          if (n >= 0) FlagName(ranges, n);
        }
        continue;
      }
      const int32_t base = t->GetBaseId();
      if (base == ptg::Name || base == ptg::NameX) {
        auto* name = dynamic_cast<TNameToken*>(t);
        if (name == nullptr) continue;
        if (base == ptg::NameX) {
          // The index of a NameX token is used only if References reports its sheet as local;
          // otherwise it could hit an unrelated name here. Without References all of them are
          // skipped.
          if (ranges.References == nullptr || !ranges.References->IsLocalSheetRef(name->GetExternSheet()))
            continue;
        }
        HandleNameToken(*name, ranges);
        continue;
      }
      if (auto* s = dynamic_cast<TStructRefToken*>(t)) {
        // Done in the marking pass only, and only for table references that carry no extern sheet
        // and do name a table.
        if (ranges.Renumbering || s->GetExternSheet() >= 0 || s->TableName.empty()) continue;
        if (ranges.Workbook != nullptr && !ranges.Workbook->HasTable(s->TableName)) {
          tokens.SetPosition(i);
          // The replacement releases the token, so t and s must not be used after this call.
          tokens.ReplaceCurrentWithRefError();
        }
      }
    } catch (const TTokenFailure&) {
      throw;
    } catch (const ERemovedNameReference&) {
      // This class derives from EVadiDazException, so its handler must stand before the general
      // one or the error would be wrapped as a token failure.
      throw;
    } catch (const EVadiDazException& e) {
      // Other errors are passed on with the id of the token being handled, so the caller can tell
      // where the formula failed.
      throw TTokenFailure{t->GetId(), e.Message()};
    }
  }
}

}  // namespace workbook
