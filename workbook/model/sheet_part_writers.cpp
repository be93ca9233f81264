// The record writers of a sheet's cells, columns, page setup, protection and notes.
#include <algorithm>
#include <cstring>

#include "workbook/cells/formula_cells.h"
#include "workbook/cells/note_record.h"
#include "workbook/cells/sst.h"
#include "workbook/formulas/biff8_formula_writer.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/protection_feat.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_writer.h"
#include "workbook/styles/xf_list.h"

namespace workbook {

namespace {

using namespace record_bytes;

constexpr int32_t kRowsPerBlock = 32;

// A BIFF8 string: 16-bit count, option byte 1, UTF-16LE.
void PutWideString(std::vector<uint8_t>& d, const std::u16string& text) {
  Put16(d, static_cast<int32_t>(text.size()));
  Put8(d, 1);
  for (char16_t c : text) Put16(d, c);
}

void Emit(IRecordWriter& writer, int32_t id, const std::vector<uint8_t>& data) {
  writer.WriteHeader(id, static_cast<int32_t>(data.size()));
  if (!data.empty()) writer.WriteBytes(data.data(), data.size());
}

std::vector<uint8_t> CellHead(int32_t row, int32_t col, int32_t xf) {
  std::vector<uint8_t> d;
  Put16(d, row);
  Put16(d, col);
  Put16(d, xf);
  return d;
}

// The result bytes of a FORMULA record; text results are followed by a STRING record.
void PutFormulaResult(std::vector<uint8_t>& d, const TSingleFormulaValue& v) {
  switch (v.Kind) {
    case TFormulaValueType::Number:
    case TFormulaValueType::DateTime:
      PutDouble(d, v.Number);
      return;
    case TFormulaValueType::StringValue:
      d.insert(d.end(), {static_cast<uint8_t>(v.Text.empty() ? 3 : 0), 0, 0, 0, 0, 0, 0xFF, 0xFF});
      return;
    case TFormulaValueType::Boolean:
      d.insert(d.end(), {1, 0, static_cast<uint8_t>(v.AsBoolean() ? 1 : 0), 0, 0, 0, 0xFF, 0xFF});
      return;
    case TFormulaValueType::Error:
      d.insert(d.end(), {2, 0, static_cast<uint8_t>(v.AsError()), 0, 0, 0, 0xFF, 0xFF});
      return;
    default:  // no result: an empty text
      d.insert(d.end(), {3, 0, 0, 0, 0, 0, 0xFF, 0xFF});
      return;
  }
}

constexpr size_t kMaxRecordData = 8224;

// A formula with no BIFF8 form is never written as its value alone: the sheet's save stops with the
// cell and the token that has no form (0 when the cell has no tokens at all).
[[noreturn]] void RefuseFormula(int32_t row, int32_t col, int32_t tokenId) {
  RaiseXlsAdapterError(TXlsAdapterError::FormulaNotSupported, {row + 1, col + 1, tokenId < 0 ? 0 : tokenId});
}

// The expression of a FORMULA or ARRAY record: its length, its tokens and the data after them.
void PutExpression(std::vector<uint8_t>& d, const TParsedTokenList* tokens, int32_t row, int32_t col) {
  TBiff8FormulaBytes bytes;
  int32_t failed = 0;
  if (tokens == nullptr || tokens->IsEmpty() || !EncodeBiff8Formula(*tokens, bytes, failed))
    RefuseFormula(row, col, failed);
  Put16(d, static_cast<int32_t>(bytes.Tokens.size()));
  d.insert(d.end(), bytes.Tokens.begin(), bytes.Tokens.end());
  d.insert(d.end(), bytes.Extra.begin(), bytes.Extra.end());
  if (d.size() > kMaxRecordData || bytes.Tokens.size() > 0xFFFF) RefuseFormula(row, col, failed);
}

// The STRING record of a text result: count, option byte and characters (one byte each when all
// fit); a text longer than one record goes on in CONTINUE records, each starting with the option
// byte again and holding whole characters.
void WriteStringResult(IRecordWriter& writer, const std::u16string& text) {
  const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
  const size_t width = wide ? 2 : 1;
  std::vector<uint8_t> d;
  Put16(d, static_cast<int32_t>(std::min<size_t>(text.size(), 0xFFFF)));
  int32_t id = Biff8Id::String;
  size_t at = 0;
  const size_t count = std::min<size_t>(text.size(), 0xFFFF);
  do {
    Put8(d, wide ? 1 : 0);
    const size_t fits = std::min(count - at, (kMaxRecordData - d.size()) / width);
    for (size_t i = at; i < at + fits; ++i) wide ? Put16(d, text[i]) : Put8(d, text[i]);
    at += fits;
    Emit(writer, id, d);
    d.clear();
    id = Biff8Id::Continue;
  } while (at < count);
}

void WriteFormula(IRecordWriter& writer, const TFormulaRecord& f, int32_t row, int32_t col, int32_t xf) {
  std::vector<uint8_t> d = CellHead(row, col, xf);
  PutFormulaResult(d, f.CachedResult());
  // Never a shared formula (no SHRFMLA): the reader expands a shared formula into each cell's own
  // tokens and edits (moves, inserted rows, new values) change cells one by one with nothing that
  // marks a group as still shared, so every cell carries its own tokens. That is valid for every
  // reader and loses nothing; the price is a larger file.
  Put16(d, f.Options & ~0x0008);
  Put32(d, 0);
  PutExpression(d, f.Tokens(), row, col);
  Emit(writer, CellRecordId::Formula, d);

  if (const TArrayRecord* array = f.ArrayRecord()) {
    std::vector<uint8_t> a;
    Put16(a, array->Range.Top);
    Put16(a, array->Range.Bottom);
    Put8(a, array->Range.Left);
    Put8(a, array->Range.Right);
    Put16(a, array->Options);
    Put32(a, 0);
    PutExpression(a, array->Tokens(), row, col);
    Emit(writer, Biff8Id::Array, a);
  }
  if (const TTableRecord* table = f.TableRecord()) {
    std::vector<uint8_t> t;
    Put16(t, table->FirstRow);
    Put16(t, table->LastRow);
    Put8(t, table->FirstCol);
    Put8(t, table->LastCol);
    Put16(t, table->Options);
    Put16(t, table->RowInput1);
    Put16(t, table->ColInput1);
    Put16(t, table->RowInput2);
    Put16(t, table->ColInput2);
    Emit(writer, Biff8Id::Table, t);
  }
  const TSingleFormulaValue& v = f.CachedResult();
  if (v.Kind == TFormulaValueType::StringValue && !v.Text.empty()) WriteStringResult(writer, v.Text);
}

// A text cell that carries its text itself: LABEL, or RSTRING when it has runs (character position
// and font, 16 bits each, after the text). The count is 16 bits and the characters take one byte each
// when all fit, so a text longer than 255 characters stays whole; one that does not fit in a single
// record is refused (InvalidString) rather than cut: only a shared-string table holds it.
void WriteTextCell(IRecordWriter& writer, std::vector<uint8_t>& d, const std::u16string& text,
                   const std::vector<uint8_t>& runs, int32_t row, int32_t col) {
  const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
  const size_t runCount = runs.size() / 4;
  const size_t size = d.size() + 3 + text.size() * (wide ? 2 : 1) + (runCount > 0 ? 2 + runCount * 4 : 0);
  if (text.size() > 0xFFFF || runCount > 0xFFFF || size > kMaxRecordData)
    RaiseXlsAdapterError(TXlsAdapterError::InvalidString, {row + 1, col + 1});
  Put16(d, static_cast<int32_t>(text.size()));
  Put8(d, wide ? 1 : 0);
  for (char16_t c : text) wide ? Put16(d, c) : Put8(d, c);
  if (runCount == 0) {
    Emit(writer, CellRecordId::Label, d);
    return;
  }
  Put16(d, static_cast<int32_t>(runCount));
  d.insert(d.end(), runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(runCount * 4));
  Emit(writer, CellRecordId::RString, d);
}

// Runs of RK-able numbers or of blanks go out as one MULRK or MULBLANK.
int32_t MulGroupOf(const TCell& cell, int32_t& rk) {
  if (cell.IsInline()) {
    const double v = cell.InlineNumber();
    return TRKRecord::IsRKRepresentable(v, rk) ? 1 : 0;
  }
  return cell.IsBlank() ? 2 : 0;
}

void WriteCell(IRecordWriter& writer, const TCell& cell, int32_t row, const TSaveData& save) {
  const int32_t col = cell.Col();
  const int32_t xf = save.GetXF(cell.XF());
  std::vector<uint8_t> d = CellHead(row, col, xf);
  if (cell.IsInline()) {
    int32_t rk = 0;
    if (TRKRecord::IsRKRepresentable(cell.InlineNumber(), rk)) {
      Put32(d, static_cast<uint32_t>(rk));
      Emit(writer, CellRecordId::Rk, d);
    } else {
      PutDouble(d, cell.InlineNumber());
      Emit(writer, CellRecordId::Number, d);
    }
    return;
  }
  const TBaseRowColRecord* record = cell.Record();
  if (record == nullptr) return;
  if (const TSSTEntry* entry = cell.SSTEntry()) {
    const int32_t index = save.SstIndexOf ? save.SstIndexOf(*entry) : -1;
    if (index >= 0) {
      Put32(d, static_cast<uint32_t>(index));
      Emit(writer, CellRecordId::LabelSst, d);
      return;
    }
    const std::vector<uint8_t>& runs = entry->Str.HasRuns() ? entry->Str.Runs : std::vector<uint8_t>();
    WriteTextCell(writer, d, entry->Str.Text, runs, row, col);
    return;
  }
  if (const auto* number = dynamic_cast<const TNumberRecord*>(record)) {
    // A value that is not finite has no cell form: #NUM!.
    d.insert(d.end(), {0x24, 1});
    (void)number;
    Emit(writer, CellRecordId::BoolErr, d);
    return;
  }
  if (const auto* boolErr = dynamic_cast<const TBoolErrRecord*>(record)) {
    Put8(d, boolErr->Value);
    Put8(d, boolErr->IsError ? 1 : 0);
    Emit(writer, CellRecordId::BoolErr, d);
    return;
  }
  if (const auto* label = dynamic_cast<const TLabelRecord*>(record)) {
    if (label->Data.size() > 6) d.insert(d.end(), label->Data.begin() + 6, label->Data.end());
    Emit(writer, CellRecordId::Label, d);
    return;
  }
  if (const auto* rich = dynamic_cast<const TRStringRecord*>(record)) {
    WriteTextCell(writer, d, rich->Text, rich->Runs, row, col);
    return;
  }
  if (const auto* formula = dynamic_cast<const TFormulaRecord*>(record)) {
    WriteFormula(writer, *formula, row, col, xf);
    return;
  }
  if (record->ValueKind() == TValueKind::Blank) Emit(writer, CellRecordId::Blank, d);
}

// The cells of one row inside [left, right], runs of RK numbers and of blanks folded.
void WriteRowCells(IRecordWriter& writer, const TCellAndRowRecordList& cells, int32_t row, int32_t left,
                   int32_t right, const TSaveData& save) {
  const int32_t n = cells.Count();
  int32_t i = 0;
  while (i < n) {
    const TCell& cell = cells.At(i);
    if (cell.Col() < left || cell.Col() > right) {
      ++i;
      continue;
    }
    int32_t rk = 0;
    const int32_t group = MulGroupOf(cell, rk);
    int32_t j = i + 1;
    if (group != 0) {
      while (j < n && cells.At(j).Col() == cells.At(j - 1).Col() + 1 && cells.At(j).Col() <= right) {
        int32_t next = 0;
        if (MulGroupOf(cells.At(j), next) != group) break;
        ++j;
      }
    }
    if (j - i < 2) {
      WriteCell(writer, cell, row, save);
      ++i;
      continue;
    }
    std::vector<uint8_t> d;
    Put16(d, row);
    Put16(d, cell.Col());
    for (int32_t k = i; k < j; ++k) {
      Put16(d, save.GetXF(cells.At(k).XF()));
      if (group == 1) {
        int32_t value = 0;
        TRKRecord::IsRKRepresentable(cells.At(k).InlineNumber(), value);
        Put32(d, static_cast<uint32_t>(value));
      }
    }
    Put16(d, cells.At(j - 1).Col());
    Emit(writer, group == 1 ? CellRecordId::MulRk : CellRecordId::MulBlank, d);
    i = j;
  }
}

void WriteRowRecord(IRecordWriter& writer, const TRowRecord* record, int32_t row, int32_t firstCol,
                    int32_t endCol, const TSaveData& save) {
  std::vector<uint8_t> d;
  Put16(d, row);
  Put16(d, firstCol);
  Put16(d, endCol);
  Put16(d, record ? record->Height() : 255);
  Put16(d, 0);
  Put16(d, record ? record->KeepTogether : 0);
  const uint8_t flags = record ? record->Flags : 0;
  Put8(d, flags);
  Put8(d, 0x01);
  int32_t xfWord = record && record->GetHasFormat() ? (save.GetXF(record->XF) & 0x0FFF) : 15;
  if (record && record->GetThickTop()) xfWord |= 0x1000;
  if (record && record->GetThickBottom()) xfWord |= 0x2000;
  if (record && record->GetPhonetic()) xfWord |= 0x4000;
  Put16(d, xfWord);
  Emit(writer, CellRecordId::Row, d);
}

}  // namespace

int32_t TSaveData::GetXF(int32_t xf) const {
  if (xf < 0) return 0;
  if (!CellXFs.empty())
    return xf < static_cast<int32_t>(CellXFs.size()) ? CellXFs[static_cast<size_t>(xf)] : 0;
  if (xf == 0) return 15;
  return xf + StyleXFCount + FirstOffset;
}

TSaveData TSaveData::FromXFMap(const TBiff8XFMap& map) {
  TSaveData save;
  for (int32_t n = 0; n < map.PositionCount(); ++n) {
    bool isStyle = false;
    const int32_t index = map.GetXF(n, isStyle);
    if (isStyle || index < 0) continue;
    if (index >= static_cast<int32_t>(save.CellXFs.size()))
      save.CellXFs.resize(static_cast<size_t>(index) + 1, 0);
    save.CellXFs[static_cast<size_t>(index)] = n;
  }
  return save;
}

namespace {

constexpr int64_t kRowRecordSize = 20;  // header included

}  // namespace

TCellRowPlan TCellRowPlan::Of(const TSheet& sheet, const TXlsCellRange* range) {
  TCellRowPlan plan;
  const TCellList& cells = sheet.Cells;
  plan.Top = range ? std::max(range->Top, 0) : 0;
  plan.Bottom = std::min(range ? range->Bottom : cells.Count() - 1, cells.Count() - 1);
  plan.Left = range ? std::max(range->Left, 0) : 0;
  plan.Right = range ? range->Right : 0x3FFF;
  // Used rows and columns (a row with a ROW record is used); the rows that get a ROW record.
  for (int32_t r = plan.Top; r <= plan.Bottom; ++r) {
    const TCellAndRowRecordList* list = cells.CellRow(r);
    if (list == nullptr || !list->HasEntries()) continue;
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < list->Count(); ++i) {
      const int32_t c = list->At(i).Col();
      if (c < plan.Left || c > plan.Right) continue;
      if (first < 0) first = c;
      last = c;
    }
    if (list->RowRecord() == nullptr && first < 0) continue;
    if (first >= 0) {
      plan.FirstCol = std::min(plan.FirstCol, first);
      plan.LastCol = std::max(plan.LastCol, last);
    }
    if (plan.FirstRow < 0) plan.FirstRow = r;
    plan.LastRow = r;
    plan.Rows.push_back({r, first, last});
  }
  return plan;
}

