// TXLSFile: cell values, formulas, typed text, formats, fonts, palette, merged ranges and scanning.
#include <algorithm>
#include <cmath>

#include "platform/rtl/convert.h"
#include "xls_compact/formulas/cell_formulas.h"
#include "xls_compact/number_format.h"
#include "xls_compact/records/formula_records.h"
#include "xls_compact/vocabulary/xls_message.h"
#include "xls_compact/vocabulary/xls_utils.h"
#include "xls_compact/xls_file.h"

namespace xls_compact {

// Integers and doubles all leave as a double, so a caller can't tell an Int64 from a Double
// afterwards, and an error leaves as its text, like an ordinary string. Empty and Null stay
// distinct. The return after the switch gives a kind without a case the empty variant.
rtl::Variant XlsToVariant(const TXlsVariant& value) {
  switch (value.Kind()) {
    case TXlsVarKind::Empty:
      return {};
    case TXlsVarKind::Null:
      return rtl::Variant::Null();
    case TXlsVarKind::Int64:
    case TXlsVarKind::UInt64:
    case TXlsVarKind::Double:
      return rtl::Variant::FromDouble(value.AsDouble());
    case TXlsVarKind::Currency:
      return rtl::Variant::FromCurrency(rtl::Currency::FromDouble(value.AsDouble()));
    case TXlsVarKind::Date:
      return rtl::Variant::FromDate(value.AsDouble());
    case TXlsVarKind::Boolean:
      return rtl::Variant::FromBoolean(value.AsBoolean());
    case TXlsVarKind::Text:
    case TXlsVarKind::Error:
      return rtl::Variant::FromString(value.Text());
  }
  return {};
}

// ---------------------------------------------------------------- values

TXlsVariant TXLSFile::GetCellValueXls(int aRow, int aCol, int& xf, bool& isFormula) {
  // Both outputs are set before the sheet is looked up, so a caller reads defined values (-1 and
  // false) even when the active sheet is not a worksheet. The cell list counts from 0: cell (1, 1)
  // is asked for as (0, 0).
  xf = -1;
  isFormula = false;
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return {};
  return ws->CellList().GetValueX2(aRow - 1, aCol - 1, xf, isFormula);
}

rtl::Variant TXLSFile::GetCellValue(int aRow, int aCol) { return GetCellValueX(aRow, aCol).Value; }

// One lookup supplies all three parts: GetCellValueXls writes v.XF and v.IsFormula through its
// reference parameters while its result becomes v.Value.
TXlsCellValue TXLSFile::GetCellValueX(int aRow, int aCol) {
  TXlsCellValue v;
  v.Value = XlsToVariant(GetCellValueXls(aRow, aCol, v.XF, v.IsFormula));
  return v;
}

// Shared end of the value setters. Unlike the public methods, it takes a zero-based row and
// column, so callers subtract 1 first. An xf of -1 says that the caller chose no format, and null
// runs say that there is no rich text. The workbook's 1904 setting goes along because a date's
// serial number depends on it.
void TXLSFile::StoreValue(int row, int col, const TXlsVariant& value, int xf, const TRTFRunList* runs) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  ws->CellList().SetValueX2(row, col, value, xf, runs, GetOptions1904Dates());
}

void TXLSFile::SetCellValue(int aRow, int aCol, const rtl::Variant& value) {
  StoreValue(aRow - 1, aCol - 1, TXlsVariant::FromVariant(value), -1, nullptr);
  IsFileModified = true;
}

// Any negative XF is folded to -1, the one value used here for "no format chosen".
void TXLSFile::SetCellValueX(int aRow, int aCol, const TXlsCellValue& value) {
  StoreValue(aRow - 1, aCol - 1, TXlsVariant::FromVariant(value.Value), value.XF >= 0 ? value.XF : -1,
             nullptr);
  IsFileModified = true;
}

void TXLSFile::GetCellValueX2(int aRow, int aCol, TXlsCellValue& v, TRTFRunList& RTFRuns) {
  RTFRuns.clear();
  v = TXlsCellValue();
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  v.Value = XlsToVariant(ws->CellList().GetValueX2(aRow - 1, aCol - 1, v.XF, v.IsFormula, &RTFRuns));
  // The cell list counts characters from 0 and this method's callers count from 1, so a run
  // starting at the first character goes from 0 to 1. AssignCellValueX2 takes the 1 off again.
  for (TRTFRun& r : RTFRuns) ++r.FirstChar;
}

