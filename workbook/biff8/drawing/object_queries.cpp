#include "workbook/biff8/drawing/object_queries.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "platform/rtl/byte_reader.h"
#include "workbook/biff8/drawing/escher_absolute_anchor.h"
#include "workbook/biff8/drawing/escher_fill_convert.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_rules.h"
#include "workbook/biff8/drawing/escher_shape_options.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/escher_txo_text.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/biff8/drawing/txo_record.h"
#include "workbook/drawingml/escher_shape_values.h"
#include "workbook/drawingml/shape_options.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {

constexpr int32_t kChildAnchorId = EscherId::ChildAnchor, kGroupRectId = EscherId::Spgr;

TEscherSpContainerRecord* OwnShapeOf(TEscherContainerRecord* c) {
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(c)) return sp;
  if (c && c->ContainedRecords.GetCount() > 0)
    return dynamic_cast<TEscherSpContainerRecord*>(c->ContainedRecords.GetItem(0));
  return nullptr;
}

// Four 32-bit values of a record kept as bytes (a child anchor or a group rectangle); false when the
// shape has no such record of 16 bytes.
bool Rect(TEscherSpContainerRecord* sp, int32_t id, double (&v)[4]) {
  if (!sp) return false;
  for (int32_t i = 0; i < sp->ContainedRecords.GetCount(); ++i) {
    auto* r = dynamic_cast<TEscherDataRecord*>(sp->ContainedRecords.GetItem(i));
    if (!r || r->Id != id || r->Data.size() < 16) continue;
    for (int k = 0; k < 4; ++k) v[k] = rtl::LoadLE<int32_t>(r->Data.data() + 4 * k);
    return true;
  }
  return false;
}

int32_t Truncated(double v) {
  if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()))
    throw EIntOverflow("Arithmetic overflow");
  return static_cast<int32_t>(std::trunc(v));
}

}  // namespace

TMsObj* ObjOf(TEscherClientDataRecord* record) {
  return record ? dynamic_cast<TMsObj*>(record->ClientData.get()) : nullptr;
}

namespace {

// The containers from the shape out to the top-level object (a group's own shape stands for the
// group); empty outside a drawing or past the deepest nesting.
std::vector<TEscherContainerRecord*> LevelsOf(TEscherContainerRecord* shape) {
  std::vector<TEscherContainerRecord*> levels;
  TEscherContainerRecord* patriarch = shape ? shape->GetPatriarch() : nullptr;
  if (!patriarch) return levels;
  for (TEscherContainerRecord* c = shape; c && c != patriarch; c = c->Parent) {
    if (c->Parent && c->Parent != patriarch && c->Parent->ContainedRecords.GetCount() > 0 &&
        c->Parent->ContainedRecords.GetItem(0) == c)
      continue;
    levels.push_back(c);
    if (levels.size() > static_cast<size_t>(MaxEscherDepth)) return {};
  }
  return levels;
}

// The share of its group's rectangle the shape at levels[i] covers: left, top, right, bottom as
// fractions; false when the level has no child anchor or its group no rectangle of its own.
bool ChildShare(const std::vector<TEscherContainerRecord*>& levels, size_t i, double (&share)[4]) {
  double child[4], group[4];
  if (!Rect(OwnShapeOf(levels[i]), kChildAnchorId, child)) return false;
  if (!Rect(OwnShapeOf(levels[i + 1]), kGroupRectId, group)) return false;
  const double gw = group[2] - group[0], gh = group[3] - group[1];
  if (gw == 0 || gh == 0) return false;
  share[0] = (child[0] - group[0]) / gw;
  share[1] = (child[1] - group[1]) / gh;
  share[2] = (child[2] - group[0]) / gw;
  share[3] = (child[3] - group[1]) / gh;
  return true;
}

}  // namespace

