// The number-format entry points for the cell model's values.
#include "workbook/cells/cell_value.h"
#include "workbook/cells/number_format.h"

namespace workbook {

// Turns cell values into the engine's TFormatValue and formats them, as plain text or as rich text
// with a colour. The overloads for cell values convert through ToFormatValue, which puts a
// formula's result in place of the formula, so a formula whose result is 5 formats like a plain 5.
// The rich path also reports the engine's colour and date/time flags.
TFormatValue TWbNumberFormat::ToFormatValue(const TCellValue& value) {
  const TCellValue v = value.IsFormula() ? TCellValue::FromFormulaValue(value.AsFormula().Result) : value;
  switch (v.Kind()) {
    case TCellValueType::Number:
      return TFormatValue::FromNumber(v.AsNumber());
    case TCellValueType::DateTime: {
      TFormatValue f = TFormatValue::FromDateTime(v.AsDateTime());
      f.Text = v.ToString();
      return f;
    }
    case TCellValueType::StringValue: {
      const TRichString& rich = v.AsRichString();
      // Only the text and whether it has runs go to the engine; the runs themselves stay with the
      // cell.
      return TFormatValue::FromString(rich.Text(), rich.RunCount() > 0);
    }
    case TCellValueType::Boolean:
      return TFormatValue::FromBoolean(v.AsBoolean());
    case TCellValueType::Error:
      return TFormatValue::FromError(v.AsError());
    case TCellValueType::Empty:
      return {};
    default: {
      TFormatValue f;
      f.Kind = TFormatValueKind::Other;
      f.Text = v.ToString();
      return f;
    }
  }
}

std::u16string TWbNumberFormat::FormatValue(const TCellValue& value, std::u16string_view format,
                                            const INumberFormatWorkbook* workbook) {
  return FormatValue(ToFormatValue(value), format, workbook);
}

TRichString TWbNumberFormat::FormatValueRich(const TCellValue& value, std::u16string_view format,
                                             TUIColor& color, const INumberFormatWorkbook* workbook) {
  // Required by FormatValueEx, then dropped.
  bool hasDate = false, hasTime = false;
  return FormatValueEx(value, format, color, workbook, hasDate, hasTime, nullptr);
}

TRichString TWbNumberFormat::FormatValueEx(const TCellValue& value, std::u16string_view format,
                                           TUIColor& color, const INumberFormatWorkbook* workbook,
                                           bool& hasDate, bool& hasTime, TAdaptativeFormats* adaptative) {
  const TFormatValue fv = ToFormatValue(value);
  const TNumberFormatResult r = FormatValueEx(fv, format, workbook);
  hasDate = r.HasDate;
  hasTime = r.HasTime;
  if (adaptative) *adaptative = r.Adaptative;
  // Without a colour from the format, the caller's value stays, so it must be set before the call.
  if (r.HasColor) color = TUIColor::FromUInt32(r.Color);
  // The result holds no runs, so the rich string is fetched again from the cell, with the formula
  // unwrapped as in ToFormatValue.
  if (r.KeptRuns) {
    const TCellValue v = value.IsFormula() ? TCellValue::FromFormulaValue(value.AsFormula().Result) : value;
    return v.AsRichString();
  }
  return TRichString::Create(r.Text);
}

}  // namespace workbook
