// The shared string table: every distinct cell text once, as an entry that is at the same time the
// LABELSST cell record of every cell showing it, counted by reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/cell_records.h"
#include "workbook/cells/excel_string.h"

namespace workbook {

class TExcelFile;

class TSSTEntry final : public TCellRecord {
 public:
  // Reads one string of SST data at the place (which moves past it); count 0.
  static std::unique_ptr<TSSTEntry> CreateFromSst(const TRecordPieces& table, TRecordPieces::Place& at);
  // The workbook serves only to index the fonts of the runs (nil without runs); count 0.
  static std::unique_ptr<TSSTEntry> CreateFromText(IWorkbookFonts* workbook, std::u16string_view text,
                                                   const std::vector<TRTFRun>& runs, bool force16Bit);

  // Adds a reference and returns the same entry.
  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext*) const override;
  // A new entry with the same fields and its own buffers.
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return CellRecordId::LabelSst; }
  // Drops a reference; the entry stays owned by its table.
  void Release() override { DecRef(); }
  int64_t TotalSizeNoHeaders() const override { return 10; }
  int32_t CompareTo(const TBaseRecord* other) const override;
  int32_t ValueKind() const override { return TValueKind::String; }
  // A rich string when the entry has run bytes (fonts through the workbook the cell list leads to),
  // else the plain text.
  void GetCellValue(TCellValue& value, const ICellList* cells,
                    const TFormulaTextSettings* settings) const override;

  void AddRef() { ++RefCount; }
  void DecRef() { --RefCount; }
  bool Equals(const TSSTEntry& other) const { return Str.SameAs(other.Str); }
  uint32_t GetHashCode() const { return Str.Hash; }

  TExcelString Str;
  int32_t RefCount = 0;
  int64_t StreamPos = 0;
  uint16_t RecordOffset = 0;
  int32_t SstIndex = 0;

 private:
  friend struct TRecordFactory;
  TSSTEntry() = default;
  friend class TSST;
};

class TSST : public TVadiDazObject {
 public:
  TSST();
  ~TSST() override;
  TSST(const TSST&) = delete;
  TSST& operator=(const TSST&) = delete;

  // Reads the table of an SST record with its CONTINUE records, replacing the entries: the texts are
  // read where the bytes lie, once each. The declared unique count only sizes the containers, never
  // past what the bytes can hold. A table that cannot be read raises; with `failure` it ends where it
  // breaks instead (a record too short for its counts, a string running past the record and its
  // CONTINUE records): the strings before stay, the error's text goes to `failure` and the result is
  // false.
  bool Load(const TRecordPieces& table, std::u16string* failure);
  void Load(const TRecordPieces& table) { Load(table, nullptr); }
  // The same for a record with its CONTINUE chain.
  void Load(const TxBaseRecord& sstRecord);
  // One shared-strings item of an xlsx file: text and runs. No reference is added.
  void AddFromXlsx(IWorkbookFonts* workbook, std::u16string_view text, const std::vector<TRTFRun>& runs);
  // The entry of a file string index, with a reference added. An index past the end of the table is a
  // damaged cell, not a damaged file: no entry (the cell stays empty) and an error-trace entry.
  // "Index out of bounds" for a negative index.
  TSSTEntry* GetEntry(int64_t index);
  // The entry of a text (with runs), a reference added; equal strings share one entry.
  TSSTEntry* AddString(const TRichString& text, IWorkbookFonts* workbook);
  TSSTEntry* AddEntry(IWorkbookFonts* workbook, std::u16string_view text, const std::vector<TRTFRun>& runs);
  TSSTEntry* AddValue(const TCellValue& value, IWorkbookFonts* workbook);
  void FreeLoadIndex() { loadIndex_.reset(); }
  bool HasLoadIndex() const { return loadIndex_ != nullptr; }
  int32_t LoadIndexCount() const { return loadIndex_ ? static_cast<int32_t>(loadIndex_->size()) : 0; }
  int32_t Count() const { return static_cast<int32_t>(entries_.Size()); }

  static std::vector<TRTFRun> RichStringRuns(const TRichString& text);

 private:
  // A plain text looked up without making an entry.
  struct PlainProbe {
    std::u16string_view Text;
    uint8_t Options;
    uint32_t Hash;
    bool Matches(const TSSTEntry& e) const {
      return e.Str.Options == Options && e.Str.Runs.empty() && e.Str.PhoneticData.empty() &&
             e.Str.Text == Text;
    }
  };
  // Every entry once, found by its hash: open addressing over a power-of-two table at most half full.
  // A slot keeps the hash beside the entry, so that a lookup reads an entry only when the hashes agree.
  class TEntryTable {
   public:
    struct TSlot {
      uint32_t Hash = 0;
      TSSTEntry* Entry = nullptr;
    };
    size_t Size() const { return count_; }
    void Reserve(size_t count);
    // The entry equal to the probe (an entry or a PlainProbe), nullptr when none.
    template <typename TProbe, typename TSame>
    TSSTEntry* Find(const TProbe& probe, uint32_t hash, TSame same) const {
      if (slots_.empty()) return nullptr;
      const size_t mask = slots_.size() - 1;
      for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const TSlot& slot = slots_[i];
        if (slot.Entry == nullptr) return nullptr;
        if (slot.Hash == hash && same(probe, *slot.Entry)) return slot.Entry;
      }
    }
    // Adds an entry that Find does not hold.
    void Add(TSSTEntry* entry);
    // Forgets every entry (the caller frees them).
    void Clear();
    template <typename TVisit>
    void ForEach(TVisit visit) const {
      for (const TSlot& slot : slots_)
        if (slot.Entry != nullptr) visit(slot.Entry);
    }

   private:
    void Place(TSSTEntry* entry);
    std::vector<TSlot> slots_;
    size_t count_ = 0;
  };
  void FreeEntries();
  // The equal entry already held (the new one is freed), or the new one added.
  TSSTEntry* Intern(std::unique_ptr<TSSTEntry> entry);

  TEntryTable entries_;
  std::unique_ptr<std::vector<TSSTEntry*>> loadIndex_;
};

}  // namespace workbook
