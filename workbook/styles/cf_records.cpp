/*
 * Reads the BIFF8 conditional-format records of a sheet and turns them into formats with ranges,
 * rules and differential styles. TBiff8CondFmtLoader takes the records one by one: a CONDFMT or
 * CONDFMT12 opens a format, and the CF, CF12 and CFEX records that follow add rules to it or
 * extend them. For a CF, ReadDxfn decodes the packed style through TDxfnReader, and the style goes
 * into the loader's own DXF list, so rule indexes are local at first. Finish must come after the
 * last record: it applies the CFEX records still waiting, moves the styles into the workbook's
 * list and renumbers priorities.
 */
#include "workbook/styles/cf_records.h"

#include <algorithm>

#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/styles/dxf_record.h"

namespace workbook {

using namespace styles_detail;

namespace {
// Raises when count bytes from pos would run past the data. The sum is done in 64 bits, so a
// 16-bit size from the record cannot wrap it. A count of zero at the very end passes, which lets
// an empty formula close a record.
void NeedCfBytes(const std::vector<uint8_t>& data, int64_t pos, int64_t count) {
  if (pos < 0 || pos + count > static_cast<int64_t>(data.size())) RaiseRangeError();
}
}  // namespace

namespace {
// The DXFN flags: which parts follow (the "present" bits), and for each property of a part whether it
// is left out (the "ignored" bits: a property applies only while its bit is clear).
namespace DxfnBit {
// These are bit positions, not masks; Present and Applies do the shifting.
constexpr int HAlignmentIgnored = 0, VAlignmentIgnored = 1, WrapTextIgnored = 2, RotationIgnored = 3,
              JustifyLastLineIgnored = 4, IndentIgnored = 5, ShrinkToFitIgnored = 6, LockedIgnored = 8,
              HiddenIgnored = 9, LeftBorderIgnored = 10, RightBorderIgnored = 11, TopBorderIgnored = 12,
              BottomBorderIgnored = 13, PatternIgnored = 16, ForegroundIgnored = 17, BackgroundIgnored = 18,
              NumberFormatIgnored = 19, NumberFormatPresent = 25, FontPresent = 26, AlignmentPresent = 27,
              BorderPresent = 28, FillPresent = 29, ProtectionPresent = 30, ReadingOrderIgnored = 31;
}
// In the second flags word: the number format is a text of the file's own, not a built-in id.
constexpr uint16_t kDxfnUserFormat = 0x0001;
// In the second flags word: the alignment part carries a reading order.
constexpr uint16_t kDxfnReadingOrder = 0x8000;

// The parts of a DXFN structure, each read at pos and passed over.
class TDxfnReader {
 public:
  // pos is held by reference, so each Read method moves the caller's own position forward. The
  // data, pos and dxf must outlive the reader.
  TDxfnReader(const std::vector<uint8_t>& data, int64_t& pos, TDXFRecord& dxf, uint32_t flags,
              uint16_t flags2)
      : d_(data), pos_(pos), dxf_(dxf), flags_(flags), flags2_(flags2) {}
  // The shift is on an unsigned one because bit 31 is in use.
  bool Present(int bit) const { return (flags_ & (1u << bit)) != 0; }
  void ReadNumberFormat(TFormatRecordList& formats);
  void ReadFont();
  void ReadAlignment();
  void ReadBorders();
  void ReadFill();
  void ReadProtection();

