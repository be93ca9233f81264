/*
 * Reads and creates number format records, supplies the texts of predefined formats, and maps
 * between format texts and indexes. The list stores records in slots numbered by format index and
 * keeps a text-to-index map beside them, which AddFormat updates together with the slots. Reading
 * by index prefers a stored record and then falls back to a predefined text. Finding by text tries
 * stored formats, then built-ins, and at last appends a new record. Date and currency built-ins
 * are composed from the user's format settings, so their texts can differ between machines.
 */
#include "workbook/styles/format_record.h"

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/format_settings.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

using namespace styles_detail;

TRecordPtr<TFormatRecord> TFormatRecord::Create(const std::u16string& text, int32_t index, bool allowLongText,
                                                const std::u16string& fileName) {
  // A negative index is reported as too many custom formats, the same error AddFormat raises for
  // it.
  if (index < 0) RaiseXlsAdapterError(TXlsAdapterError::TooManyCustomFormats);
  // The limit is 255 UTF-16 units. With allowLongText a longer text is kept whole, not cut, and is
  // reported as a recoverable error when tracing is active.
  if (text.size() > 255) {
    if (!allowLongText) RaiseXlsAdapterError(TXlsAdapterError::FormatStringTooLong, {text});
    if (IsErrorTraceActive())
      ReportRecoverableError(std::make_unique<TRecoveryInvalidFormat>(
          FormatXlsAdapterMessage(TXlsAdapterError::InvalidFormat), fileName, text));
  }
  auto r = MakeRecord<TFormatRecord>();
  r->Index = index;
  r->Text = text;
  return r;
}

TRecordPtr<TFormatRecord> TFormatRecord::CreateFromData(int32_t, const std::vector<uint8_t>& data) {
  auto r = MakeRecord<TFormatRecord>();
  r->Index = ReadLE<uint16_t>(data, 0);
  int64_t offset = 2;
  // A text that declares one character more than the record holds (some writers count a terminator
  // they do not store) keeps the characters that are there; a record cut shorter stays an error.
  if (data.size() >= 5 && (data[4] & 0x0C) == 0) {
    const size_t charSize = (data[4] & 0x01) ? 2 : 1, declared = ReadLE<uint16_t>(data, 2);
    // Division drops an odd trailing byte of a two-byte text. An 11-byte record with two-byte
    // characters holds (11 - 5) / 2 = 3 of them.
    const size_t present = (data.size() - 5) / charSize;
    // The tolerance is exactly one character: 4 declared with 3 present is accepted here. Every
    // other combination goes on to ReadBiff8String.
    if (declared == present + 1) {
      for (size_t i = 0; i < present; ++i) {
        const size_t at = 5 + i * charSize;
        // One-byte characters are the low halves of UTF-16 units, so widening each byte with a
        // zero high byte restores them.
        r->Text.push_back(charSize == 2 ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(data.data() + at))
                                        : data[at]);
      }
      // The shortened text is returned whether or not tracing is active; the trace just makes the
      // repair visible.
      if (IsErrorTraceActive()) {
        const std::string why = "FORMAT " + std::to_string(r->Index) + ": the text declares " +
                                std::to_string(declared) + " characters and holds " +
                                std::to_string(present) + ".";
        ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
            XlsAdapterMessageWithDetail(TXlsAdapterError::ErrorReadingRecords,
                                        std::u16string(why.begin(), why.end())),
            u"FORMAT"));
      }
      return r;
    }
  }
  r->Text = ReadBiff8String(data, offset, true);
  return r;
}

TRecordPtr<TBaseRecord> TFormatRecord::NewInstanceCopy() const {
  auto r = MakeRecord<TFormatRecord>();
  r->Index = Index;
  r->Text = Text;
  return r;
}

size_t TFormatRecord::GetHashCode() const {
  return styles_detail::HashMix(static_cast<size_t>(Index), std::hash<std::u16string>()(Text));
}

// Turns the user's short date pattern into format text by lowering the letters D, M and Y and
// leaving every other character as it is. For example, dd.MM.yyyy becomes dd.mm.yyyy.
std::u16string RegionalShortDateFormat() {
  const std::u16string& pattern = rtl::UserFormatSettings().ShortDateFormat;
  std::u16string out;
  bool any = false;
  for (char16_t c : pattern) {
    // Adding 32 turns an ASCII capital into its small letter; characters outside A to Z are
    // compared unchanged.
    char16_t l = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    if (l == u'd' || l == u'm' || l == u'y') {
      any = true;
      out.push_back(l);
    } else {
      out.push_back(c);
    }
  }
  // A pattern without any day, month or year letter, an empty one included, would not show a date,
  // so a fixed one takes its place.
  return any ? out : u"mm/dd/yyyy";
}

