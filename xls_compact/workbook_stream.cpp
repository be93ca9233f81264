#include "xls_compact/workbook_stream.h"

#include "platform/rtl/files.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

// The record data and its CONTINUEs back to back.
std::vector<uint8_t> AllData(const TBaseRecord& r) {
  std::vector<uint8_t> d;
  for (const TBaseRecord* p = &r; p; p = p->Continue.get()) d.insert(d.end(), p->Data.begin(), p->Data.end());
  return d;
}

// Reads the header of the record at the read position.
bool ReadHeader(TBiffStream& stream, TRecordHeader& header) {
  if (stream.NextEof(3)) return false;
  uint8_t h[4];
  stream.ReadMem(h, 4);
  header.Id = rtl::LoadLE<uint16_t>(h);
  header.Size = rtl::LoadLE<uint16_t>(h + 2);
  return true;
}

// Keeps the records of an embedded substream (a chart inside a worksheet) up to its EOF.
void KeepSubstream(TBiffStream& stream, TRecordHeader& header, TBaseRecordList& into) {
  int depth = 1;
  while (depth > 0) {
    std::unique_ptr<TBaseRecord> r = ReadRecordById(stream, header);
    if (r->Id == RecordId::Bof) ++depth;
    if (r->Id == RecordId::Eof) --depth;
    into.Add(std::move(r));
  }
}

// After a drawing could not be read: the records it was read from, from start up to the record whose
// header is pending, read again as they are. False when the stream cannot go back.
bool RereadKept(TBiffStream& stream, TRecordHeader& header, int64_t start,
                std::vector<std::unique_ptr<TBaseRecord>>& kept) {
  const int64_t pendingAt = stream.CurrentStreamPos() - 4;
  if (auto* view = dynamic_cast<TBiffStreamView*>(&stream))
    view->Seek(static_cast<size_t>(start));
  else if (auto* memory = dynamic_cast<TMemoryBiffStream*>(&stream))
    memory->Seek(static_cast<size_t>(start));
  else
    return false;
  if (!ReadHeader(stream, header)) return false;
  while (stream.CurrentStreamPos() - 4 < pendingAt) kept.push_back(ReadRecordById(stream, header));
  return stream.CurrentStreamPos() - 4 == pendingAt;
}

// Where a record read by ReadRecordById began: before it, its CONTINUE records and the pending header.
int64_t RecordStart(const TBiffStream& stream, const TBaseRecord& r) {
  int64_t size = 0;
  for (const TBaseRecord* p = &r; p; p = p->Continue.get()) size += 4 + static_cast<int64_t>(p->Data.size());
  return stream.CurrentStreamPos() - 4 - size;
}

}  // namespace xls_compact
