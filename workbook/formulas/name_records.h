// Defined names: the NAME record (TNameRecord) with its optional texts, the NAMECMT record that
// carries a name's comment, and the workbook's list of names with a sorted cache that makes lookups
// by text and scope binary searches. Name tokens point into the list by 1-based position.
//
// Scope: SheetIndex is the 0-based sheet of a sheet-level name, -1 for a workbook-level name.
// Built-in names (print area, titles, filter range...) keep their one-character code as Name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/cells/structural_edit.h"
#include "workbook/formulas/token_list.h"

namespace workbook {

class IFormulaWorkbook;
class TNameRecordList;
class TReferences;
struct TDeletedRanges;
struct TXlsNamedRange;

// NAME option bits.
namespace name_flags {
constexpr uint32_t Hidden = 0x0001, Function = 0x0002, VbProcedure = 0x0004, Macro = 0x0008, BuiltIn = 0x0020,
                   FunctionGroup = 0x0FC0, Published = 0x2000, WorkbookParameter = 0x4000;
}

bool IsBuiltinNameCode(int32_t code);

class TNameCmtRecord : public TBaseRecord {
 public:
  // NAMECMT record data; TXlsAdapterError::ErrorReadingRecord when the texts run past the data.
  static std::unique_ptr<TNameCmtRecord> Create(const uint8_t* data, size_t size);
  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext*) const override { return nullptr; }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override { return nullptr; }
  int32_t Id() const override { return 0x0894; }
  void SaveToStream(IRecordWriter&, TRecordSaveContext*) const override {}
  int64_t TotalSize() const override { return 0; }
  int64_t TotalSizeNoHeaders() const override { return 0; }

  std::u16string Name, Comment;
};

class TNameRecord : public TBaseRecord {
 public:
  TNameRecord() = default;
  // NAME record data. Data shorter than 10 bytes, or a name or text running past the data, is xls
  // TXlsAdapterError::ErrorReadingRecord; a record that ends before or right after the name has an empty
  // formula. A formula that cannot be converted: with tolerant loading the name stays with an empty formula
  // and an error-trace entry; otherwise TXlsAdapterError::FormulaNotSupported.
  static std::unique_ptr<TNameRecord> CreateFromBiff8(IFormulaWorkbook& workbook, const uint8_t* data,
                                                      size_t size);
  // Takes the tokens over (nil: empty formula).
  static std::unique_ptr<TNameRecord> CreateFromValues(
      std::unique_ptr<TParsedTokenList> tokens, uint32_t optionFlags, std::u16string name,
      std::u16string shortcut, int32_t sheetIndex, std::u16string customMenu = {},
      std::u16string description = {}, std::u16string helpTopic = {}, std::u16string statusBar = {},
      std::u16string comment = {});
  // A name from a named-range description: its name, scope (NameSheetIndex 1-based, 0 for the
  // workbook level), options and comment; the formula is the description's formula text or the 3-D
  // reference to its sheet and cells (0-based).
  static std::unique_ptr<TNameRecord> CreateFromNamedRange(const TXlsNamedRange& range,
                                                           IFormulaWorkbook& workbook);
  std::unique_ptr<TNameRecord> CopyWithoutFormula() const;

  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext*) const override { return NewInstanceCopy(); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return 0x0018; }
  void SaveToStream(IRecordWriter&, TRecordSaveContext*) const override {}
  int64_t TotalSize() const override { return 0; }
  int64_t TotalSizeNoHeaders() const override { return 0; }

  const std::u16string& GetName() const { return Name; }
  bool IsBuiltIn() const {
    return (OptionFlags & name_flags::BuiltIn) != 0 || (Name.size() == 1 && Name[0] < 14);
  }
  // The name as a user reads it: built-in names without their "_xlnm." prefix ("Print_Area").
  std::u16string DisplayName() const;
  const TParsedTokenList& Tokens() const { return *tokens_; }
  TParsedTokenList& Tokens() { return *tokens_; }
  // Takes the tokens over (nil: empty formula).
  void SetTokens(std::unique_ptr<TParsedTokenList> tokens);
  // True when a 3-D reference of the formula names no EXTERNSHEET entry (index 0xFFFF in a file):
  // the name has no sheet to point at.
  bool RefersToNoSheet() const;
  // Flags the names this name's formula uses; a token that fails is TXlsAdapterError::ErrorInWorksheetName.
  void FlagUsedNames(TDeletedRanges& ranges);

  std::u16string Name;
  uint32_t OptionFlags = 0;
  std::u16string Comment;
  int32_t ListIndex = -1;
  std::u16string ShortcutKey;
  int32_t SheetIndex = -1;
  std::u16string CustomMenu, Description, HelpTopic, StatusBar;

 private:
  std::unique_ptr<TParsedTokenList> tokens_ = std::make_unique<TParsedTokenList>();
};

