/*
 * Reads and rewrites raw picture bytes through header fields at computed offsets. GetImageTypeAt
 * compares signatures and also drives the search in StripOleObjectHeader; PrepareImageData uses an
 * image type to decide whether the bytes pass through ReencodeImage and the registered graphics
 * factory. The bitmap functions rebuild headers and colour tables around pixel rows they leave as
 * they are. For orientation, GetJpegExifOrientation walks the JPEG segments and hands the TIFF
 * block inside the EXIF segment to ReadTiffOrientation. Range failures in the header readers go
 * through OutsideData, whereas an orientation that is absent or malformed mostly comes back as
 * Normal.
 */
#include "workbook/drawingml/image_data.h"

#include <algorithm>
#include <array>

#include "platform/rtl/byte_reader.h"
#include "workbook/drawingml/graphics.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xml/more_name_tags.h"

namespace workbook {

namespace {

[[noreturn]] void OutsideData() { throw ERangeError("Range check error"); }

// Compares the count with the bytes left instead of adding it to the position, so a huge count
// cannot overflow. A count of 0 at the very end is still inside.
bool Inside(TByteView data, int64_t position, int64_t count) {
  return position >= 0 && count >= 0 && position <= static_cast<int64_t>(data.size()) &&
         count <= static_cast<int64_t>(data.size()) - position;
}

constexpr std::array<uint8_t, 4> EmfSignature{0x20, 0x45, 0x4D, 0x46};
constexpr std::array<uint8_t, 8> PngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<uint8_t, 3> JpegSignature{0xFF, 0xD8, 0xFF};
constexpr std::array<uint8_t, 4> WmfSignature{0xD7, 0xCD, 0xC6, 0x9A};
constexpr std::array<uint8_t, 2> BmpSignature{0x42, 0x4D};
constexpr std::array<uint8_t, 4> TiffBigSignature{0x4D, 0x4D, 0x00, 0x2A};
constexpr std::array<uint8_t, 4> TiffLittleSignature{0x49, 0x49, 0x2A, 0x00};
constexpr std::array<uint8_t, 3> GifSignature{0x47, 0x49, 0x46};

}  // namespace

bool MatchesSignatureAt(TByteView data, TByteView signature, int64_t offset) {
  if (data.empty() || offset < 0 || offset > static_cast<int64_t>(data.size())) return false;
  // An 8-byte signature at offset 0 needs at least 9 bytes of data; a file that holds nothing but
  // the signature does not match.
  if (static_cast<int64_t>(data.size()) - offset <= static_cast<int64_t>(signature.size())) return false;
  return std::equal(signature.begin(), signature.end(), data.begin() + offset);
}

TXlsImgType GetImageTypeAt(TByteView data, int64_t offset) {
  // The sign is tested before 40 is added: an offset of -10 would otherwise be looked up at
  // position 30.
  if (offset >= 0 && MatchesSignatureAt(data, EmfSignature, offset + 40)) return TXlsImgType::Emf;
  if (MatchesSignatureAt(data, PngSignature, offset)) return TXlsImgType::Png;
  if (MatchesSignatureAt(data, JpegSignature, offset)) return TXlsImgType::Jpeg;
  if (MatchesSignatureAt(data, WmfSignature, offset)) return TXlsImgType::Wmf;
  if (MatchesSignatureAt(data, BmpSignature, offset)) return TXlsImgType::Bmp;
  if (MatchesSignatureAt(data, TiffBigSignature, offset) ||
      MatchesSignatureAt(data, TiffLittleSignature, offset))
    return TXlsImgType::Tiff;
  if (MatchesSignatureAt(data, GifSignature, offset)) return TXlsImgType::Gif;
  return TXlsImgType::Unknown;
}

TXlsImgType ImageTypeFromFileExtension(std::u16string_view fileName) {
  // The separators are searched together with the dot, so the dot in "a.b/c" is not taken for the
  // start of an extension.
  const size_t dot = fileName.find_last_of(u"./\\:");
  if (dot == std::u16string_view::npos || fileName[dot] != u'.') return TXlsImgType::Png;
  std::u16string ext(fileName.substr(dot));
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  namespace T = TXlsxTag;
  static const TTagSwitch kExtensions{T::ext_emf, T::ext_wmf,  T::ext_jpeg, T::ext_png,
                                      T::ext_bmp, T::ext_pict, T::ext_tiff, T::ext_gif};
  switch (kExtensions(ext)) {
    case T::ext_emf:
      return TXlsImgType::Emf;
    case T::ext_wmf:
      return TXlsImgType::Wmf;
    case T::ext_jpeg:
      return TXlsImgType::Jpeg;
    case T::ext_bmp:
      return TXlsImgType::Bmp;
    case T::ext_pict:
      return TXlsImgType::Pict;
    case T::ext_tiff:
      return TXlsImgType::Tiff;
    case T::ext_gif:
      return TXlsImgType::Gif;
    default:
      return TXlsImgType::Png;  // ".png" and any other
  }
}

TBytes StripOleObjectHeader(TByteView data) {
  // Without four bytes there is no header length to read at position 2.
  if (data.size() < 4 || data[0] != 0x15 || data[1] != 0x1C) return TBytes(data.begin(), data.end());
  const int64_t headerLength = rtl::ReadLE<uint16_t>(data, 2, OutsideData);
  // A header length of 0 must not start the scan before the data.
  const int64_t start = std::max<int64_t>(0, headerLength - 1);
  // A header length of 20 tries positions 19 to 530 at most. A length beyond the data leaves the
  // loop with nothing to do, and the bytes come back unchanged.
  const int64_t end = std::min<int64_t>(start + 512, static_cast<int64_t>(data.size()));
  for (int64_t i = start; i < end; ++i)
    if (GetImageTypeAt(data, i) != TXlsImgType::Unknown) return TBytes(data.begin() + i, data.end());
  return TBytes(data.begin(), data.end());
}

int32_t GetBmpBitCount(TByteView data, int64_t position) {
  // The low 16 bits of the header size tell the layouts apart: a 12-byte core header has 16-bit
  // dimensions and the bit count at 10, a 40-byte header has 32-bit ones and the count at 14.
  const uint16_t size = rtl::ReadLE<uint16_t>(data, position, OutsideData);
  return rtl::ReadLE<uint16_t>(data, position + (size > 12 ? 14 : 10), OutsideData);
}

bool IsBmpOver24Bits(TByteView data, int64_t position) {
  // The file header is 14 bytes long; left in place, "BM" would be read as the header size.
  if (Inside(data, position, 2) && data[position] == 0x42 && data[position + 1] == 0x4D) position += 14;
  return GetBmpBitCount(data, position) > 24;
}

TBytes ReencodeImage(TByteView data, TXlsImgType& imageType) {
  if (data.empty()) RaiseRangeError();
  TReadOnlyMemoryStream in(data.data(), data.size());
  std::unique_ptr<TUIImage> image = TUIImage::CreateFromStream(in);
  if (!image) RaiseCoreError(TCoreError::ImageInvalid);
  TMemoryStream out;
  // Reached only after a successful decode, so a failure before it leaves the caller's type as it
  // was. The type reported by the image is kept, not the one asked for.
  imageType = image->SaveToStream(out, TXlsImgType::Png);
  return std::move(out.Bytes());
}

void PrepareImageData(TBytes& data, TXlsImgType& imageType, bool keepSmallBitmaps) {
  // The type to be re-encoded in addition to Unknown. With keepSmallBitmaps it starts as Unknown,
  // which adds nothing, and becomes Bmp only for a bitmap over 24 bits.
  TXlsImgType convert = keepSmallBitmaps ? TXlsImgType::Unknown : TXlsImgType::Bmp;
  if (keepSmallBitmaps && imageType == TXlsImgType::Bmp && IsBmpOver24Bits(data, 0))
    convert = TXlsImgType::Bmp;
  if (imageType == TXlsImgType::Unknown || imageType == convert) {
    TXlsImgType written = TXlsImgType::Unknown;
    // The result goes into locals first, so an exception leaves both the data and the type
    // untouched.
    TBytes reencoded = ReencodeImage(data, written);
    data = std::move(reencoded);
    imageType = written;
  }
  if (imageType == TXlsImgType::Unknown) RaiseCoreError(TCoreError::ImageInvalid);
}

TBytes DibToBmpFile(TByteView data, int64_t offset) {
  if (!Inside(data, offset, 0)) OutsideData();
  const int64_t dibLength = static_cast<int64_t>(data.size()) - offset;
  const int64_t headerSize = rtl::ReadLE<int32_t>(data, offset, OutsideData);
  const int32_t bitCount = GetBmpBitCount(data, offset);
  const bool infoHeader = rtl::ReadLE<uint16_t>(data, offset, OutsideData) > 12;
  // Bitmaps of 24 bits or more get no colour table here; 8 bits give 256 entries.
  int64_t entries = bitCount < 24 ? (int64_t{1} << bitCount) : 0;
  int64_t extra = 0;
  if (infoHeader && headerSize >= 40) {
    // A colour table shorter than the bit count allows, and the three colour masks that follow a
    // 40-byte header of a bit-field bitmap, move the pixels too.
    const uint32_t used = static_cast<uint32_t>(rtl::ReadLE<int32_t>(data, offset + 32, OutsideData));
    if (used > 0 && used < entries) entries = used;
    if (headerSize == 40 && rtl::ReadLE<int32_t>(data, offset + 16, OutsideData) == 3) extra = 12;
  }
  // A 40-byte header with 8 bits and a used count of 0 gives 14 + 40 + 256 * 4 = 1078; a 12-byte
  // header with 8 bits gives 14 + 12 + 256 * 3 = 794.
  const int64_t pixels = 14 + headerSize + entries * (infoHeader ? 4 : 3) + extra;
  if (headerSize < 0 || pixels > INT32_MAX) OutsideData();
  TBytes result(static_cast<size_t>(dibLength + 14));
  std::copy(data.begin() + offset, data.end(), result.begin() + 14);
  result[0] = 0x42;
  result[1] = 0x4D;
  const auto total = static_cast<uint64_t>(result.size());
  rtl::StoreLE<uint32_t>(result.data() + 2, static_cast<uint32_t>(total));
  // The upper half of the length lands in the reserved fields, which stay zero below 4 GiB.
  rtl::StoreLE<uint32_t>(result.data() + 6, static_cast<uint32_t>(total >> 32));
  rtl::StoreLE<uint32_t>(result.data() + 10, static_cast<uint32_t>(pixels));
  return result;
}

bool BmpToCoreHeaderBmp(TByteView bitmapFile, TStream& stream) {
  const uint16_t headerSize = rtl::ReadLE<uint16_t>(bitmapFile, 14, OutsideData);
  if (headerSize < 12) return false;
  if (headerSize == 12) {
    // The DIB has the wanted header already, so only the 14-byte file header is dropped.
    StreamWriteFully(stream, bitmapFile.data() + 14, static_cast<int64_t>(bitmapFile.size()) - 14);
    return true;
  }
  const int32_t width = rtl::ReadLE<int32_t>(bitmapFile, 18, OutsideData);
  const int32_t height = rtl::ReadLE<int32_t>(bitmapFile, 22, OutsideData);
  const int64_t table = 14 + int64_t{headerSize};
  if (!Inside(bitmapFile, 26, 4) || !Inside(bitmapFile, table, 0)) OutsideData();
  // Written before the remaining checks, so a false result from here on leaves four bytes or more
  // in the stream.
  StreamWriteInt32(stream, 12);
  if (width < 0 || width > 32766 || height < 0 || height > 32766) return false;
  // A core header says nothing of compression or bit fields, and knows 1, 4, 8 and 24 bits only.
  const uint16_t bits = rtl::ReadLE<uint16_t>(bitmapFile, 28, OutsideData);
  // The field takes bytes 16 to 19 of the DIB header, so a header under 20 bytes does not have it
  // and counts as uncompressed.
  const int32_t compression = headerSize >= 20 ? rtl::ReadLE<int32_t>(bitmapFile, 30, OutsideData) : 0;
  if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) return false;
  // The core header stores 16-bit dimensions, low byte first; the limit checked above makes them
  // fit.
  const uint8_t size[4] = {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                           static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
  StreamWriteFully(stream, size, 4);
  // Planes and bit count are two 16-bit fields that look the same in both headers, so they are
  // copied together.
  StreamWriteFully(stream, bitmapFile.data() + 26, 4);
  // Behind a core header the colour table has an entry for every value the bits give, each of three
  // bytes (blue, green, red): the file's four-byte entries lose their fourth byte, and a table shorter
  // than the bits allow repeats its last colour.
  int64_t tableEnd = table;
  if (bits <= 8) {
    const uint32_t entries = 1u << bits;
    uint32_t used =
        headerSize >= 36 ? static_cast<uint32_t>(rtl::ReadLE<int32_t>(bitmapFile, 46, OutsideData)) : 0;
    // Leaves at least one entry, which the "used - 1" below needs. With 4 bits and 3 used entries,
    // the third colour is written for entries 2 to 15, and the table comes to 48 bytes.
    if (used == 0 || used > entries) used = entries;
    if (!Inside(bitmapFile, table, 4 * int64_t{used})) OutsideData();
    for (uint32_t i = 0; i < entries; ++i)
      StreamWriteFully(stream, bitmapFile.data() + table + 4 * int64_t{std::min(i, used - 1)}, 3);
    tableEnd = table + 4 * int64_t{used};
  }
  // The pixel rows, where the file header says they start (right after the table when it says
  // nothing sensible).
  const int64_t stride = (int64_t{width} * bits + 31) / 32 * 4;
  // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, and (240 + 31) / 32 * 4 = 32
  // bytes.
  const int64_t pixels = stride * height;
  int64_t pixelsAt = static_cast<uint32_t>(rtl::ReadLE<int32_t>(bitmapFile, 10, OutsideData));
  if (pixelsAt < tableEnd || !Inside(bitmapFile, pixelsAt, pixels)) pixelsAt = tableEnd;
  // Tested again because the fallback position may not have room for the rows either.
  if (!Inside(bitmapFile, pixelsAt, pixels)) OutsideData();
  if (pixels > 0) StreamWriteFully(stream, bitmapFile.data() + pixelsAt, pixels);
  return true;
}

TJpegOrientation ExifToJpegOrientation(int32_t value) {
  // EXIF counts from 1 and the enum from 0, so 6 becomes Rotate90 (5). The value 1 and those
  // outside 1..8 give Normal.
  return value >= 2 && value <= 8 ? static_cast<TJpegOrientation>(value - 1) : TJpegOrientation::Normal;
}

uint16_t TiffReadUInt16(TByteView data, int64_t& position, bool littleEndian) {
  // The position moves only after this check, so consecutive calls read consecutive fields and a
  // failed one leaves it in place.
  if (!Inside(data, position, 2)) OutsideData();
  const uint8_t* at = &data[position];
  position += 2;
  return littleEndian ? rtl::LoadLE<uint16_t>(at) : rtl::LoadBE<uint16_t>(at);
}

uint32_t TiffReadUInt32(TByteView data, int64_t& position, bool littleEndian) {
  if (!Inside(data, position, 4)) OutsideData();
  const uint8_t* at = &data[position];
  position += 4;
  return littleEndian ? rtl::LoadLE<uint32_t>(at) : rtl::LoadBE<uint32_t>(at);
}

TJpegOrientation ReadTiffOrientation(TByteView data, int64_t t) {
  const auto size = static_cast<int64_t>(data.size());
  if (t < 0 || t + 8 >= size) return TJpegOrientation::Normal;
  bool little = false;
  if (data[t] == 'M' && data[t + 1] == 'M')
    little = false;
  else if (data[t] == 'I' && data[t + 1] == 'I')
    little = true;
  else
    return TJpegOrientation::Normal;
  int64_t p = t + 2;
  // Read in the byte order just chosen; a mark other than 42 means this is no TIFF header.
  // Afterwards p stands at the directory offset.
  if (TiffReadUInt16(data, p, little) != 42) return TJpegOrientation::Normal;
  // Directory offsets count from the start of the TIFF header, not from the start of the JPEG.
  int64_t dir = t + TiffReadUInt32(data, p, little);
  if (dir < 0 || size - dir < 5) return TJpegOrientation::Normal;
  const uint16_t count = TiffReadUInt16(data, dir, little);
  for (int32_t i = 0; i < count; ++i) {
    // Each entry has 12 bytes: tag (2), type (2), count (4) and value (4). The reads advance e, so
    // it is computed afresh for each entry.
    int64_t e = dir + int64_t{i} * 12;
    if (e + 12 >= size) return TJpegOrientation::Normal;
    const uint16_t tag = TiffReadUInt16(data, e, little);
    if (tag != 274) continue;
    // Orientation, tag 274, must be a single 16-bit value (type 3, count 1); it then stands in the
    // first two bytes of the value field in either byte order.
    if (TiffReadUInt16(data, e, little) != 3) return TJpegOrientation::Normal;
    if (TiffReadUInt32(data, e, little) != 1) return TJpegOrientation::Normal;
    return ExifToJpegOrientation(TiffReadUInt16(data, e, little));
  }
  return TJpegOrientation::Normal;
}

int64_t JpegNextSegment(TByteView data, int64_t p) {
  // Without room for the length the end of the data is returned, which ends the caller's loop.
  if (!Inside(data, p + 1, 2)) return static_cast<int64_t>(data.size());
  const int64_t length = rtl::LoadBE<uint16_t>(data.data() + p + 1);
  // The length includes its own two bytes: with the code at 3 and a length of 16 the next marker
  // is at 20. Even a length of 0 moves forward, so the walk cannot stall.
  return p + 1 + length;
}

TJpegOrientation GetJpegExifOrientation(TByteView data) {
  if (!MatchesSignatureAt(data, JpegSignature, 0)) return TJpegOrientation::Normal;
  const auto size = static_cast<int64_t>(data.size());
  static constexpr uint8_t exif[6] = {'E', 'x', 'i', 'f', 0, 0};
  int64_t pos = 2;
  while (size - pos >= 6) {
    if (data[pos] != 0xFF) return TJpegOrientation::Normal;
    const int64_t code = pos + 1;
    const uint8_t marker = data[code];
    // The walk passes only markers from 0xE0 up, such as the application segments; the first lower
    // one ends the search with Normal.
    if (marker < 0xE0) return TJpegOrientation::Normal;
    // Three bytes on from the code, past the two length bytes, stands the "Exif" tag; six more
    // lead to the TIFF header. An 0xE1 segment without that tag is skipped like the others.
    if (marker == 0xE1 && Inside(data, code + 3, 6) && std::equal(exif, exif + 6, data.begin() + code + 3))
      return ReadTiffOrientation(data, code + 9);
    pos = JpegNextSegment(data, code);
  }
  return TJpegOrientation::Normal;
}

void StreamCopyChunked(TStream& source, TStream& target) {
  uint8_t buffer[4095];
  for (;;) {
    const int64_t n = source.Read(buffer, sizeof buffer);
    if (n <= 0) break;
    StreamWriteFully(target, buffer, n);
  }
}

void StreamWriteInt32(TStream& stream, int32_t value) {
  uint8_t b[4];
  // Stored low byte first whatever the byte order of the machine.
  rtl::StoreLE<int32_t>(b, value);
  StreamWriteFully(stream, b, 4);
}

void StreamWriteUInt8(TStream& stream, uint8_t value) { StreamWriteFully(stream, &value, 1); }

}  // namespace workbook