 private:
  // The inverse sense of Present: a set bit here means the property is left out.
  bool Applies(int bit) const { return (flags_ & (1u << bit)) == 0; }
  const std::vector<uint8_t>& d_;
  int64_t& pos_;
  TDXFRecord& dxf_;
  const uint32_t flags_;
  const uint16_t flags2_;
};

// The part has two shapes, chosen by the second flags word: two bytes with a built-in id in the
// second, or a sized block holding the text.
void TDxfnReader::ReadNumberFormat(TFormatRecordList& formats) {
  if ((flags2_ & kDxfnUserFormat) == 0) {
    NeedCfBytes(d_, pos_, 2);
    const int32_t index = Byte(d_, pos_ + 1);
    const std::u16string text = TFormatRecordList::GetCFBuiltInFormat(index);
    // An id without a built-in text leaves the number format unset, but its two bytes are still
    // passed over.
    if (!text.empty() && Applies(DxfnBit::NumberFormatIgnored))
      dxf_.NumberFormat = TFormatRecord::Create(text, index, false, u"");
    pos_ += 2;
  } else {
    const uint16_t size = ReadLE<uint16_t>(d_, pos_);
    // The size counts its own two bytes, so anything smaller is invalid.
    if (size < 2) RaiseRangeError();
    NeedCfBytes(d_, pos_, size);
    int64_t p = pos_ + 2;
    const std::u16string text = ReadBiff8String(d_, p, true);
    if (Applies(DxfnBit::NumberFormatIgnored)) dxf_.SetNumberFormatText(text, formats);
    // Moves by the declared size, not by where the string ended. With size 12 the text starts at
    // byte 2 and the next part at byte 12, even if the string was shorter.
    pos_ += size;
  }
}

// A fixed block of 118 bytes, with every offset counted from its start. Each property has its own
// sign for "not set": all ones for height and colour, a set bit in notStyle for bold, italic and
// strikeout, and a non-zero word for script and underline.
void TDxfnReader::ReadFont() {
  const int64_t pos = pos_;
  NeedCfBytes(d_, pos, 118);
  dxf_.Font = TWbFont::CreateDefault();
  dxf_.FontFlags = TWbApplyFont::Create();
  const uint32_t height = ReadLE<uint32_t>(d_, pos + 64), style = ReadLE<uint32_t>(d_, pos + 68),
                 notStyle = ReadLE<uint32_t>(d_, pos + 88);
  if (height != 0xFFFFFFFFu) {
    dxf_.FontFlags.Size = true;
    dxf_.Font.Size20 = static_cast<int32_t>(height);
  }
  if ((notStyle & 2) == 0) {
    // One bit governs both bold and italic, so both enter the mask together. The mask tells which
    // styles the rule decides; a masked style whose bit stays clear in Font.Style is decided as
    // off.
    dxf_.FontFlags.StyleMask |= TWbFontStyle::Bold | TWbFontStyle::Italic;
    if (style & 2) dxf_.Font.Style |= TWbFontStyle::Italic;
    // Bold is stored as a weight, not a bit: 700 gives bold, 400 and 600 do not.
    if (ReadLE<uint16_t>(d_, pos + 72) > 600) dxf_.Font.Style |= TWbFontStyle::Bold;
  }
  if ((notStyle & 0x80) == 0) {
    dxf_.FontFlags.StyleMask |= TWbFontStyle::StrikeOut;
    if (style & 0x80) dxf_.Font.Style |= TWbFontStyle::StrikeOut;
  }
  if (ReadLE<uint32_t>(d_, pos + 92) == 0) {
    dxf_.FontFlags.StyleMask |= TWbFontStyle::Superscript | TWbFontStyle::Subscript;
    const uint16_t script = ReadLE<uint16_t>(d_, pos + 74);
    if (script == 1) dxf_.Font.Style |= TWbFontStyle::Superscript;
    if (script == 2) dxf_.Font.Style |= TWbFontStyle::Subscript;
  }
  if (ReadLE<uint32_t>(d_, pos + 96) == 0) {
    dxf_.FontFlags.Underline = true;
    dxf_.Font.Underline = UnderlineFromBiffCode(Byte(d_, pos + 76));
  }
  const uint32_t colour = ReadLE<uint32_t>(d_, pos + 80);
  if (colour != 0xFFFFFFFFu) {
    dxf_.FontFlags.Color = true;
    dxf_.Font.Color = TExcelColor::FromBiffIndex(static_cast<int32_t>(colour & 0x7FFF));
  }
  pos_ += 118;
}

// Eight bytes, with several properties packed into the first. For b0 = 0x1A the horizontal value
// is 2, wrap is on, the vertical value is 1 and justify-last-line is off.
void TDxfnReader::ReadAlignment() {
  const int64_t pos = pos_;
  NeedCfBytes(d_, pos, 8);
  dxf_.Alignment = TWbCellAlignment();
  dxf_.Alignment.VAlignment = TVWbAlignment::Top;
  dxf_.AlignmentFlags = TWbApplyCellAlignment();
  const uint8_t b0 = Byte(d_, pos), b1 = Byte(d_, pos + 1), b2 = Byte(d_, pos + 2);
  auto& a = dxf_.Alignment;
  auto& f = dxf_.AlignmentFlags;
  if (Applies(DxfnBit::HAlignmentIgnored)) {
    f.HAlignment = true;
    a.HAlignment = static_cast<THWbAlignment>(b0 & 7);
  }
  if (Applies(DxfnBit::WrapTextIgnored)) {
    f.WrapText = true;
    a.WrapText = (b0 & 8) != 0;
  }
  if (Applies(DxfnBit::VAlignmentIgnored)) {
    f.VAlignment = true;
    a.VAlignment = static_cast<TVWbAlignment>((b0 >> 4) & 7);
  }
  if (Applies(DxfnBit::JustifyLastLineIgnored)) {
    f.JustifyLastLine = true;
    a.JustifyLastLine = (b0 & 0x80) != 0;
  }
  if (Applies(DxfnBit::RotationIgnored)) {
    f.Rotation = true;
    a.Rotation = b1;
  }
  if (Applies(DxfnBit::ShrinkToFitIgnored)) {
    f.ShrinkToFit = true;
    a.ShrinkToFit = (b2 & 0x10) != 0;
  }
  // Two conditions are needed here: the ignored bit is clear and the second flags word says that a
  // reading order is stored. The value is the top two bits of b2, so 0x80 gives 2.
  if (Applies(DxfnBit::ReadingOrderIgnored) && (flags2_ & kDxfnReadingOrder)) {
    f.ReadingOrder = true;
    a.ReadingOrder = static_cast<uint8_t>(b2 >> 6);
  }
  if (Applies(DxfnBit::IndentIgnored)) {
    f.Indent = true;
    const int32_t indent = static_cast<int32_t>(ReadLE<uint32_t>(d_, pos + 4));
    // 255 means that the 32-bit field holds no indent and the low four bits of b2 do. Other values
    // outside 0 to 250 leave the default indent, with its flag still set.
    if (indent == 255)
      a.Indent = b2 & 0x0F;
    else if (indent >= 0 && indent <= 250)
      a.Indent = static_cast<uint8_t>(indent);
  }
  pos_ += 8;
}

// Line styles take four bits each and colours seven. For s0 = 0x21 the left style is 1 and the
// right style is 2.
void TDxfnReader::ReadBorders() {
  const int64_t pos = pos_;
  NeedCfBytes(d_, pos, 8);
  dxf_.Borders = TWbBorders::Create();
  dxf_.BorderFlags = TWbApplyBorders::Create();
  const uint8_t s0 = Byte(d_, pos), s1 = Byte(d_, pos + 1);
  // This word starts two bytes in and holds all four colours: left from bit 0, right from bit 7,
  // top from bit 16 and bottom from bit 23. Bits 14 and 15 are not used here, hence the jump
  // between right and top.
  const uint32_t c = ReadLE<uint32_t>(d_, pos + 2);
  if (Applies(DxfnBit::LeftBorderIgnored)) {
    dxf_.BorderFlags.Left = true;
    dxf_.Borders.Left = {s0 & 0x0F, TExcelColor::FromBiffIndex(c & 0x7F)};
  }
  if (Applies(DxfnBit::RightBorderIgnored)) {
    dxf_.BorderFlags.Right = true;
    dxf_.Borders.Right = {s0 >> 4, TExcelColor::FromBiffIndex((c >> 7) & 0x7F)};
  }
  if (Applies(DxfnBit::TopBorderIgnored)) {
    dxf_.BorderFlags.Top = true;
    dxf_.Borders.Top = {s1 & 0x0F, TExcelColor::FromBiffIndex((c >> 16) & 0x7F)};
  }
  if (Applies(DxfnBit::BottomBorderIgnored)) {
    dxf_.BorderFlags.Bottom = true;
    dxf_.Borders.Bottom = {s1 >> 4, TExcelColor::FromBiffIndex((c >> 23) & 0x7F)};
  }
  pos_ += 8;
}

void TDxfnReader::ReadFill() {
  const int64_t pos = pos_;
  NeedCfBytes(d_, pos, 4);
  dxf_.Fill = TWbFillPattern::Create();
  dxf_.FillFlags = TWbApplyFillPattern();
  const uint16_t colours = ReadLE<uint16_t>(d_, pos + 2);
  if (Applies(DxfnBit::PatternIgnored)) {
    dxf_.FillFlags.Pattern = true;
    // The pattern sits in the upper six bits of the byte and is stored one lower than in
    // TWbFillPattern: a byte of 0x04 holds 1 and gives pattern 2.
    dxf_.Fill.Pattern = ((Byte(d_, pos + 1) >> 2) & 0x3F) + 1;
  }
  if (Applies(DxfnBit::ForegroundIgnored)) {
    dxf_.FillFlags.FgColor = true;
    // Two seven-bit colour indexes share the word: 0x0C8A gives foreground 10 and background 25.
    dxf_.Fill.FgColor = TExcelColor::FromBiffIndex(colours & 0x7F);
  }
  if (Applies(DxfnBit::BackgroundIgnored)) {
    dxf_.FillFlags.BgColor = true;
    dxf_.Fill.BgColor = TExcelColor::FromBiffIndex((colours >> 7) & 0x7F);
  }
  pos_ += 4;
}

void TDxfnReader::ReadProtection() {
  NeedCfBytes(d_, pos_, 2);
  dxf_.Protection = TWbProtection::CreateEmpty();
  // The flags use the same type as the values; true here means that the rule sets the property.
  // With p = 1 and both properties applying, Locked is set to true and Hidden is set to false.
  dxf_.ProtectionFlags = TWbProtection::CreateEmpty();
  const uint16_t p = ReadLE<uint16_t>(d_, pos_);
  if (Applies(DxfnBit::LockedIgnored)) {
    dxf_.ProtectionFlags.Locked = true;
    dxf_.Protection.Locked = (p & 1) != 0;
  }
  if (Applies(DxfnBit::HiddenIgnored)) {
    dxf_.ProtectionFlags.Hidden = true;
    dxf_.Protection.Hidden = (p & 2) != 0;
  }
  pos_ += 2;
}
}  // namespace

// Leaves pos just after the structure, where CreateRule expects the first formula.
void ReadDxfn(TFormatRecordList& formats, const std::vector<uint8_t>& d, int64_t& pos, TDXFRecord& dxf) {
  const uint32_t flags = ReadLE<uint32_t>(d, pos);
  const uint16_t flags2 = ReadLE<uint16_t>(d, pos + 4);
  pos += 6;
  TDxfnReader reader(d, pos, dxf, flags, flags2);
  // The parts carry no offsets, so each one is found only by passing over those before it. The
  // order of these calls must stay as it is, and a part that is present must be read even if all
  // its properties are ignored.
  if (reader.Present(DxfnBit::NumberFormatPresent)) reader.ReadNumberFormat(formats);
  if (reader.Present(DxfnBit::FontPresent)) reader.ReadFont();
  if (reader.Present(DxfnBit::AlignmentPresent)) reader.ReadAlignment();
  if (reader.Present(DxfnBit::BorderPresent)) reader.ReadBorders();
  if (reader.Present(DxfnBit::FillPresent)) reader.ReadFill();
  if (reader.Present(DxfnBit::ProtectionPresent)) reader.ReadProtection();
}

// A CONDFMT12 has 12 more bytes in front of the same body, so every later read adds bodyOffset_.
TCondFmtRecord::TCondFmtRecord(int32_t recordId, std::vector<uint8_t> data, TContinueChain chain)
    : record_(recordId, std::move(data), std::move(chain)), bodyOffset_(recordId == CondFmt12Id ? 12 : 0) {}

TCondFmtRecord::TCondFmtRecord(int32_t recordId, std::vector<uint8_t> data)
    : record_(recordId, std::move(data)), bodyOffset_(recordId == CondFmt12Id ? 12 : 0) {}

// The id shares its word with the low bit, which is shifted out: 0x0007 gives id 3.
int32_t TCondFmtRecord::Id() const { return ReadLE<uint16_t>(record_.Data, bodyOffset_ + 2) >> 1; }

std::unique_ptr<TRangeValuesList> TCondFmtRecord::GetRangeList() const {
  auto list = std::make_unique<TRangeValuesList>(MaxRangesPerRecord, true, true, false, true);
  list->LoadFromRecord(&record_, bodyOffset_ + 12);
  return list;
}

std::vector<TExcelRange> TCondFmtRecord::GetRanges() const {
  const std::unique_ptr<TRangeValuesList> list = GetRangeList();
  std::vector<TExcelRange> ranges;
  ranges.reserve(static_cast<size_t>(list->Count()));
  // The ranges are copied out by value because the list that holds them ends with this method.
  for (int32_t i = 0; i < list->Count(); ++i) ranges.push_back(*list->GetItem(i));
  return ranges;
}

// Byte 0 is the type, byte 1 the operator, then come two formula sizes, the DXFN and the formulas.
// The formulas can only be located once ReadDxfn has moved pos past the style.
TConditionalFormatRuleDXF TCFRecord::CreateRule(TDXFRecordList& ownDxfs, TFormatRecordList& formats) const {
  const uint8_t type = Byte(Data, 0);
  const uint16_t size1 = ReadLE<uint16_t>(Data, 2), size2 = ReadLE<uint16_t>(Data, 4);
  int64_t pos = 6;
  TRecordPtr<TDXFRecord> dxf = TDXFRecord::CreateEmpty();
  ReadDxfn(formats, Data, pos, *dxf);
  TConditionalFormatRuleDXF rule;
  NeedCfBytes(Data, pos, size1);
  if (size1) rule.Formula1 = TRuleFormula::FromBytes(Data.data() + pos, size1);
  pos += size1;
  // Only type 1 compares the cell with values, so only it takes the operator and a second formula.
  // Other types keep the rule's default kind.
  if (type == 1) {
    NeedCfBytes(Data, pos, size2);
    if (size2) rule.Formula2 = TRuleFormula::FromBytes(Data.data() + pos, size2);
    rule.Operator = Byte(Data, 1);
    rule.RuleType = TConditionalFormatKind::CellIs;
  }
  // Added last, so a record that fails on its formulas leaves no entry behind. The index counts
  // within ownDxfs and stays local until Finish replaces it.
  ownDxfs.Add(std::move(dxf));
  rule.DxfIndex = ownDxfs.Count() - 1;
  return rule;
}

bool TBiff8CondFmtLoader::LoadRecord(int32_t id, const std::vector<uint8_t>& data) {
  TContinueChain none;
  return LoadRecord(id, data, none);
}

// Returns true if the record was one of this family, even when it added no rule, and false if the
// caller should handle it elsewhere. The chain is moved from only for the header records.
bool TBiff8CondFmtLoader::LoadRecord(int32_t id, const std::vector<uint8_t>& data, TContinueChain& chain) {
  if (id == TCondFmtRecord::CondFmtId || id == TCondFmtRecord::CondFmt12Id) {
    TCondFmtRecord r(id, data, std::move(chain));
    TConditionalFormatDXF f;
    f.Id = r.Id();
    f.Ranges = r.GetRanges();
    f.UpdateBounds();
    sheetFormats_.push_back(std::move(f));
    // Maps the id to a position, since the vector may reallocate. A later header with the same id
    // takes over the entry.
    ids_[sheetFormats_.back().Id] = sheetFormats_.size() - 1;
    started_ = true;
    return true;
  }
  if (id == TCFRecord::CFId) {
    if (!started_) RaiseXlsAdapterError(TXlsAdapterError::InvalidConditionalFormatRecord);
    // A CFEX also sets started_, so the list can still be empty here, and back() needs an element.
    if (!sheetFormats_.empty())
      sheetFormats_.back().Rules.push_back(TCFRecord(data).CreateRule(ownDxfs_, formats_));
    return true;
  }
  if (id == TCF12Record::CF12Id) {
    if (!started_) RaiseXlsAdapterError(TXlsAdapterError::InvalidConditionalFormatRecord);
    int32_t target = cf12Target_;
    // The target chosen by a CFEX serves one CF12 only, and is cleared before parsing so that a
    // throw cannot leave it set. With three formats and target 0, the next CF12 goes to format 0
    // and the one after it to format 2, the last.
    cf12Target_ = -1;
    if (target < 0) target = static_cast<int32_t>(sheetFormats_.size()) - 1;
    std::optional<TConditionalFormatRuleDXF> rule = TCF12Record(data).CreateRule(ownDxfs_, formats_);
    if (rule && target >= 0) sheetFormats_[static_cast<size_t>(target)].Rules.push_back(std::move(*rule));
    return true;
  }
  if (id == TCFExRecord::CFExId) {
    started_ = true;
    AddCFEx(TCFExRecord(data), true);
    return true;
  }
  return false;
}

// Either extends an existing rule or, for a CF12 extension, just notes which format the next CF12
// belongs to. An unknown id is kept for Finish when keep is true and dropped otherwise; a rule
// index out of range is ignored.
void TBiff8CondFmtLoader::AddCFEx(const TCFExRecord& record, bool keep) {
  auto it = ids_.find(record.Id());
  if (it == ids_.end()) {
    if (keep) pending_.push_back(record);
    return;
  }
  TConditionalFormatDXF& f = sheetFormats_[it->second];
  if (record.IsCF12()) {
    cf12Target_ = static_cast<int32_t>(it->second);
    return;
  }
  const int32_t index = record.RuleIndex();
  if (index >= 0 && index < static_cast<int32_t>(f.Rules.size()))
    record.ApplyToRule(f.Rules[static_cast<size_t>(index)], ownDxfs_, formats_);
}

// Like LoadRecord, but a bad record is reported and consumed instead of throwing.
bool TBiff8CondFmtLoader::LoadRecordTolerant(int32_t id, const std::vector<uint8_t>& data) {
  TContinueChain none;
  return LoadRecordTolerant(id, data, none);
}

bool TBiff8CondFmtLoader::LoadRecordTolerant(int32_t id, const std::vector<uint8_t>& data,
                                             TContinueChain& chain) {
  const bool isHeader = id == TCondFmtRecord::CondFmtId || id == TCondFmtRecord::CondFmt12Id;
  if (!isHeader && id != TCFRecord::CFId && id != TCF12Record::CF12Id && id != TCFExRecord::CFExId)
    return false;
  // After a failure, CF and CF12 records are passed over until the next header, as they would
  // otherwise attach to an earlier format. CFEX records still go through because they name their
  // format by id.
  if (isHeader) skipping_ = false;
  if (skipping_ && id != TCFExRecord::CFExId) return true;
  const size_t before = sheetFormats_.size();
  try {
    return LoadRecord(id, data, chain);
  } catch (const std::exception& e) {
    if (id != TCFExRecord::CFExId) {
      skipping_ = true;
      // The format the record belongs to goes with it.
      if (!isHeader && !sheetFormats_.empty()) {
        // Dropping the last format can leave its id pointing past the end, so the map is rebuilt.
        // Walking upwards keeps the rule that the latest format with an id wins.
        sheetFormats_.pop_back();
        ids_.clear();
        for (size_t i = 0; i < sheetFormats_.size(); ++i) ids_[sheetFormats_[i].Id] = i;
        cf12Target_ = -1;
      } else if (isHeader && sheetFormats_.size() > before) {
        sheetFormats_.resize(before);
      }
    }
    if (IsErrorTraceActive()) {
      // The reason after the record's own message, unless it is that message.
      const std::string what = e.what();
      const std::u16string message =
          FormatXlsAdapterMessage(TXlsAdapterError::InvalidConditionalFormatRecord);
      // Widened byte by byte so that it can be compared with the UTF-16 message; equal texts would
      // otherwise be shown twice.
      const std::u16string reason(what.begin(), what.end());
      const char16_t* record = id == TCondFmtRecord::CondFmtId     ? u"CONDFMT"
                               : id == TCondFmtRecord::CondFmt12Id ? u"CONDFMT12"
                               : id == TCFRecord::CFId             ? u"CF"
                               : id == TCF12Record::CF12Id         ? u"CF12"
                                                                   : u"CFEX";
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          reason == message
              ? message
              : XlsAdapterMessageWithDetail(TXlsAdapterError::InvalidConditionalFormatRecord, reason),
          record));
    }
    return true;
  }
}