bool ShapeExtentPixels(TEscherContainerRecord* shape, const IAnchorSheetSizes& sheet, double& width,
                       double& height) {
  width = height = 0;
  const std::vector<TEscherContainerRecord*> levels = LevelsOf(shape);
  if (levels.empty()) return false;
  TEscherSpContainerRecord* topShape = OwnShapeOf(levels.back());
  auto* anchor = topShape ? dynamic_cast<TEscherImageAnchorRecord*>(topShape->ClientAnchor) : nullptr;
  if (!anchor || !AnchorExtentPixels(*anchor, sheet, width, height)) return false;
  for (size_t i = levels.size() - 1; i-- > 0;) {
    double share[4];
    if (!ChildShare(levels, i, share)) continue;
    width *= share[2] - share[0];
    height *= share[3] - share[1];
  }
  return true;
}

TClientAnchor GetShapeAbsoluteAnchor(TEscherContainerRecord* shape, IRowColSize* sizes) {
  const std::vector<TEscherContainerRecord*> levels = LevelsOf(shape);
  if (levels.empty()) return TClientAnchor::Init();
  TEscherSpContainerRecord* topShape = OwnShapeOf(levels.back());
  auto* anchorRecord = topShape ? dynamic_cast<TEscherImageAnchorRecord*>(topShape->ClientAnchor) : nullptr;
  if (!anchorRecord) return TClientAnchor::Init();
  TClientAnchor top;
  try {
    top = anchorRecord->GetAnchor();
  } catch (const std::exception&) {
    return TClientAnchor::Init();
  }
  if (levels.size() == 1) return top;
  if (!sizes) return TClientAnchor::Init();
  // Sizes count rows and columns from 1.
  const TClientAnchor top1 = top.IncCellRefs();
  double height = 0, width = 0;
  top1.CalcImageSize(height, width, *sizes);
  double x = 0, y = 0;
  for (size_t i = levels.size() - 1; i-- > 0;) {
    double share[4];
    if (!ChildShare(levels, i, share)) continue;
    const double left = share[0], topF = share[1], right = share[2], bottom = share[3];
    x += width * left;
    y += height * topF;
    width *= right - left;
    height *= bottom - topF;
  }
  const int32_t rowOffset = Truncated(top1.Dy1Pixels(*sizes) + y);
  const int32_t colOffset = Truncated(top1.Dx1Pixels(*sizes) + x);
  const TClientAnchor placed = TClientAnchor::CreateFromSize(
      top.AnchorType, top1.Row1, rowOffset, top1.Col1, colOffset, Truncated(height), Truncated(width), sizes);
  return placed.DecCellRefs();
}

// ---- Shape properties

