#pragma once
// The engines' UTF-16 texts as UTF-8, for expectations and failure messages (for the tests that link
// platform/rtl).
#include <string>
#include <string_view>

#include "platform/rtl/unicode.h"

namespace tess_test {

inline std::string U8(std::u16string_view s) { return rtl::Utf16ToUtf8(s); }

}  // namespace tess_test
