#include "workbook/biff8/drawing/txo_record.h"

#include "workbook/cells/excel_string.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
void KeepFrom(const TxBaseRecord* record, std::vector<std::vector<uint8_t>>& out) {
  for (; record; record = record->Continue()) out.push_back(record->Data);
}
}  // namespace

void TTXO::LoadFromRecord(const TxBaseRecord& record) {
  if (record.DataSize() < MinSize) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  Options = record.GetWord(0);
  Rotation = record.GetWord(2);
  for (size_t i = 0; i < ControlInfo.size(); ++i) ControlInfo[i] = record.Data[4 + i];
  const int64_t chars = record.GetWord(10);
  const int64_t runCount = record.GetWord(12) / 8;
  EmptyFontIndex = record.GetWord(14);
  Formula = TObjFormula();
  if (record.GetWord(16) > 0) {
    try {
      int64_t pos = 16;
      Formula = TObjFormula::CreateFromBiff8(record.Data, pos);
    } catch (const EVadiDazXlsAdapterException&) {
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecord), u"TXO"));
    }
  }
  text_.clear();
  runs_.clear();
  PendingRecords.clear();
  TxBaseRecord* piece = record.Continue();
  if (!piece) return;
  if (chars == 0) {
    KeepFrom(piece, PendingRecords);
    return;
  }
  if (piece->DataSize() < 1) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  int64_t pos = 1;
  const uint8_t pieceOptions = piece->Data[0];
  uint8_t stringOptions = pieceOptions;
  ReadExcelUnicodeStringAcrossContinue(piece, pos, text_, pieceOptions, stringOptions, chars);
  // The runs start in the record after the text; bytes left in the text's record are passed over.
  TxBaseRecord* runs = piece->Continue();
  pos = 0;
  for (int64_t i = 0; i < runCount; ++i) {
    uint8_t b[8];
    ReadRecordChainData(runs, pos, b, 0, 8, nullptr);
    runs_.push_back({b[0] | (b[1] << 8), (b[2] | (b[3] << 8)) & 0x03FF});
  }
  KeepFrom(runCount > 0 ? (runs ? runs->Continue() : nullptr) : runs, PendingRecords);
}

TRichString TTXO::GetRichText(const IWorkbookFonts* fonts) const {
  if (!fonts) return TRichString::Create(text_);
  std::vector<TRTFRun> list;
  for (const TTxoRun& r : runs_) {
    if (r.FirstChar >= static_cast<int32_t>(text_.size())) continue;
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

}  // namespace workbook