namespace {

constexpr int32_t kQueryPropShapeName = 0x0380;

IShapeProperties ShapePropertiesAt(TEscherContainerRecord* container, const std::u16string& path,
                                   const IWorkbookColors* colors, const IWorkbookFonts* fonts,
                                   const IAnchorSheetSizes* sheet, bool withDetails, bool topLevel,
                                   TGroupTransform groupTransform, int32_t depth) {
  IShapeProperties p = TShapeProperties::CreateShapeProperties();
  p->ObjectPath = path;
  TEscherSpContainerRecord* own = OwnShapeOf(container);
  if (!own) return p;
  if (TEscherOPTRecord* opt = own->Opt) {
    p->ShapeName = opt->GetString(kQueryPropShapeName);
    p->Visible = opt->GetVisible();
    if (withDetails) {
      p->ShapeOptions = GetShapeOptions(*opt);
      // What DrawingML gave the shape wins; else what its escher properties describe.
      const TEscherColorDecoder decode = [opt, colors](uint32_t value) {
        return DecodeEscherColor(opt, value, colors, false);
      };
      p->ShapeFill = opt->GetShapeFill() ? opt->GetShapeFill() : GetEscherFill(*opt, colors, true, false);
      p->ShapeLine = opt->GetShapeLine() ? opt->GetShapeLine()->Clone() : GetLineEx(*p->ShapeOptions, decode);
      if (opt->GetEffectStyle())
        p->EffectStyle = opt->GetEffectStyle()->Clone();
      else if (IEffectStyle shadow = EscherShadowEffects(*p->ShapeOptions, decode))
        p->EffectStyle = shadow;
      p->ShapeEffects = opt->GetShapeEffects();
      p->ShapeFont = opt->GetShapeFont();
      p->TextVertOverflow = static_cast<int32_t>(opt->GetTextProperties().BodyPr.VertOverflow);
      p->TextHorzOverflow = static_cast<int32_t>(opt->GetTextProperties().BodyPr.HorzOverflow);
    }
  }
  // The cell anchor of an object at the top, the child anchor within its group of a member; a group's
  // own shape hands its child rectangle on to its members.
  if (own->Opt) {
    p->Anchor = GetShapeAnchor(*own->Opt, groupTransform);
    if (!topLevel) {
      // A member has no cell anchor of its own: the default anchor with its place in the group.
      const TChildAnchor child = p->Anchor.ChildAnchor;
      p->Anchor = TClientAnchor::Init();
      p->Anchor.ChildAnchor = child;
    }
  } else if (!topLevel) {
    p->Anchor = TClientAnchor::Init();
  } else if (auto* anchor = dynamic_cast<TEscherImageAnchorRecord*>(own->ClientAnchor)) {
    try {
      p->Anchor = anchor->GetAnchor();
    } catch (const std::exception&) {
      p->Anchor = TClientAnchor::CreateNull();
    }
  }
  if (TEscherSpRecord* sp = own->Sp) {
    p->ShapeId = sp->GetShapeId();
    p->ShapeType = sp->GetShapeType();
    if (withDetails && own->Opt) {
      // The geometry DrawingML gave the shape, else the preset of its type with its adjust values.
      p->ShapeGeom = own->Opt->ShapeGeometry;
      if (!p->ShapeGeom && p->ShapeOptions) {
        try {
          // Arrows measure their heads against their size on the sheet.
          double width = 0, height = 0;
          if (sheet && IsEscherArrowShape(p->ShapeType)) {
            try {
              ShapeExtentPixels(container, *sheet, width, height);
            } catch (const EIntOverflow&) {
              width = height = 0;  // a shape beyond the sheet has no size to measure against
            }
          }
          p->ShapeGeom = GeometryInstance(GetGeometry(*own->Opt, *p->ShapeOptions, width, height));
        } catch (const std::exception&) {
          p->ShapeGeom = nullptr;  // a preset whose guides cannot be worked out has no geometry here
        }
      }
    }
    p->FlipH = (sp->GetFlags() & TEscherSpRecord::FFlipH) != 0;
    p->FlipV = (sp->GetFlags() & TEscherSpRecord::FFlipV) != 0;
    p->IsConnector = (sp->GetFlags() & TEscherSpRecord::FConnector) != 0;
    // A connector's rule says which shapes it joins, at which sites.
    const TEscherSolverContainerRecord* solver = sp->DwgCache ? sp->DwgCache->Solver : nullptr;
    if (withDetails && solver)
      if (const TEscherConnectorRuleRecord* rule = solver->FindConnectorRule(sp->GetShapeId())) {
        const auto connection = [](const TEscherSpRecord* shape, uint32_t site) {
          if (!shape || shape->GetShapeId() > static_cast<uint32_t>(INT32_MAX - 1) || site > INT32_MAX - 1)
            return TShapeConnector();
          return TShapeConnector::Create(static_cast<int32_t>(shape->GetShapeId()),
                                         static_cast<int32_t>(site));
        };
        p->StartConnection = connection(rule->StartShape(), rule->GetStartSite());
        p->EndConnection = connection(rule->EndShape(), rule->GetEndSite());
      }
  }
  TMsObj* obj = ObjOf(own->FindClientData());
  if (obj) {
    p->ObjectType = obj->GetObjType();
    p->Print = obj->GetPrint();
    p->Locked = obj->GetLocked();
    p->IsInternal = obj->IsAutoFilterDropDown() || obj->GetObjType() == ObjType::Comment;
  }
  for (int32_t i = 0; i < own->ContainedRecords.GetCount(); ++i) {
    auto* box = dynamic_cast<TEscherClientTextBoxRecord*>(own->ContainedRecords.GetItem(i));
    auto* txo = box ? dynamic_cast<TTXO*>(box->ClientData.get()) : nullptr;
    if (!txo) continue;
    TDrawingRichString text = own->Opt ? own->Opt->GetTextProperties().Text : TDrawingRichString();
    // A text linked to a cell shows in a "TxLink" field run.
    TxoTextToDrawingText(fonts, nullptr, txo, p->ObjectType, !txo->Formula.Empty(),
                         CellHAlignToDrawingAlign(txo->ShownHAlignment()), text);
    p->Text = text;
    p->SetTextHAlign(static_cast<THWbAlignment>(txo->GetHAlignment()));
    p->SetTextVAlign(static_cast<TVWbAlignment>(txo->GetVAlignment()));
    p->SetTextLocked(txo->GetLockText());
    break;
  }
  // A group's members: the group's own shape comes first among its children.
  if (container != own && depth < MaxEscherDepth) {
    for (int32_t i = 1; i < container->ContainedRecords.GetCount(); ++i) {
      auto* member = dynamic_cast<TEscherContainerRecord*>(container->ContainedRecords.GetItem(i));
      if (!member) continue;
      const std::string position = std::to_string(i);
      p->AddChild(ShapePropertiesAt(member, path + u"\\" + std::u16string(position.begin(), position.end()),
                                    colors, fonts, sheet, withDetails, false, groupTransform, depth + 1));
    }
  }
  return p;
}

}  // namespace

