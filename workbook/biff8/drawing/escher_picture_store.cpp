/*
 * Keeps a drawing's pictures as records in a shared store and converts them between picture files
 * and their stored form. Convert hashes a picture, builds its stored body and lets CopyFromData
 * lay out the record; SaveGraphicToStream goes the other way, finding the picture behind its
 * headers and restoring what storage removed. Each record counts its references in its own bytes,
 * and the last Release takes it out of the store that the group cache points to. Metafiles are
 * also compressed on the way in and inflated under a size limit on the way out.
 */
#include "workbook/biff8/drawing/escher_picture_store.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/ole2/crypto.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

constexpr int32_t kBseId = EscherId::Bse;

void WriteAll(TStream& stream, const uint8_t* data, int64_t count) {
  // A short write raises an error instead of leaving a record cut off. A count of zero does
  // nothing, so the data pointer may then be null.
  if (count > 0 && stream.Write(data, count) != count) throw EWriteError("Stream write Error");
}

void WriteU32(TStream& stream, uint32_t v) {
  uint8_t b[4];
  rtl::StoreLE<uint32_t>(b, v);
  WriteAll(stream, b, 4);
}

bool IsBitmapType(TXlsImgType t) {
  return t == TXlsImgType::Jpeg || t == TXlsImgType::Png || t == TXlsImgType::Bmp || t == TXlsImgType::Gif ||
         t == TXlsImgType::Tiff;
}

// The blip instances that announce a second 16-byte identifier.
bool HasSecondUid(TXlsImgType t, int32_t instance) {
  switch (t) {
    case TXlsImgType::Emf:
      return instance == 0x3D5;
    case TXlsImgType::Wmf:
      return instance == 0x217;
    case TXlsImgType::Jpeg:
      return instance == 0x46B || instance == 0x6E3;
    case TXlsImgType::Png:
      return instance == 0x6E1;
    case TXlsImgType::Bmp:
      return instance == 0x7A9;
    case TXlsImgType::Tiff:
      return instance == 0x6E5;
    default:
      return false;
  }
}

struct TBlipKind {
  int32_t BlipType;
  int32_t RecordType;
  int32_t Signature;
};

// The first number is stored as the record's type byte, which GetImageType maps back, so the two
// switches must change together. The last one becomes the instance in the blip's header.
TBlipKind BlipKindOf(TXlsImgType t) {
  switch (t) {
    case TXlsImgType::Emf:
      return {2, EscherId::BlipEmf, 0x3D4};
    case TXlsImgType::Wmf:
      return {3, EscherId::BlipWmf, 0x216};
    case TXlsImgType::Jpeg:
      return {5, EscherId::BlipJpeg, 0x46A};
    case TXlsImgType::Png:
      return {6, EscherId::BlipPng, 0x6E0};
    case TXlsImgType::Bmp:
      return {7, EscherId::BlipDib, 0x7A8};
    case TXlsImgType::Tiff:
      return {17, EscherId::BlipUnknown, 0};
    case TXlsImgType::Gif:
      return {16, EscherId::BlipUnknown, 0};
    default:
      return {1, EscherId::BlipUnknown, 0};
  }
}

[[noreturn]] void RaiseZlib(int result) {
  const char* text = result == Z_NEED_DICT ? "need dictionary" : zError(result);
  throw EZDecompressionError(text ? text : "data error");
}

}  // namespace

// ---- store ----

TEscherBStoreRecord::TEscherBStoreRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                                         TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherContainerRecord(header, groupCache, dwgCache, parent) {
  if (DwgGroupCache) {
    // A group has one store, and records reach it through the cache; a second one would leave them
    // removing themselves from the wrong list.
    if (DwgGroupCache->BStore) RaiseXlsAdapterError(TXlsAdapterError::EscherDuplicatedBStore);
    DwgGroupCache->BStore = this;
  }
}

TEscherBStoreRecord::~TEscherBStoreRecord() {
  // The pictures go first, while the store still answers for them.
  ContainedRecords.Clear();
  // Clears the shared pointer so that a later Release does not reach a destroyed store.
  if (DwgGroupCache && DwgGroupCache->BStore == this) DwgGroupCache->BStore = nullptr;
}

