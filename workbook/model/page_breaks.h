// Manual page breaks of a sheet: horizontal breaks above rows and vertical breaks left of columns,
// each kind in a list sorted by position, read from HORIZONTALPAGEBREAKS / VERTICALPAGEBREAKS.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/cells/cell_range.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

// The records as read: a count and 6 bytes per break (position, first and last of the range spanned).
// Entries the data does not hold are not read.
class TBiff8PageBreakRecord : public TxBaseRecord {
 public:
  using TxBaseRecord::TxBaseRecord;
  int32_t Count() const;
  int32_t Position(int32_t i) const { return GetWord(2 + 6 * int64_t(i)); }
  int32_t RangeStart(int32_t i) const { return GetWord(4 + 6 * int64_t(i)); }
  int32_t RangeEnd(int32_t i) const { return GetWord(6 + 6 * int64_t(i)); }
};
class TBiff8HPageBreakRecord final : public TBiff8PageBreakRecord {
 public:
  static constexpr int32_t HPageBreakId = Biff8Id::HorizontalPageBreaks;
  using TBiff8PageBreakRecord::TBiff8PageBreakRecord;
};
class TBiff8VPageBreakRecord final : public TBiff8PageBreakRecord {
 public:
  static constexpr int32_t VPageBreakId = Biff8Id::VerticalPageBreaks;
  using TBiff8PageBreakRecord::TBiff8PageBreakRecord;
};

class TPageBreak {
 public:
  explicit TPageBreak(bool staysOnInsert) : StaysOnInsert(staysOnInsert) {}
  virtual ~TPageBreak() = default;
  virtual int32_t GetPosition() const = 0;
  virtual void SetPosition(int32_t value) = 0;
  int32_t GetIndex() const { return GetPosition(); }
  virtual int32_t GetRangeStart() const = 0;
  virtual int32_t GetRangeEnd() const = 0;
  // The 6-byte BIFF8 entry; positions and ranges outside BIFF8 raise TXlsAdapterError::TooManyRows or
  // TXlsAdapterError::TooManyColumns.
  virtual std::vector<uint8_t> GetBiff8Bytes() const = 0;
  virtual std::unique_ptr<TPageBreak> Clone() const = 0;
  int32_t CompareTo(const TPageBreak& other) const {
    return GetPosition() < other.GetPosition() ? -1 : GetPosition() > other.GetPosition() ? 1 : 0;
  }
  bool StaysOnInsert;
};

// A break above row Position spanning columns RangeStart..RangeEnd.
class THPageBreak final : public TPageBreak {
 public:
  // With expand, a range end of 255 becomes the engine's last column.
  THPageBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd, bool expand, bool staysOnInsert);
  int32_t GetPosition() const override { return Position; }
  void SetPosition(int32_t value) override { Position = value; }
  int32_t GetRangeStart() const override { return RangeStart; }
  int32_t GetRangeEnd() const override { return RangeEnd; }
  std::vector<uint8_t> GetBiff8Bytes() const override;
  std::unique_ptr<TPageBreak> Clone() const override;
  int32_t Position, RangeStart, RangeEnd;
};

// A break left of column Position spanning rows RangeStart..RangeEnd.
class TVPageBreak final : public TPageBreak {
 public:
  // With expand, a range end of 65535 becomes the engine's last row.
  TVPageBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd, bool expand, bool staysOnInsert);
  int32_t GetPosition() const override { return Position; }
  void SetPosition(int32_t value) override { Position = value; }
  int32_t GetRangeStart() const override { return RangeStart; }
  int32_t GetRangeEnd() const override { return RangeEnd; }
  std::vector<uint8_t> GetBiff8Bytes() const override;
  std::unique_ptr<TPageBreak> Clone() const override;
  int32_t Position, RangeStart, RangeEnd;
};

// What the xlsx reader and the writers reach of a page-break list.
class IPageBreakList {
 public:
  virtual ~IPageBreakList() = default;
  virtual void AppendBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd, bool staysOnInsert) = 0;
  virtual int32_t Count() const = 0;
  virtual int32_t SavedCount() const = 0;
  virtual const TPageBreak& GetItem(int32_t index) const = 0;
  virtual bool TooManyBreaks() const = 0;
};

class TPageBreakList : public IPageBreakList {
 public:
  static constexpr int32_t MaxSavedBreaks = 1023;
  explicit TPageBreakList(int32_t recordId) : RecordId(recordId) {}
  ~TPageBreakList() override = default;
  TPageBreakList(const TPageBreakList&) = delete;
  TPageBreakList& operator=(const TPageBreakList&) = delete;

