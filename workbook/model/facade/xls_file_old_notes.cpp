// The cell notes of the older formats: each becomes a comment of its sheet with a box in the sheet's
// drawing sized for its text (the old files store no box); the pictures of Excel 5/95 files become
// pictures of their sheets' drawings.
#include <algorithm>

#include "platform/rtl/convert.h"
#include "workbook/biff8/drawing/biff5_pictures.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/cells/note_record.h"
#include "workbook/formulas/biff8_formula_writer.h"
#include "workbook/formulas/name_records.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/comment_properties.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/font_list_fonts.h"
#include "workbook/model/old_pictures.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {

namespace {}  // namespace

void TXlsFile::AddOldNotes(const std::vector<TOldNote>& notes) {
  TWorkbook& book = CheckOpen();
  const int32_t remembered = activeSheet_;
  std::vector<int32_t> boxedSheets;
  for (const TOldNote& n : notes) {
    if (n.Sheet < 0 || n.Sheet >= book.SheetCount() || n.Row > 0xFFFF || n.Col > 255) continue;
    TSheet& sheet = book.Sheet(n.Sheet);
    // The box is placed with the sheet's own row heights and column widths.
    activeSheet_ = n.Sheet;
    const TRichString text = TRichString::FromString(n.Text);
    TRecordPtr<TNoteRecord> note = TNoteRecord::CreateNew(u"");
    note->SetText(text);
    try {
      // The standard box beside the cell, grown to hold the whole text.
      const ICommentProperties standard = TCommentProperties::CreateStandard(n.Row + 1, n.Col + 1, *this);
      TImageProperties box = *standard;
      box.Anchor = CalcCommentAnchor(text, 1.6, 1.2, 0.0, false, box.Anchor).DecCellRefs();
      if (!sheet.Globals->DrawingGroups)
        sheet.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
      TFontListFonts fonts(sheet.Globals->Styles.Fonts);
      TEscherClientDataRecord* shape =
          sheet.Drawing.AddComment(sheet.Globals->DrawingGroups->Sheets, box, nullptr, text, &fonts);
      if (shape) {
        note->ObjectId = static_cast<uint16_t>(shape->GetObjId());
        if (std::find(boxedSheets.begin(), boxedSheets.end(), n.Sheet) == boxedSheets.end())
          boxedSheets.push_back(n.Sheet);
      }
    } catch (const std::exception& e) {
      const std::string what = e.what();
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          u"The box of a note cannot be made; the note keeps its text: " +
              std::u16string(what.begin(), what.end()),
          u"NOTE " + ColumnToLetters(n.Col + 1) + rtl::IntToStr(n.Row + 1)));
    }
    sheet.Notes.AddNote(n.Row, n.Col, std::move(note));
  }
  activeSheet_ = remembered;
  // The sheets' drawings are read anew with their boxes (and any pictures added before), and the notes
  // find their boxes by object id.
  for (int32_t index : boxedSheets) {
    TSheet& sheet = book.Sheet(index);
    if (!sheet.Drawing.Tree()) continue;
    sheet.DrawingObjects = NewBiff8SheetDrawing(sheet);
    sheet.LinkNotes();
  }
}

namespace {

// The cells an old picture shows, as the BIFF8 tokens of its picture formula; empty for none. Excel 5
// keeps a formula of its own after the picture's name, converted with the file's records; Excel 3 and
// 4 name a defined name (1-based, byte 59): a hidden formula name (its text starting with 0x01) lends
// its formula, any other is named by a name token.
std::vector<uint8_t> OldPictureFormula(TWorkbook& book, const TOldPicture& p) {
  if (p.Version >= 5) return p.LinkTokens;
  if (TMsObj95(p.Obj).GetObjType() != 8 || p.Obj.size() < 60 || p.Obj[59] == 0) return {};
  const int32_t index = p.Obj[59];
  TNameRecordList& names = book.Globals->Names;
  if (index > names.Count()) return {};
  const TNameRecord* name = names.GetItem(index - 1);
  if (!name) return {};
  if (name->Name.size() > 1 && name->Name[0] == u'\x0001') {
    std::vector<uint8_t> bytes;
    if (!EncodeBiff8Formula(name->Tokens(), bytes)) return {};
    return bytes;
  }
  return {0x23, static_cast<uint8_t>(index), 0, 0, 0};
}

}  // namespace

void AddOldPictures(TWorkbook& book, const std::vector<TOldPicture>& pictures) {
  for (const TOldPicture& p : pictures) {
    if (p.Sheet < 0 || p.Sheet >= book.SheetCount()) continue;
    TSheet& sheet = book.Sheet(p.Sheet);
    try {
      const TXlsImgType type = ImDataImageType(p.ImData);
      TBytes bytes = ImDataImageBytes(p.ImData);
      if (bytes.empty() || (type != TXlsImgType::Png && type != TXlsImgType::Wmf)) {
        ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
            u"A picture of the sheet cannot be read; it is left out.", u"IMDATA"));
        continue;
      }
      if (!sheet.Globals->DrawingGroups)
        sheet.Globals->DrawingGroups = std::make_shared<TWorkbookDrawingGroups>();
      TImageProperties properties;
      properties.Anchor = TMsObj95(p.Obj).GetAnchor();
      properties.ShapeName = p.Name;
      const TObjFormula link = TObjFormula::FromTokens(OldPictureFormula(book, p));
      properties.HasLinkedRange = !link.Empty();
      sheet.Drawing.AddImage(sheet.Globals->DrawingGroups->Sheets, std::move(bytes), type, properties,
                             nullptr, false, TJpegOrientation::Normal, link.Empty() ? nullptr : &link);
      if (!sheet.DrawingObjects && sheet.Drawing.Tree()) sheet.DrawingObjects = NewBiff8SheetDrawing(sheet);
    } catch (const std::exception& e) {
      const std::string what = e.what();
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          u"A picture of the sheet cannot be read: " + std::u16string(what.begin(), what.end()), u"IMDATA"));
    }
  }
}

}  // namespace workbook
