/*
 * Keeps a sheet's cell comments and ties each note record to the drawing object that shows it. A
 * note holds its cell and an object id, while its text lives in the text box of the linked shape,
 * reached through the Dwg pointer. The list stays sorted by row and then column, which its binary
 * searches rely on, so edits that move notes must restore that order. After the drawing objects
 * are loaded or replaced, FixDwgIds rebuilds the pointers from the ids. A separate index maps rows
 * to positions in another list and renumbers them when one is deleted.
 */
#include "xls_compact/drawing/notes.h"

#include <algorithm>
#include <unordered_map>

#include "xls_compact/drawing/drawing.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

namespace {

// Goes up to the root shape container and takes its first direct child that is a text box. Returns
// null when there is no object, the root is of another type, or no child matches, so callers must
// check.
TEscherClientDataRecord* TextBoxOf(TEscherClientDataRecord* dwg) {
  if (!dwg) return nullptr;
  auto* shape = dynamic_cast<TEscherSpContainerRecord*>(dwg->FindRoot());
  if (!shape) return nullptr;
  for (int i = 0; i < shape->Count(); ++i) {
    auto* box = dynamic_cast<TEscherClientDataRecord*>(shape->Items(i));
    if (box && box->IsTextBox()) return box;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- NOTE

TNoteRecord::TNoteRecord(uint16_t id, TRecordData data) : TBaseRowColRecord(id, std::move(data)) {
  CheckSize(8);
}

// The character count is at byte 8, the width flag at byte 10 and the characters start at byte 11.
// The loop also stops at the end of the data, so a count that is too large gives a shortened name:
// with 14 bytes of data, wide characters and a count of 5, only one character is read.
std::u16string TNoteRecord::Author() const {
  if (DataSize() < 11) return {};
  const size_t len = GetW(8);
  const bool wide = GetByte(10) & 1;
  std::u16string out;
  for (size_t i = 0, pos = 11; i < len && pos + (wide ? 2 : 1) <= Data.size(); ++i, pos += wide ? 2 : 1)
    out += wide ? static_cast<char16_t>(GetW(pos)) : static_cast<char16_t>(Data[pos]);
  return out;
}

std::unique_ptr<TNoteRecord> TNoteRecord::CreateFromData(int row, int col, std::u16string_view text,
                                                         TDrawing& drawing, const TImageProperties& props,
                                                         TDrawingSheet* sheet) {
  // Both checks come before the drawing is touched, so a bad cell leaves no stray shape behind.
  if (row < 0 || row > 65535) RaiseMessage(ErrIndexOutOfBounds, {row, u"Row", 0, 65535});
  if (col < 0 || col > 255) RaiseMessage(ErrIndexOutOfBounds, {col, u"Column", 0, 255});
  // The zero bytes give an author length of 0, so Author returns an empty string for a new note.
  auto note = std::make_unique<TNoteRecord>(RecordId::Note, TRecordData(12, 0));
  note->SetRow(static_cast<uint32_t>(row));
  note->SetColumn(static_cast<uint32_t>(col));
  note->Dwg = drawing.AddNewComment(props, sheet);
  // The id is what FixDwgIds later uses to find this object again. Dwg must also be set before
  // SetText, which writes into the shape.
  note->SetObjId(note->Dwg->ObjId());
  note->SetText(text);
  return note;
}

std::u16string TNoteRecord::GetText() const {
  TEscherClientDataRecord* box = TextBoxOf(Dwg);
  return box ? box->GetValue() : std::u16string();
}

// Without a linked text box the text is dropped silently, as the record itself has no place for
// it.
void TNoteRecord::SetText(std::u16string_view text) {
  if (TEscherClientDataRecord* box = TextBoxOf(Dwg)) box->SetValue(text);
}

void TNoteRecord::FixDwgIds(const TDrawing& drawing) { Dwg = drawing.FindObjId(ObjId()); }

// ---------------------------------------------------------------- note list

size_t TNoteList::LowerBound(int row, int col) const {
  auto it = std::lower_bound(items_.begin(), items_.end(), std::make_pair(row, col),
                             [](const std::unique_ptr<TNoteRecord>& n, const std::pair<int, int>& key) {
                               return std::make_pair(static_cast<int>(n->Row()),
                                                     static_cast<int>(n->Column())) < key;
                             });
  return static_cast<size_t>(it - items_.begin());
}

TNoteRecord* TNoteList::Find(int row, int col) const {
  const size_t i = LowerBound(row, col);
  if (i < items_.size() && items_[i]->Row() == row && items_[i]->Column() == col) return items_[i].get();
  return nullptr;
}

void TNoteList::Add(std::unique_ptr<TNoteRecord> note) {
  // After the notes of the same cell, so that the file order stays.
  size_t i = LowerBound(note->Row(), note->Column() + 1);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(note));
}

TNoteRecord* TNoteList::AddNewComment(int row, int col, std::u16string_view text, TDrawing& drawing,
                                      const TImageProperties& props, TDrawingSheet* sheet) {
  std::unique_ptr<TNoteRecord> note = TNoteRecord::CreateFromData(row, col, text, drawing, props, sheet);
  TNoteRecord* r = note.get();
  Add(std::move(note));
  return r;
}

void TNoteList::Delete(int index, TDrawing* drawing) {
  TNoteRecord* note = Items(index);
  // The shape goes first, because erasing the entry destroys the note that holds the pointer to
  // it.
  if (drawing && note->Dwg) drawing->DeleteShapeOf(note->Dwg);
  items_.erase(items_.begin() + index);
}

void TNoteList::FixDwgIds(const TDrawing& drawing) {
  // The comment objects by id, once: the first object of an id wins, as a search in drawing order finds.
  std::unordered_map<uint16_t, TEscherClientDataRecord*> byId;
  const TEscherDwgCache& cache = const_cast<TDrawing&>(drawing).RecordCache();
  // Without caches the map stays empty and every note ends up with a null Dwg.
  if (cache.HasCaches) {
    for (TEscherClientDataRecord* cd : cache.Obj)
      if (!cd->IsTextBox()) byId.emplace(cd->ObjId(), cd);
  }
  for (auto& n : items_) {
    auto it = byId.find(n->ObjId());
    n->Dwg = it == byId.end() ? nullptr : it->second;
  }
}

int TNoteList::IndexOf(int row, int col) const {
  const size_t i = LowerBound(row, col);
  if (i < items_.size() && items_[i]->Row() == row && items_[i]->Column() == col) return static_cast<int>(i);
  return -1;
}

void TNoteList::SaveToStream(TBiffStream& stream) {
  for (auto& n : items_) n->SaveToStream(stream);
}

void TNoteList::CopyFrom(const TNoteList& source) {
  items_.clear();
  for (const auto& n : source.items_) items_.push_back(std::make_unique<TNoteRecord>(*n));
}

void TNoteList::DeleteRowsAndCols(int row, int rowCount, int col, int colCount, TDrawing* drawing,
                                  TDrawingSheet* sheet) {
  // Runs backwards so that erasing an entry does not shift the ones still to be visited.
  for (int i = Count() - 1; i >= 0; --i) {
    TNoteRecord* n = Items(i);
    const bool inRows = rowCount > 0 && n->Row() >= row && n->Row() < row + rowCount;
    const bool inCols = colCount > 0 && n->Column() >= col && n->Column() < col + colCount;
    if (inRows || inCols) Delete(i, drawing);
  }
  // Negative counts close the gap: the notes that remain after the deleted band move back,
  // together with their shapes.
  InsertRowsAndCols(row, -rowCount, col, -colCount, sheet);
}

void TNoteList::InsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount, TDrawingSheet* sheet) {
  TSheetInfo info;
  info.InsSheet = 0;
  info.FormulaSheet = 0;
  for (auto& n : items_) {
    n->ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info);
    if (TEscherRecord* root = n->Dwg ? n->Dwg->FindRoot() : nullptr)
      root->ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info, true, sheet);
  }
  // The searches need sorted cells again after the move. A stable sort keeps notes of the same
  // cell in their earlier order.
  std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
    return std::make_pair(a->Row(), a->Column()) < std::make_pair(b->Row(), b->Column());
  });
}

