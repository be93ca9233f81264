/*
 * Opens an OpenXML package, a zip of named parts, and finds parts by following relationships.
 * TPackageReader loads the content type list when first needed and caches the parsed relationships
 * of each source part; GetPart joins a part's stream, content type and relationships. A walk can
 * start at FindMainDocumentPart, turn relationships into names with RelatedPartName and pass those
 * to GetPart. Resolved part names carry a leading slash while zip entries are looked up without
 * one, so helpers convert between the two.
 */
#include "workbook/foundations/package/package_reader.h"

#include <algorithm>

#include "platform/rtl/convert.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/package/openxml_namespaces.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/foundations/xml/xml_reader.h"

namespace workbook {

namespace {

[[noreturn]] void InvalidFile() { throw rtl::Exception("Invalid file."); }

// Moves to the next tag; the end of the input before the closing tag is a damaged part.
void Next(TXmlReader& xml) {
  if (!xml.Read()) InvalidFile();
}

void ReadRelationshipsPart(TStream& stream, TRelationshipMap& map) {
  TXmlReader xml(stream);
  Next(xml);
  // Only the local name is compared, so the root is accepted whatever namespace it is written in.
  if (xml.LocalName() != u"Relationships" || xml.IsEndElement()) InvalidFile();
  if (xml.IsEmptyElement()) return;
  while (true) {
    Next(xml);
    if (xml.LocalName() == u"Relationships") {
      if (!xml.IsEndElement()) InvalidFile();
      return;
    }
    if (xml.LocalName() != u"Relationship") InvalidFile();
    if (xml.IsEndElement()) continue;  // the end tag of a Relationship written with one
    TRelationship r;
    r.Id = xml.GetAttribute(u"Id");
    r.Target = xml.GetAttribute(u"Target");
    r.TargetMode = xml.GetAttribute(u"TargetMode") == u"External" ? 1 : 0;
    r.Type = xml.GetAttribute(u"Type");
    // An entry without an Id could not be looked up, so it is dropped.
    if (!r.Id.empty()) map.Add(std::move(r));
  }
}

// A "%" and two hexadecimal digits at i.
bool IsEscapeAt(std::u16string_view text, size_t i) {
  return text[i] == u'%' && i + 2 < text.size() && rtl::HexDigitValue(text[i + 1]) >= 0 &&
         rtl::HexDigitValue(text[i + 2]) >= 0;
}

// Percent-escapes are bytes of UTF-8: each run of them is unescaped to its bytes, which are then read
// as UTF-8. A "%" without two hexadecimal digits stays as written.
std::u16string DecodePercent(std::u16string_view text) {
  if (text.find(u'%') == std::u16string_view::npos) return std::u16string(text);
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    // A run is taken whole because one character may span several escapes. In a%C3%A9b the a is
    // copied, the six characters %C3%A9 give two bytes that decode to é, and then b is copied.
    size_t end = i;
    while (end < text.size() && IsEscapeAt(text, end)) end += 3;
    if (end == i) {
      out += text[i++];
      continue;
    }
    const std::u16string bytes = UnescapeUriString(text.substr(i, end - i));
    out += rtl::Utf8ToUtf16PerByte(std::string(bytes.begin(), bytes.end()));
    i = end;
  }
  return out;
}

}  // namespace

void TRelationshipMap::Add(TRelationship relationship) {
  // The size before the push is the place the item is about to get. A duplicate Id throws before
  // items_ changes, which keeps the index and the items in step.
  if (!index_.emplace(relationship.Id, items_.size()).second) throw EDuplicateKeyException();
  items_.push_back(std::move(relationship));
}

// The pointer leads into items_, so do not keep it across a later Add or beyond the life of the
// map.
const TRelationship* TRelationshipMap::Find(std::u16string_view id) const {
  auto it = index_.find(std::u16string(id));
  return it == index_.end() ? nullptr : &items_[it->second];
}

bool TRelationshipComparer::operator()(const TRelationship& a, const TRelationship& b) const {
  return StrCompareMode(a.Id, b.Id, 0) < 0;
}

