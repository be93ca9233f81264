#include "workbook/xlsx/xlsx_cell_reader.h"

#include <charconv>
#include <cmath>

#include "platform/rtl/convert.h"
#include "workbook/cells/cell_list.h"
#include "workbook/cells/cell_records.h"
#include "workbook/cells/date_serial.h"
#include "workbook/cells/rich_string.h"
#include "workbook/cells/sst.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/formulas/range_reference.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/foundations/format_settings.h"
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
  if (code == ErrorCode::NA && text != u"#N/A") return ErrorCode::Value;
  return code;
}

bool ParseInt64(std::u16string_view text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i >= text.size()) return false;
  const rtl::TDigitRun digits = rtl::ReadDigits(text, i);
  if (digits.Overflow) return false;
  const int64_t v = digits.Value;
  i += digits.Count;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  if (i != text.size()) return false;
  value = negative ? -v : v;
  return true;
}

// The settings the general number-text reader uses for cell values leave plain decimal numbers as
// they are: a decimal point, and no thousands separator or currency text made of their characters.
bool PlainNumbersReadDirectly() {
  static const bool direct = [] {
    const rtl::TFormatSettings& fs = GetInvariantFormatSettings().Format();
    const std::u16string_view plain = u"0123456789+-.eE";
    if (fs.DecimalSeparator != u'.' || plain.find(fs.ThousandSeparator) != std::u16string_view::npos)
      return false;
    for (char16_t c : fs.CurrencyString)
      if (plain.find(c) != std::u16string_view::npos) return false;
    return true;
  }();
  return direct;
}

// Whole twips from points, halves to even, within the row-height limits.
int32_t PointsToRowTwips(double points) {
  double twips = std::nearbyint(points * 20.0);
  if (!(twips >= 0)) return 0;
  if (twips > 8190) return 8190;
  return static_cast<int32_t>(twips);
}

// The 0-based block of an array formula's "ref"; the formula's own cell when the text is no range.
TXlsCellRange ParseXlsxRange(const std::u16string& ref, int32_t row, int32_t col) {
  TRangeReference r;
  if (!ref.empty() && TryParseRangeReference(nullptr, ref, 0, r) && r.FirstRow >= 1 && r.FirstCol >= 1 &&
      r.LastRow >= r.FirstRow && r.LastCol >= r.FirstCol && r.FirstRow - 1 == row && r.FirstCol - 1 == col)
    return TXlsCellRange::Create(r.FirstRow - 1, r.FirstCol - 1, r.LastRow - 1, r.LastCol - 1);
  return TXlsCellRange::Create(row, col, row, col);
}

}  // namespace

std::unique_ptr<TFormulaRecord> MakeXlsxFormulaRecord(IFormulaWorkbook& workbook, int32_t sheet,
                                                      const TXlsxCellFormula& f, const TCellValue& cached,
                                                      TXlsxSharedFormulas& shared,
                                                      TXlsCellRange& arrayRange) {
  arrayRange = TXlsCellRange::CreateNull();
  if (f.Type == u"dataTable") return nullptr;  // what-if tables keep their cached values
  const TSingleFormulaValue result = cached.HasValue() ? cached.ToFormulaValue() : TSingleFormulaValue();
  std::unique_ptr<TFormulaRecord> record;
  if (f.Type == u"shared" && f.SharedIndex >= 0) {
    auto it = shared.find(f.SharedIndex);
    if (it == shared.end() && !f.Text.empty())
      it = shared
               .emplace(f.SharedIndex,
                        ConvertXlsxCellFormula(workbook, sheet, f.Text, f.Row, f.Col, true, nullptr))
               .first;
    record = TFormulaRecord::CreateFromTokens(f.Row, f.Col, {}, nullptr, nullptr, result, 0, 0, false);
    if (it != shared.end() && it->second)
      record->ApplySharedTokensAt(it->second, f.Row, f.Col, 2);
    else if (!f.Text.empty())
      record->SetStoredText(f.Text);
    else
      return nullptr;  // a member of a group whose master never came: the value stays
  } else if (f.Type == u"array") {
    const TXlsCellRange range = ParseXlsxRange(f.Ref, f.Row, f.Col);
    std::unique_ptr<TParsedTokenList> tokens =
        ConvertXlsxCellFormula(workbook, sheet, f.Text, f.Row, f.Col, false, nullptr);
    if (tokens) {
      record = TFormulaRecord::CreateFromTokens(
          f.Row, f.Col, range, TParsedTokenList::FromToken(MakeToken<TExp_Token>(f.Row, f.Col)),
          std::move(tokens), result, 0, 0, false);
      arrayRange = range;
    } else {
      record = TFormulaRecord::CreateFromTokens(f.Row, f.Col, {}, nullptr, nullptr, result, 0, 0, false);
      record->SetStoredText(u"{=" + f.Text + u"}");
    }
  } else {
    std::unique_ptr<TParsedTokenList> tokens =
        ConvertXlsxCellFormula(workbook, sheet, f.Text, f.Row, f.Col, false, nullptr);
    record =
        TFormulaRecord::CreateFromTokens(f.Row, f.Col, {}, std::move(tokens), nullptr, result, 0, 0, false);
    if (record->Tokens() == nullptr) record->SetStoredText(f.Text);
  }
  if (!cached.HasValue()) record->ClearCachedResult();
  return record;
}

