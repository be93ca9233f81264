// The text boxes of a legacy (VML) drawing part as XML. Excel writes a text box's content as the loose
// HTML a browser reads ("<div><font><b>Multi<br> Line<br> Text</b></font></div>"): "<br>" without an
// end tag, end tags of elements that are not open, elements left open, attribute values without
// quotes, HTML's named character entities. Read as XML such a part fails as a whole, and with it every
// note box and control it holds.
#pragma once

#include <cstdint>
#include <vector>

namespace workbook {

// The part's bytes (UTF-8) with the content of each text box made well-formed: empty elements of HTML
// closed in place, stray end tags dropped, elements left open closed where the element around them
// ends, attribute values quoted, named entities written as character references and a "<" or "&" that
// starts no markup escaped. What lies outside the text boxes is left as it stands, and a part that is
// well-formed already reads the same. A text box without its end tag, or a part in another encoding,
// is left as it is.
std::vector<uint8_t> MendVmlTextBoxes(const std::vector<uint8_t>& part);

}  // namespace workbook
