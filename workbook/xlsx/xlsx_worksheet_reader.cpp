#include "workbook/xlsx/xlsx_worksheet_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/rtl/convert.h"
#include "workbook/cells/cell_address.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/package/openxml_namespaces.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_cf_reader.h"
#include "workbook/xlsx/xlsx_font_reader.h"
#include "workbook/xlsx/xlsx_sheet_features.h"
#include "workbook/xlsx/xlsx_table_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

// Numbers scaled into 32 bits: a size past what a whole number holds is cut at its end rather than refusing
// the sheet.
int32_t ScaledInt32(double value, bool round) {
  const double v = round ? std::nearbyint(value) : std::trunc(value);
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// The widest a column can be, in characters.
constexpr double kMaxColumnChars = 255;

void SetBit(uint16_t& word, uint16_t bit, bool on) {
  if (on)
    word = static_cast<uint16_t>(word | bit);
  else
    word = static_cast<uint16_t>(word & ~bit);
}

int32_t PaneFromName(std::u16string_view name) {
  if (name == u"bottomRight") return 0;
  if (name == u"topRight") return 1;
  if (name == u"bottomLeft") return 2;
  return 3;
}

// A cell reference of an attribute as 0-based row and column; false when there is none or it does not
// parse (traced).
bool ReadCellAttribute(TOpenXmlReader& reader, std::u16string_view name, int32_t& row, int32_t& col) {
  const TCellAddress a = reader.GetAttributeCellAddress(name);
  if (a.IsNull()) return false;
  row = a.Row - 1;
  col = a.Col - 1;
  return true;
}

void ReadSheetPr(TOpenXmlReader& reader, TXlsxWorksheet& sheet) {
  int32_t row = 0, col = 0;
  if (ReadCellAttribute(reader, u"syncRef", row, col)) {
    sheet.HasSync = true;
    sheet.SyncRow = row;
    sheet.SyncCol = col;
  }
  SetBit(sheet.WsBool, 0x1000, reader.GetAttributeBool(u"syncHorizontal", false));
  SetBit(sheet.WsBool, 0x2000, reader.GetAttributeBool(u"syncVertical", false));
  SetBit(sheet.WsBool, 0x8000, reader.GetAttributeBool(u"transitionEntry", false));
  SetBit(sheet.WsBool, 0x4000, reader.GetAttributeBool(u"transitionEvaluation", false));
  if (!reader.GetAttributeBool(u"published", true)) {
    sheet.HasSheetExt = true;
    sheet.Published = false;
  }
  if (!reader.GetAttributeBool(u"enableFormatConditionsCalculation", true)) {
    sheet.HasSheetExt = true;
    sheet.ConditionalFormatsCalculated = false;
  }
  sheet.CodeName = reader.GetAttribute(u"codeName");
  sheet.FilterMode = reader.GetAttributeBool(u"filterMode", false);
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local == u"tabColor") {
      sheet.HasSheetExt = true;
      sheet.TabColor = ReadXlsxColor(reader, 0);
      reader.SkipElement();
    } else if (local == u"outlinePr") {
      SetBit(sheet.WsBool, 0x0020, reader.GetAttributeBool(u"applyStyles", false));
      SetBit(sheet.WsBool, 0x0040, reader.GetAttributeBool(u"summaryBelow", true));
      SetBit(sheet.WsBool, 0x0080, reader.GetAttributeBool(u"summaryRight", true));
      SetBit(sheet.WsBool, 0x0400, reader.GetAttributeBool(u"showOutlineSymbols", true));
      reader.SkipElement();
    } else if (local == u"pageSetUpPr") {
      SetBit(sheet.WsBool, 0x0001, reader.GetAttributeBool(u"autoPageBreaks", true));
      SetBit(sheet.WsBool, 0x0100, reader.GetAttributeBool(u"fitToPage", false));
      reader.SkipElement();
    } else {
      reader.ReadOuterXml();
    }
  });
}

