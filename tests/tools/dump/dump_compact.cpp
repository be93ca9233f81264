// Workbooks through the compact engine's workbook interface (--engine compact): the workbook line, then
// each sheet's line and its cells; "--parts LIST" (or "all") adds merged ranges, column widths, row
// heights, comments, links, pictures and defined names.
#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "tests/tools/dump/registry.h"
#include "xls_compact/records/cell_variant.h"
#include "xls_compact/vocabulary/xls_utils.h"
#include "xls_compact/xls_file.h"
#include "xls_compact/xls_stream.h"

namespace {

using tessdump::Field;

// The shortest text that reads back as the same double.
std::string Number(double v) {
  if (v == 0) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string A1(int row, int col) {
  return rtl::Utf16ToUtf8(xls_compact::ColumnNumberToLetters(col)) + std::to_string(row);
}

using tessdump::Sha256Hex;

const char* ImageTypeName(xls_compact::TXlsImgTypes t) {
  switch (t) {
    case xls_compact::xli_Emf:
      return "emf";
    case xls_compact::xli_Wmf:
      return "wmf";
    case xls_compact::xli_Jpeg:
      return "jpeg";
    case xls_compact::xli_Png:
      return "png";
    case xls_compact::xli_Bmp:
      return "bmp";
    case xls_compact::xli_Unknown:
      break;
  }
  return "unknown";
}

bool Wants(const std::string& parts, const std::string& kind) {
  return !parts.empty() && tessdump::RunOptions().WantsPart(kind);
}

const char* KindName(int bofType) {
  switch (bofType) {
    case 0x10:
      return "worksheet";
    case 0x110:
      return "dialog";
    case 0x20:
      return "chart";
    case 0x40:
      return "macro";
    default:
      return "other";
  }
}

const char* VisibilityName(xls_compact::TXlsSheetVisible v) {
  switch (v) {
    case xls_compact::sv_Hidden:
      return "hidden";
    case xls_compact::sv_VeryHidden:
      return "veryhidden";
    default:
      return "visible";
  }
}

void DumpCells(xls_compact::TXLSFile& xls, int n, std::ostream& out) {
  using xls_compact::TXlsVarKind;
  const int maxRow = xls.MaxRow();
  for (int row = 1; row <= maxRow; ++row) {
    const int count = xls.ColIndexCount(row);
    for (int i = 1; i <= count; ++i) {
      const int col = xls.ColByIndex(row, i);
      int xf = -1;
      bool isFormula = false;
      const xls_compact::TXlsVariant v = xls.GetCellValueXls(row, col, xf, isFormula);
      std::string kind, raw;
      switch (v.Kind()) {
        case TXlsVarKind::Empty:
        case TXlsVarKind::Null:
          if (!isFormula && xf == 15) continue;
          kind = "blank";
          break;
        case TXlsVarKind::Boolean:
          kind = "bool";
          raw = v.AsBoolean() ? "TRUE" : "FALSE";
          break;
        case TXlsVarKind::Error:
          kind = "error";
          raw = Field(v.Text());
          break;
        case TXlsVarKind::Text:
          kind = "string";
          raw = Field(v.Text());
          break;
        default:
          kind = "number";
          raw = Number(v.AsDouble());
          break;
      }
      std::u16string formula;
      if (isFormula) {
        try {
          formula = xls.GetCellFormula(row, col);
        } catch (const std::exception&) {
          formula.clear();  // a formula that cannot be shown keeps its cached value
        }
      }
      uint32_t color = 0;
      std::u16string shown;
      try {
        shown = xls.GetCellText(row, col, color);
      } catch (const std::exception&) {
        shown = v.AsText();
      }
      out << "cell\t" << n << "\t" << A1(row, col) << "\t" << kind << "\t" << raw << "\t" << Field(shown)
          << "\t" << Field(formula) << "\n";
    }
  }
}

void DumpParts(xls_compact::TXLSFile& xls, int n, const std::string& parts, std::ostream& out) {
  if (Wants(parts, "merge")) {
    for (int i = 0; i < xls.CellMergedListCount(); ++i) {
      const xls_compact::TXlsCellRange r = xls.GetCellMergedList(i);
      out << "merge\t" << n << "\t" << A1(r.Top, r.Left) << ":" << A1(r.Bottom, r.Right) << "\n";
    }
  }
  if (Wants(parts, "colwidth")) {
    for (int col = 1; col <= 256; ++col) {
      if (!xls.HasColumnEntry(col)) continue;
      out << "colwidth\t" << n << "\t" << col << "\t" << xls.GetColumnWidth(col) << "\t"
          << (xls.GetColumnHidden(col) ? 1 : 0) << "\n";
    }
  }
  if (Wants(parts, "rowheight")) {
    const int def = xls.GetDefaultRowHeight();
    for (int row = 1; row <= 65536; ++row) {
      if (!xls.HasRowEntry(row)) continue;
      const int h = xls.GetRowHeight(row);
      const bool hidden = xls.GetRowHidden(row);
      if (h == def && !hidden) continue;
      out << "rowheight\t" << n << "\t" << row << "\t" << h << "\t" << (hidden ? 1 : 0) << "\n";
    }
  }
  if (Wants(parts, "comment")) {
    for (int row = 1; row <= 65536; ++row) {
      for (int p = 0; p < xls.GetCommentsCount(row); ++p) {
        out << "comment\t" << n << "\t" << A1(row, xls.GetCommentColumn(row, p)) << "\t"
            << Field(xls.GetCommentAuthor(row, p)) << "\t" << Field(xls.GetCommentText(row, p)) << "\n";
      }
    }
  }
  if (Wants(parts, "picture")) {
    // Pictures in the order of their anchor rows; ANCHOR is the range of cells the picture covers.
    xls.BeginSheet();  // fills the row -> pictures map of the active sheet
    int index = 0;
    for (int row = 1; row <= 65536; ++row) {
      for (int p = 0; p < xls.GetPicturesCount(row); ++p) {
        ++index;
        try {
          xls_compact::TMemoryStream bytes;
          xls_compact::TXlsImgTypes type = xls_compact::xli_Unknown;
          xls_compact::TClientAnchor a;
          xls.GetPicture(row, p, &bytes, type, a);
          out << "picture\t" << n << "\t" << index << "\t" << ImageTypeName(type) << "\t"
              << Sha256Hex(bytes.Bytes()) << "\t" << A1(a.Row1, a.Col1) << ":" << A1(a.Row2, a.Col2) << "\n";
        } catch (const std::exception&) {
          // An unreadable picture is left out.
        }
      }
    }
  }
  if (Wants(parts, "link") && xls.IsWorksheet(n)) {
    for (int i = 1; i <= xls.HyperLinkCount(); ++i) {
      try {
        const xls_compact::THyperLink link = xls.GetHyperLink(i);
        const xls_compact::TXlsCellRange r = xls.GetHyperLinkCellRange(i);
        std::u16string target = link.Text;
        if (!link.TextMark.empty()) target += u"#" + link.TextMark;
        out << "link\t" << n << "\t" << A1(r.Top, r.Left) << "\t" << Field(target) << "\n";
      } catch (const std::exception&) {
        // An unreadable link is left out.
      }
    }
  }
}

void DumpNames(xls_compact::TXLSFile& xls, std::ostream& out) {
  xls_compact::TWorkbookGlobals& g = xls.GetTWorkbook()->Globals();
  for (int i = 1; i <= xls.GetRangeCount(); ++i) {
    std::u16string name;
    try {
      name = g.GetName(-1, i - 1);
    } catch (const std::exception&) {
      name = xls.GetRangeName(i);
    }
    out << "name\t" << xls.GetRangeLocalSheet(i) << "\t" << Field(name) << "\t"
        << Field(xls.GetRangeFormula(i)) << "\n";
  }
}

int DumpCompact(const std::string& path, std::ostream& out, std::ostream& err) {
  xls_compact::TXLSFile xls;
  xls.Connect();
  try {
    xls.OpenFile(rtl::Utf8ToUtf16(path));
  } catch (const std::exception& e) {
    err << "tesselyn-dump: " << path << ": " << e.what() << "\n";
    return 1;
  }
  const std::string parts = tessdump::RunOptions().Parts;
  const int count = xls.SheetCount();
  out << "workbook\txls8\t" << count << "\t" << xls.GetActiveSheet() << "\n";
  for (int n = 1; n <= count; ++n) {
    xls.SetActiveSheet(n);
    const std::u16string name = xls.GetActiveSheetName();
    out << "sheet\t" << n << "\t" << Field(name) << "\t" << KindName(xls.ActiveSheetKind()) << "\t"
        << VisibilityName(xls.GetActiveSheetVisible()) << "\n";
    DumpCells(xls, n, out);
    if (!parts.empty()) DumpParts(xls, n, parts, out);
  }
  if (!parts.empty() && Wants(parts, "name")) DumpNames(xls, out);
  return 0;
}

bool ClaimsCompact(const std::string& path) {
  if (tessdump::RunOptions().Engine != "compact") return false;
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
  return ext == ".XLS" || ext == ".XLT";
}

tessdump::Registrar registrar(&ClaimsCompact, &DumpCompact);

}  // namespace
