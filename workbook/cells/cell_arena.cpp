/*
 * Hands out room for cell entries and small objects from growing blocks and gives it back by
 * reference count. Each piece of room holds a reference to its block, and the arena holds one to
 * each of its two present blocks. An object carries its block in a header just before it, so a
 * plain delete finds the way back without the arena. Texts are such objects with their characters
 * behind them.
 */
#include "workbook/cells/cell_arena.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "workbook/cells/cell_records.h"

namespace workbook {

namespace {

// The arena's first cell block holds 4096 entries (48 KB); each next one twice as many, up to a million.
constexpr size_t kFirstBlockCells = 4096;
constexpr size_t kLargestBlockCells = size_t(1) << 20;
// Object blocks: 64 KB, doubling up to 8 MB.
constexpr size_t kFirstObjectBytes = size_t(64) << 10;
constexpr size_t kLargestObjectBytes = size_t(8) << 20;
// In front of every object: the block it lies in, nil for one on the heap. Objects are aligned to it.
constexpr size_t kObjectHeader = TArenaObject::kAlignment;
static_assert(kObjectHeader == sizeof(void*));

// The next multiple of to: 13 with 8 gives 20 / 8 * 8 = 16, and 16 stays 16.
size_t RoundUp(size_t size, size_t to) { return (size + to - 1) / to * to; }

TArenaBlock*& HeaderOf(void* p) {
  return *reinterpret_cast<TArenaBlock**>(static_cast<unsigned char*>(p) - kObjectHeader);
}

}  // namespace

TCellArena::~TCellArena() {
  if (block_) block_->Release();
  if (objectBlock_) objectBlock_->Release();
}

// The caller gets the block along with the room and owes it one Release.
TCell* TCellArena::Take(int32_t count, TArenaBlock*& block) {
  const size_t bytes = static_cast<size_t>(count) * sizeof(TCell);
  if (block_) {
    if (unsigned char* p = block_->Take(bytes)) {
      block = block_;
      return reinterpret_cast<TCell*>(p);
    }
  }
  // The size is the larger of the planned block and the request, so the Take on the fresh block
  // below always fits.
  nextBlockCells_ =
      nextBlockCells_ == 0 ? kFirstBlockCells : std::min(nextBlockCells_ * 2, kLargestBlockCells);
  // A block counts its users and frees itself when the last lets go (Release).
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
  auto* fresh = new TArenaBlock(std::max(nextBlockCells_ * sizeof(TCell), bytes));
  // Only the arena's own reference goes; entries in the old block keep it alive. The new block is
  // made first, so a failed allocation leaves the old one in place.
  if (block_) block_->Release();
  block_ = fresh;
  block = block_;
  return reinterpret_cast<TCell*>(block_->Take(bytes));
}

void* TCellArena::TakeObject(size_t size, TArenaBlock*& block) {
  // Rounding every request keeps the next object in the block aligned too.
  const size_t bytes = RoundUp(size, kObjectHeader);
  if (objectBlock_) {
    if (unsigned char* p = objectBlock_->Take(bytes)) {
      block = objectBlock_;
      return p;
    }
  }
  nextObjectBytes_ =
      nextObjectBytes_ == 0 ? kFirstObjectBytes : std::min(nextObjectBytes_ * 2, kLargestObjectBytes);
  // A block counts its users and frees itself when the last lets go (Release).
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
  auto* fresh = new TArenaBlock(std::max(nextObjectBytes_, bytes));
  if (objectBlock_) objectBlock_->Release();
  objectBlock_ = fresh;
  block = objectBlock_;
  return objectBlock_->Take(bytes);
}

void* TArenaObject::operator new(size_t size) {
  auto* base = static_cast<unsigned char*>(::operator new(size + kObjectHeader));
  void* p = base + kObjectHeader;
  // Nil marks the heap, which operator delete relies on.
  HeaderOf(p) = nullptr;
  return p;
}

void* TArenaObject::operator new(size_t size, TCellArena& arena) {
  TArenaBlock* block = nullptr;
  auto* base = static_cast<unsigned char*>(arena.TakeObject(size + kObjectHeader, block));
  void* p = base + kObjectHeader;
  HeaderOf(p) = block;
  return p;
}

void* TArenaObject::operator new(size_t size, TCellArena* arena, size_t trailing) {
  if (arena != nullptr) return operator new(size + trailing, *arena);
  return operator new(size + trailing);
}

void TArenaObject::operator delete(void* p) noexcept {
  if (!p) return;
  // Arena room is not used again by itself; it goes when its whole block does.
  if (TArenaBlock* block = HeaderOf(p))
    block->Release();
  else
    ::operator delete(static_cast<unsigned char*>(p) - kObjectHeader);
}

void TArenaObject::operator delete(void* p, TCellArena&) noexcept { operator delete(p); }
void TArenaObject::operator delete(void* p, TCellArena*, size_t) noexcept { operator delete(p); }

// The length is kept in 32 bits, hence the limit. One character above 0xFF makes the whole text
// wide: three characters then take 6 bytes instead of 3.
std::unique_ptr<TArenaText> TArenaText::Create(std::u16string_view text, TCellArena* arena) {
  if (text.size() > UINT32_MAX) throw std::length_error("text too long for an arena");
  const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
  const size_t bytes = text.size() * (wide ? 2 : 1);
  std::unique_ptr<TArenaText> made(new (arena, bytes) TArenaText(static_cast<uint32_t>(text.size()), wide));
  unsigned char* out = made->Chars();
  if (wide) {
    std::memcpy(out, text.data(), bytes);
  } else {
    for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<unsigned char>(text[i]);
  }
  return made;
}

std::u16string TArenaText::ToString() const {
  std::u16string text(size_, u'\0');
  const unsigned char* in = Chars();
  if (wide_) {
    // The length is widened to size_t before doubling, as 32 bits could overflow.
    std::memcpy(text.data(), in, size_t{size_} * 2);
  } else {
    for (size_t i = 0; i < size_; ++i) text[i] = in[i];
  }
  return text;
}

}  // namespace workbook