std::u16string RegionalDateTimeFormat() { return RegionalShortDateFormat() + u" h:mm"; }

namespace {
// Texts by built-in index, 0 to 49. The null entries 14 and 22 depend on regional settings, and
// building a string from them would be undefined behaviour, so GetBuiltInFormat must answer those
// before it reads the table. It also composes 5 to 8, 42 and 44 itself, which are blank here. The
// backslash between question marks in entry 13 keeps the compiler from seeing a trigraph and is
// not part of the text.
const char16_t* const kBuiltIn[50] = {u"",
                                      u"0",
                                      u"0.00",
                                      u"#,##0",
                                      u"#,##0.00",
                                      u"",
                                      u"",
                                      u"",
                                      u"",
                                      u"0%",
                                      u"0.00%",
                                      u"0.00E+00",
                                      u"# ?/?",
                                      u"# ?\?/??",
                                      nullptr,
                                      u"d-mmm-yy",
                                      u"d-mmm",
                                      u"mmm-yy",
                                      u"h:mm AM/PM",
                                      u"h:mm:ss AM/PM",
                                      u"h:mm",
                                      u"h:mm:ss",
                                      nullptr,
                                      u"",
                                      u"",
                                      u"",
                                      u"",
                                      u"",
                                      u"",
                                      u"",
                                      u"",
                                      u"",
                                      u"",
                                      u"",
                                      u"",
                                      u"",
                                      u"",
                                      u"#,##0_);(#,##0)",
                                      u"#,##0_);[Red](#,##0)",
                                      u"#,##0.00_);(#,##0.00)",
                                      u"#,##0.00_);[Red](#,##0.00)",
                                      u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)",
                                      u"",
                                      u"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)",
                                      u"",
                                      u"mm:ss",
                                      u"[h]:mm:ss",
                                      u"mm:ss.0",
                                      u"##0.0E+0",
                                      u"@"};

// A separate numbering of 32 formats, not interchangeable with the table above: 0% is 13 here and
// 9 there. Entries 19 and 27 are null for the regional date and date-time, which
// GetCFBuiltInFormat handles first. The dollar signs are literal and do not follow the currency
// setting.
const char16_t* const kCFBuiltIn[32] = {u"",
                                        u"0",
                                        u"0.00",
                                        u"#,##0",
                                        u"#,##0.00",
                                        u"#,##0_);\\(#,##0\\)",
                                        u"#,##0_);[Red]\\(#,##0\\)",
                                        u"#,##0.00_);\\(#,##0.00\\)",
                                        u"#,##0.00_);[Red]\\(#,##0.00\\)",
                                        u"$#,##0_);\\($#,##0\\)",
                                        u"$#,##0_);[Red]\\($#,##0\\)",
                                        u"$#,##0.00_);\\($#,##0.00\\)",
                                        u"$#,##0.00_);[Red]\\$(#,##0.00\\)",
                                        u"0%",
                                        u"0.00%",
                                        u"0.00E+00",
                                        u"##0.0E+0",
                                        u"# ?/?",
                                        u"# ?\?/??",
                                        nullptr,
                                        u"d-mmm-yy",
                                        u"d-mmm",
                                        u"mmm-yy",
                                        u"h:mm AM/PM",
                                        u"h:mm:ss AM/PM",
                                        u"h:mm",
                                        u"h:mm:ss",
                                        nullptr,
                                        u"mm:ss",
                                        u"mm:ss.0",
                                        u"@",
                                        u"[h]:mm:ss"};

