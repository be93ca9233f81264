// TXLSFile: defined names, hyperlinks, comments and pictures of the active sheet.
#include <algorithm>

#include "platform/rtl/scope_exit.h"
#include "xls_compact/formulas/formula_parser.h"
#include "xls_compact/formulas/formula_text.h"
#include "xls_compact/records/formula_records.h"
#include "xls_compact/vocabulary/xls_message.h"
#include "xls_compact/vocabulary/xls_utils.h"
#include "xls_compact/xls_file.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {

// ---------------------------------------------------------------- defined names

TNameRecord* TXLSFile::NameAt(int index) {
  // Name indexes start at 1. A bad one gives null and no error, and the range methods built on
  // this turn null into 0, an empty text or no action.
  TNameRecordList& names = Book().Globals().Names();
  if (index < 1 || index > names.Count()) return nullptr;
  return names.Name(index - 1);
}

// Looks at FWorkbook itself, so that asking for the count without a workbook gives 0.
int TXLSFile::GetRangeCount() { return FWorkbook ? FWorkbook->Globals().Names().Count() : 0; }

std::u16string TXLSFile::GetRangeName(int index) {
  TNameRecord* n = NameAt(index);
  return n ? n->Name() : std::u16string();
}

// The record counts rows from 0 and uses a negative number for "none", so a stored 4 is reported
// as 5, and both a missing row and a missing name as 0. The other three bounds work alike.
int TXLSFile::GetRangeR1(int index) {
  TNameRecord* n = NameAt(index);
  return n && n->GetR1() >= 0 ? n->GetR1() + 1 : 0;
}

int TXLSFile::GetRangeR2(int index) {
  TNameRecord* n = NameAt(index);
  return n && n->GetR2() >= 0 ? n->GetR2() + 1 : 0;
}

int TXLSFile::GetRangeC1(int index) {
  TNameRecord* n = NameAt(index);
  return n && n->GetC1() >= 0 ? n->GetC1() + 1 : 0;
}

int TXLSFile::GetRangeC2(int index) {
  TNameRecord* n = NameAt(index);
  return n && n->GetC2() >= 0 ? n->GetC2() + 1 : 0;
}

// The counterpart of GetRangeR1: the caller's one-based row goes back to the record's zero-based
// one. An unknown name is skipped silently, here and in the other setters.
void TXLSFile::SetRangeR1(int index, int value) {
  if (TNameRecord* n = NameAt(index)) n->SetR1(value - 1);
}

void TXLSFile::SetRangeR2(int index, int value) {
  if (TNameRecord* n = NameAt(index)) n->SetR2(value - 1);
}

void TXLSFile::SetRangeC1(int index, int value) {
  if (TNameRecord* n = NameAt(index)) n->SetC1(value - 1);
}

void TXLSFile::SetRangeC2(int index, int value) {
  if (TNameRecord* n = NameAt(index)) n->SetC2(value - 1);
}

int TXLSFile::GetRangeSheet(int index) {
  TNameRecord* n = NameAt(index);
  if (!n) return 0;
  TWorkbookGlobals& g = Book().Globals();
  // The name's reference holds an extern index and not a sheet number, so the record is given a
  // callback that resolves it through the workbook globals. A negative answer, meaning no sheet,
  // becomes 0.
  const int sheet =
      n->RefersToSheet([&g](uint16_t ext) { return static_cast<int32_t>(g.SheetOfExtern(ext)); });
  return sheet >= 0 ? sheet + 1 : 0;
}

int TXLSFile::GetRangeLocalSheet(int index) {
  TNameRecord* n = NameAt(index);
  // This is the sheet the name belongs to, while GetRangeSheet tells which sheet it refers to. 0
  // means that it belongs to no single sheet.
  return n && n->RangeSheet() >= 0 ? n->RangeSheet() + 1 : 0;
}

std::u16string TXLSFile::GetRangeFormula(int index) {
  TNameRecord* n = NameAt(index);
  if (!n) return {};
  // Sheet names of references are answered by any worksheet's cell list (they ask the workbook).
  TCellList* cells = nullptr;
  TWorkbook& book = Book();
  for (int i = 0; i < book.SheetCount() && !cells; ++i) {
    if (TWorkSheet* ws = book.WorkSheet(i)) cells = &ws->CellList();
  }
  if (!cells) return {};
  try {
    const size_t offset = n->FormulaOffset();
    const size_t length = n->FormulaLength();
    // An offset past the data must be caught before the copy below, where it would form an
    // iterator beyond the end. The catch further down turns a formula that can't be decoded into
    // an empty text.
    if (length == 0 || offset > n->Data.size()) return {};
    // The tokens with their length in front, and whatever follows them (array constants).
    std::vector<uint8_t> buf(2);
    // The length goes in low byte first: 300 is 0x012C and becomes 2C 01. The tokens therefore
    // start at position 2, the value passed to TokensToFormulaText.
    buf[0] = static_cast<uint8_t>(length & 0xFF);
    buf[1] = static_cast<uint8_t>(length >> 8);
    buf.insert(buf.end(), n->Data.begin() + static_cast<long>(offset), n->Data.end());
    return TokensToFormulaText(buf.data(), buf.size(), 2, cells);
  } catch (const std::exception&) {
    return {};
  }
}

