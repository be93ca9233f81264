#include "workbook/formulas/references.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/cell_address.h"
#include "workbook/formulas/named_range.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// A string with a 16-bit count at pos; pos moves past it. Short data is TXlsAdapterError::ErrorReadingRecord.
std::u16string ReadString16(const uint8_t* d, size_t size, size_t& pos) {
  if (pos + 3 > size) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  const size_t count = rtl::LoadLE<uint16_t>(d + pos);
  const bool wide = d[pos + 2] & 1;
  pos += 3;
  const size_t bytes = count * (wide ? 2 : 1);
  if (bytes > size - pos) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  std::u16string s;
  s.reserve(count);
  for (size_t i = 0; i < count; ++i)
    s += wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(d + pos + 2 * i))
              : static_cast<char16_t>(d[pos + i]);
  pos += bytes;
  return s;
}

const std::u16string kRef = u"#REF!";

}  // namespace

namespace {

void CheckExternNameLength(const std::u16string& name) {
  if (name.size() > 255) RaiseXlsAdapterError(TXlsAdapterError::InvalidString);
}

}  // namespace

TExternNameRecord TExternNameRecord::CreateAddInFunction(const std::u16string& name) {
  CheckExternNameLength(name);
  TExternNameRecord r;
  r.Name = name;
  r.Formula = std::vector<uint8_t>{0x02, 0x00, 0x1C, 0x17};  // size 2: the error constant #REF!
  return r;
}

TExternNameRecord TExternNameRecord::CreateDefinedName(int32_t sheetWord, const std::u16string& name) {
  CheckExternNameLength(name);
  TExternNameRecord r;
  r.SheetWord = sheetWord;
  r.Name = name;
  r.Formula = std::vector<uint8_t>{0x00, 0x00};
  return r;
}

TExternNameRecord TExternNameRecord::CreateOleItem(const std::u16string& name, bool icon, bool advise,
                                                   bool preferPicture) {
  CheckExternNameLength(name);
  TExternNameRecord r;
  r.Options = 0x7FF0 | (advise ? 0x0002 : 0) | (preferPicture ? 0x0004 : 0) | (icon ? 0x8000 : 0);
  r.Name = name;
  return r;
}

TExternNameRecord TExternNameRecord::CreateDdeItem(const std::u16string& name, bool ole, bool advise,
                                                   bool preferPicture) {
  CheckExternNameLength(name);
  TExternNameRecord r;
  r.Options = 0x7FE0 | (ole ? 0x0008 : 0) | (advise ? 0x0002 : 0) | (preferPicture ? 0x0004 : 0);
  r.Name = name;
  return r;
}

