/*
 * Turns the embedded preset style text into a map from style name to that style and its own dxf
 * list, and answers lookups from it. The first call to TryGetStyle or Count builds the shared map
 * through LoadFromText, which can equally fill a registry supplied by a caller; ResourceText
 * returns the raw text without parsing it. Once built, the shared map is not changed, so the
 * pointers TryGetStyle gives out stay valid without being owned by the caller.
 */
#include "workbook/xlsx/builtin_table_styles.h"

#include <unordered_map>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_styles_reader.h"

namespace workbook {

namespace {

using TRegistry = std::unordered_map<std::u16string, std::unique_ptr<TBuiltinTableStyle>, TWbIStringComparer,
                                     TWbIStringComparer>;

[[noreturn]] void Broken(const std::u16string& found) {
  throw rtl::Exception("Preset table styles: unexpected element \"" + rtl::Utf16ToUtf8(found) + "\"");
}

const TRegistry& Registry() {
  // Read on first use; the definitions are part of the program, so a failure is a program fault.
  static const TRegistry registry = [] {
    // A throw inside this initialiser leaves the static unset, so the next call parses the text
    // again.
    TRegistry r;
    BuiltinTableStyles::LoadFromText(PresetTableStylesXml(), r);
    return r;
  }();
  return registry;
}

}  // namespace

namespace BuiltinTableStyles {

std::string_view ResourceText() { return PresetTableStylesXml(); }

void LoadFromText(std::string_view text, TRegistry& registry) {
  TReadOnlyMemoryStream stream(text.data(), text.size());
  std::unique_ptr<TOpenXmlReader> reader = CreateXmlPartReader(stream, false);
  // The definitions lie in no namespace: an element of any namespace breaks the layout.
  reader->SetDefaultNamespace(std::u16string());
  static const TTagSwitch kRoot{TXlsxTag::presetTableStyles};
  static const TTagSwitch kDxfs{TXlsxTag::dxfs};
  static const TTagSwitch kTableStyles{TXlsxTag::tableStyles};
  while (reader->Read() && reader->IsEndElement()) {
  }
  if (reader->Eof() || reader->ElementTag(kRoot) != TXlsxTag::presetTableStyles)
    Broken(reader->GetElementName());
  const std::u16string root = reader->GetRawName();
  if (reader->IsEmptyElement()) return;
  if (!reader->Read()) Broken(u"");
  while (!reader->AtEndOf(root)) {
    if (reader->Eof()) Broken(u"");
    const std::u16string name = reader->GetLocalName();
    const std::u16string raw = reader->GetRawName();
    // The Read steps from the style element to its first child, which has to be dxfs; tableStyles
    // must come straight after it.
    if (!reader->Read() || reader->ElementTag(kDxfs) != TXlsxTag::dxfs) Broken(reader->GetElementName());
    auto style = std::make_unique<TBuiltinTableStyle>();
    LoadXlsxDxfs(*reader, style->Dxfs);
    if (reader->ElementTag(kTableStyles) != TXlsxTag::tableStyles) Broken(reader->GetElementName());
    LoadXlsxTableStyles(*reader, style->Styles, -1);
    if (style->Styles.Count() != 1) Broken(name);
    // Nothing may follow the tableStyles list. No Read comes after this check, so the loop relies
    // on AtEndOf moving past the end tag to the next style.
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
  // Index 0 exists because LoadFromText rejects a style that does not hold exactly one entry.
  style = &it->second->Styles.GetItem(0);
  dxfs = &it->second->Dxfs;
  return true;
}

int32_t Count() { return static_cast<int32_t>(Registry().size()); }

}  // namespace BuiltinTableStyles

}  // namespace workbook
