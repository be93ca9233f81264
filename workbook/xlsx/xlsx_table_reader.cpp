/*
 * Builds table models, single-cell XML mappings and query-table text from parts that a worksheet
 * part relates to. ReadXlsxTableParts pushes a table part onto the reader it was given,
 * ReadXlsxTablePart walks that part's roots, ReadXlsxTable fills one model, and the part is popped
 * again. The mapping and query-table functions instead load a part's bytes and parse them with a
 * second reader. Attributes are taken before children because a walk leaves the element behind,
 * and a callback has to move past the child it gets. An unreadable part costs its own content, not
 * the rest of the workbook.
 */
#include "workbook/xlsx/xlsx_table_reader.h"

#include "platform/rtl/unicode.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

namespace T = TXlsxTag;

// Gives null for a formula element without text, so callers can tell "no formula" from one that is
// there. The array flag is taken first because ReadElementText moves past the element and its
// attributes.
std::unique_ptr<TTableTotalFormula> ReadTableFormula(TOpenXmlReader& reader) {
  const bool isArray = reader.GetAttributeBool(u"array", false);
  std::u16string text = reader.ReadElementText();
  if (text.empty()) return nullptr;
  auto f = std::make_unique<TTableTotalFormula>();
  f->Text = std::move(text);
  f->IsArray = isArray;
  return f;
}

// Reads one tableColumn and moves past it. The -1 defaults mark an id that was not written, which
// keeps it apart from a written 0.
std::unique_ptr<TXlsxTableColumn> ReadTableColumn(TOpenXmlReader& reader) {
  auto c = std::make_unique<TXlsxTableColumn>();
  c->Id = reader.GetAttributeInt(u"id", 0);
  c->UniqueName = reader.GetAttribute(u"uniqueName");
  c->Name = reader.GetAttribute(u"name");
  c->TotalsRowFunction = TableTotalsRowFunctionCode(reader.AttributeView(u"totalsRowFunction"));
  c->TotalsRowLabel = reader.GetAttribute(u"totalsRowLabel");
  c->QueryTableFieldId = reader.GetAttributeInt(u"queryTableFieldId", -1);
  c->HeaderRowDxfId = reader.GetAttributeInt(u"headerRowDxfId", -1);
  c->DataDxfId = reader.GetAttributeInt(u"dataDxfId", -1);
  c->TotalsRowDxfId = reader.GetAttributeInt(u"totalsRowDxfId", -1);
  c->HeaderRowCellStyle = reader.GetAttribute(u"headerRowCellStyle");
  c->DataCellStyle = reader.GetAttribute(u"dataCellStyle");
  c->TotalsRowCellStyle = reader.GetAttribute(u"totalsRowCellStyle");
  static const TTagSwitch kChildren{T::calculatedColumnFormula, T::totalsRowFormula, T::xmlColumnPr};
  // Formulas and xmlColumnPr get fields of their own; a child the switch does not know is kept as
  // raw XML, in document order, so that it is not lost.
  ForEachXlsxTag(reader, kChildren, [&](int32_t child) {
    if (child == T::calculatedColumnFormula) {
      c->CalculatedColumnFormula = ReadTableFormula(reader);
    } else if (child == T::totalsRowFormula) {
      c->TotalsRowFormula = ReadTableFormula(reader);
    } else if (child == T::xmlColumnPr) {
      auto x = std::make_unique<TTableColumnXmlProp>();
      x->MapId = reader.GetAttributeInt(u"mapId", 0);
      x->XPath = reader.GetAttribute(u"xpath");
      x->Denormalized = reader.GetAttributeBool(u"denormalized", false);
      x->XmlDataType = reader.GetAttribute(u"xmlDataType");
      // This walk ends past xmlColumnPr, so no further skip is needed, and the attributes above
      // have to be read before it starts.
      ForEachXlsxChild(reader,
                       [&](const std::u16string&) { x->FutureStorage.push_back(reader.ReadOuterXml()); });
      c->XmlColumnPr = std::move(x);
    } else {
      c->FutureStorage.push_back(reader.ReadOuterXml());
    }
  });
  return c;
}

