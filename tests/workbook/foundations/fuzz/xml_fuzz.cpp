// Fuzz target: the XML pull reader over arbitrary bytes, with the operations the loaders use. Only the
// reader's own errors are expected; an XML error's byte offset lies inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/rtl/errors.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xml/xml_reader.h"

// Uses the first byte as a mode and gives the remaining bytes to the reader. The mode either sends
// them through the attribute-replacing copy or, together with the step count, picks the operation
// that follows a start tag.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  TReadOnlyMemoryStream stream(data + 1, size - 1);
  try {
    TXmlReader xml(stream);
    if (mode % 5 == 4) {
      std::vector<std::u16string> ids;
      xml.ReadXmlReplacingAttributes(true, ids, u"R", u"id", u"{X}");
      return 0;
    }
    xml.SetKeepText(mode & 8);
    int steps = 0;
    while (xml.Read() && ++steps < 100000) {
      if (xml.IsEndElement()) continue;
      // Results are dropped here: the calls only have to return or raise one of the expected
      // errors.
      xml.GetNamespaceUri();
      for (const auto& a : xml.GetAttributes()) xml.GetAttributeNs(a.Name, xml.LookupPrefix(a.Prefix));
      // The step count shifts the choice as reading goes on: mode 6 gives (6 + 1) % 7 = 0 at the
      // first node, hence ReadElementString, while mode 0 begins with Skip.
      switch ((mode + steps) % 7) {
        case 0:
          xml.ReadElementString();
          break;
        case 1:
          xml.Skip();
          break;
        case 2: {
          std::u16string outer = xml.ReadOuterXml();
          std::string bytes;
          // Each unit outside ASCII becomes one '?', which can make the copy malformed, so its
          // errors are caught apart and the outer reader goes on.
          for (char16_t c : outer) bytes += static_cast<char>(c < 0x80 ? c : '?');
          TReadOnlyMemoryStream again(bytes.data(), bytes.size());
          try {
            TXmlReader back(again);
            while (back.Read()) {
            }
          } catch (const rtl::Exception&) {
          }
          break;
        }
        case 3:
          xml.ReadInnerXml();
          break;
        default:
          break;
      }
    }
  } catch (const EXmlError& e) {
    if (e.ByteOffset() < 0 || e.ByteOffset() > static_cast<int64_t>(size)) std::abort();
  } catch (const rtl::Exception&) {
  }
  return 0;
}
