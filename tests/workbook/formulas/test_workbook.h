// A small workbook for the formula tests: sheets, defined names, an EXTERNSHEET table and tables.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/references.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook::test {

// A table whose fields a test may set directly. The column lookups read Columns alone and ignore
// the workbook and sheet passed to them.
class FakeTable : public ITableDefinition {
 public:
  std::u16string Name;
  int32_t Sheet = 1;
  // Both ends belong to the table, so the defaults describe the single cell in row 1, column 1.
  int32_t Top = 1, Left = 1, Bottom = 1, Right = 1;  // 1-based, header row included
  std::vector<TTableColumnDefinition> Columns;

  int32_t ColumnCount() const override { return static_cast<int32_t>(Columns.size()); }
  TTableColumnDefinition ColumnAt(int32_t position) const override {
    // Positions count from 0. In a table without columns the allowed range is 0 to -1, so any
    // position raises.
    if (position < 0 || position >= ColumnCount())
      RaiseCoreError(TCoreError::ParameterOutOfRange,
                     {std::u16string(u"columnPosition"), position, int32_t{0}, ColumnCount() - 1});
    return Columns[static_cast<size_t>(position)];
  }
  TTableColumnDefinition ColumnById(int32_t id, IFormulaWorkbook*, int32_t) const override {
    for (const auto& c : Columns)
      if (c.Id == id) return c;
    // An unknown id gives a default-constructed definition and no error, unlike a wrong position.
    // The lookup by name does the same.
    return {};
  }
  TTableColumnDefinition ColumnByName(const std::u16string& name, IFormulaWorkbook*, int32_t) const override {
    for (const auto& c : Columns)
      if (StrEqualsMode(c.Name, name, 1)) return c;
    return {};
  }
};

// An in-memory workbook whose public lists a test fills before it runs formula code. The methods
// hand out positions in these lists and only append to them, so an index already given out keeps
// its meaning.
class FakeWorkbook : public IFormulaWorkbook {
 public:
  struct Name {
    std::u16string Text;
    // Other values are sheet numbers counted from 1, as in GetSheetName.
    int32_t Sheet;  // 0 global
    bool IsFunction = false;
  };
  struct ExternSheet {
    // The methods below also store -1 for names resolved without a book and 9 for a book not given
    // by a digit.
    int32_t Book;  // 0 own workbook, n external link n
    std::u16string First, Last;
  };

  std::vector<std::u16string> Sheets{u"Sheet1", u"Sheet2", u"Sheet3"};
  std::vector<Name> Names;
  std::vector<ExternSheet> ExternSheets;
  // Runs parallel to ExternSheets. FindOrAddExtern grows both; a test that adds to ExternSheets by
  // hand must add a list here too, or GetExternNameIndex raises from at().
  std::vector<std::vector<std::u16string>> ExternNames;  // per EXTERNSHEET entry of a linked book
  // Held by pointer, so that the addresses returned by AddTable and GetTable stay valid when the
  // vector grows.
  std::vector<std::unique_ptr<FakeTable>> Tables;
  // Kind and text of each reported formula, in the order of the calls, for a test to look at.
  std::vector<std::pair<int32_t, std::u16string>> Unsupported;
  TFunctionCache Cache;
  bool AcceptUnknown = false;
  bool Tolerant = false;
  bool R1C1 = false;
  int32_t Actions = 0x10;

  TFunctionCache& GetFunctionCache() override { return Cache; }
  bool R1C1References() const override { return R1C1; }
  bool AcceptUnknownIdentifiers() const override { return AcceptUnknown; }
  bool TolerantLoading() const override { return Tolerant; }
  int32_t ErrorActions() const override { return Actions; }

