// The text object record (TXO) of a text box or comment box: the client data that holds its text with
// the font runs, read from the CONTINUE records after the TXO record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/cells/base_record.h"
#include "workbook/cells/rich_string.h"
#include "workbook/foundations/biff8_record_ids.h"

namespace workbook {

// One font run as stored: first character (0-based) and the BIFF font index (bits 0-9).
struct TTxoRun {
  int32_t FirstChar = 0;
  int32_t FontIndex = 0;
};

class TTXO : public TBaseClientData {
 public:
  static constexpr int32_t RecordId = Biff8Id::Txo;
  static constexpr int32_t MinSize = 18;

  // Reads the TXO record and its CONTINUE records: the first CONTINUE holds the text (each piece
  // starting with its option byte), the runs start in the record after the text. Data shorter than
  // MinSize, text and runs the records do not hold, or a text record whose option byte is neither 0
  // (8-bit characters) nor 1 (16-bit) are TXlsAdapterError::ErrorReadingRecord. The
  // records left after the runs (or all of them when the text is empty) go to PendingRecords.
  // With `damage` such records do not raise: what the object lost is said there (empty when nothing
  // was), the text with its runs, or the runs alone, and every CONTINUE record after the TXO is taken
  // for its text (none goes to PendingRecords). A text record with another option byte is read in the
  // form its size gives (one byte for each character left, or two); of any other size the object keeps
  // no text.
  void LoadFromRecord(const TxBaseRecord& record, std::u16string* damage = nullptr);

  // The data of the records that store the object: the TXO record first, then its CONTINUE records,
  // those of the text (each starting with its option byte: 8-bit characters when every character
  // fits, else UTF-16; at most 8222 bytes of characters each) and those of the runs (8 bytes each, a
  // text without runs gets a run at 0 and one at its end). An empty text has no CONTINUE records.
  std::vector<std::vector<uint8_t>> ToBiff8Records() const;

  // A text object has no object id of its own.
  int32_t GetId() const override { return 0; }
  int32_t GetClientKind() const override { return 1; }

  const std::u16string& Text() const { return text_; }
  // Every run in file order, a last one at the text's end included.
  const std::vector<TTxoRun>& Runs() const { return runs_; }
  // The text with its runs' fonts (runs at or past the end left out); plain text without fonts.
  TRichString GetRichText(const IWorkbookFonts* fonts) const;
  // Replaces text and runs; each run's font is found or added through fonts (nil: no runs).
  void SetRichText(const TRichString& text, IWorkbookFonts* fonts);
  // Horizontal alignment (1 left, 2 center, 3 right, 5 justify, 7 distributed) and vertical
  // alignment (0 top, 1 center, 2 bottom, 3 justify, 4 distributed) of the option word.
  int32_t GetHAlignment() const;
  int32_t GetVAlignment() const;
  bool GetLockText() const { return (Options & 0x0200) != 0; }
  void SetLockText(bool on) { Options = on ? (Options | 0x0200) : (Options & ~0x0200); }
  // The option-word codes of an alignment; any other value stores left (top).
  void SetHAlignment(int32_t alignment);
  void SetVAlignment(int32_t alignment);
  // The alignment a text turned a quarter has across the other axis: a vertical alignment as the
  // horizontal one (counterclockwise: a text turned left) and back (clockwise: turned right).
  static int32_t RotatedVAlignToHAlign(int32_t vAlignment, bool counterclockwise);
  static int32_t RotatedHAlignToVAlign(int32_t hAlignment, bool clockwise);
  // The horizontal alignment the text shows: for a text turned counterclockwise (2) or clockwise (3)
  // the one its vertical alignment gives.
  int32_t ShownHAlignment() const;

  int32_t Options = 0x0212;
  int32_t Rotation = 0;
  std::array<uint8_t, 6> ControlInfo{};
  // The font index of the empty box; -1 when not read.
  int32_t EmptyFontIndex = -1;
  // The formula that links the text to a cell (empty without one).
  TObjFormula Formula;
  // The data of the CONTINUE records after text and runs: the escher stream goes on in them.
  std::vector<std::vector<uint8_t>> PendingRecords;

 private:
  std::u16string text_;
  std::vector<TTxoRun> runs_;
};

}  // namespace workbook