int32_t TCellRowPlan::BlockCount() const {
  int32_t count = 0, block = -1;
  for (const TRowSpan& row : Rows) {
    const int32_t b = (row.Row - FirstRow) / kRowsPerBlock;
    if (b != block) ++count;
    block = b;
  }
  return count;
}

void WriteSheetCells(const TSheet& sheet, IRecordWriter& out, const TXlsCellRange* range,
                     const TSaveData& save, std::vector<int64_t>* dbCells) {
  const TCellList& cells = sheet.Cells;
  const TCellRowPlan plan = TCellRowPlan::Of(sheet, range);
  TPositionWriter writer(out);

  // DIMENSIONS: last row and column one past the used ones.
  std::vector<uint8_t> dim;
  Put32(dim, static_cast<uint32_t>(plan.FirstRow < 0 ? 0 : plan.FirstRow));
  Put32(dim, static_cast<uint32_t>(plan.FirstRow < 0 ? 0 : plan.LastRow + 1));
  Put16(dim, plan.LastCol < 0 ? 0 : plan.FirstCol);
  Put16(dim, plan.LastCol < 0 ? 0 : plan.LastCol + 1);
  Put16(dim, 0);
  Emit(writer, Biff8Id::Dimensions, dim);

  // Per block of 32 rows: the ROW records (a row without one gets the default height so readers see
  // its cells' span), the cells, and a DBCELL that points back at the first ROW record and at the
  // first cell of each row.
  size_t at = 0;
  while (at < plan.Rows.size()) {
    const int32_t block = (plan.Rows[at].Row - plan.FirstRow) / kRowsPerBlock;
    size_t end = at;
    while (end < plan.Rows.size() && (plan.Rows[end].Row - plan.FirstRow) / kRowsPerBlock == block) ++end;
    const int64_t firstRowRecord = writer.Position;
    for (size_t k = at; k < end; ++k) {
      const TRowSpan& row = plan.Rows[k];
      WriteRowRecord(writer, cells.CellRow(row.Row)->RowRecord(), row.Row, row.First < 0 ? 0 : row.First,
                     row.First < 0 ? 0 : row.Last + 1, save);
    }
    std::vector<uint8_t> db;
    int64_t previous = firstRowRecord + kRowRecordSize;  // the second ROW record's start
    std::vector<int32_t> offsets;
    for (size_t k = at; k < end; ++k) {
      const int64_t start = writer.Position;
      WriteRowCells(writer, *cells.CellRow(plan.Rows[k].Row), plan.Rows[k].Row, plan.Left, plan.Right, save);
      offsets.push_back(static_cast<int32_t>(std::min<int64_t>(start - previous, 0xFFFF)));
      previous = start;
    }
    if (dbCells) dbCells->push_back(writer.Position);
    Put32(db, static_cast<uint32_t>(writer.Position - firstRowRecord));
    for (int32_t offset : offsets) Put16(db, offset);
    Emit(writer, Biff8Id::DbCell, db);
    at = end;
  }
}

