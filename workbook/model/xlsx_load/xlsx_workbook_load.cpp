// The workbook model's xlsx load: the xlsx readers give the workbook part, styles, shared strings
// and each sheet part, and this file puts what they read into the globals and the sheets.
#include <algorithm>
#include <map>
#include <optional>

#include "platform/rtl/unicode.h"
#include "workbook/cells/excel_metrics.h"
#include "workbook/cells/sst.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/table_tokens.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/document_properties.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/ole2/package_encryption.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/package/zip_reader.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/load_memory.h"
#include "workbook/model/workbook.h"
#include "workbook/model/workbook_protection.h"
#include "workbook/model/xlsx_load/xlsx_chart_load.h"
#include "workbook/model/xlsx_load/xlsx_comments_load.h"
#include "workbook/model/xlsx_load/xlsx_sheet_drawing.h"
#include "workbook/model/xlsx_load/xlsx_sheet_features_load.h"
#include "workbook/model/xml_map.h"
#include "workbook/styles/font_record.h"
#include "workbook/xlsx/custom_xml.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_cf_reader.h"
#include "workbook/xlsx/xlsx_external_link.h"
#include "workbook/xlsx/xlsx_pivot_reader.h"
#include "workbook/xlsx/xlsx_properties_reader.h"
#include "workbook/xlsx/xlsx_styles_reader.h"
#include "workbook/xlsx/xlsx_table_reader.h"
#include "workbook/xlsx/xlsx_walk.h"
#include "workbook/xlsx/xlsx_worksheet_reader.h"

namespace workbook {

namespace {

// The error action of a hyperlink without a relationship id.
constexpr uint8_t kInvalidHyperlinkAction = 64;

uint16_t Clamp16(int32_t v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); }

TRecordPtr<TWindow1Record> MakeWindow1(const TXlsxWorkbookView& v) {
  std::vector<uint8_t> d(TWindow1Record::DataSize, 0);
  WriteLE<uint16_t>(d, 0, v.X);
  WriteLE<uint16_t>(d, 2, v.Y);
  WriteLE<uint16_t>(d, 4, v.Width);
  WriteLE<uint16_t>(d, 6, v.Height);
  WriteLE<uint16_t>(d, 8, v.Options);
  WriteLE<uint16_t>(d, 10, Clamp16(v.ActiveTab));
  WriteLE<uint16_t>(d, 12, Clamp16(v.FirstSheet));
  WriteLE<uint16_t>(d, 14, 1);
  WriteLE<uint16_t>(d, 16, Clamp16(v.TabRatio));
  return MakeRecord<TWindow1Record>(std::move(d));
}

void ApplyWorkbookPart(TWorkbookGlobals& g, const TXlsxWorkbookInfo& info) {
  g.IsTemplate = info.IsTemplate;
  g.Dates1904 = info.Dates1904;
  g.CodeName = info.CodeName;
  g.Backup = info.BackupFile;
  g.CompressPictures = info.AutoCompressPictures;
  g.SetCheckCompatibility(info.CheckCompatibility);
  g.RefreshAll = info.RefreshAllConnections;
  g.SetSaveExternalLinkValues(info.SaveExternalLinkValues);
  g.SetHideBorderUnselectedTables(!info.ShowBorderUnselectedTables);
  g.HideObjects = info.ShowObjects;
  g.SetUpdateLinks(info.UpdateLinks);
  if (info.HasCalcPr) {
    const TXlsxCalcSettings& c = info.Calc;
    g.CalcOptions.SetXlsxCalcMode(c.CalcMode);
    g.FullCalcOnLoad = c.FullCalcOnLoad;
    g.CalcOptions.SetXlsxRefMode(c.RefMode);
    g.CalcOptions.Iterate = c.Iterate;
    g.CalcOptions.CalcCount = c.IterateCount;
    g.CalcOptions.Delta = c.IterateDelta;
    g.CalcOptions.SaveRecalc = c.CalcOnSave;
    g.PrecisionAsDisplayed = !c.FullPrecision;
    g.SetCalcThreadCount(c.ThreadCount);
    g.ForceFullCalculation = c.ForceFullCalc;
  }
  // The version that last edited the file says which BOF the workbook has.
  if (info.HasFileVersion) g.SetBof(TBOFRecord::CreateDefault(info.LastEdited, info.RupBuild));
  if (info.HasWorkbookPr) {
    if (!g.BookExt) g.BookExt = TBookExtRecord::CreateDefault();
    g.BookExt->SetFilterPrivacy(info.FilterPrivacy);
    g.BookExt->SetHidePivotFieldList(info.HidePivotFieldList);
    g.BookExt->SetPromptedSolutions(info.PromptedSolutions);
    g.BookExt->SetPublishItems(info.PublishItems);
    g.BookExt->SetShowInkAnnotation(info.ShowInkAnnotation);
    g.BookExt->SetShowPivotChartFilter(info.ShowPivotChartFilter);
  }
  g.Windows.clear();
  for (const TXlsxWorkbookView& v : info.Views) g.Windows.emplace_back(MakeWindow1(v));
  if (g.Windows.empty()) g.Windows.emplace_back(TWindow1Record::CreateDefault());
}

std::vector<uint8_t> MakeWindow2(const TXlsxSheetView& v) {
  std::vector<uint8_t> d(18, 0);
  WriteLE<uint16_t>(d, 0, v.Options);
  WriteLE<uint16_t>(d, 2, Clamp16(v.TopRow));
  WriteLE<uint16_t>(d, 4, Clamp16(v.LeftCol));
  WriteLE<uint16_t>(d, 6, Clamp16(v.GridColorIndex));
  WriteLE<uint16_t>(d, 10, Clamp16(v.ZoomPageBreakPreview));
  WriteLE<uint16_t>(d, 12, Clamp16(v.ZoomNormal));
  return d;
}

std::unique_ptr<TWindow> MakeWindow(const TXlsxSheetView& v) {
  auto w = std::make_unique<TWindow>();
  w->SetWindow2(MakeWindow2(v));
  w->SetPlv(std::clamp(v.PageLayoutZoom, 0, 65535),
            (v.PageLayout ? 1 : 0) | (v.Ruler ? 2 : 0) | (v.WhiteSpaceHidden ? 4 : 0));
  if (v.Zoom >= 0) w->SetZoom(v.Zoom);
  if (v.HasPane) {
    std::vector<uint8_t> pane(10, 0);
    WriteLE<uint16_t>(pane, 0, Clamp16(v.XSplit));
    WriteLE<uint16_t>(pane, 2, Clamp16(v.YSplit));
    WriteLE<uint16_t>(pane, 4, Clamp16(v.PaneTopRow));
    WriteLE<uint16_t>(pane, 6, Clamp16(v.PaneLeftCol));
    pane[8] = static_cast<uint8_t>(v.ActivePane);
    w->SetPane(pane);
  }
  for (const TXlsxSelection& s : v.Selections)
    w->Selection.SetPaneSelection(s.Pane, s.Ranges, s.ActiveRow, s.ActiveCol, s.ActiveRange);
  w->ZoomToFit = v.ZoomToFit;
  for (const std::u16string& kept : v.KeptElements) w->AddExtraElement(kept);
  return w;
}

// What measuring the default font asks of the workbook being loaded: its font and screen scaling.
class TDefaultFontSizes final : public IRowColSize {
 public:
  TDefaultFontSizes(const TWorkbookStyles& styles, int32_t screenScaling)
      : styles_(styles), screenScaling_(screenScaling) {}
  TWbFont GetDefaultFont() const override { return styles_.GetDefaultFont(); }
  int32_t GetScreenScaling() const override { return screenScaling_; }
  double GetColWidthFactor() const override { return 1; }
  double GetRowHeightFactor() const override { return 1; }
  bool ActiveSheetShowsFormulas() const override { return false; }
  TCachedFontWidth GetCachedFontWidth() const override { return cache_; }
  void SetCachedFontWidth(const TCachedFontWidth& cache) override { cache_ = cache; }

