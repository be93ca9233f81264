#include "workbook/biff8/drawing/obj_record.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/excel_string.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/ole2/biff8_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

[[noreturn]] void RecordError() { RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord); }

std::vector<uint8_t> Slice(const std::vector<uint8_t>& data, int64_t from, int64_t to) {
  return std::vector<uint8_t>(data.begin() + from, data.begin() + to);
}

void TraceObjRecord(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(message, u"OBJ"));
}

std::u16string HexId(int32_t id) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  return std::u16string(u"0x") + digits[(id >> 4) & 15] + digits[id & 15];
}

}  // namespace

TObjFormula TObjFormula::CreateFromBiff8(const std::vector<uint8_t>& data, int64_t& pos) {
  TObjFormula f;
  const int64_t size = rtl::ReadLE<uint16_t>(data, pos, &RecordError);
  const int64_t start = pos + 2;
  const auto total = static_cast<int64_t>(data.size());
  if (start + size > total) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  if (size == 0) {
    pos = start;
    return f;
  }
  // The expression length and 4 reserved bytes, then the expression. A size that leaves no room for
  // the expression still holds it: the structure ends right after it, without trailing bytes.
  const int64_t count = rtl::ReadLE<uint16_t>(data, start, &RecordError) & 0x7FFF;
  const int64_t expressionEnd = start + 6 + count;
  if (expressionEnd > total) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  f.tokens_ = Slice(data, start + 6, expressionEnd);
  if (6 + count < size) {
    // What the structure holds after the expression: an embedded object's class name, filler.
    f.trailing_ = Slice(data, expressionEnd, start + size);
    pos = start + size;
  } else {
    pos = expressionEnd;
  }
  return f;
}

namespace {

// The size of the token at the start of the expression bytes; 0 for a token that cannot be sized.
size_t Biff8TokenSize(const std::vector<uint8_t>& t, size_t at) {
  const uint8_t id = t[at];
  if (id == 0x01 || id == 0x02) return 5;
  if (id >= 0x03 && id <= 0x16) return 1;
  if (id == 0x17) {
    if (at + 2 >= t.size()) return 0;
    return 3 + static_cast<size_t>(t[at + 1]) * ((t[at + 2] & 1) ? 2 : 1);
  }
  if (id == 0x19) {
    if (at + 3 >= t.size()) return 0;
    if (t[at + 1] & 0x04) return 4 + 2 * (static_cast<size_t>(rtl::LoadLE<uint16_t>(t.data() + at + 2)) + 1);
    return 4;
  }
  if (id == 0x1C || id == 0x1D) return 2;
  if (id == 0x1E) return 3;
  if (id == 0x1F) return 9;
  if (id < 0x20) return 0;
  switch ((id & 0x1F) | 0x20) {
    case 0x20:
      return 8;
    case 0x21:
    case 0x29:
      return 3;
    case 0x22:
      return 4;
    case 0x23:
    case 0x24:
    case 0x2A:
    case 0x2C:
      return 5;
    case 0x25:
    case 0x2B:
    case 0x2D:
      return 9;
    case 0x26:
    case 0x27:
    case 0x28:
    case 0x39:
    case 0x3A:
    case 0x3C:
      return 7;
    case 0x3B:
    case 0x3D:
      return 11;
    default:
      return 0;
  }
}

}  // namespace

bool TObjFormula::UsesExternSheets() const {
  for (size_t at = 0; at < tokens_.size();) {
    const uint8_t id = tokens_[at];
    const int32_t base = id >= 0x20 ? ((id & 0x1F) | 0x20) : -1;
    if (base >= 0x39 && base <= 0x3D) return true;
    const size_t size = Biff8TokenSize(tokens_, at);
    // A token that cannot be walked past: the formula may name other sheets.
    if (size == 0) return true;
    at += size;
  }
  return false;
}

