// xlsx-parts --connections FILE: the workbook's connections part read into connections and written
//   again (nothing when the package has none); "equal" on stderr when a second reading of the written
//   text equals the first and hashes alike, "UNEQUAL" otherwise (exit 3).
// xlsx-parts --json FILE...: for each file one line holding a JSON object: its name ("file"), and the
//   pivot table locations per sheet and the external links (file name and sheet names), for the
//   comparison with openpyxl; or, for a file that does not open, its error ("error"), the run going on
//   with the next file and ending with exit 1. Several files in one run spare a start-up per file.
// --connections: an unreadable file prints its error on stderr and exits 1.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/rtl/unicode.h"
#include "tests/support/json_text.h"
#include "workbook/formulas/references.h"
#include "workbook/model/data_connections.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"

namespace {

using namespace workbook;

std::string Json(const std::u16string& text) { return tess_test::JsonQuote(rtl::Utf16ToUtf8(text)); }

std::string A1(int32_t row, int32_t col) {
  return rtl::Utf16ToUtf8(TCellAddress::Create(row + 1, col + 1).ToA1Text());
}

int Connections(TXlsFile& xls) {
  std::shared_ptr<IDataConnections> first = xls.GetDataConnections();
  if (!first) return 0;
  const std::u16string text = WriteDataConnections(first.get(), TXlsFileInternals::Workbook(xls).XlsxStrict);
  std::shared_ptr<IDataConnections> again =
      ReadDataConnections(text, TXlsFileInternals::Workbook(xls).XlsxStrict);
  const bool equal = again && first->Equals(*again) && first->GetHashCode() == again->GetHashCode();
  std::fputs(rtl::Utf16ToUtf8(text).c_str(), stdout);
  std::fputs(equal ? "equal\n" : "UNEQUAL\n", stderr);
  return equal ? 0 : 3;
}

std::string PartsJson(TXlsFile& xls) {
  const TWorkbook& book = TXlsFileInternals::Workbook(xls);
  std::string out = "\"pivots\": [";
  bool firstItem = true;
  for (size_t s = 0; s < book.XlsxPivotLocations.size(); ++s) {
    for (const TXlsCellRange& r : book.XlsxPivotLocations[s]) {
      out += firstItem ? "" : ", ";
      firstItem = false;
      out += "[" + std::to_string(s + 1) + ", \"" + A1(r.Top, r.Left) + ":" + A1(r.Bottom, r.Right) + "\"]";
    }
  }
  out += "], \"links\": [";
  const TReferences& refs = book.Globals->References;
  firstItem = true;
  for (int32_t i = 0; i < refs.SupBookCount(); ++i) {
    const TSupBookRecord& b = *refs.SupBook(i);
    if (b.IsLocal()) continue;
    out += firstItem ? "" : ", ";
    firstItem = false;
    out += "{\"file\": " + Json(b.GetFileName()) + ", \"sheets\": [";
    for (int32_t k = 0; k < b.SheetCount(); ++k)
      out += (k ? ", " : "") + Json(b.GetSheetName(k, std::vector<std::u16string>{}));
    out += "]}";
  }
  out += "]";
  return out;
}

// One line per file; 1 when a file did not open.
int PartsJsonLines(int count, char** files) {
  int status = 0;
  for (int i = 0; i < count; ++i) {
    std::string line = "{\"file\": " + tess_test::JsonQuote(files[i]) + ", ";
    try {
      TXlsFile xls;
      xls.Open(files[i]);
      line += PartsJson(xls);
    } catch (const std::exception& e) {
      line += "\"error\": " + tess_test::JsonQuote(e.what());
      status = 1;
    }
    line += "}\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--json") return PartsJsonLines(argc - 2, argv + 2);
  if (argc != 3 || std::string(argv[1]) != "--connections") {
    std::fprintf(stderr, "usage: xlsx-parts --connections FILE | --json FILE...\n");
    return 2;
  }
  try {
    TXlsFile xls;
    xls.Open(argv[2]);
    return Connections(xls);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
