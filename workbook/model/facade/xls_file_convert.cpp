// The file object's cell writes and the conversion of a user's text into a value and a number format.
#include <algorithm>

#include "platform/rtl/format_settings.h"
#include "workbook/cells/date_serial.h"
#include "workbook/cells/number_format.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/styles/format_record.h"

namespace workbook {

namespace {

// The currency format the locale writes: the positive section by the positive layout, then the
// negative section by the negative layout.
std::u16string CurrencyFormat(const rtl::TFormatSettings& fs, bool withDecimals) {
  // With "$" as currency, two decimals and both layouts 0, the result is
  // "$###,###.00_);[Red]\($###,###.00\)".
  std::u16string number = u"###,###";
  if (withDecimals && fs.CurrencyDecimals > 0) number += u"." + std::u16string(fs.CurrencyDecimals, u'0');
  const std::u16string& cur = fs.CurrencyString;
  std::u16string positive;
  // Layout 0 and any number not listed put the currency directly before the number.
  switch (fs.CurrencyFormat) {
    case 1:
      positive = number + cur;
      break;
    case 2:
      positive = cur + u"\\ " + number;
      break;
    case 3:
      positive = number + u"\\ " + cur;
      break;
    default:
      positive = cur + number;
  }
  // The "_)" closing a positive section leaves the width of a bracket, so that positive numbers
  // line up with negative ones in brackets. Only the layouts with brackets use it.
  const std::u16string red = u";[Red]", closed = u"_);[Red]", open = u"\\(", close = u"\\)", minus = u"-",
                       space = u"\\ ";
  switch (fs.NegCurrFormat) {
    case 1:
      return positive + red + minus + cur + number;
    case 2:
      return positive + red + cur + minus + number;
    case 3:
      return positive + red + cur + number + minus;
    case 4:
      return positive + closed + open + number + cur + close;
    case 5:
      return positive + red + minus + number + cur;
    case 6:
      return positive + red + number + minus + cur;
    case 7:
      return positive + red + number + cur + minus;
    case 8:
      return positive + red + minus + number + space + cur;
    case 9:
      return positive + red + minus + cur + space + number;
    case 10:
      return positive + red + number + space + cur + minus;
    case 11:
      return positive + red + cur + space + number + minus;
    case 12:
      return positive + red + cur + space + minus + number;
    case 13:
      return positive + red + number + minus + space + cur;
    case 14:
      return positive + closed + open + cur + space + number + close;
    case 15:
      return positive + closed + open + number + space + cur + close;
    default:
      return positive + closed + open + cur + number + close;
  }
}

int32_t CountOf(std::u16string_view text, char16_t c) {
  // The cap does no harm, because the caller only tells none, one, and two or more apart.
  return std::min<int32_t>(3, static_cast<int32_t>(std::count(text.begin(), text.end(), c)));
}

std::u16string Upper(std::u16string_view s) {
  std::u16string out(s);
  // Only the letters a to z change. Other letters of a locale's designator must match in the case
  // they are written in.
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

// A designator found after the first character of the (upper-cased) text.
bool HasDesignator(const std::u16string& upperText, std::u16string designator, const char16_t* fallback) {
  if (designator.empty()) designator = fallback;
  // The search starts at position 1, so a designator at the very start of the text does not count.
  // A text of one character simply finds nothing.
  const size_t at = upperText.find(Upper(designator), 1);
  return at != std::u16string::npos;
}

// The built-in date or time format that the shape of the text asks for.
int32_t DateFormatForText(std::u16string_view text, const rtl::TFormatSettings& fs) {
  int32_t dates = CountOf(text, fs.DateSeparator);
  // The hyphen is tried only when the locale's own separator does not occur, so "3-Mar" still
  // counts as having one date separator.
  if (dates == 0) dates = CountOf(text, u'-');
  const int32_t times = CountOf(text, fs.TimeSeparator);
  const std::u16string upper = Upper(text);
  const bool ampm =
      HasDesignator(upper, fs.TimeAMString, u"AM") || HasDesignator(upper, fs.TimePMString, u"PM");
  // With "/" and ":" as separators, "1/2/2024" gives 14, "1/2/2024 10:30" gives 22 and "3-Mar"
  // gives 17. The designators matter only for a time without a date part: "10:30" gives 20 and
  // "10:30:05 PM" gives 19.
  if (dates >= 2) return times >= 1 ? 22 : 14;
  if (dates == 1) return times >= 1 ? 22 : 17;
  if (times >= 2) return ampm ? 19 : 21;
  if (times == 1) return ampm ? 18 : 20;
  return 22;
}

}  // namespace

// The format behind xf is left alone, as other cells may use it; a copy that differs only in its
// number format is added and xf is set to it. If the format already matches, xf stays.
void TXlsFile::SetNumberFormatOfXF(int32_t& xf, const std::u16string& format) {
  TWbFormat f = GetFormat(xf);
  if (f.Format == format) return;
  f.Format = format;
  xf = AddFormat(f);
}

// Tries formula, number, boolean, date and plain text, in that order, and the first that fits
// wins. The xf goes in as the cell's present format and may come back changed, so the caller must
// write the cell with the returned one.
TCellValue TXlsFile::ConvertString(const TRichString& text, int32_t& xf,
                                   const std::vector<std::u16string>* dateFormats) {
  const std::u16string& s = text.Text();
  if (s.empty()) return TCellValue::Empty();
  TWorkbook& book = CheckOpen();

  // A lone "=" is too short to be a formula and goes on as text.
  if (s.size() >= 2 && (s[0] == u'=' || s[0] == u'{')) {
    try {
      std::unique_ptr<TFormulaConvertTextToInternal> parser =
          TFormulaConvertTextToInternal::Create(&book, activeSheet_, s, false);
      // Parsing is the test: a text that cannot be parsed throws and is then tried as the other
      // kinds, so a mistyped formula ends up as a string instead of an error.
      parser->Parse();
      std::unique_ptr<TParsedTokenList> tokens(parser->ExtractTokens());
      return TCellValue::FromFormula(TFormula::Create(s, TSingleFormulaValue(), TFormulaSpan()));
    } catch (const EVadiDazException&) {
      // Not a formula: read as any other text.
    }
  }

  const rtl::TFormatSettings& fs = rtl::UserFormatSettings();
  double number = 0;
  TNumberTextReport report;
  if (TryParseNumberWithSettings(s, fs, number, report)) {
    // Looked for in the text because the parsed number no longer shows it: with a point as
    // separator "12%" takes format 9 and "12.5%" takes format 10.
    const bool decimals = s.find(fs.DecimalSeparator) != std::u16string::npos;
    // An exponent outranks a percent sign, and that outranks a currency. A plain number matches
    // none of these and keeps the cell's format.
    if (report.Exponent)
      SetNumberFormatOfXF(xf, TFormatRecordList::GetBuiltInFormat(11));
    else if (report.Percent)
      SetNumberFormatOfXF(xf, TFormatRecordList::GetBuiltInFormat(decimals ? 10 : 9));
    else if (report.Currency)
      SetNumberFormatOfXF(xf, CurrencyFormat(fs, decimals));
    return TCellValue::FromNumber(number);
  }

  const std::u16string upper = Upper(s);
  if (upper == u"TRUE") return TCellValue::FromBoolean(true);
  if (upper == u"FALSE") return TCellValue::FromBoolean(false);

  const bool dates1904 = book.Globals->Dates1904;
  TDateTime date = 0;
  if (TryParseDateTextEx(s, dateFormats, dates1904, date)) {
    // The serial depends on the workbook's date system and serves only to try out the present
    // format; the value returned is built from the date itself.
    const double serial = WbDateTime::ToSerial(date, dates1904);
    const std::u16string present = GetFormat(xf).Format;
    // A format that already shows the date just as it was typed is kept. Otherwise the cell gets a
    // built-in one chosen by the shape of the text.
    if (TWbNumberFormat::FormatValue(TFormatValue::FromNumber(serial), present) != s)
      SetNumberFormatOfXF(xf, TFormatRecordList::GetBuiltInFormat(DateFormatForText(s, fs)));
    return TCellValue::FromDateTime(date);
  }

  // A line break shows as a new line only in a cell that wraps its text, so wrapping is switched
  // on unless the format has it.
  if (s.find(u'\n') != std::u16string::npos) {
    TWbFormat f = GetFormat(xf);
    if (!f.WrapText) {
      f.WrapText = true;
      xf = AddFormat(f);
    }
  }
  return TCellValue::FromRichString(text);
}

void TXlsFile::SetCellFromString(int32_t sheet, int32_t row, int32_t col, const TRichString& text, int32_t xf,
                                 const std::vector<std::u16string>* dateFormats) {
  CheckOpen();
  CheckRow(row);
  CheckCol(col);
  // A negative xf stands for the format the cell has now, which the conversion needs as its
  // starting point.
  if (xf < 0) {
    int32_t present = -1;
    // The sheet number is tested here so that the read is skipped for a number out of range; the
    // write below puts it through CheckSheet.
    if (sheet >= 1 && sheet <= SheetCount()) GetCellValueOnSheet(sheet, row, col, present);
    xf = present;
  }
  const TCellValue value = ConvertString(text, xf, dateFormats);
  SetCellValueOnSheet(sheet, row, col, value, xf);
}

void TXlsFile::SetCellValue(int32_t row, int32_t col, const TCellValue& value, int32_t xf) {
  CheckOpen();
  // The active sheet is kept 0-based, while sheet numbers in this interface start at 1.
  SetCellValueOnSheet(activeSheet_ + 1, row, col, value, xf);
}

// The other cell writes here end in this method, so marking the recalculation and dropping cached
// rule results is done in one place.
void TXlsFile::SetCellValueOnSheet(int32_t sheet, int32_t row, int32_t col, const TCellValue& value,
                                   int32_t xf) {
  CheckOpen();
  CheckRow(row);
  CheckCol(col);
  TSheet& s = CheckSheet(sheet);
  recalcPending_ = true;
  s.Cells.SetCellValue(row - 1, col - 1, value, xf);
  s.ConditionalFormatEvaluator.Invalidate();  // ranks and averages of the sheet's rules change with it
}

}  // namespace workbook
