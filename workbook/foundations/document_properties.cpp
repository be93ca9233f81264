/*
 * Keeps a workbook's custom properties, answers questions about its standard ones, and writes the
 * custom ones as the XML of an xlsx package part. An added property gets the default format id if
 * it has none and is then filed in two maps, one keyed by format id and id, the other by name.
 * GetProperty reads the map by name, while sorting, name lists and writing read the map by id.
 * Standard ids are answered from the core holder first, then the extended one, and for the
 * hyperlink base alone from a custom property.
 */
#include "workbook/foundations/document_properties.h"

#include <algorithm>
#include <functional>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/markup.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/base64_iso8601.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
// Folds one more hash into h. The shifted copies of h make the result depend on the order of the
// calls, so two fields that swap their texts normally give another hash.
size_t Mix(size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }
size_t HashText(const std::u16string& s) { return std::hash<std::u16string>()(s); }
}  // namespace

// The texts come in by value, so a caller may pass this record's own fields: they are copied
// before the reset clears them. The reset also drops a TypeName left from earlier use, which none
// of the assignments below would overwrite.
void TDocumentCustomProperty::Set(std::u16string name, std::u16string fmtId, int32_t propId,
                                  std::u16string linkTarget, int32_t kind, std::u16string value) {
  *this = TDocumentCustomProperty();
  Name = std::move(name);
  FmtId = std::move(fmtId);
  PropId = propId;
  LinkTarget = std::move(linkTarget);
  Kind = kind;
  Value = std::move(value);
}

void TDocumentCustomProperty::SetWithType(std::u16string name, std::u16string fmtId, int32_t propId,
                                          std::u16string linkTarget, int32_t kind, std::u16string value,
                                          std::u16string typeName) {
  Set(std::move(name), std::move(fmtId), propId, std::move(linkTarget), kind, std::move(value));
  // Has to follow Set, which clears TypeName along with the rest of the record.
  TypeName = std::move(typeName);
}

// Hashes the same two fields that operator== of TIdAndFmtId compares. A field hashed here but not
// compared there would let equal keys miss each other in the map.
size_t TIdAndFmtIdComparer::operator()(const TIdAndFmtId& k) const {
  return Mix(HashText(k.FmtId), std::hash<int32_t>()(k.Id));
}