void WriteColumns(const TColInfoList& columns, IRecordWriter& writer, const TXlsCellRange* range,
                  const TSaveData& save, bool withColInfo) {
  std::vector<uint8_t> def;
  Put16(def, columns.DefColWidthChars < 0 ? 8 : std::min(columns.DefColWidthChars, 0xFFFF));  // negative: 8
  Emit(writer, TColInfoList::DefColWidthId, def);
  if (!withColInfo) return;
  for (int32_t i = 0; i < columns.Count(); ++i) {
    const TColInfo& info = columns.Item(i);
    int32_t first = info.First, last = std::min(info.Last, 255);
    if (range) {
      first = std::max(first, range->Left);
      last = std::min(last, range->Right);
    }
    if (first > 255 || first > last) continue;
    std::vector<uint8_t> d;
    Put16(d, first);
    Put16(d, last);
    Put16(d, std::clamp(info.Width, 0, 0xFFFF));
    Put16(d, save.GetXF(info.XF));
    Put16(d, info.Options);
    Put16(d, 0);
    Emit(writer, TColInfoList::ColInfoId, d);
  }
}

void WriteStandardWidth(const TColInfoList& columns, IRecordWriter& writer) {
  if (!columns.HasStandardWidth()) return;
  std::vector<uint8_t> d;
  Put16(d, std::clamp(columns.StandardWidth, 0, 0xFFFF));
  Emit(writer, TColInfoList::StandardWidthId, d);
}

