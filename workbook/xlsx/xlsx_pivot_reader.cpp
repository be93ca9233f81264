/*
 * Reads the pivot caches of a workbook and the pivot tables and timelines of a sheet, parsing only
 * what the model needs (cache sources, table locations) and keeping other children as raw XML.
 * WithPart gives each part a reader of its own, while relationships are looked up through the main
 * reader's package. Caches have to be read before the tables that use them, because a table finds
 * its cache by id and holds a plain pointer to it. A table or timeline that cannot be read is
 * traced and left out, whereas an exception from a cache definition reaches the caller.
 */
#include "workbook/xlsx/xlsx_pivot_reader.h"

#include "platform/rtl/unicode.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

namespace T = TXlsxTag;

constexpr std::u16string_view kTimelineRel =
    u"http://schemas.microsoft.com/office/2011/relationships/timeline";

// Opens a part of the reader's package as a reader of its own, whose default namespace is the
// spreadsheet one: an element of another namespace is never taken for a spreadsheet element.
template <class F>
void WithPart(TOpenXmlReader& reader, const std::u16string& partName, F&& onPart) {
  std::u16string contentType;
  const TBytes bytes = reader.ReadPartBytes(partName, contentType);
  TReadOnlyMemoryStream stream(bytes);
  // The strict flag is handed on so that both readers expect the same set of namespaces. The
  // bytes, the stream and the reader end with this call, so onPart must not keep a reference to
  // the reader.
  std::unique_ptr<TOpenXmlReader> part = CreateXmlPartReader(stream, reader.Namespaces().IsStrict());
  part->SetDefaultNamespace(part->Namespaces().MainNamespace());
  onPart(*part);
}

// The part a relationship of sourcePart names (empty for an external or unknown one).
std::u16string RelatedPart(TOpenXmlReader& reader, const std::u16string& sourcePart,
                           const std::u16string& id) {
  // No package and no id give an empty name too, so a caller that tests the name first can then
  // use Package() without a test of its own.
  if (!reader.Package() || id.empty()) return {};
  const TRelationship* rel = reader.Package()->GetPartRelationships(sourcePart).Find(id);
  if (!rel || rel->IsExternal()) return {};
  // A relative target is resolved against the part that holds the relationship, which is why
  // sourcePart is needed a second time.
  return ResolvePartTarget(sourcePart, rel->Target);
}

void Trace(const std::u16string& what, const rtl::Exception& e) {
  ReportRecoverableError(std::make_unique<TXlsxUnreadablePartError>(
      what + u" cannot be read: " + rtl::Utf8ToUtf16(e.what()), what));
}

bool IsNamespaceDeclaration(const TXlsxAttribute& a) {
  // xmlns:x arrives with the prefix xmlns, a default declaration with no prefix and the local name
  // xmlns.
  return a.Prefix == u"xmlns" || (a.Prefix.empty() && a.LocalName == u"xmlns");
}

// The root's attributes without the ones a rebuilt cache does not keep.
std::vector<TXlsxAttribute> KeptAttributes(const TOpenXmlReader& r) {
  // Only local names are compared, so r:id goes as well, whatever its prefix. Pivot tables pass
  // through the same filter as cache definitions.
  static const TTagSwitch kDropped{T::id, T::invalid, T::refreshOnLoad, T::upgradeOnRefresh};
  std::vector<TXlsxAttribute> out;
  for (TXlsxAttribute& a : r.GetAllAttributes()) {
    if (IsNamespaceDeclaration(a) || kDropped(a.LocalName) != 0) continue;
    out.push_back(std::move(a));
  }
  return out;
}

// Takes attributes only and leaves the reader on the element; the caller has to read past it.
std::unique_ptr<TWorksheetSource> ReadWorksheetSource(const TOpenXmlReader& r) {
  auto s = std::make_unique<TWorksheetSource>();
  s->Ref = r.GetAttributeRange(u"ref", false);
  s->Name = r.GetAttribute(u"name");
  s->Sheet = r.GetAttribute(u"sheet");
  return s;
}