void TXLSFile::AddRange(TXlsNamedRange& NamedRange) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  const int saved = NamedRange.NameSheetIndex;
  // The caller's object is changed to a zero-based sheet index just for the call below. The scope
  // exit puts the old value back even if AddName throws, so the caller never sees the shifted one.
  // A value of 0 is passed on as -1.
  const rtl::TScopeExit restore([&NamedRange, saved] { NamedRange.NameSheetIndex = saved; });
  NamedRange.NameSheetIndex = saved - 1;

  Book().Globals().AddName(NamedRange, &ws->CellList());
}

// ---------------------------------------------------------------- hyperlinks

namespace {
TXlsCellRange ZeroBased(const TXlsCellRange& r) { return {r.Left - 1, r.Top - 1, r.Right - 1, r.Bottom - 1}; }
TXlsCellRange OneBasedRange(const TXlsCellRange& r) {
  return {r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
}

// Link indexes run from 1 to count, both included, so a sheet without links refuses every index.
// The callers subtract 1 only after this check.
void CheckLinkIndex(int index, int count) {
  if (index < 1 || index > count) RaiseMessage(ErrIndexOutOfBounds, {index, u"HyperLinkIndex", 1, count});
}
}  // namespace

// A chart or other kept sheet has no links: it counts none and takes none, while reading or changing a
// link by its index there raises the invalid type-cast error.
int TXLSFile::HyperLinkCount() {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->HyperLinkCount() : 0;
}

THyperLink TXLSFile::GetHyperLink(int HyperLinkIndex) {
  TWorkSheet& ws = ActiveWorkSheetOrRaise();
  CheckLinkIndex(HyperLinkIndex, ws.HyperLinkCount());
  return ws.GetHyperLink(HyperLinkIndex - 1);
}

void TXLSFile::SetHyperLink(int HyperLinkIndex, const THyperLink& value) {
  TWorkSheet& ws = ActiveWorkSheetOrRaise();
  CheckLinkIndex(HyperLinkIndex, ws.HyperLinkCount());
  // Starts from the stored link and copies only the five texts over it, so whatever else the link
  // holds survives. Its cell range is read back and passed on unchanged.
  THyperLink link = ws.GetHyperLink(HyperLinkIndex - 1);
  link.Description = value.Description;
  link.TargetFrame = value.TargetFrame;
  link.Text = value.Text;
  link.TextMark = value.TextMark;
  link.Hint = value.Hint;
  ws.SetHyperLink(HyperLinkIndex - 1, ws.GetHyperLinkCellRange(HyperLinkIndex - 1), link);
}

TXlsCellRange TXLSFile::GetHyperLinkCellRange(int HyperLinkIndex) {
  TWorkSheet& ws = ActiveWorkSheetOrRaise();
  CheckLinkIndex(HyperLinkIndex, ws.HyperLinkCount());
  return OneBasedRange(ws.GetHyperLinkCellRange(HyperLinkIndex - 1));
}

void TXLSFile::SetHyperLinkCellRange(int HyperLinkIndex, const TXlsCellRange& CellRange) {
  TWorkSheet& ws = ActiveWorkSheetOrRaise();
  CheckLinkIndex(HyperLinkIndex, ws.HyperLinkCount());
  // The reverse of SetHyperLink: the range is replaced and the stored link is passed back as it
  // was.
  ws.SetHyperLink(HyperLinkIndex - 1, ZeroBased(CellRange), ws.GetHyperLink(HyperLinkIndex - 1));
}

void TXLSFile::AddHyperLink(const TXlsCellRange& CellRange, const THyperLink& value) {
  if (TWorkSheet* ws = ActiveWorkSheet()) ws->AddHyperLink(ZeroBased(CellRange), value);
}

void TXLSFile::DeleteHyperLink(int HyperLinkIndex) {
  TWorkSheet& ws = ActiveWorkSheetOrRaise();
  CheckLinkIndex(HyperLinkIndex, ws.HyperLinkCount());
  ws.DeleteHyperLink(HyperLinkIndex - 1);
}

// ---------------------------------------------------------------- pictures

namespace {
// Only the cell positions move from one-based to zero-based; the offsets inside the cells are
// copied as they are. All fields are narrowed to 16 bits, so rows and columns must be at least 1:
// a 0 would wrap to 65535.
TClientAnchor ToClientAnchor(const TImageProperties& p, TWbAnchorType anchor) {
  TClientAnchor a;
  a.Flag = AnchorTypeToFlag(anchor);
  a.Col1 = static_cast<uint16_t>(p.Col1 - 1);
  a.Dx1 = static_cast<uint16_t>(p.dx1);
  a.Row1 = static_cast<uint16_t>(p.Row1 - 1);
  a.Dy1 = static_cast<uint16_t>(p.dy1);
  a.Col2 = static_cast<uint16_t>(p.Col2 - 1);
  a.Dx2 = static_cast<uint16_t>(p.dx2);
  a.Row2 = static_cast<uint16_t>(p.Row2 - 1);
  a.Dy2 = static_cast<uint16_t>(p.dy2);
  return a;
}

// Takes its argument by value, so the caller's properties keep their one-based positions.
TImageProperties ZeroBasedProps(TImageProperties p) {
  --p.Col1;
  --p.Row1;
  --p.Col2;
  --p.Row2;
  return p;
}

// Picture indexes run from 0 to count - 1, unlike link indexes, which start at 1.
void CheckImageIndex(int index, int count) {
  if (index < 0 || index >= count) RaiseMessage(ErrIndexOutOfBounds, {index, u"ImageIndex", 0, count});
}
}  // namespace

void TXLSFile::Reanchor() {
  if (TWorkSheet* ws = ActiveWorkSheet()) ws->RestoreObjectCoords();
}

void TXLSFile::BeginSheet() {
  // Lists the drawings by their one-based row for the methods that take a row. The list is a
  // snapshot of drawing indexes, so it has to be built before such a lookup and again after
  // pictures are added, deleted or moved to another row.
  RowPictures.Clear();
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  for (int i = 0; i < ws->DrawingCount(); ++i) RowPictures.Add(ws->GetDrawingRow(i) + 1, i);
}

int TXLSFile::GetPicturesCount(int row) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return 0;
  // A row above 0 is answered from the snapshot made by BeginSheet; 0 or less counts all drawings
  // of the sheet directly.
  if (row > 0) return static_cast<int>(RowPictures.GetItems(row).Positions.size());
  return ws->DrawingCount();
}

