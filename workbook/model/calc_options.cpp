/*
 * Moves calculation settings between six small BIFF8 records and plain fields. Loading takes one
 * record at a time in whatever order they come, so a setting without a record keeps its default;
 * saving writes all six in a fixed order.
 */
#include "workbook/model/calc_options.h"

#include <cstring>

#include "platform/rtl/byte_reader.h"

namespace workbook {

bool TCalcOptions::LoadRecord(int32_t id, const std::vector<uint8_t>& data) {
  int32_t word = data.size() >= 2 ? rtl::LoadLE<uint16_t>(data.data()) : 0;
  switch (id) {
    case CalcModeId:
      CalcMode = word;
      return true;
    case CalcCountId:
      CalcCount = word;
      return true;
    case RefModeId:
      RefModeA1 = word == 1;
      return true;
    case IterationId:
      Iterate = word == 1;
      return true;
    case SaveRecalcId:
      SaveRecalc = word == 1;
      return true;
    case DeltaId: {
      double d = 0.0;
      if (data.size() >= 8) std::memcpy(&d, data.data(), 8);
      Delta = d;
      return true;
    }
    default:
      return false;
  }
}

void TCalcOptions::SetXlsxCalcMode(std::u16string_view value) {
  // Other values, an empty one included, leave the mode as it was, which is automatic on a new
  // object.
  if (value == u"manual")
    CalcMode = 0;
  else if (value == u"autoNoTable")
    CalcMode = 2;
}

void TCalcOptions::SaveToStream(IRecordWriter& writer) const {
  auto word = [&](int32_t id, int32_t v) {
    uint8_t b[2];
    rtl::StoreLE<uint16_t>(b, static_cast<uint16_t>(v));
    writer.WriteHeader(id, 2);
    writer.WriteBytes(b, 2);
  };
  // Five records of 4 + 2 bytes and the 4 + 8 of Delta make the 42 that TotalSize returns; a
  // record added here must be counted there.
  word(CalcModeId, CalcMode);
  word(CalcCountId, CalcCount);
  word(RefModeId, RefModeA1 ? 1 : 0);
  word(IterationId, Iterate ? 1 : 0);
  uint8_t d[8];
  rtl::StoreLE<double>(d, Delta);
  writer.WriteHeader(DeltaId, 8);
  writer.WriteBytes(d, 8);
  word(SaveRecalcId, SaveRecalc ? 1 : 0);
}

}  // namespace workbook
