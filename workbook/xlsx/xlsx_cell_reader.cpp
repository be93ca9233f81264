#include "workbook/xlsx/xlsx_cell_reader.h"

#include <cmath>

#include "workbook/cells/cell_list.h"
#include "workbook/cells/cell_records.h"
#include "workbook/cells/date_serial.h"
#include "workbook/cells/rich_string.h"
#include "workbook/cells/sst.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/xlsx_font_reader.h"

namespace workbook {

namespace {

// The error code of a cached error text; a text that is no error name (newer versions write more
// of them) becomes #VALUE! instead of failing the workbook.
int32_t ErrorCodeOfText(std::u16string_view text) {
  int32_t code = TextToErrorCode(text, false);
  if (code == 42 && text != u"#N/A") return 15;
  return code;
}

bool ParseInt64(std::u16string_view text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i >= text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c < u'0' || c > u'9') break;
    if (v > (INT64_MAX - 9) / 10) return false;
    v = v * 10 + (c - u'0');
  }
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  if (i != text.size()) return false;
  value = negative ? -v : v;
  return true;
}

// Whole twips from points, halves to even, within the row-height limits.
int32_t PointsToRowTwips(double points) {
  double twips = std::nearbyint(points * 20.0);
  if (!(twips >= 0)) return 0;
  if (twips > 8190) return 8190;
  return static_cast<int32_t>(twips);
}

}  // namespace

void LoadSharedStrings(TOpenXmlReader& reader, TSST& sst, IWorkbookFonts* fonts) {
  reader.SelectSharedStringsPart();
  while (reader.Read()) {
    if (reader.IsEndElement()) continue;
    if (reader.GetLocalName() != u"sst") {
      reader.ReadOuterXml();
      continue;
    }
    if (reader.IsEmptyElement()) {
      reader.Read();
      continue;
    }
    const std::u16string raw = reader.GetRawName();
    if (!reader.Read()) break;
    while (!reader.AtEndOf(raw)) {
      if (reader.Eof()) RaiseXlsAdapterError(4);
      if (reader.GetLocalName() == u"si") {
        std::unique_ptr<TxSSTRecord> item = ReadSharedStringRecord(reader);
        // Without the workbook's fonts the runs cannot be kept: the text still is.
        sst.AddFromXlsx(fonts, item->Text, fonts ? item->Runs : std::vector<TRTFRun>());
      } else {
        reader.ReadOuterXml();
      }
    }
  }
}

int32_t XlsxColumnFromReference(std::u16string_view reference) {
  size_t i = 0;
  if (i < reference.size() && reference[i] == u'$') ++i;
  int32_t col = 0;
  int32_t letters = 0;
  for (; i < reference.size(); ++i) {
    char16_t c = reference[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c < u'A' || c > u'Z') break;
    if (++letters > 4) return -1;
    col = col * 26 + (c - u'A' + 1);
  }
  if (letters == 0 || col > XlsxMaxColumns) return -1;
  return col - 1;
}

TXlsxSheetDataReader::TXlsxSheetDataReader(TOpenXmlReader& reader, TCellList& cells, TSST& sst,
                                           IWorkbookFonts* fonts, bool dates1904, int32_t xfCount)
    : reader_(reader), cells_(cells), sst_(sst), fonts_(fonts), dates1904_(dates1904), xfCount_(xfCount) {}

void TXlsxSheetDataReader::ReadSheetData() {
  if (reader_.IsEmptyElement()) {
    reader_.Read();
    return;
  }
  const std::u16string raw = reader_.GetRawName();
  if (!reader_.Read()) return;
  while (!reader_.AtEndOf(raw)) {
    if (reader_.Eof()) RaiseXlsAdapterError(4);
    if (reader_.GetLocalName() == u"row")
      ReadSheetRow();
    else
      reader_.ReadOuterXml();
  }
}

void TXlsxSheetDataReader::ReadSheetRow() {
  // Rows outside the sheet would make the store grow up to them: refused.
  int64_t r = static_cast<int64_t>(lastRow_) + 2;
  const std::u16string rText = reader_.GetAttribute(u"r");
  if (!rText.empty() && !ParseInt64(rText, r)) RaiseXlsAdapterError(4);
  if (r < 1 || r > XlsxMaxRows) RaiseXlsAdapterError(4);
  const int32_t row = static_cast<int32_t>(r - 1);
  lastRow_ = row;

  const int32_t s = reader_.GetAttributeInt(u"s", 0);
  const bool customFormat = reader_.GetAttributeBool(u"customFormat", false);
  const std::u16string ht = reader_.GetAttribute(u"ht");
  const bool customHeight = reader_.GetAttributeBool(u"customHeight", false);
  const bool collapsed = reader_.GetAttributeBool(u"collapsed", false);
  const bool hidden = reader_.GetAttributeBool(u"hidden", false);
  const int32_t outlineLevel = reader_.GetAttributeInt(u"outlineLevel", 0);

  int32_t height = DefaultRowHeight;
  if (!ht.empty()) height = PointsToRowTwips(reader_.GetAttributeDouble(u"ht", 0));
  auto* rowRecord = new TRowRecord(height, !customHeight);
  uint8_t flags = static_cast<uint8_t>(outlineLevel & 7);
  if (collapsed) flags |= 0x10;
  if (hidden) flags |= 0x20;
  if (customHeight) flags |= 0x40;
  if (customFormat) flags |= 0x80;
  rowRecord->Flags = flags;
  if (customFormat && s >= 0 && s <= 65535 && (xfCount_ <= 0 || s < xfCount_))
    rowRecord->XF = static_cast<uint16_t>(s);
  cells_.SetRowRecord(row, rowRecord);

  if (reader_.IsEmptyElement()) {
    reader_.Read();
    return;
  }
  const std::u16string raw = reader_.GetRawName();
  if (!reader_.Read()) return;
  int32_t col = -1;
  while (!reader_.AtEndOf(raw)) {
    if (reader_.Eof()) RaiseXlsAdapterError(4);
    if (reader_.GetLocalNameChar() == u'c')
      ReadCell(row, col);
    else
      reader_.ReadOuterXml();
  }
}