constexpr size_t kMaxHeaderFooterLength = 255;

// HEADERFOOTER: the future-record header, the GUID, the four flags, the four counts and the texts
// (the even ones when the even pages differ, the first-page ones when the first page differs).
void WriteHeaderFooterExt(const THeaderAndFooter& hf, IRecordWriter& writer, const TGuid& guid) {
  if (!hf.DiffEvenPages && !hf.DiffFirstPage && !hf.AlignMargins && hf.ScaleWithDoc) return;
  std::vector<uint8_t> d;
  Put16(d, Biff8Id::HeaderFooter);
  d.insert(d.end(), 10, 0);
  Put32(d, guid.Data1);
  Put16(d, guid.Data2);
  Put16(d, guid.Data3);
  d.insert(d.end(), guid.Data4.begin(), guid.Data4.end());
  Put16(d, (hf.DiffEvenPages ? 1 : 0) | (hf.DiffFirstPage ? 2 : 0) | (hf.ScaleWithDoc ? 4 : 0) |
               (hf.AlignMargins ? 8 : 0));
  const std::u16string none;
  const std::u16string* texts[4] = {
      hf.DiffEvenPages ? &hf.EvenHeader : &none, hf.DiffEvenPages ? &hf.EvenFooter : &none,
      hf.DiffFirstPage ? &hf.FirstHeader : &none, hf.DiffFirstPage ? &hf.FirstFooter : &none};
  for (const std::u16string* t : texts) Put16(d, static_cast<int32_t>(t->size()));
  for (const std::u16string* t : texts) {
    if (t->empty()) continue;
    Put8(d, 1);
    for (char16_t c : *t) Put16(d, c);
  }
  Emit(writer, Biff8Id::HeaderFooter, d);
}

