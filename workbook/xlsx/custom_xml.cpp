/*
 * Reads custom XML and custom-data stores from a package, builds new stores from text, and
 * collects package parts and extLst children that are carried along unread. ReadCustomXmlStores
 * follows relationships from the workbook part to each store and from there to its related parts,
 * which land in the store's Props. Item id and schemas are not held as fields: GetItemIdAndSchemas
 * parses them out of Props[0] on each call, and CreateFromXml writes them there with
 * BuildPropsXml. ReadKeptPackageParts gathers part trees starting from the package itself and from
 * the workbook part.
 */
#include "workbook/xlsx/custom_xml.h"

#include <random>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_encoding.h"
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/foundations/xml/xml_reader.h"
#include "workbook/xlsx/openxml_reader.h"

namespace workbook {

namespace {

// These types are looked up under one fixed spelling whatever form the package's namespaces take;
// the types that depend on the form come from TOpenXmlNamespaces.
constexpr char16_t kCustomDataPropsRel[] =
    u"http://schemas.microsoft.com/office/2007/relationships/customDataProps";
constexpr char16_t kCustomDataRel[] = u"http://schemas.microsoft.com/office/2007/relationships/customData";
constexpr char16_t kUserCustomizationRel[] =
    u"http://schemas.microsoft.com/office/2006/relationships/ui/userCustomization";
constexpr char16_t kWebExtensionTaskPanesRel[] =
    u"http://schemas.microsoft.com/office/2011/relationships/webextensiontaskpanes";
constexpr char16_t kPowerPivotDataRel[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/powerPivotData";
constexpr char16_t kVbaProjectRel[] = u"http://schemas.microsoft.com/office/2006/relationships/vbaProject";
constexpr char16_t kCorePropertiesRel[] =
    u"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";

// True once the reader has run off the end of the document. The loops below test it so that
// truncated XML ends them.
bool NoTag(TXmlReader& xml) { return !xml.IsEndElement() && !xml.IsEmptyElement() && xml.Eof(); }

// Scans first and rewrites only from the first character that needs it, so a plain value comes
// back as it was passed in.
std::u16string EscapeAttribute(std::u16string value) {
  TXmlEscapeScan scan;
  if (XmlEscapeNeeded(value, scan, false, true)) XmlEscape(value, scan.FirstIndex, true, true);
  return value;
}

// The file name without folder and extension.
std::u16string Stem(std::u16string_view partName) {
  // For example, "/customXml/item12.xml" gives "item12". Only the last dot counts, so "a.b.xml"
  // gives "a.b".
  size_t slash = partName.rfind(u'/');
  std::u16string_view name = slash == std::u16string_view::npos ? partName : partName.substr(slash + 1);
  size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos) name = name.substr(0, dot);
  return std::u16string(name);
}

// Returns the number that makes up the whole rest of stem after prefix, ignoring ASCII case, or
// -1. With the prefix "item", "Item12" gives 12, while "itemProps3" gives -1 because "Props3" is
// not all digits.
int32_t NumberAfter(std::u16string_view stem, std::u16string_view prefix) {
  if (stem.size() < prefix.size()) return -1;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = stem[i], b = prefix[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
    if (a != b) return -1;
  }
  std::u16string_view rest = stem.substr(prefix.size());
  // Nine digits give at most 999999999, which fits int32_t; a longer run counts as no number.
  if (rest.empty() || rest.size() > 9) return -1;
  const rtl::TDigitRun digits = rtl::ReadDigits(rest);
  return digits.WholeOf(rest.size()) ? static_cast<int32_t>(digits.Value) : -1;
}

// The root element of a part as XML text; empty when the part has none.
std::u16string ReadRootOuterXml(TPackageReader& package, const std::u16string& partName) {
  std::unique_ptr<TPackagePartReader> part = package.GetPart(partName);
  if (!part) return std::u16string();
  // The XML reader pulls from the part's stream, so part has to outlive it.
  TXmlReader xml(part->GetStream());
  while (xml.Read())
    if (!xml.IsEndElement()) return xml.ReadOuterXml();
  return std::u16string();
}

}  // namespace

TGuid GuidFromText(std::u16string_view text) {
  std::u16string_view t = text;
  // 38 characters are the 36 of the bare form plus two braces. A single brace leaves the text as
  // it is, and the length check below then rejects it.
  if (t.size() == 38 && t.front() == u'{' && t.back() == u'}') t = t.substr(1, 36);
  auto fail = [&]() -> TGuid {
    throw rtl::EConvertError("'" + rtl::Utf16ToUtf8(text) + "' is not a valid GUID value");
  };
  // 36 characters are 32 hex digits and 4 hyphens. The length is tested first, which keeps the
  // fixed indexes within the text.
  if (t.size() != 36 || t[8] != u'-' || t[13] != u'-' || t[18] != u'-' || t[23] != u'-') return fail();
  uint8_t bytes[16];
  int k = 0;
  // Takes two digits per step, with the extra ++i covering the second. The groups have 8, 4, 4, 4
  // and 12 digits, all even, so a pair never straddles a hyphen, t[i + 1] stays in range and
  // exactly 16 bytes are filled.
  for (size_t i = 0; i < t.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    int hi = rtl::HexDigitValue(t[i]), lo = rtl::HexDigitValue(t[i + 1]);
    if (hi < 0 || lo < 0) return fail();
    bytes[k++] = static_cast<uint8_t>(hi * 16 + lo);
    ++i;
  }
  TGuid g;
  // The text writes the first three fields most significant digit first.
  g.Data1 = rtl::LoadBE<uint32_t>(bytes);
  g.Data2 = rtl::LoadBE<uint16_t>(bytes + 4);
  g.Data3 = rtl::LoadBE<uint16_t>(bytes + 6);
  // The last eight bytes are kept in text order, with no change of byte order.
  for (int i = 0; i < 8; ++i) g.Data4[static_cast<size_t>(i)] = bytes[8 + i];
  return g;
}

// Makes a version 4 GUID from two 64-bit draws. The engine is thread_local, so threads share no
// state and need no lock.
TGuid NewRandomGuid() {
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  uint64_t a = engine(), b = engine();
  TGuid g;
  g.Data1 = static_cast<uint32_t>(a);
  g.Data2 = static_cast<uint16_t>(a >> 32);
  // Puts the version, 4, in the top four bits: 0xABCD becomes 0x4BCD.
  g.Data3 = static_cast<uint16_t>(((a >> 48) & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) g.Data4[static_cast<size_t>(i)] = static_cast<uint8_t>(b >> (8 * i));
  // Sets the top two bits to binary 10, the RFC 4122 variant: 0xFF becomes 0xBF and 0x00 becomes
  // 0x80. It must follow the loop, which would otherwise overwrite it.
  g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80);
  return g;
}

std::unique_ptr<TCustomDataStorageProp> TCustomDataStorageProp::CreateFromXml(std::u16string partName,
                                                                              std::u16string xmlText) {
  auto p = std::make_unique<TCustomDataStorageProp>();
  p->PartName = std::move(partName);
  p->XmlText = std::move(xmlText);
  return p;
}

std::unique_ptr<TCustomDataStorageProp> TCustomDataStorageProp::CreateFromBytes(std::u16string partName,
                                                                                TBytes bytes,
                                                                                std::u16string contentType) {
  auto p = std::make_unique<TCustomDataStorageProp>();
  p->PartName = std::move(partName);
  p->Bytes = std::move(bytes);
  p->ContentType = std::move(contentType);
  return p;
}

std::unique_ptr<TCustomDataStorage> TCustomDataStorage::CreateFromPart(std::u16string partName,
                                                                       TBytes bytes) {
  auto s = std::make_unique<TCustomDataStorage>();
  s->PartName = std::move(partName);
  s->Bytes = std::move(bytes);
  s->Props.reserve(4);
  return s;
}

std::u16string TCustomDataStorage::BuildPropsXml(const TGuid& itemId,
                                                 const std::vector<std::u16string>& schemas,
                                                 const TOpenXmlNamespaces& namespaces) {
  std::u16string id = GuidToBracedString(itemId);
  // The id goes in unescaped because a braced GUID has no character that XML reserves. The
  // namespace and the schema uris can be arbitrary text and are escaped. With no schemas, an empty
  // schemaRefs element is still written.
  std::u16string xml = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<ds:datastoreItem ds:itemID=\"" + id +
                       u"\" xmlns:ds=\"" + EscapeAttribute(namespaces.CustomXmlNamespace()) +
                       u"\"><ds:schemaRefs>";
  for (const auto& s : schemas) xml += u"<ds:schemaRef ds:uri=\"" + EscapeAttribute(s) + u"\" />";
  xml += u"</ds:schemaRefs></ds:datastoreItem>";
  return xml;
}

std::unique_ptr<TCustomDataStorage> TCustomDataStorage::CreateFromXml(
    const TGuid& itemId, std::u16string xmlText, const std::vector<std::u16string>& schemas,
    const TOpenXmlNamespaces& namespaces) {
  auto s = std::make_unique<TCustomDataStorage>();
  // The bytes have to match the encoding the text declares, because GetXmlText may later decode
  // them by that declaration. UTF-8 is used when no encoding comes back.
  std::optional<TTextEncoding> e = ParseDeclaredEncoding(xmlText, TTextEncoding::Utf8());
  s->Bytes = (e ? *e : TTextEncoding::Utf8()).GetBytes(xmlText);
  s->Props.reserve(4);
  // The properties must be the first entry, since GetItemIdAndSchemas looks only at Props[0]. The
  // part name stays empty, as does the store's own.
  s->Props.push_back(TCustomDataStorageProp::CreateFromXml(u"", BuildPropsXml(itemId, schemas, namespaces)));
  return s;
}

std::u16string TCustomDataStorage::GetXmlText() const {
  TSniffedEncoding e = DetectXmlEncoding(Bytes, TTextEncoding::Utf8());
  const TTextEncoding enc = e.Encoding ? *e.Encoding : TTextEncoding::Utf8();
  // The clamp keeps the subtraction below from wrapping around if the reported mark is longer than
  // the data.
  const size_t skip = std::min(Bytes.size(), static_cast<size_t>(e.BomLength));
  return enc.GetString(Bytes.data() + skip, Bytes.size() - skip);
}

void TCustomDataStorage::GetItemIdAndSchemas(TGuid& itemId, std::vector<std::u16string>& schemas) const {
  // Set before any parsing, so each early return below leaves a usable id. It also means that two
  // calls on a store without an itemID give different ids.
  itemId = NewRandomGuid();
  schemas.clear();
  if (Props.empty()) return;
  const std::string utf8 = rtl::Utf16ToUtf8(Props[0]->XmlText);
  // The stream reads from utf8's buffer, so utf8 must stay alive and unchanged while xml is in
  // use.
  TReadOnlyMemoryStream stream(utf8.data(), utf8.size());
  TXmlReader xml(stream);
  const std::u16string strictNs = OpenXmlNamespacesFor(true).CustomXmlNamespace();
  const std::u16string transitionalNs = OpenXmlNamespacesFor(false).CustomXmlNamespace();
  // The part's elements lie in the custom XML namespace (of either form); one of another namespace is
  // none of them.
  static const TTagSwitch kNames{TXlsxTag::datastoreItem, TXlsxTag::schemaRefs, TXlsxTag::schemaRef};
  // Gives 0 for an element outside both namespaces, so a foreign element that happens to be called
  // schemaRef is skipped like an unknown one.
  const auto tag = [&] {
    const std::u16string& ns = xml.NamespaceUri();
    return ns == strictNs || ns == transitionalNs ? kNames(xml.LocalName()) : 0;
  };
  if (!xml.Read() || xml.IsEndElement() || tag() != TXlsxTag::datastoreItem) return;
  // Looks for the attribute in the strict namespace, then in the transitional one. An attribute
  // without a prefix lies in no namespace and is not found.
  auto attribute = [&](std::u16string_view name) {
    std::u16string v = xml.GetAttributeNs(name, strictNs);
    return v.empty() ? xml.GetAttributeNs(name, transitionalNs) : v;
  };
  std::u16string id = attribute(u"itemID");
  // A malformed itemID throws rtl::EConvertError from GuidFromText; only a missing or empty one
  // keeps the random id.
  if (!id.empty()) itemId = GuidFromText(id);
  if (xml.IsEmptyElement()) return;
  if (!xml.Read()) return;
  // Walks the children of datastoreItem. Each branch must advance the reader by Read or Skip, or
  // the loop would not end.
  while (!NoTag(xml)) {
    if (xml.IsEndElement()) {
      if (!xml.Read()) return;
      continue;
    }
    if (tag() != TXlsxTag::schemaRefs) {
      xml.Skip();
      continue;
    }
    // An empty schemaRefs has no end tag; entering the inner loop would take the elements after it
    // for its children.
    if (xml.IsEmptyElement()) {
      if (!xml.Read()) return;
      continue;
    }
    if (!xml.Read()) return;
    while (!NoTag(xml) && !(xml.IsEndElement() && tag() == TXlsxTag::schemaRefs)) {
      if (xml.IsEndElement()) {
        if (!xml.Read()) return;
        continue;
      }
      if (tag() == TXlsxTag::schemaRef) {
        // The uri has to be read before the Skip below moves off the element. An empty uri is
        // dropped, while duplicates are kept in document order.
        std::u16string uri = attribute(u"uri");
        if (!uri.empty()) schemas.push_back(std::move(uri));
      }
      xml.Skip();
    }
    // Steps past the schemaRefs end tag. A further schemaRefs element would append to the same
    // list.
    if (NoTag(xml) || !xml.Read()) return;
  }
}

void TCustomDataStorage::ToCustomXmlPart(TCustomXmlPart& record) const {
  GetItemIdAndSchemas(record.ItemId, record.SchemaRefs);
  record.Xml = GetXmlText();
}

TCustomDataStorage& TCustomDataStorageList::Add(std::unique_ptr<TCustomDataStorage> store) {
  // The list owns the stores through pointers, so the returned reference survives later growth of
  // the vector and ends only when the store is removed.
  items_.push_back(std::move(store));
  return *items_.back();
}

TCustomDataStorage& TCustomDataStorageList::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return *items_[static_cast<size_t>(index)];
}

