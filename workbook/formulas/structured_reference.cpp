/*
 * Turns the bracket text of a table reference into specifier flags and a first and last column,
 * and writes such a reference back as text. TBracketReader does the parsing, with column ids when
 * a table definition is at hand and with names alone otherwise. A deferred token is parsed later:
 * it and its entry in a TPendingStructRefList point at each other, and ResolveEach fills the
 * tokens in once their tables can be looked up. Whichever of the two goes first clears the other's
 * pointer, so that neither is left pointing at a destroyed object.
 */
#include "workbook/formulas/structured_reference.h"

#include <typeinfo>

#include "workbook/cells/keywords.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {

std::u16string CharText(char16_t c) { return std::u16string(1, c); }

// Blank bracket text is written as "[]", so a reference to the whole table never shows stray
// spaces. Both the error messages and GetText build their text here.
std::u16string FullText(const std::u16string& tableName, const std::u16string& bracketText) {
  bool blank = true;
  for (char16_t c : bracketText)
    if (!CharIsWhiteSpace(c)) blank = false;
  return tableName + (blank ? u"[]" : u"[" + bracketText + u"]");
}

// Reads one bracket text; positions in messages count in TableName[bracket text].
class TBracketReader {
 public:
  // table_ and text_ are references to the caller's strings, so a reader must not outlive them.
  TBracketReader(const std::u16string& tableName, const std::u16string& text, IFormulaWorkbook* workbook,
                 int32_t sheet, ITableDefinition* definition)
      : table_(tableName), text_(text), workbook_(workbook), sheet_(sheet), definition_(definition) {}

  TStructRefArgs Read() {
    // The columns start as the table's whole range, and text that names no column, such as
    // "#Totals", leaves them so. The column names stay empty then, which tells GetText to write no
    // column. Without a definition the ids are -1.
    args_.Clear();
    if (definition_ != nullptr && definition_->ColumnCount() > 0) {
      args_.FirstColumn = definition_->ColumnAt(0).Id;
      args_.LastColumn = definition_->ColumnAt(definition_->ColumnCount() - 1).Id;
    } else {
      args_.FirstColumn = args_.LastColumn = -1;
    }
    // This return also makes sure that text_.back() below has a character to read.
    if (text_.empty()) return args_;
    if (SkipWhiteSpace()) args_.SpaceInsideBrackets = true;
    if (pos_ < Len()) {
      const char16_t c = text_[pos_];
      if (c == u'@') {
        ++pos_;
        // "@" may stand alone, before a bracketed list as in "@[A]:[B]", or before one plain
        // column name as in "@A". Alone it keeps the whole column range.
        args_.Specifiers |= sref::ThisRow;
        SkipWhiteSpace();
        if (pos_ < Len() && text_[pos_] == u'[')
          ParseItemList();
        else if (pos_ < Len())
          ApplyItem(TStructRefToken::UnescapeColumnName(text_.substr(pos_)), true, false);
      } else if (c == u'[') {
        ParseItemList();
      } else {
        // Text without inner brackets is a single item up to its end. It may be a column name or a
        // specifier such as "#All", which ApplyItem tells apart.
        ApplyItem(TStructRefToken::UnescapeColumnName(text_.substr(pos_)), true, false);
      }
    }
    if (CharIsWhiteSpace(text_.back())) args_.SpaceInsideBrackets = true;
    return args_;
  }

 private:
  // What was read last in an item list. A comma or a colon must follow an item, and an item must
  // not follow another directly.
  enum class Kind { Start, Item, Comma, Colon };

  size_t Len() const { return text_.size(); }
  bool SkipWhiteSpace() {
    const size_t start = pos_;
    while (pos_ < Len() && CharIsWhiteSpace(text_[pos_])) ++pos_;
    return pos_ != start;
  }
  // Counts from 0 in the full text: with the table name Sales, index 0 of the bracket text is
  // position 6, after five letters and the bracket.
  int32_t ErrorPosition(size_t index) const { return static_cast<int32_t>(table_.size() + 1 + index); }
  [[noreturn]] void Unexpected(char16_t c, size_t index) const {
    RaiseCoreError(TCoreError::UnexpectedCharacter,
                   {CharText(c), ErrorPosition(index), FullText(table_, text_)});
  }

