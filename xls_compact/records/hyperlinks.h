// Hyperlinks of a worksheet: an HLINK record (with its optional HLINKTOOLTIP) read into and built from
// a THyperLink, and moved with inserted and deleted rows and columns.
#pragma once

#include <memory>

#include "xls_compact/records/base_record.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

// The link an HLINK record holds (its screen tip from the tip record, when there is one). Every read
// is checked against the record's bytes; a link that cannot be read raises "Record with ID 0x1b8 is
// invalid".
THyperLink ReadHyperLink(const TBaseRecord& hlink, const TBaseRecord* tip);
TXlsCellRange HyperLinkRange(const TBaseRecord& hlink);
// A new HLINK record (with its tip when the link has a hint) over the 0-based cell range.
std::unique_ptr<TBaseRecord> CreateHyperLinkRecord(const TXlsCellRange& range, const THyperLink& link);
// Moves the link's rows from rowPos on by rowCount and its columns from colPos on by colCount; false
// when it lay wholly inside deleted rows or columns (the caller removes it).
bool ArrangeHyperLink(TBaseRecord& hlink, int rowPos, int rowCount, int colPos, int colCount);

}  // namespace xls_compact
