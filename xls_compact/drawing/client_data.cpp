/*
 * Holds the client data of drawing shapes in a BIFF stream: OBJ records with an optional picture
 * or embedded chart, and TXO records with their text. Loading takes ownership of the first record,
 * measures how much of its CONTINUE chain really belongs to it, and cuts the rest off into
 * RemainingData, because drawing data of later shapes may follow there. Saving and sizing use the
 * trimmed chain and do not touch RemainingData. New OBJ records are built from byte templates and
 * numbered from a running maximum id that the caller owns.
 */
#include "xls_compact/drawing/client_data.h"

#include "xls_compact/records/chart_records.h"
#include "xls_compact/records/structure_records.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

namespace {

// The record and its CONTINUE records as a list of pieces.
std::vector<TBaseRecord*> Pieces(TBaseRecord* first) {
  // The pointers do not own anything; they stay valid only while the chain that starts at the
  // first record is alive.
  std::vector<TBaseRecord*> out;
  for (TBaseRecord* r = first; r; r = r->Continue.get()) out.push_back(r);
  return out;
}

// Cuts the chain after the piece and hands back the rest.
std::unique_ptr<TBaseRecord> DetachAfter(TBaseRecord* piece) {
  if (!piece || !piece->Continue) return nullptr;
  // Releasing leaves the piece with a null Continue, so the chain now ends there and the caller
  // alone owns the rest.
  return std::unique_ptr<TBaseRecord>(piece->Continue.release());
}

const std::vector<uint8_t> kImgTemplate = {
    0x15, 0x00, 0x12, 0x00, 0x08, 0x00, 0x01, 0x00, 0x11, 0x60, 0,    0,    0,    0,    0,    0, 0, 0, 0,
    0,    0,    0,    0x07, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x08, 0x00, 0x02, 0x00, 0x01, 0x00, 0, 0, 0, 0};

const std::vector<uint8_t> kNoteTemplate = {0x15, 0x00, 0x12, 0x00, 0x19, 0x00, 0x01, 0x00, 0x11, 0x40, 0,
                                            0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                            0x0D, 0x00, 0x16, 0x00, 0x00, 0x12, 0x23, 0x8C, 0x6C, 0x50, 0x8B,
                                            0x4D, 0xA8, 0xC5, 0x7B, 0x64, 0xFF, 0xA8, 0xC5, 0xA3, 0x00, 0x00,
                                            0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// IsAutoFilter recognises an object by the 70-byte length and some fixed bytes of this layout, so
// a change here must be matched there.
const std::vector<uint8_t> kAutoFilterTemplate = {
    0x15, 0x00, 0x12, 0x00, 0x14, 0x00, 0x01, 0x00, 0x01, 0x21, 0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0x0C, 0x00, 0x14, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x00,
    0x10, 0x00, 0x01, 0x00, 0x13, 0x00, 0xEE, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00,
    0x01, 0x03, 0x00, 0x00, 0x02, 0x00, 0x08, 0x00, 0x6C, 0x00, 0x00, 0x00, 0x00, 0x00};

// Keeps an embedded substream up to its EOF.
void KeepChart(TBiffStream& stream, TRecordHeader& header, TBaseRecordList& into) {
  // Substreams can nest, so the loop ends at the EOF that balances the first BOF: BOF, BOF, EOF,
  // EOF takes the depth through 1, 2, 1, 0. The caller must have checked that the next record is a
  // BOF, otherwise a single record would be read and the loop would stop.
  int depth = 0;
  do {
    std::unique_ptr<TBaseRecord> r = ReadRecordById(stream, header);
    if (r->Id == RecordId::Bof) ++depth;
    if (r->Id == RecordId::Eof) --depth;
    into.Add(std::move(r));
  } while (depth > 0);
}

}  // namespace

// ---------------------------------------------------------------- OBJ

int TMsObj::ObjectType() const {
  // The type is the word at offset 4, meaningful only if the data opens with sub-record 0x0015;
  // anything else, or fewer than 6 bytes, gives -1.
  if (!FObjRecord || FObjRecord->Data.size() < 6 || rtl::LoadLE<uint16_t>(FObjRecord->Data.data()) != 0x0015)
    return -1;
  return rtl::LoadLE<uint16_t>(FObjRecord->Data.data() + 4);
}

uint16_t TMsObj::GetId() const {
  if (!FObjRecord || FObjRecord->Data.size() < 8) return 0;
  return rtl::LoadLE<uint16_t>(FObjRecord->Data.data() + 6);
}

void TMsObj::SetId(uint16_t id) {
  // A missing or short record is left unchanged, and GetId then reports 0.
  if (FObjRecord && FObjRecord->Data.size() >= 8) rtl::StoreLE<uint16_t>(FObjRecord->Data.data() + 6, id);
}

void TMsObj::ArrangeId(uint16_t& maxId) {
  // Incremented before use, so a maximum of 4 gives this object id 5 and leaves 5 for the caller
  // to pass on.
  ++maxId;
  SetId(maxId);
}

std::unique_ptr<TBaseClientData> TMsObj::CopyTo() const {
  // The flag is set while loading, when sub-record 0x0009 is met; such an object refuses to be
  // copied. RemainingData is not carried into a copy.
  if (HasPictFmla) RaiseMessage(ErrCantCopyPictFmla);
  auto c = std::make_unique<TMsObj>();
  if (FObjRecord) c->FObjRecord = FObjRecord->CopyTo();
  c->FChart.CopyFrom(&FChart);
  if (FImData) c->FImData = FImData->CopyTo();
  return c;
}

void TMsObj::LoadFromStream(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBaseRecord> first) {
  // Must come before ObjectType, which reads the type from this record and so decides whether a
  // chart or a picture is expected next.
  FObjRecord = std::move(first);
  FChart.Clear();
  FImData.reset();
  RemainingData.reset();
  HasPictFmla = false;
  const int type = ObjectType();
  if (type == 5) {
    // A chart object must be followed directly by its substream, so any other record here is an
    // error.
    if (header.Id != RecordId::Bof) RaiseMessage(ErrWrongExcelRecords);
    KeepChart(stream, header, FChart);
  } else if (type == 8 && header.Id == RecordId::ImData) {
    FImData = ReadRecordById(stream, header);
  }
  // The sub-records: where they end, the drawing data of the next shapes may begin.
  std::vector<TBaseRecord*> pieces = Pieces(FObjRecord.get());
  size_t piece = 0, pos = 0;
  // Reads a little-endian word byte by byte, because its two bytes may lie in different CONTINUE
  // pieces; empty pieces are skipped. It returns false once the chain is used up.
  auto readWord = [&](uint16_t& v) {
    uint8_t b[2];
    for (uint8_t& x : b) {
      while (piece < pieces.size() && pos >= pieces[piece]->Data.size()) ++piece, pos = 0;
      if (piece >= pieces.size()) return false;
      x = pieces[piece]->Data[pos++];
    }
    v = rtl::LoadLE<uint16_t>(b);
    return true;
  };
  bool ok = true;
  for (int guard = 0; guard < 100000; ++guard) {
    uint16_t ft = 0, cb = 0;
    // Running out of data before an end was found means that nothing in the OBJ chain is left
    // over, so ok turns off the cut below.
    if (!readWord(ft) || !readWord(cb)) {
      ok = false;
      break;
    }
    if (ft == 0x0009) HasPictFmla = true;
    // A length reaching past the current piece ends the walk, and this piece counts as the last of
    // the object. Otherwise the payload is skipped: a first sub-record with length 18 moves pos
    // from 4 to 22.
    if (pos + cb > pieces[piece]->Data.size()) break;
    pos += cb;
    if (ft == 0) break;
  }
  // Cutting after the piece where the walk stopped keeps later pieces from being saved as part of
  // this object.
  if (ok && piece < pieces.size()) RemainingData = DetachAfter(pieces[piece]);
  // With an embedded chart the leftover drawing data can hang on the last chart record instead, so
  // that is tried when the OBJ chain gave none.
  if (!RemainingData && FChart.Count() > 0) RemainingData = DetachAfter(FChart[FChart.Count() - 1]);
}

void TMsObj::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                      const TSheetInfo& info) {
  ArrangeChartFormulas(FChart, rowPos, rowCount, colPos, colCount, info);
}

