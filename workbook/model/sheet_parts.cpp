/*
 * Turns the BIFF8 records of a sheet into editable model state: sheet-wide settings, a window, the
 * page setup and the protection. The LoadRecord methods take a record id with its data and return
 * true once the record is consumed, or false to leave it to someone else, so a loader can offer
 * one record to several parts in turn. Many records are optional and held by pointer; getters
 * answer with a fallback when one is absent, while setters differ in whether they create it or
 * drop the write. Window state can also be cloned, measured and written out, and the measuring has
 * to follow the same conditions as the writing. Protection is held twice, as simple record values
 * and as a flag word inside a feature header, and SetOptions keeps both in step.
 */
#include "workbook/model/sheet_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/protection_feat.h"

namespace workbook {

namespace {

// The bytes are copied rather than cast because a byte buffer need not be aligned for a double.
// Fewer than 8 bytes give 0, and bytes after the eighth are ignored.
double DoubleOr0(const std::vector<uint8_t>& d) {
  double v = 0;
  if (d.size() >= 8) std::memcpy(&v, d.data(), 8);
  return v;
}

}  // namespace

// An id that is not listed gives false, so a newly met record type counts as not skipped until it
// is added here.
bool IsSkippedBiff8Record(int32_t id) {
  switch (id) {
    case Biff8Id::Xct:
    case Biff8Id::Crn:
    case Biff8Id::DbCell:
    case Biff8Id::MsoDrawingSelection:
    case Biff8Id::PhoneticInfo:
    case Biff8Id::ExtSst:
    case Biff8Id::Dsf:
    case Biff8Id::EntExU2:
    case Biff8Id::Index:
    case Biff8Id::Fbi:
    case Biff8Id::Fbi2:
      return true;
    default:
      return false;
  }
}

bool TSheetGlobals::LoadRecord(int32_t id, const std::vector<uint8_t>& data) {
  switch (id) {
    case DefaultRowHeightId:
      HasDefaultRowHeight = true;
      DefaultRowOptions = static_cast<uint16_t>(rtl::ReadLEOr<uint16_t>(data, 0));
      // A record too short to hold the height gets 255, the same value EnsureDefaults uses when
      // there is no record at all.
      DefaultRowHeight = static_cast<uint16_t>(data.size() >= 4 ? rtl::ReadLEOr<uint16_t>(data, 2) : 255);
      return true;
    case SyncId:
      Sync = TSyncRecord::CreateFromData(data);
      return true;
    case LprId:
      Lpr = MakeRecord<TLprRecord>(id, data);
      return true;
    case HPageBreaksId:
      HPageBreaks.LoadFromBiff8Record(TBiff8HPageBreakRecord(id, data));
      return true;
    case VPageBreaksId:
      VPageBreaks.LoadFromBiff8Record(TBiff8VPageBreakRecord(id, data));
      return true;
    case WsBoolId:
      HasWsBool = true;
      // The raw word and the decoded OptionFlags come from the same data and agree after a load;
      // changing one alone leaves the other stale.
      WsBool = static_cast<uint16_t>(rtl::ReadLEOr<uint16_t>(data, 0));
      OptionFlags = DecodeWsBool(data);
      return true;
    case GutsId: {
      HasGuts = true;
      Guts = MakeRecord<TGutsRecord>(id, data, nullptr);
      return true;
    }
    case PrintHeadersId:
      // Only the exact value 1 switches the setting on: a stored 2 reads as false. The two
      // settings below follow the same rule.
      PrintHeaders = rtl::ReadLEOr<uint16_t>(data, 0) == 1;
      return true;
    case PrintGridLinesId:
      PrintGridLines = rtl::ReadLEOr<uint16_t>(data, 0) == 1;
      return true;
    case GridSetId:
      GridSet = rtl::ReadLEOr<uint16_t>(data, 0) == 1;
      return true;
    default:
      return false;
  }
}

// Fills only what no record has supplied, going by the Has flags, so loaded values survive and a
// second call changes nothing. A record loaded afterwards still replaces the default.
void TSheetGlobals::EnsureDefaults() {
  if (!HasGuts) {
    HasGuts = true;
    Guts = TGutsRecord::Create();
  }
  if (!HasDefaultRowHeight) {
    HasDefaultRowHeight = true;
    DefaultRowOptions = 0;
    DefaultRowHeight = 255;
  }
}

void TWindow::SetWindow2(const std::vector<uint8_t>& data, bool isChartSheet) {
  Window2 = TWindow2Record::CreateFromData(Window2Id, data);
  // The flag comes from the caller and is set on the new record, so it has to be given again
  // whenever the record is replaced.
  Window2->IsChartSheet = isChartSheet;
}

void TWindow::EnsureWindow2(int32_t sheetType) {
  // An existing record keeps its options; the starting word below is for a newly created one only.
  if (HasWindow2()) return;
  Window2 = TWindow2Record::Create(sheetType == 1);
  Window2->SetOptions(0x00B6);
}

// Ownership of both records moves here, while zoom, selection and the remaining window state stay
// with the other window. If the other window has no Window2 or Pane, this one loses its own as
// well.
void TWindow::TakeWindow2AndPane(TWindow& other) {
  if (&other == this) return;
  Window2 = std::move(other.Window2);
  Pane = std::move(other.Pane);
}

uint16_t TWindow::Options() const { return Window2 ? Window2->GetOptions() : 0; }

// Without a Window2 record the write is dropped and Options goes on returning 0, so call
// EnsureWindow2 first when the value must stick.
void TWindow::SetOptions(uint16_t options) {
  if (Window2) Window2->SetOptions(options);
}

// With no zoom record the window counts as shown at 100 percent.
int32_t TWindow::GetZoom() const { return Scl ? Scl->GetZoom() : 100; }

// Creates the zoom record on first use, so unlike SetOptions this write is not lost on a bare
// window.
void TWindow::SetZoom(int32_t percent) {
  if (!Scl)
    Scl = TSCLRecord::CreateZoom(percent);
  else
    Scl->SetZoom(percent);
}

void TWindow::SetScl(const std::vector<uint8_t>& data) { Scl = MakeRecord<TSCLRecord>(SclId, data, nullptr); }

void TWindow::SetPlv(const std::vector<uint8_t>& data) { Plv = MakeRecord<TPlvRecord>(PlvId, data, nullptr); }

void TWindow::SetPane(const std::vector<uint8_t>& data) { Pane = TPaneRecord::CreateFromData(PaneId, data); }

// The offset is a byte position of a 16-bit word, and only the listed positions are known. An
// unlisted offset and a missing record both read as 0, so a caller cannot tell these from a stored
// 0.
int32_t TWindow::Window2Word(size_t offset) const {
  if (!Window2) return 0;
  switch (offset) {
    case 0:
      return Window2->GetOptions();
    case 2:
      return Window2->FirstVisibleRow;
    case 4:
      return Window2->FirstVisibleCol;
    case 10:
      return Window2->PageBreakPreviewZoom;
    case 12:
      return Window2->NormalZoom;
    case 14:
      return Window2->Reserved14;
    default:
      return 0;
  }
}

void TWindow::SetWindow2Word(size_t offset, int32_t value) {
  if (!Window2) return;
  // Keeps the low 16 bits: 65537 is stored as 1 and -1 as 65535.
  const uint16_t v = static_cast<uint16_t>(value);
  switch (offset) {
    case 0:
      Window2->SetOptions(v);
      break;
    case 2:
      Window2->FirstVisibleRow = v;
      break;
    case 4:
      Window2->FirstVisibleCol = v;
      break;
    case 10:
      Window2->PageBreakPreviewZoom = v;
      break;
    case 12:
      Window2->NormalZoom = v;
      break;
    case 14:
      Window2->Reserved14 = v;
      break;
    default:
      break;
  }
}

// Goes through the record's own setter, whereas SetWindow2Word with offset 10 assigns the field
// directly.
void TWindow::SetPageBreakZoom(int32_t percent) {
  if (Window2) Window2->SetPageBreakPreviewZoom(percent);
}

void TWindow::SetNormalZoom(int32_t percent) {
  if (Window2) Window2->SetNormalZoom(percent);
}

void TWindow::SetPlv(int32_t zoom, int32_t flags) {
  if (!Plv) Plv = TPlvRecord::CreateWith(0, false, false, false);
  Plv->SetZoom(zoom);
  // The flags are stored low byte first, so 0x0105 puts 0x05 in byte 14 and 0x01 in byte 15. Bits
  // above the sixteenth are dropped.
  Plv->Data[14] = static_cast<uint8_t>(flags & 0xFF);
  Plv->Data[15] = static_cast<uint8_t>((flags >> 8) & 0xFF);
}

int32_t TWindow::PaneWord(size_t offset) const {
  if (!Pane) return 0;
  switch (offset) {
    case 0:
      return Pane->X;
    case 2:
      return Pane->Y;
    case 4:
      return Pane->FirstVisibleRow;
    case 6:
      return Pane->FirstVisibleCol;
    case 8:
      return Pane->ActivePane;
    default:
      return 0;
  }
}

void TWindow::SetPaneWord(size_t offset, int32_t value) {
  // Unlike SetWindow2Word, a missing record is created, so writing one word is enough to give the
  // window a pane.
  if (!Pane) Pane = TPaneRecord::Create();
  // Masking keeps the value within 0 to 65535; -1 becomes 65535.
  const int32_t v = value & 0xFFFF;
  switch (offset) {
    case 0:
      Pane->X = v;
      break;
    case 2:
      Pane->Y = v;
      break;
    case 4:
      Pane->FirstVisibleRow = v;
      break;
    case 6:
      Pane->FirstVisibleCol = v;
      break;
    case 8:
      Pane->ActivePane = v;
      break;
    default:
      break;
  }
}

// Passing true keeps an existing pane with its values and creates one only if there is none;
// passing false discards the pane and its values.
void TWindow::EnsurePane(bool present) {
  if (!present)
    Pane.reset();
  else if (!Pane)
    Pane = TPaneRecord::Create();
}

void TWindow::UpdateActivePane() {
  if (Pane) Pane->ActivePane = Pane->BottomRightPane();
}

void TWindow::AddSelection(const std::vector<uint8_t>& data) {
  TBiff8SelectionRecord record(SelectionId, data, nullptr);
  Selection.LoadFromRecord(record);
}

namespace {
// A record's copy, which must be of the record's own class.
template <class T>
TRecordPtr<T> CopyRecord(const TRecordPtr<T>& record, TRecordCopyContext* context) {
  if (!record) return nullptr;
  // The copy is owned before its class is checked, so raising the error below does not leak it.
  TRecordPtr<TBaseRecord> copy(record->CopyTo(context));
  // The cast pointer serves only as a test; ownership passes on through RecordAs.
  auto* typed = dynamic_cast<T*>(copy.get());
  if (!typed) RaiseBrokenRecordInvariant();
  return RecordAs<T>(std::move(copy));
}
}  // namespace

// Each record is copied separately, so the clone shares none of these record objects with its
// source, and an absent record stays absent. A field added to the window must be added here too,
// or clones will lose it.
std::unique_ptr<TWindow> TWindow::Clone(TRecordCopyContext* context) const {
  auto w = std::make_unique<TWindow>();
  w->Window2 = CopyRecord(Window2, context);
  w->Plv = CopyRecord(Plv, context);
  w->Scl = CopyRecord(Scl, context);
  w->Pane = CopyRecord(Pane, context);
  w->Selection = std::move(*Selection.Clone());
  w->ZoomToFit = ZoomToFit;
  w->ExtraElements = ExtraElements;
  return w;
}

// The order of these calls is the order of the records in the stream. SectionSize repeats the same
// conditions, so a record added or made conditional here needs the same change there, or the
// computed size will differ from what is written.
void TWindow::SaveToStream(IRecordWriter& writer, bool dialogSheet) const {
  if (Window2) Window2->SaveToStream(writer, nullptr);
  // A dialog sheet gets neither of these two records, even when the window holds them.
  if (!dialogSheet) {
    if (Plv) Plv->SaveToStream(writer, nullptr);
    if (Scl) Scl->SaveToStream(writer, nullptr);
  }
  if (Pane) Pane->SaveToStream(writer, nullptr);
  // Either pointer may be null here; SectionSize passes the same pair when it asks for the
  // selection's size.
  Selection.SaveToStream(writer, Window2.get(), Pane.get());
}

void TWindow::SaveToPxl(TPxlStream& stream) const {
  if (Window2) Window2->SaveToPxl(stream);
  if (Pane) Pane->SaveToPxl(stream);
}

int64_t TWindow::SectionSize(bool dialogSheet) const {
  int64_t size = Window2 ? Window2->TotalSize() : 0;
  if (!dialogSheet) {
    if (Plv) size += Plv->TotalSize();
    if (Scl) size += Scl->TotalSize();
  }
  if (Pane) size += Pane->TotalSize();
  return size + Selection.TotalSize(Window2.get(), Pane.get());
}

// Bytes 0 and 1 hold the character count, bit 0 of byte 2 says whether characters take two bytes,
// and the text starts at byte 3. Data shorter than 3 bytes gives an empty text.
std::u16string TPageSetup::ReadHeaderFooterText(const std::vector<uint8_t>& d) {
  if (d.size() < 3) return {};
  size_t count = static_cast<size_t>(rtl::ReadLEOr<uint16_t>(d, 0));
  bool wide = (d[2] & 1) != 0;
  std::u16string s;
  for (size_t k = 0, p = 3; k < count; ++k) {
    // A count larger than the data ends the text early instead of failing: with a count of 5 and
    // only two one-byte characters present, those two are returned.
    if (p + (wide ? 2 : 1) > d.size()) break;
    s.push_back(wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(d.data() + p))
                     : static_cast<char16_t>(d[p]));
    p += wide ? 2 : 1;
  }
  return s;
}