std::vector<uint8_t> TExternNameRecord::Data() const {
  bool wide = false;
  for (char16_t c : Name) wide = wide || c > 0xFF;
  std::vector<uint8_t> d = {static_cast<uint8_t>(Options & 0xFF),
                            static_cast<uint8_t>((Options >> 8) & 0xFF),
                            static_cast<uint8_t>(SheetWord & 0xFF),
                            static_cast<uint8_t>((SheetWord >> 8) & 0xFF),
                            0,
                            0,
                            static_cast<uint8_t>(Name.size() & 0xFF),
                            static_cast<uint8_t>(wide ? 1 : 0)};
  for (char16_t c : Name) {
    d.push_back(static_cast<uint8_t>(c & 0xFF));
    if (wide) d.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (Formula) d.insert(d.end(), Formula->begin(), Formula->end());
  return d;
}

std::unique_ptr<TSupBookRecord> TSupBookRecord::CreateFromData(const uint8_t* data, size_t size) {
  if (size < 4) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  auto r = std::make_unique<TSupBookRecord>();
  r->sheetCount_ = rtl::LoadLE<uint16_t>(data);
  if (size == 4 && rtl::LoadLE<uint16_t>(data + 2) == 0x0401) {
    r->kind_ = Kind::Local;
    return r;
  }
  if (size == 4 && rtl::LoadLE<uint16_t>(data + 2) == 0x3A01) {
    r->kind_ = Kind::AddIn;
    return r;
  }
  size_t pos = 2;
  r->SetStored(ReadString16(data, size, pos));
  // Each sheet name takes at least 3 bytes: the count cannot ask for more than the record holds.
  for (int32_t i = 0; i < r->sheetCount_ && pos < size; ++i)
    r->sheets_.push_back(ReadString16(data, size, pos));
  r->sheetCount_ = static_cast<int32_t>(r->sheets_.size());
  return r;
}

std::unique_ptr<TSupBookRecord> TSupBookRecord::CreateLocal(int32_t sheetCount) {
  auto r = std::make_unique<TSupBookRecord>();
  r->kind_ = Kind::Local;
  r->sheetCount_ = sheetCount;
  return r;
}

std::unique_ptr<TSupBookRecord> TSupBookRecord::CreateAddIn() {
  auto r = std::make_unique<TSupBookRecord>();
  r->kind_ = Kind::AddIn;
  r->sheetCount_ = 1;
  return r;
}

std::unique_ptr<TSupBookRecord> TSupBookRecord::CreateExternal(const std::u16string& fileName,
                                                               const std::u16string& firstSheet) {
  auto r = std::make_unique<TSupBookRecord>();
  r->SetStored(EncodeFileName(fileName));
  if (!firstSheet.empty()) r->sheets_.push_back(firstSheet);
  r->sheetCount_ = static_cast<int32_t>(r->sheets_.size());
  return r;
}

std::u16string TSupBookRecord::EncodeFileName(const std::u16string& name) {
  if (name == kRef) return name;
  std::u16string trimmed = name;
  while (!trimmed.empty() && trimmed.back() == u' ') trimmed.pop_back();
  while (!trimmed.empty() && trimmed.front() == u' ') trimmed.erase(0, 1);
  if (trimmed.empty()) return {};
  std::u16string path = name;
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  const size_t slash = path.rfind(u'\\');
  std::u16string out(1, char16_t(1));
  if (slash == std::u16string::npos) return out + path;
  size_t skip = 0;
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
    out += char16_t(1);
    out += u'@';
    skip = 2;
  } else if (path.size() >= 2 && path[1] == u':') {
    out += char16_t(1);
    out += path[0];
    skip = path.size() >= 3 && path[2] == u'\\' ? 3 : 2;
  } else if (path[0] == u'\\') {
    out += char16_t(2);
    skip = 1;
  }
  std::u16string rest = path.substr(skip);
  std::u16string encoded;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest.compare(i, 3, u"..\\") == 0) {
      encoded += char16_t(4);
      i += 2;
    } else if (rest[i] == u'\\') {
      encoded += char16_t(3);
    } else {
      encoded += rest[i];
    }
  }
  return out + encoded;
}

std::u16string TSupBookRecord::DecodeFileName(const std::u16string& e) {
  std::u16string out;
  for (size_t i = 0; i < e.size(); ++i) {
    const char16_t c = e[i];
    if (c == 1) {
      if (i + 1 >= e.size()) break;
      const char16_t x = e[++i];
      if (x == u'@') {
        out += u"\\\\";
      } else {
        out += x;
        out += u":\\";
      }
    } else if (c == 2 || c == 3) {
      out += u'\\';
    } else if (c == 4) {
      out += u"..\\";
    } else if (c == 5) {
      // A URL stored as it is: a character holding its length, then the URL itself.
      if (i + 1 >= e.size()) break;
      const size_t length = e[++i];
      const size_t take = std::min(length, e.size() - (i + 1));
      out.append(e, i + 1, take);
      i += take;
    } else if (c >= 32) {
      out += c;
    }
  }
  return out;
}

void TSupBookRecord::SetStored(std::u16string stored) {
  stored_ = std::move(stored);
  fileName_.clear();
  if (kind_ != Kind::Other || stored_.empty() || stored_[0] == 0 || stored_[0] == 2) return;
  fileName_ = stored_[0] == 1 ? DecodeFileName(stored_.substr(1)) : stored_;
}

std::u16string TSupBookRecord::GetLinkText() const {
  std::u16string text;
  AppendLinkText(text);
  return text;
}

