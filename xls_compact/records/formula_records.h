// The records that carry formulas: FORMULA (a cell with its cached result), NAME (a defined name),
// SHRFMLA (the tokens of a shared-formula block), ARRAY and TABLE.
#pragma once

#include <memory>
#include <string>

#include "xls_compact/records/base_record.h"
#include "xls_compact/records/record_lists.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

class TCellList;

// The rows and columns of a block of cells (an array formula's or a data table's: first and last row at
// offsets 0 and 2, first and last column bytes at 4 and 5) that every cell of the block points at.
class TCellBlockRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  uint16_t FirstRow() const { return GetW(0); }
  uint16_t LastRow() const { return GetW(2); }
  uint8_t FirstCol() const { return GetByte(4); }
  uint8_t LastCol() const { return GetByte(5); }
  // Whether the block lies wholly inside rows top..bottom and columns left..right.
  bool Inside(int top, int bottom, int left, int right) const {
    return FirstRow() >= top && LastRow() <= bottom && FirstCol() >= left && LastCol() <= right;
  }

 protected:
  // The block follows rows or columns inserted (a count above 0) or deleted (below 0) at a position: a
  // block that loses its end to a deletion ends before the deleted rows, never before its first row.
  // Bounds at the sheet's end (row 65535, column 255) stay. Past the sheet: "Too many entries for this
  // kind of record", with nothing changed.
  void MoveRange(int aRowPos, int aRowCount, int aColPos, int aColCount);
  // The block copied by a distance.
  void OffsetRange(int DeltaRow, int DeltaCol);
};

class TTableRecord : public TCellBlockRecord {
 public:
  TTableRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TTableRecord)
  bool ProducesStringRecord() const override { return true; }
  // The table and its input cells follow its sheet's rows and columns; an input cell deleted or moved
  // out of the sheet becomes absent.
  void ArrangeInsertRowsAndCols(int aRowPos, int aRowCount, int aColPos, int aColCount);
  void ArrangeCopyRowsAndCols(int DeltaRow, int DeltaCol);
};

class TArrayRecord : public TCellBlockRecord {
 public:
  TArrayRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TArrayRecord)
  bool ProducesStringRecord() const override { return true; }
  // The end of the formula's tokens (offset 14 on), checked against the data.
  size_t TokenEnd() const;
  // The block follows the rows and columns of its own sheet (SheetInfo.FormulaSheet equal to
  // InsSheet); the formula's references follow those of the sheet that changed, whichever it is. A
  // token that cannot be moved raises ETokenException.
  void ArrangeInsertRowsAndCols(int aRowPos, int aRowCount, int aColPos, int aColCount,
                                const TSheetInfo& SheetInfo);
  // The block copied by a distance, its relative references moved with it.
  void ArrangeCopyRowsAndCols(int DeltaRow, int DeltaCol);
  // A copied sheet: references to the source sheet point at the copy.
  void ArrangeCopySheet(const TSheetInfo& SheetInfo);
};

class TShrFmlaRecord : public TBaseRecord {
 public:
  TShrFmlaRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TShrFmlaRecord)
  bool ProducesStringRecord() const override { return true; }
  uint32_t Key = 0;  // (column << 16) | row of the first formula cell of the block
  uint16_t FirstRow() const { return GetW(0); }
  uint16_t LastRow() const { return GetW(2); }
  uint8_t FirstCol() const { return GetByte(4); }
  uint8_t LastCol() const { return GetByte(5); }
};

class TShrFmlaRecordList : public TBaseRecordList {
 public:
  bool Sorted = false;
  int Add(std::unique_ptr<TShrFmlaRecord> r);
  TShrFmlaRecord* Item(int i) const { return static_cast<TShrFmlaRecord*>((*this)[i]); }
  void Sort();
  bool Find(uint32_t key, int& index);
};

class TFormulaRecord : public TCellRecord {
 public:
  TFormulaRecord(uint16_t id, TRecordData data);
  TFormulaRecord(const TFormulaRecord& o);
  std::unique_ptr<TBaseRecord> DoCopyTo() const override;

  // A new FORMULA record of aDataSize zero bytes with its cached result (dates less 1462 in 1904 mode).
  static std::unique_ptr<TFormulaRecord> CreateFromData(uint16_t aId, uint16_t aDataSize, int aRow, int aCol,
                                                        int aXF, const TXlsVariant& aValue, bool Options1904);

