// File names that come from outside (a peer's offer, a message, an archive entry) made safe to use as
// one name inside a folder of ours.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// The last component of a name as a safe base name: the text after the last "/" or "\" with control
// characters (NUL included) removed, leading dots and blanks and trailing dots and blanks stripped,
// and cut to at most 200 UTF-16 units (the extension kept where it is short). Empty when nothing
// usable is left ("", ".", "..", "/", a name of dots only): the caller refuses such a name.
std::u16string SafeBaseName(std::u16string_view name);

// The n-th numbered form of a base name: "orders.cds" gives "orders (n).cds" (n >= 1), a name
// without an extension "name (n)". n = 0 gives the name itself.
std::u16string NumberedFileName(std::u16string_view baseName, int n);

}  // namespace rtl