std::unique_ptr<TConsolidation> ReadConsolidation(TOpenXmlReader& r) {
  auto c = std::make_unique<TConsolidation>();
  c->AutoPage = r.GetAttributeBool(u"autoPage", false);
  static const TTagSwitch kChildren{T::pages, T::rangeSets};
  static const TTagSwitch kSets{T::rangeSet};
  ForEachXlsxTag(r, kChildren, [&](int32_t child) {
    if (child == T::pages) {
      c->Pages = r.ReadOuterXml();
    } else if (child == T::rangeSets) {
      ForEachXlsxTag(r, kSets, [&](int32_t set) {
        if (set == T::rangeSet) {
          auto rs = std::make_unique<TRangeSet>();
          const char16_t* names[] = {u"i1", u"i2", u"i3", u"i4"};
          // i1 goes to PageItems[0] and i4 to PageItems[3]; an absent one is stored as -1.
          for (int i = 0; i < 4; ++i) rs->PageItems[i] = r.GetAttributeInt(names[i], -1);
          // A rangeSet carries ref, name and sheet itself, just as a worksheetSource does. This
          // must come before ReadOuterXml below, which leaves the element.
          rs->WorksheetSource = ReadWorksheetSource(r);
          c->RangeSets.push_back(std::move(rs));
        }
        r.ReadOuterXml();
      });
    } else {
      r.ReadOuterXml();
    }
  });
  return c;
}

void ReadCacheSource(TOpenXmlReader& r, TXlsxPivotCache& cache) {
  static const TTagSwitch kTypes{T::external};
  const std::u16string type = r.GetAttribute(u"type");
  if (kTypes(type) == T::external) {
    // An external source is kept whole as raw XML. It is no TCacheSourceRecord, so
    // WorksheetSource() finds nothing in such a cache.
    cache.Records.push_back(std::make_unique<TXlsxPivotCacheRecord>(r.ReadOuterXml()));
    return;
  }
  if (r.IsEmptyElement()) {
    r.Read();
    return;
  }
  auto source = std::make_unique<TCacheSourceRecord>();
  source->SourceType = type;
  source->ConnectionId = r.GetAttributeInt64(u"connectionId", -1);
  static const TTagSwitch kChildren{T::consolidation, T::worksheetSource};
  ForEachXlsxTag(r, kChildren, [&](int32_t child) {
    if (child == T::consolidation) {
      source->Consolidation = ReadConsolidation(r);
    } else if (child == T::worksheetSource) {
      source->WorksheetSource = ReadWorksheetSource(r);
      r.ReadOuterXml();
    } else {
      // Children the model does not interpret stay with the source as raw XML, in document order.
      source->FutureStorage.push_back(r.ReadOuterXml());
    }
  });
  cache.Records.push_back(std::move(source));
}

}  // namespace

void TXlsxPivotCache::ReadDefinition(TOpenXmlReader& r) {
  Attributes.clear();
  // KeptAttributes drops the part's own invalid, so the attribute occurs once. In SpreadsheetML it
  // says that the cache needs a refresh.
  Attributes.push_back(TXlsxAttribute::Create(u"", u"invalid", u"true", u""));
  for (TXlsxAttribute& a : KeptAttributes(r)) Attributes.push_back(std::move(a));
  static const TTagSwitch kChildren{T::cacheSource};
  // Children go into Records in document order, the source as a typed record among raw ones.
  // Records is not cleared first, so the method expects a new cache.
  ForEachXlsxTag(r, kChildren, [&](int32_t child) {
    if (child == T::cacheSource)
      ReadCacheSource(r, *this);
    else
      Records.push_back(std::make_unique<TXlsxPivotCacheRecord>(r.ReadOuterXml()));
  });
}