// Fills two maps, content types by extension and by part name. Once loaded, further calls return
// at once, so callers can call it before each lookup. An unknown tag inside Types or a repeated
// key raises an exception.
void TContentTypes::Load(TZippyReader& zip) {
  if (loaded_) return;
  loaded_ = true;
  std::unique_ptr<TStream> stream = zip.OpenEntry(u"[Content_Types].xml");
  TXmlReader xml(*stream);
  Next(xml);
  if (xml.LocalName() != u"Types" || xml.IsEndElement()) InvalidFile();
  if (xml.IsEmptyElement()) return;
  while (true) {
    Next(xml);
    const std::u16string& name = xml.LocalName();
    if (name == u"Types") {
      if (!xml.IsEndElement()) InvalidFile();
      return;
    }
    if (xml.IsEndElement()) {
      if (name != u"Default" && name != u"Override") InvalidFile();
      continue;
    }
    if (name == u"Default") {
      if (!defaults_.emplace(xml.GetAttribute(u"Extension"), xml.GetAttribute(u"ContentType")).second)
        throw EDuplicateKeyException();
    } else if (name == u"Override") {
      std::u16string part = xml.GetAttribute(u"PartName");
      // Lookups come with a leading slash, so a name written without one is brought to the same
      // form; otherwise its override would not be found.
      if (!part.empty() && part[0] != u'/') part.insert(0, 1, u'/');
      if (!overrides_.emplace(part, xml.GetAttribute(u"ContentType")).second) throw EDuplicateKeyException();
    } else {
      InvalidFile();
    }
  }
}

// An override for the exact part wins over the default for its extension. With a default for xml
// and an override for /xl/workbook.xml, that part gets the override's type and /xl/other.xml the
// default's. Load must have run first, and the name needs its leading slash; no match raises
// InvalidContentType.
std::u16string TContentTypes::GetContentType(std::u16string_view partName) const {
  auto o = overrides_.find(std::u16string(partName));
  if (o != overrides_.end()) return o->second;
  auto d = defaults_.find(PartExtension(partName));
  if (d != defaults_.end()) return d->second;
  RaiseCoreError(TCoreError::InvalidContentType);
}

TRelationship TPackagePartReader::GetRelationship(std::u16string_view id) const {
  const TRelationship* r = relationships_.Find(id);
  if (r == nullptr) throw EKeyNotFoundException();
  return *r;
}

bool TPackagePartReader::TryGetRelationship(std::u16string_view id, TRelationship& relationship) const {
  const TRelationship* r = relationships_.Find(id);
  // On a miss the output is overwritten too, so no earlier value is left in it.
  relationship = r ? *r : ClearRelationship();
  return r != nullptr;
}

std::vector<TRelationship> TPackagePartReader::GetRelationshipsOfType(std::u16string_view type) const {
  std::vector<TRelationship> out;
  // The type must match exactly, so it has to come from the namespace set the package uses.
  // Entries whose Target is the literal text NULL are left out.
  for (const auto& r : relationships_.Items())
    if (r.Type == type && r.Target != u"NULL") out.push_back(r);
  return out;
}

std::vector<TRelationship> TPackagePartReader::GetRelationshipsSorted() const {
  std::vector<TRelationship> out = relationships_.Items();
  std::stable_sort(out.begin(), out.end(), TRelationshipComparer());
  return out;
}

TPackageReader::TPackageReader(TStream& stream)
    : zip_(std::make_unique<TZippyReader>(true)), wrapper_(std::make_unique<TBufferedReadStream>(stream)) {
  zip_->Open(wrapper_.get(), false);
}

TPackageReader::~TPackageReader() {
  relationships_.clear();
  // zip_ was opened on wrapper_, so it is released first.
  zip_.reset();
  wrapper_.reset();
}

// Returns null when the zip has no such entry. A part that exists but has no content type raises
// an error instead, and one without a relationships part gets an empty map.
std::unique_ptr<TPackagePartReader> TPackageReader::GetPart(std::u16string_view partName) {
  std::u16string entry = StripLeadingSlash(partName);
  contentTypes_.Load(*zip_);
  if (!zip_->EntryExists(entry)) return nullptr;
  std::unique_ptr<TStream> stream = zip_->OpenEntry(entry);
  std::u16string contentType = GetContentType(partName);
  const TRelationshipMap& rels = GetPartRelationships(partName);
  return std::make_unique<TPackagePartReader>(std::u16string(partName), std::move(contentType),
                                              std::move(stream), rels);
}

bool TPackageReader::PartExists(std::u16string_view partName) const {
  return zip_->EntryExists(StripLeadingSlash(partName));
}

std::u16string TPackageReader::GetContentType(std::u16string_view partName) {
  contentTypes_.Load(*zip_);
  return contentTypes_.GetContentType(EnsureLeadingSlash(partName));
}

// Parses the relationships on the first request and keeps them; an absent relationships part is
// cached as an empty map. The maps are held by pointer, so a returned reference stays valid while
// the cache grows. An empty name stands for the package itself. The key is the name as given, so
// use one spelling, with or without the slash, to avoid parsing twice.
const TRelationshipMap& TPackageReader::GetPartRelationships(std::u16string_view partName) {
  std::u16string key(partName);
  auto it = relationships_.find(key);
  if (it != relationships_.end()) return *it->second;
  auto map = std::make_unique<TRelationshipMap>();
  std::u16string relsName = RelationshipsPartName(partName);
  if (zip_->EntryExists(relsName)) {
    std::unique_ptr<TStream> stream = zip_->OpenEntry(relsName);
    ReadRelationshipsPart(*stream, *map);
  }
  return *relationships_.emplace(key, std::move(map)).first->second;
}

