#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/rtl/byte_reader.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/vocabulary/biff_buffer.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

namespace {

// A cutoff far above the format's 4096 would make every finished stream that large.
constexpr uint32_t kMaxMiniSectorCutoff = 1u << 24;

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

void WriteZeros(TStream& out, uint64_t count) {
  static const uint8_t zeros[4096] = {};
  while (count > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, sizeof zeros));
    out.Write(zeros, n);
    count -= n;
  }
}

}  // namespace

uint32_t TOle2File::TSectorCopy::Write(const uint8_t* bytes) {
  const uint32_t index = static_cast<uint32_t>(fat.size());
  out.Write(bytes, header.SectorSize);
  if (out.Position() != header.SectToStPos(index, start) + header.SectorSize)
    throw EAssertionFailed("New Stream IO Error");
  return index;
}

void TOle2File::TSectorCopy::Append(const uint8_t* bytes, uint32_t& head, uint32_t& prev) {
  const uint32_t index = Write(bytes);
  fat.push_back(ENDOFCHAIN);
  if (prev == ENDOFCHAIN)
    head = index;
  else
    fat[prev] = index;
  prev = index;
}

void TOle2File::PrepareForWrite(TStream* outStream, std::u16string_view streamName,
                                const std::vector<std::u16string>& storagesToDrop) {
  CheckNotPrepared(u"");
  if (!storagesToDrop.empty()) RaiseMessage(ErrInvalidOleStreamOperation, {storagesToDrop.front()});
  if (FHeader->ulMiniSectorCutoff > kMaxMiniSectorCutoff) RaiseMessage(ErrWrongExcelRecords);

  DIRStartPos = -1;
  DIR.reset();
  selChain_ = {};
  StreamPos = 0;

  const int64_t start = outStream->Position();
  if (start < 0 || start > INT32_MAX) RaiseMessage(ErrInvalidOleStreamOperation, {u""});
  TSectorCopy copy{*outStream, *FHeader, start, {}};

  // The header block stays zero until FinishWrite, even over an older file's bytes: an unfinished
  // output is then never taken for a compound file.
  outStream->SetPosition(start);
  WriteZeros(*outStream, FHeader->SectorSize);

  TCopiedDirectory dir = CopyDirectory(copy, streamName);
  if (!dir.written) RaiseMessage(ErrInvalidOleStreamOperation, {u""});
  const uint32_t miniFatStart = CopyMiniFat(copy);
  SwitchToWriting(copy, dir, miniFatStart);
}

TOle2File::TCopiedDirectory TOle2File::CopyDirectory(TSectorCopy& copy, std::u16string_view streamName) {
  const TOle2Header& h = *FHeader;
  const uint32_t S = h.SectorSize;
  std::vector<uint8_t> dirSector(S);
  std::vector<uint8_t> data(S);
  TCopiedDirectory dir;
  uint32_t prevDir = ENDOFCHAIN;
  for (uint32_t dirSect : DirectoryChain()) {
    ReadSector(dirSect, dirSector.data());
    int64_t foundOffset = -1;
    for (size_t off = 0; off + DIR_ENTRY_SIZE <= S; off += DIR_ENTRY_SIZE) {
      uint8_t* d = dirSector.data();
      const uint8_t type = TOle2Directory::GetType(d, off);
      const uint32_t size = TOle2Directory::GetSize(d, off);
      // The first stream of that name is rewritten, the one SelectStream reads; a later namesake (an
      // embedded object's stream inside a storage) is carried over like any other stream.
      if (type == STGTY_STREAM && !dir.written &&
          Ole2NamesEqual(TOle2Directory::GetName(d, off), streamName)) {
        TOle2Directory::SetSectStart(d, off, ENDOFCHAIN);
        TOle2Directory::SetSize(d, off, 0);
        dir.written = std::make_unique<TOle2Directory>(d + off);
        foundOffset = static_cast<int64_t>(off);
      } else if ((type == STGTY_STREAM && size >= h.ulMiniSectorCutoff) || type == STGTY_ROOT) {
        const uint32_t src = TOle2Directory::GetSectStart(d, off);
        if (src == ENDOFCHAIN) continue;
        const uint32_t first = static_cast<uint32_t>(copy.fat.size());
        // The sectors the size needs; a chain that ends early at ENDOFCHAIN is copied as far as it goes.
        const Chain chain = FatChain(src, CeilDiv(size, S));
        if (chain.invalid || (chain.sectors.size() < CeilDiv(size, S) && chain.BrokenEnd()))
          RequireWhole(chain);
        for (size_t k = 0; k < chain.sectors.size(); ++k) {
          ReadSector(chain.sectors[k], data.data());
          copy.Write(data.data());
          copy.fat.push_back(k + 1 == chain.sectors.size() ? ENDOFCHAIN
                                                           : static_cast<uint32_t>(copy.fat.size()) + 1);
        }
        // An entry with no data keeps no chain: its start must not point at a sector written later.
        TOle2Directory::SetSectStart(d, off, chain.sectors.empty() ? ENDOFCHAIN : first);
      }
    }
    if (foundOffset >= 0) dir.entryPos = copy.out.Position() + foundOffset;
    copy.Append(dirSector.data(), dir.start, prevDir);
  }
  return dir;
}