void TMsObj::ArrangeCopyRowsAndCols(int rowOffset, int colOffset) {
  ArrangeChartFormulasCopy(FChart, rowOffset, colOffset);
}

void TMsObj::ArrangeCopySheet(const TSheetInfo& info) { ArrangeChartFormulasCopySheet(FChart, info); }

void TMsObj::SaveToStream(TBiffStream& stream) {
  if (!FObjRecord) RaiseMessage(ErrWrongExcelRecords);
  // The order matches loading: the OBJ record first, then the picture or the chart substream.
  // TotalSize adds up the same three parts and must be kept in step.
  FObjRecord->SaveToStream(stream);
  if (FImData) FImData->SaveToStream(stream);
  FChart.SaveToStream(stream);
}

int64_t TMsObj::TotalSize() const {
  if (!FObjRecord) RaiseMessage(ErrWrongExcelRecords);
  return FObjRecord->TotalSize() + (FImData ? FImData->TotalSize() : 0) + FChart.TotalSize();
}

bool TMsObj::IsAutoFilter() const {
  if (!FObjRecord) return false;
  const std::vector<uint8_t>& d = FObjRecord->Data;
  // The size test comes first, so the fixed offsets up to 57 are in range.
  return d.size() == 70 && d[0] == 0x15 && d[22] == 0x0C && d[46] == 0x13 && d[56] == 1 && d[57] == 3;
}

