#include "workbook/cells/note_record.h"

#include "workbook/cells/cell_address.h"
#include "workbook/cells/excel_string.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

TNoteRecord* TNoteRecord::CreateFromBiff(const std::vector<uint8_t>& data) {
  if (data.size() < 10) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  std::unique_ptr<TNoteRecord> n(new TNoteRecord());
  n->OptionFlags = ReadLE<uint16_t>(data, 4);
  n->ObjectId = ReadLE<uint16_t>(data, 6);
  int64_t count = ReadLE<uint16_t>(data, 8);
  if (data.size() >= 11 && count > 0) {
    uint8_t options = data[10];
    int charSize = (options & 1) ? 2 : 1;
    if (11 + count * charSize > static_cast<int64_t>(data.size()))
      RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
    n->Author.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
      n->Author[i] =
          charSize == 1 ? char16_t(data[11 + i]) : char16_t(data[11 + 2 * i] | (data[12 + 2 * i] << 8));
  }
  return n.release();
}

TNoteRecord::~TNoteRecord() {
  if (shape_ && drawing_) {
    try {
      drawing_->RemoveShape(shape_);
    } catch (...) {
      // A destructor never throws: a shape the drawing cannot remove stays there.
    }
  }
}

TRecordPtr<TBaseRecord> TNoteRecord::NewInstanceCopy() const {
  auto n = MakeRecord<TNoteRecord>();
  n->OptionFlags = OptionFlags;
  n->ObjectId = 0;
  n->Author = Author;
  n->drawing_ = drawing_;
  n->copiedFrom_ = shape_ ? shape_ : copiedFrom_;
  n->ownText_ = ownText_;
  return n;
}

void TNoteRecord::FixUp(INoteDrawing* drawing, bool loading, TRecordCopyContext* context) {
  if (!drawing) return;
  shape_ = nullptr;
  drawing_ = drawing;
  if (loading) {
    shape_ = drawing->FindClientData(ObjectId);
  } else if (copiedFrom_) {
    int32_t id = 0;
    shape_ = drawing->CopyShape(copiedFrom_, context, id);
    ObjectId = static_cast<uint16_t>(id);
  }
  copiedFrom_ = nullptr;
}

TRichString TNoteRecord::GetText() const {
  if (!shape_ || !drawing_) return TRichString::FromString(ownText_);
  return drawing_->GetText(shape_);
}

void TNoteRecord::SetText(const TRichString& text) {
  if (shape_ && drawing_)
    drawing_->SetText(shape_, text);
  else
    ownText_ = text.Text();
}

std::u16string TNoteRecord::SavedAuthor() const {
  if (Author.empty()) return u"a";
  return Author.substr(0, 54);
}

std::vector<uint8_t> TNoteRecord::AuthorBytes() const {
  TExcelString s = TExcelString::CreateFromText(2, SavedAuthor(), {}, false, nullptr);
  std::vector<uint8_t> bytes(static_cast<size_t>(s.StoredSize()) + 1, 0);
  s.CopyToBytes(bytes, 0);
  return bytes;
}

void TNoteList::AddNote(int32_t row, int32_t col, TNoteRecord* note) {
  if (row < 0 || row > WbConsts::MaxRowIndex) {
    TBaseRecord::FreeRecord(note);
    RaiseXlsAdapterError(TXlsAdapterError::InvalidRow, {row});
  }
  if (col < 0 || col > WbConsts::MaxColumnIndex) {
    TBaseRecord::FreeRecord(note);
    RaiseXlsAdapterError(TXlsAdapterError::InvalidColumn, {col});
  }
  while (Count() <= row) AddRow(CreateRowList(0));
  GetRow(row).AddOrReplace(TCell::Create(col, 0, note));
}

TNoteRecord* TNoteList::GetNote(int32_t row, int32_t col) const {
  TBaseRowColRecordList* r = RowOrNull(row);
  int32_t index;
  if (!r || !r->FindCol(col, index)) return nullptr;
  return dynamic_cast<TNoteRecord*>(r->At(index).Record());
}

void TNoteList::FixUp(INoteDrawing* drawing) {
  for (int32_t row = 0; row < Count(); ++row) {
    TBaseRowColRecordList* r = RowOrNull(row);
    if (!r) continue;
    for (int32_t i = 0; i < r->Count(); ++i)
      if (auto* n = dynamic_cast<TNoteRecord*>(r->At(i).Record())) n->FixUp(drawing, true);
  }
}

}  // namespace workbook