void LoadSharedStrings(TOpenXmlReader& reader, TSST& sst, IWorkbookFonts* fonts) {
  static const std::vector<TRTFRun> kNoRuns;
  reader.SelectSharedStringsPart();
  TSharedStringBuffers item;
  while (reader.Read()) {
    if (reader.IsEndElement()) continue;
    if (reader.LocalName() != u"sst") {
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
      if (reader.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      if (reader.LocalName() == u"si") {
        ReadSharedStringItem(reader, item);
        // Without the workbook's fonts the runs cannot be kept: the text still is.
        sst.AddFromXlsx(fonts, item.Text, fonts ? item.Runs : kNoRuns);
      } else {
        reader.ReadOuterXml();
      }
    }
  }
}

bool ParseXlsxNumber(std::u16string_view text, double& value) {
  // [+-] digits [. digits] [(e|E) [+-] digits], at least one digit before the exponent.
  char ascii[64];
  const size_t n = text.size();
  if (n == 0 || n >= sizeof ascii || !PlainNumbersReadDirectly())
    return TryParseNumberText(text, false, value);
  size_t i = 0, out = 0;
  if (text[0] == u'+' || text[0] == u'-') {
    if (text[0] == u'-') ascii[out++] = '-';
    ++i;
  }
  size_t digits = 0, fraction = 0;
  uint64_t mantissa = 0;
  while (i < n && text[i] >= u'0' && text[i] <= u'9') {
    mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - u'0');
    ascii[out++] = static_cast<char>(text[i++]), ++digits;
  }
  if (i < n && text[i] == u'.') {
    ascii[out++] = '.';
    ++i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
      mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - u'0');
      ascii[out++] = static_cast<char>(text[i++]), ++digits, ++fraction;
    }
  }
  // At most 15 digits and no exponent: the digits are an exact double, and so is the power of ten
  // they are divided by; one division rounds correctly, as the full reader does.
  if (digits > 0 && digits <= 15 && i == n) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double v = static_cast<double>(mantissa) / kPowersOfTen[fraction];
    value = ascii[0] == '-' ? -v : v;
    return true;
  }
  bool plain = digits > 0;
  if (plain && i < n && (text[i] == u'e' || text[i] == u'E')) {
    ascii[out++] = 'e';
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ascii[out++] = static_cast<char>(text[i++]);
    size_t exponent = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9')
      ascii[out++] = static_cast<char>(text[i++]), ++exponent;
    plain = exponent > 0;
  }
  if (plain && i == n) {
    double v;
    const std::from_chars_result r = std::from_chars(ascii, ascii + out, v);
    // Out of range (overflow, or underflow to zero) goes the general way, which decides those.
    if (r.ec == std::errc() && r.ptr == ascii + out && std::isfinite(v)) {
      value = v;
      return true;
    }
  }
  return TryParseNumberText(text, false, value);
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

void TXlsxSheetDataReader::SetVirtualReader(TVirtualReader* reader, IFormulaWorkbook* workbook,
                                            int32_t sheet) {
  virtual_ = reader;
  workbook_ = workbook;
  sheet_ = sheet;
}

