#include "platform/sheetgrid/text_pool.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace sheetgrid {

namespace {

// Characters of a block; a text longer than a quarter of it gets a block of its own.
constexpr size_t kBlockChars = size_t(1) << 16;
// Blocks a pool can address.
constexpr size_t kMaxBlocks = size_t(1) << 16;

}  // namespace

TTextPool::TTextPool() { Clear(); }

TTextPool::TTextPool(const TTextPool& other) : TTextPool() { *this = other; }

TTextPool& TTextPool::operator=(const TTextPool& other) {
  if (this == &other) return *this;
  Clear();
  // Each text of the other pool is distinct, so adding them in order gives them the same ids.
  Reserve(other.entries_.size(), 0);
  for (size_t i = 1; i < other.entries_.size(); ++i) Add(other.Get(static_cast<uint32_t>(i)));
  return *this;
}

void TTextPool::Clear() {
  blocks_.clear();
  blockBytes_ = 0;
  free_ = nullptr;
  left_ = 0;
  freeBlock_ = 0;
  entries_.clear();
  entries_.push_back(TEntry{0, 0});
  slots_.assign(16, 0);
  tagged_ = true;
}

size_t TTextPool::Bytes() const {
  return blockBytes_ + entries_.capacity() * sizeof(TEntry) + slots_.capacity() * sizeof(uint32_t);
}

uint32_t TTextPool::HashOf(std::u16string_view text) {
  // Four characters at a time mixed into 64 bits, the length first so that texts differing only in
  // trailing zero characters differ; the last step spreads every input bit over the 32 kept (the top
  // ones tag the slots, the low ones pick them).
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = (text.size() + 1) * kMul;
  const char16_t* p = text.data();
  size_t left = text.size();
  for (; left >= 4; p += 4, left -= 4) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    h = std::rotl((h ^ w) * kMul, 29);
  }
  if (left > 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, left * sizeof(char16_t));
    h = std::rotl((h ^ w) * kMul, 29);
  }
  h ^= h >> 32;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return static_cast<uint32_t>(h);
}

char16_t* TTextPool::Room(size_t chars, uint32_t& pos) {
  static_assert(kBlockChars == size_t(1) << kOffsetBits);
  const bool own = chars > kBlockChars / 4;
  if (own || chars > left_) {
    if (blocks_.size() >= kMaxBlocks) throw std::length_error("Too many cell texts");
    const size_t size = own ? chars : kBlockChars;
    blocks_.push_back(std::make_unique<char16_t[]>(size));
    blockBytes_ += size * sizeof(char16_t);
    if (own) {
      // The block being filled stays the one short texts go to.
      pos = static_cast<uint32_t>((blocks_.size() - 1) << kOffsetBits);
      return blocks_.back().get();
    }
    free_ = blocks_.back().get();
    left_ = kBlockChars;
    freeBlock_ = blocks_.size() - 1;
  }
  pos = static_cast<uint32_t>(freeBlock_ << kOffsetBits | (kBlockChars - left_));
  char16_t* out = free_;
  free_ += chars;
  left_ -= chars;
  return out;
}

void TTextPool::Grow(size_t slots) {
  // Past the ids a tagged slot can hold the slots hold bare ids.
  if (entries_.size() > kTaggedIds) tagged_ = false;
  TSlots table(slots, 0);
  const size_t mask = slots - 1;
  for (size_t id = 1; id < entries_.size(); ++id) {
    const uint32_t hash = HashOf(Get(static_cast<uint32_t>(id)));
    size_t i = hash & mask;
    while (table[i] != 0) i = (i + 1) & mask;
    table[i] = SlotOf(static_cast<uint32_t>(id), hash);
  }
  slots_ = std::move(table);
}

void TTextPool::Reserve(size_t texts, size_t chars) {
  (void)chars;
  const size_t want = entries_.size() + texts;
  if (want > UINT32_MAX / 4) return;
  entries_.reserve(want);
  size_t slots = slots_.size();
  while (slots * 3 < want * 4) slots *= 2;
  if (slots != slots_.size()) Grow(slots);
}

uint32_t TTextPool::Add(std::u16string_view text) { return text.empty() ? 0 : AddHashed(text, HashOf(text)); }

void TTextPool::AddAll(const std::u16string_view* texts, size_t count, uint32_t* ids) {
  constexpr size_t kBatch = 16;
  uint32_t hashes[kBatch];
  const TEntry* found[kBatch];
  for (size_t b = 0; b < count; b += kBatch) {
    const size_t n = std::min(kBatch, count - b);
    const size_t mask = slots_.size() - 1;
    // Asks for the texts' first slots, then the entries they name, then those entries' characters,
    // before any text is looked up: the waits for memory overlap.
    for (size_t k = 0; k < n; ++k) {
      hashes[k] = HashOf(texts[b + k]);
      __builtin_prefetch(&slots_[hashes[k] & mask]);
    }
    for (size_t k = 0; k < n; ++k) {
      found[k] = nullptr;
      const uint32_t slot = slots_[hashes[k] & mask];
      if (slot == 0 || (tagged_ && (slot & ~kIdMask) != SlotOf(0, hashes[k]))) continue;
      const uint32_t id = tagged_ ? slot & kIdMask : slot;
      __builtin_prefetch(&entries_[id]);
      found[k] = &entries_[id];
    }
    for (size_t k = 0; k < n; ++k) {
      if (!found[k]) continue;
      const TEntry& e = *found[k];
      if (e.Size != 0) __builtin_prefetch(blocks_[e.Pos >> kOffsetBits].get() + (e.Pos & kOffsetMask));
    }
    for (size_t k = 0; k < n; ++k) ids[b + k] = texts[b + k].empty() ? 0 : AddHashed(texts[b + k], hashes[k]);
  }
}

uint32_t TTextPool::AddHashed(std::u16string_view text, uint32_t hash) {
  if (text.size() > UINT32_MAX) throw std::length_error("Cell text too long");
  size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  const uint32_t want = SlotOf(0, hash);
  while (const uint32_t slot = slots_[i]) {
    // A tagged slot whose tag differs holds another text: no need to look at it.
    if (!tagged_ || (slot & ~kIdMask) == want) {
      const uint32_t id = tagged_ ? slot & kIdMask : slot;
      if (entries_[id].Size == text.size() &&
          std::memcmp(Get(id).data(), text.data(), text.size() * sizeof(char16_t)) == 0)
        return id;
    }
    i = (i + 1) & mask;
  }
  if (entries_.size() >= UINT32_MAX) throw std::length_error("Too many cell texts");
  uint32_t pos = 0;
  char16_t* room = Room(text.size(), pos);
  std::memcpy(room, text.data(), text.size() * sizeof(char16_t));
  const auto id = static_cast<uint32_t>(entries_.size());
  entries_.push_back(TEntry{pos, static_cast<uint32_t>(text.size())});
  // At most three quarters full: the tags keep the longer probe runs cheap, and the table is half the
  // size a half-full one would need.
  const bool full = entries_.size() * 4 > slots_.size() * 3;
  if (full || entries_.size() > kTaggedIds) {
    Grow(full ? slots_.size() * 2 : slots_.size());
  } else {
    slots_[i] = SlotOf(id, hash);
  }
  return id;
}

}  // namespace sheetgrid
