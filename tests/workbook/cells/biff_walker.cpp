/*
 * Turns a BIFF8 workbook stream into one cell store per worksheet, in two passes. The globals pass
 * collects worksheet offsets and loads the shared strings; the second pass jumps to each offset
 * and reads records up to that sheet's EOF. Both passes pull records through LoadContinue, which
 * advances pos_ and joins CONTINUE records to the one they extend. The strings must be loaded
 * before any sheet, because LABELSST cells refer to them by index. CellLines then renders a filled
 * store as text lines for comparison.
 */
#include "biff_walker.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/rtl/unicode.h"
#include "tests/support/dump_field.h"
#include "workbook/cells/excel_string.h"
#include "workbook/cells/sst.h"
#include "workbook/foundations/ole2/encryption_engine.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook::testing_doubles {

namespace {
// Record ids, as int constants so that they can be case labels and compare directly with Id().
constexpr int Bof = 0x809, Eof = 0x0A, BoundSheet = 0x85, Sst = 0xFC, Continue = 0x3C, FilePass = 0x2F,
              Row = 0x208, Number = 0x203, Rk = 0x27E, Blank = 0x201, BoolErr = 0x205, LabelSst = 0xFD,
              Label = 0x204, RString = 0xD6, Formula = 0x06, String = 0x207, Note = 0x1C,
              DefRowHeight = 0x225;

uint16_t W(const std::vector<uint8_t>& d, int64_t at) { return ReadLE<uint16_t>(d, at); }

// The bound is the engine's last column, not BIFF8's 255: a column field is 16 bits wide and can
// hold values past either.
void CheckCol(int32_t col) {
  if (col > WbConsts::MaxColumnIndex) RaiseXlsAdapterError(TXlsAdapterError::InvalidColumn, {col});
}
}  // namespace

BiffWalker::BiffWalker()
    : TBaseRecordLoader(nullptr, nullptr, std::make_unique<TEncryptionData>(), 0, nullptr, nullptr, nullptr,
                        nullptr, nullptr) {
  // The base class is constructed before the Globals member, so the string table can be attached
  // only here in the body.
  SST = &Globals.GetSST();
}

BiffWalker::~BiffWalker() = default;

void BiffWalker::WalkFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A path that cannot be opened gives an empty buffer at this point, not an error.
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TReadOnlyMemoryStream stream(file);
  std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(stream);
  if (!ole->TrySelectWorkbookStream()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  WalkStream(ole->ReadBytes(ole->GetLength()));
}

// Leaves pos_ on the record's data. Ending exactly on a record boundary sets atEnd_; a tail
// shorter than four bytes is an error raised by TRecordHeader::Read.
void BiffWalker::ReadHeader() {
  if (pos_ >= static_cast<int64_t>(stream_.size())) {
    atEnd_ = true;
    return;
  }
  RecordHeader = TRecordHeader::Read(stream_.data() + pos_, stream_.size() - static_cast<size_t>(pos_));
  // Called for its exception: an oversized record is refused before its data is read.
  RecordHeader.CheckedSize();
  pos_ += 4;
}

// Must follow ReadHeader, whose RecordHeader gives the size. The call is qualified because the
// member ReadRecordData hides the free function, and pos_ moves only once the read has succeeded.
std::vector<uint8_t> BiffWalker::ReadData() {
  std::vector<uint8_t> data = workbook::ReadRecordData(RecordHeader, stream_.data() + pos_,
                                                       stream_.size() - static_cast<size_t>(pos_));
  pos_ += RecordHeader.Size;
  return data;
}

// Consumes the whole record even if the caller asks for less. If the record is shorter than size,
// the rest of the buffer is left as it was.
void BiffWalker::ReadRecordData(uint8_t* data, int32_t size) {
  std::vector<uint8_t> d = ReadData();
  std::memcpy(data, d.data(), std::min<size_t>(d.size(), static_cast<size_t>(size)));
}

void BiffWalker::SkipRecordData() { ReadData(); }

