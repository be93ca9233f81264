// The bridge between Qt's texts and the UTF-16 strings of the engines and the platform layer.
#pragma once

#include <QString>
#include <string>

namespace app {

inline std::u16string U16(const QString& s) { return s.toStdU16String(); }
inline QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

}  // namespace app