void TXLSFile::AssignCellValueX2(int aRow, int aCol, const TXlsCellValue& Value, const TRTFRunList& RTFRuns) {
  // The runs are shifted in a copy because the caller's list is const. A FirstChar of 0 stays 0:
  // subtracting from it would wrap to 65535 in the 16-bit cast.
  TRTFRunList runs = RTFRuns;
  for (TRTFRun& r : runs) r.FirstChar = static_cast<uint16_t>(r.FirstChar > 0 ? r.FirstChar - 1 : 0);
  StoreValue(aRow - 1, aCol - 1, TXlsVariant::FromVariant(Value.Value), Value.XF >= 0 ? Value.XF : -1,
             runs.empty() ? nullptr : &runs);
  IsFileModified = true;
}

// Windowed forms: offset k is record-layer column FirstColumn + k.
rtl::Variant TXLSFile::GetCellData(int aRow, int aColOffset) {
  // The added 1 turns the zero-based window column into the one-based column that GetCellValue
  // expects. With FirstColumn 2, offset 0 asks for column 3, which GetCellValueXls turns back into
  // 2.
  return GetCellValue(aRow, FirstColumn + aColOffset + 1);
}

TXlsCellValue TXLSFile::GetCellDataX(int aRow, int aColOffset) {
  return GetCellValueX(aRow, FirstColumn + aColOffset + 1);
}

void TXLSFile::GetCellDataX2(int aRow, int aColOffset, TXlsCellValue& v, TRTFRunList& RTFRuns) {
  GetCellValueX2(aRow, FirstColumn + aColOffset + 1, v, RTFRuns);
  // The windowed form hands out zero-based run positions, so the 1 that GetCellValueX2 has just
  // added is taken off. No run can drop below 0 here.
  for (TRTFRun& r : RTFRuns) --r.FirstChar;
}

void TXLSFile::AssignCellData(int aRow, int aColOffset, const rtl::Variant& Value) {
  SetCellValue(aRow, FirstColumn + aColOffset + 1, Value);
}

void TXLSFile::AssignCellDataX(int aRow, int aColOffset, const TXlsCellValue& Value) {
  SetCellValueX(aRow, FirstColumn + aColOffset + 1, Value);
}

void TXLSFile::AssignCellDataX2(int aRow, int aColOffset, const TXlsCellValue& Value,
                                const TRTFRunList& RTFRuns) {
  // The runs are already zero-based, the counterpart of GetCellDataX2, and go on unshifted. That
  // is why this calls StoreValue directly and not AssignCellValueX2, which would subtract 1 from
  // each position. The column needs no added 1 either, as StoreValue counts from 0.
  StoreValue(aRow - 1, FirstColumn + aColOffset, TXlsVariant::FromVariant(Value.Value),
             Value.XF >= 0 ? Value.XF : -1, RTFRuns.empty() ? nullptr : &RTFRuns);
  IsFileModified = true;
}

int TXLSFile::CellCount(int aRow) {
  TWorkSheet* ws = ActiveWorkSheet();
  // The result is the width of the window and not the number of cells in the row: bounds of 2 and
  // 5 give 4 for each row within the list. Rows outside it give 0.
  if (!ws || aRow < 1 || aRow > ws->CellList().Count()) return 0;
  return LastColumn - FirstColumn + 1;
}

void TXLSFile::SetBounds(int aRangePos) {
  // The old window is dropped first, so a missing name, or one without columns, leaves both bounds
  // at -1 and not at those of an earlier range. Both columns are checked before either is stored,
  // which keeps the pair from being half set. The bounds are zero-based, as the name record gives
  // them.
  FirstColumn = LastColumn = -1;
  TNameRecord* n = NameAt(aRangePos);
  if (!n) return;
  const int c1 = n->GetC1();
  const int c2 = n->GetC2();
  if (c1 < 0 || c2 < 0) return;
  FirstColumn = c1;
  LastColumn = c2;
}

// ---------------------------------------------------------------- formulas

std::u16string TXLSFile::GetCellFormula(int aRow, int aCol) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return {};
  return TCellFormulas(ws->CellList()).GetFormula(aRow - 1, aCol - 1);
}

void TXLSFile::SetCellFormula(int aRow, int aCol, const std::u16string& value) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  // An empty text is not parsed as a formula but stored as an empty value. The last argument can
  // be a plain false because an empty value holds no date for the 1904 setting to affect.
  if (value.empty())
    ws->CellList().SetValueX2(aRow - 1, aCol - 1, TXlsVariant(), -1, nullptr, false);
  else
    TCellFormulas(ws->CellList()).SetFormula(aRow - 1, aCol - 1, value, -1);
  IsFileModified = true;
}

