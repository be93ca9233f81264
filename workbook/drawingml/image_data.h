// Picture bytes: the format recognised from the header signature or from a file extension, the
// OLE-object header of database picture fields removed, bitmaps converted between bare DIB, bitmap
// file and 12-byte core header, and the orientation stored in a JPEG's EXIF data. Picture bytes come
// from files: every header reader stays inside the data (ERangeError when a header points outside).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "workbook/foundations/streams.h"

namespace workbook {

enum class TXlsImgType : int32_t {
  Emf = 0,
  Wmf = 1,
  Jpeg = 2,
  Png = 3,
  Bmp = 4,
  Pict = 5,
  Tiff = 6,
  Gif = 7,
  Svg = 8,
  Unknown = 9
};

enum class TJpegOrientation : int32_t {
  Normal = 0,
  MirrorHorizontal = 1,
  Rotate180 = 2,
  MirrorVertical = 3,
  Transpose = 4,
  Rotate90 = 5,
  Transverse = 6,
  Rotate270 = 7
};

using TByteView = std::span<const uint8_t>;

// True when the signature stands at the offset and the data reaches at least one byte beyond it.
bool MatchesSignatureAt(TByteView data, TByteView signature, int64_t offset);
// EMF (by its header record at offset + 40) first, then PNG, JPEG, placeable WMF, BMP, TIFF, GIF.
TXlsImgType GetImageTypeAt(TByteView data, int64_t offset);
inline TXlsImgType GetImageType(TByteView data) { return GetImageTypeAt(data, 0); }
// The lower-cased extension compared exactly; anything not known (".jpg" too) gives Png.
TXlsImgType ImageTypeFromFileExtension(std::u16string_view fileName);

// Data that starts with 15 1C: the picture found within 512 positions after the header; else the
// data unchanged.
TBytes StripOleObjectHeader(TByteView data);

// The picture decoded by the registered platform graphics and written as PNG; imageType receives the
// type written. Empty data raises ERangeError, bytes the platform does not decode core error 47.
TBytes ReencodeImage(TByteView data, TXlsImgType& imageType);
// Unknown pictures become PNG, and so do bitmaps: all of them, or with keepSmallBitmaps only those of
// more than 24 bits per pixel. A picture that stays unknown raises core error 47.
void PrepareImageData(TBytes& data, TXlsImgType& imageType, bool keepSmallBitmaps);

// Bits per pixel of the DIB header at the position.
int32_t GetBmpBitCount(TByteView data, int64_t position);
// Skips a bitmap file header ("BM") at the position first.
bool IsBmpOver24Bits(TByteView data, int64_t position);
// A bitmap file around the bare DIB at the offset, with the pixel-data offset filled in.
TBytes DibToBmpFile(TByteView data, int64_t offset);
// Writes the bitmap file's DIB with a 12-byte core header, as BIFF8 background pictures keep it: a DIB
// that has one already as it is; else the header, a colour table of three-byte entries (one for each
// value the bits give) and the pixel rows. False (the stream to be discarded) for a header under 12
// bytes, a width or height outside 0..32766, compression, or a bit count other than 1, 4, 8 or 24.
bool BmpToCoreHeaderBmp(TByteView bitmapFile, TStream& stream);

TJpegOrientation GetJpegExifOrientation(TByteView data);
// The position of the marker after the segment whose code is at p.
int64_t JpegNextSegment(TByteView data, int64_t p);
TJpegOrientation ReadTiffOrientation(TByteView data, int64_t tiffStart);
uint16_t TiffReadUInt16(TByteView data, int64_t& position, bool littleEndian);
uint32_t TiffReadUInt32(TByteView data, int64_t& position, bool littleEndian);
TJpegOrientation ExifToJpegOrientation(int32_t value);

// Streams: a 4095-byte buffer copied until a read returns nothing.
void StreamCopyChunked(TStream& source, TStream& target);
void StreamWriteInt32(TStream& stream, int32_t value);
void StreamWriteUInt8(TStream& stream, uint8_t value);

}  // namespace workbook
