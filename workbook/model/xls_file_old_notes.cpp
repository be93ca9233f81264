// The cell notes of the older formats: each becomes a note of its sheet that keeps its text itself (the
// old files have no drawing objects behind their notes); the pictures of Excel 5/95 files become
// pictures of their sheets' drawings.
#include "workbook/biff8/drawing/biff5_pictures.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/cells/note_record.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/biff8_sheet_drawing.h"
#include "workbook/model/old_pictures.h"
#include "workbook/model/sheet.h"
#include "workbook/model/xls_file.h"

namespace workbook {

void TXlsFile::AddOldNotes(const std::vector<TOldNote>& notes) {
  TWorkbook& book = CheckOpen();
  for (const TOldNote& n : notes) {
    if (n.Sheet < 0 || n.Sheet >= book.SheetCount() || n.Row > 0xFFFF || n.Col > 255) continue;
    // A NOTE body of the BIFF8 layout with no object and no author.
    const std::vector<uint8_t> body = {static_cast<uint8_t>(n.Row),
                                       static_cast<uint8_t>(n.Row >> 8),
                                       static_cast<uint8_t>(n.Col),
                                       static_cast<uint8_t>(n.Col >> 8),
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0};
    TNoteRecord* note = TNoteRecord::CreateFromBiff(body);
    note->SetText(TRichString::FromString(n.Text));
    book.Sheet(n.Sheet).Notes.AddNote(n.Row, n.Col, note);
  }
}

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
      sheet.Drawing.AddImage(sheet.Globals->DrawingGroups->Sheets, std::move(bytes), type, properties);
      if (!sheet.DrawingObjects && sheet.Drawing.Tree())
        sheet.DrawingObjects = std::make_unique<TBiff8SheetDrawing>(
            sheet.Globals->DrawingGroups, sheet.Drawing.Tree(), &sheet.Globals->Styles.Fonts);
    } catch (const std::exception& e) {
      const std::string what = e.what();
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          u"A picture of the sheet cannot be read: " + std::u16string(what.begin(), what.end()), u"IMDATA"));
    }
  }
}

}  // namespace workbook
