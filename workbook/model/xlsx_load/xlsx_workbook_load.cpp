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

void PutWord(std::vector<uint8_t>& d, size_t at, int32_t v) {
  d[at] = static_cast<uint8_t>(v & 0xFF);
  d[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

uint16_t Clamp16(int32_t v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); }

TRecordPtr<TWindow1Record> MakeWindow1(const TXlsxWorkbookView& v) {
  std::vector<uint8_t> d(TWindow1Record::DataSize, 0);
  PutWord(d, 0, v.X);
  PutWord(d, 2, v.Y);
  PutWord(d, 4, v.Width);
  PutWord(d, 6, v.Height);
  PutWord(d, 8, v.Options);
  PutWord(d, 10, Clamp16(v.ActiveTab));
  PutWord(d, 12, Clamp16(v.FirstSheet));
  PutWord(d, 14, 1);
  PutWord(d, 16, Clamp16(v.TabRatio));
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
    if (c.CalcMode >= 0) g.CalcOptions.CalcMode = c.CalcMode;
    g.FullCalcOnLoad = c.FullCalcOnLoad;
    g.CalcOptions.RefModeA1 = c.A1;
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
  PutWord(d, 0, v.Options);
  PutWord(d, 2, Clamp16(v.TopRow));
  PutWord(d, 4, Clamp16(v.LeftCol));
  PutWord(d, 6, Clamp16(v.GridColorIndex));
  PutWord(d, 10, Clamp16(v.ZoomPageBreakPreview));
  PutWord(d, 12, Clamp16(v.ZoomNormal));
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
    PutWord(pane, 0, Clamp16(v.XSplit));
    PutWord(pane, 2, Clamp16(v.YSplit));
    PutWord(pane, 4, Clamp16(v.PaneTopRow));
    PutWord(pane, 6, Clamp16(v.PaneLeftCol));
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

void TWorkbook::LoadXlsxNames(std::vector<TXlsxDefinedName> names) {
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
      converter.SetPendingStructRefs(nullptr);
      converter.Parse();
      record.SetTokens(converter.ExtractTokens());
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

void TWorkbook::LoadXlsxFormulas(TSheet& sheet, int32_t sheetIndex, std::vector<TXlsxCellFormula>& formulas) {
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
        MakeXlsxFormulaRecord(*this, sheetIndex, f, cached, shared, range);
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
void LoadXlsxTableFormulas(TWorkbook& book, TSheet& sheet, int32_t sheetIndex) {
  for (int32_t t = 0; t < sheet.TableList.Count(); ++t) {
    TXlsxTable& table = sheet.TableList.GetItem(t);
    for (const std::unique_ptr<TXlsxTableColumn>& column : table.Columns)
      for (TTableTotalFormula* f : {column->CalculatedColumnFormula.get(), column->TotalsRowFormula.get()}) {
        if (!f || f->Text.empty()) continue;
        try {
          f->Formula = ConvertXlsxCellFormula(book, sheetIndex, f->Text, table.Range.FirstRow,
                                              table.Range.FirstCol, false, nullptr);
        } catch (const EVadiDazException& e) {
          ReportRecoverableError(std::make_unique<TRecoveryInvalidFormulaTokens>(
              e.Message(), table.DisplayName + u"[" + column->Name + u"]"));
        }
      }
  }
}

// A part of the package that cannot be read, named by what it held; the workbook opens without it.
void ReportUnreadablePart(const std::u16string& what, const std::exception& e) {
  ReportRecoverableError(std::make_unique<TXlsxUnreadablePartError>(
      u"The " + what + u" of the file cannot be read: " + rtl::Utf8ToUtf16(e.what()), what));
}

// What the package holds beside the sheets: custom XML stores, parts kept for a later save, the VBA
// project's bytes (kept, never run) and the places of the sheets' pivot tables. A part that cannot be read is
// reported and left out.
void LoadXlsxPackageParts(TWorkbook& book, TOpenXmlReader& reader,
                          const std::vector<std::vector<std::u16string>>& sheetExtensions) {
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
    if (at < sheetExtensions.size())
      book.XlsxTimelines[at] = ReadXlsxTimelines(reader, part, sheetExtensions[at]);
    book.XlsxSingleCells[at] = ReadXlsxSheetSingleCells(reader, part, g.TableCache);
    book.XlsxQueryTables[at] = ReadXlsxSheetQueryTables(reader, part);
  }
}

}  // namespace

void TWorkbook::LoadFromXlsx(TStream& stream, const std::u16string& fileName) {
  bool strict = false;
  const auto actions = static_cast<uint8_t>(ErrorActions());
  // An encrypted package is read through its decrypting stream, which lives as long as the reader.
  std::unique_ptr<TStream> decrypted;
  TStream* source = &stream;
  const int64_t start = stream.GetPosition();
  if (IsEncryptedPackageFile(stream)) {
    stream.SetPosition(start);
    TEncryptionData defaultOnly;
    decrypted = OpenEncryptedPackage(stream, Encryption ? *Encryption : defaultOnly);
    source = decrypted.get();
  }
  stream.SetPosition(start);
  std::unique_ptr<TOpenXmlReader> reader =
      TOpenXmlReader::CreateOnPackage(*source, true, nullptr, fileName, actions, false, true, strict);
  if (reader->NotAPackage()) RaiseXlsAdapterError(TXlsAdapterError::UnsupportedFileFormat);
  TWorkbookGlobals& g = *Globals;
  XlsxStrict = strict;

  // The load's memory is looked at as its cells are read (every few thousand cells) and as the parts'
  // bytes come (every few megabytes): one whose package inflates to more cells than the machine can hold
  // is refused before it gets there. Those moments also tell the rows read of the sheet being read, so
  // that a sheet of little but blanks still lets its caller show progress and cancel.
  const TLoadMemoryGuard memory(LoadMemoryLimit, fileName);
  TXlsxSheetDataReader* readingCells = nullptr;
  std::unique_ptr<TSheet>* readingSheet = nullptr;
  constexpr int64_t kBytesBetweenLooks = int64_t{4} << 20;
  if (reader->Package())
    reader->Package()->Zip().SetReadProgress(
        [&] {
          memory.Check();
          if (readingCells && readingSheet && !VirtualReading)
            ReportRowsRead(*readingSheet, std::max(readingCells->LastRow(), 0), readingCells->ExpectedRows);
        },
        kBytesBetweenLooks);

  TXlsxWorkbookInfo info = ReadXlsxWorkbookInfo(*reader);
  MacroEnabled = info.MacroEnabled;
  ApplyWorkbookPart(g, info);
  ApplyXlsxWorkbookProtection(g, info.KeptElements);
  // The extension list: the caches its slicers and timelines name, the other extensions as written.
  for (const auto& [ids, list] : {std::pair{&info.SlicerCacheIds, &g.SlicerCaches},
                                  std::pair{&info.TableSlicerCacheIds, &g.TableSlicerCaches},
                                  std::pair{&info.TimelineCacheIds, &g.TimelineCaches}})
    for (const std::u16string& id : *ids) {
      std::u16string xml = ReadXlsxRelatedPartRootXml(*reader, reader->MainPartName(), id);
      if (!xml.empty()) list->push_back(std::move(xml));
    }
  g.ExtLstElements = std::move(info.ExtLstElements);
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
    g.References.AddSupBook(ReadXlsxExternalLink(*reader, id, g.Dates1904).Book);
  LoadXlsxNames(std::move(info.Names));

  XlsxProperties = std::make_shared<TFileProps>();
  LoadXlsxDocumentProperties(*reader, *XlsxProperties);
  LoadXlsxStyles(*reader, g.Styles);
  g.Styles.FinishLoad(false);
  if (reader->ThemePartExists() || info.DefaultThemeVersion != 0) {
    try {
      TBytes theme = reader->ThemePartExists()
                         ? reader->ReadMainRelatedPartBytes(reader->Namespaces().RelTheme(), 0, 0)
                         : TBytes();
      g.Styles.LoadXlsxTheme(info.DefaultThemeVersion, theme.empty() ? nullptr : &theme);
    } catch (const std::exception& e) {
      // A theme that cannot be read leaves the default one; the cells still load.
      ReportUnreadablePart(u"theme", e);
    }
  }

  // A virtual reading keeps no cells: the shared strings they read go with the load.
  TVirtualCellReading* virtualReading = VirtualReading;
  TSST virtualStrings;
  TSST& strings = virtualReading ? virtualStrings : g.GetSST();
  LoadSharedStrings(*reader, strings, g.Fonts);
  // The cells formulas of the sheet being read look the workbook up through.
  std::unique_ptr<TWorkSheet> virtualCells;
  if (virtualReading) {
    std::vector<std::u16string> names;
    names.reserve(static_cast<size_t>(g.GetBoundSheetCount()));
    for (int32_t i = 0; i < g.GetBoundSheetCount(); ++i) names.push_back(g.GetBoundSheetName(i));
    virtualReading->Start(names);
    virtualCells = std::make_unique<TWorkSheet>(&g);
  }

  const int32_t xfCount = g.Styles.CellXFs.Count();
  TXlsxSheetReadSettings sheetSettings;
  if (XlsxProperties->Extended) sheetSettings.HyperlinkBase = XlsxProperties->Extended->HyperlinkBase;
  sheetSettings.InvalidHyperlinkIsError = (ErrorActions() & kInvalidHyperlinkAction) != 0;
  TDefaultFontSizes fontSizes(g.Styles, ScreenScaling);
  std::optional<double> digitWidth;
  std::optional<int32_t> rowHeight;
  sheetSettings.DefaultFontDigitWidth = [&] {
    if (!digitWidth) {
      try {
        digitWidth = ExcelMetrics::DigitWidthEx(fontSizes, true);
      } catch (const std::exception&) {
        digitWidth = 7;  // the font cannot be measured here
      }
    }
    return *digitWidth;
  };
  sheetSettings.DefaultFontRowHeight = [&] {
    if (!rowHeight) {
      try {
        rowHeight = ExcelMetrics::DefaultRowHeightForFont(g.Styles.GetDefaultFont());
      } catch (const std::exception&) {
        rowHeight = 255;
      }
    }
    return *rowHeight;
  };
  const int32_t views = g.WindowCount();
  // Formulas are read once every sheet's tables are known: a structured reference may name a table
  // of a later sheet.
  std::vector<std::vector<TXlsxCellFormula>> formulas(static_cast<size_t>(g.GetBoundSheetCount()));
  // The kept extension lists that hold timeline references, per sheet.
  std::vector<std::vector<std::u16string>> timelineExtensions(static_cast<size_t>(g.GetBoundSheetCount()));
  for (int32_t i = 0; i < g.GetBoundSheetCount(); ++i) {
    std::unique_ptr<TSheet> sheet;
    std::unique_ptr<TXlsxSheetDataReader> data;
    g.SheetCount = SheetCount();
    if (virtualReading && !virtualReading->BeginSheet(i, &virtualCells->Cells)) {
      // A sheet the reading passes over: an empty worksheet in its place, its part unread.
      sheet = std::make_unique<TWorkSheet>(&g);
      sheet->EnsureDefaults();
      Sheets.push_back(std::move(sheet));
      XlsxLegacyInfo.push_back(std::make_unique<TLegacyInfo>());
      continue;
    }
    TXlsxCfReader cf(*this, i + 1, g.Styles.Dxfs);
    TXlsxWorksheet x = ReadXlsxWorksheet(
        *reader, g.GetSheetPartName(i), &cf,
        [&](TXlsxSheetRoot root) {
          switch (root) {
            case TXlsxSheetRoot::Chart:
              sheet = std::make_unique<TWbChart>(&g);
              break;
            case TXlsxSheetRoot::Macro:
              sheet = std::make_unique<TMacroSheet>(&g);
              break;
            case TXlsxSheetRoot::Unsupported:
              sheet = std::make_unique<TWbUnsupportedSheet>(&g);
              return static_cast<TXlsxSheetDataReader*>(nullptr);
            default:
              sheet = std::make_unique<TWorkSheet>(&g);
          }
          data = std::make_unique<TXlsxSheetDataReader>(*reader, sheet->Cells, strings, g.Fonts, g.Dates1904,
                                                        xfCount);
          if (virtualReading) {
            data->SetVirtualReader(virtualReading, this, i + 1);
          } else {
            data->OnRowsRead = [this, &sheet, &memory, reading = data.get()](int32_t rows) {
              memory.Check();
              ReportRowsRead(sheet, rows, reading->ExpectedRows);
            };
            readingCells = data.get();
            readingSheet = &sheet;
          }
          return data.get();
        },
        sheetSettings);
    readingCells = nullptr;
    readingSheet = nullptr;
    // The sheet's last cell goes to the reading with the sheet that follows.
    if (virtualReading) virtualReading->EndSheet();
    if (!sheet) sheet = std::make_unique<TWorkSheet>(Globals.get());
    cf.MoveInto(sheet->ConditionalFormats);
    ApplyWorksheet(*sheet, x, views);
    for (const std::u16string& kept : x.KeptElements)
      if (kept.find(u"timelineRef") != std::u16string::npos)
        timelineExtensions[static_cast<size_t>(i)].push_back(kept);
    // What the legacy drawings hand to the drawing readers.
    auto legacy = std::make_unique<TLegacyInfo>();
    legacy->LegacyDrawingIds = x.LegacyDrawingIds;
    legacy->LegacyDrawingHFIds = x.LegacyDrawingHFIds;
    legacy->DrawingIds = x.DrawingIds;
    const std::u16string sheetPart = XlsxSheetPartName(*reader, g.GetSheetPartName(i));
    LoadXlsxSheetNotes(*this, *reader, *sheet, sheetPart, *legacy, strict);
    for (const auto& [ids, list] : {std::pair{&x.Features.SlicerIds, &sheet->SlicerList},
                                    std::pair{&x.Features.TableSlicerIds, &sheet->TableSlicerList}})
      for (const std::u16string& id : *ids) {
        std::u16string xml = ReadXlsxRelatedPartRootXml(*reader, sheetPart, id);
        if (!xml.empty()) list->push_back(std::move(xml));
      }
    XlsxLegacyInfo.push_back(std::move(legacy));
    uint16_t kind = x.Root == TXlsxSheetRoot::Chart ? 2 : x.Root == TXlsxSheetRoot::Macro ? 1 : 0;
    TBoundSheetRecord& entry = g.BoundSheets.Get(i);
    entry.OptionFlags = static_cast<uint16_t>((entry.OptionFlags & 0xFF) | (kind << 8));
    sheet->EnsureDefaults();
    // The drawings after the sheet's cells, rows and columns: their anchors are measured on them.
    LoadXlsxSheetDrawings(*reader, g.GetSheetPartName(i), x.DrawingIds, *sheet, g.Styles,
                          x.Root == TXlsxSheetRoot::Chart, XlsxLegacyInfo.back().get());
    Sheets.push_back(std::move(sheet));
    AddLoadedTables(i, std::move(x.Tables));
    if (data) formulas[static_cast<size_t>(i)] = std::move(data->Formulas);
  }
  for (int32_t i = 0; i < SheetCount(); ++i) {
    LoadXlsxFormulas(*Sheets[static_cast<size_t>(i)], i + 1, formulas[static_cast<size_t>(i)]);
    LoadXlsxTableFormulas(*this, *Sheets[static_cast<size_t>(i)], i + 1);
  }
  for (int32_t i = 0; i < SheetCount() && static_cast<size_t>(i) < XlsxLegacyInfo.size(); ++i)
    AddXlsxLegacyObjects(*this, *Sheets[static_cast<size_t>(i)], i, *XlsxLegacyInfo[static_cast<size_t>(i)]);
  LoadXlsxCharts(*this, *reader);
  for (int32_t i = 0; i < SheetCount(); ++i) TieXlsxChartsToFrames(*Sheets[static_cast<size_t>(i)]);
  LoadXlsxPackageParts(*this, *reader, timelineExtensions);
  ReportMissingTableStyles();
  g.SheetCount = SheetCount();
  SetSheetsWindowCount();
  BindSheets();
}

}  // namespace workbook
