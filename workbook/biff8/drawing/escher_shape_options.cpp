/*
 * Translates a shape's property table and the anchor records beside it to and from the neutral
 * option, geometry and anchor types. Options and geometry are read from the table itself, while
 * the anchor functions go up from the table to its shape container and work on the records found
 * there. Groups are read with a transform that the caller carries from call to call: a group's
 * first shape has to be asked before the others, because that call installs the rectangle they are
 * measured against. Reading options also writes to the drawing, since it renumbers the pictures.
 */
#include "workbook/biff8/drawing/escher_shape_options.h"

#include "workbook/biff8/drawing/escher_absolute_anchor.h"
#include "workbook/biff8/drawing/escher_child_anchor.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_tertiary_opt.h"
#include "workbook/drawingml/escher_shape_values.h"
#include "workbook/drawingml/shape_geometry_reader.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

namespace {

constexpr int32_t kPropPictureTransparent = 263, kPropHyperlink = 898;

// Null when the table's parent is no shape container or there is no parent, so callers test the
// result before using it.
TEscherSpContainerRecord* ShapeOf(const TEscherOPTRecord& opt) {
  return dynamic_cast<TEscherSpContainerRecord*>(opt.GetParent());
}

template <class T>
T* FindRecord(const TEscherContainerRecord& container) {
  for (int32_t i = 0; i < container.ContainedRecords.GetCount(); ++i)
    if (auto* r = dynamic_cast<T*>(container.ContainedRecords.GetItem(i))) return r;
  return nullptr;
}

// The child rectangle a group gives the shapes inside it: the transform DrawingML gave the group,
// else the group's rectangle record; empty without either.
TGroupTransform OwnGroupTransform(const TEscherSpContainerRecord& groupShape) {
  // A transform with fewer than four values counts as missing, and the search goes on to the
  // rectangle record.
  if (auto* xlsx = FindRecord<TEscherXlsxShapeRecord>(groupShape); xlsx && xlsx->GroupTransform.size() >= 4)
    return xlsx->GroupTransform;
  for (int32_t i = 0; i < groupShape.ContainedRecords.GetCount(); ++i) {
    auto* r = dynamic_cast<TEscherBaseChildAnchorRecord*>(groupShape.ContainedRecords.GetItem(i));
    // A shape's own child anchor can have this same class, so the id is what picks out the group
    // rectangle.
    if (r && r->Id == EscherId::Spgr) {
      const auto b = r->GetBounds();
      return TGroupTransform(b.begin(), b.end());
    }
  }
  return {};
}

}  // namespace

IShapeOptionList GetShapeOptions(TEscherOPTRecord& opt) {
  // Pictures are numbered by their place among the drawing's tables with pictures.
  if (TEscherDwgCache* cache = opt.DwgCache; cache && cache->BlipCache) {
    // Numbering runs before the properties are read because picture references below take
    // opt.ImageIndex. Three tables in the cache get 1, 2 and 3.
    int32_t n = 0;
    for (TEscherOPTRecord* r : cache->BlipCache->Items) r->ImageIndex = ++n;
  }
  IShapeOptionList list = CreateShapeOptionList();
  list->SetShadeAlphas(opt.ShadeAlphas);
  for (const auto& [id, value] : opt.Properties) {
    switch (value.Kind()) {
      case TEscherSubRecordValueType::BSE:
        list->SetValue(id, TShapeOptionValue::CreatePictureReference(opt.ImageIndex));
        break;
      case TEscherSubRecordValueType::EmptyBlip:
        list->SetValue(id, TShapeOptionValue::CreateNumber(0));
        break;
      case TEscherSubRecordValueType::ComplexData:
        list->SetValue(id, TShapeOptionValue::CreateBytes(value.AsComplexData()));
        if (id == kPropHyperlink) list->SetHyperlink(opt.Hyperlink);
        break;
      case TEscherSubRecordValueType::Number: {
        const int32_t n = value.AsNumber();
        // The same 32 bits give different options: a stored -1 stays -1 for the transparent colour
        // but becomes 4294967295 under any other id.
        list->SetValue(id, TShapeOptionValue::CreateNumber(id == kPropPictureTransparent
                                                               ? int64_t{n}
                                                               : int64_t{static_cast<uint32_t>(n)}));
        break;
      }
      case TEscherSubRecordValueType::Empty:
        break;
    }
  }
  return list;
}

