/*
 * Rewrites single record bodies of older Excel files in newer layouts, each function taking a body
 * and returning fresh bytes without keeping state between calls. Cell formats travel in two steps:
 * ConvertXF2, ConvertXF3 and ConvertXF4 build the 16-byte Excel 5 XF, and Biff5XFToBiff8 spreads
 * such an XF over 20 bytes. Fonts work alike, since ConvertFont produces the layout that
 * Biff5FontToBiff8 reads. Output vectors start zeroed, so a field the old record lacks stays 0
 * unless a default is written.
 */
#include "workbook/biff8/loaders/old_record_conversions.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "workbook/biff8/loaders/biff8_stream_writer.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/xml/more_name_tags.h"

namespace workbook::old_records {

namespace {

// Only adds bits, so the target field must still be zero; neighbouring fields already in the word
// survive.
void Or16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  const uint16_t old = ReadLE<uint16_t>(b, static_cast<int64_t>(at));
  WriteLE<uint16_t>(b, static_cast<int64_t>(at), static_cast<uint16_t>(old | v));
}

// Fill (pattern bits 0-5, pattern colour bits 6-10, background colour bits 11-15) into an Excel 5 XF.
void ConvertXFFill(std::vector<uint8_t>& xf, uint16_t w) {
  // The five-bit indexes widen to seven bits, which 64 and 65 need. For w = 0xCE01 the pattern is
  // 1 and the colours 24 and 25 become 64 and 65, giving the word 0x20C0.
  const uint16_t fg = MapColorIndex((w >> 6) & 0x1F);
  const uint16_t bg = MapColorIndex((w >> 11) & 0x1F);
  WriteLE<uint16_t>(xf, 8, static_cast<uint16_t>(fg | (bg << 7)));
  xf[10] = static_cast<uint8_t>(xf[10] | (w & 0x3F));
}

// Borders (top, left, bottom, right: style bits 0-2, colour bits 3-7) into an Excel 5 XF.
void ConvertXFBorders(std::vector<uint8_t>& xf, const TOldBody& body, size_t at) {
  const uint8_t top = body.U8(at), left = body.U8(at + 1), bottom = body.U8(at + 2), right = body.U8(at + 3);
  auto style = [](uint8_t b) { return static_cast<uint16_t>(b & 0x07); };
  auto colour = [](uint8_t b) { return MapColorIndex(static_cast<uint16_t>(b >> 3)); };
  // The bottom border shares its word with the fill pattern, hence the OR instead of a plain
  // write. A bottom byte of 0xC1 (style 1, colour 24) adds 0x8040.
  Or16(xf, 10, static_cast<uint16_t>((style(bottom) << 6) | (colour(bottom) << 9)));
  WriteLE<uint16_t>(
      xf, 12,
      static_cast<uint16_t>(style(top) | (style(left) << 3) | (style(right) << 6) | (colour(top) << 9)));
  WriteLE<uint16_t>(xf, 14, static_cast<uint16_t>(colour(left) | (colour(right) << 7)));
}

}  // namespace

// Indexes 24 and 25 of the old five-bit fields are the system text and background colours, which
// later versions number 64 and 65; the rest keep their number.
uint16_t MapColorIndex(uint16_t index) {
  if (index == 24) return 64;
  if (index == 25) return 65;
  return index;
}

// Drops the byte at offset 6 and closes the gap, so a 7-byte body gives 6 bytes. The length check
// has to precede the pointer arithmetic, which does no checking itself.
std::vector<uint8_t> ShortenCellAttributes(const TOldBody& body) {
  body.Require(0, 7);
  std::vector<uint8_t> out(body.Data(), body.Data() + 6);
  out.insert(out.end(), body.Data() + 7, body.Data() + body.Size());
  return out;
}

std::vector<uint8_t> ConvertRowBiff2(const TOldBody& body) {
  std::vector<uint8_t> out = body.Slice(0, 8);
  out.resize(16, 0);
  // The index word is read only from a body long enough to hold it and with its flag byte equal to
  // 1; otherwise it stays 0.
  if (body.Size() >= 18 && body.U8(10) == 1) WriteLE<uint16_t>(out, 14, body.U16(16) & 0x0FFF);
  return out;
}