void TCustomDataStorageList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  items_.erase(items_.begin() + index);
}

int32_t TCustomDataStorageList::MaxItemNumber() const {
  int32_t best = 0;
  for (const auto& s : items_) {
    // A store without a part name gives -1, which cannot lower best. With item2.xml and
    // itemProps5.xml the result is 5, so N + 1 clashes with neither kind of name.
    best = std::max(best, NumberAfter(Stem(s->PartName), u"item"));
    for (const auto& p : s->Props) best = std::max(best, NumberAfter(Stem(p->PartName), u"itemProps"));
  }
  return best;
}

TRecordPtr<TBaseRecord> TWorkbookOrSheetExtLstRecord::NewInstanceCopy() const {
  // The null reader makes an instance without parsing anything; the kept XML and related parts are
  // then copied over.
  auto copy = MakeRecord<TWorkbookOrSheetExtLstRecord>(nullptr, ParentTag, ExtensionUri);
  copy->Xml = Xml;
  copy->RelatedParts = RelatedParts;
  return copy;
}

void ReadExtLst(TOpenXmlReader& reader, std::unique_ptr<TFutureStorage>& storage,
                const std::function<bool(const std::u16string& uri)>& isKnown,
                const std::function<void(TOpenXmlReader& reader, const std::u16string& uri)>& readKnown) {
  // An empty element has no end tag for the loop below to stop at, so it is handled apart.
  if (reader.IsEmptyElement()) {
    AddFutureStorage(storage, TFutureStorageRecord::Create(&reader));
    return;
  }
  const std::u16string raw = reader.GetRawName();
  if (!reader.Read()) return;
  static const TTagSwitch kExtensions{TXlsxTag::ext};
  while (!reader.AtEndOf(raw)) {
    std::u16string uri;
    if (reader.ElementTag(kExtensions) == TXlsxTag::ext) {
      uri = reader.GetAttribute(u"uri");
      // Both callbacks are needed; if either is missing, each ext is kept. readKnown has to move
      // past the element, because the loop continues without a Read and would otherwise meet the
      // same ext again.
      if (isKnown && readKnown && isKnown(uri)) {
        readKnown(reader, uri);
        continue;
      }
    }
    // Constructing the record from the reader is what consumes the child. A child that is not an
    // ext is kept with an empty uri.
    AddFutureStorage(storage, MakeRecord<TWorkbookOrSheetExtLstRecord>(&reader, TParentTag(), uri));
  }
}

