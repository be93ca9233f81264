// The cell notes of the older formats: each becomes a note of its sheet that keeps its text itself (the
// old files have no drawing objects behind their notes); the pictures of Excel 5/95 files become
// pictures of their sheets' drawings.
#include "workbook/biff8/drawing/biff5_pictures.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/loaders/old_formula_converter.h"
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

namespace {

// The link formula of the picture just added (the drawing's last top-level shape), from its BIFF5
// tokens. References to other sheets have no place in this workbook's sheet references yet: such a
// picture keeps no link, with a trace entry.
void LinkOldPicture(TSheet& sheet, const std::vector<uint8_t>& biff5) {
  TEscherDwgCache* cache = sheet.Drawing.Tree() ? sheet.Drawing.Tree()->Cache() : nullptr;
  TEscherContainerRecord* patriarch = cache ? cache->Patriarch : nullptr;
  const int32_t count = patriarch ? patriarch->ContainedRecords.GetCount() : 0;
  auto* shape = count > 1
                    ? dynamic_cast<TEscherSpContainerRecord*>(patriarch->ContainedRecords.GetItem(count - 1))
                    : nullptr;
  TEscherClientDataRecord* data = shape ? shape->FindClientData() : nullptr;
  auto* obj = data ? dynamic_cast<TMsObj*>(data->ClientData.get()) : nullptr;
  if (!obj) return;
  try {
    TBiff5FormulaConverter converter;
    TOldFormulaContext context;
    context.Version = 5;
    converter.ConvertToBiff8(biff5.data(), biff5.size(), 0, biff5.size(), context);
    const TObjFormula formula = TObjFormula::FromTokens(converter.Expression());
    obj->SetLinkFormula(ObjFt::PictFmla, &formula, false);
  } catch (const std::exception& e) {
    const std::string what = e.what();
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
        u"The cells a picture shows cannot be read; it keeps its picture: " +
            std::u16string(what.begin(), what.end()),
        u"OBJ"));
  }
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
      const std::vector<uint8_t> link = TMsObj95(p.Obj).GetPictureFormulaTokens();
      properties.HasLinkedRange = !link.empty();
      sheet.Drawing.AddImage(sheet.Globals->DrawingGroups->Sheets, std::move(bytes), type, properties);
      if (!link.empty()) LinkOldPicture(sheet, link);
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
