/*
 * Packs the value of one cell into a 12-byte entry and reads it back, and builds the row and
 * multi-cell records of a sheet. A number goes into the entry itself, as a 32-bit RK value when
 * that form is exact and otherwise as the raw double; other values leave the address of their
 * record in the slot, and whoever holds the entry must free it. Reading reverses this: inline
 * numbers first, then shared strings, then the virtual call of the record. MULRK and MULBLANK data
 * is checked once on construction and then handed out cell by cell.
 */
#include "workbook/cells/cell_records.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "platform/rtl/convert.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/cell_list.h"
#include "workbook/cells/excel_string.h"
#include "workbook/cells/formula_cells.h"
#include "workbook/cells/sst.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

void TCellRecord::GetCellValue(TCellValue& value, const ICellList*, const TFormulaTextSettings*) const {
  value = TCellValue::Empty();
}

// TCell::Create asks this before folding a NUMBER record inline: NaN and the infinities stay
// records.
bool TNumberRecord::HasInvalidData() const { return !std::isfinite(Value); }

// Bit 1 picks the form and bit 0 the division, which comes last for both forms. For example
// 0x3FF00000 has both bits clear and gives 1.0, 0x3FF00001 gives 0.01, and 4000006 is 1000001 * 4
// + 2, so it gives 1000001.
double TRKRecord::DecodeRK(int32_t rk) {
  double d;
  uint32_t u = static_cast<uint32_t>(rk);
  if (u & 2) {
    // The shift is done on the signed value so that negative integers keep their sign.
    d = static_cast<double>(rk >> 2);
  } else {
    // The two flag bits are masked out, or they would end up in the mantissa; the lower 32 bits of
    // the double are zero.
    uint64_t bits = uint64_t(u & 0xFFFFFFFCu) << 32;
    std::memcpy(&d, &bits, sizeof d);
  }
  if (u & 1) d /= 100;
  return d;
}

namespace {
// Unlike ==, this tells -0 from 0, which IsRKRepresentable relies on.
bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
}  // namespace

// The order of the attempts decides the result. 1.5 fits the double form at once and gives
// 0x3FF80000; 0.01 fails both forms with factor 1, becomes 1.0 with factor 100 and gives
// 0x3FF00001; 1000001 has too many significant bits for the double form and goes out as the
// integer 4000006. On false, rk is left as it was.
bool TRKRecord::EncodeRK(double value, int32_t& rk) {
  // The bound leaves room for the multiplication by 100 below, which therefore cannot overflow.
  if (!std::isfinite(value) || value > 1e300 || value < -1e300) return false;
  // The sign bit of -0 would otherwise go into the RK value.
  if (value == 0) value = 0;  // -0 too
  for (const int32_t factor : {1, 100}) {
    const double a = value * factor;
    if (!std::isfinite(a)) return false;
    const int32_t divided = factor == 100 ? 1 : 0;
    const uint64_t bits = std::bit_cast<uint64_t>(a);
    // The double form: the lower 32 bits and the two low bits of the upper half are zero.
    if ((bits & 0x3FFFFFFFFull) == 0) {
      rk = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32) + static_cast<uint32_t>(divided));
      return true;
    }
    // The limits are -2^29 and 2^29 - 1, the range of a signed 30-bit integer, so the shift by two
    // loses no bits.
    if (a == std::floor(a) && a >= -536870912.0 && a <= 536870911.0) {
      // The shift is made on the unsigned value, and the added 2 marks the integer form. -1000001
      // becomes -4000002, which the signed shift in DecodeRK turns back into -1000001.
      rk = static_cast<int32_t>((static_cast<uint32_t>(static_cast<int32_t>(a)) << 2) + 2u +
                                static_cast<uint32_t>(divided));
      return true;
    }
  }
  return false;
}