  int32_t SheetCount() const override { return static_cast<int32_t>(Sheets.size()); }
  std::u16string GetSheetName(int32_t sheet) const override {
    // Sheet numbers start at 1, so sheet 1 is Sheets[0], and 0 raises just like a number past the
    // end.
    if (sheet < 1 || sheet > SheetCount())
      RaiseCoreError(TCoreError::ParameterOutOfRange,
                     {std::u16string(u"sheet"), sheet, int32_t{1}, SheetCount()});
    return Sheets[static_cast<size_t>(sheet - 1)];
  }
  // Returns a number from 1. For a missing name, raise chooses between an error and -1.
  int32_t GetSheetIndex(const std::u16string& name, bool raise) const override {
    for (size_t i = 0; i < Sheets.size(); ++i)
      if (StrEqualsMode(Sheets[i], name, 1)) return static_cast<int32_t>(i + 1);
    if (raise) RaiseCoreError(TCoreError::SheetDoesNotExist, {name});
    return -1;
  }

  void GetExternSheetInfo(int32_t index, bool& outside, std::u16string& file, std::u16string& first,
                          std::u16string& last) override {
    if (index < 0 || index >= static_cast<int32_t>(ExternSheets.size()))
      RaiseXlsAdapterError(TXlsAdapterError::PropertyIndexOutOfRange,
                           {index, std::u16string(u"Sheet Reference"), int32_t{0},
                            static_cast<int32_t>(ExternSheets.size()) - 1});
    const ExternSheet& e = ExternSheets[static_cast<size_t>(index)];
    outside = e.Book != 0;
    // The number is written as one character, so just books 1 to 9 read as digits: book 2 gives
    // [2]. The own workbook gives an empty file.
    file = outside ? u"[" + std::u16string(1, char16_t(u'0' + e.Book)) + u"]" : u"";
    first = e.First;
    last = e.Last;
  }
  void GetSheetRefText(int32_t index, bool, bool, std::u16string& out) override {
    bool outside = false;
    std::u16string file, first, last;
    GetExternSheetInfo(index, outside, file, first, last);
    // file is "[n]": the book by its number.
    const std::u16string_view book = outside ? std::u16string_view(file).substr(1, file.size() - 2) : u"";
    // For [2] the view holds the 2 between the brackets. It points into file, which therefore has
    // to live until this call returns.
    TReferences::AppendSheetPrefix(!outside, u"", book, first, last, out);
  }
  // Names are compared exactly here, so callers pass the workbook's own spelling if a reference
  // typed in another case is to share the entry.
  int32_t FindOrAddExtern(int32_t book, const std::u16string& first, const std::u16string& last) {
    for (size_t i = 0; i < ExternSheets.size(); ++i)
      if (ExternSheets[i].Book == book && ExternSheets[i].First == first && ExternSheets[i].Last == last)
        return static_cast<int32_t>(i);
    ExternSheets.push_back({book, first, last});
    // Keeps the list of names in step with ExternSheets, under the same index.
    ExternNames.emplace_back();
    return static_cast<int32_t>(ExternSheets.size() - 1);
  }
  int32_t AddLocalSheetReference(int32_t sheet) override {
    // 0xFFFF stands for no particular sheet and is stored with empty names; other numbers go
    // through GetSheetName and raise when out of range.
    const std::u16string name = sheet == 0xFFFF ? u"" : GetSheetName(sheet);
    return FindOrAddExtern(0, name, name);
  }
  int32_t GetExternSheetIndexEx(const std::u16string& text, bool allowRanges, bool readingMode, bool, bool,
                                bool& isOwn, int32_t& sheet) override {
    std::u16string rest = text;
    int32_t book = 0;
    if (!rest.empty() && rest[0] == u'[') {
      const size_t close = rest.find(u']');
      const std::u16string bookText = rest.substr(1, close - 1);
      rest = rest.substr(close + 1);
      // In reading mode a leading digit is the book's number, so [2]Data means book 2. Outside
      // reading mode, or for a file name, the book is 9. Only the first character counts.
      book = readingMode && !bookText.empty() && bookText[0] >= u'0' && bookText[0] <= u'9'
                 ? bookText[0] - u'0'
                 : 9;
    }
    const size_t colon = rest.find(u':');
    // Without a colon both ends are the same sheet. A:C gives A and C, provided the caller allows
    // ranges.
    std::u16string first = colon == std::u16string::npos ? rest : rest.substr(0, colon);
    std::u16string last = colon == std::u16string::npos ? rest : rest.substr(colon + 1);
    if (colon != std::u16string::npos && !allowRanges) RaiseCoreError(TCoreError::InvalidCell, {text});
    isOwn = book == 0;
    if (isOwn) {
      // Both lookups raise for an unknown sheet, so -1 never reaches the indexing below. Taking
      // the stored names back gives differently typed references one entry.
      const int32_t a = GetSheetIndex(first, true), b = GetSheetIndex(last, true);
      first = Sheets[static_cast<size_t>(a - 1)];
      last = Sheets[static_cast<size_t>(b - 1)];
      sheet = a;
    } else {
      // A sheet of another book has no number here; for the own book, sheet is the first of the
      // range.
      sheet = 0;
    }
    return FindOrAddExtern(book, first, last);
  }
  int32_t GetExternNameIndex(int32_t externSheet, const std::u16string& name) override {
    auto& list = ExternNames.at(static_cast<size_t>(externSheet));
    for (size_t i = 0; i < list.size(); ++i)
      if (StrEqualsMode(list[i], name, 1)) return static_cast<int32_t>(i);
    // Added names are stored in upper case, so Rate comes back from GetNameText as RATE.
    list.push_back(StrToUpperInvariant(name));
    return static_cast<int32_t>(list.size() - 1);
  }
  void ResolveExternName(const std::u16string& name, int32_t& externSheet, int32_t& nameIndex) override {
    // Names resolved this way share one entry with book -1 and empty sheet names, and differ by
    // their name index alone.
    externSheet = FindOrAddExtern(-1, u"", u"");
    nameIndex = GetExternNameIndex(externSheet, name);
  }
  void AddUnsupportedFormula(int32_t kind, const std::u16string& text) override {
    Unsupported.push_back({kind, text});
  }

