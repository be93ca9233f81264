#include "workbook/styles/xf_checksum.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <string>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/styles/workbook_styles.h"

namespace workbook {

using namespace styles_detail;

namespace {
// The trace entry of a style record of the globals that could not be read; `instead` says what took
// its place.
void ReportUnreadable(const char16_t* record, int32_t position, const char* instead,
                      const std::exception& e) {
  if (!IsErrorTraceActive()) return;
  const std::string why = "Globals, " + rtl::Utf16ToUtf8(record) + " " + std::to_string(position) + " " +
                          instead + ": " + e.what();
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
      XlsAdapterMessageWithDetail(TXlsAdapterError::ErrorReadingRecords, rtl::Utf8ToUtf16(why)), record));
}

// Runs `read`; when it raises, a strict load ends with the error and a tolerant one reports the record
// and runs `replace`.
template <class TRead, class TReplace>
void ReadOrReplace(bool tolerant, const char16_t* record, int32_t position, const char* instead, TRead&& read,
                   TReplace&& replace) {
  try {
    read();
    return;
  } catch (const std::exception& e) {
    if (!tolerant) throw;
    ReportUnreadable(record, position, instead, e);
  }
  replace();
}

// The first custom number-format id; the ids below are built-in or reserved.
constexpr int32_t kFirstCustomFormat = 164;

// The default cell format: every attribute taken from style XF 0.
constexpr std::array<uint8_t, 20> kDefaultCellXF = {0, 0, 0, 0, 0x01, 0x00, 0x20, 0, 0,    0,
                                                    0, 0, 0, 0, 0,    0,    0,    0, 0xC0, 0x20};
// The Normal style's XF as a workbook without one gets it.
constexpr std::array<uint8_t, 20> kDefaultStyleXF = {0, 0, 0, 0, 0xF5, 0xFF, 0x20, 0, 0,    0,
                                                     0, 0, 0, 0, 0,    0,    0,    0, 0xC0, 0x20};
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

TBiff8StylesLoader::TBiff8StylesLoader(TWorkbookStyles& styles, bool tolerant)
    : styles_(styles), tolerant_(tolerant), map_(styles.StyleXFs, styles.CellXFs) {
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
        ReportUnreadable(u"FONT", styles_.Fonts.Count(), "replaced by a plain one", e);
        font = TFontRecord::BuildFromWbFont(TWbFont::CreateDefault());
      }
      styles_.Fonts.Add(std::move(font));
      return true;
    }
    case TFormatRecord::FormatId: {
      // A custom format that cannot be read keeps its id as General, so that no format added later
      // takes the id its cells name; one of the lower ids is left out and the built-in one stands.
      const int32_t index = rtl::TryReadLE<uint16_t>(data, 0).value_or(0);
      const bool keep = index >= kFirstCustomFormat;
      ReadOrReplace(
          tolerant_, u"FORMAT", index, keep ? "read as General" : "left out",
          [&] { styles_.Formats.AddFormat(TFormatRecord::CreateFromData(id, data)); },
          [&] {
            if (keep) styles_.Formats.AddFormat(TFormatRecord::Create(u"General", index, false, u""));
          });
      return true;
    }
    case TXFRecord::XFId: {
      // An XF that cannot be read keeps its position with a default format: the cells, styles and
      // extensions that name the XFs after it keep their meaning.
      TRecordPtr<TXFRecord> xf;
      ReadOrReplace(
          tolerant_, u"XF", map_.PositionCount(), "replaced by a default format",
          [&] { xf = TXFRecord::Create(id, data, styles_.Borders, styles_.Fills, &map_); },
          [&] { xf = DefaultXF(data); });
      map_.AddXF(std::move(xf));
      XFCrcUpdate(data.data(), std::min<size_t>(data.size(), 20), runningChecksum_);
      ++xfCount_;
      return true;
    }
    case TStyleRecord::StyleId:
      // A style that cannot be read is left out; the XF it names keeps its formatting.
      ReadOrReplace(
          tolerant_, u"STYLE", styles_.Styles.Count(), "left out",
          [&] {
            if (TRecordPtr<TStyleRecord> style = TStyleRecord::CreateFromData(id, data, &map_))
              styles_.Styles.Add(std::move(style));
          },
          [] {});
      return true;
    case TStyleExRecord::StyleExId:
      ReadOrReplace(
          tolerant_, u"STYLEEX", styles_.Styles.Count(), "left out",
          [&] {
            const TStyleExRecord styleEx(data);
            // Everything the style takes is read before it changes.
            styleEx.Name();
            styleEx.XFProps();
            styles_.Styles.ApplyStyleEx(styleEx);
          },
          [] {});
      return true;
    case TPaletteRecord::PaletteId:
      // Without the palette the default colours stand.
      ReadOrReplace(
          tolerant_, u"PALETTE", 0, "left out",
          [&] { styles_.SetPalette(MakeRecord<TPaletteRecord>(id, data, std::move(chain))); }, [] {});
      return true;
    case TClrtClientRecord::ClrtClientId:
      styles_.KeptRecords.push_back(MakeRecord<TClrtClientRecord>(id, data, std::move(chain)));
      return true;
    case TXFCRCRecord::XFCRCId:
      // Without a checksum to match, the XF extensions are not applied.
      ReadOrReplace(
          tolerant_, u"XFCRC", 0, "left out",
          [&] {
            const TXFCRCRecord crc(data);
            crcCount_ = crc.XFCount;
            crcChecksum_ = crc.Checksum;
          },
          [] {});
      return true;
    case TXFExtRecord::XFExtId:
      // Read when the extensions are applied; one that cannot be read is left out there.
      extensions_.Add(std::make_unique<TXFExtRecord>(data));
      return true;
    case TThemeRecord::ThemeId:
      // Without the theme the default theme stands.
      ReadOrReplace(
          tolerant_, u"THEME", 0, "left out",
          [&] { styles_.SetTheme(NewThemeRecordFromBiff8(data, chain.get())); }, [] {});
      return true;
    case TDXFRecord::DXFId: {
      // A differential format that cannot be read stays in the list as an empty one, so the formats
      // after it keep their indexes; the rules that use it show the cells unchanged.
      TRecordPtr<TDXFRecord> dxf;
      try {
        dxf = TDXFRecord::Create(id, data);
      } catch (const std::exception& e) {
        ReportUnreadable(u"DXF", styles_.Dxfs.Count(), "replaced by a plain one", e);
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

TRecordPtr<TXFRecord> TBiff8StylesLoader::DefaultXF(const std::vector<uint8_t>& data) {
  // A style XF when the record says so; when it is too short to say, while no cell XF has come yet
  // (the style XFs come first). XF 0 is the Normal style's.
  const bool isStyle =
      map_.PositionCount() == 0 || (data.size() >= 6 ? (data[4] & 0x04) != 0 : styles_.CellXFs.Count() == 0);
  if (isStyle && styles_.StyleXFs.Count() > 0)
    return RecordAs<TXFRecord>(styles_.StyleXFs.GetItem(0)->NewInstanceCopy());
  const std::array<uint8_t, 20>& body = isStyle ? kDefaultStyleXF : kDefaultCellXF;
  return TXFRecord::Create(Biff8Id::XF, std::vector<uint8_t>(body.begin(), body.end()), styles_.Borders,
                           styles_.Fills, &map_);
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