bool TRKRecord::IsRKRepresentable(double value, int32_t& rk) {
  // Only an RK form that reads back as this very double (bit for bit) is used: a cell must show what
  // was stored in it.
  int32_t candidate = 0;
  // -0 fails here, since it encodes as 0 and decodes without its sign; CreateNumber then keeps it
  // as an inline double. The caller's rk is written only on success.
  if (!EncodeRK(value, candidate) || !SameBits(DecodeRK(candidate), value)) return false;
  rk = candidate;
  return true;
}

TBlankRecord* TBlankRecord::Instance() {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): lives for the process, never freed
  static TBlankRecord* instance = new TBlankRecord();
  return instance;
}

void TBoolErrRecord::GetCellValue(TCellValue& value, const ICellList*, const TFormulaTextSettings*) const {
  // A code no error has reads as #N/A.
  value = IsError ? TCellValue::FromError(NormalizeErrorCode(Value)) : TCellValue::FromBoolean(Value != 0);
}

void TLabelRecord::GetCellValue(TCellValue& value, const ICellList*, const TFormulaTextSettings*) const {
  TxBaseRecord record(CellRecordId::Label, Data);
  TxBaseRecord* at = &record;
  // Row, column and XF take two bytes each, so the string starts at offset 6, with its 16-bit
  // count.
  int64_t position = 6;
  TExcelString s = TExcelString::CreateFromRecord(2, at, position, false);
  value = TCellValue::FromString(s.Text);
}

void TRStringRecord::GetCellValue(TCellValue& value, const ICellList* cells,
                                  const TFormulaTextSettings*) const {
  IWorkbookFonts* fonts = nullptr;
  if (cells && cells->GetGlobals()) fonts = cells->GetGlobals()->GetFonts();
  // Runs refer to fonts of the workbook, so without a cell list, globals or fonts the formatting
  // is dropped and the plain text is given.
  if (Runs.empty() || !fonts) {
    value = TCellValue::FromString(Text);
    return;
  }
  value = TCellValue::FromRichString(TRichString::CreateFromBiffRuns(Text, Runs, *fonts));
}

// ---- TCell ----

TCell TCell::Make(int32_t col, int32_t xf, uint32_t flags, uint64_t slot) {
  // Both numbers are masked, so a column too large wraps instead of spilling into the inline flags
  // in bits 30 and 31. Column 3 with XF 15 gives the word 0x0003000F, or 0x8003000F for an RK
  // value.
  TCell c;
  c.Word = (uint32_t(xf) & 0xFFFFu) | ((uint32_t(col) & 0x3FFFu) << 16) | flags;
  c.SlotLo = static_cast<uint32_t>(slot);
  c.SlotHi = static_cast<uint32_t>(slot >> 32);
  return c;
}

// Takes over the record: its address goes into the slot, or its number is copied out and the
// record released, after which the caller's pointer must not be used.
TCell TCell::Create(int32_t col, int32_t xf, TBaseRowColRecord* record) {
  // No record (a value that could not be read): the cell is empty, keeping its format.
  if (!record) return CreateBlank(col, xf);
  if (record->MulRecordGroup() == 1) {
    if (auto* rk = dynamic_cast<TRKRecord*>(record)) {
      TCell c = CreateRK(col, xf, rk->RK);
      record->Release();
      return c;
    }
  } else if (record->Id() == CellRecordId::Number) {
    if (auto* n = dynamic_cast<TNumberRecord*>(record); n && !n->HasInvalidData()) {
      TCell c = CreateNumber(col, xf, n->Value);
      record->Release();
      return c;
    }
  }
  // Blank, text, boolean, error and formula records arrive here, and NUMBER records whose value is
  // not finite.
  return Make(col, xf, 0, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record)));
}

TCell TCell::CreateRK(int32_t col, int32_t xf, int32_t rk) {
  return Make(col, xf, InlineRK, static_cast<uint64_t>(static_cast<int64_t>(rk)));
}

