#include "workbook/xlsx/builtin_table_styles.h"

#include <unordered_map>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/streams.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_styles_reader.h"

namespace workbook {

namespace {

// Fill theme 4 in the tints the preset styles use (light band, stripe) and the full colour.
#define TESS_FILL(tint)                                                                              \
  "<fill><patternFill patternType=\"solid\"><fgColor theme=\"4\"" tint "/><bgColor theme=\"4\"" tint \
  "/></patternFill></fill>"
#define TESS_BOLD_LIGHT "<font><b/><color theme=\"0\"/></font>"

constexpr std::string_view kPresetStyles =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<presetTableStyles xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<TableStyleMedium9><dxfs count=\"7\">"
    // 1 firstColumnStripe, 2 firstRowStripe
    "<dxf>" TESS_FILL(" tint=\"0.59999389629810485\"") "</dxf>"
    "<dxf>" TESS_FILL(" tint=\"0.59999389629810485\"") "</dxf>"
    // 3 lastColumn, 4 firstColumn
    "<dxf>" TESS_BOLD_LIGHT TESS_FILL("") "</dxf>"
    "<dxf>" TESS_BOLD_LIGHT TESS_FILL("") "</dxf>"
    // 5 totalRow, 6 headerRow
    "<dxf>" TESS_BOLD_LIGHT TESS_FILL("") "<border><top style=\"thick\"><color theme=\"0\"/></top></border></dxf>"
    "<dxf>" TESS_BOLD_LIGHT TESS_FILL("") "<border><bottom style=\"thick\"><color theme=\"0\"/></bottom></border></dxf>"
    // 7 wholeTable
    "<dxf><font><color theme=\"1\"/></font>" TESS_FILL(" tint=\"0.79998168889431442\"")
    "<border><vertical style=\"thin\"><color theme=\"0\"/></vertical>"
    "<horizontal style=\"thin\"><color theme=\"0\"/></horizontal></border></dxf>"
    "</dxfs>"
    "<tableStyles count=\"1\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\">"
    "<tableStyle name=\"TableStyleMedium9\" pivot=\"0\" count=\"7\">"
    "<tableStyleElement type=\"wholeTable\" dxfId=\"7\"/>"
    "<tableStyleElement type=\"headerRow\" dxfId=\"6\"/>"
    "<tableStyleElement type=\"totalRow\" dxfId=\"5\"/>"
    "<tableStyleElement type=\"firstColumn\" dxfId=\"4\"/>"
    "<tableStyleElement type=\"lastColumn\" dxfId=\"3\"/>"
    "<tableStyleElement type=\"firstRowStripe\" dxfId=\"2\"/>"
    "<tableStyleElement type=\"firstColumnStripe\" dxfId=\"1\"/>"
    "</tableStyle></tableStyles></TableStyleMedium9>"
    "</presetTableStyles>";

#undef TESS_FILL
#undef TESS_BOLD_LIGHT

using TRegistry = std::unordered_map<std::u16string, std::unique_ptr<TBuiltinTableStyle>, TWbIStringComparer,
                                     TWbIStringComparer>;

[[noreturn]] void Broken(const std::u16string& found) {
  throw rtl::Exception("Preset table styles: unexpected element \"" + rtl::Utf16ToUtf8(found) + "\"");
}

const TRegistry& Registry() {
  // Read on first use; the definitions are part of the program, so a failure is a program fault.
  static const TRegistry registry = [] {
    TRegistry r;
    BuiltinTableStyles::LoadFromText(kPresetStyles, r);
    return r;
  }();
  return registry;
}

}  // namespace

namespace BuiltinTableStyles {

std::string_view ResourceText() { return kPresetStyles; }

void LoadFromText(std::string_view text, TRegistry& registry) {
  TReadOnlyMemoryStream stream(text.data(), text.size());
  std::unique_ptr<TOpenXmlReader> reader = CreateXmlPartReader(stream, false);
  reader->SetDefaultNamespace(std::u16string());
  while (reader->Read() && reader->IsEndElement()) {
  }
  if (reader->Eof() || reader->GetLocalName() != u"presetTableStyles") Broken(reader->GetLocalName());
  const std::u16string root = reader->GetRawName();
  if (reader->IsEmptyElement()) return;
  if (!reader->Read()) Broken(u"");
  while (!reader->AtEndOf(root)) {
    if (reader->Eof()) Broken(u"");
    const std::u16string name = reader->GetLocalName();
    const std::u16string raw = reader->GetRawName();
    if (!reader->Read() || reader->GetLocalName() != u"dxfs") Broken(reader->GetLocalName());
    auto style = std::make_unique<TBuiltinTableStyle>();
    LoadXlsxDxfs(*reader, style->Dxfs);
    if (reader->GetLocalName() != u"tableStyles") Broken(reader->GetLocalName());
    LoadXlsxTableStyles(*reader, style->Styles, -1);
    if (style->Styles.Count() != 1) Broken(name);
    if (!reader->AtEndOf(raw)) Broken(reader->GetLocalName());
    if (!registry.emplace(name, std::move(style)).second)
      throw rtl::Exception("Duplicated key in uDictionary");
  }
}

bool TryGetStyle(std::u16string_view name, const TXlsxTableStyleRecord*& style, const TDXFRecordList*& dxfs) {
  style = nullptr;
  dxfs = nullptr;
  const TRegistry& r = Registry();
  auto it = r.find(std::u16string(name));
  if (it == r.end()) return false;
  style = &it->second->Styles.GetItem(0);
  dxfs = &it->second->Dxfs;
  return true;
}

int32_t Count() { return static_cast<int32_t>(Registry().size()); }

}  // namespace BuiltinTableStyles

}  // namespace workbook