void TXlsxSheetDataReader::ReadSheetData() {
  if (reader_.IsEmptyElement()) {
    reader_.Read();
    return;
  }
  const std::u16string raw = reader_.GetRawName();
  if (!reader_.Read()) return;
  while (!reader_.AtEndOf(raw)) {
    if (reader_.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    if (virtual_ && virtual_->IsReadingCancelled()) {
      reader_.SkipElement();  // the reading wants no more cells of this sheet
    } else if (reader_.LocalName() == u"row") {
      ReadSheetRow();
      if (OnRowsRead && cellsSinceReport_ >= kCellsBetweenRowReports) {
        cellsSinceReport_ = 0;
        OnRowsRead(lastRow_ + 1);
      }
    } else {
      reader_.ReadOuterXml();
    }
  }
  if (OnRowsRead) OnRowsRead(lastRow_ + 1);
}

void TXlsxSheetDataReader::ReadSheetRow() {
  // Rows outside the sheet would make the store grow up to them: refused.
  int64_t r = static_cast<int64_t>(lastRow_) + 2;
  const std::u16string_view rText = reader_.AttributeView(u"r");
  if (!rText.empty() && !ParseInt64(rText, r)) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  if (r < 1 || r > XlsxMaxRows) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const int32_t row = static_cast<int32_t>(r - 1);
  lastRow_ = row;

  const int32_t s = reader_.GetAttributeInt(u"s", 0);
  const bool customFormat = reader_.GetAttributeBool(u"customFormat", false);
  const bool hasHeight = !reader_.AttributeView(u"ht").empty();
  const bool customHeight = reader_.GetAttributeBool(u"customHeight", false);
  const bool collapsed = reader_.GetAttributeBool(u"collapsed", false);
  const bool hidden = reader_.GetAttributeBool(u"hidden", false);
  const int32_t outlineLevel = reader_.GetAttributeInt(u"outlineLevel", 0);
  const bool phonetic = reader_.GetAttributeBool(u"ph", false);
  const bool thickTop = reader_.GetAttributeBool(u"thickTop", false);
  const bool thickBottom = reader_.GetAttributeBool(u"thickBot", false);

  int32_t height = DefaultRowHeight;
  if (hasHeight) height = PointsToRowTwips(reader_.GetAttributeDouble(u"ht", 0));
  // A format index the styles do not hold keeps the row's format bit with XF 0. A virtual reading
  // keeps no rows.
  const bool knownXF = s >= 0 && s <= 65535 && (xfCount_ <= 0 || s < xfCount_);
  if (!virtual_)
    cells_.SetRowRecord(row, TRowRecord::CreateFromValues(knownXF ? s : 0, customFormat, height, customHeight,
                                                          collapsed, hidden, outlineLevel, phonetic, thickTop,
                                                          thickBottom, &cells_.Arena()));

  if (reader_.IsEmptyElement()) {
    reader_.Read();
    return;
  }
  rowRaw_.assign(reader_.RawName());
  if (!reader_.Read()) return;
  int32_t col = -1;
  while (!reader_.AtEndOf(rowRaw_)) {
    if (reader_.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    if (virtual_ && virtual_->IsReadingCancelled())
      reader_.SkipElement();
    else if (reader_.GetLocalNameChar() == u'c')
      ReadCell(row, col);
    else
      reader_.ReadOuterXml();
  }
}

void TXlsxSheetDataReader::ReadCell(int32_t row, int32_t& col) {
  ++cellsSinceReport_;
  const std::u16string_view ref = reader_.AttributeView(u"r");
  int32_t c = ref.empty() ? -1 : XlsxColumnFromReference(ref);
  if (c < 0) c = col + 1;
  if (c >= XlsxMaxColumns) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  col = c;
  // A format past the workbook's list falls back to the default one instead of a later crash.
  int32_t xf = reader_.GetAttributeInt(u"s", 0);
  if (xf < 0 || xf > 65535 || (xfCount_ > 0 && xf >= xfCount_)) xf = 0;
  const TCellType type = CellTypeOf(reader_.AttributeView(u"t"));

  if (reader_.IsEmptyElement()) {
    reader_.Read();
    cells_.AddCellWithSST(TCell::CreateBlank(col, xf), row, multiCellRange_, virtual_, &sst_);
    return;
  }
  cellRaw_.assign(reader_.RawName());
  std::u16string& value = value_;
  value.clear();
  inline_.Text.clear();
  inline_.Runs.clear();
  bool hasValue = false;
  bool hasInline = false;
  bool hasFormula = false;
  // Most cells hold a value element alone, or an inline string of one text: read at once when it lies
  // whole in the reader's buffer.
  if (reader_.ReadTextElement(u"v", value))
    hasValue = true;
  else if (type == TCellType::InlineString && reader_.ReadWrappedTextElement(u"is", u"t", inline_.Text))
    hasInline = true;
  else if (!reader_.Read())
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  TXlsxCellFormula formula;
  while (!reader_.AtEndOf(cellRaw_)) {
    if (reader_.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    const std::u16string& local = reader_.LocalName();
    if (local == u"v") {
      reader_.ReadElementText(value);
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
      ReadSharedStringItem(reader_, inline_);
      hasInline = true;
    } else {
      reader_.ReadOuterXml();
    }
  }
  TCell cell;
  if (type == TCellType::InlineString || (hasInline && !hasValue)) {
    // Without the workbook's fonts the runs cannot be kept: the text still is.
    static const std::vector<TRTFRun> kNoRuns;
    cell = TCell::Create(col, xf, sst_.AddEntry(fonts_, inline_.Text, fonts_ ? inline_.Runs : kNoRuns));
  } else if (!hasValue || value.empty()) {
    // A formula without a cached value shows nothing until it is calculated.
    cell = TCell::CreateBlank(col, xf);
  } else if (type == TCellType::Number || type == TCellType::Other) {
    double v;
    if (ParseXlsxNumber(value, v))
      cell = TCell::CreateNumber(col, xf, v);
    else  // kept as text rather than failing the workbook over one cell
      cell = TCell::Create(col, xf, sst_.AddEntry(fonts_, value, {}));
  } else if (type == TCellType::SharedString) {
    int64_t index;
    if (!ParseInt64(value, index) || index < 0) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    cell = TCell::Create(col, xf, sst_.GetEntry(index));  // empty when the index is past the table
  } else if (type == TCellType::Boolean) {
    cell = TCell::Create(col, xf, TBoolErrRecord::CreateBoolean(ParseXmlBoolean(value)));
  } else if (type == TCellType::Error) {
    cell = TCell::Create(col, xf, TBoolErrRecord::CreateError(ErrorCodeOfText(value)));
  } else if (type == TCellType::Date) {
    cell = TCell::CreateNumber(col, xf, WbDateTime::XmlTextToSerial(value, dates1904_));
  } else {  // a formula's text result
    cell = TCell::Create(col, xf, sst_.AddEntry(fonts_, value, {}));
  }
  if (!hasFormula) {
    cells_.AddCellWithSST(cell, row, multiCellRange_, virtual_, &sst_);
    return;
  }
  if (!virtual_) {
    // The formulas are turned into tokens once every sheet's tables are known.
    Formulas.push_back(std::move(formula));
    cells_.AddCellWithSST(cell, row, multiCellRange_, nullptr, &sst_);
    return;
  }
  // A virtual reading keeps no cells to come back to: the formula is made now, over the cached value.
  TXlsCellRange arrayRange;
  std::unique_ptr<TFormulaRecord> record;
  {
    TOwnedCell valueCell(cell);
    TCellValue cached;
    valueCell.Get().GetValue(cached, &cells_, nullptr);
    record = MakeXlsxFormulaRecord(*workbook_, sheet_, formula, cached, shared_, arrayRange);
    if (!record) cell = valueCell.Release();
  }
  TFormulaRecord* made = record.get();
  if (record) cell = TCell::Create(col, xf, record.release());
  cells_.AddCellWithSST(cell, row, multiCellRange_, virtual_, &sst_);
  if (made && !arrayRange.IsNull() && !virtual_->IsReadingCancelled() &&
      (arrayRange.Bottom > arrayRange.Top || arrayRange.Right > arrayRange.Left)) {
    // The values of the block's other cells become that formula's results as they come.
    multiCellRange_ = true;
    virtual_->AddArrayFormulaRange(arrayRange, made);
  }
}

TXlsxSheetDataReader::TCellType TXlsxSheetDataReader::CellTypeOf(std::u16string_view t) {
  if (t.empty() || t == u"n") return TCellType::Number;
  if (t == u"s") return TCellType::SharedString;
  if (t == u"inlineStr") return TCellType::InlineString;
  if (t == u"b") return TCellType::Boolean;
  if (t == u"e") return TCellType::Error;
  if (t == u"d") return TCellType::Date;
  if (t == u"str") return TCellType::FormulaString;
  return TCellType::Other;
}

}  // namespace workbook
