/*
 * Stores a workbook's XML maps in memory and fills them from an XML maps part. CreateXmlMap hands
 * out the container behind the IXmlMap interface, and ReadXlsxXmlMaps walks the part, adds an
 * empty schema or map for each matching element and fills it in place through the returned
 * reference. Attributes are read before child elements, because the one shared reader moves
 * forward as children are consumed. Copying, comparing and hashing run from the container down
 * through each schema, map and data binding, so a new field has to be added to all of these.
 */
#include "workbook/model/xml_map.h"

#include <functional>

#include "workbook/foundations/platform_errors.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

// Order matters: the running hash is shifted into each step, so swapping two values normally
// changes the result. A zero still counts, since h = 0 with v = 0 gives 0x9E3779B97F4A7C15, not 0.
void CombineMapHash(size_t& h, size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); }
size_t HashMapText(const std::u16string& s) { return s.empty() ? 0 : std::hash<std::u16string>()(s); }

// Owns its schemas and maps through unique_ptr, so a reference from AddSchema or AddMap survives
// later growth of the vectors. It dangles once the list is cleared or Assign runs.
class TXmlMap final : public IXmlMap {
 public:
  TXmlMap() {
    // Initial capacity only, not a limit; a fifth entry makes the vector grow.
    schemas_.reserve(4);
    maps_.reserve(4);
  }
  TXmlMapSchema& AddSchema() override { return *schemas_.emplace_back(std::make_unique<TXmlMapSchema>()); }
  TXmlMapMap& AddMap() override { return *maps_.emplace_back(std::make_unique<TXmlMapMap>()); }
  TXmlMapSchema& GetSchema(int32_t index) const override {
    // The negative test must come before the cast, as -1 would become a huge size_t. With two
    // schemas, 0 and 1 pass while 2 throws.
    if (index < 0 || index >= SchemaCount()) throw EArgumentOutOfRangeException("Index out of bounds");
    return *schemas_[static_cast<size_t>(index)];
  }
  TXmlMapMap& GetMap(int32_t index) const override {
    if (index < 0 || index >= MapCount()) throw EArgumentOutOfRangeException("Index out of bounds");
    return *maps_[static_cast<size_t>(index)];
  }
  void ClearSchemas() override { schemas_.clear(); }
  void ClearMaps() override { maps_.clear(); }
  void Assign(const IXmlMap* source) override {
    // Without this check, self-assignment would clear the lists before they could be copied.
    if (source == this) return;
    ClearSchemas();
    ClearMaps();
    if (!source) {
      selectionNamespaces_.clear();
      return;
    }
    selectionNamespaces_ = source->GetSelectionNamespaces();
    // Entries are cloned, so later edits to either container do not show in the other.
    for (int32_t i = 0; i < source->SchemaCount(); ++i) schemas_.push_back(source->GetSchema(i).Clone());
    for (int32_t i = 0; i < source->MapCount(); ++i) maps_.push_back(source->GetMap(i).Clone());
  }
  std::shared_ptr<IXmlMap> Clone() const override {
    auto m = std::make_shared<TXmlMap>();
    m->Assign(this);
    return m;
  }
  const std::u16string& GetSelectionNamespaces() const override { return selectionNamespaces_; }
  void SetSelectionNamespaces(const std::u16string& text) override { selectionNamespaces_ = text; }
  int32_t SchemaCount() const override { return static_cast<int32_t>(schemas_.size()); }
  int32_t MapCount() const override { return static_cast<int32_t>(maps_.size()); }
  bool IsEmpty() const override { return selectionNamespaces_.empty() && schemas_.empty() && maps_.empty(); }
  // Goes through the interface alone, so any IXmlMap implementation can be compared. Entries are
  // matched by position: the same schemas in another order are unequal.
  bool Equals(const IXmlMap& o) const override {
    if (selectionNamespaces_ != o.GetSelectionNamespaces() || SchemaCount() != o.SchemaCount() ||
        MapCount() != o.MapCount()) {
      return false;
    }
    for (int32_t i = 0; i < SchemaCount(); ++i) {
      if (!GetSchema(i).Equals(o.GetSchema(i))) return false;
    }
    for (int32_t i = 0; i < MapCount(); ++i) {
      if (!GetMap(i).Equals(o.GetMap(i))) return false;
    }
    return true;
  }
  // Covers the same data as Equals, in the same order, so equal containers get equal hashes.
  size_t GetHashCode() const override {
    size_t h = HashMapText(selectionNamespaces_);
    for (const auto& s : schemas_) CombineMapHash(h, s->GetHashCode());
    for (const auto& m : maps_) CombineMapHash(h, m->GetHashCode());
    return h;
  }