void TEscherBStoreRecord::SetBStorePositions() {
  for (int32_t i = 0; i < ContainedRecords.GetCount(); ++i) {
    auto* bse = dynamic_cast<TEscherBSERecord*>(ContainedRecords.GetItem(i));
    if (!bse) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
    // Positions start at 1 and follow the order at the time of the call. Release does not
    // renumber, so they must be set again after records have come or gone.
    bse->BStorePos = i + 1;
  }
}

// ---- BSE ----

int32_t TEscherBSERecord::AddRef() {
  const uint32_t n = DataUInt32(24) + 1;
  SetDataUInt32(24, n);
  return static_cast<int32_t>(n);
}

void TEscherBSERecord::Release() {
  if (Data.size() < 28) return;  // a truncated record counts nothing (called from destructors)
  const uint32_t n = DataUInt32(24);
  // Stops at zero, since an unsigned 0 - 1 would wrap to a huge count and keep the record forever.
  const uint32_t left = n > 0 ? n - 1 : 0;
  SetDataUInt32(24, left);
  // Must stay the last step: the store owns its records, so this one may no longer exist after the
  // removal.
  if (left == 0 && DwgGroupCache && DwgGroupCache->BStore)
    DwgGroupCache->BStore->ContainedRecords.Remove(this);
}

int32_t TEscherBSERecord::GetReferences() const { return static_cast<int32_t>(DataUInt32(24)); }

TXlsImgType TEscherBSERecord::GetImageType() const {
  if (Data.empty()) return TXlsImgType::Unknown;
  switch (Data[0]) {
    case 2:
      return TXlsImgType::Emf;
    case 3:
      return TXlsImgType::Wmf;
    case 5:
      return TXlsImgType::Jpeg;
    case 6:
      return TXlsImgType::Png;
    case 7:
      return TXlsImgType::Bmp;
    case 16:
      return TXlsImgType::Gif;
    case 17:
      return TXlsImgType::Tiff;
    default:
      return TXlsImgType::Unknown;
  }
}

void TEscherBSERecord::SaveGraphicToStream(TStream* stream, TXlsImgType& imageType) const {
  // Set before the stream is tested, so a caller can pass null just to learn the type.
  imageType = GetImageType();
  if (!stream) return;
  // The picture is built in memory first, so a damaged one leaves the caller's stream untouched.
  // The final write stands outside the try block, and a failure of the target stream therefore
  // still reaches the caller.
  TMemoryStream picture;
  try {
    WriteGraphic(picture, imageType);
  } catch (const std::exception& e) {
    // A picture whose bytes are damaged gives nothing; the workbook stays usable.
    std::u16string message = FormatXlsAdapterMessage(TXlsAdapterError::ErrorProcessingEscherRecord);
    message += u": ";
    message += rtl::Utf8ToUtf16(e.what());
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(message, u"BSE"));
    return;
  }
  WriteAll(*stream, picture.Bytes().data(), static_cast<int64_t>(picture.Bytes().size()));
}

// Skips the 8-byte record header and the 16-byte identifier, plus one tag byte for bitmaps and 16
// more bytes for a second identifier. For a JPEG at position 100 that gives 125 with instance
// 0x46A and 141 with 0x46B. A start equal to the size is allowed and means an empty picture.
int64_t BlipPictureStart(const std::vector<uint8_t>& data, int64_t position, TXlsImgType type) {
  const int64_t size = static_cast<int64_t>(data.size());
  if (position < 0 || position + 8 > size) RaiseRangeError();
  const int32_t instance = rtl::ReadLE<uint16_t>(data, position, &RaiseRangeError) >> 4;
  int64_t start = position + 8 + (IsBitmapType(type) ? 17 : 16);
  if (HasSecondUid(type, instance)) start += 16;
  if (start > size) RaiseRangeError();
  return start;
}

// Copies the stored bytes as they are: a bitmap comes out without its file header and a metafile
// keeps its metafile header and any compression. WriteGraphic is the one that restores a usable
// file.
void CopyBlipToStream(const std::vector<uint8_t>& data, int64_t position, TStream& stream, TXlsImgType type) {
  const int64_t start = BlipPictureStart(data, position, type);
  WriteAll(stream, data.data() + start, static_cast<int64_t>(data.size()) - start);
}

