/*
 * Fills the three members of TFileProps from the property parts of an open package. Each loader
 * installs a new member object, has Select make its part current and lets ReadPart find the
 * expected root, whose children are then copied into fields. Callbacks consume the element they
 * are given, either by reading its text or with ReadOuterXml. An rtl::Exception becomes a
 * recoverable error, so a part that fails does not keep the others from loading. The extended
 * loader also writes into the core member, which therefore has to exist first.
 */
#include "workbook/xlsx/xlsx_properties_reader.h"

#include <span>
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
  // Text of nested elements is joined with nothing between: an array holding the values 1 and 2
  // gives "12".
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

namespace T = TXlsxTag;

// The part's root of the tag, in the part's namespace.
template <class F>
void ReadPart(TOpenXmlReader& reader, const char16_t* what, int32_t root, F&& onRoot) {
  // A root with another tag is consumed unread, so the part then contributes nothing and no error
  // is reported.
  const TTagSwitch roots{root};
  try {
    ForEachXlsxRootTag(reader, roots, [&](int32_t tag) {
      if (tag == root)
        onRoot();
      else
        reader.ReadOuterXml();
    });
  } catch (const rtl::Exception& e) {
    // onRoot writes straight into the properties, so fields read before the failure keep their
    // values.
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
    // False means there is nothing to read, whether the selection threw or left no current part.
    // The second case is not reported here: a package need not have the part.
    return false;
  }
  return reader.CurrentPart() != nullptr;
}

// The kinds of custom property values in their order; every other value element is of kind Other.
constexpr int32_t kKindTags[] = {T::lpwstr, T::r8, T::i4, T::bool_, T::filetime, T::blob};

// The index in kKindTags is the number of the kind, so r8 gives 1. The array order, the loop bound
// of 6 and TCustomPropertyKind have to change together.
int32_t CustomKind(int32_t tag) {
  for (int32_t i = 0; i < 6; ++i)
    if (kKindTags[i] == tag) return i;
  return static_cast<int32_t>(TCustomPropertyKind::Other);
}

}  // namespace

void LoadXlsxCoreProperties(TOpenXmlReader& reader, TFileProps& props) {
  // Replaced before the part is selected, so a package without it ends with an empty object and
  // not with null or the values of an earlier load.
  props.Core = std::make_unique<TCoreFileProps>();
  if (!Select(reader, [&] { reader.SelectCorePropertiesPart(); })) return;
  TCoreFileProps& core = *props.Core;
  // The part's own names and those of the Dublin Core namespace.
  static const TTagSwitch kChildren{T::category,      T::contentStatus,  T::dc_creator,  T::dc_description,
                                    T::dc_identifier, T::dc_language,    T::dc_subject,  T::dc_title,
                                    T::keywords,      T::lastModifiedBy, T::lastPrinted, T::revision,
                                    T::version};
  ReadPart(reader, u"core", T::coreProperties, [&] {
    ForEachXlsxTag(reader, kChildren, [&](int32_t child) {
      // Some fields carry another name than their element: creator goes to Author, description to
      // Comments and lastModifiedBy to LastSavedBy.
      std::u16string* member = child == T::category         ? &core.Category
                               : child == T::contentStatus  ? &core.ContentStatus
                               : child == T::dc_creator     ? &core.Author
                               : child == T::dc_description ? &core.Comments
                               : child == T::dc_identifier  ? &core.Identifier
                               : child == T::dc_language    ? &core.Language
                               : child == T::dc_subject     ? &core.Subject
                               : child == T::dc_title       ? &core.Title
                               : child == T::keywords       ? &core.Keywords
                               : child == T::lastModifiedBy ? &core.LastSavedBy
                               : child == T::lastPrinted    ? &core.LastPrinted
                               : child == T::revision       ? &core.Revision
                               : child == T::version        ? &core.Version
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
  static const TTagSwitch kChildren{T::Company, T::HyperlinkBase, T::Manager, T::Template, T::Application};
  ReadPart(reader, u"extended", T::Properties, [&] {
    ForEachXlsxTag(reader, kChildren, [&](int32_t child) {
      // Application is stored with the core properties. Without a core object the pointer is null
      // and the element is passed over.
      std::u16string* member = child == T::Company                     ? &ext.Company
                               : child == T::HyperlinkBase             ? &ext.HyperlinkBase
                               : child == T::Manager                   ? &ext.Manager
                               : child == T::Template                  ? &ext.Template
                               : child == T::Application && props.Core ? &props.Core->Application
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
  static const TTagSwitch kProperty{T::property};
  static const TTagSwitch kKinds{std::span<const int32_t>(kKindTags)};
  // The values lie in the namespace of the variant types.
  const std::u16string& types = reader.Namespaces().Get(20);
  ReadPart(reader, u"custom", T::Properties, [&] {
    ForEachXlsxTag(reader, kProperty, [&](int32_t child) {
      if (child != T::property) {
        reader.ReadOuterXml();
        return;
      }
      // The attributes are taken before the walk over the children moves the reader off the
      // property element.
      const std::u16string name = reader.GetAttribute(u"name");
      const std::u16string fmtId = TCustomFileProps::FormatIdOrDefault(reader.GetAttribute(u"fmtid"));
      const int32_t pid = reader.GetAttributeInt(u"pid", 0);
      const std::u16string link = reader.GetAttribute(u"linkTarget");
      // Each value element adds its own entry, so a property with two of them is added twice under
      // one name and pid.
      ForEachXlsxChild(reader, [&](const std::u16string& valueName) {
        const int32_t kind = CustomKind(reader.ElementTagIn(kKinds, types));
        // A value of no listed type may hold nested elements. It is kept as bare text together
        // with its element name, which the kind alone would not tell.
        if (kind == static_cast<int32_t>(TCustomPropertyKind::Other))
          custom.AddPropertyWithType(name, fmtId, pid, link, kind, TextOf(reader.ReadInnerXml()), valueName);
        else
          custom.AddProperty(name, fmtId, pid, link, kind, reader.ReadElementText());
      });
    });
  });
}

void LoadXlsxDocumentProperties(TOpenXmlReader& reader, TFileProps& props) {
  // Core goes first: loading it after the extended part would replace the object that received
  // Application.
  LoadXlsxCoreProperties(reader, props);
  LoadXlsxExtendedProperties(reader, props);
  LoadXlsxCustomProperties(reader, props);
}

}  // namespace workbook