void TPackageReader::LoadPackageRelationships() { GetPartRelationships(u""); }

std::vector<TRelationship> TPackageReader::GetRelationshipsOfType(std::u16string_view partName,
                                                                  std::u16string_view type) {
  std::vector<TRelationship> out;
  for (const auto& r : GetPartRelationships(partName).Items())
    if (r.Type == type && r.Target != u"NULL") out.push_back(r);
  return out;
}

TRelationship TPackageReader::GetRelationship(std::u16string_view partName, std::u16string_view id) {
  const TRelationship* r = GetPartRelationships(partName).Find(id);
  if (r == nullptr) throw EKeyNotFoundException();
  return *r;
}

// The first match in file order that is not external wins; empty text means there is none.
std::u16string TPackageReader::GetPackageRelationshipTarget(std::u16string_view type) {
  for (const auto& r : GetPartRelationships(u"").Items())
    if (r.Type == type && !r.IsExternal()) return ResolvePartTarget(u"", r.Target);
  return std::u16string();
}

std::u16string TPackageReader::RelatedPartName(std::u16string_view sourcePartName,
                                               const TRelationship& relationship) {
  if (relationship.IsExternal()) return std::u16string();
  return ResolvePartTarget(sourcePartName, relationship.Target);
}

TBytes TPackageReader::ReadPartBytes(std::u16string_view partName) {
  return zip_->ReadEntryBytes(StripLeadingSlash(partName));
}

// Tries the transitional relationship type first, then the strict one. When neither matches,
// namespaces stays transitional, so test the returned name for emptiness.
std::u16string FindMainDocumentPart(TPackageReader& package, const TOpenXmlNamespaces*& namespaces) {
  namespaces = &OpenXmlNamespacesFor(false);
  std::u16string main = package.GetPackageRelationshipTarget(namespaces->RelOfficeDocument());
  if (!main.empty()) return main;
  const TOpenXmlNamespaces& strict = OpenXmlNamespacesFor(true);
  main = package.GetPackageRelationshipTarget(strict.RelOfficeDocument());
  if (!main.empty()) namespaces = &strict;
  return main;
}

std::u16string StripLeadingSlash(std::u16string_view name) {
  if (!name.empty() && name[0] == u'/') name.remove_prefix(1);
  return std::u16string(name);
}

std::u16string EnsureLeadingSlash(std::u16string_view name) {
  if (!name.empty() && name[0] == u'/') return std::u16string(name);
  return u"/" + std::u16string(name);
}

// A dot counts only after the last slash: /xl/book.xml gives xml, while /a.b/c gives empty text.
std::u16string PartExtension(std::u16string_view name) {
  size_t slash = name.rfind(u'/');
  size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash))
    return std::u16string();
  return std::u16string(name.substr(dot + 1));
}

// The name /xl/workbook.xml splits into /xl/ and workbook.xml and gives
// xl/_rels/workbook.xml.rels. The empty name of the package gives _rels/.rels.
std::u16string RelationshipsPartName(std::u16string_view name) {
  std::u16string n(name);
  size_t slash = n.rfind(u'/');
  std::u16string folder = slash == std::u16string::npos ? std::u16string() : n.substr(0, slash + 1);
  std::u16string rest = slash == std::u16string::npos ? n : n.substr(slash + 1);
  return StripLeadingSlash(folder + u"_rels/" + rest + u".rels");
}

// A target with a leading slash is absolute; any other starts from the folder of the source part,
// or from the root when the source is empty. From /xl/worksheets/sheet1.xml, the target
// ../drawings/drawing1.xml becomes /xl/worksheets/../drawings/drawing1.xml and then
// /xl/drawings/drawing1.xml.
std::u16string ResolvePartTarget(std::u16string_view sourcePartName, std::u16string_view target) {
  std::u16string path;
  if (!target.empty() && target[0] == u'/') {
    path = std::u16string(target);
  } else {
    std::u16string source = sourcePartName.empty() ? std::u16string(u"/") : std::u16string(sourcePartName);
    size_t slash = source.rfind(u'/');
    path = (slash == std::u16string::npos ? std::u16string() : source.substr(0, slash)) + u"/" +
           std::u16string(target);
  }
  path = DecodePercent(path);
  std::vector<std::u16string> segments;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'/', start);
    if (end == std::u16string::npos) end = path.size();
    std::u16string segment = path.substr(start, end - start);
    if (segment == u"..") {
      // At the root there is no segment left to remove, so a surplus .. is ignored.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != u".") {
      segments.push_back(std::move(segment));
    }
    start = end + 1;
  }
  std::u16string result;
  for (const auto& s : segments) result += u"/" + s;
  return result.empty() ? std::u16string(u"/") : result;
}

}  // namespace workbook