void TEscherBSERecord::WriteGraphic(TStream& stream, TXlsImgType type) const {
  if (Data.size() < static_cast<size_t>(FbseSize)) RaiseRangeError();
  // Byte 33 is the length of the name that stands between the fixed part and the blip, so the
  // blip's header begins right after it. The size test above must come first, because it
  // guarantees that this byte exists.
  const int64_t start = BlipPictureStart(Data, FbseSize + Data[33], type);
  const int64_t size = static_cast<int64_t>(Data.size());
  switch (type) {
    case TXlsImgType::Bmp: {
      // Storage drops the bitmap's file header, so it is rebuilt here.
      const TBytes file = DibToBmpFile(TByteView(Data), start);
      WriteAll(stream, file.data(), static_cast<int64_t>(file.size()));
      return;
    }
    case TXlsImgType::Wmf:
      XlsMetafiles::WriteMetafile(Data, start, stream, false);
      return;
    case TXlsImgType::Emf:
      XlsMetafiles::WriteMetafile(Data, start, stream, true);
      return;
    default:
      WriteAll(stream, Data.data() + start, size - start);
  }
}

// Fills the record in one go: fixed part, optional name, 8-byte blip header, blip data. The header
// given at construction must already announce that total; with no name and 1000 bytes of blip data
// it is FbseSize + 1008. Any mismatch raises an error before bytes are written outside the buffer.
void TEscherBSERecord::CopyFromData(const std::vector<uint8_t>& fbse, const TEscherRecordHeader& blipHeader,
                                    const std::vector<uint8_t>& blipData) {
  if (fbse.size() != static_cast<size_t>(FbseSize)) RaiseBrokenRecordInvariant();
  const int64_t ownName = Data.size() > 33 ? Data[33] : 0;
  if (int64_t{TotalDataSize} != FbseSize + ownName + 8 + static_cast<int64_t>(blipData.size()))
    RaiseBrokenRecordInvariant();
  Data.assign(static_cast<size_t>(TotalDataSize), 0);
  std::copy(fbse.begin(), fbse.end(), Data.begin());
  // The name length is read again because it now comes from the new fixed part, which may differ
  // from the one used in the first test.
  const size_t p = static_cast<size_t>(FbseSize) + Data[33];
  if (p + 8 + blipData.size() != Data.size()) RaiseBrokenRecordInvariant();
  rtl::StoreLE<uint16_t>(Data.data() + p, static_cast<uint16_t>(blipHeader.Pre));
  rtl::StoreLE<uint16_t>(Data.data() + p + 2, static_cast<uint16_t>(blipHeader.Id));
  rtl::StoreLE<uint32_t>(Data.data() + p + 4, static_cast<uint32_t>(blipHeader.Size));
  std::copy(blipData.begin(), blipData.end(), Data.begin() + static_cast<std::ptrdiff_t>(p + 8));
  // Marks the record as completely loaded, as if all its bytes had been read from a file.
  LoadedDataSize = TotalDataSize;
}

int32_t TEscherBSERecord::CompareRec(const TEscherRecord& other) const {
  const auto* o = dynamic_cast<const TEscherBSERecord*>(&other);
  if (!o) return TEscherDataRecord::CompareRec(other);
  // The cheap test goes first: records of different total size cannot hold the same picture in the
  // same form.
  if (TotalDataSize != o->TotalDataSize) return TotalDataSize < o->TotalDataSize ? -1 : 1;
  const size_t n = std::min(Data.size(), o->Data.size());
  // Bytes 2 to 17 hold the picture's digest and usually settle the order. The rest of the fixed
  // part is left out, so two records that differ only in their reference count compare as equal.
  for (size_t i = 2; i < 18 && i < n; ++i)
    if (Data[i] != o->Data[i]) return Data[i] < o->Data[i] ? -1 : 1;
  if (n > static_cast<size_t>(FbseSize)) {
    // The name bytes do not decide: the picture bytes after them do.
    const size_t from = static_cast<size_t>(FbseSize) + Data[33];
    for (size_t i = from; i < n; ++i)
      if (Data[i] != o->Data[i]) return Data[i] < o->Data[i] ? -1 : 1;
  }
  if (Data.size() != o->Data.size()) return Data.size() < o->Data.size() ? -1 : 1;
  return 0;
}

// ---- building a BSE ----

