// The picture store of a drawing group: the BStore container and its BSE records (one per distinct
// picture, with a reference count), the writing of a stored picture as the file a user inserted
// (bitmap file header rebuilt, metafiles inflated, the placeable header of a WMF rebuilt), the building
// of a BSE from picture bytes, and the zlib framing of metafile data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/errors.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/cells/cell_range.h"
#include "workbook/drawingml/image_data.h"

namespace workbook {

// A damaged or oversized deflate stream; the message is zlib's for the result.
class EZDecompressionError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

class TEscherBStoreRecord : public TEscherContainerRecord {
 public:
  // A second store in the group is xls error 21.
  TEscherBStoreRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                      TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherBStoreRecord() override;
  int32_t GetBlipCount() const { return ContainedRecords.GetCount(); }
  void SetBStorePositions();
};

// Where the picture bytes of the blip record at position start: after its 8-byte header, its
// identifier (two when the record instance says so) and, for bitmaps, the tag byte. A record that
// does not fit the bytes is a range error.
int64_t BlipPictureStart(const std::vector<uint8_t>& data, int64_t position, TXlsImgType type);
// The picture bytes of the blip record at position, as stored (no file header added).
void CopyBlipToStream(const std::vector<uint8_t>& data, int64_t position, TStream& stream, TXlsImgType type);

// A picture re-encoded into a form every reader takes (a TIFF or GIF as PNG), with its type.
struct TBackupImage {
  std::vector<uint8_t> Bytes;
  TXlsImgType Type = TXlsImgType::Unknown;
  bool IsEmpty() const { return Bytes.empty(); }
};

class TEscherBSERecord : public TEscherDataRecord {
 public:
  static constexpr int32_t FbseSize = 36;

  using TEscherDataRecord::TEscherDataRecord;

  int32_t AddRef();
  // One reference less; at 0 the store frees the record (the caller must not use it afterwards).
  void Release();
  int32_t GetReferences() const;
  TXlsImgType GetImageType() const;
  // The picture as a file. A record whose bytes do not hold a picture writes nothing and leaves a
  // trace entry; a nil stream only sets the type.
  void SaveGraphicToStream(TStream* stream, TXlsImgType& imageType) const;
  // The record from a built FBSE header, blip header and blip data (sizes must add up: xls error 0).
  void CopyFromData(const std::vector<uint8_t>& fbse, const TEscherRecordHeader& blipHeader,
                    const std::vector<uint8_t>& blipData);
  int32_t CompareRec(const TEscherRecord& other) const override;

  int32_t BStorePos = 0;
  TXlsCellRange LinkedRange;
  // Made when a TIFF or GIF picture is written out; nothing writes through this engine, so it stays
  // empty unless given.
  TBackupImage BackupImage;

 private:
  // Raises on bytes that do not hold a picture of the type.
  void WriteGraphic(TStream& stream, TXlsImgType type) const;
};

// A new BSE (not yet in the store) for picture bytes of a type.
struct EscherGraphToBSE {
  static std::unique_ptr<TEscherBSERecord> Convert(const std::vector<uint8_t>& picture, TXlsImgType type,
                                                   TEscherDwgGroupCache* groupCache,
                                                   TEscherDwgCache* dwgCache);
};

// The 22-byte placeable header of a WMF file.
class WmfHeader {
 public:
  static constexpr uint32_t Key = 0x9AC6CDD7u;
  WmfHeader() : bytes_(22, 0) {}
  void SetKey(uint32_t key);
  void SetLeft(int16_t v) { Set16(6, static_cast<uint16_t>(v)); }
  void SetTop(int16_t v) { Set16(8, static_cast<uint16_t>(v)); }
  void SetRight(int16_t v) { Set16(10, static_cast<uint16_t>(v)); }
  void SetBottom(int16_t v) { Set16(12, static_cast<uint16_t>(v)); }
  void SetInch(uint16_t v) { Set16(14, v); }
  void SetChecksum(uint16_t v) { Set16(20, v); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void Set16(size_t at, uint16_t v) { rtl::StoreLE<uint16_t>(bytes_.data() + at, v); }
  std::vector<uint8_t> bytes_;
};

struct XlsMetafiles {
  // Largest metafile inflated for a caller, whatever its header says.
  static constexpr int64_t MaxInflatedSize = int64_t{256} << 20;
  // Room allowed beyond the size a metafile header announces.
  static constexpr int64_t InflateSlack = 4096;

  static void CompressMetafile(const std::vector<uint8_t>& picture, TStream& stream, bool emf);
  // Writes the metafile whose 34-byte header starts at `position`: a WMF gets its placeable header.
  static void WriteMetafile(const std::vector<uint8_t>& data, int64_t position, TStream& stream, bool emf);
  static uint16_t PlaceableChecksum(const std::vector<uint8_t>& header);
};

// The zlib stream format around raw deflate data.
struct TCompressor {
  static void Deflate(const std::vector<uint8_t>& bytes, int64_t start, TStream& stream);
  // Inflates the zlib stream at `start` (its trailer is not checked); more than `limit` bytes of output
  // is EZDecompressionError.
  static void Inflate(const std::vector<uint8_t>& bytes, int64_t start, TStream& stream,
                      int64_t limit = XlsMetafiles::MaxInflatedSize);
  static uint32_t Adler32(const uint8_t* data, size_t size);
};

}  // namespace workbook