void ReadCustomXmlStores(TOpenXmlReader& reader, TCustomDataStorageList& customXml,
                         TCustomDataStorageList& customData) {
  // Cleared before the early return, so a reader without a package leaves both lists empty and not
  // holding old stores.
  customXml.Clear();
  customData.Clear();
  TPackageReader* package = reader.Package();
  const std::u16string main = reader.MainPartName();
  if (package == nullptr || main.empty()) return;
  const TOpenXmlNamespaces& ns = reader.Namespaces();
  auto readStores = [&](std::u16string_view storeType, std::u16string_view relatedType, bool asXml,
                        TCustomDataStorageList& list) {
    for (const auto& rel : package->GetRelationshipsOfType(main, storeType)) {
      if (rel.IsExternal()) continue;
      const std::u16string name = ResolvePartTarget(main, rel.Target);
      std::u16string contentType;
      if (!package->PartExists(name)) {
        // If the handler returns instead of throwing, this store is left out and reading goes on
        // with the next relationship.
        reader.HandleMissingPart(name);
        continue;
      }
      TCustomDataStorage& store =
          list.Add(TCustomDataStorage::CreateFromPart(name, reader.ReadPartBytes(name, contentType)));
      for (const auto& related : package->GetRelationshipsOfType(name, relatedType)) {
        if (related.IsExternal()) continue;
        // Resolved against the store's own part name, not the workbook's, because the relationship
        // belongs to the store.
        const std::u16string relatedName = ResolvePartTarget(name, related.Target);
        if (!package->PartExists(relatedName)) {
          reader.HandleMissingPart(relatedName);
          continue;
        }
        // Properties of custom XML are kept as text, which GetItemIdAndSchemas parses. Related
        // custom data may be any format and stays as bytes with its content type.
        if (asXml) {
          store.Props.push_back(
              TCustomDataStorageProp::CreateFromXml(relatedName, ReadRootOuterXml(*package, relatedName)));
        } else {
          std::u16string relatedType2;
          TBytes bytes = reader.ReadPartBytes(relatedName, relatedType2);
          store.Props.push_back(
              TCustomDataStorageProp::CreateFromBytes(relatedName, std::move(bytes), relatedType2));
        }
      }
    }
  };
  readStores(ns.RelCustomXml(), ns.RelCustomXmlProps(), true, customXml);
  readStores(kCustomDataPropsRel, kCustomDataRel, false, customData);
}

