// Builds small compound files for the tests: a header, the directory, the FAT (with DIFAT sectors when
// more than 109 FAT sectors are needed), the MiniFAT, the mini stream and the large streams, with
// 512-byte sectors and the usual 4096-byte cutoff. Every chain lies in consecutive sectors. Two layouts:
// the FAT at the end (streams in the order given, storages allowed) or the FAT first (streams directly
// under the root, sorted by name as the directory orders them).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/byte_reader.h"

namespace cfbtest {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kEnd = 0xFFFFFFFEu;
inline constexpr uint32_t kFree = 0xFFFFFFFFu;
inline constexpr uint32_t kFatSect = 0xFFFFFFFDu;
inline constexpr uint32_t kDifSect = 0xFFFFFFFCu;

inline void Put16(Bytes& b, size_t ofs, uint16_t v) { rtl::StoreLE<uint16_t>(b.data() + ofs, v); }
inline void Put32(Bytes& b, size_t ofs, uint32_t v) { rtl::StoreLE<uint32_t>(b.data() + ofs, v); }
inline uint32_t Get32(const Bytes& b, size_t ofs) { return rtl::LoadLE<uint32_t>(b.data() + ofs); }

// Directory order: shorter names first, then without regard to case.
inline int CompareNames(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return up(a[i]) < up(b[i]) ? -1 : 1;
  }
  return 0;
}

struct Entry {
  std::u16string Name;
  Bytes Data;
  uint8_t Type = 2;  // stream; 1 = storage (no data)
  int Parent = -1;   // index in the entry list of the storage holding it; -1 = the root
};

struct Options {
  uint32_t HeaderDifatFill = 0xFFFFFFFFu;  // what the unused header DIFAT slots hold
  size_t Prefix = 0;                       // bytes before the compound file
  uint32_t Cutoff = 4096;
  bool FatFirst = false;  // FAT and DIFAT first, entries sorted by name
};

struct Built {
  Bytes Data;
  size_t HeaderOffset = 0;
  uint32_t FatSector = 0;  // first FAT sector (the FAT lies in consecutive sectors)
  uint32_t FatSectors = 0, DifatSectors = 0;
  uint32_t DirSector = 0;  // first directory sector
  uint32_t MiniFatSector = kEnd;
  std::vector<uint32_t> FirstSector;           // per entry as given (sector or mini-sector)
  std::map<std::u16string, uint32_t> StartOf;  // by name: first sector or mini-sector
  std::map<std::u16string, int32_t> EntryOf;   // by name: directory entry number
  size_t SectorPos(uint32_t s) const { return HeaderOffset + 512 + static_cast<size_t>(s) * 512; }
  size_t FatEntryPos(uint32_t s) const { return SectorPos(FatSector) + static_cast<size_t>(s) * 4; }
  size_t DirEntryPos(uint32_t sid) const { return SectorPos(DirSector) + static_cast<size_t>(sid) * 128; }
};