// With the group 100, 200, 300, 600 the width is 200 and the height 400, so a child at 150, 300,
// 200, 400 gets the fractions 0.25, 0.25, 0.5, 0.5. Fractions are not limited to 0..1; a child
// outside the rectangle goes beyond them.
TChildAnchor ChildAnchorInGroup(const TGroupTransform& group, int64_t x1, int64_t y1, int64_t x2,
                                int64_t y2) {
  if (group.size() < 4) return TChildAnchor::CreateNull();
  const double left = static_cast<double>(group[0]), top = static_cast<double>(group[1]);
  const double width = static_cast<double>(group[2]) - left, height = static_cast<double>(group[3]) - top;
  // Reversed rectangles are refused along with empty ones, which also keeps the divisions below
  // away from zero.
  if (!(width > 0) || !(height > 0)) return TChildAnchor::CreateNull();
  return TChildAnchor::Create(
      (static_cast<double>(x1) - left) / width, (static_cast<double>(y1) - top) / height,
      (static_cast<double>(x2) - left) / width, (static_cast<double>(y2) - top) / height);
}

IShapeGeom GetGeometry(const TEscherOPTRecord& opt, const TShapeOptionList& options, double width,
                       double height) {
  if (opt.ShapeGeometry) return opt.ShapeGeometry;
  const int32_t type = opt.GetSpShapeType();
  const std::u16string name = ShapeTypeToPresetName(type);
  return name.empty() ? nullptr : BuildPresetGeometry(name, type, options, width, height);
}

TClientAnchor GetShapeAnchor(const TEscherOPTRecord& opt, TGroupTransform& groupTransform) {
  TClientAnchor anchor = TClientAnchor::CreateNull();
  TEscherSpContainerRecord* sp = ShapeOf(opt);
  if (!sp || !opt.DwgCache || !opt.DwgCache->GetPatriarch()) return anchor;
  if (auto* cell = dynamic_cast<TEscherImageAnchorRecord*>(sp->ClientAnchor)) {
    try {
      anchor = cell->GetAnchor();
    } catch (const std::exception&) {
      anchor = TClientAnchor::CreateNull();  // cells the anchor cannot name: no cell anchor
    }
  }
  auto* group = dynamic_cast<TEscherSpgrContainerRecord*>(sp->GetParent());
  if (!group || group->ContainedRecords.GetCount() == 0) return anchor;
  // The group's own shape is placed here too, against the enclosing group's rectangle. This has to
  // happen before groupTransform is replaced below, or the shape would be measured against the
  // rectangle meant for its children.
  auto* child = dynamic_cast<TEscherBaseChildAnchorRecord*>(sp->ChildAnchor);
  if (child)
    anchor.ChildAnchor =
        ChildAnchorInGroup(groupTransform, child->Left(), child->Top(), child->Right(), child->Bottom());
  // The group's own shape: the shapes after it lie in its child rectangle.
  if (group->ContainedRecords.GetItem(0) == sp) {
    TGroupTransform own = OwnGroupTransform(*sp);
    // A group without a rectangle of its own leaves the caller's transform in force.
    if (!own.empty()) groupTransform = std::move(own);
  }
  return anchor;
}

bool SetShapeAnchor(const TEscherOPTRecord& opt, const TClientAnchor& anchor,
                    const IAnchorSheetSizes* sheet) {
  TEscherSpContainerRecord* sp = ShapeOf(opt);
  auto* cell = sp ? dynamic_cast<TEscherImageAnchorRecord*>(sp->ClientAnchor) : nullptr;
  if (!cell) return false;
  cell->SetAnchor(anchor);
  // The saved rectangle is worked out from the record, so the new anchor has to be stored in it
  // first.
  if (!cell->IsCommentAnchor()) SaveAbsolutePosition(*cell, sheet);
  return true;
}

std::pair<int64_t, int64_t> GetHeaderAnchor(const TEscherOPTRecord& opt) {
  TEscherSpContainerRecord* sp = ShapeOf(opt);
  auto* header = sp ? FindRecord<TEscherHeaderAnchorRecord>(*sp) : nullptr;
  return header ? header->GetSize() : std::pair<int64_t, int64_t>{0, 0};
}

bool SetHeaderAnchor(const TEscherOPTRecord& opt, int64_t width, int64_t height) {
  TEscherSpContainerRecord* sp = ShapeOf(opt);
  auto* header = sp ? FindRecord<TEscherHeaderAnchorRecord>(*sp) : nullptr;
  if (!header) return false;
  header->SetSize(width, height);
  return true;
}

}  // namespace workbook
