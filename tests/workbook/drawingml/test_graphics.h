// Platform graphics for the engine's tests: decodes uncompressed bitmaps (1, 4, 8, 24 and 32 bits,
// bottom-up or top-down) and 8-bit RGB or RGBA PNG files without interlace; writes PNG (RGBA) and
// 24-bit bitmaps. Enough to exercise the routines that re-encode pictures, without a toolkit.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "workbook/drawingml/graphics.h"

namespace tess_test {

using workbook::TBytes;

// The pixels lie in one row-major vector, top row first, each a 0xAARRGGBB value, and a new image
// starts out opaque black. The decoders of the factory below fill it through At; the encoders here
// walk the same vector, so a change to the pixel layout has to be made on both sides.
class TTestImage : public workbook::TUIImage {
 public:
  TTestImage(int32_t w, int32_t h) : w_(w), h_(h), argb_(static_cast<size_t>(w) * h, 0xFF000000u) {}
  int32_t GetWidth() const override { return w_; }
  int32_t GetHeight() const override { return h_; }
  // There is no range check: x and y must lie inside the image. The row is widened to size_t
  // before the multiplication, so the product isn't computed in 32 bits.
  uint32_t& At(int32_t x, int32_t y) { return argb_[static_cast<size_t>(y) * w_ + x]; }
  const std::vector<uint32_t>& Pixels() const { return argb_; }

  // Bmp is the only type honoured as asked. A request for another type is written as PNG, and the
  // return value tells the caller which format the stream really holds.
  workbook::TXlsImgType SaveToStream(workbook::TStream& s, workbook::TXlsImgType type) const override {
    const TBytes bytes = type == workbook::TXlsImgType::Bmp ? Bmp() : Png();
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    return type == workbook::TXlsImgType::Bmp ? type : workbook::TXlsImgType::Png;
  }

