/*
 * Turns a text object record and the CONTINUE records chained to it into text, font runs and
 * options, and turns these back into record data. Loading walks the chain once, in file order: the
 * fixed fields and the formula, then the text pieces, then the runs, and what is left is kept as
 * raw data. Each stage begins where the one before stopped, so the order cannot be changed. The
 * alignment methods work on bit fields of the one option word, so the setters mask out their own
 * bits and keep the rest. The text box methods at the end forward to the text object held as
 * client data and fall back to fixed answers when there is none.
 */
#include "workbook/biff8/drawing/txo_record.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/convert.h"
#include "workbook/cells/excel_string.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
// Copies the data of the given record and of each one chained after it; a null record adds
// nothing.
void KeepFrom(const TxBaseRecord* record, std::vector<std::vector<uint8_t>>& out) {
  for (; record; record = record->Continue()) out.push_back(record->Data);
}

// How a text's characters were found in their records.
enum class TTextRead { Whole, CutShort, UnknownForm };

// Reads `chars` characters from the record and those after it, each starting with its option byte: 0
// for 8-bit characters, 1 for 16-bit ones. A record whose option byte is another value is read in the
// form its size declares: 8-bit characters when it holds as many bytes as characters are left, 16-bit
// ones when twice as many; `strayOptions` gets the first such byte (-1: none). Any other size leaves the
// form unknown. `record` is left at the last record read.
TTextRead ReadTextPieces(TxBaseRecord*& record, int64_t chars, std::u16string& text, int32_t& strayOptions) {
  strayOptions = -1;
  int64_t left = chars;
  while (left > 0) {
    if (!record || record->DataSize() < 1) return TTextRead::CutShort;
    const uint8_t options = record->Data[0];
    const int64_t bytes = record->DataSize() - 1;
    int64_t charSize = (options & 1) ? 2 : 1;
    // With 5 characters left, an option byte of 0x41 is read as 8-bit when 5 bytes follow it and
    // as 16-bit when 10 do. The test uses the characters still left, so it fits only a record that
    // holds the whole rest of the text.
    if (options > 1) {
      if (strayOptions < 0) strayOptions = options;
      if (bytes == left)
        charSize = 1;
      else if (bytes == 2 * left)
        charSize = 2;
      else
        return TTextRead::UnknownForm;
    }
    // An odd byte at the end of a 16-bit piece is dropped: 7 bytes give 3 characters, and the next
    // piece starts afresh with its own option byte.
    const int64_t n = std::min(left, bytes / charSize);
    if (n == 0) return TTextRead::CutShort;  // an empty record, or half a 16-bit character
    const uint8_t* p = record->Data.data() + 1;
    for (int64_t i = 0; i < n; ++i)
      text += charSize == 1 ? char16_t{p[i]} : static_cast<char16_t>(rtl::LoadLE<uint16_t>(p + 2 * i));
    left -= n;
    // Moves on only while characters are missing, so that the caller finds the runs in the record
    // after the one left here.
    if (left > 0) record = record->Continue();
  }
  return TTextRead::Whole;
}

std::u16string HexByte(int32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  return std::u16string(u"0x") + kDigits[(value >> 4) & 15] + kDigits[value & 15];
}
}  // namespace