void TXlsxSheetDataReader::ReadCell(int32_t row, int32_t& col) {
  const std::u16string ref = reader_.GetAttribute(u"r");
  int32_t c = ref.empty() ? -1 : XlsxColumnFromReference(ref);
  if (c < 0) c = col + 1;
  if (c >= XlsxMaxColumns) RaiseXlsAdapterError(4);
  col = c;
  // A format past the workbook's list falls back to the default one instead of a later crash.
  int32_t xf = reader_.GetAttributeInt(u"s", 0);
  if (xf < 0 || xf > 65535 || (xfCount_ > 0 && xf >= xfCount_)) xf = 0;
  const std::u16string t = reader_.GetAttribute(u"t");

  if (reader_.IsEmptyElement()) {
    reader_.Read();
    cells_.AddCellWithSST(TCell::CreateBlank(col, xf), row, multiCellRange_, nullptr, &sst_);
    return;
  }
  const std::u16string raw = reader_.GetRawName();
  if (!reader_.Read()) RaiseXlsAdapterError(4);

  std::u16string value;
  bool hasValue = false;
  bool hasInline = false;
  TRichString inlineText;
  bool hasFormula = false;
  TXlsxCellFormula formula;
  while (!reader_.AtEndOf(raw)) {
    if (reader_.Eof()) RaiseXlsAdapterError(4);
    const std::u16string local = reader_.GetLocalName();
    if (local == u"v") {
      value = reader_.ReadElementText();
      hasValue = true;
    } else if (local == u"f") {
      formula.Row = row;
      formula.Col = col;
      formula.Type = reader_.GetAttribute(u"t");
      formula.SharedIndex = reader_.GetAttributeInt(u"si", -1);
      formula.Ref = reader_.GetAttribute(u"ref");
      formula.AlwaysCalculate = reader_.GetAttributeBool(u"ca", false);
      formula.Text = reader_.ReadElementText();
      if (!formula.Text.empty() || formula.Type == u"dataTable" ||
          (formula.Type == u"shared" && formula.SharedIndex >= 0))
        hasFormula = true;
    } else if (local == u"is") {
      inlineText = ReadSharedStringRichString(reader_);
      hasInline = true;
    } else {
      reader_.ReadOuterXml();
    }
  }
  if (hasFormula) Formulas.push_back(std::move(formula));

  if (hasInline && !fonts_) inlineText = TRichString::Create(inlineText.Text());
  TCell cell;
  if (t == u"inlineStr") {
    cell = TCell::Create(col, xf, sst_.AddString(inlineText, fonts_));
  } else if (hasInline && !hasValue) {
    cell = TCell::Create(col, xf, sst_.AddString(inlineText, fonts_));
  } else if (!hasValue || value.empty()) {
    // A formula without a cached value shows nothing until it is calculated.
    cell = TCell::CreateBlank(col, xf);
  } else if (t.empty() || t == u"n") {
    double v;
    if (TryParseNumberText(value, false, v))
      cell = TCell::CreateNumber(col, xf, v);
    else  // kept as text rather than failing the workbook over one cell
      cell = TCell::Create(col, xf, sst_.AddEntry(fonts_, value, {}));
  } else if (t == u"s") {
    int64_t index;
    if (!ParseInt64(value, index) || index < 0) RaiseXlsAdapterError(4);
    cell = TCell::Create(col, xf, sst_.GetEntry(index));
  } else if (t == u"b") {
    cell = TCell::Create(col, xf, TBoolErrRecord::CreateBoolean(ParseXmlBoolean(value)));
  } else if (t == u"e") {
    cell = TCell::Create(col, xf, TBoolErrRecord::CreateError(ErrorCodeOfText(value)));
  } else if (t == u"d") {
    cell = TCell::CreateNumber(col, xf, WbDateTime::XmlTextToSerial(value, dates1904_));
  } else if (t == u"str") {
    cell = TCell::Create(col, xf, sst_.AddEntry(fonts_, value, {}));
  } else {
    double v;
    if (TryParseNumberText(value, false, v))
      cell = TCell::CreateNumber(col, xf, v);
    else
      cell = TCell::Create(col, xf, sst_.AddEntry(fonts_, value, {}));
  }
  cells_.AddCellWithSST(cell, row, multiCellRange_, nullptr, &sst_);
}

}  // namespace workbook
