// File names that come from outside (a peer, a message, an attachment, a zip entry) turned into one
// safe path component inside a chosen folder.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// The last component of a name (after the last "/" or "\"), without NUL and control characters,
// without leading dots and blanks and without trailing dots and blanks, cut to 200 bytes on a UTF-8
// character boundary. Empty when nothing usable is left ("..", ".", "", "a/..").
std::string SafeBaseName(std::string_view name);

// The same rules over UTF-16 text, cut to at most 200 UTF-16 units with a short extension (up to 16
// units) kept at the end; half of a surrogate pair left by the cut becomes "_".
std::u16string SafeBaseName(std::u16string_view name);

// The n-th numbered form of a base name: "orders.cds" gives "orders (n).cds" (n >= 1), a name without
// an extension "name (n)". n <= 0 gives the name itself.
std::u16string NumberedFileName(std::u16string_view baseName, int n);

// folder + "/" + SafeBaseName(name) when the name leaves a usable component; empty otherwise.
std::string SafePathInFolder(const std::string& folder, std::string_view name);

// Whether a relative entry name (a zip entry, "/" or "\" separated) stays inside its folder once
// its "." and ".." steps are resolved; absolute names, drive letters and NULs are refused.
bool RelativeNameStaysInside(std::string_view name);

// A path in folder for the safe base name that names no existing file: the name itself, else
// "stem (2).ext", "stem (3).ext", ... Empty when the name is not usable or no free name is found.
std::string FreePathInFolder(const std::string& folder, std::string_view name);

}  // namespace rtl
