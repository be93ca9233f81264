// The date/time entry points of the engine's core (ISO 8601 among them), base64 and the
// web names of text encodings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/foundations/streams.h"

namespace workbook {

// The free parse of a date-time text (ParseDateTimeText) with the settings of a culture mode (1 the
// current settings, anything else the invariant ones); a text without a date is a time on the
// serial-zero day. Failure raises rtl::EConvertError.
double ParseDateTimeCulture(std::u16string_view text, int32_t cultureMode);
// The free parse with the current settings; false when the text is no date-time.
bool TryParseDateTime(std::u16string_view text, double& value);
// Exact matching against the patterns in order with the current settings; false (and the minimum
// date) when none matches.
bool TryParseDateTimeExact(std::u16string_view text, const std::vector<std::u16string>& patterns,
                           double& value);

// The ten ISO 8601 patterns, exactly, with the invariant settings; the zone is read and ignored.
// Failure raises rtl::Exception "Can't parse the ISO8601 Date \"text\"".
double ParseIso8601DateTime(std::u16string_view text);
const std::vector<std::u16string>& Iso8601Patterns();

// Base64 of RFC 4648 with "=" padding; with line breaks CR LF follows every 76 characters.
void Base64EncodeToWriter(std::u16string& writer, const TBytes& bytes, bool lineBreaks);
std::u16string Base64Encode(const TBytes& bytes, bool lineBreaks);
// Blanks (tab, LF, CR, space) are skipped; the data ends at the end of the text or at "=" in the
// second to fourth place of a group; what follows is ignored, but a character outside the alphabet
// there still refuses the text.
bool TryBase64Decode(std::u16string_view text, TBytes& bytes);
// Raises rtl::Exception "Invalid BASE64 String: " followed by the text.
TBytes Base64Decode(std::u16string_view text);

// The web name of a code page ("utf-8" for 65001, "Windows-1252" for 1252); empty when unknown.
std::u16string EncodingWebName(int32_t codePage);

}  // namespace workbook
