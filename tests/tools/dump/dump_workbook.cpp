// Workbooks through the workbook engine: the workbook line, then each sheet's line followed by its
// cells (value, shown text, formula) and the later line kinds that --parts asks for.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/tools/dump/registry.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_sheet_drawing.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/cell_value.h"
#include "workbook/cells/note_record.h"
#include "workbook/charts/chart_series_refs.h"
#include "workbook/charts/xlsx_chart_refs.h"
#include "workbook/foundations/document_properties.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/workbook_protection.h"
#include "workbook/styles/cf_rules.h"
#include "workbook/styles/dxf_record.h"

namespace tessdump {
void DumpPageSetupLines(const workbook::TSheet& sheet, int32_t n, std::ostream& out);
void DumpControlLines(const workbook::TSheet& sheet, int32_t n, std::ostream& out);
void DumpDrawingObjectLines(const workbook::TSheet& sheet, int32_t n, std::ostream& out);
void DumpShapeFills(workbook::TXlsFile& xls, int32_t n, std::ostream& out);
void DumpShapeLines(workbook::TXlsFile& xls, int32_t n, std::ostream& out);
}  // namespace tessdump

namespace {

using tessdump::Field;

const char* KindName(workbook::TSheetType t) {
  switch (t) {
    case workbook::TSheetType::Chart:
      return "chart";
    case workbook::TSheetType::Macro:
      return "macro";
    case workbook::TSheetType::Dialog:
      return "dialog";
    case workbook::TSheetType::Other:
      return "other";
    default:
      return "worksheet";
  }
}

const char* VisibilityName(workbook::TXlsSheetVisible v) {
  switch (v) {
    case workbook::TXlsSheetVisible::Hidden:
      return "hidden";
    case workbook::TXlsSheetVisible::VeryHidden:
      return "veryhidden";
    default:
      return "visible";
  }
}

std::string CellText(int32_t row0, int32_t col0) {
  return rtl::Utf16ToUtf8(workbook::ColumnToLetters(col0 + 1)) + std::to_string(row0 + 1);
}

// The sheet-geometry lines of one sheet: merged ranges, columns and rows that differ from the sheet's
// defaults, outline levels, the first window's zoom, frozen cell and tab selection, the orientation.
void DumpGeometry(workbook::TSheet& sheet, int32_t n, std::ostream& out) {
  const tessdump::Options& o = tessdump::RunOptions();
  if (o.WantsPart("merge")) {
    for (int32_t i = 0; i < sheet.MergedCells.Count(); ++i) {
      const workbook::TXlsCellRange& r = sheet.MergedCells.Item(i);
      out << "merge\t" << n << "\t" << CellText(r.Top, r.Left) << ":" << CellText(r.Bottom, r.Right) << "\n";
    }
  }
  if (o.WantsPart("colwidth")) {
    // Columns whose width is not the one most columns of the sheet have (writers that describe every
    // column would otherwise print them all), and hidden columns.
    std::map<int32_t, int32_t> counts;
    for (int32_t c = 0; c < workbook::TColInfoList::EndPosition; ++c) ++counts[sheet.GetColWidth(c, false)];
    int32_t standard = sheet.GetDefaultColWidth();
    for (const auto& [width, count] : counts)
      if (count > counts[standard]) standard = width;
    for (int32_t c = 0; c < workbook::TColInfoList::EndPosition; ++c) {
      if (!sheet.Columns.HasColInfo(c)) continue;
      const int32_t width = sheet.GetColWidth(c, false);
      const bool hidden = sheet.Columns.GetColHidden(c);
      if (width == standard && !hidden) continue;
      out << "colwidth\t" << n << "\t" << c + 1 << "\t" << width << "\t" << (hidden ? 1 : 0) << "\n";
    }
  }
  const int32_t rows = sheet.Cells.Count();
  if (o.WantsPart("rowheight")) {
    const int32_t standard = sheet.GetDefaultRowHeight();
    for (int32_t r = 0; r < rows; ++r) {
      if (!sheet.Cells.HasRowRecord(r)) continue;
      const int32_t height = sheet.GetRowHeight(r, false);
      const bool hidden = sheet.GetRowHidden(r);
      if (height == standard && !hidden) continue;
      out << "rowheight\t" << n << "\t" << r + 1 << "\t" << height << "\t" << (hidden ? 1 : 0) << "\n";
    }
  }
  if (o.WantsPart("outline")) {
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t level = sheet.Cells.HasRowRecord(r) ? (sheet.Cells.GetRowOptions(r) & 7) : 0;
      if (level > 0) out << "outline\t" << n << "\trow\t" << r + 1 << "\t" << level << "\n";
    }
    for (int32_t c = 0; c < workbook::TColInfoList::EndPosition; ++c) {
      const workbook::TColInfo* info = sheet.Columns.FindColInfo(c);
      if (info && info->OutlineLevel() > 0)
        out << "outline\t" << n << "\tcol\t" << c + 1 << "\t" << info->OutlineLevel() << "\n";
    }
  }
  if (o.WantsPart("view") && sheet.WindowCount() > 0) {
    const workbook::TWindow& w = *sheet.Windows[0];
    const std::string frozen = w.GetFrozen() ? CellText(w.FrozenRows(), w.FrozenCols()) : "-";
    out << "view\t" << n << "\t" << sheet.GetSheetZoom(0) << "\t" << frozen << "\t"
        << (sheet.GetSheetSelected(0) ? 1 : 0) << "\n";
  }
  if (o.WantsPart("page")) {
    out << "page\t" << n << "\t" << (sheet.GetPrintLandscape() ? "landscape" : "portrait") << "\n";
    tessdump::DumpPageSetupLines(sheet, n, out);
  }
}

