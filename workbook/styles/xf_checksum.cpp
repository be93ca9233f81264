#include "workbook/styles/xf_checksum.h"

#include <exception>
#include <memory>
#include <string>

#include "platform/rtl/unicode.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/styles/workbook_styles.h"

namespace workbook {

using namespace styles_detail;

namespace {
// The trace entry of a style record that could not be read and was replaced by a plain one.
void ReportUnreadable(const char16_t* record, int32_t position, const std::exception& e) {
  if (!IsErrorTraceActive()) return;
  const std::string why = " " + rtl::Utf16ToUtf8(record) + " " + std::to_string(position) +
                          " replaced by a plain one: " + e.what();
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
      FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecords) + rtl::Utf8ToUtf16(why), record));
}
}  // namespace

const std::array<uint32_t, 256>& BuildXFCrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t v = i << 24;
      for (int k = 0; k < 8; ++k) v = (v & 0x80000000u) ? ((v << 1) ^ 0xAFu) : (v << 1);
      t[i] = v & 0xFFFF;
    }
    return t;
  }();
  return table;
}

void XFCrcUpdate(const uint8_t* bytes, size_t count, uint32_t& checksum) {
  const auto& table = BuildXFCrcTable();
  for (size_t k = 0; k < count; ++k) {
    const uint32_t i = (checksum >> 24) ^ bytes[k];
    checksum = (checksum << 8) ^ table[i & 0xFF];
  }
}

TXFCRCRecord::TXFCRCRecord(const std::vector<uint8_t>& body) {
  XFCount = ReadLE<uint16_t>(body, 14);
  Checksum = ReadLE<uint32_t>(body, 16);
}

TBiff8StylesLoader::TBiff8StylesLoader(TWorkbookStyles& styles)
    : styles_(styles), map_(styles.StyleXFs, styles.CellXFs) {
  styles_.Fills.EnsureDefaultFills();
}

bool TBiff8StylesLoader::LoadRecord(int32_t id, const std::vector<uint8_t>& data, TContinueChain& chain) {
  switch (id) {
    case TFontRecord::FontId: {
      // A font that cannot be read keeps its place (the fonts after it keep their indexes) as the
      // default font.
      TRecordPtr<TFontRecord> font;
      try {
        font = TFontRecord::Create(id, data);
      } catch (const std::exception& e) {
        ReportUnreadable(u"FONT", styles_.Fonts.Count(), e);
        font = TFontRecord::BuildFromWbFont(TWbFont::CreateDefault());
      }
      styles_.Fonts.Add(std::move(font));
      return true;
    }
    case TFormatRecord::FormatId:
      styles_.Formats.AddFormat(TFormatRecord::CreateFromData(id, data));
      return true;
    case TXFRecord::XFId: {
      map_.AddXF(TXFRecord::Create(id, data, styles_.Borders, styles_.Fills, &map_));
      XFCrcUpdate(data.data(), std::min<size_t>(data.size(), 20), runningChecksum_);
      ++xfCount_;
      return true;
    }
    case TStyleRecord::StyleId:
      if (TRecordPtr<TStyleRecord> style = TStyleRecord::CreateFromData(id, data, &map_))
        styles_.Styles.Add(std::move(style));
      return true;
    case TStyleExRecord::StyleExId:
      styles_.Styles.ApplyStyleEx(TStyleExRecord(data));
      return true;
    case TPaletteRecord::PaletteId:
      styles_.SetPalette(MakeRecord<TPaletteRecord>(id, data, std::move(chain)));
      return true;
    case TClrtClientRecord::ClrtClientId:
      styles_.KeptRecords.push_back(MakeRecord<TClrtClientRecord>(id, data, std::move(chain)));
      return true;
    case TXFCRCRecord::XFCRCId: {
      TXFCRCRecord crc(data);
      crcCount_ = crc.XFCount;
      crcChecksum_ = crc.Checksum;
      return true;
    }
    case TXFExtRecord::XFExtId:
      extensions_.Add(std::make_unique<TXFExtRecord>(data));
      return true;
    case TThemeRecord::ThemeId:
      styles_.SetTheme(NewThemeRecordFromBiff8(data, chain.get()));
      return true;
    case TDXFRecord::DXFId: {
      // A differential format that cannot be read stays in the list as an empty one, so the formats
      // after it keep their indexes; the rules that use it show the cells unchanged.
      TRecordPtr<TDXFRecord> dxf;
      try {
        dxf = TDXFRecord::Create(id, data);
      } catch (const std::exception& e) {
        ReportUnreadable(u"DXF", styles_.Dxfs.Count(), e);
        dxf = TDXFRecord::CreateEmpty();
      }
      styles_.Dxfs.Add(std::move(dxf));
      return true;
    }
    case Biff8Id::TableStyles:
    case Biff8Id::TableStyle:
    case Biff8Id::TableStyleElement:
      styles_.KeptRecords.push_back(MakeRecord<TxBaseRecord>(id, data, std::move(chain)));
      return true;
    default:
      return false;
  }
}

void TBiff8StylesLoader::Finish() {
  if (crcCount_ == xfCount_ && crcChecksum_ == runningChecksum_ && extensions_.Count() > 0 &&
      styles_.Excel2007Extensions != 1) {
    map_.ApplyXFExtRecords(extensions_, styles_);
    applied_ = true;
  }
  styles_.FinishLoad(true);
}

}  // namespace workbook
