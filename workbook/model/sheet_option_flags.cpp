/*
 * Converts the WSBOOL word to and from separate flags and writes four small sheet records.
 * Decoding and encoding must agree on each bit position. The record writers share one helper,
 * since each body is a single 16-bit word.
 */
#include "workbook/model/sheet_option_flags.h"

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

namespace {
void WriteWordRecord(IRecordWriter& writer, int32_t id, uint16_t value) {
  uint8_t d[2];
  rtl::StoreLE<uint16_t>(d, value);
  writer.WriteHeader(id, 2);
  writer.WriteBytes(d, 2);
}
}  // namespace

TSheetOptionFlags DecodeWsBool(const std::vector<uint8_t>& data) {
  // A missing byte clears its flags, even those that are true by default in the struct.
  const uint8_t b0 = data.size() > 0 ? data[0] : 0, b1 = data.size() > 1 ? data[1] : 0;
  TSheetOptionFlags f;
  f.ShowAutoBreaks = (b0 & 0x01) != 0;
  f.DialogSheet = (b0 & 0x10) != 0;
  f.ApplyStyles = (b0 & 0x20) != 0;
  f.RowSumsBelow = (b0 & 0x40) != 0;
  f.ColSumsRight = (b0 & 0x80) != 0;
  f.FitToPage = (b1 & 0x01) != 0;
  // Either of bits 10 and 11 turns the flag on, but encoding sets only bit 10: 0x0800 comes back
  // as 0x0400.
  f.OutlineSymbols = (b1 & 0x0C) != 0;
  f.SyncHoriz = (b1 & 0x10) != 0;
  f.SyncVert = (b1 & 0x20) != 0;
  f.AltExprEval = (b1 & 0x40) != 0;
  f.AltFormulaEntry = (b1 & 0x80) != 0;
  return f;
}

uint16_t EncodeWsBool(const TSheetOptionFlags& f) {
  uint16_t v = 0;
  // Sets one bit of the whole word, so second-byte flags start at 8. Default flags give 0x04C1
  // (bits 0, 6, 7 and 10).
  auto bit = [&v](bool on, int32_t b) {
    if (on) v = static_cast<uint16_t>(v | (1u << b));
  };
  bit(f.ShowAutoBreaks, 0);
  bit(f.DialogSheet, 4);
  bit(f.ApplyStyles, 5);
  bit(f.RowSumsBelow, 6);
  bit(f.ColSumsRight, 7);
  bit(f.FitToPage, 8);
  bit(f.OutlineSymbols, 10);
  bit(f.SyncHoriz, 12);
  bit(f.SyncVert, 13);
  bit(f.AltExprEval, 14);
  bit(f.AltFormulaEntry, 15);
  return v;
}

void WriteWsBool(IRecordWriter& writer, const TSheetOptionFlags& flags) {
  WriteWordRecord(writer, Biff8Id::WsBool, EncodeWsBool(flags));
}
void WritePrintHeaders(IRecordWriter& writer, bool value) {
  WriteWordRecord(writer, Biff8Id::PrintHeaders, value ? 1 : 0);
}
void WritePrintGridLines(IRecordWriter& writer, bool value) {
  WriteWordRecord(writer, Biff8Id::PrintGridlines, value ? 1 : 0);
}
void WriteChartUnits(IRecordWriter& writer, uint16_t value) {
  WriteWordRecord(writer, Biff8Id::ChartUnits, value);
}

}  // namespace workbook
