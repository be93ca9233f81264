// A small writer of compound files for the OLE2 tests: streams directly under the root, 512-byte
// sectors, the FAT sectors first (with DIFAT sectors when more than 109 are needed), then the
// directory, the mini FAT, the mini stream and the large streams, each chain in consecutive sectors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "workbook/foundations/ole2/ole2_file.h"

namespace ole2test {

using workbook::TBytes;

// What a test needs in order to damage a chosen field: the image and the positions of its parts. A
// start value counts 512-byte sectors for a stream of 4096 bytes or more and 64-byte mini sectors
// for a shorter one, so the caller must know which table it belongs to.
struct BuiltFile {
  TBytes bytes;
  std::map<std::u16string, uint32_t> start;  // first sector (or mini sector) of each stream
  std::map<std::u16string, int32_t> entry;   // directory entry number of each stream
  uint32_t fatSectors = 0, difatSectors = 0, firstDirSector = 0;
  // Sector 130, for example, has its entry at 512 + 1 * 512 + 2 * 4 = 1032.
  uint32_t fatEntryOffset(uint32_t sector) const {
    // FAT sector k is sector k (the FAT comes first); entry s lies in FAT sector s / 128.
    return 512 + (sector / 128) * 512 + (sector % 128) * 4;
  }
};

// Writes little-endian in place and never grows the buffer, so off + 3 must already lie inside it.
inline void Put32(TBytes& b, size_t off, uint32_t v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
  b[off + 2] = static_cast<uint8_t>(v >> 16);
  b[off + 3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t Get32(const TBytes& b, size_t off) {
  return static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
         (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}

// Fixes all sector counts first, then numbers the sectors through the FAT, and last writes the
// bytes at those numbers. Names must differ, because start and entry are keyed by name. The list
// is taken by value since it gets sorted.
inline BuiltFile BuildCompoundFile(std::vector<std::pair<std::u16string, TBytes>> streams) {
  const uint32_t cutoff = 4096;
  // The directory links the streams through right siblings alone, which is a valid search tree
  // only when the names ascend in the reader's own order.
  std::sort(streams.begin(), streams.end(), [](const auto& a, const auto& b) {
    return workbook::TOle2File::CompareNames(a.first, b.first) < 0;
  });
  const uint32_t n = static_cast<uint32_t>(streams.size());
  // The mini stream and its FAT.
  TBytes mini;
  std::vector<uint32_t> miniFat;
  std::map<std::u16string, uint32_t> start;
  for (auto& [name, data] : streams) {
    if (data.size() >= cutoff) continue;
    if (data.empty()) {
      start[name] = workbook::Ole2EndOfChain;
      continue;
    }
    // The division is exact because mini is padded to a multiple of 64 after each stream. A
    // 100-byte stream takes (100 + 63) / 64 = 2 mini sectors: the first links to the second, the
    // second ends the chain.
    const uint32_t first = static_cast<uint32_t>(mini.size() / 64);
    const uint32_t count = static_cast<uint32_t>((data.size() + 63) / 64);
    start[name] = first;
    for (uint32_t i = 0; i < count; ++i)
      miniFat.push_back(i + 1 < count ? first + i + 1 : workbook::Ole2EndOfChain);
    mini.insert(mini.end(), data.begin(), data.end());
    mini.resize(static_cast<size_t>(first + count) * 64, 0);
  }
  auto sectorsFor = [](size_t bytes) { return static_cast<uint32_t>((bytes + 511) / 512); };
  // Four 128-byte entries fit in a sector, and the root takes one: six streams need (6 + 1 + 3) /
  // 4 = 2 sectors.
  const uint32_t dirSectors = (n + 1 + 3) / 4;
  const uint32_t miniFatSectors = sectorsFor(miniFat.size() * 4);
  const uint32_t miniStreamSectors = sectorsFor(mini.size());
  uint32_t data = dirSectors + miniFatSectors + miniStreamSectors;
  for (auto& [name, d] : streams)
    if (d.size() >= cutoff) data += sectorsFor(d.size());
  // The FAT also has entries for its own sectors and the DIFAT's, so the counts are repeated until
  // they settle. With data = 128 the first round gives (128 + 1 + 127) / 128 = 2, and the second
  // gives 2 again and stops.
  uint32_t f = 1, dif = 0;
  for (;;) {
    uint32_t nf = (data + f + dif + 127) / 128;
    // The header lists 109 FAT sectors and each DIFAT sector 127 more, its last four bytes being
    // the link to the next. So 236 FAT sectors need one DIFAT sector and 237 need two.
    uint32_t nd = nf > 109 ? (nf - 109 + 126) / 127 : 0;
    if (nf == f && nd == dif) break;
    f = nf;
    dif = nd;
  }
  BuiltFile out;
  out.fatSectors = f;
  out.difatSectors = dif;
  const uint32_t total = f + dif + data;
  std::vector<uint32_t> fat(static_cast<size_t>(f) * 128, workbook::Ole2FreeSector);
  uint32_t next = 0;
  for (uint32_t i = 0; i < f; ++i) fat[next++] = workbook::Ole2FatSector;
  const uint32_t difatStart = next;
  for (uint32_t i = 0; i < dif; ++i) fat[next++] = workbook::Ole2DifatSector;
  // Takes the next count sectors and links them in order. The calls must follow the layout of the
  // file, since next only moves forward.
  auto chain = [&](uint32_t count) {
    const uint32_t first = next;
    for (uint32_t i = 0; i < count; ++i, ++next)
      fat[next] = i + 1 < count ? next + 1 : workbook::Ole2EndOfChain;
    return first;
  };
  const uint32_t dirStart = chain(dirSectors);
  const uint32_t miniFatStart = miniFatSectors ? chain(miniFatSectors) : workbook::Ole2EndOfChain;
  const uint32_t miniStreamStart = miniStreamSectors ? chain(miniStreamSectors) : workbook::Ole2EndOfChain;
  for (auto& [name, d] : streams)
    if (d.size() >= cutoff) start[name] = chain(sectorsFor(d.size()));
  out.firstDirSector = dirStart;

  TBytes& b = out.bytes;
  b.assign(512 + static_cast<size_t>(total) * 512, 0);
  static const uint8_t kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(b.data(), kSig, 8);
  b[24] = 0x3E;
  b[26] = 3;
  // The buffer starts as zeros, so one byte is enough for the small 16-bit fields. The shifts 9
  // and 6 below stand for sectors of 512 and mini sectors of 64 bytes.
  b[28] = 0xFE;
  b[29] = 0xFF;
  b[30] = 9;
  b[32] = 6;
  Put32(b, 44, f);
  Put32(b, 48, dirStart);
  Put32(b, 56, cutoff);
  Put32(b, 60, miniFatStart);
  Put32(b, 64, miniFatSectors);
  Put32(b, 68, dif ? difatStart : workbook::Ole2EndOfChain);
  Put32(b, 72, dif);
  for (uint32_t i = 0; i < 109; ++i) Put32(b, 76 + 4 * i, i < f ? i : workbook::Ole2FreeSector);
  auto pos = [](uint32_t sector) { return 512 + static_cast<size_t>(sector) * 512; };
  for (uint32_t j = 0; j < dif; ++j) {
    const size_t p = pos(difatStart + j);
    for (uint32_t k = 0; k < 127; ++k) {
      // Slot 0 of the second DIFAT sector, for example, holds FAT sector 109 + 127 = 236.
      const uint32_t idx = 109 + j * 127 + k;
      Put32(b, p + 4 * k, idx < f ? idx : workbook::Ole2FreeSector);
    }
    Put32(b, p + 508, j + 1 < dif ? difatStart + j + 1 : workbook::Ole2EndOfChain);
  }
  for (size_t k = 0; k < fat.size(); ++k)
    Put32(b, pos(static_cast<uint32_t>(k / 128)) + (k % 128) * 4, fat[k]);
  // Directory: the root, then the streams in name order, each the right sibling of the one before.
  auto entry = [&](uint32_t i) { return pos(dirStart + i / 4) + (i % 4) * 128; };
  auto setEntry = [&](uint32_t i, const std::u16string& name, uint8_t type, int32_t left, int32_t right,
                      int32_t child, uint32_t first, uint32_t size) {
    const size_t p = entry(i);
    // At most 31 characters are stored, which leaves two zero bytes of the 64-byte name field as
    // the terminator.
    for (size_t k = 0; k < name.size() && k < 31; ++k) {
      b[p + 2 * k] = static_cast<uint8_t>(name[k]);
      b[p + 2 * k + 1] = static_cast<uint8_t>(name[k] >> 8);
    }
    // The length is in bytes and includes the terminator: "Root Entry" gives (10 + 1) * 2 = 22.
    b[p + 64] = static_cast<uint8_t>((std::min<size_t>(name.size(), 31) + 1) * 2);
    b[p + 66] = type;
    b[p + 67] = 1;
    Put32(b, p + 68, static_cast<uint32_t>(left));
    Put32(b, p + 72, static_cast<uint32_t>(right));
    Put32(b, p + 76, static_cast<uint32_t>(child));
    Put32(b, p + 116, first);
    Put32(b, p + 120, size);
  };
  // Unused slots need this too, as a link left at zero would name entry 0, the root. It has to run
  // before setEntry, which overwrites the links of the used entries.
  for (uint32_t i = 0; i < dirSectors * 4; ++i) {
    const size_t p = entry(i);
    Put32(b, p + 68, workbook::Ole2FreeSector);
    Put32(b, p + 72, workbook::Ole2FreeSector);
    Put32(b, p + 76, workbook::Ole2FreeSector);
  }
  // The root's first sector and size describe the mini stream, and its child is the first stream
  // in name order.
  setEntry(0, u"Root Entry", 5, -1, -1, n ? 1 : -1, miniStreamStart, static_cast<uint32_t>(mini.size()));
  for (uint32_t i = 0; i < n; ++i) {
    const auto& [name, d] = streams[i];
    setEntry(i + 1, name, 2, -1, i + 1 < n ? static_cast<int32_t>(i + 2) : -1, -1, start[name],
             static_cast<uint32_t>(d.size()));
    out.entry[name] = static_cast<int32_t>(i + 1);
  }
  for (size_t k = 0; k < miniFat.size(); ++k) Put32(b, pos(miniFatStart) + 4 * k, miniFat[k]);
  for (uint32_t k = miniFat.size(); k < miniFatSectors * 128; ++k)
    Put32(b, pos(miniFatStart) + 4 * k, workbook::Ole2FreeSector);
  // Without a mini stream its start is the end-of-chain marker, for which pos would point far
  // outside the buffer.
  if (!mini.empty()) std::memcpy(b.data() + pos(miniStreamStart), mini.data(), mini.size());
  for (auto& [name, d] : streams)
    if (d.size() >= cutoff) std::memcpy(b.data() + pos(start[name]), d.data(), d.size());
  out.start = start;
  return out;
}

// The i >> 8 term keeps the bytes from repeating every 256: with seed 1, bytes 0, 256 and 512 are
// 1, 2 and 3. A sector read from the wrong place therefore shows up.
inline TBytes Pattern(size_t n, uint8_t seed) {
  TBytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + seed + (i >> 8));
  return b;
}

}  // namespace ole2test
