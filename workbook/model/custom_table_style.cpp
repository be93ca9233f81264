/*
 * Keeps a table style as a name, two flags and a fixed row of section slots, and converts it to
 * and from the workbook's table-style records. Going in, each record element becomes a section
 * whose format is unpacked from the differential format it points to. Going out, each section's
 * format is packed again, looked up or added in the list given, and its index stored in the
 * element. Equality and hash pass over font and border values whose flags are off, so the two must
 * change together. A section pointer handed out dies when its slot is created again or deleted.
 */
#include "workbook/model/custom_table_style.h"

#include <functional>

#include "workbook/foundations/messages.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/styles/table_styles.h"

namespace workbook {

namespace {

// Mixes v into h in place. The result depends on the order of the calls, so equal objects must
// feed their values in the same order.
void Combine(size_t& h, size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); }

// A border that does not apply counts as equal whatever it holds.
bool SameBorder(bool applies, const TWbOneBorder& a, const TWbOneBorder& b) {
  return !applies || a.Equals(b);
}

}  // namespace

// ---------------------------------------------------------------- TTableFormat

bool TTableFormat::HasBorders() const {
  const TTableApplyBorders& b = ApplyBorders;
  return b.Left || b.Top || b.Right || b.Bottom || b.Vertical || b.Horizontal;
}

// A nil pointer or an object of another class fails the cast and gives false.
bool TTableFormat::Equals(const TVadiDazObject* other) const {
  const auto* o = dynamic_cast<const TTableFormat*>(other);
  return o && Equals(*o);
}

// The flags of both sides are compared before the values they govern. Once they are known to
// match, the flags of this side alone decide which values count.
bool TTableFormat::Equals(const TTableFormat& o) const {
  const TTableApplyFont& f = ApplyFont;
  if (f.Color != o.ApplyFont.Color || f.Style != o.ApplyFont.Style || f.StrikeOut != o.ApplyFont.StrikeOut ||
      f.Underline != o.ApplyFont.Underline)
    return false;
  if (f.Color && !Font.Color.Equals(o.Font.Color)) return false;
  // Bold, italic and strikeout share one style word, so either flag brings the whole word into the
  // comparison.
  if ((f.Style || f.StrikeOut) && Font.Style != o.Font.Style) return false;
  if (f.Underline && Font.Underline != o.Font.Underline) return false;
  if (ApplyFill.Pattern != o.ApplyFill.Pattern || ApplyFill.FgColor != o.ApplyFill.FgColor ||
      ApplyFill.BgColor != o.ApplyFill.BgColor)
    return false;
  if (!Fill.Equals(o.Fill)) return false;
  const TTableApplyBorders& a = ApplyBorders;
  const TTableApplyBorders& b = o.ApplyBorders;
  if (a.Left != b.Left || a.Top != b.Top || a.Right != b.Right || a.Bottom != b.Bottom ||
      a.Vertical != b.Vertical || a.Horizontal != b.Horizontal)
    return false;
  return SameBorder(a.Left, Borders.Left, o.Borders.Left) && SameBorder(a.Top, Borders.Top, o.Borders.Top) &&
         SameBorder(a.Right, Borders.Right, o.Borders.Right) &&
         SameBorder(a.Bottom, Borders.Bottom, o.Borders.Bottom) &&
         SameBorder(a.Vertical, Borders.Vertical, o.Borders.Vertical) &&
         SameBorder(a.Horizontal, Borders.Horizontal, o.Borders.Horizontal);
}