// Zero means the same place in the order, not the same record: name, kind and value play no part
// here, but they do in Equals.
int32_t TDocumentCustomPropertyComparer::Compare(const TDocumentCustomProperty& a,
                                                 const TDocumentCustomProperty& b) const {
  // The ids are compared rather than subtracted, since the difference of two int32_t values can
  // overflow.
  if (a.PropId != b.PropId) return a.PropId < b.PropId ? -1 : 1;
  const int c = a.FmtId.compare(b.FmtId);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool TDocumentCustomPropertyComparer::Equals(const TDocumentCustomProperty& a,
                                             const TDocumentCustomProperty& b) const {
  return a.Name == b.Name && a.FmtId == b.FmtId && a.PropId == b.PropId && a.LinkTarget == b.LinkTarget &&
         a.TypeName == b.TypeName && a.Kind == b.Kind && a.Value == b.Value;
}

// Mixes the seven fields that Equals compares, so equal records give equal hashes. Texts are
// hashed as they stand, so names that differ only in case count as different here, although the
// map by name ignores case.
size_t TDocumentCustomPropertyComparer::Hash(const TDocumentCustomProperty& p) const {
  size_t h = HashText(p.Name);
  h = Mix(h, HashText(p.FmtId));
  h = Mix(h, std::hash<int32_t>()(p.PropId));
  h = Mix(h, HashText(p.LinkTarget));
  h = Mix(h, HashText(p.TypeName));
  h = Mix(h, std::hash<int32_t>()(p.Kind));
  return Mix(h, HashText(p.Value));
}

// Filling in the default before a record is stored makes an empty format id and the user-defined
// one written out lead to the same key.
std::u16string TCustomFileProps::FormatIdOrDefault(const std::u16string& fmtId) {
  return fmtId.empty() ? std::u16string(UserDefinedPropertySetFmtId) : fmtId;
}

void TCustomFileProps::Store(TDocumentCustomProperty p) {
  // The map by id takes a copy first, because the next line moves the record away.
  byId_[TIdAndFmtId::Create(p.FmtId, p.PropId)] = p;
  byName_[p.Name] = std::move(p);
}

void TCustomFileProps::AddProperty(const std::u16string& name, const std::u16string& fmtId, int32_t propId,
                                   const std::u16string& linkTarget, int32_t kind,
                                   const std::u16string& value) {
  // TypeName stays empty on this path, so a property of kind Other added here is written as
  // lpwstr.
  TDocumentCustomProperty p;
  p.Set(name, FormatIdOrDefault(fmtId), propId, linkTarget, kind, value);
  Store(std::move(p));
}

void TCustomFileProps::AddPropertyWithType(const std::u16string& name, const std::u16string& fmtId,
                                           int32_t propId, const std::u16string& linkTarget, int32_t kind,
                                           const std::u16string& value, const std::u16string& typeName) {
  TDocumentCustomProperty p;
  p.SetWithType(name, FormatIdOrDefault(fmtId), propId, linkTarget, kind, value, typeName);
  Store(std::move(p));
}

TDocumentCustomProperty TCustomFileProps::GetProperty(const std::u16string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? TDocumentCustomProperty::Empty() : it->second;
}

void TCustomFileProps::SetProperty(const std::u16string& name, int32_t kind, const std::u16string& value,
                                   int32_t propId) {
  if (value.empty()) {
    byName_.erase(name);
    // The map by name holds one record for a name, but the map by id can hold several under
    // different ids, so all of it is searched. Going on from the iterator that erase returns keeps
    // the loop valid after a removal.
    for (auto it = byId_.begin(); it != byId_.end();) {
      if (StrEqualsMode(it->second.Name, name, 1))
        it = byId_.erase(it);
      else
        ++it;
    }
    return;
  }
  TDocumentCustomProperty p;
  p.Set(name, std::u16string(UserDefinedPropertySetFmtId), propId, u"", kind, value);
  Store(std::move(p));
}

// An unordered map has no dependable order, so the copies are sorted to make the output
// repeatable. Ids sort as numbers: 10, 2 and 3 come out as 2, 3, 10.
std::vector<TDocumentCustomProperty> TCustomFileProps::GetSortedProperties() const {
  std::vector<TDocumentCustomProperty> out;
  out.reserve(byId_.size());
  for (const auto& [k, v] : byId_) out.push_back(v);
  TDocumentCustomPropertyComparer cmp;
  std::sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
    const int32_t c = cmp.Compare(a, b);
    if (c != 0) return c < 0;
    return a.Name < b.Name;  // a stable order for records that share both keys' fields
  });
  return out;
}

std::vector<std::u16string> TCustomFileProps::GetPropertyNames() const {
  std::vector<std::u16string> names;
  for (const auto& p : GetSortedProperties()) names.push_back(p.Name);
  return names;
}

// Applies the same test by which WriteXlsxPart skips records; false for an empty container or one
// that holds only blobs.
bool TCustomFileProps::HasWritableProperties() const {
  return std::any_of(byId_.begin(), byId_.end(), [](const auto& kv) {
    return kv.second.Kind != static_cast<int32_t>(TCustomPropertyKind::Blob);
  });
}

std::u16string LinkBaseText(const TDocumentCustomProperty& property) {
  if (property.Value.empty()) return {};
  TBytes b = Base64Decode(property.Value);
  // Zero bytes are dropped in pairs, so a terminator goes but the high byte of the last character
  // stays: 41 00 00 00 shrinks from four bytes to two and gives "A".
  size_t n = b.size();
  while (n > 1 && b[n - 1] == 0 && b[n - 2] == 0) n -= 2;
  if (n < 1) return {};
  std::u16string s;
  for (size_t i = 0; i + 1 < n; i += 2)
    s.push_back(static_cast<char16_t>(rtl::LoadLE<uint16_t>(b.data() + i)));
  return s;
}

