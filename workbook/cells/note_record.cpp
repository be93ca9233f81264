/*
 * Reads, copies, links and stores the notes of a sheet. A note read from a record knows only an
 * object id; FixUp turns that into a pointer to the shape in the drawing, and from then on the
 * text is read from and written to that shape. Destroying a linked note removes its shape, so the
 * drawing must outlive its linked notes. The list keeps notes by row and column and collects their
 * authors under the names that are saved.
 */
#include "workbook/cells/note_record.h"

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/excel_string.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

TRecordPtr<TNoteRecord> TNoteRecord::CreateFromBiff(const std::vector<uint8_t>& data) {
  // The character count ends at byte 9, so 10 bytes are the least that can be read.
  if (data.size() < 10) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  auto n = MakeRecord<TNoteRecord>();
  n->OptionFlags = ReadLE<uint16_t>(data, 4);
  n->ObjectId = ReadLE<uint16_t>(data, 6);
  int64_t count = ReadLE<uint16_t>(data, 8);
  if (data.size() >= 11 && count > 0) {
    uint8_t options = data[10];
    int charSize = (options & 1) ? 2 : 1;
    // Three characters of 2 bytes need 11 + 6 = 17 bytes. The loop below indexes the data
    // unchecked and relies on this test.
    if (11 + count * charSize > static_cast<int64_t>(data.size()))
      RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
    n->Author.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
      n->Author[i] =
          charSize == 1 ? char16_t(data[11 + i]) : char16_t(rtl::LoadLE<uint16_t>(data.data() + 11 + 2 * i));
  }
  return n;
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
  n->ownText_ = ownText_;
  n->drawing_ = drawing_;
  // A copy that FixUp has not reached has no shape yet, so copying it passes the first source on.
  // Only a pointer is kept: that shape must still exist when FixUp copies it.
  n->copiedFrom_ = shape_ ? shape_ : copiedFrom_;
  return n;
}

void TNoteRecord::FixUp(INoteDrawing* drawing, bool loading, TRecordCopyContext* context) {
  // Without a drawing nothing changes, and copiedFrom_ stays for a later call.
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

TRecordPtr<TNoteRecord> TNoteRecord::CreateNew(const std::u16string& author, INoteDrawing* drawing,
                                               TEscherClientDataRecord* shape, int32_t objectId) {
  auto n = MakeRecord<TNoteRecord>();
  n->Author = author;
  n->ObjectId = static_cast<uint16_t>(objectId);
  // A link needs both; otherwise the text is kept in ownText_.
  if (drawing && shape) {
    n->drawing_ = drawing;
    n->shape_ = shape;
  }
  return n;
}

TRichString TNoteRecord::GetText() const {
  if (!shape_ || !drawing_) return ownText_;
  return drawing_->GetText(shape_);
}

void TNoteRecord::SetText(const TRichString& text) {
  if (shape_ && drawing_)
    drawing_->SetText(shape_, text);
  else
    ownText_ = text;
}

std::u16string TNoteRecord::SavedAuthor() const {
  if (Author.empty()) return u"a";
  return Author.substr(0, 54);
}

std::vector<uint8_t> TNoteRecord::AuthorBytes() const {
  TExcelString s = TExcelString::CreateFromText(2, SavedAuthor(), {}, false, nullptr);
  // The extra byte stays 0 from the initialisation and closes the data.
  std::vector<uint8_t> bytes(static_cast<size_t>(s.StoredSize()) + 1, 0);
  s.CopyToBytes(bytes, 0);
  return bytes;
}

void TNoteList::AddNote(int32_t row, int32_t col, TRecordPtr<TNoteRecord> note) {
  // Both checks come before the loop, so a bad position adds no rows. For row 5 an empty list
  // grows by rows 0 to 5.
  if (row < 0 || row > WbConsts::MaxRowIndex) RaiseXlsAdapterError(TXlsAdapterError::InvalidRow, {row});
  if (col < 0 || col > WbConsts::MaxColumnIndex) RaiseXlsAdapterError(TXlsAdapterError::InvalidColumn, {col});
  while (Count() <= row) AddRow(CreateRowList(0));
  GetRow(row).AddOrReplace(TCell::Create(col, 0, std::move(note)));
}

TNoteRecord* TNoteList::GetNote(int32_t row, int32_t col) const {
  TBaseRowColRecordList* r = RowOrNull(row);
  int32_t index;
  if (!r || !r->FindCol(col, index)) return nullptr;
  return dynamic_cast<TNoteRecord*>(r->At(index).Record());
}

void TNoteList::FixUp(INoteDrawing* drawing, std::vector<std::pair<int32_t, int32_t>>* missing) {
  if (!drawing) return;
  for (int32_t row = 0; row < Count(); ++row) {
    TBaseRowColRecordList* r = RowOrNull(row);
    if (!r) continue;
    for (int32_t i = 0; i < r->Count(); ++i) {
      auto* n = dynamic_cast<TNoteRecord*>(r->At(i).Record());
      if (!n) continue;
      n->FixUp(drawing, true);
      if (!n->ClientData() && missing) missing->emplace_back(row, r->At(i).Col());
    }
  }
}

// Names that differ only after the 54th character fall together into one entry.
TNoteAuthorList TNoteList::CreateAuthorList() const {
  TNoteAuthorList authors;
  for (int32_t row = 0; row < Count(); ++row) {
    const TBaseRowColRecordList* r = RowOrNull(row);
    if (!r) continue;
    for (int32_t i = 0; i < r->Count(); ++i)
      if (const auto* n = dynamic_cast<const TNoteRecord*>(r->At(i).Record())) authors.Add(n->SavedAuthor());
  }
  return authors;
}

bool TNoteList::RemoveNote(int32_t row, int32_t col) {
  TBaseRowColRecordList* r = RowOrNull(row);
  int32_t index;
  if (!r || !r->FindCol(col, index)) return false;
  r->Delete(index);
  return true;
}

// col is left as it was when the row is absent or the index is out of range.
TNoteRecord* TNoteList::NoteAt(int32_t row, int32_t index, int32_t& col) const {
  TBaseRowColRecordList* r = RowOrNull(row);
  if (!r || index < 0 || index >= r->Count()) return nullptr;
  col = r->At(index).Col();
  return dynamic_cast<TNoteRecord*>(r->At(index).Record());
}

void TNoteAuthorList::Add(const std::u16string& author) {
  if (index_.count(author)) return;
  // Count() is read before the push, so it is the position the author is about to take: Ann, Bob,
  // Ann gives 0 and 1, and the repeat is skipped.
  index_.emplace(author, Count());
  authors_.push_back(author);
}

// For a list made by CreateAuthorList, pass SavedAuthor() and not Author: an empty author is
// listed there as "a".
int32_t TNoteAuthorList::IndexOf(const std::u16string& author) const {
  auto it = index_.find(author);
  if (it == index_.end()) throw EKeyNotFoundException();
  return it->second;
}

}  // namespace workbook