  // Reads to the end of the text. In "[#Headers],[A]:[B]" the first item sets a flag, A sets both
  // column ids and the first name, and B, read after the colon, replaces the last id and sets the
  // last name.
  void ParseItemList() {
    Kind previous = Kind::Start;
    bool colonSeen = false;
    while (pos_ < Len()) {
      SkipWhiteSpace();
      if (pos_ >= Len()) break;
      const size_t at = pos_;
      const char16_t c = text_[pos_];
      if (c == u',') {
        ++pos_;
        // Remembered so that GetText writes the separator as it was typed.
        if (pos_ < Len() && CharIsWhiteSpace(text_[pos_])) args_.SpaceAfterComma = true;
        if (previous != Kind::Item) Unexpected(u',', at);
        previous = Kind::Comma;
      } else if (c == u':') {
        ++pos_;
        // One colon at most is accepted, since a reference has a single column range.
        if (previous != Kind::Item || colonSeen) Unexpected(u':', at);
        colonSeen = true;
        previous = Kind::Colon;
      } else if (c == u'[') {
        if (previous == Kind::Item) Unexpected(u'[', at);
        std::u16string item = ReadBracketedName();
        // The name is already unescaped by ReadBracketedName; unescaping it again would drop
        // apostrophes that belong to it.
        ApplyItem(item, !colonSeen, colonSeen);
        previous = Kind::Item;
      } else {
        Unexpected(c, at);
      }
      SkipWhiteSpace();
    }
  }

  // Starts on the opening bracket and stops after the closing one. An apostrophe makes the next
  // character part of the name, so "[A'[1']]" gives A[1]. Running out of text reports the position
  // of the opening bracket, not of the end.
  std::u16string ReadBracketedName() {
    const size_t open = pos_;
    ++pos_;
    std::u16string name;
    while (true) {
      if (pos_ >= Len())
        RaiseCoreError(TCoreError::MissingClosingBracket, {FullText(table_, text_), ErrorPosition(open)});
      const char16_t c = text_[pos_];
      if (c == u'\'') {
        if (pos_ + 1 >= Len())
          RaiseCoreError(TCoreError::MissingClosingBracket, {FullText(table_, text_), ErrorPosition(open)});
        name += text_[pos_ + 1];
        pos_ += 2;
        continue;
      }
      ++pos_;
      if (c == u']') return name;
      name += c;
    }
  }

  // Specifiers match in any letter case and add up as flags without touching the columns. Anything
  // else is a column name.
  void ApplyItem(const std::u16string& item, bool firstPart, bool secondPart) {
    switch (StructRefItemTag(StrToLowerInvariant(item))) {
      case 33:
        args_.Specifiers |= sref::All;
        return;
      case 37:
        args_.Specifiers |= sref::Data;
        return;
      case 46:
        args_.Specifiers |= sref::Headers;
        return;
      case 55:
        args_.Specifiers |= sref::ThisRow;
        return;
      case 56:
        args_.Specifiers |= sref::Totals;
        return;
      default:
        break;
    }
    const int32_t id = FindColumnId(item);
    // A single column sets both ids but leaves LastColumnName empty. A filled LastColumnName is
    // what marks a range for GetText.
    if (firstPart) {
      args_.FirstColumn = id;
      args_.FirstColumnName = item;
    }
    args_.LastColumn = id;
    if (secondPart) args_.LastColumnName = item;
  }

  // Without a definition the name cannot be checked, so -1 is returned and no error raised. With
  // one, an id below 1 means that the table has no such column.
  int32_t FindColumnId(const std::u16string& name) const {
    if (definition_ == nullptr) return -1;
    const TTableColumnDefinition column = definition_->ColumnByName(name, workbook_, sheet_);
    if (column.Id < 1) RaiseCoreError(TCoreError::FormulaColumnNotFound, {name, FullText(table_, text_)});
    return column.Id;
  }

