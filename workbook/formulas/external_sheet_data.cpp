/*
 * Stores cached cell values of external sheets, fills them from record bytes, and builds the bytes
 * of external names. TExternalCacheReader needs ReadXct before ReadCrn: the first selects a sheet,
 * the second decodes one row's run of cells and adds it to that sheet of the set the reader was
 * given. The ExternNameData builders do not touch the cache; they return new byte vectors that
 * begin with the layout Head writes.
 */
#include "workbook/formulas/external_sheet_data.h"

#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

void TExternalSheetData::Add(int32_t row, int32_t col, const TCellValue& value) {
  cells_.insert_or_assign(TCellRowAndCol{row, col}, value);
}

const TCellValue* TExternalSheetData::Find(int32_t row, int32_t col) const {
  auto it = cells_.find(TCellRowAndCol{row, col});
  return it == cells_.end() ? nullptr : &it->second;
}

TExternalSheetData* TSheetDataSet::GetSheetData(int32_t sheetIndex) {
  if (sheetIndex < 0 || sheetIndex > MaxSheetIndex) return nullptr;
  const auto at = static_cast<size_t>(sheetIndex);
  // Asking for sheet 3 of an empty set makes four entries, of which only the last holds data.
  // Growing the vector can move its entries, so a pointer returned earlier must not be used after
  // a call for a higher index.
  if (sheets_.size() <= at) sheets_.resize(at + 1);
  if (!sheets_[at]) sheets_[at].emplace();
  return &*sheets_[at];
}

const TExternalSheetData* TSheetDataSet::FindSheetData(int32_t sheetIndex) const {
  if (sheetIndex < 0 || static_cast<size_t>(sheetIndex) >= sheets_.size()) return nullptr;
  const auto& entry = sheets_[static_cast<size_t>(sheetIndex)];
  return entry ? &*entry : nullptr;
}

namespace {

// The value kinds of a cached cell: empty, number, string, boolean, error; each takes 9 bytes but the
// string, whose characters follow a 16-bit count and an option byte.
enum : uint8_t { kEmpty = 0x00, kNumber = 0x01, kString = 0x02, kBoolean = 0x04, kError = 0x10 };

}  // namespace

bool TExternalCacheReader::ReadXct(const std::vector<uint8_t>& data) {
  if (data.size() < 4) {
    // Forgets the sheet of an earlier record, so the CRN records that follow are refused instead
    // of landing in the wrong sheet.
    sheet_ = -1;
    return false;
  }
  sheet_ = rtl::LoadLE<uint16_t>(data.data() + 2);
  return true;
}

bool TExternalCacheReader::ReadCrn(const std::vector<uint8_t>& data) {
  if (sheet_ < 0 || data.size() < 4) return false;
  // The last column comes before the first one in the record. Both are single bytes, so a run lies
  // within columns 0 to 255.
  const int32_t last = data[0], first = data[1], row = rtl::LoadLE<uint16_t>(data.data() + 2);
  if (last < first) return false;
  // Values are gathered here and stored only after the whole run has been decoded, which is what
  // lets a refusal halfway leave the sheet unchanged.
  std::vector<TCellValue> values;
  size_t at = 4;
  for (int32_t col = first; col <= last; ++col) {
    if (data.size() - at < 1) return false;
    const uint8_t kind = data[at];
    if (kind != kString && data.size() - at < 9) return false;
    switch (kind) {
      case kEmpty:
        values.emplace_back();
        at += 9;
        break;
      case kNumber: {
        double v = 0;
        std::memcpy(&v, data.data() + at + 1, 8);
        values.push_back(TCellValue::FromNumber(v));
        at += 9;
        break;
      }
      case kBoolean:
        values.push_back(TCellValue::FromBoolean(data[at + 1] != 0));
        at += 9;
        break;
      case kError:
        values.push_back(TCellValue::FromError(data[at + 1]));
        at += 9;
        break;
      case kString: {
        // Kind, 16-bit count and option byte make 4 bytes; bit 0 of the option byte selects 16-bit
        // characters. A text of 3 characters takes 7 bytes in all when narrow and 10 when wide.
        if (data.size() - at < 4) return false;
        const size_t count = rtl::LoadLE<uint16_t>(data.data() + at + 1);
        const bool wide = (data[at + 3] & 1) != 0;
        at += 4;
        const size_t bytes = count * (wide ? 2 : 1);
        if (data.size() - at < bytes) return false;
        std::u16string text;
        text.reserve(count);
        for (size_t k = 0; k < count; ++k)
          text.push_back(wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(data.data() + at + 2 * k))
                              : static_cast<char16_t>(data[at + k]));
        values.push_back(TCellValue::FromString(text));
        at += bytes;
        break;
      }
      default:
        return false;
    }
  }
  TExternalSheetData* sheet = target_.GetSheetData(sheet_);
  if (sheet == nullptr) return false;
  for (int32_t col = first; col <= last; ++col) {
    const TCellValue& v = values[static_cast<size_t>(col - first)];
    // Empty cells are not stored, so a value added earlier for that cell stays.
    if (!v.IsEmpty()) sheet->Add(row, col, v);
  }
  return true;
}

namespace ExternNameData {
namespace {
using record_bytes::Put16;

// Options, sheet index, the reserved word, then the name with its 8-bit count and option byte.
std::vector<uint8_t> Head(uint32_t options, int32_t sheetIndex, const std::u16string& name) {
  // The length has to fit the 8-bit count. A single character above 0xFF makes the whole name
  // 16-bit.
  if (name.size() > 255) RaiseXlsAdapterError(TXlsAdapterError::InvalidString);
  bool wide = false;
  for (char16_t c : name) wide = wide || c > 0xFF;
  std::vector<uint8_t> d;
  Put16(d, options);
  Put16(d, static_cast<uint32_t>(sheetIndex));
  Put16(d, 0);
  d.push_back(static_cast<uint8_t>(name.size()));
  d.push_back(wide ? 1 : 0);
  for (char16_t c : name) {
    if (wide)
      Put16(d, c);
    else
      d.push_back(static_cast<uint8_t>(c));
  }
  return d;
}

}  // namespace

std::vector<uint8_t> AddInFunction(const std::u16string& name) {
  std::vector<uint8_t> d = Head(0, 0, name);
  // The 2 is the length of the formula bytes that follow; DefinedName writes 0 and no bytes. For
  // the name Rate, Head gives 12 bytes and the result has 16.
  Put16(d, 2);
  d.push_back(0x1C);  // an error constant
  d.push_back(0x17);  // #REF!
  return d;
}

std::vector<uint8_t> DefinedName(int32_t sheetIndex, const std::u16string& name) {
  std::vector<uint8_t> d = Head(0, sheetIndex, name);
  Put16(d, 0);
  return d;
}

std::vector<uint8_t> OleItem(const std::u16string& name, bool icon, bool advise, bool preferPicture) {
  // With icon and advise set, the options are 0x7FF0 | 0x8000 | 0x0002 = 0xFFF2.
  const uint32_t options =
      0x7FF0 | (advise ? 0x0002 : 0) | (preferPicture ? 0x0004 : 0) | (icon ? 0x8000 : 0);
  return Head(options, 0, name);
}

std::vector<uint8_t> DdeItem(const std::u16string& name, bool ole, bool advise, bool preferPicture) {
  const uint32_t options = 0x7FE0 | (ole ? 0x0008 : 0) | (advise ? 0x0002 : 0) | (preferPicture ? 0x0004 : 0);
  return Head(options, 0, name);
}

}  // namespace ExternNameData

}  // namespace workbook
