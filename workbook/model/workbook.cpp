// The workbook model's own operations: its sheets by index and name, and what the formulas of its cells
// ask of the workbook (sheet and external references, defined names, function names).
#include "workbook/model/workbook.h"

#include <algorithm>
#include <string_view>

#include "platform/rtl/convert.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/unicode.h"
#include "workbook/biff8/loaders/old_record_loaders.h"
#include "workbook/biff8/loaders/pxl_record_loader.h"
#include "workbook/cells/cell_address.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/named_range.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/ole2/crypto.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/ole2/ole2_properties.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/font_list_fonts.h"
#include "workbook/model/hlink_factory.h"
#include "workbook/model/old_pictures.h"

namespace workbook {

TWorkbook::TWorkbook() : Globals(std::make_unique<TWorkbookGlobals>()) {
  // Rich texts written into any workbook, read from either format or new, find their fonts here.
  fonts_ = std::make_unique<TFontListFonts>(Globals->Styles.Fonts);
  Globals->Fonts = fonts_.get();
}

TSheet& TWorkbook::Sheet(int32_t index) const {
  if (index < 0 || index >= SheetCount()) throw EArgumentOutOfRangeException("Index out of bounds");
  return *Sheets[static_cast<size_t>(index)];
}

TWorkbook::~TWorkbook() {
  // Cells go before the globals whose shared strings they refer to.
  Sheets.clear();
}

void TWorkbook::ReportRowsRead(std::unique_ptr<TSheet>& sheet, int32_t rows, int32_t expectedRows) {
  if (!RowsRead || !sheet) return;
  // The sheet joins the list for the call and goes back to its loader afterwards, also when the call
  // throws.
  Sheets.push_back(std::move(sheet));
  const rtl::TScopeExit giveBack([this, &sheet] {
    sheet = std::move(Sheets.back());
    Sheets.pop_back();
  });
  RowsRead(SheetCount(), rows, expectedRows);
}

void TWorkbook::BindSheets() {
  for (int32_t i = 0; i < SheetCount(); ++i)
    Sheets[static_cast<size_t>(i)]->FormulaFactory.SetWorkbook(this, i + 1);
}

// TWorkbook::LoadFromBiff8 is the BIFF8 record dispatcher's (biff8_reader.cpp).

std::u16string TWorkbook::GetSheetName(int32_t sheet) const {
  const int32_t count = Globals->GetBoundSheetCount();
  if (sheet < 1 || sheet > count)
    RaiseCoreError(TCoreError::ParameterOutOfRange, {std::u16string(u"sheet"), sheet, int32_t{1}, count});
  return Globals->GetBoundSheetName(sheet - 1);
}

int32_t TWorkbook::GetSheetIndex(const std::u16string& name, bool raise) const {
  const int32_t found = Globals->FindSheet(name);
  if (found >= 0) return found + 1;
  if (raise) RaiseCoreError(TCoreError::SheetDoesNotExist, {name});
  return -1;
}

int32_t TWorkbook::GetSheetType(int32_t sheet) const {
  if (sheet >= 1 && sheet <= SheetCount())
    return static_cast<int32_t>(Sheets[size_t(sheet - 1)]->SheetType());
  return 0;
}

void TWorkbook::GetExternSheetInfo(int32_t externSheet, bool& outside, std::u16string& fileName,
                                   std::u16string& firstSheet, std::u16string& lastSheet) {
  // The names of the sheets: the workbook's own by their current names; 0xFFFE (the workbook) and
  // 0xFFFF (a deleted sheet) and positions past the sheets read "#REF!". PropertyIndexOutOfRange past
  // the table.
  Globals->References.GetSheetRefInfo(externSheet, *this, outside, fileName, firstSheet, lastSheet);
  if (!outside) return;
  // The file name as formulas show it: brackets around the name after the folder ("C:\dir\[Book.xls]").
  const size_t slash = fileName.rfind(u'\\');
  const size_t at = slash == std::u16string::npos ? 0 : slash + 1;
  fileName = fileName.substr(0, at) + u"[" + fileName.substr(at) + u"]";
}

void TWorkbook::GetSheetRefText(int32_t externSheet, bool fileForm, bool bookNames, std::u16string& out) {
  Globals->References.GetSheetRefText(externSheet, *this, fileForm, bookNames, out);
}

int32_t TWorkbook::OwnSheetCount() const { return Globals->GetBoundSheetCount(); }
const std::u16string& TWorkbook::OwnSheetName(int32_t index) const {
  return Globals->GetBoundSheetName(index);
}

int32_t TWorkbook::AddLocalSheetReference(int32_t sheet) {
  TReferences& refs = Globals->References;
  const int32_t book = refs.EnsureLocalSupBook(Globals->GetBoundSheetCount());
  const int32_t s = sheet == 0xFFFF || sheet < 1 ? 0xFFFE : sheet - 1;
  return refs.FindOrAddSheetRef(book, s, s);
}

int32_t TWorkbook::GetExternSheetIndexEx(const std::u16string& text, bool allowRanges, bool readingMode,
                                         bool externalFileNames, bool, bool& isOwnWorkbook, int32_t& sheet) {
  TReferences& refs = Globals->References;
  isOwnWorkbook = false;
  sheet = -1;
  // The book part runs to the last "]" (a folder may stand before the bracket: "C:\dir\[Book.xls]Sheet1").
  std::u16string bookText;
  std::u16string sheets = text;
  const size_t close = text.rfind(u']');
  if (close != std::u16string::npos) {
    for (char16_t c : text.substr(0, close))
      if (c != u'[') bookText += c;
    sheets = text.substr(close + 1);
  }
  const size_t colon = sheets.find(u':');
  if (colon != std::u16string::npos && sheets.find(u':', colon + 1) != std::u16string::npos)
    RaiseCoreError(TCoreError::InvalidCell, {text});
  const std::u16string first = colon == std::u16string::npos ? sheets : sheets.substr(0, colon);
  const std::u16string last = colon == std::u16string::npos ? sheets : sheets.substr(colon + 1);

  bool hasBook = false;
  for (char16_t c : bookText) hasBook = hasBook || c > u' ';
  // A book number of the reading form: 0 the workbook itself, n its n-th external link.
  int32_t linkNumber = -1;
  if (hasBook) {
    if (!allowRanges && first != last) RaiseCoreError(TCoreError::InvalidCell, {sheets});
    if (allowRanges && (first.empty() || last.empty())) RaiseCoreError(TCoreError::SheetDoesNotExist, {u""});
    if (readingMode && !externalFileNames && bookText.size() <= 9) {
      const rtl::TDigitRun digits = rtl::ReadDigits(bookText);
      linkNumber = digits.WholeOf(bookText.size()) ? static_cast<int32_t>(digits.Value) : -1;
    }
  }
  if (!hasBook || linkNumber == 0) {
    isOwnWorkbook = true;
    if (first.empty()) {
      sheet = 0;
      return AddLocalSheetReference(0xFFFF);
    }
    const int32_t a = GetSheetIndex(first, true);
    const int32_t b = first == last ? a : GetSheetIndex(last, true);
    if (!allowRanges && a != b) RaiseCoreError(TCoreError::InvalidCell, {text});
    sheet = a;
    const int32_t book = refs.EnsureLocalSupBook(Globals->GetBoundSheetCount());
    return refs.FindOrAddSheetRef(book, a - 1, b - 1);
  }
  // The n-th external link a package listed (its SUPBOOK follows the workbook's own).
  if (linkNumber > 0 && linkNumber < refs.SupBookCount() && !refs.IsLocalSupBook(linkNumber))
    return refs.FindOrAddSheetRefByBookIndex(linkNumber, first, last, false);
  // An external book: kept by its link number or file name as text; nothing opens it.
  return refs.FindOrAddExternalSheetRef(bookText, first, last);
}

int32_t TWorkbook::GetExternNameIndex(int32_t externSheet, const std::u16string& name) {
  TReferences& refs = Globals->References;
  if (refs.SupBook(refs.SheetRef(externSheet).SupBook) == nullptr)
    RaiseCoreError(TCoreError::InvalidCellExternalName, {name});
  return refs.FindOrAddExternName(externSheet, name);
}

void TWorkbook::ResolveExternName(const std::u16string& name, int32_t& externSheet, int32_t& nameIndex) {
  Globals->References.AddAddInName(name, externSheet, nameIndex);
}

int32_t TWorkbook::FindName(const std::u16string& name, int32_t sheet, bool globalFallback) const {
  return Globals->Names.FindName(name, sheet, globalFallback);
}

int32_t TWorkbook::FindNameIndex(const std::u16string& name, bool future) {
  TNameRecordList& names = Globals->Names;
  int32_t first = -1;
  names.Cache().ForEachNamed(names, name, [&](int32_t index) {
    if (first < 0 || index < first) first = index;
    return false;
  });
  if (first >= 0) return first;
  std::unique_ptr<TParsedTokenList> tokens;
  if (future) tokens = TParsedTokenList::FromToken(MakeToken<TErrDataToken>(0x1D), false);
  return names.Add(TNameRecord::CreateFromValues(std::move(tokens), future ? 11 : 14, name, u"", -1));
}

int32_t TWorkbook::LookupNameIndex(const std::u16string& name, int32_t sheet, int32_t optionFlags) {
  TNameRecordList& names = Globals->Names;
  bool builtIn = false;
  if (!IsValidDefinedName(name, builtIn))
    RaiseXlsAdapterError(TXlsAdapterError::InvalidNamedRangeName, {name});
  // An existing name keeps its formula: only names no formula defines yet are added.
  const int32_t found = names.FindName(sheet - 1, name);
  if (found >= 0) return found;
  return names.Add(TNameRecord::CreateFromValues(nullptr, static_cast<uint32_t>(optionFlags), name, u"",
                                                 sheet > 0 ? sheet - 1 : -1));
}

bool TWorkbook::NameIsFunction(int32_t nameIndex, bool& notFound) {
  const TNameRecordList& names = Globals->Names;
  notFound = nameIndex < 1 || nameIndex > names.Count();
  if (notFound) return false;
  const uint32_t flags = names.GetItem(nameIndex - 1)->OptionFlags;
  return (flags & 0x0A) == 0x0A;
}

bool TWorkbook::ExternNameIsFunction(int32_t externSheet, int32_t nameIndex, bool& notFound) {
  const TReferences& refs = Globals->References;
  notFound = externSheet < 0 || externSheet >= refs.SheetRefCount();
  if (notFound) return false;
  const int32_t book = refs.SheetRef(externSheet).SupBook;
  if (refs.IsLocalSupBook(book)) return NameIsFunction(nameIndex, notFound);
  const TSupBookRecord* record = refs.SupBook(book);
  return record != nullptr && record->IsAddIn();
}

bool TWorkbook::GetNameTarget(int32_t externSheet, int32_t nameIndex, TNameTarget& target) const {
  const TNameRecordList& names = Globals->Names;
  const TReferences& refs = Globals->References;
  target = TNameTarget();
  const bool local = externSheet < 0 || (externSheet < refs.SheetRefCount() &&
                                         refs.IsLocalSupBook(refs.SheetRef(externSheet).SupBook));
  if (local) {
    if (nameIndex < 0 || nameIndex >= names.Count()) return false;
    const TNameRecord* name = names.GetItem(nameIndex);
    target.Name = name->Name;
    const int32_t scope = name->SheetIndex;
    target.Sheet = scope >= 0 && scope < Globals->GetBoundSheetCount() ? scope + 1 : 0;
    target.Function = (name->OptionFlags & 0x0A) == 0x0A;
    return true;
  }
  if (externSheet >= refs.SheetRefCount()) return false;
  const TExternRef& r = refs.SheetRef(externSheet);
  const TSupBookRecord* book = refs.SupBook(r.SupBook);
  if (book == nullptr || nameIndex < 0 || nameIndex >= static_cast<int32_t>(book->ExternNames().size()))
    return false;
  target.Name = book->ExternNames()[static_cast<size_t>(nameIndex)].Name;
  if (book->IsAddIn()) {
    target.Kind = TNameTarget::TKind::AddIn;
    return true;
  }
  // A DDE or OLE link names no file.
  const std::u16string& file = book->FileName();
  if (file.empty()) return false;
  target.Kind = TNameTarget::TKind::External;
  const size_t slash = file.rfind(u'\\');
  const size_t at = slash == std::u16string::npos ? 0 : slash + 1;
  target.Book = file.substr(0, at) + u"[" + file.substr(at) + u"]";
  if (r.FirstSheet != 0xFFFE) target.BookSheet = book->GetSheetName(r.FirstSheet, *this);
  return true;
}

std::u16string TWorkbook::GetNameText(int32_t externSheet, int32_t nameIndex) const {
  std::u16string text;
  AppendNameText(externSheet, nameIndex, text);
  return text;
}

void TWorkbook::AppendNameText(int32_t externSheet, int32_t nameIndex, std::u16string& out) const {
  const TNameRecordList& names = Globals->Names;
  if (externSheet < 0) return names.AppendNameText(nameIndex, false, out);
  const TReferences& refs = Globals->References;
  const TExternRef& r = refs.SheetRef(externSheet);
  if (refs.IsLocalSupBook(r.SupBook)) {
    // A name of the workbook itself, reached through its own book: sheet-level names with their sheet.
    const size_t start = out.size();
    names.AppendNameText(nameIndex, false, out);  // the index checked before the name's sheet is read
    const int32_t scope = names.GetItem(nameIndex)->SheetIndex;
    if (scope < 0 || scope >= Globals->GetBoundSheetCount()) return;
    out.resize(start);
    TCellAddress::AppendQuotedSheetName(Globals->GetBoundSheetName(scope), out);
    out += u'!';
    return names.AppendNameText(nameIndex, false, out);
  }
  const TSupBookRecord* book = refs.SupBook(r.SupBook);
  if (book == nullptr || book->IsAddIn()) return refs.AppendExternNameText(externSheet, nameIndex, out);
  // An external name that could not be read resolves to nothing: its error alone, without its book.
  const std::u16string text = refs.GetExternNameText(externSheet, nameIndex);
  if (text == ErrorCodeToText(ErrorCode::Name)) {
    out += text;
    return;
  }
  // A DDE or OLE link: application|topic!item.
  const size_t start = out.size();
  book->AppendLinkText(out);
  const size_t separator = out.find(char16_t(3), start);
  if (separator != std::u16string::npos) {
    out[separator] = u'|';
    const std::u16string_view topic(out.data() + separator + 1, out.size() - separator - 1);
    if (TCellAddress::SheetNameNeedsQuotes(topic))
      out.replace(separator + 1, topic.size(), TCellAddress::QuoteSheetName(topic));
    out += u'!';
    out += text;
    return;
  }
  out.resize(start);
  // A name of one sheet of the other book carries that sheet, a workbook-level one only the book.
  out += refs.GetBookPrefixText(r.SupBook, refs.GetExternNameSheetText(externSheet, nameIndex), false);
  out += text;
}

}  // namespace workbook