void TXLSFile::SetCellFormulaX(int aRow, int aCol, const std::u16string& Formula, const rtl::Variant& Value) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  // The caller's Value is passed along as the formula's result; nothing is calculated here.
  TCellFormulas(ws->CellList())
      .AssignFormulaX(aRow - 1, aCol - 1, Formula, TXlsVariant::FromVariant(Value), -1,
                      GetOptions1904Dates());
}

void TXLSFile::SetCellError(int aRow, int aCol, const std::u16string& Formula,
                            const std::u16string& ErrorText) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  // Without a formula the error becomes the cell's plain value. With one, the error is passed as
  // the formula's result, so the cell keeps its formula.
  if (Formula.empty())
    StoreValue(aRow - 1, aCol - 1, TXlsVariant::FromError(ErrorText), -1, nullptr);
  else
    TCellFormulas(ws->CellList())
        .AssignFormulaX(aRow - 1, aCol - 1, Formula, TXlsVariant::FromError(ErrorText), -1,
                        GetOptions1904Dates());
  IsFileModified = true;
}

// ---------------------------------------------------------------- typed text

namespace {

bool IsBlankOrControl(char16_t c) { return c <= u' '; }

// Builds a number format of two sections, positive and negative, from the currency settings. With
// "$", two decimals and both layout settings at 0, n is ###,###.00 and the result is
// $###,###.00_);[Red]\($###,###.00\). The comma and point are format syntax and stay the same
// whatever separators the settings use.
std::u16string CurrencyNumberFormat(const rtl::TFormatSettings& fs, bool decimals) {
  const std::u16string& c = fs.CurrencyString;
  std::u16string n = u"###,###";
  if (decimals) n += u"." + std::u16string(fs.CurrencyDecimals, u'0');
  // A backslash makes the next character literal in a number format, so this puts a plain space
  // between the amount and the currency text.
  const std::u16string s = u"\\ ";
  std::u16string p;
  switch (fs.CurrencyFormat) {
    case 1:
      p = n + c;
      break;
    case 2:
      p = c + s + n;
      break;
    case 3:
      p = n + s + c;
      break;
    default:
      p = c + n;
      break;
  }
  std::u16string neg;
  // Each negative text brings the semicolon that closes the positive section. The bracketed
  // layouts put _) before it, which pads positive amounts by the width of a bracket so that their
  // digits line up with the negative ones. The default covers 0 and any value without a case.
  switch (fs.NegCurrFormat) {
    case 1:
      neg = u";[Red]-" + c + n;
      break;
    case 2:
      neg = u";[Red]" + c + u"-" + n;
      break;
    case 3:
      neg = u";[Red]" + c + n + u"-";
      break;
    case 4:
      neg = u"_);[Red]\\(" + n + c + u"\\)";
      break;
    case 5:
      neg = u";[Red]-" + n + c;
      break;
    case 6:
      neg = u";[Red]" + n + u"-" + c;
      break;
    case 7:
      neg = u";[Red]" + n + c + u"-";
      break;
    case 8:
      neg = u";[Red]-" + n + s + c;
      break;
    case 9:
      neg = u";[Red]-" + c + s + n;
      break;
    case 10:
      neg = u";[Red]" + n + s + c + u"-";
      break;
    case 11:
      neg = u";[Red]" + c + s + n + u"-";
      break;
    case 12:
      neg = u";[Red]" + c + s + u"-" + n;
      break;
    case 13:
      neg = u";[Red]" + n + u"-" + s + c;
      break;
    case 14:
      neg = u"_);[Red]\\(" + c + s + n + u"\\)";
      break;
    case 15:
      neg = u"_);[Red]\\(" + n + s + c + u"\\)";
      break;
    default:
      neg = u"_);[Red]\\(" + c + n + u"\\)";
      break;
  }
  return p + neg;
}

// Thousands separators are removed only where they group the integer part in threes.
std::u16string WithoutThousands(const std::u16string& work, char16_t d, char16_t t) {
  // A separator after the decimal sign, or one at the very start, can't be grouping. The text then
  // goes back unchanged, and the caller's number parsing decides about it.
  const size_t firstD = work.find(d);
  if (firstD != std::u16string::npos && work.find(t, firstD) != std::u16string::npos) return work;
  if (!work.empty() && work[0] == t) return work;
  const size_t n = firstD == std::u16string::npos ? work.size() : firstD;
  // Walks left from the end of the integer part, looking at the place before each group of three.
  // For 1,234,567 n is 9 and the places are 5 and 1, both separators, so the result is 1234567.
  // For 1234 the place is 0 and holds a digit, so the text is returned as it is. A minus sign may
  // stand there too, as in -123.
  for (size_t i = 3; i < n; i += 4) {
    const char16_t c = work[n - i - 1];
    if (c != t && c != u'-') return work;
  }
  std::u16string out;
  for (char16_t c : work) {
    if (c != t) out += c;
  }
  return out;
}

}  // namespace