 private:
  const TWorkbookStyles& styles_;
  int32_t screenScaling_;
  TCachedFontWidth cache_;
};

void ApplyWorksheet(TSheet& sheet, const TXlsxWorksheet& x, int32_t workbookViews) {
  TSheetGlobals& sg = sheet.SheetGlobals;
  uint16_t wsBool = x.WsBool;
  if (x.Root == TXlsxSheetRoot::Dialog) wsBool |= TSheetGlobals::WsBoolDialog;
  sg.HasWsBool = true;
  sg.WsBool = wsBool;
  if (x.HasFormatPr) {
    sg.HasDefaultRowHeight = true;
    sg.DefaultRowHeight = static_cast<uint16_t>(x.DefaultRowHeight);
    sg.DefaultRowOptions = x.DefaultRowOptions;
    sheet.Columns.StandardWidth = x.DefaultColWidth;
  }
  if (x.Root == TXlsxSheetRoot::Dialog) sheet.Columns.DialogSheetWidths = true;
  sheet.CodeName = x.CodeName;
  if (!x.TabColor.IsAutomatic()) sheet.SetTabColor(x.TabColor);
  for (const TXlsxColumn& c : x.Columns) {
    TColInfo info;
    info.First = c.First;
    info.Last = c.Last;
    info.Width = c.Width;
    info.XF = c.XF;
    info.Options = c.Options;
    sheet.Columns.AddColInfo(info);
  }
  for (const TXlsCellRange& r : x.MergedCells) sheet.MergedCells.AddChecked(r);
  for (const TXlsxPageBreak& b : x.RowBreaks) sg.HPageBreaks.AppendBreak(b.Id, b.Min, b.Max, false);
  for (const TXlsxPageBreak& b : x.ColBreaks) sg.VPageBreaks.AppendBreak(b.Id, b.Min, b.Max, false);

  // Each view goes to the window of its workbook view; views of no workbook view are dropped.
  bool placed = false;
  for (const TXlsxSheetView& v : x.Views) {
    if (v.WorkbookViewId < 0 || v.WorkbookViewId >= workbookViews) continue;
    const size_t at = static_cast<size_t>(v.WorkbookViewId);
    if (!placed) {
      sheet.Windows.clear();
      placed = true;
    }
    if (sheet.Windows.size() < at + 1) sheet.Windows.resize(at + 1);
    sheet.Windows[at] = MakeWindow(v);
  }
  for (auto& w : sheet.Windows)
    if (!w) w = std::make_unique<TWindow>();
  // What sheetViews holds besides its sheet views stays with the first window.
  if (!x.SheetViewsKept.empty()) {
    if (sheet.Windows.empty()) sheet.Windows.push_back(std::make_unique<TWindow>());
    for (const std::u16string& kept : x.SheetViewsKept) sheet.Windows.front()->AddExtraElement(kept);
  }
  ApplyXlsxSheetFeatures(sheet, x.Features);
}

}  // namespace

