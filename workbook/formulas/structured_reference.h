// Structured (table) references: Table1[Col], Table1[[#Headers],[A]:[B]], Table1[@Col]. A token keeps
// the table name, an EXTERNSHEET index for a table of another workbook and the parsed bracket part.
// While an xlsx workbook loads, tokens are made deferred and completed once every table is known.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workbook/formulas/parsed_token.h"

namespace workbook {

class ITableDefinition;
class EVadiDazException;

// Item specifier bits.
namespace sref {
constexpr uint8_t All = 1, Headers = 2, Data = 4, Totals = 8, ThisRow = 16;
}

struct TStructRefArgs {
  int32_t FirstColumn = 0;
  int32_t LastColumn = 0;
  uint8_t Specifiers = 0;
  std::u16string FirstColumnName;
  std::u16string LastColumnName;
  bool SpaceAfterComma = false;
  bool SpaceInsideBrackets = false;

  void Clear() { *this = TStructRefArgs(); }
  bool operator==(const TStructRefArgs&) const = default;
};

struct TPendingStructRef;

class TStructRefToken : public TBaseParsedToken {
 public:
  // Deferred: Args stay cleared until ResolvePending. Otherwise the bracket text is read against the
  // workbook's table (TCoreError::UnexpectedCharacter, TCoreError::TableNotFoundInFormula,
  // TCoreError::TableNotFound, TCoreError::MissingClosingBracket, TCoreError::FormulaColumnNotFound).
  TStructRefToken(IFormulaWorkbook* workbook, int32_t externSheet, std::u16string tableName,
                  const std::u16string& bracketText, const std::u16string& formulaText, int32_t position,
                  bool deferred);
  // The given Args; with a workbook the column ids are looked up again by name (TCoreError::TableNotFound).
  static TTokenPtr<TStructRefToken> CreateFromArgs(IFormulaWorkbook* workbook, int32_t externSheet,
                                                   std::u16string tableName, const TStructRefArgs& args);
  // A token that goes while it waits to be completed leaves its entry of the pending list empty.
  ~TStructRefToken() override;
  TESS_TOKEN_DOCLONE(TStructRefToken)
  int32_t GetId() const override { return ptg::Err; }
  int32_t GetBaseId() const override { return ptg::StructRef; }
  int32_t GetKindId() const override { return ptg::StructRef; }
  int32_t GetExternSheet() const override { return ExternSheet; }
  void RenameTable(const std::u16string& oldName, const std::u16string& newName) override;
  // Structured references are the same when they name the same book, table (ignoring case) and
  // bracket part.
  bool SameToken(const TBaseParsedToken* other) const override;

  // Completes a deferred token (TCoreError::UnexpectedCharacter, TCoreError::MissingClosingBracket,
  // TCoreError::FormulaColumnNotFound for a bracket part the table cannot hold).
  void ResolvePending(IFormulaWorkbook& workbook, const TPendingStructRef& pending);
  // The reference as formula text, or "#REF!" for a column the table no longer has. A table the
  // workbook does not hold is written from the stored names.
  std::u16string GetText(bool fileForm, IFormulaWorkbook* workbook) const;

  // Reads a bracket text; -1 ids without a definition.
  static TStructRefArgs ParseBracketText(const std::u16string& tableName, const std::u16string& bracketText,
                                         IFormulaWorkbook* workbook, int32_t sheet,
                                         ITableDefinition* definition);
  static std::u16string EscapeColumnName(bool fileForm, const std::u16string& name);
  static std::u16string UnescapeColumnName(const std::u16string& name);

  int32_t ExternSheet;
  std::u16string TableName;
  TStructRefArgs Args;

 protected:
  // A copy waits for no entry of a pending list.
  TStructRefToken(const TStructRefToken& other);

 private:
  friend class TPendingStructRefList;
  TStructRefToken() : TBaseParsedToken(0), ExternSheet(-1) {}
  IFormulaWorkbook* TargetWorkbook(IFormulaWorkbook* workbook) const;
  TPendingStructRef* pending_ = nullptr;  // the entry that completes this token, while it waits
};

// A structured reference kept as its two texts (cells read in virtual mode); never resolved.
class TVirtualModeStructRefToken : public TBaseParsedToken {
 public:
  TVirtualModeStructRefToken(std::u16string tableName, std::u16string bracketText)
      : TBaseParsedToken(0), TableName(std::move(tableName)), BracketText(std::move(bracketText)) {}
  TESS_TOKEN_DOCLONE(TVirtualModeStructRefToken)
  int32_t GetId() const override { return ptg::Err; }
  int32_t GetBaseId() const override { return ptg::VirtualStructRef; }
  int32_t GetKindId() const override { return ptg::VirtualStructRef; }
  bool SameToken(const TBaseParsedToken* other) const override;
  std::u16string GetText() const { return TableName + u"[" + BracketText + u"]"; }

  std::u16string TableName;
  std::u16string BracketText;

 protected:
  TVirtualModeStructRefToken(const TVirtualModeStructRefToken&) = default;
};

// A token to complete once the workbook's tables are loaded; the token belongs to its list. Token is
// nil once the token has gone before it was completed (a formula replaced while the workbook loads).
struct TPendingStructRef {
  TStructRefToken* Token;
  int32_t SheetIndex;
  int32_t Row;
  int32_t Col;
  std::u16string BracketText;
};

class TPendingStructRefList {
 public:
  TPendingStructRefList() = default;
  TPendingStructRefList(const TPendingStructRefList&) = delete;
  TPendingStructRefList& operator=(const TPendingStructRefList&) = delete;
  ~TPendingStructRefList();
  void Add(TPendingStructRef entry);
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  const TPendingStructRef& operator[](int32_t i) const { return entries_[static_cast<size_t>(i)]; }
  // Withdraws the entries added after the list had this many (those of a parse that failed).
  void TruncateTo(int32_t count);
  // Completes every entry in order; entries whose token has gone are passed over. An entry that cannot
  // be completed keeps its token's stored names (ids -1) and is reported through the callback with its
  // index and error; the others still complete. The callback may rethrow (the entries after it are then
  // left as they are).
  using TEachFailure = std::function<void(int32_t index, const EVadiDazException& error)>;
  void ResolveEach(IFormulaWorkbook& workbook, const TEachFailure& onFailure = nullptr);

 private:
  // Entries keep their places while others are added: each waiting token points at its own.
  std::deque<TPendingStructRef> entries_;
};

}  // namespace workbook
