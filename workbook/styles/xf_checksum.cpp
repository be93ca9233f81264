#include "workbook/styles/xf_checksum.h"

#include "workbook/foundations/byte_utils.h"
#include "workbook/styles/workbook_styles.h"

namespace workbook {

using namespace styles_detail;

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

bool TBiff8StylesLoader::LoadRecord(int32_t id, const std::vector<uint8_t>& data, TContinueRecord*& chain) {
  switch (id) {
    case TFontRecord::FontId:
      styles_.Fonts.Add(TFontRecord::Create(id, data));
      return true;
    case TFormatRecord::FormatId:
      styles_.Formats.AddFormat(TFormatRecord::CreateFromData(id, data));
      return true;
    case TXFRecord::XFId: {
      TXFRecord* xf = TXFRecord::Create(id, data, styles_.Borders, styles_.Fills, &map_);
      map_.AddXF(xf);
      XFCrcUpdate(data.data(), std::min<size_t>(data.size(), 20), runningChecksum_);
      ++xfCount_;
      return true;
    }
    case TStyleRecord::StyleId:
      if (TStyleRecord* style = TStyleRecord::CreateFromData(id, data, &map_)) styles_.Styles.Add(style);
      return true;
    case TStyleExRecord::StyleExId:
      styles_.Styles.ApplyStyleEx(TStyleExRecord(data));
      return true;
    case TPaletteRecord::PaletteId:
      styles_.SetPalette(new TPaletteRecord(id, data, chain));
      return true;
    case TClrtClientRecord::ClrtClientId:
      styles_.KeptRecords.emplace_back(new TClrtClientRecord(id, data, chain));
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
      styles_.SetTheme(NewThemeRecordFromBiff8(data, chain));
      return true;
    case TDXFRecord::DXFId:
      styles_.Dxfs.Add(TDXFRecord::Create(id, data));
      return true;
    case 0x088E:
    case 0x088F:
    case 0x0890:
      styles_.KeptRecords.emplace_back(new TxBaseRecord(id, data, chain));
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