uint32_t TOle2File::CopyMiniFat(TSectorCopy& copy) {
  // The MiniFAT travels unchanged, so the small streams keep their mini-sector numbers.
  uint32_t head = ENDOFCHAIN;
  const uint32_t mf = FHeader->sectMiniFatStart();
  if (mf == FREESECT) return head;  // some writers mark a missing MiniFAT as free
  const Chain chain = FatChain(mf, UINT64_MAX);
  RequireWhole(chain);
  std::vector<uint8_t> data(FHeader->SectorSize);
  uint32_t prev = ENDOFCHAIN;
  for (uint32_t sector : chain.sectors) {
    ReadSector(sector, data.data());
    copy.Append(data.data(), head, prev);
  }
  return head;
}

void TOle2File::SwitchToWriting(TSectorCopy& copy, TCopiedDirectory& dir, uint32_t miniFatStart) {
  TOle2Header& h = *FHeader;
  FFAT->Entries = std::move(copy.fat);
  FFAT->LastFindSectorStart = -1;
  FFAT->LastFindSectorOfs = -1;
  FFAT->LastFindSectorRes = 0;
  copiedSectors_ = static_cast<uint32_t>(FFAT->Entries.size());
  FStream = &copy.out;
  h.StartOfs = static_cast<int32_t>(copy.start);
  h.SetsectDirStart(dir.start);
  h.SetsectMiniFatStart(miniFatStart);
  FSectorBuffer = std::make_unique<TSectorBuffer>(h, *FStream);
  ROOT.reset();
  miniStreamChain_ = {};
  miniStreamChainBuilt_ = false;
  startPos_ = copy.start;
  DIRStartPos = static_cast<int32_t>(dir.entryPos);
  DIR = std::move(dir.written);
  DIR->SetSectStart(copiedSectors_);
  DIR->ulSize = 0;
  finished_ = false;
  uncaughtAtPrepare_ = std::uncaught_exceptions();
  FPreparedForWrite = true;
  FStream->SetPosition(h.SectToStPos(copiedSectors_, copy.start));
}

void TOle2File::WriteMem(const void* buffer, uint32_t count) { WriteRawMem(buffer, count); }

void TOle2File::WriteRawMem(const void* buffer, uint32_t count) {
  if (!DIR) return;
  if (!FPreparedForWrite || finished_) RaiseMessage(ErrInvalidOleStreamOperation, {u""});
  FStream->Write(buffer, count);
  DIR->ulSize += count;
}

void TOle2File::Write16(uint16_t value) {
  uint8_t b[2];
  rtl::StoreLE<uint16_t>(b, value);
  WriteRawMem(b, 2);
}

void TOle2File::WriteRaw(const std::vector<uint8_t>& bytes, size_t start, size_t count) {
  if (start > bytes.size() || count > bytes.size() - start) throw ERangeError();
  WriteRawMem(bytes.data() + start, static_cast<uint32_t>(count));
}

