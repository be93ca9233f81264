// The external data connections of an xlsx workbook (its connections part) as value objects: one
// connection with its database, OLAP, web-query and text-import settings and its query parameters. The
// workbook keeps the part as text; the reader below builds these objects from the text and the writer
// turns them back into text, only when a caller asks for them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/foundations/core_types.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

// An owning list of value objects, compared item by item.
template <class T>
class TDataConnectionList : public TVadiDazObject {
 public:
  TDataConnectionList() { items_.reserve(4); }
  // Appends the item (the list owns it) and returns its index.
  int32_t Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return Count() - 1;
  }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // An index outside 0..Count-1 raises EArgumentOutOfRangeException "Index out of bounds".
  T& GetItem(int32_t index) const {
    if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
    return *items_[static_cast<size_t>(index)];
  }
  using TVadiDazObject::Equals;
  bool Equals(const TVadiDazObject* other) const override {
    const auto* o = dynamic_cast<const TDataConnectionList*>(other);
    if (!o || o->Count() != Count()) return false;
    for (size_t i = 0; i < items_.size(); ++i)
      if (!items_[i]->Equals(o->items_[i].get())) return false;
    return true;
  }
  size_t GetHashCode() const;

 private:
  std::vector<std::unique_ptr<T>> items_;
};

class TDataConnectionDbProperties : public TVadiDazObject {
 public:
  std::u16string Connection;
  std::u16string Command;
  std::u16string ServerCommand;
  int32_t CommandType = 0;
  bool Equals(const TVadiDazObject* other) const override;
  size_t GetHashCode() const;
};

class TDataConnectionOlapProperties : public TVadiDazObject {
 public:
  bool Local = false;
  std::u16string LocalConnection;
  bool LocalRefresh = false;
  bool SendLocale = false;
  int32_t RowDrillCount = 0;
  bool ServerFill = false;
  bool ServerNumberFormat = false;
  bool ServerFont = false;
  bool ServerFontColor = false;
  bool Equals(const TVadiDazObject* other) const override;
  size_t GetHashCode() const;
};

// One entry of a web query's tables: a name, an index, or neither (a missing entry).
class TDataConnectionTable : public TVadiDazObject {
 public:
  std::u16string Name;
  std::optional<int32_t> GetIndex() const { return Index; }
  void SetIndex(std::optional<int32_t> value) { Index = value; }
  std::optional<int32_t> Index;
  bool Equals(const TVadiDazObject* other) const override;
  size_t GetHashCode() const;
};
using TDataConnectionTables = TDataConnectionList<TDataConnectionTable>;

enum class TDataConnectionHtmlFormat : int32_t { None = 0, Rtf = 1, All = 2 };

class TDataConnectionWebQueryProperties : public TVadiDazObject {
 public:
  TDataConnectionWebQueryProperties() : Tables(std::make_unique<TDataConnectionTables>()) {}
  std::unique_ptr<TDataConnectionTables> Tables;
  bool Xml = false;
  bool SourceData = false;
  bool ParsePre = false;
  bool Consecutive = false;
  bool FirstRow = false;
  bool Xl97 = false;
  bool TextDates = false;
  bool Xl2000 = false;
  std::u16string Url;
  std::u16string Post;
  bool HtmlTables = false;
  TDataConnectionHtmlFormat HtmlFormat = TDataConnectionHtmlFormat::None;
  std::u16string EditPage;
  bool Equals(const TVadiDazObject* other) const override;
  size_t GetHashCode() const;
};

enum class TDataConnectionFieldType : int32_t {
  General = 0,
  Text = 1,
  MDY = 2,
  DMY = 3,
  YMD = 4,
  MYD = 5,
  DYM = 6,
  YDM = 7,
  Skip = 8,
  EMD = 9
};

class TDataConnectionTextField : public TVadiDazObject {
 public:
  int32_t Position = 0;
  TDataConnectionFieldType FieldType = TDataConnectionFieldType::General;
  bool Equals(const TVadiDazObject* other) const override;
  size_t GetHashCode() const;
};
using TDataConnectionTextFields = TDataConnectionList<TDataConnectionTextField>;

enum class TDataConnectionFileType : int32_t { Mac = 0, Win = 1, Dos = 2, Lin = 3, Other = 4 };
enum class TDataConnectionQualifier : int32_t { DoubleQuote = 0, SingleQuote = 1, None = 2 };

class TDataConnectionTextImportProperties : public TVadiDazObject {
 public:
  TDataConnectionTextImportProperties() : Fields(std::make_unique<TDataConnectionTextFields>()) {}
  std::unique_ptr<TDataConnectionTextFields> Fields;
  bool Prompt = false;
  TDataConnectionFileType FileType = TDataConnectionFileType::Mac;
  std::u16string CharacterSet;
  int32_t FirstRow = 0;
  std::u16string SourceFile;
  bool Delimited = false;
  std::u16string DecimalSymbol;
  std::u16string ThousandsSymbol;
  bool Tab = false;
  bool Space = false;
  bool Comma = false;
  bool Semicolon = false;
  bool Consecutive = false;
  TDataConnectionQualifier Qualifier = TDataConnectionQualifier::DoubleQuote;
  std::u16string Delimiter;
  bool Equals(const TVadiDazObject* other) const override;
  size_t GetHashCode() const;
};

