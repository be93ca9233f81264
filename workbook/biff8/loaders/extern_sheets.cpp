/*
 * Collects the sheet references that converted formulas make and serializes them as BIFF8 records,
 * and takes apart the reference strings of older files. While formulas are converted, the two
 * find-or-add methods return an index that goes straight into a token. Entries are only appended,
 * so those indexes still hold when Biff8Records writes the list out.
 */
#include "workbook/biff8/loaders/extern_sheets.h"

#include "workbook/biff8/loaders/biff8_stream_writer.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Folds the ASCII letters only: names that differ in the case of an accented letter remain
// different and get separate entries.
char16_t LowerCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerCase(a[i]) != LowerCase(b[i])) return false;
  return true;
}

}  // namespace

int32_t TExternSheetList::FindOrAddLocal(int32_t firstSheet, int32_t lastSheet) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TExternSheetEntry& e = entries_[i];
    if (e.Local && e.FirstSheet == firstSheet && e.LastSheet == lastSheet) return static_cast<int32_t>(i);
  }
  // Local is true by default, so only the two sheet numbers have to be set.
  TExternSheetEntry e;
  e.FirstSheet = firstSheet;
  e.LastSheet = lastSheet;
  entries_.push_back(e);
  return Count() - 1;
}

int32_t TExternSheetList::FindOrAddExternal(const std::u16string& fileName, const std::u16string& firstSheet,
                                            const std::u16string& lastSheet) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TExternSheetEntry& e = entries_[i];
    if (!e.Local && SameIgnoringCase(e.FileName, fileName) &&
        SameIgnoringCase(e.FirstSheetName, firstSheet) && SameIgnoringCase(e.LastSheetName, lastSheet))
      return static_cast<int32_t>(i);
  }
  TExternSheetEntry e;
  e.Local = false;
  e.FileName = fileName;
  e.FirstSheetName = firstSheet;
  e.LastSheetName = lastSheet;
  entries_.push_back(e);
  return Count() - 1;
}

const TExternSheetEntry& TExternSheetList::GetEntry(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseXlsAdapterError(TXlsAdapterError::InternalError);
  return entries_[static_cast<size_t>(index)];
}

std::vector<uint8_t> TExternSheetList::Biff8Records(int32_t sheetCount) const {
  TBiff8StreamWriter out;
  if (entries_.empty()) return {};
  // This workbook's SUPBOOK is number 0; each other workbook gets one of its own, with the sheet
  // names its entries name.
  TBiff8Body self;
  self.U16(static_cast<uint16_t>(sheetCount));
  self.U16(0x0401);
  out.Record(Biff8Id::SupBook, self);
  // Filled by the first pass and read by the second, because EXTERNSHEET needs the SUPBOOK
  // numbers. Local entries keep 0: a local, an external and another local entry give 0, 1, 0.
  std::vector<int32_t> supBookOf(entries_.size(), 0);
  int32_t next = 1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TExternSheetEntry& e = entries_[i];
    if (e.Local) continue;
    TBiff8Body book;
    const bool two = !SameIgnoringCase(e.FirstSheetName, e.LastSheetName);
    book.U16(two ? 2 : 1);
    // The file name as an encoded path: a leading 0x01 marks a path as the file wrote it.
    book.String16(u"\x01" + e.FileName);
    book.String16(e.FirstSheetName);
    if (two) book.String16(e.LastSheetName);
    out.Record(Biff8Id::SupBook, book);
    supBookOf[i] = next++;
  }
  TBiff8Body sheets;
  sheets.U16(static_cast<uint16_t>(entries_.size()));
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TExternSheetEntry& e = entries_[i];
    sheets.U16(static_cast<uint16_t>(supBookOf[i]));
    if (e.Local) {
      sheets.U16(static_cast<uint16_t>(e.FirstSheet));
      sheets.U16(static_cast<uint16_t>(e.LastSheet));
    } else {
      // Must be the same test as in the first pass: the indexes written here count the names in
      // that entry's own SUPBOOK, which holds a second name only when the two differ.
      const bool two = !SameIgnoringCase(e.FirstSheetName, e.LastSheetName);
      sheets.U16(0);
      sheets.U16(two ? 1 : 0);
    }
  }
  out.Record(Biff8Id::ExternSheet, sheets);
  return out.Take();
}

bool TExternSheetInFileEntry::IsOwnWorkbook() const {
  return text_.size() == 1 && (text_[0] == 0x02 || text_[0] == 0x00);
}

bool TExternSheetInFileEntry::IsAddIn() const {
  return text_.size() >= 2 && text_[0] == 0x01 && text_[1] == u':';
}

std::u16string TExternSheetInFileEntry::FileName() const {
  if (text_.empty()) return {};
  // A first character from 0x0A up belongs to the name itself and is not cut off.
  if (text_[0] >= 0x0A) return text_;
  return text_.substr(1);
}

std::u16string TExternSheetInFileEntry::BookName() const {
  if (text_.size() <= 1) return {};
  std::u16string name = FileName();
  // The character 0x03 ends a folder like the usual separators. With a leading 0x01,
  // "C:\DIR\BOOK.XLS" becomes "BOOK"; only the last extension goes, so "A.B.XLS" gives "A.B".
  const size_t slash = name.find_last_of(u"\\/:\x03");
  if (slash != std::u16string::npos) name = name.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name = name.substr(0, dot);
  return name;
}

bool IsClassedOperandToken(uint8_t token) {
  int32_t t = token;
  // Brings the other two classes down to the 0x20 range before the test: 0x44 becomes 0x24 and
  // 0x7A becomes 0x3A.
  if (t >= 0x40 && t <= 0x5D)
    t -= 0x20;
  else if (t >= 0x60 && t <= 0x7D)
    t -= 0x40;
  return t == 0x20 || (t >= 0x23 && t <= 0x25) || (t >= 0x2A && t <= 0x2D) || (t >= 0x39 && t <= 0x3D);
}

}  // namespace workbook