// The comment lines of one sheet in row and column order: cell, author, text.
void DumpComments(const workbook::TSheet& sheet, int32_t n, std::ostream& out) {
  for (int32_t r = 0; r < sheet.Notes.Count(); ++r) {
    for (int32_t i = 0, col = 0; i < sheet.Notes.CountInRow(r); ++i) {
      const workbook::TNoteRecord* note = sheet.Notes.NoteAt(r, i, col);
      if (!note) continue;
      out << "comment\t" << n << "\t" << CellText(r, col) << "\t" << Field(note->Author) << "\t"
          << Field(note->GetText().Text()) << "\n";
    }
  }
}

std::string ColorText(const workbook::TExcelColor& c, const workbook::IWorkbookColors* colors) {
  const workbook::TUIColor u = c.ToColor(colors);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", u.R(), u.G(), u.B());
  return buf;
}

// A rule formula's text at the cell; "?" for bytes the formula reader cannot read.
std::string RuleText(const workbook::TRuleFormula& f, workbook::IFormulaWorkbook& book, int32_t row,
                     int32_t col) {
  try {
    return Field(workbook::RuleFormulaText(f, book, row, col));
  } catch (const std::exception&) {
    return "?";
  }
}

std::string ValuesText(const workbook::TConditionalFormatValueListDXF& values,
                       workbook::IFormulaWorkbook& book, int32_t row, int32_t col) {
  std::string out;
  for (const auto& v : values) {
    if (!out.empty()) out += ",";
    out += workbook::CfvoTypeName(v.ValueType);
    if (v.Formula.Present) out += ":" + RuleText(v.Formula, book, row, col);
    if (!v.GreaterOrEqual) out += ":gt";
  }
  return out;
}