std::vector<uint8_t> ConvertColWidth(const TOldBody& body) {
  std::vector<uint8_t> out(12, 0);
  WriteLE<uint16_t>(out, 0, body.U8(0));
  WriteLE<uint16_t>(out, 2, body.U8(1));
  WriteLE<uint16_t>(out, 4, body.U16(2));
  out[8] = 0x02;
  return out;
}

// The result is 12 bytes whatever the input length: shorter bodies are padded with zeros, longer
// ones cut.
std::vector<uint8_t> SetColumnsUserSetBit(const TOldBody& body) {
  body.Require(0, 10);
  std::vector<uint8_t> out(body.Data(), body.Data() + std::min<size_t>(body.Size(), 12));
  out.resize(12, 0);
  out[8] = static_cast<uint8_t>(out[8] | 0x02);
  return out;
}

std::vector<int32_t> ConvertColumnDefault(const TOldBody& body) {
  const int32_t first = body.U16(0), last = body.U16(2);
  // A reversed range must leave here, as its negative difference would turn into a huge size_t
  // below.
  if (last < first) return {};
  std::vector<int32_t> out(static_cast<size_t>(last - first) + 1, 0);
  for (int32_t i = 0; i < last - first; ++i) {
    const int32_t x = body.U8(4 + 3 * static_cast<size_t>(i)) & 0x3F;
    // Zero stays zero and other values move up by two, so 5 becomes 7.
    out[static_cast<size_t>(i)] = x == 0 ? 0 : x + 2;
  }
  return out;
}

std::vector<uint8_t> ConvertDefaultRowHeightBiff2(const TOldBody& body) {
  std::vector<uint8_t> out(4, 0);
  WriteLE<uint16_t>(out, 2, body.U16(0) & 0x7FFF);
  return out;
}

std::vector<uint8_t> ConvertPageBreaks(const TOldBody& body, bool vertical) {
  // The count comes from the body's length, not from its stored count word; a 6-byte body holds
  // two breaks. The size test keeps the unsigned subtraction from wrapping.
  const size_t n = body.Size() >= 2 ? (body.Size() - 2) / 2 : 0;
  TBiff8Body out;
  out.U16(static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) {
    out.U16(body.U16(2 + 2 * i));
    out.U16(0);
    // Old breaks carry no extent, so each one spans the full sheet: rows 0-65535 for a vertical
    // break, columns 0-255 for a horizontal one.
    out.U16(vertical ? 65535 : 255);
  }
  return out.Data();
}

std::vector<uint8_t> ConvertWindow1(const TOldBody& body) {
  std::vector<uint8_t> out = body.Slice(0, 8);
  out.resize(18, 0);
  // Keeps the hidden bit and turns on both scroll bars and the sheet tabs.
  out[8] = static_cast<uint8_t>((body.Has(8, 1) ? body.U8(8) & 0x01 : 0) | 0x38);
  out[14] = 1;
  // The tab bar's share of the window width, in thousandths.
  WriteLE<uint16_t>(out, 16, 600);
  return out;
}

namespace {
std::vector<uint8_t> Window2(uint16_t options, uint16_t row, uint16_t col) {
  TBiff8Body out;
  out.U16(options);
  out.U16(row);
  out.U16(col);
  out.U16(64);  // the automatic gridline colour
  out.U16(0);
  out.U16(0);  // zoom of the page break preview: the default
  out.U16(0);  // zoom of the normal view: the default
  out.U32(0);
  return out.Data();
}
}  // namespace

std::vector<uint8_t> Window2FromBiff2(const TOldBody& body) {
  uint16_t options = 0;
  // Five flag bytes become option bits 0-4, and any nonzero byte counts as set: 0, 1, 1, 0, 1
  // gives 0x16.
  for (size_t i = 0; i < 5; ++i)
    if (body.U8(i) != 0) options = static_cast<uint16_t>(options | (1u << i));
  return Window2(options, body.U16(5), body.U16(7));
}

std::vector<uint8_t> Window2FromBiff3(const TOldBody& body) {
  return Window2(body.U16(0), body.U16(2), body.U16(4));
}

std::vector<uint8_t> ConvertSetup(const TOldBody& body) {
  std::vector<uint8_t> out = body.Slice(0, 10);
  out.resize(34, 0);
  WriteLE<uint16_t>(out, 10, body.U16(10) & 0x000F);
  return out;
}

