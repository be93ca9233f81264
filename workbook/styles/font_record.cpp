/*
 * Converts fonts between BIFF8 FONT bodies, TWbFont values and listed records, and reuses equal
 * fonts through a lookup dictionary. FindOrAddFont builds that dictionary on demand. Its keys are
 * record pointers hashed by content, so a listed record's compared fields must not change while it
 * exists; the setters and the list's hooks drop or update it. Callers mostly pass font indexes,
 * which are turned into list positions before a slot is read.
 */
#include "workbook/styles/font_record.h"

#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

using namespace styles_detail;

TRecordPtr<TFontRecord> TFontRecord::Create(int32_t recordId, const std::vector<uint8_t>& data) {
  auto r = MakeRecord<TFontRecord>();
  r->recordId_ = recordId;
  // The name string follows 14 bytes of fixed fields, which are read by absolute offset
  // afterwards.
  int64_t offset = 14;
  r->Name = ReadBiff8String(data, offset, false);
  // Size stays in twentieths of a point, so a stored 220 means 11 points.
  r->Size = ReadLE<uint16_t>(data, 0);
  const uint16_t options = ReadLE<uint16_t>(data, 2);
  r->Color = TExcelColor::FromBiffIndex(ReadLE<uint16_t>(data, 4));
  TWbFontStyles s = 0;
  // Weight is reduced to one flag: exactly 700 gives Bold, and any other weight leaves it off.
  if (ReadLE<uint16_t>(data, 6) == 700) s |= TWbFontStyle::Bold;
  if (options & 0x02) s |= TWbFontStyle::Italic;
  if (options & 0x08) s |= TWbFontStyle::StrikeOut;
  if (options & 0x10) s |= TWbFontStyle::Outline;
  if (options & 0x20) s |= TWbFontStyle::Shadow;
  if (options & 0x40) s |= TWbFontStyle::Condense;
  if (options & 0x80) s |= TWbFontStyle::Extend;
  const uint16_t escapement = ReadLE<uint16_t>(data, 8);
  if (escapement == 1) s |= TWbFontStyle::Superscript;
  if (escapement == 2) s |= TWbFontStyle::Subscript;
  r->Style = s;
  switch (Byte(data, 10)) {
    case 0x01:
      r->Underline = TWbUnderline::Single;
      break;
    case 0x02:
      r->Underline = TWbUnderline::Double;
      break;
    case 0x21:
      r->Underline = TWbUnderline::SingleAccounting;
      break;
    case 0x22:
      r->Underline = TWbUnderline::DoubleAccounting;
      break;
    default:
      r->Underline = TWbUnderline::None;
      break;
  }
  r->Family = Byte(data, 11);
  r->CharSet = Byte(data, 12);
  r->Reserved = Byte(data, 13);
  // Bit 0 has no style flag, so it is carried separately. Like Reserved, it takes no part in
  // Equals.
  r->OptionBit0 = (options & 1) != 0;
  return r;
}

// OptionBit0, Reserved and ColorCache keep their defaults, because TWbFont does not supply them
// here.
TRecordPtr<TFontRecord> TFontRecord::BuildFromWbFont(const TWbFont& font, bool shareable) {
  auto r = MakeRecord<TFontRecord>();
  r->Name = font.Name;
  r->Size = font.Size20;
  r->Color = font.Color;
  r->Style = font.Style;
  r->Underline = font.Underline;
  r->Family = font.Family;
  r->CharSet = font.CharSet;
  r->Scheme = font.Scheme;
  r->shareable_ = shareable;
  return r;
}

TWbFont TFontRecord::GetWbFont() const {
  return TWbFont::Create(Name, Size, Color, Style, Underline, Family, CharSet, Scheme);
}

