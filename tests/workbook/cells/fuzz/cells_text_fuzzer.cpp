// Feeds hostile text and bytes to the cell model's readers: references, ranges, dates, numbers,
// colour structures, formatting runs and record headers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/errors.h"
#include "workbook/cells/base_record.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/cell_range.h"
#include "workbook/cells/date_serial.h"
#include "workbook/cells/excel_color.h"
#include "workbook/cells/rich_string.h"

using namespace workbook;

namespace {

// Uses the font index as the font size and gives the size back as the index, so indexes survive a
// round trip without a table and no index is out of range.
class Fonts : public IWorkbookFonts {
 public:
  TWbFont GetFont(int32_t index) const override {
    TWbFont f = TWbFont::CreateDefault();
    f.Size20 = index;
    return f;
  }
  int32_t AddFont(const TWbFont& font) override { return font.Size20; }
};

std::u16string AsText(const uint8_t* data, size_t size) {
  std::u16string s;
  // Two bytes make one UTF-16 unit, low byte first: 41 00 becomes "A". The test on i + 1 drops an
  // odd last byte and also copes with a size of zero. Surrogates are not checked, so unpaired ones
  // reach the readers.
  for (size_t i = 0; i + 1 < size; i += 2) s += char16_t(data[i] | (data[i + 1] << 8));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the reader and the rest is its input, as text or as raw bytes. A first
  // byte of 0x0B gives 3, the number and date readers; 7 has no case of its own and goes to the
  // default.
  const uint8_t mode = data[0] % 8;
  ++data;
  --size;
  const std::u16string text = AsText(data, size);
  const std::vector<uint8_t> bytes(data, data + size);
  // Only rtl::Exception counts as a refusal. Another exception type leaves the function and stops
  // the fuzzer as a finding.
  try {
    switch (mode) {
      case 0: {
        TCellAddress a;
        if (a.TryParseA1(text)) (void)a.ToA1Text();
        (void)TCellAddress::IsReferenceText(text);
        (void)TCellAddress::QuoteSheetName(text);
        break;
      }
      case 1: {
        TCellAddress a;
        bool nc, nr, te;
        if (a.TryParseFull(text, TReferenceStyle::R1C1, 5, 5, true, nc, nr, te)) (void)a.ToR1C1Text(4, 4);
        break;
      }
      case 2:
        (void)TXlsCellRange::CreateFromText(text).ToString();
        break;
      case 3: {
        double v;
        (void)TryParseNumberText(text, false, v);
        (void)TryParseDateText(text, false, v);
        (void)WbDateTime::XmlTextToSerial(text, false);
        break;
      }
      case 4:
        (void)TExcelColor::FromFullColorExt(bytes).ToColor(nullptr);
        break;
      case 5: {
        Fonts fonts;
        // The first payload byte sets the text length, 0 to 255, and is also the first byte of the
        // run data. Run positions are therefore independent of the text and may lie beyond its
        // end.
        const size_t textLen = size ? data[0] : 0;
        TRichString s = TRichString::CreateFromBiffRuns(std::u16string(textLen, u'x'), bytes, fonts);
        (void)s.Substring(size % 7, size % 11);
        (void)s.Replace(u"x", u"yz");
        (void)RTFRunsToBiffRuns(s.Runs(), fonts);
        (void)s.IndexOfRunAt(static_cast<int32_t>(size));
        break;
      }
      case 6: {
        size_t pos = 0;
        TRecordPtr<TxBaseRecord> record;
        // Each turn moves on by at least the four header bytes, so records with empty bodies
        // cannot keep the loop going.
        while (pos < size) {
          TRecordHeader h = TRecordHeader::Read(data + pos, size - pos);
          pos += 4;
          std::vector<uint8_t> body = ReadRecordData(h, data + pos, size - pos);
          pos += body.size();
          // The first record owns the chain. Later ones are hung on it as continuations, whatever
          // id their header carried.
          if (!record) {
            record.reset(new TxBaseRecord(h.Id, std::move(body)));
          } else {
            // LastContinue gives null while there is no continuation yet; the new one then goes on
            // the record itself.
            TxBaseRecord* tail = record->LastContinue();
            (tail ? tail : record.get())->AddContinue(MakeRecord<TContinueRecord>(std::move(body)));
          }
        }
        if (record) (void)record->TotalSize();
        break;
      }
      default: {
        double serial = 0;
        // Eight bytes, low byte first, are taken as the bits of a double, so NaN, infinities and
        // denormals can turn up. Shorter input leaves the serial at 0.
        if (size >= 8) {
          uint64_t bits = 0;
          for (int i = 0; i < 8; ++i) bits |= uint64_t(data[i]) << (8 * i);
          __builtin_memcpy(&serial, &bits, 8);
        }
        (void)WbDateTime::SerialToXmlText(serial, size % 2 == 0);
        break;
      }
    }
  } catch (const rtl::Exception&) {
    // Refusing input with an exception is the expected outcome.
  }
  return 0;
}
