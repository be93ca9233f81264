// Reading records of a workbook stream for the globals and the sheets: the record at the read
// position, an embedded substream kept whole, a drawing's records read again after a failure.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "xls_compact/records/base_record.h"
#include "xls_compact/records/record_lists.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {

// The record data and its CONTINUEs back to back.
std::vector<uint8_t> AllData(const TBaseRecord& r);

// Reads the header of the record at the read position.
bool ReadHeader(TBiffStream& stream, TRecordHeader& header);

// Keeps the records of an embedded substream (a chart inside a worksheet) up to its EOF.
void KeepSubstream(TBiffStream& stream, TRecordHeader& header, TBaseRecordList& into);

// After a drawing could not be read: the records it was read from, from start up to the record whose
// header is pending, read again as they are. False when the stream cannot go back.
bool RereadKept(TBiffStream& stream, TRecordHeader& header, int64_t start,
                std::vector<std::unique_ptr<TBaseRecord>>& kept);

// Where a record read by ReadRecordById began: before it, its CONTINUE records and the pending header.
int64_t RecordStart(const TBiffStream& stream, const TBaseRecord& r);

}  // namespace xls_compact
