// Little-endian values appended to byte buffers: the one place where the program lays out fixed-width
// fields of the binary files it writes, beside byte_reader.h, which reads them (and holds the in-place
// stores, StoreLE and the checked WriteLE, next to the loads they mirror).
//
// A value is given as the field's type: AppendLE<uint16_t>(out, column) writes two bytes whatever the
// type of column, an integer wider than the field keeping its low bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/rtl/byte_reader.h"

namespace rtl {

// Appends the value, low byte first.
template <LittleEndianValue T>
inline void AppendLE(std::vector<uint8_t>& out, T value) {
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  StoreLE<T>(out.data() + at, value);
}

// Stores the value big-endian at p (a few formats keep some fields so). Unchecked, like StoreLE.
template <LittleEndianValue T>
inline void StoreBE(uint8_t* p, T value) {
  const auto v = byte_detail::FromOrder<byte_detail::Bits<T>, std::endian::big>(
      std::bit_cast<byte_detail::Bits<T>>(value));
  std::memcpy(p, &v, sizeof v);
}

// Appends each code unit of the text, two bytes each, low byte first.
inline void AppendUtf16LE(std::vector<uint8_t>& out, std::u16string_view text) {
  const size_t at = out.size();
  out.resize(at + 2 * text.size());
  for (size_t i = 0; i < text.size(); ++i) StoreLE<uint16_t>(out.data() + at + 2 * i, text[i]);
}

}  // namespace rtl