bool TObjFormula::IsReferenceFormula() const {
  if (tokens_.empty()) return false;
  // One reference token (cell, area, their 3-D and error forms) or a name token, and nothing else.
  const uint8_t base = tokens_[0] & 0x1F;
  const bool operand = tokens_[0] >= 0x20 && tokens_[0] < 0x80;
  size_t expected = 0;
  switch (base) {
    case 0x03:  // name: the token and a 4-byte name index
    case 0x04:  // ref
    case 0x0A:  // ref error
      expected = 5;
      break;
    case 0x05:  // area
    case 0x0B:  // area error
      expected = 9;
      break;
    case 0x19:  // name of another workbook or sheet
    case 0x1A:  // ref 3-d
    case 0x1C:  // ref error 3-d
      expected = 7;
      break;
    case 0x1B:  // area 3-d
    case 0x1D:  // area error 3-d
      expected = 11;
      break;
    default:
      break;
  }
  return operand && expected != 0 && tokens_.size() == expected;
}

uint16_t TObjSubrecord::Word(int64_t offset) const {
  return rtl::ReadLE<uint16_t>(Bytes, offset, &RecordError);
}

int32_t TObjRecord::Rank(int32_t id) {
  switch (id) {
    case ObjFt::Cmo:
      return 0;
    case ObjFt::Gmo:
      return 1;
    case ObjFt::Cf:
      return 2;
    case ObjFt::PioGrbit:
      return 3;
    case ObjFt::Cbls:
      return 4;
    case ObjFt::Rbo:
      return 5;
    case ObjFt::Sbs:
      return 6;
    case ObjFt::Nts:
      return 7;
    case ObjFt::Macro:
      return 8;
    case ObjFt::PictFmla:
      return 9;
    case ObjFt::CblsFmla:
      return 10;
    case ObjFt::SbsFmla:
      return 11;
    case ObjFt::CblsData:
      return 12;
    case ObjFt::RboData:
      return 14;
    case ObjFt::EdoData:
      return 15;
    case ObjFt::LbsData:
      return 16;
    case ObjFt::GboData:
      return 17;
    default:
      return -1;
  }
}

bool TObjRecord::AddSubrecord(TObjSubrecord subrecord) {
  const int32_t id = subrecord.Id;
  if (idIndex_.count(id) != 0) return false;
  // After every sub-record it follows: ftEnd goes last, ids without a place go first.
  const auto goesAfter = [](int32_t added, int32_t existing) {
    if (added == ObjFt::End) return true;
    if (existing == ObjFt::End) return false;
    const int32_t a = Rank(added), e = Rank(existing);
    if (a < 0) return false;
    if (e < 0) return true;
    return a > e;
  };
  size_t at = 0;
  while (at < subrecords_.size() && goesAfter(id, subrecords_[at].Id)) ++at;
  subrecords_.insert(subrecords_.begin() + static_cast<std::ptrdiff_t>(at), std::move(subrecord));
  idIndex_.clear();
  for (size_t i = 0; i < subrecords_.size(); ++i) idIndex_[subrecords_[i].Id] = static_cast<int32_t>(i);
  return true;
}

const TObjSubrecord* TObjRecord::FindSubrecord(int32_t id) const {
  const auto it = idIndex_.find(id);
  return it == idIndex_.end() ? nullptr : &subrecords_[static_cast<size_t>(it->second)];
}

std::vector<int32_t> TObjRecord::SubrecordIds() const {
  std::vector<int32_t> ids;
  for (const TObjSubrecord& s : subrecords_) ids.push_back(s.Id);
  return ids;
}

