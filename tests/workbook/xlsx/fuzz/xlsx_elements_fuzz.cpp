// Fuzz target: the OpenXML reader's element loop over arbitrary XML, with AlternateContent at a level
// chosen by the first byte, shared-string items, fonts, colours, kept extLst records, and the
// encoding detection of custom XML items over the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/rtl/errors.h"
#include "workbook/xlsx/custom_xml.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_font_reader.h"

namespace {
using namespace workbook;

void Walk(TOpenXmlReader& r, int depth) {
  const std::u16string raw = r.GetRawName();
  if (r.IsEmptyElement()) {
    r.Read();
    return;
  }
  if (!r.Read()) return;
  while (!r.AtEndOf(raw)) {
    const std::u16string name = r.GetLocalName();
    if (name == u"si" || name == u"is") {
      ReadSharedStringRecord(r);
    } else if (name == u"font" || name == u"rPr") {
      TWbFont font = TWbFont::CreateDefault();
      TWbApplyFont apply = TWbApplyFont::Create();
      ReadXlsxFont(r, font, &apply);
    } else if (name == u"color") {
      ReadXlsxColor(r, 8);
      r.SkipElement();
    } else if (name == u"extLst") {
      std::unique_ptr<TFutureStorage> storage;
      ReadExtLst(r, storage);
    } else if (name == u"keep") {
      TFutureStorageRecord record(&r);
    } else if (depth > 64) {
      r.SkipElement();
    } else {
      Walk(r, depth + 1);
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  try {
    TBytes bytes(data, data + size);
    auto store = TCustomDataStorage::CreateFromPart(u"/customXml/item1.xml", bytes);
    store->GetXmlText();
  } catch (const rtl::Exception&) {
  }
  TReadOnlyMemoryStream stream(data + 1, size - 1);
  try {
    auto r = TOpenXmlReader::CreateOnXmlStream(stream, (data[0] & 0x80) != 0);
    r->PushFileFormatLevel(static_cast<TExcelFileFormat>(data[0] % 7));
    bool more = r->Read();
    for (int guard = 0; more && guard < 10000; ++guard) {
      if (r->IsEndElement()) {
        more = r->Read();
        continue;
      }
      Walk(*r, 0);
      if (r->Eof()) break;
    }
  } catch (const rtl::Exception&) {
  }
  return 0;
}