void TXlsxPivotCacheList::AddRead(std::unique_ptr<TXlsxPivotCache> cache, int64_t cacheId,
                                  bool inTimelineList) {
  cache->CacheId = cacheId;
  if (inTimelineList)
    cache->InTimelineCaches = true;
  else
    cache->InPivotCaches = true;
  // Taken before the move below, which empties cache. The object itself stays in place when items_
  // grows, so the pointer holds for as long as the list owns the cache. With a repeated id both
  // caches stay in items_, but the lookup finds the later one.
  byId_[cacheId] = cache.get();
  items_.push_back(std::move(cache));
}

TXlsxPivotCache* TXlsxPivotCacheList::FindByCacheId(int64_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

// The first source record decides. Null comes back when there is none, and also when that record
// has no worksheet source, as with a consolidation. The record keeps ownership of what is
// returned.
TWorksheetSource* TXlsxPivotCache::WorksheetSource() const {
  for (const auto& r : Records)
    if (const auto* source = dynamic_cast<const TCacheSourceRecord*>(r.get()))
      return source->WorksheetSource.get();
  return nullptr;
}

const TXlsxPivotLocationRecord* TXlsxPivotTable::Location() const {
  for (const auto& r : Records)
    if (const auto* l = dynamic_cast<const TXlsxPivotLocationRecord*>(r.get())) return l;
  return nullptr;
}

void TXlsxPivotTable::ReadDefinition(TOpenXmlReader& r, const TXlsxPivotCacheList* caches) {
  Attributes = KeptAttributes(r);
  const int64_t cacheId = r.GetAttributeInt64(u"cacheId", -1);
  // The list keeps ownership, so it must outlive the table. Negative ids are not looked up,
  // because caches without a cacheId are filed under -1.
  Cache = cacheId >= 0 && caches ? caches->FindByCacheId(cacheId) : nullptr;
  static const TTagSwitch kChildren{T::location};
  ForEachXlsxTag(r, kChildren, [&](int32_t child) {
    if (child != T::location) {
      // Raw children and the location share one list, which keeps their order in the document.
      Records.push_back(std::make_unique<TXlsxPivotTableRecord>(r.ReadOuterXml()));
      return;
    }
    auto l = std::make_unique<TXlsxPivotLocationRecord>();
    l->Ref = r.GetAttributeRange(u"ref", false);
    l->FirstHeaderRow = r.GetAttributeInt(u"firstHeaderRow", 0);
    l->FirstDataRow = r.GetAttributeInt(u"firstDataRow", 0);
    l->FirstDataCol = r.GetAttributeInt(u"firstDataCol", 0);
    l->RowPageCount = r.GetAttributeInt(u"rowPageCount", 0);
    l->ColPageCount = r.GetAttributeInt(u"colPageCount", 0);
    // Moves past the element once its attributes are taken.
    r.ReadOuterXml();
    Records.push_back(std::move(l));
  });
}

void ReadXlsxWorkbookPivotCaches(TOpenXmlReader& reader, TXlsxWorkbookPivotCaches& caches) {
  if (!reader.Package() || reader.MainPartName().empty()) return;
  WithPart(reader, reader.MainPartName(), [&](TOpenXmlReader& part) {
    // The cache entries are read through the main reader's package: the part reader knows no
    // relationships, so each entry's relationship id is resolved against the main part.
    static const TTagSwitch kEntries{T::pivotCache};
    // Serves each kind of cache list: the reader stands on the list element, and every pivotCache
    // in it becomes one cache in the given list.
    auto add = [&](TXlsxPivotCacheList& list, bool timeline) {
      ForEachXlsxTag(part, kEntries, [&](int32_t child) {
        if (child != T::pivotCache) {
          part.ReadOuterXml();
          return;
        }
        const int64_t id = part.GetAttributeInt64(u"cacheId", -1);
        // Both ids are read before ReadOuterXml leaves the entry.
        const std::u16string rel = part.GetAttributeNs(u"id", reader.Namespaces().RelationshipsNamespace());
        const std::u16string partName = RelatedPart(reader, reader.MainPartName(), rel);
        auto cache = std::make_unique<TXlsxPivotCache>();
        part.ReadOuterXml();
        // A missing part is reported, and if that call returns, the cache is still added below
        // without a definition, so that tables can find its id.
        if (partName.empty() || !reader.Package()->PartExists(partName)) {
          reader.HandleMissingPart(partName.empty() ? rel : partName);
        } else {
          // This opens a second part while the workbook part is still being walked, which works
          // because each has its own reader.
          WithPart(reader, partName, [&](TOpenXmlReader& definition) {
            static const TTagSwitch kRoot{T::pivotCacheDefinition};
            ForEachXlsxRootTag(definition, kRoot, [&](int32_t root) {
              if (root == T::pivotCacheDefinition)
                cache->ReadDefinition(definition);
              else
                definition.ReadOuterXml();
            });
          });
        }
        list.AddRead(std::move(cache), id, timeline);
      });
    };
    static const TTagSwitch kRoot{T::workbook};
    static const TTagSwitch kChildren{T::pivotCaches, T::extLst};
    static const TTagSwitch kExtensions{T::ext};
    static const TTagSwitch kExtensionChildren{T::x14_pivotCaches, T::x15_pivotCaches,
                                               T::x15_timelineCachePivotCaches};
    ForEachXlsxRootTag(part, kRoot, [&](int32_t root) {
      if (root != T::workbook) {
        part.ReadOuterXml();
        return;
      }
      ForEachXlsxTag(part, kChildren, [&](int32_t child) {
        if (child == T::pivotCaches) {
          add(caches.Main, false);
        } else if (child == T::extLst) {
          ForEachXlsxTag(part, kExtensions, [&](int32_t ext) {
            if (ext != T::ext) {
              part.ReadOuterXml();
              return;
            }
            ForEachXlsxTag(part, kExtensionChildren, [&](int32_t inner) {
              if (inner == T::x14_pivotCaches || inner == T::x15_pivotCaches) {
                auto& list = inner == T::x14_pivotCaches ? caches.X14 : caches.X15;
                // Created when the first such element is met, so a null list means that the
                // workbook has none. A further element of the same kind adds to the list already
                // there.
                if (!list) list = std::make_unique<TXlsxPivotCacheList>();
                add(*list, false);
              } else if (inner == T::x15_timelineCachePivotCaches) {
                // Timeline caches join the main list and differ there only in the flag that
                // AddRead sets.
                add(caches.Main, true);
              } else {
                part.ReadOuterXml();
              }
            });
          });
        } else {
          part.ReadOuterXml();
        }
      });
    });
  });
}

TXlsxPivotTableList ReadXlsxPivotTables(TOpenXmlReader& reader, const std::u16string& sheetPartName,
                                        const TXlsxPivotCacheList* caches) {
  TXlsxPivotTableList tables;
  if (!reader.Package() || sheetPartName.empty()) return tables;
  for (const TRelationship& r :
       reader.Package()->GetRelationshipsOfType(sheetPartName, reader.Namespaces().Get(29))) {
    // An external target is no part of this package, so there is nothing to open.
    if (r.IsExternal()) continue;
    const std::u16string partName = ResolvePartTarget(sheetPartName, r.Target);
    // Remembered so that a failure can be undone: AddNew puts the table into the list before it is
    // read. If the third table breaks off, Items goes from 3 back to 2.
    const size_t before = tables.Items.size();
    try {
      WithPart(reader, partName, [&](TOpenXmlReader& part) {
        static const TTagSwitch kRoot{T::pivotTableDefinition};
        ForEachXlsxRootTag(part, kRoot, [&](int32_t root) {
          if (root == T::pivotTableDefinition)
            tables.AddNew().ReadDefinition(part, caches);
          else
            part.ReadOuterXml();
        });
      });
    } catch (const rtl::Exception& e) {
      tables.Items.resize(before);
      Trace(u"The pivot table \"" + partName + u"\"", e);
    }
  }
  return tables;
}

TTimelineList ReadXlsxTimelines(TOpenXmlReader& reader, const std::u16string& sheetPartName,
                                const std::vector<std::u16string>& ids) {
  TTimelineList timelines;
  if (!reader.Package() || sheetPartName.empty()) return timelines;
  // Without a timeline relationship the references name nothing there is to read.
  if (reader.Package()->GetRelationshipsOfType(sheetPartName, kTimelineRel).empty()) return timelines;
  // Ids that lead to no readable part add nothing, so the result can be shorter than ids, and
  // positions in the two need not match.
  for (const std::u16string& id : ids) {
    const std::u16string partName = RelatedPart(reader, sheetPartName, id);
    try {
      if (partName.empty() || !reader.Package()->PartExists(partName)) {
        // Inside the try, so an rtl::Exception raised for a missing part is traced and the next id
        // is taken.
        reader.HandleMissingPart(partName.empty() ? id : partName);
        continue;
      }
      WithPart(reader, partName, [&](TOpenXmlReader& part) {
        bool first = true;
        ForEachXlsxRoot(part, [&](const std::u16string&) {
          std::u16string xml = part.ReadOuterXml();
          // One timeline per part: the first root is kept, and a further one is only read past.
          if (first) timelines.push_back(TTimeline{std::move(xml)});
          first = false;
        });
      });
    } catch (const rtl::Exception& e) {
      Trace(u"The timeline \"" + partName + u"\"", e);
    }
  }
  return timelines;
}

// Sheets hang on the main part. The empty name for an unknown id can go straight to
// ReadXlsxPivotTables or ReadXlsxTimelines, which then return empty lists.
std::u16string XlsxSheetPartName(TOpenXmlReader& reader, const std::u16string& relationshipId) {
  return RelatedPart(reader, reader.MainPartName(), relationshipId);
}

std::vector<TXlsCellRange> ReadXlsxPivotLocations(TOpenXmlReader& reader,
                                                  const std::u16string& sheetPartName) {
  std::vector<TXlsCellRange> locations;
  // Reads the full tables but passes no caches, since only the ranges are wanted; each Cache stays
  // null. Tables without a location or without a ref are left out.
  for (const auto& t : ReadXlsxPivotTables(reader, sheetPartName, nullptr).Items)
    if (const TXlsxPivotLocationRecord* l = t->Location(); l && l->Ref.Assigned) locations.push_back(l->Ref);
  return locations;
}

std::u16string ReadXlsxRelatedPartRootXml(TOpenXmlReader& reader, const std::u16string& sourcePart,
                                          const std::u16string& relationshipId) {
  const std::u16string partName = RelatedPart(reader, sourcePart, relationshipId);
  // The empty test comes first because the name is also empty when there is no package, and
  // Package() must not be used then.
  if (partName.empty() || !reader.Package()->PartExists(partName)) {
    // Outside the try, unlike in ReadXlsxTimelines, so an exception raised here reaches the
    // caller.
    reader.HandleMissingPart(partName.empty() ? relationshipId : partName);
    return {};
  }
  std::u16string xml;
  try {
    WithPart(reader, partName, [&](TOpenXmlReader& part) {
      ForEachXlsxRoot(part, [&](const std::u16string&) {
        // The first root that gives any text is the result; later ones are read only to move on.
        if (xml.empty())
          xml = part.ReadOuterXml();
        else
          part.ReadOuterXml();
      });
    });
  } catch (const rtl::Exception& e) {
    Trace(u"The part \"" + partName + u"\"", e);
    // A failure after the first root would otherwise return text from a part just reported as
    // unreadable.
    xml.clear();
  }
  return xml;
}

}  // namespace workbook