// Must run while ids_ is still filled, as the waiting records look up their formats there.
std::vector<TConditionalFormatDXF> TBiff8CondFmtLoader::Finish(TDXFRecordList& workbookDxfs) {
  for (const TCFExRecord& r : pending_) {
    try {
      // keep is false because AddCFEx would otherwise push onto pending_ while this loop walks it.
      AddCFEx(r, false);
    } catch (const std::exception&) {
      // A waiting CFEX that cannot be applied is dropped; its rule keeps what its CF gave it.
    }
  }
  pending_.clear();
  // Maps each local DXF index to its workbook index. Equal styles share an entry: if local 0 and 1
  // both match workbook entry 5, moved holds 5 and 5. The waiting records come first because
  // ApplyToRule works on ownDxfs_.
  std::vector<int32_t> moved(static_cast<size_t>(ownDxfs_.Count()), -1);
  for (int32_t i = 0; i < ownDxfs_.Count(); ++i) {
    moved[static_cast<size_t>(i)] =
        workbookDxfs.FindOrAdd(RecordAs<TDXFRecord>(ownDxfs_.GetItem(i)->NewInstanceCopy()));
  }
  std::vector<TConditionalFormatRuleDXF*> rules;
  for (auto& f : sheetFormats_)
    for (auto& rule : f.Rules) {
      rule.DxfIndex = rule.DxfIndex >= 0 && rule.DxfIndex < static_cast<int32_t>(moved.size())
                          ? moved[static_cast<size_t>(rule.DxfIndex)]
                          : -1;
      // The pointers lead into the Rules vectors, so no rule may be added or removed until the
      // renumbering is done.
      rules.push_back(&rule);
    }
  // Priorities are ranked across all formats of the sheet, then closed up from 1. Rules with 3, 1
  // and 3 become 2, 1 and 3; the stable sort keeps equal ones in the order they were loaded.
  std::stable_sort(rules.begin(), rules.end(), [](auto* a, auto* b) { return a->Priority < b->Priority; });
  int32_t priority = 0;
  for (auto* rule : rules) rule->Priority = ++priority;
  ids_.clear();
  cf12Target_ = -1;
  // A member is not moved on return by itself, so the explicit move avoids a copy. The loader
  // gives up its formats here, and a second call would have none to return.
  return std::move(sheetFormats_);
}

void TBiff8CondFmtLoader::FinishInto(TDXFRecordList& workbookDxfs, TConditionalFormatDXFList& sheetList) {
  // The loop keeps the returned vector alive until it ends, so its elements can be moved into the
  // sheet's list.
  for (auto& f : Finish(workbookDxfs)) sheetList.Add(std::move(f));
}

}  // namespace workbook