void TWorkbook::LoadXlsxNames(std::vector<TXlsxDefinedName> names, TPendingStructRefList* pending,
                              std::vector<std::u16string>& entryNames) {
  TWorkbookGlobals& g = *Globals;
  // Every name exists before any formula is read, so names may refer to names defined after them.
  for (TXlsxDefinedName& n : names)
    g.Names.Add(TNameRecord::CreateFromValues(nullptr, n.OptionFlags, std::move(n.Name),
                                              std::move(n.ShortcutKey), n.SheetIndex, std::move(n.CustomMenu),
                                              std::move(n.Description), std::move(n.Help),
                                              std::move(n.StatusBar), std::move(n.Comment)));
  const int32_t sheets = g.GetBoundSheetCount();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::u16string& text = names[i].Formula;
    if (text.empty()) continue;
    TNameRecord& record = *g.Names.GetItem(static_cast<int32_t>(i));
    const int32_t scope = record.SheetIndex >= 0 && record.SheetIndex < sheets ? record.SheetIndex + 1 : 0;
    try {
      TFormulaConvertTextToInternal converter(this, scope, GetFormulaSymbol(3) + text, false, true, true,
                                              GetSheetName(scope > 0 ? scope : 1), 1, false);
      converter.SetPendingStructRefs(pending);
      converter.Parse();
      record.SetTokens(converter.ExtractTokens());
      if (pending != nullptr) entryNames.resize(static_cast<size_t>(pending->Count()), record.DisplayName());
    } catch (const EVadiDazException& e) {
      // A formula that cannot be read becomes #REF!; the workbook still opens.
      ReportRecoverableError(std::make_unique<TXlsxInvalidNameError>(
          FormatXlsAdapterMessage(TXlsAdapterError::ErrorInWorksheetName,
                                  {record.DisplayName(), std::u16string()}),
          record.DisplayName(), text, std::u16string()));
      record.SetTokens(TParsedTokenList::FromToken(MakeToken<TErrDataToken>(23), false));
    }
  }
}

void TWorkbook::LoadXlsxFormulas(TSheet& sheet, int32_t sheetIndex, std::vector<TXlsxCellFormula>& formulas,
                                 TPendingStructRefList* pending) {
  TCellList& cells = sheet.Cells;
  TXlsxSharedFormulas shared;
  for (TXlsxCellFormula& f : formulas) {
    TCellAndRowRecordList* row = cells.CellRow(f.Row);
    int32_t index = -1;
    if (row == nullptr || !row->FindCol(f.Col, index)) continue;
    const TCell cell = row->At(index);
    TCellValue cached;
    cell.GetValue(cached, &cells, nullptr);
    TXlsCellRange range;
    std::unique_ptr<TFormulaRecord> record =
        MakeXlsxFormulaRecord(*this, sheetIndex, f, cached, shared, range, pending);
    if (!record) continue;
    if (!range.IsNull()) {
      // The other cells of the block point to it (the cells present: a block's size costs nothing): to
      // the array formula's cell, or to the first cell of a what-if table.
      const bool table = record->TableRecord() != nullptr;
      const int32_t lastRow = std::min(range.Bottom, cells.Count() - 1);
      for (int32_t r = range.Top; r <= lastRow; ++r) {
        TCellAndRowRecordList* other = cells.CellRow(r);
        for (int32_t at = 0; other != nullptr && at < other->Count(); ++at) {
          const TCell member = other->At(at);
          const int32_t c = member.Col();
          if (c < range.Left || c > range.Right || (r == f.Row && c == f.Col)) continue;
          if (member.FormulaRecord() != nullptr) continue;
          TCellValue value;
          member.GetValue(value, &cells, nullptr);
          std::unique_ptr<TParsedTokenList> points =
              table ? TParsedTokenList::FromToken(MakeToken<TTableToken>(range.Top, range.Left))
                    : TParsedTokenList::FromToken(MakeToken<TExp_Token>(f.Row, f.Col));
          std::unique_ptr<TFormulaRecord> pointer = TFormulaRecord::CreateFromTokens(
              r, c, {}, std::move(points), nullptr,
              value.HasValue() ? value.ToFormulaValue() : TSingleFormulaValue(), record->Options, 0,
              (record->Flags & 4) != 0);
          if (!value.HasValue()) pointer->ClearCachedResult();
          other->ReplaceAt(at, TCell::Create(c, member.XF(), pointer.release()));
        }
      }
    }
    cells.AddCell(TCell::Create(f.Col, cell.XF(), record.release()), f.Row);
  }
}