IShapeProperties ObjectShapeProperties(TEscherContainerRecord* container, const IWorkbookColors* colors,
                                       const IWorkbookFonts* fonts, bool withDetails,
                                       const IAnchorSheetSizes* sheet) {
  if (!container) return nullptr;
  // "\" and the position within the parent, from the container up to the top-level object.
  std::u16string path;
  int32_t depth = 0;
  for (TEscherContainerRecord* c = container; c->Parent && c->Parent->Parent; c = c->Parent) {
    int32_t position = -1;
    for (int32_t i = 0; i < c->Parent->ContainedRecords.GetCount(); ++i)
      if (c->Parent->ContainedRecords.GetItem(i) == c) position = i;
    if (position < 0 || ++depth > MaxEscherDepth) RaiseBrokenInvariant();
    const std::string text = std::to_string(position);
    std::u16string level = u"\\";
    level.append(text.begin(), text.end());
    path.insert(0, level);
  }
  const bool topLevel = container->Parent && container->Parent == container->GetPatriarch();
  // The child rectangles of the groups above the container, from the top down.
  TGroupTransform transform;
  std::vector<TEscherContainerRecord*> groups;
  for (TEscherContainerRecord* c = container->Parent; c && c->Parent && c->Parent->Parent; c = c->Parent)
    groups.insert(groups.begin(), c);
  for (TEscherContainerRecord* g : groups)
    if (TEscherSpContainerRecord* own = OwnShapeOf(g); own && own->Opt) GetShapeAnchor(*own->Opt, transform);
  return ShapePropertiesAt(container, path, colors, fonts, sheet, withDetails, topLevel, transform, 0);
}

// ---- Option-button groups