void WritePageSetup(const TPageSetup& setup, IRecordWriter& writer, bool chartSheet, const TGuid& guid) {
  const THeaderAndFooter& hf = setup.HeaderAndFooter;
  for (const std::u16string* t : {&hf.DefaultHeader, &hf.DefaultFooter, &hf.EvenHeader, &hf.EvenFooter,
                                  &hf.FirstHeader, &hf.FirstFooter}) {
    if (t->size() > kMaxHeaderFooterLength)
      RaiseXlsAdapterError(TXlsAdapterError::HeaderFooterTooLong,
                           {*t, static_cast<int32_t>(kMaxHeaderFooterLength)});
  }
  auto text = [&](int32_t id, const std::u16string& value) {
    std::vector<uint8_t> d;
    if (!value.empty()) PutWideString(d, value);
    Emit(writer, id, d);
  };
  text(TPageSetup::HeaderId, setup.HeaderAndFooter.DefaultHeader);
  text(TPageSetup::FooterId, setup.HeaderAndFooter.DefaultFooter);
  for (const auto& [id, on] :
       {std::pair{TPageSetup::HCenterId, setup.HCenter}, {TPageSetup::VCenterId, setup.VCenter}}) {
    std::vector<uint8_t> d;
    Put16(d, on ? 1 : 0);
    Emit(writer, id, d);
  }
  for (const auto& [id, value] : {std::pair{TPageSetup::LeftMarginId, setup.LeftMargin},
                                  {TPageSetup::RightMarginId, setup.RightMargin},
                                  {TPageSetup::TopMarginId, setup.TopMargin},
                                  {TPageSetup::BottomMarginId, setup.BottomMargin}}) {
    if (value < 0) continue;
    std::vector<uint8_t> d;
    PutDouble(d, value);
    Emit(writer, id, d);
  }
  if (setup.Pls) setup.Pls->SaveToStream(writer, nullptr);
  setup.Setup.SaveToStream(writer, nullptr);
  if (chartSheet && setup.PrintSize >= 0) {
    std::vector<uint8_t> d;
    Put16(d, setup.PrintSize);
    Emit(writer, TPageSetup::PrintSizeId, d);
  }
  WriteHeaderFooterExt(hf, writer, guid);
}