namespace {

// Once every sheet's tables are known: the calculated-column and totals-row formulas of the sheet's
// tables become tokens, parsed on the sheet (1-based) with the table's top-left cell as their cell. A text
// that cannot be read stays as written, with an error-trace entry: it is no cell's content, and never
// closes the workbook.
void LoadXlsxTableFormulas(TWorkbook& book, TSheet& sheet, int32_t sheetIndex,
                           TPendingStructRefList* pending) {
  for (int32_t t = 0; t < sheet.TableList.Count(); ++t) {
    TXlsxTable& table = sheet.TableList.GetItem(t);
    for (const std::unique_ptr<TXlsxTableColumn>& column : table.Columns)
      for (TTableTotalFormula* f : {column->CalculatedColumnFormula.get(), column->TotalsRowFormula.get()}) {
        if (!f || f->Text.empty()) continue;
        try {
          f->Formula = ConvertXlsxCellFormula(book, sheetIndex, f->Text, table.Range.FirstRow,
                                              table.Range.FirstCol, false, pending);
        } catch (const EVadiDazException& e) {
          ReportRecoverableError(std::make_unique<TRecoveryInvalidFormulaTokens>(
              e.Message(), table.DisplayName + u"[" + column->Name + u"]"));
        }
      }
  }
}

// Once every table is read: the table references of the names, cells, table formulas and charts are
// completed, in the order they were read. Loading strictly, one that cannot be (a column its table does
// not have) ends the load; loading tolerantly it keeps the names it was written with and goes to the
// error trace, named by its label (entryNames: a defined name, a chart; empty for none) or its cell.
void ResolveXlsxStructRefs(TWorkbook& book, TPendingStructRefList& pending,
                           const std::vector<std::u16string>& entryNames) {
  const bool tolerant = book.TolerantLoading();
  pending.ResolveEach(book, [&](int32_t index, const EVadiDazException& e) {
    if (!tolerant) throw;
    const TPendingStructRef& entry = pending[index];
    std::u16string where;
    if (static_cast<size_t>(index) < entryNames.size() && !entryNames[static_cast<size_t>(index)].empty()) {
      where = entryNames[static_cast<size_t>(index)];
    } else {
      where = book.GetSheetName(entry.SheetIndex) + u"!" + ColumnToLetters(entry.Col + 1);
      const std::string row = std::to_string(entry.Row + 1);
      where.append(row.begin(), row.end());
    }
    ReportRecoverableError(std::make_unique<TRecoveryInvalidFormulaTokens>(e.Message(), where));
  });
}

// A part of the package that cannot be read, named by what it held; the workbook opens without it.
void ReportUnreadablePart(const std::u16string& what, const std::exception& e) {
  ReportRecoverableError(std::make_unique<TXlsxUnreadablePartError>(
      u"The " + what + u" of the file cannot be read: " + rtl::Utf8ToUtf16(e.what()), what));
}

// What the workbook part relates beside the sheets: custom XML stores, parts kept for a later save, the
// data connections, the VBA project's bytes (kept, never run), the XML maps and the pivot caches. A part
// that cannot be read is reported and left out.
void LoadXlsxWorkbookRelatedParts(TWorkbook& book, TOpenXmlReader& reader) {
  TWorkbookGlobals& g = *book.Globals;
  try {
    ReadCustomXmlStores(reader, g.CustomXmlParts, g.CustomDataProps);
  } catch (const rtl::Exception& e) {
    ReportUnreadablePart(u"custom XML", e);
  }
  try {
    ReadKeptPackageParts(reader, g.KeptPackageParts);
  } catch (const rtl::Exception& e) {
    g.KeptPackageParts = TKeptPackageParts();
    ReportUnreadablePart(u"kept parts", e);
  }
  try {
    // The connections part stays text until the interface asks for its connections.
    if (reader.MainRelatedPartExists(reader.Namespaces().RelConnections())) {
      reader.SelectConnectionsPart();
      ForEachXlsxRoot(reader, [&](const std::u16string&) {
        const std::u16string xml = reader.ReadOuterXml();
        if (g.ConnectionsXml.empty()) g.ConnectionsXml = xml;
      });
    }
  } catch (const rtl::Exception& e) {
    ReportUnreadablePart(u"data connections", e);
  }
  static constexpr std::u16string_view kVbaProject =
      u"http://schemas.microsoft.com/office/2006/relationships/vbaProject";
  try {
    if (reader.MainRelatedPartExists(kVbaProject))
      book.VbaProject = reader.ReadMainRelatedPartBytes(kVbaProject, 0, 0);
  } catch (const rtl::Exception& e) {
    ReportUnreadablePart(u"VBA project", e);
  }
  try {
    if (reader.MainRelatedPartExists(reader.Namespaces().RelXmlMaps())) {
      reader.SelectXmlMapsPart();
      ReadXlsxXmlMaps(reader, *g.XmlMaps);
    }
  } catch (const rtl::Exception& e) {
    g.XmlMaps = CreateXmlMap();
    ReportUnreadablePart(u"XML maps", e);
  }
  try {
    ReadXlsxWorkbookPivotCaches(reader, book.XlsxPivotCaches);
  } catch (const rtl::Exception& e) {
    ReportUnreadablePart(u"pivot caches", e);
  }
}

// What each sheet part relates beside its cells and drawings: its pivot tables with their places,
// timelines (by the relationship ids of each sheet's timeline references), single-cell XML mappings and
// query tables.
void LoadXlsxSheetRelatedParts(TWorkbook& book, TOpenXmlReader& reader,
                               const std::vector<std::vector<std::u16string>>& timelineIds) {
  TWorkbookGlobals& g = *book.Globals;
  const size_t sheets = static_cast<size_t>(book.SheetCount());
  book.XlsxPivotLocations.assign(sheets, {});
  book.XlsxPivotTables.clear();
  book.XlsxPivotTables.resize(sheets);
  book.XlsxTimelines.assign(sheets, {});
  book.XlsxSingleCells.assign(sheets, {});
  book.XlsxQueryTables.assign(sheets, {});
  for (int32_t i = 0; i < book.SheetCount() && i < g.GetBoundSheetCount(); ++i) {
    const size_t at = static_cast<size_t>(i);
    const std::u16string part = XlsxSheetPartName(reader, g.GetSheetPartName(i));
    book.XlsxPivotTables[at] = ReadXlsxPivotTables(reader, part, &book.XlsxPivotCaches.Main);
    for (const auto& t : book.XlsxPivotTables[at].Items)
      if (const TXlsxPivotLocationRecord* l = t->Location(); l && l->Ref.Assigned)
        book.XlsxPivotLocations[at].push_back(l->Ref);
    if (at < timelineIds.size()) book.XlsxTimelines[at] = ReadXlsxTimelines(reader, part, timelineIds[at]);
    book.XlsxSingleCells[at] = ReadXlsxSheetSingleCells(reader, part, g.TableCache);
    book.XlsxQueryTables[at] = ReadXlsxSheetQueryTables(reader, part);
  }
}

// The package opened for reading: an encrypted one through its decrypting stream, which lives as long as
// the reader (declared first, it goes last).
struct TXlsxPackage {
  std::unique_ptr<TStream> Decrypted;
  std::unique_ptr<TOpenXmlReader> Reader;
  bool Strict = false;
};

// Opens the package at the stream's position; bytes that are no package are
// TXlsAdapterError::UnsupportedFileFormat. Without a password holder only the default password opens.
TXlsxPackage OpenXlsxPackage(TStream& stream, const std::u16string& fileName, uint8_t errorActions,
                             TEncryptionData* encryption) {
  TXlsxPackage package;
  TStream* source = &stream;
  const int64_t start = stream.GetPosition();
  if (IsEncryptedPackageFile(stream)) {
    stream.SetPosition(start);
    TEncryptionData defaultOnly;
    package.Decrypted = OpenEncryptedPackage(stream, encryption ? *encryption : defaultOnly);
    source = package.Decrypted.get();
  }
  stream.SetPosition(start);
  package.Reader = TOpenXmlReader::CreateOnPackage(*source, true, nullptr, fileName, errorActions, false,
                                                   true, package.Strict);
  if (package.Reader->NotAPackage()) RaiseXlsAdapterError(TXlsAdapterError::UnsupportedFileFormat);
  return package;
}

// The cells being read and the sheet they go to (none between sheets and in a virtual reading).
struct TCellsBeingRead {
  TXlsxSheetDataReader* Cells = nullptr;
  std::unique_ptr<TSheet>* Sheet = nullptr;
};

// No part inflates past what the load's cells could hold (its memory limit), and the parts together no
// more than a few times that. The load's memory is looked at as the parts' bytes come (every few
// megabytes): one whose package inflates to more than the load may hold is refused before it gets there.
// Those moments also tell the rows read of the sheet being read, or that no sheet is being read yet,
// so that a part of little but blanks (a sheet's or any other) still lets its caller show progress and
// cancel.
void WatchPackageReads(TWorkbook& book, TOpenXmlReader& reader, const TLoadMemoryGuard& memory,
                       const TCellsBeingRead& reading) {
  constexpr int64_t kBytesBetweenLooks = int64_t{4} << 20;
  if (!reader.Package()) return;
  TZippyReader& zip = reader.Package()->Zip();
  zip.SetInflateLimits(memory.PartInflateLimit(),
                       memory.PartInflateLimit() * TLoadMemoryGuard::PackageInflateShare);
  zip.SetReadProgress(
      [&book, &memory, &reading] {
        memory.Check();
        if (book.VirtualReading) return;
        if (reading.Cells && reading.Sheet)
          book.ReportRowsRead(*reading.Sheet, std::max(reading.Cells->LastRow(), 0),
                              reading.Cells->ExpectedRows);
        else
          book.ReportPartsRead();
      },
      kBytesBetweenLooks);
}

// The workbook part into the globals: its settings and protection, the caches its slicers and timelines
// name with the other extensions as written, the sheet directory (a workbook of no sheets is
// TXlsAdapterError::ErrorReadingRecords) and the external links. The names come after.
void LoadXlsxWorkbookPart(TWorkbook& book, TOpenXmlReader& reader, TXlsxWorkbookInfo& info) {
  TWorkbookGlobals& g = *book.Globals;
  book.MacroEnabled = info.MacroEnabled;
  ApplyWorkbookPart(g, info);
  ApplyXlsxWorkbookProtection(g, info.KeptElements);
  for (const auto& [ids, list] : {std::pair{&info.SlicerCacheIds, &g.SlicerCaches},
                                  std::pair{&info.TableSlicerCacheIds, &g.TableSlicerCaches},
                                  std::pair{&info.TimelineCacheIds, &g.TimelineCaches}})
    for (const std::u16string& id : *ids) {
      std::u16string xml = ReadXlsxRelatedPartRootXml(reader, reader.MainPartName(), id);
      if (!xml.empty()) list->push_back(std::move(xml));
    }
  g.ExtLstElements = std::move(info.ExtLstElements);
  g.KeptExtLst = std::move(info.KeptExtLst);
  g.KeptWorkbookElements = std::move(info.KeptWorkbookElements);
  for (const TXlsxSheetEntry& e : info.Sheets) {
    auto record = MakeRecord<TBoundSheetRecord>(0, static_cast<uint16_t>(e.Visibility()), e.Name);
    record->PartName = e.RelationshipId;
    g.AddBoundSheet(std::move(record), static_cast<uint32_t>(std::clamp<int64_t>(e.SheetId, 0, 0xFFFF)));
  }
  if (g.GetBoundSheetCount() == 0) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  g.References.EnsureLocalSupBook(g.GetBoundSheetCount());
  // External links after the workbook's own SUPBOOK, in the order of externalReferences.
  for (const std::u16string& id : info.ExternalLinkIds)
    g.References.AddSupBook(ReadXlsxExternalLink(reader, id, g.Dates1904).Book);
}

// The styles part, then the theme (the part's, or the default one of the version the workbook names).
void LoadXlsxStylesAndTheme(TOpenXmlReader& reader, TWorkbookStyles& styles, int32_t defaultThemeVersion) {
  LoadXlsxStyles(reader, styles);
  styles.FinishLoad(false);
  if (!reader.ThemePartExists() && defaultThemeVersion == 0) return;
  try {
    TBytes theme = reader.ThemePartExists()
                       ? reader.ReadMainRelatedPartBytes(reader.Namespaces().RelTheme(), 0, 0)
                       : TBytes();
    styles.LoadXlsxTheme(defaultThemeVersion, theme.empty() ? nullptr : &theme);
  } catch (const std::exception& e) {
    // A theme that cannot be read leaves the default one; the cells still load.
    ReportUnreadablePart(u"theme", e);
  }
}

// The kind of sheet a sheet part's root names.
std::unique_ptr<TSheet> NewSheetOfRoot(TXlsxSheetRoot root, TWorkbookGlobals& g) {
  switch (root) {
    case TXlsxSheetRoot::Chart:
      return std::make_unique<TWbChart>(&g);
    case TXlsxSheetRoot::Macro:
      return std::make_unique<TMacroSheet>(&g);
    case TXlsxSheetRoot::Unsupported:
      return std::make_unique<TWbUnsupportedSheet>(&g);
    default:
      return std::make_unique<TWorkSheet>(&g);
  }
}

// The sheet parts read one by one, in tab order, into the workbook's sheets, with what each sheet part
// relates (notes, slicers, legacy and DrawingML drawings, tables). What can only be read once every
// sheet is known stays here: the formulas and the extension lists that hold timeline references.
class TXlsxSheetsLoad {
 public:
  TXlsxSheetsLoad(TWorkbook& book, TOpenXmlReader& reader, const TLoadMemoryGuard& memory,
                  TCellsBeingRead& reading, bool strict)
      : book_(book),
        g_(*book.Globals),
        reader_(reader),
        memory_(memory),
        reading_(reading),
        strict_(strict),
        virtualReading_(book.VirtualReading),
        strings_(virtualReading_ ? virtualStrings_ : g_.GetSST()),
        fontSizes_(g_.Styles, book.ScreenScaling) {
    LoadSharedStrings(reader_, strings_, g_.Fonts);
    if (virtualReading_) StartVirtualReading();
    PrepareSheetSettings();
    Formulas.resize(static_cast<size_t>(g_.GetBoundSheetCount()));
    TimelineIds.resize(static_cast<size_t>(g_.GetBoundSheetCount()));
  }

