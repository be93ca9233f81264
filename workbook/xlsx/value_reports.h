// Trace entries of values a part holds that the reader cannot take as they stand: an element's text
// that is not the kind of value expected, and an attribute past its limit, cut at it.
#pragma once

#include <string_view>

namespace workbook {

class TOpenXmlReader;

// The entry of an element (in the reader's current part) whose text is not the expected kind of value
// ("a number"): it reads as its default. A TXlsxInvalidAttributeError without an attribute name.
void ReportInvalidElementText(const TOpenXmlReader& reader, std::u16string_view element,
                              std::u16string_view text, std::u16string_view expected);

// The entry of an attribute whose value lies past what it may hold and is cut at the limit ("255
// characters").
void ReportCutAttribute(const TOpenXmlReader& reader, std::u16string_view element, std::u16string_view name,
                        std::u16string_view text, std::u16string_view limit);

// The value of an attribute (its text as the part holds it) cut at the limit when it lies past it, the
// cut traced with ReportCutAttribute and limitText; a value within the limit (or none, NaN) as it is.
double CutAttributeValue(const TOpenXmlReader& reader, std::u16string_view element, std::u16string_view name,
                         std::u16string_view text, double value, double limit, std::u16string_view limitText);

}  // namespace workbook