// The root element of the table's query-table part when the table part has exactly one.
std::u16string ReadQueryTable(TOpenXmlReader& reader) {
  const std::vector<std::u16string> uris = reader.GetRelatedPartUris(reader.Namespaces().Get(17));
  // With several related parts none is picked: the result is empty, as it is without a related
  // part.
  if (uris.size() != 1) return {};
  std::u16string contentType;
  TBytes bytes;
  try {
    bytes = reader.ReadPartBytes(uris[0], contentType);
  } catch (const rtl::Exception&) {
    // A part that cannot be loaded gives an empty string without a trace entry, and the table
    // itself is still kept.
    return {};
  }
  TReadOnlyMemoryStream stream(bytes);
  std::unique_ptr<TOpenXmlReader> part = CreateXmlPartReader(stream, false);
  std::u16string xml;
  try {
    // The loop stops at the first node that yields text. ReadOuterXml returns the whole element,
    // so that is the root with its content.
    while (xml.empty() && part->Read())
      if (!part->IsEndElement()) xml = part->ReadOuterXml();
  } catch (const rtl::Exception&) {
    return {};
  }
  return xml;
}

}  // namespace

// Reads the attributes, then the children, then the related query-table part. The element is read
// to its end even when the table turns out to have no range, so the caller's walk can go on after
// a null result too.
std::unique_ptr<TXlsxTable> ReadXlsxTable(TOpenXmlReader& reader) {
  auto t = std::make_unique<TXlsxTable>();
  t->Id = reader.GetAttributeInt(u"id", -1);
  t->Name = reader.GetAttribute(u"name");
  t->DisplayName = reader.GetAttribute(u"displayName");
  t->Comment = reader.GetAttribute(u"comment");
  const TXlsCellRange range = reader.GetAttributeRange(u"ref", false);
  if (range.Assigned) t->SetRange(range);
  t->TableType = TableTypeCode(reader.AttributeView(u"tableType"));
  // A missing headerRowCount means one header row, while a missing totalsRowCount means no totals
  // row. A written headerRowCount of 0 stays 0.
  t->HeaderRowCount = reader.GetAttributeInt(u"headerRowCount", 1);
  t->InsertRow = reader.GetAttributeBool(u"insertRow", false);
  t->InsertRowShift = reader.GetAttributeBool(u"insertRowShift", false);
  t->TotalsRowCount = reader.GetAttributeInt(u"totalsRowCount", 0);
  t->TotalsRowShown = reader.GetAttributeBool(u"totalsRowShown", true);
  t->Published = reader.GetAttributeBool(u"published", false);
  t->HeaderRowDxfId = reader.GetAttributeInt(u"headerRowDxfId", -1);
  t->DataDxfId = reader.GetAttributeInt(u"dataDxfId", -1);
  t->TotalsRowDxfId = reader.GetAttributeInt(u"totalsRowDxfId", -1);
  t->HeaderRowBorderDxfId = reader.GetAttributeInt(u"headerRowBorderDxfId", -1);
  t->TableBorderDxfId = reader.GetAttributeInt(u"tableBorderDxfId", -1);
  t->TotalsRowBorderDxfId = reader.GetAttributeInt(u"totalsRowBorderDxfId", -1);
  t->HeaderRowCellStyle = reader.GetAttribute(u"headerRowCellStyle");
  t->DataCellStyle = reader.GetAttribute(u"dataCellStyle");
  t->TotalsRowCellStyle = reader.GetAttribute(u"totalsRowCellStyle");
  t->ConnectionId = reader.GetAttributeInt(u"connectionId", -1);
  const bool hasRange = range.Assigned;
  static const TTagSwitch kChildren{T::autoFilter, T::sortState, T::tableColumns, T::tableStyleInfo};
  static const TTagSwitch kFilterParts{T::filterColumn, T::sortState};
  static const TTagSwitch kColumn{T::tableColumn};
  ForEachXlsxTag(reader, kChildren, [&](int32_t child) {
    if (child == T::autoFilter) {
      const TXlsCellRange ref = reader.GetAttributeRange(u"ref", false);
      // Without a range the filter is dropped with its children, and the table is not marked as
      // having one.
      if (!ref.Assigned) {
        reader.ReadOuterXml();
        return;
      }
      t->HasAutoFilter = true;
      t->AutoFilterRange = ref;
      // The tag is 0 for a name the switch does not know. Those children are kept as raw XML,
      // while filterColumn and sortState are moved past and not stored.
      ForEachXlsxTag(reader, kFilterParts, [&](int32_t part) {
        if (part != 0)
          reader.ReadOuterXml();
        else
          t->AutoFilterKept.push_back(reader.ReadOuterXml());
      });
    } else if (child == T::sortState) {
      reader.ReadOuterXml();
    } else if (child == T::tableColumns) {
      ForEachXlsxTag(reader, kColumn, [&](int32_t column) {
        if (column == T::tableColumn)
          t->AddColumn(ReadTableColumn(reader));
        else
          reader.ReadOuterXml();
      });
    } else if (child == T::tableStyleInfo) {
      auto s = std::make_unique<TTableStyleInfo>();
      s->Name = reader.GetAttribute(u"name");
      s->ShowFirstColumn = reader.GetAttributeBool(u"showFirstColumn", false);
      s->ShowLastColumn = reader.GetAttributeBool(u"showLastColumn", false);
      s->ShowRowStripes = reader.GetAttributeBool(u"showRowStripes", false);
      s->ShowColumnStripes = reader.GetAttributeBool(u"showColumnStripes", false);
      t->StyleInfo = std::move(s);
      // Reading attributes leaves the reader on the element. Without this skip the walk would hand
      // over the same tableStyleInfo again.
      reader.SkipElement();
    } else {
      t->FutureStorage.push_back(reader.ReadOuterXml());
    }
  });
  // The relationship lookup works on the reader's current part, so this has to run while the table
  // part is still pushed, before ReadXlsxTableParts pops it.
  t->QueryTable = ReadQueryTable(reader);
  if (!hasRange) {
    // A table without cells cannot be placed: left out with a trace entry.
    ReportRecoverableError(std::make_unique<TRecoverySkippedObject>(
        u"The table \"" + t->DisplayName + u"\" has no cell range and was skipped.", t->DisplayName));
    return nullptr;
  }
  return t;
}

