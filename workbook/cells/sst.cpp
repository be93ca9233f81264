#include "workbook/cells/sst.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/cell_list.h"
#include "workbook/cells/text_hash.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
// Reservations from a declared count never pass this many entries.
constexpr int64_t MaxReservedEntries = 1 << 20;
// The smallest stored string: a 16-bit count and the option byte.
constexpr int64_t MinStoredString = 3;
}  // namespace

std::unique_ptr<TSSTEntry> TSSTEntry::CreateFromSst(const TRecordPieces& table, TRecordPieces::Place& at) {
  std::unique_ptr<TSSTEntry> e(new TSSTEntry());
  e->Str = TExcelString::CreateFromPieces(table, at);
  return e;
}

std::unique_ptr<TSSTEntry> TSSTEntry::CreateFromText(IWorkbookFonts* workbook, std::u16string_view text,
                                                     const std::vector<TRTFRun>& runs, bool force16Bit) {
  std::unique_ptr<TSSTEntry> e(new TSSTEntry());
  e->Str = TExcelString::CreateFromText(2, text, runs, force16Bit, workbook);
  return e;
}

TRecordPtr<TBaseRecord> TSSTEntry::CopyTo(TRecordCopyContext*) const {
  auto* self = const_cast<TSSTEntry*>(this);
  self->AddRef();
  return TRecordPtr<TBaseRecord>(self);
}

TRecordPtr<TBaseRecord> TSSTEntry::NewInstanceCopy() const {
  auto e = MakeRecord<TSSTEntry>();
  e->Str = Str;  // vectors: the copy has its own buffers
  e->RefCount = RefCount;
  e->StreamPos = StreamPos;
  e->RecordOffset = RecordOffset;
  e->SstIndex = SstIndex;
  return e;
}

int32_t TSSTEntry::CompareTo(const TBaseRecord* other) const {
  auto* o = dynamic_cast<const TSSTEntry*>(other);
  if (!o) return -1;
  if (Str.Options != o->Str.Options) return Str.Options < o->Str.Options ? -1 : 1;
  int c = Str.Text.compare(o->Str.Text);
  if (c != 0) return c < 0 ? -1 : 1;
  c = BitOps::CompareByteArrays(Str.Runs, o->Str.Runs);
  if (c != 0) return c;
  return BitOps::CompareByteArrays(Str.PhoneticData, o->Str.PhoneticData);
}

namespace {

// Fonts for runs read where no workbook resolves their indexes: every index is the default font, so
// the runs keep their places.
class TDefaultFonts final : public IWorkbookFonts {
 public:
  TWbFont GetFont(int32_t) const override { return TWbFont::CreateDefault(); }
  int32_t AddFont(const TWbFont&) override { return 0; }
};

}  // namespace

void TSSTEntry::GetCellValue(TCellValue& value, const ICellList* cells, const TFormulaTextSettings*) const {
  // The run bytes decide: a string that has them is a rich string, with the workbook's fonts when
  // the cell list leads to a workbook and with the default font otherwise.
  if (!Str.Runs.empty() && Str.RunsSize > 0) {
    IWorkbookFonts* fonts = nullptr;
    if (cells && cells->GetGlobals()) fonts = cells->GetGlobals()->GetFonts();
    static TDefaultFonts defaults;
    value = TCellValue::FromRichString(
        TRichString::CreateFromBiffRuns(Str.Text, Str.Runs, fonts ? *fonts : defaults));
    return;
  }
  value.SetString(Str.Text);
}

void TSST::TEntryTable::Reserve(size_t count) {
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  if (size <= slots_.size()) return;
  std::vector<TSlot> old(size);
  old.swap(slots_);
  for (const TSlot& slot : old)
    if (slot.Entry != nullptr) Place(slot.Entry);
}

void TSST::TEntryTable::Place(TSSTEntry* entry) {
  const uint32_t hash = entry->GetHashCode();
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].Entry != nullptr) i = (i + 1) & mask;
  slots_[i] = TSlot{hash, entry};
}

void TSST::TEntryTable::Add(TSSTEntry* entry) {
  if (2 * (count_ + 1) > slots_.size()) Reserve(count_ + 1);
  Place(entry);
  ++count_;
}

void TSST::TEntryTable::Clear() {
  slots_.clear();
  count_ = 0;
}

TSST::TSST() = default;

TSST::~TSST() { FreeEntries(); }

void TSST::FreeEntries() {
  // The table holds its entries by plain pointer for the probe lookups of plain texts (no entry made);
  // it owns them and frees them here.
  entries_.ForEach([](TSSTEntry* e) { delete e; });  // NOLINT(cppcoreguidelines-owning-memory)
  entries_.Clear();
}

