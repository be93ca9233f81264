// A sheet's background picture: read from the BIFF8 BITMAP record (format 9, environment 1, the size of
// the bitmap, then the bitmap with a 12-byte core header) and its CONTINUE records, or given as image
// bytes of any format (an xlsx sheet's background part, the workbook interface). It hands the picture
// out as image bytes with their type and is written as a BITMAP record again.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/drawingml/image_data.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

inline constexpr int32_t BitmapRecordId = Biff8Id::Bitmap;

// The record data gathered over its CONTINUE records: at most the declared size + 8 bytes, and never
// more than the record and its CONTINUE records hold (Complete is false when they hold less).
struct TGatheredBitmap {
  std::vector<uint8_t> Data;
  uint32_t DeclaredSize = 0;
  bool Complete = false;
};
TGatheredBitmap GatherBitmapRecord(const TxBaseRecord& record);

class TBgPicRecord final : public TBaseRecord {
 public:
  // From a BITMAP record read: its data and CONTINUE records gathered up to the declared size + 8.
  static TRecordPtr<TBgPicRecord> Create(const TxBaseRecord& record);
  // From image bytes handed in (their type given).
  static TRecordPtr<TBgPicRecord> CreateFromData(TXlsImgType type, std::vector<uint8_t> bytes);

  // The picture as image bytes: a bitmap read from a file made a bitmap file (and re-encoded when
  // platform graphics are registered), other pictures as given. None: empty bytes of type 9.
  std::vector<uint8_t> GetImage(TXlsImgType& imageType) const;
  // The BITMAP record data to write: a bitmap read as read; a bitmap of at most 24 bits given as bytes
  // behind the 8-byte header; any other picture through platform graphics as a bitmap. Empty when it
  // cannot be made (nothing is then written). A record read whose bytes fall short of the size it
  // declares is xls error 4.
  const std::vector<uint8_t>& GetBiffData() const;

  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext* context) const override;
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override;
  int32_t Id() const override { return BitmapRecordId; }
  // A BITMAP record with at most 8220 bytes, CONTINUE records with at most 8212 bytes each.
  void SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const override;
  int64_t TotalSize() const override;
  int64_t TotalSizeNoHeaders() const override { return static_cast<int64_t>(GetBiffData().size()); }

  TXlsImgType ImageType = TXlsImgType::Unknown;
  std::vector<uint8_t> Data;
  int64_t FilledLength = 0;
  bool IsRawBiff = false;

 private:
  mutable std::vector<uint8_t> biffDataCache_;
  mutable bool biffDataBuilt_ = false;
};

// The picture of a background record for callers: none gives empty bytes of the unknown type.
std::vector<uint8_t> GetBackgroundImage(const TBgPicRecord* record, TXlsImgType& imageType);

}  // namespace workbook