void TTXO::LoadFromRecord(const TxBaseRecord& record, std::u16string* damage) {
  if (damage) damage->clear();
  text_.clear();
  runs_.clear();
  PendingRecords.clear();
  if (record.DataSize() < MinSize) {
    if (!damage) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
    *damage = u"the record holds " + rtl::IntToStr(static_cast<int64_t>(record.DataSize())) + u" of its " +
              rtl::IntToStr(int64_t{MinSize}) + u" bytes; the object keeps no text";
    return;
  }
  Options = record.GetWord(0);
  Rotation = record.GetWord(2);
  for (size_t i = 0; i < ControlInfo.size(); ++i) ControlInfo[i] = record.Data[4 + i];
  const int64_t chars = record.GetWord(10);
  // Stored as a byte size of 8 for each run; a partial run at the end is not counted, so 20 gives
  // 2.
  int64_t runCount = record.GetWord(12) / 8;
  EmptyFontIndex = record.GetWord(14);
  Formula = TObjFormula();
  if (record.GetWord(16) > 0) {
    // A formula that cannot be read costs only the link: it is reported, Formula stays empty, and
    // the text is still loaded.
    try {
      int64_t pos = 16;
      Formula = TObjFormula::CreateFromBiff8(record.Data, pos);
    } catch (const EVadiDazXlsAdapterException&) {
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecord), u"TXO"));
    }
  }
  TxBaseRecord* piece = record.Continue();
  if (!piece) return;
  // Without characters no runs are looked for either, so the whole chain is kept as it came.
  if (chars == 0) {
    KeepFrom(piece, PendingRecords);
    return;
  }
  int32_t strayOptions = -1;
  const TTextRead read = ReadTextPieces(piece, chars, text_, strayOptions);
  if (read != TTextRead::Whole || strayOptions >= 0) {
    if (!damage) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
    if (read == TTextRead::CutShort) {
      // Pieces read before the chain ended are already in the text and have to go, as the object
      // is to keep none of it.
      text_.clear();
      *damage = u"its text of " + rtl::IntToStr(chars) +
                u" characters runs past its records; the object keeps no text";
      return;
    }
    const std::u16string stray = u"the option byte " + HexByte(strayOptions) +
                                 u" of its text's record names neither 8-bit nor 16-bit characters";
    if (read == TTextRead::UnknownForm) {
      text_.clear();
      *damage = stray + u" and the record's size gives neither form; the object keeps no text";
      return;
    }
    *damage = stray + u"; the text is read in the form the record's size gives";
  }
  // The runs start in the record after the text; bytes left in the text's record are passed over.
  TxBaseRecord* runs = piece->Continue();
  // Runs the TXO does not count: a record of whole runs after the text, the last at the text's end, is
  // no drawing data.
  if (runCount == 0 && runs && runs->DataSize() >= 16 && runs->DataSize() % 8 == 0 &&
      rtl::LoadLE<uint16_t>(runs->Data.data() + runs->DataSize() - 8) == chars)
    runCount = static_cast<int64_t>(runs->DataSize() / 8);
  try {
    int64_t pos = 0;
    for (int64_t i = 0; i < runCount; ++i) {
      uint8_t b[8];
      ReadRecordChainData(runs, pos, b, 0, 8, nullptr);
      // Only the first two words of the 8 bytes are kept, and the mask leaves the low 10 bits of
      // the font index.
      runs_.push_back({rtl::LoadLE<uint16_t>(b), rtl::LoadLE<uint16_t>(b + 2) & 0x03FF});
    }
  } catch (const EVadiDazXlsAdapterException&) {
    if (!damage) throw;
    // Drops the runs read before the failure too, so that the formatting is kept whole or not at
    // all.
    runs_.clear();
    *damage = u"its " + rtl::IntToStr(runCount) +
              u" formatting runs run past its records; the text keeps no formatting";
    return;
  }
  // When runs were read, the rest begins after the record they ended in; when there were none, the
  // record after the text already belongs to the rest.
  KeepFrom(runCount > 0 ? (runs ? runs->Continue() : nullptr) : runs, PendingRecords);
}

