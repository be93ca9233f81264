/*
 * Walks the sheets of a workbook in order and follows each sheet part's drawing relationships to
 * its charts, appending what it loads to the sheet's chart list. One reader serves the whole walk
 * and is pointed at a drawing part before that drawing's chart ids are read. On a chart sheet, the
 * shapes drawn over a loaded chart are then handed on to the sheet's own drawing.
 */
#include "workbook/model/xlsx_load/xlsx_chart_load.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>

#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/drawing.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/charts/xlsx_chart_reader.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/xlsx_load/xlsx_sheet_drawing.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_pivot_reader.h"

namespace workbook {

namespace {

// The escher group that holds every shape of the sheet's drawing; nil before the drawing has one.
TEscherContainerRecord* TopLevelGroup(const TSheet& sheet) {
  TEscherContainerRecord* root = sheet.Drawing.Tree() ? sheet.Drawing.Tree()->Root() : nullptr;
  if (!root) return nullptr;
  // The first group among the root's direct children wins; the cast yields nil for records of
  // other kinds, which are passed over.
  for (int32_t i = 0; i < root->ContainedRecords.GetCount(); ++i)
    if (auto* group = dynamic_cast<TEscherSpgrContainerRecord*>(root->ContainedRecords.GetItem(i)))
      return group;
  return nullptr;
}

// The shapes drawn over the chart of a chart sheet join the sheet's drawing with their chart anchors,
// as its drawing part's objects do.
void AddUserShapesToSheet(TSheet& sheet, TXlsxChartSpace& space, const ITheme* theme) {
  if (!space.UserShapes) return;
  for (const auto& shape : *space.UserShapes) {
    if (!shape) continue;
    // A negative id means the object has none yet, so it gets a fresh one before it joins the
    // drawing.
    if (shape->Object && shape->Object->ShapeId() < 0)
      shape->Object->Properties->ShapeId = FreshXlsxShapeId(sheet);
    if (shape->Object) AddXlsxDrawingObject(sheet, std::move(shape->Object), theme);
    // Looked up after the object is added, since a drawing that was empty until then may have had
    // no group to find.
    shape->ShapeRecord = TopLevelGroup(sheet);
  }
}

void LoadSheetCharts(TWorkbook& book, TOpenXmlReader& reader, int32_t index, TPendingStructRefList* pending,
                     std::vector<std::u16string>* labels) {
  TWorkbookGlobals& g = *book.Globals;
  TSheet& sheet = *book.Sheets[static_cast<size_t>(index)];
  const std::u16string sheetPart = XlsxSheetPartName(reader, g.GetSheetPartName(index));
  if (sheetPart.empty() || !reader.Package() || !reader.Package()->PartExists(sheetPart)) return;
  const std::u16string& drawingType = reader.Namespaces().Get(34);
  const std::u16string& drawingNamespace = reader.Namespaces().Get(11);
  const std::u16string sheetName = g.GetBoundSheetName(index);
  // Counts across all drawing parts of the sheet, so a second drawing continues the numbering of
  // the first.
  int32_t chartNumber = 0;
  for (const TRelationship& r : reader.Package()->GetRelationshipsOfType(sheetPart, drawingType)) {
    const std::u16string drawingPart = TPackageReader::RelatedPartName(sheetPart, r);
    if (drawingPart.empty() || !reader.Package()->PartExists(drawingPart)) continue;
    try {
      reader.SelectPartByUri(drawingPart, drawingNamespace);
      for (const std::u16string& id : ReadDrawingChartIds(reader)) {
        ++chartNumber;
        const std::u16string where = sheetName + u" chart " + rtl::Utf8ToUtf16(std::to_string(chartNumber));
        const int32_t waiting = pending ? pending->Count() : 0;
        // The list and the bound sheet names are indexed from 0, while the chart loader is given
        // the sheet number from 1.
        sheet.XlsxCharts.push_back(
            LoadXlsxChartPart(reader, &book, index + 1, id, where, &g.Styles, pending));
        if (labels && pending && pending->Count() > waiting) {
          // The first resize pads with empty labels up to the entries that were already waiting,
          // the second names the new ones. With no labels yet, 3 waiting and 2 added, labels 0 to
          // 2 are empty and 3 and 4 hold this chart's name.
          labels->resize(static_cast<size_t>(waiting));
          labels->resize(static_cast<size_t>(pending->Count()), where);
        }
        if (sheet.IsChartSheet() && sheet.XlsxCharts.back())
          AddUserShapesToSheet(sheet, *sheet.XlsxCharts.back(), g.Styles.GetTheme().Theme.get());
      }
    } catch (const std::bad_alloc&) {
      // Running out of memory ends the load; this handler must stay ahead of the general one,
      // which would catch it too.
      throw;
    } catch (const std::exception& e) {
      // Charts already appended from this drawing stay, its remaining ids are skipped, and the
      // loop goes on with the next relationship.
      const auto* engine = dynamic_cast<const EVadiDazException*>(&e);
      std::u16string message = u"The drawing ";
      message.append(drawingPart)
          .append(u" of ")
          .append(sheetName)
          .append(u" cannot be read for its charts: ");
      message.append(engine ? engine->Message() : rtl::Utf8ToUtf16(e.what()));
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(message, drawingPart));
    }
  }
}

}  // namespace

void LoadXlsxCharts(TWorkbook& book, TOpenXmlReader& reader, TPendingStructRefList* pending,
                    std::vector<std::u16string>* labels) {
  // The index is used for both the sheets and the bound sheet names, so the smaller count bounds
  // it: 3 sheets with 2 bound names load sheets 0 and 1.
  const int32_t count = std::min<int32_t>(book.SheetCount(), book.Globals->GetBoundSheetCount());
  for (int32_t i = 0; i < count; ++i) LoadSheetCharts(book, reader, i, pending, labels);
}

}  // namespace workbook
