#include "workbook/xlsx/xlsx_cell_reader.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>

#include "platform/rtl/convert.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/cell_list.h"
#include "workbook/cells/cell_records.h"
#include "workbook/cells/date_serial.h"
#include "workbook/cells/rich_string.h"
#include "workbook/cells/sst.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/formulas/range_reference.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/table_tokens.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/format_settings.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/package/package_reader.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/foundations/xml/more_name_tags.h"
#include "workbook/xlsx/openxml_reader.h"
#include "workbook/xlsx/value_reports.h"
#include "workbook/xlsx/xlsx_cell_scanner.h"
#include "workbook/xlsx/xlsx_font_reader.h"

namespace workbook {

namespace {

// The tag of a formula's "t" word: shared, array or dataTable; 0 for another word or none.
int32_t FormulaKindOf(std::u16string_view type) {
  static const TTagSwitch kKinds{TXlsxTag::shared, TXlsxTag::array, TXlsxTag::dataTable};
  return type.empty() ? 0 : kKinds(type);
}

// The rows of sheetData and the cells of a row.
const TTagSwitch kRowTags{TXlsxTag::row};
const TTagSwitch kCellTags{TXlsxTag::c};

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

// The row's and cell's attributes the scanner hands over: a value that is not of the attribute's kind is
// traced and reads as the attribute's default. One attribute never refuses a workbook.
int32_t IntAttribute(const TOpenXmlReader& reader, std::u16string_view element, std::u16string_view name,
                     std::u16string_view text, int32_t fallback) {
  int32_t v = 0;
  if (text.empty()) return fallback;
  if (TryParseInt(text, v)) return v;
  reader.ReportInvalidAttribute(element, name, text, u"a whole number");
  return fallback;
}

bool BoolAttribute(const TOpenXmlReader& reader, std::u16string_view element, std::u16string_view name,
                   std::u16string_view text) {
  if (text.empty() || text == u"false" || text == u"0" || text == u"off") return false;
  if (text == u"true" || text == u"1" || text == u"on") return true;
  reader.ReportInvalidAttribute(element, name, text, u"a boolean");
  return false;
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

// The highest a row can be, in twips (409.5 points).
constexpr int32_t kMaxRowTwips = 8190;

// Whole twips from points, halves to even, within the row-height limits.
int32_t PointsToRowTwips(double points) {
  double twips = std::nearbyint(points * 20.0);
  if (!(twips >= 0)) return 0;
  if (twips > kMaxRowTwips) return kMaxRowTwips;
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

// The input cells and flags of a what-if table's formula element.
void ReadDataTableInputs(TOpenXmlReader& reader, TXlsxCellFormula& f) {
  f.Input1 = reader.GetAttribute(u"r1");
  f.Input2 = reader.GetAttribute(u"r2");
  f.RowInput = reader.GetAttributeBool(u"dtr", false);
  f.TwoInputs = reader.GetAttributeBool(u"dt2D", false);
  f.Input1Deleted = reader.GetAttributeBool(u"del1", false);
  f.Input2Deleted = reader.GetAttributeBool(u"del2", false);
}

// A what-if table's input cell (0-based) from its text: a missing one, or one flagged deleted whose text
// is no cell, is the empty cell (-1, -1); any other text that is no cell is TCoreError::InvalidCell.
void DataTableInput(const std::u16string& text, bool deleted, int32_t& row, int32_t& col) {
  row = col = -1;
  if (text.empty()) return;
  TCellAddress cell;
  if (deleted) {
    if (!cell.TryParseA1(text)) return;
  } else {
    cell.ParseA1(text);
  }
  row = cell.Row - 1;
  col = cell.Col - 1;
}

// The record of a what-if table over the "ref" block: one table token pointing at the block's first
// cell, and the TABLE record with the block, the options and the input cells.
std::unique_ptr<TFormulaRecord> MakeDataTableRecord(const TXlsxCellFormula& f,
                                                    const TSingleFormulaValue& result, TXlsCellRange& block) {
  const TXlsCellRange range = ParseXlsxRange(f.Ref, f.Row, f.Col);
  int32_t row1, col1, row2, col2;
  DataTableInput(f.Input1, f.Input1Deleted, row1, col1);
  DataTableInput(f.Input2, f.Input2Deleted, row2, col2);
  int32_t options = (f.AlwaysCalculate ? 0x01 : 0) | (f.RowInput ? 0x04 : 0) | (f.TwoInputs ? 0x08 : 0);
  if (f.Input1Deleted) {
    options |= 0x10;
    row1 = col1 = -1;
  }
  if (f.Input2Deleted) {
    options |= 0x20;
    row2 = col2 = -1;
  }
  std::unique_ptr<TFormulaRecord> record = TFormulaRecord::CreateFromTokens(
      f.Row, f.Col, {}, TParsedTokenList::FromToken(MakeToken<TTableToken>(range.Top, range.Left)), nullptr,
      result, f.AlwaysCalculate ? 0x01 : 0, 0, f.Bx);
  record->AttachTableRecord(TTableRecord::CreateFromValues(options, range.Top, range.Left, range.Bottom,
                                                           range.Right, row1, col1, row2, col2));
  block = range;
  return record;
}

}  // namespace

std::unique_ptr<TFormulaRecord> MakeXlsxFormulaRecord(IFormulaWorkbook& workbook, int32_t sheet,
                                                      const TXlsxCellFormula& f, const TCellValue& cached,
                                                      TXlsxSharedFormulas& shared, TXlsCellRange& arrayRange,
                                                      TPendingStructRefList* pending) {
  arrayRange = TXlsCellRange::CreateNull();
  const TSingleFormulaValue result = cached.HasValue() ? cached.ToFormulaValue() : TSingleFormulaValue();
  // The formula's options: "ca" always calculates it, "aca" its array formula.
  const int32_t options = f.AlwaysCalculate ? 0x01 : 0;
  const int32_t arrayOptions = f.ArrayAlwaysCalculate ? 0x01 : 0;
  std::unique_ptr<TFormulaRecord> record;
  const int32_t kind = FormulaKindOf(f.Type);
  if (kind == TXlsxTag::dataTable) {
    try {
      record = MakeDataTableRecord(f, result, arrayRange);
    } catch (const EVadiDazException& e) {
      // One table that cannot be read never closes the workbook: its cells keep their values.
      const std::string cell = "R" + std::to_string(f.Row + 1) + "C" + std::to_string(f.Col + 1);
      ReportRecoverableError(std::make_unique<TRecoveryInvalidFormulaTokens>(
          e.Message(), std::u16string(cell.begin(), cell.end())));
      arrayRange = TXlsCellRange::CreateNull();
      return nullptr;
    }
  } else if (kind == TXlsxTag::shared && f.SharedIndex >= 0) {
    auto it = shared.find(f.SharedIndex);
    if (it == shared.end() && !f.Text.empty())
      it = shared
               .emplace(f.SharedIndex,
                        ConvertXlsxCellFormula(workbook, sheet, f.Text, f.Row, f.Col, true, pending))
               .first;
    record = TFormulaRecord::CreateFromTokens(f.Row, f.Col, {}, nullptr, nullptr, result, options, 0, f.Bx);
    if (it != shared.end() && it->second)
      record->ApplySharedTokensAt(it->second, f.Row, f.Col, 2);
    else if (!f.Text.empty())
      record->SetStoredText(f.Text);
    else
      return nullptr;  // a member of a group whose master never came: the value stays
  } else if (kind == TXlsxTag::array) {
    const TXlsCellRange range = ParseXlsxRange(f.Ref, f.Row, f.Col);
    std::unique_ptr<TParsedTokenList> tokens =
        ConvertXlsxCellFormula(workbook, sheet, f.Text, f.Row, f.Col, false, pending);
    if (tokens) {
      record = TFormulaRecord::CreateFromTokens(
          f.Row, f.Col, range, TParsedTokenList::FromToken(MakeToken<TExp_Token>(f.Row, f.Col)),
          std::move(tokens), result, options, arrayOptions, f.Bx);
      arrayRange = range;
    } else {
      record = TFormulaRecord::CreateFromTokens(f.Row, f.Col, {}, nullptr, nullptr, result, options, 0, f.Bx);
      record->SetStoredText(u"{=" + f.Text + u"}");
    }
  } else {
    std::unique_ptr<TParsedTokenList> tokens =
        ConvertXlsxCellFormula(workbook, sheet, f.Text, f.Row, f.Col, false, pending);
    record = TFormulaRecord::CreateFromTokens(f.Row, f.Col, {}, std::move(tokens), nullptr, result, options,
                                              0, f.Bx);
    if (record->Tokens() == nullptr) record->SetStoredText(f.Text);
  }
  if (!cached.HasValue()) record->ClearCachedResult();
  return record;
}

void LoadSharedStrings(TOpenXmlReader& reader, TSST& sst, IWorkbookFonts* fonts) {
  static const std::vector<TRTFRun> kNoRuns;
  reader.SelectSharedStringsPart();
  TSharedStringBuffers item;
  static const TTagSwitch kRoot{TXlsxTag::sst};
  static const TTagSwitch kItems{TXlsxTag::si};
  while (reader.Read()) {
    if (reader.IsEndElement()) continue;
    if (reader.ElementTag(kRoot) != TXlsxTag::sst) {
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
      if (reader.ElementTag(kItems) == TXlsxTag::si) {
        ReadSharedStringItem(reader, item);
        // Without the workbook's fonts the runs cannot be kept: the text still is.
        sst.AddFromXlsx(fonts, item.Text, fonts ? item.Runs : kNoRuns);
      } else {
        reader.ReadOuterXml();
      }
    }
  }
}

namespace {

// ParseXlsxNumber for every text but the plain decimals of at most 15 digits.
bool ParseXlsxNumberText(std::u16string_view text, double& value) {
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
  size_t digits = 0;
  while (i < n && text[i] >= u'0' && text[i] <= u'9') ascii[out++] = static_cast<char>(text[i++]), ++digits;
  if (i < n && text[i] == u'.') {
    ascii[out++] = '.';
    ++i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') ascii[out++] = static_cast<char>(text[i++]), ++digits;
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

}  // namespace

bool ParseXlsxNumber(std::u16string_view text, double& value) {
  // At most 15 digits and no exponent: the digits are an exact double, and so is the power of ten
  // they are divided by; one division rounds correctly, as the full reader does.
  const size_t n = text.size();
  size_t i = n > 0 && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
  size_t digits = 0, fraction = 0;
  uint64_t mantissa = 0;
  for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
    mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - u'0');
  if (i < n && text[i] == u'.')
    for (++i; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits, ++fraction)
      mantissa = mantissa * 10 + static_cast<uint64_t>(text[i] - u'0');
  if (digits == 0 || digits > 15 || i != n || n >= 64 || !PlainNumbersReadDirectly())
    return ParseXlsxNumberText(text, value);
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double v = static_cast<double>(mantissa) / kPowersOfTen[fraction];
  value = text[0] == u'-' ? -v : v;
  return true;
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

bool TXlsxSheetDataReader::ReadingCancelled() const { return virtual_ && virtual_->IsReadingCancelled(); }

void TXlsxSheetDataReader::ReadSheetData() {
  if (reader_.IsEmptyElement()) {
    reader_.Read();
    return;
  }
  const std::u16string raw = reader_.GetRawName();
  // At the end of the input right after the start tag the element just ends; after rows it is damage.
  const bool tookRows = ScanRows(raw);
  if (!reader_.Read() && !tookRows) return;
  while (!reader_.AtEndOf(raw)) {
    if (reader_.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    if (virtual_ && virtual_->IsReadingCancelled()) {
      reader_.SkipElement();  // the reading wants no more cells of this sheet
    } else if (reader_.ElementTag(kRowTags) == TXlsxTag::row) {
      ReadSheetRow();
      RowDone();
      ScanRows(raw);
      reader_.Read();
    } else {
      reader_.ReadOuterXml();
    }
  }
  if (OnRowsRead) OnRowsRead(lastRow_ + 1);
}

void TXlsxSheetDataReader::RowDone() {
  if (OnRowsRead && cellsSinceReport_ >= kCellsBetweenRowReports) {
    cellsSinceReport_ = 0;
    OnRowsRead(lastRow_ + 1);
  }
}

int32_t TXlsxSheetDataReader::StartRow(const std::u16string_view (&a)[kXlsxRowAttributeCount]) {
  // A row number that cannot be read or lies outside the sheet (which would make the store grow up to
  // it) ends a strict read; a tolerant one traces it, and the row follows the one before it.
  const int64_t next = static_cast<int64_t>(lastRow_) + 2;
  int64_t r = next;
  if (!a[RowR].empty() && (!ParseInt64(a[RowR], r) || r < 1 || r > XlsxMaxRows)) {
    if (!reader_.Tolerant()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    reader_.ReportInvalidAttribute(u"row", u"r", a[RowR], u"a row number of the sheet");
    r = next;
  }
  if (r > XlsxMaxRows) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  const int32_t row = static_cast<int32_t>(r - 1);
  lastRow_ = row;

  const auto flag = [&](TXlsxRowAttribute k, std::u16string_view name) {
    return BoolAttribute(reader_, u"row", name, a[k]);
  };
  const int32_t s = IntAttribute(reader_, u"row", u"s", a[RowS], 0);
  const bool customFormat = flag(RowCustomFormat, u"customFormat");
  double points = 0;
  bool hasHeight = !a[RowHt].empty();
  if (hasHeight && !TryStrToDoubleSettings(a[RowHt], points, FormatRecordForCulture(0))) {
    reader_.ReportInvalidAttribute(u"row", u"ht", a[RowHt], u"a number");
    hasHeight = false;
  }
  const bool customHeight = flag(RowCustomHeight, u"customHeight");
  const bool collapsed = flag(RowCollapsed, u"collapsed");
  const bool hidden = flag(RowHidden, u"hidden");
  const int32_t outlineLevel = IntAttribute(reader_, u"row", u"outlineLevel", a[RowOutlineLevel], 0);
  const bool phonetic = flag(RowPh, u"ph");
  const bool thickTop = flag(RowThickTop, u"thickTop");
  const bool thickBottom = flag(RowThickBot, u"thickBot");

  int32_t height = DefaultRowHeight;
  // A height past the highest row is cut there, traced, as a column's width is.
  if (hasHeight)
    height = PointsToRowTwips(
        CutAttributeValue(reader_, u"row", u"ht", a[RowHt], points, kMaxRowTwips / 20.0, u"409.5 points"));
  // A format index the styles do not hold keeps the row's format bit with XF 0. A virtual reading
  // keeps no rows.
  const bool knownXF = s >= 0 && s <= 65535 && (xfCount_ <= 0 || s < xfCount_);
  if (!virtual_)
    cells_.SetRowRecord(row, TRowRecord::CreateFromValues(knownXF ? s : 0, customFormat, height, customHeight,
                                                          collapsed, hidden, outlineLevel, phonetic, thickTop,
                                                          thickBottom, &cells_.Arena()));
  return row;
}

void TXlsxSheetDataReader::ReadSheetRow() {
  static constexpr std::u16string_view kNames[kXlsxRowAttributeCount] = {
      u"r",  u"s",        u"customFormat", u"ht", u"customHeight", u"collapsed", u"hidden", u"outlineLevel",
      u"ph", u"thickTop", u"thickBot"};
  std::u16string_view attributes[kXlsxRowAttributeCount];
  for (size_t k = 0; k < kXlsxRowAttributeCount; ++k) attributes[k] = reader_.AttributeView(kNames[k]);
  const int32_t row = StartRow(attributes);
  if (reader_.IsEmptyElement()) return;
  rowRaw_.assign(reader_.RawName());
  int32_t col = -1;
  ReadRowContent(row, col);
}

void TXlsxSheetDataReader::ReadRowContent(int32_t row, int32_t& col) {
  const bool tookCells = ScanCells(row, col);
  if (!reader_.Read() && !tookCells) return;
  while (!reader_.AtEndTagOf(rowRaw_)) {
    if (reader_.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    if (virtual_ && virtual_->IsReadingCancelled()) {
      reader_.SkipElement();
    } else if (reader_.ElementTag(kCellTags) == TXlsxTag::c) {
      ReadCell(row, col);
      ScanCells(row, col);
      reader_.Read();
    } else {
      reader_.ReadOuterXml();
    }
  }
}

bool TXlsxSheetDataReader::ScanRows(std::u16string_view sheetDataRaw) {
  constexpr std::u16string_view kSheetData = u"sheetData";
  if (!ScanCellMarkup || !sheetDataRaw.ends_with(kSheetData)) return false;
  const std::u16string_view prefix = sheetDataRaw.substr(0, sheetDataRaw.size() - kSheetData.size());
  // Rows in the common shapes are taken from the markup with their cells; the first row of another
  // shape (or cut by the end of the buffer twice) is left to the general reading, and so is the rest
  // of a row whose cells the scanner does not all take.
  const auto scan = [&](auto&& scanOnce) {
    for (bool decodedMore = false;; decodedMore = true) {
      const TXlsxScan result = scanOnce(reader_.UnreadMarkup());
      if (result != TXlsxScan::Incomplete || decodedMore || !reader_.DecodeMoreMarkup())
        return result == TXlsxScan::Found;
    }
  };
  for (bool took = false;; took = true) {
    if ((virtual_ && virtual_->IsReadingCancelled()) ||
        !scan([&](std::u16string_view m) { return ScanXlsxRowStart(m, prefix, scannedRow_); }))
      return took;
    const int32_t row = StartRow(scannedRow_.Values);
    if (scannedRow_.Empty) {
      reader_.ConsumeMarkup(scannedRow_.Length);
      RowDone();
      continue;
    }
    rowRaw_.assign(prefix);
    rowRaw_ += u"row";
    reader_.ConsumeStartTag(scannedRow_.Length, rowRaw_);
    int32_t col = -1;
    ScanCells(row, col);
    size_t endLength = 0;
    if (scan([&](std::u16string_view m) { return ScanXlsxEndTag(m, rowRaw_, endLength); }))
      reader_.ConsumeEndTag(endLength, rowRaw_);
    else
      ReadRowContent(row, col);
    RowDone();
  }
}

bool TXlsxSheetDataReader::ScanCells(int32_t row, int32_t& col) {
  // The cells a row holds in the common shapes are taken from the markup itself; the first one of
  // another shape (or cut by the end of the buffer twice) is left to ReadCell.
  constexpr std::u16string_view kRow = u"row";
  if (!ScanCellMarkup || !std::u16string_view(rowRaw_).ends_with(kRow)) return false;
  const std::u16string_view prefix(rowRaw_.data(), rowRaw_.size() - kRow.size());
  std::u16string_view markup = reader_.UnreadMarkup();
  bool took = false, decodedMore = false;
  while (!(virtual_ && virtual_->IsReadingCancelled())) {
    const TXlsxScan scan = ScanXlsxCell(markup, prefix, scanned_);
    if (scan == TXlsxScan::Incomplete) {
      if (decodedMore || !reader_.DecodeMoreMarkup()) break;
      decodedMore = true;
      markup = reader_.UnreadMarkup();
      continue;
    }
    // What-if table formulas carry attributes of their own: read the general way.
    if (scan == TXlsxScan::Other || FormulaKindOf(scanned_.FormulaType) == TXlsxTag::dataTable) break;
    decodedMore = false;
    TakeScannedCell(row, col);
    reader_.ConsumeMarkup(scanned_.Length);
    markup.remove_prefix(scanned_.Length);
    took = true;
  }
  return took;
}

void TXlsxSheetDataReader::StartCell(std::u16string_view ref, std::u16string_view style, int32_t& col,
                                     int32_t& xf) {
  ++cellsSinceReport_;
  int32_t c = ref.empty() ? -1 : XlsxColumnFromReference(ref);
  if (c < 0) c = col + 1;
  if (c >= XlsxMaxColumns) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  col = c;
  // A format past the workbook's list falls back to the default one instead of a later crash.
  xf = IntAttribute(reader_, u"c", u"s", style, 0);
  if (xf < 0 || xf > 65535 || (xfCount_ > 0 && xf >= xfCount_)) xf = 0;
}

void TXlsxSheetDataReader::SetFormulaAttributes(TXlsxCellFormula& formula, int32_t row, int32_t col,
                                                std::u16string_view type, std::u16string_view shared,
                                                std::u16string_view ref, std::u16string_view calculate,
                                                std::u16string_view arrayCalculate, std::u16string_view bx) {
  formula.Row = row;
  formula.Col = col;
  formula.Type.assign(type);
  formula.SharedIndex = IntAttribute(reader_, u"f", u"si", shared, -1);
  formula.Ref.assign(ref);
  formula.AlwaysCalculate = BoolAttribute(reader_, u"f", u"ca", calculate);
  formula.ArrayAlwaysCalculate = BoolAttribute(reader_, u"f", u"aca", arrayCalculate);
  formula.Bx = BoolAttribute(reader_, u"f", u"bx", bx);
}

bool TXlsxSheetDataReader::IsCellFormula(const TXlsxCellFormula& formula) {
  if (!formula.Text.empty()) return true;
  const int32_t kind = FormulaKindOf(formula.Type);
  return kind == TXlsxTag::dataTable || (kind == TXlsxTag::shared && formula.SharedIndex >= 0);
}

void TXlsxSheetDataReader::ReadCell(int32_t row, int32_t& col) {
  int32_t xf = 0;
  const std::u16string_view style = reader_.AttributeView(u"s");
  StartCell(reader_.AttributeView(u"r"), style, col, xf);
  const TCellType type = CellTypeOf(reader_.AttributeView(u"t"));

  if (reader_.IsEmptyElement()) {
    if (!style.empty())
      cells_.AddCellWithSST(TCell::CreateBlank(col, xf), row, multiCellRange_, virtual_, &sst_);
    return;
  }
  cellRaw_.assign(reader_.RawName());
  std::u16string& value = value_;
  value.clear();
  inline_.Text.clear();
  inline_.Runs.clear();
  TCellParts parts;
  parts.Styled = !style.empty();
  // Most cells hold a value element alone, or an inline string of one text: read at once when it lies
  // whole in the reader's buffer. A cell without a prefix (it is in the part's namespace) has its
  // children without a prefix and attributes there too.
  const bool plain = cellRaw_.find(u':') == std::u16string::npos;
  if (plain && reader_.ReadTextElement(u"v", value))
    parts.HasValue = true;
  else if (plain && type == TCellType::InlineString &&
           reader_.ReadWrappedTextElement(u"is", u"t", inline_.Text))
    parts.HasInline = true;
  else if (!reader_.Read())
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  static const TTagSwitch kChildren{TXlsxTag::v, TXlsxTag::f, TXlsxTag::is};
  TXlsxCellFormula formula;
  while (!reader_.AtEndTagOf(cellRaw_)) {
    if (reader_.Eof()) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    const int32_t tag = reader_.ElementTag(kChildren);
    if (tag == TXlsxTag::v) {
      reader_.ReadElementText(value);
      parts.HasValue = true;
    } else if (tag == TXlsxTag::f) {
      SetFormulaAttributes(formula, row, col, reader_.AttributeView(u"t"), reader_.AttributeView(u"si"),
                           reader_.AttributeView(u"ref"), reader_.AttributeView(u"ca"),
                           reader_.AttributeView(u"aca"), reader_.AttributeView(u"bx"));
      if (FormulaKindOf(formula.Type) == TXlsxTag::dataTable) ReadDataTableInputs(reader_, formula);
      formula.Text = reader_.ReadElementText();
      if (IsCellFormula(formula)) parts.HasFormula = true;
    } else if (tag == TXlsxTag::is) {
      ReadSharedStringItem(reader_, inline_);
      parts.HasInline = true;
    } else {
      reader_.ReadOuterXml();
    }
  }
  parts.Value = value;
  parts.InlineText = inline_.Text;
  parts.Runs = &inline_.Runs;
  StoreCell(row, col, xf, type, parts, formula);
}

void TXlsxSheetDataReader::TakeScannedCell(int32_t row, int32_t& col) {
  const TXlsxScannedCell& cell = scanned_;
  int32_t xf = 0;
  StartCell(cell.Ref, cell.Style, col, xf);
  const TCellType type = CellTypeOf(cell.Type);
  if (cell.Empty) {
    if (!cell.Style.empty())
      cells_.AddCellWithSST(TCell::CreateBlank(col, xf), row, multiCellRange_, virtual_, &sst_);
    return;
  }
  // The texts as written where they are, decoded into the kept buffers otherwise; in document order,
  // so that a bad reference fails where the general reading fails.
  const std::u16string_view markup = reader_.UnreadMarkup();
  const auto text = [&](const TXlsxScannedText& t, std::u16string& buffer) -> std::u16string_view {
    if (t.Plain) return markup.substr(t.From, t.To - t.From);
    buffer.clear();
    reader_.DecodeMarkupText(t.From, t.To, buffer);
    return buffer;
  };
  static const std::vector<TRTFRun> kNoRuns;
  TCellParts parts;
  parts.Runs = &kNoRuns;
  parts.Styled = !cell.Style.empty();
  TXlsxCellFormula formula;
  for (int32_t i = 0; i < cell.ChildCount; ++i) {
    switch (cell.Children[i]) {
      case TXlsxCellChild::Value:
        parts.Value = text(cell.Value, value_);
        parts.HasValue = true;
        break;
      case TXlsxCellChild::Inline:
        parts.InlineText = text(cell.Inline, inline_.Text);
        parts.HasInline = true;
        break;
      case TXlsxCellChild::Formula:
        SetFormulaAttributes(formula, row, col, cell.FormulaType, cell.FormulaShared, cell.FormulaRef,
                             cell.FormulaCalculate, cell.FormulaArrayCalculate, cell.FormulaBx);
        if (cell.Formula.Plain) {
          formula.Text.assign(markup.substr(cell.Formula.From, cell.Formula.To - cell.Formula.From));
        } else {
          formula.Text.clear();
          reader_.DecodeMarkupText(cell.Formula.From, cell.Formula.To, formula.Text);
        }
        parts.HasFormula = IsCellFormula(formula);
        break;
    }
  }
  StoreCell(row, col, xf, type, parts, formula);
}

// A cell value that is not of the cell's type: the cell stays, blank with its format, and is traced
// (a tolerant read; a strict one has raised).
void TXlsxSheetDataReader::ReportUnreadableValue(int32_t row, int32_t col, std::u16string_view value,
                                                 std::u16string_view expected) const {
  if (!IsErrorTraceActive()) return;
  const TPackagePartReader* part = reader_.CurrentPart();
  std::u16string message = u"The value \"" + std::u16string(value) + u"\" of the cell " +
                           TCellAddress::Create(row + 1, col + 1).ToA1Text();
  if (part) message += u" in " + part->PartName;
  message += u" is not " + std::u16string(expected) + u"; the cell is left blank.";
  ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(0, std::move(message)));
}

void TXlsxSheetDataReader::StoreCell(int32_t row, int32_t col, int32_t xf, TCellType type,
                                     const TCellParts& parts, TXlsxCellFormula& formula) {
  const std::u16string_view value = parts.Value;
  TCell cell;
  if (type == TCellType::InlineString || (parts.HasInline && !parts.HasValue)) {
    // Without the workbook's fonts the runs cannot be kept: the text still is.
    static const std::vector<TRTFRun> kNoRuns;
    cell = TCell::Create(col, xf, sst_.AddEntry(fonts_, parts.InlineText, fonts_ ? *parts.Runs : kNoRuns));
  } else if (!parts.HasValue || value.empty()) {
    if (!parts.HasFormula && !parts.Styled) return;  // nothing to keep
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
    if (ParseInt64(value, index) && index >= 0) {
      cell = TCell::Create(col, xf, sst_.GetEntry(index));  // empty when the index is past the table
    } else if (!reader_.Tolerant()) {
      RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
    } else {
      ReportUnreadableValue(row, col, value, u"a shared string's number");
      cell = TCell::CreateBlank(col, xf);
    }
  } else if (type == TCellType::Boolean) {
    const bool on = value == u"true" || value == u"1" || value == u"on";
    if (on || value == u"false" || value == u"0" || value == u"off") {
      cell = TCell::Create(col, xf, TBoolErrRecord::CreateBoolean(on));
    } else if (!reader_.Tolerant()) {
      // Raises, as a strict read always has.
      cell = TCell::Create(col, xf, TBoolErrRecord::CreateBoolean(ParseXmlBoolean(value)));
    } else {
      ReportUnreadableValue(row, col, value, u"a boolean");
      cell = TCell::CreateBlank(col, xf);
    }
  } else if (type == TCellType::Error) {
    cell = TCell::Create(col, xf, TBoolErrRecord::CreateError(ErrorCodeOfText(value)));
  } else if (type == TCellType::Date) {
    std::optional<double> serial;
    try {
      serial = WbDateTime::XmlTextToSerial(value, dates1904_);
    } catch (const rtl::Exception&) {
      if (!reader_.Tolerant()) throw;
      ReportUnreadableValue(row, col, value, u"a date");
    }
    cell = serial ? TCell::CreateNumber(col, xf, *serial) : TCell::CreateBlank(col, xf);
  } else {  // a formula's text result
    cell = TCell::Create(col, xf, sst_.AddEntry(fonts_, value, {}));
  }
  if (!parts.HasFormula) {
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
  if (t.empty()) return TCellType::Number;  // most cells
  if (t.size() == 1) {
    // The one-letter types by their letter, as elements are by theirs.
    switch (t[0]) {
      case u'n':
        return TCellType::Number;
      case u's':
        return TCellType::SharedString;
      case u'b':
        return TCellType::Boolean;
      case u'e':
        return TCellType::Error;
      case u'd':
        return TCellType::Date;
      default:
        return TCellType::Other;
    }
  }
  static const TTagSwitch kTypes{TXlsxTag::inlineStr, TXlsxTag::str};
  switch (kTypes(t)) {
    case TXlsxTag::inlineStr:
      return TCellType::InlineString;
    case TXlsxTag::str:
      return TCellType::FormulaString;
    default:
      return TCellType::Other;
  }
}

}  // namespace workbook
