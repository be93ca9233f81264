// Moving the references of BIFF8 formula tokens in place when rows, columns or sheets change, when
// cells are copied and when a cell takes its tokens from a shared formula. The token string keeps its
// length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xls_compact/vocabulary/sheet_info.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

// A token the walk cannot handle (or an anchor moved out of the sheet).
class ETokenException : public EExcelException {
 public:
  ETokenException(int aToken, int aDummy1 = 0, int aDummy2 = 0);
  int Token = 0;
};

// The tokens occupy data[start, end); end must lie inside the buffer the caller owns.
void ArrangeTokensInsertRowsAndCols(uint8_t* data, size_t start, size_t end, int InsRowPos, int InsRowOffset,
                                    int CopyRowOffset, int InsColPos, int InsColOffset, int CopyColOffset,
                                    const TSheetInfo& SheetInfo, bool OnlyRelative);
void ArrangeTokensCopySheet(uint8_t* data, size_t start, size_t end, const TSheetInfo& SheetInfo);
void ArrangeTokensSharedFormula(uint8_t* data, size_t start, size_t end, int row, int column);

}  // namespace xls_compact