  void ReadSheets() {
    for (int32_t i = 0; i < g_.GetBoundSheetCount(); ++i) {
      g_.SheetCount = book_.SheetCount();
      if (virtualReading_ && !virtualReading_->BeginSheet(i, &virtualCells_->Cells))
        AddSheetPassedOver();
      else
        ReadSheet(i);
    }
  }

  TXlsxSheetsLoad(const TXlsxSheetsLoad&) = delete;
  TXlsxSheetsLoad& operator=(const TXlsxSheetsLoad&) = delete;

  // Per sheet (0-based): the formulas, read once every sheet's tables are known (a structured reference
  // may name a table of a later sheet), and the kept extension lists that hold timeline references.
  std::vector<std::vector<TXlsxCellFormula>> Formulas;
  // The relationship ids of each sheet's timelines, in document order.
  std::vector<std::vector<std::u16string>> TimelineIds;

 private:
  TWorkbook& book_;
  TWorkbookGlobals& g_;
  TOpenXmlReader& reader_;
  const TLoadMemoryGuard& memory_;
  TCellsBeingRead& reading_;
  const bool strict_;
  // A virtual reading keeps no cells: the shared strings they read go with the load, and the cells
  // formulas of the sheet being read look the workbook up through are held here.
  TVirtualCellReading* virtualReading_;
  TSST virtualStrings_;
  TSST& strings_;
  std::unique_ptr<TWorkSheet> virtualCells_;
  TDefaultFontSizes fontSizes_;
  std::optional<double> digitWidth_;
  std::optional<int32_t> rowHeight_;
  TXlsxSheetReadSettings settings_;
  int32_t xfCount_ = 0;
  int32_t views_ = 0;