int TXLSFile::PictureIndex(int row, int aPos) {
  // With a row above 0, aPos is a position among that row's pictures and is checked here.
  // Otherwise aPos already is the drawing index and is returned unchecked, which is why callers
  // run CheckImageIndex on the result.
  if (row > 0) {
    const std::vector<int32_t>& positions = RowPictures.GetItems(row).Positions;
    if (aPos < 0 || aPos >= static_cast<int>(positions.size()))
      throw std::out_of_range("Argument out of range");
    return positions[static_cast<size_t>(aPos)];
  }
  return aPos;
}

std::u16string TXLSFile::GetPictureName(int row, int aPos) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return {};
  const int index = PictureIndex(row, aPos);
  CheckImageIndex(index, ws->DrawingCount());
  return ws->GetDrawingName(index);
}

void TXLSFile::GetPicture(int Row, int aPos, TStream* Pic, TXlsImgTypes& PicType, TClientAnchor& Anchor) {
  // Reset first, so that the caller gets a default anchor and not an old one if there is no active
  // worksheet.
  Anchor = TClientAnchor();
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  const int index = PictureIndex(Row, aPos);
  CheckImageIndex(index, ws->DrawingCount());
  // A null Pic asks for the anchor alone; the image is then not read and PicType keeps the
  // caller's value.
  if (Pic) {
    const std::vector<uint8_t> data = ws->GetDrawingFromStream(index, PicType);
    if (!data.empty()) Pic->Write(data.data(), data.size());
  }
  Anchor = ws->GetAnchor(index);
  ++Anchor.Col1;
  ++Anchor.Row1;
  ++Anchor.Col2;
  ++Anchor.Row2;
}

void TXLSFile::AssignPicture(int Row, int aPos, const ByteArray& Pic, TXlsImgTypes PicType) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  const int index = PictureIndex(Row, aPos);
  CheckImageIndex(index, ws->DrawingCount());
  // Empty data clears the picture's image through ClearImage; the drawing itself is removed only
  // by DeleteImage.
  if (Pic.empty())
    ws->ClearImage(index);
  else
    ws->AssignDrawing(index, Pic, PicType);
}

