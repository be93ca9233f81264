// The cell notes of the older formats: each becomes a note of its sheet that keeps its text itself (the
// old files have no drawing objects behind their notes).
#include "workbook/cells/note_record.h"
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

}  // namespace workbook