std::vector<uint8_t> ConvertTable(const TOldBody& body) {
  std::vector<uint8_t> out = body.Slice(0, 7);
  out.resize(16, 0);
  // The separate flag byte at 7 folds into bit 2 of the flags at 6.
  if (body.U8(7) != 0) out[6] = static_cast<uint8_t>(out[6] | 0x04);
  for (size_t i = 8; i < 12; ++i) out[i] = body.U8(i);
  return out;
}

std::vector<uint8_t> ConvertTable2(const TOldBody& body) {
  std::vector<uint8_t> out = body.Slice(0, 7);
  out.resize(16, 0);
  // Bit 3 marks a table with two input cells, so both cell references are copied below.
  out[6] = static_cast<uint8_t>(out[6] | 0x08);
  for (size_t i = 8; i < 16; ++i) out[i] = body.U8(i);
  return out;
}

std::vector<uint8_t> ConvertFont(const TOldBody& body, bool biff2) {
  // An Excel 2 font has no colour word, so its name starts two bytes earlier and colour index 8 is
  // filled in.
  const size_t nameAt = biff2 ? 4 : 6;
  const uint16_t options = body.U16(2);
  std::vector<uint8_t> out(14, 0);
  WriteLE<uint16_t>(out, 0, body.U16(0));
  WriteLE<uint16_t>(out, 2, options);
  WriteLE<uint16_t>(out, 4, biff2 ? 8 : body.U16(4));
  // Bold becomes a weight here, and the underline bit becomes a style number below.
  WriteLE<uint16_t>(out, 6, (options & 0x0001) ? 700 : 400);
  out[10] = (options & 0x0004) ? 1 : 0;
  const size_t count = body.U8(nameAt);
  body.Require(nameAt + 1, count);
  out.push_back(static_cast<uint8_t>(count));
  out.insert(out.end(), body.Data() + nameAt + 1, body.Data() + nameAt + 1 + count);
  return out;
}

std::vector<uint8_t> ConvertXF2(const TOldBody& body, bool style, bool plain) {
  body.Require(0, 4);
  const uint8_t b2 = body.U8(2), b3 = body.U8(3);
  std::vector<uint8_t> xf(16, 0);
  xf[0] = body.U8(0);
  if (!plain) xf[2] = b2 & 0x3F;
  uint16_t w = 0;
  if (b2 & 0x40) w |= 0x0001;
  if (b2 & 0x80) w |= 0x0002;
  // A style XF has no parent, which is written as 0xFFF in the upper 12 bits.
  if (style) w |= 0x0004 | 0xFFF0;
  WriteLE<uint16_t>(xf, 4, w);
  // Bit 5 sets bottom vertical alignment, as the old byte supplies only the horizontal one.
  xf[6] = static_cast<uint8_t>((b3 & 0x07) | 0x20);
  xf[7] = 0xB4;
  // Colours 64 and 65, the same word ConvertXFFill makes from 24 and 25.
  WriteLE<uint16_t>(xf, 8, 0x20C0);
  if (!plain) {
    // Must come before the bottom border, because this assignment overwrites the byte that border
    // adds a bit to.
    if (b3 & 0x80) xf[10] = 0x11;
    if (b3 & 0x40) {  // bottom
      // Each edge gets style 1 and colour 64, placed where ConvertXFBorders puts them; for the
      // bottom that is 0x8040 in all.
      Or16(xf, 10, 0x0040);
      xf[11] = static_cast<uint8_t>(xf[11] | 0x80);
    }
    if (b3 & 0x20) {  // top
      xf[12] = static_cast<uint8_t>(xf[12] | 0x01);
      xf[13] = static_cast<uint8_t>(xf[13] | 0x80);
    }
    if (b3 & 0x08) {  // left
      xf[12] = static_cast<uint8_t>(xf[12] | 0x08);
      xf[14] = static_cast<uint8_t>(xf[14] | 0x40);
    }
    if (b3 & 0x10) {  // right
      xf[12] = static_cast<uint8_t>(xf[12] | 0x40);
      xf[15] = static_cast<uint8_t>(xf[15] | 0x20);
    }
  }
  return xf;
}

std::vector<uint8_t> ConvertXF3(const TOldBody& body) {
  body.Require(0, 12);
  std::vector<uint8_t> xf(16, 0);
  xf[0] = body.U8(0);
  xf[2] = body.U8(1);
  // The word at 4 is shared: its upper 12 bits are the parent index, its low four the alignment
  // read next.
  WriteLE<uint16_t>(xf, 4, static_cast<uint16_t>((body.U8(2) & 0x07) | (body.U16(4) & 0xFFF0)));
  xf[6] = static_cast<uint8_t>((body.U8(4) & 0x0F) | 0x20);
  xf[7] = body.U8(3) & 0xFC;
  ConvertXFFill(xf, body.U16(6));
  ConvertXFBorders(xf, body, 8);
  return xf;
}

