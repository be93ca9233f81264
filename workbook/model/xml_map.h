// The workbook's XML maps (schemas, maps and their data bindings, as an xlsx XML maps part holds them),
// and the row-and-column key of cells. The engine keeps these values; it neither validates documents
// against the schemas nor imports data through the maps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/foundations/core_types.h"

namespace workbook {

class TXmlMapSchema : public TVadiDazObject {
 public:
  std::u16string ID, SchemaRef, Namespace, SchemaLanguage, SchemaXml;
  std::unique_ptr<TXmlMapSchema> Clone() const { return std::make_unique<TXmlMapSchema>(*this); }
  using TVadiDazObject::Equals;
  bool Equals(const TXmlMapSchema& o) const;
  size_t GetHashCode() const;
};

class TXmlMapDataBinding : public TVadiDazObject {
 public:
  std::u16string DataBindingName;
  bool FileBinding = false;
  int64_t ConnectionID = 0;
  std::u16string FileBindingName;
  int32_t DataBindingLoadMode = 0;
  std::u16string BindingXml;
  // Copies the six fields; nil clears them.
  void Assign(const TXmlMapDataBinding* source) { *this = source ? *source : TXmlMapDataBinding(); }
  using TVadiDazObject::Equals;
  bool Equals(const TXmlMapDataBinding& o) const;
  size_t GetHashCode() const;
};

class TXmlMapMap : public TVadiDazObject {
 public:
  TXmlMapMap() : DataBinding(std::make_unique<TXmlMapDataBinding>()) {}
  int64_t ID = 0;
  std::u16string Name, RootElement, SchemaID;
  bool ShowImportExportValidationErrors = false;
  bool AutoFit = false;
  bool Append = false;
  bool PreserveSortAFLayout = false;
  bool PreserveFormat = false;
  std::unique_ptr<TXmlMapDataBinding> DataBinding;
  std::unique_ptr<TXmlMapMap> Clone() const;
  using TVadiDazObject::Equals;
  bool Equals(const TXmlMapMap& o) const;
  size_t GetHashCode() const;
};

class IXmlMap {
 public:
  virtual ~IXmlMap() = default;
  virtual TXmlMapSchema& AddSchema() = 0;
  virtual TXmlMapMap& AddMap() = 0;
  // An index outside the list raises EArgumentOutOfRangeException "Index out of bounds".
  virtual TXmlMapSchema& GetSchema(int32_t index) const = 0;
  virtual TXmlMapMap& GetMap(int32_t index) const = 0;
  virtual void ClearSchemas() = 0;
  virtual void ClearMaps() = 0;
  // Empties both lists and copies the source (nil: clears the selection namespaces too).
  virtual void Assign(const IXmlMap* source) = 0;
  virtual std::shared_ptr<IXmlMap> Clone() const = 0;
  virtual const std::u16string& GetSelectionNamespaces() const = 0;
  virtual void SetSelectionNamespaces(const std::u16string& text) = 0;
  virtual int32_t SchemaCount() const = 0;
  virtual int32_t MapCount() const = 0;
  virtual bool IsEmpty() const = 0;
  virtual bool Equals(const IXmlMap& other) const = 0;
  virtual size_t GetHashCode() const = 0;
};

std::shared_ptr<IXmlMap> CreateXmlMap();

class TOpenXmlReader;
// The MapInfo roots of the current part (an xlsx XML maps part) into the maps; other roots dropped.
void ReadXlsxXmlMaps(TOpenXmlReader& reader, IXmlMap& maps);

}  // namespace workbook