bool TPageSetup::LoadRecord(int32_t id, const std::vector<uint8_t>& data) {
  switch (id) {
    case TSetupRecord::SetupId:
      SetSetupRecord(TSetupRecord(data));
      return true;
    case PlsId: {
      Pls = MakeRecord<TPlsRecord>(id, data, nullptr);
      return true;
    }
    case HeaderId:
      HeaderAndFooter.SetAllHeaders(ReadHeaderFooterText(data));
      return true;
    case FooterId:
      HeaderAndFooter.SetAllFooters(ReadHeaderFooterText(data));
      return true;
    case HCenterId:
      HCenter = IsBiffFlagRecordOn(data);
      return true;
    case VCenterId:
      VCenter = IsBiffFlagRecordOn(data);
      return true;
    case LeftMarginId:
      LeftMargin = ReadMarginRecord(data);
      return true;
    case RightMarginId:
      RightMargin = ReadMarginRecord(data);
      return true;
    case TopMarginId:
      TopMargin = ReadMarginRecord(data);
      return true;
    case BottomMarginId:
      BottomMargin = ReadMarginRecord(data);
      return true;
    case PrintSizeId:
      PrintSize = rtl::ReadLEOr<uint16_t>(data, 0);
      return true;
    default:
      return false;
  }
}

