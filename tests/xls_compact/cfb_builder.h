// Builds small compound files for the tests: a header, the mini-stream and the normal streams, the
// MiniFAT, the directory and the FAT, with 512-byte sectors and the usual 4096-byte cutoff.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cfbtest {

// Writes low byte first over bytes that must already exist, so callers that append resize the
// vector first.
inline void Put32(std::vector<uint8_t>& b, size_t ofs, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[ofs + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put16(std::vector<uint8_t>& b, size_t ofs, uint16_t v) {
  b[ofs] = static_cast<uint8_t>(v);
  b[ofs + 1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t ofs) {
  // The top byte is widened to unsigned before the shift, since 0xFF << 24 does not fit a signed
  // int.
  return b[ofs] | (b[ofs + 1] << 8) | (b[ofs + 2] << 16) | (static_cast<uint32_t>(b[ofs + 3]) << 24);
}

// The size decides where a stream goes: below the cutoff into the mini-stream, otherwise into
// sectors of its own. parent counts from 0 in the entry list, while directory ids are one higher
// because the root takes id 0.
struct Entry {
  std::u16string name;
  std::vector<uint8_t> data;
  uint8_t type = 2;  // stream; 1 = storage (no data)
  int parent = -1;   // index in the entry list of the storage holding it; -1 = the root
};

struct Options {
  uint32_t headerDifatFill = 0xFFFFFFFFu;  // what the unused header DIFAT slots hold
  size_t prefix = 0;                       // bytes before the compound file
  uint32_t cutoff = 4096;
};

// Positions are byte offsets into bytes and include the prefix, so a test can patch a field in
// place.
struct Built {
  std::vector<uint8_t> bytes;
  size_t start = 0;        // offset of the header
  uint32_t fatSector = 0;  // first FAT sector
  uint32_t dirSector = 0;  // first directory sector
  uint32_t miniFatSector = 0xFFFFFFFEu;
  // Storages and empty streams hold the end-of-chain mark 0xFFFFFFFE here.
  std::vector<uint32_t> firstSector;  // per entry (sector or mini-sector)
  // Sector 0 follows the 512-byte header: without a prefix, sector 2 starts at 512 + 2 * 512 =
  // 1536.
  size_t SectorPos(uint32_t s) const { return start + 512 + static_cast<size_t>(s) * 512; }
  // The FAT entry of a sector (the FAT fits in consecutive sectors from fatSector).
  size_t FatEntryPos(uint32_t s) const { return SectorPos(fatSector) + static_cast<size_t>(s) * 4; }
  size_t DirEntryPos(uint32_t sid) const { return SectorPos(dirSector) + static_cast<size_t>(sid) * 128; }
};

// fat and sectors grow in step, one entry for each sector, so an index in one is the sector number
// in the other. The FAT comes last, when all chains are known.
inline Built Build(const std::vector<Entry>& entries, const Options& opt = {}) {
  const uint32_t S = 512, E = 128, M = 64;
  const uint32_t END = 0xFFFFFFFEu, FREE = 0xFFFFFFFFu;
  std::vector<uint32_t> fat;
  std::vector<std::vector<uint8_t>> sectors;
  Built r;
  r.firstSector.assign(entries.size(), END);

  // Mini-stream.
  std::vector<uint8_t> mini;
  std::vector<uint32_t> minifat;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.type != 2 || e.data.size() >= opt.cutoff || e.data.empty()) continue;
    // Rounds up to whole mini-sectors: 65 bytes take 2.
    uint32_t n = static_cast<uint32_t>((e.data.size() + M - 1) / M);
    uint32_t first = static_cast<uint32_t>(minifat.size());
    r.firstSector[i] = first;
    for (uint32_t k = 0; k < n; ++k) minifat.push_back(k + 1 < n ? first + k + 1 : END);
    std::vector<uint8_t> d = e.data;
    // Zero padding makes the next stream start on a 64-byte boundary, as its mini-sector number
    // requires.
    d.resize(static_cast<size_t>(n) * M, 0);
    mini.insert(mini.end(), d.begin(), d.end());
  }
  // Stores data in consecutive new sectors, the last one padded with zeros, links them in the FAT
  // and returns the first sector number. Empty data takes no sector and returns the end mark.
  auto addChain = [&](const std::vector<uint8_t>& data) -> uint32_t {
    if (data.empty()) return END;
    uint32_t n = static_cast<uint32_t>((data.size() + S - 1) / S);
    uint32_t first = static_cast<uint32_t>(fat.size());
    for (uint32_t k = 0; k < n; ++k) {
      fat.push_back(k + 1 < n ? first + k + 1 : END);
      std::vector<uint8_t> sec(S, 0);
      size_t len = std::min<size_t>(S, data.size() - static_cast<size_t>(k) * S);
      std::copy(data.begin() + static_cast<long>(k) * S,
                data.begin() + static_cast<long>(k) * S + static_cast<long>(len), sec.begin());
      sectors.push_back(sec);
    }
    return first;
  };
  uint32_t rootStart = addChain(mini);
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].type == 2 && entries[i].data.size() >= opt.cutoff)
      r.firstSector[i] = addChain(entries[i].data);
  std::vector<uint8_t> mf;
  for (uint32_t v : minifat) {
    mf.resize(mf.size() + 4);
    Put32(mf, mf.size() - 4, v);
  }
  if (!mf.empty()) {
    // Padded with the free mark before addChain sees it: its zero padding would read as links to
    // mini-sector 0.
    while (mf.size() % S) {
      mf.resize(mf.size() + 4);
      Put32(mf, mf.size() - 4, FREE);
    }
    r.miniFatSector = addChain(mf);
  }
  // Directory: root, then the entries; children of a storage hang as a right-sibling chain.
  std::vector<uint8_t> dir((entries.size() + 1 + 3) / 4 * 512, 0);
  auto writeEntry = [&](size_t sid, const std::u16string& name, uint8_t type, uint32_t start, uint32_t size) {
    size_t o = sid * 128;
    // A name is cut to 31 units, which leaves the 32nd as its zero terminator. The length field
    // counts bytes with the terminator: "Root Entry" gives (10 + 1) * 2 = 22.
    for (size_t k = 0; k < name.size() && k < 31; ++k) Put16(dir, o + 2 * k, name[k]);
    Put16(dir, o + 64, static_cast<uint16_t>((std::min<size_t>(name.size(), 31) + 1) * 2));
    dir[o + 66] = type;
    dir[o + 67] = 1;
    // Left sibling, right sibling and child all start as none; the loop below fills in the links
    // that exist.
    Put32(dir, o + 68, FREE);
    Put32(dir, o + 72, FREE);
    Put32(dir, o + 76, FREE);
    Put32(dir, o + 116, start);
    Put32(dir, o + 120, size);
  };
  writeEntry(0, u"Root Entry", 5, rootStart, static_cast<uint32_t>(mini.size()));
  for (size_t i = 0; i < entries.size(); ++i)
    writeEntry(i + 1, entries[i].name, entries[i].type, r.firstSector[i],
               static_cast<uint32_t>(entries[i].data.size()));
  for (int parent = -1; parent < static_cast<int>(entries.size()); ++parent) {
    // 0 can mean "no child yet" because id 0 is the root, which is never a child.
    size_t prev = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].parent != parent) continue;
      // The first child goes into the storage's child field at offset 76, each later one into the
      // right-sibling field at offset 72 of the child before it.
      if (prev == 0)
        Put32(dir, static_cast<size_t>(parent + 1) * 128 + 76, static_cast<uint32_t>(i + 1));
      else
        Put32(dir, prev * 128 + 72, static_cast<uint32_t>(i + 1));
      prev = i + 1;
    }
  }
  r.dirSector = addChain(dir);
  // FAT sectors at the end.
  uint32_t B = static_cast<uint32_t>(fat.size());
  // The FAT also has to describe its own sectors, so the count is repeated until it settles: 128
  // sectors need 1 FAT sector, which makes 129 entries and so 2.
  uint32_t G = (B + E - 1) / E;
  while ((B + G + E - 1) / E != G) G = (B + G + E - 1) / E;
  r.fatSector = B;
  // These entries have no partner in sectors: the FAT's content is fat itself, written after them
  // at the end, which is where sector B falls.
  for (uint32_t k = 0; k < G; ++k) fat.push_back(0xFFFFFFFDu);
  fat.resize(static_cast<size_t>(G) * E, FREE);

  Built& out = r;
  out.start = opt.prefix;
  out.bytes.assign(opt.prefix, 0xAA);
  std::vector<uint8_t> h(512, 0);
  const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(sig, sig + 8, h.begin());
  Put16(h, 24, 0x3E);
  Put16(h, 26, 3);
  Put16(h, 28, 0xFFFE);
  // The sector sizes are stored as powers of two: 2^9 = 512 and, in the next line, 2^6 = 64.
  Put16(h, 30, 9);
  Put16(h, 32, 6);
  Put32(h, 44, G);
  Put32(h, 48, r.dirSector);
  Put32(h, 56, opt.cutoff);
  Put32(h, 60, r.miniFatSector);
  Put32(h, 64, static_cast<uint32_t>(mf.size() / S));
  // No DIFAT sectors are written, so the FAT can have at most the 109 sectors listed in the
  // header.
  Put32(h, 68, END);
  Put32(h, 72, 0);
  for (uint32_t k = 0; k < 109; ++k) Put32(h, 76 + 4 * k, k < G ? B + k : opt.headerDifatFill);
  out.bytes.insert(out.bytes.end(), h.begin(), h.end());
  for (auto& s : sectors) out.bytes.insert(out.bytes.end(), s.begin(), s.end());
  for (uint32_t v : fat) {
    out.bytes.resize(out.bytes.size() + 4);
    Put32(out.bytes, out.bytes.size() - 4, v);
  }
  return out;
}

// Bytes 0, 1, 2, ... (mod 251), so that misplaced sectors show.
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 0) {
  std::vector<uint8_t> v(n);
  // 512 is not a multiple of 251, so neighbouring sectors differ: they start with 0, 10, 20 and so
  // on for seed 0.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i + seed) % 251);
  return v;
}

}  // namespace cfbtest