void ReadKeptPackageParts(TOpenXmlReader& reader, TKeptPackageParts& kept) {
  kept = TKeptPackageParts();
  TPackageReader* package = reader.Package();
  if (package == nullptr) return;
  const TOpenXmlNamespaces& ns = reader.Namespaces();
  const std::u16string main = reader.MainPartName();
  // Gives one tree per relationship, in order. An external one yields an empty tree, so the count
  // still matches the relationships.
  auto treesOf = [&](std::u16string_view source, std::u16string_view type) {
    std::vector<std::shared_ptr<const TPartsAndRelationships>> trees;
    for (const TRelationship& r : package->GetRelationshipsOfType(source, type))
      trees.push_back(r.IsExternal() ? std::make_unique<TPartsAndRelationships>()
                                     : reader.LoadPartTree(source, r, false));
    return trees;
  };
  // The first internal relationship settles the result: if its part is missing, the search stops
  // and no later one is tried. The empty source name stands for the package itself.
  for (const TRelationship& r : package->GetRelationshipsOfType(u"", kUserCustomizationRel)) {
    if (r.IsExternal()) continue;
    const std::u16string name = ResolvePartTarget(u"", r.Target);
    if (!package->PartExists(name)) {
      reader.HandleMissingPart(name);
      break;
    }
    std::u16string contentType;
    kept.UserCustomization = reader.ReadPartBytes(name, contentType);
    break;
  }
  kept.WebExtensionTaskPanes = treesOf(u"", kWebExtensionTaskPanesRel);
  if (!main.empty()) kept.PowerPivotData = treesOf(main, kPowerPivotDataRel);
  // Package relationships of these types are left out of OtherPackageParts. A type that gains its
  // own reader must be added here, or its parts would be kept a second time.
  const std::vector<std::u16string> ownReaders = {
      ns.RelOfficeDocument(), kCorePropertiesRel,       ns.RelExtendedProperties(), ns.RelCustomProperties(),
      kCustomDataPropsRel,    kVbaProjectRel,           kUserCustomizationRel,      ns.RelThumbnail(),
      ns.RelCustomXml(),      kWebExtensionTaskPanesRel};
  for (auto& tree : reader.ReadRelatedPartTreesExceptTypes(u"", ownReaders))
    kept.OtherPackageParts.push_back(std::move(tree));
}

}  // namespace workbook