// Uses the same conditions as Equals: a value ignored there must stay out of the hash, or equal
// formats would hash differently.
size_t TTableFormat::GetHashCode() const {
  const TTableApplyFont& f = ApplyFont;
  // The four font flags are packed into the low bits: color and underline alone give 1 | 8 = 9.
  size_t h = static_cast<size_t>(f.Color) | (static_cast<size_t>(f.Style) << 1) |
             (static_cast<size_t>(f.StrikeOut) << 2) | (static_cast<size_t>(f.Underline) << 3);
  if (f.Color) Combine(h, Font.Color.GetHashCode());
  if (f.Style || f.StrikeOut) Combine(h, Font.Style);
  if (f.Underline) Combine(h, static_cast<size_t>(Font.Underline));
  Combine(h, static_cast<size_t>(ApplyFill.Pattern) | (static_cast<size_t>(ApplyFill.FgColor) << 1) |
                 (static_cast<size_t>(ApplyFill.BgColor) << 2));
  Combine(h, Fill.GetHashCode());
  const TTableApplyBorders& a = ApplyBorders;
  const std::pair<bool, const TWbOneBorder*> borders[] = {
      {a.Left, &Borders.Left},     {a.Top, &Borders.Top},           {a.Right, &Borders.Right},
      {a.Bottom, &Borders.Bottom}, {a.Vertical, &Borders.Vertical}, {a.Horizontal, &Borders.Horizontal}};
  for (const auto& [applies, border] : borders) {
    // The flag is mixed in even when it is off, which keeps the position of a border in the hash:
    // left alone and top alone feed different sequences.
    Combine(h, applies ? 1 : 0);
    if (applies) Combine(h, border->GetHashCode());
  }
  return h;
}

// ---------------------------------------------------------------- sections

std::unique_ptr<TCustomTableStyleSection> TCustomTableStyleSection::Clone() const {
  auto s = std::make_unique<TCustomTableStyleSection>();
  // Replaces the empty format made by the constructor. Format is dereferenced here and in Equals
  // and GetHashCode, so a section must keep one.
  s->Format = Format->Clone();
  s->BandSize = BandSize;
  return s;
}

bool TCustomTableStyleSection::Equals(const TVadiDazObject* other) const {
  const auto* o = dynamic_cast<const TCustomTableStyleSection*>(other);
  return o && BandSize == o->BandSize && Format->Equals(*o->Format);
}

size_t TCustomTableStyleSection::GetHashCode() const {
  size_t h = std::hash<int32_t>()(BandSize);
  Combine(h, Format->GetHashCode());
  return h;
}

// ---------------------------------------------------------------- the style

void TCustomTableStyle::CheckIndex(int32_t index) {
  // Valid indexes are 0 to Sections - 1, that is 0 to 27; the error carries the index and both
  // limits.
  if (index < 0 || index >= Sections)
    RaiseCoreError(TCoreError::ParameterOutOfRange, {std::u16string(u"section"), index, 0, Sections - 1});
}

TCustomTableStyleSection& TCustomTableStyle::CreateSection(int32_t index) {
  CheckIndex(index);
  auto& slot = sections_[static_cast<size_t>(index)];
  // A section already in the slot is destroyed, so references to it end here; the caller gets an
  // empty one to fill.
  slot = std::make_unique<TCustomTableStyleSection>();
  return *slot;
}

void TCustomTableStyle::DeleteSection(int32_t index) {
  CheckIndex(index);
  // Deleting an empty slot does nothing.
  sections_[static_cast<size_t>(index)].reset();
}

TCustomTableStyleSection* TCustomTableStyle::GetSection(int32_t index) const {
  CheckIndex(index);
  return sections_[static_cast<size_t>(index)].get();
}

std::shared_ptr<ICustomTableStyle> TCustomTableStyle::Clone() const {
  auto s = std::make_shared<TCustomTableStyle>();
  s->name_ = name_;
  s->pivot_ = pivot_;
  s->table_ = table_;
  // Sections are copied in depth and empty slots stay empty, so changing the copy leaves this
  // style's sections alone.
  for (size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i]) s->sections_[i] = sections_[i]->Clone();
  return s;
}