// The conditional-format lines of a sheet, one per rule in format and rule order: sheet, the format's
// 1-based ranges (space-separated), priority, kind, the kind's settings (space-separated key=value),
// the two formula texts at the format's top-left cell, the font and fill the rule's format applies.
void DumpConditionalFormats(const workbook::TXlsFile& xls, int32_t n, std::ostream& out) {
  using namespace workbook;
  TSheet& sheet = workbook::TXlsFileInternals::GetSheet(xls, n);
  const TWorkbookStyles& styles = sheet.Globals->Styles;
  IFormulaWorkbook& book = xls.FormulaWorkbook();
  const TConditionalFormatDXFList& list = sheet.ConditionalFormats;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TConditionalFormatDXF& f = list.GetItem(i);
    std::string ranges;
    for (const TExcelRange& r : f.Ranges) {
      if (!ranges.empty()) ranges += " ";
      ranges += CellText(r.FirstRow, r.FirstCol);
      if (r.LastRow != r.FirstRow || r.LastCol != r.FirstCol) ranges += ":" + CellText(r.LastRow, r.LastCol);
    }
    const int32_t row = f.Bounds.FirstRow, col = f.Bounds.FirstCol;
    for (const TConditionalFormatRuleDXF& rule : f.Rules) {
      std::string params = std::string("stop=") + (rule.StopIfTrue ? "1" : "0");
      auto add = [&](const std::string& key, const std::string& value) { params += " " + key + "=" + value; };
      switch (rule.RuleType) {
        case TConditionalFormatKind::CellIs:
          add("op", std::to_string(rule.Operator));
          break;
        case TConditionalFormatKind::Top10:
          add("rank", std::to_string(rule.Rank));
          add("bottom", rule.Bottom ? "1" : "0");
          add("percent", rule.Percent ? "1" : "0");
          break;
        case TConditionalFormatKind::AboveAverage:
          add("below", rule.BelowAverage ? "1" : "0");
          add("equal", rule.EqualAverage ? "1" : "0");
          add("stddev", std::to_string(rule.StdDev));
          break;
        case TConditionalFormatKind::TimePeriod:
          add("period", std::to_string(rule.TimePeriod));
          break;
        case TConditionalFormatKind::ContainsText:
        case TConditionalFormatKind::NotContainsText:
        case TConditionalFormatKind::BeginsWith:
        case TConditionalFormatKind::EndsWith:
          try {
            add("text", Field(rule.GetTextRuleText(book, row, col)));
          } catch (const std::exception&) {
            add("text", "?");
          }
          break;
        default:
          break;
      }
      if (const auto* d = rule.ColorScaleDef.get()) {
        add("values", ValuesText(d->Values, book, row, col));
        std::string colors;
        for (const TExcelColor& c : d->Colors) colors += (colors.empty() ? "" : ",") + ColorText(c, &styles);
        add("colors", colors);
      }
      if (const auto* d = rule.DataBarDef.get()) {
        add("values", ValuesText(d->Values, book, row, col));
        add("color", ColorText(d->FillColor, &styles));
        add("length", std::to_string(d->MinLength) + "-" + std::to_string(d->MaxLength));
        add("axis", std::to_string(d->AxisPosition));
        add("showvalue", d->ShowValue ? "1" : "0");
        // The options of the 2010 extension, where they differ from a plain bar.
        if (d->Direction != 0) add("direction", std::to_string(d->Direction));
        if (!d->Gradient) add("gradient", "0");
        if (d->Border) add("border", ColorText(d->BorderColor, &styles));
        const std::string negative = ColorText(d->NegativeFillColor, &styles);
        if (!d->NegativeBarColorSameAsPositive && !d->NegativeFillColor.IsAutomatic() &&
            negative != ColorText(d->FillColor, &styles))
          add("negative", negative);
      }
      if (const auto* d = rule.IconSetDef.get()) {
        const char* name = IconSetName(d->IconSet);
        add("set", name ? name : "none");
        add("values", ValuesText(d->Values, book, row, col));
        add("reverse", d->Reverse ? "1" : "0");
        add("showvalue", d->ShowValue ? "1" : "0");
        if (!d->CustomIcons.empty()) {
          std::string icons;
          for (const auto& icon : d->CustomIcons)
            icons += (icons.empty() ? "" : ",") + std::to_string(static_cast<int32_t>(icon.IconSet)) + ":" +
                     std::to_string(icon.Index);
          add("icons", icons);
        }
      }
      std::string font = "-", fill = "-";
      if (rule.DxfIndex >= 0 && rule.DxfIndex < styles.Dxfs.Count()) {
        const TDXFRecord& d = *styles.Dxfs.GetItem(rule.DxfIndex);
        font.clear();
        if (d.FontFlags.StyleMask & TWbFontStyle::Bold)
          font += (d.Font.Style & TWbFontStyle::Bold) ? "bold " : "notbold ";
        if (d.FontFlags.StyleMask & TWbFontStyle::Italic)
          font += (d.Font.Style & TWbFontStyle::Italic) ? "italic " : "notitalic ";
        if (d.FontFlags.Color) font += ColorText(d.Font.Color, &styles);
        while (!font.empty() && font.back() == ' ') font.pop_back();
        if (font.empty()) font = "-";
        if (d.FillFlags.FgColor || d.FillFlags.BgColor) {
          TWbFillPattern cell = TWbFillPattern::Create();
          d.ApplyFillTo(cell);
          fill = ColorText(cell.FgColor, &styles);
        }
      }
      out << "cf\t" << n << "\t" << ranges << "\t" << rule.Priority << "\t"
          << ConditionalFormatKindName(rule.RuleType) << "\t" << params << "\t"
          << RuleText(rule.Formula1, book, row, col) << "\t" << RuleText(rule.Formula2, book, row, col)
          << "\t" << font << "\t" << fill << "\n";
    }
  }
}

// Appends a text as one field of a dump line (see Field).
void AppendField(std::string& line, std::u16string_view text) {
  for (size_t i = 0; i < text.size();) {
    const char32_t c = text[i] < 0x80 ? text[i++] : rtl::ReadCodePoint(text, i);
    switch (c) {
      case u'\\':
        line += "\\\\";
        break;
      case u'\t':
        line += "\\t";
        break;
      case u'\n':
        line += "\\n";
        break;
      case u'\r':
        line += "\\r";
        break;
      default:
        if (c < 0x80)
          line += static_cast<char>(c);
        else
          rtl::AppendUtf8(line, c);
    }
  }
}

// Appends the cell's A1 name (0-based row and column).
void AppendCellName(std::string& line, int32_t row0, int32_t col0) {
  char letters[8];
  int n = 0;
  for (int32_t c = col0 + 1; c > 0 && n < 8; c = (c - 1) / 26)
    letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  while (n > 0) line += letters[--n];
  char digits[16];
  const auto r = std::to_chars(digits, digits + sizeof digits, row0 + 1);
  line.append(digits, r.ptr);
}