void ReadSheetFormatPr(TOpenXmlReader& reader, TXlsxWorksheet& sheet,
                       const TXlsxSheetReadSettings& settings) {
  sheet.HasFormatPr = true;
  double base = reader.GetAttributeDouble(u"baseColWidth", 8);
  if (!(base > 0)) base = 8;
  base = std::min(base, kMaxColumnChars);
  if (reader.GetAttribute(u"defaultColWidth").empty()) {
    const double digitWidth = settings.DefaultFontDigitWidth ? settings.DefaultFontDigitWidth() : 7;
    sheet.DefaultColWidth = XlsxDefaultColWidth(base, digitWidth);
  } else {
    sheet.DefaultColWidth = ScaledInt32(
        std::clamp(reader.GetAttributeDouble(u"defaultColWidth", 0), 0.0, kMaxColumnChars) * 256, false);
  }
  int32_t height;
  if (!reader.GetAttribute(u"defaultRowHeight").empty())
    height = ScaledInt32(reader.GetAttributeDouble(u"defaultRowHeight", 0) * 20, false);
  else
    height = settings.DefaultFontRowHeight ? settings.DefaultFontRowHeight() : 255;
  sheet.DefaultRowHeight = height < 0 ? 0 : height > 8190 ? 8190 : height;
  uint16_t options = 0;
  SetBit(options, 0x1, reader.GetAttributeBool(u"customHeight", false));
  SetBit(options, 0x2, reader.GetAttributeBool(u"zeroHeight", false));
  SetBit(options, 0x4, reader.GetAttributeBool(u"thickTop", false));
  SetBit(options, 0x8, reader.GetAttributeBool(u"thickBottom", false));
  sheet.DefaultRowOptions = options;
  reader.SkipElement();
}

void ReadCol(TOpenXmlReader& reader, TXlsxWorksheet& sheet) {
  const int32_t min = reader.GetAttributeInt(u"min", -1);
  const int32_t max = reader.GetAttributeInt(u"max", -1);
  if (min <= 0 || max <= 0) return;
  const bool hasWidth = !reader.GetAttribute(u"width").empty();
  TXlsxColumn c;
  c.Width = ScaledInt32(reader.GetAttributeDouble(u"width", 8.43) * 256, true);
  c.XF = reader.GetAttributeInt(u"style", 0);
  int32_t options = 0;
  if (reader.GetAttributeBool(u"hidden", false)) options |= 0x1;
  if (reader.GetAttributeBool(u"customWidth", false) && hasWidth) options |= 0x2;
  if (reader.GetAttributeBool(u"bestFit", false)) options |= 0x4;
  if (reader.GetAttributeBool(u"phonetic", false)) options |= 0x8;
  options |= (reader.GetAttributeInt(u"outlineLevel", 0) & 7) << 8;
  if (reader.GetAttributeBool(u"collapsed", false)) options |= 0x1000;
  c.Options = options;
  // Columns past the sheet's last one are cut at it; a range that starts past it holds nothing.
  if (min > XlsxMaxColumns) return;
  c.First = min - 1;
  c.Last = (max > XlsxMaxColumns ? XlsxMaxColumns : max) - 1;
  if (c.Last < c.First) return;
  sheet.Columns.push_back(c);
}

void ReadBreaks(TOpenXmlReader& reader, std::vector<TXlsxPageBreak>& breaks) {
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local == u"brk" && reader.GetAttributeBool(u"man", false)) {
      breaks.push_back(TXlsxPageBreak{reader.GetAttributeInt(u"id", 0), reader.GetAttributeInt(u"min", 0),
                                      reader.GetAttributeInt(u"max", 0)});
    }
    if (local == u"brk")
      reader.SkipElement();
    else
      reader.ReadOuterXml();
  });
}

void ReadMergeCells(TOpenXmlReader& reader, TXlsxWorksheet& sheet) {
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local != u"mergeCell") {
      reader.ReadOuterXml();
      return;
    }
    TXlsCellRange r = reader.GetAttributeRange(u"ref", false);
    reader.SkipElement();
    if (r.IsNull()) return;
    if (r.Top < 0 || r.Left < 0 || r.Bottom < r.Top || r.Right < r.Left) return;
    if (r.Bottom >= XlsxMaxRows || r.Right >= XlsxMaxColumns) return;
    if (r.Top == r.Bottom && r.Left == r.Right) return;
    sheet.MergedCells.push_back(r);
  });
}