// 0.5 is held as the RK value 0x3FE00000, while 1.0 / 3 has no RK form and keeps its 64 bits in
// the slot.
TCell TCell::CreateNumber(int32_t col, int32_t xf, double value) {
  int32_t rk;
  if (TRKRecord::IsRKRepresentable(value, rk)) return CreateRK(col, xf, rk);
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Make(col, xf, InlineDouble, bits);
}

TBaseRowColRecord* TCell::Record() const {
  if (IsInline()) return nullptr;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a slot holds an inline value or the record's address
  return reinterpret_cast<TBaseRowColRecord*>(static_cast<uintptr_t>(Slot()));
}

TFormulaCellRecord* TCell::FormulaRecord() const {
  TBaseRowColRecord* r = Record();
  return r ? r->AsFormulaCell() : nullptr;
}

// The id test spares other records the dynamic_cast.
TSSTEntry* TCell::SSTEntry() const {
  TBaseRowColRecord* r = Record();
  if (!r || r->Id() != CellRecordId::LabelSst) return nullptr;
  return dynamic_cast<TSSTEntry*>(r);
}

// An inline number counts as a cell record although Record() gives null for it.
bool TCell::IsCellRecord() const {
  if (IsInline()) return true;
  TBaseRowColRecord* record = Record();
  return record != nullptr && record->AsCellRecord() != nullptr;
}

// An entry without a record is not blank: blank means holding the BLANK record, which carries a
// format.
bool TCell::IsBlank() const {
  TBaseRowColRecord* r = Record();
  return r && r->MulRecordGroup() == 2;
}

bool TCell::IsLabelRecord() const {
  TBaseRowColRecord* r = Record();
  return r && r->Id() == CellRecordId::Label;
}

bool TCell::NeedsArrange() const {
  TBaseRowColRecord* r = Record();
  return r && r->NeedsArrange();
}

// Call it for inline entries only; for others the slot is an address and would be read as a
// double. An RK value needs only the low half, as the high half is just its sign extension.
double TCell::InlineNumber() const {
  if (Word & InlineRK) return TRKRecord::DecodeRK(static_cast<int32_t>(SlotLo));
  uint64_t bits = Slot();
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The result shares the slot with this entry, so only one of the two may go on to own the record.
// The same holds for WithCol.
TCell TCell::WithXF(int32_t xf) const {
  TCell c = *this;
  c.Word = (Word & ~0xFFFFu) | (uint32_t(xf) & 0xFFFFu);
  return c;
}

TCell TCell::WithCol(int32_t col) const {
  TCell c = *this;
  c.Word = (Word & ~(0x3FFFu << 16)) | ((uint32_t(col) & 0x3FFFu) << 16);
  return c;
}

// Inline and null entries own nothing, so a plain copy is enough. Otherwise the word stays and
// only the slot gets the address of the copy, which the new entry owns.
TCell TCell::Clone(TRecordCopyContext* context) const {
  if (IsInline() || IsNull()) return *this;
  TCell c = *this;
  // The cell takes the copy over.
  auto* rc = static_cast<TBaseRowColRecord*>(TBaseRecord::Clone(Record(), context).release());
  uint64_t slot = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(rc));
  c.SlotLo = static_cast<uint32_t>(slot);
  c.SlotHi = static_cast<uint32_t>(slot >> 32);
  return c;
}

void TCell::GetValue(TCellValue& value, const ICellList* cells, const TFormulaTextSettings* settings) const {
  if (IsInline()) {
    value.SetNumber(InlineNumber());
    return;
  }
  TBaseRowColRecord* record = Record();
  // Strings are most of the records cells hold: their exact type is tested before the virtual call.
  if (record != nullptr && typeid(*record) == typeid(TSSTEntry)) {
    static_cast<const TSSTEntry*>(record)->GetCellValue(value, cells, settings);
    return;
  }
  if (TCellRecord* r = record != nullptr ? record->AsCellRecord() : nullptr) {
    r->GetCellValue(value, cells, settings);
    return;
  }
  // Reached by an entry without a record and by a record that holds no cell value.
  value = TCellValue::Empty();
}