// Pairs an index with its text because this numbering has gaps, such as 42 to 49 and 72 to 154,
// which a plain array would have to pad.
struct PxlEntry {
  int32_t Index;
  const char16_t* Text;
};
// Indexes here have their own meaning too: 1 is 0.00 in this table but 0 among the built-ins. Each
// index occurs once, so the order of entries does not affect the search.
const PxlEntry kPxl[] = {{1, u"0.00"},
                         {2, u"0.00_);(0.00)"},
                         {3, u"#,##0.00"},
                         {4, u"#,##0.00_);(#,##0.00)"},
                         {5, u"#,##0"},
                         {6, u"#,##0_);(#,##0)"},
                         {7, u"0"},
                         {8, u"0);(0)"},
                         {9, u"$#,##0.00"},
                         {10, u"$#,##0.00_);($#,##0.00)"},
                         {11, u"$#,##0"},
                         {12, u"$#,##0_);($#,##0)"},
                         {13, u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"},
                         {14, u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
                         {15, u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
                         {16, u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
                         {17, u"m/d"},
                         {18, u"m/d/yy"},
                         {19, u"mm/dd/yy"},
                         {20, u"d-mmm"},
                         {21, u"d-mmm-yy"},
                         {22, u"dd-mmm-yy"},
                         {23, u"mmm-yy"},
                         {24, u"mmmm-yy"},
                         {25, u"mmmm d\\, yyyy"},
                         {26, u"m/d/yy h:mm AM/PM"},
                         {27, u"m/d/yy h:mm"},
                         {28, u"h:mm AM/PM"},
                         {29, u"h:mm"},
                         {30, u"h:mm:ss AM/PM"},
                         {31, u"h:mm:ss"},
                         {32, u"0.00%"},
                         {33, u"0%"},
                         {34, u"?/?"},
                         {35, u"# ?\?/??"},
                         {36, u"# ?\?\?/???"},
                         {37, u"0.00E+00"},
                         {38, u"0.E+00"},
                         {39, u"@"},
                         {40, u"mm:ss.0"},
                         {41, u"[hh]:mm:ss"},
                         {50, u"yyyy/m/d"},
                         {51, u"yyyy/m/d h:mm AM/PM"},
                         {52, u"yy-mm-dd"},
                         {53, u"d\\.m"},
                         {54, u"d\\.m\\.yy"},
                         {58, u"d\\. mmm"},
                         {59, u"d\\. mmm yy"},
                         {60, u"mmmm yy"},
                         {61, u"d\\. mmmm yyyy"},
                         {62, u"d\\.m\\.yy h:mm AM/PM"},
                         {63, u"d\\.m\\.yy h:mm"},
                         {64, u"dd mm yy"},
                         {65, u"d/m"},
                         {66, u"d/m/yy"},
                         {67, u"dd/mm/yy"},
                         {68, u"d mmmm yyyy"},
                         {69, u"d/m/yy h:mm AM/PM"},
                         {70, u"d/m/yy h:mm"},
                         {71, u"d \\d\\e mmmm \\d\\e yyyy"},
                         {155, u"mmmm"},
                         {156, u"m/d/yyyy"},
                         {157, u"m/d/yyyy h:mm AM/PM"}};

// The currency symbol of the format settings as format text: quoted, or escaped character by character
// when it holds a quote itself.
std::u16string QuotedCurrency() {
  const std::u16string& symbol = rtl::UserFormatSettings().CurrencyString;
  // Quotes make a symbol of several letters literal as a whole, so kr becomes "kr". A quote inside
  // the symbol would end that literal early, hence the escaped form below.
  if (symbol.find(u'"') == std::u16string::npos) return u"\"" + symbol + u"\"";
  std::u16string out;
  for (char16_t c : symbol) {
    // Each UTF-16 unit gets its own backslash, since a backslash protects just the character after
    // it.
    out.push_back(u'\\');
    out.push_back(c);
  }
  return out;
}

// The currency and accounting built-ins 5-8, 42 and 44 in their United States forms, with the currency
// symbol of the format settings.
std::u16string CurrencyBuiltIn(int32_t index) {
  const std::u16string c = QuotedCurrency();
  switch (index) {
    case 5:
      return c + u"#,##0_);(" + c + u"#,##0)";
    case 6:
      return c + u"#,##0_);[Red](" + c + u"#,##0)";
    case 7:
      return c + u"#,##0.00_);(" + c + u"#,##0.00)";
    case 8:
      return c + u"#,##0.00_);[Red](" + c + u"#,##0.00)";
    case 42:
      return u"_(" + c + u"* #,##0_);_(" + c + u"* \\(#,##0\\);_(" + c + u"* \"-\"_);_(@_)";
    // This branch is index 44. It would also answer any other index, so callers must pass just 5
    // to 8, 42 or 44.
    default:
      return u"_(" + c + u"* #,##0.00_);_(" + c + u"* \\(#,##0.00\\);_(" + c + u"* \"-\"??_);_(@_)";
  }
}
}  // namespace

std::u16string TFormatRecordList::GetBuiltInFormat(int32_t index) {
  // An index outside the table is an error here, whereas GetFormatString and GetCFBuiltInFormat
  // return an empty text for one.
  if (index < 0 || index > 49) RaiseRangeError();
  // The settings-dependent indexes come before the table lookup, because their entries there are
  // null or blank.
  if (index == 14) return RegionalShortDateFormat();
  if (index == 22) return RegionalDateTimeFormat();
  if ((index >= 5 && index <= 8) || index == 42 || index == 44) return CurrencyBuiltIn(index);
  return kBuiltIn[index];
}

std::u16string TFormatRecordList::GetCFBuiltInFormat(int32_t index) {
  // The bound keeps the lookup inside the 32 entries; 32 and above give an empty text.
  if (index < 0 || index > 31) return u"";
  if (index == 19) return RegionalShortDateFormat();
  if (index == 27) return RegionalDateTimeFormat();
  return kCFBuiltIn[index];
}

std::u16string TFormatRecordList::GetPxlFormatString(int32_t index) const {
  // A format stored in the workbook under this index wins over the predefined one. The table is
  // searched when the slot is missing or empty.
  if (index >= 0 && index < GetSlotCount() && slots_[static_cast<size_t>(index)])
    return slots_[static_cast<size_t>(index)]->Text;
  for (const auto& e : kPxl)
    if (e.Index == index) return e.Text;
  return u"";
}

void TFormatRecordList::AddFormat(TRecordPtr<TFormatRecord> record) {
  // The record must not be null, as its index is read at once. That index, not the order of
  // adding, decides the slot.
  TRecordPtr<TFormatRecord> r = std::move(record);
  const int32_t i = r->Index;
  if (i < 0) RaiseXlsAdapterError(TXlsAdapterError::TooManyCustomFormats);
  // On an empty list lowest_ has no meaningful value yet, so the first index is taken as it is.
  lowest_ = slots_.empty() ? i : std::min(lowest_, i);
  // Growing leaves empty slots in between: a first record with index 164 makes 165 slots, 164 of
  // them null. It has to happen before the slot reference is taken, because a resize can move the
  // storage.
  if (GetSlotCount() <= i) slots_.resize(static_cast<size_t>(i) + 1);
  auto& slot = slots_[static_cast<size_t>(i)];
  if (slot) {
    auto it = texts_.find(slot->Text);
    // The old text is forgotten only if the map still points to this slot. If 164 and 170 share a
    // text, the map says 170, and replacing 164 must not remove that entry.
    if (it != texts_.end() && it->second == i) texts_.erase(it);
  }
  // Written after the old entry is erased, since replacing a record by one with the same text
  // would otherwise lose the new entry. For a text stored twice, the record added last is the one
  // found.
  texts_[r->Text] = i;
  slot = std::move(r);
}

std::u16string TFormatRecordList::GetFormatString(int32_t index) const {
  if (index >= 0 && index < GetSlotCount() && slots_[static_cast<size_t>(index)])
    return slots_[static_cast<size_t>(index)]->Text;
  // Checking the range here keeps GetBuiltInFormat from raising, so an unknown index yields an
  // empty text.
  if (index < 0 || index > 49) return u"";
  return GetBuiltInFormat(index);
}

int32_t TFormatRecordList::FindOrAddFormat(const std::u16string& text) {
  auto it = texts_.find(text);
  if (it != texts_.end()) return it->second;
  // The reverse map of the built-ins is made at the first text not found among the stored ones and
  // kept for later calls, with the date and currency texts of that moment.
  if (!builtIn_) {
    builtIn_ = std::make_unique<std::unordered_map<std::u16string, int32_t>>();
    // Counting down makes the lowest index win where several built-ins have the same text.
    for (int32_t i = 49; i >= 0; --i) (*builtIn_)[GetBuiltInFormat(i)] = i;
  }
  auto b = builtIn_->find(text);
  if (b != builtIn_->end()) return b->second;
  // New formats start at 164, above the range reserved for built-ins, and go after the last slot
  // once there are more. With up to 164 slots the index is 164, with 165 it is 165; empty slots
  // below are not filled.
  const int32_t index = std::max(164, GetSlotCount());
  // Long texts are not allowed on this path, so one over 255 units raises before the list is
  // changed.
  AddFormat(TFormatRecord::Create(text, index, false, u""));
  return index;
}

// Returns null for an index inside the list whose slot is empty, which is usual for built-ins that
// have no stored record. Callers have to test the result.
TFormatRecord* TFormatRecordList::GetRecord(int32_t index) const {
  if (index < 0 || index >= GetSlotCount()) throw EArgumentOutOfRangeException("Index out of bounds");
  return slots_[static_cast<size_t>(index)].get();
}

}  // namespace workbook