// The cell lines of a sheet in row-then-column order: kind and raw value (a formula's cached result),
// the text the grid shows, the formula text. Blank cells only where their format is not the default.
// The lines of a row are written out together.
void DumpCells(const workbook::TXlsFile& xls, int32_t n, int32_t defaultXF, std::ostream& out) {
  const workbook::TCellList& cells = workbook::TXlsFileInternals::GetSheet(xls, n).Cells;
  char sheet[16];
  const std::string_view sheetText(
      sheet, static_cast<size_t>(std::to_chars(sheet, sheet + sizeof sheet, n).ptr - sheet));
  std::string lines;
  workbook::TCellValue v;
  std::u16string shown;
  for (int32_t r = 0; r < cells.Count(); ++r) {
    const workbook::TCellAndRowRecordList* row = cells.CellRow(r);
    lines.clear();
    for (int32_t i = 0; row && i < row->Count(); ++i) {
      const int32_t col = row->At(i).Col();
      int32_t xf = -1;
      xls.GetCellValueAndString(n, r + 1, col + 1, v, xf, shown);
      const bool formula = v.IsFormula();
      const workbook::TSingleFormulaValue result = formula ? v.AsFormula().Result : v.ToFormulaValue();
      const char* kind = nullptr;
      if (result.IsNumber() || result.IsDateTime()) {
        kind = "number";
      } else if (result.IsString()) {
        kind = "string";
      } else if (result.IsBoolean()) {
        kind = "bool";
      } else if (result.IsError()) {
        kind = "error";
      } else {
        if (!formula && xf == defaultXF) continue;
        kind = "blank";
      }
      lines += "cell\t";
      lines += sheetText;
      lines += '\t';
      AppendCellName(lines, r, col);
      lines += '\t';
      lines += kind;
      lines += '\t';
      if (result.IsNumber() || result.IsDateTime()) {
        // The shortest text that reads back as the same double.
        char buf[64];
        const auto end =
            std::to_chars(buf, buf + sizeof buf, result.IsNumber() ? result.AsNumber() : result.AsDateTime());
        lines.append(buf, end.ptr);
      } else if (result.IsString()) {
        AppendField(lines, result.AsString());
      } else if (result.IsBoolean()) {
        lines += result.AsBoolean() ? "TRUE" : "FALSE";
      } else if (result.IsError()) {
        AppendField(lines, workbook::ErrorCodeToText(result.AsError()));
      }
      lines += '\t';
      AppendField(lines, shown);
      lines += '\t';
      if (formula) AppendField(lines, v.AsFormula().Text);
      lines += '\n';
    }
    out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  }
}

std::string Hash16(uint32_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}

// The validation lines of a sheet, one per validation in list order: sheet, the 1-based ranges
// (space-separated), type and operator by their xlsx names, the two formula texts at the validation's
// first cell (the items of an explicit list separated by commas, as xlsx files write them) and whether
// empty cells pass (0/1).
void DumpValidations(workbook::TXlsFile& xls, int32_t n, std::ostream& out) {
  using namespace workbook;
  static const char* const kTypes[] = {"none", "whole", "decimal",    "list",
                                       "date", "time",  "textLength", "custom"};
  static const char* const kOperators[] = {
      "between",  "notBetween",         "equal",          "notEqual", "greaterThan",
      "lessThan", "greaterThanOrEqual", "lessThanOrEqual"};
  const int32_t active = xls.GetActiveSheet();
  xls.SetActiveSheet(n);
  for (int32_t i = 1; i <= xls.GetDataValidationCount(); ++i) {
    std::string ranges;
    for (const TXlsCellRange& r : xls.GetDataValidationRanges(i)) {
      if (!ranges.empty()) ranges += " ";
      ranges += CellText(r.Top - 1, r.Left - 1);
      if (!r.IsOneCell()) ranges += ":" + CellText(r.Bottom - 1, r.Right - 1);
    }
    TDataValidationInfo info = xls.GetDataValidationInfo(i);
    if (info.ExplicitList) std::replace(info.FirstFormula.begin(), info.FirstFormula.end(), u'\0', u',');
    const auto type = static_cast<size_t>(info.ValidationType);
    const auto op = static_cast<size_t>(info.Condition);
    out << "validation\t" << n << "\t" << ranges << "\t" << (type < 8 ? kTypes[type] : "?") << "\t"
        << (op < 8 ? kOperators[op] : "?") << "\t" << Field(info.FirstFormula) << "\t"
        << Field(info.SecondFormula) << "\t" << (info.IgnoreEmptyCells ? 1 : 0) << "\n";
  }
  xls.SetActiveSheet(active);
}

// The table lines of a sheet, in reading order: sheet, name, range, header rows, totals rows, style.
void DumpTables(const workbook::TSheet& sheet, int32_t n, std::ostream& out) {
  for (int32_t i = 0; i < sheet.TableList.Count(); ++i) {
    const workbook::TXlsxTable& t = sheet.TableList.GetItem(i);
    std::string range = CellText(t.Range.FirstRow, t.Range.FirstCol);
    if (t.Range.LastRow != t.Range.FirstRow || t.Range.LastCol != t.Range.FirstCol)
      range += ":" + CellText(t.Range.LastRow, t.Range.LastCol);
    out << "table\t" << n << "\t" << Field(t.DisplayName) << "\t" << range << "\t" << t.HeaderRowCount << "\t"
        << t.TotalsRowCount << "\t" << Field(t.StyleInfo ? t.StyleInfo->Name : std::u16string()) << "\n";
  }
}