  const std::u16string& table_;
  const std::u16string& text_;
  IFormulaWorkbook* workbook_;
  int32_t sheet_;
  ITableDefinition* definition_;
  TStructRefArgs args_;
  size_t pos_ = 0;
};

}  // namespace

TStructRefToken::TStructRefToken(IFormulaWorkbook* workbook, int32_t externSheet, std::u16string tableName,
                                 const std::u16string& bracketText, const std::u16string& formulaText,
                                 int32_t position, bool deferred)
    : TBaseParsedToken(0), ExternSheet(externSheet), TableName(std::move(tableName)) {
  // The bracket text is not kept in the token; the pending entry holds it until ResolvePending
  // parses it.
  if (deferred) return;
  IFormulaWorkbook* target = TargetWorkbook(workbook);
  int32_t sheet = -1;
  ITableDefinition* definition = nullptr;
  if (target != nullptr) {
    sheet = target->GetTableSheet(TableName);
    definition = target->GetTable(TableName);
  }
  // A missing table is an error when the search was in the given workbook itself. For a table of
  // another workbook, linked or not, the brackets are parsed without ids and the names kept. The
  // member TableName is used because the parameter has been moved from.
  if (definition != nullptr || target != workbook) {
    Args = ParseBracketText(TableName, bracketText, target, sheet, definition);
  } else {
    RaiseCoreError(TCoreError::TableNotFoundInFormula, {TableName, position, formulaText});
  }
}

// The names in args decide the columns: when the workbook has the table, both ids are looked up
// again, and an empty name gives -1. The ids in args stay as given when there is no workbook or no
// such table.
TTokenPtr<TStructRefToken> TStructRefToken::CreateFromArgs(IFormulaWorkbook* workbook, int32_t externSheet,
                                                           std::u16string tableName,
                                                           const TStructRefArgs& args) {
  TTokenPtr<TStructRefToken> token(new TStructRefToken());
  token->ExternSheet = externSheet;
  token->TableName = std::move(tableName);
  token->Args = args;
  if (workbook != nullptr) {
    const int32_t sheet = workbook->GetTableSheet(token->TableName);
    if (ITableDefinition* d = workbook->GetTable(token->TableName)) {
      auto id = [&](const std::u16string& n) {
        return n.empty() ? -1 : d->ColumnByName(n, workbook, sheet).Id;
      };
      token->Args.FirstColumn = id(args.FirstColumnName);
      token->Args.LastColumn = id(args.LastColumnName);
    }
  }
  return token;
}

// Returns the given workbook for a reference without a sheet entry or with one inside the
// workbook. For an outside entry it returns the linked workbook, or null after reporting the file
// as unsupported. That report is made on each such call, GetText's included.
IFormulaWorkbook* TStructRefToken::TargetWorkbook(IFormulaWorkbook* workbook) const {
  if (ExternSheet < 0 || workbook == nullptr) return workbook;
  bool outside = false;
  std::u16string file, first, last;
  workbook->GetExternSheetInfo(ExternSheet, outside, file, first, last);
  if (!outside) return workbook;
  IFormulaWorkbook* linked = workbook->GetLinkedWorkbook(file);
  if (linked == nullptr) workbook->AddUnsupportedFormula(4, file);
  return linked;
}

// pending_ is left out on purpose of ownership: the list entry points at the original, and a copy
// sharing it would clear that entry when destroyed.
TStructRefToken::TStructRefToken(const TStructRefToken& other)
    : TBaseParsedToken(other), ExternSheet(other.ExternSheet), TableName(other.TableName), Args(other.Args) {}

TStructRefToken::~TStructRefToken() {
  // The entry stays in its list with a null token, which ResolveEach skips.
  if (pending_ != nullptr) pending_->Token = nullptr;
}

void TStructRefToken::RenameTable(const std::u16string& oldName, const std::u16string& newName) {
  if (StrEqualsMode(TableName, oldName, 1)) TableName = newName;
}