// The entry itself is not cleared and still has the old address, so it must not be read or freed
// again.
void TCell::FreeRecord() const {
  if (!IsInline()) TBaseRecord::FreeRecord(Record());
}

int64_t TCell::TotalSize() const {
  if (IsInline()) return 14;
  TBaseRowColRecord* r = Record();
  return r ? r->TotalSize() : 0;
}

int64_t TCell::TotalSizeNoHeaders() const {
  if (IsInline()) return 10;
  TBaseRowColRecord* r = Record();
  return r ? r->TotalSizeNoHeaders() : 0;
}

// ---- MULRK / MULBLANK ----

TMultipleValueRecord::TMultipleValueRecord(int32_t id, const std::vector<uint8_t>& data)
    : data_(data), rk_(id == CellRecordId::MulRk) {
  // Six bytes are the row, first-column and last-column words, the least a record can have. The
  // data is kept by reference, so the vector must outlive this object.
  if (data.size() < 6) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const int64_t size = static_cast<int64_t>(data.size());
  // The number of cells follows from the length: a blank entry is its XF word, an RK entry its XF
  // word and RK number; the last-column word closes the record.
  const int64_t items = rk_ ? (size - 4 - 1) / 6 : (size - 6 + 1) / 2;
  row_ = ReadLE<uint16_t>(data, 0);
  firstCol_ = ReadLE<uint16_t>(data, 2);
  // Three RK cells take 4 + 18 + 2 = 24 bytes and (24 - 5) / 6 gives 3; three blanks take 12 bytes
  // and 7 / 2 gives 3. The division rounds down, so NextCell stays inside the data for each
  // counted cell.
  count_ = static_cast<int32_t>(items);
  // Checked before a cell is made, because TCell would wrap a column that does not fit its 14
  // bits.
  if (firstCol_ + count_ - 1 > WbConsts::MaxColumnIndex)
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const int64_t lastAt = size - 2;
  const int32_t lastCol = ReadLE<uint16_t>(data, lastAt);
  // A wrong last column is only reported: count_ keeps the number taken from the length.
  if (items > 0 && lastCol != firstCol_ + count_ - 1)
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
        u"The last column of the record disagrees with its length; the cells its length gives are read",
        std::u16string(rk_ ? u"MULRK " : u"MULBLANK ") + ColumnToLetters(firstCol_ + 1) +
            rtl::IntToStr(row_ + 1)));
}

// The caller must test HasMore first, as there is no check here. The third RK entry, for example,
// starts at 4 + 2 * 6 = 16, with its XF there and its number at 18.
TCell TMultipleValueRecord::NextCell() {
  int32_t col = firstCol_ + next_;
  if (rk_) {
    int64_t at = 4 + int64_t(next_) * 6;
    int32_t xf = ReadLE<uint16_t>(data_, at);
    int32_t rk = ReadLE<int32_t>(data_, at + 2);
    ++next_;
    return TCell::CreateRK(col, xf, rk);
  }
  int32_t xf = ReadLE<uint16_t>(data_, 4 + int64_t(next_) * 2);
  ++next_;
  return TCell::CreateBlank(col, xf);
}

// ---- ROW ----

TRowRecord::TRowRecord(int32_t height, bool autoHeight) : Flags(autoHeight ? 0 : 0x40) { SetHeight(height); }

namespace {

TRecordPtr<TRowRecord> NewRowRecord(int32_t height, bool autoHeight, TCellArena* arena) {
  if (arena) return TRecordPtr<TRowRecord>(new (*arena) TRowRecord(height, autoHeight));
  return MakeRecord<TRowRecord>(height, autoHeight);
}

}  // namespace