void TSupBookRecord::AppendLinkText(std::u16string& out) const {
  if (kind_ != Kind::Other || sheetCount_ != 0 || stored_.empty() || stored_.size() > 255) return;
  if (stored_[0] <= 2) return;
  const std::u16string_view stored(stored_);
  const size_t sep = stored.find(char16_t(3));
  if (sep == std::u16string_view::npos) {
    out += stored;
    return;
  }
  out += stored.substr(0, sep + 1);
  std::u16string_view topic = stored.substr(sep + 1);
  if (topic.size() > 1 && (topic[0] == 0 || topic[0] == 2)) return;
  std::u16string decoded;
  if (!topic.empty() && topic[0] == 1) {
    decoded = DecodeFileName(std::u16string(topic.substr(1)));
    topic = decoded;
  }
  if (topic.find(u'\\') != std::u16string_view::npos) out += u"file:///";
  out += topic;
}

std::u16string TSupBookRecord::GetSheetName(int32_t index,
                                            const std::vector<std::u16string>& ownSheets) const {
  if (index < 0) return kRef;
  if (kind_ == Kind::Local)
    return index < static_cast<int32_t>(ownSheets.size()) ? ownSheets[static_cast<size_t>(index)] : kRef;
  return index < static_cast<int32_t>(sheets_.size()) ? sheets_[static_cast<size_t>(index)] : kRef;
}

const std::u16string& TSupBookRecord::GetSheetName(int32_t index, const IOwnSheetNames& ownSheets) const {
  if (index >= 0 && kind_ == Kind::Local && index < ownSheets.OwnSheetCount())
    return ownSheets.OwnSheetName(index);
  if (index >= 0 && kind_ != Kind::Local && index < static_cast<int32_t>(sheets_.size()))
    return sheets_[static_cast<size_t>(index)];
  return kRef;
}

void TSupBookRecord::SetFileName(const std::u16string& fileName) {
  if (kind_ != Kind::Other) return;
  SetStored(EncodeFileName(fileName));
}

int32_t TSupBookRecord::FindOrAddSheetName(const std::u16string& name) {
  if (kind_ != Kind::Other) RaiseCoreError(TCoreError::InternalError);
  if (name.empty()) return 0xFFFE;
  for (size_t i = 0; i < sheets_.size(); ++i)
    if (StrEqualsMode(sheets_[i], name, 1)) return static_cast<int32_t>(i);
  if (sheets_.size() >= 65530)
    RaiseXlsAdapterError(TXlsAdapterError::TooManySheets,
                         {static_cast<int32_t>(sheets_.size() + 2), int32_t{65531}});
  sheets_.push_back(name);
  sheetCount_ = static_cast<int32_t>(sheets_.size());
  return sheetCount_ - 1;
}

// TReferences

void TReferences::AddSupBook(std::unique_ptr<TSupBookRecord> record) {
  if (record->IsLocal()) local_ = static_cast<int32_t>(books_.size());
  books_.push_back(std::move(record));
}

void TReferences::LoadExternSheet(const uint8_t* data, size_t size) {
  if (size < 2) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  const size_t count = rtl::LoadLE<uint16_t>(data);
  if (2 + 6 * count > size) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = 2 + 6 * i;
    refs_.push_back({rtl::LoadLE<uint16_t>(data + at), rtl::LoadLE<uint16_t>(data + at + 2),
                     rtl::LoadLE<uint16_t>(data + at + 4)});
  }
}

void TReferences::AddExternName(const uint8_t* data, size_t size) {
  if (books_.empty()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  if (size < 8) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  TExternNameRecord n;
  n.Options = rtl::LoadLE<uint16_t>(data);
  n.SheetWord = rtl::LoadLE<uint16_t>(data + 2);
  const size_t count = data[6];
  const bool wide = data[7] & 1;
  if (8 + count * (wide ? 2 : 1) > size) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  for (size_t i = 0; i < count; ++i)
    n.Name += wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(data + 8 + 2 * i))
                   : static_cast<char16_t>(data[8 + i]);
  const size_t formula = 8 + count * (wide ? 2 : 1);
  if (formula < size) n.Formula = std::vector<uint8_t>(data + formula, data + size);
  books_.back()->ExternNames().push_back(std::move(n));
}