// Written out by hand because the printer record is owned through a pointer and must be
// duplicated, not shared. A new field needs its own line here, or assignment will leave the old
// value in place.
TPageSetup& TPageSetup::operator=(const TPageSetup& other) {
  if (this == &other) return *this;
  Setup = other.Setup;
  HeaderAndFooter = other.HeaderAndFooter;
  HCenter = other.HCenter;
  VCenter = other.VCenter;
  LeftMargin = other.LeftMargin;
  RightMargin = other.RightMargin;
  TopMargin = other.TopMargin;
  BottomMargin = other.BottomMargin;
  Pls = other.Pls ? RecordAs<TPlsRecord>(other.Pls->CopyTo(nullptr)) : nullptr;
  PrintSize = other.PrintSize;
  return *this;
}

// The chain is moved from only for the printer settings record; for other ids it stays untouched
// with the caller.
bool TPageSetup::LoadRecord(int32_t id, const std::vector<uint8_t>& data, TContinueChain& chain) {
  if (id != PlsId) return LoadRecord(id, data);
  Pls = MakeRecord<TPlsRecord>(id, data, std::move(chain));
  return true;
}

// The result's Data stays at its initial value when no printer record is held.
TPrinterDriverSettings TPageSetup::GetPrinterDriverSettings() const {
  TPrinterDriverSettings settings;
  if (Pls) settings.Data = Pls->GetBlob();
  return settings;
}