std::unique_ptr<TEscherBSERecord> EscherGraphToBSE::Convert(const std::vector<uint8_t>& picture,
                                                            TXlsImgType type,
                                                            TEscherDwgGroupCache* groupCache,
                                                            TEscherDwgCache* dwgCache) {
  if (picture.empty()) RaiseRangeError();
  const TBytes digest = TEncryptionFactory::GetInstance().CreateHash(THashKind::MD5)->ComputeHash(picture);
  if (digest.size() != 16) RaiseBrokenRecordInvariant();
  std::vector<uint8_t> fbse(TEscherBSERecord::FbseSize, 0);
  std::copy(digest.begin(), digest.end(), fbse.begin() + 2);
  TMemoryStream blip;
  WriteAll(blip, digest.data(), 16);
  const TBlipKind kind = BlipKindOf(type);
  switch (type) {
    case TXlsImgType::Jpeg:
    case TXlsImgType::Png:
    case TXlsImgType::Tiff:
    case TXlsImgType::Gif: {
      // This is the single byte that makes bitmaps start at 17 instead of 16 in BlipPictureStart.
      const uint8_t tag = 0xFF;
      WriteAll(blip, &tag, 1);
      WriteAll(blip, picture.data(), static_cast<int64_t>(picture.size()));
      break;
    }
    case TXlsImgType::Bmp: {
      const uint8_t tag = 0xFF;
      WriteAll(blip, &tag, 1);
      // A picture starting with "BM" is a complete file, and its 14-byte file header is left out.
      // Without that mark the bytes are taken as a bare bitmap and stored whole.
      const bool fileHeader = picture.size() >= 2 && picture[0] == 0x42 && picture[1] == 0x4D;
      if (fileHeader && picture.size() < 14) RaiseRangeError();
      const size_t from = fileHeader ? 14 : 0;
      WriteAll(blip, picture.data() + from, static_cast<int64_t>(picture.size() - from));
      break;
    }
    default: {
      const bool wmf = type == TXlsImgType::Wmf;
      // The metafile header is 34 bytes: 4 for the uncompressed size, 16 for the bounds, 8 for the
      // extent, 4 for the compressed size and 2 single bytes. WriteMetafile reads by the same
      // offsets.
      WriteU32(blip, static_cast<uint32_t>(picture.size()));
      if (wmf) {
        // The bounds are signed 16-bit values and are widened with their sign, so -10 is stored as
        // 0xFFFFFFF6 and not as 65526.
        for (int64_t at : {6, 8, 10, 12})
          WriteU32(blip, static_cast<uint32_t>(static_cast<int32_t>(
                             static_cast<int16_t>(rtl::ReadLE<uint16_t>(picture, at, &RaiseRangeError)))));
        const uint8_t pt[8] = {0x18, 0xF0, 0xFF, 0x00, 0x18, 0xF0, 0xFF, 0x00};
        WriteAll(blip, pt, 8);
      } else {
        if (picture.size() < 40) RaiseRangeError();
        WriteAll(blip, picture.data() + 8, 16);
        const auto s32 = [&](int64_t at) {
          return static_cast<int64_t>(
              static_cast<int32_t>(rtl::ReadLE<uint32_t>(picture, at, &RaiseRangeError)));
        };
        // The frame is given in hundredths of a millimetre and the extent in EMU, 360 to each
        // hundredth. A frame from 0 to 2540 is one inch and gives 914400. The difference is taken
        // in 64 bits so that extreme corners do not overflow it.
        WriteU32(blip, static_cast<uint32_t>((s32(32) - s32(24)) * 360));
        WriteU32(blip, static_cast<uint32_t>((s32(36) - s32(28)) * 360));
      }
      // The compressed size is known only after compression, so zeros hold its place and the real
      // value is written back over them. The 6 taken off are these placeholder bytes themselves,
      // and the position then returns to the end.
      const int64_t mark = blip.GetPosition();
      const uint8_t tail[6] = {0, 0, 0, 0, 0x00, 0xFE};
      WriteAll(blip, tail, 6);
      XlsMetafiles::CompressMetafile(picture, blip, type == TXlsImgType::Emf);
      const int64_t end = blip.GetPosition();
      blip.SetPosition(mark);
      WriteU32(blip, static_cast<uint32_t>(end - mark - 6));
      blip.SetPosition(end);
    }
  }
  const int64_t length = blip.GetSize();
  // The limit leaves 255 bytes below the largest 32-bit signed value, room for the fixed part and
  // the blip header that are added to the length.
  if (length > 0x7FFFFF00) RaiseRangeError();
  fbse[0] = static_cast<uint8_t>(kind.BlipType);
  fbse[1] = 4;
  fbse[18] = 0xFF;
  // The stored size includes the blip's 8-byte header.
  WriteLE<uint32_t>(fbse, 20, static_cast<uint32_t>(length + 8));
  const TEscherRecordHeader bseHeader =
      TEscherRecordHeader::Create(kind.BlipType * 16 + 2, kBseId, TEscherBSERecord::FbseSize + length + 8);
  auto bse = std::make_unique<TEscherBSERecord>(bseHeader, groupCache, dwgCache,
                                                groupCache ? groupCache->BStore : nullptr);
  const TEscherRecordHeader blipHeader =
      TEscherRecordHeader::Create(kind.Signature * 16, kind.RecordType, length);
  bse->CopyFromData(fbse, blipHeader, blip.Bytes());
  return bse;
}