void TXLSFile::StoreWithFormat(int aRow, int aCol, const TXlsVariant& value, const TWbFormat* fm) {
  // The format is added before the value is stored, so if AddFormat raises because the table is
  // full, the cell has not been touched.
  if (fm) {
    const int xf = AddFormat(*fm);
    StoreValue(aRow - 1, aCol - 1, value, xf, nullptr);
  } else {
    StoreValue(aRow - 1, aCol - 1, value, -1, nullptr);
  }
  IsFileModified = true;
}

void TXLSFile::SetCellString(int aRow, int aCol, const std::u16string& Text, const std::u16string& DateFormat,
                             const std::u16string& TimeFormat) {
  SetCellStringWith(aRow, aCol, Text, nullptr, DateFormat, TimeFormat);
}

void TXLSFile::SetCellString(int aRow, int aCol, const std::u16string& Text, const TWbFormat& Fm,
                             const std::u16string& DateFormat, const std::u16string& TimeFormat) {
  SetCellStringWith(aRow, aCol, Text, &Fm, DateFormat, TimeFormat);
}

// Turns typed text into a value by trying, in this order, a number, TRUE or FALSE, a date or time,
// and finally plain text. The first that fits is stored and ends the method. Fm, when given, is
// the base format for each outcome; the number and date branches may replace its number format but
// keep the rest.
void TXLSFile::SetCellStringWith(int aRow, int aCol, const std::u16string& Text, const TWbFormat* Fm,
                                 const std::u16string& DateFormat, const std::u16string& TimeFormat) {
  if (!ActiveWorkSheet()) return;
  const rtl::TFormatSettings& fs = CachedCurrentFormatSettings();
  size_t b = 0, e = Text.size();
  while (b < e && IsBlankOrControl(Text[b])) ++b;
  while (e > b && IsBlankOrControl(Text[e - 1])) --e;
  const std::u16string trimmed = Text.substr(b, e - b);
  std::u16string work = trimmed;

  // These flags only choose a number format later on and don't decide whether the text is a
  // number. An "e" anywhere but in front sets exponent, even in a word, which does no harm because
  // the flag is read only after parsing succeeds.
  bool exponent = false, percent = false, currency = false;
  {
    std::u16string lower;
    for (char16_t c : work) lower += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    const size_t pe = lower.find(u'e');
    exponent = pe != std::u16string::npos && pe > 0;
  }
  const std::u16string& cur = fs.CurrencyString;
  // At most one mark is removed, since the branches exclude each other: a percent sign at either
  // end goes before a currency text at either end. The marks come off work only; trimmed keeps
  // them for the boolean and date attempts.
  if (!work.empty() && work[0] == u'%') {
    work.erase(0, 1);
    percent = true;
  } else if (work.size() > 1 && work.back() == u'%') {
    work.pop_back();
    percent = true;
  } else if (!cur.empty() && work.compare(0, cur.size(), cur) == 0) {
    work.erase(0, cur.size());
    currency = true;
  } else if (!cur.empty() && work.size() >= cur.size() &&
             work.compare(work.size() - cur.size(), cur.size(), cur) == 0) {
    work.resize(work.size() - cur.size());
    currency = true;
  }
  const rtl::TFormatSettings& user = rtl::UserFormatSettings();
  const char16_t dSep = fs.DecimalSeparator;
  // Looked up before the thousands separators are removed, and used only to choose between formats
  // with and without decimals.
  const bool decimals = work.find(dSep) != std::u16string::npos && work.find(dSep) > 0;
  const std::u16string cleaned = WithoutThousands(work, dSep, fs.ThousandSeparator);

  double number = 0;
  if (rtl::TryStrToFloat(cleaned, number, user)) {
    bool ok = true;
    TWbFormat fmt;
    // Reading or building the format may throw. The exception is swallowed and the text goes on to
    // the later attempts, so a failure here does not reach the caller. With a point as decimal
    // sign, 12.5% gives 0.125 and built-in format 10, while 50% gives 0.5 and format 9.
    try {
      if (percent) number /= 100;
      // GetCellFormat gives -1 for a cell without a format, and max turns that into XF 0. Starting
      // from the existing format keeps its other properties when only the number format is
      // replaced.
      fmt = Fm ? *Fm : GetFormatList(std::max(GetCellFormat(aRow, aCol), 0));
      if (exponent)
        fmt.Format = BuiltInFormatText(11);
      else if (percent)
        fmt.Format = BuiltInFormatText(decimals ? 10 : 9);
      else if (currency)
        fmt.Format = CurrencyNumberFormat(fs, decimals);
    } catch (const std::exception&) {
      ok = false;
    }
    if (ok) {
      // A plain number typed without Fm passes no format at all, so StoreWithFormat adds nothing
      // to the XF table and hands on -1.
      const bool formatChanged = exponent || percent || currency;
      StoreWithFormat(aRow, aCol, TXlsVariant::FromDouble(number), (Fm || formatChanged) ? &fmt : nullptr);
      return;
    }
  }
  // Only a to z are raised, so the test accepts the English words in any case and does not depend
  // on the locale.
  std::u16string upper = trimmed;
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  if (upper == u"FALSE" || upper == u"TRUE") {
    StoreWithFormat(aRow, aCol, TXlsVariant::FromBoolean(upper == u"TRUE"), Fm);
    return;
  }
  rtl::TDateTime date = 0;
  std::u16string dateFormat;
  bool hasDate = false, hasTime = false;
  if (TryParseCellDate(trimmed, date, dateFormat, hasDate, hasTime, DateFormat, TimeFormat, &fs)) {
    // A date always brings its own number format, as the value is stored as a bare double and only
    // the format shows it as a date.
    TWbFormat fmt = Fm ? *Fm : GetFormatList(std::max(GetCellFormat(aRow, aCol), 0));
    fmt.Format = dateFormat;
    StoreWithFormat(aRow, aCol, TXlsVariant::FromDouble(date), &fmt);
    return;
  }
  // The text is stored as it was typed, with its outer blanks; trimming served only to recognise
  // the other kinds.
  StoreWithFormat(aRow, aCol, TXlsVariant::FromText(Text), Fm);
}