inline Built Build(std::vector<Entry> entries, const Options& opt = {}) {
  const uint32_t S = 512, M = 64;
  if (opt.FatFirst) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return CompareNames(a.Name, b.Name) < 0; });
  }
  const size_t n = entries.size();
  Built r;
  r.FirstSector.assign(n, kEnd);
  auto sectorsFor = [&](size_t bytes) { return static_cast<uint32_t>((bytes + S - 1) / S); };
  auto isSmall = [&](const Entry& e) { return e.Type == 2 && !e.Data.empty() && e.Data.size() < opt.Cutoff; };

  // The mini stream and the MiniFAT.
  Bytes mini;
  std::vector<uint32_t> miniFat;
  for (size_t i = 0; i < n; ++i) {
    if (!isSmall(entries[i])) continue;
    const uint32_t count = static_cast<uint32_t>((entries[i].Data.size() + M - 1) / M);
    const uint32_t first = static_cast<uint32_t>(miniFat.size());
    r.FirstSector[i] = first;
    for (uint32_t k = 0; k < count; ++k) miniFat.push_back(k + 1 < count ? first + k + 1 : kEnd);
    mini.insert(mini.end(), entries[i].Data.begin(), entries[i].Data.end());
    mini.resize(static_cast<size_t>(first + count) * M, 0);
  }
  Bytes miniFatBytes(static_cast<size_t>(sectorsFor(miniFat.size() * 4)) * S, 0);
  for (size_t k = 0; k < miniFatBytes.size() / 4; ++k)
    Put32(miniFatBytes, 4 * k, k < miniFat.size() ? miniFat[k] : kFree);
  const uint32_t dirSectors = static_cast<uint32_t>((n + 1 + 3) / 4);

  // The chains in file order; the FAT (and DIFAT) first or last.
  struct Chain {
    const Bytes* data;  // none for the directory, written afterwards
    uint32_t sectors;
    uint32_t first = kEnd;
  };
  std::vector<Chain> chains;
  Chain dir{nullptr, dirSectors}, miniFatChain{&miniFatBytes, sectorsFor(miniFatBytes.size())},
      miniStream{&mini, sectorsFor(mini.size())};
  std::vector<size_t> large;
  for (size_t i = 0; i < n; ++i)
    if (entries[i].Type == 2 && entries[i].Data.size() >= opt.Cutoff) large.push_back(i);
  std::vector<Chain> largeChains;
  for (size_t i : large) largeChains.push_back({&entries[i].Data, sectorsFor(entries[i].Data.size())});
  uint32_t data = dir.sectors + miniFatChain.sectors + miniStream.sectors;
  for (const Chain& c : largeChains) data += c.sectors;
  uint32_t f = 1, d = 0;
  for (;;) {
    const uint32_t nf = (data + f + d + 127) / 128;
    const uint32_t nd = nf > 109 ? (nf - 109 + 126) / 127 : 0;
    if (nf == f && nd == d) break;
    f = nf;
    d = nd;
  }
  r.FatSectors = f;
  r.DifatSectors = d;
  const uint32_t total = f + d + data;
  std::vector<uint32_t> fat(static_cast<size_t>(f) * 128, kFree);
  uint32_t next = 0;
  auto place = [&](Chain& c) {
    if (c.sectors == 0) return;
    c.first = next;
    for (uint32_t k = 0; k < c.sectors; ++k, ++next) fat[next] = k + 1 < c.sectors ? next + 1 : kEnd;
  };
  uint32_t difatStart = kEnd;
  auto placeFat = [&]() {
    r.FatSector = next;
    for (uint32_t k = 0; k < f; ++k) fat[next++] = kFatSect;
    if (d) difatStart = next;
    for (uint32_t k = 0; k < d; ++k) fat[next++] = kDifSect;
  };
  if (opt.FatFirst) {
    placeFat();
    place(dir);
    place(miniFatChain);
    place(miniStream);
    for (Chain& c : largeChains) place(c);
  } else {
    place(miniStream);
    for (Chain& c : largeChains) place(c);
    place(miniFatChain);
    place(dir);
    placeFat();
  }
  for (size_t k = 0; k < large.size(); ++k) r.FirstSector[large[k]] = largeChains[k].first;
  r.DirSector = dir.first;
  r.MiniFatSector = miniFatChain.first;

  r.HeaderOffset = opt.Prefix;
  Bytes& b = r.Data;
  b.assign(opt.Prefix + 512 + static_cast<size_t>(total) * S, 0);
  std::fill(b.begin(), b.begin() + static_cast<long>(opt.Prefix), 0xAA);
  const size_t h = opt.Prefix;
  const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(sig, sig + 8, b.begin() + static_cast<long>(h));
  Put16(b, h + 24, 0x3E);
  Put16(b, h + 26, 3);
  Put16(b, h + 28, 0xFFFE);
  Put16(b, h + 30, 9);
  Put16(b, h + 32, 6);
  Put32(b, h + 44, f);
  Put32(b, h + 48, r.DirSector);
  Put32(b, h + 56, opt.Cutoff);
  Put32(b, h + 60, r.MiniFatSector);
  Put32(b, h + 64, miniFatChain.sectors);
  Put32(b, h + 68, difatStart);
  Put32(b, h + 72, d);
  for (uint32_t k = 0; k < 109; ++k) Put32(b, h + 76 + 4 * k, k < f ? r.FatSector + k : opt.HeaderDifatFill);
  for (uint32_t j = 0; j < d; ++j) {
    const size_t p = r.SectorPos(difatStart + j);
    for (uint32_t k = 0; k < 127; ++k) {
      const uint32_t idx = 109 + j * 127 + k;
      Put32(b, p + 4 * k, idx < f ? r.FatSector + idx : kFree);
    }
    Put32(b, p + 508, j + 1 < d ? difatStart + j + 1 : kEnd);
  }
  for (size_t k = 0; k < fat.size(); ++k) Put32(b, r.FatEntryPos(static_cast<uint32_t>(k)), fat[k]);
  auto copyChain = [&](const Chain& c) {
    if (c.data && !c.data->empty())
      std::copy(c.data->begin(), c.data->end(), b.begin() + static_cast<long>(r.SectorPos(c.first)));
  };
  copyChain(miniFatChain);
  copyChain(miniStream);
  for (const Chain& c : largeChains) copyChain(c);

  // Directory: the root, then the entries; the children of a storage hang as a chain of right siblings.
  for (uint32_t i = 0; i < dirSectors * 4; ++i) {
    const size_t p = r.DirEntryPos(i);
    Put32(b, p + 68, kFree);
    Put32(b, p + 72, kFree);
    Put32(b, p + 76, kFree);
  }
  auto writeEntry = [&](size_t sid, const std::u16string& name, uint8_t type, uint32_t first, uint32_t size) {
    const size_t p = r.DirEntryPos(static_cast<uint32_t>(sid));
    for (size_t k = 0; k < name.size() && k < 31; ++k) Put16(b, p + 2 * k, name[k]);
    Put16(b, p + 64, static_cast<uint16_t>((std::min<size_t>(name.size(), 31) + 1) * 2));
    b[p + 66] = type;
    b[p + 67] = 1;
    Put32(b, p + 116, first);
    Put32(b, p + 120, size);
  };
  writeEntry(0, u"Root Entry", 5, miniStream.first, static_cast<uint32_t>(mini.size()));
  for (size_t i = 0; i < n; ++i) {
    writeEntry(i + 1, entries[i].Name, entries[i].Type, r.FirstSector[i],
               static_cast<uint32_t>(entries[i].Data.size()));
    r.EntryOf[entries[i].Name] = static_cast<int32_t>(i + 1);
    r.StartOf[entries[i].Name] = r.FirstSector[i];
  }
  for (int parent = -1; parent < static_cast<int>(n); ++parent) {
    size_t prev = 0;
    for (size_t i = 0; i < n; ++i) {
      if (entries[i].Parent != parent) continue;
      if (prev == 0)
        Put32(b, r.DirEntryPos(static_cast<uint32_t>(parent + 1)) + 76, static_cast<uint32_t>(i + 1));
      else
        Put32(b, r.DirEntryPos(static_cast<uint32_t>(prev)) + 72, static_cast<uint32_t>(i + 1));
      prev = i + 1;
    }
  }
  return r;
}

// Streams directly under the root, FAT first.
inline Built BuildCompoundFile(const std::vector<std::pair<std::u16string, Bytes>>& streams) {
  std::vector<Entry> entries;
  for (const auto& [name, data] : streams) entries.push_back({name, data});
  Options opt;
  opt.FatFirst = true;
  return Build(std::move(entries), opt);
}

// Bytes 0, 1, 2, ... (mod 251) from seed, so that misplaced sectors show.
inline Bytes Pattern(size_t n, uint8_t seed = 0) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i + seed) % 251);
  return v;
}

}  // namespace cfbtest