void TNoteList::CopyRowsAndCols(int firstRow, int lastRow, int destRow, int rowCount, int firstCol,
                                int lastCol, int destCol, int colCount, TDrawing* drawing,
                                TDrawingSheet* sheet) {
  // Copies are gathered apart and added at the end, since inserting into items_ would invalidate
  // the loop over it. It also keeps the column pass from copying what the row pass has just made.
  std::vector<std::unique_ptr<TNoteRecord>> copies;
  auto copyBand = [&](bool rows, int first, int last, int dest, int count) {
    const int size = last - first + 1;
    for (const auto& n : items_) {
      const int at = rows ? n->Row() : n->Column();
      if (at < first || at > last) continue;
      for (int k = 0; k < count; ++k) {
        // Distance from the source to the k-th repeat. Copying rows 2 to 4 to row 10 twice gives
        // offsets 8 and 11, so a note in row 3 lands in rows 11 and 14.
        const int offset = dest + k * size - first;
        auto c = std::make_unique<TNoteRecord>(*n);
        if (drawing && n->Dwg && drawing->RecordCache().Patriarch) {
          n->Dwg->ClearCopiedTo();
          auto* copied = dynamic_cast<TEscherClientDataRecord*>(
              n->Dwg->CopyDwg(rows ? offset : 0, rows ? 0 : offset, sheet));
          c->Dwg = copied;
          // The copy needs the id of its own new shape; with the old one, FixDwgIds would link it
          // to the source's object.
          c->SetObjId(copied ? copied->ObjId() : 0);
        } else {
          c->Dwg = nullptr;
        }
        if (rows)
          c->SetRow(static_cast<uint32_t>(std::clamp(c->Row() + offset, 0, 65535)));
        else
          c->SetColumn(static_cast<uint32_t>(std::clamp(c->Column() + offset, 0, 255)));
        copies.push_back(std::move(c));
      }
    }
  };
  if (rowCount > 0) copyBand(true, firstRow, lastRow, destRow, rowCount);
  if (colCount > 0) copyBand(false, firstCol, lastCol, destCol, colCount);
  for (auto& c : copies) Add(std::move(c));
}