std::unique_ptr<TMsObj> TMsObj::CreateEmpty(uint16_t& maxId, const std::vector<uint8_t>& templ) {
  auto obj = std::make_unique<TMsObj>();
  obj->FObjRecord = std::make_unique<TObjRecord>(ObjRecordId, templ);
  // Overwrites the id bytes that came with the template.
  obj->ArrangeId(maxId);
  return obj;
}

std::unique_ptr<TMsObj> TMsObj::CreateEmptyImg(uint16_t& maxId) { return CreateEmpty(maxId, kImgTemplate); }
std::unique_ptr<TMsObj> TMsObj::CreateEmptyNote(uint16_t& maxId) { return CreateEmpty(maxId, kNoteTemplate); }
std::unique_ptr<TMsObj> TMsObj::CreateEmptyAutoFilter(uint16_t& maxId) {
  return CreateEmpty(maxId, kAutoFilterTemplate);
}

// ---------------------------------------------------------------- TXO

std::unique_ptr<TTXO> TTXO::CreateFromData() {
  auto t = std::make_unique<TTXO>();
  t->FTXO = TTXORecord::CreateFromData();
  return t;
}

std::unique_ptr<TBaseClientData> TTXO::CopyTo() const {
  auto t = std::make_unique<TTXO>();
  if (FTXO) t->FTXO = FTXO->CopyTo();
  return t;
}

// Returns how many CONTINUE records the text and its formatting runs occupy, which LoadFromStream
// uses to find the cut. The text argument may be null when only the count is wanted, and is left
// untouched on the early returns.
size_t TTXO::ReadText(std::u16string* text) const {
  if (!FTXO || FTXO->Data.size() < 14 || !FTXO->Continue) return 0;
  const size_t n = FTXO->GetW(10);
  const size_t runBytes = FTXO->GetW(12);
  // An empty text claims no CONTINUE records, so on loading the whole chain goes to RemainingData.
  if (n == 0) return 0;
  const TBaseRecord* piece = FTXO->Continue.get();
  size_t used = 0;
  size_t chars = 0;
  std::u16string out;
  while (chars < n && piece) {
    ++used;
    const std::vector<uint8_t>& d = piece->Data;
    if (!d.empty()) {
      // Every piece starts with its own option byte, so one text may mix 8-bit and 16-bit pieces.
      const bool wide = d[0] & 1;
      size_t pos = 1;
      while (chars < n && pos + (wide ? 2 : 1) <= d.size()) {
        out += wide ? static_cast<char16_t>(rtl::LoadLE<uint16_t>(&d[pos])) : static_cast<char16_t>(d[pos]);
        pos += wide ? 2 : 1;
        ++chars;
      }
    }
    piece = piece->Continue.get();
  }
  // The runs follow in the next records.
  size_t left = runBytes / 8 * 8;
  // Only whole 8-byte runs count: 20 bytes are taken as 16. A record that is partly needed is
  // counted whole.
  while (left > 0 && piece) {
    ++used;
    left -= std::min(left, piece->Data.size());
    piece = piece->Continue.get();
  }
  if (text) *text = std::move(out);
  return used;
}