// The tabledef lines of a sheet (asked for by name only, not by "all"): each table as the workbook
// interface describes it: sheet, name, range, header row and totals row (0/1), style name, first
// column, last column, row stripes and column stripes (0/1), then one "id:name" field per column.
void DumpTableDefinitions(workbook::TXlsFile& xls, int32_t n, std::ostream& out) {
  const int32_t active = xls.GetActiveSheet();
  xls.SetActiveSheet(n);
  for (int32_t i = 1; i <= xls.GetSheetTableCount(); ++i) {
    const workbook::TTableDefinition d = xls.GetTableAt(i);
    std::string range = CellText(d.Range.Top - 1, d.Range.Left - 1);
    if (d.Range.Bottom != d.Range.Top || d.Range.Right != d.Range.Left)
      range += ":" + CellText(d.Range.Bottom - 1, d.Range.Right - 1);
    const workbook::TTableStyle& st = d.TableStyle;
    out << "tabledef\t" << n << "\t" << Field(d.Name) << "\t" << range << "\t" << (d.HasHeaderRow ? 1 : 0)
        << "\t" << (d.HasTotalsRow ? 1 : 0) << "\t" << Field(st.Name) << "\t" << (st.ShowFirstColumn ? 1 : 0)
        << "\t" << (st.ShowLastColumn ? 1 : 0) << "\t" << (st.ShowRowStripes ? 1 : 0) << "\t"
        << (st.ShowColumnStripes ? 1 : 0);
    for (int32_t c = 0; c < d.GetColumnCount(); ++c) {
      const workbook::TTableColumnDefinition column = d.GetColumn(c);
      out << "\t" << column.Id << ":" << Field(column.Name);
    }
    out << "\n";
  }
  xls.SetActiveSheet(active);
}

// The link lines of a sheet, one per hyperlink in list order: sheet, the first cell of its range, the
// target with "#" and the location inside it when there is one.
void DumpLinks(workbook::TXlsFile& xls, int32_t n, std::ostream& out) {
  const int32_t active = xls.GetActiveSheet();
  xls.SetActiveSheet(n);
  for (int32_t i = 1; i <= xls.GetHyperLinkCount(); ++i) {
    const workbook::THyperLink link = xls.GetHyperLink(i);
    const workbook::TXlsCellRange r = xls.GetHyperLinkCellRange(i);
    std::u16string target = link.Text;
    if (!link.Location.empty()) target += u"#" + link.Location;
    out << "link\t" << n << "\t" << CellText(r.Top - 1, r.Left - 1) << "\t" << Field(target) << "\n";
  }
  xls.SetActiveSheet(active);
}

// The series lines of a sheet's charts: sheet, chart (1-based; a chart sheet's own chart is 1, the
// charts embedded in a worksheet count in the order of their substreams), the series' 0-based
// position in its chart, and the references of its title, categories and values.
void DumpSeries(workbook::TXlsFile& xls, int32_t n, std::ostream& out) {
  using namespace workbook;
  TSheet& sheet = workbook::TXlsFileInternals::GetSheet(xls, n);
  IFormulaWorkbook& book = xls.FormulaWorkbook();
  if (std::string(xls.FormatName()) == "xlsx") {
    // xlsx: the charts of the sheet's drawings in drawing order, series of every group in order.
    for (size_t c = 0; c < sheet.XlsxCharts.size(); ++c) {
      if (!sheet.XlsxCharts[c]) continue;
      const auto series = sheet.XlsxCharts[c]->AllSeries();
      for (size_t i = 0; i < series.size(); ++i) {
        const TChartSeriesRefs refs = GetXlsxSeriesRefs(*series[i], &book);
        out << "series\t" << n << "\t" << c + 1 << "\t" << i << "\t" << Field(refs.Name) << "\t"
            << Field(refs.Categories) << "\t" << Field(refs.Values) << "\n";
      }
    }
    return;
  }
  std::vector<const TChartRecordList*> charts;
  if (auto* chartSheet = dynamic_cast<TWbChart*>(&sheet)) {
    charts.push_back(chartSheet->ChartDef.Chart.get());
  } else {
    // Read when the workbook opened.
    for (const auto& def : sheet.EmbeddedCharts) charts.push_back(def ? def->Chart.get() : nullptr);
  }
  for (size_t c = 0; c < charts.size(); ++c) {
    if (!charts[c]) continue;
    const auto series = SeriesInPlotOrder(charts[c]->Cache());
    for (size_t i = 0; i < series.size(); ++i) {
      const TChartSeriesRefs refs = GetSeriesRefs(*series[i], &book);
      out << "series\t" << n << "\t" << c + 1 << "\t" << i << "\t" << Field(refs.Name) << "\t"
          << Field(refs.Categories) << "\t" << Field(refs.Values) << "\n";
    }
  }
}

