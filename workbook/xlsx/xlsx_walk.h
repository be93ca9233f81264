// The element walk every xlsx part reader shares: the children of the current element, one call
// each, with the element moved past at the end. The callback must move past the child it is given
// (read it, or drop it with ReadOuterXml).
#pragma once

#include <string>

#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/name_tags.h"
#include "workbook/xlsx/openxml_reader.h"

namespace workbook {

// Each child element of the current one, with what nameOf says of it, then past the element's end.
template <class NameOf, class F>
void ForEachXlsxElementChild(TOpenXmlReader& reader, NameOf&& nameOf, F&& onChild) {
  if (reader.IsEmptyElement()) {
    reader.Read();
    return;
  }
  const std::u16string raw = reader.GetRawName();
  if (!reader.Read()) return;
  while (!reader.AtEndOf(raw)) {
    if (reader.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    onChild(nameOf());
  }
}

template <class F>
void ForEachXlsxChild(TOpenXmlReader& reader, F&& onChild) {
  ForEachXlsxElementChild(
      reader, [&reader] { return reader.GetLocalName(); }, onChild);
}

// ForEachXlsxChild with each child known by the context's switch: onChild gets its tag (0 for a name
// the switch does not know, an element of another namespace among them).
template <class F>
void ForEachXlsxTag(TOpenXmlReader& reader, const TTagSwitch& tags, F&& onChild) {
  ForEachXlsxElementChild(
      reader, [&reader, &tags] { return reader.ElementTag(tags); }, onChild);
}

// Reads the root elements of the current part: onRoot gets each one and must move past it.
template <class F>
void ForEachXlsxRoot(TOpenXmlReader& reader, F&& onRoot) {
  while (reader.Read()) {
    if (reader.IsEndElement()) continue;
    onRoot(reader.GetLocalName());
  }
}

// ForEachXlsxRoot with each root known by the switch.
template <class F>
void ForEachXlsxRootTag(TOpenXmlReader& reader, const TTagSwitch& tags, F&& onRoot) {
  while (reader.Read()) {
    if (reader.IsEndElement()) continue;
    onRoot(reader.ElementTag(tags));
  }
}

}  // namespace workbook