void ReadPane(TOpenXmlReader& reader, TXlsxSheetView& view) {
  view.HasPane = true;
  view.XSplit = ScaledInt32(reader.GetAttributeDouble(u"xSplit", 0), false);
  view.YSplit = ScaledInt32(reader.GetAttributeDouble(u"ySplit", 0), false);
  int32_t row = 0, col = 0;
  if (ReadCellAttribute(reader, u"topLeftCell", row, col)) {
    view.PaneTopRow = row;
    view.PaneLeftCol = col;
  }
  view.ActivePane = PaneFromName(reader.GetAttribute(u"activePane"));
  const std::u16string state = reader.GetAttribute(u"state");
  if (state == u"frozen") {
    view.Options |= 0x108;
  } else if (state == u"frozenSplit") {
    view.Options |= 0x8;
  }
  reader.SkipElement();
}

void ReadSelection(TOpenXmlReader& reader, TXlsxSheetView& view) {
  TXlsxSelection s;
  ReadCellAttribute(reader, u"activeCell", s.ActiveRow, s.ActiveCol);
  s.Pane = PaneFromName(reader.GetAttribute(u"pane"));
  s.Ranges = reader.GetAttributeRangeList(u"sqref", false);
  s.ActiveRange = reader.GetAttributeInt(u"activeCellId", 0);
  reader.SkipElement();
  for (TXlsxSelection& old : view.Selections) {
    if (old.Pane == s.Pane) {
      old = std::move(s);
      return;
    }
  }
  view.Selections.push_back(std::move(s));
}

TXlsxSheetView ReadSheetView(TOpenXmlReader& reader) {
  TXlsxSheetView v;
  v.GridColorIndex = reader.GetAttributeInt(u"colorId", 64);
  const std::u16string mode = reader.GetAttribute(u"view");
  uint16_t o = 0;
  SetBit(o, 0x1, reader.GetAttributeBool(u"showFormulas", false));
  SetBit(o, 0x2, reader.GetAttributeBool(u"showGridLines", true));
  SetBit(o, 0x4, reader.GetAttributeBool(u"showRowColHeaders", true));
  SetBit(o, 0x10, reader.GetAttributeBool(u"showZeros", true));
  SetBit(o, 0x20, reader.GetAttributeBool(u"defaultGridColor", true));
  SetBit(o, 0x40, reader.GetAttributeBool(u"rightToLeft", false));
  SetBit(o, 0x80, reader.GetAttributeBool(u"showOutlineSymbols", true));
  SetBit(o, 0x200, reader.GetAttributeBool(u"tabSelected", false));
  SetBit(o, 0x800, mode == u"pageBreakPreview");
  v.Options = o;
  ReadCellAttribute(reader, u"topLeftCell", v.TopRow, v.LeftCol);
  v.WorkbookViewId = reader.GetAttributeInt(u"workbookViewId", 0);
  v.PageLayoutZoom = reader.GetAttributeInt(u"zoomScalePageLayoutView", 0);
  v.PageLayout = mode == u"pageLayout";
  v.Ruler = reader.GetAttributeBool(u"showRuler", true);
  v.WhiteSpaceHidden = !reader.GetAttributeBool(u"showWhiteSpace", true);
  if (!reader.GetAttribute(u"zoomScale").empty()) v.Zoom = reader.GetAttributeInt(u"zoomScale", 100);
  v.ZoomToFit = reader.GetAttributeBool(u"zoomToFit", false);
  v.ZoomNormal = reader.GetAttributeInt(u"zoomScaleNormal", 0);
  v.ZoomPageBreakPreview = reader.GetAttributeInt(u"zoomScaleSheetLayoutView", 0);
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local == u"pane")
      ReadPane(reader, v);
    else if (local == u"selection")
      ReadSelection(reader, v);
    else if (local == u"pivotSelection")
      reader.ReadOuterXml();
    else
      v.KeptElements.push_back(reader.ReadOuterXml());
  });
  return v;
}