std::optional<std::u16string> TFileProps::StandardPropertyText(int32_t id) const {
  using Id = TStandardPropertyId;
  if (Core) {
    switch (id) {
      case Id::Title:
        return Core->Title;
      case Id::Subject:
        return Core->Subject;
      case Id::Author:
        return Core->Author;
      case Id::Keywords:
        return Core->Keywords;
      case Id::Comments:
        return Core->Comments;
      case Id::LastSavedBy:
        return Core->LastSavedBy;
      case Id::RevisionNumber:
        return Core->Revision;
      case Id::LastPrinted:
        return Core->LastPrinted;
      case Id::CreateDateTime:
        return Core->Created;
      case Id::LastSavedDateTime:
        return Core->LastSaved;
      case Id::ApplicationName:
        return Core->Application;
      case Id::Category:
        return Core->Category;
      case Id::ContentStatus:
        return Core->ContentStatus;
      case Id::DocumentVersion:
        return Core->Version;
      default:
        break;
    }
  }
  // Ids that Core has no field for arrive here, and so does every id when Core is missing. An
  // Extended holder with an empty HyperlinkBase still answers with that empty text, and the custom
  // property is not consulted.
  if (Extended) {
    switch (id) {
      case Id::Template:
        return Extended->Template;
      case Id::Manager:
        return Extended->Manager;
      case Id::Company:
        return Extended->Company;
      case Id::HyperlinkBase:
        return Extended->HyperlinkBase;
      default:
        break;
    }
  } else if (id == Id::HyperlinkBase && Custom) {
    try {
      // A missing property comes back as the empty record, which decodes to empty text, so the
      // caller gets an empty answer here and not nullopt.
      return LinkBaseText(Custom->GetProperty(u"_PID_LINKBASE"));
    } catch (const rtl::Exception&) {
      return std::u16string();
    }
  }
  return std::nullopt;
}

namespace {

// Element text keeps its '"'; an attribute value has it as an entity.
void AppendEscaped(std::u16string& xml, std::u16string_view text, bool attribute) {
  rtl::AppendMarkupEscaped(xml, text, attribute);
}

// Starts with a space so that calls can follow the element name or each other directly. Only the
// value is escaped; the name must already be valid XML.
void AppendAttribute(std::u16string& xml, std::u16string_view name, std::u16string_view value) {
  xml += u' ';
  xml += name;
  xml += u"=\"";
  AppendEscaped(xml, value, true);
  xml += u'"';
}

}  // namespace

void TCustomFileProps::WriteXlsxPart(std::u16string& xml) const {
  const std::vector<TDocumentCustomProperty> sorted = GetSortedProperties();
  const TDocumentCustomProperty* previous = nullptr;
  for (const TDocumentCustomProperty& p : sorted) {
    if (p.KindValue() == TCustomPropertyKind::Blob) continue;
    // The error leaves the elements of earlier records in xml, so a caller that catches it must
    // discard the text.
    if (p.PropId < 2) RaiseXlsAdapterError(TXlsAdapterError::InvalidCustomPropertyId, {p.PropId, p.Name});
    if (previous && previous->PropId == p.PropId && previous->FmtId == p.FmtId)
      RaiseXlsAdapterError(TXlsAdapterError::DuplicatedCustomPropertyId, {p.PropId});
    previous = &p;
    std::u16string element;
    switch (p.KindValue()) {
      case TCustomPropertyKind::Text:
        element = u"lpwstr";
        break;
      case TCustomPropertyKind::Number:
        element = u"r8";
        break;
      case TCustomPropertyKind::Integer:
        element = u"i4";
        break;
      case TCustomPropertyKind::Boolean:
        element = u"bool";
        break;
      case TCustomPropertyKind::Date:
        element = u"filetime";
        break;
      default:
        // Only kind Other and values outside the enum get here, as blobs were skipped above. The
        // element name found on reading is used again, so the value keeps its type.
        element = p.TypeName.empty() ? u"lpwstr" : p.TypeName;
        break;
    }
    xml += u"<property";
    if (!p.Name.empty()) AppendAttribute(xml, u"name", p.Name);
    AppendAttribute(xml, u"pid", rtl::Utf8ToUtf16(std::to_string(p.PropId)));
    if (!p.FmtId.empty()) AppendAttribute(xml, u"fmtid", p.FmtId);
    if (!p.LinkTarget.empty()) AppendAttribute(xml, u"linkTarget", p.LinkTarget);
    xml += u"><vt:" + element + u">";
    AppendEscaped(xml, p.Value, false);
    xml += u"</vt:" + element + u"></property>";
  }
}

std::u16string CustomPropertiesPartXml(const TCustomFileProps& custom) {
  std::u16string xml =
      u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      u"<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
      u"xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">";
  custom.WriteXlsxPart(xml);
  xml += u"</Properties>";
  return xml;
}

}  // namespace workbook