  void StartVirtualReading() {
    std::vector<std::u16string> names;
    names.reserve(static_cast<size_t>(g_.GetBoundSheetCount()));
    for (int32_t i = 0; i < g_.GetBoundSheetCount(); ++i) names.push_back(g_.GetBoundSheetName(i));
    virtualReading_->Start(names);
    virtualCells_ = std::make_unique<TWorkSheet>(&g_);
  }

  // What every sheet part is read with; the default font is measured once, when a part first asks.
  void PrepareSheetSettings() {
    xfCount_ = g_.Styles.CellXFs.Count();
    if (book_.XlsxProperties->Extended)
      settings_.HyperlinkBase = book_.XlsxProperties->Extended->HyperlinkBase;
    settings_.InvalidHyperlinkIsError = (book_.ErrorActions() & kInvalidHyperlinkAction) != 0;
    settings_.DefaultFontDigitWidth = [this] {
      if (!digitWidth_) {
        try {
          digitWidth_ = ExcelMetrics::DigitWidthEx(fontSizes_, true);
        } catch (const std::exception&) {
          digitWidth_ = 7;  // the font cannot be measured here
        }
      }
      return *digitWidth_;
    };
    settings_.DefaultFontRowHeight = [this] {
      if (!rowHeight_) {
        try {
          rowHeight_ = ExcelMetrics::DefaultRowHeightForFont(g_.Styles.GetDefaultFont());
        } catch (const std::exception&) {
          rowHeight_ = 255;
        }
      }
      return *rowHeight_;
    };
    views_ = g_.WindowCount();
  }