void TOle2File::FinishWrite() {
  if (!FPreparedForWrite || finished_ || !DIR) return;
  finished_ = true;
  TOle2Header& h = *FHeader;
  const uint64_t S = h.SectorSize;
  const uint64_t E = h.EntriesPerSector();
  const uint64_t F = copiedSectors_;
  TStream& out = *FStream;

  // 1. A written stream is never kept in the mini-stream.
  if (DIR->ulSize < h.ulMiniSectorCutoff) {
    const uint64_t pad = h.ulMiniSectorCutoff - DIR->ulSize;
    WriteZeros(out, pad);
    DIR->ulSize += pad;
  }
  // 2. Pad to the sector boundary (not counted in the size).
  if (DIR->ulSize % S != 0) WriteZeros(out, S - DIR->ulSize % S);

  // 3. Layout: F copied sectors, n data sectors, the spare sector, D DIFAT sectors, G FAT sectors. The
  //    spare sector is a free gap: the stream's chain holds exactly the n sectors its size needs, since
  //    readers that check a chain's length against the size refuse a longer one.
  const uint64_t n = CeilDiv(DIR->ulSize, S);
  uint64_t D = 0, G = 0;
  for (;;) {
    const uint64_t B = F + n + 1 + D;
    G = CeilDiv(B, E);
    for (;;) {
      const uint64_t g2 = CeilDiv(B + G, E);
      if (g2 == G) break;
      G = g2;
    }
    const uint64_t newD = G > HEADER_DIFAT_COUNT ? CeilDiv(G - HEADER_DIFAT_COUNT, E - 1) : 0;
    if (newD == D) break;
    D = newD;
  }
  if (F + n + 1 + D + G >= ENDOFCHAIN - 4) RaiseMessage(ErrWrongExcelRecords);
  const uint32_t firstDif = static_cast<uint32_t>(F + n + 1);
  const uint32_t firstFat = static_cast<uint32_t>(F + n + 1 + D);

  // 4. Header fields.
  h.SetcsectFat(static_cast<uint32_t>(G));
  h.SetcsectDif(static_cast<uint32_t>(D));
  h.SetsectDifStart(D > 0 ? firstDif : ENDOFCHAIN);

  // 5. The stream's directory entry.
  if (DIRStartPos >= 0) {
    out.SetPosition(DIRStartPos);
    DIR->SetSectStart(n > 0 ? static_cast<uint32_t>(F) : ENDOFCHAIN);  // an empty stream has no chain
    DIR->Save(out);
  }

  // 6. Header and header DIFAT.
  out.SetPosition(startPos_);
  out.Write(h.Data, HEADER_DATA_BYTES);
  std::vector<uint8_t> difat(HEADER_DIFAT_BYTES, 0xFF);
  for (uint64_t i = 0; i < std::min<uint64_t>(HEADER_DIFAT_COUNT, G); ++i)
    BiffSetDWord(difat.data(), static_cast<size_t>(i) * 4, static_cast<uint32_t>(firstFat + i));
  out.Write(difat.data(), difat.size());

  // 7. DIFAT sectors, after the spare sector.
  out.SetPosition(h.SectToStPos(firstDif, startPos_));
  std::vector<uint8_t> sector(static_cast<size_t>(S));
  for (uint64_t i = 0; i < D; ++i) {
    std::fill(sector.begin(), sector.end(), 0xFF);
    const uint64_t from = HEADER_DIFAT_COUNT + i * (E - 1);
    const uint64_t count = i + 1 < D ? E - 1 : ((G - HEADER_DIFAT_COUNT - 1) % (E - 1)) + 1;
    for (uint64_t k = 0; k < count; ++k)
      BiffSetDWord(sector.data(), static_cast<size_t>(k) * 4, static_cast<uint32_t>(firstFat + from + k));
    BiffSetDWord(sector.data(), static_cast<size_t>(E - 1) * 4,
                 i + 1 < D ? static_cast<uint32_t>(F + n + 2 + i) : FREESECT);
    out.Write(sector.data(), sector.size());
  }

  // 8. The FAT.
  std::vector<uint8_t> fatBytes(static_cast<size_t>(G * S), 0xFF);
  size_t k = 0;
  auto put = [&](uint32_t v) {
    BiffSetDWord(fatBytes.data(), k * 4, v);
    ++k;
  };
  for (uint32_t v : FFAT->Entries) put(v);
  for (uint64_t i = 0; i + 1 < n; ++i) put(static_cast<uint32_t>(F + i + 1));
  if (n > 0) put(ENDOFCHAIN);  // the last data sector
  put(FREESECT);               // the spare sector
  for (uint64_t i = 0; i < D; ++i) put(DIFSECT);
  for (uint64_t i = 0; i < G; ++i) put(FATSECT);
  out.Write(fatBytes.data(), fatBytes.size());
}

}  // namespace xls_compact
