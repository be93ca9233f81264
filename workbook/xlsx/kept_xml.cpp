/*
 * Turns an element that has no model object into stored text plus the parts it refers to, and
 * manages lists of such records. The constructor takes the element's text from the reader, parses
 * that copy a second time to swap relationship ids for placeholders, then loads one related part
 * per collected id, so the order of ids ties the text to RelatedParts. The storage functions below
 * own the finished records, copy them, and create a list when its first record arrives.
 */
#include "workbook/xlsx/kept_xml.h"

#include "platform/rtl/unicode.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xml/xml_reader.h"
#include "workbook/xlsx/openxml_reader.h"

namespace workbook {

TFutureStorageRecord::TFutureStorageRecord(TOpenXmlReader* reader) {
  // NewInstanceCopy passes null here and then fills Xml and RelatedParts itself.
  if (reader == nullptr) return;
  // This consumes the element, so the later steps work on the text and leave the reader's position
  // alone.
  std::u16string outer = reader->ReadOuterXml();
  if (outer.empty()) return;
  // Read the copy again, putting placeholders in place of the relationship ids.
  const std::string utf8 = rtl::Utf16ToUtf8(outer);
  // The text, the stream and the second reader are declared in this order so that they are
  // destroyed in reverse, the text last.
  TReadOnlyMemoryStream stream(utf8.data(), utf8.size());
  TXmlReader copy(stream);
  std::vector<std::u16string> ids;
  // Fills ids as a side effect while building Xml; their order must be kept, since placeholders in
  // Xml are matched to RelatedParts by number.
  Xml = copy.ReadXmlReplacingAttributes(true, ids, reader->Namespaces().RelationshipsNamespace(), u"id",
                                        KeptRelationshipPlaceholder);
  // Without ids the text stands alone and RelatedParts stays empty.
  if (ids.empty()) return;
  TPackageReader* package = reader->Package();
  TPackagePartReader* part = reader->CurrentPart();
  // With nowhere to load from, an entry holding just the id is still added per id, so three ids
  // give three entries with null Data and the numbering still fits.
  if (package == nullptr || part == nullptr) {
    for (const auto& id : ids) {
      TRelationship r;
      r.Id = id;
      RelatedParts.push_back(TFutureRelatedParts::Create(nullptr, u"", r));
    }
    return;
  }
  // Must run before the check below, which reads the loaded entries to see whose Data stayed null.
  RelatedParts = LoadFutureRelatedParts(*package, *part, ids);
  // Parts named but not in the package follow the reader's rule for missing parts.
  for (const auto& p : RelatedParts) {
    const TRelationship& r = p.Relationship;
    // Null Data alone does not mean a missing part: external, empty and "NULL" targets have none
    // by design, and an id the part does not declare has no relationship to report. What remains
    // is a declared internal target absent from the package.
    if (p.Data == nullptr && !r.IsExternal() && !r.Target.empty() && r.Target != u"NULL" &&
        part->Relationships().Find(r.Id) != nullptr)
      reader->HandleMissingPart(r.Target);
  }
}

TFutureStorageRecord& TFutureStorage::Items(int32_t index) const {
  // The sign is tested before the cast to size_t, which would turn -1 into a huge index. With
  // three records, -1 and 3 both throw.
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return *items_[static_cast<size_t>(index)];
}

std::unique_ptr<TFutureStorage> TFutureStorage::Clone() const {
  auto copy = std::make_unique<TFutureStorage>();
  // CopyTo goes through the virtual NewInstanceCopy and ignores its context, hence the null. The
  // new record has its own Xml and part list, but the part bytes stay shared.
  for (const auto& r : items_) copy->items_.push_back(RecordAs<TFutureStorageRecord>(r->CopyTo(nullptr)));
  return copy;
}

bool TFutureStorage::Equals(const TVadiDazObject* other) const {
  auto* o = dynamic_cast<const TFutureStorage*>(other);
  // A null or differently typed argument makes the cast yield null, which counts as unequal.
  if (o == nullptr || o->Count() != Count()) return false;
  // Records are compared by address, not by content: two empty storages are equal, but a non-empty
  // storage differs from its own Clone, whose records are new objects.
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() != o->items_[i].get()) return false;
  return true;
}

void AddFutureStorage(std::unique_ptr<TFutureStorage>& storage, TRecordPtr<TFutureStorageRecord> record) {
  // Tested before the storage is created, so a null record does not leave an empty list behind.
  if (!record) return;
  if (!storage) storage = std::make_unique<TFutureStorage>();
  storage->Add(std::move(record));
}

std::unique_ptr<TFutureStorage> CloneFutureStorage(const TFutureStorage* storage) {
  // Null in gives null out, so an owner that has no kept records does not gain an empty list by
  // being copied.
  return storage ? storage->Clone() : nullptr;
}

}  // namespace workbook