  // A sheet the virtual reading passes over: an empty worksheet in its place, its part unread.
  void AddSheetPassedOver() {
    auto sheet = std::make_unique<TWorkSheet>(&g_);
    sheet->EnsureDefaults();
    book_.Sheets.push_back(std::move(sheet));
    book_.XlsxLegacyInfo.push_back(std::make_unique<TLegacyInfo>());
  }

  void ReadSheet(int32_t i) {
    std::unique_ptr<TSheet> sheet;
    std::unique_ptr<TXlsxSheetDataReader> data;
    TXlsxCfReader cf(book_, i + 1, g_.Styles.Dxfs);
    TXlsxWorksheet x = ReadXlsxWorksheet(
        reader_, g_.GetSheetPartName(i), &cf,
        [&](TXlsxSheetRoot root) { return StartCells(i, root, sheet, data); }, settings_);
    reading_ = {};
    // The sheet's last cell goes to the reading with the sheet that follows.
    if (virtualReading_) virtualReading_->EndSheet();
    if (!sheet) sheet = std::make_unique<TWorkSheet>(&g_);
    cf.MoveInto(sheet->ConditionalFormats);
    ApplyWorksheet(*sheet, x, views_);
    TimelineIds[static_cast<size_t>(i)] = std::move(x.Features.TimelineIds);
    sheet->KeptElements = std::move(x.KeptElements);
    sheet->WorksheetExtLst = std::move(x.WorksheetExtLst);
    LoadNotesAndSlicers(i, *sheet, x);
    const uint16_t kind = x.Root == TXlsxSheetRoot::Chart ? 2 : x.Root == TXlsxSheetRoot::Macro ? 1 : 0;
    TBoundSheetRecord& entry = g_.BoundSheets.Get(i);
    entry.OptionFlags = static_cast<uint16_t>((entry.OptionFlags & 0xFF) | (kind << 8));
    sheet->EnsureDefaults();
    // The drawings after the sheet's cells, rows and columns: their anchors are measured on them.
    LoadXlsxSheetDrawings(reader_, g_.GetSheetPartName(i), x.DrawingIds, *sheet, g_.Styles,
                          x.Root == TXlsxSheetRoot::Chart, book_.XlsxLegacyInfo.back().get());
    book_.Sheets.push_back(std::move(sheet));
    LoadAutoFilter(i, *book_.Sheets.back(), x);
    book_.AddLoadedTables(i, std::move(x.Tables));
    if (data) Formulas[static_cast<size_t>(i)] = std::move(data->Formulas);
  }

  // Once the part's root says what sheet it is: the sheet, and the reader of its cells (none for a sheet
  // kind whose cells are not read). The cells' reading tells its progress through the workbook.
  TXlsxSheetDataReader* StartCells(int32_t i, TXlsxSheetRoot root, std::unique_ptr<TSheet>& sheet,
                                   std::unique_ptr<TXlsxSheetDataReader>& data) {
    sheet = NewSheetOfRoot(root, g_);
    if (root == TXlsxSheetRoot::Unsupported) return nullptr;
    data = std::make_unique<TXlsxSheetDataReader>(reader_, sheet->Cells, strings_, g_.Fonts, g_.Dates1904,
                                                  xfCount_);
    if (virtualReading_) {
      data->SetVirtualReader(virtualReading_, &book_, i + 1);
    } else {
      data->OnRowsRead = [this, &sheet, reading = data.get()](int32_t rows) {
        memory_.Check();
        book_.ReportRowsRead(sheet, rows, reading->ExpectedRows);
      };
      reading_ = {data.get(), &sheet};
    }
    return data.get();
  }

  // The sheet's autofilter over its range, once the merged cells of its header row are known (they
  // shape the drop-downs), with the children of its element kept as written. Without a range there is
  // no filter to keep them.
  void LoadAutoFilter(int32_t i, TSheet& sheet, TXlsxWorksheet& x) {
    const TXlsCellRange& r = x.AutoFilterRange;
    if (r.IsNull()) return;
    sheet.SetAutoFilter(book_, i, r.Top, r.Left, r.Bottom, r.Right);
    if (sheet.HasAutoFilter()) sheet.SortAndFilter.AutoFilter->FutureStorage = std::move(x.AutoFilterKept);
  }