TSSTEntry* TSST::Intern(std::unique_ptr<TSSTEntry> entry) {
  TSSTEntry* found = entries_.Find(*entry, entry->GetHashCode(),
                                   [](const TSSTEntry& a, const TSSTEntry& b) { return a.Equals(b); });
  if (found != nullptr) return found;  // the new entry is freed
  entries_.Add(entry.get());
  return entry.release();
}

bool TSST::Load(const TRecordPieces& table, std::u16string* failure) {
  if (table.Count() == 0 || table.Size(0) < 8) {
    if (failure == nullptr) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
    loadIndex_.reset();
    FreeEntries();
    loadIndex_ = std::make_unique<std::vector<TSSTEntry*>>();
    *failure = FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecord);
    return false;
  }
  const int64_t declared = rtl::LoadLE<uint32_t>(table.Data(0) + 4);
  TRecordPieces::Place at{0, 8};
  // Whatever the record declares, the bytes present bound how many strings it can hold.
  const int64_t fits = table.BytesLeft(at) / MinStoredString;
  const size_t room = static_cast<size_t>(std::min({declared, fits, MaxReservedEntries}));
  loadIndex_.reset();
  FreeEntries();
  entries_.Reserve(room);
  loadIndex_ = std::make_unique<std::vector<TSSTEntry*>>();
  loadIndex_->reserve(room);
  // Strings follow while a piece is left: an empty CONTINUE record after the last one is an error.
  while (at.Piece + 1 < table.Count() || at.Offset < table.Size(at.Piece)) {
    if (failure == nullptr) {
      loadIndex_->push_back(Intern(TSSTEntry::CreateFromSst(table, at)));
      continue;
    }
    try {
      loadIndex_->push_back(Intern(TSSTEntry::CreateFromSst(table, at)));
    } catch (const EVadiDazXlsAdapterException& e) {
      *failure = e.Message();
      return false;
    }
  }
  return true;
}

void TSST::Load(const TxBaseRecord& sstRecord) {
  TRecordPieces table;
  for (const TxBaseRecord* r = &sstRecord; r; r = r->Continue()) table.Add(r->Data.data(), r->Data.size());
  Load(table);
}

void TSST::AddFromXlsx(IWorkbookFonts* workbook, std::u16string_view text, const std::vector<TRTFRun>& runs) {
  if (!loadIndex_) loadIndex_ = std::make_unique<std::vector<TSSTEntry*>>();
  TSSTEntry* e = Intern(TSSTEntry::CreateFromText(workbook, text, runs, false));
  loadIndex_->push_back(e);
}

TSSTEntry* TSST::GetEntry(int64_t index) {
  if (index < 0) throw EArgumentOutOfRangeException("Index out of bounds");
  const int64_t count = loadIndex_ ? static_cast<int64_t>(loadIndex_->size()) : 0;
  if (index >= count) {
    if (IsErrorTraceActive()) {
      const std::string why = "shared string " + std::to_string(index) + " is past the end of the table (" +
                              std::to_string(count) + " strings); the cell is left empty.";
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          XlsAdapterMessageWithDetail(TXlsAdapterError::ErrorReadingRecords,
                                      std::u16string(why.begin(), why.end())),
          u"SST"));
    }
    return nullptr;
  }
  TSSTEntry* e = (*loadIndex_)[static_cast<size_t>(index)];
  e->AddRef();
  return e;
}

TSSTEntry* TSST::AddEntry(IWorkbookFonts* workbook, std::u16string_view text,
                          const std::vector<TRTFRun>& runs) {
  if (runs.empty()) {
    // The common case: find a plain text without making an entry first.
    const PlainProbe probe{text, uint8_t(StringNeedsUnicode(text) ? 1 : 0), TextHash(text)};
    TSSTEntry* found = entries_.Find(probe, probe.Hash,
                                     [](const PlainProbe& p, const TSSTEntry& e) { return p.Matches(e); });
    if (found != nullptr) {
      found->AddRef();
      return found;
    }
  }
  TSSTEntry* e = Intern(TSSTEntry::CreateFromText(workbook, text, runs, false));
  e->AddRef();
  return e;
}

std::vector<TRTFRun> TSST::RichStringRuns(const TRichString& text) {
  std::vector<TRTFRun> runs;
  runs.reserve(static_cast<size_t>(text.RunCount()));
  for (int32_t i = 0; i < text.RunCount(); ++i) runs.push_back(text.GetRun(i));
  return runs;
}

TSSTEntry* TSST::AddString(const TRichString& text, IWorkbookFonts* workbook) {
  return AddEntry(workbook, text.Text(), RichStringRuns(text));
}

TSSTEntry* TSST::AddValue(const TCellValue& value, IWorkbookFonts* workbook) {
  if (value.IsString() && value.AsRichString().RunCount() > 0)
    return AddString(value.AsRichString(), workbook);
  return AddEntry(workbook, value.ToString(), {});
}

}  // namespace workbook