const TExternRef& TReferences::SheetRef(int32_t index) const {
  if (index < 0 || index >= SheetRefCount())
    RaiseXlsAdapterError(TXlsAdapterError::PropertyIndexOutOfRange,
                         {index, std::u16string(u"Sheet Reference"), int32_t{0}, SheetRefCount() - 1});
  return refs_[static_cast<size_t>(index)];
}

bool TReferences::IsLocalSupBook(int32_t book) const {
  if (book < 0) return true;
  if (book >= static_cast<int32_t>(books_.size())) return false;
  return books_[static_cast<size_t>(book)]->IsLocal();
}

const TSupBookRecord* TReferences::SupBook(int32_t book) const {
  if (book < 0 || book >= static_cast<int32_t>(books_.size())) return nullptr;
  return books_[static_cast<size_t>(book)].get();
}

TSupBookRecord* TReferences::SupBook(int32_t book) {
  if (book < 0 || book >= static_cast<int32_t>(books_.size())) return nullptr;
  return books_[static_cast<size_t>(book)].get();
}

int32_t TReferences::EnsureLocalSupBook(int32_t sheetCount) {
  if (local_ < 0) AddSupBook(TSupBookRecord::CreateLocal(sheetCount));
  return local_;
}

namespace {
// Sheet words of 0xFFFE (the workbook) and 0xFFFF (a deleted sheet) name no sheet.
bool NamesSheet(int32_t sheet) { return sheet >= 0 && sheet < 0xFFFE; }
}  // namespace

void TReferences::InsertLocalSheets(int32_t position, int32_t count, int32_t sheetCount) {
  for (TExternRef& r : refs_) {
    if (!IsLocalSupBook(r.SupBook)) continue;
    if (NamesSheet(r.FirstSheet) && r.FirstSheet >= position) r.FirstSheet += count;
    if (NamesSheet(r.LastSheet) && r.LastSheet >= position) r.LastSheet += count;
  }
  if (local_ >= 0) books_[static_cast<size_t>(local_)]->SetSheetCount(sheetCount);
}

void TReferences::DeleteLocalSheets(int32_t first, int32_t count, int32_t sheetCount) {
  const int32_t last = first + count - 1;
  for (TExternRef& r : refs_) {
    if (!IsLocalSupBook(r.SupBook) || !NamesSheet(r.FirstSheet) || !NamesSheet(r.LastSheet)) continue;
    const bool firstGoes = r.FirstSheet >= first && r.FirstSheet <= last;
    const bool lastGoes = r.LastSheet >= first && r.LastSheet <= last;
    if (firstGoes && lastGoes) {
      r.FirstSheet = r.LastSheet = 0xFFFF;
      continue;
    }
    // A range keeps the sheets before and after the deleted ones.
    if (r.LastSheet > last)
      r.LastSheet -= count;
    else if (lastGoes)
      r.LastSheet = first - 1;
    if (r.FirstSheet > last)
      r.FirstSheet -= count;
    else if (firstGoes)
      r.FirstSheet = first;
  }
  if (local_ >= 0) books_[static_cast<size_t>(local_)]->SetSheetCount(sheetCount);
}

int32_t TReferences::EnsureAddInSupBook() {
  for (size_t i = 0; i < books_.size(); ++i)
    if (books_[i]->IsAddIn()) return static_cast<int32_t>(i);
  AddSupBook(TSupBookRecord::CreateAddIn());
  return SupBookCount() - 1;
}

int32_t TReferences::FindOrAddSheetRef(int32_t book, int32_t firstSheet, int32_t lastSheet) {
  for (size_t i = 0; i < refs_.size(); ++i)
    if (refs_[i].SupBook == book && refs_[i].FirstSheet == firstSheet && refs_[i].LastSheet == lastSheet)
      return static_cast<int32_t>(i);
  refs_.push_back({book, firstSheet, lastSheet});
  return SheetRefCount() - 1;
}