  // Looks on the given sheet first and turns to global names only when asked, so a sheet's name
  // hides a global one of the same text. The result counts from 0, or is -1.
  int32_t FindName(const std::u16string& name, int32_t sheet, bool globalFallback) const override {
    for (size_t i = 0; i < Names.size(); ++i)
      if (Names[i].Sheet == sheet && StrEqualsMode(Names[i].Text, name, 1)) return static_cast<int32_t>(i);
    if (globalFallback)
      for (size_t i = 0; i < Names.size(); ++i)
        if (Names[i].Sheet == 0 && StrEqualsMode(Names[i].Text, name, 1)) return static_cast<int32_t>(i);
    return -1;
  }
  // Takes the first name with this text whatever its sheet. A missing one is added as a global
  // function.
  int32_t FindNameIndex(const std::u16string& name, bool) override {
    for (size_t i = 0; i < Names.size(); ++i)
      if (StrEqualsMode(Names[i].Text, name, 1)) return static_cast<int32_t>(i);
    Names.push_back({name, 0, true});
    return static_cast<int32_t>(Names.size() - 1);
  }
  int32_t LookupNameIndex(const std::u16string& name, int32_t sheet, int32_t) override {
    // Without the global fallback, a name known only globally still gets a new entry for this
    // sheet.
    const int32_t found = FindName(name, sheet, false);
    if (found >= 0) return found;
    Names.push_back({name, sheet, false});
    return static_cast<int32_t>(Names.size() - 1);
  }
  std::u16string GetNameText(int32_t externSheet, int32_t nameIndex) const override {
    // A negative externSheet means the name has no sheet reference and is returned bare. Indexes
    // out of range give the error text and do not raise.
    if (externSheet < 0) {
      if (nameIndex < 0 || nameIndex >= static_cast<int32_t>(Names.size())) return u"#NAME?";
      return Names[static_cast<size_t>(nameIndex)].Text;
    }
    if (externSheet >= static_cast<int32_t>(ExternSheets.size())) return u"#NAME?";
    const ExternSheet& e = ExternSheets[static_cast<size_t>(externSheet)];
    if (e.Book == 0) {
      if (nameIndex < 0 || nameIndex >= static_cast<int32_t>(Names.size())) return u"#NAME?";
      const Name& n = Names[static_cast<size_t>(nameIndex)];
      // A name that belongs to a sheet is shown with it: Rate on sheet 2 becomes Sheet2!Rate,
      // without quotes.
      return n.Sheet > 0 ? Sheets[static_cast<size_t>(n.Sheet - 1)] + u"!" + n.Text : n.Text;
    }
    if (externSheet >= static_cast<int32_t>(ExternNames.size())) return u"#NAME?";
    const auto& list = ExternNames[static_cast<size_t>(externSheet)];
    return nameIndex >= 0 && nameIndex < static_cast<int32_t>(list.size())
               ? list[static_cast<size_t>(nameIndex)]
               : u"#NAME?";
  }
  // User-defined functions: the internal name (any case) and the name each is registered under.
  std::map<std::u16string, std::u16string> UserFunctions;
  // When nothing matches, registeredName keeps what the caller had in it.
  bool FindUserDefinedFunctionName(const std::u16string& internalName,
                                   std::u16string& registeredName) const override {
    for (const auto& [stored, shown] : UserFunctions) {
      if (!StrEqualsMode(stored, internalName, 1)) continue;
      registeredName = shown;
      return true;
    }
    return false;
  }

