#include "workbook/xlsx/xlsx_properties_reader.h"

#include <string>

#include "platform/rtl/unicode.h"
#include "workbook/foundations/document_properties.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

namespace {

// The text content of markup: the tags left out.
std::u16string TextOf(const std::u16string& xml) {
  std::u16string out;
  bool inTag = false;
  for (char16_t c : xml) {
    if (c == u'<')
      inTag = true;
    else if (c == u'>')
      inTag = false;
    else if (!inTag)
      out += c;
  }
  return out;
}

template <class F>
void ReadPart(TOpenXmlReader& reader, const char16_t* what, const std::u16string& root, F&& onRoot) {
  try {
    ForEachXlsxRoot(reader, [&](const std::u16string& local) {
      if (local == root)
        onRoot();
      else
        reader.ReadOuterXml();
    });
  } catch (const rtl::Exception& e) {
    ReportRecoverableError(std::make_unique<TXlsxUnreadablePartError>(
        std::u16string(u"The ") + what + u" properties of the file cannot be read: " +
            rtl::Utf8ToUtf16(e.what()),
        std::u16string(what) + u" properties"));
  }
}

// Selects a property part; a package whose relationship names a missing part reads nothing.
template <class F>
bool Select(TOpenXmlReader& reader, F&& select) {
  try {
    select();
  } catch (const rtl::Exception& e) {
    ReportRecoverableError(
        std::make_unique<TXlsxUnreadablePartError>(rtl::Utf8ToUtf16(e.what()), u"document properties"));
    return false;
  }
  return reader.CurrentPart() != nullptr;
}

int32_t CustomKind(const std::u16string& local) {
  static const char16_t* const kKinds[] = {u"lpwstr", u"r8", u"i4", u"bool", u"filetime", u"blob"};
  for (int32_t i = 0; i < 6; ++i)
    if (local == kKinds[i]) return i;
  return static_cast<int32_t>(TCustomPropertyKind::Other);
}

}  // namespace

void LoadXlsxCoreProperties(TOpenXmlReader& reader, TFileProps& props) {
  props.Core = std::make_unique<TCoreFileProps>();
  if (!Select(reader, [&] { reader.SelectCorePropertiesPart(); })) return;
  TCoreFileProps& core = *props.Core;
  ReadPart(reader, u"core", u"coreProperties", [&] {
    ForEachXlsxChild(reader, [&](const std::u16string& local) {
      std::u16string* member = local == u"category"         ? &core.Category
                               : local == u"contentStatus"  ? &core.ContentStatus
                               : local == u"creator"        ? &core.Author
                               : local == u"description"    ? &core.Comments
                               : local == u"identifier"     ? &core.Identifier
                               : local == u"language"       ? &core.Language
                               : local == u"subject"        ? &core.Subject
                               : local == u"title"          ? &core.Title
                               : local == u"keywords"       ? &core.Keywords
                               : local == u"lastModifiedBy" ? &core.LastSavedBy
                               : local == u"lastPrinted"    ? &core.LastPrinted
                               : local == u"revision"       ? &core.Revision
                               : local == u"version"        ? &core.Version
                                                            : nullptr;
      if (member)
        *member = reader.ReadElementText();
      else
        reader.ReadOuterXml();
    });
  });
}

void LoadXlsxExtendedProperties(TOpenXmlReader& reader, TFileProps& props) {
  props.Extended = std::make_unique<TExtendedFileProps>();
  if (!Select(reader, [&] { reader.SelectExtendedPropertiesPart(); })) return;
  TExtendedFileProps& ext = *props.Extended;
  ReadPart(reader, u"extended", u"Properties", [&] {
    ForEachXlsxChild(reader, [&](const std::u16string& local) {
      std::u16string* member = local == u"Company"                     ? &ext.Company
                               : local == u"HyperlinkBase"             ? &ext.HyperlinkBase
                               : local == u"Manager"                   ? &ext.Manager
                               : local == u"Template"                  ? &ext.Template
                               : local == u"Application" && props.Core ? &props.Core->Application
                                                                       : nullptr;
      if (member)
        *member = reader.ReadElementText();
      else
        reader.ReadOuterXml();
    });
  });
}

void LoadXlsxCustomProperties(TOpenXmlReader& reader, TFileProps& props) {
  props.Custom = std::make_unique<TCustomFileProps>();
  if (!Select(reader, [&] { reader.SelectCustomPropertiesPart(); })) return;
  TCustomFileProps& custom = *props.Custom;
  ReadPart(reader, u"custom", u"Properties", [&] {
    ForEachXlsxChild(reader, [&](const std::u16string& local) {
      if (local != u"property") {
        reader.ReadOuterXml();
        return;
      }
      const std::u16string name = reader.GetAttribute(u"name");
      const std::u16string fmtId = TCustomFileProps::FormatIdOrDefault(reader.GetAttribute(u"fmtid"));
      const int32_t pid = reader.GetAttributeInt(u"pid", 0);
      const std::u16string link = reader.GetAttribute(u"linkTarget");
      ForEachXlsxChild(reader, [&](const std::u16string& valueName) {
        const int32_t kind = CustomKind(valueName);
        if (kind == static_cast<int32_t>(TCustomPropertyKind::Other))
          custom.AddPropertyWithType(name, fmtId, pid, link, kind, TextOf(reader.ReadInnerXml()), valueName);
        else
          custom.AddProperty(name, fmtId, pid, link, kind, reader.ReadElementText());
      });
    });
  });
}

void LoadXlsxDocumentProperties(TOpenXmlReader& reader, TFileProps& props) {
  LoadXlsxCoreProperties(reader, props);
  LoadXlsxExtendedProperties(reader, props);
  LoadXlsxCustomProperties(reader, props);
}

}  // namespace workbook
