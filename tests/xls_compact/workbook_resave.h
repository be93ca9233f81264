// Loads a whole BIFF8 workbook stream the way the compact engine keeps a workbook and saves it again:
// the globals as their records with the shared strings in the engine's string table, every worksheet's
// ROW records and cells in the engine's cell store (written back with DIMENSIONS and the row blocks),
// every other record as read. Sheet offsets in BOUNDSHEET follow the new positions. Used by the tests
// that hand saved files to other programs.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "xls_compact/ole2_file.h"
#include "xls_compact/records/base_record.h"
#include "xls_compact/records/cell_records.h"
#include "xls_compact/records/cell_store.h"
#include "xls_compact/records/col_info.h"
#include "xls_compact/records/sst.h"
#include "xls_compact/records/structure_records.h"

namespace xls_compact::resave {

using Bytes = std::vector<uint8_t>;
using RecordPtr = std::unique_ptr<TBaseRecord>;

// One BOF..EOF section. A worksheet's cells live in `cells`; `cellsAt` is the place in `records` where
// they are written (-1: the sheet had no cell block).
struct Section {
  int64_t originalStart = 0;
  uint16_t type = 0;
  RecordPtr bof, eof;
  std::vector<RecordPtr> records;
  std::unique_ptr<TColInfoList> cols;
  std::unique_ptr<TCells> cells;
  int cellsAt = -1;
};

struct Workbook {
  TSST sst;
  std::vector<Section> sections;  // globals first
  int sstAt = -1;                 // place of the SST in the globals' records
};

inline int64_t PendingHeaderPos(const TMemoryBiffStream& in) { return in.CurrentStreamPos() - 4; }

// Reads the stream's sections up to the first place that holds no BOF (end, padding or junk).
inline Workbook Load(const Bytes& stream) {
  Workbook wb;
  if (stream.size() < 4) RaiseMessage(ErrWrongExcelRecords);
  TMemoryBiffStream in(stream);
  TRecordHeader h;
  uint8_t b[4];
  in.ReadMem(b, 4);
  h.Id = detail::GetWord(b);
  h.Size = detail::GetWord(b + 2);
  bool atEnd = false;
  while (!atEnd && h.Id == 0x0809) {
    Section s;
    s.originalStart = PendingHeaderPos(in);
    const bool lastRecord = in.NextEof(3);
    s.bof = ReadRecordById(in, h);
    s.type = static_cast<TBOFRecord*>(s.bof.get())->BOFType();
    const bool globals = wb.sections.empty();
    const bool worksheet = !globals && s.type == 0x0010;
    if (worksheet) {
      s.cols = std::make_unique<TColInfoList>();
      s.cells = std::make_unique<TCells>(&wb.sst, s.cols.get());
    }
    if (lastRecord) RaiseMessage(ErrWrongExcelRecords);
    int depth = 0;  // charts embedded in a sheet bring their own BOF and EOF
    while (true) {
      const bool last = in.NextEof(3);
      RecordPtr r = ReadRecordById(in, h);
      TBaseRecord* p = r.get();
      if (dynamic_cast<TBOFRecord*>(p)) ++depth;
      if (dynamic_cast<TEOFRecord*>(p)) {
        if (depth == 0) {
          s.eof = std::move(r);
          atEnd = last;
          break;
        }
        --depth;
      }
      if (last) RaiseMessage(ErrWrongExcelRecords);  // the stream ended inside the section
      if (globals) {
        if (auto* sst = dynamic_cast<TSSTRecord*>(p)) {
          wb.sst.Load(*sst);
          wb.sstAt = static_cast<int>(s.records.size());
          s.records.push_back(nullptr);
          continue;
        }
        s.records.push_back(std::move(r));
        continue;
      }
      if (worksheet && depth == 0) {
        const bool cellBlock = dynamic_cast<TDimensionsRecord*>(p) || dynamic_cast<TRowRecord*>(p) ||
                               dynamic_cast<TMultipleValueRecord*>(p) || dynamic_cast<TCellRecord*>(p);
        if (cellBlock && s.cellsAt < 0) {
          s.cellsAt = static_cast<int>(s.records.size());
          s.records.push_back(nullptr);
        }
        if (dynamic_cast<TDimensionsRecord*>(p)) continue;  // the cell store writes its own
        if (auto* row = dynamic_cast<TRowRecord*>(p)) {
          r.release();
          s.cells->AddRow(std::unique_ptr<TRowRecord>(row));
          continue;
        }
        if (auto* m = dynamic_cast<TMultipleValueRecord*>(p)) {
          s.cells->AddMultipleCells(*m);
          continue;
        }
        if (auto* cell = dynamic_cast<TCellRecord*>(p)) {
          if (auto* label = dynamic_cast<TLabelSSTRecord*>(cell)) label->AttachToSST(&wb.sst);
          r.release();
          s.cells->AddCell(std::unique_ptr<TCellRecord>(cell), cell->Row());
          continue;
        }
      }
      s.records.push_back(std::move(r));
    }
    wb.sections.push_back(std::move(s));
  }
  if (wb.sections.empty()) RaiseMessage(ErrWrongExcelRecords);
  return wb;
}

inline Bytes Save(Workbook& wb) {
  TMemoryBiffStream out;
  std::vector<std::pair<int64_t, uint32_t>> offsets;  // where a BOUNDSHEET's offset goes, original offset
  std::map<int64_t, int64_t> moved;                   // original section start -> new start
  for (Section& s : wb.sections) {
    if (s.cells) s.cells->FixRows();
  }
  for (size_t k = 0; k < wb.sections.size(); ++k) {
    Section& s = wb.sections[k];
    moved[s.originalStart] = out.CurrentStreamPos();
    s.bof->SaveToStream(out);
    for (size_t i = 0; i < s.records.size(); ++i) {
      if (k == 0 && static_cast<int>(i) == wb.sstAt) {
        wb.sst.FixRefs();
        wb.sst.SaveToStream(out);
        continue;
      }
      if (k > 0 && static_cast<int>(i) == s.cellsAt) {
        s.cells->SaveToStream(out);
        continue;
      }
      if (auto* bs = dynamic_cast<TBoundSheetRecord*>(s.records[i].get()))
        offsets.push_back({out.CurrentStreamPos() + 4, bs->Offset()});
      if (s.records[i]) s.records[i]->SaveToStream(out);
    }
    s.eof->SaveToStream(out);
  }
  Bytes bytes = out.Bytes();
  for (const auto& [at, original] : offsets) {
    auto it = moved.find(original);
    if (it != moved.end()) detail::SetDWord(&bytes[static_cast<size_t>(at)], static_cast<uint32_t>(it->second));
  }
  return bytes;
}

// The workbook stream of a compound file.
inline Bytes ReadWorkbookStream(const Bytes& file) {
  TReadOnlyMemoryStream in(file.data(), file.size());
  TOle2File ole(&in);
  ole.SelectStream(u"Workbook");
  Bytes stream(static_cast<size_t>(ole.Length()));
  if (!stream.empty()) ole.ReadMem(stream.data(), static_cast<uint32_t>(stream.size()));
  return stream;
}

// The compound file with its workbook stream replaced.
inline Bytes ReplaceWorkbookStream(const Bytes& file, const Bytes& stream) {
  TReadOnlyMemoryStream in(file.data(), file.size());
  TMemoryStream out;
  TOle2File ole(&in);
  ole.PrepareForWrite(&out, u"Workbook");
  ole.WriteMem(stream.data(), static_cast<uint32_t>(stream.size()));
  ole.FinishWrite();
  return out.TakeBytes();
}

// Loads and saves a whole .xls file.
inline Bytes ResaveFile(const Bytes& file) {
  Workbook wb = Load(ReadWorkbookStream(file));
  return ReplaceWorkbookStream(file, Save(wb));
}

}  // namespace xls_compact::resave