std::vector<uint8_t> TObjRecord::ToBiff8(double listBoxHeight) const {
  std::vector<uint8_t> out;
  for (const TObjSubrecord& s : subrecords_) {
    const size_t at = out.size();
    if (s.Id == ObjFt::Sbs) {
      // The scroll data is written in order; a list box's page follows its height.
      TObjSubrecord ordered = s;
      ordered.NormalizeScrollBar(listBoxHeight, GetObjType() == ObjType::ListBox);
      out.insert(out.end(), ordered.Bytes.begin(), ordered.Bytes.end());
      continue;
    }
    out.insert(out.end(), s.Bytes.begin(), s.Bytes.end());
    // The list data's size word counts what the first record of the OBJ could still take.
    if (s.Id == ObjFt::LbsData && s.HasFormula && s.Bytes.size() >= 4 && at < 8220) {
      const auto n = static_cast<uint16_t>(8220 - at);
      out[at + 2] = static_cast<uint8_t>(n);
      out[at + 3] = static_cast<uint8_t>(n >> 8);
    }
  }
  return out;
}

namespace {

// Where the selection bytes of list data starting at q (its line count) begin; -1 when the data end
// before them. The layout: lines, selection, flags, edit id; for a drop-down its drop data (style,
// lines, width, a string and a padding byte making the string's size even); the items when the flags
// hold fValidPlex; then a selection byte per item when the selection type is not single.
int64_t ListSelectionStart(std::span<const uint8_t> d, int64_t q, bool dropDown) {
  const int64_t size = static_cast<int64_t>(d.size());
  const auto word = [&](int64_t at) -> int64_t {
    const std::optional<uint16_t> w = rtl::TryReadLE<uint16_t>(d, at);
    return w ? int64_t{*w} : -1;
  };
  // One string: character count, option byte, characters; -1 past the data.
  const auto string = [&](int64_t at) -> int64_t {
    const int64_t count = word(at);
    if (count < 0 || at + 3 > size) return -1;
    return at + 3 + count * ((d[static_cast<size_t>(at) + 2] & 1) ? 2 : 1);
  };
  const int64_t lines = word(q), flags = word(q + 4);
  if (lines < 0 || flags < 0 || q + 8 > size) return -1;
  q += 8;
  if (dropDown) {
    const int64_t start = q + 6;
    q = string(start);
    if (q < 0) return -1;
    if ((q - start) % 2 != 0) ++q;
  }
  if (flags & 0x0002)
    for (int64_t i = 0; i < lines && q >= 0; ++i) q = string(q);
  return q <= size ? q : -1;
}

// The end of a list sub-record starting at pos, its ftEnd included; -1 when the data end before it.
int64_t ListSubrecordEnd(std::span<const uint8_t> d, int64_t pos, bool dropDown) {
  const int64_t size = static_cast<int64_t>(d.size());
  if (pos + 6 > size) return -1;
  const int64_t formula = rtl::LoadLE<uint16_t>(d.data() + pos + 4);
  const int64_t q = pos + 6 + formula;
  int64_t end = ListSelectionStart(d, q, dropDown);
  if (end < 0) return -1;
  const int64_t lines = rtl::LoadLE<uint16_t>(d.data() + q);
  const int64_t flags = rtl::LoadLE<uint16_t>(d.data() + q + 4);
  if (((flags >> 4) & 3) != 0) end += lines;
  end += 4;
  return end <= size ? end : -1;
}

}  // namespace

bool TObjRecord::IsWholeData(std::span<const uint8_t> data) {
  const int64_t size = static_cast<int64_t>(data.size());
  const auto word = [&](int64_t at) { return int32_t{rtl::LoadLE<uint16_t>(data.data() + at)}; };
  int32_t type = -1;
  for (int64_t pos = 0;;) {
    if (pos + 4 > size) return false;
    const int32_t id = word(pos);
    if (id == ObjFt::End) return true;
    if (id == ObjFt::Cmo && pos + 6 <= size) type = word(pos + 4);
    if (id == ObjFt::LbsData) return ListSubrecordEnd(data, pos, type == ObjType::DropDown) >= 0;
    pos += 4 + word(pos + 2);
  }
}

bool TObjRecord::GoesOnIn(std::span<const uint8_t> head, std::span<const uint8_t> next) {
  if (IsWholeData(head)) return false;
  if (next.size() < 8) return true;
  const int32_t type = rtl::LoadLE<uint16_t>(next.data() + 2);
  return type < 0xF000 || type > 0xF1FF;
}

