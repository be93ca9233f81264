// The shared string table: every distinct cell text once, as an entry that is at the same time the
// LABELSST cell record of every cell showing it, counted by reference.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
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
  // past what the bytes can hold.
  void Load(const TRecordPieces& table);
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
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

  static std::vector<TRTFRun> RichStringRuns(const TRichString& text);

 private:
  // A plain text looked up without making an entry.
  struct PlainProbe {
    std::u16string_view Text;
    uint8_t Options;
    uint32_t Hash;
  };
  struct EntryHash {
    using is_transparent = void;
    size_t operator()(const TSSTEntry* e) const { return e->GetHashCode(); }
    size_t operator()(const PlainProbe& p) const { return p.Hash; }
  };
  struct EntryEqual {
    using is_transparent = void;
    bool operator()(const TSSTEntry* a, const TSSTEntry* b) const { return a->Equals(*b); }
    bool operator()(const PlainProbe& p, const TSSTEntry* e) const { return Same(p, e); }
    bool operator()(const TSSTEntry* e, const PlainProbe& p) const { return Same(p, e); }
    static bool Same(const PlainProbe& p, const TSSTEntry* e) {
      return e->Str.Options == p.Options && e->Str.Runs.empty() && e->Str.PhoneticData.empty() &&
             e->Str.Text == p.Text;
    }
  };
  using Entries = std::unordered_set<TSSTEntry*, EntryHash, EntryEqual>;
  void FreeEntries();
  // The equal entry already held (the new one is freed), or the new one added.
  TSSTEntry* Intern(std::unique_ptr<TSSTEntry> entry);

  Entries entries_;
  std::unique_ptr<std::vector<TSSTEntry*>> loadIndex_;
};

}  // namespace workbook
