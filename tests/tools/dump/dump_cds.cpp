// tesselyn-dump for client data-set files (.cds, binary or XML packets): the fields (name, kind,
// size) and every record in natural order.
#include <string>

#include "platform/cds/client_dataset.h"
#include "platform/rtl/unicode.h"
#include "tests/tools/dump/registry.h"

namespace {

const char* KindName(cds::TFieldType t) {
  switch (t) {
    case cds::ftWideString:
      return "WideString";
    case cds::ftWideMemo:
      return "WideMemo";
    default:
      break;
  }
  static std::string names[32];
  std::string& n = names[t & 31];
  if (n.empty()) n = rtl::Utf16ToUtf8(cds::FieldTypeName(t));
  return n.c_str();
}

std::string Escape(const std::u16string& s) {
  std::string u8 = rtl::Utf16ToUtf8(s), out;
  for (char c : u8) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

int DumpCds(const std::string& path, std::ostream& out, std::ostream& err) {
  cds::TClientDataSet ds;
  ds.SetFileName(path);
  try {
    ds.Open();
  } catch (const std::exception& e) {
    err << e.what() << "\n";
    return 1;
  }
  out << "fields: " << ds.FieldCount() << "\n";
  for (int i = 0; i < ds.FieldCount(); ++i) {
    cds::TField& f = ds.Fields(i);
    out << "  " << rtl::Utf16ToUtf8(f.FieldName()) << " - " << KindName(f.DataType()) << " - " << f.Size()
        << (f.Required() ? " - required" : "") << "\n";
  }
  out << "records: " << ds.RecordCount() << "\n";
  static const char kHex[] = "0123456789abcdef";
  int n = 0;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    out << "  " << ++n << ":";
    for (int i = 0; i < ds.FieldCount(); ++i) {
      cds::TField& f = ds.Fields(i);
      out << (i ? " | " : " ") << rtl::Utf16ToUtf8(f.FieldName()) << "=";
      if (f.IsNull()) {
        out << "(null)";
      } else if (cds::IsBinaryBlobKind(f.DataType())) {
        std::vector<uint8_t> b = f.AsBytes();
        out << "<" << b.size() << " bytes ";
        for (uint8_t c : b) out << kHex[c >> 4] << kHex[c & 15];
        out << ">";
      } else {
        out << Escape(f.AsString());
      }
    }
    out << "\n";
  }
  ds.SetFileName({});  // never write the file back
  ds.Close();
  return 0;
}

static tessdump::Registrar r({".CDS"}, &DumpCds);

}  // namespace