enum class TDataConnectionParameterType : int32_t { Prompt = 0, Value = 1, Cell = 2 };

class TDataConnectionParameter : public TVadiDazObject {
 public:
  std::u16string Name;
  int32_t SqlType = 0;
  TDataConnectionParameterType ParameterType = TDataConnectionParameterType::Prompt;
  bool RefreshOnChange = false;
  std::u16string Prompt;
  std::optional<bool> BooleanValue;
  std::optional<double> DoubleValue;
  std::optional<int32_t> IntegerValue;
  std::u16string StringValue;
  std::u16string Cell;
  std::optional<bool> GetBooleanValue() const { return BooleanValue; }
  void SetBooleanValue(std::optional<bool> v) { BooleanValue = v; }
  std::optional<double> GetDoubleValue() const { return DoubleValue; }
  void SetDoubleValue(std::optional<double> v) { DoubleValue = v; }
  std::optional<int32_t> GetIntegerValue() const { return IntegerValue; }
  void SetIntegerValue(std::optional<int32_t> v) { IntegerValue = v; }
  bool Equals(const TVadiDazObject* other) const override;
  size_t GetHashCode() const;
};
using TDataConnectionParameters = TDataConnectionList<TDataConnectionParameter>;

enum class TDataConnectionCredentialMethod : int32_t { Integrated = 0, None = 1, Stored = 2, Prompt = 3 };

class TDataConnection : public TVadiDazObject {
 public:
  // Each setter frees the part held before and keeps the given one (nil allowed).
  void SetDbProperties(std::unique_ptr<TDataConnectionDbProperties> p) { DbProperties = std::move(p); }
  void SetOlapProperties(std::unique_ptr<TDataConnectionOlapProperties> p) { OlapProperties = std::move(p); }
  void SetWebQueryProperties(std::unique_ptr<TDataConnectionWebQueryProperties> p) {
    WebQueryProperties = std::move(p);
  }
  void SetTextImportProperties(std::unique_ptr<TDataConnectionTextImportProperties> p) {
    TextImportProperties = std::move(p);
  }
  void SetParameters(std::unique_ptr<TDataConnectionParameters> p) { Parameters = std::move(p); }

  std::unique_ptr<TDataConnectionDbProperties> DbProperties;
  std::unique_ptr<TDataConnectionOlapProperties> OlapProperties;
  std::unique_ptr<TDataConnectionWebQueryProperties> WebQueryProperties;
  std::unique_ptr<TDataConnectionTextImportProperties> TextImportProperties;
  std::unique_ptr<TDataConnectionParameters> Parameters;
  int64_t Id = 0;
  std::u16string SourceFile;
  std::u16string OdcFile;
  bool KeepAlive = false;
  int64_t Interval = 0;
  std::u16string Name;
  std::u16string Description;
  int32_t ConnectionType = 0;
  int32_t ReconnectionMethod = 0;
  uint8_t RefreshedVersion = 0;
  uint8_t MinRefreshableVersion = 0;
  bool SavePassword = false;
  bool IsNew = false;
  bool Deleted = false;
  bool OnlyUseConnectionFile = false;
  bool Background = false;
  bool RefreshOnLoad = false;
  bool SaveData = false;
  TDataConnectionCredentialMethod Credentials = TDataConnectionCredentialMethod::Integrated;
  std::u16string SingleSignOnId;
  bool Equals(const TVadiDazObject* other) const override;
  size_t GetHashCode() const;
};

class IDataConnections {
 public:
  virtual ~IDataConnections() = default;
  virtual TDataConnection& GetItem(int32_t index) const = 0;
  // Frees the connection held at the index and keeps the given one there.
  virtual void SetItem(int32_t index, std::unique_ptr<TDataConnection> connection) = 0;
  virtual int32_t Add(std::unique_ptr<TDataConnection> connection) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;
  virtual int32_t Count() const = 0;
  virtual bool Equals(const IDataConnections& other) const = 0;
  virtual size_t GetHashCode() const = 0;
};

class TDataConnections final : public TRefCountObject, public IDataConnections {
 public:
  TDataConnections() { items_.reserve(4); }
  static std::shared_ptr<IDataConnections> NewAsInterface() { return std::make_shared<TDataConnections>(); }
  TDataConnection& GetItem(int32_t index) const override;
  void SetItem(int32_t index, std::unique_ptr<TDataConnection> connection) override;
  int32_t Add(std::unique_ptr<TDataConnection> connection) override;
  void Delete(int32_t index) override;
  void Clear() override { items_.clear(); }
  int32_t Count() const override { return static_cast<int32_t>(items_.size()); }
  using TVadiDazObject::Equals;
  bool Equals(const IDataConnections& other) const override;
  size_t GetHashCode() const override;

 private:
  void Check(int32_t index) const;
  std::vector<std::unique_ptr<TDataConnection>> items_;
};

// The connections part's text into a collection: an empty text gives nil. Attributes that are not
// numbers where numbers belong raise the reader's error.
std::shared_ptr<IDataConnections> ReadDataConnections(const std::u16string& xml, bool strict);
// A collection into the connections part's text (nil gives an empty text). Every value that differs
// from what reading an absent attribute gives is written, and every present parameter value, so that
// reading the text back gives equal connections.
std::u16string WriteDataConnections(const IDataConnections* connections, bool strict);

}  // namespace workbook