 private:
  std::u16string selectionNamespaces_;
  std::vector<std::unique_ptr<TXmlMapSchema>> schemas_;
  std::vector<std::unique_ptr<TXmlMapMap>> maps_;
};

}  // namespace

bool TXmlMapSchema::Equals(const TXmlMapSchema& o) const {
  return ID == o.ID && SchemaRef == o.SchemaRef && Namespace == o.Namespace &&
         SchemaLanguage == o.SchemaLanguage && SchemaXml == o.SchemaXml;
}

size_t TXmlMapSchema::GetHashCode() const {
  size_t h = 0;
  // Pointers keep the initializer list from copying the five strings.
  for (const std::u16string* s : {&ID, &SchemaRef, &Namespace, &SchemaLanguage, &SchemaXml})
    CombineMapHash(h, HashMapText(*s));
  return h;
}

bool TXmlMapDataBinding::Equals(const TXmlMapDataBinding& o) const {
  return DataBindingName == o.DataBindingName && FileBinding == o.FileBinding &&
         ConnectionID == o.ConnectionID && FileBindingName == o.FileBindingName &&
         DataBindingLoadMode == o.DataBindingLoadMode && BindingXml == o.BindingXml;
}

size_t TXmlMapDataBinding::GetHashCode() const {
  size_t h = HashMapText(DataBindingName);
  CombineMapHash(h, FileBinding ? 1 : 0);
  CombineMapHash(h, std::hash<int64_t>()(ConnectionID));
  CombineMapHash(h, HashMapText(FileBindingName));
  CombineMapHash(h, static_cast<size_t>(DataBindingLoadMode));
  CombineMapHash(h, HashMapText(BindingXml));
  return h;
}

// Copied field by field because the unique_ptr member rules out a default copy. A field left out
// here would silently keep its default in the clone.
std::unique_ptr<TXmlMapMap> TXmlMapMap::Clone() const {
  auto m = std::make_unique<TXmlMapMap>();
  m->ID = ID;
  m->Name = Name;
  m->RootElement = RootElement;
  m->SchemaID = SchemaID;
  m->ShowImportExportValidationErrors = ShowImportExportValidationErrors;
  m->AutoFit = AutoFit;
  m->Append = Append;
  m->PreserveSortAFLayout = PreserveSortAFLayout;
  m->PreserveFormat = PreserveFormat;
  // The constructor has already created the target binding. A null source binding leaves the clone
  // with a default one, whereas Equals and GetHashCode dereference theirs and need it non-null.
  m->DataBinding->Assign(DataBinding.get());
  return m;
}

bool TXmlMapMap::Equals(const TXmlMapMap& o) const {
  return ID == o.ID && Name == o.Name && RootElement == o.RootElement && SchemaID == o.SchemaID &&
         ShowImportExportValidationErrors == o.ShowImportExportValidationErrors && AutoFit == o.AutoFit &&
         Append == o.Append && PreserveSortAFLayout == o.PreserveSortAFLayout &&
         PreserveFormat == o.PreserveFormat && DataBinding->Equals(*o.DataBinding);
}