void ReadSheetViews(TOpenXmlReader& reader, TXlsxWorksheet& sheet) {
  ForEachXlsxChild(reader, [&](const std::u16string& local) {
    if (local == u"sheetView")
      sheet.Views.push_back(ReadSheetView(reader));
    else
      sheet.SheetViewsKept.push_back(reader.ReadOuterXml());
  });
}

// The last row a reference such as "A1:J300" names (300); 0 when it names none.
int32_t LastRowOfRef(std::u16string_view ref) {
  size_t end = ref.size();
  while (end > 0 && (ref[end - 1] == u' ' || ref[end - 1] == u'\t')) --end;
  size_t start = end;
  while (start > 0 && ref[start - 1] >= u'0' && ref[start - 1] <= u'9' && end - start < 8) --start;
  const auto row = static_cast<int32_t>(rtl::ReadDigits(ref.substr(0, end), start).Value);
  return row <= XlsxMaxRows ? row : 0;
}

void ReadWorksheetRoot(TOpenXmlReader& reader, TXlsxWorksheet& sheet, TXlsxSheetDataReader* cells,
                       TXlsxCfReader* cf, const TXlsxSheetReadSettings& settings) {
  reader.PushFileFormatLevel(TExcelFileFormat::v2013);
  if (reader.IsEmptyElement()) {
    reader.PopFileFormatLevel();
    reader.Read();
    return;
  }
  const std::u16string raw = reader.GetRawName();
  if (!reader.Read()) {
    reader.PopFileFormatLevel();
    return;
  }
  while (!reader.AtEndOfRestoringLevel(raw)) {
    if (reader.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    const std::u16string local = reader.GetLocalName();
    if (local == u"sheetData") {
      if (cells)
        cells->ReadSheetData();
      else
        reader.ReadOuterXml();
    } else if (local == u"sheetPr") {
      ReadSheetPr(reader, sheet);
    } else if (local == u"dimension") {
      sheet.Dimension = reader.GetAttribute(u"ref");
      if (cells) cells->ExpectedRows = LastRowOfRef(sheet.Dimension);
      reader.ReadOuterXml();
    } else if (local == u"sheetViews") {
      ReadSheetViews(reader, sheet);
    } else if (local == u"sheetFormatPr") {
      ReadSheetFormatPr(reader, sheet, settings);
      if (cells) cells->DefaultRowHeight = sheet.DefaultRowHeight;
    } else if (local == u"cols") {
      ForEachXlsxChild(reader, [&](const std::u16string& child) {
        if (child == u"col") {
          ReadCol(reader, sheet);
          reader.SkipElement();
        } else {
          reader.ReadOuterXml();
        }
      });
    } else if (local == u"mergeCells") {
      ReadMergeCells(reader, sheet);
    } else if (local == u"rowBreaks") {
      ReadBreaks(reader, sheet.RowBreaks);
    } else if (local == u"colBreaks") {
      ReadBreaks(reader, sheet.ColBreaks);
    } else if (local == u"autoFilter") {
      sheet.AutoFilterRange = reader.GetAttributeRange(u"ref", false);
      ForEachXlsxChild(reader,
                       [&](const std::u16string&) { sheet.AutoFilterKept.push_back(reader.ReadOuterXml()); });
    } else if (local == u"drawing" || local == u"legacyDrawing" || local == u"legacyDrawingHF") {
      std::vector<std::u16string>& ids = local == u"drawing"         ? sheet.DrawingIds
                                         : local == u"legacyDrawing" ? sheet.LegacyDrawingIds
                                                                     : sheet.LegacyDrawingHFIds;
      ids.push_back(reader.GetRelAttribute(u"id"));
      reader.SkipElement();
    } else if (local == u"tableParts") {
      ReadXlsxTableParts(reader, sheet.Tables);
    } else if (cf && local == u"conditionalFormatting") {
      cf->ReadConditionalFormatting(reader);
    } else if (cf && local == u"extLst") {
      sheet.KeptElements.push_back(cf->ReadExtensionList(reader));
      ReadXlsxSheetFeatureExtensions(sheet.KeptElements.back(), sheet.Features);
    } else if (ReadXlsxSheetFeature(reader, sheet.Features, settings)) {
    } else if (local == u"sheetCalcPr" || local == u"scenarios" || local == u"sortState" ||
               local == u"dataConsolidate" || local == u"customSheetViews" || local == u"phoneticPr" ||
               local == u"customProperties" || local == u"cellWatches" || local == u"ignoredErrors" ||
               local == u"smartTags" || local == u"webPublishItems") {
      reader.ReadOuterXml();
    } else {
      // Conditional formats, tables, extensions and anything unknown: kept as written.
      sheet.KeptElements.push_back(reader.ReadOuterXml());
      if (local == u"extLst") ReadXlsxSheetFeatureExtensions(sheet.KeptElements.back(), sheet.Features);
    }
  }
}

bool IsMacroRoot(TOpenXmlReader& reader, const std::u16string& local) {
  return local == u"macrosheet" ||
         reader.GetNamespaceUri() == u"http://schemas.microsoft.com/office/excel/2006/main";
}

}  // namespace