bool TPageSetup::GetPrintLandscape(bool chartSheet) const { return Setup.GetLandscape(chartSheet); }

TPrintMargins TPageSetup::GetPrintMargins() const {
  // Millimetres are turned into inches: 19 / 25.4 is about 0.748 and 25 / 25.4 about 0.984. A
  // negative stored margin means not set and takes these values, while 0 is a real margin and is
  // returned as it is.
  const double side = 19 / 25.4, topBottom = 25 / 25.4;
  return TPrintMargins{LeftMargin < 0 ? side : LeftMargin,
                       TopMargin < 0 ? topBottom : TopMargin,
                       RightMargin < 0 ? side : RightMargin,
                       BottomMargin < 0 ? topBottom : BottomMargin,
                       Setup.GetHeaderMargin(),
                       Setup.GetFooterMargin()};
}

// A record shorter than 8 bytes yields 0, which GetPrintMargins treats as a set margin of zero and
// not as a missing one.
double TPageSetup::ReadMarginRecord(const std::vector<uint8_t>& data) { return DoubleOr0(data); }

namespace {

// A header or footer text of a HEADERFOOTER record: a flag byte and count characters; false when
// the data ends first.
bool ReadExtText(const std::vector<uint8_t>& d, size_t& pos, size_t count, std::u16string& out) {
  out.clear();
  // An empty text has no flag byte either, so the position must not move.
  if (count == 0) return true;
  if (pos >= d.size()) return false;
  const bool wide = (d[pos] & 1) != 0;
  ++pos;
  const size_t bytes = count * (wide ? 2 : 1);
  // The position is at most the data size here, because it was below it before the flag byte was
  // passed. The subtraction therefore cannot wrap around.
  if (bytes > d.size() - pos) return false;
  for (size_t k = 0; k < count; ++k) {
    out.push_back(wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(d.data() + pos + 2 * k))
                       : static_cast<char16_t>(d[pos + k]));
  }
  pos += bytes;
  return true;
}

}  // namespace