namespace {

TClientAnchor PlaceOf(TEscherClientDataRecord* record, IRowColSize* sizes) {
  return GetShapeAbsoluteAnchor(record ? record->Parent : nullptr, sizes);
}

void AddToGroup(TEscherClientDataRecord* button, TRadioGroup& group) {
  TMsObj* obj = ObjOf(button);
  obj->SetFirstInGroup(group.Buttons.empty());
  if (!group.Buttons.empty()) {
    ObjOf(group.Buttons.back())->SetNextRadioId(obj->GetId());
    // One linked cell for the group: the first button's.
    TMsObj* first = ObjOf(group.Buttons.front());
    if (obj->GetFormula(ObjFt::CblsFmla)) obj->RemoveLinkFormula(ObjFt::CblsFmla, first);
  }
  group.Buttons.push_back(button);
  obj->SetNextRadioId(ObjOf(group.Buttons.front())->GetId());
}

// The place of the shape on the sheet; false for one that lies beyond what a place can say.
bool TryPlaceOf(TEscherClientDataRecord* record, IRowColSize* sizes, TClientAnchor& place) {
  try {
    place = PlaceOf(record, sizes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool TRadioButtonCache::PlaceButton(TEscherClientDataRecord* button, bool emptyOnly, IRowColSize* sizes) {
  TClientAnchor place = TClientAnchor::CreateNull();
  const bool placed = TryPlaceOf(button, sizes, place);
  for (size_t g = 1; placed && g < groups_.size(); ++g) {
    if (emptyOnly && !groups_[g].Buttons.empty()) continue;
    TClientAnchor box = TClientAnchor::CreateNull();
    if (TryPlaceOf(groups_[g].GroupBox, sizes, box) && box.Contains(place)) {
      AddToGroup(button, groups_[g]);
      return true;
    }
  }
  if (emptyOnly && !groups_[0].Buttons.empty()) return false;
  AddToGroup(button, groups_[0]);
  return true;
}

void TRadioButtonCache::Add(TEscherClientDataRecord* record, bool added) {
  TMsObj* obj = ObjOf(record);
  if (!obj) return;
  if (obj->GetObjType() == ObjType::OptionButton) (added ? addedPending_ : loadedPending_).push_back(record);
  if (obj->GetObjType() == ObjType::GroupBox) groups_.push_back({record, {}});
}

void TRadioButtonCache::Remove(const TEscherClientDataRecord* record) {
  const auto drop = [record](std::vector<TEscherClientDataRecord*>& list) {
    for (size_t i = list.size(); i-- > 0;)
      if (list[i] == record) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    return false;
  };
  if (drop(loadedPending_) || drop(addedPending_)) return;
  for (size_t g = groups_.size(); g-- > 1;) {
    if (groups_[g].GroupBox != record) continue;
    // The box's buttons are placed again by where they lie.
    for (TEscherClientDataRecord* b : groups_[g].Buttons) addedPending_.push_back(b);
    groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(g));
    return;
  }
  for (TRadioGroup& g : groups_) {
    // The others keep their flags, chain and link.
    const auto at = std::find(g.Buttons.begin(), g.Buttons.end(), record);
    if (at != g.Buttons.end()) {
      g.Buttons.erase(at);
      return;
    }
  }
}

void TRadioButtonCache::Update(IRowColSize* sizes) {
  // Buttons read flagged first open the empty group boxes, the last read first.
  for (size_t i = loadedPending_.size(); i-- > 0;) {
    TMsObj* obj = ObjOf(loadedPending_[i]);
    if (obj && obj->GetFirstInGroup() && PlaceButton(loadedPending_[i], true, sizes))
      loadedPending_.erase(loadedPending_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (std::vector<TEscherClientDataRecord*>* list : {&loadedPending_, &addedPending_}) {
    const std::vector<TEscherClientDataRecord*> pending = std::move(*list);
    list->clear();
    for (TEscherClientDataRecord* b : pending)
      if (ObjOf(b)) PlaceButton(b, false, sizes);
  }
}

const TRadioGroup* FindRadioGroup(const std::vector<TRadioGroup>& groups,
                                  const TEscherClientDataRecord* button) {
  for (const TRadioGroup& g : groups)
    for (const TEscherClientDataRecord* b : g.Buttons)
      if (b == button) return &g;
  return nullptr;
}

void SetCheckedButton(const TRadioGroup& group, int32_t n) {
  for (size_t i = 0; i < group.Buttons.size(); ++i)
    ObjOf(group.Buttons[i])->SetCheckState(static_cast<int64_t>(i) + 1 == n ? 1 : 0);
}

}  // namespace workbook