// ---------------------------------------------------------------- formats, fonts, palette

int TXLSFile::GetCellFormat(int aRow, int aCol) {
  int xf = -1;
  bool formula = false;
  // Only the format index is wanted and the value is dropped. The result stays -1 when there is no
  // active worksheet.
  GetCellValueXls(aRow, aCol, xf, formula);
  return xf;
}

void TXLSFile::SetCellFormat(int aRow, int aCol, int value) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  TCellList& cells = ws->CellList();
  int xf;
  bool formula;
  cells.GetValueX2(aRow - 1, aCol - 1, xf, formula);
  // A cell without a format of its own is left alone when the requested one equals the default for
  // its place, as storing it would add nothing.
  if (xf < 0 && value == cells.DefaultFormat(aRow - 1, aCol - 1)) return;
  cells.SetFormat(aRow - 1, aCol - 1, value);
}

int TXLSFile::FormatListCount() { return Book().Globals().XFs().Count(); }

TWbFormat TXLSFile::GetFormatList(int index) {
  TWorkbookGlobals& g = Book().Globals();
  TXFRecordList& xfs = g.XFs();
  if (xfs.Count() == 0) return {};
  // An index out of range, such as the -1 of a cell without a format, reads XF 0. Callers that
  // must tell the two apart have to test the index themselves.
  if (index < 0 || index >= xfs.Count()) index = 0;
  return xfs.XF(index)->WbFormat(g.Fonts(), g.Formats());
}

const std::u16string& TXLSFile::NumberFormatOfXF(int xf) { return CompiledFormatOfXF(xf).Format(); }

// Returns the compiled number format of an XF from a cache with one entry per XF index. The
// reference points into that cache, so it must not be kept across changes to XFs or formats: a
// later call may rebuild the entry.
const TCompiledCellFormat& TXLSFile::CompiledFormatOfXF(int xf) {
  // The result is a reference, so the answer for a workbook without XFs has to be an object that
  // outlives the call.
  static const TCompiledCellFormat kNone(u"");
  TWorkbookGlobals& g = Book().Globals();
  TXFRecordList& xfs = g.XFs();
  if (xfs.Count() == 0) return kNone;
  if (xf < 0 || xf >= xfs.Count()) xf = 0;  // out-of-range indexes resolve to the default
  if (compiledXFs_.size() != static_cast<size_t>(xfs.Count()))
    compiledXFs_.resize(static_cast<size_t>(xfs.Count()));
  TCompiledXF& entry = compiledXFs_[static_cast<size_t>(xf)];
  const TXFRecord* record = xfs.XF(xf);
  const int formatIndex = record->FormatIndex();
  // While the formats list has not changed, its record of the format is the one looked up before.
  const uint64_t stamp = g.Formats().ChangeStamp();
  // The quick way out: with the same XF record, format index and list stamp, nothing the entry was
  // built from has moved, and the lookup in the formats list is saved.
  if (entry.Format && entry.XFRecord == record && entry.FormatIndex == formatIndex &&
      entry.FormatsStamp == stamp)
    return *entry.Format;
  int at = -1;
  const void* formatRecord = g.Formats().Find(formatIndex, at) ? g.Formats().Format(at) : nullptr;
  // A changed stamp alone does not force a new compilation. If the lookup still finds the same
  // format record, the entry is kept and only its stamp is renewed below, so adding one format
  // does not recompile those of all the other XFs.
  if (!entry.Format || entry.XFRecord != record || entry.FormatIndex != formatIndex ||
      entry.FormatRecord != formatRecord) {
    entry.Format = std::make_unique<TCompiledCellFormat>(g.Formats().GetFormat(formatIndex));
    entry.XFRecord = record;
    entry.FormatIndex = formatIndex;
    entry.FormatRecord = formatRecord;
  }
  entry.FormatsStamp = stamp;
  return *entry.Format;
}

