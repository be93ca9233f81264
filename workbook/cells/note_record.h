// Cell comments: the NOTE record and the sheet's note list. A note names its cell, its author and the
// object id of its shape in the sheet's drawing; its text lives in that shape, reached through the
// drawing once the note is linked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/cells/cell_records.h"
#include "workbook/cells/row_lists.h"

namespace workbook {

class TEscherClientDataRecord;  // a shape's client data in the sheet's drawing

// What a note needs of the sheet's drawing.
class INoteDrawing {
 public:
  virtual ~INoteDrawing() = default;
  // The client data of the shape with that object id, or nil.
  virtual TEscherClientDataRecord* FindClientData(int32_t objectId) = 0;
  // The rich text of the shape's text object; empty without one.
  virtual TRichString GetText(TEscherClientDataRecord* shape) = 0;
  virtual void SetText(TEscherClientDataRecord* shape, const TRichString& text) = 0;
  // A copy of the shape added to the drawing, and its object id.
  virtual TEscherClientDataRecord* CopyShape(TEscherClientDataRecord* shape, TRecordCopyContext* context,
                                             int32_t& objectId) = 0;
  virtual void RemoveShape(TEscherClientDataRecord* shape) = 0;
  // Brings the anchor of the shape up to date for a note at (row, col), 0-based; a drawing whose
  // anchors follow no cells leaves it as it is.
  virtual void UpdateNoteAnchor(TEscherClientDataRecord* /*shape*/, int32_t /*row*/, int32_t /*col*/) {}
};

class TNoteRecord final : public TBaseRowColRecord {
 public:
  // From NOTE data: flags at 4, object id at 6, author at 8 (16-bit count, option byte, characters).
  // Data that ends before the option byte gives an empty author; shorter data, or characters the data
  // does not hold, are TXlsAdapterError::ErrorReadingRecord.
  static TRecordPtr<TNoteRecord> CreateFromBiff(const std::vector<uint8_t>& data);
  // A new note by the author; linked to its box when drawing and shape are given.
  static TRecordPtr<TNoteRecord> CreateNew(const std::u16string& author, INoteDrawing* drawing = nullptr,
                                           TEscherClientDataRecord* shape = nullptr, int32_t objectId = 0);
  // Removes its shape from the drawing when it is linked; never throws.
  ~TNoteRecord() override;

  // A copy keeps flags and author, has object id 0 and no shape until FixUp gives it its own copy:
  // destroying it before then cannot take the source's shape away.
  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext*) const override { return NewInstanceCopy(); }
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return CellRecordId::Note; }
  int64_t TotalSizeNoHeaders() const override { return 4 + 4 + static_cast<int64_t>(AuthorBytes().size()); }
  bool NeedsArrange() const override { return true; }
  int32_t ValueKind() const override { return TValueKind::Note; }

  // Loading: links to the shape with the note's object id (no link when none has it). Copying (a note
  // made by CopyTo that still has a source shape to copy): links to a copy of that shape.
  void FixUp(INoteDrawing* drawing, bool loading, TRecordCopyContext* context = nullptr);
  // The text of the note's box; a note without a box keeps its text itself.
  TRichString GetText() const;
  void SetText(const TRichString& text);
  TEscherClientDataRecord* ClientData() const { return shape_; }
  // Before a save: a linked note has the drawing bring its shape's anchor up to date for the cell.
  void UpdateAnchorIfAny(int32_t row, int32_t col) {
    if (drawing_ && shape_) drawing_->UpdateNoteAnchor(shape_, row, col);
  }

  // The author as saved: the first 54 characters, "a" when empty.
  std::u16string SavedAuthor() const;
  // SavedAuthor as a BIFF8 string with a 16-bit count, then a zero byte.
  std::vector<uint8_t> AuthorBytes() const;

  uint16_t OptionFlags = 0;
  uint16_t ObjectId = 0;
  std::u16string Author;

 private:
  friend struct TRecordFactory;
  TNoteRecord() = default;
  INoteDrawing* drawing_ = nullptr;
  TEscherClientDataRecord* shape_ = nullptr;
  // A copy remembers the shape it was copied from until FixUp.
  TEscherClientDataRecord* copiedFrom_ = nullptr;
  // The text of a note without a shape (a note added where the drawing is not read, the notes of the
  // older formats).
  TRichString ownText_;
};

class TNoteRecordList final : public TBaseRowColRecordList {
 public:
  using TBaseRowColRecordList::TBaseRowColRecordList;
  int32_t XFSaveMode() const override { return 0; }
};

// The distinct authors of a sheet's notes in the order they first appear.
class TNoteAuthorList {
 public:
  // A repeated author changes nothing.
  void Add(const std::u16string& author);
  // The 0-based position; an author not in the list is EKeyNotFoundException.
  int32_t IndexOf(const std::u16string& author) const;
  int32_t Count() const { return static_cast<int32_t>(authors_.size()); }
  const std::vector<std::u16string>& Authors() const { return authors_; }

 private:
  std::unordered_map<std::u16string, int32_t> index_;
  std::vector<std::u16string> authors_;
};

// The sheet's notes by 0-based row and column.
class TNoteList final : public TBaseRowColList {
 public:
  std::unique_ptr<TBaseRowColRecordList> CreateRowList(int32_t capacity) override {
    return std::make_unique<TNoteRecordList>(capacity);
  }
  // Takes the note over; a second note of the same cell replaces the first.
  void AddNote(int32_t row, int32_t col, TRecordPtr<TNoteRecord> note);
  bool HasNotesInRow(int32_t row) const { return RowCountAt(row) > 0; }
  TNoteRecord* GetNote(int32_t row, int32_t col) const;
  // Links every note to its shape once the sheet's drawing is loaded. Each note whose object id
  // names no shape keeps its cell and author; its cell (0-based row, column) goes to missing.
  void FixUp(INoteDrawing* drawing, std::vector<std::pair<int32_t, int32_t>>* missing = nullptr);
  // The saved authors (SavedAuthor) of every note, rows in order and notes by column.
  TNoteAuthorList CreateAuthorList() const;
  // Removes the note of the cell (and its shape); false when the cell has none.
  bool RemoveNote(int32_t row, int32_t col);
  // The number of notes in the row; 0 for a row past the list.
  int32_t CountInRow(int32_t row) const { return RowCountAt(row); }
  // The note at 0-based position index of the row (by column) and its column.
  TNoteRecord* NoteAt(int32_t row, int32_t index, int32_t& col) const;

  // What an xlsx comments part holds beside its authors and comments (its extension list), each
  // element as its XML, kept for a later save.
  std::vector<std::u16string> KeptElements;
};

}  // namespace workbook
