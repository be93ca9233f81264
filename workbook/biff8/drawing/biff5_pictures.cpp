/*
 * Picks fields out of the old OBJ layout by fixed byte offsets and turns IMDATA contents into
 * picture bytes. TMsObj95 keeps the raw record and works out each answer on demand. For IMDATA the
 * type test chooses the path: a metafile is cut out as stored, while a bitmap first gets a file
 * header and then goes through the platform decoder to become a PNG.
 */
#include "workbook/biff8/drawing/biff5_pictures.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "workbook/drawingml/graphics.h"

namespace workbook {

namespace {

constexpr size_t kNameAt = 60;

}  // namespace

int32_t TMsObj95::GetObjType() const {
  if (data_.size() < 6) return -1;
  const int32_t t = static_cast<int32_t>(rtl::ReadLEOr<uint16_t>(data_, 4));
  return (t >= 0 && t <= 9) || (t >= 11 && t <= 20) ? t : -1;
}

TClientAnchor TMsObj95::GetAnchor() const {
  if (data_.size() < 26) return TClientAnchor::CreateNull();
  const uint32_t flags = rtl::ReadLEOr<uint16_t>(data_, 8);
  const TWbAnchorType type = (flags & 0x0004) != 0 ? ((flags & 0x0002) != 0 ? TWbAnchorType::MoveAndResize
                                                                            : TWbAnchorType::MoveDontResize)
                                                   : TWbAnchorType::DontMoveDontResize;
  const auto w = [this](size_t at) { return static_cast<int32_t>(rtl::ReadLEOr<uint16_t>(data_, at)); };
  // Within each corner the pair stored second is passed first: the words at 14 and 16 before those
  // at 10 and 12, then 22 and 24 before 18 and 20.
  return TClientAnchor::Create(type, w(14), w(16), w(10), w(12), w(22), w(24), w(18), w(20));
}

int32_t TMsObj95::GetNameFieldSize() const {
  if (data_.size() <= 30 || data_[30] == 0) return 0;
  if (data_[30] == 1) return 4;
  // A byte of 4 or 5 gives 6. A byte of 1 would give 2 here, so it is answered above.
  return (data_[30] & ~1) + 2;
}

int32_t TMsObj95::GetNameLength() const {
  if (GetNameFieldSize() == 0 || data_.size() <= kNameAt) return 0;
  const size_t length = data_[kNameAt];
  // The size test above keeps this from wrapping. A record of 64 bytes has room for 3 characters,
  // so a length byte of 10 gives 3.
  const size_t room = data_.size() - kNameAt - 1;
  return static_cast<int32_t>(length < room ? length : room);
}

std::vector<uint8_t> TMsObj95::GetPictureNameBytes() const {
  if (GetObjType() != 8) return {};
  const size_t n = static_cast<size_t>(GetNameLength());
  return {data_.begin() + static_cast<std::ptrdiff_t>(kNameAt + 1),
          data_.begin() + static_cast<std::ptrdiff_t>(kNameAt + 1 + n)};
}

std::vector<uint8_t> TMsObj95::GetPictureFormulaTokens() const {
  if (GetObjType() != 8 || data_.size() <= 50 || rtl::ReadLEOr<uint16_t>(data_, 50) == 0) return {};
  const size_t macro = data_.size() > 26 ? rtl::ReadLEOr<uint16_t>(data_, 26) : 0;
  // With a name byte of 5 (a field of 6) and no macro formula, the length word is at 66 and the
  // tokens start at 72.
  const size_t at = kNameAt + static_cast<size_t>(GetNameFieldSize()) + macro;
  if (at + 2 > data_.size()) return {};
  const size_t length = rtl::ReadLEOr<uint16_t>(data_, at);
  const size_t start = at + 6;
  if (start >= data_.size()) return {};
  const size_t n = std::min(length, data_.size() - start);
  return {data_.begin() + static_cast<std::ptrdiff_t>(start),
          data_.begin() + static_cast<std::ptrdiff_t>(start + n)};
}

TXlsImgType ImDataImageType(const std::vector<uint8_t>& record) {
  const uint32_t cf = rtl::ReadLEOr<uint16_t>(record, 0), env = rtl::ReadLEOr<uint16_t>(record, 2);
  if (record.size() < 8) return TXlsImgType::Unknown;
  if (cf == 2 && env == 1) return TXlsImgType::Wmf;
  if (cf == 9) return TXlsImgType::Png;
  return TXlsImgType::Unknown;
}

TBytes ImDataBitmapFile(const std::vector<uint8_t>& joined) {
  if (joined.size() < 8) return {};
  const uint64_t lcb = rtl::ReadLEOr<uint32_t>(joined, 4);
  if (lcb > joined.size() - 8 || lcb < 12) return {};
  const std::vector<uint8_t> dib(joined.begin() + 8, joined.begin() + 8 + static_cast<std::ptrdiff_t>(lcb));
  const uint32_t headerSize = rtl::ReadLEOr<uint32_t>(dib, 0);
  uint64_t palette = 0;
  if (headerSize == 12) {
    const uint32_t bits = rtl::ReadLEOr<uint16_t>(dib, 10);
    if (bits <= 8) palette = 3ull << bits;
  } else if (headerSize >= 40) {
    const uint32_t bits = rtl::ReadLEOr<uint16_t>(dib, 14);
    const uint32_t compression = rtl::ReadLEOr<uint32_t>(dib, 16);
    uint64_t colours = rtl::ReadLEOr<uint32_t>(dib, 32);
    // A colour count of 0 means the full palette of the bit depth; above 8 bits it means no
    // palette.
    if (colours == 0 && bits <= 8) colours = 1ull << bits;
    palette = colours * 4;
    // Only the 40-byte header is followed by separate colour masks, three or four of 4 bytes;
    // longer headers hold them inside.
    if (headerSize == 40 && (compression == 3 || compression == 6)) palette += compression == 3 ? 12 : 16;
  } else {
    return {};
  }
  // A 40-byte header with 8 bits and a count of 0 gives 14 + 40 + 1024 = 1078. The 64-bit sum
  // keeps a huge count from wrapping past the next check.
  const uint64_t pixels = 14 + uint64_t{headerSize} + palette;
  if (pixels > 14 + lcb) return {};
  TBytes file(14, 0);
  const uint64_t size = 14 + lcb;
  file[0] = 'B';
  file[1] = 'M';
  for (size_t k = 0; k < 4; ++k) {
    file[2 + k] = static_cast<uint8_t>(size >> (8 * k));
    file[10 + k] = static_cast<uint8_t>(pixels >> (8 * k));
  }
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

TBytes ImDataImageBytes(const std::vector<uint8_t>& joined) {
  switch (ImDataImageType(joined)) {
    case TXlsImgType::Wmf: {
      const uint64_t lcb = rtl::ReadLEOr<uint32_t>(joined, 4);
      // The type test has ruled out data under 8 bytes, so the subtraction cannot wrap, and an lcb
      // of at least 8 keeps the start at 16 from passing the end. An lcb of 100 gives 92 bytes.
      if (lcb > joined.size() - 8 || lcb < 8) return {};
      return TBytes(joined.begin() + 16, joined.begin() + 8 + static_cast<std::ptrdiff_t>(lcb));
    }
    case TXlsImgType::Png: {
      const TBytes file = ImDataBitmapFile(joined);
      if (file.empty()) return {};
      TReadOnlyMemoryStream in(file.data(), file.size());
      std::unique_ptr<TUIImage> image = TUIImage::CreateFromStream(in);
      if (!image) return {};
      TMemoryStream out;
      image->SaveToStream(out, TXlsImgType::Png);
      return out.Bytes();
    }
    default:
      return {};
  }
}

}  // namespace workbook
