// The cells of one row, packed: numbers, RK values, shared-string references, Booleans, errors and
// blanks take 16 bytes each with their column and XF; only formulas and the other cells that need
// their record (LABEL, RSTRING) keep a record object. Neighbouring cells join into MULRK and MULBLANK
// records on save.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "xls_compact/records/base_record.h"
#include "xls_compact/records/sst.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

enum class TCellKind : uint8_t { Blank, Number, RK, Boolean, Error, Text, Record };

struct TPackedCell {
  uint16_t Col = 0;
  uint16_t XF = 0;
  TCellKind Kind = TCellKind::Blank;
  uint8_t Small = 0;  // the Boolean value or the error code
  uint16_t Reserved = 0;
  union {
    double Number;
    uint32_t RK;
    int64_t SSTEntry;  // block offset of a shared string; the row holds one reference to it
    std::unique_ptr<TCellRecord> Record;  // the cell owns its record
  };
  TPackedCell() : Number(0) {}
  // A record cell at the record's column with its XF.
  explicit TPackedCell(std::unique_ptr<TCellRecord> record)
      : Col(static_cast<uint16_t>(record->Column())),
        XF(record->XF()),
        Kind(TCellKind::Record),
        Record(std::move(record)) {}
  // Moved, never copied: a record cell hands its record over and keeps an empty owner.
  TPackedCell(TPackedCell&& other) noexcept { TakeFrom(other); }
  TPackedCell& operator=(TPackedCell&& other) noexcept {
    if (this != &other) {
      if (Kind == TCellKind::Record) std::destroy_at(&Record);
      TakeFrom(other);
    }
    return *this;
  }
  ~TPackedCell() {
    if (Kind == TCellKind::Record) std::destroy_at(&Record);
  }

 private:
  friend class TCellRecordList;
  // The fields of the other cell, a record aside: the value's eight bytes are copied whichever member
  // holds it (this cell holds no record).
  void CopyFields(const TPackedCell& other) noexcept {
    Col = other.Col;
    XF = other.XF;
    Kind = other.Kind;
    Small = other.Small;
    Reserved = other.Reserved;
    if (Kind != TCellKind::Record) std::memcpy(&SSTEntry, &other.SSTEntry, sizeof SSTEntry);
  }
  void TakeFrom(TPackedCell& other) noexcept {
    CopyFields(other);
    if (Kind == TCellKind::Record) std::construct_at(&Record, std::move(other.Record));
  }
};
static_assert(sizeof(TPackedCell) == 16, "a packed cell takes 16 bytes");

class TCellRecordList {
 public:
  explicit TCellRecordList(TSST* aSST = nullptr) : FSST(aSST) {}
  TCellRecordList(const TCellRecordList& other);  // deep: records copied, string references added
  TCellRecordList& operator=(const TCellRecordList&) = delete;
  // Moved: the cells and their string references go along; the other list is left empty.
  TCellRecordList(TCellRecordList&& other) noexcept
      : cells_(std::exchange(other.cells_, {})),
        FSST(other.FSST),
        sorted_(std::exchange(other.sorted_, true)) {}
  TCellRecordList& operator=(TCellRecordList&& other) noexcept {
    if (this != &other) {
      Clear();
      cells_ = std::exchange(other.cells_, {});
      FSST = other.FSST;
      sorted_ = std::exchange(other.sorted_, true);
    }
    return *this;
  }
  ~TCellRecordList();

  int Count() const { return static_cast<int>(cells_.size()); }
  const TPackedCell& At(int i) const { return cells_[static_cast<size_t>(i)]; }
  int Column(int i) const { return At(i).Col; }
  TCellKind Kind(int i) const { return At(i).Kind; }
  int XF(int i) const;
  void SetXF(int i, int xf);
  TCellRecord* Record(int i) const { return At(i).Kind == TCellKind::Record ? At(i).Record.get() : nullptr; }
  bool IsFormula(int i) const { return Record(i) && Record(i)->IsFormula(); }
  // The value (texts with their runs when asked).
  TXlsVariant Value(int i, TRTFRunList* runs = nullptr) const;

  // Binary search by column; sorts first when cells were appended out of order.
  bool Find(int column, int& index);
  void Sort();  // by column, stable; nothing to do while the columns already rise
  // After a load: one cell per column, the one added last.
  void KeepLastOfEachColumn();
  void ShrinkToFit() { cells_.shrink_to_fit(); }
  size_t Capacity() const { return cells_.capacity(); }
  void Reserve(size_t cells) { cells_.reserve(cells); }

  // Takes over the cell's record or string reference. A cell the row refuses (one past the last column,
  // or one more in a row with a cell in every column) or cannot hold gives its string reference up
  // before the error and keeps its record, which goes with it.
  void Insert(int index, TPackedCell&& cell);
  void Append(TPackedCell&& cell);
  void InsertRecord(int index, std::unique_ptr<TCellRecord> record);
  void AppendRecord(std::unique_ptr<TCellRecord> record);
  void Delete(int index);
  void Clear();
  // A loaded or built cell record: simple ones are packed (a LABELSST must be tied to the strings).
  void AddRecord(std::unique_ptr<TCellRecord> record);
  // A copy of cell i (a copied record, an added string reference) moved to the given column.
  TPackedCell CopyCell(int i, int column) const;

  static TPackedCell MakeBlank(int col, int xf);
  static TPackedCell MakeNumber(int col, int xf, double v);
  static TPackedCell MakeRK(int col, int xf, uint32_t rk);
  static TPackedCell MakeBoolErr(int col, int xf, uint8_t value, bool isError);
  static TPackedCell MakeText(int col, int xf, int64_t entry);

  // Rows and columns moved; the row of the list is given for its records.
  void ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount, const TSheetInfo& info);
  void ArrangeCopyRowsAndCols(int rowOffset, int colOffset);

  // Tells which cell records a save writes as their values (NUMBER, LABEL, BOOLERR or BLANK).
  using TValueOnlyTest = std::function<bool(const TCellRecord&)>;
  // Writes (stream given) or sizes the row's cells inside the range.
  int64_t SaveOrSizeRange(TBiffStream* stream, int row, const TXlsCellRange& range, bool needsRecalc,
                          const TValueOnlyTest* valueOnly = nullptr);
  int64_t FixTotalSize(int row, bool needsRecalc) {
    return SaveOrSizeRange(nullptr, row, TXlsCellRange{0, 0, 255, 65535}, needsRecalc);
  }
  TSST* SST() const { return FSST; }

 private:
  // Gives up the reference a text cell holds to its shared string.
  void DropString(const TPackedCell& c);
  std::vector<TPackedCell> cells_;
  TSST* FSST;
  bool sorted_ = true;
};

}  // namespace xls_compact