bool TCustomTableStyle::Equals(const ICustomTableStyle& o) const {
  // The section count is checked here so that the loop below can ask the other style for each
  // index without going out of its range.
  if (IgnoreCaseStringComparer().Compare(name_, o.GetName()) != 0 || pivot_ != o.GetPivot() ||
      table_ != o.GetTable() || o.SectionCount() != Sections)
    return false;
  for (int32_t i = 0; i < Sections; ++i) {
    const TCustomTableStyleSection* a = sections_[static_cast<size_t>(i)].get();
    const TCustomTableStyleSection* b = o.GetSection(i);
    // Two empty slots match and the loop goes on; one empty slot against a section makes the
    // styles differ.
    if (!a || !b) {
      if (a || b) return false;
    } else if (!a->Equals(b)) {
      return false;
    }
  }
  return true;
}

size_t TCustomTableStyle::GetHashCode() const {
  // The name is hashed ignoring case because Equals compares it that way; a plain text hash would
  // part styles that are equal.
  size_t h = name_.empty() ? 0 : IgnoreCaseStringComparer()(name_);
  Combine(h, pivot_ ? 1 : 0);
  Combine(h, table_ ? 1 : 0);
  // Empty slots add nothing, so the same section in slot 0 or in slot 5 gives the same hash;
  // Equals tells them apart.
  for (const auto& s : sections_)
    if (s) Combine(h, s->GetHashCode());
  return h;
}

std::shared_ptr<ICustomTableStyle> CreateCustomTableStyle() { return std::make_shared<TCustomTableStyle>(); }

// ---------------------------------------------------------------- conversions

namespace {

// Expects a newly made format: parts the record does not have are left as they are in f, not
// cleared.
void FormatFromDxf(const TDXFRecord& dxf, TTableFormat& f) {
  if (!dxf.Font.IsNull() || dxf.FontFlags.Assigned) {
    f.ApplyFont.Color = dxf.FontFlags.Color;
    // Either of the two low bits turns Style on: a mask of 6 gives 6 & 3 = 2 and 6 & 4 = 4, so
    // both Style and StrikeOut are set.
    f.ApplyFont.Style = (dxf.FontFlags.StyleMask & 3) != 0;
    f.ApplyFont.StrikeOut = (dxf.FontFlags.StyleMask & 4) != 0;
    f.ApplyFont.Underline = dxf.FontFlags.Underline;
    f.Font.Color = dxf.Font.Color;
    f.Font.Style = static_cast<uint16_t>(dxf.Font.Style);
    f.Font.Underline = static_cast<int32_t>(dxf.Font.Underline);
  }
  f.ApplyFill.Pattern = dxf.FillFlags.Pattern;
  f.ApplyFill.FgColor = dxf.FillFlags.FgColor;
  f.ApplyFill.BgColor = dxf.FillFlags.BgColor;
  // With no fill flag set the constructor's fill stays. Equals compares the fill regardless of
  // flags, so a leftover value copied here would make otherwise equal formats differ.
  if (!dxf.FillFlags.AppliesNothing()) f.Fill = dxf.Fill;
  if (dxf.BorderFlags.HasValue()) {
    f.ApplyBorders.Left = dxf.BorderFlags.Left;
    f.ApplyBorders.Top = dxf.BorderFlags.Top;
    f.ApplyBorders.Right = dxf.BorderFlags.Right;
    f.ApplyBorders.Bottom = dxf.BorderFlags.Bottom;
    f.Borders.Left = dxf.Borders.Left;
    f.Borders.Top = dxf.Borders.Top;
    f.Borders.Right = dxf.Borders.Right;
    f.Borders.Bottom = dxf.Borders.Bottom;
  }
  // The vertical and horizontal borders are held apart from the four outer ones and may be missing
  // on their own.
  if (dxf.InnerBorders) {
    f.ApplyBorders.Vertical = dxf.InnerBorders->VerticalPresent;
    f.ApplyBorders.Horizontal = dxf.InnerBorders->HorizontalPresent;
    f.Borders.Vertical = dxf.InnerBorders->Vertical;
    f.Borders.Horizontal = dxf.InnerBorders->Horizontal;
  }
}

// The reverse of FormatFromDxf. A part with no flag set is not created in the record.
TRecordPtr<TDXFRecord> DxfFromFormat(const TTableFormat& f) {
  TRecordPtr<TDXFRecord> dxf = TDXFRecord::CreateEmpty();
  if (f.HasFont()) {
    dxf->EnsureFont();
    dxf->FontFlags = TWbApplyFont::Create();
    dxf->FontFlags.Color = f.ApplyFont.Color;
    // Style covers bold and italic together: Style with StrikeOut gives 3 | 4 = 7.
    dxf->FontFlags.StyleMask =
        static_cast<uint16_t>((f.ApplyFont.Style ? 3 : 0) | (f.ApplyFont.StrikeOut ? 4 : 0));
    dxf->FontFlags.Underline = f.ApplyFont.Underline;
    dxf->Font.Color = f.Font.Color;
    dxf->Font.Style = f.Font.Style;
    dxf->Font.Underline = static_cast<TWbUnderline>(f.Font.Underline);
  }
  if (f.ApplyFill.Pattern || f.ApplyFill.FgColor || f.ApplyFill.BgColor) {
    TWbApplyFillPattern flags;
    flags.Pattern = f.ApplyFill.Pattern;
    flags.FgColor = f.ApplyFill.FgColor;
    flags.BgColor = f.ApplyFill.BgColor;
    dxf->SetFill(f.Fill, flags);
  }
  if (f.HasBorders()) {
    // Must come first: the lines below write through InnerBorders, which has to exist by then.
    dxf->EnsureBorders();
    dxf->BorderFlags.Left = f.ApplyBorders.Left;
    dxf->BorderFlags.Top = f.ApplyBorders.Top;
    dxf->BorderFlags.Right = f.ApplyBorders.Right;
    dxf->BorderFlags.Bottom = f.ApplyBorders.Bottom;
    dxf->Borders.Left = f.Borders.Left;
    dxf->Borders.Top = f.Borders.Top;
    dxf->Borders.Right = f.Borders.Right;
    dxf->Borders.Bottom = f.Borders.Bottom;
    dxf->InnerBorders->VerticalPresent = f.ApplyBorders.Vertical;
    dxf->InnerBorders->HorizontalPresent = f.ApplyBorders.Horizontal;
    dxf->InnerBorders->Vertical = f.Borders.Vertical;
    dxf->InnerBorders->Horizontal = f.Borders.Horizontal;
  }
  return dxf;
}

}  // namespace

