// Builds small zip archives in memory for the tests of the zip and package readers.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include "workbook/foundations/streams.h"

namespace workbook {
namespace testzip {

// A small zip writer for hand-made archives.
struct Entry {
  std::string name;
  TBytes data;
  // Chooses method 8 with packed data or method 0 with the bytes as they are, unless Build is
  // given its own method number.
  bool deflate = true;
};
struct Built {
  TBytes bytes;
  std::vector<size_t> centralOffsets;  // position of each central header
  std::vector<size_t> dataOffsets;     // position of each entry's data
};

// Zip numbers are little-endian, so the low byte goes first; bits above the low 16 are dropped.
inline void Put16(TBytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// 0x04034B50 comes out as 50 4B 03 04, the "PK" signature of a local header.
inline void Put32(TBytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Overwrites four bytes in place, so the archive keeps its length and recorded offsets stay right;
// at + 3 must lie inside b.
inline void Set32(TBytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const TBytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline TBytes Deflate(const TBytes& data) {
  z_stream zs{};
  // Negative window bits give raw deflate data without the zlib header and trailer, which is the
  // form a zip entry holds.
  deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets the single Z_FINISH call below complete the stream.
  TBytes out(deflateBound(&zs, data.size()) + 16);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The default 0xFFFF derives the method from each entry; another value goes into both headers but
// leaves the data as deflate chose.
inline Built Build(const std::vector<Entry>& entries, uint16_t method = 0xFFFF) {
  Built r;
  std::vector<uint32_t> offsets, crcs, csizes;
  for (const auto& e : entries) {
    TBytes packed = e.deflate ? Deflate(e.data) : e.data;
    // The checksum covers the unpacked bytes, also for a deflated entry.
    uint32_t crc = static_cast<uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size())));
    // Taken before the signature is written, because the central header must point at the start of
    // the local one.
    offsets.push_back(static_cast<uint32_t>(r.bytes.size()));
    Put32(r.bytes, 0x04034B50);
    Put16(r.bytes, 20);
    Put16(r.bytes, 0);
    Put16(r.bytes, method != 0xFFFF ? method : (e.deflate ? 8 : 0));
    Put32(r.bytes, 0);
    Put32(r.bytes, crc);
    Put32(r.bytes, static_cast<uint32_t>(packed.size()));
    Put32(r.bytes, static_cast<uint32_t>(e.data.size()));
    Put16(r.bytes, static_cast<uint32_t>(e.name.size()));
    Put16(r.bytes, 0);
    r.bytes.insert(r.bytes.end(), e.name.begin(), e.name.end());
    r.dataOffsets.push_back(r.bytes.size());
    r.bytes.insert(r.bytes.end(), packed.begin(), packed.end());
    crcs.push_back(crc);
    csizes.push_back(static_cast<uint32_t>(packed.size()));
  }
  size_t cd = r.bytes.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    r.centralOffsets.push_back(r.bytes.size());
    Put32(r.bytes, 0x02014B50);
    Put16(r.bytes, 20);
    Put16(r.bytes, 20);
    Put16(r.bytes, 0);
    Put16(r.bytes, method != 0xFFFF ? method : (e.deflate ? 8 : 0));
    Put32(r.bytes, 0);
    Put32(r.bytes, crcs[i]);
    Put32(r.bytes, csizes[i]);
    Put32(r.bytes, static_cast<uint32_t>(e.data.size()));
    Put16(r.bytes, static_cast<uint32_t>(e.name.size()));
    // This zero spans two 16-bit fields, the extra and comment lengths, so the name is the only
    // variable part of the header.
    Put32(r.bytes, 0);
    Put32(r.bytes, 0);
    Put32(r.bytes, 0);
    Put32(r.bytes, offsets[i]);
    r.bytes.insert(r.bytes.end(), e.name.begin(), e.name.end());
  }
  size_t cdSize = r.bytes.size() - cd;
  Put32(r.bytes, 0x06054B50);
  Put32(r.bytes, 0);
  Put16(r.bytes, static_cast<uint32_t>(entries.size()));
  Put16(r.bytes, static_cast<uint32_t>(entries.size()));
  Put32(r.bytes, static_cast<uint32_t>(cdSize));
  Put32(r.bytes, static_cast<uint32_t>(cd));
  // With no comment the end record is exactly 22 bytes, which tests use to find its fields from
  // the end.
  Put16(r.bytes, 0);
  return r;
}

inline TBytes Text(const std::string& s) { return TBytes(s.begin(), s.end()); }

}  // namespace testzip
}  // namespace workbook
