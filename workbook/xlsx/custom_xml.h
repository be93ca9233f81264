// Custom XML data stores of an xlsx package (item parts with their properties parts, and the older
// custom-data parts), the record that keeps an unread extension of an extLst verbatim, and the
// workbook interface's view of a custom XML part.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "workbook/foundations/core_types.h"
#include "workbook/foundations/package/openxml_namespaces.h"
#include "workbook/foundations/streams.h"
#include "workbook/xlsx/kept_xml.h"

namespace workbook {

class TOpenXmlReader;

// The workbook interface's record of one custom XML part: its item id, its XML text and the schemas
// it refers to, in order.
struct TCustomXmlPart {
  TGuid ItemId;
  std::u16string Xml;
  std::vector<std::u16string> SchemaRefs;

  static TCustomXmlPart Create(const TGuid& itemId, std::u16string xml,
                               std::vector<std::u16string> schemaRefs) {
    return TCustomXmlPart{itemId, std::move(xml), std::move(schemaRefs)};
  }
  // A copy: changing it leaves the part as it is.
  std::vector<std::u16string> GetSchemaRefs() const { return SchemaRefs; }
  // None (an empty list) empties them.
  void SetSchemaRefs(std::vector<std::u16string> schemaRefs) { SchemaRefs = std::move(schemaRefs); }
};

// One related part of a store: a properties part (PartName, XmlText) or a custom-data part (PartName,
// Bytes, ContentType).
struct TCustomDataStorageProp {
  std::u16string XmlText;
  std::u16string PartName;
  TBytes Bytes;
  std::u16string ContentType;
  static std::unique_ptr<TCustomDataStorageProp> CreateFromXml(std::u16string partName,
                                                               std::u16string xmlText);
  static std::unique_ptr<TCustomDataStorageProp> CreateFromBytes(std::u16string partName, TBytes bytes,
                                                                 std::u16string contentType);
};

class TCustomDataStorage : public TVadiDazObject {
 public:
  TBytes Bytes;             // the item part as stored, in any encoding
  std::u16string PartName;  // empty for a store made through the workbook interface
  std::vector<std::unique_ptr<TCustomDataStorageProp>> Props;

  static std::unique_ptr<TCustomDataStorage> CreateFromPart(std::u16string partName, TBytes bytes);
  // A new store: the text encoded as its declaration says (no byte-order mark), and a properties part
  // naming the item id and the schemas.
  static std::unique_ptr<TCustomDataStorage> CreateFromXml(const TGuid& itemId, std::u16string xmlText,
                                                           const std::vector<std::u16string>& schemas,
                                                           const TOpenXmlNamespaces& namespaces);
  static std::u16string BuildPropsXml(const TGuid& itemId, const std::vector<std::u16string>& schemas,
                                      const TOpenXmlNamespaces& namespaces);

  // The item's XML as text, decoded by its byte-order mark, byte pattern or declaration.
  std::u16string GetXmlText() const;
  // From the first related part; a random item id and no schemas when it names none.
  void GetItemIdAndSchemas(TGuid& itemId, std::vector<std::u16string>& schemas) const;
  void ToCustomXmlPart(TCustomXmlPart& record) const;
};

class TCustomDataStorageList {
 public:
  TCustomDataStorageList() { items_.reserve(4); }
  TCustomDataStorage& Add(std::unique_ptr<TCustomDataStorage> store);
  void Clear() { items_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TCustomDataStorage& Items(int32_t index) const;  // "Index out of bounds" outside 0..Count-1
  void Delete(int32_t index);
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  // The largest N of the parts named itemN and the related parts named itemPropsN; 0 when none.
  int32_t MaxItemNumber() const;

 private:
  std::vector<std::unique_ptr<TCustomDataStorage>> items_;
};

// One child of an extLst kept verbatim, with the element around it and the uri of an ext.
class TWorkbookOrSheetExtLstRecord : public TFutureStorageRecord {
 public:
  TWorkbookOrSheetExtLstRecord(TOpenXmlReader* reader, TParentTag parentTag, std::u16string extensionUri)
      : TFutureStorageRecord(reader),
        ParentTag(std::move(parentTag)),
        ExtensionUri(std::move(extensionUri)) {}
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  TParentTag GetParentTag() const override { return ParentTag; }
  std::u16string GetExtensionUri() const override { return ExtensionUri; }

  TParentTag ParentTag;
  std::u16string ExtensionUri;
};

// Keeps the children of the extLst element the reader stands on: an ext whose uri isKnown accepts is
// handed to readKnown (which must consume it); every other child becomes a kept record. An empty
// extLst is kept whole as a plain kept record. Moves past the element.
void ReadExtLst(TOpenXmlReader& reader, std::unique_ptr<TFutureStorage>& storage,
                const std::function<bool(const std::u16string& uri)>& isKnown = {},
                const std::function<void(TOpenXmlReader& reader, const std::u16string& uri)>& readKnown = {});

// Fills the two lists from the workbook part's customXml and customDataProps relationships.
void ReadCustomXmlStores(TOpenXmlReader& reader, TCustomDataStorageList& customXml,
                         TCustomDataStorageList& customData);

// Fills the kept package parts (replacing what they held): the first user customization's bytes, a
// part tree for each web-extension task-pane relationship of the package and each Power Pivot
// relationship of the workbook part, and one for every other package relationship whose type no reader
// of its own takes (document properties, custom XML and data, the VBA project and the thumbnail are
// read elsewhere or not kept). A related part the package lacks follows the reader's missing-part rule.
void ReadKeptPackageParts(TOpenXmlReader& reader, TKeptPackageParts& kept);

// GUID text with or without braces; rtl::EConvertError on anything else.
TGuid GuidFromText(std::u16string_view text);
TGuid NewRandomGuid();

}  // namespace workbook