bool TStructRefToken::SameToken(const TBaseParsedToken* other) const {
  // The exact type is compared first, which makes the cast below valid and keeps a derived token
  // from equalling a plain one.
  if (other == nullptr || typeid(*other) != typeid(*this)) return false;
  const auto* o = static_cast<const TStructRefToken*>(other);
  return o->ExternSheet == ExternSheet && StrEqualsMode(o->TableName, TableName, 1) && o->Args == Args;
}

// An empty table name stands for the table around the formula's cell. The entry counts rows and
// columns one lower than GetTableNameAt, so row 4 and column 2 are asked for as 5 and 3. The name
// is set before the parse, so that it is there for ResolveEach if the parse throws. A table that
// is not found raises nothing here.
void TStructRefToken::ResolvePending(IFormulaWorkbook& workbook, const TPendingStructRef& pending) {
  if (TableName.empty())
    TableName = workbook.GetTableNameAt(pending.SheetIndex, pending.Row + 1, pending.Col + 1);
  IFormulaWorkbook* target = TargetWorkbook(&workbook);
  ITableDefinition* definition = target != nullptr ? target->GetTable(TableName) : nullptr;
  Args = ParseBracketText(TableName, pending.BracketText, nullptr, -1, definition);
}

TStructRefArgs TStructRefToken::ParseBracketText(const std::u16string& tableName,
                                                 const std::u16string& bracketText,
                                                 IFormulaWorkbook* workbook, int32_t sheet,
                                                 ITableDefinition* definition) {
  return TBracketReader(tableName, bracketText, workbook, sheet, definition).Read();
}

std::u16string TStructRefToken::EscapeColumnName(bool fileForm, const std::u16string& name) {
  std::u16string out;
  out.reserve(name.size());
  for (char16_t c : name) {
    // "@" is escaped outside the file form alone: a@b is written a'@b there and unchanged in the
    // file form.
    if (c == u'#' || c == u'\'' || c == u'[' || c == u']' || (c == u'@' && !fileForm)) out += u'\'';
    out += c;
  }
  return out;
}

// Undoes EscapeColumnName: each apostrophe is dropped and the character after it kept as it is,
// even another apostrophe. One at the very end is dropped.
std::u16string TStructRefToken::UnescapeColumnName(const std::u16string& name) {
  std::u16string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == u'\'') {
      if (i + 1 < name.size()) out += name[++i];
      continue;
    }
    out += name[i];
  }
  return out;
}

// Column names come from the definition by id when it is there, so a renamed column shows its
// present name. Otherwise the names stored in Args are written.
std::u16string TStructRefToken::GetText(bool fileForm, IFormulaWorkbook* workbook) const {
  IFormulaWorkbook* target = TargetWorkbook(workbook);
  ITableDefinition* definition = nullptr;
  int32_t sheet = -1;
  if (target != nullptr && target->HasTable(TableName)) {
    definition = target->GetTable(TableName);
    sheet = target->GetTableSheet(TableName);
  }

  std::u16string text;
  int32_t count = 0;
  bool firstBracketed = false;
  auto append = [&](const std::u16string& item, bool afterColon, bool escape) {
    const std::u16string written = escape ? EscapeColumnName(fileForm, item) : item;
    if (count == 0) {
      // A lone name with a blank at either edge gets its own brackets at once; read back without
      // them, the leading blank would be taken for spacing and not for part of the name.
      const bool edgeBlank =
          !written.empty() && (CharIsWhiteSpace(written.front()) || CharIsWhiteSpace(written.back()));
      if (edgeBlank) {
        text = u"[" + written + u"]";
        firstBracketed = true;
      } else {
        text = written;
      }
    } else {
      // The first item gets brackets once a second one follows: "#Headers" and then A give
      // "[#Headers],[A]". "@" takes neither brackets nor a separator, so it gives "@[A]" and, with
      // a last column, "@[A]:[B]".
      if (count == 1 && !firstBracketed && text != u"@") text = u"[" + text + u"]";
      if (text != u"@") text += afterColon ? u":" : Args.SpaceAfterComma ? u", " : u",";
      text += u"[" + written + u"]";
    }
    ++count;
  };

  // Specifiers are written in this fixed order, whatever order they were read in.
  if (Args.Specifiers & sref::All) append(u"#All", false, false);
  if (Args.Specifiers & sref::Headers) append(u"#Headers", false, false);
  if (Args.Specifiers & sref::Data) append(u"#Data", false, false);
  if (Args.Specifiers & sref::Totals) append(u"#Totals", false, false);
  if (Args.Specifiers & sref::ThisRow) append(fileForm ? u"#This Row" : u"@", false, false);
  if (!Args.FirstColumnName.empty()) {
    if (definition != nullptr && Args.FirstColumn >= 0) {
      const std::u16string first = definition->ColumnById(Args.FirstColumn, target, sheet).Name;
      // An empty name means that the table no longer has the column; the error text then replaces
      // the whole reference, table name included.
      if (first.empty()) return ErrorCodeToText(23);
      append(first, false, true);
      if (!Args.LastColumnName.empty()) {
        const std::u16string last = definition->ColumnById(Args.LastColumn, target, sheet).Name;
        if (last.empty()) return ErrorCodeToText(23);
        append(last, true, true);
      }
    } else {
      append(Args.FirstColumnName, false, true);
      if (!Args.LastColumnName.empty()) append(Args.LastColumnName, true, true);
    }
  }
  // One flag covers both edges, so a blank read at either end is written at both.
  if (Args.SpaceInsideBrackets) text = u" " + text + u" ";
  return FullText(TableName, text);
}