// Returns null at the end of the stream, which callers treat as a missing EOF record.
TRecordPtr<TxBaseRecord> BiffWalker::LoadContinue() {
  ReadHeader();
  if (atEnd_) return nullptr;
  int32_t id = RecordHeader.Id;
  auto record = MakeRecord<TxBaseRecord>(id, ReadData());
  TxBaseRecord* last = record.get();
  // The CONTINUE records that follow join the chain.
  while (pos_ + 4 <= static_cast<int64_t>(stream_.size()) && W(stream_, pos_) == Continue) {
    ReadHeader();
    // Each link hangs on the one before it, since a record refuses a second direct link.
    last->AddContinue(MakeRecord<TContinueRecord>(ReadData()));
    last = last->Continue();
  }
  return record;
}

void BiffWalker::WalkStream(std::vector<uint8_t> stream) {
  stream_ = std::move(stream);
  pos_ = 0;
  struct SheetEntry {
    int64_t offset;
    std::u16string name;
  };
  // Sheets are only noted here and walked after the globals EOF, once the string table is
  // complete.
  std::vector<SheetEntry> worksheets;
  TRecordPtr<TxBaseRecord> first = LoadContinue();
  // The tests run in this order so that GetWord is reached only with a record long enough to hold
  // the version; 0x600 is BIFF8.
  if (!first || first->Id() != Bof || first->DataSize() < 4 || first->GetWord(0) != 0x600)
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  for (;;) {
    TRecordPtr<TxBaseRecord> r = LoadContinue();
    if (!r) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);  // no EOF
    if (r->Id() == Eof) break;
    switch (r->Id()) {
      case FilePass:
        RaiseXlsAdapterError(
            TXlsAdapterError::ErrorReadingRecords);  // encrypted streams are not for this walker
      case BoundSheet: {
        if (r->DataSize() < 8) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
        TxBaseRecord* at = r.get();
        // The name starts after the 4-byte stream offset and two single bytes, and has a one-byte
        // length, unlike the two-byte lengths of cell texts.
        int64_t position = 6;
        TExcelString name = TExcelString::CreateFromRecord(1, at, position, false);
        // Byte 5 is the sheet type; 0 is a worksheet, and other kinds are passed over.
        if ((r->Data[5]) == 0) worksheets.push_back({r->GetCardinal(0), name.Text});
        break;
      }
      case Sst:
        SST->Load(*r);
        break;
      default:
        break;
    }
  }
  for (const SheetEntry& e : worksheets) {
    auto sheet = std::make_unique<WalkedSheet>();
    sheet->Name = e.name;
    sheet->Cells = std::make_unique<TCellList>(&Globals, nullptr, nullptr, false);
    ++Globals.sheets;
    WalkSheet(*sheet, e.offset);
    // Added after the walk, so a sheet that raises an error does not appear in Sheets.
    Sheets.push_back(std::move(sheet));
  }
  // Waits for the last sheet, because LABELSST cells look entries up by index until then.
  SST->FreeLoadIndex();
}

// The offset comes from the file, so it is checked against the stream before use. The per-sheet
// state is reset so that a pending formula or default row height cannot carry over from the sheet
// before.
void BiffWalker::WalkSheet(WalkedSheet& sheet, int64_t offset) {
  if (offset < 0 || offset >= static_cast<int64_t>(stream_.size()))
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  pos_ = offset;
  atEnd_ = false;
  sheet_ = &sheet;
  pendingString_ = nullptr;
  sheetDone_ = false;
  // These values stand for a sheet without a usable DEFROWHEIGHT record.
  defaultHeight_ = 255;
  defaultOptions_ = 0;
  TRecordPtr<TxBaseRecord> bof = LoadContinue();
  if (!bof || bof->Id() != Bof) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  while (!sheetDone_) LoadRecord(sheet.Cells.get(), false);
  sheet_ = nullptr;
}