std::vector<std::vector<uint8_t>> TTXO::ToBiff8Records() const {
  // An even limit, so a 16-bit character is never split between records: 8222 bytes hold 4111 of
  // them. The option byte comes on top.
  constexpr size_t kMaxCharBytes = 8222;
  constexpr size_t kMaxRunBytes = 8224;
  auto word = [](std::vector<uint8_t>& out, size_t at, int64_t v) {
    rtl::StoreLE<uint16_t>(out.data() + at, static_cast<uint16_t>(v));
  };
  std::vector<TTxoRun> runs = runs_;
  if (!text_.empty() && runs.empty()) runs = {{0, 0}, {static_cast<int32_t>(text_.size()), 0}};
  if (text_.empty()) runs.clear();
  std::vector<std::vector<uint8_t>> out(1, std::vector<uint8_t>(16, 0));
  // Refers into the list of records, so it must be complete before another record is added, which
  // may move the elements.
  std::vector<uint8_t>& txo = out[0];
  word(txo, 0, Options);
  word(txo, 2, Rotation);
  for (size_t i = 0; i < ControlInfo.size(); ++i) txo[4 + i] = ControlInfo[i];
  word(txo, 10, static_cast<int64_t>(text_.size()));
  word(txo, 12, static_cast<int64_t>(runs.size()) * 8);
  word(txo, 14, EmptyFontIndex < 0 ? 0 : EmptyFontIndex);
  const std::vector<uint8_t> formula = Formula.ToBiff8();
  txo.insert(txo.end(), formula.begin(), formula.end());
  if (text_.empty()) return out;
  bool wide = false;
  // One character above 0xFF makes the whole text 16-bit, since every piece is written in the same
  // form.
  for (const char16_t c : text_) wide = wide || c > 0xFF;
  const size_t perChar = wide ? 2 : 1;
  const size_t perRecord = kMaxCharBytes / perChar;
  for (size_t first = 0; first < text_.size(); first += perRecord) {
    const size_t count = std::min(perRecord, text_.size() - first);
    std::vector<uint8_t> piece(1, wide ? 1 : 0);
    for (size_t i = first; i < first + count; ++i) {
      piece.push_back(static_cast<uint8_t>(text_[i]));
      if (wide) piece.push_back(static_cast<uint8_t>(text_[i] >> 8));
    }
    out.push_back(std::move(piece));
  }
  std::vector<uint8_t> piece;
  for (const TTxoRun& r : runs) {
    // Starts a new record before a run that would not fit whole; 1028 runs fill one record.
    if (piece.size() + 8 > kMaxRunBytes) {
      out.push_back(piece);
      piece.clear();
    }
    const size_t at = piece.size();
    piece.resize(at + 8, 0);
    word(piece, at, r.FirstChar);
    word(piece, at + 2, r.FontIndex);
  }
  out.push_back(std::move(piece));
  return out;
}

TRichString TTXO::GetRichText(const IWorkbookFonts* fonts) const {
  if (!fonts) return TRichString::Create(text_);
  std::vector<TRTFRun> list;
  for (const TTxoRun& r : runs_) {
    if (r.FirstChar >= static_cast<int32_t>(text_.size())) continue;
    // Keeps the starts strictly ascending: runs at 0, 4, 4 and 2 give those at 0 and the first 4.
    if (!list.empty() && r.FirstChar <= list.back().FirstChar) continue;
    list.push_back(TRTFRun::Create(r.FirstChar, fonts->GetFont(r.FontIndex)));
  }
  return TRichString::CreateWithRuns(text_, list);
}

void TTXO::SetRichText(const TRichString& text, IWorkbookFonts* fonts) {
  text_ = text.Text();
  runs_.clear();
  if (!fonts) return;
  for (int32_t i = 0; i < text.RunCount(); ++i) {
    const TRTFRun run = text.GetRun(i);
    runs_.push_back({run.FirstChar, fonts->AddFont(run.Font)});
  }
  // The closing run at the text's end, as files store it.
  if (!runs_.empty()) runs_.push_back({static_cast<int32_t>(text_.size()), 0});
}

// Bits 1 to 3 of the option word. The default 0x0212 gives code 1, left; the stored code for
// justify is 4 but the answer is 5.
int32_t TTXO::GetHAlignment() const {
  switch ((Options >> 1) & 7) {
    case 2:
      return 2;
    case 3:
      return 3;
    case 4:
      return 5;
    case 7:
      return 7;
    default:
      return 1;
  }
}

// Bits 4 to 6 of the option word. The answer is one below the stored code, except that 7,
// distributed, gives 4.
int32_t TTXO::GetVAlignment() const {
  switch ((Options >> 4) & 7) {
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return 3;
    case 7:
      return 4;
    default:
      return 0;
  }
}