  // Separate from Tables: AddTable does not fill it, so a test that looks up tables by id sets the
  // pairs itself.
  std::map<int32_t, std::u16string> TableIds;
  std::u16string GetTableNameById(int32_t listIndex) const override {
    auto it = TableIds.find(listIndex);
    return it == TableIds.end() ? std::u16string() : it->second;
  }
  bool NameIsFunction(int32_t nameIndex, bool& notFound) override {
    // The index counts from 1 here, while FindName and GetNameText count from 0: the first name is
    // 1.
    notFound = nameIndex < 1 || nameIndex > static_cast<int32_t>(Names.size());
    return !notFound && Names[static_cast<size_t>(nameIndex - 1)].IsFunction;
  }

  // The right edge follows from the columns: left 2 with three columns gives 2 + 3 - 1 = 4. Column
  // ids run from 1 in the given order, while positions start at 0.
  FakeTable* AddTable(const std::u16string& name, int32_t sheet, int32_t top, int32_t left, int32_t bottom,
                      std::vector<std::u16string> columns) {
    auto t = std::make_unique<FakeTable>();
    t->Name = name;
    t->Sheet = sheet;
    t->Top = top;
    t->Left = left;
    t->Bottom = bottom;
    t->Right = left + static_cast<int32_t>(columns.size()) - 1;
    for (size_t i = 0; i < columns.size(); ++i)
      t->Columns.push_back({columns[i], static_cast<int32_t>(i + 1)});
    Tables.push_back(std::move(t));
    // The list keeps ownership; the caller may change the table through the pointer while the
    // workbook lives.
    return Tables.back().get();
  }
  FakeTable* Table(const std::u16string& name) const {
    for (const auto& t : Tables)
      if (StrEqualsMode(t->Name, name, 1)) return t.get();
    return nullptr;
  }
  bool HasTable(const std::u16string& name) const override { return Table(name) != nullptr; }
  ITableDefinition* GetTable(const std::u16string& name) override { return Table(name); }
  // Raises for an unknown table, where GetTable returns null.
  int32_t GetTableSheet(const std::u16string& name) const override {
    const FakeTable* t = Table(name);
    if (t == nullptr) RaiseCoreError(TCoreError::TableNotFound, {name});
    return t->Sheet;
  }
  std::u16string GetTableNameAt(int32_t sheet, int32_t row, int32_t col) const override {
    // The borders and the header row count as inside. If tables overlap, the one added first wins;
    // a cell outside them gives an empty name.
    for (const auto& t : Tables)
      if (t->Sheet == sheet && row >= t->Top && row <= t->Bottom && col >= t->Left && col <= t->Right)
        return t->Name;
    return {};
  }
};

}  // namespace workbook::test