void WriteProtection(const TSheetProtection& protection, IRecordWriter& writer) {
  for (const auto& [id, value] : {std::pair{TSheetProtection::ProtectId, protection.Protect},
                                  {TSheetProtection::ScenProtectId, protection.ScenProtect},
                                  {TSheetProtection::ObjProtectId, protection.ObjProtect},
                                  {TSheetProtection::PasswordId, protection.Password}}) {
    if (value < 0) continue;
    std::vector<uint8_t> d;
    Put16(d, value);
    Emit(writer, id, d);
  }
}

void WriteProtectionFeatures(const TSheetProtection& protection, IRecordWriter& writer) {
  if (protection.HasSheetProtection && !protection.SheetProtectionData.empty())
    Emit(writer, TSheetProtection::FeatHdrId, protection.SheetProtectionData);
  for (int32_t i = 0; i < protection.ProtectedRanges.Count(); ++i)
    Emit(writer, FeatRecordId, WriteProtectionFeat(protection.ProtectedRanges.GetRange(i)));
}

void WriteNotes(const TNoteList& notes, IRecordWriter& writer) {
  for (int32_t r = 0; r < notes.Count(); ++r) {
    const TBaseRowColRecordList* row = notes.RowOrNull(r);
    if (row == nullptr) continue;
    for (int32_t i = 0; i < row->Count(); ++i) {
      const auto* note = dynamic_cast<const TNoteRecord*>(row->At(i).Record());
      if (note == nullptr) continue;
      std::vector<uint8_t> d;
      Put16(d, r);
      Put16(d, row->At(i).Col());
      Put16(d, note->OptionFlags);
      Put16(d, note->ObjectId);
      const std::vector<uint8_t> author = note->AuthorBytes();
      d.insert(d.end(), author.begin(), author.end());
      Emit(writer, CellRecordId::Note, d);
    }
  }
}

}  // namespace workbook