// Returns false only when the record ends before the flags, leaving guid untouched. Texts that run
// past the end still give true: the flags and guid are kept and all four texts stay empty.
bool TPageSetup::ReadHeaderFooterExt(const std::vector<uint8_t>& d, THeaderAndFooter& out, TGuid& guid) {
  out.Clear();
  // The flags live in byte 28: a record that ends before it says nothing.
  if (d.size() < 29) return false;
  // The identifier fills bytes 12 to 27: three little-endian numbers, then eight bytes copied in
  // order.
  guid.Data1 = rtl::LoadLE<uint32_t>(d.data() + 12);
  guid.Data2 = rtl::LoadLE<uint16_t>(d.data() + 16);
  guid.Data3 = rtl::LoadLE<uint16_t>(d.data() + 18);
  std::copy(d.begin() + 20, d.begin() + 28, guid.Data4.begin());
  const uint8_t flags = d[28];
  out.DiffEvenPages = (flags & 1) != 0;
  out.DiffFirstPage = (flags & 2) != 0;
  out.ScaleWithDoc = (flags & 4) != 0;
  out.AlignMargins = (flags & 8) != 0;
  // The four character counts take bytes 30 to 37, so a record of 38 bytes or fewer has no text to
  // read and only its flags count.
  if (d.size() <= 38) return true;
  const size_t evenHeader = static_cast<size_t>(rtl::ReadLEOr<uint16_t>(d, 30)),
               evenFooter = static_cast<size_t>(rtl::ReadLEOr<uint16_t>(d, 32));
  const size_t firstHeader = static_cast<size_t>(rtl::ReadLEOr<uint16_t>(d, 34)),
               firstFooter = static_cast<size_t>(rtl::ReadLEOr<uint16_t>(d, 36));
  size_t pos = 38;
  // Texts are read into a copy, so a failure halfway through leaves no partial set in the result.
  THeaderAndFooter texts = out;
  bool ok = true;
  if (out.DiffEvenPages) {
    // The texts lie one after another without padding, and each read starts where the last one
    // stopped. A one-byte even header of 2 characters uses bytes 38 to 40, so with an empty even
    // footer the first-page header starts at 41. A pair whose flag is off is not read and does not
    // move the position.
    ok = ReadExtText(d, pos, evenHeader, texts.EvenHeader) &&
         ReadExtText(d, pos, evenFooter, texts.EvenFooter);
  }
  if (ok && out.DiffFirstPage) {
    ok = ReadExtText(d, pos, firstHeader, texts.FirstHeader) &&
         ReadExtText(d, pos, firstFooter, texts.FirstFooter);
  }
  if (!ok) {
    if (IsErrorTraceActive()) {
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          XlsAdapterMessageWithDetail(TXlsAdapterError::ErrorReadingRecords,
                                      u"HEADERFOOTER: the texts pass the record's end."),
          u"HEADERFOOTER"));
    }
    return true;
  }
  out = texts;
  return true;
}

