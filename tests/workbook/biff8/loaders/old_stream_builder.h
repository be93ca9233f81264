// Old record streams for the tests: records as id and body bytes, little-endian fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace oldtest {

using Bytes = std::vector<uint8_t>;

struct Body {
  Bytes b;
  Body& U8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Body& U16(uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  Body& U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    return U16(static_cast<uint16_t>(v >> 16));
  }
  Body& F64(double v) {
    uint8_t x[8];
    std::memcpy(x, &v, 8);
    b.insert(b.end(), x, x + 8);
    return *this;
  }
  Body& Raw(std::initializer_list<uint8_t> v) {
    b.insert(b.end(), v);
    return *this;
  }
  Body& Raw(const Bytes& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  // 8-bit text with an 8-bit count.
  Body& Str8(const std::string& s) {
    U8(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Body& Str16(const std::string& s) {
    U16(static_cast<uint16_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

struct Stream {
  Bytes b;
  Stream& Rec(uint16_t id, const Body& body) { return Rec(id, body.b); }
  Stream& Rec(uint16_t id, const Bytes& body) {
    b.push_back(static_cast<uint8_t>(id));
    b.push_back(static_cast<uint8_t>(id >> 8));
    b.push_back(static_cast<uint8_t>(body.size()));
    b.push_back(static_cast<uint8_t>(body.size() >> 8));
    b.insert(b.end(), body.begin(), body.end());
    return *this;
  }
};

// A worksheet BOF of BIFF2 (id 0x0009), BIFF3 (0x0209) or BIFF4 (0x0409).
inline Stream Biff2To4Sheet(int version) {
  Stream s;
  const uint16_t id = version == 2 ? 0x0009 : version == 3 ? 0x0209 : 0x0409;
  s.Rec(id, Body().U16(version == 2 ? 0x0002 : 0x0000).U16(0x0010).U16(0));
  return s;
}

// BIFF2 cell header: row, column, three attribute bytes (XF in the low 6 bits of the first).
inline Body Cell2(uint16_t row, uint16_t col, uint8_t xf = 0) {
  return Body().U16(row).U16(col).U8(xf).U8(0).U8(0);
}

}  // namespace oldtest
