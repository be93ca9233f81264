// Records of a client data set in memory: packed 9-byte cells, text and bytes in append-only pools
// (no heap allocation per value), records addressed by id, the natural order a list of ids. A record
// keeps cells for its fields that are not null only: a null field takes one bit.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cds/dataset.h"
#include "platform/rtl/memory.h"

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
  std::vector<uint32_t> natural;  // live record ids in natural order
  std::u16string text;            // pool of text values
  std::vector<uint8_t> bytes;     // pool of binary values
  size_t records = 0;             // ids handed out (live or not)
  // While a file is read into the store: the memory its load may take.
  const rtl::TLoadMemoryWatch* loadMemory = nullptr;

  void Reset(const TFieldDefs& defs) {
    nf = static_cast<size_t>(defs.Count());
    words_ = (nf + 63) / 64;
    slots.clear();
    for (const auto& d : defs) slots.push_back(SlotOf(d.DataType));
    cells_.clear();
    present_.clear();
    starts_.clear();
    natural.clear();
    text.clear();
    bytes.clear();
    records = 0;
  }
  // Room for records, and for cells of values that are not null.
  void Reserve(size_t moreRecords) {
    starts_.reserve(starts_.size() + moreRecords);
    present_.reserve(present_.size() + moreRecords * words_);
  }

  // The cell of field f of record id (a null cell when the field is null).
  Cell Get(uint32_t id, size_t f) const {
    const uint64_t* bits = present_.data() + static_cast<size_t>(id) * words_;
    const size_t word = f >> 6;
    const uint64_t bit = uint64_t{1} << (f & 63);
    if ((bits[word] & bit) == 0) return Cell();
    size_t rank = static_cast<size_t>(std::popcount(bits[word] & (bit - 1)));
    for (size_t w = 0; w < word; ++w) rank += static_cast<size_t>(std::popcount(bits[w]));
    return cells_[starts_[id] + rank];
  }
  // All nf cells of record id into out.
  void Fetch(uint32_t id, Cell* out) const {
    const uint64_t* bits = present_.data() + static_cast<size_t>(id) * words_;
    const Cell* from = cells_.data() + starts_[id];
    for (size_t f = 0; f < nf; ++f) out[f] = (bits[f >> 6] >> (f & 63)) & 1 ? *from++ : Cell();
  }
  // A new record of the nf cells of row (its null cells take none); its id.
  uint32_t AddRecord(const Cell* row) {
    present_.resize(present_.size() + words_, 0);
    starts_.push_back(0);
    const auto id = static_cast<uint32_t>(records++);
    Place(id, row, false);
    return id;
  }
  // Record id takes the nf cells of row: in its place when they need no more cells than it had.
  void SetRecord(uint32_t id, const Cell* row) { Place(id, row, true); }

  // While a file is read: its load may take no more memory than loadMemory allows (looked at every
  // few thousand records), else it is refused as a workbook's load is.
  void LookAtMemory(const std::string& name) const {
    if (loadMemory && loadMemory->Exceeded())
      throw EDatabaseError(
          "The file \"" + name + "\" is too large to open: reading it would take more than the " +
          std::to_string(loadMemory->LimitMegabytes()) + " MB of memory this computer can give it.");
  }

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

 private:
  void Place(uint32_t id, const Cell* row, bool reuse) {
    uint64_t* bits = present_.data() + static_cast<size_t>(id) * words_;
    size_t had = 0;
    for (size_t w = 0; w < words_; ++w) had += static_cast<size_t>(std::popcount(bits[w]));
    size_t count = 0;
    for (size_t f = 0; f < nf; ++f) count += row[f].null ? 0 : 1;
    size_t at = starts_[id];
    if (!reuse || count > had) {
      at = cells_.size();
      cells_.resize(cells_.size() + count);
      starts_[id] = at;
    }
    for (size_t w = 0; w < words_; ++w) bits[w] = 0;
    for (size_t f = 0; f < nf; ++f) {
      if (row[f].null) continue;
      bits[f >> 6] |= uint64_t{1} << (f & 63);
      cells_[at++] = row[f];
    }
  }

  size_t words_ = 0;
  std::vector<Cell> cells_;        // the cells of values that are not null, each record's in field order
  std::vector<uint64_t> present_;  // words_ words a record: bit f set when field f is not null
  std::vector<size_t> starts_;     // each record's first cell in cells_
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