int32_t XlsxDefaultColWidth(double n, double w) {
  const int32_t rw = static_cast<int32_t>(std::nearbyint(w));
  const int32_t rn = static_cast<int32_t>(std::nearbyint(n));
  int32_t start = (static_cast<int32_t>(std::trunc((w + 3) / 16)) + 1) * 8 + (4 - ((rw + 4) % 8)) * (rn % 8);
  const int32_t hi = static_cast<int32_t>(std::trunc((w - 1) / 4)) * 2 + 10;
  while (start < hi - 7) start += 8;
  while (start > hi) start -= 8;
  const double width = std::trunc((n * w + start) / w * 256) / 256;
  return ScaledInt32(width * 256, false);
}

TXlsxWorksheet ReadXlsxWorksheet(TOpenXmlReader& reader, std::u16string_view relationshipId,
                                 const std::function<TXlsxSheetDataReader*(TXlsxSheetRoot)>& onRoot) {
  return ReadXlsxWorksheet(reader, relationshipId, nullptr, onRoot);
}

TXlsxWorksheet ReadXlsxWorksheet(TOpenXmlReader& reader, std::u16string_view relationshipId,
                                 TXlsxCfReader* conditionalFormats,
                                 const std::function<TXlsxSheetDataReader*(TXlsxSheetRoot)>& onRoot,
                                 const TXlsxSheetReadSettings& settings) {
  TXlsxWorksheet sheet;
  std::u16string id(relationshipId);
  while (!id.empty() && (id.back() == u' ' || id.back() == u'\t')) id.pop_back();
  while (!id.empty() && (id.front() == u' ' || id.front() == u'\t')) id.erase(0, 1);
  if (id.empty()) return sheet;

  // A sheet whose part the package lacks is an empty worksheet unless missing parts are errors.
  std::u16string partName;
  const std::u16string& main = reader.MainPartName();
  const TRelationship* rel =
      reader.Package() ? reader.Package()->GetPartRelationships(main).Find(id) : nullptr;
  if (rel && !rel->IsExternal()) partName = ResolvePartTarget(main, rel->Target);
  if (partName.empty() || !reader.Package()->PartExists(partName)) {
    reader.HandleMissingPart(partName.empty() ? id : partName);
    return sheet;
  }
  reader.SelectWorkbookRelatedPart(id);
  bool seenRoot = false;
  ForEachXlsxRoot(reader, [&](const std::u16string& local) {
    if (seenRoot) {
      reader.ReadOuterXml();
      return;
    }
    seenRoot = true;
    if (local == u"worksheet") {
      sheet.Root = TXlsxSheetRoot::Worksheet;
    } else if (local == u"chartsheet") {
      sheet.Root = TXlsxSheetRoot::Chart;
    } else if (local == u"dialogsheet") {
      sheet.Root = TXlsxSheetRoot::Dialog;
    } else if (IsMacroRoot(reader, local)) {
      sheet.Root = TXlsxSheetRoot::Macro;
    } else {
      sheet.Root = TXlsxSheetRoot::Unsupported;
      onRoot(sheet.Root);
      sheet.KeptRoot = reader.ReadOuterXml();
      return;
    }
    ReadWorksheetRoot(reader, sheet, onRoot(sheet.Root), conditionalFormats, settings);
  });
  return sheet;
}

}  // namespace workbook
