// Cell texts stored end to end in large blocks rather than one heap string each. Equal texts are
// stored once: adding a text gives the id of an equal one already there. Id 0 is the empty text.
// Texts stay where they are until Clear, so a view of one stays valid while the pool lives; a text
// no cell uses any more keeps its room until then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/sheetgrid/large_alloc.h"

namespace sheetgrid {

class TTextPool {
 public:
  TTextPool();
  TTextPool(const TTextPool& other);
  TTextPool& operator=(const TTextPool& other);
  TTextPool(TTextPool&&) noexcept = default;
  TTextPool& operator=(TTextPool&&) noexcept = default;

  // The id of the text, adding it when no equal text is there.
  uint32_t Add(std::u16string_view text);
  // Adds several texts: ids[i] becomes the id of texts[i]. The look-ups overlap, so a filler that has
  // a row's texts together waits less on memory than one adding them one by one.
  void AddAll(const std::u16string_view* texts, size_t count, uint32_t* ids);
  std::u16string_view Get(uint32_t id) const {
    const TEntry e = entries_[id];
    if (e.Size == 0) return {};
    return {blocks_[e.Pos >> kOffsetBits].get() + (e.Pos & kOffsetMask), e.Size};
  }
  // Distinct texts held, the empty one included.
  size_t Count() const { return entries_.size(); }
  // Bytes the pool holds (blocks, entries and its look-up table).
  size_t Bytes() const;
  // Room for about `texts` more texts of `chars` characters in all, so a filler of known size grows
  // the pool's tables once.
  void Reserve(size_t texts, size_t chars);
  void Clear();

 private:
  // Where a text starts: its block in the high bits, its offset in that block in the low ones. A
  // block holds at most 2^kOffsetBits characters of short texts; a long text has a block of its own
  // and starts at offset 0.
  static constexpr unsigned kOffsetBits = 16;
  static constexpr uint32_t kOffsetMask = (uint32_t(1) << kOffsetBits) - 1;
  struct TEntry {
    uint32_t Pos;
    uint32_t Size;
  };
  static uint32_t HashOf(std::u16string_view text);
  uint32_t AddHashed(std::u16string_view text, uint32_t hash);
  // A slot holds an entry id in its low kIdBits bits and the top bits of the text's hash above them,
  // so most texts that differ are told apart without reading them; a pool of more texts than that
  // holds bare ids.
  static constexpr unsigned kIdBits = 26;
  static constexpr uint32_t kIdMask = (uint32_t(1) << kIdBits) - 1;
  static constexpr size_t kTaggedIds = kIdMask;
  uint32_t SlotOf(uint32_t id, uint32_t hash) const { return tagged_ ? (hash & ~kIdMask) | id : id; }
  // Room for `chars` characters; `pos` receives where it starts.
  char16_t* Room(size_t chars, uint32_t& pos);
  void Grow(size_t slots);

  std::vector<std::unique_ptr<char16_t[]>> blocks_;
  size_t blockBytes_ = 0;
  char16_t* free_ = nullptr;
  size_t left_ = 0;
  size_t freeBlock_ = 0;  // the block free_ points into
  // The large tables come from pages of their own (see large_alloc.h).
  std::vector<TEntry, TLargeAllocator<TEntry>> entries_;
  // Open addressing, a power of two in size, at most three quarters full: tagged entry ids, 0 for an empty
  // slot (the empty text is never looked up).
  using TSlots = std::vector<uint32_t, TLargeAllocator<uint32_t>>;
  TSlots slots_;
  bool tagged_ = true;
};

}  // namespace sheetgrid
