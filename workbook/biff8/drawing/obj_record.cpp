#include "workbook/biff8/drawing/obj_record.h"

#include <algorithm>

#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

uint16_t WordAt(const std::vector<uint8_t>& data, int64_t offset) {
  if (offset < 0 || offset + 2 > static_cast<int64_t>(data.size()))
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  const auto o = static_cast<size_t>(offset);
  return static_cast<uint16_t>(data[o] | (data[o + 1] << 8));
}

uint32_t CardinalAt(const std::vector<uint8_t>& data, int64_t offset) {
  return WordAt(data, offset) | (static_cast<uint32_t>(WordAt(data, offset + 2)) << 16);
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& data, int64_t from, int64_t to) {
  return std::vector<uint8_t>(data.begin() + from, data.begin() + to);
}

void Trace(const std::u16string& message) {
  ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(message, u"OBJ"));
}

std::u16string HexId(int32_t id) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  return std::u16string(u"0x") + digits[(id >> 4) & 15] + digits[id & 15];
}

}  // namespace

TObjFormula TObjFormula::CreateFromBiff8(const std::vector<uint8_t>& data, int64_t& pos) {
  TObjFormula f;
  const int64_t size = WordAt(data, pos);
  const int64_t start = pos + 2;
  if (start + size > static_cast<int64_t>(data.size()))
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  if (size > 0) {
    if (size < 6) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
    const int64_t count = WordAt(data, start);
    if (6 + count > size) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
    f.tokens_ = Slice(data, start + 6, start + 6 + count);
  }
  pos = start + size;
  return f;
}

bool TObjFormula::IsReferenceFormula() const {
  if (tokens_.empty()) return false;
  const uint8_t base = tokens_[0] & 0x1F;
  // ptgRef (4 bytes after the token), ptgName (6), ptgRef3d (6), ptgNameX (6): nothing else may follow.
  const size_t expected = base == 0x04 ? 5 : (base == 0x03 || base == 0x1A || base == 0x19) ? 7 : 0;
  const uint8_t t = tokens_[0];
  const bool operand = t >= 0x20 && t < 0x80;
  return operand && expected != 0 && (base == 0x04 || base == 0x03 || base == 0x1A || base == 0x19) &&
         tokens_.size() == expected;
}

uint16_t TObjSubrecord::Word(int64_t offset) const { return WordAt(Bytes, offset); }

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

std::vector<uint8_t> TObjRecord::ToBiff8() const {
  std::vector<uint8_t> out;
  for (const TObjSubrecord& s : subrecords_) out.insert(out.end(), s.Bytes.begin(), s.Bytes.end());
  return out;
}

namespace {

// The end of a list sub-record starting at pos, its ftEnd included; -1 when the data end before it.
// The layout: the formula, lines, selection, flags, edit id; for a drop-down its drop data (style, lines,
// width, a string and a padding byte making the string's size even); the items when the flags hold
// fValidPlex; a selection byte per item when the selection type is not single; ftEnd.
int64_t ListSubrecordEnd(std::span<const uint8_t> d, int64_t pos, bool dropDown) {
  const int64_t size = static_cast<int64_t>(d.size());
  const auto word = [&](int64_t at) -> int64_t {
    return at + 2 <= size
               ? static_cast<int64_t>(d[static_cast<size_t>(at)] | (d[static_cast<size_t>(at) + 1] << 8))
               : -1;
  };
  // One string: character count, option byte, characters; -1 past the data.
  const auto string = [&](int64_t at) -> int64_t {
    const int64_t count = word(at);
    if (count < 0 || at + 3 > size) return -1;
    return at + 3 + count * ((d[static_cast<size_t>(at) + 2] & 1) ? 2 : 1);
  };
  const int64_t formula = word(pos + 4);
  if (formula < 0) return -1;
  int64_t q = pos + 6 + formula;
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
  if (q < 0) return -1;
  if (((flags >> 4) & 3) != 0) q += lines;
  q += 4;
  return q <= size ? q : -1;
}

}  // namespace

bool TObjRecord::IsWholeData(std::span<const uint8_t> data) {
  const int64_t size = static_cast<int64_t>(data.size());
  const auto word = [&](int64_t at) {
    return static_cast<int32_t>(data[static_cast<size_t>(at)] | (data[static_cast<size_t>(at) + 1] << 8));
  };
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
  const int32_t type = next[2] | (next[3] << 8);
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
      n += 4 + static_cast<int64_t>(CardinalAt(data, q + n));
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
      Trace(FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecord));
      break;
    }
    s.Id = WordAt(data, pos);
    if (s.Id == ObjFt::End) {
      // The end sub-record keeps every byte after it.
      s.Bytes = Slice(data, pos, size);
      r->AddSubrecord(std::move(s));
      break;
    }
    if (pos + 4 > size) {
      Trace(FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecord));
      break;
    }
    int64_t end = pos + 4 + WordAt(data, pos + 2);
    // A list box's size word is no size: its data runs to the record's end.
    if (end > size && s.Id != ObjFt::LbsData) {
      Trace(FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecord) + u": OBJ sub-record " +
            HexId(s.Id));
      end = size;
    }
    try {
      switch (s.Id) {
        case ObjFt::Macro:
        case ObjFt::SbsFmla:
        case ObjFt::CblsFmla: {
          int64_t q = pos + 2;
          s.Formula = TObjFormula::CreateFromBiff8(data, q);
          s.HasFormula = true;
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
      Trace(FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecord) + u": OBJ sub-record " +
            HexId(s.Id));
    }
    // A list sub-record whose formula cannot be read keeps the bytes present.
    end = std::min(end, size);
    s.Bytes = Slice(data, pos, end);
    if (s.Id == ObjFt::Cmo)
      for (size_t i = 10; i < s.Bytes.size(); ++i) s.Bytes[i] = 0;  // the reserved bytes
    const int32_t id = s.Id;
    if (!r->AddSubrecord(std::move(s)))
      Trace(u"Repeated OBJ sub-record " + HexId(id) + u": the first is kept");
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

bool TObjRecord::GetPioFlag(int32_t mask) const {
  const TObjSubrecord* pio = FindSubrecord(ObjFt::PioGrbit);
  return pio && pio->Bytes.size() >= 6 && (pio->Word(4) & mask) != 0;
}

bool TObjRecord::IsLinkedPicture() const {
  const TObjSubrecord* f = FindSubrecord(ObjFt::PictFmla);
  if (!f || GetPioFlag(0x0012)) return false;
  return f->HasFormula && f->Formula.IsReferenceFormula();
}

int32_t TObjRecord::GetCheckState() const {
  const TObjSubrecord* d = FindSubrecord(ObjFt::CblsData);
  if (!d || d->Bytes.size() < 6) return 2;
  const uint16_t v = d->Word(4);
  return v <= 1 ? v : 2;
}

}  // namespace workbook
