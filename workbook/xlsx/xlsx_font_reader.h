// SpreadsheetML colours, fonts and shared-string items as the cell model's types.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/apply_format.h"
#include "workbook/cells/cell_format.h"
#include "workbook/cells/excel_color.h"
#include "workbook/cells/rich_string.h"
#include "workbook/xlsx/kept_parts.h"

namespace workbook {

class TOpenXmlReader;

// One run while an item is read.
struct TRichTextRun {
  int32_t FirstChar = 0;
  TWbFont Font;
  static TRichTextRun CreateDefault() { return TRichTextRun{0, TWbFont::CreateDefault()}; }
};

// One shared-string item as read: its text and its font runs.
class TxSSTRecord : public TXlsxBaseRecord {
 public:
  TRecordPtr<TBaseRecord> NewInstanceCopy() const override {
    auto copy = MakeRecord<TxSSTRecord>();
    copy->Text = Text;
    copy->Runs = Runs;
    return copy;
  }
  std::u16string Text;
  std::vector<TRTFRun> Runs;
};

class TXlsxColorReaderWriter {
 public:
  // The colour of the current element's attributes; the reader does not move.
  static TExcelColor ReadXlsxColor(TOpenXmlReader& reader, TAutomaticColor automaticKind);
};

class TXlsxFontReaderWriter {
 public:
  // Reads the children of the current font (or run-properties) element into font and moves past it;
  // apply, when given, marks each member a child set.
  static void ReadXlsxFont(TOpenXmlReader& reader, TWbFont& font, TWbApplyFont* apply);
};

inline TExcelColor ReadXlsxColor(TOpenXmlReader& reader, TAutomaticColor automaticKind) {
  return TXlsxColorReaderWriter::ReadXlsxColor(reader, automaticKind);
}
inline void ReadXlsxFont(TOpenXmlReader& reader, TWbFont& font, TWbApplyFont* apply) {
  TXlsxFontReaderWriter::ReadXlsxFont(reader, font, apply);
}

// The shared-string item (or inline string, or comment text) the reader stands on; moves past it.
std::unique_ptr<TxSSTRecord> ReadSharedStringRecord(TOpenXmlReader& reader);

// An item read into buffers that the caller keeps from item to item (Raw and Piece are scratch).
struct TSharedStringBuffers {
  std::u16string Text;
  std::vector<TRTFRun> Runs;
  std::u16string Raw, Piece;
};
// ReadSharedStringRecord into the buffers, replacing what Text and Runs held.
void ReadSharedStringItem(TOpenXmlReader& reader, TSharedStringBuffers& item);
TRichString ReadSharedStringRichString(TOpenXmlReader& reader);

}  // namespace workbook
