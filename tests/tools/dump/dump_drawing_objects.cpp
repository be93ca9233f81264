// The object lines of the drawing objects read from DrawingML drawing parts: shapes, text boxes,
// connectors, graphic frames and groups (pictures have lines of their own), with the members of groups
// after their group.
#include <ostream>
#include <string>

#include "platform/rtl/unicode.h"
#include "tests/tools/dump/registry.h"
#include "workbook/cells/cell_address.h"
#include "workbook/model/sheet.h"

namespace tessdump {

namespace {

std::string AnchorCell(const workbook::TClientAnchor& a) {
  if (!a.HasValue() || a.Row1 < 0 || a.Col1 < 0) return "";
  return rtl::Utf16ToUtf8(workbook::ColumnToLetters(a.Col1 + 1)) + std::to_string(a.Row1 + 1);
}

void Walk(workbook::IDrawingShape* shape, int32_t n, int32_t& index, int32_t depth, std::ostream& out) {
  if (!shape || depth > 128) return;
  const std::u16string kind = shape->DrawingKind();
  if (!kind.empty() && !shape->HasPicture()) {
    ++index;
    out << "object\t" << n << "\t" << index << "\t" << Field(kind) << "\t" << AnchorCell(shape->Anchor())
        << "\t"
        << "\t" << Field(shape->Text()) << "\n";
  }
  for (int32_t i = 0; i < shape->MemberCount(); ++i) Walk(shape->Member(i), n, index, depth + 1, out);
}

}  // namespace

void DumpDrawingObjectLines(const workbook::TSheet& sheet, int32_t n, std::ostream& out) {
  workbook::ISheetDrawing* drawing = sheet.DrawingObjects.get();
  if (!drawing) return;
  int32_t index = 0;
  for (int32_t i = 0; i < drawing->ObjectCount(); ++i) Walk(drawing->Object(i), n, index, 0, out);
}

}  // namespace tessdump