// Takes over only the four flags and the even-page and first-page texts; the other texts in
// HeaderAndFooter stay as the plain header and footer records set them.
void TPageSetup::ApplyHeaderFooterExt(const THeaderAndFooter& ext) {
  HeaderAndFooter.DiffEvenPages = ext.DiffEvenPages;
  HeaderAndFooter.DiffFirstPage = ext.DiffFirstPage;
  HeaderAndFooter.ScaleWithDoc = ext.ScaleWithDoc;
  HeaderAndFooter.AlignMargins = ext.AlignMargins;
  HeaderAndFooter.EvenHeader = ext.EvenHeader;
  HeaderAndFooter.EvenFooter = ext.EvenFooter;
  HeaderAndFooter.FirstHeader = ext.FirstHeader;
  HeaderAndFooter.FirstFooter = ext.FirstFooter;
}

// Values are stored unchecked, so a negative side, top or bottom margin brings back the default in
// GetPrintMargins. The header and footer margins live inside the setup record, at bytes 16 and 24.
void TPageSetup::SetPrintMargins(const TPrintMargins& m) {
  LeftMargin = m.Left;
  RightMargin = m.Right;
  TopMargin = m.Top;
  BottomMargin = m.Bottom;
  Setup.SetDouble(16, m.Header);
  Setup.SetDouble(24, m.Footer);
}

void TPageSetup::SetPrinterDriverSettings(const TPrinterDriverSettings& settings, bool chartSheet) {
  // Empty settings only drop the printer record and leave the print options alone;
  // ClearPrinterSettings also marks the options.
  if (settings.IsEmpty()) {
    Pls.reset();
    return;
  }
  Pls = TPlsRecord::CreateFromBlob(settings.Data);
  // The options are read while the no-printer flag may still be set, because GetPrintOptions then
  // settles the orientation for this kind of sheet. Clearing the flag on the raw word instead
  // would bring an ignored orientation bit back into force.
  SetPrintOptions(GetPrintOptions(chartSheet) & ~TSetupRecord::NoPrinterSettings);
}

int32_t TPageSetup::GetPrintOptions(bool chartSheet) const {
  int32_t options = Setup.Options();
  // While this flag is set the stored orientation bit is ignored: a chart sheet reports landscape
  // and other sheets portrait, whatever the record holds.
  if (options & TSetupRecord::NoPrinterSettings) {
    options = chartSheet ? (options & ~TSetupRecord::Portrait) : (options | TSetupRecord::Portrait);
  }
  return options;
}

void TPageSetup::SetPrintOptions(int32_t options) {
  // The options are a 16-bit word in the record, so anything outside 0 to 65535 is refused before
  // the cast could cut it short.
  if (options < 0 || options > 65535)
    RaiseXlsAdapterError(TXlsAdapterError::PropertyIndexOutOfRange, {options, u"PrintOptions", 0, 65535});
  Setup.SetOptions(static_cast<uint16_t>(options));
}

