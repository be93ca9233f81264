// Formula tokens of Excel 2 to Excel 95 (BIFF2, BIFF3, BIFF4, BIFF5) rewritten as BIFF8 tokens: operand
// sizes by version (one-byte columns and function indexes, shorter reserved areas), the relative flags
// moved from the row words to the column words, a sheet token before plain references (BIFF2-4) and the
// BIFF5 3-D header turned into BIFF8 3-D references through an extern-sheet list, 8-bit strings decoded
// with a code page, array constants re-encoded, and the jump attributes and memory-area wrappers
// dropped (the BIFF8 reader needs neither).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "workbook/biff8/loaders/extern_sheets.h"
#include "workbook/biff8/loaders/old_text.h"

namespace workbook {

struct TOldFormulaContext {
  TExternSheetList* ExternSheets = nullptr;                    // where 3-D references get their index
  const TExternSheetInFileList* ExternSheetsInFile = nullptr;  // an Excel 2-4 file's EXTERNSHEET strings
  // 1: string constants are 8-bit strings in Encoding; any other value: BIFF8 strings, copied.
  int32_t StringWidth = 1;
  TOldCodePage Encoding;
  int32_t Version = 5;       // 2, 3, 4 or 5
  bool Force3dRefs = false;  // every reference becomes a 3-D reference (names of the Excel 2-4 files)
};

// A token the conversion stopped at.
struct TFormulaErrorValue {
  uint8_t TokenId = 0;
};

// The first and last sheet (0-based positions in this workbook) of a BIFF8 extern-sheet index; false
// for a sheet of another workbook.
using TSheetsOfExternSheet = std::function<bool(uint16_t index, int32_t& first, int32_t& last)>;

class TBiff5FormulaConverter {
 public:
  // Converts the tokens of data from start up to end; the bytes from end to size are the tail (array
  // constants, then whatever the record holds after them). A token that cannot be converted raises
  // TXlsAdapterError::FormulaTokenNotSupported with its id; a token that passes end, or a version
  // outside 2-5 where the size depends on it, TXlsAdapterError::ErrorReadingRecords or InternalError.
  void ConvertToBiff8(const uint8_t* data, size_t size, size_t start, size_t end,
                      const TOldFormulaContext& context);
  // The other direction, for the BIFF5 writers: the BIFF8 tokens of data from start to its end in the
  // BIFF5 operand layouts. sheetsOf gives the first and last sheet position of this workbook that a
  // BIFF8 extern-sheet index stands for (false: a sheet of another workbook). The jump attributes and
  // memory-area wrappers are dropped as above; strings are copied. The first token BIFF5 cannot
  // express (an array, an expression or table reference, a row past 16383, a sheet of another
  // workbook or past the 255th) ends the conversion: its id comes back, and nothing is raised. A token
  // that passes the end of the data is TXlsAdapterError::ErrorReadingRecords.
  std::optional<TFormulaErrorValue> ConvertToBiff5(const uint8_t* data, size_t size, size_t start,
                                                   const TSheetsOfExternSheet& sheetsOf);
  // The converted expression.
  const std::vector<uint8_t>& Expression() const { return expression_; }
  // The tail after the expression, its array constants in the BIFF8 form.
  const std::vector<uint8_t>& Tail() const { return tail_; }
  // Expression then tail.
  std::vector<uint8_t> Result() const;
  // How many bytes at the end of the tail are the record's own, after the array constants.
  size_t RestAfterArrays() const { return tailIn_.size() - tailPosition_; }

 private:
  void CopyPending(size_t upTo);
  void ConvertOperand(uint8_t token);
  // A BIFF8 operand in its BIFF5 layout; false when BIFF5 cannot express it.
  bool OperandToBiff5(uint8_t token, const TSheetsOfExternSheet& sheetsOf);
  bool RefOperandToBiff5(size_t at, bool area);
  void ConvertArrayConstant();
  int32_t ExternSheetIndexForCurrentSheet();
  void AppendReference(size_t at, bool area, bool relativeOffsets);
  void SetLastTokenId(uint8_t base, uint8_t classOffset);
  [[noreturn]] void Unsupported(uint8_t token);
  void Need(size_t count) const;

  const uint8_t* data_ = nullptr;
  size_t size_ = 0, end_ = 0, position_ = 0, copied_ = 0;
  int32_t currentSheet_ = -1;
  const TOldFormulaContext* context_ = nullptr;
  std::vector<uint8_t> expression_;
  std::vector<uint8_t> tailIn_, tail_;
  size_t tailPosition_ = 0;
};

// The relative flags of an old reference (bit 14 column, bit 15 row of the row word) moved onto a BIFF8
// column word; the row keeps bits 0-13. Relative rows of the N forms (offsets) keep their sign.
void ConvertOldReference(uint16_t oldRow, uint8_t oldCol, bool offsets, uint16_t& row, uint16_t& col);

}  // namespace workbook