std::vector<uint8_t> ConvertXF4(const TOldBody& body) {
  body.Require(0, 12);
  std::vector<uint8_t> xf(16, 0);
  xf[0] = body.U8(0);
  xf[2] = body.U8(1);
  WriteLE<uint16_t>(xf, 4, body.U16(2));
  xf[6] = body.U8(4) & 0x3F;
  // Orientation moves from the top of byte 4 to the bottom of byte 7: bytes 0xA2 and 0xF4 give
  // 0xF6, orientation 2.
  xf[7] = static_cast<uint8_t>((body.U8(5) & 0xFC) | (body.U8(4) >> 6));
  ConvertXFFill(xf, body.U16(6));
  ConvertXFBorders(xf, body, 8);
  return xf;
}

std::vector<uint8_t> Biff5XFToBiff8(const TOldBody& body) {
  body.Require(0, 16);
  const std::vector<uint8_t> in = body.Slice(0, 16);
  std::vector<uint8_t> out(20, 0);
  for (size_t i = 0; i < 7; ++i) out[i] = in[i];
  // Indexed by the old orientation: none, stacked letters (255), 90 degrees upwards, 90 degrees
  // downwards (180).
  static const uint8_t kRotation[4] = {0, 255, 90, 180};
  out[7] = kRotation[in[7] & 0x03];
  out[9] = in[7] & 0xFC;
  const uint32_t d1 = body.U32(8);
  const uint32_t d2 = body.U32(12);
  const uint32_t fg = d1 & 0x7F, bg = (d1 >> 7) & 0x7F, pattern = (d1 >> 16) & 0x3F;
  const uint32_t bottomStyle = (d1 >> 22) & 0x07, bottomColour = (d1 >> 25) & 0x7F;
  const uint32_t topStyle = d2 & 0x07, leftStyle = (d2 >> 3) & 0x07, rightStyle = (d2 >> 6) & 0x07;
  const uint32_t topColour = (d2 >> 9) & 0x7F, leftColour = (d2 >> 16) & 0x7F,
                 rightColour = (d2 >> 23) & 0x7F;
  // Regroups the edges, widening the style fields to four bits. With 0x8041 in the input word at
  // 10 and no other edges, borders is 0x1000 and colours 0x04002000.
  const uint32_t borders = leftStyle | (rightStyle << 4) | (topStyle << 8) | (bottomStyle << 12) |
                           (leftColour << 16) | (rightColour << 23);
  const uint32_t colours = topColour | (bottomColour << 7) | (pattern << 26);
  WriteLE<uint16_t>(out, 10, static_cast<uint16_t>(borders));
  WriteLE<uint16_t>(out, 12, static_cast<uint16_t>(borders >> 16));
  WriteLE<uint16_t>(out, 14, static_cast<uint16_t>(colours));
  WriteLE<uint16_t>(out, 16, static_cast<uint16_t>(colours >> 16));
  WriteLE<uint16_t>(out, 18, static_cast<uint16_t>(fg | (bg << 7)));
  return out;
}

std::vector<uint8_t> Biff5FontToBiff8(const TOldBody& body, const TOldCodePage& codePage) {
  TBiff8Body out(body.Slice(0, 14));
  size_t end = 0;
  // The first 14 bytes carry over unchanged; only the name, an 8-bit string with a one-byte
  // length, is decoded and written anew.
  out.String8(ReadOldString(body, 14, 1, codePage, &end));
  return out.Data();
}

int32_t OldBuiltInNameCode(std::u16string_view name) {
  namespace T = TXlsxTag;
  // Entries stand in the order of the BIFF built-in name codes, from 0 for Consolidate_Area to 9
  // for Data_Form, so they must not be reordered.
  static const TWordValues kNames{T::Consolidate_Area, T::Auto_Open, T::Auto_Close, T::Extract,
                                  T::Database,         T::Criteria,  T::Print_Area, T::Print_Titles,
                                  T::Recorder,         T::Data_Form};
  return kNames.Value(name, -1);
}

}  // namespace workbook::old_records
