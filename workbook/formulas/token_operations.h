// Operations over a formula's token list that the record readers need after conversion: whether it
// points into the EXTERNSHEET table, anchoring or shifting its relative references, and the pass
// that flags (then renumbers) the defined names formulas use when names are removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/cells/structural_edit.h"
#include "workbook/formulas/token_list.h"

namespace workbook {

class IFormulaWorkbook;
class TNameRecordList;
class TReferences;

// The bookkeeping of a name clean-up: one flag per defined name (1 = in use) and, once names are
// removed, the count of removed names before each position.
struct TDeletedRanges {
  TDeletedRanges(int32_t nameCount, TNameRecordList* names, TReferences* references,
                 IFormulaWorkbook* workbook)
      : Used(static_cast<size_t>(nameCount), 0),
        RemovedBefore(static_cast<size_t>(nameCount), 0),
        Names(names),
        References(references),
        Workbook(workbook) {}
  int32_t NameCount() const { return static_cast<int32_t>(Used.size()); }
  // Every position from index on has one more removed name before it.
  void AddRemovedName(int32_t index);

  std::vector<uint8_t> Used;
  std::vector<int32_t> RemovedBefore;
  TNameRecordList* Names;
  TReferences* References;     // nil: no EXTERNSHEET table (name-X tokens are left alone)
  IFormulaWorkbook* Workbook;  // nil: no tables to check structured references against
  bool Renumbering = false;
};

// True when a token has base id 0x39, 0x3A or 0x3B (and 0x23 with includeNames).
bool UsesExternSheets(const TParsedTokenList& tokens, bool includeNames);
// Relative cell and area references (N forms) become plain references at the cell.
void AnchorRelativeRefs(TParsedTokenList& tokens, int32_t row, int32_t col, int32_t kind);
// Relative parts of N-form and 3-D references move by the offsets, wrapped into the sheet.
void ShiftRelativeRefs(TParsedTokenList& tokens, int32_t rowOffset, int32_t colOffset, int32_t kind);

// The formula a token list belongs to: its sheet (0-based; -1 for a defined name, whose plain
// references belong to no sheet) and its cell (-1 for none; N-form references are offsets from it).
struct TFormulaPlace {
  int32_t Sheet = -1;
  int32_t Row = -1, Col = -1;
};

// The sheet of this workbook (0-based) that an EXTERNSHEET entry names alone; -1 for another
// workbook, a run of several sheets, no sheet or an entry the table lacks.
int32_t LocalSheetOfExternSheet(IFormulaWorkbook* workbook, int32_t externSheet);

// The references of the tokens into the edited sheet follow a structural edit of that sheet: plain
// references when the formula sits on it, 3-D references (resolved through the workbook; nil leaves
// them alone) when they name it alone. Absolute and relative parts both follow; a reference whose
// cells the edit removes becomes a reference error. N-form references are rebased on the formula's
// new cell when the edit moves it. Shared-formula and table pointers follow their host cell. True
// when a token changed.
bool ArrangeTokens(TParsedTokenList& tokens, const TStructuralEdit& edit, const TFormulaPlace& place,
                   IFormulaWorkbook* workbook);

// A formula copied rowOffset rows and colOffset columns away: the relative parts of its plain and
// 3-D references move by the distance (a reference pushed off the sheet becomes a reference error);
// N-form references, being offsets from the cell, stay; shared-formula and table pointers move.
void ArrangeCopiedTokens(TParsedTokenList& tokens, int32_t rowOffset, int32_t colOffset);

// A sheet copied from fromSheet to toSheet (0-based): 3-D references naming fromSheet alone name
// toSheet (its EXTERNSHEET entry added when missing). True when a token changed.
bool ArrangeCopiedSheetTokens(TParsedTokenList& tokens, int32_t fromSheet, int32_t toSheet,
                              IFormulaWorkbook* workbook);

// A token the name pass could not handle: its id and the engine's message.
struct TTokenFailure {
  int32_t TokenId;
  std::u16string Message;
};

class TTokenManipulator {
 public:
  // Flagging mode: sets the flag of every name the tokens use (and of the names those use);
  // structured references to missing tables become reference errors. Renumbering mode: lowers
  // each name token's index by the names removed before it. A token that fails raises
  // TTokenFailure; a token that refers to a removed name is an internal error.
  static void FlagUsedNames(TParsedTokenList& tokens, TDeletedRanges& ranges);
};

}  // namespace workbook