void TTXO::LoadFromStream(TBiffStream&, TRecordHeader&, std::unique_ptr<TBaseRecord> first) {
  FTXO = std::move(first);
  RemainingData.reset();
  const size_t used = ReadText(nullptr);
  TBaseRecord* last = FTXO.get();
  // Steps over the used records: "abc" in one record plus 16 run bytes in another gives 2, and the
  // cut falls after the second.
  for (size_t i = 0; i < used && last->Continue; ++i) last = last->Continue.get();
  RemainingData = DetachAfter(last);
}

void TTXO::SaveToStream(TBiffStream& stream) {
  if (FTXO) FTXO->SaveToStream(stream);
}

int64_t TTXO::TotalSize() const { return FTXO ? FTXO->TotalSize() : 0; }

std::u16string TTXO::GetValue() const {
  std::u16string text;
  ReadText(&text);
  return text;
}

void TTXO::SetValue(std::u16string_view text) {
  if (!FTXO) FTXO = TTXORecord::CreateFromData();
  if (text.size() > 32767)
    RaiseMessage(ErrIndexOutOfBounds, {static_cast<int>(text.size()), u"Text", 0, 32767});
  // Makes sure the character count at offset 10 and the run byte count at offset 12 exist before
  // they are written.
  if (FTXO->Data.size() < 18) FTXO->Data.resize(18, 0);
  const size_t n = text.size();
  FTXO->SetW(10, static_cast<uint32_t>(n));
  FTXO->SetW(12, n > 0 ? 16 : 0);
  // Drops the old text and runs; an empty text then needs no CONTINUE records at all.
  FTXO->Continue.reset();
  if (n == 0) return;
  bool wide = false;
  // One character above 255 makes every record of the text 16-bit.
  for (char16_t c : text) wide = wide || c > 255;
  // Each CONTINUE record holds at most 8224 bytes: its option byte and whole characters.
  const size_t perRecord = wide ? 4111 : 8223;
  TBaseRecord* tail = FTXO.get();
  // 10000 narrow characters become records of 8223 and 1777 characters; wide ones become 4111,
  // 4111 and 1778.
  for (size_t at = 0; at < n; at += perRecord) {
    const size_t count = std::min(perRecord, n - at);
    TRecordData d;
    d.reserve(1 + count * (wide ? 2 : 1));
    d.push_back(wide ? 1 : 0);
    for (size_t i = at; i < at + count; ++i) {
      d.push_back(static_cast<uint8_t>(text[i]));
      if (wide) d.push_back(static_cast<uint8_t>(text[i] >> 8));
    }
    tail->AddContinue(std::make_unique<TContinueRecord>(std::move(d)));
    tail = tail->Continue.get();
  }
  // Two 8-byte runs, matching the 16 stored at offset 12: the first is all zero and starts at
  // character 0, the second holds the text length as its position and closes the list. They go in
  // a record of their own after the text, where ReadText looks for them.
  TRecordData runs(16, 0);
  rtl::StoreLE<uint16_t>(&runs[8], static_cast<uint32_t>(n));
  tail->AddContinue(std::make_unique<TContinueRecord>(std::move(runs)));
}

}  // namespace xls_compact
