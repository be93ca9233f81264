// The document properties of a workbook: the core
// and extended holders filled from xlsx packages, the custom properties, their keys and comparers, the
// container that keeps the three, and the standard property ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/variant.h"
#include "workbook/foundations/core_types.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

// Standard property ids: below 65536 the summary-information set, 65535 + n property n of the
// document-summary-information set.
struct TStandardPropertyId {
  static constexpr int32_t Title = 2;
  static constexpr int32_t Subject = 3;
  static constexpr int32_t Author = 4;
  static constexpr int32_t Keywords = 5;
  static constexpr int32_t Comments = 6;
  static constexpr int32_t Template = 7;
  static constexpr int32_t LastSavedBy = 8;
  static constexpr int32_t RevisionNumber = 9;
  static constexpr int32_t LastPrinted = 11;
  static constexpr int32_t CreateDateTime = 12;
  static constexpr int32_t LastSavedDateTime = 13;
  static constexpr int32_t ApplicationName = 18;
  static constexpr int32_t Category = 65537;
  static constexpr int32_t Manager = 65549;
  static constexpr int32_t Company = 65550;
  static constexpr int32_t HyperlinkBase = 65555;
  static constexpr int32_t ContentStatus = 65562;
  static constexpr int32_t DocumentVersion = 65564;
};

// The core properties part (and the application name of the extended part), as the texts found.
class TCoreFileProps : public TVadiDazObject {
 public:
  std::u16string Title;          // 2, dc:title
  std::u16string Subject;        // 3, dc:subject
  std::u16string Author;         // 4, dc:creator
  std::u16string Keywords;       // 5, keywords
  std::u16string Comments;       // 6, dc:description
  std::u16string LastSavedBy;    // 8, lastModifiedBy
  std::u16string Revision;       // 9, revision
  std::u16string LastPrinted;    // 11, lastPrinted
  std::u16string Created;        // 12, dcterms:created (ISO 8601 text)
  std::u16string LastSaved;      // 13, dcterms:modified (ISO 8601 text)
  std::u16string Application;    // 18, Application of the extended part
  std::u16string Category;       // 65537, category
  std::u16string ContentStatus;  // 65562, contentStatus
  std::u16string Version;        // 65564, version
  std::u16string Identifier;     // dc:identifier (no standard property id)
  std::u16string Language;       // dc:language (no standard property id)
  // Whether the value was set through the workbook interface: a save writes a stored creation or
  // last-save time only when its flag is set, and the current time otherwise.
  bool LastSavedBySet = false;
  bool CreatedSet = false;
  bool LastSavedSet = false;
  bool ApplicationSet = false;
  std::u16string ClassName() const override { return u"TCoreFileProps"; }
};

// The extended properties part.
class TExtendedFileProps : public TVadiDazObject {
 public:
  std::u16string Manager;        // 65549
  std::u16string Company;        // 65550
  std::u16string Template;       // 7
  std::u16string HyperlinkBase;  // 65555
  std::u16string ClassName() const override { return u"TExtendedFileProps"; }
};

// The kind of a custom value; the ordinals are fixed.
enum class TCustomPropertyKind : int32_t {
  Text = 0,
  Number = 1,
  Integer = 2,
  Boolean = 3,
  Date = 4,
  Blob = 5,
  Other = 6
};

// The format id of the user-defined property set, which stands in for every empty format id.
inline constexpr std::u16string_view UserDefinedPropertySetFmtId = u"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

struct TDocumentCustomProperty {
  std::u16string Name;
  std::u16string FmtId;  // in braces
  int32_t PropId = 0;
  std::u16string LinkTarget;  // empty when none
  std::u16string TypeName;    // kind Other only: the value element's name as found
  int32_t Kind = static_cast<int32_t>(TCustomPropertyKind::Other);
  std::u16string Value;

  // Each setter first clears the record.
  void Set(std::u16string name, std::u16string fmtId, int32_t propId, std::u16string linkTarget, int32_t kind,
           std::u16string value);
  void SetWithType(std::u16string name, std::u16string fmtId, int32_t propId, std::u16string linkTarget,
                   int32_t kind, std::u16string value, std::u16string typeName);
  // The record a lookup of a missing name gives: texts empty, PropId 0, kind Other.
  static TDocumentCustomProperty Empty() { return TDocumentCustomProperty(); }
  TCustomPropertyKind KindValue() const { return static_cast<TCustomPropertyKind>(Kind); }
};

// The key of a custom property within the property sets.
struct TIdAndFmtId {
  std::u16string FmtId;
  int32_t Id = 0;
  static TIdAndFmtId Create(std::u16string fmtId, int32_t id) { return TIdAndFmtId{std::move(fmtId), id}; }
  bool operator==(const TIdAndFmtId& o) const { return Id == o.Id && FmtId == o.FmtId; }
};

