/*
 * Reads, writes, compares and builds the four-value rectangles that place shapes inside a group.
 * The values live only in the record's data bytes: SetBounds encodes them, and the getters decode
 * them again through Value on each call. The factories take a position and a size and store edges,
 * and the child anchor also registers itself with its shape container for as long as it lives.
 */
#include "workbook/biff8/drawing/escher_child_anchor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {
int64_t Clamp32(int64_t v) {
  return std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

int64_t RoundEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }
}  // namespace

int64_t TEscherBaseChildAnchorRecord::Value(int64_t offset) const {
  if (offset + 4 > static_cast<int64_t>(Data.size())) return 0;
  // The cast to a signed type brings back negative coordinates: bytes FF FF FF FF read as -1.
  return static_cast<int32_t>(DataUInt32(offset));
}

void TEscherBaseChildAnchorRecord::SetBounds(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  // Only grows the data, so that the four writes below have room; longer data keeps its length
  // while the sizes are set to 16.
  if (Data.size() < 16) Data.resize(16, 0);
  TotalDataSize = 16;
  LoadedDataSize = 16;
  const int64_t values[] = {left, top, right, bottom};
  // Clamping comes before the narrowing cast, so 3000000000 is stored as 2147483647 and does not
  // wrap to a negative value.
  for (int64_t i = 0; i < 4; ++i)
    SetDataUInt32(4 * i, static_cast<uint32_t>(static_cast<int32_t>(Clamp32(values[i]))));
}

int32_t TEscherBaseChildAnchorRecord::CompareRec(const TEscherRecord& other) const {
  const auto* o = dynamic_cast<const TEscherBaseChildAnchorRecord*>(&other);
  if (!o) return -1;
  // The header fields only: the bodies are compared as bounds below, not byte by byte.
  const int32_t base = TEscherRecord::CompareRec(other);  // NOLINT(bugprone-parent-virtual-call)
  if (base != 0) return base;
  const auto a = GetBounds(), b = o->GetBounds();
  // The first differing value decides, in the order left, top, right, bottom.
  for (size_t i = 0; i < 4; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

std::unique_ptr<TEscherBaseChildAnchorRecord> TEscherBaseChildAnchorRecord::CreateGroupBounds(
    TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache, TEscherContainerRecord* parent, int64_t left,
    int64_t top, int64_t height, int64_t width) {
  auto r = std::make_unique<TEscherBaseChildAnchorRecord>(TEscherRecordHeader::Create(1, EscherId::Spgr, 16),
                                                          groupCache, dwgCache, parent);
  // Note the parameter order, height before width: left 100, top 50, height 20, width 80 is stored
  // as 100, 50, 180, 70.
  r->SetBounds(left, top, left + width, top + height);
  return r;
}

TEscherChildAnchorRecord::TEscherChildAnchorRecord(const TEscherRecordHeader& header,
                                                   TEscherDwgGroupCache* groupCache,
                                                   TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherBaseChildAnchorRecord(header, groupCache, dwgCache, parent) {
  // A child anchor outside a shape container (a damaged file) is kept as data and anchors nothing.
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(parent)) sp->ChildAnchor = this;
}

TEscherChildAnchorRecord::~TEscherChildAnchorRecord() {
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(Parent))
    if (sp->ChildAnchor == this) sp->ChildAnchor = nullptr;
}

std::unique_ptr<TEscherChildAnchorRecord> TEscherChildAnchorRecord::CreateFromBounds(
    TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache, TEscherContainerRecord* parent, int64_t left,
    int64_t top, int64_t height, int64_t width, double rotation) {
  auto r = std::make_unique<TEscherChildAnchorRecord>(
      TEscherRecordHeader::Create(0, EscherId::ChildAnchor, 16), groupCache, dwgCache, parent);
  r->SetBounds(left, top, left + width, top + height);
  // Must follow SetBounds, since the rotation starts from the bounds already in the record.
  r->RotateBounds(nullptr, rotation);
  return r;
}

// Swaps width and height around the centre. Bounds 0, 0, 100, 40 at 90 degrees have their centre
// at (50, 20) and become 30, -30, 70, 70. `bounds` is output only: the input is always the
// record's own rectangle, which stays unchanged when `bounds` is given.
void TEscherChildAnchorRecord::RotateBounds(std::array<int64_t, 4>* bounds, double rotation) {
  const double a = PositiveModulo(rotation, 360.0);
  std::array<int64_t, 4> b = GetBounds();
  if ((a >= 45 && a < 135) || (a >= 225 && a < 315)) {
    const int64_t w = b[2] - b[0], h = b[3] - b[1];
    // Only the near corner is rounded, ties going to even in the default rounding mode; the far
    // one is added from it, so the swapped sizes stay exact.
    const int64_t left = RoundEven((static_cast<double>(b[0]) + static_cast<double>(b[2])) / 2.0 - h / 2.0);
    const int64_t top = RoundEven((static_cast<double>(b[1]) + static_cast<double>(b[3])) / 2.0 - w / 2.0);
    b = {left, top, left + h, top + w};
  }
  if (bounds)
    *bounds = b;
  else
    SetBounds(b[0], b[1], b[2], b[3]);
}

}  // namespace workbook
