// Reads a workbook stream record by record the way the loaders do and asks every typed record for its
// fields, fills a cell store and a shared string table and saves them. Used by the damaged-stream test
// and the record fuzzer.
#pragma once

#include <memory>
#include <vector>

#include "xls_compact/records/cell_store.h"
#include "xls_compact/records/format_records.h"
#include "xls_compact/records/print_records.h"
#include "xls_compact/records/sst.h"

namespace xls_compact {

inline void ExerciseWorkbookStream(const std::vector<uint8_t>& stream) {
  TMemoryBiffStream in(stream);
  TRecordHeader h;
  uint8_t b[4];
  in.ReadMem(b, 4);
  h.Id = static_cast<uint16_t>(b[0] | (b[1] << 8));
  h.Size = static_cast<uint16_t>(b[2] | (b[3] << 8));
  TSST sst;
  TColInfoList cols;
  TCells cells(&sst, &cols);
  TFontRecordList fonts;
  TFormatRecordList formats;
  for (int guard = 0; guard < 200000; ++guard) {
    if (h.Id == 0 && h.Size == 0) break;
    const bool last = in.NextEof(3);
    auto r = ReadRecordById(in, h);
    TBaseRecord* p = r.get();
    if (auto* s = dynamic_cast<TSSTRecord*>(p)) sst.Load(*s);
    if (auto* f = dynamic_cast<TFontRecord*>(p)) (void)f->WbFont();
    if (auto* f = dynamic_cast<TFormatRecord*>(p)) (void)f->Value();
    if (auto* x = dynamic_cast<TXFRecord*>(p)) (void)x->WbFormat(fonts, formats);
    if (auto* bs = dynamic_cast<TBoundSheetRecord*>(p)) (void)bs->SheetName();
    if (auto* hf = dynamic_cast<TPageHeaderFooterRecord*>(p)) (void)hf->Text();
    if (auto* c = dynamic_cast<TColInfoRecord*>(p)) {
      r.release();
      cols.AddRecord(std::unique_ptr<TColInfoRecord>(c));
    } else if (auto* row = dynamic_cast<TRowRecord*>(p)) {
      r.release();
      cells.AddRow(std::unique_ptr<TRowRecord>(row));
    } else if (auto* m = dynamic_cast<TMultipleValueRecord*>(p)) {
      cells.AddMultipleCells(*m);
    } else if (auto* cell = dynamic_cast<TCellRecord*>(p)) {
      if (auto* label = dynamic_cast<TLabelSSTRecord*>(cell)) label->AttachToSST(&sst);
      (void)cell->GetValue();
      r.release();
      cells.AddCell(std::unique_ptr<TCellRecord>(cell), cell->Row());
    }
    if (last) break;
  }
  cells.FixRows();
  TMemoryBiffStream out;
  cells.SaveToStream(out);
  sst.SaveToStream(out);
}

}  // namespace xls_compact