std::shared_ptr<ICustomTableStyle> TableStyleFromRecord(const TXlsxTableStyleRecord& record,
                                                        const TDXFRecordList& dxfs) {
  auto style = std::make_shared<TCustomTableStyle>();
  style->SetName(record.Name);
  style->SetPivot(record.Pivot);
  style->SetTable(record.Table);
  // The element's slot number is used unchanged as the section index.
  for (int32_t i = 0; i < TXlsxTableStyleRecord::ElementSlots; ++i) {
    const TXlsxTableStyleElementRecord* e = record.GetElement(i);
    if (!e) continue;
    TCustomTableStyleSection& s = style->CreateSection(i);
    s.BandSize = e->StripeSize;
    // The section and its band size are already in place, so an index that is negative, too large
    // or points to nothing costs just the format.
    if (e->DxfIndex >= 0 && e->DxfIndex < dxfs.Count() && dxfs.GetItem(e->DxfIndex))
      FormatFromDxf(*dxfs.GetItem(e->DxfIndex), *s.Format);
  }
  return style;
}

std::unique_ptr<TXlsxTableStyleRecord> TableStyleToRecord(const ICustomTableStyle& style,
                                                          TDXFRecordList& dxfs) {
  auto record = std::make_unique<TXlsxTableStyleRecord>(style.GetName(), style.GetPivot(), style.GetTable());
  for (int32_t i = 0; i < style.SectionCount() && i < TXlsxTableStyleRecord::ElementSlots; ++i) {
    const TCustomTableStyleSection* s = style.GetSection(i);
    if (!s) continue;
    // This may lengthen dxfs, so the record makes sense only together with the list passed in.
    record->SetElement(i, s->BandSize, dxfs.FindOrAdd(DxfFromFormat(*s->Format)));
  }
  return record;
}

}  // namespace workbook
