#include "workbook/model/background_picture.h"

#include <algorithm>
#include <cstring>

#include "workbook/drawingml/graphics.h"
#include "workbook/foundations/exceptions.h"

namespace workbook {

TGatheredBitmap GatherBitmapRecord(const TxBaseRecord& record) {
  TGatheredBitmap out;
  const std::vector<uint8_t>& first = record.Data;
  if (first.size() >= 8)
    out.DeclaredSize = static_cast<uint32_t>(first[4] | (first[5] << 8) | (first[6] << 16)) |
                       (static_cast<uint32_t>(first[7]) << 24);
  const uint64_t wanted = static_cast<uint64_t>(out.DeclaredSize) + 8;
  uint64_t present = first.size();
  for (const TContinueRecord* c = record.Continue(); c != nullptr; c = c->Continue())
    present += c->Data.size();
  // Sized by what is both declared and present: a size field of 4 GB in a short record costs nothing.
  out.Data.reserve(static_cast<size_t>(std::min(wanted, present)));
  auto append = [&out, wanted](const std::vector<uint8_t>& piece) {
    const size_t room = static_cast<size_t>(wanted - out.Data.size());
    out.Data.insert(out.Data.end(), piece.begin(),
                    piece.begin() + static_cast<std::ptrdiff_t>(std::min(room, piece.size())));
  };
  append(first);
  for (const TContinueRecord* c = record.Continue(); c != nullptr && out.Data.size() < wanted;
       c = c->Continue())
    append(c->Data);
  out.Complete = first.size() >= 8 && out.Data.size() == wanted;
  return out;
}

std::vector<uint8_t> GetBackgroundImage(const TxBaseRecord* record, TXlsImgType& imageType) {
  imageType = TXlsImgType::Unknown;
  if (record == nullptr) return {};
  const TGatheredBitmap bitmap = GatherBitmapRecord(*record);
  if (bitmap.Data.size() <= 8) return {};
  TBytes file;
  try {
    file = DibToBmpFile(bitmap.Data, 8);
  } catch (const rtl::Exception&) {
    return {};
  }
  imageType = TXlsImgType::Bmp;
  if (!GetGraphicsFactory()) return file;
  try {
    TXlsImgType written = TXlsImgType::Unknown;
    TBytes reencoded = ReencodeImage(file, written);
    if (written != TXlsImgType::Unknown && !reencoded.empty()) {
      imageType = written;
      return reencoded;
    }
  } catch (const rtl::Exception&) {
    // Graphics that cannot read the bitmap: it is answered as it is.
  }
  return file;
}

}  // namespace workbook