void TXLSFile::SetFormatList(int index, const TWbFormat& value) {
  TWorkbookGlobals& g = Book().Globals();
  TXFRecordList& xfs = g.XFs();
  if (xfs.Count() == 0) return;
  if (index < 0 || index >= xfs.Count()) index = 0;
  xfs.SetItems(index, TXFRecord::CreateFromFormat(value, g.Fonts(), g.Formats()));
}

int TXLSFile::AddFormat(const TWbFormat& Fmt) {
  TWorkbookGlobals& g = Book().Globals();
  auto xf = TXFRecord::CreateFromFormat(Fmt, g.Fonts(), g.Formats());
  int index;
  // An equal XF is reused, and this comes before the limit check, so formats already present can
  // still be requested when the table is full. The limit lets the 4050th entry in and refuses the
  // next.
  if (g.XFs().FindFormat(*xf, index)) return index;
  if (g.XFs().Count() >= 4050) RaiseMessage(ErrTooManyEntries, {g.XFs().Count() + 1, 4050});
  return g.XFs().Add(std::move(xf));
}

// One more than the number of records, because font index 4 has no record and yet counts as a
// position.
int TXLSFile::FontListCount() { return Book().Globals().Fonts().Count() + 1; }

namespace {
// Maps a font index to its place in the record list, skipping 4: 3 stays 3, 5 becomes 4 and 6
// becomes 5. Index 4 and anything out of range give 0. With a count of 0 the result is still 0, so
// callers must check for an empty list themselves.
int FontRecordIndex(int index, int count) {
  int i = index == 4 ? 0 : index > 4 ? index - 1 : index;
  return i < 0 || i >= count ? 0 : i;
}
}  // namespace

TWbFont TXLSFile::GetFontList(int index) {
  TFontRecordList& fonts = Book().Globals().Fonts();
  if (fonts.Count() == 0) return {};
  return fonts.Font(FontRecordIndex(index, fonts.Count()))->WbFont();
}

void TXLSFile::SetFontList(int index, const TWbFont& value) {
  // Index 4 has no record of its own. Without this return, FontRecordIndex would map it to 0 and
  // the first font would be overwritten.
  if (index == 4) return;
  TFontRecordList& fonts = Book().Globals().Fonts();
  if (fonts.Count() == 0) return;
  fonts.SetItems(FontRecordIndex(index, fonts.Count()), TFontRecord::CreateFromWbFont(value));
}

int TXLSFile::AddFont(const TWbFont& Fmt) { return Book().Globals().Fonts().AddFont(Fmt); }

uint32_t TXLSFile::GetColorPalette(TColorPaletteRange index) {
  if (index < ColorPaletteFirst || index > ColorPaletteLast)
    RaiseMessage(ErrIndexOutOfBounds, {index, u"ColorPalette", ColorPaletteFirst, ColorPaletteLast});
  // Palette indexes start at 1 and the records at 0. A file without a palette, or with one too
  // short for this index, falls back to the standard color.
  if (TPaletteRecord* p = Book().Globals().Palette(); p && index - 1 < p->Count())
    return p->GetColor(index - 1);
  return TPaletteRecord::StandardPaletteColor(index - 1);
}

void TXLSFile::SetColorPalette(TColorPaletteRange index, uint32_t value) {
  if (index < ColorPaletteFirst || index > ColorPaletteLast)
    RaiseMessage(ErrIndexOutOfBounds, {index, u"ColorPalette", ColorPaletteFirst, ColorPaletteLast});
  // Writing needs a record to write to, so this makes sure there is one, whereas GetColorPalette
  // only reads an existing one. An index past the record's count is ignored without an error.
  TPaletteRecord& p = Book().Globals().EnsurePalette();
  if (index - 1 < p.Count()) p.SetColor(index - 1, value);
}

