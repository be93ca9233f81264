// Fuzz target: the legacy drawing reader (first byte even: a sheet's drawing; odd: a header and
// footer drawing) and the comments part reader over arbitrary XML; a shape or part that cannot be read
// must end with an engine error or a problem entry, never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/errors.h"
#include "workbook/foundations/streams.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/vml_reader.h"
#include "workbook/xlsx/xlsx_comments_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  if (size < 1 || size > 65536) return 0;
  TReadOnlyMemoryStream stream(data + 1, size - 1);
  try {
    std::unique_ptr<TOpenXmlReader> reader = CreateXmlPartReader(stream, false);
    if (data[0] & 2) {
      TXlsxCommentsPart part;
      ReadXlsxCommentsPart(*reader, part);
    } else {
      TVmlDrawing drawing;
      if (data[0] & 1)
        ReadVmlHeaderFooterDrawing(*reader, drawing);
      else
        ReadVmlDrawing(*reader, drawing);
    }
  } catch (const rtl::Exception&) {
    // A part that cannot be read ends with the engine's error.
  }
  return 0;
}
