// The workbook's external references as binary files store them: SUPBOOK records (the workbook
// itself, the add-in pseudo-workbook, external workbooks, DDE/OLE links) with their EXTERNNAME
// lists, and the EXTERNSHEET table whose entries formulas point into. File names named here are
// text only: nothing opens or looks them up.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/formulas/external_sheet_data.h"

namespace workbook {

// One EXTERNNAME: an add-in function, a defined name of another workbook, or a DDE or OLE link item.
// Options: 0x0002 automatic link (advise), 0x0004 the value is a picture, 0x0008 OLE (a DDE item),
// 0x0010 an OLE link item, 0x7FE0 the clipboard format bits of the link items, 0x8000 shown as an icon.
struct TExternNameRecord {
  int32_t Options = 0;
  int32_t SheetWord = 0;  // 0 workbook level, n sheet n-1 of the book's sheet list
  std::u16string Name;
  // The size and tokens of the name's formula as stored after the name; none for DDE and OLE items.
  std::optional<std::vector<uint8_t>> Formula;

  // The builders: a name of 256 characters or more is TXlsAdapterError::InvalidString.
  // An add-in function (its formula a #REF! constant).
  static TExternNameRecord CreateAddInFunction(const std::u16string& name);
  // A defined name of another workbook: sheetWord 0 for the workbook, n for sheet n-1 (no formula).
  static TExternNameRecord CreateDefinedName(int32_t sheetWord, const std::u16string& name);
  static TExternNameRecord CreateOleItem(const std::u16string& name, bool icon, bool advise,
                                         bool preferPicture);
  static TExternNameRecord CreateDdeItem(const std::u16string& name, bool ole, bool advise,
                                         bool preferPicture);
  bool IsNotOleLink() const { return (Options & 0x10) == 0; }
  // The record's data as BIFF8 stores it: options, sheet word, a reserved word, the name with an 8-bit
  // count (16-bit characters when it needs them), then the formula when it has one.
  std::vector<uint8_t> Data() const;
};
// The defined-name builder by its own name.
inline TExternNameRecord NewExternNameRecord(int32_t sheetWord, const std::u16string& name) {
  return TExternNameRecord::CreateDefinedName(sheetWord, name);
}

// The names of the workbook's own sheets, which its own SUPBOOK does not keep.
class IOwnSheetNames {
 public:
  virtual int32_t OwnSheetCount() const = 0;
  // 0-based.
  virtual const std::u16string& OwnSheetName(int32_t index) const = 0;

 protected:
  ~IOwnSheetNames() = default;
};

class TSupBookRecord {
 public:
  // SUPBOOK record data; TXlsAdapterError::ErrorReadingRecord for data that runs short.
  static std::unique_ptr<TSupBookRecord> CreateFromData(const uint8_t* data, size_t size);
  static std::unique_ptr<TSupBookRecord> CreateLocal(int32_t sheetCount);
  static std::unique_ptr<TSupBookRecord> CreateAddIn();
  static std::unique_ptr<TSupBookRecord> CreateExternal(const std::u16string& fileName,
                                                        const std::u16string& firstSheet);

  bool IsLocal() const { return kind_ == Kind::Local; }
  bool IsAddIn() const { return kind_ == Kind::AddIn; }
  bool IsExternalLink() const { return !IsLocal() && (!GetLinkText().empty() || !GetFileName().empty()); }
  std::u16string GetFileName() const { return fileName_; }
  const std::u16string& FileName() const { return fileName_; }
  std::u16string GetLinkText() const;
  void AppendLinkText(std::u16string& out) const;
  // A sheet name; "#REF!" outside the list. The workbook's own names come from ownSheets.
  std::u16string GetSheetName(int32_t index, const std::vector<std::u16string>& ownSheets) const;
  const std::u16string& GetSheetName(int32_t index, const IOwnSheetNames& ownSheets) const;
  int32_t FindOrAddSheetName(const std::u16string& name);
  // Makes an external book's entry name another file (stored encoded); the entry keeps its sheets and
  // names, so that the references to it point to the new file. Other entries are left as they are.
  void SetFileName(const std::u16string& fileName);
  int32_t SheetCount() const { return sheetCount_; }
  // The workbook's own book follows its sheet count.
  void SetSheetCount(int32_t count) { sheetCount_ = count; }
  std::vector<TExternNameRecord>& ExternNames() { return names_; }
  const std::vector<TExternNameRecord>& ExternNames() const { return names_; }
  // The cached values of the book's sheets (XCT/CRN records, an xlsx sheetDataSet).
  TSheetDataSet& SheetDataSet() { return sheetData_; }
  const TSheetDataSet& SheetDataSet() const { return sheetData_; }
  TExternalSheetData* GetSheetData(int32_t sheetIndex) { return sheetData_.GetSheetData(sheetIndex); }
  // What an xlsx external link part holds after the link that the model does not interpret (its
  // extension list), each element as its XML, kept for a later save.
  std::vector<std::u16string> KeptElements;

