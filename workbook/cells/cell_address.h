// Cell references in A1 and R1C1 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/foundations/sheet_limits.h"

namespace workbook {

enum class TReferenceStyle : int32_t { A1 = 0, R1C1 = 1 };

// A cell reference: rows and columns counted from 1.
struct TCellAddress {
  std::u16string Sheet;
  int32_t Row = 0;
  int32_t Col = 0;
  bool RowAbsolute = false;
  bool ColAbsolute = false;

  static TCellAddress Clear() { return TCellAddress(); }
  static TCellAddress Create(int32_t row, int32_t col);
  static TCellAddress CreateWithFlags(int32_t row, int32_t col, bool rowAbsolute, bool colAbsolute);
  static TCellAddress CreateOnSheet(std::u16string_view sheet, int32_t row, int32_t col, bool rowAbsolute,
                                    bool colAbsolute);
  static TCellAddress CreateFromText(std::u16string_view a1Text);

  bool IsNull() const { return !assigned_; }
  bool HasValue() const { return assigned_; }

  // Raise TCoreError::InvalidRowIndex and TCoreError::InvalidColumnIndex outside 0..1048576 and 0..16384; the
  // field is then unchanged.
  void SetRow(int32_t row);
  void SetCol(int32_t col);

  bool Equals(const TCellAddress& other) const;
  bool operator==(const TCellAddress& other) const { return Equals(other); }
  size_t GetHashCode() const;

  std::u16string ToA1Text() const;
  // currentRow and currentCol count from 0.
  std::u16string ToR1C1Text(int32_t currentRow, int32_t currentCol) const;

  bool TryParseA1(std::u16string_view text);
  void ParseA1(std::u16string_view text);  // TCoreError::InvalidCell when the text is no A1 reference
  // currentRow and currentCol count from 1.
  bool TryParseFull(std::u16string_view text, TReferenceStyle style, int32_t currentRow, int32_t currentCol,
                    bool allowTrailingText, bool& noColumnPart, bool& noRowPart, bool& trailingTextEmpty);

  static std::u16string QuoteSheetName(std::u16string_view sheet);
  // Appends the text as QuoteSheetName gives it.
  static void AppendQuotedSheetName(std::u16string_view sheet, std::u16string& out);
  // Whether QuoteSheetName puts the text in quotes.
  static bool SheetNameNeedsQuotes(std::u16string_view sheet);
  static std::u16string SheetPrefix(const TCellAddress& address);
  static bool IsReferenceText(std::u16string_view text);
  static bool IsReferenceTextEx(std::u16string_view text, bool singleStyle, bool r1c1);

 private:
  bool ParseA1Body(std::u16string_view rest);
  bool assigned_ = false;
};

struct TCellAddressHash {
  size_t operator()(const TCellAddress& a) const { return a.GetHashCode(); }
};

// "A".."Z", "AA".. for columns from 1 ("XFD" for 16384).
std::u16string ColumnToLetters(int32_t column);
// Position after the letters, or -1; the column is 1-based.
int32_t ParseColumnLetters(std::u16string_view text, int32_t start, bool skipDollar, int32_t& column);
// Position after the digits (the text length), or -1.
int32_t ParseRowDigits(std::u16string_view text, int32_t start, int32_t& row);
// Reads an R1C1 reference at position (moved past it); current row and column count from 0.
// Raises TCoreError::FormulaTooLong with the whole text when the position reaches lengthLimit.
bool ParseR1C1Reference(std::u16string_view text, int32_t& position, bool keepFlags, int32_t currentRow,
                        int32_t currentCol, bool& rowAbsolute, bool& colAbsolute, int32_t& row, int32_t& col,
                        bool& noColumnPart, bool& noRowPart, int32_t lengthLimit);
// "R" part "C" part; current row and column count from 0.
std::u16string R1C1ReferenceText(int32_t row, int32_t col, int32_t currentRow, int32_t currentCol,
                                 bool rowAbsolute, bool colAbsolute);

}  // namespace workbook
