// Pictures of Excel 5/95 files: an OBJ record of the old layout (type, cell anchor, name) followed by
// an IMDATA record holding the picture (a metafile, or a device-independent bitmap that becomes a PNG),
// its data going on in CONTINUE records.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/drawingml/client_anchor.h"
#include "workbook/drawingml/image_data.h"

namespace workbook {

class TMsObj95 {
 public:
  explicit TMsObj95(std::vector<uint8_t> data) : data_(std::move(data)) {}
  // 0-9 and 11-20; -1 for any other type or data too short to hold one.
  int32_t GetObjType() const;
  // The cells and offsets; the anchor type from the option flags (0x0004 moves: with 0x0002 also sizes,
  // type 0, else 2; without it 3). Data too short for the anchor gives an anchor without a value.
  TClientAnchor GetAnchor() const;
  // The bytes of the name field (0 without one): 4 for a size byte of 1, else the byte made even + 2.
  int32_t GetNameFieldSize() const;
  // The length byte of the name, no more than the record holds after it.
  int32_t GetNameLength() const;
  // The name's 8-bit characters (pictures only), cut where the record ends.
  std::vector<uint8_t> GetPictureNameBytes() const;
  // The BIFF5 tokens of a picture's link formula (Excel 5/95 layout): none when the picture-formula
  // length at 50 is 0; else the length word at 60 + name field + macro formula length, the tokens 6
  // bytes further, cut where the record ends.
  std::vector<uint8_t> GetPictureFormulaTokens() const;
  const std::vector<uint8_t>& Data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

// IMDATA: cf at 0 (2 metafile, 9 bitmap), env at 2 (1 Windows), lcb at 4, the picture from 8.
// Wmf for cf 2 with env 1, Png for cf 9 (the bitmap is handed out as a PNG), Unknown otherwise.
TXlsImgType ImDataImageType(const std::vector<uint8_t>& record);
// The picture of the IMDATA record whose data (the CONTINUE records' joined to it) is given: a metafile
// without its first 8 bytes; a bitmap with a file header whose pixel offset follows its info header and
// palette, decoded and saved as PNG through the platform graphics. Empty when the data holds less than
// lcb announces, for other formats, or when the bitmap cannot be decoded.
TBytes ImDataImageBytes(const std::vector<uint8_t>& joined);
// The bitmap file the IMDATA's DIB makes (header with the real pixel offset); empty when it cannot
// be told.
TBytes ImDataBitmapFile(const std::vector<uint8_t>& joined);

}  // namespace workbook