BooleanArray TXLSFile::GetUsedPaletteColors() {
  TWorkbookGlobals& g = Book().Globals();
  return g.XFs().GetUsedColors(ColorPaletteLast + 1, g.Fonts());
}

// ---------------------------------------------------------------- merged ranges

namespace {
TXlsCellRange OneBased(const TXlsCellRange& r) { return {r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1}; }
}  // namespace

void TXLSFile::MergeCells(int FirstRow, int FirstCol, int LastRow, int LastCol) {
  if (TWorkSheet* ws = ActiveWorkSheet())
    ws->MergedCells().MergeCells(FirstRow - 1, FirstCol - 1, LastRow - 1, LastCol - 1);
}

void TXLSFile::UnMergeCells(int FirstRow, int FirstCol, int LastRow, int LastCol) {
  if (TWorkSheet* ws = ActiveWorkSheet())
    ws->MergedCells().UnMergeCells(FirstRow - 1, FirstCol - 1, LastRow - 1, LastCol - 1);
}

TXlsCellRange TXLSFile::GetCellMergedBounds(int aRow, int aCol) {
  // The fields run left, top, right, bottom, so the column comes before the row. A cell outside
  // any merged range, or on a sheet that is not a worksheet, is reported as a range of just
  // itself.
  TXlsCellRange r{aCol, aRow, aCol, aRow};
  TWorkSheet* ws = ActiveWorkSheet();
  TXlsCellRange found;
  if (ws && ws->MergedCells().CheckCell(aRow - 1, aCol - 1, found)) r = OneBased(found);
  return r;
}

TXlsCellRange TXLSFile::GetCellMergedList(int index) {
  TWorkSheet* ws = ActiveWorkSheet();
  // A bad index does not raise but gives cell (1, 1) as a range. Unlike rows and columns, this
  // index counts from 0.
  if (!ws || index < 0 || index >= ws->MergedCells().MergedCount()) return {1, 1, 1, 1};
  return OneBased(ws->MergedCells().MergedCell(index));
}

int TXLSFile::CellMergedListCount() {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->MergedCells().MergedCount() : 0;
}

// ---------------------------------------------------------------- scanning

int TXLSFile::MaxRow() {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->CellList().Count() : 0;
}

int TXLSFile::MaxCol() {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return 0;
  TCellList& cells = ws->CellList();
  int result = 0;
  for (int r = 0; r < cells.Count(); ++r) {
    TCellRecordList* row = cells.Row(r);
    if (!row || row->Count() == 0) continue;
    // The last entry is the rightmost cell only once the row is sorted. Taking that one from each
    // row avoids a walk over all the cells.
    row->Sort();
    result = std::max(result, row->Column(row->Count() - 1) + 1);
  }
  return result;
}

bool TXLSFile::IsEmptyRow(int aRow) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return true;
  // This asks whether the row is present in the row list and does not count its cells. A row
  // outside the cell list counts as empty.
  return !(aRow >= 1 && aRow <= ws->CellList().Count() && ws->Cells().RowList().HasRow(aRow - 1));
}

int TXLSFile::ColIndexCount(int Row) {
  TWorkSheet* ws = ActiveWorkSheet();
  TCellRecordList* row = ws ? ws->CellList().Row(Row - 1) : nullptr;
  return row ? row->Count() : 0;
}

int TXLSFile::ColByIndex(int Row, int ColIndex) {
  TWorkSheet* ws = ActiveWorkSheet();
  TCellRecordList* row = ws ? ws->CellList().Row(Row - 1) : nullptr;
  if (!row || ColIndex < 1 || ColIndex > row->Count()) return 0;
  // Positions refer to cells in column order, so the row is sorted before it is indexed. Both
  // ColIndex and the returned column start at 1, which leaves 0 free to mean "no such cell".
  row->Sort();
  return row->Column(ColIndex - 1) + 1;
}

int TXLSFile::ColIndex(int Row, int Col) {
  TWorkSheet* ws = ActiveWorkSheet();
  TCellRecordList* row = ws ? ws->CellList().Row(Row - 1) : nullptr;
  if (!row || row->Count() == 0) return 0;
  int index;
  // Find's result is ignored: for a column without a cell, the answer is the position that Find
  // left in index, plus 1. A caller that needs an exact hit has to compare ColByIndex of the
  // result with Col.
  row->Find(Col - 1, index);
  return index + 1;
}

// ---------------------------------------------------------------- paste