  static std::u16string EncodeFileName(const std::u16string& name);
  // The characters after a stored path's leading 1: 1 and a drive letter ("@": a server) give the
  // volume, 2 and 3 "\", 4 "..\", 5 a URL kept as written after a character holding its length; other
  // control characters are dropped.
  static std::u16string DecodeFileName(const std::u16string& encoded);

 private:
  enum class Kind { Local, AddIn, Other };
  void SetStored(std::u16string stored);

  Kind kind_ = Kind::Other;
  int32_t sheetCount_ = 0;
  std::u16string stored_;    // path or link text
  std::u16string fileName_;  // the path decoded, empty for links and the other kinds
  std::vector<std::u16string> sheets_;
  std::vector<TExternNameRecord> names_;
  TSheetDataSet sheetData_;
};

struct TExternRef {
  int32_t SupBook, FirstSheet, LastSheet;
};

class TReferences {
 public:
  void AddSupBook(std::unique_ptr<TSupBookRecord> record);
  // EXTERNSHEET record data: the entries, each checked against the bytes present.
  void LoadExternSheet(const uint8_t* data, size_t size);
  // EXTERNNAME record data, for the SUPBOOK read last (TXlsAdapterError::ErrorReadingRecords before any).
  void AddExternName(const uint8_t* data, size_t size);
  int32_t SheetRefCount() const { return static_cast<int32_t>(refs_.size()); }
  const TExternRef& SheetRef(
      int32_t index) const;  // TXlsAdapterError::PropertyIndexOutOfRange outside the table
  bool IsLocalSupBook(int32_t book) const;
  bool IsLocalSheetRef(int32_t index) const { return IsLocalSupBook(SheetRef(index).SupBook); }
  int32_t LocalSupBook() const { return local_; }
  int32_t SupBookCount() const { return static_cast<int32_t>(books_.size()); }
  const TSupBookRecord* SupBook(int32_t book) const;
  TSupBookRecord* SupBook(int32_t book);
  // The workbook's own SUPBOOK (made with the sheet count when missing) and the add-in one.
  int32_t EnsureLocalSupBook(int32_t sheetCount);
  int32_t EnsureAddInSupBook();
  // Sheets of the workbook itself inserted at position (0-based): its entries on sheets from the
  // position on move by count (a range over the position takes the new sheets in), and its SUPBOOK
  // counts sheetCount sheets.
  void InsertLocalSheets(int32_t position, int32_t count, int32_t sheetCount);
  // Its sheets first .. first + count - 1 deleted: an entry wholly on them points at no sheet (#REF!),
  // a range over them loses them, entries after them move back; its SUPBOOK counts sheetCount sheets.
  void DeleteLocalSheets(int32_t first, int32_t count, int32_t sheetCount);
  // The EXTERNSHEET entry of a book and its sheet range, found or appended.
  int32_t FindOrAddSheetRef(int32_t book, int32_t firstSheet, int32_t lastSheet);
  // The first entry equal in all three fields, -1 when none.
  int32_t FindSheetRef(int32_t book, int32_t firstSheet, int32_t lastSheet) const;
  // An entry of the workbook itself (its SUPBOOK made with the sheet count when missing).
  int32_t FindOrAddLocalSheetRef(int32_t sheetCount, int32_t firstSheet, int32_t lastSheet);
  // The external book of that file name (letter case ignored), made when missing; first and last
  // receive the positions of the two sheet names in it (0xFFFE for an empty name).
  int32_t FindOrAddExternalSupBook(const std::u16string& fileName, const std::u16string& firstSheet,
                                   const std::u16string& lastSheet, int32_t& first, int32_t& last);
  int32_t FindOrAddExternalSheetRef(const std::u16string& fileName, const std::u16string& firstSheet,
                                    const std::u16string& lastSheet);
  // The entry of a SUPBOOK given by position and two sheet names in it; a position outside the list
  // gives -1, or TXlsAdapterError::ErrorReadingRecords when raise is set.
  int32_t FindOrAddSheetRefByBookIndex(int32_t book, const std::u16string& firstSheet,
                                       const std::u16string& lastSheet, bool raise);
  // An add-in function name: the entry (0xFFFE, 0xFFFE) of the add-in book and the 0-based position of
  // its EXTERNNAME (letter case ignored; the name is kept as written), each found or added.
  void AddAddInName(const std::u16string& name, int32_t& sheetRef, int32_t& nameIndex);
  // The 0-based EXTERNNAME of an entry's book for the entry's sheet (workbook level for 0xFFFE): found
  // ignoring letter case, else appended upper-cased. TCoreError::InternalError for an entry over a
  // range of sheets or of the add-in book; the lists are not changed then.
  int32_t FindOrAddExternName(int32_t sheetRef, const std::u16string& name);
  bool IsAddInSupBook(int32_t book) const;
  bool IsAddInSheetRef(int32_t index) const { return IsAddInSupBook(SheetRef(index).SupBook); }
  int32_t GetSupBookIndex(int32_t index) const { return SheetRef(index).SupBook; }
  std::u16string GetSupBookFileName(int32_t book) const;
  // The names of an entry's first and last sheets ("#REF!" for a sheet the book does not have).
  void GetSheetRefNames(int32_t index, const IOwnSheetNames& ownSheets, std::u16string& first,
                        std::u16string& last) const;
  // The file name of an entry's book, and the sheet word and text of its EXTERNNAME (1-based).
  std::u16string GetExternNameInfo(int32_t index, int32_t nameIndex, std::u16string& fileName,
                                   int32_t& sheetWord) const;
  // The sheet an external name of an entry's book belongs to (0-based nameIndex); empty at workbook level.
  std::u16string GetExternNameSheetText(int32_t index, int32_t nameIndex) const;