TRecordPtr<TBaseRecord> TFontRecord::NewInstanceCopy() const {
  auto r = MakeRecord<TFontRecord>();
  r->Name = Name;
  r->Size = Size;
  r->Color = Color;
  r->Style = Style;
  r->Underline = Underline;
  r->Family = Family;
  r->CharSet = CharSet;
  r->Scheme = Scheme;
  r->OptionBit0 = OptionBit0;
  r->Reserved = Reserved;
  r->ColorCache = ColorCache;
  r->recordId_ = recordId_;
  r->shareable_ = shareable_;
  r->copyIndex_ = copyIndex_;
  return r;
}

// Compares what makes two fonts interchangeable for reuse, leaving out the shareable flag, the
// colour cache and the raw leftovers of the record. GetHashCode must cover no field that is
// missing here, or equal fonts could hash apart and be added twice.
bool TFontRecord::Equals(const TFontRecord& o) const {
  return Name == o.Name && Size == o.Size && Color.Equals(o.Color) && Style == o.Style &&
         Underline == o.Underline && Family == o.Family && CharSet == o.CharSet && Scheme == o.Scheme;
}

size_t TFontRecord::GetHashCode() const {
  size_t h = std::hash<std::u16string>()(Name);
  h = styles_detail::HashMix(h, static_cast<size_t>(Size));
  h = styles_detail::HashMix(h, Color.GetHashCode());
  h = styles_detail::HashMix(h, Style);
  h = styles_detail::HashMix(h, static_cast<size_t>(Underline));
  h = styles_detail::HashMix(h, Family);
  h = styles_detail::HashMix(h, CharSet);
  return styles_detail::HashMix(h, static_cast<size_t>(Scheme));
}

void TFontRecord::SetColor(TFontRecord& record, TFontRecordList& list, const TExcelColor& color) {
  // The drop comes before the change because a key whose hash moved would sit in the wrong bucket.
  list.DropFontDictionary();
  record.Color = color;
}

void TFontRecord::SetScheme(TFontRecord& record, TFontRecordList& list, TFontScheme scheme) {
  list.DropFontDictionary();
  record.Scheme = scheme;
}

