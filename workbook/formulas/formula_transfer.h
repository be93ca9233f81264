// A formula copied from one workbook into another, said again in the destination's terms: what the
// formula names through the source's own tables (its sheets through the EXTERNSHEET table, its defined
// names, its tables, the calls kept in its function cache) is looked up in the destination.
//
// The rule: a sheet, defined name or table is found in the destination by its name (a sheet-level name
// in the scope the formula text would read it in there); one the destination lacks becomes a reference
// error (#REF!), never another sheet or name. When the source's sheet itself is copied, references to
// it name the copy. References to other books keep naming the same file and sheets; add-in functions
// and macro function names are registered in the destination; a DDE or OLE link becomes #REF!. Plain
// references, constants and operators stay as they are.
#pragma once

#include <cstdint>

#include "workbook/formulas/token_list.h"

namespace workbook {

class IFormulaWorkbook;

// The copy context of a formula between two workbooks.
struct TFormulaTransfer {
  IFormulaWorkbook* Source = nullptr;  // the workbook the tokens were read in
  IFormulaWorkbook* Dest = nullptr;    // the workbook they go to
  int32_t SourceFormulaSheet = 0;      // the formula's sheet in the source (1-based)
  int32_t DestFormulaSheet = 0;        // its sheet in the destination (1-based)
  bool SheetCopied = false;            // the whole source sheet is copied onto DestFormulaSheet
  bool GetIsOtherWorkbook() const { return Source != Dest; }
};

// The tokens of a list copied from the source (clones made within the source) said again in the
// destination, in place. Tokens of the source's function cache are replaced by tokens of the
// destination's. TCoreError::InternalError without both workbooks.
void TransferTokens(TParsedTokenList& tokens, const TFormulaTransfer& transfer);

}  // namespace workbook