// Handles one record with its CONTINUE chain, or a whole embedded substream, per call. Setting
// sheetDone_ at the sheet's EOF is what ends the loop in WalkSheet.
void BiffWalker::LoadRecord(TCellList* cells, bool) {
  TRecordPtr<TxBaseRecord> r = LoadContinue();
  if (!r) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);  // the sheet has no EOF
  // Holds the record's own bytes without its links; the string readers below are given the record
  // itself, so they can follow the chain.
  const std::vector<uint8_t>& d = r->Data;
  const int id = r->Id();
  // A STRING record belongs to the formula just before it. Only the three ids given by number may
  // stand between the two; any other record drops the wait, so a stray STRING cannot overwrite an
  // older result.
  if (id != String && id != 0x4BC && id != 0x221 && id != 0x236) pendingString_ = nullptr;
  switch (id) {
    case Bof: {
      // An embedded substream (a chart): passed over up to its EOF.
      int nested = 1;
      // Starts at 1 for the BOF already read. With one more substream inside, the count goes 1, 2,
      // 1, 0, so an inner EOF does not end the skip early.
      while (nested > 0) {
        TRecordPtr<TxBaseRecord> x = LoadContinue();
        if (!x) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
        if (x->Id() == Bof) ++nested;
        if (x->Id() == Eof) --nested;
      }
      return;
    }
    case Eof:
      // Done at the EOF because the default height and the notes are complete only then.
      cells->FixRows(defaultHeight_, defaultOptions_, &sheet_->Notes);
      sheetDone_ = true;
      return;
    case DefRowHeight:
      if (d.size() >= 4) {
        defaultOptions_ = W(d, 0);
        defaultHeight_ = W(d, 2);
      }
      return;
    case Row:
      cells->SetRowRecord(W(d, 0), TRowRecord::CreateFromBiff(d));
      return;
    // The single-cell records share a layout: row at byte 0, column at 2, format index at 4,
    // content from 6. The size check covers the content too, here 6 + 8 bytes.
    case Number: {
      if (d.size() < 14) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      double v;
      // Copied bytewise because the double does not start on an aligned address.
      std::memcpy(&v, d.data() + 6, 8);
      CheckCol(W(d, 2));
      cells->AddCell(TCell::CreateNumber(W(d, 2), W(d, 4), v), W(d, 0));
      return;
    }
    case Rk:
      if (d.size() < 10) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      CheckCol(W(d, 2));
      cells->AddCell(TCell::CreateRK(W(d, 2), W(d, 4), ReadLE<int32_t>(d, 6)), W(d, 0));
      return;
    case CellRecordId::MulRk:
    case CellRecordId::MulBlank: {
      TMultipleValueRecord m(id, d);
      cells->AddMultipleCells(m, m.Row());
      return;
    }
    case Blank:
      if (d.size() < 6) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      CheckCol(W(d, 2));
      cells->AddCell(TCell::CreateBlank(W(d, 2), W(d, 4)), W(d, 0));
      return;
    case BoolErr: {
      if (d.size() < 8) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      CheckCol(W(d, 2));
      // Byte 7 tells how to read byte 6: 7 with a flag of 1 is error code 7, while 1 with a flag
      // of 0 is TRUE.
      TRecordPtr<TBoolErrRecord> v =
          d[7] ? TBoolErrRecord::CreateError(d[6]) : TBoolErrRecord::CreateBoolean(d[6] != 0);
      cells->AddCell(TCell::Create(W(d, 2), W(d, 4), std::move(v)), W(d, 0));
      return;
    }
    case LabelSst: {
      if (d.size() < 10) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      CheckCol(W(d, 2));
      TSSTEntry* e = SST->GetEntry(ReadLE<uint32_t>(d, 6));
      cells->AddCell(TCell::Create(W(d, 2), W(d, 4), e), W(d, 0));
      return;
    }
    case Label:
      if (d.size() < 8) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      CheckCol(W(d, 2));
      cells->AddCellWithSST(TCell::Create(W(d, 2), W(d, 4), TLabelRecord::CreateOnData(d)), W(d, 0), false,
                            nullptr, SST);
      return;
    case RString: {
      if (d.size() < 8) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      CheckCol(W(d, 2));
      TxBaseRecord* at = r.get();
      int64_t position = 6;
      TExcelString text = TExcelString::CreateFromRecord(2, at, position, false);
      // Only the plain text enters the string table; the formatting runs of an RSTRING are not
      // read.
      TSSTEntry* e = SST->AddString(TRichString::FromString(text.Text), nullptr);
      cells->AddCell(TCell::Create(W(d, 2), W(d, 4), e), W(d, 0));
      return;
    }
    case Formula: {
      if (d.size() < 20) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      CheckCol(W(d, 2));
      auto* f = new FakeFormula();
      // The cached result fills bytes 6 to 13. FFFF in its last two bytes would make a NaN as a
      // double, so it marks a result that is not a number: byte 6 then gives the kind and byte 8
      // the boolean or error code.
      if (W(d, 12) == 0xFFFF) {
        switch (d[6]) {
          case 0:
            // The text comes in a later STRING record. Until then the result is an empty string,
            // and it stays so if none follows.
            pendingString_ = f;
            f->result = TSingleFormulaValue::FromString(u"");
            break;
          case 1:
            f->result = TSingleFormulaValue::FromBoolean(d[8] != 0);
            break;
          case 2:
            f->result = TSingleFormulaValue::FromError(d[8]);
            break;
          // Kind 3 is an empty string, with no STRING record to wait for.
          case 3:
            f->result = TSingleFormulaValue::FromString(u"");
            break;
          default:
            break;
        }
      } else {
        double v;
        std::memcpy(&v, d.data() + 6, 8);
        f->result = TSingleFormulaValue::FromNumber(v);
      }
      FakeFormula* pending = pendingString_;
      cells->AddCell(TCell::Create(W(d, 2), W(d, 4), f), W(d, 0));
      pendingString_ = pending;
      return;
    }
    case String:
      // Without a waiting formula the record is ignored.
      if (pendingString_) {
        TxBaseRecord* at = r.get();
        int64_t position = 0;
        pendingString_->result =
            TSingleFormulaValue::FromString(TExcelString::CreateFromRecord(2, at, position, false).Text);
        // Cleared so that a second STRING cannot replace the text.
        pendingString_ = nullptr;
      }
      return;
    case Note:
      if (d.size() < 4) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      sheet_->Notes.AddNote(W(d, 0), W(d, 2), TNoteRecord::CreateFromBiff(d));
      return;
    // Nothing needs skipping: LoadContinue has already moved past the record.
    default:
      return;
  }
}