size_t TXmlMapMap::GetHashCode() const {
  size_t h = std::hash<int64_t>()(ID);
  for (const std::u16string* s : {&Name, &RootElement, &SchemaID}) CombineMapHash(h, HashMapText(*s));
  for (bool b : {ShowImportExportValidationErrors, AutoFit, Append, PreserveSortAFLayout, PreserveFormat}) {
    CombineMapHash(h, b ? 1 : 0);
  }
  CombineMapHash(h, DataBinding->GetHashCode());
  return h;
}

std::shared_ptr<IXmlMap> CreateXmlMap() { return std::make_shared<TXmlMap>(); }

namespace {

// The first child element's XML (the reader on the parent, left past it); empty for a self-closing one.
std::u16string FirstChildXml(TOpenXmlReader& r) {
  std::u16string first;
  bool seen = false;
  ForEachXlsxChild(r, [&](const std::u16string&) {
    // Later children are read as well, to move the reader past them, and their text is dropped:
    // for children A and B, the result is A.
    std::u16string xml = r.ReadOuterXml();
    if (!seen) first = std::move(xml);
    seen = true;
  });
  return first;
}

// Absent numbers become 0 and absent flags false. SchemaID is kept as text and not looked up among
// the schemas.
void ReadMap(TOpenXmlReader& r, TXmlMapMap& m) {
  m.ID = r.GetAttributeInt64(u"ID", 0);
  m.Name = r.GetAttribute(u"Name");
  m.RootElement = r.GetAttribute(u"RootElement");
  m.SchemaID = r.GetAttribute(u"SchemaID");
  m.ShowImportExportValidationErrors = r.GetAttributeBool(u"ShowImportExportValidationErrors", false);
  m.AutoFit = r.GetAttributeBool(u"AutoFit", false);
  m.Append = r.GetAttributeBool(u"Append", false);
  m.PreserveSortAFLayout = r.GetAttributeBool(u"PreserveSortAFLayout", false);
  m.PreserveFormat = r.GetAttributeBool(u"PreserveFormat", false);
  ForEachXlsxChild(r, [&](const std::u16string& child) {
    if (child != u"DataBinding") {
      r.ReadOuterXml();
      return;
    }
    // The map has a single binding, so a repeated DataBinding element overwrites all the fields
    // set by the previous one.
    TXmlMapDataBinding& b = *m.DataBinding;
    b.DataBindingName = r.GetAttribute(u"DataBindingName");
    b.FileBinding = r.GetAttributeBool(u"FileBinding", false);
    b.ConnectionID = r.GetAttributeInt64(u"ConnectionID", 0);
    b.FileBindingName = r.GetAttribute(u"FileBindingName");
    b.DataBindingLoadMode = static_cast<int32_t>(r.GetAttributeInt64(u"DataBindingLoadMode", 0));
    b.BindingXml = FirstChildXml(r);
  });
}

}  // namespace

// Appends without clearing, so reading into a filled container adds to its lists, while the
// selection namespaces are replaced by those of the last MapInfo root.
void ReadXlsxXmlMaps(TOpenXmlReader& r, IXmlMap& maps) {
  ForEachXlsxRoot(r, [&](const std::u16string& root) {
    if (root != u"MapInfo") {
      r.ReadOuterXml();
      return;
    }
    maps.SetSelectionNamespaces(r.GetAttribute(u"SelectionNamespaces"));
    ForEachXlsxChild(r, [&](const std::u16string& child) {
      if (child == u"Schema") {
        TXmlMapSchema& s = maps.AddSchema();
        s.ID = r.GetAttribute(u"ID");
        s.SchemaRef = r.GetAttribute(u"SchemaRef");
        s.Namespace = r.GetAttribute(u"Namespace");
        s.SchemaLanguage = r.GetAttribute(u"SchemaLanguage");
        s.SchemaXml = FirstChildXml(r);
      } else if (child == u"Map") {
        ReadMap(r, maps.AddMap());
      } else {
        // Unknown elements are consumed and discarded, so they do not survive in the model.
        r.ReadOuterXml();
      }
    });
  });
}

}  // namespace workbook
