// Layout constants of data packets, and the choices made where the layout is not known for sure.
// Every uncertain choice of the readers and writers lives here.
#pragma once

#include <cstdint>

namespace cds::packet {

// Binary header.
inline constexpr uint8_t kSignature[4] = {0x96, 0x19, 0xE0, 0xBD};
inline constexpr int32_t kVersion = 1;
inline constexpr int32_t kHeaderWord8 = 18;
inline constexpr int32_t kHeaderWord18 = 3;
inline constexpr size_t kHeaderSize = 24;

// Type word of fields and properties.
inline constexpr int kTypeMask = 0x3F;
inline constexpr int kVarying = 0x40;
inline constexpr int kArray = 0x80;
enum TypeCode : int {
  kInt = 1,
  kUInt = 2,
  kBool = 3,
  kFloat = 4,
  kBcd = 5,
  kDate = 6,
  kTime = 7,
  kTimeStamp = 8,
  kAnsi = 9,
  kUtf16 = 10,
  kBytes = 11,
  kAdt = 12,
  kArrayType = 13,
  kNested = 14,
  kRef = 15,
};

// Field attributes.
inline constexpr int kAttrHidden = 0x01, kAttrReadOnly = 0x02, kAttrRequired = 0x04, kAttrLink = 0x08;

// Record status byte.
inline constexpr uint8_t kStatusOriginal = 0x01, kStatusDeleted = 0x02, kStatusInserted = 0x04,
                         kStatusModified = 0x08, kStatusUnused = 0x20, kStatusDetailModified = 0x40;
// Field status bits (two per field).
inline constexpr int kFieldNull = 1, kFieldUnchanged = 2;

// Day number of 1899-12-30 when 0001-01-01 is day 1: dates and time stamps count from there.
// (Uncertain for time stamps: checked by round trips of known dates.)
inline constexpr int64_t kDayOfEpoch = 693594;
inline constexpr double kMsPerDay = 86400000.0;
// Dates outside 0001-01-01 .. 9999-12-31 (as days since 1899-12-30) read as null.
inline constexpr double kMinDateTime = -693593.0;
inline constexpr double kMaxDateTime = 2958466.0;  // exclusive

// Uncertain: the length prefix of a UTF-16 string counts bytes (not characters).
inline constexpr bool kUtf16LengthInBytes = true;
// The value written for a true boolean (any non-zero value reads as true).
inline constexpr uint16_t kBoolTrue = 1;
// 8-bit text (names, strings, memos) is written as UTF-8, the system code page; reading takes valid
// UTF-8 as UTF-8 and anything else as Latin-1 bytes.
// Data-set properties written: none (the reader skips whatever it finds).
// XML: times "hh:mm:sszzz", date-times "yyyymmddThh:mm:sszzz", blobs and memos base64, non-ASCII
// text as character references (no encoding in the declaration).

}  // namespace cds::packet