// ---- metafiles ----

void WmfHeader::SetKey(uint32_t key) {
  Set16(0, static_cast<uint16_t>(key));
  Set16(2, static_cast<uint16_t>(key >> 16));
}

// XORs the 16-bit words but stops before the last one, which is the checksum's own place. For the
// 22-byte header that makes ten words, from offset 0 to 18.
uint16_t XlsMetafiles::PlaceableChecksum(const std::vector<uint8_t>& header) {
  uint16_t sum = 0;
  for (size_t at = 0; at + 4 <= header.size(); at += 2) sum ^= rtl::LoadLE<uint16_t>(header.data() + at);
  return sum;
}

void XlsMetafiles::CompressMetafile(const std::vector<uint8_t>& picture, TStream& stream, bool emf) {
  const bool placeable =
      !emf && picture.size() > 4 && rtl::ReadLE<uint32_t>(picture, 0, &RaiseRangeError) == WmfHeader::Key;
  // A placeable WMF loses its 22-byte header before compression, since WriteMetafile builds a new
  // one from the stored bounds. A picture with that key but nothing after the header makes Deflate
  // raise a range error.
  TCompressor::Deflate(picture, placeable ? 22 : 0, stream);
}

void XlsMetafiles::WriteMetafile(const std::vector<uint8_t>& data, int64_t position, TStream& stream,
                                 bool emf) {
  const int64_t size = static_cast<int64_t>(data.size());
  if (position < 0 || position + 34 > size) RaiseRangeError();
  if (!emf) {
    WmfHeader header;
    header.SetKey(WmfHeader::Key);
    // Takes the low 16 bits of each stored 32-bit bound, which undoes the widening done in
    // Convert.
    const auto bound = [&](int64_t at, int16_t fallback) {
      return at + 4 <= size ? static_cast<int16_t>(rtl::ReadLE<uint32_t>(data, at, &RaiseRangeError) & 0xFFFF)
                            : fallback;
    };
    header.SetLeft(bound(position + 4, 0));
    header.SetTop(bound(position + 8, 0));
    header.SetRight(bound(position + 12, 4095));
    header.SetBottom(bound(position + 16, 4095));
    header.SetInch(96);
    // Must follow the other setters, because the checksum covers the fields they write.
    header.SetChecksum(PlaceableChecksum(header.Bytes()));
    WriteAll(stream, header.Bytes().data(), 22);
  }
  // Byte 32 tells how the data is stored: 0 means compressed, and other values mean that the bytes
  // are copied as they stand.
  if (data[static_cast<size_t>(position + 32)] == 0) {
    // The header announces the metafile's size: inflating never goes far beyond it.
    const int64_t announced = rtl::ReadLE<uint32_t>(data, position, &RaiseRangeError);
    const int64_t limit = std::min(MaxInflatedSize, announced + InflateSlack);
    TCompressor::Inflate(data, position + 34, stream, limit);
  } else {
    WriteAll(stream, data.data() + position + 34, size - position - 34);
  }
}

// ---- zlib framing ----

uint32_t TCompressor::Adler32(const uint8_t* data, size_t size) {
  // The inner call gives Adler-32's starting value of 1, which is also the result for empty data.
  return static_cast<uint32_t>(adler32_z(adler32_z(0, nullptr, 0), data, size));
}