int32_t TReferences::FindSheetRef(int32_t book, int32_t firstSheet, int32_t lastSheet) const {
  for (size_t i = 0; i < refs_.size(); ++i)
    if (refs_[i].SupBook == book && refs_[i].FirstSheet == firstSheet && refs_[i].LastSheet == lastSheet)
      return static_cast<int32_t>(i);
  return -1;
}

int32_t TReferences::FindOrAddLocalSheetRef(int32_t sheetCount, int32_t firstSheet, int32_t lastSheet) {
  if (local_ >= 0) {
    const int32_t found = FindSheetRef(local_, firstSheet, lastSheet);
    if (found >= 0) return found;
  }
  return FindOrAddSheetRef(EnsureLocalSupBook(sheetCount), firstSheet, lastSheet);
}

int32_t TReferences::FindOrAddExternalSupBook(const std::u16string& fileName,
                                              const std::u16string& firstSheet,
                                              const std::u16string& lastSheet, int32_t& first,
                                              int32_t& last) {
  int32_t book = -1;
  for (size_t i = 0; i < books_.size() && book < 0; ++i) {
    const TSupBookRecord& b = *books_[i];
    if (!b.IsAddIn() && !b.IsLocal() && StrEqualsMode(b.GetFileName(), fileName, 1))
      book = static_cast<int32_t>(i);
  }
  if (book < 0) {
    AddSupBook(TSupBookRecord::CreateExternal(fileName, u""));
    book = SupBookCount() - 1;
  }
  TSupBookRecord& record = *books_[static_cast<size_t>(book)];
  first = record.FindOrAddSheetName(firstSheet);
  last = record.FindOrAddSheetName(lastSheet);
  return book;
}

int32_t TReferences::FindOrAddExternalSheetRef(const std::u16string& fileName,
                                               const std::u16string& firstSheet,
                                               const std::u16string& lastSheet) {
  int32_t first = 0, last = 0;
  const int32_t book = FindOrAddExternalSupBook(fileName, firstSheet, lastSheet, first, last);
  return FindOrAddSheetRef(book, first, last);
}

int32_t TReferences::FindOrAddSheetRefByBookIndex(int32_t book, const std::u16string& firstSheet,
                                                  const std::u16string& lastSheet, bool raise) {
  TSupBookRecord* record = SupBook(book);
  if (record == nullptr) {
    if (raise) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    return -1;
  }
  const int32_t first = record->FindOrAddSheetName(firstSheet);
  const int32_t last = record->FindOrAddSheetName(lastSheet);
  return FindOrAddSheetRef(book, first, last);
}

void TReferences::AddAddInName(const std::u16string& name, int32_t& sheetRef, int32_t& nameIndex) {
  const int32_t book = EnsureAddInSupBook();
  auto& names = books_[static_cast<size_t>(book)]->ExternNames();
  nameIndex = -1;
  for (size_t i = 0; i < names.size() && nameIndex < 0; ++i)
    if (StrEqualsMode(names[i].Name, name, 1)) nameIndex = static_cast<int32_t>(i);
  if (nameIndex < 0) {
    names.push_back(TExternNameRecord::CreateAddInFunction(name));
    nameIndex = static_cast<int32_t>(names.size()) - 1;
  }
  sheetRef = FindOrAddSheetRef(book, 0xFFFE, 0xFFFE);
}

int32_t TReferences::FindOrAddExternName(int32_t sheetRef, const std::u16string& name) {
  const TExternRef r = SheetRef(sheetRef);
  TSupBookRecord* book = SupBook(r.SupBook);
  if (book == nullptr || book->IsAddIn() || r.FirstSheet != r.LastSheet)
    RaiseCoreError(TCoreError::InternalError);
  const int32_t scope = r.FirstSheet == 0xFFFE ? 0 : r.FirstSheet + 1;
  auto& names = book->ExternNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i].SheetWord == scope && StrEqualsMode(names[i].Name, name, 1)) return static_cast<int32_t>(i);
  names.push_back(NewExternNameRecord(scope, StrToUpperInvariant(name)));
  return static_cast<int32_t>(names.size()) - 1;
}

bool TReferences::IsAddInSupBook(int32_t book) const {
  const TSupBookRecord* record = SupBook(book);
  return record != nullptr && record->IsAddIn();
}

