// Which hyperlinks a copy of a cell range takes along.
#pragma once

#include <vector>

#include "workbook/cells/cell_range.h"
#include "workbook/model/hyperlink_list.h"

namespace workbook {

class TMergedCellList;

// The links a copy of the range (0-based) takes along: each lying inside it, and each lying inside a
// merged range that the range cuts (a link of a merged cell covers the merge), cut to the range. A link
// only overlapping the range otherwise stays behind.
std::vector<TSheetHyperLink> LinksOfCopiedRange(const THLinkList& links, const TMergedCellList& merged,
                                                const TXlsCellRange& range);

}  // namespace workbook