void TPageSetup::ClearPrinterSettings() {
  Pls.reset();
  // The other option bits are kept. From here on GetPrintOptions derives the orientation from the
  // sheet kind until the flag is cleared.
  Setup.SetOptions(static_cast<uint16_t>(Setup.Options() | TSetupRecord::NoPrinterSettings));
}

bool TSheetProtection::LoadRecord(int32_t id, const std::vector<uint8_t>& data) {
  switch (id) {
    case FeatRecordId: {
      // An allow-edit range, added to ProtectedRanges; one that cannot be read or added is skipped with
      // an error-trace entry. Other kinds of feature are not ours, nor is a protection feature that names
      // no cells: that one stays with the sheet's kept records as read.
      if (!IsProtectionFeatRecord(data)) return false;
      // The word at byte 19 is the number of cell ranges, and 21 bytes are needed to read it.
      // Returning false hands the record back to the caller.
      if (data.size() >= 21 && rtl::LoadLE<uint16_t>(data.data() + 19) == 0) {
        ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(
            0, u"A protected range names no cells; its record is kept as read."));
        return false;
      }
      TProtectedRange range;
      std::u16string problem;
      try {
        // Failures arrive in two ways, as a returned text or as an exception, and both end up in
        // problem. The record counts as consumed either way, so one bad range does not stop the
        // load.
        problem = ReadProtectionFeat(range, data);
        if (problem.empty()) ProtectedRanges.Add(range);
      } catch (const EVadiDazException& e) {
        problem = e.Message();
      }
      if (!problem.empty()) {
        ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(
            0, u"The protected range \"" + range.Name + u"\" is skipped: " + problem));
      }
      return true;
    }
    case ProtectId:
      Protect = rtl::ReadLEOr<uint16_t>(data, 0);
      return true;
    case PasswordId:
      Password = rtl::ReadLEOr<uint16_t>(data, 0);
      return true;
    case ObjProtectId:
      ObjProtect = rtl::ReadLEOr<uint16_t>(data, 0);
      return true;
    case ScenProtectId:
      ScenProtect = rtl::ReadLEOr<uint16_t>(data, 0);
      return true;
    case FeatHdrId:
      // Only the sheet-protection kind (2); other features and headers too short to say are not ours.
      if (data.size() < 14 || data[12] != 2) return false;
      HasSheetProtection = true;
      SheetProtectionData = data;
      if (data.size() < 23) {
        // Completed to the 23 bytes of the option word, with the standard header; a header that ends
        // before the option word gets the word 0x0044.
        SheetProtectionData.resize(23, 0);
        if (data.size() < 20) SheetProtectionData[19] = 0x44;
        SheetProtectionData[0] = static_cast<uint8_t>(FeatHdrId & 0xFF);
        SheetProtectionData[1] = static_cast<uint8_t>(FeatHdrId >> 8);
        SheetProtectionData[11] = 0;
        SheetProtectionData[12] = 2;
        SheetProtectionData[13] = 0;
        SheetProtectionData[14] = 1;
        for (size_t k = 15; k < 19; ++k) SheetProtectionData[k] = 0xFF;
      }
      // Read from the completed copy, not from the input, because only the copy is certain to hold
      // all four bytes from 19 to 22.
      SheetProtectionFlags = rtl::LoadLE<uint32_t>(SheetProtectionData.data() + 19);
      return true;
    default:
      return false;
  }
}

