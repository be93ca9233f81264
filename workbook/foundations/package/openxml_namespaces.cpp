/*
 * Builds two tables of namespace and relationship-type texts, one for each OpenXML form, which can
 * be read by index or searched by text. Both go through one builder and differ only in the host,
 * base paths and two words passed in, so an index has the same role in either set. The getters in
 * the header use fixed numbers, so an index changed here must be changed there too.
 */
#include "workbook/foundations/package/openxml_namespaces.h"

namespace workbook {

void TOpenXmlNamespaces::RegisterNamespace(std::u16string_view text, TOfficeNamespace index) {
  // An index outside 0 to 42 makes at() throw std::out_of_range, a negative one included because
  // the cast makes it huge. This happens before the map changes.
  texts_.at(static_cast<size_t>(index)) = std::u16string(text);
  map_[std::u16string(text)] = index;
}

TOfficeNamespace TOpenXmlNamespaces::IndexOf(std::u16string_view text) const {
  auto it = map_.find(std::u16string(text));
  return it == map_.end() ? -1 : it->second;
}

TOpenXmlNamespaces BuildOpenXmlNamespaces(bool strict, std::u16string_view host, std::u16string_view baseS,
                                          std::u16string_view baseO, std::u16string_view baseD,
                                          std::u16string_view baseP, std::u16string_view extendedWord,
                                          std::u16string_view customWord) {
  TOpenXmlNamespaces set(strict);
  const std::u16string h(host), s = h + std::u16string(baseS), o = h + std::u16string(baseO),
                                d = h + std::u16string(baseD), p = h + std::u16string(baseP);
  // Relationship types sit below the office document base. In the transitional set rel ends in
  // /officeDocument/2006/relationships/, and index 3 appends styles to it; index 9 is the same
  // path without the closing slash.
  const std::u16string rel = o + u"relationships/";
  const std::u16string ext(extendedWord), cust(customWord);
  set.RegisterNamespace(s + u"main", 0);
  set.RegisterNamespace(rel + u"officeDocument", 1);
  set.RegisterNamespace(rel + u"sharedStrings", 2);
  set.RegisterNamespace(rel + u"styles", 3);
  set.RegisterNamespace(rel + u"sheetMetadata", 4);
  set.RegisterNamespace(rel + u"externalLinkPath", 5);
  set.RegisterNamespace(rel + u"image", 6);
  set.RegisterNamespace(rel + u"theme", 8);
  set.RegisterNamespace(o + u"relationships", 9);
  set.RegisterNamespace(d + u"main", 10);
  set.RegisterNamespace(d + u"spreadsheetDrawing", 11);
  set.RegisterNamespace(d + u"chart", 12);
  set.RegisterNamespace(d + u"chartDrawing", 13);
  set.RegisterNamespace(rel + u"chartUserShapes", 14);
  set.RegisterNamespace(rel + u"connections", 15);
  set.RegisterNamespace(rel + u"xmlMaps", 16);
  set.RegisterNamespace(rel + u"queryTable", 17);
  set.RegisterNamespace(o + ext, 18);
  set.RegisterNamespace(rel + ext, 19);
  set.RegisterNamespace(o + u"docPropsVTypes", 20);
  set.RegisterNamespace(o + cust, 21);
  set.RegisterNamespace(rel + cust, 22);
  set.RegisterNamespace(rel + u"customXml", 23);
  set.RegisterNamespace(rel + u"customXmlProps", 24);
  set.RegisterNamespace(o + u"customXmlDataProps", 25);
  set.RegisterNamespace(o + u"customXml", 26);
  set.RegisterNamespace(rel + u"printerSettings", 27);
  set.RegisterNamespace(rel + u"pivotCacheDefinition", 28);
  set.RegisterNamespace(rel + u"pivotTable", 29);
  // Same text as index 0, so this overwrites its map entry: Get(0) and Get(30) return equal texts,
  // but IndexOf gives 30 for them.
  set.RegisterNamespace(s + u"main", 30);
  set.RegisterNamespace(rel + u"table", 31);
  set.RegisterNamespace(rel + u"hyperlink", 32);
  set.RegisterNamespace(rel + u"comments", 33);
  set.RegisterNamespace(rel + u"drawing", 34);
  set.RegisterNamespace(rel + u"worksheet", 35);
  set.RegisterNamespace(rel + u"dialogsheet", 36);
  set.RegisterNamespace(rel + u"chartsheet", 37);
  set.RegisterNamespace(rel + u"chart", 38);
  set.RegisterNamespace(rel + u"externalLink", 39);
  set.RegisterNamespace(rel + u"oleObject", 40);
  set.RegisterNamespace(p + u"relationships/metadata/thumbnail", 41);
  set.RegisterNamespace(rel + u"tableSingleCells", 42);
  return set;
}

const TOpenXmlNamespaces& OpenXmlNamespacesFor(bool strict) {
  // Both sets are built at the first call, whichever is asked for, and C++ makes this
  // initialisation thread-safe. They last until the program ends, so TOpenXmlManager can keep a
  // bare pointer to one.
  static const TOpenXmlNamespaces transitional = BuildOpenXmlNamespaces(
      false, u"http://schemas.openxmlformats.org", u"/spreadsheetml/2006/", u"/officeDocument/2006/",
      u"/drawingml/2006/", u"/package/2006/", u"extended-properties", u"custom-properties");
  static const TOpenXmlNamespaces strictSet = BuildOpenXmlNamespaces(
      true, u"http://purl.oclc.org", u"/ooxml/spreadsheetml/", u"/ooxml/officeDocument/",
      u"/ooxml/drawingml/", u"/ooxml/officeDocument/", u"extendedProperties", u"customProperties");
  return strict ? strictSet : transitional;
}

}  // namespace workbook