void TObjRecord::ReadPictFmla(const std::vector<uint8_t>& data, int64_t pos, int64_t end,
                              TObjSubrecord& s) const {
  int64_t q = pos + 4;
  s.Prefix = Slice(data, pos + 2, pos + 4);
  s.Formula = TObjFormula::CreateFromBiff8(data, q);
  s.HasFormula = true;
  // The tail: the control-stream position of a table token, then what the picture flags read before
  // announce (stream size, key size and key). Sums in 64 bits; start and length checked.
  int64_t n = s.Formula.IsTableToken() ? 4 : 0;
  bool key = false;
  if (const TObjSubrecord* pio = FindSubrecord(ObjFt::PioGrbit); pio && pio->Bytes.size() >= 6) {
    const uint16_t flags = pio->Word(4);
    if (flags & 0x0020) n += 4;
    if (flags & 0x0010) {
      key = true;
      n += 4 + static_cast<int64_t>(rtl::ReadLE<uint32_t>(data, q + n, &RecordError));
    }
  }
  if (q + n > end) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  s.Suffix = Slice(data, q, q + n);
  q += n;
  if (key) {
    s.HasEmbeddedFormulas = true;
    s.LinkedCell = TObjFormula::CreateFromBiff8(data, q);
    s.ListFill = TObjFormula::CreateFromBiff8(data, q);
  }
}

std::unique_ptr<TObjRecord> TObjRecord::CreateFromBiff8(const std::vector<uint8_t>& data) {
  std::unique_ptr<TObjRecord> r = CreateEmpty();
  const int64_t size = static_cast<int64_t>(data.size());
  int64_t pos = 0;
  while (pos < size) {
    TObjSubrecord s;
    if (pos + 2 > size) {
      TraceObjRecord(FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecord));
      break;
    }
    s.Id = rtl::ReadLE<uint16_t>(data, pos, &RecordError);
    if (s.Id == ObjFt::End) {
      // The end sub-record keeps every byte after it.
      s.Bytes = Slice(data, pos, size);
      r->AddSubrecord(std::move(s));
      break;
    }
    if (pos + 4 > size) {
      TraceObjRecord(FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecord));
      break;
    }
    int64_t end = pos + 4 + rtl::ReadLE<uint16_t>(data, pos + 2, &RecordError);
    // A list box's size word is no size: its data runs to the record's end.
    if (end > size && s.Id != ObjFt::LbsData) {
      TraceObjRecord(FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecord) + u": OBJ sub-record " +
                     HexId(s.Id));
      end = size;
    }
    try {
      switch (s.Id) {
        case ObjFt::Macro:
        case ObjFt::SbsFmla:
        case ObjFt::CblsFmla: {
          // The sub-record's size is the formula's: one too small for its expression ends after it.
          int64_t q = pos + 2;
          s.Formula = TObjFormula::CreateFromBiff8(data, q);
          s.HasFormula = true;
          end = std::max(end, q);
          break;
        }
        case ObjFt::PictFmla:
          r->ReadPictFmla(data, pos, end, s);
          break;
        case ObjFt::LbsData: {
          // The list data runs to the end of the record, the end sub-record with it.
          int64_t q = pos + 4;
          s.Prefix = Slice(data, pos + 2, pos + 4);
          s.Formula = TObjFormula::CreateFromBiff8(data, q);
          s.HasFormula = true;
          s.Suffix = Slice(data, std::min(q, size), size);
          end = size;
          break;
        }
        default:
          break;
      }
    } catch (const EVadiDazXlsAdapterException&) {
      // A formula that cannot be read leaves its sub-record as bytes.
      s.HasFormula = false;
      s.HasEmbeddedFormulas = false;
      s.Formula = TObjFormula();
      s.LinkedCell = TObjFormula();
      s.ListFill = TObjFormula();
      s.Prefix.clear();
      s.Suffix.clear();
      TraceObjRecord(FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecord) + u": OBJ sub-record " +
                     HexId(s.Id));
    }
    // A list sub-record whose formula cannot be read keeps the bytes present.
    end = std::min(end, size);
    s.Bytes = Slice(data, pos, end);
    if (s.Id == ObjFt::Cmo && s.Bytes.size() > 10)  // the reserved bytes
      FillZeroAt(s.Bytes, std::ssize(s.Bytes) - 1, 10, std::ssize(s.Bytes) - 10);
    const int32_t id = s.Id;
    if (!r->AddSubrecord(std::move(s)))
      TraceObjRecord(u"Repeated OBJ sub-record " + HexId(id) + u": the first is kept");
    pos = end;
  }
  return r;
}

