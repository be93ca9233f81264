#include "workbook/xlsx/xlsx_pivot_reader.h"

#include "platform/rtl/unicode.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/streams.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_walk.h"

namespace workbook {

std::u16string XlsxSheetPartName(TOpenXmlReader& reader, const std::u16string& relationshipId) {
  if (!reader.Package() || relationshipId.empty()) return {};
  const TRelationship* rel =
      reader.Package()->GetPartRelationships(reader.MainPartName()).Find(relationshipId);
  if (!rel || rel->IsExternal()) return {};
  return ResolvePartTarget(reader.MainPartName(), rel->Target);
}

std::vector<TXlsCellRange> ReadXlsxPivotLocations(TOpenXmlReader& reader,
                                                  const std::u16string& sheetPartName) {
  std::vector<TXlsCellRange> locations;
  if (!reader.Package() || sheetPartName.empty()) return locations;
  for (const TRelationship& r :
       reader.Package()->GetRelationshipsOfType(sheetPartName, reader.Namespaces().Get(29))) {
    if (r.IsExternal()) continue;
    const std::u16string partName = ResolvePartTarget(sheetPartName, r.Target);
    try {
      std::u16string contentType;
      const TBytes bytes = reader.ReadPartBytes(partName, contentType);
      TReadOnlyMemoryStream stream(bytes);
      std::unique_ptr<TOpenXmlReader> part = CreateXmlPartReader(stream, false);
      TXlsCellRange location = TXlsCellRange::CreateNull();
      ForEachXlsxRoot(*part, [&](const std::u16string& root) {
        if (root != u"pivotTableDefinition") {
          part->ReadOuterXml();
          return;
        }
        ForEachXlsxChild(*part, [&](const std::u16string& child) {
          if (child == u"location") location = part->GetAttributeRange(u"ref", false);
          part->ReadOuterXml();
        });
      });
      if (location.Assigned) locations.push_back(location);
    } catch (const rtl::Exception& e) {
      ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(
          TXlsxMissingPartError::Kind,
          u"The pivot table \"" + partName + u"\" cannot be read: " + rtl::Utf8ToUtf16(e.what())));
    }
  }
  return locations;
}

}  // namespace workbook