void TTXO::SetHAlignment(int32_t alignment) {
  int32_t code = 1;
  switch (alignment) {
    case 2:
      code = 2;
      break;
    case 3:
      code = 3;
      break;
    case 5:
      code = 4;
      break;
    case 7:
      code = 7;
      break;
    default:
      break;
  }
  // Centering the default 0x0212 clears bits 1 to 3 to 0x0210 and adds 4, giving 0x0214; the
  // vertical and lock bits stay.
  Options = (Options & ~0x000E) | (code << 1);
}

void TTXO::SetVAlignment(int32_t alignment) {
  int32_t code = 1;
  switch (alignment) {
    case 1:
      code = 2;
      break;
    case 2:
      code = 3;
      break;
    case 3:
      code = 4;
      break;
    case 4:
      code = 7;
      break;
    default:
      break;
  }
  Options = (Options & ~0x0070) | (code << 4);
}

// A text turned counterclockwise runs upwards, so the bottom of the box is where its lines start
// and bottom becomes left; turned clockwise it runs downwards and top becomes left.
int32_t TTXO::RotatedVAlignToHAlign(int32_t vAlignment, bool counterclockwise) {
  switch (vAlignment) {
    case 1:
      return 2;
    case 2:
      return counterclockwise ? 1 : 3;
    case 3:
      return 5;
    case 4:
      return 7;
    default:
      return counterclockwise ? 3 : 1;
  }
}

// The top of a text turned clockwise faces right, so right becomes top and left becomes bottom;
// counterclockwise it is the other way round. Both 4 and 5 give justify.
int32_t TTXO::RotatedHAlignToVAlign(int32_t hAlignment, bool clockwise) {
  switch (hAlignment) {
    case 2:
      return 1;
    case 3:
      return clockwise ? 0 : 2;
    case 4:
    case 5:
      return 3;
    case 7:
      return 4;
    default:
      return clockwise ? 2 : 0;
  }
}

int32_t TTXO::ShownHAlignment() const {
  if (Rotation == 2 || Rotation == 3) return RotatedVAlignToHAlign(GetVAlignment(), Rotation == 2);
  return GetHAlignment();
}

// ---- the text box of a shape

TTXO* TEscherClientTextBoxRecord::Txo() const { return dynamic_cast<TTXO*>(ClientData.get()); }

// Without a text object the text counts as locked, which is also what the default option word
// says.
bool TEscherClientTextBoxRecord::GetLockText() const { return Txo() ? Txo()->GetLockText() : true; }

void TEscherClientTextBoxRecord::SetLockText(bool on) {
  if (TTXO* txo = Txo()) txo->SetLockText(on);
}

int32_t TEscherClientTextBoxRecord::GetHAlignment() const { return Txo() ? Txo()->GetHAlignment() : 1; }

void TEscherClientTextBoxRecord::SetHAlignment(int32_t alignment) {
  if (TTXO* txo = Txo()) txo->SetHAlignment(alignment);
}

int32_t TEscherClientTextBoxRecord::GetVAlignment() const { return Txo() ? Txo()->GetVAlignment() : 0; }

void TEscherClientTextBoxRecord::SetVAlignment(int32_t alignment) {
  if (TTXO* txo = Txo()) txo->SetVAlignment(alignment);
}

// Translates the stored codes 1, 2 and 3 to 3, 1 and 2; any other code, or no text object, gives
// 0. SetTextRotation holds the inverse table, so the two must change together.
int32_t TEscherClientTextBoxRecord::GetTextRotation() const {
  switch (Txo() ? Txo()->Rotation : 0) {
    case 1:
      return 3;
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      return 0;
  }
}

void TEscherClientTextBoxRecord::SetTextRotation(int32_t rotation) {
  TTXO* txo = Txo();
  if (!txo) return;
  static constexpr int32_t kCodes[] = {0, 2, 3, 1};
  // Indexed by the caller's value: 1 stores 2, which GetTextRotation reads back as 1. A value
  // outside 0 to 3 leaves the rotation as it was.
  if (rotation >= 0 && rotation <= 3) txo->Rotation = kCodes[rotation];
}

}  // namespace workbook
