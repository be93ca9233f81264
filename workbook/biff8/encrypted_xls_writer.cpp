#include "workbook/biff8/encrypted_xls_writer.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/errors.h"
#include "workbook/biff8/filepass_record.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/ole2/xls_encryption.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// Streams shorter than this are padded to it by the compound file writer.
constexpr size_t kPaddedStreamSize = 4096;

// Adds delta to the stream positions a record holds (unsigned: a negative delta wraps back).
void MovePositions(uint16_t id, std::vector<uint8_t>& record, size_t body, size_t n, uint32_t delta) {
  auto move = [&](size_t at) {
    if (at + 4 <= body + n)
      rtl::StoreLE<uint32_t>(record.data() + at, rtl::LoadLE<uint32_t>(record.data() + at) + delta);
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

// The id and body size of the record whose header is at `at`; a header or body past the end is
// TXlsAdapterError::ErrorReadingRecords.
void RecordAt(const std::vector<uint8_t>& stream, size_t at, uint16_t& id, size_t& n) {
  if (at > stream.size() || stream.size() - at < 4)
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  id = rtl::LoadLE<uint16_t>(stream.data() + at);
  n = rtl::LoadLE<uint16_t>(stream.data() + at + 2);
  if (n > stream.size() - at - 4) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
}

std::vector<uint8_t> ReadWorkbookStream(const std::vector<uint8_t>& file) {
  TReadOnlyMemoryStream input(file);
  std::unique_ptr<TOle2File> source = TOle2File::CreateOnStream(input);
  source->SelectStream(u"Workbook");
  return source->ReadBytes(source->GetLength());
}

// A copy of the compound file with its workbook stream replaced.
std::vector<uint8_t> WithWorkbookStream(const std::vector<uint8_t>& file,
                                        const std::vector<uint8_t>& stream) {
  TReadOnlyMemoryStream copyFrom(file);
  TMemoryStream output;
  std::unique_ptr<TOle2File> writer = TOle2File::CreateOnStream(copyFrom);
  writer->PrepareForWrite(output, u"Workbook");
  writer->WriteRaw(stream.data(), static_cast<int64_t>(stream.size()));
  writer->Close();
  return output.Bytes();
}

}  // namespace

std::vector<uint8_t> EncryptWorkbookStream(const std::vector<uint8_t>& plain, TEncryptionEngine& engine) {
  uint16_t id = 0;
  size_t n = 0;
  RecordAt(plain, 0, id, n);
  if (id != Biff8Id::Bof) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const std::vector<uint8_t> filePass = engine.GetFilePassRecord();
  const auto delta = static_cast<uint32_t>(filePass.size());
  std::vector<uint8_t> out(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(4 + n));
  out.reserve(std::max(plain.size() + filePass.size(), kPaddedStreamSize));
  out.insert(out.end(), filePass.begin(), filePass.end());
  // Bytes after the last record too few for a record header are a writer's padding: they go.
  for (size_t at = 4 + n; plain.size() - at >= 4;) {
    RecordAt(plain, at, id, n);
    const size_t start = out.size();
    out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(at),
               plain.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
    at += 4 + n;
    const size_t body = start + 4;
    MovePositions(id, out, body, n, delta);
    if (RecordBodyInClear(id)) continue;
    const size_t clear = id == Biff8Id::BoundSheet ? std::min<size_t>(4, n) : 0;
    if (n <= clear) continue;
    engine.EncodeInPlace(out.data() + body + clear, static_cast<int64_t>(body + clear),
                         static_cast<int32_t>(n - clear), static_cast<int32_t>(n));
  }
  // The compound file keeps a shorter stream padded to its mini-stream cutoff. The padding is made a
  // record of its own (id 0, a body of zeros), so that a reader walking the stream record by record to
  // its end meets whole records only.
  if (out.size() < kPaddedStreamSize) {
    size_t pad = kPaddedStreamSize - out.size();
    if (pad < 4) pad += 4;
    const size_t start = out.size();
    out.resize(start + pad, 0);
    rtl::StoreLE<uint16_t>(out.data() + start + 2, static_cast<uint16_t>(pad - 4));
    // Encoded as any body, so that it decodes to zeros.
    if (pad > 4)
      engine.EncodeInPlace(out.data() + start + 4, static_cast<int64_t>(start + 4),
                           static_cast<int32_t>(pad - 4), static_cast<int32_t>(pad - 4));
  }
  return out;
}

std::vector<uint8_t> WriteEncryptedXls(const std::vector<uint8_t>& plainFile, TEncryptionEngine& engine) {
  return WithWorkbookStream(plainFile, EncryptWorkbookStream(ReadWorkbookStream(plainFile), engine));
}

std::vector<uint8_t> DecryptWorkbookStream(const std::vector<uint8_t>& encrypted, TEncryptionEngine& engine) {
  uint16_t id = 0;
  size_t n = 0;
  RecordAt(encrypted, 0, id, n);
  if (id != Biff8Id::Bof) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const size_t filePassAt = 4 + n;
  RecordAt(encrypted, filePassAt, id, n);
  if (id != Biff8Id::FilePass) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const auto delta = static_cast<uint32_t>(4 + n);
  std::vector<uint8_t> out(encrypted.begin(), encrypted.begin() + static_cast<std::ptrdiff_t>(filePassAt));
  out.reserve(encrypted.size());
  for (size_t at = filePassAt + 4 + n; encrypted.size() - at >= 4;) {
    RecordAt(encrypted, at, id, n);
    const size_t start = out.size();
    out.insert(out.end(), encrypted.begin() + static_cast<std::ptrdiff_t>(at),
               encrypted.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
    const size_t body = start + 4;
    if (!RecordBodyInClear(id) && n > 0) {
      const TBytes data(encrypted.begin() + static_cast<std::ptrdiff_t>(at + 4),
                        encrypted.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
      const TBytes plain = engine.DecodeBytes(data, static_cast<int64_t>(at + 4), 0, static_cast<int32_t>(n),
                                              static_cast<int32_t>(n));
      const size_t clear = id == Biff8Id::BoundSheet ? std::min<size_t>(4, n) : 0;
      std::copy(plain.begin() + static_cast<std::ptrdiff_t>(clear), plain.end(),
                out.begin() + static_cast<std::ptrdiff_t>(body + clear));
    }
    at += 4 + n;
    MovePositions(id, out, body, n, 0u - delta);
  }
  return out;
}

bool IsEncryptedXls(const std::vector<uint8_t>& file) {
  try {
    const std::vector<uint8_t> stream = ReadWorkbookStream(file);
    uint16_t id = 0;
    size_t n = 0;
    RecordAt(stream, 0, id, n);
    if (id != Biff8Id::Bof) return false;
    RecordAt(stream, 4 + n, id, n);
    return id == Biff8Id::FilePass;
  } catch (const EVadiDazXlsAdapterException&) {
    return false;
  } catch (const rtl::Exception&) {
    return false;
  }
}

TDecryptedXls DecryptXls(const std::vector<uint8_t>& file, TEncryptionData& encryption) {
  const std::vector<uint8_t> stream = ReadWorkbookStream(file);
  uint16_t id = 0;
  size_t n = 0;
  RecordAt(stream, 0, id, n);
  const size_t filePassAt = 4 + n;
  RecordAt(stream, filePassAt, id, n);
  if (id != Biff8Id::FilePass) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const TFilePassRecord record(
      id,
      std::vector<uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(filePassAt + 4),
                           stream.begin() + static_cast<std::ptrdiff_t>(filePassAt + 4 + n)),
      false, nullptr);
  TDecryptedXls result;
  result.Kind = record.EncryptionKind();
  const std::unique_ptr<TEncryptionEngine> engine = OpenFilePassEngine(record, &encryption);
  result.PlainFile = WithWorkbookStream(file, DecryptWorkbookStream(stream, *engine));
  return result;
}

std::unique_ptr<TEncryptionEngine> CreateWritingEngine(int32_t kind, const std::u16string& password) {
  switch (kind) {
    case 0:
      return TXorEncryption::Create(password);
    case 1:
      return TStandardEncryption::CreateForWriting(password);
    default:
      return TStrongEncryption::CreateForWriting(password);
  }
}

}  // namespace workbook
