// The cell store's arena: room for the rows' cell entries and for the small objects every row has (its
// row list and ROW record), handed out front to back from large blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/page_buffer.h"

namespace workbook {

struct TCell;

// One block of an arena: its bytes in a page buffer (pages of their own for the large blocks, which the
// system may back with large pages: a few page faults instead of one per small page). It counts the
// arena and everything that holds room in it, and goes with the last of them.
class TArenaBlock {
 public:
  explicit TArenaBlock(size_t bytes) : pages_(bytes), data_(pages_.Data()), capacity_(bytes) {}
  TArenaBlock(const TArenaBlock&) = delete;
  TArenaBlock& operator=(const TArenaBlock&) = delete;

  // bytes after the room handed out so far, or nil when they do not fit; the taker holds a reference.
  unsigned char* Take(size_t bytes) {
    if (bytes > capacity_ - used_) return nullptr;
    unsigned char* p = data_ + used_;
    used_ += bytes;
    ++refs_;
    return p;
  }
  // Whether the room ending at end is the last handed out.
  bool IsLast(const void* end) const { return end == data_ + used_; }
  // More room for the last room handed out (ending at end).
  bool Extend(const void* end, size_t extra) {
    if (!IsLast(end) || extra > capacity_ - used_) return false;
    used_ += extra;
    return true;
  }
  // The last room handed out (ending at end) gives back its last bytes.
  void Shrink(const void* end, size_t less) {
    if (IsLast(end)) used_ -= less;
  }
  // Lets a reference go; the last frees the block.
  void Release() {
    if (--refs_ == 0) delete this;  // NOLINT(cppcoreguidelines-owning-memory)
  }

 private:
  ~TArenaBlock() = default;
  rtl::TPageBuffer pages_;
  unsigned char* data_;
  size_t capacity_;
  size_t used_ = 0;
  int64_t refs_ = 1;  // the arena's
};

// Room handed out front to back from large blocks, so that reading a sheet costs no heap block per row
// and its rows lie side by side. Cell entries and objects come from blocks of their own. A block goes
// once the arena and everything that took room in it have let it go, so rows may outlive the arena and
// move to other stores. The cell room handed out last can grow and shrink in place.
class TCellArena {
 public:
  TCellArena() = default;
  ~TCellArena();
  TCellArena(const TCellArena&) = delete;
  TCellArena& operator=(const TCellArena&) = delete;

 private:
  friend class TBaseRowColRecordList;
  friend class TArenaObject;
  // Room for count entries in the present block, or in a new one when it has too little left.
  TCell* Take(int32_t count, TArenaBlock*& block);
  // size bytes for an object, aligned for any object.
  void* TakeObject(size_t size, TArenaBlock*& block);
  TArenaBlock* block_ = nullptr;
  TArenaBlock* objectBlock_ = nullptr;
  size_t nextBlockCells_ = 0;
  size_t nextObjectBytes_ = 0;
};

// The base of objects that can be made in an arena's room (`new (arena) T(...)`) as well as on the heap
// (a plain `new`). Deleting one gives its room back either way: arena room with its block. The objects
// are aligned to 8 bytes (a class that needs more cannot derive from it).
class TArenaObject {
 public:
  static constexpr size_t kAlignment = 8;
  static void* operator new(size_t size);
  static void* operator new(size_t size, TCellArena& arena);
  // The object with trailing bytes right after it (at the object's address plus its size), in the
  // arena's room or, without an arena, on the heap; they go with it.
  static void* operator new(size_t size, TCellArena* arena, size_t trailing);
  static void operator delete(void* p) noexcept;
  // Used when a constructor throws.
  static void operator delete(void* p, TCellArena& arena) noexcept;
  static void operator delete(void* p, TCellArena* arena, size_t trailing) noexcept;

 protected:
  TArenaObject() = default;
  ~TArenaObject() = default;
};

// A text kept in an arena's room (or on the heap without an arena) in one piece: its characters right
// after it, one byte each when all of them fit in one, else two. A text read from a file for each of
// many cells costs no heap block this way.
class TArenaText final : public TArenaObject {
 public:
  static std::unique_ptr<TArenaText> Create(std::u16string_view text, TCellArena* arena);
  TArenaText(const TArenaText&) = delete;
  TArenaText& operator=(const TArenaText&) = delete;
  ~TArenaText() = default;

  size_t Size() const { return size_; }
  std::u16string ToString() const;

 private:
  TArenaText(uint32_t size, bool wide) : size_(size), wide_(wide) {}
  const unsigned char* Chars() const { return reinterpret_cast<const unsigned char*>(this) + sizeof(*this); }
  unsigned char* Chars() { return reinterpret_cast<unsigned char*>(this) + sizeof(*this); }

  uint32_t size_;
  bool wide_;
};

}  // namespace workbook
