// The namespace and relationship-type vocabularies of the two OpenXML forms: transitional and strict.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace workbook {

using TOfficeNamespace = int32_t;  // index of an entry, 0 to 42

class TOpenXmlNamespaces {
 public:
  static constexpr int32_t Count = 43;
  explicit TOpenXmlNamespaces(bool strict) : strict_(strict) {}

  bool IsStrict() const { return strict_; }
  // Stores the text at the index and maps it to the index (a later index wins for equal texts).
  void RegisterNamespace(std::u16string_view text, TOfficeNamespace index);
  const std::u16string& Get(TOfficeNamespace index) const { return texts_.at(static_cast<size_t>(index)); }
  // The index of a registered text, or -1.
  TOfficeNamespace IndexOf(std::u16string_view text) const;

  const std::u16string& MainNamespace() const { return Get(0); }
  const std::u16string& RelOfficeDocument() const { return Get(1); }
  const std::u16string& RelSharedStrings() const { return Get(2); }
  const std::u16string& RelStyles() const { return Get(3); }
  const std::u16string& RelTheme() const { return Get(8); }
  const std::u16string& RelationshipsNamespace() const { return Get(9); }
  const std::u16string& DrawingMainNamespace() const { return Get(10); }
  const std::u16string& SpreadsheetDrawingNamespace() const { return Get(11); }
  const std::u16string& RelConnections() const { return Get(15); }
  const std::u16string& RelXmlMaps() const { return Get(16); }
  const std::u16string& ExtendedPropertiesNamespace() const { return Get(18); }
  const std::u16string& RelExtendedProperties() const { return Get(19); }
  const std::u16string& CustomPropertiesNamespace() const { return Get(21); }
  const std::u16string& RelCustomProperties() const { return Get(22); }
  const std::u16string& RelCustomXml() const { return Get(23); }
  const std::u16string& RelCustomXmlProps() const { return Get(24); }
  const std::u16string& CustomXmlNamespace() const { return Get(26); }
  const std::u16string& MainNamespaceAlias() const { return Get(30); }
  const std::u16string& RelWorksheet() const { return Get(35); }
  const std::u16string& RelThumbnail() const { return Get(41); }

 private:
  bool strict_;
  std::array<std::u16string, Count> texts_;
  std::unordered_map<std::u16string, TOfficeNamespace> map_;
};

// A new set with every entry registered, in the order of the indexes.
TOpenXmlNamespaces BuildOpenXmlNamespaces(bool strict, std::u16string_view host, std::u16string_view baseS,
                                          std::u16string_view baseO, std::u16string_view baseD,
                                          std::u16string_view baseP, std::u16string_view extendedWord,
                                          std::u16string_view customWord);

// The shared strict or transitional set (built once, never freed by callers).
const TOpenXmlNamespaces& OpenXmlNamespacesFor(bool strict);

// Common base of the OpenXML reader and writer: the namespace set in use.
class TOpenXmlManager {
 public:
  explicit TOpenXmlManager(const TOpenXmlNamespaces& namespaces) : namespaces_(&namespaces) {}
  const TOpenXmlNamespaces& Namespaces() const { return *namespaces_; }
  void SetNamespaces(const TOpenXmlNamespaces& namespaces) { namespaces_ = &namespaces; }

 private:
  const TOpenXmlNamespaces* namespaces_;
};

}  // namespace workbook