int32_t TObjRecord::GetObjType() const {
  const TObjSubrecord* cmo = FindSubrecord(ObjFt::Cmo);
  return cmo && cmo->Bytes.size() >= 6 ? cmo->Word(4) : -1;
}

int32_t TObjRecord::GetObjId() const {
  const TObjSubrecord* cmo = FindSubrecord(ObjFt::Cmo);
  return cmo && cmo->Bytes.size() >= 8 ? cmo->Word(6) : 0;
}

void TObjRecord::SetObjId(int32_t id) {
  const auto it = idIndex_.find(ObjFt::Cmo);
  if (it == idIndex_.end()) return;
  std::vector<uint8_t>& b = subrecords_[static_cast<size_t>(it->second)].Bytes;
  if (b.size() < 8) return;
  b[6] = static_cast<uint8_t>(id);
  b[7] = static_cast<uint8_t>(id >> 8);
}

int32_t TObjRecord::GetCmoFlags() const {
  const TObjSubrecord* cmo = FindSubrecord(ObjFt::Cmo);
  return cmo && cmo->Bytes.size() >= 10 ? cmo->Word(8) : 0;
}

void TObjRecord::SetCmoFlags(int32_t flags) {
  TObjSubrecord* cmo = FindSubrecordForEdit(ObjFt::Cmo);
  if (cmo && cmo->Bytes.size() >= 10) cmo->SetWord(8, static_cast<uint16_t>(flags));
}

bool TObjRecord::GetPioFlag(int32_t mask) const {
  const TObjSubrecord* pio = FindSubrecord(ObjFt::PioGrbit);
  return pio && pio->Bytes.size() >= 6 && (pio->Word(4) & mask) != 0;
}

bool TObjRecord::IsLinkedPicture() const {
  const TObjSubrecord* f = FindSubrecord(ObjFt::PictFmla);
  if (!f || GetPioFlag(0x0012)) return false;
  return f->HasFormula && f->Formula.IsReferenceFormula();
}

bool TObjRecord::IsOleObject() const {
  return HasPictFmla() && !IsLinkedPicture() && FindSubrecord(ObjFt::PioGrbit) && !GetPioFlag(0x0010);
}

void TObjRecord::SetPioFlag(int32_t mask, bool on) {
  TObjSubrecord* pio = FindSubrecordForEdit(ObjFt::PioGrbit);
  if (!pio || pio->Bytes.size() < 6) return;
  const uint16_t w = pio->Word(4);
  pio->SetWord(4, static_cast<uint16_t>(on ? (w | mask) : (w & ~mask)));
}

void TObjRecord::SetFormula(int32_t id, const TObjFormula& formula) {
  if (TObjSubrecord* s = FindSubrecordForEdit(id); s && s->HasFormula) {
    s->SetFormula(formula);
    return;
  }
  if (FindSubrecord(id)) return;  // kept as bytes: its formula could not be read
  AddSubrecord(TObjSubrecord::CreateFormula(id, formula, GetObjType() == ObjType::DropDown));
}

void TObjRecord::RemoveFormula(int32_t id) {
  TObjSubrecord* s = FindSubrecordForEdit(id);
  if (!s || !s->HasFormula) return;
  if (!s->HasNoExtraBytes()) {
    s->SetFormula(TObjFormula());
    return;
  }
  DeleteSubrecord(id);
}