void TXLSFile::AssignPicture(int Row, int aPos, const ByteArray& Pic, TXlsImgTypes PicType,
                             const TImageProperties& Props, TWbAnchorType Anchor) {
  // Both calls resolve Row and aPos anew. That finds the same picture because replacing the image
  // does not touch the row snapshot.
  AssignPicture(Row, aPos, Pic, PicType);
  AssignPictureProperties(Row, aPos, Props, Anchor);
}

void TXLSFile::AssignPictureProperties(int Row, int aPos, const TImageProperties& Props,
                                       TWbAnchorType Anchor) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  const int index = PictureIndex(Row, aPos);
  CheckImageIndex(index, ws->DrawingCount());
  ws->SetAnchor(index, ToClientAnchor(Props, Anchor));
}

void TXLSFile::ClearImage(int Index) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  CheckImageIndex(Index, ws->DrawingCount());
  ws->ClearImage(Index);
}

void TXLSFile::DeleteImage(int Index) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  CheckImageIndex(Index, ws->DrawingCount());
  ws->DeleteImage(Index);
}

void TXLSFile::AddImage(const ByteArray& Data, TXlsImgTypes DataType, const TImageProperties& Properties,
                        TWbAnchorType Anchor) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  ws->AddImage(Data, DataType, ZeroBasedProps(Properties), Anchor);
}

// ---------------------------------------------------------------- comments

TNoteRecord* TXLSFile::NoteAt(int row, int aPos, int* listIndex) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws || aPos < 0) return nullptr;
  TNoteList& notes = ws->Notes();
  // Counts only the notes of the wanted row, in list order. With notes in rows 3, 5 and 3, a row
  // of 3 and an aPos of 1 give the third note, and listIndex gets 2, its place in the whole list.
  int seen = 0;
  for (int i = 0; i < notes.Count(); ++i) {
    TNoteRecord* n = notes.Items(i);
    if (n->Row() != row - 1) continue;
    if (seen++ == aPos) {
      if (listIndex) *listIndex = i;
      return n;
    }
  }
  return nullptr;
}

int TXLSFile::GetCommentsCount(int row) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return 0;
  int count = 0;
  TNoteList& notes = ws->Notes();
  // The comparison adds 1 for a note in this row and 0 for any other.
  for (int i = 0; i < notes.Count(); ++i) count += notes.Items(i)->Row() == row - 1;
  return count;
}

std::u16string TXLSFile::GetCommentText(int row, int aPos) {
  TNoteRecord* n = NoteAt(row, aPos);
  return n ? n->GetText() : std::u16string();
}

std::u16string TXLSFile::GetCommentAuthor(int row, int aPos) {
  TNoteRecord* n = NoteAt(row, aPos);
  return n ? n->Author() : std::u16string();
}

int TXLSFile::GetCommentColumn(int row, int aPos) {
  TNoteRecord* n = NoteAt(row, aPos);
  // A missing note gives column 1, so the result alone doesn't show whether there is one;
  // GetCommentsCount tells which positions exist.
  return n ? n->Column() + 1 : 1;
}

void TXLSFile::AssignComment(int Row, int aPos, const std::u16string& Comment) {
  int index = -1;
  TNoteRecord* n = NoteAt(Row, aPos, &index);
  if (!n) return;
  // An empty text deletes the note, which needs its place in the whole list and not aPos. Later
  // notes of the row then move down one position, so a loop that deletes several should run from
  // the last to the first. A found note implies an active worksheet, so the pointer needs no check
  // here.
  if (!Comment.empty())
    n->SetText(Comment);
  else
    ActiveWorkSheet()->Notes().Delete(index, &ActiveWorkSheet()->Drawing());
}

std::u16string TXLSFile::GetCellComment(int Row, int Col) {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->GetComment(Row - 1, Col - 1) : std::u16string();
}

void TXLSFile::SetCellComment(int Row, int Col, const std::u16string& Value,
                              const TImageProperties& Properties) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  // Clearing a cell that has no comment does nothing. Both tests are needed: a note with an empty
  // text reads like no comment, yet it must still reach SetComment.
  if (Value.empty() && ws->GetComment(Row - 1, Col - 1).empty() && !ws->Notes().Find(Row - 1, Col - 1))
    return;
  ws->SetComment(Row - 1, Col - 1, Value, ZeroBasedProps(Properties));
}

}  // namespace xls_compact