  // Whether the entry is outside the workbook, its file name and its first and last sheet names.
  void GetSheetRefInfo(int32_t index, const IOwnSheetNames& ownSheets, bool& outside,
                       std::u16string& fileName, std::u16string& first, std::u16string& last) const;
  // Appends the sheet prefix of an entry as formulas show it (AppendSheetPrefix): "Sheet1!",
  // "'Sheet1:Sheet3'!", "'C:\dir\[Book.xls]Sheet1'!", "#REF!" for a deleted sheet. In the file form
  // other books go by their number unless bookNames ("[1]Sheet1!": the links counted from 1, the
  // workbook's own book and those that link nothing left out).
  void GetSheetRefText(int32_t index, const IOwnSheetNames& ownSheets, bool fileForm, bool bookNames,
                       std::u16string& out) const;
  // The sheet prefix of sheets first..last: in another book (not local) named by folder and name (a
  // book number as its name), placed in brackets before the sheets; quoted where the sheet-name rule
  // asks, and always for a range of sheets and a book named by a path; "!" after it. A deleted sheet
  // of the workbook or of a book without a name, or a range of such sheets with one end deleted, is
  // "#REF!" alone, as Excel shows it ("#REF!A1"; the formula parser reads that text back).
  static void AppendSheetPrefix(bool local, std::u16string_view folder, std::u16string_view book,
                                std::u16string_view first, std::u16string_view last, std::u16string& out);
  std::u16string GetBookPrefixText(int32_t book, const std::u16string& sheets, bool bookIndex) const;
  // The EXTERNNAME text of an entry's book (0-based name index), quoted where needed.
  std::u16string GetExternNameText(int32_t index, int32_t nameIndex) const;
  void AppendExternNameText(int32_t index, int32_t nameIndex, std::u16string& out) const;

 private:
  const std::u16string& SheetName(int32_t book, int32_t sheet, const IOwnSheetNames& ownSheets) const;

  std::vector<std::unique_ptr<TSupBookRecord>> books_;
  std::vector<TExternRef> refs_;
  int32_t local_ = -1;
};

}  // namespace workbook