// Tables are appended as they are finished, so a failure at a later root leaves the earlier ones
// in the list.
void ReadXlsxTablePart(TOpenXmlReader& reader, std::vector<std::unique_ptr<TXlsxTable>>& tables) {
  static const TTagSwitch kRoot{T::table};
  ForEachXlsxRootTag(reader, kRoot, [&](int32_t root) {
    if (root != T::table) {
      reader.ReadOuterXml();
      return;
    }
    std::unique_ptr<TXlsxTable> t = ReadXlsxTable(reader);
    if (t) tables.push_back(std::move(t));
  });
}

void ReadXlsxTableParts(TOpenXmlReader& reader, std::vector<std::unique_ptr<TXlsxTable>>& tables) {
  static const TTagSwitch kPart{T::tablePart};
  ForEachXlsxTag(reader, kPart, [&](int32_t part) {
    if (part != T::tablePart) {
      reader.ReadOuterXml();
      return;
    }
    // Copied out first, because once the part is pushed the reader stands in another part, and the
    // error text still needs the id.
    const std::u16string id = reader.GetRelAttribute(u"id");
    try {
      reader.PushRelatedPart(id, reader.Namespaces().MainNamespace());
    } catch (const rtl::Exception&) {
      // A table part the package lacks: an error only when missing parts are.
      if (reader.ErrorActions() & TOpenXmlReader::ErrorActionMissingPart) throw;
      // No part was entered on this path, so it skips the tablePart element but must not call
      // PopState.
      reader.HandleMissingPart(id);
      reader.SkipElement();
      return;
    }
    try {
      ReadXlsxTablePart(reader, tables);
    } catch (const rtl::Exception&) {
      // One table that cannot be read never closes the workbook.
      ReportRecoverableError(std::make_unique<TXlsxUnreadablePartError>(
          u"The table part \"" + id + u"\" could not be read.", id));
    }
    // Runs after a good read and after a caught failure alike. The pushed part has to go first,
    // since the SkipElement that follows is meant for the tablePart element in the sheet part.
    reader.PopState();
    reader.SkipElement();
  });
}

