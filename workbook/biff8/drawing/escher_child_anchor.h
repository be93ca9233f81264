// Rectangles in a group's coordinate space: the child anchor of a shape inside a group (0xF00F) and
// the group rectangle of a group's own shape (0xF009). Both are four signed 32-bit values left, top,
// right, bottom. A child anchor made for a shape turned by about a quarter stores the unturned
// rectangle turned around its centre.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "workbook/biff8/drawing/escher_record.h"

namespace workbook {

class TEscherBaseChildAnchorRecord : public TEscherDataRecord {
 public:
  using TEscherDataRecord::TEscherDataRecord;
  // A value whose four bytes are not all in the data reads as 0.
  int64_t Left() const { return Value(0); }
  int64_t Top() const { return Value(4); }
  int64_t Right() const { return Value(8); }
  int64_t Bottom() const { return Value(12); }
  std::array<int64_t, 4> GetBounds() const { return {Left(), Top(), Right(), Bottom()}; }
  // Each value clamped to 32 bits.
  void SetBounds(int64_t left, int64_t top, int64_t right, int64_t bottom);
  int32_t CompareRec(const TEscherRecord& other) const override;

  // A group rectangle (version 1, 0xF009) from the position, height and width.
  static std::unique_ptr<TEscherBaseChildAnchorRecord> CreateGroupBounds(TEscherDwgGroupCache* groupCache,
                                                                         TEscherDwgCache* dwgCache,
                                                                         TEscherContainerRecord* parent,
                                                                         int64_t left, int64_t top,
                                                                         int64_t height, int64_t width);

 private:
  int64_t Value(int64_t offset) const;
};

class TEscherChildAnchorRecord : public TEscherBaseChildAnchorRecord {
 public:
  // A shape container parent learns its anchor.
  TEscherChildAnchorRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                           TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherChildAnchorRecord() override;

  static std::unique_ptr<TEscherChildAnchorRecord> CreateFromBounds(TEscherDwgGroupCache* groupCache,
                                                                    TEscherDwgCache* dwgCache,
                                                                    TEscherContainerRecord* parent,
                                                                    int64_t left, int64_t top, int64_t height,
                                                                    int64_t width, double rotation);
  // A rotation in [45, 135) or [225, 315) degrees (after normalising) turns the rectangle around its
  // centre; the result goes to `bounds`, or into the record when it is nil.
  void RotateBounds(std::array<int64_t, 4>* bounds, double rotation);
};

}  // namespace workbook