void TCompressor::Deflate(const std::vector<uint8_t>& bytes, int64_t start, TStream& stream) {
  const int64_t size = static_cast<int64_t>(bytes.size());
  if (start < 0 || (size > 0 && start >= size)) RaiseRangeError();
  // The two-byte zlib header and the checksum are written by hand around a raw deflate stream,
  // which is what the window setting of -15 asks for. Leaving the sign out would make zlib add a
  // second header and trailer.
  const uint8_t head[2] = {0x78, 0x9C};
  WriteAll(stream, head, 2);
  const uint8_t* input = bytes.data() + (size > 0 ? start : 0);
  const size_t count = size > 0 ? static_cast<size_t>(size - start) : 0;
  if (count > 0) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw EZDecompressionError("insufficient memory");
    // Writing to the stream can throw inside the loop, and the guard frees zlib's state on that
    // path too.
    const rtl::TScopeExit guard([&z] { deflateEnd(&z); });
    std::vector<uint8_t> out(4192);
    size_t offset = 0;
    int flush = Z_NO_FLUSH;
    int result = Z_OK;
    do {
      // Input goes in by pieces of at most 1 MiB, because zlib counts it in an unsigned int that
      // may be narrower than the buffer's size.
      if (z.avail_in == 0 && offset < count) {
        const size_t take = std::min<size_t>(count - offset, 1u << 20);
        z.next_in = const_cast<Bytef*>(input + offset);
        z.avail_in = static_cast<uInt>(take);
        offset += take;
      }
      // Finishing is announced once the last piece has been handed over, and every later round
      // repeats it until zlib reports the end. For 3 MiB of input that begins with the third
      // piece.
      flush = offset >= count ? Z_FINISH : Z_NO_FLUSH;
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      result = deflate(&z, flush);
      if (result == Z_STREAM_ERROR) throw EZDecompressionError("stream error");
      WriteAll(stream, out.data(), static_cast<int64_t>(out.size() - z.avail_out));
    } while (result != Z_STREAM_END);
  }
  const uint32_t adler = Adler32(input, count);
  uint8_t tail[4];
  rtl::StoreBE<uint32_t>(tail, adler);  // the zlib stream's checksum is big-endian
  WriteAll(stream, tail, 4);
}

void TCompressor::Inflate(const std::vector<uint8_t>& bytes, int64_t start, TStream& stream, int64_t limit) {
  const int64_t size = static_cast<int64_t>(bytes.size());
  // The 2 header bytes and the 4 trailer bytes must be there around the deflate data.
  if (start < 0 || start + 2 > size - 4) throw EZDecompressionError("data error");
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw EZDecompressionError("insufficient memory");
  const rtl::TScopeExit guard([&z] { inflateEnd(&z); });
  const uint8_t* input = bytes.data() + start + 2;
  // Leaves out the zlib header and trailer, as the decoder runs on raw data. With 100 bytes and a
  // start of 34, the input begins at 36 and has 60 bytes.
  const size_t count = static_cast<size_t>(size - 4 - (start + 2));
  size_t offset = 0;
  int64_t written = 0;
  std::vector<uint8_t> out(4192);
  for (;;) {
    if (z.avail_in == 0 && offset < count) {
      const size_t take = std::min<size_t>(count - offset, 1u << 20);
      z.next_in = const_cast<Bytef*>(input + offset);
      z.avail_in = static_cast<uInt>(take);
      offset += take;
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_NO_FLUSH);
    if (result < 0 || result == Z_NEED_DICT) RaiseZlib(result);
    const int64_t produced = static_cast<int64_t>(out.size() - z.avail_out);
    written += produced;
    // Tested before the write, so the stream does not receive more than the limit even when a
    // small input expands enormously.
    if (written > limit) throw EZDecompressionError("buffer error: the metafile inflates beyond its size");
    WriteAll(stream, out.data(), produced);
    if (result == Z_STREAM_END) return;
    // The input is used up, nothing came out and no end mark was seen, so the data was cut short
    // and is reported as an error.
    if (produced == 0 && z.avail_in == 0 && offset >= count) RaiseZlib(Z_BUF_ERROR);
  }
}

}  // namespace workbook