void TObjRecord::SetPictLinkFormula(const TObjFormula& formula, bool listFill) {
  TObjSubrecord* s = FindSubrecordForEdit(ObjFt::PictFmla);
  if (!s || !s->HasEmbeddedFormulas) return;
  (listFill ? s->ListFill : s->LinkedCell) = formula;
  s->SetFormula(s->Formula);
}

void TObjRecord::ClearPictLinkFormula(bool listFill) { SetPictLinkFormula(TObjFormula(), listFill); }

void TObjRecord::AddControlPictFmla(const std::u16string& className,
                                    std::shared_ptr<TPartsAndRelationships> parts,
                                    const TObjFormula* linkedCell, const TObjFormula* listFill) {
  AddSubrecord(TObjSubrecord::CreateForControl(className, std::move(parts), linkedCell, listFill));
}

void TObjRecord::AddFormulaPictFmla(const TObjFormula& formula) {
  AddSubrecord(TObjSubrecord::CreateForFormula(formula));
}

std::shared_ptr<TPartsAndRelationships> TObjRecord::GetEmbeddedParts() const {
  const TObjSubrecord* s = FindSubrecord(ObjFt::PictFmla);
  return s ? s->EmbeddedParts : nullptr;
}

bool TObjRecord::UsesExternSheets() const {
  for (const TObjSubrecord& s : subrecords_)
    if (s.UsesExternSheets()) return true;
  return false;
}

// ---- sub-records made for new objects

bool TObjSubrecord::UsesExternSheets() const {
  if (!HasFormula) return false;
  return Formula.UsesExternSheets() ||
         (HasEmbeddedFormulas && (LinkedCell.UsesExternSheets() || ListFill.UsesExternSheets()));
}

TObjSubrecord TObjSubrecord::CreateFormula(int32_t id, const TObjFormula& formula, bool dropDown) {
  TObjSubrecord s;
  s.Id = id;
  if (id == ObjFt::LbsData) {
    // Lines 0, no selection, flat, edit id 0; a drop-down's style 0, 8 lines, minimum width 0, an
    // empty string and its padding byte. The record's ftEnd stays its own sub-record.
    s.Suffix.assign(dropDown ? 18 : 8, 0);
    s.Suffix[4] = 0x08;
    if (dropDown) s.Suffix[10] = 8;
  }
  s.SetFormula(formula);
  if (id == ObjFt::LbsData) {
    s.Prefix = {0xEE, 0x1F};
    s.Bytes[2] = 0xEE;
    s.Bytes[3] = 0x1F;
  }
  return s;
}

std::vector<bool> TObjSubrecord::GetListSelection(bool dropDown) const {
  if (Id != ObjFt::LbsData || !HasFormula) return {};
  const int64_t at = ListSelectionStart(Suffix, 0, dropDown);
  if (at < 0) return {};
  const int64_t lines = rtl::LoadLE<uint16_t>(Suffix.data());
  if (((Suffix[4] >> 4) & 3) == 0 || at + lines > static_cast<int64_t>(Suffix.size())) return {};
  std::vector<bool> items(static_cast<size_t>(lines));
  for (int64_t i = 0; i < lines; ++i)
    items[static_cast<size_t>(i)] = Suffix[static_cast<size_t>(at + i)] != 0;
  return items;
}

