// Records of a client data set in memory: fixed 16-byte cells, text and bytes in append-only pools
// (no heap allocation per value), records addressed by id, the natural order a list of ids.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cds/dataset.h"

namespace cds {

// Packed to 9 bytes: a million records of eight fields take 72 MB of cells.
struct __attribute__((packed)) Cell {
  union {
    int64_t i;
    double d;
    struct {
      uint32_t off;  // text: offset in ClientStore::text; binary: offset in ClientStore::bytes
      uint32_t len;  // text: char16 units; binary: bytes
    };
  };
  uint8_t null = 1;
  Cell() : i(0) {}
};
static_assert(sizeof(Cell) == 9);

// Pools are addressed with 32-bit offsets.
inline constexpr size_t kMaxPool = 0xFFFFFFFFu;

// How a kind is held in a cell.
enum class Slot : uint8_t { Int, Float, Bool, Date, Text, Bytes, None };

inline Slot SlotOf(TFieldType t) {
  if (IsIntegerKind(t)) return Slot::Int;
  if (IsFloatKind(t)) return Slot::Float;
  if (t == ftBoolean) return Slot::Bool;
  if (IsDateTimeKind(t)) return Slot::Date;
  if (IsStringKind(t) || IsTextBlobKind(t)) return Slot::Text;
  if (IsBinaryBlobKind(t)) return Slot::Bytes;
  return Slot::None;
}

struct ClientStore {
  size_t nf = 0;
  std::vector<Slot> slots;        // per field
  std::vector<Cell> cells;        // record r, field f at r * nf + f
  std::vector<uint32_t> natural;  // live record ids in natural order
  std::u16string text;            // pool of text values
  std::vector<uint8_t> bytes;     // pool of binary values
  size_t records = 0;             // ids handed out (live or not)

  void Reset(const TFieldDefs& defs) {
    nf = static_cast<size_t>(defs.Count());
    slots.clear();
    for (const auto& d : defs) slots.push_back(SlotOf(d.DataType));
    cells.clear();
    natural.clear();
    text.clear();
    bytes.clear();
    records = 0;
  }
  uint32_t NewRecord() {
    cells.resize(cells.size() + nf);
    return static_cast<uint32_t>(records++);
  }
  Cell* Row(uint32_t id) { return cells.data() + static_cast<size_t>(id) * nf; }
  const Cell* Row(uint32_t id) const { return cells.data() + static_cast<size_t>(id) * nf; }

  static void CheckPool(size_t used, size_t more) {
    if (more > kMaxPool - used)
      throw EDatabaseError("The data set holds more than 4 GB of text or binary values");
  }
  std::u16string_view Text(const Cell& c) const { return std::u16string_view(text).substr(c.off, c.len); }
  const uint8_t* Bytes(const Cell& c) const { return bytes.data() + c.off; }

  void SetText(Cell& c, std::u16string_view s) {
    CheckPool(text.size(), s.size());
    c.off = static_cast<uint32_t>(text.size());
    c.len = static_cast<uint32_t>(s.size());
    text.append(s);
    c.null = 0;
  }
  void SetBytes(Cell& c, const uint8_t* p, size_t n) {
    CheckPool(bytes.size(), n);
    c.off = static_cast<uint32_t>(bytes.size());
    c.len = static_cast<uint32_t>(n);
    bytes.insert(bytes.end(), p, p + n);
    c.null = 0;
  }
};

// Packets. Readers fill defs and store and throw EDatabaseError naming `name` when the bytes are
// not a packet or are cut short; writers write every live record in natural order.
void ReadBinaryPacket(const uint8_t* data, size_t size, const std::string& name, TFieldDefs& defs,
                      ClientStore& store);
void ReadXmlPacket(const uint8_t* data, size_t size, const std::string& name, TFieldDefs& defs,
                   ClientStore& store);
std::vector<uint8_t> WriteBinaryPacket(const TFieldDefs& defs, const ClientStore& store);
std::vector<uint8_t> WriteXmlPacket(const TFieldDefs& defs, const ClientStore& store);

}  // namespace cds