  TXlsVariant GetValue() const override { return FormulaValue; }
  void SetFormulaValue(const TXlsVariant& v) { FormulaValue = v; }
  bool IsFormula() const override { return true; }
  bool AcceptsFollower(uint16_t id) const override { return id == RecordId::Table || id == RecordId::Array; }
  void AttachFollower(std::unique_ptr<TBaseRecord> follower) override;
  bool ProducesStringRecord() const override { return true; }

  TTableRecord* TableRecord() const { return FTableRecord.get(); }
  TArrayRecord* ArrayRecord() const { return FArrayRecord.get(); }
  void SetTableRecord(std::unique_ptr<TTableRecord> r) { FTableRecord = std::move(r); }
  void SetArrayRecord(std::unique_ptr<TArrayRecord> r) { FArrayRecord = std::move(r); }

  // The token length at offset 20 and the end of the tokens, checked against the data.
  size_t TokenEnd() const;
  // A cell of an array formula or data table holds one token pointing at the block's first cell (the
  // first cell too, which carries the block's ARRAY or TABLE record): true and that cell for those.
  bool BlockCell(int& firstRow, int& firstCol) const;
  // The ARRAY or TABLE record this formula carries, or none.
  const TCellBlockRecord* Block() const;
  bool IsExp(uint32_t& Key) const;
  void MixShared(const uint8_t* PData, size_t aDataSize);

  void ArrangeInsertRowsAndCols(int aRowPos, int aRowCount, int aColPos, int aColCount,
                                const TSheetInfo& SheetInfo) override;
  void ArrangeCopyRowsAndCols(int RowOffset, int ColOffset) override;
  // Moves only the sheet references of the tokens (a copied sheet).
  void ArrangeCopySheet(const TSheetInfo& SheetInfo);
  int64_t FixTotalSize(bool NeedsRecalc) override;
  int64_t TotalSize() const override;
  int64_t TotalSizeNoHeaders() const override;
  void SaveToStream(TBiffStream& stream) override;
  void ResetFormulaValue();
  // Sets the flag that has a spreadsheet calculate the formula again when it opens the file.
  void SetAlwaysCalculate();

 private:
  // Writes (stream given) or counts the STRING record and its CONTINUEs of a text result.
  int64_t SaveStringRecord(TBiffStream* stream, bool headers) const;
  [[noreturn]] void RaiseBadFormula(int token) const;

  TXlsVariant FormulaValue;
  std::unique_ptr<TTableRecord> FTableRecord;
  std::unique_ptr<TArrayRecord> FArrayRecord;
};

class TNameRecord : public TBaseRecord {
 public:
  TNameRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TNameRecord)
  // A new NAME record of the range's name and options with the given formula tokens (none for an
  // empty reference). The formula side parses a range's text into them (CreateNameRecord).
  static std::unique_ptr<TNameRecord> CreateFromTokens(const TXlsNamedRange& Range,
                                                       const std::vector<uint8_t>& formula);
  // Whether the data holds a NAME record's fields, its name and its formula; a record that does not is
  // read as a plain record (the globals decide what becomes of it).
  static bool Holds(const TRecordData& data);

  std::u16string Name() const;
  int RangeSheet() const { return GetW(8) - 1; }
  uint16_t FormulaLength() const { return GetW(4); }
  // Offset of the formula tokens (14 + the name's byte size).
  size_t FormulaOffset() const;
  void ArrangeInsertRowsAndCols(int aRowPos, int aRowCount, int aColPos, int aColCount,
                                const TSheetInfo& SheetInfo);
  void ArrangeInsertSheets(int FirstSheet, int SheetCount);
  void ArrangeCopySheet(const TSheetInfo& SheetInfo);
  int GetR1() const;
  int GetR2() const;
  int GetC1() const;
  int GetC2() const;
  int RefersToSheet(const TGetSheet& GetSheet) const;
  void SetR1(int value);
  void SetR2(int value);
  void SetC1(int value);
  void SetC2(int value);

 private:
  // The first token's id when it is a 3-D reference or area, else 0.
  uint8_t FirstRefToken() const;
  void WidenRefToArea();
  void SetField(int which, int value);
  [[noreturn]] void RaiseBadName(int token) const;
};

}  // namespace xls_compact
