// The sheet references of the older formats' formulas. While old tokens become BIFF8 tokens, every
// reference to a range of this workbook's sheets or to another workbook gets an entry of an
// extern-sheet list; after the load the list becomes the new stream's SUPBOOK and EXTERNSHEET records
// in list order, so entry i is EXTERNSHEET entry i and the indexes written into the tokens stay valid.
// The EXTERNSHEET strings an Excel 2-4 file stores itself are kept in a second list, by file index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace workbook {

struct TExternSheetEntry {
  bool Local = true;
  int32_t FirstSheet = 0, LastSheet = 0;                   // 0-based sheets of this workbook
  std::u16string FileName, FirstSheetName, LastSheetName;  // another workbook
};

class TExternSheetList {
 public:
  // The index of the entry for the sheet range, appended when the list has none.
  int32_t FindOrAddLocal(int32_t firstSheet, int32_t lastSheet);
  // The same for another workbook; file and sheet names compare without regard to letter case.
  int32_t FindOrAddExternal(const std::u16string& fileName, const std::u16string& firstSheet,
                            const std::u16string& lastSheet);
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // Raises TXlsAdapterError::InternalError outside 0..Count-1.
  const TExternSheetEntry& GetEntry(int32_t index) const;
  // SUPBOOK records (this workbook first, with sheetCount sheets, then one per other workbook) and
  // one EXTERNSHEET record whose entry i is entry i of the list; nothing for an empty list. Each
  // record is its 4-byte header and body.
  std::vector<uint8_t> Biff8Records(int32_t sheetCount) const;

 private:
  std::vector<TExternSheetEntry> entries_;
};

// One EXTERNSHEET string of an Excel 2-4 file; its first character may be a code below 0x0A that tells
// the kind of string.
class TExternSheetInFileEntry {
 public:
  explicit TExternSheetInFileEntry(std::u16string text) : text_(std::move(text)) {}
  // The single character 0x02 or 0x00.
  bool IsOwnWorkbook() const;
  // 0x01 followed by ":".
  bool IsAddIn() const;
  // The string without its code character (the whole string when it has none).
  std::u16string FileName() const;
  // The file name without folder and extension; empty for a string of one character.
  std::u16string BookName() const;
  const std::u16string& Text() const { return text_; }

 private:
  std::u16string text_;
};

class TExternSheetInFileList {
 public:
  void Add(std::u16string text) { entries_.emplace_back(std::move(text)); }
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  bool InRange(int32_t i) const { return i >= 0 && i < Count(); }
  // Outside the list the answers are false and empty.
  bool IsOwnWorkbook(int32_t i) const {
    return InRange(i) && entries_[static_cast<size_t>(i)].IsOwnWorkbook();
  }
  bool IsAddIn(int32_t i) const { return InRange(i) && entries_[static_cast<size_t>(i)].IsAddIn(); }
  std::u16string FileName(int32_t i) const {
    return InRange(i) ? entries_[static_cast<size_t>(i)].FileName() : std::u16string();
  }
  std::u16string BookName(int32_t i) const {
    return InRange(i) ? entries_[static_cast<size_t>(i)].BookName() : std::u16string();
  }

 private:
  std::vector<TExternSheetInFileEntry> entries_;
};

// A token byte of an operand with a class (array constant, name, reference, area, their error and
// relative forms, external name, 3-D reference and area and their error forms), in any class.
bool IsClassedOperandToken(uint8_t token);

}  // namespace workbook
