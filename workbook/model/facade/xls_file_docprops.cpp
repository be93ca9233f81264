// Document properties, the VBA project, custom XML parts and the compound file kept from a BIFF8 open,
// through the file object.
#include <algorithm>

#include "platform/rtl/unicode.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/ole2/ole2_properties.h"
#include "workbook/foundations/package/openxml_namespaces.h"
#include "workbook/model/chart_access.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/xlsx/custom_xml.h"

namespace workbook {

namespace {

// Both property sets number their properties from the start, so ids of the document summary set
// are shifted by this base to keep them apart: 65550 is property 15 of that set, while 4 is
// property 4 of the summary set.
constexpr int32_t kDocumentSummaryBase = 65535;
// The leading character with code 5 is part of the stream's name in the compound file, and a
// lookup without it finds nothing.
constexpr std::u16string_view kSummaryStream = u"\005SummaryInformation";
constexpr std::u16string_view kDocumentSummaryStream = u"\005DocumentSummaryInformation";
constexpr std::u16string_view kVbaStorage = u"_VBA_PROJECT_CUR";
constexpr std::u16string_view kUserNamesStream = u"User Names";

// Ids from 65537 up belong to the document summary set. The list serves only to narrow
// GetDocumentPropertyIds; other ids can still be read.
bool IsStandardId(int32_t id) {
  return (id >= 2 && id <= 8) || id == 12 || id == 65537 || id == 65549 || id == 65550 || id == 65555 ||
         id == 65562 || id == 65564;
}

void TraceUnreadable(const char16_t* what, const std::exception& e) {
  // Only reports the problem, so the callers go on with an empty result.
  ReportRecoverableError(
      std::make_unique<TVadiDazErrorInfo>(0, std::u16string(what) + rtl::Utf8ToUtf16(e.what())));
}

// The section of the property stream in the compound file's bytes; nil when the stream is missing or
// cannot be read (traced).
std::shared_ptr<TOle2Properties> ReadSet(const TBytes& compound, std::u16string_view stream,
                                         bool documentSummary, int32_t section) {
  if (compound.empty()) return nullptr;
  try {
    TReadOnlyMemoryStream in(compound);
    std::unique_ptr<TOle2File> file = TOle2File::CreateTolerant(in, true);
    if (file->NotOle2() || !file->TrySelectStream(stream, true)) return nullptr;
    auto set = std::make_shared<TOle2Properties>();
    set->Load(*file, documentSummary, section);
    return set;
  } catch (const std::exception& e) {
    TraceUnreadable(u"A property set of the file cannot be read: ", e);
    return nullptr;
  }
}

// Finds storages as well as streams. An unreadable file counts as not having the entry and, unlike
// in ReadSet, is not traced.
bool HasRootEntry(const TBytes& compound, std::u16string_view name) {
  if (compound.empty()) return false;
  try {
    TReadOnlyMemoryStream in(compound);
    std::unique_ptr<TOle2File> file = TOle2File::CreateTolerant(in, true);
    return !file->NotOle2() && file->FindEntryIndex(name) >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// Keeps what surrounds the workbook, such as property sets and the macro storage, with the
// workbook stream emptied. A failure is traced and leaves nothing kept, but does not reach the
// caller.
void TXlsFile::KeepCompoundFile(const uint8_t* data, size_t size) {
  try {
    auto kept = std::make_shared<TKeptCompoundFile>();
    kept->Bytes = CopyOle2ContainerWithEmptyStream(data, size, u"Workbook");
    kept_ = std::move(kept);
  } catch (const std::exception& e) {
    kept_.reset();
    TraceUnreadable(u"The compound file around the workbook cannot be kept: ", e);
  }
}

// The reference lasts only until the kept file is replaced, as RewriteKeptCompoundFile does.
const TBytes& TXlsFile::GetKeptCompoundFile() const {
  static const TBytes kNone;
  return kept_ ? kept_->Bytes : kNone;
}

void TXlsFile::RewriteKeptCompoundFile(const std::vector<std::u16string>& namesToDelete) {
  if (!kept_) return;
  // The kept copy is replaced only once the new one is complete.
  TBytes rewritten = CopyOle2ContainerWithEmptyStream(kept_->Bytes, u"Workbook", namesToDelete);
  // A new object rather than new bytes in the old one: the property sets already read are stored
  // beside the bytes, and would otherwise survive the deletion of their streams.
  auto kept = std::make_shared<TKeptCompoundFile>();
  kept->Bytes = std::move(rewritten);
  kept_ = std::move(kept);
}

// Reads a set on first use and remembers it in the kept file, which a const method can do because
// it is reached through a pointer.
std::shared_ptr<TOle2Properties> TXlsFile::PropertySet(bool documentSummary) const {
  if (!kept_) return nullptr;
  TKeptCompoundFile& k = *kept_;
  bool& read = documentSummary ? k.DocumentSummaryRead : k.SummaryRead;
  std::shared_ptr<TOle2Properties>& set = documentSummary ? k.DocumentSummary : k.Summary;
  if (!read) {
    set = ReadSet(k.Bytes, documentSummary ? kDocumentSummaryStream : kSummaryStream, documentSummary, 0);
    // Set for a missing or unreadable stream too, so that it is tried and traced only once.
    read = true;
  }
  return set;
}

TFileProps& TXlsFile::DocumentProps() {
  TWorkbook& wb = CheckOpen();
  if (!wb.XlsxProperties) wb.XlsxProperties = std::make_shared<TFileProps>();
  return *wb.XlsxProperties;
}

// Looks only at the property sets of the kept compound file, not at values set through this
// object. A negative id, a missing set and an unreadable value all give an empty text.
std::u16string TXlsFile::GetDocumentProperty(int32_t id) const {
  if (id < 0) return {};
  const bool summary = id < kDocumentSummaryBase;
  const std::shared_ptr<TOle2Properties> set = PropertySet(!summary);
  if (!set) return {};
  try {
    // Takes the base off again, so 65537 asks the document summary set for property 2.
    return set->GetPropertyText(static_cast<uint32_t>(summary ? id : id - kDocumentSummaryBase));
  } catch (const std::exception&) {
    return {};
  }
}

std::u16string TXlsFile::GetStandardDocumentProperty(int32_t id) const {
  const TFileProps* props = GetXlsxProperties();
  if (id == TStandardPropertyId::HyperlinkBase) {
    // Once extended properties exist their base is used even when empty; the custom property is
    // not consulted any more.
    if (props && props->Extended) return props->Extended->HyperlinkBase;
    // Without extended properties the base is the custom "_PID_LINKBASE" (in an .xls workbook the
    // user-defined section of its document summary set), empty when it cannot be read.
    try {
      return LinkBaseText(GetCustomDocumentProperty(u"_PID_LINKBASE"));
    } catch (const std::exception&) {
      return {};
    }
  }
  // As soon as core or extended properties exist they answer alone, and a value they lack reads as
  // empty instead of coming from the property sets. SetStandardDocumentProperty relies on this and
  // fills them from the sets first.
  if (props && (props->Core || props->Extended)) return props->StandardPropertyText(id).value_or(u"");
  return GetDocumentProperty(id);
}

std::u16string TXlsFile::GetHyperLinkBase() const {
  return GetStandardDocumentProperty(TStandardPropertyId::HyperlinkBase);
}

// Lists only ids whose text is not empty, from the same source GetStandardDocumentProperty would
// use: the core and extended properties if either exists, otherwise the two property sets.
std::vector<int32_t> TXlsFile::GetDocumentPropertyIds(bool onlyStandard) const {
  std::vector<int32_t> ids;
  const TFileProps* props = GetXlsxProperties();
  if (props && (props->Core || props->Extended)) {
    auto add = [&](std::initializer_list<int32_t> list) {
      for (const int32_t id : list)
        if ((!onlyStandard || IsStandardId(id)) && !GetStandardDocumentProperty(id).empty())
          ids.push_back(id);
    };
    if (props->Core) add({65537, 65562, 4, 8, 6, 5, 9, 65564, 3, 2, 12, 13, 11, 18});
    if (props->Extended) add({65549, 65550, 7, 65555});
    return ids;
  }
  auto add = [&](const std::shared_ptr<TOle2Properties>& set, int32_t base) {
    if (!set) return;
    for (const uint32_t key : set->Properties().Keys()) {
      // Adding the base to a larger key would overflow the signed id, so such keys are passed
      // over.
      if (key > static_cast<uint32_t>(INT32_MAX - base)) continue;
      const int32_t id = static_cast<int32_t>(key) + base;
      if (onlyStandard && !IsStandardId(id)) continue;
      if (!GetDocumentProperty(id).empty()) ids.push_back(id);
    }
  };
  add(PropertySet(false), 0);
  add(PropertySet(true), kDocumentSummaryBase);
  return ids;
}

void TXlsFile::SetStandardDocumentProperty(int32_t id, const std::u16string& text) {
  Active();
  TFileProps& props = DocumentProps();
  // The first write creates whichever part is missing. From then on reads no longer reach the
  // property sets, so a part created empty would hide every other value of the file.
  if (!props.Core || !props.Extended) {
    // Both are built from the property sets, so the values not set here stay as the file had them.
    auto fromSets = [&](int32_t i) { return GetDocumentProperty(i); };
    if (!props.Core) {
      auto core = std::make_unique<TCoreFileProps>();
      core->Title = fromSets(2);
      core->Subject = fromSets(3);
      core->Author = fromSets(4);
      core->Keywords = fromSets(5);
      core->Comments = fromSets(6);
      core->LastSavedBy = fromSets(8);
      core->Revision = fromSets(9);
      core->LastPrinted = fromSets(11);
      core->Created = fromSets(12);
      core->LastSaved = fromSets(13);
      core->Application = fromSets(18);
      core->Category = fromSets(65537);
      core->ContentStatus = fromSets(65562);
      core->Version = fromSets(65564);
      props.Core = std::move(core);
    }
    if (!props.Extended) {
      auto extended = std::make_unique<TExtendedFileProps>();
      extended->Template = fromSets(7);
      extended->Manager = fromSets(65549);
      extended->Company = fromSets(65550);
      // Must run while the extended properties are still unset, since only then does the getter
      // fall back to the custom link base.
      extended->HyperlinkBase = GetStandardDocumentProperty(TStandardPropertyId::HyperlinkBase);
      props.Extended = std::move(extended);
    }
  }
  TCoreFileProps& c = *props.Core;
  TExtendedFileProps& x = *props.Extended;
  using Id = TStandardPropertyId;
  switch (id) {
    case Id::Title:
      c.Title = text;
      break;
    case Id::Subject:
      c.Subject = text;
      break;
    case Id::Author:
      c.Author = text;
      break;
    case Id::Keywords:
      c.Keywords = text;
      break;
    case Id::Comments:
      c.Comments = text;
      break;
    case Id::Template:
      x.Template = text;
      break;
    case Id::LastSavedBy:
      c.LastSavedBy = text;
      // The flags record that a value was set by the caller and not merely carried over from the
      // file. The creation and last saved ones are also what the preserve-date methods read and
      // write.
      c.LastSavedBySet = true;
      break;
    case Id::RevisionNumber:
      c.Revision = text;
      break;
    case Id::LastPrinted:
      c.LastPrinted = text;
      break;
    case Id::CreateDateTime:
      c.Created = text;
      c.CreatedSet = true;
      break;
    case Id::LastSavedDateTime:
      c.LastSaved = text;
      c.LastSavedSet = true;
      break;
    case Id::ApplicationName:
      c.Application = text;
      c.ApplicationSet = true;
      break;
    case Id::Category:
      c.Category = text;
      break;
    case Id::Manager:
      x.Manager = text;
      break;
    case Id::Company:
      x.Company = text;
      break;
    case Id::HyperlinkBase:
      x.HyperlinkBase = text;
      break;
    case Id::ContentStatus:
      c.ContentStatus = text;
      break;
    case Id::DocumentVersion:
      c.Version = text;
      break;
    // An id without a field here is ignored without an error, though the core and extended
    // properties have been created by then.
    default:
      break;
  }
}

bool TXlsFile::GetPreserveCreationDate() const {
  const TFileProps* props = GetXlsxProperties();
  // This is the same flag that setting the creation date raises, so a date set by the caller also
  // reads as one to preserve.
  return props && props->Core && props->Core->CreatedSet;
}
bool TXlsFile::GetPreserveModifiedDate() const {
  const TFileProps* props = GetXlsxProperties();
  return props && props->Core && props->Core->LastSavedSet;
}
void TXlsFile::SetPreserveCreationDate(bool value) {
  TFileProps& props = DocumentProps();
  if (!props.Core) props.Core = std::make_unique<TCoreFileProps>();
  props.Core->CreatedSet = value;
}
void TXlsFile::SetPreserveModifiedDate(bool value) {
  TFileProps& props = DocumentProps();
  if (!props.Core) props.Core = std::make_unique<TCoreFileProps>();
  props.Core->LastSavedSet = value;
}

namespace {

// The named properties of the user-defined section of a document summary set.
std::unique_ptr<TCustomFileProps> ReadCustomProperties(const TBytes& compound) {
  // Section 0 holds the standard properties; the user's own are in section 1 of the same stream.
  const std::shared_ptr<TOle2Properties> set = ReadSet(compound, kDocumentSummaryStream, true, 1);
  if (!set) return nullptr;
  const TPropertyList& list = set->Properties();
  TOleValAndType dictionary;
  // The values are stored by number and the dictionary gives each number its name. With fewer than
  // two entries there can be no value beside the dictionary.
  if (list.Count() < 2 || !list.TryGetValue(TOle2Properties::DictionaryId, dictionary)) return nullptr;
  if (dictionary.Values.empty()) return nullptr;
  auto custom = std::make_unique<TCustomFileProps>();
  for (const TOleProperty& entry : dictionary.Values) {
    TOleValAndType value;
    // Skips entries without a name, the dictionary's own id and names that have no value.
    if (entry.Text.empty() || entry.NameId == TOle2Properties::DictionaryId ||
        !list.TryGetValue(entry.NameId, value))
      continue;
    TCustomPropertyKind kind = TCustomPropertyKind::Other;
    std::u16string text;
    TOle2Properties::ToCustomPropertyValue(value, kind, text);
    // A value whose type has no counterpart among the custom kinds is left out.
    if (kind == TCustomPropertyKind::Other) continue;
    custom->AddProperty(entry.Text, u"", static_cast<int32_t>(entry.NameId), u"", static_cast<int32_t>(kind),
                        text);
  }
  return custom;
}

}  // namespace

TDocumentCustomProperty TXlsFile::GetCustomDocumentProperty(const std::u16string& name) const {
  if (!workbook_) return TDocumentCustomProperty::Empty();
  // The custom properties are loaded on first use even though the method is const, so a read can
  // create the properties object of the workbook. Without an open workbook the answer is empty
  // instead of an error.
  TFileProps& props = const_cast<TXlsFile*>(this)->DocumentProps();
  // Properties already present win; the compound file is read only while there are none.
  if (!props.Custom && kept_) props.Custom = ReadCustomProperties(kept_->Bytes);
  return props.Custom ? props.Custom->GetProperty(name) : TDocumentCustomProperty::Empty();
}

std::vector<std::u16string> TXlsFile::GetCustomDocumentPropertyNames() const {
  if (!workbook_) return {};
  TFileProps& props = const_cast<TXlsFile*>(this)->DocumentProps();
  if (!props.Custom && kept_) props.Custom = ReadCustomProperties(kept_->Bytes);
  return props.Custom ? props.Custom->GetPropertyNames() : std::vector<std::u16string>();
}

void TXlsFile::SetCustomDocumentProperty(const TDocumentCustomProperty& property) {
  // Without this the object created below would count as already loaded, and the custom properties
  // of the file would never be read.
  GetCustomDocumentPropertyNames();  // the file's own first
  TFileProps& props = DocumentProps();
  if (!props.Custom) props.Custom = std::make_unique<TCustomFileProps>();
  int32_t id = property.PropId;
  // Ids 0 and 1 are reserved in a property set. A known name keeps its id; a new one gets the
  // highest id plus 1, so ids 2 and 5 lead to 6, and the first property gets 2.
  if (id < 2) {
    // A property written needs an id of 2 or more, unique in its set.
    const TDocumentCustomProperty old = props.Custom->GetProperty(property.Name);
    if (old.PropId >= 2) {
      id = old.PropId;
    } else {
      id = 2;
      for (const TDocumentCustomProperty& p : props.Custom->GetSortedProperties())
        id = std::max(id, p.PropId + 1);
    }
  }
  props.Custom->SetProperty(property.Name, property.Kind, property.Value, id);
}

void TXlsFile::ClearDocumentProperties() {
  Active();
  if (workbook_->XlsxProperties) workbook_->XlsxProperties->Clear();
  // The streams must go as well, or the getters would read the old values from the kept file
  // again.
  if (kept_)
    RewriteKeptCompoundFile({std::u16string(kSummaryStream), std::u16string(kDocumentSummaryStream)});
}

// A project held by the workbook itself comes first. Otherwise the result is a copy of the kept
// compound file stripped down to the macro storage and the emptied workbook stream.
TBytes TXlsFile::GetVbaProjectData() const {
  TWorkbook& wb = CheckOpen();
  Active();
  if (!wb.VbaProject.empty() || !kept_ || !HasRootEntry(kept_->Bytes, kVbaStorage)) return wb.VbaProject;
  // Every other entry of the root goes; the workbook stream stays, empty.
  std::vector<std::u16string> others;
  try {
    TReadOnlyMemoryStream in(kept_->Bytes);
    std::unique_ptr<TOle2File> file = TOle2File::CreateTolerant(in, true);
    for (const TOle2EntryInfo& e : file->ListEntries())
      if (e.Path.size() == 1 && TOle2File::CompareNames(e.Path[0], kVbaStorage) != 0 &&
          TOle2File::CompareNames(e.Path[0], u"Workbook") != 0)
        others.push_back(e.Path[0]);
    return CopyOle2ContainerWithEmptyStream(kept_->Bytes, u"Workbook", others);
  } catch (const std::exception& e) {
    TraceUnreadable(u"The VBA project of the file cannot be copied: ", e);
    return {};
  }
}

// Looks only at the project held by the workbook. GetVbaProjectData may still return one taken
// from the kept compound file when this is false.
bool TXlsFile::HasVbaProjectData() const { return workbook_ && !workbook_->VbaProject.empty(); }

void TXlsFile::SetVbaProjectData(const std::optional<TBytes>& bytes) {
  // No value means leave the project as it is, not remove it; RemoveMacros does that.
  if (!bytes) return;
  TWorkbook& wb = CheckOpen();
  wb.VbaProject = *bytes;
  wb.Globals->SetHasMacros(true);
}

void TXlsFile::RemoveMacros() {
  Active();
  workbook_->Globals->SetHasMacros(false);
  // Swapping with a temporary frees the memory, which clear() would not have to do.
  TBytes().swap(workbook_->VbaProject);
  // The storage has to leave the kept file too, since GetVbaProjectData falls back to it once the
  // workbook's own project is empty. The test spares a rewrite of the whole container when there
  // is nothing to delete.
  if (kept_ && HasRootEntry(kept_->Bytes, kVbaStorage))
    RewriteKeptCompoundFile({std::u16string(kVbaStorage)});
}

bool TXlsFile::HasMacros() const {
  Active();
  return workbook_->Globals->HasMacros();
}

bool TXlsFile::HasWebExtensionTaskPanes() const {
  Active();
  return !workbook_->Globals->KeptPackageParts.WebExtensionTaskPanes.empty();
}

void TXlsFile::RemoveWebExtensionTaskPanes() {
  Active();
  workbook_->Globals->KeptPackageParts.WebExtensionTaskPanes.clear();
}

void TXlsFile::RemoveUserNames() {
  Active();
  // The entry lives only in the kept compound file, so a workbook without one has nothing to
  // remove.
  if (kept_ && HasRootEntry(kept_->Bytes, kUserNamesStream))
    RewriteKeptCompoundFile({std::u16string(kUserNamesStream)});
}

bool TXlsFile::HasUserNames() const {
  Active();
  return kept_ && HasRootEntry(kept_->Bytes, kUserNamesStream);
}

void TXlsFile::AddCustomXmlPart(const TCustomXmlPart& part) {
  CheckOpen().Globals->CustomXmlParts.Add(
      TCustomDataStorage::CreateFromXml(part.ItemId, part.Xml, part.SchemaRefs, OpenXmlNamespacesFor(false)));
}

void TXlsFile::RemoveCustomXmlPart(int32_t index) {
  Active();
  TCustomDataStorageList& parts = workbook_->Globals->CustomXmlParts;
  // The position is 1-based for the caller and 0-based in the list.
  CheckIndexRange(index, 1, parts.Count(), u"Position");
  parts.Delete(index - 1);
}

std::shared_ptr<IXmlMap> TXlsFile::GetXmlMap() const {
  Active();
  TWorkbookGlobals& g = *workbook_->Globals;
  // Created on first request and then shared: the caller gets the workbook's own map, so changes
  // made through it apply to the workbook.
  if (!g.XmlMaps) g.XmlMaps = CreateXmlMap();
  return g.XmlMaps;
}

void TXlsFile::SetXmlMap(const IXmlMap* map) {
  Active();
  TWorkbookGlobals& g = *workbook_->Globals;
  if (!g.XmlMaps) g.XmlMaps = CreateXmlMap();
  // Assigns into the existing map instead of replacing it, so pointers handed out earlier by
  // GetXmlMap stay connected to the workbook.
  g.XmlMaps->Assign(map);
}

TCustomXmlPart TXlsFile::GetCustomXmlPart(int32_t index) const {
  Active();
  const TCustomDataStorageList& parts = workbook_->Globals->CustomXmlParts;
  CheckIndexRange(index, 1, parts.Count(), u"Position");
  // The part is filled in for the caller as an object of its own; RemoveCustomXmlPart and
  // AddCustomXmlPart are the ways to change the list itself.
  TCustomXmlPart part;
  parts.Items(index - 1).ToCustomXmlPart(part);
  return part;
}

}  // namespace workbook