// The protection line of a protected sheet (N) or of the workbook (0): the set options, the password
// verifiers, the file-sharing settings and the protected ranges, comma-separated. Nothing is printed
// for a sheet or workbook without protection.
void DumpSheetProtection(workbook::TSheet& sheet, int32_t n, std::ostream& out) {
  const workbook::TSheetProtection& p = sheet.Protection;
  if (p.Protect != 1 && !p.HasPassword() && p.ProtectedRanges.Count() == 0) return;
  const workbook::TSheetProtectionOptions o = p.GetOptions();
  const std::pair<const char*, bool> flags[] = {{"ProtectContents", o.Contents},
                                                {"ProtectObjects", o.Objects},
                                                {"ProtectScenarios", o.Scenarios},
                                                {"AllowFormatCells", o.CellFormatting},
                                                {"AllowFormatColumns", o.ColumnFormatting},
                                                {"AllowFormatRows", o.RowFormatting},
                                                {"AllowInsertColumns", o.InsertColumns},
                                                {"AllowInsertRows", o.InsertRows},
                                                {"AllowInsertHyperlinks", o.InsertHyperlinks},
                                                {"AllowDeleteColumns", o.DeleteColumns},
                                                {"AllowDeleteRows", o.DeleteRows},
                                                {"AllowSelectLockedCells", o.SelectLockedCells},
                                                {"AllowSort", o.SortCellRange},
                                                {"AllowAutoFilter", o.EditAutoFilters},
                                                {"AllowPivotTables", o.EditPivotTables},
                                                {"AllowSelectUnlockedCells", o.SelectUnlockedCells}};
  std::string items;
  auto add = [&](const std::string& item) { items += (items.empty() ? "" : ",") + item; };
  for (const auto& [name, on] : flags)
    if (on) add(name);
  if (p.Password > 0) add("password=" + Hash16(static_cast<uint32_t>(p.Password)));
  if (!p.HashValue.empty()) add("hash=" + rtl::Utf16ToUtf8(p.AlgorithmName));
  // A protected range: its name, its cell areas in brackets and its password verifier when it has one.
  for (int32_t k = 0; k < p.ProtectedRanges.Count(); ++k) {
    const workbook::TProtectedRange r = p.ProtectedRanges.GetRange(k);
    std::u16string areas;
    for (const workbook::TXlsCellRange& c : r.Ranges) {
      if (!areas.empty()) areas += u' ';
      areas += workbook::TXlsCellRange::Create(c.Top + 1, c.Left + 1, c.Bottom + 1, c.Right + 1).ToString();
    }
    std::u16string item = u"range=" + r.Name + u"[" + areas + u"]";
    if (!r.Password.empty()) item += u"[password=" + r.Password + u"]";
    add(rtl::Utf16ToUtf8(item));
  }
  out << "protection\t" << n << "\t" << Field(rtl::Utf8ToUtf16(items)) << "\n";
}

void DumpWorkbookProtection(workbook::TXlsFile& xls, std::ostream& out) {
  const workbook::TWorkbookProtectionState s =
      workbook::ReadWorkbookProtection(*workbook::TXlsFileInternals::Workbook(xls).Globals);
  std::string items;
  auto add = [&](const std::string& item) { items += (items.empty() ? "" : ",") + item; };
  if (s.Options.Window) add("LockWindows");
  if (s.Options.Structure) add("LockStructure");
  if (s.SharedOptions.SharingWithTrackChanges) add("LockRevision");
  if (s.PasswordHash != 0) add("password=" + Hash16(s.PasswordHash));
  if (s.RevisionPasswordHash != 0) add("revisionPassword=" + Hash16(s.RevisionPasswordHash));
  if (s.HasFileSharing) {
    if (s.ReadOnlyRecommended) add("ReadOnlyRecommended");
    if (s.ReservationPasswordHash != 0) add("reservationPassword=" + Hash16(s.ReservationPasswordHash));
    if (!s.FileSharingUserName.empty()) add("userName=" + rtl::Utf16ToUtf8(s.FileSharingUserName));
  }
  if (s.WriteProtected) add("WriteProtected");
  if (!items.empty()) out << "protection\t0\t" << Field(rtl::Utf8ToUtf16(items)) << "\n";
}

// The picture lines of one sheet in drawing order (the members of groups where their groups stand):
// number, type, SHA-256 of the bytes, the cells the anchor covers.
void DumpPictures(workbook::TXlsFile& xls, int32_t n, std::ostream& out) {
  static const char* const kTypes[] = {"emf", "wmf", "jpeg", "png", "bmp", "pict", "tiff", "gif", "svg"};
  const int32_t active = xls.GetActiveSheet();
  xls.SetActiveSheet(n);
  for (int32_t i = 1; i <= xls.GetImageCount(); ++i) {
    try {
      int32_t type = 9;
      std::vector<uint8_t> bytes;
      xls.GetImageData(i, u"", type, bytes);
      const workbook::IImageProperties p = xls.GetImageProperties(i);
      out << "picture\t" << n << "\t" << i << "\t" << (type >= 0 && type < 9 ? kTypes[type] : "unknown")
          << "\t" << tessdump::Sha256Hex(bytes) << "\t";
      if (p && p->Anchor.HasValue())
        out << CellText(p->Anchor.Row1 - 1, p->Anchor.Col1 - 1) << ":"
            << CellText(p->Anchor.Row2 - 1, p->Anchor.Col2 - 1);
      out << "\n";
    } catch (const std::exception&) {
      // An unreadable picture is left out.
    }
  }
  xls.SetActiveSheet(active);
}

// The objid lines: every OBJ record held by the sheet's drawing (group members and comment boxes too),
// with its object id and type, in the drawing's order.
void DumpObjectIds(const workbook::TSheet& sheet, int32_t n, std::ostream& out) {
  const auto& tree = sheet.Drawing.Tree();
  if (!tree || !tree->Cache() || !tree->Cache()->ObjCache) return;
  for (workbook::TEscherClientDataRecord* cd : tree->Cache()->ObjCache->Items)
    if (const auto* obj = dynamic_cast<const workbook::TMsObj*>(cd->ClientData.get()))
      out << "objid\t" << n << "\t" << obj->GetId() << "\t" << obj->GetObjType() << "\n";
}

