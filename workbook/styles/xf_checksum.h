// The XF checksum that guards the XF extension records, the XFCRC record, and the style part of one
// BIFF8 globals load: it files FONT, FORMAT, XF, STYLE, STYLEEX, PALETTE, XFCRC, XFEXT, THEME, DXF and
// table-style records into a TWorkbookStyles and finishes the styles after the globals' EOF.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/styles/style_record.h"
#include "workbook/styles/xf_list.h"

namespace workbook {

class TWorkbookStyles;

const std::array<uint32_t, 256>& BuildXFCrcTable();
void XFCrcUpdate(const uint8_t* bytes, size_t count, uint32_t& checksum);

struct TXFCRCRecord {
  static constexpr int32_t XFCRCId = Biff8Id::XFCRC;
  explicit TXFCRCRecord(const std::vector<uint8_t>& body);
  int32_t XFCount = 0;
  uint32_t Checksum = 0;
};

class TBiff8StylesLoader {
 public:
  // A tolerant loader puts a default in the place of a style record it cannot read (and reports it to
  // the error trace); a strict one raises the reader's error. FONT and DXF records are replaced in
  // both.
  explicit TBiff8StylesLoader(TWorkbookStyles& styles, bool tolerant = false);
  // Files one globals record; false when the record is not a style record. The chain of CONTINUE
  // records (THEME continuations among them) is taken over when the record uses it.
  bool LoadRecord(int32_t id, const std::vector<uint8_t>& data, TContinueChain& chain);
  // After the globals' EOF: XF extensions when the checksum matches, default XFs, level styles and
  // unique XFs.
  void Finish();
  const TBiff8XFMap& XFMap() const { return map_; }
  bool ExtensionsApplied() const { return applied_; }

 private:
  // The XF put in the place of one that cannot be read.
  TRecordPtr<TXFRecord> DefaultXF(const std::vector<uint8_t>& data);

  TWorkbookStyles& styles_;
  bool tolerant_;
  TBiff8XFMap map_;
  int32_t crcCount_ = -1;
  uint32_t crcChecksum_ = 0;
  uint32_t runningChecksum_ = 0;
  int32_t xfCount_ = 0;
  TXFExtRecordList extensions_;
  bool applied_ = false;
};

}  // namespace workbook