bool TVirtualModeStructRefToken::SameToken(const TBaseParsedToken* other) const {
  if (other == nullptr || typeid(*other) != typeid(*this)) return false;
  const auto* o = static_cast<const TVirtualModeStructRefToken*>(other);
  // The bracket text is compared as written because this token holds no parsed columns; letter
  // case counts here.
  return o->TableName == TableName && o->BracketText == BracketText;
}

// Without this a token that outlives the list would write into a destroyed entry from its own
// destructor.
TPendingStructRefList::~TPendingStructRefList() {
  for (TPendingStructRef& entry : entries_)
    if (entry.Token != nullptr) entry.Token->pending_ = nullptr;
}

void TPendingStructRefList::Add(TPendingStructRef entry) {
  entries_.push_back(std::move(entry));
  // The token keeps the address of this element, so entries_ must be a container whose push_back
  // leaves earlier elements in place.
  TPendingStructRef& added = entries_.back();
  if (added.Token == nullptr) return;
  // A token waits for one entry: an earlier list's entry forgets it.
  if (added.Token->pending_ != nullptr) added.Token->pending_->Token = nullptr;
  added.Token->pending_ = &added;
}

// Drops entries from the end until count are left: with 5 entries and a count of 3 the last two
// go. Their tokens are detached first and stay unresolved. A negative count changes nothing.
void TPendingStructRefList::TruncateTo(int32_t count) {
  if (count < 0) return;
  while (entries_.size() > static_cast<size_t>(count)) {
    if (entries_.back().Token != nullptr) entries_.back().Token->pending_ = nullptr;
    entries_.pop_back();
  }
}

// Each entry is tried on its own, so one failure does not stop the rest. onFailure may be empty;
// otherwise it gets the entry's position in the list and the first error.
void TPendingStructRefList::ResolveEach(IFormulaWorkbook& workbook, const TEachFailure& onFailure) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TPendingStructRef& entry = entries_[i];
    if (entry.Token == nullptr) continue;
    try {
      entry.Token->ResolvePending(workbook, entry);
    } catch (const EVadiDazException& e) {
      // The token keeps its stored names; its text is written from them.
      try {
        // Parsing without a definition skips the column check, so a reference to an unknown column
        // still keeps its names. Text with a syntax error throws again, and the token is then left
        // with no columns or specifiers.
        entry.Token->Args = TStructRefToken::ParseBracketText(entry.Token->TableName, entry.BracketText,
                                                              nullptr, -1, nullptr);
      } catch (const EVadiDazException&) {
        entry.Token->Args.Clear();
        entry.Token->Args.FirstColumn = entry.Token->Args.LastColumn = -1;
      }
      if (onFailure) onFailure(static_cast<int32_t>(i), e);
    }
  }
}

}  // namespace workbook