TFontRecord* TFontRecordList::GetItem(int32_t position) const {
  if (position < 0 || position >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return items_[static_cast<size_t>(position)].get();
}

void TFontRecordList::SetItem(int32_t position, TRecordPtr<TFontRecord> record) {
  TRecordPtr<TFontRecord> keep = std::move(record);
  if (position < 0 || position >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  auto& slot = items_[static_cast<size_t>(position)];
  // The old record is still alive here, as the hook hashes and compares its content. Assigning the
  // slot first would destroy it too early.
  if (slot) OnDeleteEntry(slot.get(), position);
  slot = std::move(keep);
  if (slot) OnAddEntry(slot.get(), position);
}

void TFontRecordList::Add(TRecordPtr<TFontRecord> record) {
  const TFontRecord* added = record.get();
  items_.push_back(std::move(record));
  OnAddEntry(added, Count() - 1);
}

int32_t TFontRecordList::AddFontRecord(TRecordPtr<TFontRecord> record) {
  Add(std::move(record));
  // The result is a font index, not a position: the fourth font returns 3 and the fifth returns 5.
  return Count() - 1 < 4 ? Count() - 1 : Count();
}

void TFontRecordList::BuildFontDictionary() {
  dictionary_ = std::make_unique<Dictionary>();
  dictionary_->reserve(items_.size() + 8);
  // Going from the last position to the first lets the lowest index overwrite later ones when
  // fonts are equal.
  for (int32_t p = Count() - 1; p >= 0; --p) {
    const TFontRecord* r = items_[static_cast<size_t>(p)].get();
    if (r && r->Shareable()) (*dictionary_)[r] = PositionToIndex(p);
  }
}

void TFontRecordList::OnAddEntry(const TFontRecord* record, int32_t position) {
  if (!dictionary_ || !record || !record->Shareable()) return;
  const int32_t i = PositionToIndex(position);
  auto it = dictionary_->find(record);
  if (it == dictionary_->end())
    dictionary_->emplace(record, i);
  else if (it->second > i) {
    // Replacing a slot can put an equal font ahead of the known one, for example at index 2 when
    // the entry says 6. The entry is erased first because emplace leaves an existing key
    // untouched.
    dictionary_->erase(it);
    dictionary_->emplace(record, i);
  }
}

void TFontRecordList::OnDeleteEntry(const TFontRecord* record, int32_t position) {
  if (!dictionary_ || !record || !record->Shareable()) return;
  auto it = dictionary_->find(record);
  // An equal font may remain further down the list. Dropping the whole dictionary lets the next
  // rebuild find it, which erasing one entry would not.
  if (it != dictionary_->end() && it->second == PositionToIndex(position)) dictionary_.reset();
}

void TFontRecordList::MarkNotShareable(int32_t position) {
  if (position < 0 || position >= Count() || !items_[static_cast<size_t>(position)]) return;
  TFontRecord& record = *items_[static_cast<size_t>(position)];
  if (!record.Shareable()) return;
  // The next FindOrAddFont rebuilds the dictionary without this record, so an equal font requested
  // later gets another index.
  dictionary_.reset();
  record.SetShareable(false);
}

int32_t TFontRecordList::FindOrAddFont(const TWbFont& font) {
  TRecordPtr<TFontRecord> r = TFontRecord::BuildFromWbFont(font, true);
  if (!dictionary_) BuildFontDictionary();
  auto it = dictionary_->find(r.get());
  if (it != dictionary_->end()) return it->second;
  const int32_t before = Count();
  Add(std::move(r));
  // The count before the append is the new position: with 3 fonts the new index is 3, with 4 fonts
  // it is 5.
  return before > 3 ? before + 1 : before;
}

namespace {
int32_t IndexToPosition(int32_t i) {
  // Index 4 has no slot of its own and reads as the first font; index 5 is position 4.
  if (i == 4) return 0;
  return i > 4 ? i - 1 : i;
}
}  // namespace

TWbFont TFontRecordList::GetWbFont(int32_t index) const {
  if (items_.empty()) return TWbFont::CreateDefault();
  int32_t p = IndexToPosition(index);
  if (p < 0 || p >= Count() || !items_[static_cast<size_t>(p)]) p = 0;
  const TFontRecord* r = items_[static_cast<size_t>(p)].get();
  return r ? r->GetWbFont() : TWbFont::CreateDefault();
}

// Unlike GetWbFont, this raises on an empty list, since position 0 is then out of range too, and
// an empty slot comes back as null.
TFontRecord* TFontRecordList::GetFontRecord(int32_t index) const {
  int32_t p = IndexToPosition(index);
  if (p < 0 || p >= Count()) p = 0;
  return GetItem(p);
}

void TFontRecordList::SetFont(int32_t index, const TWbFont& font) {
  // Reading index 4 falls back to the first font, but a write is ignored so that it cannot
  // overwrite that font.
  if (index == 4) return;
  const int32_t p = index > 4 ? index - 1 : index;
  if (p < 0 || p >= Count()) return;
  // The replacement inherits the flag, so a font kept out of reuse stays out of it after an edit.
  const bool shareable = items_[static_cast<size_t>(p)] ? items_[static_cast<size_t>(p)]->Shareable() : true;
  SetItem(p, TFontRecord::BuildFromWbFont(font, shareable));
}

// The other list's first font replaces position 0 here, and the rest are appended without a search
// for equal ones. With 6 fonts here, its second font lands at position 6, index 7.
void TFontRecordList::MoveFontsFrom(TFontRecordList& other) {
  if (other.items_.empty()) return;
  if (items_.empty())
    Add(std::move(other.items_[0]));
  else
    SetItem(0, std::move(other.items_[0]));
  for (size_t i = 1; i < other.items_.size(); ++i) Add(std::move(other.items_[i]));
  other.dictionary_.reset();
}

}  // namespace workbook
