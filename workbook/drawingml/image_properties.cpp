/*
 * Copies, compares and builds the property objects of pictures. Clone gets a fresh object from
 * NewSameClass, and the base and image parts then each copy their own fields into it;
 * CloneAsInterface builds on Clone and copies the picture fill and the anchor through their own
 * clone functions. The cell-reference methods either shift the anchor of such a clone or replace
 * the one in the object itself. A field added to either class needs a line in the matching copy
 * function, and in SameAs if it is to count for equality.
 */
#include "workbook/drawingml/image_properties.h"

#include <cmath>
#include <limits>
#include <typeinfo>

#include "workbook/foundations/platform_errors.h"

namespace workbook {

TCropArea CropAreaOfSourceRect(const TDrawingRelativeRect& rect) {
  const auto scale = [](double v) {
    // Turns a fraction into 1/65536 units, cut towards zero: 0.25 gives 16384 and -0.1 gives
    // -6553.
    const double s = std::trunc(v * 65536.0);
    // Written as a negated test so that NaN fails too; converting a double outside the int32 range
    // would be undefined.
    if (!(s >= std::numeric_limits<int32_t>::min() && s <= std::numeric_limits<int32_t>::max()))
      throw ERangeError("Range check error");
    return static_cast<int32_t>(s);
  };
  return TCropArea::Create(scale(rect.Top), scale(rect.Bottom), scale(rect.Left), scale(rect.Right));
}

void TBaseImageProperties::CopyBaseFieldsTo(TBaseImageProperties& t) const {
  t.FileName = FileName;
  t.CropArea = CropArea;
  t.TransparentColor = TransparentColor;
  t.Contrast = Contrast;
  t.Brightness = Brightness;
  t.Gamma = Gamma;
  t.Lock = Lock;
  t.Print = Print;
  t.Published = Published;
  t.Disabled = Disabled;
  t.DefaultSize = DefaultSize;
  t.AutoFill = AutoFill;
  t.AutoLine = AutoLine;
  t.AutoPict = AutoPict;
  t.Macro = Macro;
  t.PreferRelativeResize = PreferRelativeResize;
  t.LockAspectRatio = LockAspectRatio;
  t.Grayscale = Grayscale;
  t.BiLevel = BiLevel;
  t.IsPicture = IsPicture;
  t.PictureFill = PictureFill;
}

IBaseImageProperties TBaseImageProperties::Clone() const {
  IBaseImageProperties copy = NewSameClass();
  CopyBaseFieldsTo(*copy);
  return copy;
}

IBaseImageProperties TBaseImageProperties::CloneAsInterface() const {
  IBaseImageProperties copy = Clone();
  copy->SetCropArea(CropArea);
  // Replaces the plain assignment made by CopyBaseFieldsTo with a fill cloned for this copy.
  if (PictureFill) copy->PictureFill = PictureFill->CloneBlipFill();
  return copy;
}

bool TBaseImageProperties::SameAs(const TBaseImageProperties* other) const {
  // The classes must match exactly, so a base object and a derived one are unequal whichever of
  // them is asked.
  if (!other || typeid(*this) != typeid(*other)) return false;
  const TBaseImageProperties& o = *other;
  // The disabled, default-size and automatic flags, IsPicture and the picture fill are not
  // compared, so objects that differ only there count as the same.
  return FileName == o.FileName && CropArea.Equals(o.CropArea) && TransparentColor == o.TransparentColor &&
         Contrast == o.Contrast && Brightness == o.Brightness && Gamma == o.Gamma && Lock == o.Lock &&
         Print == o.Print && Published == o.Published && Macro == o.Macro &&
         PreferRelativeResize == o.PreferRelativeResize && LockAspectRatio == o.LockAspectRatio &&
         BiLevel == o.BiLevel && Grayscale == o.Grayscale;
}

void TImageProperties::CopyImageFieldsTo(TImageProperties& t) const {
  t.Anchor = Anchor;
  t.ShapeName = ShapeName;
  t.Description = Description;
  t.Title = Title;
  t.DrawingShapeName = DrawingShapeName;
  t.HasLinkedRange = HasLinkedRange;
}

IImageProperties TImageProperties::CreateImageProperties(const TClientAnchor& anchor, std::u16string fileName,
                                                         std::u16string shapeName) {
  auto p = std::make_shared<TImageProperties>();
  p->Anchor = anchor.Clone();
  p->FileName = std::move(fileName);
  p->ShapeName = std::move(shapeName);
  p->IsPicture = true;
  return p;
}

IImageProperties TImageProperties::CreateImagePropertiesFull(const TImagePropertiesParts& a) {
  auto p = std::make_shared<TImageProperties>();
  p->IsPicture = true;
  // RawAnchor takes the anchor by plain assignment; otherwise it goes through Clone, as in
  // CreateImageProperties.
  p->Anchor = a.RawAnchor ? a.Anchor : a.Anchor.Clone();
  p->FileName = a.FileName;
  p->ShapeName = a.ShapeName;
  p->SetCropArea(a.CropArea);
  p->TransparentColor = a.TransparentColor;
  p->Brightness = a.Brightness;
  p->Contrast = a.Contrast;
  p->Gamma = a.Gamma;
  p->Lock = a.Lock;
  p->Print = a.Print;
  p->Published = a.Published;
  p->Disabled = a.Disabled;
  p->DefaultSize = a.DefaultSize;
  p->AutoFill = a.AutoFill;
  p->AutoLine = a.AutoLine;
  p->AutoPict = a.AutoPict;
  p->DrawingShapeName = a.DrawingShapeName;
  p->Description = a.Description;
  p->Macro = a.Macro;
  p->PreferRelativeResize = a.PreferRelativeResize;
  p->LockAspectRatio = a.LockAspectRatio;
  p->BiLevel = a.BiLevel;
  p->Grayscale = a.Grayscale;
  p->HasLinkedRange = a.HasLinkedRange;
  return p;
}

IBaseImageProperties TImageProperties::Clone() const {
  IBaseImageProperties copy = TBaseImageProperties::Clone();
  // The base version returns the base type, so the image fields are copied only once the cast
  // shows that the new object has them.
  if (auto* image = dynamic_cast<TImageProperties*>(copy.get())) CopyImageFieldsTo(*image);
  return copy;
}

IBaseImageProperties TImageProperties::CloneAsInterface() const {
  IBaseImageProperties copy = TBaseImageProperties::CloneAsInterface();
  // Only the anchor is handled here, and one without a value stays as copied; the remaining image
  // fields have to come from the Clone that the base version calls.
  if (auto* image = dynamic_cast<TImageProperties*>(copy.get()); image && Anchor.HasValue())
    image->Anchor = Anchor.Clone();
  return copy;
}

bool TImageProperties::SameAs(const TBaseImageProperties* other) const {
  if (!TBaseImageProperties::SameAs(other)) return false;
  auto* o = dynamic_cast<const TImageProperties*>(other);
  // Title and HasLinkedRange take no part in the comparison.
  return o && Anchor.Equals(o->Anchor) && ShapeName == o->ShapeName && Description == o->Description &&
         DrawingShapeName == o->DrawingShapeName;
}

IImageProperties TImageProperties::IncCellRefs() const {
  // The cast is unchecked, so it relies on the clone being a TImageProperties. The shifted anchor
  // is computed from this object, which stays unchanged.
  auto copy = std::static_pointer_cast<TImageProperties>(CloneAsInterface());
  copy->Anchor = Anchor.IncCellRefs();
  return copy;
}

IImageProperties TImageProperties::DecCellRefs() const {
  auto copy = std::static_pointer_cast<TImageProperties>(CloneAsInterface());
  copy->Anchor = Anchor.DecCellRefs();
  return copy;
}

IImageProperties TImageProperties::IncCellRefsInPlace() {
  // Changes this object, so whoever else holds it sees the new anchor. It must already be owned by
  // a shared pointer, or shared_from_this fails after the anchor has moved.
  Anchor = Anchor.IncCellRefs();
  return std::static_pointer_cast<TImageProperties>(shared_from_this());
}

IImageProperties TImageProperties::DecCellRefsInPlace() {
  Anchor = Anchor.DecCellRefs();
  return std::static_pointer_cast<TImageProperties>(shared_from_this());
}

}  // namespace workbook
