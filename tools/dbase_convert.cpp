/*
 * Turns one dBase table into a client data-set file beside it. ConvertDBaseFile opens the table,
 * builds the layout with FieldDefsOf, then copies each live record field by field and saves the
 * result. Source fields and data-set fields are matched by index alone, so both must stay in the
 * same order. AppendLine stands apart and adds a line to a text list.
 */
#include "tools/dbase_convert.h"

#include <filesystem>
#include <set>
#include <stdexcept>

#include "platform/cds/client_dataset.h"
#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"

namespace dbconvert {

namespace {

bool IsVisualFoxPro(uint8_t version) { return version == 0x30 || version == 0x31 || version == 0x32; }

// Integral N fields are sized by digits so that no value overflows: width 9 reaches 999999999 and
// fits 32 bits, width 10 needs 64 bits, and from 19 digits on a float is used.
cds::TFieldType KindOf(const dbase::FieldDescriptor& f, uint8_t version) {
  switch (f.type) {
    case 'C':
    case 'V':
    case 'W':
      return cds::ftString;
    case 'N':
      if (f.decimals > 0) return cds::ftFloat;
      return f.length < 10 ? cds::ftInteger : (f.length < 19 ? cds::ftLargeint : cds::ftFloat);
    case 'F':
    case 'O':
      return cds::ftFloat;
    case 'L':
      return cds::ftBoolean;
    case 'D':
      return cds::ftDate;
    case 'T':
    case '@':
      return cds::ftDateTime;
    case 'I':
    case '+':
      return cds::ftInteger;  // stored values are kept, so no auto-increment
    case 'Y':
      return cds::ftCurrency;
    case 'M':
      return cds::ftMemo;
    case 'G':
    case 'P':
      return cds::ftGraphic;
    // The same letter means a double in Visual FoxPro tables and a binary memo elsewhere, so the
    // table's version decides.
    case 'B':
      return IsVisualFoxPro(version) ? cds::ftFloat : cds::ftBlob;
    default:
      return cds::ftString;
  }
}

}  // namespace

cds::TFieldDefs FieldDefsOf(const dbase::DbfTable& table) {
  cds::TFieldDefs defs;
  std::set<std::u16string> used;
  for (const auto& f : table.Fields()) {
    const cds::TFieldType kind = KindOf(f, table.Version());
    std::u16string name = rtl::Utf8ToUtf16(f.name);
    if (name.empty()) name = u"FIELD";
    // Names must differ (ignoring case); a repeated one gets a number.
    std::u16string unique = name;
    // Each candidate is tested again, so a number already taken by a real field is passed over:
    // NAME, NAME_2, NAME gives NAME, NAME_2, NAME_3.
    for (int n = 2; used.count(rtl::UpperCaseAscii(unique)); ++n)
      unique = name + u"_" + rtl::Utf8ToUtf16(std::to_string(n));
    used.insert(rtl::UpperCaseAscii(unique));
    // Only strings carry a size, and a zero-length field still gets one character.
    defs.Add(unique, kind, kind == cds::ftString ? std::max<int>(1, f.length) : 0);
  }
  return defs;
}

std::string ResultPathOf(const std::string& dbfPath) {
  std::filesystem::path p(dbfPath);
  p.replace_extension(".cds");
  return p.string();
}

std::string ConvertDBaseFile(const std::string& dbfPath) {
  const std::string absolute =
      std::filesystem::absolute(std::filesystem::path(dbfPath)).lexically_normal().string();
  // The returned path is meant to fit on one line of a list, which a line break would split in
  // two.
  if (absolute.find_first_of("\r\n") != std::string::npos) {
    throw std::runtime_error("The file name holds a line break: " + dbfPath);
  }
  const dbase::DbfTable table = dbase::DbfTable::Open(absolute);
  cds::TClientDataSet ds;
  ds.FieldDefs() = FieldDefsOf(table);
  ds.CreateDataSet();
  const size_t fieldCount = table.Fields().size();
  dbase::MemoBudget memoBudget(table, std::filesystem::path(absolute).filename().string());
  for (size_t rec : table.LiveRecords()) {
    ds.Append();
    for (size_t i = 0; i < fieldCount; ++i) {
      const dbase::Value v = table.GetValue(rec, i);
      memoBudget.Add(table.Fields()[i], v);
      cds::TField& f = ds.Fields(static_cast<int>(i));
      switch (v.kind) {
        // The field of the freshly appended record is left unset.
        case dbase::ValueKind::Null:
          break;
        case dbase::ValueKind::Text:
          f.SetAsString(v.text);
          break;
        case dbase::ValueKind::Number:
          f.SetAsFloat(v.number);
          break;
        // An integer value can meet a float column, for example a wide N field, so the column's
        // type picks the setter.
        case dbase::ValueKind::Integer:
          if (cds::IsFloatKind(f.DataType()))
            f.SetAsFloat(static_cast<double>(v.integer));
          else
            f.SetAsInteger(v.integer);
          break;
        case dbase::ValueKind::Boolean:
          f.SetAsBoolean(v.boolean);
          break;
        case dbase::ValueKind::Date:
        case dbase::ValueKind::DateTime:
          f.SetAsDateTime(v.number);
          break;
        // Currency arrives as an integer count of ten-thousandths: 12345 becomes 1.2345.
        case dbase::ValueKind::Currency:
          f.SetAsFloat(static_cast<double>(v.integer) / 10000.0);
          break;
        case dbase::ValueKind::Binary:
          if (cds::IsBinaryBlobKind(f.DataType())) {
            f.SetAsBytes(v.bytes);
          } else {
            // Each byte becomes one UTF-16 unit of the same value; no code page is applied.
            f.SetAsString(std::u16string(v.bytes.begin(), v.bytes.end()));
          }
          break;
      }
    }
    ds.Post();
  }
  std::string result = ResultPathOf(absolute);
  // Saving comes after the last record, so a record that fails to convert stops the run before
  // this call writes anything.
  ds.SaveToFile(result);
  return result;
}

void AppendLine(const std::string& listPath, const std::string& line) {
  std::vector<uint8_t> bytes;
  std::error_code ec;
  if (std::filesystem::exists(listPath, ec)) {
    bytes = rtl::ReadFileBytes(listPath);
    // Ends an unfinished last line first, so the new text does not run on from it.
    if (!bytes.empty() && bytes.back() != '\n') bytes.push_back('\n');
  }
  bytes.insert(bytes.end(), line.begin(), line.end());
  bytes.push_back('\n');
  rtl::WriteFileAtomic(listPath, bytes);
}

}  // namespace dbconvert
