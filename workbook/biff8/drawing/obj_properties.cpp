// What an object's OBJ record says about it: flags, picture options, the kind of control, the values a
// control keeps, and the formulas that link it to cells, with the setters that change them in place.
#include <utility>

#include "platform/rtl/byte_writer.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/drawingml/image_properties.h"

namespace workbook {

namespace {

// Offsets inside the sub-records (the 4-byte header counted).
constexpr int64_t kCblsChecked = 4, kCblsFlags = 10, kGboFlags = 8, kRboNext = 4, kRboFirst = 6;
// Eight consecutive 16-bit words, from the value at 8 to the flags at 22.
constexpr int64_t kSbsValue = 8, kSbsMin = 10, kSbsMax = 12, kSbsInc = 14, kSbsPage = 16, kSbsHoriz = 18,
                  kSbsWidth = 20, kSbsFlags = 22;
// Offsets inside the list data that follows the formula of ftLbsData.
constexpr int64_t kLbsSelection = 2, kLbsFlags = 4, kLbsDropLines = 10;

// True when both bytes of the word lie inside the sub-record: offset 22 needs at least 24 bytes. A
// missing sub-record or a negative offset gives false, so callers can pass a lookup result
// unchecked.
bool HasWord(const TObjSubrecord* s, int64_t offset) {
  return s && offset >= 0 && offset + 2 <= static_cast<int64_t>(s->Bytes.size());
}

// Sign-extends the stored word, so 0xFFFF reads as -1; a word that is not there reads as 0.
int32_t SignedWord(const TObjSubrecord* s, int64_t offset) {
  return HasWord(s, offset) ? static_cast<int16_t>(s->Word(offset)) : 0;
}

}  // namespace

// ---- Sub-record bytes

bool TObjSubrecord::SetWord(int64_t offset, uint16_t value) {
  // A word that does not fit whole is refused and nothing is written; the sub-record never grows
  // here.
  if (offset < 0 || offset + 2 > static_cast<int64_t>(Bytes.size())) return false;
  const auto o = static_cast<size_t>(offset);
  rtl::StoreLE<uint16_t>(Bytes.data() + o, value);
  // The tail kept beside the formula mirrors the end of Bytes.
  const int64_t tailStart = static_cast<int64_t>(Bytes.size()) - static_cast<int64_t>(Suffix.size());
  // SetFormula rebuilds Bytes from Suffix, so an edit made only in Bytes would be lost with the
  // next formula change. With 40 bytes and a 16-byte Suffix the tail starts at 24, and a word
  // written at 28 also goes to Suffix[4] and Suffix[5].
  if (HasFormula && offset >= tailStart) {
    const auto t = static_cast<size_t>(offset - tailStart);
    Suffix[t] = Bytes[o];
    if (t + 1 < Suffix.size()) Suffix[t + 1] = Bytes[o + 1];
  }
  return true;
}

// The list data follow a formula of varying length, so their start is counted back from the end:
// 40 bytes with a 16-byte tail give 24. The result is -1 for other sub-records and without a
// formula, and callers must test for it before adding a field offset.
int64_t TObjSubrecord::ListDataOffset() const {
  if (Id != ObjFt::LbsData || !HasFormula) return -1;
  return static_cast<int64_t>(Bytes.size()) - static_cast<int64_t>(Suffix.size());
}

TObjFormula TObjFormula::FromTokens(std::vector<uint8_t> tokens) {
  TObjFormula f;
  f.tokens_ = std::move(tokens);
  return f;
}

// The trailing bytes are written right behind the tokens but are not counted in the token length
// word.
TObjFormula TObjFormula::FromTokensWithExtra(std::vector<uint8_t> tokens, std::vector<uint8_t> trailing) {
  TObjFormula f;
  f.tokens_ = std::move(tokens);
  f.trailing_ = std::move(trailing);
  return f;
}

// An empty formula is a lone size word of zero. Otherwise the layout is size word, token length
// word, four zero bytes, tokens, trailing bytes and padding.
std::vector<uint8_t> TObjFormula::ToBiff8() const {
  std::vector<uint8_t> out;
  if (tokens_.empty() && trailing_.empty()) {
    out = {0, 0};
    return out;
  }
  // The 6 is the token length word and the four zero bytes; the size word does not count itself.
  // Five token bytes give 11, rounded up to 12, so 14 bytes are written while the token length
  // stays 5.
  size_t size = 6 + tokens_.size() + trailing_.size();
  if (size % 2 != 0) ++size;
  out.reserve(2 + size);
  rtl::AppendLE<uint16_t>(out, static_cast<uint16_t>(size));
  rtl::AppendLE<uint16_t>(out, static_cast<uint16_t>(tokens_.size()));
  out.insert(out.end(), 4, uint8_t{0});
  out.insert(out.end(), tokens_.begin(), tokens_.end());
  out.insert(out.end(), trailing_.begin(), trailing_.end());
  // Adds the zero padding byte when the size was rounded up.
  out.resize(2 + size, 0);
  return out;
}

// Rebuilds Bytes completely from the id, the formula and the kept parts. Calling it with the
// sub-record's own Formula is allowed and is how a change to LinkedCell or ListFill reaches Bytes.
void TObjSubrecord::SetFormula(const TObjFormula& formula) {
  Formula = formula;
  HasFormula = true;
  const std::vector<uint8_t> stored = formula.ToBiff8();
  Bytes.clear();
  rtl::AppendLE<uint16_t>(Bytes, static_cast<uint16_t>(Id));
  if (Id == ObjFt::PictFmla || Id == ObjFt::LbsData) {
    // The sub-record's size word, then the formula with its own size word, then the tail.
    Bytes.insert(Bytes.end(), 2, uint8_t{0});
    Bytes.insert(Bytes.end(), stored.begin(), stored.end());
    Bytes.insert(Bytes.end(), Suffix.begin(), Suffix.end());
    if (Id == ObjFt::PictFmla && HasEmbeddedFormulas) {
      for (const TObjFormula* f : {&LinkedCell, &ListFill}) {
        const std::vector<uint8_t> b = f->ToBiff8();
        Bytes.insert(Bytes.end(), b.begin(), b.end());
      }
    }
    // The list data's size word is no size (its data runs to the record's end): it counts the formula.
    const size_t size = Id == ObjFt::LbsData ? stored.size() : Bytes.size() - 4;
    // The size word can be filled in only now that the length is known. For list data with a
    // 14-byte stored formula it is 14, whatever the tail's length; for a picture formula it is
    // everything after the first four bytes.
    rtl::StoreLE<uint16_t>(Bytes.data() + 2, static_cast<uint16_t>(size));
    Prefix.assign(Bytes.begin() + 2, Bytes.begin() + 4);
  } else {
    // The formula's size word is the sub-record's.
    Bytes.insert(Bytes.end(), stored.begin(), stored.end());
  }
}

// The pointer leads into the record's own list, so it must not be used after a sub-record is added
// or deleted.
TObjSubrecord* TObjRecord::FindSubrecordForEdit(int32_t id) {
  const auto it = idIndex_.find(id);
  return it == idIndex_.end() ? nullptr : &subrecords_[static_cast<size_t>(it->second)];
}

// Erasing moves the later sub-records down one place, so the whole index is rebuilt; stale
// positions would lead to the wrong sub-record. Where an id occurs twice, the index names the
// later one.
bool TObjRecord::DeleteSubrecord(int32_t id) {
  const auto it = idIndex_.find(id);
  if (it == idIndex_.end()) return false;
  subrecords_.erase(subrecords_.begin() + it->second);
  idIndex_.clear();
  for (size_t i = 0; i < subrecords_.size(); ++i) idIndex_[subrecords_[i].Id] = static_cast<int32_t>(i);
  return true;
}

// ---- Flags and kinds

void TMsObj::SetObjFlag(int32_t mask, bool value) {
  // Only the bits of the mask change; the object's other flags are written back as read.
  const int32_t flags = obj_->GetCmoFlags();
  obj_->SetCmoFlags(value ? (flags | mask) : (flags & ~mask));
}

// Objects without a picture formula count as automatic; for the others the option bit decides.
bool TMsObj::GetAutoPict() const { return !obj_->HasPictFmla() || obj_->GetPioFlag(0x0001); }

bool TMsObj::IsLinkedPicture() const { return obj_->IsLinkedPicture(); }

// Needs both the lowest flag bit and a nonzero high byte: 0x0301 qualifies, 0x0001 and 0x0300 do
// not.
bool TMsObj::IsSystemDropDown() const {
  const TObjSubrecord* lbs = obj_->FindSubrecord(ObjFt::LbsData);
  const int64_t at = lbs ? lbs->ListDataOffset() : -1;
  if (at < 0 || !HasWord(lbs, at + kLbsFlags)) return false;
  const uint16_t flags = lbs->Word(at + kLbsFlags);
  return (flags & 0x0001) != 0 && (flags >> 8) != 0;
}

bool TMsObj::IsAutoFilterDropDown() const {
  if (!IsSystemDropDown()) return false;
  const TObjSubrecord* lbs = obj_->FindSubrecord(ObjFt::LbsData);
  // The test above has already established that the list data and their flags word exist, so
  // neither is checked again. A high byte of 3 marks the AutoFilter kind.
  return (lbs->Word(lbs->ListDataOffset() + kLbsFlags) >> 8) == 3;
}

bool TMsObj::IsFormControl() const {
  switch (GetObjType()) {
    case ObjType::Button:
    case ObjType::CheckBox:
    case ObjType::OptionButton:
    case ObjType::Label:
    case ObjType::Spinner:
    case ObjType::ScrollBar:
    case ObjType::ListBox:
    case ObjType::GroupBox:
      return true;
    // System drop-downs share the object type with drop-down controls, so the type alone cannot
    // decide.
    case ObjType::DropDown:
      return !IsSystemDropDown();
    default:
      return false;
  }
}

// ---- Control values

bool TMsObj::SetCheckState(int32_t state) {
  TObjSubrecord* d = obj_->FindSubrecordForEdit(ObjFt::CblsData);
  if (!HasWord(d, kCblsChecked)) return false;
  // States other than 0 and 1 are stored as 2. The result tells whether the stored word changed,
  // and is also false when the object has no check data.
  const uint16_t value = state == 0 ? 0 : state == 1 ? 1 : 2;
  const bool changed = d->Word(kCblsChecked) != value;
  d->SetWord(kCblsChecked, value);
  return changed;
}

// A sub-record too short for its flags counts as shaded, as does an object with none of the four.
bool TMsObj::Get3DShading() const {
  // Each flag is "no 3-D"; the first sub-record present answers.
  if (const TObjSubrecord* s = obj_->FindSubrecord(ObjFt::CblsData))
    return !HasWord(s, kCblsFlags) || (s->Word(kCblsFlags) & 0x0001) == 0;
  if (const TObjSubrecord* s = obj_->FindSubrecord(ObjFt::GboData))
    return !HasWord(s, kGboFlags) || (s->Word(kGboFlags) & 0x0001) == 0;
  if (const TObjSubrecord* s = obj_->FindSubrecord(ObjFt::LbsData)) {
    const int64_t at = s->ListDataOffset();
    return at < 0 || !HasWord(s, at + kLbsFlags) || (s->Word(at + kLbsFlags) & 0x0008) == 0;
  }
  if (const TObjSubrecord* s = obj_->FindSubrecord(ObjFt::Sbs))
    return !HasWord(s, kSbsFlags) || (s->Word(kSbsFlags) & 0x0008) == 0;
  return true;
}

// Writes the inverted bit to each of the four sub-records present, not just the one Get3DShading
// would read, so they agree afterwards.
void TMsObj::Set3DShading(bool on) {
  const auto put = [on](TObjSubrecord* s, int64_t offset, uint16_t bit) {
    if (!HasWord(s, offset)) return;
    const uint16_t w = s->Word(offset);
    s->SetWord(offset, static_cast<uint16_t>(on ? (w & ~bit) : (w | bit)));
  };
  put(obj_->FindSubrecordForEdit(ObjFt::CblsData), kCblsFlags, 0x0001);
  put(obj_->FindSubrecordForEdit(ObjFt::GboData), kGboFlags, 0x0001);
  // Without this test an offset of -1 would turn into 3, which can pass the bounds check and
  // change bytes ahead of the list data.
  if (TObjSubrecord* s = obj_->FindSubrecordForEdit(ObjFt::LbsData); s && s->ListDataOffset() >= 0)
    put(s, s->ListDataOffset() + kLbsFlags, 0x0008);
  put(obj_->FindSubrecordForEdit(ObjFt::Sbs), kSbsFlags, 0x0008);
}

bool TMsObj::GetFirstInGroup() const {
  const TObjSubrecord* s = obj_->FindSubrecord(ObjFt::RboData);
  return HasWord(s, kRboFirst) && (s->Word(kRboFirst) & 0x0001) != 0;
}

void TMsObj::SetFirstInGroup(bool first) {
  TObjSubrecord* s = obj_->FindSubrecordForEdit(ObjFt::RboData);
  if (!HasWord(s, kRboFirst)) return;
  const uint16_t w = s->Word(kRboFirst);
  // Only the lowest bit is changed; the rest of the word is kept.
  s->SetWord(kRboFirst, static_cast<uint16_t>(first ? (w | 1) : (w & ~1)));
}

int32_t TMsObj::GetNextRadioId() const {
  const TObjSubrecord* s = obj_->FindSubrecord(ObjFt::RboData);
  // The id is read unsigned, and 0 stands for a missing word.
  return HasWord(s, kRboNext) ? s->Word(kRboNext) : 0;
}

void TMsObj::SetNextRadioId(int32_t id) {
  if (TObjSubrecord* s = obj_->FindSubrecordForEdit(ObjFt::RboData))
    s->SetWord(kRboNext, static_cast<uint16_t>(id));
}

// The current position is not part of the result; GetScrollValue reads it. The numbers are signed,
// so a minimum stored as 0xFFFF comes back as -1.
TSpinProperties TMsObj::GetScrollProperties() const {
  const TObjSubrecord* s = obj_->FindSubrecord(ObjFt::Sbs);
  if (!s) return TSpinProperties::CreateEmpty();
  TSpinProperties p;
  p.Min = SignedWord(s, kSbsMin);
  p.Max = SignedWord(s, kSbsMax);
  p.Increment = SignedWord(s, kSbsInc);
  p.Page = SignedWord(s, kSbsPage);
  p.Horizontal = SignedWord(s, kSbsHoriz) != 0;
  p.Width = SignedWord(s, kSbsWidth);
  return p;
}

void TMsObj::SetScrollProperties(const TSpinProperties& p) {
  TObjSubrecord* s = obj_->FindSubrecordForEdit(ObjFt::Sbs);
  if (!s || p.IsEmpty()) return;
  s->SetWord(kSbsInc, static_cast<uint16_t>(p.Increment));
  s->SetWord(kSbsPage, static_cast<uint16_t>(p.Page));
  s->SetWord(kSbsHoriz, p.Horizontal ? 1 : 0);
  s->SetWord(kSbsWidth, static_cast<uint16_t>(p.Width));
  const int32_t type = GetObjType();
  // Lists and drop-downs also have this sub-record, but their stored minimum and maximum are left
  // alone.
  if (type == ObjType::Spinner || type == ObjType::ScrollBar) {
    s->SetWord(kSbsMin, static_cast<uint16_t>(p.Min));
    s->SetWord(kSbsMax, static_cast<uint16_t>(p.Max));
  }
}

int32_t TMsObj::GetScrollValue() const { return SignedWord(obj_->FindSubrecord(ObjFt::Sbs), kSbsValue); }

int32_t TMsObj::GetScrollValue(bool normalise, double height) {
  // Normalising works on the stored sub-record before the value is read, so this overload is not
  // const. The height matters only here.
  if (normalise)
    if (TObjSubrecord* s = obj_->FindSubrecordForEdit(ObjFt::Sbs))
      s->NormalizeScrollBar(height, GetObjType() == ObjType::ListBox);
  return GetScrollValue();
}

void TMsObj::SetScrollValue(int32_t value) {
  if (TObjSubrecord* s = obj_->FindSubrecordForEdit(ObjFt::Sbs))
    s->SetWord(kSbsValue, static_cast<uint16_t>(value));
}

// The type sits in bits 4 and 5 of the list flags: 0x0021 gives 2. Without list data it is 0.
int32_t TMsObj::GetSelectionType() const {
  const TObjSubrecord* s = obj_->FindSubrecord(ObjFt::LbsData);
  const int64_t at = s ? s->ListDataOffset() : -1;
  if (at < 0 || !HasWord(s, at + kLbsFlags)) return 0;
  return (s->Word(at + kLbsFlags) >> 4) & 3;
}

void TMsObj::SetSelectionType(int32_t type) {
  TObjSubrecord* s = obj_->FindSubrecordForEdit(ObjFt::LbsData);
  const int64_t at = s ? s->ListDataOffset() : -1;
  if (at < 0 || !HasWord(s, at + kLbsFlags)) return;
  const uint16_t w = s->Word(at + kLbsFlags);
  // Clears both bits before setting the new ones, so 0x0301 with type 2 becomes 0x0321; the
  // drop-down kind in the high byte survives.
  s->SetWord(at + kLbsFlags, static_cast<uint16_t>((w & ~0x0030) | ((type & 3) << 4)));
}

int32_t TMsObj::GetSelection() const {
  const TObjSubrecord* s = obj_->FindSubrecord(ObjFt::LbsData);
  const int64_t at = s ? s->ListDataOffset() : -1;
  return at >= 0 && HasWord(s, at + kLbsSelection) ? s->Word(at + kLbsSelection) : 0;
}

void TMsObj::SetSelection(int32_t item) {
  TObjSubrecord* s = obj_->FindSubrecordForEdit(ObjFt::LbsData);
  const int64_t at = s ? s->ListDataOffset() : -1;
  // SetWord checks the upper bound, but an offset of -1 would become 1 here and overwrite parts of
  // the id and size words.
  if (at >= 0) s->SetWord(at + kLbsSelection, static_cast<uint16_t>(item));
}

std::vector<bool> TMsObj::GetSelectedItems() const {
  const TObjSubrecord* s = obj_->FindSubrecord(ObjFt::LbsData);
  return s ? s->GetListSelection(GetObjType() == ObjType::DropDown) : std::vector<bool>();
}

void TMsObj::SetSelectedItems(const std::vector<bool>& items) {
  if (TObjSubrecord* s = obj_->FindSubrecordForEdit(ObjFt::LbsData))
    s->SetListSelection(items, GetObjType() == ObjType::DropDown);
}

// The number of drop lines is written for drop-downs only. The last two calls look up the list
// data themselves, so they may stand outside the block.
void TMsObj::SetComboBoxProperties(const TComboBoxProperties& properties) {
  TObjSubrecord* s = obj_->FindSubrecordForEdit(ObjFt::LbsData);
  const int64_t at = s ? s->ListDataOffset() : -1;
  if (at >= 0) {
    if (GetObjType() == ObjType::DropDown)
      s->SetWord(at + kLbsDropLines, static_cast<uint16_t>(properties.DropLines));
    SetSelectionType(properties.SelectionType);
  }
  SetSelection(properties.Selection);
  SetSelectedItems(properties.SelectedItems);
}

void TMsObj::ApplyProperties(const TBaseImageProperties& p) {
  SetLocked(p.Lock);
  SetDefaultSize(p.DefaultSize);
  SetPublished(p.Published);
  SetPrint(p.Print);
  SetDisabled(p.Disabled);
  // Objects without picture options are skipped, since they have no place of their own for this
  // setting.
  if (obj_->FindSubrecord(ObjFt::PioGrbit)) obj_->SetAutoPict(p.AutoPict);
}

// Without list data the caller's properties stay untouched. Otherwise they are reset first, so
// DropLines keeps its default for list boxes and for data too short to hold it.
bool TMsObj::GetComboBoxProperties(TComboBoxProperties& properties) const {
  const TObjSubrecord* s = obj_->FindSubrecord(ObjFt::LbsData);
  if (!s) return false;
  properties = TComboBoxProperties();
  properties.SelectionType = GetSelectionType();
  const int64_t at = s->ListDataOffset();
  if (GetObjType() == ObjType::DropDown && at >= 0 && HasWord(s, at + kLbsDropLines))
    properties.DropLines = s->Word(at + kLbsDropLines);
  properties.Selection = GetSelection();
  properties.SelectedItems = GetSelectedItems();
  return true;
}

// ---- Formulas

int32_t TMsObj::GetLinkSubrecordId() const {
  // Names the sub-record holding the cell link of this kind of object. For list boxes and
  // drop-downs that is not the list data, whose formula is the input range.
  switch (GetObjType()) {
    case ObjType::Picture:
      return ObjFt::PictFmla;
    case ObjType::Spinner:
    case ObjType::ScrollBar:
    case ObjType::ListBox:
    case ObjType::DropDown:
      return ObjFt::SbsFmla;
    default:
      return ObjFt::CblsFmla;
  }
}

// A missing sub-record, one without a formula and an empty formula all give null. The pointer
// leads into the record and follows later changes to it.
const TObjFormula* TMsObj::GetFormula(int32_t id) const {
  const TObjSubrecord* s = obj_->FindSubrecord(id);
  return s && s->HasFormula && !s->Formula.Empty() ? &s->Formula : nullptr;
}

const TObjFormula* TMsObj::GetLinkFormula() const {
  // Past this line the object has a picture formula, which is why the lookup below needs no null
  // check.
  if (!obj_->HasPictFmla() || IsLinkedPicture()) return GetFormula(GetLinkSubrecordId());
  if (HasControlFlag()) {
    const TObjSubrecord* s = obj_->FindSubrecord(ObjFt::PictFmla);
    return s->LinkedCell.Empty() ? nullptr : &s->LinkedCell;
  }
  // A picture formula of an embedded object names no cell; the control's own link still counts.
  return GetObjType() == ObjType::Picture ? nullptr : GetFormula(GetLinkSubrecordId());
}

const TObjFormula* TMsObj::GetInputRangeFormula() const {
  // A control keeps its input range as the second formula behind its picture formula; other
  // objects keep it in the list data.
  if (HasControlFlag()) {
    const TObjSubrecord* s = obj_->FindSubrecord(ObjFt::PictFmla);
    return s->ListFill.Empty() ? nullptr : &s->ListFill;
  }
  return GetFormula(ObjFt::LbsData);
}

// The flag second picks the list-fill formula instead of the linked cell, and matters only for a
// picture formula with embedded formulas. A null or empty formula clears the link.
void TMsObj::SetLinkFormula(int32_t id, const TObjFormula* formula, bool second) {
  if (!formula || formula->Empty()) {
    if (id == ObjFt::PictFmla) {
      if (TObjSubrecord* s = obj_->FindSubrecordForEdit(id); s && s->HasEmbeddedFormulas) {
        (second ? s->ListFill : s->LinkedCell) = TObjFormula();
        // The picture formula itself is unchanged; setting it again writes the cleared formula
        // into the bytes. Without embedded formulas nothing is removed.
        s->SetFormula(s->Formula);
      }
      return;
    }
    RemoveLinkFormula(id, nullptr);
    return;
  }
  // Every formula takes its own copy of the tokens: no two owners of one list. A control's picture
  // formula names the control: the list goes to the linked cell or list-fill formula after it only.
  TObjSubrecord* s = obj_->FindSubrecordForEdit(id);
  if (id == ObjFt::PictFmla && s && s->HasEmbeddedFormulas) {
    (second ? s->ListFill : s->LinkedCell) = *formula;
    s->SetFormula(s->Formula);
    return;
  }
  obj_->SetFormula(id, *formula);
}

// Drops the formula of the given sub-record, first handing it to the target when there is one.
void TMsObj::RemoveLinkFormula(int32_t id, TMsObj* target) {
  TObjSubrecord* s = obj_->FindSubrecordForEdit(id);
  if (!s || !s->HasFormula) return;
  // An empty formula is not handed over, because SetLinkFormula would take it as an order to
  // remove the target's own link.
  if (target && !s->Formula.Empty()) {
    const TObjFormula moved = s->Formula;
    target->SetLinkFormula(id, &moved, false);
  }
  // Bytes beyond the formula stay: only the formula goes.
  obj_->RemoveFormula(id);
}

// An existing picture formula is kept; only an object without one gets an empty one.
void TMsObj::EnsurePictFormula() {
  if (!obj_->HasPictFmla()) obj_->AddFormulaPictFmla(TObjFormula());
}

}  // namespace workbook