// The object lines of an .xls sheet's drawing: every top-level form control, text box or shape (not
// pictures, charts or comment boxes) with its index, OBJ type, first covered cell, linked cell and text.
void DumpDrawingObjects(workbook::TXlsFile& xls, int32_t n, std::ostream& out) {
  const int32_t active = xls.GetActiveSheet();
  xls.SetActiveSheet(n);
  for (int32_t i = 1; i <= xls.GetObjectCount(); ++i) {
    try {
      const int32_t type = xls.GetObjectType(i);
      if (type < 0 || type == 5 || type == 8 || type == 25 || xls.ImageIndexOfObject(i) > 0) continue;
      const workbook::TClientAnchor a = xls.GetObjectAnchor(i);
      const workbook::TCellAddress linked = xls.GetObjectLinkedCell(i);
      out << "object\t" << n << "\t" << i << "\t" << type << "\t"
          << (a.HasValue() ? CellText(a.Row1 - 1, a.Col1 - 1) : std::string()) << "\t"
          << Field(linked.HasValue() ? linked.ToA1Text() : std::u16string()) << "\t"
          << Field(xls.GetObjectText(i).Text()) << "\n";
    } catch (const std::exception&) {
      // An object that cannot be read is left out.
    }
  }
  xls.SetActiveSheet(active);
}

// The prop lines: the standard properties by name (an xlsx package's property parts, an .xls file's
// property sets), then the custom properties in property id order.
void DumpProperties(const workbook::TXlsFile& xls, std::ostream& out) {
  using Id = workbook::TStandardPropertyId;
  static const std::pair<int32_t, const char*> kStandard[] = {{Id::Title, "Title"},
                                                              {Id::Subject, "Subject"},
                                                              {Id::Author, "Author"},
                                                              {Id::Keywords, "Keywords"},
                                                              {Id::Comments, "Comments"},
                                                              {Id::Template, "Template"},
                                                              {Id::LastSavedBy, "LastSavedBy"},
                                                              {Id::RevisionNumber, "RevisionNumber"},
                                                              {Id::LastPrinted, "LastPrinted"},
                                                              {Id::CreateDateTime, "CreateDateTime"},
                                                              {Id::LastSavedDateTime, "LastSavedDateTime"},
                                                              {Id::ApplicationName, "ApplicationName"},
                                                              {Id::Category, "Category"},
                                                              {Id::Manager, "Manager"},
                                                              {Id::Company, "Company"},
                                                              {Id::HyperlinkBase, "HyperlinkBase"},
                                                              {Id::ContentStatus, "ContentStatus"},
                                                              {Id::DocumentVersion, "DocumentVersion"}};
  for (const auto& [id, name] : kStandard) {
    const std::u16string value = xls.GetStandardDocumentProperty(id);
    if (!value.empty()) out << "prop\tstandard\t" << name << "\t" << Field(value) << "\n";
  }
  // The names come in property id order; a name given twice is printed once.
  std::vector<std::u16string> names = xls.GetCustomDocumentPropertyNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]) !=
        names.begin() + static_cast<std::ptrdiff_t>(i))
      continue;
    out << "prop\tcustom\t" << Field(names[i]) << "\t" << Field(xls.GetCustomDocumentProperty(names[i]).Value)
        << "\n";
  }
}

// The edits of --edit on the first sheet (see registry.h); a malformed edit is an error.
void ApplyEdits(workbook::TXlsFile& xls, const std::string& edits) {
  const int32_t before = xls.GetActiveSheet();
  xls.SetActiveSheet(1);
  std::stringstream list(edits);
  std::string edit;
  while (std::getline(list, edit, ';')) {
    std::vector<std::string> f;
    std::stringstream parts(edit);
    for (std::string p; std::getline(parts, p, ',');) f.push_back(p);
    const auto num = [&](size_t i) {
      if (i >= f.size()) throw std::invalid_argument(edit);
      return std::stoi(f[i]);
    };
    if (f.size() < 3) throw std::invalid_argument(edit);
    if (f[0] == "renametable") {
      xls.RenameTable(rtl::Utf8ToUtf16(f[1]), rtl::Utf8ToUtf16(f[2]));
      continue;
    }
    // The sheet edits leave the first sheet active for the range edits after them.
    if (f[0] == "renamesheet") {
      xls.SetActiveSheet(num(1));
      xls.SetActiveSheetName(rtl::Utf8ToUtf16(f[2]));
      xls.SetActiveSheet(1);
      continue;
    }
    if (f[0] == "insertsheets") {
      xls.InsertAndCopySheets(num(1), num(2), num(3));
      xls.SetActiveSheet(1);
      continue;
    }
    if (f[0] == "deletesheets") {
      xls.DeleteSheet(num(1), num(2));
      xls.SetActiveSheet(1);
      continue;
    }
    const workbook::TXlsCellRange range = workbook::TXlsCellRange::CreateFromText(rtl::Utf8ToUtf16(f[1]));
    if (f[0] == "insert")
      xls.InsertAndCopyRange(range, num(2), num(3), num(4), num(5), f.size() > 6 ? num(6) : 0);
    else if (f[0] == "delete")
      xls.DeleteRange(range, num(2));
    else if (f[0] == "move")
      xls.MoveRange(range, num(2), num(3), num(4), true);
    else
      throw std::invalid_argument(edit);
  }
  xls.SetActiveSheet(std::min(before, xls.GetSheetCount()));
}