  // Splits the pixels at luma 128: pure red gives 255 * 299 / 1000 = 76 and becomes fore, pure
  // green gives 149 and becomes back. The whole value is replaced, so the old alpha is lost too.
  void RecolorTwoColors(workbook::TUIColor back, workbook::TUIColor fore) override {
    for (uint32_t& p : argb_) {
      const uint32_t luma = (((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000;
      p = static_cast<uint32_t>((luma < 128 ? fore : back).Value);
    }
  }

 private:
  static void Be32(TBytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Appends only the low n bytes. With n = 3 a pixel goes out as blue, green, red and its alpha is
  // dropped, which is the order a 24-bit bitmap needs.
  static void Le(TBytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // The checksum of a PNG chunk covers its type and data but not its length, so those two are
  // joined in body first and the length is written apart.
  static void Chunk(TBytes& out, const char* type, const TBytes& data) {
    Be32(out, static_cast<uint32_t>(data.size()));
    TBytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Be32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  }
  TBytes Png() const {
    TBytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    TBytes ihdr;
    Be32(ihdr, static_cast<uint32_t>(w_));
    Be32(ihdr, static_cast<uint32_t>(h_));
    // Eight bits per channel, colour type 6 (RGBA), then the zeros for compression, filter method
    // and no interlace.
    for (uint8_t b : {8, 6, 0, 0, 0}) ihdr.push_back(b);
    Chunk(out, "IHDR", ihdr);
    TBytes raw;
    for (int32_t y = 0; y < h_; ++y) {
      // Each PNG row opens with its filter type; 0 means the bytes follow unpredicted.
      raw.push_back(0);
      for (int32_t x = 0; x < w_; ++x) {
        const uint32_t p = argb_[static_cast<size_t>(y) * w_ + x];
        for (int sh : {16, 8, 0, 24}) raw.push_back(static_cast<uint8_t>(p >> sh));
      }
    }
    // size goes in as the room available and comes back as the length used, so the buffer is cut
    // to it before it becomes chunk data.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    TBytes z(size);
    compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    z.resize(size);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    return out;
  }
  TBytes Bmp() const {
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 3 gives 9 bytes, (9 + 3) & ~3 =
    // 12, so three zeros are added below.
    const uint32_t stride = (static_cast<uint32_t>(w_) * 3 + 3) & ~3u;
    const uint32_t pixels = stride * static_cast<uint32_t>(h_);
    TBytes out = {'B', 'M'};
    // 54 is the 14-byte file header plus the 40-byte info header. With 24 bits there is no
    // palette, so the pixels start right there.
    Le(out, 54 + pixels, 4);
    Le(out, 0, 4);
    Le(out, 54, 4);
    for (uint32_t v : {40u, static_cast<uint32_t>(w_), static_cast<uint32_t>(h_)}) Le(out, v, 4);
    Le(out, 1, 2);
    Le(out, 24, 2);
    for (uint32_t v : {0u, pixels, 2835u, 2835u, 0u, 0u}) Le(out, v, 4);
    // A positive height in the header means bottom-up storage, hence the last row goes first.
    for (int32_t y = h_ - 1; y >= 0; --y) {
      for (int32_t x = 0; x < w_; ++x) Le(out, argb_[static_cast<size_t>(y) * w_ + x], 3);
      for (uint32_t i = static_cast<uint32_t>(w_) * 3; i < stride; ++i) out.push_back(0);
    }
    return out;
  }

  int32_t w_, h_;
  std::vector<uint32_t> argb_;
};

class TTestGraphicsFactory : public workbook::TGraphicsFactory {
 public:
  // Takes what is left from the stream's current position and picks the decoder by the leading
  // bytes, not by a declared type. A short read or an unknown signature gives nullptr. The length
  // test for bitmaps covers the fixed header fields that DecodeBmp reads up front.
  std::unique_ptr<workbook::TUIImage> DecodeImage(workbook::TStream& s) override {
    TBytes d(static_cast<size_t>(s.GetSize() - s.GetPosition()));
    if (!d.empty() && s.Read(d.data(), static_cast<int64_t>(d.size())) != static_cast<int64_t>(d.size()))
      return nullptr;
    if (d.size() > 8 && std::memcmp(d.data(), "\x89PNG", 4) == 0) return DecodePng(d);
    if (d.size() > 54 && d[0] == 'B' && d[1] == 'M') return DecodeBmp(d);
    return nullptr;
  }

 private:
  static uint32_t Le(const TBytes& d, size_t p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(d[p + i]) << (8 * i);
    return v;
  }
  static uint32_t Be(const TBytes& d, size_t p) {
    return (static_cast<uint32_t>(d[p]) << 24) | (d[p + 1] << 16) | (d[p + 2] << 8) | d[p + 3];
  }

  static std::unique_ptr<workbook::TUIImage> DecodeBmp(const TBytes& d) {
    const uint32_t header = Le(d, 14, 4);
    if (header < 40 || 14 + header > d.size()) return nullptr;
    const int32_t w = static_cast<int32_t>(Le(d, 18, 4));
    const int32_t rawH = static_cast<int32_t>(Le(d, 22, 4));
    const int32_t h = rawH < 0 ? -rawH : rawH;
    const uint32_t bits = Le(d, 28, 2), compression = Le(d, 30, 4);
    if (!workbook::ImageSizeAllowed(w, h) || (compression != 0 && compression != 3)) return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    uint32_t colours = Le(d, 46, 4);
    // A count of 0 stands for the full palette of the depth, so 4 bits give 16 colours.
    if (bits <= 8 && colours == 0) colours = 1u << bits;
    // With a 40-byte header, compression 3 puts three 4-byte masks after it, which moves the
    // palette from offset 54 to 66.
    const size_t palette = 14 + header + (compression == 3 && header == 40 ? 12 : 0);
    // Rows are rounded up to whole 32-bit units: 5 pixels of 8 bits are 40 bits, (40 + 31) / 32 =
    // 2 units, 8 bytes.
    const size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
    const size_t start = Le(d, 10, 4);
    if (start + stride * h > d.size() || palette + 4 * (bits <= 8 ? colours : 0) > d.size()) return nullptr;
    auto img = std::make_unique<TTestImage>(w, h);
    for (int32_t row = 0; row < h; ++row) {
      const size_t line = start + stride * row;
      // Bottom-up files store the lowest row first: with h = 3, stored row 0 lands on y = 2. A
      // negative height marks top-down storage, where the two agree.
      const int32_t y = rawH < 0 ? row : h - 1 - row;
      for (int32_t x = 0; x < w; ++x) {
        uint32_t p;
        if (bits >= 24) {
          // Three bytes are taken even at 32 bits; the fourth is ignored and the pixel made
          // opaque.
          p = 0xFF000000u | Le(d, line + static_cast<size_t>(x) * (bits / 8), 3);
        } else {
          const size_t bit = static_cast<size_t>(x) * bits;
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and takes
          // the high half of the byte, while x = 1 shifts by 0 and takes the low half.
          const uint32_t index = (d[line + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          if (index >= colours) return nullptr;
          p = 0xFF000000u | Le(d, palette + 4 * index, 3);
        }
        img->At(x, y) = p;
      }
    }
    return img;
  }

  static std::unique_ptr<workbook::TUIImage> DecodePng(const TBytes& d) {
    size_t p = 8;
    int32_t w = 0, h = 0, channels = 0;
    TBytes z;
    while (p + 12 <= d.size()) {
      const uint32_t len = Be(d, p);
      // The loop condition has already made sure of the 12 bytes of length, type and checksum, so
      // this subtraction can't wrap.
      if (len > d.size() - p - 12) return nullptr;
      const std::string type(d.begin() + p + 4, d.begin() + p + 8);
      if (type == "IHDR" && len >= 13) {
        w = static_cast<int32_t>(Be(d, p + 8));
        h = static_cast<int32_t>(Be(d, p + 12));
        if (d[p + 16] != 8 || d[p + 20] != 0) return nullptr;
        // Colour types other than 6 and 2 leave channels at 0, as a file without IHDR does; both
        // are turned down after the loop.
        channels = d[p + 17] == 6 ? 4 : d[p + 17] == 2 ? 3 : 0;
      } else if (type == "IDAT") {
        // One zlib stream may be split over several IDAT chunks, so they are joined before
        // inflating.
        z.insert(z.end(), d.begin() + p + 8, d.begin() + p + 8 + len);
      }
      p += 12 + len;
    }
    if (!channels || !workbook::ImageSizeAllowed(w, h)) return nullptr;
    const size_t stride = static_cast<size_t>(w) * channels;
    TBytes raw((stride + 1) * h);
    uLongf size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &size, z.data(), static_cast<uLong>(z.size())) != Z_OK || size != raw.size())
      return nullptr;
    auto img = std::make_unique<TTestImage>(w, h);
    // The row above the first one counts as zeros, which lets the first row use the same
    // predictors as the rest.
    TBytes prev(stride, 0), cur(stride);
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t filter = raw[y * (stride + 1)];
      for (size_t i = 0; i < stride; ++i) {
        const int a = i >= static_cast<size_t>(channels) ? cur[i - channels] : 0, b = prev[i];
        const int c = i >= static_cast<size_t>(channels) ? prev[i - channels] : 0;
        // Distances of the Paeth estimate a + b - c from its left, upper and upper-left
        // neighbours. With a = 10, b = 20, c = 12 they are 8, 2 and 6, so b is chosen. Ties go to
        // a, then b.
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        const int pred[] = {0, a, b, (a + b) / 2, paeth};
        if (filter > 4) return nullptr;
        // The sum wraps modulo 256 by design of the format: 200 + 100 is stored as 44.
        cur[i] = static_cast<uint8_t>(raw[y * (stride + 1) + 1 + i] + pred[filter]);
      }
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* px = &cur[static_cast<size_t>(x) * channels];
        img->At(x, y) =
            (static_cast<uint32_t>(channels == 4 ? px[3] : 255) << 24) | (px[0] << 16) | (px[1] << 8) | px[2];
      }
      prev = cur;
    }
    return img;
  }
};

}  // namespace tess_test
