#include "workbook/biff8/encrypted_xls_writer.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Streams shorter than this are padded to it by the compound file writer.
constexpr size_t kPaddedStreamSize = 4096;

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

// Adds delta to the stream positions a record holds.
void MovePositions(uint16_t id, std::vector<uint8_t>& record, size_t body, size_t n, uint32_t delta) {
  auto move = [&](size_t at) {
    if (at + 4 <= body + n) Put32(record, at, rtl::LoadLE<uint32_t>(record.data() + at) + delta);
  };
  switch (id) {
    case Biff8Id::BoundSheet:
      move(body);
      break;
    case Biff8Id::Index:  // reserved, first row, last row + 1, DEFCOLWIDTH, then each DBCELL
      for (size_t at = body + 12; at + 4 <= body + n; at += 4) move(at);
      break;
    case Biff8Id::ExtSst:  // the bucket size, then a position, an offset and a reserved word per bucket
      for (size_t at = body + 2; at + 8 <= body + n; at += 8) move(at);
      break;
    default:
      break;
  }
}

}  // namespace

std::vector<uint8_t> EncryptWorkbookStream(const std::vector<uint8_t>& plain, TEncryptionEngine& engine) {
  auto header = [&](size_t at, uint16_t& id, size_t& n) {
    if (plain.size() - at < 4) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    id = rtl::LoadLE<uint16_t>(plain.data() + at);
    n = rtl::LoadLE<uint16_t>(plain.data() + at + 2);
    if (n > plain.size() - at - 4) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  };
  uint16_t id = 0;
  size_t n = 0;
  header(0, id, n);
  if (id != Biff8Id::Bof) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const std::vector<uint8_t> filePass = engine.GetFilePassRecord();
  const auto delta = static_cast<uint32_t>(filePass.size());
  std::vector<uint8_t> out(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(4 + n));
  out.reserve(std::max(plain.size() + filePass.size(), kPaddedStreamSize));
  out.insert(out.end(), filePass.begin(), filePass.end());
  // Bytes after the last record too few for a record header are a writer's padding: they go.
  for (size_t at = 4 + n; plain.size() - at >= 4;) {
    header(at, id, n);
    const size_t start = out.size();
    out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(at),
               plain.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
    at += 4 + n;
    const size_t body = start + 4;
    MovePositions(id, out, body, n, delta);
    if (id == Biff8Id::Bof || id == Biff8Id::FilePass || id == Biff8Id::InterfaceHdr) continue;
    const size_t clear = id == Biff8Id::BoundSheet ? std::min<size_t>(4, n) : 0;
    if (n <= clear) continue;
    engine.EncodeInPlace(out.data() + body + clear, static_cast<int64_t>(body + clear),
                         static_cast<int32_t>(n - clear), static_cast<int32_t>(n));
  }
  // The compound file keeps a shorter stream padded to its mini-stream cutoff. The padding is made a
  // record of its own (an empty id and zeros), so that a reader walking the stream record by record
  // to its end meets whole records only.
  if (out.size() < kPaddedStreamSize) {
    size_t pad = kPaddedStreamSize - out.size();
    if (pad < 4) pad += 4;
    const size_t start = out.size();
    out.resize(start + pad, 0);
    rtl::StoreLE<uint16_t>(out.data() + start + 2, static_cast<uint16_t>(pad - 4));
  }
  return out;
}

std::vector<uint8_t> WriteEncryptedXls(const std::vector<uint8_t>& plainFile, TEncryptionEngine& engine) {
  TReadOnlyMemoryStream input(plainFile);
  std::unique_ptr<TOle2File> source = TOle2File::CreateOnStream(input);
  source->SelectStream(u"Workbook");
  const std::vector<uint8_t> stream = source->ReadBytes(source->GetLength());
  const std::vector<uint8_t> encrypted = EncryptWorkbookStream(stream, engine);
  TReadOnlyMemoryStream copyFrom(plainFile);
  TMemoryStream output;
  std::unique_ptr<TOle2File> writer = TOle2File::CreateOnStream(copyFrom);
  writer->PrepareForWrite(output, u"Workbook");
  writer->WriteRaw(encrypted.data(), static_cast<int64_t>(encrypted.size()));
  writer->Close();
  return output.Bytes();
}

}  // namespace workbook