int DumpWorkbook(const std::string& path, std::ostream& out, std::ostream& err) {
  const tessdump::Options& options = tessdump::RunOptions();
  workbook::TXlsFile xls;
  // What the program reads: it opens files in recovery mode.
  xls.RecoveryMode = true;
  int32_t only = 0, active = 0;
  try {
    xls.Protection.OpenPassword = rtl::Utf8ToUtf16(options.Password);
    xls.Open(path);
    active = xls.GetActiveSheet();
    if (!options.Edit.empty()) ApplyEdits(xls, options.Edit);
    if (!options.Sheet.empty()) {
      xls.SetActiveSheetByName(rtl::Utf8ToUtf16(options.Sheet));
      only = xls.GetActiveSheet();
    }
  } catch (const rtl::Exception& e) {
    err << "tesselyn-dump: " << path << ": " << e.what() << "\n";
    return 1;
  } catch (const std::invalid_argument& e) {
    err << "tesselyn-dump: bad edit: " << e.what() << "\n";
    return 1;
  }
  const int32_t count = xls.SheetCount();
  // The format of blank cells that show nothing: the workbook's default cell format.
  const int32_t defaultXF = 0;
  out << "workbook\t" << xls.FormatName() << "\t" << count << "\t" << active << "\n";
  for (int32_t i = 1; i <= count; ++i) {
    if (only != 0 && i != only) continue;
    out << "sheet\t" << i << "\t" << Field(xls.GetSheetName(i)) << "\t" << KindName(xls.GetSheetType(i))
        << "\t" << VisibilityName(xls.GetSheetVisible(i)) << "\n";
    DumpCells(xls, i, defaultXF, out);
    DumpGeometry(workbook::TXlsFileInternals::GetSheet(xls, i), i, out);
    if (options.WantsPart("comment")) DumpComments(workbook::TXlsFileInternals::GetSheet(xls, i), i, out);
    if (options.WantsPart("picture")) DumpPictures(xls, i, out);
    if (options.WantsPart("cf")) DumpConditionalFormats(xls, i, out);
    if (options.WantsPart("link")) DumpLinks(xls, i, out);
    if (options.WantsPart("validation")) DumpValidations(xls, i, out);
    if (options.WantsPart("table")) DumpTables(workbook::TXlsFileInternals::GetSheet(xls, i), i, out);
    if (options.WantsNamedPart("tabledef")) DumpTableDefinitions(xls, i, out);
    if (options.WantsPart("protection"))
      DumpSheetProtection(workbook::TXlsFileInternals::GetSheet(xls, i), i, out);
    if (options.WantsPart("object"))
      tessdump::DumpControlLines(workbook::TXlsFileInternals::GetSheet(xls, i), i, out);
    if (options.WantsPart("object"))
      tessdump::DumpDrawingObjectLines(workbook::TXlsFileInternals::GetSheet(xls, i), i, out);
    if (options.WantsPart("object") && std::string(xls.FormatName()) == "xls8")
      DumpDrawingObjects(xls, i, out);
    if (options.WantsPart("shape") &&
        (std::string(xls.FormatName()) == "xls8" || std::string(xls.FormatName()) == "xlsx"))
      tessdump::DumpShapeLines(xls, i, out);
    if (options.WantsNamedPart("shapefill") && std::string(xls.FormatName()) == "xls8")
      tessdump::DumpShapeFills(xls, i, out);
    if (options.WantsPart("series") &&
        (std::string(xls.FormatName()) == "xls8" || std::string(xls.FormatName()) == "xlsx"))
      DumpSeries(xls, i, out);
    // Asked for by name only (not part of "all"): the object ids the comparison with the OBJ records
    // of the file needs.
    if (options.Parts == "objid") DumpObjectIds(workbook::TXlsFileInternals::GetSheet(xls, i), i, out);
  }
  // Defined names after the sheets: scope sheet (0 the workbook), name, formula text.
  if (options.WantsPart("name")) {
    for (int32_t i = 1; i <= xls.GetNamedRangeCount(); ++i) {
      const workbook::TXlsNamedRange name = xls.GetNamedRange(i);
      out << "name\t" << name.NameSheetIndex << "\t" << Field(name.Name) << "\t" << Field(name.RangeFormula)
          << "\n";
    }
  }
  if (options.WantsPart("prop")) DumpProperties(xls, out);
  if (options.WantsPart("protection")) DumpWorkbookProtection(xls, out);
  return 0;
}

tessdump::Registrar registrar({".XLS", ".XLT", ".XLSX", ".XLSM", ".XLTX", ".XLTM", ".PXL"}, &DumpWorkbook);

}  // namespace
