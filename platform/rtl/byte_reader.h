// Little-endian values in byte buffers: the one place where the program decodes and bounds-checks
// fixed-width fields of binary files.
//
// Checked reads take the caller's overrun hook, a function that raises the caller's own error (an
// engine's "range error", a container's "file is corrupt" …); a read never returns data from outside
// the buffer. The unchecked loads are for callers that have already proved the bytes are there.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

#include "platform/rtl/errors.h"

namespace rtl {

// Raised by the default overrun hook.
class EByteOverrun : public Exception {
 public:
  using Exception::Exception;
};

// Raises the caller's error when a read would pass the end of its buffer. A hook should not return;
// if it does, EByteOverrun is raised after it.
using ByteOverrunHook = void (*)();

[[noreturn]] void RaiseByteOverrun();

template <class T>
concept LittleEndianValue = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

namespace byte_detail {
// The unsigned integer of the same size as T.
template <class T>
using Bits =
    std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>,
                                            std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>, T>>;

template <class U>
constexpr U ByteSwap(U v) {
  U r = 0;
  for (size_t i = 0; i < sizeof(U); ++i, v = static_cast<U>(v >> 8))
    r = static_cast<U>((r << 8) | (v & 0xFF));
  return r;
}

// The bits of a value stored in the given byte order, as this machine holds them.
template <class U, std::endian Order>
constexpr U FromOrder(U v) {
  if constexpr (std::endian::native != Order && sizeof(U) > 1) return ByteSwap(v);
  return v;
}
}  // namespace byte_detail

// True when width bytes from offset lie inside size bytes; a negative offset never does.
constexpr bool BytesFit(size_t size, int64_t offset, size_t width) {
  return offset >= 0 && static_cast<uint64_t>(offset) <= size && width <= size - static_cast<size_t>(offset);
}

// The value stored little-endian at p. Unchecked: the caller has proved that sizeof(T) bytes are there.
template <LittleEndianValue T>
inline T LoadLE(const uint8_t* p) {
  byte_detail::Bits<T> v;
  std::memcpy(&v, p, sizeof v);
  return std::bit_cast<T>(byte_detail::FromOrder<decltype(v), std::endian::little>(v));
}

// Stores the value little-endian at p. Unchecked, like LoadLE.
template <LittleEndianValue T>
inline void StoreLE(uint8_t* p, T value) {
  const auto v = byte_detail::FromOrder<byte_detail::Bits<T>, std::endian::little>(
      std::bit_cast<byte_detail::Bits<T>>(value));
  std::memcpy(p, &v, sizeof v);
}

// The value stored big-endian at p (a few formats keep some fields so). Unchecked, like LoadLE.
template <LittleEndianValue T>
inline T LoadBE(const uint8_t* p) {
  byte_detail::Bits<T> v;
  std::memcpy(&v, p, sizeof v);
  return std::bit_cast<T>(byte_detail::FromOrder<decltype(v), std::endian::big>(v));
}

[[noreturn]] inline void Overrun(ByteOverrunHook onOverrun) {
  if (onOverrun) onOverrun();
  RaiseByteOverrun();
}

// The value at offset; onOverrun is called when it does not lie wholly inside bytes.
template <LittleEndianValue T>
inline T ReadLE(std::span<const uint8_t> bytes, int64_t offset, ByteOverrunHook onOverrun = nullptr) {
  if (!BytesFit(bytes.size(), offset, sizeof(T))) Overrun(onOverrun);
  return LoadLE<T>(bytes.data() + offset);
}

// The value at offset, or nothing when it does not lie wholly inside bytes.
template <LittleEndianValue T>
inline std::optional<T> TryReadLE(std::span<const uint8_t> bytes, int64_t offset) {
  if (!BytesFit(bytes.size(), offset, sizeof(T))) return std::nullopt;
  return LoadLE<T>(bytes.data() + offset);
}

// The value at offset, or fallback when it does not lie wholly inside bytes (for kept bodies whose
// short fields read as 0).
template <LittleEndianValue T>
inline T ReadLEOr(std::span<const uint8_t> bytes, int64_t offset, T fallback = T{}) {
  return BytesFit(bytes.size(), offset, sizeof(T)) ? LoadLE<T>(bytes.data() + offset) : fallback;
}

// Stores the value at offset; onOverrun is called when it does not lie wholly inside bytes.
template <LittleEndianValue T>
inline void WriteLE(std::span<uint8_t> bytes, int64_t offset, T value, ByteOverrunHook onOverrun = nullptr) {
  if (!BytesFit(bytes.size(), offset, sizeof(T))) Overrun(onOverrun);
  StoreLE<T>(bytes.data() + offset, value);
}

// A cursor over a byte span: each read checks the bytes left and moves past the value.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes, ByteOverrunHook onOverrun = nullptr)
      : bytes_(bytes), onOverrun_(onOverrun) {}

  size_t Size() const { return bytes_.size(); }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return bytes_.size() - pos_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  std::span<const uint8_t> Bytes() const { return bytes_; }

  // Moves to an absolute offset (at most the end).
  void Seek(size_t offset) {
    if (offset > bytes_.size()) Overrun(onOverrun_);
    pos_ = offset;
  }
  void Skip(size_t count) {
    Require(count);
    pos_ += count;
  }
  // Calls the hook unless count bytes are left.
  void Require(size_t count) const {
    if (count > Remaining()) Overrun(onOverrun_);
  }

  template <LittleEndianValue T>
  T Read() {
    Require(sizeof(T));
    const T v = LoadLE<T>(bytes_.data() + pos_);
    pos_ += sizeof(T);
    return v;
  }
  uint8_t U8() { return Read<uint8_t>(); }
  uint16_t U16() { return Read<uint16_t>(); }
  uint32_t U32() { return Read<uint32_t>(); }
  uint64_t U64() { return Read<uint64_t>(); }
  int16_t I16() { return Read<int16_t>(); }
  int32_t I32() { return Read<int32_t>(); }
  int64_t I64() { return Read<int64_t>(); }
  double F64() { return Read<double>(); }

  // The next count bytes (a view into the buffer).
  std::span<const uint8_t> Take(size_t count) {
    Require(count);
    const auto s = bytes_.subspan(pos_, count);
    pos_ += count;
    return s;
  }

  // The value at an absolute offset, without moving.
  template <LittleEndianValue T>
  T At(int64_t offset) const {
    return ReadLE<T>(bytes_, offset, onOverrun_);
  }

 private:
  std::span<const uint8_t> bytes_;
  ByteOverrunHook onOverrun_;
  size_t pos_ = 0;
};

}  // namespace rtl