// Fills list and raises the cache's MaxId as it goes, without undoing either on an error;
// ReadXlsxSheetSingleCells does that for its own calls.
void ReadXlsxSingleCells(TOpenXmlReader& reader, TTableSingleCellList& list, TXlsxTableCache& cache) {
  static const TTagSwitch kRoot{T::singleXmlCells};
  ForEachXlsxRootTag(reader, kRoot, [&](int32_t root) {
    if (root != T::singleXmlCells) {
      reader.ReadOuterXml();
      return;
    }
    // Namespace declarations are left out in both spellings: xmlns:x has the prefix "xmlns", a
    // plain xmlns has no prefix and that local name.
    for (TXlsxAttribute& a : reader.GetAllAttributes())
      if (a.Prefix != u"xmlns" && !(a.Prefix.empty() && a.LocalName == u"xmlns"))
        list.RootAttributes.push_back(std::move(a));
    ForEachXlsxChild(reader, [&](const std::u16string& name) {
      // The entry joins the list before it is filled, so an exception part-way leaves a partial
      // one behind.
      TTableSingleCell& cell = list.Items.emplace_back();
      cell.ElementName = name;
      for (TXlsxAttribute& a : reader.GetAllAttributes())
        if (a.Prefix != u"xmlns" && !(a.Prefix.empty() && a.LocalName == u"xmlns"))
          cell.Attributes.push_back(std::move(a));
      // The attributes r and id are also among the kept attributes as text. Their parsed forms are
      // set only when the text is not empty; otherwise the entry's defaults stand.
      if (!reader.AttributeView(u"r").empty()) cell.Cell = reader.GetAttributeCellAddress(u"r");
      if (!reader.AttributeView(u"id").empty()) {
        cell.Id = reader.GetAttributeInt(u"id", -1);
        cache.RaiseMaxId(cell.Id);
      }
      ForEachXlsxChild(reader,
                       [&](const std::u16string&) { cell.ChildXml.push_back(reader.ReadOuterXml()); });
    });
  });
}

TTableSingleCellList ReadXlsxSheetSingleCells(TOpenXmlReader& reader, const std::u16string& sheetPartName,
                                              TXlsxTableCache& cache) {
  TTableSingleCellList list;
  if (!reader.Package() || sheetPartName.empty()) return list;
  const auto rels = reader.Package()->GetRelationshipsOfType(sheetPartName, reader.Namespaces().Get(42));
  // Several relationships count as none, and an external target is not followed.
  if (rels.size() != 1 || rels[0].IsExternal()) return list;
  const std::u16string partName = ResolvePartTarget(sheetPartName, rels[0].Target);
  // Saved so that a part failing half-way leaves no mark. With MaxId 4 and a mapping of id 9 read
  // before the error, MaxId goes back to 4 and the list is emptied.
  const int32_t maxId = cache.MaxId;
  try {
    std::u16string contentType;
    const TBytes bytes = reader.ReadPartBytes(partName, contentType);
    TReadOnlyMemoryStream stream(bytes);
    std::unique_ptr<TOpenXmlReader> part = CreateXmlPartReader(stream, reader.Namespaces().IsStrict());
    ReadXlsxSingleCells(*part, list, cache);
  } catch (const rtl::Exception& e) {
    list = TTableSingleCellList();
    cache.MaxId = maxId;
    ReportRecoverableError(std::make_unique<TXlsxUnreadablePartError>(
        u"The single-cell mappings \"" + partName + u"\" cannot be read: " + rtl::Utf8ToUtf16(e.what()),
        partName));
  }
  return list;
}

TXlsxQueryTableList ReadXlsxSheetQueryTables(TOpenXmlReader& reader, const std::u16string& sheetPartName) {
  TXlsxQueryTableList list;
  if (!reader.Package() || sheetPartName.empty()) return list;
  for (const TRelationship& rel :
       reader.Package()->GetRelationshipsOfType(sheetPartName, reader.Namespaces().Get(17))) {
    if (rel.IsExternal()) continue;
    const std::u16string partName = ResolvePartTarget(sheetPartName, rel.Target);
    // This check stands outside the try block, so an exception from HandleMissingPart reaches the
    // caller instead of becoming an unreadable-part entry.
    if (!reader.Package()->PartExists(partName)) {
      reader.HandleMissingPart(partName);
      continue;
    }
    try {
      std::u16string contentType;
      const TBytes bytes = reader.ReadPartBytes(partName, contentType);
      TReadOnlyMemoryStream stream(bytes);
      std::unique_ptr<TOpenXmlReader> part = CreateXmlPartReader(stream, reader.Namespaces().IsStrict());
      std::u16string xml;
      // Later roots are read too, since the walk needs them consumed, but the first non-empty text
      // is the one kept. An error at a later root still drops the whole part, because the list
      // grows only after the walk.
      ForEachXlsxRoot(*part, [&](const std::u16string&) {
        std::u16string outer = part->ReadOuterXml();
        if (xml.empty()) xml = std::move(outer);
      });
      if (!xml.empty()) list.push_back(TXlsxQueryTable{std::move(xml)});
    } catch (const rtl::Exception& e) {
      ReportRecoverableError(std::make_unique<TXlsxUnreadablePartError>(
          u"The query table \"" + partName + u"\" cannot be read: " + rtl::Utf8ToUtf16(e.what()), partName));
    }
  }
  return list;
}

}  // namespace workbook