TSheetProtectionOptions TSheetProtection::GetOptions() const {
  TSheetProtectionOptions o;
  // Contents need an explicit 1 to count as protected, while objects and scenarios also count as
  // protected when their value is negative, which stands for no record read.
  o.Contents = Protect == 1;
  o.Objects = ObjProtect < 0 || ObjProtect == 1;
  o.Scenarios = ScenProtect < 0 || ScenProtect == 1;
  // The position in this table is the bit number less 2: SelectLockedCells is entry 8 and uses bit
  // 10, SelectUnlockedCells is entry 12 and uses bit 14. The list in SetOptions must keep the same
  // order, or options will change places between saving and reading.
  bool TSheetProtectionOptions::*const allow[13] = {
      &TSheetProtectionOptions::CellFormatting,     &TSheetProtectionOptions::ColumnFormatting,
      &TSheetProtectionOptions::RowFormatting,      &TSheetProtectionOptions::InsertColumns,
      &TSheetProtectionOptions::InsertRows,         &TSheetProtectionOptions::InsertHyperlinks,
      &TSheetProtectionOptions::DeleteColumns,      &TSheetProtectionOptions::DeleteRows,
      &TSheetProtectionOptions::SelectLockedCells,  &TSheetProtectionOptions::SortCellRange,
      &TSheetProtectionOptions::EditAutoFilters,    &TSheetProtectionOptions::EditPivotTables,
      &TSheetProtectionOptions::SelectUnlockedCells};
  if (HasSheetProtection) {
    // Bits 0 and 1 are inverted: a set bit means the objects or scenarios are not protected. When
    // a feature header is present it overrides the separate object and scenario values.
    o.Objects = (SheetProtectionFlags & 1) == 0;
    o.Scenarios = (SheetProtectionFlags & 2) == 0;
    for (int b = 0; b < 13; ++b) o.*allow[b] = (SheetProtectionFlags & (1u << (b + 2))) != 0;
  } else {
    // Without a feature header both kinds of cell can be selected, and the other permissions keep
    // the defaults of the options type.
    o.SelectLockedCells = true;
    o.SelectUnlockedCells = true;
  }
  return o;
}

void TSheetProtection::SetOptions(const TSheetProtectionOptions& o) {
  Protect = o.Contents ? 1 : 0;
  ObjProtect = o.Objects ? 1 : 0;
  ScenProtect = o.Scenarios ? 1 : 0;
  // A negative value means no password was read, and it becomes 0; an existing one is kept, since
  // the options do not carry it.
  if (Password < 0) Password = 0;
  const bool allow[13] = {o.CellFormatting,     o.ColumnFormatting, o.RowFormatting,   o.InsertColumns,
                          o.InsertRows,         o.InsertHyperlinks, o.DeleteColumns,   o.DeleteRows,
                          o.SelectLockedCells,  o.SortCellRange,    o.EditAutoFilters, o.EditPivotTables,
                          o.SelectUnlockedCells};
  // Bit 15 and the bits above it are not options: they keep what the record held.
  uint32_t flags = HasSheetProtection ? SheetProtectionFlags & ~0x7FFFu : 0u;
  // Inverted as in GetOptions. With objects protected, scenarios not, and both kinds of cell
  // selectable, the low bits come to 0x2 + 0x400 + 0x4000 = 0x4402.
  flags |= (o.Objects ? 0u : 1u) | (o.Scenarios ? 0u : 2u);
  for (int b = 0; b < 13; ++b) {
    if (allow[b]) flags |= 1u << (b + 2);
  }
  // A header that was read is reused, so its other bytes survive, including those after byte 22;
  // only the flag word is rewritten below.
  if (!HasSheetProtection || SheetProtectionData.size() < 23) {
    // A feature header of the sheet-protection kind with 4 bytes of flags.
    SheetProtectionData.assign(23, 0);
    SheetProtectionData[0] = static_cast<uint8_t>(FeatHdrId & 0xFF);
    SheetProtectionData[1] = static_cast<uint8_t>(FeatHdrId >> 8);
    SheetProtectionData[12] = 2;
    SheetProtectionData[14] = 1;
    for (int k = 15; k < 19; ++k) SheetProtectionData[static_cast<size_t>(k)] = 0xFF;
  }
  HasSheetProtection = true;
  SheetProtectionFlags = flags;
  // The flags go into bytes 19 to 22 low byte first, so 0x4402 is stored as 02 44 00 00. This
  // keeps the header bytes equal to SheetProtectionFlags, as they are after a load.
  for (int k = 0; k < 4; ++k)
    SheetProtectionData[static_cast<size_t>(k) + 19] = static_cast<uint8_t>(flags >> (8 * k));
}

}  // namespace workbook