bool TObjSubrecord::SetListSelection(const std::vector<bool>& items, bool dropDown) {
  if (Id != ObjFt::LbsData || !HasFormula) return false;
  const int64_t at = ListSelectionStart(Suffix, 0, dropDown);
  if (at < 0) return false;
  const int64_t lines = rtl::LoadLE<uint16_t>(Suffix.data());
  if (((Suffix[4] >> 4) & 3) == 0) return true;
  if (at + lines > static_cast<int64_t>(Suffix.size())) return false;
  // Items written in the list data fix its lines; a list filled from cells has no items there and
  // may take its line count from the flags.
  size_t count = static_cast<size_t>(lines);
  if (lines == 0 && (Suffix[4] & 0x02) == 0) count = std::min<size_t>(items.size(), 0xFFFF);
  std::vector<uint8_t> flags(count, 0);
  for (size_t i = 0; i < count && i < items.size(); ++i) flags[i] = items[i] ? 1 : 0;
  const auto first = Suffix.begin() + at;
  Suffix.erase(first, first + lines);
  Suffix.insert(Suffix.begin() + at, flags.begin(), flags.end());
  Suffix[0] = static_cast<uint8_t>(count);
  Suffix[1] = static_cast<uint8_t>(count >> 8);
  SetFormula(Formula);
  return true;
}

TObjSubrecord TObjSubrecord::CreateForFormula(const TObjFormula& formula) {
  TObjSubrecord s;
  s.Id = ObjFt::PictFmla;
  s.SetFormula(formula);
  return s;
}

TObjSubrecord TObjSubrecord::CreateForControl(const std::u16string& className,
                                              std::shared_ptr<TPartsAndRelationships> parts,
                                              const TObjFormula* linkedCell, const TObjFormula* listFill) {
  std::vector<uint8_t> embedding;
  if (!className.empty()) {
    const TExcelString name = TExcelString::CreateFromText(1, className, {}, false, nullptr);
    const int64_t stored = name.StoredSize();
    // A stored name its size byte cannot hold (254 eight-bit characters or more, 127 or more that need
    // UTF-16) is error 0; 256 characters or more are error 15 above.
    if (stored > 255) RaiseXlsAdapterError(TXlsAdapterError::InternalError);
    std::vector<uint8_t> bytes(static_cast<size_t>(stored), 0);
    name.WriteToBytes(bytes, 0, true);
    // 0x03, the stored size, a zero byte, then the string without its count; padded to an even size.
    embedding.assign(static_cast<size_t>(stored) + 3 + ((stored + 3) % 2), 0);
    embedding[0] = 0x03;
    embedding[1] = static_cast<uint8_t>(stored);
    std::copy(bytes.begin() + 1, bytes.end(), embedding.begin() + 3);
  }
  TObjSubrecord s;
  s.Id = ObjFt::PictFmla;
  // The control's data lies in its stream: a table token at row 0, column 0.
  s.Formula = TObjFormula::FromTokensWithExtra({0x02, 0, 0, 0, 0}, embedding);
  // Control-stream position, size and key size, all 0.
  s.Suffix.assign(12, 0);
  s.HasEmbeddedFormulas = true;
  if (linkedCell) s.LinkedCell = *linkedCell;
  if (listFill) s.ListFill = *listFill;
  s.EmbeddedParts = std::move(parts);
  s.SetFormula(s.Formula);
  return s;
}

void TObjSubrecord::NormalizeScrollBar(double height, bool setPage) {
  if (Id != ObjFt::Sbs || Bytes.size() < 18) return;
  int32_t minimum = Word(10);
  if (minimum > 32767) minimum = 0;
  int32_t maximum = Word(12);
  if (maximum < minimum) maximum = minimum;
  if (maximum > 32767) maximum = 32767;
  int32_t value = Word(8);
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  SetWord(10, static_cast<uint16_t>(minimum));
  SetWord(12, static_cast<uint16_t>(maximum));
  SetWord(8, static_cast<uint16_t>(value));
  if (setPage && height > 0) {
    const double lines = height / 193.0;
    const double whole = std::floor(lines + 1e-9);
    if (whole <= 32767) SetWord(16, static_cast<uint16_t>(whole));
  }
}

int32_t TObjRecord::GetCheckState() const {
  const TObjSubrecord* d = FindSubrecord(ObjFt::CblsData);
  if (!d || d->Bytes.size() < 6) return 2;
  const uint16_t v = d->Word(4);
  return v <= 1 ? v : 2;
}

}  // namespace workbook
