// The document properties of an xlsx package: the core, extended and custom property parts read into
// the workbook's property container. A part that is missing or cannot be read leaves its member
// empty and is reported through the error trace.
#pragma once

namespace workbook {

class TFileProps;
class TOpenXmlReader;

void LoadXlsxDocumentProperties(TOpenXmlReader& reader, TFileProps& props);
// Each replaces its member of props with a new one read from the current package.
void LoadXlsxCoreProperties(TOpenXmlReader& reader, TFileProps& props);
void LoadXlsxExtendedProperties(TOpenXmlReader& reader, TFileProps& props);
void LoadXlsxCustomProperties(TOpenXmlReader& reader, TFileProps& props);

}  // namespace workbook