namespace {
std::string Escape(const std::u16string& text) { return tess_test::EscapeDumpField(rtl::Utf16ToUtf8(text)); }

// Compares doubles by their bits, so no rounding hides a difference: 1.0 gives 3ff0000000000000,
// and 0.0 and -0.0 differ. The buffer holds 16 digits and the terminator.
std::string NumberHex(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits));
  return buf;
}

// An empty return means the value has no line. An empty text still returns its kind and a tab, so
// it is not mistaken for that.
std::string ValueText(const TSingleFormulaValue& v) {
  switch (v.Kind) {
    case TFormulaValueType::Number:
    case TFormulaValueType::DateTime:
      return "n\t" + NumberHex(v.Number);
    case TFormulaValueType::StringValue:
      return "s\t" + Escape(v.Text);
    case TFormulaValueType::Boolean:
      return std::string("b\t") + (v.AsBoolean() ? "1" : "0");
    case TFormulaValueType::Error:
      return "e\t" + std::to_string(v.AsError());
    default:
      return "";
  }
}
}  // namespace

std::vector<std::string> CellLines(const TCellList& cells) {
  std::vector<std::string> lines;
  for (int32_t row = 0; row < cells.Count(); ++row) {
    // Rows without a cell list are skipped.
    const TBaseRowColRecordList* r = cells.RowOrNull(row);
    if (!r) continue;
    for (int32_t i = 0; i < r->Count(); ++i) {
      TCellValue v;
      int32_t xf;
      // The cell is fetched by its position i in the row, which differs from its column when the
      // row has gaps.
      cells.GetCellValueAndXF(row, r->At(i).Col(), i, nullptr, v, xf);
      std::string text = v.IsFormula() ? ValueText(v.AsFormula().Result) : ValueText(v.ToFormulaValue());
      // Drops cells without a printable value, such as blanks that carry just a format.
      if (text.empty()) continue;
      lines.push_back(std::to_string(row) + "\t" + std::to_string(r->At(i).Col()) + "\t" + text);
    }
  }
  return lines;
}

}  // namespace workbook::testing_doubles