// ---------------------------------------------------------------- row index of pictures

void TRowComments::Add(int row, int position) {
  // Entries are kept sorted by row, one per row. A new row is inserted at its place, and positions
  // within a row stay in the order they were added.
  auto it = std::lower_bound(items_.begin(), items_.end(), row,
                             [](const TCommentRowPos& p, int r) { return p.Row < r; });
  if (it == items_.end() || it->Row != row) it = items_.insert(it, TCommentRowPos{row, {}});
  it->Positions.push_back(position);
}

// Rows without an entry share one empty result, so callers need no null check. The reference
// points into the vector and may be invalidated by a later Add.
const TCommentRowPos& TRowComments::GetItems(int row) const {
  auto it = std::lower_bound(items_.begin(), items_.end(), row,
                             [](const TCommentRowPos& p, int r) { return p.Row < r; });
  if (it == items_.end() || it->Row != row) return EmptySlot;
  return *it;
}

void TRowComments::Delete(int row, int index) {
  auto it = std::lower_bound(items_.begin(), items_.end(), row,
                             [](const TCommentRowPos& p, int r) { return p.Row < r; });
  if (it == items_.end() || it->Row != row) return;
  if (index < 0 || index >= static_cast<int>(it->Positions.size()))
    RaiseMessage(ErrIndexOutOfBounds, {index, u"Index", 0, static_cast<int>(it->Positions.size()) - 1});
  // Saved before the erase, because the renumbering below still needs the value.
  const int32_t p = it->Positions[static_cast<size_t>(index)];
  it->Positions.erase(it->Positions.begin() + index);
  for (TCommentRowPos& e : items_) {
    for (int32_t& v : e.Positions) {
      // The positions index one list shared by all rows, so removing an item moves every later one
      // down. After position 3 goes, 4 becomes 3 and 7 becomes 6, whichever row they belong to.
      if (v > p) --v;
    }
  }
}

}  // namespace xls_compact