std::u16string TReferences::GetSupBookFileName(int32_t book) const {
  const TSupBookRecord* record = SupBook(book);
  return record != nullptr ? record->GetFileName() : std::u16string();
}

const std::u16string& TReferences::SheetName(int32_t book, int32_t sheet,
                                             const IOwnSheetNames& ownSheets) const {
  const TSupBookRecord* record = SupBook(book);
  return record != nullptr ? record->GetSheetName(sheet, ownSheets) : kRef;
}

void TReferences::GetSheetRefNames(int32_t index, const IOwnSheetNames& ownSheets, std::u16string& first,
                                   std::u16string& last) const {
  const TExternRef& r = SheetRef(index);
  first = SheetName(r.SupBook, r.FirstSheet, ownSheets);
  last = SheetName(r.SupBook, r.LastSheet, ownSheets);
}

namespace {
const TExternNameRecord& ExternNameAt(const TSupBookRecord* book, int32_t bookIndex, int32_t nameIndex) {
  if (book == nullptr)
    RaiseXlsAdapterError(TXlsAdapterError::PropertyIndexOutOfRange,
                         {bookIndex, std::u16string(u"idx"), int32_t{0}, int32_t{0}});
  const auto& names = book->ExternNames();
  if (nameIndex < 0 || nameIndex >= static_cast<int32_t>(names.size()))
    RaiseXlsAdapterError(
        TXlsAdapterError::PropertyIndexOutOfRange,
        {nameIndex, std::u16string(u"NameIndex"), int32_t{0}, static_cast<int32_t>(names.size()) - 1});
  return names[static_cast<size_t>(nameIndex)];
}
}  // namespace

std::u16string TReferences::GetExternNameInfo(int32_t index, int32_t nameIndex, std::u16string& fileName,
                                              int32_t& sheetWord) const {
  const int32_t bookIndex = SheetRef(index).SupBook;
  const TSupBookRecord* book = SupBook(bookIndex);
  const TExternNameRecord& n = ExternNameAt(book, bookIndex, nameIndex - 1);
  fileName = book->GetFileName();
  sheetWord = n.SheetWord;
  return n.Name;
}

std::u16string TReferences::GetExternNameSheetText(int32_t index, int32_t nameIndex) const {
  const int32_t bookIndex = SheetRef(index).SupBook;
  const TSupBookRecord* book = SupBook(bookIndex);
  const TExternNameRecord& n = ExternNameAt(book, bookIndex, nameIndex);
  if (n.SheetWord == 0) return {};
  return book->GetSheetName(n.SheetWord - 1, std::vector<std::u16string>{});
}

void TReferences::GetSheetRefInfo(int32_t index, const IOwnSheetNames& ownSheets, bool& outside,
                                  std::u16string& fileName, std::u16string& first,
                                  std::u16string& last) const {
  GetSheetRefNames(index, ownSheets, first, last);
  const int32_t book = SheetRef(index).SupBook;
  outside = !IsLocalSupBook(book);
  fileName = GetSupBookFileName(book);
}

void TReferences::GetSheetRefText(int32_t index, const IOwnSheetNames& ownSheets, bool fileForm,
                                  bool bookNames, std::u16string& out) const {
  const TExternRef& r = SheetRef(index);
  const bool local = IsLocalSupBook(r.SupBook);
  const std::u16string& first = SheetName(r.SupBook, r.FirstSheet, ownSheets);
  const std::u16string& last = SheetName(r.SupBook, r.LastSheet, ownSheets);
  if (local) return AppendSheetPrefix(true, {}, {}, first, last, out);
  if (fileForm && !bookNames) {
    int32_t n = r.SupBook + 1;
    for (int32_t i = 0; i < r.SupBook && i < SupBookCount(); ++i)
      if (!books_[static_cast<size_t>(i)]->IsExternalLink()) --n;
    char16_t digits[12];
    size_t count = 0;
    for (uint32_t v = static_cast<uint32_t>(std::max(n, 0)); count == 0 || v > 0; v /= 10)
      digits[count++] = static_cast<char16_t>(u'0' + v % 10);
    std::reverse(digits, digits + count);
    return AppendSheetPrefix(false, {}, std::u16string_view(digits, count), first, last, out);
  }
  // The book as formulas show it: its name in brackets after the folder ("C:\dir\[Book.xls]").
  const TSupBookRecord* book = SupBook(r.SupBook);
  const std::u16string_view file =
      book != nullptr ? std::u16string_view(book->FileName()) : std::u16string_view();
  const size_t slash = file.rfind(u'\\');
  const size_t at = slash == std::u16string_view::npos ? 0 : slash + 1;
  AppendSheetPrefix(false, file.substr(0, at), file.substr(at), first, last, out);
}