// The records of a list sorted by Name (case-insensitive), then SheetIndex.
class TNameCache {
 public:
  // Position of an entry, or the complement of the insertion point; with anySheet any entry of
  // that text may answer.
  int32_t Search(const std::u16string& text, int32_t sheet, bool anySheet) const;
  int32_t IndexOf(const std::u16string& text, int32_t sheet) const;
  int32_t GetNameIndex(const TNameRecordList& list, const std::u16string& text, int32_t sheet) const;
  int32_t RecordIndex(const TNameRecordList& list, const TNameRecord* record) const;
  // Calls back with the list index of every record of that text, any sheet; true stops.
  void ForEachNamed(const TNameRecordList& list, const std::u16string& text,
                    const std::function<bool(int32_t)>& callback) const;

  void Added(TNameRecord* record, int32_t index, int32_t count);
  void Deleted(const TNameRecord* record, int32_t index, int32_t count);
  bool IndexesValid() const { return indexesValid_; }
  int32_t Count() const { return static_cast<int32_t>(sorted_.size()); }
  const TNameRecord* At(int32_t position) const { return sorted_[static_cast<size_t>(position)]; }

 private:
  int32_t Compare(const TNameRecord* item, const std::u16string& upperText, int32_t sheet,
                  bool anySheet) const;
  std::vector<TNameRecord*> sorted_;
  mutable bool indexesValid_ = true;
};

class TNameRecordList {
 public:
  int32_t Count() const { return static_cast<int32_t>(records_.size()); }
  // TXlsAdapterError::PropertyIndexOutOfRange naming "Index" outside the list.
  TNameRecord* GetItem(int32_t index) const;
  // Appends; answers the index.
  int32_t Add(std::unique_ptr<TNameRecord> record);
  // Puts a record in place of the one at the index, which is freed.
  void Replace(int32_t index, std::unique_ptr<TNameRecord> record);
  // Removes and frees the record at the index.
  void Delete(int32_t index);
  // 0-based sheet, -1 for the workbook level; index or -1.
  int32_t FindName(int32_t sheetIndex, const std::u16string& text) const;
  // 1-based sheet; when missing and alsoWorkbookLevel, the workbook-level name.
  int32_t FindName(const std::u16string& text, int32_t sheet, bool alsoWorkbookLevel) const;
  void Reindex() const;
  // Gives the comment to the first name of that text without one; dropped when there is none.
  void AttachComment(const TNameCmtRecord& comment);
  // The record at the index keeps everything but its formula.
  void ClearNameFormula(int32_t index);
  // Flags the names every name's formula uses, from the last name to the first, leaving out names
  // local to sheets firstSheet .. firstSheet + sheetCount - 1 (0-based).
  void FlagUsedNames(int32_t firstSheet, int32_t sheetCount, TDeletedRanges& ranges);
  // Adds the described name, or replaces the name of the same text and scope; answers its index. A
  // one-character built-in name gets the built-in option. A new name equal to a table's name is xls
  // TXlsAdapterError::NameIsTableName; a new name that is not valid (and no macro name)
  // TXlsAdapterError::InvalidNamedRangeName. A new built-in name calls BuiltInNameAdded.
  int32_t SetNamedRange(const TXlsNamedRange& range, IFormulaWorkbook& workbook);
  // Called when a built-in name joins the list (the workbook globals drop their COUNTRY record).
  std::function<void()> BuiltInNameAdded;
  // Walks every formula of the workbook outside the names through TTokenManipulator::FlagUsedNames.
  using TFormulaWalk = std::function<void(TDeletedRanges&)>;
  // Deletes the name at the index (0-based; TXlsAdapterError::PropertyIndexOutOfRange naming "Index" outside
  // the list). A name that a formula of the workbook or of another name uses stays, with an empty formula;
  // otherwise it goes and the name tokens of every formula that point past it are renumbered.
  void DeleteName(int32_t index, IFormulaWorkbook* workbook, TReferences* references,
                  const TFormulaWalk& walkFormulas);
  // Every name's formula follows a structural edit of a sheet: its 3-D references to that sheet move,
  // and those whose cells the edit removes become reference errors.
  void ArrangeReferences(const TStructuralEdit& edit, IFormulaWorkbook* workbook);
  // The text of a name in formulas: the file form writes built-in names as "_xlnm." texts; names
  // that do not read as names are quoted. TXlsAdapterError::PropertyIndexOutOfRange naming "NameIndex"
  // outside the list.
  std::u16string GetNameText(int32_t index, bool fileForm) const;
  void AppendNameText(int32_t index, bool fileForm, std::u16string& out) const;
  const TNameCache& Cache() const { return cache_; }

 private:
  std::vector<TRecordPtr<TNameRecord>> records_;
  TNameCache cache_;
};

}  // namespace workbook
