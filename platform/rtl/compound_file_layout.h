// The published layout of a compound file (OLE2 structured storage): the special sector numbers, the
// offsets of the header fields and of the fields of a 128-byte directory entry. Constants only: each
// engine keeps its own reader and includes this for the facts of the format.
#pragma once

#include <cstdint>

namespace rtl::cfb {

// Special sector numbers in the allocation tables.
inline constexpr uint32_t kMaxRegularSector = 0xFFFFFFFAu;
inline constexpr uint32_t kDifSect = 0xFFFFFFFCu;     // a sector of the DIFAT
inline constexpr uint32_t kFatSect = 0xFFFFFFFDu;     // a sector of the FAT
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;  // the last sector of a chain
inline constexpr uint32_t kFreeSect = 0xFFFFFFFFu;    // an unused sector
inline constexpr uint32_t kNoStream = 0xFFFFFFFFu;    // no sibling or child in the directory tree

inline constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The header: 512 bytes at the start of the file; with 4096-byte sectors the rest of the first
// sector is zero.
namespace header {
inline constexpr uint32_t kSize = 512;
inline constexpr uint32_t kSignature = 0;          // 8 bytes
inline constexpr uint32_t kMinorVersion = 24;      // 16 bits
inline constexpr uint32_t kMajorVersion = 26;      // 16 bits: 3 (512-byte sectors) or 4 (4096)
inline constexpr uint32_t kByteOrder = 28;         // 16 bits: 0xFFFE
inline constexpr uint32_t kSectorShift = 30;       // 16 bits: 9 or 12
inline constexpr uint32_t kMiniSectorShift = 32;   // 16 bits: 6
inline constexpr uint32_t kDirectorySectors = 40;  // 32 bits: 0 for 512-byte sectors
inline constexpr uint32_t kFatSectors = 44;        // 32 bits
inline constexpr uint32_t kFirstDirectorySector = 48;
inline constexpr uint32_t kTransaction = 52;
inline constexpr uint32_t kMiniStreamCutoff = 56;  // 32 bits: 4096
inline constexpr uint32_t kFirstMiniFatSector = 60;
inline constexpr uint32_t kMiniFatSectors = 64;
inline constexpr uint32_t kFirstDifatSector = 68;
inline constexpr uint32_t kDifatSectors = 72;
inline constexpr uint32_t kDifat = 76;       // the first 109 FAT sector numbers
inline constexpr uint32_t kFieldBytes = 76;  // header bytes before the header DIFAT
inline constexpr uint32_t kDifatCount = 109;
inline constexpr uint32_t kDifatBytes = kDifatCount * 4;
inline constexpr uint32_t kMiniStreamCutoffValue = 4096;
}  // namespace header

// One directory entry.
namespace entry {
inline constexpr uint32_t kSize = 128;
inline constexpr uint32_t kName = 0;  // 32 UTF-16 code units, terminated
inline constexpr uint32_t kNameMaxBytes = 64;
inline constexpr uint32_t kNameBytes = 64;  // 16 bits: name length in bytes with the terminator
inline constexpr uint32_t kType = 66;       // 8 bits, see below
inline constexpr uint32_t kColour = 67;     // 8 bits: 0 red, 1 black
inline constexpr uint32_t kLeft = 68;       // 32 bits
inline constexpr uint32_t kRight = 72;      // 32 bits
inline constexpr uint32_t kChild = 76;      // 32 bits
inline constexpr uint32_t kClassId = 80;    // 16 bytes
inline constexpr uint32_t kStateBits = 96;
inline constexpr uint32_t kCreated = 100;   // 8 bytes
inline constexpr uint32_t kModified = 108;  // 8 bytes
inline constexpr uint32_t kStartSector = 116;
inline constexpr uint32_t kSizeLow = 120;   // 32 bits
inline constexpr uint32_t kSizeHigh = 124;  // 32 bits: 0 for 512-byte sectors

inline constexpr uint8_t kTypeUnused = 0;
inline constexpr uint8_t kTypeStorage = 1;
inline constexpr uint8_t kTypeStream = 2;
inline constexpr uint8_t kTypeRoot = 5;
}  // namespace entry

}  // namespace rtl::cfb