  int32_t Count() const override { return static_cast<int32_t>(items_.size()); }
  // Outside 0 .. Count - 1: std::out_of_range.
  const TPageBreak& GetItem(int32_t index) const override { return *items_.at(static_cast<size_t>(index)); }
  int32_t SavedCount() const override { return Count() < MaxSavedBreaks ? Count() : MaxSavedBreaks; }
  bool TooManyBreaks() const override { return Count() > MaxSavedBreaks; }
  void Clear() { items_.clear(); }
  void Sort();
  // Sorts first when needed; index is the first break at the position, or where it would go.
  bool Find(int32_t position, int32_t& index);
  bool HasBreak(int32_t position) {
    int32_t i;
    return Find(position, i);
  }
  // A break spanning the whole sheet; nothing when one is at the position.
  void AddBreak(int32_t position, bool staysOnInsert);
  void DeleteBreak(int32_t position);
  // Appends without sorting (the xlsx reader).
  void AppendBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd, bool staysOnInsert) override = 0;
  // Each entry not yet present is inserted at its sorted place; repeated positions are dropped.
  void LoadFromBiff8Record(const TBiff8PageBreakRecord& record);
  // Appends clones of the other list's breaks; the list itself is TXlsAdapterError::InternalError.
  void CopyFrom(const TPageBreakList& other);
  // Breaks at or after at move by count (one at exactly at that stays on insert keeps its place);
  // past the last row or column is TXlsAdapterError::TooManyRows or TXlsAdapterError::TooManyColumns, raised
  // before any break moves.
  void InsertRowsOrColumns(int32_t at, int32_t count);
  // Raises the error InsertRowsOrColumns would, changing nothing (so an edit can stop before it starts).
  void CheckInsert(int32_t at, int32_t count);
  // Breaks inside at .. at + count - 1 go, later ones move back.
  void DeleteRowsOrColumns(int32_t at, int32_t count);

  // Saving. Over the first SavedCount breaks in position order, the ones inside the range's rows
  // (horizontal breaks) or columns (vertical): first and count, or first 0 and count 0 when none is.
  virtual void GetRangeToSave(const TXlsCellRange& range, int32_t& first, int32_t& count);
  // The record's size with its header: 0 when nothing is written, else 6 x count + 6, count limited to
  // MaxSavedBreaks. range null means the whole sheet.
  int64_t TotalSize(const TXlsCellRange* range);
  // The breaks of the range (null: the whole sheet) as one record. More than MaxSavedBreaks: xls error
  // 36 when raiseOnTooMany, else the first MaxSavedBreaks are written and, when the error trace is
  // active, a TXlsTooManyPageBreaksError naming the sheet is reported. Positions or ranges outside the
  // BIFF8 limits raise TXlsAdapterError::TooManyRows or TXlsAdapterError::TooManyColumns.
  void SaveToStream(IRecordWriter& writer, bool raiseOnTooMany, const std::u16string& sheetName,
                    const TXlsCellRange* range);
  // Sorts, then writes the record with the breaks first .. first + count - 1; nothing for count <= 0.
  void SaveRangeToStream(IRecordWriter& writer, int32_t first, int32_t count);

  const int32_t RecordId;
  bool Sorted = false;

 protected:
  virtual std::unique_ptr<TPageBreak> MakeBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd,
                                                bool expand, bool staysOnInsert) const = 0;
  // The last position a break may move to, and the end of a break that spans the sheet.
  virtual int32_t LastIndex() const = 0;
  virtual int32_t SpanEnd() const = 0;
  virtual TXlsAdapterError TooManyError() const = 0;
  std::vector<std::unique_ptr<TPageBreak>> items_;
  // first and count of the saved breaks whose positions lie in lo..hi.
  void SavedRangeBetween(int32_t lo, int32_t hi, int32_t& first, int32_t& count);

 private:
  int32_t StartIndex(int32_t at);
  int32_t CountToSave(const TXlsCellRange* range, int32_t& first);
};

class THPageBreakList final : public TPageBreakList {
 public:
  THPageBreakList() : TPageBreakList(TBiff8HPageBreakRecord::HPageBreakId) {}
  void AppendBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd, bool staysOnInsert) override;
  void GetRangeToSave(const TXlsCellRange& range, int32_t& first, int32_t& count) override;

 protected:
  std::unique_ptr<TPageBreak> MakeBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd, bool expand,
                                        bool staysOnInsert) const override;
  int32_t LastIndex() const override;
  int32_t SpanEnd() const override;
  TXlsAdapterError TooManyError() const override { return TXlsAdapterError::TooManyRows; }
};

class TVPageBreakList final : public TPageBreakList {
 public:
  TVPageBreakList() : TPageBreakList(TBiff8VPageBreakRecord::VPageBreakId) {}
  void AppendBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd, bool staysOnInsert) override;
  void GetRangeToSave(const TXlsCellRange& range, int32_t& first, int32_t& count) override;

 protected:
  std::unique_ptr<TPageBreak> MakeBreak(int32_t position, int32_t rangeStart, int32_t rangeEnd, bool expand,
                                        bool staysOnInsert) const override;
  int32_t LastIndex() const override;
  int32_t SpanEnd() const override;
  TXlsAdapterError TooManyError() const override { return TXlsAdapterError::TooManyColumns; }
};

}  // namespace workbook