struct TIdAndFmtIdComparer {
  size_t operator()(const TIdAndFmtId& k) const;
  bool operator()(const TIdAndFmtId& a, const TIdAndFmtId& b) const { return a == b; }
};

// Orders by PropId, then FmtId (ordinal); equality and hash over all seven fields.
struct TDocumentCustomPropertyComparer {
  int32_t Compare(const TDocumentCustomProperty& a, const TDocumentCustomProperty& b) const;
  bool operator()(const TDocumentCustomProperty& a, const TDocumentCustomProperty& b) const {
    return Compare(a, b) < 0;
  }
  bool Equals(const TDocumentCustomProperty& a, const TDocumentCustomProperty& b) const;
  size_t Hash(const TDocumentCustomProperty& p) const;
};

// The custom properties, kept twice: by (format id, id) and by name (ignoring case).
class TCustomFileProps : public TVadiDazObject {
 public:
  using ByIdMap =
      std::unordered_map<TIdAndFmtId, TDocumentCustomProperty, TIdAndFmtIdComparer, TIdAndFmtIdComparer>;
  using ByNameMap =
      std::unordered_map<std::u16string, TDocumentCustomProperty, TWbIStringComparer, TWbIStringComparer>;

  void AddProperty(const std::u16string& name, const std::u16string& fmtId, int32_t propId,
                   const std::u16string& linkTarget, int32_t kind, const std::u16string& value);
  void AddPropertyWithType(const std::u16string& name, const std::u16string& fmtId, int32_t propId,
                           const std::u16string& linkTarget, int32_t kind, const std::u16string& value,
                           const std::u16string& typeName);
  static std::u16string FormatIdOrDefault(const std::u16string& fmtId);
  // The stored record of the name (ignoring case), or the empty record of kind Other.
  TDocumentCustomProperty GetProperty(const std::u16string& name) const;
  // An empty value removes every property of that name (ignoring case) from both maps.
  void SetProperty(const std::u16string& name, int32_t kind, const std::u16string& value, int32_t propId);
  std::vector<TDocumentCustomProperty> GetSortedProperties() const;
  std::vector<std::u16string> GetPropertyNames() const;
  bool HasWritableProperties() const;
  // Appends the property elements of an xlsx custom-properties part (its "Properties" root declares
  // the "vt" prefix): every record of GetSortedProperties but blobs. TXlsAdapterError 95 for an id
  // below 2, 94 for two records in a row with the same id and format id.
  void WriteXlsxPart(std::u16string& xml) const;
  const ByIdMap& ById() const { return byId_; }
  const ByNameMap& ByName() const { return byName_; }

 private:
  void Store(TDocumentCustomProperty p);
  ByIdMap byId_;
  ByNameMap byName_;
};

// The workbook's property container.
class TFileProps : public TVadiDazObject {
 public:
  std::unique_ptr<TCoreFileProps> Core;
  std::unique_ptr<TExtendedFileProps> Extended;
  std::unique_ptr<TCustomFileProps> Custom;
  void Clear() {
    Core.reset();
    Extended.reset();
    Custom.reset();
  }
  // The answer of the holders for a standard id: the field of Core or Extended when that holder exists
  // (even when empty), nothing when the holder is none or the id has no field. For the hyperlink base
  // without Extended, the custom property "_PID_LINKBASE" decoded (empty on any engine error).
  std::optional<std::u16string> StandardPropertyText(int32_t id) const;
};

// The whole custom-properties part of an xlsx package, as XML text.
std::u16string CustomPropertiesPartXml(const TCustomFileProps& custom);

// The text of a link-base property: base64 of UTF-16LE bytes, trailing pairs of zero bytes dropped.
// Invalid base64 raises the decoder's error.
std::u16string LinkBaseText(const TDocumentCustomProperty& property);

// What answers standard property questions (the workbook interface).
class IDocumentPropertySource {
 public:
  virtual ~IDocumentPropertySource() = default;
  virtual rtl::Variant GetDocumentPropertyValue(int32_t id) = 0;
};

class TDocumentProperties : public TVadiDazObject {
 public:
  explicit TDocumentProperties(IDocumentPropertySource* workbook) : workbook_(workbook) {}
  rtl::Variant GetPropertyValue(int32_t id) const {
    return workbook_ ? workbook_->GetDocumentPropertyValue(id) : rtl::Variant();
  }

 private:
  IDocumentPropertySource* workbook_;  // not owned
};

}  // namespace workbook
