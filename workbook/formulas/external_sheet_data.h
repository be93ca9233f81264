// The cached cell values of an external workbook's sheets, as a file carries them beside its external
// references (BIFF8 XCT and CRN records, the sheetDataSet of an xlsx external link), and the builders of
// new EXTERNNAME record data. The values are only stored and copied: nothing opens the external file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/cells/cell_row_and_col.h"
#include "workbook/cells/cell_value.h"

namespace workbook {

// The cached values of one sheet of an external workbook, by 0-based (row, column).
class TExternalSheetData {
 public:
  // A later value for the same cell replaces the earlier one.
  void Add(int32_t row, int32_t col, const TCellValue& value);
  // nullptr when the cell holds no cached value.
  const TCellValue* Find(int32_t row, int32_t col) const;
  int32_t Count() const { return static_cast<int32_t>(cells_.size()); }

 private:
  std::unordered_map<TCellRowAndCol, TCellValue, TCellRowAndColComparer, TCellRowAndColComparer> cells_;
};

// The cached sheets of one external workbook by 0-based sheet index; entries may be empty.
class TSheetDataSet {
 public:
  static constexpr int32_t MaxSheetIndex = 65530;
  // nullptr outside 0..65530; otherwise the entry, made (with empty ones before it) when missing.
  TExternalSheetData* GetSheetData(int32_t sheetIndex);
  // nullptr for a sheet without cached data.
  const TExternalSheetData* FindSheetData(int32_t sheetIndex) const;
  int32_t Count() const { return static_cast<int32_t>(sheets_.size()); }

 private:
  std::vector<std::optional<TExternalSheetData>> sheets_;
};

// Reads the BIFF8 external cell caches of one SUPBOOK: an XCT record names the cached sheet (and the
// count of CRN records after it), each CRN record holds the values of a row's run of cells. Bodies that
// are short or hold a value of an unknown kind are refused (false) without changing what was read.
class TExternalCacheReader {
 public:
  explicit TExternalCacheReader(TSheetDataSet& target) : target_(target) {}
  bool ReadXct(const std::vector<uint8_t>& data);
  bool ReadCrn(const std::vector<uint8_t>& data);

 private:
  TSheetDataSet& target_;
  int32_t sheet_ = -1;
};

// EXTERNNAME record data made anew. Names of 256 characters or more raise TXlsAdapterError::InvalidString;
// 16-bit characters are used when the name needs them.
namespace ExternNameData {
// An add-in function: the formula is the #REF! error constant.
std::vector<uint8_t> AddInFunction(const std::u16string& name);
// A defined name of the external workbook (sheetIndex: 1-based owner sheet, 0 the whole workbook).
std::vector<uint8_t> DefinedName(int32_t sheetIndex, const std::u16string& name);
std::vector<uint8_t> OleItem(const std::u16string& name, bool icon, bool advise, bool preferPicture);
std::vector<uint8_t> DdeItem(const std::u16string& name, bool ole, bool advise, bool preferPicture);
}  // namespace ExternNameData

}  // namespace workbook