void TReferences::AppendSheetPrefix(bool local, std::u16string_view folder, std::u16string_view book,
                                    std::u16string_view first, std::u16string_view last,
                                    std::u16string& out) {
  // A range of sheets one end of which is gone is gone as a whole.
  if ((first == kRef || last == kRef) && (local || (folder.empty() && book.empty()))) {
    out += kRef;
    return;
  }
  const size_t at = out.size();
  if (!local) {
    out += folder;
    out += u'[';
    out += book;
    out += u']';
  }
  out += first;
  if (first != last) {
    out += u':';
    out += last;
  }
  constexpr std::u16string_view kPathCharacters = u"\\/:";
  const bool path = !local && (folder.find_first_of(kPathCharacters) != std::u16string_view::npos ||
                               book.find_first_of(kPathCharacters) != std::u16string_view::npos);
  if (first != last || path || TCellAddress::SheetNameNeedsQuotes(std::u16string_view(out).substr(at))) {
    // In quotes, the quotes of the text doubled.
    const size_t quotes =
        static_cast<size_t>(std::count(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), u'\''));
    const size_t length = out.size() - at;
    out.resize(out.size() + quotes + 2);
    size_t to = out.size() - 1;
    out[to] = u'\'';
    for (size_t i = length; i-- > 0;) {
      const char16_t c = out[at + i];
      out[--to] = c;
      if (c == u'\'') out[--to] = c;
    }
    out[at] = u'\'';
  }
  out += u'!';
}

std::u16string TReferences::GetBookPrefixText(int32_t bookIndex, const std::u16string& sheets,
                                              bool byIndex) const {
  std::u16string text;
  const TSupBookRecord* book = SupBook(bookIndex);
  if (IsLocalSupBook(bookIndex)) {
    if (byIndex && sheets.empty()) text = u"[0]";
  } else if (!byIndex) {
    text = book != nullptr ? book->GetFileName() : std::u16string();
    if (!sheets.empty()) {
      const size_t slash = text.rfind(u'\\');
      text.insert(slash == std::u16string::npos ? 0 : slash + 1, u"[");
      text += u"]";
    }
  } else if (book != nullptr && !book->IsAddIn()) {
    int32_t n = bookIndex + 1;
    for (int32_t i = 0; i < bookIndex; ++i)
      if (!books_[static_cast<size_t>(i)]->IsExternalLink()) --n;
    text = u"[" + IntToStrCulture(n) + u"]";
  }
  text += sheets;
  if (text.empty()) return text;
  return TCellAddress::QuoteSheetName(text) + u"!";
}

std::u16string TReferences::GetExternNameText(int32_t index, int32_t nameIndex) const {
  std::u16string text;
  AppendExternNameText(index, nameIndex, text);
  return text;
}

void TReferences::AppendExternNameText(int32_t index, int32_t nameIndex, std::u16string& out) const {
  const int32_t bookIndex = SheetRef(index).SupBook;
  const std::u16string& text = ExternNameAt(SupBook(bookIndex), bookIndex, nameIndex).Name;
  // An external name without text stands for an EXTERNNAME record that could not be read.
  if (text.empty()) {
    out += ErrorCodeToText(ErrorCode::Name);
    return;
  }
  bool builtIn = false;
  if (IsValidDefinedName(text, builtIn))
    out += text;
  else
    TCellAddress::AppendQuotedSheetName(text, out);
}

}  // namespace workbook
