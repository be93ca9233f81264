// What an xlsx package holds beside its sheets, through the file object: document properties, the
// choice of the chart a chart entry point hands over, and the data connections.
#include "workbook/foundations/document_properties.h"
#include "workbook/foundations/messages.h"
#include "workbook/model/chart_access.h"
#include "workbook/model/data_connections.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/xlsx_load/xlsx_sheet_drawing.h"

namespace workbook {

// Null when there is no workbook or it has no such properties; CheckOpen is not called, so a
// missing workbook is an ordinary answer here. The workbook keeps ownership, and the pointer must
// not outlive it.
const TFileProps* TXlsFile::GetXlsxProperties() const {
  return workbook_ ? workbook_->XlsxProperties.get() : nullptr;
}

// Tries the core properties first and goes on to the extended ones when the id has no core field.
// A core field is returned even when blank, without a second lookup. An absent group or an id
// found in neither gives an empty string.
std::u16string XlsxDocumentProperty(const TFileProps& props, int32_t id) {
  if (props.Core) {
    const TCoreFileProps& c = *props.Core;
    switch (id) {
      case TStandardPropertyId::Title:
        return c.Title;
      case TStandardPropertyId::Subject:
        return c.Subject;
      case TStandardPropertyId::Author:
        return c.Author;
      case TStandardPropertyId::Keywords:
        return c.Keywords;
      case TStandardPropertyId::Comments:
        return c.Comments;
      case TStandardPropertyId::LastSavedBy:
        return c.LastSavedBy;
      case TStandardPropertyId::RevisionNumber:
        return c.Revision;
      case TStandardPropertyId::LastPrinted:
        return c.LastPrinted;
      case TStandardPropertyId::CreateDateTime:
        return c.Created;
      case TStandardPropertyId::LastSavedDateTime:
        return c.LastSaved;
      case TStandardPropertyId::ApplicationName:
        return c.Application;
      case TStandardPropertyId::Category:
        return c.Category;
      case TStandardPropertyId::ContentStatus:
        return c.ContentStatus;
      case TStandardPropertyId::DocumentVersion:
        return c.Version;
      default:
        break;
    }
  }
  if (props.Extended) {
    const TExtendedFileProps& e = *props.Extended;
    switch (id) {
      case TStandardPropertyId::Template:
        return e.Template;
      case TStandardPropertyId::Manager:
        return e.Manager;
      case TStandardPropertyId::Company:
        return e.Company;
      case TStandardPropertyId::HyperlinkBase:
        return e.HyperlinkBase;
      default:
        break;
    }
  }
  return {};
}

std::optional<TChartChoice> TXlsFile::ChooseChart(int32_t objectIndex,
                                                  const std::u16string& objectPath) const {
  TSheet& sheet = Active();
  TChartChoice choice;
  // A chart sheet asked without a path is itself the chart, and objectIndex is then ignored. With
  // a path, the search goes through the sheet's drawing objects like on other sheets.
  const bool ownChart = objectPath.empty() && sheet.IsChartSheet();
  if (ownChart) {
    if (!sheet.XlsxCharts.empty() && sheet.XlsxCharts.front()) {
      choice.XlsxChart = sheet.XlsxCharts.front();
    } else {
      auto* chartSheet = dynamic_cast<TWbChart*>(&sheet);
      if (!chartSheet || !chartSheet->ChartDef.Chart) return std::nullopt;
      choice.Biff8Chart = &chartSheet->ChartDef;
      choice.Biff8Kept = &chartSheet->ChartDef.Records;
    }
  } else {
    // With one of these leading characters objectIndex is not checked; any other path still needs
    // an index in range.
    const bool skipCheck =
        !objectPath.empty() && (objectPath[0] == u'\\' || objectPath[0] == u'@' || objectPath[0] == u'|');
    const int32_t count = GetObjectCount();
    if (!skipCheck) {
      // A bad index raises an error, whereas an existing object without a chart gives nullopt
      // further down.
      if (count == 0)
        RaiseCoreError(TCoreError::ParameterEmptyList, {std::u16string(u"ObjectIndex"), objectIndex});
      if (objectIndex < 1 || objectIndex > count)
        RaiseCoreError(TCoreError::ParameterOutOfRange,
                       {std::u16string(u"ObjectIndex"), objectIndex, 1, count});
    }
    if (!sheet.DrawingObjects) return std::nullopt;
    const IDrawingShape& shape = ObjectShape(objectIndex, objectPath, true);
    if (auto* xlsx = dynamic_cast<TXlsxSheetDrawing*>(sheet.DrawingObjects.get()))
      choice.XlsxChart = xlsx->ChartOf(&shape);
    else if (const TChartDef* def = EmbeddedChartOfShape(sheet, shape); def && def->ChartSpace) {
      // A drawing that did not come as an xlsx one can still carry a chart space. It is then
      // handed over as XlsxChart, and the Biff8 fields stay unset.
      choice.XlsxChart = def->ChartSpace;
    } else {
      // The definition may be null here, for a shape without a chart; the test after these
      // branches turns that into nullopt.
      choice.Biff8Chart = def;
      choice.Biff8Kept = EmbeddedChartRecordsOfShape(sheet, shape);
    }
    if (!choice.XlsxChart && !choice.Biff8Chart) return std::nullopt;
  }
  choice.Book = &CheckOpen();
  choice.Sheet = activeSheet_ + 1;
  // A worksheet's chart reads the sheet's cells; any other sheet's a new empty store.
  if (sheet.SheetType() == TSheetType::Worksheet) {
    choice.Cells = &sheet;
  } else {
    // OwnCells owns the new store and Cells merely points to it, so whoever keeps Cells must keep
    // OwnCells too. In the worksheet case Cells points to the workbook's own sheet.
    choice.OwnCells = std::make_shared<TWorkSheet>(sheet.Globals);
    choice.Cells = choice.OwnCells.get();
  }
  return choice;
}

std::shared_ptr<IDataConnections> TXlsFile::GetDataConnections() const {
  const TWorkbook& book = CheckOpen();
  // Built from the stored XML; changes get back into the workbook through SetDataConnections,
  // which replaces that XML as a whole. Both directions use the workbook's strict setting.
  return ReadDataConnections(book.Globals->ConnectionsXml, book.XlsxStrict);
}

void TXlsFile::SetDataConnections(const IDataConnections* connections) {
  TWorkbook& book = CheckOpen();
  book.Globals->ConnectionsXml = WriteDataConnections(connections, book.XlsxStrict);
}

}  // namespace workbook
