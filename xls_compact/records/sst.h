// The workbook's shared string table and the text cells (LABELSST, LABEL, RSTRING).
#pragma once

#include <vector>

#include "xls_compact/records/base_record.h"
#include "xls_compact/records/structure_records.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

// All entries live back to back in one block; the list holds their offsets in table order.
// An entry is a 14-byte header (32-bit reference count, stream position and record offset of the last
// save, 32-bit index of the last save) followed by the string in its stored BIFF8 form.
class TSST {
 public:
  static constexpr size_t kHeaderSize = 14;
  static constexpr size_t kFirstBlock = 65536;
  static constexpr size_t kBlockStep = 8290304;

  TSST() = default;
  int Count() const { return static_cast<int>(items_.size()); }
  int64_t Item(int i) const { return items_[static_cast<size_t>(i)]; }

  void Load(const TSSTRecord& aSSTRecord);
  int AddString(std::u16string_view s, const TRTFRunList& runs = {});
  bool Find(int64_t entry, int& index) const;
  void Sort();
  void FixRefs();
  void SaveToStream(TBiffStream& stream) { SaveOrSize(&stream); }
  int64_t TotalSize() { return SaveOrSize(nullptr); }

  // Entry access by block offset.
  uint32_t RefCount(int64_t entry) const {
    return rtl::LoadLE<uint32_t>(&MemSST.Buffer[static_cast<size_t>(entry)]);
  }
  void AddRef(int64_t entry) { SetRef(entry, RefCount(entry) + 1); }
  void DropRef(int64_t entry) {
    if (RefCount(entry) > 0) SetRef(entry, RefCount(entry) - 1);
  }
  uint32_t SavedIndex(int64_t entry) const {
    return rtl::LoadLE<uint32_t>(&MemSST.Buffer[static_cast<size_t>(entry) + 10]);
  }
  TRichString GetRichString(int64_t entry) const;
  // The entry's text alone, without its formatting runs.
  std::u16string GetString(int64_t entry) const;
  size_t EntrySize(int64_t entry) const;

 private:
  void SetRef(int64_t entry, uint32_t v) {
    rtl::StoreLE<uint32_t>(&MemSST.Buffer[static_cast<size_t>(entry)], v);
  }
  size_t Append(const uint8_t* stringBytes, size_t n);
  int Compare(int64_t a, int64_t b) const;
  int64_t SaveOrSize(TBiffStream* stream);
  // The EXTSST record: every B-th string's stream position and offset in its record.
  void WriteExtSST(TBiffStream& stream);

  // The block of entries: UsedSize bytes of Buffer hold entries, new ones are appended after them.
  struct TMemSST {
    size_t UsedSize = 0;
    std::vector<uint8_t> Buffer;
  };

  std::vector<int64_t> items_;
  TMemSST MemSST;
};

class TLabelSSTRecord : public TCellRecord {
 public:
  TLabelSSTRecord(uint16_t id, TRecordData data);
  TLabelSSTRecord(const TLabelSSTRecord& o);
  ~TLabelSSTRecord() override;
  XLS_RECORD_COPY(TLabelSSTRecord)
  static std::unique_ptr<TLabelSSTRecord> CreateFromData(int aRow, int aCol, int aXF, TSST* aSST);
  // False (and nothing attached) when the record names a string past the end of the table.
  bool AttachToSST(TSST* aSST);
  std::u16string AsString() const {
    return SST && pSSTEntry >= 0 ? SST->GetString(pSSTEntry) : std::u16string();
  }
  void SetAsString(std::u16string_view s) { SetAsRichString({std::u16string(s), {}}); }
  TRichString AsRichString() const;
  void SetAsRichString(const TRichString& s);
  std::u16string AsRTF() const { return {}; }
  TXlsVariant GetValue() const override { return TXlsVariant::FromText(AsString()); }
  void AssignValue(const TXlsVariant& v) override { SetAsString(v.AsText()); }
  void SaveToStream(TBiffStream& stream) override;

  int64_t pSSTEntry = -1;
  TSST* SST = nullptr;
};

class TLabelRecord : public TCellRecord {
 public:
  TLabelRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TLabelRecord)
  TXlsVariant GetValue() const override;
};

class TRStringRecord : public TCellRecord {
 public:
  TRStringRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TRStringRecord)
  TXlsVariant GetValue() const override;
  TRichString AsRichString() const;
};

}  // namespace xls_compact