TRecordPtr<TRowRecord> TRowRecord::CreateFromBiff(std::span<const uint8_t> data, TCellArena* arena) {
  if (data.size() < 16) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const uint8_t options = data[12];
  // Bits 14 and 15 are not part of the height: 0x812C gives 300 twips.
  const uint16_t word = ReadLE<uint16_t>(data, 6);
  // 0x8000 alone is how some writers say "the default height".
  const int32_t height = word == 0x8000 && (options & 0x40) == 0 ? 285 : word & 0x3FFF;
  auto r = NewRowRecord(height, true, arena);
  // Replaces the flags set by the constructor, so the automatic height passed above has no effect
  // on the result.
  r->Flags = options;
  r->KeepTogether = ReadLE<uint16_t>(data, 10);
  const uint16_t xfWord = ReadLE<uint16_t>(data, 14);
  // The XF index has only the low 12 bits here; the bits above carry the border and phonetic
  // flags.
  r->XF = static_cast<uint16_t>(xfWord & 0xFFF);
  r->SetThickTop((xfWord & 0x1000) != 0);
  r->SetThickBottom((xfWord & 0x2000) != 0);
  r->SetPhonetic((xfWord & 0x4000) != 0);
  return r;
}

TRecordPtr<TRowRecord> TRowRecord::CreateFromValues(int32_t xf, bool hasFormat, int32_t height,
                                                    bool customHeight, bool collapsed, bool hidden,
                                                    int32_t outlineLevel, bool phonetic, bool thickTop,
                                                    bool thickBottom, TCellArena* arena) {
  // The constructor sets the custom-height bit, and the setters below change only their own bits.
  // A hidden row of custom height at outline level 2 ends with the flags 0x62.
  auto r = NewRowRecord(height, !customHeight, arena);
  r->SetOutlineLevel(outlineLevel);
  r->SetFlag(0x10, collapsed);
  r->SetHidden(hidden);
  // Without a format the XF stays 0 and the format bit clear, whatever xf holds.
  if (hasFormat) r->SetFormatXF(xf);
  r->SetPhonetic(phonetic);
  r->SetThickTop(thickTop);
  r->SetThickBottom(thickBottom);
  return r;
}

// The copy is made without an arena even when this row lies in one. A field added to the class
// must be copied here too.
TRecordPtr<TBaseRecord> TRowRecord::NewInstanceCopy() const {
  auto r = MakeRecord<TRowRecord>(height_, true);
  r->Flags = Flags;
  r->XF = XF;
  r->KeepTogether = KeepTogether;
  r->ExtraFlags = ExtraFlags;
  r->Autofit = Autofit;
  return r;
}

void TRowRecord::SetHeight(int32_t height) {
  if (height > WbConsts::MaxRowHeight) height = WbConsts::MaxRowHeight;
  if (height < 0) height = 0;
  height_ = height;
}

bool TRowRecord::DiffersFromDefault(int32_t defaultHeight, bool defaultHidden) const {
  // Hidden is masked out of the first test because it is compared with the sheet's default: a row
  // with only 0x20 set equals the default when rows are hidden by default and the height matches.
  return (Flags & ~0x20) != 0 || GetHidden() != defaultHidden || height_ != defaultHeight;
}

// With level 3, rows of level 3 and deeper are hidden, those of level 2 are shown as the collapsed
// parents, and those of level 1 are shown open. For hidden rows a kind other than 1 or 2 leaves
// the collapsed flag alone.
void TRowRecord::CollapseToLevel(int32_t level, int32_t kind, bool setCollapsed) {
  const int32_t own = GetOutlineLevel();
  if (own == 0) return;
  if (own >= level) {
    SetHidden(true);
    if (setCollapsed && kind == 1) SetFlag(0x10, true);
    if (setCollapsed && kind == 2) SetFlag(0x10, false);
  } else if (own == level - 1) {
    SetHidden(false);
    if (setCollapsed) SetFlag(0x10, true);
  } else {
    SetHidden(false);
    SetFlag(0x10, false);
  }
}

}  // namespace workbook
