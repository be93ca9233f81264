// The comments of the active sheet through the workbook interface: rows, columns and positions are
// 1-based here and 0-based in the sheet's note list.
#include <algorithm>
#include <cmath>

#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/messages.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/facade/sheet_row_col_size.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"

namespace workbook {

// Places the box beside the cell, past the whole width of a merged range. For row 3, column 2 it
// starts in row 2, column 3; if that cell is merged over columns 2 to 4, it starts in column 2 + 2
// + 1 = 5. Row and column are 1-based, and so is the anchor until DecCellRefs shifts it.
ICommentProperties TCommentProperties::CreateStandard(int32_t row, int32_t col, const TXlsFile& sheet) {
  const TXlsCellRange range = sheet.CellMergedBounds(row, col);
  TSheetRowColSize sizes(sheet);
  // The box starts in the row above the cell; a cell of the first row has none above it.
  const int32_t firstRow = std::max(1, row - 1);
  const int32_t firstCol = col + (range.Right - range.Left) + 1;
  auto p = std::make_shared<TCommentProperties>();
  // The offsets into the first row and column are 8 and 14 pixels, and the box is 75 pixels high
  // and 130 wide: height comes before width.
  p->Anchor = TClientAnchor::CreateFromSize(TWbAnchorType::DontMoveDontResize, firstRow, 8, firstCol, 14, 75,
                                            130, &sizes);
  p->CropArea = TCropArea::CreateEmpty();
  p->AutoLine = true;
  p->AutoPict = false;
  p->LockAspectRatio = false;
  return p;
}

int32_t TXlsFile::GetCommentRowCount() const { return Active().Notes.Count(); }

int32_t TXlsFile::GetCommentCountInRow(int32_t row) const {
  const TSheet& sheet = Active();
  CheckRow(row);
  return sheet.Notes.CountInRow(row - 1);
}

// Common entry of the index-based methods. The index is the 1-based position among the notes of
// the row, not a column; the 0-based column comes back in col0. The note is returned for writing
// even though the method is const.
TNoteRecord& TXlsFile::CommentAt(int32_t row, int32_t index, int32_t& col0) const {
  const TSheet& sheet = Active();
  CheckRow(row);
  // A row without notes has an upper bound of 0, so every index is refused there.
  CheckIndexRange(index, 1, sheet.Notes.CountInRow(row - 1), u"CommentIndex");
  TNoteRecord* note = sheet.Notes.NoteAt(row - 1, index - 1, col0);
  // The index has passed the check against the row's count, so a missing note means that the list
  // contradicts itself.
  if (!note) RaiseBrokenInvariant();
  return *note;
}

TRichString TXlsFile::GetCommentText(int32_t row, int32_t index) const {
  int32_t col0 = 0;
  return CommentAt(row, index, col0).GetText();
}

int32_t TXlsFile::GetCommentCol(int32_t row, int32_t index) const {
  int32_t col0 = 0;
  // Called for col0 alone; the note itself is not needed.
  CommentAt(row, index, col0);
  return col0 + 1;
}

std::u16string TXlsFile::GetCommentAuthor(int32_t row, int32_t index) const {
  int32_t col0 = 0;
  return CommentAt(row, index, col0).Author;
}

TRichString TXlsFile::GetCommentTextAt(int32_t row, int32_t col) const {
  const TSheet& sheet = Active();
  CheckRow(row);
  CheckCol(col);
  const TNoteRecord* note = sheet.Notes.GetNote(row - 1, col - 1);
  // Unlike the lookup by index, a cell without a comment is no error here and reads as an empty
  // text.
  return note ? note->GetText() : TRichString();
}

// Takes 0-based positions, unlike the public methods around it. It does not look for a note
// already on the cell; the callers in this file remove that one first.
void TXlsFile::AddComment(int32_t row0, int32_t col0, const TRichString& text, const std::u16string& author,
                          const TCommentProperties& box) {
  TSheet& sheet = Active();
  TRecordPtr<TNoteRecord> note;
  // A new drawing is made only when there is no trace of an old one. Records or a tree without
  // drawing objects mean a drawing that exists but is not usable, and creating another would
  // overwrite it.
  if (!sheet.DrawingObjects && sheet.Drawing.Records.empty() && !sheet.Drawing.Tree() && sheet.Globals) {
    // A sheet without a drawing gets one (its Dg with a drawing id and cluster of the workbook's
    // group), so that the comment has its box: readers show a note only through its box and text.
    if (!sheet.Globals->DrawingGroups)
      sheet.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
    sheet.Drawing.CreateEmptyDrawing(sheet.Globals->DrawingGroups->Sheets);
    // Built from the sheet, so it must follow the creation of the empty drawing.
    sheet.DrawingObjects = NewBiff8SheetDrawing(sheet);
  }
  if (sheet.DrawingObjects) {
    int32_t objectId = 0;
    TEscherClientDataRecord* shape = sheet.DrawingObjects->AddCommentBox(row0, col0, text, box, objectId);
    // The note is tied to its shape and object id, and the text has gone into the box through
    // AddCommentBox.
    note = TNoteRecord::CreateNew(author, sheet.DrawingObjects.get(), shape, objectId);
    if (!shape) note->SetText(text);  // a drawing that makes no box: the note keeps the text
  } else {
    // A sheet whose drawing is held only as records (it could not be read): the note keeps its text
    // itself.
    note = TNoteRecord::CreateNew(author);
    note->SetText(text);
  }
  sheet.Notes.AddNote(row0, col0, std::move(note));
}

// An empty text with removeWhenEmpty deletes the note whatever the properties say. Given
// properties replace the note by a new one with that box, and without them only the text changes.
void TXlsFile::SetCommentTextByIndex(int32_t row, int32_t index, const TRichString& text,
                                     const ICommentProperties& properties, bool removeWhenEmpty) {
  int32_t col0 = 0;
  // The reference is dead once RemoveNote has run; the branches that remove the note go on with
  // col0 only.
  TNoteRecord& note = CommentAt(row, index, col0);
  TSheet& sheet = Active();
  if (removeWhenEmpty && text.Length() == 0) {
    sheet.Notes.RemoveNote(row - 1, col0);
    return;
  }
  if (properties) {
    sheet.Notes.RemoveNote(row - 1, col0);
    AddComment(row - 1, col0, text, u"",
               *std::static_pointer_cast<TCommentProperties>(properties->DecCellRefs()));
    return;
  }
  note.SetText(text);
}

void TXlsFile::SetCommentText(int32_t row, int32_t col, const std::u16string& text,
                              const std::u16string& author, const ICommentProperties& properties) {
  // The size is in twentieths of a point, so 180 is 9 points. The single run starts at character 0
  // and so covers the whole text.
  const TWbFont tahoma = TWbFont::Create(u"Tahoma", 180, TExcelColor::Automatic(), 0, TWbUnderline::None, 0,
                                         0, TFontScheme::None);
  SetComment(row, col, TRichString::CreateWithRuns(text, {TRTFRun::Create(0, tahoma)}), author, properties,
             true);
}

void TXlsFile::SetComment(int32_t row, int32_t col, const TRichString& text, const std::u16string& author,
                          const ICommentProperties& properties, bool removeWhenEmpty) {
  SetCommentAt(row, col, text, author, properties, removeWhenEmpty, false);
}

// Shared end of the methods that address a comment by its cell. The text is taken by value because
// it may be replaced by the note's own, which has to outlive the removal of that note.
void TXlsFile::SetCommentAt(int32_t row, int32_t col, TRichString text, const std::u16string& author,
                            const ICommentProperties& properties, bool removeWhenEmpty, bool keepText) {
  TSheet& sheet = Active();
  CheckRow(row);
  CheckCol(col);
  TNoteRecord* note = sheet.Notes.GetNote(row - 1, col - 1);
  // Tested before keepText is applied, so a caller that passes an empty text only to keep the old
  // one must pass removeWhenEmpty as false, as SetCommentProperties does.
  if (removeWhenEmpty && text.Length() == 0) {
    if (note) sheet.Notes.RemoveNote(row - 1, col - 1);
    return;
  }
  // Must be read before the note is removed below.
  if (keepText && note) text = note->GetText();
  if (properties) {
    if (note) sheet.Notes.RemoveNote(row - 1, col - 1);
    AddComment(row - 1, col - 1, text, author,
               *std::static_pointer_cast<TCommentProperties>(properties->DecCellRefs()));
    return;
  }
  // An existing note without new properties keeps its box; only the text is exchanged.
  if (note) {
    note->SetText(text);
    return;
  }
  // Reached only for a cell that has no comment yet and no box given.
  const ICommentProperties box = TCommentProperties::CreateStandard(row, col, *this);
  AddComment(row - 1, col - 1, text, author,
             *std::static_pointer_cast<TCommentProperties>(box->DecCellRefs()));
}

// Null means that the comment has no box to describe: no drawing objects, no shape tied to the
// note, or no box found for the shape. IncCellRefs turns the 0-based anchor into the 1-based one
// of this interface, the reverse of DecCellRefs on the way in.
ICommentProperties TXlsFile::GetCommentProperties(int32_t row, int32_t index) const {
  int32_t col0 = 0;
  TNoteRecord& note = CommentAt(row, index, col0);
  TSheet& sheet = Active();
  if (!sheet.DrawingObjects || !note.ClientData()) return nullptr;
  ICommentProperties box = sheet.DrawingObjects->GetCommentBox(note.ClientData());
  if (!box) return nullptr;
  return std::static_pointer_cast<TCommentProperties>(box->IncCellRefs());
}

ICommentProperties TXlsFile::GetCommentPropertiesAt(int32_t row, int32_t col) const {
  TSheet& sheet = Active();
  CheckRow(row);
  CheckCol(col);
  int32_t index;
  const TBaseRowColRecordList* list = sheet.Notes.RowOrNull(row - 1);
  // FindCol gives the 0-based position in the row's list, hence the 1 added for the index-based
  // method below.
  if (!list || !list->FindCol(col - 1, index)) return nullptr;
  return GetCommentProperties(row, index + 1);
}

void TXlsFile::SetCommentPropertiesByIndex(int32_t row, int32_t index, const ICommentProperties& properties) {
  // The box can only be changed by replacing the note, so the present text is read first and
  // handed back with the new properties.
  SetCommentTextByIndex(row, index, GetCommentText(row, index), properties, true);
}

void TXlsFile::SetCommentProperties(int32_t row, int32_t col, const ICommentProperties& properties) {
  SetCommentAt(row, col, TRichString(), u"", properties, false, true);
}

namespace {

// The lines of a text, each as its number of characters.
std::vector<double> LineLengths(const std::u16string& text) {
  // Starts with one empty line, so an empty text counts as one line. "ab\r\nc" gives 2 and 1: the
  // return of a pair is skipped and the line feed ends the line.
  std::vector<double> lines(1, 0.0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    if (text[i] == u'\n' || text[i] == u'\r')
      lines.push_back(0.0);
    else
      lines.back() += 1.0;
  }
  return lines;
}

}  // namespace

// Estimates the box from character counts and the default font instead of measuring the text. The
// top left corner of the start anchor is kept, and an anchor without a value is returned as it is.
TClientAnchor TXlsFile::CalcCommentAnchor(const TRichString& text, double aspectRatio, double growth,
                                          double fixedWidth, bool shrink, const TClientAnchor& start) const {
  Active();  // needs an open file
  if (!start.HasValue()) return start;
  TSheetRowColSize sizes(*this);
  // The default font's size in pixels: an average character is a little over half of it wide, a line
  // a quarter more than it high; the box keeps a margin of 4 pixels on each side.
  const TWbFont font = sizes.GetDefaultFont();
  const double fontPx = std::max(1.0, (font.Size20 > 0 ? font.Size20 : 200) / 20.0 * 96.0 / 72.0);
  const double charPx = fontPx * 0.55;
  const double linePx = fontPx * 1.25;
  constexpr double kMargin = 8.0;
  constexpr double kMaxWidth = 1200.0;
  const std::vector<double> lines = LineLengths(text.Text());

  double width = fixedWidth;
  if (width <= 0) {
    double area = 0;
    for (double n : lines) area += std::max(1.0, n) * charPx * linePx;
    // A growth below 1 has no effect, so the area is never less than the text needs.
    area *= std::max(1.0, growth);
    const double ratio = aspectRatio > 0 ? aspectRatio : 1.0;
    // With width times height equal to the area and width over height equal to the ratio, the
    // width is the root of area times ratio. A line of 100 characters in a 10-point font takes
    // 12222 square pixels, so a ratio of 1 gives 110.6 + 8 = 118.6.
    width = std::sqrt(area * ratio) + kMargin;
  }
  // Applies to a fixed width too. The lower limit leaves room for one character beside the
  // margins.
  width = std::clamp(width, charPx + kMargin, kMaxWidth);
  // The height the text takes once wrapped at that width.
  const double perLine = std::max(1.0, std::floor((width - kMargin) / charPx));
  double rowsOfText = 0;
  // Empty lines still take a row. In the example 15 characters fit, so 100 characters wrap into 7
  // rows and the height is 7 * 16.67 + 8, about 125.
  for (double n : lines) rowsOfText += std::max(1.0, std::ceil(n / perLine));
  double height = rowsOfText * linePx + kMargin;

  double startHeight = 0, startWidth = 0;
  start.CalcImageSize(startHeight, startWidth, sizes);
  // Without shrinking, the start size is a minimum. It is applied after the limit above, so a
  // start box wider than that limit keeps its width.
  if (!shrink) {
    width = std::max(width, startWidth);
    height = std::max(height, startHeight);
  }
  return TClientAnchor::CreateFromSize(start.AnchorType, start.Row1, start.Dy1Pixels(sizes), start.Col1,
                                       start.Dx1Pixels(sizes), height, width, &sizes);
}

}  // namespace workbook
