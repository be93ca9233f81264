// Little-endian values, bounded counters and BIFF8 Unicode strings in record buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xls_compact {

// The 4-byte header of every BIFF record: id and the byte length of the data that follows.
struct TRecordHeader {
  uint16_t Id = 0;
  uint16_t Size = 0;
};

// A record buffer addressed by byte offset, and a reference to one.
using ArrayOfByte = std::vector<uint8_t>;
using PArrayOfByte = uint8_t*;

// Raises "Error reading record": the overrun hook of checked reads in record data.
[[noreturn]] void RaiseReadingRecord();

// ---- Values at a byte offset ----
// The pointer forms do not check the offset: callers keep it inside record data they own.
// The vector forms check that the value lies inside the vector and raise "Error reading record".
void BiffSetWord(uint8_t* buffer, size_t offset, uint32_t value);  // stores the low 16 bits
void BiffSetDWord(uint8_t* buffer, size_t offset, uint32_t value);
void BiffSetWord(ArrayOfByte& buffer, size_t offset, uint32_t value);
void BiffSetDWord(ArrayOfByte& buffer, size_t offset, uint32_t value);

// ---- Bounded counters ----
// The new value (old + delta, computed wide) must lie in 0..maximum; otherwise "Too many entries for
// this kind of record (%d out of a maximum of %d)" is raised with the new value and the maximum, and
// nothing is stored.
void BiffIncWordChecked(uint8_t* buffer, size_t offset, int32_t delta, int32_t maximum);
void BiffIncByteChecked(uint8_t* buffer, size_t offset, int32_t delta, int32_t maximum);
void IncWordChecked(uint16_t& value, int32_t delta, int32_t maximum);
void BiffIncWordChecked(ArrayOfByte& buffer, size_t offset, int32_t delta, int32_t maximum);
void BiffIncByteChecked(ArrayOfByte& buffer, size_t offset, int32_t delta, int32_t maximum);
// Adds the delta to the 32-bit value without a check (wraps).
void BiffIncDWord(uint8_t* buffer, size_t offset, int32_t delta);
void BiffIncDWord(ArrayOfByte& buffer, size_t offset, int32_t delta);
// Adds the delta; the result is the maximum when the sum is above it, the minimum when below it.
void IncWordClamped(uint16_t& value, int32_t delta, int32_t maximum, int32_t minimum);

// ---- BIFF8 Unicode strings ----
// Layout at the offset: the character count (none when lengthGiven, else 16-bit when twoByteLength,
// else 8-bit), the option byte (bit 0: 16-bit characters, bit 2: far-east data, bit 3: rich text),
// the 16-bit run count (rich text), the 32-bit far-east size (far-east), the characters, 4 bytes per
// run, the far-east data.
//
// bufferSize is the number of valid bytes in the buffer: every part of the string is checked against
// it and a string that runs past it raises "Error reading record".
size_t BiffStringSize(bool twoByteLength, const uint8_t* buffer, size_t bufferSize, size_t offset,
                      bool lengthGiven, uint32_t givenLength);
size_t BiffStringSize(bool twoByteLength, const ArrayOfByte& buffer, size_t offset, bool lengthGiven,
                      uint32_t givenLength);
// The string's characters (compressed ones widened by CompressedToWide) and the bytes it occupies;
// runs and far-east data are skipped.
void BiffReadString(bool twoByteLength, const uint8_t* buffer, size_t bufferSize, size_t offset,
                    bool lengthGiven, uint32_t givenLength, std::u16string& text, size_t& byteSize);
void BiffReadString(bool twoByteLength, const ArrayOfByte& buffer, size_t offset, bool lengthGiven,
                    uint32_t givenLength, std::u16string& text, size_t& byteSize);

// The same string's characters appended to text, which keeps what it held and its room.
void BiffAppendString(bool twoByteLength, const uint8_t* buffer, size_t bufferSize, size_t offset,
                      std::u16string& text, size_t& byteSize);

// True when any character is above 255 (the text needs 16-bit storage).
bool IsWideString(std::u16string_view text);
// The low byte of each character.
std::string WideToCompressed(std::u16string_view text);
// One byte per character from the offset on; a character above 255 is written as '?'. The pointer form
// does not check; the vector form raises "Error reading record" when the text does not fit.
void WideToCompressedAt(std::u16string_view text, uint8_t* buffer, size_t offset);
void WideToCompressedAt(std::u16string_view text, ArrayOfByte& buffer, size_t offset);
// Bytes 0..255 become U+0000..U+00FF; no code page is applied.
std::u16string CompressedToWide(std::string_view bytes);

}  // namespace xls_compact