void TXLSFile::PasteFromXlsClipboardFormat(int Row, int Col, TStream& Stream) {
  if (!ActiveWorkSheet()) return;
  // The stream is loaded as a workbook of its own, and its first sheet is copied cell by cell. XF
  // and font indexes belong to the workbook they come from, which is why both are translated
  // below.
  TXLSFile source;
  source.Connect();
  source.LoadFromStream(Stream);
  if (source.SheetCount() < 1 || !source.IsWorksheet(1)) return;
  source.SetActiveSheet(1);
  TWorkSheet* src = source.ActiveWorkSheet();
  TCellList& cells = src->CellList();
  IsFileModified = true;
  TWorkbookGlobals& sg = source.Book().Globals();
  TWorkbookGlobals& tg = Book().Globals();
  // The source area starts where its DIMENSIONS record says (a copied block may begin with empty
  // cells), else at its first used row and column; a cell outside a too small record is pasted too.
  int firstRow = -1, firstCol = 256;
  for (int r = 0; r < cells.Count(); ++r) {
    TCellRecordList* row = cells.Row(r);
    if (!row || row->Count() == 0) continue;
    if (firstRow < 0) firstRow = r;
    row->Sort();
    firstCol = std::min(firstCol, row->Column(0));
  }
  if (firstRow < 0) return;
  if (const auto& dim = src->LoadedDimensions()) {
    firstRow = static_cast<int>(std::min<uint32_t>(dim->FirstRow, static_cast<uint32_t>(firstRow)));
    firstCol = std::min<int>(dim->FirstCol, firstCol);
  }
  for (int r = firstRow; r < cells.Count(); ++r) {
    TCellRecordList* row = cells.Row(r);
    if (!row) continue;
    for (int i = 0; i < row->Count(); ++i) {
      const int c = row->Column(i);
      int xf;
      bool formula;
      TRTFRunList runs;
      const TXlsVariant v = cells.GetValueX2(r, c, xf, formula, &runs);
      // Stays -1, meaning no format chosen, if the source has no XF records to translate.
      int targetXf = -1;
      if (sg.XFs().Count() > 0) {
        const TXFRecord* sx = sg.XFs().XF(xf >= 0 && xf < sg.XFs().Count() ? xf : 0);
        int found;
        if (tg.XFs().FindFormat(*sx, found))
          targetXf = found;
        else
          targetXf = AddFormat(sx->WbFormat(sg.Fonts(), sg.Formats()));
      }
      // Each run names a font by its index in the source, so the font is added here and the run is
      // given the new index. The check on fi matters when the source has no fonts, since
      // FontRecordIndex then still returns 0.
      for (TRTFRun& run : runs) {
        const int fi = FontRecordIndex(run.FontIndex, sg.Fonts().Count());
        if (fi < sg.Fonts().Count())
          run.FontIndex = static_cast<uint16_t>(AddFont(sg.Fonts().Font(fi)->WbFont()));
      }
      // Keeps each cell's distance from the corner of the source area. With a corner at row 2,
      // column 1, a source cell at row 4, column 3 pasted at Row 10, Col 5 lands on zero-based row
      // 9 + 4 - 2 = 11 and column 4 + 3 - 1 = 6.
      StoreValue(Row - 1 + r - firstRow, Col - 1 + c - firstCol, v, targetXf, runs.empty() ? nullptr : &runs);
    }
  }
}

}  // namespace xls_compact

namespace xls_compact {

std::u16string TXLSFile::GetCellText(int aRow, int aCol, uint32_t& color) {
  int xf = -1;
  bool formula = false;
  TXlsVariant v = GetCellValueXls(aRow, aCol, xf, formula);
  // Errors ignore the number format and leave color as the caller set it.
  if (v.Kind() == TXlsVarKind::Error) return v.Text();
  // A cell without an XF is shown with XF 15, not with the XF 0 that CompiledFormatOfXF would
  // choose for a negative index. If there are too few XFs for 15, that method falls back to 0.
  const TCompiledCellFormat& format = CompiledFormatOfXF(xf < 0 ? 15 : xf);
  // Most texts show as they are.
  if (v.Kind() == TXlsVarKind::Text && format.ShowsTextAsItIs(color)) return v.TakeText();
  // A number goes straight to the compiled sections; an XF without a format text shows its value
  // plainly, as Render does.
  if (!format.Format().empty() && (v.Kind() == TXlsVarKind::Double || v.Kind() == TXlsVarKind::Int64 ||
                                   v.Kind() == TXlsVarKind::UInt64)) {
    std::u16string out;
    bool hasDate = false, hasTime = false;
    format.AppendNumber(v.AsDouble(), false, GetOptions1904Dates(), color, hasDate, hasTime, nullptr, out);
    return out;
  }
  return format.Render(XlsToVariant(v), GetOptions1904Dates(), color);
}

}  // namespace xls_compact