  // The sheet's notes with what its legacy drawings hand to the drawing readers, and its slicers.
  void LoadNotesAndSlicers(int32_t i, TSheet& sheet, const TXlsxWorksheet& x) {
    auto legacy = std::make_unique<TLegacyInfo>();
    legacy->LegacyDrawingIds = x.LegacyDrawingIds;
    legacy->LegacyDrawingHFIds = x.LegacyDrawingHFIds;
    legacy->DrawingIds = x.DrawingIds;
    const std::u16string sheetPart = XlsxSheetPartName(reader_, g_.GetSheetPartName(i));
    LoadXlsxSheetNotes(book_, reader_, sheet, sheetPart, *legacy, strict_);
    for (const auto& [ids, list] : {std::pair{&x.Features.SlicerIds, &sheet.SlicerList},
                                    std::pair{&x.Features.TableSlicerIds, &sheet.TableSlicerList}})
      for (const std::u16string& id : *ids) {
        std::u16string xml = ReadXlsxRelatedPartRootXml(reader_, sheetPart, id);
        if (!xml.empty()) list->push_back(std::move(xml));
      }
    book_.XlsxLegacyInfo.push_back(std::move(legacy));
  }
};

// Once every sheet is read: the legacy drawings' shapes other than note boxes, the charts with the frames
// that show them (their table references wait in the load's list, labelled by chart).
void LoadXlsxSheetObjects(TWorkbook& book, TOpenXmlReader& reader, TPendingStructRefList* pending,
                          std::vector<std::u16string>& labels) {
  for (int32_t i = 0; i < book.SheetCount() && static_cast<size_t>(i) < book.XlsxLegacyInfo.size(); ++i)
    AddXlsxLegacyObjects(book, *book.Sheets[static_cast<size_t>(i)], i,
                         *book.XlsxLegacyInfo[static_cast<size_t>(i)]);
  LoadXlsxCharts(book, reader, pending, &labels);
  for (int32_t i = 0; i < book.SheetCount(); ++i) TieXlsxChartsToFrames(*book.Sheets[static_cast<size_t>(i)]);
}

}  // namespace

void TWorkbook::LoadFromXlsx(TStream& stream, const std::u16string& fileName) {
  const auto load = [&](const TXlsxPackage& package, const TLoadMemoryGuard& memory) {
    TOpenXmlReader& reader = *package.Reader;
    XlsxStrict = package.Strict;
    TCellsBeingRead reading;
    WatchPackageReads(*this, reader, memory, reading);

    TXlsxWorkbookInfo info = ReadXlsxWorkbookInfo(reader);
    LoadXlsxWorkbookPart(*this, reader, info);
    // One list for the load's table references: names and formulas are read before (names) or while
    // (formulas) the tables are known; all are completed once every table and chart is read. A virtual
    // reading keeps them as written.
    TPendingStructRefList pendingStructRefs;
    TPendingStructRefList* pending = VirtualReading ? nullptr : &pendingStructRefs;
    std::vector<std::u16string> nameEntries;
    LoadXlsxNames(std::move(info.Names), pending, nameEntries);
    XlsxProperties = std::make_shared<TFileProps>();
    LoadXlsxDocumentProperties(reader, *XlsxProperties);
    LoadXlsxStylesAndTheme(reader, Globals->Styles, info.DefaultThemeVersion);

    TXlsxSheetsLoad sheets(*this, reader, memory, reading, package.Strict);
    sheets.ReadSheets();
    for (int32_t i = 0; i < SheetCount(); ++i) {
      TSheet& sheet = *Sheets[static_cast<size_t>(i)];
      LoadXlsxFormulas(sheet, i + 1, sheets.Formulas[static_cast<size_t>(i)], pending);
      LoadXlsxTableFormulas(*this, sheet, i + 1, pending);
    }
    LoadXlsxSheetObjects(*this, reader, pending, nameEntries);
    ResolveXlsxStructRefs(*this, pendingStructRefs, nameEntries);
    LoadXlsxWorkbookRelatedParts(*this, reader);
    LoadXlsxSheetRelatedParts(*this, reader, sheets.TimelineIds);

    ReportMissingTableStyles();
    for (const std::unique_ptr<TSheet>& sheet : Sheets) sheet->FixRows();
    Globals->SheetCount = SheetCount();
    SetSheetsWindowCount();
    BindSheets();
  };
  // A failure of the layers below the engine (XML, zip, conversions) leaves as the engine's error,
  // naming the file and the part that was being read.
  std::u16string part;
  try {
    // The load's memory is looked at as its cells are read (every few thousand cells) and as the
    // parts' bytes come, the package's own reading included.
    const TLoadMemoryGuard memory(LoadMemoryLimit, fileName);
    const TXlsxPackage package =
        OpenXlsxPackage(stream, fileName, static_cast<uint8_t>(ErrorActions()), Encryption);
    try {
      load(package, memory);
    } catch (...) {
      if (const TPackagePartReader* current = package.Reader->CurrentPart()) part = current->PartName;
      throw;
    }
  } catch (...) {
    RethrowAsFileReadFailure(fileName, part);
  }
}

}  // namespace workbook
