#include "workbook/model/background_picture.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "workbook/drawingml/graphics.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

constexpr size_t kFirstPiece = 8220, kLaterPiece = 8212;

using record_bytes::Put16;
using record_bytes::Put32;

// Format 9 (a bitmap), environment 1, and the size of what follows.
void WriteBitmapHeader(std::vector<uint8_t>& out, size_t size) {
  Put16(out, 9);
  Put16(out, 1);
  Put32(out, static_cast<uint32_t>(size));
}

// The bytes re-encoded by the platform as a bitmap file; empty when that cannot be done.
std::vector<uint8_t> AsBitmapFile(const std::vector<uint8_t>& bytes) {
  if (!GetGraphicsFactory()) return {};
  try {
    TReadOnlyMemoryStream in(bytes);
    std::unique_ptr<TUIImage> image = TUIImage::CreateFromStream(in);
    if (!image) return {};
    TMemoryStream out;
    if (image->SaveToStream(out, TXlsImgType::Bmp) != TXlsImgType::Bmp) return {};
    return out.Bytes();
  } catch (const rtl::Exception&) {
    return {};
  }
}

// A bitmap file as the BITMAP record holds it (a 12-byte core header); empty for other bytes or a
// bitmap the record cannot hold.
std::vector<uint8_t> CoreHeaderBitmap(const std::vector<uint8_t>& bmpFile) {
  if (bmpFile.size() < 2 || bmpFile[0] != 'B' || bmpFile[1] != 'M') return {};
  try {
    TMemoryStream out;
    if (!BmpToCoreHeaderBmp(bmpFile, out)) return {};
    return out.Bytes();
  } catch (const rtl::Exception&) {
    return {};
  }
}

// More than 24 bits per pixel; a header too short to tell says no.
bool DeeperThan24Bits(const std::vector<uint8_t>& bytes, int64_t position) {
  try {
    return IsBmpOver24Bits(bytes, position);
  } catch (const rtl::Exception&) {
    return false;
  }
}

}  // namespace

TGatheredBitmap GatherBitmapRecord(const TxBaseRecord& record) {
  TGatheredBitmap out;
  const std::vector<uint8_t>& first = record.Data;
  if (first.size() >= 8) out.DeclaredSize = rtl::LoadLE<uint32_t>(first.data() + 4);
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

TRecordPtr<TBgPicRecord> TBgPicRecord::Create(const TxBaseRecord& record) {
  auto r = MakeRecord<TBgPicRecord>();
  r->ImageType = TXlsImgType::Bmp;
  r->IsRawBiff = true;
  // What the records hold of the size declared; a short record keeps what it has, and the shortfall
  // is noticed when it is written.
  TGatheredBitmap gathered = GatherBitmapRecord(record);
  r->Data = std::move(gathered.Data);
  r->FilledLength = static_cast<int64_t>(r->Data.size());
  return r;
}

TRecordPtr<TBgPicRecord> TBgPicRecord::CreateFromData(TXlsImgType type, std::vector<uint8_t> bytes) {
  auto r = MakeRecord<TBgPicRecord>();
  r->ImageType = type;
  r->Data = std::move(bytes);
  r->FilledLength = static_cast<int64_t>(r->Data.size());
  return r;
}

std::vector<uint8_t> TBgPicRecord::GetImage(TXlsImgType& imageType) const {
  imageType = ImageType;
  if (Data.empty()) {
    imageType = TXlsImgType::Unknown;
    return {};
  }
  if (!IsRawBiff && ImageType != TXlsImgType::Bmp) return Data;
  TBytes file;
  try {
    if (IsRawBiff) {
      if (Data.size() <= 8) {
        imageType = TXlsImgType::Unknown;
        return {};
      }
      file = DibToBmpFile(Data, 8);
    } else {
      file = Data;
    }
  } catch (const rtl::Exception&) {
    imageType = TXlsImgType::Unknown;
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

const std::vector<uint8_t>& TBgPicRecord::GetBiffData() const {
  if (biffDataBuilt_) return biffDataCache_;
  if (static_cast<int64_t>(Data.size()) != FilledLength ||
      (IsRawBiff && (Data.size() < 8 || rtl::LoadLE<uint32_t>(Data.data() + 4) + 8ull != Data.size())))
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  std::vector<uint8_t> out;
  if (IsRawBiff && ImageType == TXlsImgType::Bmp) {
    out = Data;
  } else if (ImageType != TXlsImgType::Bmp || DeeperThan24Bits(Data, 0)) {
    // Any other picture goes through the platform's graphics as a bitmap of at most 24 bits.
    const std::vector<uint8_t> bitmap = CoreHeaderBitmap(AsBitmapFile(Data));
    if (!bitmap.empty()) {
      WriteBitmapHeader(out, bitmap.size());
      out.insert(out.end(), bitmap.begin(), bitmap.end());
    }
  } else {
    // A bitmap of at most 24 bits: a bitmap file becomes the record's form; a bare bitmap is kept.
    const std::vector<uint8_t> bitmap =
        Data.size() >= 2 && Data[0] == 'B' && Data[1] == 'M' ? CoreHeaderBitmap(Data) : Data;
    if (!bitmap.empty()) {
      WriteBitmapHeader(out, bitmap.size());
      out.insert(out.end(), bitmap.begin(), bitmap.end());
    }
  }
  // A bitmap deeper than the record can hold is not written.
  if (!out.empty() && DeeperThan24Bits(out, 8)) out.clear();
  biffDataCache_ = std::move(out);
  biffDataBuilt_ = true;
  return biffDataCache_;
}

TRecordPtr<TBaseRecord> TBgPicRecord::CopyTo(TRecordCopyContext*) const {
  auto copy = CreateFromData(ImageType, Data);
  copy->IsRawBiff = IsRawBiff;
  return copy;
}

TRecordPtr<TBaseRecord> TBgPicRecord::NewInstanceCopy() const {
  auto copy = MakeRecord<TBgPicRecord>();
  copy->ImageType = ImageType;
  copy->Data = Data;
  copy->FilledLength = FilledLength;
  copy->IsRawBiff = IsRawBiff;
  copy->biffDataCache_ = biffDataCache_;
  copy->biffDataBuilt_ = biffDataBuilt_;
  return copy;
}

void TBgPicRecord::SaveToStream(IRecordWriter& writer, TRecordSaveContext*) const {
  const std::vector<uint8_t>& data = GetBiffData();
  if (data.empty()) return;
  size_t at = 0;
  int32_t id = BitmapRecordId;
  while (at < data.size()) {
    const size_t piece = std::min(data.size() - at, at == 0 ? kFirstPiece : kLaterPiece);
    writer.WriteHeader(id, static_cast<int32_t>(piece));
    writer.WriteBytes(data.data() + at, piece);
    at += piece;
    id = Biff8Id::Continue;
  }
}

int64_t TBgPicRecord::TotalSize() const {
  const size_t n = GetBiffData().size();
  if (n == 0) return 0;
  const size_t continues = n <= kFirstPiece ? 0 : (n - kFirstPiece - 1) / kLaterPiece + 1;
  return static_cast<int64_t>(n + 4 + 4 * continues);
}

std::vector<uint8_t> GetBackgroundImage(const TBgPicRecord* record, TXlsImgType& imageType) {
  imageType = TXlsImgType::Unknown;
  if (record == nullptr) return {};
  return record->GetImage(imageType);
}

}  // namespace workbook
