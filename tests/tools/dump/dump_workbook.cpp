// Workbooks through the workbook engine: the workbook line, then each sheet's line.
#include <ostream>
#include <string>

#include "platform/rtl/unicode.h"
#include "tests/tools/dump/registry.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/xls_file.h"

namespace {

std::string Field(const std::u16string& text) {
  std::string s = rtl::Utf16ToUtf8(text), out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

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

int DumpWorkbook(const std::string& path, std::ostream& out, std::ostream& err) {
  workbook::TXlsFile xls;
  try {
    xls.Open(path);
  } catch (const rtl::Exception& e) {
    err << "tesselyn-dump: " << path << ": " << e.what() << "\n";
    return 1;
  }
  const int32_t count = xls.SheetCount();
  out << "workbook\t" << xls.FormatName() << "\t" << count << "\t" << xls.GetActiveSheet() << "\n";
  for (int32_t i = 1; i <= count; ++i) {
    out << "sheet\t" << i << "\t" << Field(xls.GetSheetName(i)) << "\t" << KindName(xls.GetSheetType(i))
        << "\t" << VisibilityName(xls.GetSheetVisible(i)) << "\n";
  }
  return 0;
}

tessdump::Registrar registrar({".XLS", ".XLT", ".XLSX", ".XLSM", ".XLTX", ".XLTM"}, &DumpWorkbook);

}  // namespace
