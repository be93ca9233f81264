#include "workbook/xlsx/xlsx_sheet_reader.h"

#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/xlsx/openxml_reader.h"

namespace workbook {

namespace {

void ReadSheets(TOpenXmlReader& reader, TXlsxWorkbookInfo& info) {
  if (reader.IsEmptyElement()) {
    reader.Read();
    return;
  }
  const std::u16string raw = reader.GetRawName();
  if (!reader.Read()) return;
  while (!reader.AtEndOf(raw)) {
    if (reader.Eof()) RaiseXlsAdapterError(4);
    if (reader.GetLocalName() == u"sheet") {
      TXlsxSheetEntry e;
      e.Name = reader.GetAttribute(u"name");
      e.State = reader.GetAttribute(u"state");
      e.RelationshipId = reader.GetRelAttribute(u"id");
      info.Sheets.push_back(std::move(e));
    }
    reader.ReadOuterXml();
  }
}

}  // namespace

TXlsxWorkbookInfo ReadXlsxWorkbookInfo(TOpenXmlReader& reader) {
  TXlsxWorkbookInfo info;
  bool macroEnabled = false, isTemplate = false;
  reader.OpenMainPart(macroEnabled, isTemplate);
  while (reader.Read()) {
    if (reader.IsEndElement()) continue;
    if (reader.GetLocalName() != u"workbook" || reader.IsEmptyElement()) {
      reader.ReadOuterXml();
      continue;
    }
    const std::u16string raw = reader.GetRawName();
    if (!reader.Read()) break;
    while (!reader.AtEndOf(raw)) {
      if (reader.Eof()) RaiseXlsAdapterError(4);
      const std::u16string local = reader.GetLocalName();
      if (local == u"sheets") {
        ReadSheets(reader, info);
      } else if (local == u"workbookPr") {
        info.Dates1904 = reader.GetAttributeBool(u"date1904", false);
        reader.ReadOuterXml();
      } else {
        reader.ReadOuterXml();
      }
    }
  }
  return info;
}

void ReadXlsxWorksheetCells(TOpenXmlReader& reader, std::u16string_view relationshipId,
                            TXlsxSheetDataReader& cells) {
  reader.SelectWorkbookRelatedPart(relationshipId);
  while (reader.Read()) {
    if (reader.IsEndElement()) continue;
    if (reader.IsEmptyElement()) {
      reader.Read();
      continue;
    }
    const std::u16string root = reader.GetRawName();
    if (!reader.Read()) break;
    while (!reader.AtEndOf(root)) {
      if (reader.Eof()) RaiseXlsAdapterError(4);
      const std::u16string local = reader.GetLocalName();
      if (local == u"sheetData") {
        cells.ReadSheetData();
      } else if (local == u"sheetFormatPr") {
        const std::u16string ht = reader.GetAttribute(u"defaultRowHeight");
        if (!ht.empty()) {
          double points = reader.GetAttributeDouble(u"defaultRowHeight", 15);
          double twips = points * 20;
          cells.DefaultRowHeight = twips < 0 ? 0 : twips > 8190 ? 8190 : static_cast<int32_t>(twips);
        }
        reader.ReadOuterXml();
      } else {
        reader.ReadOuterXml();
      }
    }
  }
}

}  // namespace workbook
